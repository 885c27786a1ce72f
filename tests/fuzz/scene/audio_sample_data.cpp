// Arbitrary bytes as the samples of an AudioStreamSample, the way a WAV file's data chunk reaches it:
// the first eight bytes choose the format (8-bit, 16-bit, IMA-ADPCM), mono or stereo, the loop mode,
// the loop points and the rate, the rest is the data. Playbacks mix, seek and loop at several
// pitches; no read may leave the sample block, whatever the loop points say.
#include <cstddef>
#include <cstdint>

#include "scene/resources/audio_stream_sample.h"
#include "tests/fuzz/modules/audio_stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_audio();
    (void)ready;
    if (p_size < 8 || p_size > 65536) {
        return 0;
    }
    Ref<AudioStreamSample> sample;
    sample.instance();
    sample->set_format(AudioStreamSample::Format(p_data[0] % 3));
    sample->set_stereo(p_data[1] & 1);
    sample->set_loop_mode(AudioStreamSample::LoopMode(p_data[2] % 4));
    // Loop points as stored files give them: any value, even outside the data or reversed.
    sample->set_loop_begin(int16_t(p_data[3] | (p_data[4] << 8)));
    sample->set_loop_end(int16_t(p_data[5] | (p_data[6] << 8)) * 4);
    sample->set_mix_rate(int(int8_t(p_data[7])) * 400 | 1); // negative rates too; only 0 is refused
    sample->set_data(fuzz_pool_bytes(p_data + 8, p_size - 8));
    fuzz_play(sample.ptr(), false, nullptr);
    return 0;
}
