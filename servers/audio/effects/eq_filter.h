#ifndef VEXEL_EQ_FILTER_H
#define VEXEL_EQ_FILTER_H

// The band engine of the graphic equalizers: an ordered list of band centre frequencies, each with
// the three coefficients of a second-order band-pass resonator at `mix_rate`. It processes no audio
// itself; it hands out BandProcessor copies that do. At least two bands whenever coefficients are
// computed (the first band's width is taken from the second).

#include "core/templates/vector.h"

class EQFilter {
public:
    enum Preset {
        BANDS_6,
        BANDS_10,
        BANDS_21,
    };

    struct Band {
        float freq = 0.0f; // centre, Hz
        float c1 = 0.0f;   // input coefficient
        float c2 = 0.0f;   // second feedback coefficient
        float c3 = 0.0f;   // first feedback coefficient
    };

    // One band on one channel: a copy of the band's coefficients taken when handed out, with its
    // own history. It does not follow later changes of the engine.
    struct BandProcessor {
        float c1 = 0.0f;
        float c2 = 0.0f;
        float c3 = 0.0f;
        float x1 = 0.0f;
        float x2 = 0.0f;
        float y1 = 0.0f;
        float y2 = 0.0f;

        // c1·(1 − z⁻²) / (1 − c3·z⁻¹ + c2·z⁻²), in single precision.
        inline float process_one(float p_sample) {
            const float y = (p_sample - x2) * c1 + c3 * y1 - c2 * y2;
            x2 = x1;
            x1 = p_sample;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

private:
    Vector<Band> band;
    float mix_rate = 44100.0f;

public:
    void set_mix_rate(float p_mix_rate);
    // Replaces the bands by the preset's and computes their coefficients.
    void set_preset(Preset p_preset);
    // Appends a band with zero coefficients until the next computation.
    void add_band(float p_frequency);
    int get_band_count() const;
    float get_band_frequency(int p_band) const; // 0 (reported) out of range
    BandProcessor get_band_processor(int p_band) const; // all zero (reported) out of range
    // A band without a usable root is reported and keeps its coefficients.
    void recalculate_band_coefficients();
};

#endif // VEXEL_EQ_FILTER_H
