#include "servers/audio/audio_driver_dummy.h"

#include "core/config/project_settings.h"

Error AudioDriverDummy::init() {
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    if (settings && settings->has_setting("audio/mix_rate")) {
        const int rate = settings->get_setting("audio/mix_rate");
        mix_rate = rate > 0 ? rate : 44100;
    }
    return OK;
}
