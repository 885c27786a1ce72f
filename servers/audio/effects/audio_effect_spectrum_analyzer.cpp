/*
 * Passes audio through unchanged while turning it into a ring of magnitude spectra that can be
 * queried by frequency range. process() gathers 2N windowed samples a side, transforms them,
 * writes N bins into the next slot and then publishes that slot's index. The query works from the
 * published index and a time stamp, steps back to an older slot to suit the tap position and
 * output latency, and reduces the requested bins to one value a side. N and the ring's length are
 * fixed when instance() builds the object.
 */
#include "servers/audio/effects/audio_effect_spectrum_analyzer.h"

#include <cmath>

#include "core/object/class_db.h"
#include "core/os/os.h"
#include "servers/audio/effects/audio_fft.h"
#include "servers/audio_server.h"

namespace {

// Bounds the slot count so that the float-to-int conversion is defined for any buffer_length.
const float MAX_HISTORY_SLOTS = 1 << 20;

} // namespace

void AudioEffectSpectrumAnalyzerInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames,
                                                  int p_frame_count) {
    const uint64_t now = OS::get_singleton()->get_ticks_usec();
    for (int i = 0; i < p_frame_count; i++) {
        p_dst_frames[i] = p_src_frames[i];
    }

    // The buffer holds 8N floats: 2N complex points for left, then 2N for right. With N = 256 that
    // is 2048 floats, the right side starting at float 1024.
    const int block = 2 * bin_count;
    float *fft = fft_buffer.ptrw();
    const AudioFrame *src = p_src_frames;
    int left = p_frame_count;
    while (left > 0) {
        // fill_pos carries an unfinished block over to the next call. With N = 256 a call of 1024
        // frames completes two spectra; with N = 4096 it takes eight such calls to complete one.
        const int n = MIN(left, block - fill_pos);
        for (int i = 0; i < n; i++) {
            const int p = fill_pos + i;
            // Period N over a 2N block: two lobes.
            const float window = (float)(0.5 - 0.5 * cos(2.0 * M_PI * (double)p / (double)bin_count));
            fft[2 * p] = src[i].l * window;
            // The transform works in place and leaves its output here, so the imaginary parts need
            // clearing for every block.
            fft[2 * p + 1] = 0.0f;
            fft[2 * (block + p)] = src[i].r * window;
            fft[2 * (block + p) + 1] = 0.0f;
        }
        fill_pos += n;
        src += n;
        left -= n;
        if (fill_pos < block) {
            continue;
        }

        fft_in_place(fft, block, -1);
        fft_in_place(fft + 2 * block, block, -1);
        const int next = (history_pos.load(std::memory_order_relaxed) + 1) % history_len;
        AudioFrame *slot = history.ptrw()[next].ptrw();
        const float scale = (float)bin_count;
        // The input is real, so the upper half of the 2N outputs mirrors the lower and is dropped.
        for (int k = 0; k < bin_count; k++) {
            const float lr = fft[2 * k];
            const float li = fft[2 * k + 1];
            const float rr = fft[2 * (block + k)];
            const float ri = fft[2 * (block + k) + 1];
            slot[k] = AudioFrame(sqrtf(lr * lr + li * li) / scale, sqrtf(rr * rr + ri * ri) / scale);
        }
        // Released after the slot is filled; paired with the acquire in the query, a reader that
        // sees the new index also sees its bins.
        history_pos.store(next, std::memory_order_release);
        fill_pos = 0;
    }
    // Moves the stamp back by the samples still waiting: 441 of them at 44100 Hz make it 10000
    // microseconds earlier than now.
    last_block_usec.store(now - (uint64_t)((double)(fill_pos / mix_rate) * 1000000.0), std::memory_order_release);
}

Vector2 AudioEffectSpectrumAnalyzerInstance::get_magnitude_for_frequency_range(float p_begin_hz, float p_end_hz,
                                                                               MagnitudeMode p_mode) const {
    const uint64_t stamp = last_block_usec.load(std::memory_order_acquire);
    // A stamp of 0 is taken to mean that nothing has been processed, and both sides answer zero.
    if (stamp == 0) {
        return Vector2();
    }
    // The stamp is loaded before the clock is read, so with a clock that never runs backwards the
    // unsigned difference cannot wrap.
    const double age = (double)(uint64_t)(OS::get_singleton()->get_ticks_usec() - stamp) / 1000000.0;
    const float t = (float)((double)base->get_tap_back_pos() + age);
    float diff = (float)((double)t - AudioServer::get_singleton()->get_output_latency());

    // Walk back one slot per N samples of time. The walk stops short of the slot after the newest,
    // which the mixing thread may be writing, so it ends for any diff (even where subtracting no
    // longer changes it) and never wraps round to newer spectra.
    const float step = (float)bin_count / mix_rate;
    // A ring of 87 slots allows 85 steps back; one of 1 or 2 slots allows none, so the newest
    // spectrum is used.
    const int most = MAX(history_len - 2, 0);
    int back = 0;
    while (diff > step && back < most) {
        diff -= step;
        back++;
    }
    int index = history_pos.load(std::memory_order_acquire) - back;
    // back is at most history_len - 2, so one addition brings the index into range: position 3
    // less 5 steps in 87 slots is slot 85.
    if (index < 0) {
        index += history_len;
    }

    const auto to_bin = [this](float p_hz) {
        // Bins divide 0 to half the mix rate evenly: 1000 Hz with N = 1024 at 44100 Hz gives 46.4,
        // so bin 46.
        const double bin = (double)(p_hz * (float)bin_count) / (double)(mix_rate * 0.5f);
        if (!(bin > 0.0)) {
            return 0; // negative or not a number
        }
        return bin >= (double)(bin_count - 1) ? bin_count - 1 : (int)bin;
    };
    int begin = to_bin(p_begin_hz);
    int end = to_bin(p_end_hz);
    // Swapped limits are accepted. Both ends are inclusive, so at least one bin is read and the
    // average never divides by zero.
    if (begin > end) {
        SWAP(begin, end);
    }

    const AudioFrame *slot = history[index].ptr();
    if (p_mode == MAGNITUDE_AVERAGE) {
        Vector2 sum;
        for (int k = begin; k <= end; k++) {
            sum.x += slot[k].l;
            sum.y += slot[k].r;
        }
        return sum / (float)(end - begin + 1);
    }
    // Any mode other than MAGNITUDE_AVERAGE ends here. Left and right are maximised separately and
    // may peak in different bins.
    Vector2 peak;
    for (int k = begin; k <= end; k++) {
        peak.x = MAX(peak.x, slot[k].l);
        peak.y = MAX(peak.y, slot[k].r);
    }
    return peak;
}

void AudioEffectSpectrumAnalyzerInstance::_bind_methods() {
    ClassDB::bind_method("get_magnitude_for_frequency_range",
                         &AudioEffectSpectrumAnalyzerInstance::get_magnitude_for_frequency_range, MAGNITUDE_MAX);
    const StringName cls = "AudioEffectSpectrumAnalyzerInstance";
    ClassDB::bind_integer_constant(cls, "MagnitudeMode", "MAGNITUDE_AVERAGE", MAGNITUDE_AVERAGE);
    ClassDB::bind_integer_constant(cls, "MagnitudeMode", "MAGNITUDE_MAX", MAGNITUDE_MAX);
}

// Later changes to buffer_length or fft_size do not reach an instance already made, whereas
// tap_back_pos is read through base at each query.
Ref<AudioEffectInstance> AudioEffectSpectrumAnalyzer::instance() {
    Ref<AudioEffectSpectrumAnalyzerInstance> made;
    made.instance();
    made->base = Ref<AudioEffectSpectrumAnalyzer>(this);
    // fft_size serves as the shift: 2 gives 1024 bins.
    made->bin_count = 256 << int(fft_size);
    made->mix_rate = AudioServer::get_singleton()->get_mix_rate();
    // 2 seconds with 1024 bins at 44100 Hz gives 87.1, so 87 slots.
    const float slots = buffer_length / ((float)made->bin_count / made->mix_rate) + 1.0f;
    // A ring of at least one slot, so that no query meets an empty ring or a modulo by zero.
    made->history_len = slots >= 1.0f ? (int)MIN(slots, MAX_HISTORY_SLOTS) : 1;
    ERR_FAIL_COND_V(made->history.resize(made->history_len) != OK, Ref<AudioEffectInstance>());
    ERR_FAIL_COND_V(made->fft_buffer.resize(8 * made->bin_count) != OK, Ref<AudioEffectInstance>());
    // process() writes bins through a raw pointer, so every slot needs its full size before the
    // instance is handed out.
    for (int i = 0; i < made->history_len; i++) {
        ERR_FAIL_COND_V(made->history.write[i].resize(made->bin_count) != OK, Ref<AudioEffectInstance>());
    }
    return made;
}

void AudioEffectSpectrumAnalyzer::set_buffer_length(float p_seconds) {
    buffer_length = p_seconds;
}

void AudioEffectSpectrumAnalyzer::set_tap_back_pos(float p_seconds) {
    tap_back_pos = p_seconds;
}

void AudioEffectSpectrumAnalyzer::set_fft_size(FFT_Size p_fft_size) {
    // An index out of range keeps the old size; it would otherwise become a shift in instance().
    ERR_FAIL_INDEX(p_fft_size, FFT_SIZE_MAX);
    fft_size = p_fft_size;
}

void AudioEffectSpectrumAnalyzer::_bind_methods() {
    ClassDB::bind_method("set_buffer_length", &AudioEffectSpectrumAnalyzer::set_buffer_length);
    ClassDB::bind_method("get_buffer_length", &AudioEffectSpectrumAnalyzer::get_buffer_length);
    ClassDB::bind_method("set_tap_back_pos", &AudioEffectSpectrumAnalyzer::set_tap_back_pos);
    ClassDB::bind_method("get_tap_back_pos", &AudioEffectSpectrumAnalyzer::get_tap_back_pos);
    ClassDB::bind_method("set_fft_size", &AudioEffectSpectrumAnalyzer::set_fft_size);
    ClassDB::bind_method("get_fft_size", &AudioEffectSpectrumAnalyzer::get_fft_size);

    const StringName cls = "AudioEffectSpectrumAnalyzer";
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "buffer_length", PROPERTY_HINT_RANGE, "0.1,4,0.1"),
                          "set_buffer_length", "get_buffer_length");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "tap_back_pos", PROPERTY_HINT_RANGE, "0.1,4,0.1"),
                          "set_tap_back_pos", "get_tap_back_pos");
    // The hint's entries must stay in the order of the enum, since the property stores the index
    // and not the size.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "fft_size", PROPERTY_HINT_ENUM, "256,512,1024,2048,4096"),
                          "set_fft_size", "get_fft_size");

    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_256", FFT_SIZE_256);
    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_512", FFT_SIZE_512);
    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_1024", FFT_SIZE_1024);
    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_2048", FFT_SIZE_2048);
    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_4096", FFT_SIZE_4096);
    // Bound as a constant, though set_fft_size rejects it as a size.
    ClassDB::bind_integer_constant(cls, "FFT_Size", "FFT_SIZE_MAX", FFT_SIZE_MAX);
}
