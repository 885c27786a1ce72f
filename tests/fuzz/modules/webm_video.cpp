// WebM video bytes opened and played by the WebM playback: libwebm walks the elements, libvpx,
// Opus and libvorbis decode what the tracks hold; the engine must bound every size it takes from
// the file (elements, frames, picture size, channel counts, rates) and end every update, whatever
// the file holds or lacks.

#include <string>
#include <unistd.h>

#include "core/config/project_settings.h"
#include "core/io/file_access.h"
#include "drivers/unix/file_access_unix.h"
#include "modules/webm/video_stream_webm.h"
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
    return "/tmp/vexel_fuzz_webm_" + std::to_string(getpid()) + ".webm";
}

int receive(void *, const float *p_data, int p_frames) {
    volatile float first = p_frames > 0 ? p_data[0] : 0.0f; // the frames offered must be readable
    (void)first;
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
    Ref<VideoStreamWebm> stream;
    stream.instance();
    stream->set_file(String(path.c_str()));
    stream->set_audio_track(p_size % 2);
    Ref<VideoStreamPlayback> playback = stream->instance_playback();
    if (playback.is_null()) {
        return 0;
    }
    if (p_size % 3 != 0) {
        playback->set_mix_callback(&receive, nullptr);
    }
    playback->play();
    const float steps[] = {0.0f, 0.04f, 0.5f, 3.0f, 60.0f, 0.0f, 0.0f};
    for (float step : steps) {
        playback->update(step);
        (void)playback->get_texture();
        (void)playback->get_length();
    }
    playback->stop();
    return 0;
}
