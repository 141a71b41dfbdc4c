// The executable's entry: everything happens in run_application.
#include <X11/Xlib.h>

#include "app/run_application.h"

int main(int argc, char** argv) {
    // Before any display is opened, GTK's included: Xlib makes only the displays opened after this call safe
    // to share between threads, and the platform's connections are used from several.
    XInitThreads();
    return pelliquart::run_application(argc, argv);
}
