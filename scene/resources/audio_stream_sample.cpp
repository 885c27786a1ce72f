/*
 * Holds one sampled sound in memory, plays it at any output rate and writes it out as a WAV file.
 * The stream owns a block of raw bytes whose meaning depends on its format and stereo settings;
 * each playback keeps a reference to the stream plus its own fixed-point position, direction and
 * ADPCM decoder state. Sound starts with start, which places the position and marks the playback
 * active; each mix call then cuts the request into runs that stop at a loop point or clip end, and
 * do_resample renders each run. The sample block comes from the audio server's allocator and
 * carries zeroed padding on both sides, which interpolation at the edges relies on.
 */
#include "scene/resources/audio_stream_sample.h"

#include <cstring>

#include "core/io/safe_save.h"
#include "core/object/class_db.h"
#include "servers/audio/audio_ima_adpcm.h"
#include "servers/audio_server.h"

namespace {

// The product by the reciprocal gives the same float as p_value / 32767.0 for every value a frame
// can hold (the test mixes each 16-bit one), and spares a division per channel and frame.
inline float _to_float(int32_t p_value) {
    // Positive full scale, 32767, becomes 1.0, while -32768 comes out a hair below -1.0.
    return float(p_value * (1.0 / 32767.0));
}

} // namespace

// -- Playback ------------------------------------------------------------------------------------------

void AudioStreamPlaybackSample::start(float p_from_pos) {
    // ADPCM can only be decoded from its first nibble, so p_from_pos is ignored: both channel
    // decoders are reset together with the offset, which must stay in step with them. PCM can
    // begin anywhere, so it goes through seek and its clamping.
    if (base->format == AudioStreamSample::FORMAT_IMA_ADPCM) {
        for (int i = 0; i < 2; i++) {
            ima_adpcm[i] = IMA_ADPCM_State();
        }
        offset = 0;
    } else {
        seek(p_from_pos);
    }
    // An earlier ping-pong or backward run may have left the direction at -1.
    sign = 1;
    active = true;
}

// Keeps the position and decoder state; mix outputs silence until start sets the flag again.
void AudioStreamPlaybackSample::stop() {
    active = false;
}

// Drops the fractional part of the offset, so the result advances in whole source frames: frame
// 22050 at 44100 Hz reads 0.5 seconds.
float AudioStreamPlaybackSample::get_playback_position() const {
    return float(offset >> MIX_FRAC_BITS) / float(base->mix_rate);
}

void AudioStreamPlaybackSample::seek(float p_time) {
    if (base->format == AudioStreamSample::FORMAT_IMA_ADPCM) {
        return; // decoded forward only
    }
    // The length depends on format, stereo and mix rate as they are now, so it is computed on each
    // seek.
    const float max = base->get_length();
    if (p_time < 0) {
        p_time = 0;
    } else if (p_time >= max) {
        // A time at or past the end lands one millisecond before it, so a little sound is left to
        // play. A clip shorter than that, say 0.0005 s, would give -0.0005 and is held at 0.
        p_time = float(double(max) - 0.001);
        if (p_time < 0) {
            p_time = 0;
        }
    }
    // The cast to an integer comes before the shift, so a seek lands on a whole frame with a zero
    // fraction: 0.5 s at 44100 Hz gives frame 22050.
    offset = int64_t(uint64_t(p_time * base->mix_rate)) << MIX_FRAC_BITS;
}

// Renders p_amount frames into p_dst and leaves r_offset one step past the last, ready for the
// next run. There are no bounds checks on PCM reads: the caller must choose p_amount so that the
// position stays within the limits it has computed. PCM is interpolated linearly between
// neighbouring frames, while ADPCM output takes the latest decoded value as it is. p_nibble_limit
// counts nibbles per channel and matters to ADPCM alone.
template <class Depth, bool is_stereo, bool is_ima_adpcm>
void AudioStreamPlaybackSample::do_resample(const Depth *p_src, AudioFrame *p_dst, int64_t &r_offset,
                                            int32_t p_increment, uint32_t p_amount, int64_t p_nibble_limit) {
    for (uint32_t i = 0; i < p_amount; i++) {
        // The offset splits into a whole source frame and the fraction of the way to the next one.
        const int64_t n = r_offset >> MIX_FRAC_BITS;
        const int32_t frac = int32_t(r_offset & MIX_FRAC_MASK);
        int32_t left;
        int32_t right;
        if (is_ima_adpcm) {
            const uint8_t *bytes = reinterpret_cast<const uint8_t *>(p_src);
            // The decoder only moves forward; past the last nibble of the data it holds its value.
            while (n > ima_adpcm[0].last_nibble && ima_adpcm[0].last_nibble + 1 < p_nibble_limit) {
                // Both channels advance by one nibble per turn, which is why the loop condition
                // can test channel 0 alone.
                for (int c = 0; c < (is_stereo ? 2 : 1); c++) {
                    IMA_ADPCM_State &state = ima_adpcm[c];
                    const int32_t k = ++state.last_nibble;
                    // Stereo data alternates one byte per channel, each byte holding two
                    // successive nibbles of that channel, low half first. For k = 5, mono reads
                    // the high half of byte 2, and the right channel of stereo reads the high half
                    // of byte 5.
                    const uint8_t byte = is_stereo ? bytes[((k >> 1) << 1) + c] : bytes[k >> 1];
                    const uint8_t nibble = (k & 1) ? (byte >> 4) : (byte & 0xF);
                    // The step is taken before the index moves: this nibble is scaled by the old
                    // index, and the new one applies to the next nibble.
                    const int32_t step = IMA_ADPCM_STEP_TABLE[state.step_index];
                    state.step_index += IMA_ADPCM_INDEX_TABLE[nibble];
                    // Keeps the index inside the 89-entry IMA step table.
                    state.step_index = CLAMP(state.step_index, int16_t(0), int16_t(88));
                    // Builds the difference from shifted parts of the step, with bit 3 as the
                    // sign. With a step of 16, nibble 5 gives 2 + 4 + 16 = 22, and nibble 13 gives
                    // -22.
                    int32_t diff = step >> 3;
                    if (nibble & 1) {
                        diff += step >> 2;
                    }
                    if (nibble & 2) {
                        diff += step >> 1;
                    }
                    if (nibble & 4) {
                        diff += step;
                    }
                    if (nibble & 8) {
                        diff = -diff;
                    }
                    // Saturates to the 16-bit range; the clamped value is also the base for the
                    // next nibble, so the order matters.
                    state.predictor = CLAMP(state.predictor + diff, -32768, 32767);
                    // Takes a snapshot as the decoder passes the loop start, because it cannot run
                    // backwards to rebuild this state. mix restores it when the loop wraps.
                    if (k == state.loop_pos) {
                        state.loop_step_index = state.step_index;
                        state.loop_predictor = state.predictor;
                    }
                }
            }
            left = ima_adpcm[0].predictor;
            right = is_stereo ? ima_adpcm[1].predictor : left;
        } else {
            // 8-bit samples are widened to 16 bits by a product: shifting a negative value left
            // is undefined.
            const int32_t scale = sizeof(Depth) == 1 ? 256 : 1;
            if (is_stereo) {
                // Reads frame n and the one after it. At the end of the data these reads fall in
                // the zeroed padding behind the samples, so the last frame fades towards silence.
                const int32_t a_l = int32_t(p_src[n * 2]) * scale;
                const int32_t a_r = int32_t(p_src[n * 2 + 1]) * scale;
                const int32_t b_l = int32_t(p_src[n * 2 + 2]) * scale;
                const int32_t b_r = int32_t(p_src[n * 2 + 3]) * scale;
                // Two 16-bit samples differ by at most 65535, so this 32-bit product holds as long
                // as MIX_FRAC_BITS is no more than 15. With a fraction of one half, 100 and 200
                // give 150.
                left = a_l + (((b_l - a_l) * frac) >> MIX_FRAC_BITS);
                right = a_r + (((b_r - a_r) * frac) >> MIX_FRAC_BITS);
            } else {
                const int32_t a = int32_t(p_src[n]) * scale;
                const int32_t b = int32_t(p_src[n + 1]) * scale;
                left = right = a + (((b - a) * frac) >> MIX_FRAC_BITS);
            }
        }
        p_dst[i] = AudioFrame(_to_float(left), _to_float(right));
        r_offset += p_increment;
    }
}

// Fills all p_frames frames, with silence where there is nothing to play. Each turn of the main
// loop first brings the offset back inside the loop or ends the sound, then works out how many
// steps fit before the next limit and renders that many in one go.
void AudioStreamPlaybackSample::mix(AudioFrame *p_buffer, float p_rate_scale, int p_frames) {
    if (p_frames <= 0) {
        return;
    }
    const AudioStreamSample *sample = base.ptr();
    if (!sample->data || !active) {
        for (int i = 0; i < p_frames; i++) {
            p_buffer[i] = AudioFrame();
        }
        return;
    }

    // Read afresh on each call, so loop points are checked against the data as it is now.
    const int64_t len = sample->get_frame_count();
    // Loop points come from resource files and setters unchecked: held inside the data, begin
    // never after end, so no segment reaches outside the sample block.
    const int64_t clamped_end = CLAMP(int64_t(sample->loop_end), int64_t(0), len);
    // Clamped against the already clamped end, which is why the end comes first. With 1000 frames
    // and a loop from 1200 to 2000, both become 1000 and the loop has zero length.
    const int64_t clamped_begin = CLAMP(int64_t(sample->loop_begin), int64_t(0), clamped_end);
    const int64_t loop_begin_fp = clamped_begin << MIX_FRAC_BITS;
    const int64_t loop_end_fp = clamped_end << MIX_FRAC_BITS;
    const int64_t length_fp = len << MIX_FRAC_BITS;
    const bool looping = sample->loop_mode != AudioStreamSample::LOOP_DISABLED;
    // Without a loop the limits are the ends of the clip itself.
    const int64_t begin_limit = looping ? loop_begin_fp : 0;
    const int64_t end_limit = looping ? loop_end_fp : length_fp;
    const bool is_stereo = sample->stereo;
    const bool is_ima = sample->format == AudioStreamSample::FORMAT_IMA_ADPCM;

    // Repeated on every call because start sets the direction to 1.
    if (sample->loop_mode == AudioStreamSample::LOOP_BACKWARD && !is_ima) {
        sign = -1; // ADPCM decodes forward only: its backward loop plays as a forward one
    }

    const AudioServer *server = AudioServer::get_singleton();
    const float denominator = server ? server->get_mix_rate() * server->get_global_rate_scale() : 0.0f;
    // Source frames per output frame, in fixed point: a 22050 Hz sample on a 44100 Hz output at
    // scale 1 steps by half of MIX_FRAC_LEN.
    const float step_f = float(sample->mix_rate) * p_rate_scale / denominator * float(MIX_FRAC_LEN);
    // The smallest step is 1, so the position keeps moving at tiny or zero rates and the division
    // by the increment below cannot be by zero.
    int32_t increment = 1;
    if (step_f > 1.0f) {
        // an infinite ratio (no output rate) is held to a finite step rather than converted
        increment = step_f < float(1 << 30) ? int32_t(step_f) : (1 << 30);
    }
    // The direction lives in sign between calls. A ping-pong turn flips both sign and this local
    // copy, so the next call carries on the same way.
    increment *= sign;

    AudioStreamSample::LoopMode loop_format = sample->loop_mode;
    if (is_ima && loop_format != AudioStreamSample::LOOP_DISABLED) {
        // Must be set before any decoding in this call, since do_resample saves the loop state
        // only at the moment it reaches this nibble.
        ima_adpcm[0].loop_pos = int32_t(clamped_begin);
        ima_adpcm[1].loop_pos = int32_t(clamped_begin);
        loop_format = AudioStreamSample::LOOP_FORWARD;
    }
    const bool loops = loop_format != AudioStreamSample::LOOP_DISABLED;
    // Nibbles per channel: 1000 bytes hold 2000 for mono, or 1000 for each side of stereo.
    const int64_t nibble_limit = is_ima ? int64_t(sample->data_bytes) * (is_stereo ? 1 : 2) : 0;

    // The stored pointer is the start of the whole block, so the leading padding is skipped here.
    const uint8_t *src = static_cast<const uint8_t *>(sample->data) + AudioStreamSample::DATA_PAD;
    int remaining = p_frames;
    AudioFrame *dst = p_buffer;
    while (remaining > 0) {
        if (increment < 0) {
            if (loops && offset < loop_begin_fp) {
                if (loop_format == AudioStreamSample::LOOP_PING_PONG) {
                    // Reflects the overshoot: with the loop start at frame 100, a position of 97
                    // becomes 103 and moves forward.
                    offset = 2 * loop_begin_fp - offset;
                    increment = -increment;
                    sign = -sign;
                } else {
                    const int64_t span = loop_end_fp - loop_begin_fp;
                    // Carries the overshoot over to the end of the loop: for a loop from 100 to
                    // 300, position 90 becomes 290. The modulo handles an overshoot longer than
                    // the loop, and the span test avoids a division by zero.
                    offset = span > 0 ? loop_end_fp - (loop_begin_fp - offset) % span : loop_end_fp;
                }
            } else if (offset < 0) {
                // Reached only without a loop, because the loop start is at least 0 and the test
                // above would have caught it.
                active = false;
                break;
            }
        } else {
            if (loops && offset >= loop_end_fp) {
                if (loop_format == AudioStreamSample::LOOP_PING_PONG) {
                    // Same reflection at the far end: with the loop end at 300, position 302
                    // becomes 298 and moves backward.
                    offset = 2 * loop_end_fp - offset;
                    increment = -increment;
                    sign = -sign;
                } else if (is_ima) {
                    // Puts both decoders back to the snapshot taken at the loop start. last_nibble
                    // has to match it, so that the next nibble decoded is the one right after the
                    // loop start.
                    for (int c = 0; c < 2; c++) {
                        ima_adpcm[c].step_index = ima_adpcm[c].loop_step_index;
                        ima_adpcm[c].predictor = ima_adpcm[c].loop_predictor;
                        ima_adpcm[c].last_nibble = int32_t(clamped_begin);
                    }
                    // The position goes exactly to the loop start, in step with the decoder, so
                    // the overshoot is dropped here, unlike in the PCM branch.
                    offset = loop_begin_fp;
                } else {
                    const int64_t span = loop_end_fp - loop_begin_fp;
                    // Keeps the overshoot so the loop period stays exact: for a loop from 100 to
                    // 300, position 305 becomes 105.
                    offset = span > 0 ? loop_begin_fp + (offset - loop_end_fp) % span : loop_begin_fp;
                }
            } else if (offset >= length_fp) {
                active = false;
                break;
            }
        }

        const int64_t limit = increment < 0 ? begin_limit : end_limit;
        // A position already past its limit (a loop shorter than one step) ends the sound instead of
        // producing a frame beyond the data.
        if ((increment < 0 && offset < limit) || (increment > 0 && offset > limit)) {
            active = false;
            break;
        }
        // Counts the steps up to the limit plus the frame at the current position. In whole units,
        // offset 0, limit 10 and increment 4 give 3 frames, at 0, 4 and 8; the position then
        // stands at 12 and the next turn handles the crossing. A position exactly on the limit is
        // still rendered.
        const int64_t count = (limit - offset) / increment + 1;
        const int target = int(MIN(count, int64_t(remaining)));
        if (target <= 0) {
            active = false;
            break;
        }
        remaining -= target;
        if (is_ima) {
            // Depth and channel layout are template arguments, so the tests on them inside
            // do_resample are constants, not decisions made per frame.
            if (is_stereo) {
                do_resample<uint8_t, true, true>(src, dst, offset, increment, target, nibble_limit);
            } else {
                do_resample<uint8_t, false, true>(src, dst, offset, increment, target, nibble_limit);
            }
        } else if (sample->format == AudioStreamSample::FORMAT_8_BITS) {
            const int8_t *s = reinterpret_cast<const int8_t *>(src);
            if (is_stereo) {
                do_resample<int8_t, true, false>(s, dst, offset, increment, target, 0);
            } else {
                do_resample<int8_t, false, false>(s, dst, offset, increment, target, 0);
            }
        } else {
            const int16_t *s = reinterpret_cast<const int16_t *>(src);
            if (is_stereo) {
                do_resample<int16_t, true, false>(s, dst, offset, increment, target, 0);
            } else {
                do_resample<int16_t, false, false>(s, dst, offset, increment, target, 0);
            }
        }
        dst += target;
    }
    // When the sound ended early, dst already points just behind the last rendered frame, and the
    // rest is silenced.
    for (int i = 0; i < remaining; i++) {
        dst[i] = AudioFrame();
    }
}

// -- Stream ------------------------------------------------------------------------------------------

void AudioStreamSample::set_mix_rate(int p_hz) {
    // A zero rate is reported and the old one kept, because get_length and get_playback_position
    // divide by it.
    ERR_FAIL_COND(p_hz == 0);
    mix_rate = p_hz;
}

// Turns bytes into frames: 1000 bytes are 250 frames of 16-bit stereo, 1000 of stereo ADPCM or
// 2000 of mono ADPCM. An incomplete trailing frame is rounded away. The 64-bit count keeps the
// ADPCM doubling from overflowing before the stereo halving.
int AudioStreamSample::get_frame_count() const {
    int64_t frames = data_bytes;
    if (format == FORMAT_16_BITS) {
        frames /= 2;
    } else if (format == FORMAT_IMA_ADPCM) {
        frames *= 2;
    }
    if (stereo) {
        frames /= 2;
    }
    return int(frames);
}

float AudioStreamSample::get_length() const {
    return float(get_frame_count()) / float(mix_rate);
}

// Replaces the block while holding the server lock, from freeing the old one to publishing the new
// one. Empty input, or a failed allocation, leaves the stream with no data, which mix plays as
// silence. The bytes are stored without looking at the format, so data and format may be set in
// either order.
void AudioStreamSample::set_data(const PoolVector<uint8_t> &p_data) {
    AudioServer *server = AudioServer::get_singleton();
    ERR_FAIL_NULL_MSG(server, "Sample data needs the audio server's allocator.");
    server->lock();
    if (data) {
        server->audio_data_free(data);
        data = nullptr;
        data_bytes = 0;
    }
    const int size = p_data.size();
    if (size > 0) {
        const uint32_t block = uint32_t(size) + DATA_PAD * 2;
        uint8_t *memory = static_cast<uint8_t *>(server->audio_data_alloc(block));
        if (memory) {
            // Clears the padding on both sides as well, which interpolation reads past the last
            // frame.
            memset(memory, 0, block);
            PoolVector<uint8_t>::Read r = p_data.read();
            memcpy(memory + DATA_PAD, r.ptr(), size);
            // Published only once the copy is complete, with the size of the samples alone,
            // padding excluded.
            data = memory;
            data_bytes = size;
        }
    }
    server->unlock();
}

// Returns a copy without the padding, or an empty array when there is no data or the copy cannot
// be allocated.
PoolVector<uint8_t> AudioStreamSample::get_data() const {
    PoolVector<uint8_t> copy;
    if (!data || copy.resize(data_bytes) != OK) {
        return copy;
    }
    PoolVector<uint8_t>::Write w = copy.write();
    memcpy(w.ptr(), static_cast<const uint8_t *>(data) + DATA_PAD, data_bytes);
    return copy;
}

Ref<AudioStreamPlayback> AudioStreamSample::instance_playback() {
    Ref<AudioStreamPlaybackSample> playback;
    playback.instance();
    // The playback holds a reference, so the stream and its sample block outlive it.
    playback->base = Ref<AudioStreamSample>(this);
    return playback;
}

AudioStreamSample::~AudioStreamSample() {
    // The block can only go back to the allocator it came from, so nothing is freed once the
    // server is gone.
    if (data && AudioServer::get_singleton()) {
        AudioServer::get_singleton()->audio_data_free(data);
    }
}

// Writes a PCM WAV file through SafeSave, committing only after every write has been checked.
// ADPCM is refused before any file is opened.
Error AudioStreamSample::save_to_wav(const String &p_path) {
    if (format == FORMAT_IMA_ADPCM) {
        WARN_PRINT("Saving IMA_ADPC samples are not supported yet");
        return ERR_UNAVAILABLE;
    }
    const uint32_t channels = stereo ? 2 : 1;
    const uint32_t sample_bytes = format == FORMAT_8_BITS ? 1 : 2;
    String path = p_path;
    // The length test comes first so that substr does not start at a negative index. The
    // comparison is case-sensitive: "a.WAV" becomes "a.WAV.wav".
    if (path.length() < 4 || path.substr(path.length() - 4, 4) != ".wav") {
        path += ".wav";
    }

    const PoolVector<uint8_t> samples = get_data();
    // Whole samples only: an odd trailing byte of 16-bit data is no sample, and a size that
    // counted it would promise a byte the file does not hold.
    const uint32_t data_len = format == FORMAT_16_BITS ? (uint32_t(samples.size()) & ~1u) : uint32_t(samples.size());

    SafeSave save(path);
    {
        FileAccessRef file = save.open();
        ERR_FAIL_COND_V(!file, ERR_FILE_CANT_WRITE);
        file->store_string("RIFF");
        // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format
        // chunk and 8 for the data chunk header make 36.
        file->store_32(data_len + 36);
        file->store_string("WAVE");
        file->store_string("fmt ");
        file->store_32(16);
        file->store_16(1); // PCM
        file->store_16(uint16_t(channels));
        file->store_32(uint32_t(mix_rate));
        // Bytes per second, then bytes per frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
        file->store_32(uint32_t(mix_rate) * channels * sample_bytes);
        file->store_16(uint16_t(channels * sample_bytes));
        file->store_16(uint16_t(sample_bytes * 8));
        file->store_string("data");
        file->store_32(data_len);

        PoolVector<uint8_t>::Read r = samples.read();
        if (format == FORMAT_8_BITS) {
            // The stream's 8-bit samples are signed, WAV's unsigned.
            Vector<uint8_t> converted;
            ERR_FAIL_COND_V(converted.resize(int(data_len)) != OK, ERR_OUT_OF_MEMORY);
            uint8_t *w = converted.ptrw();
            for (uint32_t i = 0; i < data_len; i++) {
                // Moves the midpoint from 0 to 128: -128 becomes 0, 0 becomes 128 and 127 becomes
                // 255.
                w[i] = uint8_t(int(int8_t(r[i])) + 128);
            }
            file->store_buffer(converted.ptr(), data_len);
        } else if (data_len > 0) {
            file->store_buffer(r.ptr(), data_len); // little-endian as stored
        }
        // The error is read before the file is closed, and the inner block ends before commit so
        // that the file reference is gone by then.
        const Error write_err = file->get_error();
        file->close();
        ERR_FAIL_COND_V_MSG(write_err != OK && write_err != ERR_FILE_EOF, ERR_FILE_CANT_WRITE,
                            "Cannot write '" + path + "'.");
    }
    return save.commit();
}

void AudioStreamSample::_bind_methods() {
    ClassDB::bind_method("save_to_wav", &AudioStreamSample::save_to_wav);
    ClassDB::bind_method("set_data", &AudioStreamSample::set_data);
    ClassDB::bind_method("get_data", &AudioStreamSample::get_data);
    ClassDB::bind_method("set_format", &AudioStreamSample::set_format);
    ClassDB::bind_method("get_format", &AudioStreamSample::get_format);
    ClassDB::bind_method("set_loop_mode", &AudioStreamSample::set_loop_mode);
    ClassDB::bind_method("get_loop_mode", &AudioStreamSample::get_loop_mode);
    ClassDB::bind_method("set_loop_begin", &AudioStreamSample::set_loop_begin);
    ClassDB::bind_method("get_loop_begin", &AudioStreamSample::get_loop_begin);
    ClassDB::bind_method("set_loop_end", &AudioStreamSample::set_loop_end);
    ClassDB::bind_method("get_loop_end", &AudioStreamSample::get_loop_end);
    ClassDB::bind_method("set_mix_rate", &AudioStreamSample::set_mix_rate);
    ClassDB::bind_method("get_mix_rate", &AudioStreamSample::get_mix_rate);
    ClassDB::bind_method("set_stereo", &AudioStreamSample::set_stereo);
    ClassDB::bind_method("is_stereo", &AudioStreamSample::is_stereo);

    const StringName cls = get_class_static();
    // Properties refer to their accessors by name, so these strings must match the methods bound
    // above.
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_BYTE_ARRAY, "data", PROPERTY_HINT_NONE, "",
                                            PROPERTY_USAGE_NOEDITOR),
                          "set_data", "get_data");
    // The hint lists its choices in the order of the format constants bound below; a new format
    // has to be added to both. The same goes for the loop modes.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "format", PROPERTY_HINT_ENUM, "8-Bit,16-Bit,IMA-ADPCM"),
                          "set_format", "get_format");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "loop_mode", PROPERTY_HINT_ENUM,
                                       "Disabled,Forward,Ping-Pong,Backward"),
                          "set_loop_mode", "get_loop_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "loop_begin"), "set_loop_begin", "get_loop_begin");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "loop_end"), "set_loop_end", "get_loop_end");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mix_rate"), "set_mix_rate", "get_mix_rate");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "stereo"), "set_stereo", "is_stereo");

    ClassDB::bind_integer_constant(cls, StringName(), "FORMAT_8_BITS", FORMAT_8_BITS);
    ClassDB::bind_integer_constant(cls, StringName(), "FORMAT_16_BITS", FORMAT_16_BITS);
    ClassDB::bind_integer_constant(cls, StringName(), "FORMAT_IMA_ADPCM", FORMAT_IMA_ADPCM);
    ClassDB::bind_integer_constant(cls, StringName(), "LOOP_DISABLED", LOOP_DISABLED);
    ClassDB::bind_integer_constant(cls, StringName(), "LOOP_FORWARD", LOOP_FORWARD);
    ClassDB::bind_integer_constant(cls, StringName(), "LOOP_PING_PONG", LOOP_PING_PONG);
    ClassDB::bind_integer_constant(cls, StringName(), "LOOP_BACKWARD", LOOP_BACKWARD);
}
