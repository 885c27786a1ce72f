#ifndef VEXEL_OS_SERVER_H
#define VEXEL_OS_SERVER_H

// OS_Server: the OS singleton of the headless build, built on the stack of the process entry. Over
// the POSIX layer it brings up and tears down the visual server (over the dummy back end), the
// audio driver and the power-state reader, holds the main loop, and answers every window, screen
// and display query with fixed values: there is no display. The run loop lives in the process
// entry (main/main).

#include "drivers/unix/os_unix.h"
#include "platform/headless/resource_format_dummy_texture.h"
#include "servers/audio/audio_driver_dummy.h"

class InputDefault;
class PowerX11;
class VisualServer;

class OS_Server : public OS_Unix {
    VisualServer *visual_server = nullptr; // owned; null until initialize
    VideoMode current_videomode;
    List<String> args;
    MainLoop *main_loop = nullptr;     // owned once set_main_loop handed it over
    bool force_quit = false;           // the run loop stops when set
    InputDefault *input = nullptr;     // owned; null until initialize
    PowerX11 *power_manager = nullptr; // owned; null until initialize
    Ref<ResourceFormatDummyTexture> dummy_texture_loader; // registered from initialize to finalize
    bool crash_handler_disabled = false;
    int video_driver_index = 0;
    AudioDriverDummy driver_dummy;

public:
    virtual void initialize_core() override;
    // Always OK: the visual server over the dummy back end, the audio driver, the power reader.
    virtual Error initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) override;
    // The input handler delivers its events to the main loop too.
    virtual void set_main_loop(MainLoop *p_main_loop) override;
    virtual void delete_main_loop() override;
    virtual void finalize() override;

    virtual bool check_platform_feature(const String &p_feature) const override { return p_feature == "pc"; }

    virtual Point2 get_mouse_position() const override { return Point2(); }
    virtual int get_mouse_button_state() const override { return 0; }
    virtual void set_window_title(const String &p_title) override { (void)p_title; }
    virtual void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) override {
        (void)p_video_mode, (void)p_screen;
    }
    virtual VideoMode get_video_mode(int p_screen = 0) const override { return (void)p_screen, current_videomode; }
    virtual void get_fullscreen_mode_list(List<VideoMode> *p_list, int p_screen = 0) const override {
        (void)p_list, (void)p_screen;
    }
    virtual int get_video_driver_count() const override { return 1; }
    virtual const char *get_video_driver_name(int p_driver) const override { return (void)p_driver, "Dummy"; }
    virtual int get_current_video_driver() const override { return video_driver_index; }
    virtual int get_audio_driver_count() const override { return 1; }
    virtual const char *get_audio_driver_name(int p_driver) const override { return (void)p_driver, "Dummy"; }
    virtual Size2 get_window_size() const override;
    virtual String get_name() const override { return "Server"; }
    virtual MainLoop *get_main_loop() const override { return main_loop; }
    virtual bool can_draw() const override { return false; }
    virtual void disable_crash_handler() override { crash_handler_disabled = true; }
    virtual bool is_crash_handler_disabled() const override { return crash_handler_disabled; }
    virtual void move_window_to_foreground() override {}

    // XDG base folders with their fallbacks under HOME; "." without either.
    virtual String get_config_dir() const override;
    virtual String get_data_dir() const override;
    virtual String get_cache_dir() const override;
    // The personal folder "xdg-user-dir" names for p_dir; "." when the tool cannot run.
    virtual String get_system_dir(int p_dir, bool p_shared_storage = true) const override;

    virtual int get_power_state() override;
    virtual int get_power_seconds_left() override;
    virtual int get_power_percent_left() override;

    // The run loop: the main loop's init, Main::iteration until it asks to stop or force quit is
    // set, then the main loop's finish. Nothing runs without a main loop.
    void run();

    bool is_force_quit() const { return force_quit; }
    void set_force_quit(bool p_force_quit) { force_quit = p_force_quit; }

    OS_Server();
    ~OS_Server() override;
};

#endif // VEXEL_OS_SERVER_H
