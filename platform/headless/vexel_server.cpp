// Process entry of the headless server. For now it only answers --version; the engine's start-up
// takes its place once the main loop exists.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("3.5.rc8.official\n", stdout);
            return 0;
        }
    }
    return 0;
}
