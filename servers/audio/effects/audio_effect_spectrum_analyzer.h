#ifndef VEXEL_AUDIO_EFFECT_SPECTRUM_ANALYZER_H
#define VEXEL_AUDIO_EFFECT_SPECTRUM_ANALYZER_H

// Measures a bus channel and leaves it untouched: blocks of 2N samples per side are windowed and
// transformed, and the N magnitudes of each block go into a ring of recent spectra. A script asks
// the instance (AudioServer::get_bus_effect_instance) for the level of a frequency band; the
// query picks a spectrum by the time since the newest block, the output latency and tap_back_pos.

#include <atomic>
#include <cstdint>

#include "core/math/vector2.h"
#include "servers/audio/audio_effect.h"

class AudioEffectSpectrumAnalyzer;

class AudioEffectSpectrumAnalyzerInstance : public AudioEffectInstance {
    VXCLASS(AudioEffectSpectrumAnalyzerInstance, AudioEffectInstance);
    friend class AudioEffectSpectrumAnalyzer;

public:
    enum MagnitudeMode : int {
        MAGNITUDE_AVERAGE,
        MAGNITUDE_MAX,
    };

private:
    Ref<AudioEffectSpectrumAnalyzer> base;
    int bin_count = 0;     // N magnitudes per side; a block is 2N samples
    float mix_rate = 0.0f; // as of creation
    int history_len = 0;   // at least 1
    // The ring of spectra, l for the left side and r for the right. Sized once at creation and
    // never reallocated, so the query (script thread) only reads live storage; the mixing thread
    // writes the slot after history_pos, then publishes it.
    Vector<Vector<AudioFrame>> history;
    std::atomic<int> history_pos{0};                // the slot written last
    Vector<float> fft_buffer;                       // left block then right block, 2N complex each
    int fill_pos = 0;                               // samples of the current block so far, 0..2N
    std::atomic<uint64_t> last_block_usec{0};       // when the block being filled began; 0: never ran

protected:
    static void _bind_methods();

public:
    void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) override;
    // (left, right) magnitude over the bins of [p_begin_hz, p_end_hz] (either order); (0, 0) until
    // the first block has been processed.
    Vector2 get_magnitude_for_frequency_range(float p_begin_hz, float p_end_hz,
                                              MagnitudeMode p_mode = MAGNITUDE_MAX) const;
};

class AudioEffectSpectrumAnalyzer : public AudioEffect {
    VXCLASS(AudioEffectSpectrumAnalyzer, AudioEffect);

public:
    enum FFT_Size : int {
        FFT_SIZE_256,
        FFT_SIZE_512,
        FFT_SIZE_1024,
        FFT_SIZE_2048,
        FFT_SIZE_4096,
        FFT_SIZE_MAX,
    };

private:
    float buffer_length = 2.0f; // seconds of spectra in the ring
    float tap_back_pos = 0.01f; // extra seconds a query looks back
    FFT_Size fft_size = FFT_SIZE_1024;

protected:
    static void _bind_methods();

public:
    Ref<AudioEffectInstance> instance() override;

    void set_buffer_length(float p_seconds);
    float get_buffer_length() const { return buffer_length; }
    void set_tap_back_pos(float p_seconds);
    float get_tap_back_pos() const { return tap_back_pos; }
    void set_fft_size(FFT_Size p_fft_size); // refused outside FFT_SIZE_256..FFT_SIZE_4096
    FFT_Size get_fft_size() const { return fft_size; }
};

VARIANT_ENUM_CAST(AudioEffectSpectrumAnalyzer::FFT_Size)
VARIANT_ENUM_CAST(AudioEffectSpectrumAnalyzerInstance::MagnitudeMode)

#endif // VEXEL_AUDIO_EFFECT_SPECTRUM_ANALYZER_H
