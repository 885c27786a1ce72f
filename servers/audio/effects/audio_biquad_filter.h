#ifndef VEXEL_AUDIO_BIQUAD_FILTER_H
#define VEXEL_AUDIO_BIQUAD_FILTER_H

// Second-order (biquad) filter sections: AudioBiquadFilter turns musical parameters into the five
// coefficients of one section; Processor runs one section over a mono stream. A plain value: no
// reports, no allocation, no checks beyond the floors and limits of compute_coefficients. Owners
// that cascade n sections set `stages` to n so Q and gain are shared out between them.

#include <cstdint>

class AudioBiquadFilter {
public:
    enum Mode : int32_t {
        BIQUAD_BANDPASS,
        BIQUAD_HIGHPASS,
        BIQUAD_LOWPASS,
        BIQUAD_NOTCH,
        BIQUAD_PEAK,
        BIQUAD_BANDLIMIT,
        BIQUAD_LOWSHELF,
        BIQUAD_HIGHSHELF,
    };

    // Normalised, with the feedback sign folded into a1 and a2:
    // y = b0·x + b1·x1 + b2·x2 + a1·y1 + a2·y2.
    struct Coefficients {
        float a1 = 0.0f;
        float a2 = 0.0f;
        float b0 = 0.0f;
        float b1 = 0.0f;
        float b2 = 0.0f;
    };

    class Processor {
        const AudioBiquadFilter *filter = nullptr; // not owned; null: update_coefficients does nothing
        Coefficients coefficients;
        float y1 = 0.0f;
        float y2 = 0.0f;
        float x1 = 0.0f;
        float x2 = 0.0f;
        Coefficients increments; // per-sample change while a ramp runs

    public:
        void set_filter(const AudioBiquadFilter *p_filter) { filter = p_filter; }
        // Zeroes the history; coefficients and increments stay.
        void clear();
        // Takes the engine's current coefficients at once (p_ramp_length 0), or keeps the current
        // ones and sets increments that reach the new set after p_ramp_length ramped samples.
        void update_coefficients(int p_ramp_length = 0);
        const Coefficients &get_coefficients() const { return coefficients; }
        const Coefficients &get_increments() const { return increments; }

        inline float process_one(float p_sample) {
            const float y = (((coefficients.b0 * p_sample + coefficients.b1 * x1) + coefficients.b2 * x2) +
                             coefficients.a1 * y1) +
                            coefficients.a2 * y2;
            x2 = x1;
            x1 = p_sample;
            y2 = y1;
            y1 = y;
            return y;
        }
        inline float process_one_ramped(float p_sample) {
            const float y = process_one(p_sample);
            coefficients.a1 += increments.a1;
            coefficients.a2 += increments.a2;
            coefficients.b0 += increments.b0;
            coefficients.b1 += increments.b1;
            coefficients.b2 += increments.b2;
            return y;
        }
    };

private:
    float cutoff = 5000.0f;   // Hz; centre frequency of the band and peak modes
    float resonance = 0.5f;   // Q; in BIQUAD_BANDLIMIT the lower edge frequency in Hz
    float gain = 1.0f;        // linear, peak and shelf modes
    float sampling_rate = 44100.0f;
    int stages = 1;           // sections the owner cascades
    Mode mode = BIQUAD_LOWPASS;

    void _compute_band_limit(Coefficients *r_coefficients) const;

public:
    void set_mode(Mode p_mode) { mode = p_mode; }
    void set_cutoff(float p_cutoff) { cutoff = p_cutoff; }
    void set_resonance(float p_resonance) { resonance = p_resonance; }
    void set_gain(float p_gain) { gain = p_gain; }
    void set_sampling_rate(float p_rate) { sampling_rate = p_rate; }
    void set_stages(int p_stages) { stages = p_stages; }

    // Writes all five coefficients of one section from the current fields. Non-finite fields give
    // non-finite coefficients, except the band limit, which passes the signal when its edges have
    // no logarithm.
    void compute_coefficients(Coefficients *r_coefficients) const;
};

#endif // VEXEL_AUDIO_BIQUAD_FILTER_H
