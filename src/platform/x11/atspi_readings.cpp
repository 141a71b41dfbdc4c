#include "platform/x11/private/atspi_readings.h"

#include <initializer_list>

namespace pelliquart::platform::x11::atspi {

namespace {

// What a whole reading asks beyond a lineage's.
void add_rest(CallBatch& batch, const ObjectRef& object, ReadingCalls& calls) {
    calls.description = add_property(batch, object, "Description");
    calls.identifier = add_property(batch, object, "AccessibleId");
    calls.child_count = add_property(batch, object, "ChildCount");
}

void take_rest(CallBatch& batch, const ReadingCalls& calls, Reading& reading) {
    reading.whole = true;
    for (auto [call, text] : {std::pair{calls.description, &reading.description},
                              std::pair{calls.identifier, &reading.identifier}}) {
        if (!call) continue;
        if (GVariant* value = property_from(batch.take(*call))) {
            *text = non_empty_text(value);
            g_variant_unref(value);
        }
    }
    if (!calls.child_count) return;
    if (GVariant* value = property_from(batch.take(*calls.child_count))) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
            reading.child_count = g_variant_get_int32(value);
        g_variant_unref(value);
    }
}

}  // namespace

ReadingCalls add_reading(CallBatch& batch, const ObjectRef& object, ReadingDepth depth) {
    ReadingCalls calls;
    calls.role = batch.add(object, accessible_interface, "GetRole", nullptr, "(u)");
    calls.name = add_property(batch, object, "Name");
    calls.parent = add_property(batch, object, "Parent");
    if (depth == ReadingDepth::Whole) add_rest(batch, object, calls);
    return calls;
}

Reading lineage_reading(std::optional<std::uint32_t> role, GVariant* name_reply, GVariant* parent_reply) {
    Reading reading;
    reading.role = role;
    if (GVariant* value = property_from(name_reply)) {
        reading.name = non_empty_text(value);
        g_variant_unref(value);
    }
    if (GVariant* value = property_from(parent_reply)) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE("(so)"))) reading.parent = object_from(value);
        g_variant_unref(value);
    }
    return reading;
}

Reading take_reading(CallBatch& batch, const ReadingCalls& calls) {
    const auto role = role_from(batch.take(calls.role));
    Reading reading = lineage_reading(role, batch.take(calls.name), batch.take(calls.parent));
    if (calls.description) take_rest(batch, calls, reading);
    return reading;
}

const Reading& Readings::of(const ObjectRef& object, ReadingDepth depth) {
    for (auto& [known, reading] : known_) {
        if (known != object) continue;
        if (reading.whole || depth == ReadingDepth::Lineage) return reading;
        // Read for a lineage, and now described itself.
        CallBatch batch;
        ReadingCalls calls;
        add_rest(batch, object, calls);
        take_rest(batch, calls, reading);
        return reading;
    }
    CallBatch batch;
    const auto calls = add_reading(batch, object, depth);
    return put(object, take_reading(batch, calls));
}

}  // namespace pelliquart::platform::x11::atspi
