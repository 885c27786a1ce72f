#ifndef VEXEL_AUDIO_RB_RESAMPLER_H
#define VEXEL_AUDIO_RB_RESAMPLER_H

// A single-producer, single-consumer ring of interleaved float frames that converts their rate as
// it is read. The writer (a video decoder, on the main thread) fills the staging buffer with at
// most get_writer_space() frames and calls write(); the reader (the mixing thread) calls mix() once
// per period, which interpolates linearly with a fixed-point cursor of 13 fraction bits and, when
// the writer has fallen behind, fades what it could produce to silence and pads with silence.
// setup() and clear() run under the audio server lock, so they never overlap a mix.

#include <atomic>
#include <cstdint>

#include "core/error/error_list.h"
#include "servers/audio/audio_effect.h"

class AudioRBResampler {
public:
    enum {
        FRACTION_BITS = 13,
        FRACTION_ONE = 1 << FRACTION_BITS,
        FRACTION_MASK = FRACTION_ONE - 1,
        // The 32-bit cursor holds 19 bits of frame index, so no longer ring can be read; the
        // length comes from a file's rate and a script's buffering time, and nothing longer is
        // allocated on their word (2^19 frames are over 10 s at 48 kHz).
        MAX_RING_BITS = 32 - FRACTION_BITS,
    };

private:
    uint32_t rb_bits = 0;
    uint32_t rb_len = 0;  // 1 << rb_bits; kept (stale) by clear()
    uint32_t rb_mask = 0; // rb_len - 1
    uint32_t channels = 0; // 1, 2, 4 or 6 once set up
    uint32_t source_rate = 0;
    uint32_t target_rate = 0;

    // Each has one writer; a side publishes its position only after it has touched the frames.
    std::atomic<int32_t> rb_read_pos{0};
    std::atomic<int32_t> rb_write_pos{0};

    uint32_t read_cursor = 0; // frame index above the low 13 bits, fraction below
    float *staging_buf = nullptr; // rb_len x channels; null while not ready
    float *rb = nullptr;          // the ring, frames interleaved; null while not ready

    int32_t _increment() const;
    template <int C> uint32_t _resample(AudioFrame *p_dest, int p_frames, int32_t p_increment);
    void _free_arrays();

public:
    // Sizes the ring to the smallest power of two above p_millisecs of p_src_mix_rate frames (at
    // least p_minbuff_needed), zeroes it and resets the positions. Channel counts other than 1, 2,
    // 4 and 6, and rings over MAX_RING_BITS, are refused with nothing changed.
    Error setup(int p_channels, int p_src_mix_rate, int p_target_mix_rate, int p_buffer_msec, int p_minbuff_needed);
    // Frees the ring (the resampler is not ready afterwards).
    void clear();
    // Empties the ring, keeping its arrays.
    void flush();

    bool is_ready() const { return rb != nullptr; }
    int get_channel_count() const { return rb ? int(channels) : 0; }
    float *get_write_buffer() { return staging_buf; }
    int get_writer_space() const;
    int get_reader_space() const;
    // Output frames the stored frames can feed at the current rates; 0 while not ready.
    int get_ready_frames() const;
    // Moves p_frames frames from the staging buffer into the ring. Writer only.
    void write(int p_frames);
    // Fills p_frames output frames; false, with p_dest untouched, while not ready. Reader only.
    bool mix(AudioFrame *p_dest, int p_frames);

    // For tests: the ring's shape and positions.
    uint32_t get_ring_length() const { return rb_len; }
    uint32_t get_ring_mask() const { return rb_mask; }
    int get_read_position() const { return rb_read_pos.load(std::memory_order_relaxed); }
    int get_write_position() const { return rb_write_pos.load(std::memory_order_relaxed); }
    const float *get_ring() const { return rb; }

    AudioRBResampler() {}
    ~AudioRBResampler();
    AudioRBResampler(const AudioRBResampler &) = delete;
    AudioRBResampler &operator=(const AudioRBResampler &) = delete;
};

#endif // VEXEL_AUDIO_RB_RESAMPLER_H
