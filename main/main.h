#ifndef VEXEL_MAIN_H
#define VEXEL_MAIN_H

// The engine's start-up, frame and clean-up, driven by the process entry
// (platform/headless/vexel_server.cpp):
//
//     if (Main::setup(argv[0], argc - 1, &argv[1]) != OK) return 255;
//     if (Main::start()) { main loop: init, Main::iteration until it answers true, finish }
//     Main::cleanup();
//     return exit code;
//
// setup parses the command line, creates the engine's singletons, finds and loads the project and
// brings the servers up; on failure it undoes its own work. start creates the main loop (a class
// named by the settings or a script) and loads the main scene. iteration runs one frame: fixed
// physics steps, one idle step, frame statistics and pacing. cleanup tears everything down in
// the reverse order.
//
// Everything here runs on the main thread.

#include "core/error/error_list.h"
#include "core/string/ustring.h"

class Main {
public:
    // "3.5.rc8.official", then "." and the first 9 characters of the source revision when the build
    // knows one.
    static String get_full_version_text();
    // The banner line's text: product name, version and the project's web address.
    static String get_banner_text();

    // p_argv holds p_argc arguments after the program name. OK; ERR_HELP after "--help" or
    // "--version" (printed); ERR_INVALID_PARAMETER for every other failure, after its message.
    static Error setup(const char *p_execpath, int p_argc, char *p_argv[]);
    // The second phase: servers, singletons, classes and languages. Called by setup.
    static Error setup2();
    // False when the project cannot run; the caller then skips the frame loop but still cleans up.
    static bool start();
    // One frame; true when the run loop should stop.
    static bool iteration();
    static void cleanup();

    // Creates the 3D and 2D physics servers the settings name (the default for an unknown name).
    static void initialize_physics();
    static void finalize_physics();

    // True while a frame runs.
    static bool is_iterating();
    // The next frame that can draw draws, whatever changed.
    static void force_redraw();
};

#endif // VEXEL_MAIN_H
