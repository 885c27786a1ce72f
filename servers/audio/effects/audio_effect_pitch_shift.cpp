/*
 * Shifts pitch by taking overlapping windowed frames apart into bins, moving the bins and adding
 * the rebuilt frames together. Samples enter a queue one at a time while finished ones leave
 * another, and each time the input queue fills, one full analysis, shift and synthesis pass runs
 * and frees a hop's worth of slots. Phases, overlap sums and queues carry over between calls, so
 * each side has its own shifter and must be fed without gaps. The effect holds the settings: pitch
 * and oversampling are read at each block, the frame length when an instance is made.
 */
#include "servers/audio/effects/audio_effect_pitch_shift.h"

#include <cmath>
#include <cstring>

#include "core/object/class_db.h"
#include "servers/audio/effects/audio_fft.h"
#include "servers/audio_server.h"

// The arrays have no initialisers of their own. Output is read before the first frame is finished,
// and phases and overlap sums are added to, so all must start from zero.
SpectralPitchShifter::SpectralPitchShifter() {
    memset(input_fifo, 0, sizeof(input_fifo));
    memset(output_fifo, 0, sizeof(output_fifo));
    memset(spectrum, 0, sizeof(spectrum));
    memset(prev_phase, 0, sizeof(prev_phase));
    memset(phase_accum, 0, sizeof(phase_accum));
    memset(overlap_accum, 0, sizeof(overlap_accum));
    memset(bin_freq, 0, sizeof(bin_freq));
    memset(bin_magnitude, 0, sizeof(bin_magnitude));
    memset(shifted_freq, 0, sizeof(shifted_freq));
    memset(shifted_magnitude, 0, sizeof(shifted_magnitude));
}

void SpectralPitchShifter::pitch_shift(float p_pitch_scale, int64_t p_sample_count, int64_t p_frame_size,
                                       int64_t p_oversampling, float p_sample_rate, const float *p_input,
                                       float *p_output, int p_stride) {
    if (p_frame_size < 2 || p_frame_size > MAX_FRAME_LENGTH || p_oversampling < 1) {
        return; // callers pass 256..4096 and at least 4; anything else would leave the arrays
    }
    const int64_t half = p_frame_size / 2;
    // A hop of 0 (oversampling above the frame length) would never refill the output queue.
    const int64_t hop = MAX(p_frame_size / p_oversampling, (int64_t)1);
    // A frame of 2048 with oversampling 4 has a hop of 512 and a latency of 1536: new samples fill
    // slots 1536 to 2047 while output slots 0 to 511 are played.
    const int64_t latency = p_frame_size - hop;
    const double bin_width = (double)p_sample_rate / (double)p_frame_size;
    // Phase that a tone at the centre of bin 1 gains in one hop; bin k gains k times as much. With
    // 2048 and 4 it is a quarter turn.
    const double expected = 2.0 * M_PI * (double)hop / (double)p_frame_size;
    const double oversampling = (double)p_oversampling;

    // A new oversampling between calls changes the latency; the position must stay at or past it,
    // since the output queue is read at fifo_pos - latency.
    if (fifo_pos < latency || fifo_pos >= p_frame_size) {
        fifo_pos = latency;
    }

    for (int64_t i = 0; i < p_sample_count; i++) {
        // The input is taken before the output is stored, so both may point to the same samples.
        input_fifo[fifo_pos] = p_input[i * p_stride];
        p_output[i * p_stride] = output_fifo[fifo_pos - latency];
        fifo_pos++;
        if (fifo_pos < p_frame_size) {
            continue;
        }
        fifo_pos = latency;

        // Analysis: window, transform, true frequency of every bin from its phase advance.
        for (int64_t k = 0; k < p_frame_size; k++) {
            // Hann window: 0 at the frame's start and 1 at its middle, so the cut edges do not
            // smear energy across the bins.
            const double window = -0.5 * cos(2.0 * M_PI * (double)k / (double)p_frame_size) + 0.5;
            spectrum[2 * k] = (float)(input_fifo[k] * window);
            spectrum[2 * k + 1] = 0.0f;
        }
        fft_in_place(spectrum, p_frame_size, -1);
        for (int64_t k = 0; k <= half; k++) {
            const double re = spectrum[2 * k];
            const double im = spectrum[2 * k + 1];
            // Doubled because synthesis fills just the bins up to half the frame, leaving out
            // their mirror images.
            const double magnitude = 2.0 * sqrt(re * re + im * im);
            const double phase = atan2(im, re);
            double d = phase - prev_phase[k];
            prev_phase[k] = (float)phase;
            d -= (double)k * expected;
            // Removes whole turns, leaving d within half a turn of zero. For d = 3.5 pi, q is 3,
            // goes up to the even 4, and d becomes -0.5 pi. A value that is not finite has no
            // valid integer conversion, hence the 0.
            int64_t q = std::isfinite(d) ? (int64_t)(d / M_PI) : 0;
            if (q >= 0) {
                q += q & 1;
            } else {
                q -= q & 1;
            }
            d -= M_PI * (double)q;
            // Turns the leftover phase into a distance in bins: with oversampling 4, 0.25 pi gives
            // 0.5. For bin 10 at 44100 Hz and 2048 samples that means 10.5 bins, about 226 Hz.
            // Half a turn, the largest leftover, reaches two bins either way; a higher
            // oversampling reaches further.
            d = oversampling * d / (2.0 * M_PI);
            bin_freq[k] = (float)((double)k * bin_width + d * bin_width);
            bin_magnitude[k] = (float)magnitude;
        }

        // Shifting: a later source bin landing on the same target sets its frequency.
        memset(shifted_magnitude, 0, sizeof(float) * (size_t)p_frame_size);
        memset(shifted_freq, 0, sizeof(float) * (size_t)p_frame_size);
        for (int64_t k = 0; k <= half; k++) {
            const float target = (float)k * p_pitch_scale;
            if (!(target <= (float)half)) {
                continue; // beyond half the frame, or not a number
            }
            // Truncation can merge bins: at scale 0.5, bins 2 and 3 both land on 1, their
            // magnitudes add up and bin 3 sets the frequency. At scale 2 the odd targets stay
            // empty.
            const int64_t j = (int64_t)target;
            shifted_magnitude[j] += bin_magnitude[k];
            shifted_freq[j] = bin_freq[k] * p_pitch_scale;
        }

        // Synthesis with accumulated phases, then the inverse transform of the positive half.
        for (int64_t k = 0; k <= half; k++) {
            // The analysis steps in reverse: frequency to distance from the bin centre, then to
            // phase per hop. The running sum makes each frame continue the phase of the one
            // before, without which the overlapping frames would partly cancel.
            double d = ((double)shifted_freq[k] - (double)k * bin_width) / bin_width;
            d = 2.0 * M_PI * d / oversampling;
            d += (double)k * expected;
            phase_accum[k] += (float)d;
            const double magnitude = shifted_magnitude[k];
            spectrum[2 * k] = (float)(magnitude * cos(phase_accum[k]));
            spectrum[2 * k + 1] = (float)(magnitude * sin(phase_accum[k]));
        }
        // Bin half occupies the floats at p_frame_size and the one after it, so clearing starts at
        // the next bin. These slots still hold the forward transform's upper bins, which would
        // otherwise leak into the output.
        for (int64_t k = p_frame_size + 2; k < 2 * p_frame_size; k++) {
            spectrum[k] = 0.0f;
        }
        fft_in_place(spectrum, p_frame_size, 1);

        for (int64_t k = 0; k < p_frame_size; k++) {
            const double window = -0.5 * cos(2.0 * M_PI * (double)k / (double)p_frame_size) + 0.5;
            // The window is applied a second time to fade the edges of the altered frame, and the
            // real part alone is added. Dividing by the oversampling allows for the number of
            // frames that overlap at each sample.
            overlap_accum[k] += (float)(2.0 * window * spectrum[2 * k] / ((double)half * oversampling));
        }
        // The next frame starts one hop later, so the first hop of sums gets no further additions
        // and is ready to play.
        memcpy(output_fifo, overlap_accum, sizeof(float) * (size_t)hop);
        // The ranges overlap, so memmove is required. It reads up to one hop past the frame, which
        // is why the array is twice as long; with a constant frame length that part is zero and
        // gives the next frame a clean tail.
        memmove(overlap_accum, overlap_accum + hop, sizeof(float) * (size_t)p_frame_size);
        // Keeps the newest latency samples as the start of the next frame. Copying upwards works
        // in place, as each slot is read before it is overwritten.
        for (int64_t k = 0; k < latency; k++) {
            input_fifo[k] = input_fifo[k + hop];
        }
    }
}

void AudioEffectPitchShiftInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames,
                                            int p_frame_count) {
    const float sample_rate = AudioServer::get_singleton()->get_mix_rate();
    const float pitch_scale = base->get_pitch_scale();
    const int oversampling = base->get_oversampling();
    // AudioFrame is two packed floats: a stride of 2 walks one side.
    shifter_l.pitch_shift(pitch_scale, p_frame_count, fft_frame_size, oversampling, sample_rate, &p_src_frames[0].l,
                          &p_dst_frames[0].l, 2);
    shifter_r.pitch_shift(pitch_scale, p_frame_count, fft_frame_size, oversampling, sample_rate, &p_src_frames[0].r,
                          &p_dst_frames[0].r, 2);
}

Ref<AudioEffectInstance> AudioEffectPitchShift::instance() {
    Ref<AudioEffectPitchShiftInstance> made;
    made.instance();
    made->base = Ref<AudioEffectPitchShift>(this);
    // FFT_SIZE_2048 is 3, and 256 << 3 is 2048. A later set_fft_size affects instances made after
    // it, so a running shifter keeps the frame length its queues were filled with.
    made->fft_frame_size = 256 << int(fft_size);
    return made;
}

void AudioEffectPitchShift::set_pitch_scale(float p_pitch_scale) {
    ERR_FAIL_COND(p_pitch_scale <= 0.0);
    pitch_scale = p_pitch_scale;
}

void AudioEffectPitchShift::set_oversampling(int p_oversampling) {
    ERR_FAIL_COND(p_oversampling < 4);
    oversampling = p_oversampling;
}

void AudioEffectPitchShift::set_fft_size(FFT_Size p_fft_size) {
    // Also refuses FFT_SIZE_MAX, which counts the sizes and is not one itself.
    ERR_FAIL_INDEX(p_fft_size, FFT_SIZE_MAX);
    fft_size = p_fft_size;
}

void AudioEffectPitchShift::_bind_methods() {
    ClassDB::bind_method("set_pitch_scale", &AudioEffectPitchShift::set_pitch_scale);
    ClassDB::bind_method("get_pitch_scale", &AudioEffectPitchShift::get_pitch_scale);
    ClassDB::bind_method("set_oversampling", &AudioEffectPitchShift::set_oversampling);
    ClassDB::bind_method("get_oversampling", &AudioEffectPitchShift::get_oversampling);
    ClassDB::bind_method("set_fft_size", &AudioEffectPitchShift::set_fft_size);
    ClassDB::bind_method("get_fft_size", &AudioEffectPitchShift::get_fft_size);

    const StringName cls = "AudioEffectPitchShift";
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pitch_scale", PROPERTY_HINT_RANGE, "0.01,16,0.01"),
                          "set_pitch_scale", "get_pitch_scale");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "oversampling", PROPERTY_HINT_RANGE, "4,32,1"),
                          "set_oversampling", "get_oversampling");
    // The labels follow the order of the enumerators, as the stored value is the label's position.
    // A new size needs its label here, its constant below and a length within MAX_FRAME_LENGTH.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "fft_size", PROPERTY_HINT_ENUM, "256,512,1024,2048,4096"),
                          "set_fft_size", "get_fft_size");

    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_256", FFT_SIZE_256);
    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_512", FFT_SIZE_512);
    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_1024", FFT_SIZE_1024);
    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_2048", FFT_SIZE_2048);
    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_4096", FFT_SIZE_4096);
    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_MAX", FFT_SIZE_MAX);
}
