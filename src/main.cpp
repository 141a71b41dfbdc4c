// The executable's entry: everything happens in run_application.
#include "app/run_application.h"

int main(int argc, char** argv) {
    return pelliquart::run_application(argc, argv);
}
