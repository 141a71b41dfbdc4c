#include "platform/x11/private/atspi_readings.h"

#include <initializer_list>

namespace pelliquart::platform::x11::atspi {

ReadingCalls add_reading(CallBatch& batch, const ObjectRef& object) {
    return {batch.add(object, accessible_interface, "GetRole", nullptr, "(u)"),
            add_property(batch, object, "Name"),
            add_property(batch, object, "Description"),
            add_property(batch, object, "AccessibleId"),
            add_property(batch, object, "Parent"),
            add_property(batch, object, "ChildCount")};
}

Reading take_reading(CallBatch& batch, const ReadingCalls& calls) {
    Reading reading;
    reading.role = role_from(batch.take(calls.role));
    for (auto [call, text] :
         {std::pair{calls.name, &reading.name}, std::pair{calls.description, &reading.description},
          std::pair{calls.identifier, &reading.identifier}}) {
        if (GVariant* value = property_from(batch.take(call))) {
            *text = non_empty_text(value);
            g_variant_unref(value);
        }
    }
    if (GVariant* value = property_from(batch.take(calls.parent))) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE("(so)"))) reading.parent = object_from(value);
        g_variant_unref(value);
    }
    if (GVariant* value = property_from(batch.take(calls.child_count))) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
            reading.child_count = g_variant_get_int32(value);
        g_variant_unref(value);
    }
    return reading;
}

const Reading& Readings::of(const ObjectRef& object) {
    if (const Reading* known = find(object)) return *known;
    CallBatch batch;
    const auto calls = add_reading(batch, object);
    return put(object, take_reading(batch, calls));
}

}  // namespace pelliquart::platform::x11::atspi
