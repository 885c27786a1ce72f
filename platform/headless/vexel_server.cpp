// Process entry of the headless server.
#include "core/error/error_list.h"
#include "main/main.h"
#include "platform/headless/os_server.h"

int main(int argc, char **argv) {
    OS_Server os;

    // A failed setup has undone its own work; only the OS object is left to go.
    if (Main::setup(argv[0], argc - 1, &argv[1]) != OK) {
        return 255;
    }
    if (Main::start()) {
        os.run();
    } else if (!os.is_custom_exit_code()) {
        // The project could not start (no main loop, no scene): that is a failure, unless the run
        // chose its own code ("--check-only").
        os.set_exit_code(1);
    }
    Main::cleanup();
    return os.get_exit_code();
}
