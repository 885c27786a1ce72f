/*
 * Turns a ring of source-rate frames into output-rate frames. setup() shapes the ring and sets the
 * rates, write() copies staged frames in and publishes the write position, and mix() asks
 * get_ready_frames() how much it can make, has _resample() interpolate it and then publishes the
 * read position. Two values follow the reader: read_cursor keeps the exact place with its
 * fraction, while rb_read_pos holds whole frames for the writer to see. They must be reset
 * together.
 */
#include "servers/audio/audio_rb_resampler.h"

#include <cmath>
#include <cstring>

#include "core/error/error_macros.h"
#include "core/os/memory.h"

AudioRBResampler::~AudioRBResampler() {
    _free_arrays();
}

// Leaves the length, mask and channel count as they were, so a null rb is the only sign that the
// resampler is not ready.
void AudioRBResampler::_free_arrays() {
    if (rb) {
        memdelete_arr(rb);
        rb = nullptr;
    }
    if (staging_buf) {
        memdelete_arr(staging_buf);
        staging_buf = nullptr;
    }
}

// The source step per output frame, in ring frames of 13 fraction bits; the product wraps in 32
// bits as the rates are unsigned. 0 (nothing can be produced) for a zero target rate.
int32_t AudioRBResampler::_increment() const {
    if (target_rate == 0) {
        return 0;
    }
    // From 22050 to 44100 Hz this gives 4096, half a ring frame per output frame. Source rates
    // from 524288 Hz up wrap the product, and a result above the int32_t range turns negative,
    // which get_ready_frames() treats as nothing to play.
    return int32_t(source_rate * uint32_t(FRACTION_ONE) / target_rate);
}

Error AudioRBResampler::setup(int p_channels, int p_src_mix_rate, int p_target_mix_rate, int p_buffer_msec,
                              int p_minbuff_needed) {
    ERR_FAIL_COND_V(p_channels != 1 && p_channels != 2 && p_channels != 4 && p_channels != 6, ERR_INVALID_PARAMETER);

    const double x = (double(p_buffer_msec) / 1000.0) * double(p_src_mix_rate);
    // 500 ms at 44100 Hz asks for 22050 frames and gets a ring of 32768, unless p_minbuff_needed
    // is larger.
    const double wanted = x > double(p_minbuff_needed) ? std::trunc(x) : double(p_minbuff_needed);
    // The smallest power of two strictly above the wanted count (1 for none at all).
    uint32_t new_bits = 0;
    // Strictly above, because one slot always stays empty: a request for 1024 frames needs a ring
    // of 2048. The bound on new_bits ends the loop at 20 however large the request is.
    while (new_bits <= MAX_RING_BITS && double(uint64_t(1) << new_bits) <= wanted) {
        new_bits++;
    }
    ERR_FAIL_COND_V_MSG(new_bits > MAX_RING_BITS, ERR_INVALID_PARAMETER,
                        "A ring of more than 2^" + itos(MAX_RING_BITS) + " frames is refused.");

    // A ring of the same shape is reused; another shape frees the arrays first, so running out of
    // memory below leaves the resampler not ready.
    if (rb && (new_bits != rb_bits || uint32_t(p_channels) != channels)) {
        _free_arrays();
    }
    if (!rb) {
        const uint32_t new_len = uint32_t(1) << new_bits;
        float *new_rb = memnew_arr(float, size_t(new_len) * size_t(p_channels));
        float *new_staging = new_rb ? memnew_arr(float, size_t(new_len) * size_t(p_channels)) : nullptr;
        if (!new_staging) {
            if (new_rb) {
                memdelete_arr(new_rb);
            }
            ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, "Out of memory for the resampler's ring.");
        }
        // The shape is recorded only once both arrays exist, so it never describes a ring that
        // failed to allocate.
        channels = uint32_t(p_channels);
        rb_bits = new_bits;
        rb_len = new_len;
        rb_mask = new_len - 1;
        rb = new_rb;
        staging_buf = new_staging;
    }

    source_rate = uint32_t(p_src_mix_rate);
    target_rate = uint32_t(p_target_mix_rate);
    read_cursor = 0;
    rb_read_pos.store(0, std::memory_order_relaxed);
    rb_write_pos.store(0, std::memory_order_relaxed);
    const size_t bytes = size_t(rb_len) * channels * sizeof(float);
    memset(rb, 0, bytes);
    memset(staging_buf, 0, bytes);
    return OK;
}

void AudioRBResampler::clear() {
    if (!rb) {
        return;
    }
    _free_arrays();
    read_cursor = 0;
    rb_read_pos.store(0, std::memory_order_relaxed);
    rb_write_pos.store(0, std::memory_order_relaxed);
}

// Equal positions mean an empty ring, so the old samples can stay. This stores the positions of
// both sides, so neither write() nor mix() may run at the same time.
void AudioRBResampler::flush() {
    rb_read_pos.store(0, std::memory_order_relaxed);
    rb_write_pos.store(0, std::memory_order_relaxed);
    read_cursor = 0;
}

// One slot is held back so that a full ring never looks like an empty one. With 8 slots, read 2
// and write 6, there are 4 frames to read and room for 3 more. The acquire load pairs with the
// release store in mix(): slots counted as free here have already been read.
int AudioRBResampler::get_writer_space() const {
    const int32_t r = rb_read_pos.load(std::memory_order_acquire);
    const int32_t w = rb_write_pos.load(std::memory_order_relaxed);
    if (r == w) {
        return int(rb_len - 1);
    }
    if (r > w) {
        return r - w - 1;
    }
    return int(rb_len - uint32_t(w - r) - 1);
}

// The mirror of get_writer_space(): here the write position is the other side's and needs the
// acquire, so that the frames counted are visible to the reader.
int AudioRBResampler::get_reader_space() const {
    const int32_t r = rb_read_pos.load(std::memory_order_relaxed);
    const int32_t w = rb_write_pos.load(std::memory_order_acquire);
    if (r == w) {
        return 0;
    }
    if (r > w) {
        return int(rb_len - uint32_t(r) + uint32_t(w));
    }
    return w - r;
}

int AudioRBResampler::get_ready_frames() const {
    if (!rb) {
        return 0;
    }
    const int32_t increment = _increment();
    if (increment <= 0) {
        return 0; // a source rate of 0 (or one that wraps the step) feeds nothing
    }
    // 100 stored frames at a step of 4096 feed 200 output frames. The shift is done in 64 bits
    // because a ring of 2^19 frames would overflow 32.
    return int((int64_t(get_reader_space()) << FRACTION_BITS) / increment);
}

void AudioRBResampler::write(int p_frames) {
    // Compared as unsigned on purpose: a negative count is refused with the rest.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    ERR_FAIL_COND(p_frames >= rb_len);
#pragma GCC diagnostic pop
    if (!rb) {
        return; // a stale length after clear(): nothing to store into
    }
    int32_t w = rb_write_pos.load(std::memory_order_relaxed);
    if (channels == 1 || channels == 2 || channels == 4 || channels == 6) {
        for (int i = 0; i < p_frames; i++) {
            // Copied one frame at a time so that a block crossing the end of the ring carries on
            // at slot 0.
            memcpy(rb + size_t(w) * channels, staging_buf + size_t(i) * channels, channels * sizeof(float));
            w = int32_t((uint32_t(w) + 1) & rb_mask);
        }
    }
    // Published last, with release, so the reader never counts a frame whose samples it cannot see
    // yet.
    rb_write_pos.store(w, std::memory_order_release);
}

template <int C> uint32_t AudioRBResampler::_resample(AudioFrame *p_dest, int p_frames, int32_t p_increment) {
    // Starts from the fraction left by the last call and is never wrapped, so its whole part at
    // the end is the number of ring frames passed. At a step of 12288, three frames from fraction
    // 0 land on 1.5, 3 and 4.5: 4 frames are consumed and the half stays in read_cursor. The limit
    // from get_ready_frames() keeps the sum within 32 bits.
    uint32_t read = read_cursor & FRACTION_MASK;
    // Wraps the cursor at the ring's length with the fraction intact. Built in 64 bits since the
    // largest ring shifts by 32.
    const uint32_t cursor_mask = uint32_t((uint64_t(1) << (rb_bits + FRACTION_BITS)) - 1);
    const float *ring = rb;
    for (int i = 0; i < p_frames; i++) {
        // Advanced before the sample is taken: the first frame after a reset lies one step in.
        read_cursor = (read_cursor + uint32_t(p_increment)) & cursor_mask;
        read += uint32_t(p_increment);
        const uint32_t pos = read_cursor >> FRACTION_BITS;
        const float frac = float(read_cursor & FRACTION_MASK) * (1.0f / FRACTION_ONE);
        ERR_FAIL_COND_V(pos >= rb_len, 0);
        const uint32_t next = (pos + 1) & rb_mask;
        if (C == 1) {
            const float v = ring[pos];
            const float vn = ring[next];
            const float out = v + (vn - v) * frac;
            p_dest[i] = AudioFrame(out, out);
        } else {
            // Only the front pair of a 4- or 6-channel frame is heard.
            const float l = ring[pos * C];
            const float r = ring[pos * C + 1];
            const float ln = ring[next * C];
            const float rn = ring[next * C + 1];
            p_dest[i] = AudioFrame(l + (ln - l) * frac, r + (rn - r) * frac);
        }
    }
    return read >> FRACTION_BITS;
}

bool AudioRBResampler::mix(AudioFrame *p_dest, int p_frames) {
    if (!rb) {
        return false;
    }
    if (p_frames < 0) {
        p_frames = 0;
    }
    const int reader_space = get_reader_space();
    const int produced = MIN(get_ready_frames(), p_frames);
    if (produced > 0) {
        const int32_t increment = _increment();
        uint32_t consumed = 0;
        // The channel count becomes a template argument, so the inner loop works with a constant
        // stride.
        switch (channels) {
            case 1:
                consumed = _resample<1>(p_dest, produced, increment);
                break;
            case 2:
                consumed = _resample<2>(p_dest, produced, increment);
                break;
            case 4:
                consumed = _resample<4>(p_dest, produced, increment);
                break;
            case 6:
                consumed = _resample<6>(p_dest, produced, increment);
                break;
            default:
                break;
        }
        // Keeps the read position from passing the write position seen at the start of this call.
        if (consumed > uint32_t(reader_space)) {
            consumed = uint32_t(reader_space);
        }
        const int32_t r = rb_read_pos.load(std::memory_order_relaxed);
        // Hands the slots back to the writer only after their samples have been read.
        rb_read_pos.store(int32_t((uint32_t(r) + consumed) & rb_mask), std::memory_order_release);
    }

    if (p_frames - produced > 0) {
        // The writer fell behind: fade what could be made down to silence.
        for (int i = 0; i < produced; i++) {
            // With 4 frames produced the gains are 1, 0.75, 0.5 and 0.25, and the padding below
            // carries on from there at 0.
            const float remaining = float(produced - i);
            p_dest[i].l = p_dest[i].l * remaining / float(produced);
            p_dest[i].r = p_dest[i].r * remaining / float(produced);
        }
    }
    for (int i = MAX(produced, 0); i < p_frames; i++) {
        p_dest[i] = AudioFrame(0, 0);
    }
    return true;
}
