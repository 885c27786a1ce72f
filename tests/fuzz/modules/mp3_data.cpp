// Arbitrary bytes as an MP3 file: the stream reads the first frame's format and the length, then
// playbacks decode, seek and loop. mpg123 finds and decodes the frames; the stream must refuse what
// it cannot open and end every mix.
#include <cstddef>
#include <cstdint>

#include "modules/minimp3/audio_stream_mp3.h"
#include "tests/fuzz/modules/audio_stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_audio();
    (void)ready;
    if (p_size > 65536) {
        return 0;
    }
    Ref<AudioStreamMP3> stream;
    stream.instance();
    stream->set_data(fuzz_pool_bytes(p_data, p_size));
    fuzz_play(stream.ptr(), true, [](AudioStream *p_stream, bool p_loop) {
        static_cast<AudioStreamMP3 *>(p_stream)->set_loop(p_loop);
    });
    return 0;
}
