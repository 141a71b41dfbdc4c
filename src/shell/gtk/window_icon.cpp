// Hands the application's icon to GTK as the default icon of its windows.
#include "shell/gtk/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

namespace pelliquart::shell {

void set_default_window_icon(const RgbaImage& image) {
    // The pixbuf only borrows the pixels; GTK keeps its own scaled copies, so a copy of them is made first.
    GdkPixbuf* borrowed =
        gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                 image.width * 4, nullptr, nullptr);
    GdkPixbuf* icon = gdk_pixbuf_copy(borrowed);
    g_object_unref(borrowed);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
}

}  // namespace pelliquart::shell
