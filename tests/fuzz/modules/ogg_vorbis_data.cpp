// Arbitrary bytes as an Ogg Vorbis file: the stream measures the decoder's memory, then playbacks
// decode, seek and loop. stb_vorbis parses; the stream must refuse what it cannot open, keep every
// decoder inside its measured block and end every mix.
#include <cstddef>
#include <cstdint>

#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"
#include "tests/fuzz/modules/audio_stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_audio();
    (void)ready;
    if (p_size > 65536) {
        return 0;
    }
    Ref<AudioStreamOGGVorbis> stream;
    stream.instance();
    stream->set_data(fuzz_pool_bytes(p_data, p_size));
    fuzz_play(stream.ptr(), true, [](AudioStream *p_stream, bool p_loop) {
        static_cast<AudioStreamOGGVorbis *>(p_stream)->set_loop(p_loop);
    });
    return 0;
}
