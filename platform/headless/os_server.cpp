/*
 * Runs the engine without a display: it creates the servers and helpers, drives the main loop and
 * takes everything down again. The order is initialize(), set_main_loop(), run(), finalize(), and
 * the pointers set up by the first are null again after the last. Folder queries read the
 * environment or ask a desktop tool, and power queries go to the power manager while it exists.
 */
#include "platform/headless/os_server.h"

#include "core/object/object.h"
#include "core/os/main_loop.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "main/input_default.h"
#include "main/main.h"
#include "platform/headless/power_x11.h"
#include "servers/visual/visual_server_raster.h"

void OS_Server::initialize_core() {
    OS_Unix::initialize_core();
}

Error OS_Server::initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) {
    args = get_cmdline_args();
    main_loop = nullptr;
    // Selects the dummy back end before the visual server that draws through it is created.
    RasterizerDummy::make_current();
    // Kept for get_current_video_driver(); the choice changes nothing in what is set up here.
    video_driver_index = p_video_driver;
    current_videomode = p_desired;

    visual_server = memnew(VisualServerRaster);
    visual_server->init();

    AudioDriverManager::initialize(p_audio_driver);

    // Reads its joypad mappings from SDL_GAMECONTROLLERCONFIG.
    input = memnew(InputDefault);

    power_manager = memnew(PowerX11);

    // Asked after every loader registered before it: image files become placeholder textures.
    dummy_texture_loader.instance();
    ResourceLoader::add_resource_format_loader(dummy_texture_loader);
    return OK;
}

void OS_Server::set_main_loop(MainLoop *p_main_loop) {
    main_loop = p_main_loop;
    if (input) {
        input->set_main_loop(p_main_loop);
    }
}

// The input handler lets go of the loop first, so it never holds a pointer to a deleted object.
void OS_Server::delete_main_loop() {
    if (input) {
        input->set_main_loop(nullptr);
    }
    if (main_loop) {
        memdelete(main_loop);
    }
    main_loop = nullptr;
}

// The main loop goes first, while the visual server and input its objects may use still exist.
// Pointers are cleared after deletion, so a second call skips them.
void OS_Server::finalize() {
    delete_main_loop();
    if (visual_server) {
        visual_server->finish();
        memdelete(visual_server);
        visual_server = nullptr;
    }
    if (input) {
        memdelete(input);
        input = nullptr;
    }
    if (power_manager) {
        memdelete(power_manager);
        power_manager = nullptr;
    }
    if (dummy_texture_loader.is_valid()) {
        ResourceLoader::remove_resource_format_loader(dummy_texture_loader);
        dummy_texture_loader.unref();
    }
    args.clear();
}

void OS_Server::run() {
    // A quit requested before run() is forgotten here, but one requested during init() ends the
    // loop before its first iteration.
    force_quit = false;
    if (!main_loop) {
        return;
    }
    main_loop->init();
    while (!force_quit) {
        if (Main::iteration()) {
            break;
        }
    }
    // The main loop held now: init may have replaced it.
    if (main_loop) {
        main_loop->finish();
    }
}

Size2 OS_Server::get_window_size() const {
    return Size2((real_t)current_videomode.width, (real_t)current_videomode.height);
}

// -- Folders ----------------------------------------------------------------------------------------

String OS_Server::get_config_dir() const {
    if (has_environment("XDG_CONFIG_HOME")) {
        return get_environment("XDG_CONFIG_HOME");
    }
    if (has_environment("HOME")) {
        return get_environment("HOME").plus_file(".config");
    }
    return ".";
}

String OS_Server::get_data_dir() const {
    if (has_environment("XDG_DATA_HOME")) {
        return get_environment("XDG_DATA_HOME");
    }
    if (has_environment("HOME")) {
        return get_environment("HOME").plus_file(".local/share");
    }
    // With neither variable set, the configuration folder's rule applies: XDG_CONFIG_HOME=/cfg
    // alone makes this /cfg, and nothing set gives ".".
    return get_config_dir();
}

String OS_Server::get_cache_dir() const {
    if (has_environment("XDG_CACHE_HOME")) {
        return get_environment("XDG_CACHE_HOME");
    }
    if (has_environment("HOME")) {
        return get_environment("HOME").plus_file(".cache");
    }
    return get_config_dir();
}

String OS_Server::get_system_dir(int p_dir, bool p_shared_storage) const {
    (void)p_shared_storage;
    // Indexed by p_dir. Two names appear twice, so eight folder kinds map onto six names.
    static const char *const names[] = {"DESKTOP", "PICTURES", "DOCUMENTS", "DOWNLOAD",
                                        "VIDEOS",  "MUSIC",    "PICTURES",  "MUSIC"};
    const String name = (p_dir >= 0 && p_dir < 8) ? names[p_dir] : "";

    String pipe;
    List<String> arguments;
    arguments.push_back(name);
    // const_cast: execute is not a const operation of the OS, but running the tool changes nothing
    // this object holds.
    const Error err = const_cast<OS_Server *>(this)->execute("xdg-user-dir", arguments, true, nullptr, &pipe);
    if (err != OK) {
        return ".";
    }
    return pipe.strip_edges();
}

// -- Power ------------------------------------------------------------------------------------------

int OS_Server::get_power_state() {
    // Without a manager, before initialize() or after finalize(), the state is unknown and the two
    // figures below are -1.
    return power_manager ? (int)power_manager->get_power_state() : (int)PowerX11::POWERSTATE_UNKNOWN;
}

int OS_Server::get_power_seconds_left() {
    return power_manager ? power_manager->get_power_seconds_left() : -1;
}

int OS_Server::get_power_percent_left() {
    return power_manager ? power_manager->get_power_percent_left() : -1;
}

OS_Server::OS_Server() {
    current_videomode.width = 1024;
    current_videomode.height = 600;
    current_videomode.fullscreen = false;
    current_videomode.resizable = true;
    // Registers the address of a member, so the driver is known before initialize() picks one and
    // the destructor has to clear the list before that member goes.
    AudioDriverManager::add_driver(&driver_dummy);
}

OS_Server::~OS_Server() {
    AudioDriverManager::clear();
}
