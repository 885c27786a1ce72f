// Ogg video bytes opened and played by the Theora playback: libogg, libtheora and libvorbis parse
// them; the engine must bound what it takes from them (picture size, header order) and end every
// update, whatever the file holds or lacks.

#include <string>
#include <unistd.h>

#include "core/config/project_settings.h"
#include "core/io/file_access.h"
#include "drivers/unix/file_access_unix.h"
#include "modules/theora/video_stream_theora.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

ProjectSettings *settings = nullptr;

void tear_down() {
    memdelete(settings);
}

std::string set_up() {
    fuzz_set_up_core();
    FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
    settings = memnew(ProjectSettings);
    atexit(tear_down); // before the core's own tear-down
    ProjectSettings::get_singleton()->set_setting("audio/video_delay_compensation_ms", 0);
    return "/tmp/vexel_fuzz_theora_" + std::to_string(getpid()) + ".ogv";
}

int receive(void *, const float *, int p_frames) {
    return p_frames / 2 + 1 > p_frames ? p_frames : p_frames / 2 + 1; // a receiver that fills up
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const std::string path = set_up();
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    fwrite(p_data, 1, p_size, f);
    fclose(f);
    Ref<VideoStreamTheora> stream;
    stream.instance();
    stream->set_file(String(path.c_str()));
    stream->set_audio_track(p_size % 2);
    Ref<VideoStreamPlayback> playback = stream->instance_playback();
    if (p_size % 3 == 0) {
        playback->set_mix_callback(&receive, nullptr);
    }
    playback->play();
    const float steps[] = {0.0f, 0.04f, 0.5f, 3.0f, 60.0f};
    for (float step : steps) {
        playback->update(step);
        (void)playback->get_texture();
    }
    playback->stop();
    return 0;
}
