/*
 * Works out one section's coefficients from the filter's fields and hands them to a Processor.
 * Past the early exits, each mode fills the same five numerators and a0, and normalise scales them
 * to the form process_one expects. A Processor holds its own copy, pulled through its filter
 * pointer by update_coefficients, so changing a field on the filter is not heard until that call
 * is made again.
 */
#include "servers/audio/effects/audio_biquad_filter.h"

#include <cmath>

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Step 10 of the coefficient computation: numerators rounded to single precision first, then
// divided by the unrounded normaliser in double precision.
void normalise(double p_a0, float p_b0, float p_b1, float p_b2, float p_a1, float p_a2,
               AudioBiquadFilter::Coefficients *r_coefficients) {
    r_coefficients->b0 = float(double(p_b0) / p_a0);
    r_coefficients->b1 = float(double(p_b1) / p_a0);
    r_coefficients->b2 = float(double(p_b2) / p_a0);
    // Dividing by minus a0 folds the feedback sign in, so process_one can add all five products.
    r_coefficients->a1 = float(double(p_a1) / (0.0 - p_a0));
    r_coefficients->a2 = float(double(p_a2) / (0.0 - p_a0));
}

} // namespace

// Here cutoff is the upper edge and resonance the lower one, both in hertz, and the band is
// centred on their mean. Edges of 3000 and 1000 give a mean of 2000, and octaves = log2(2000 /
// 1000) = 1, the distance from lower edge to centre rather than the whole width.
void AudioBiquadFilter::_compute_band_limit(Coefficients *r_coefficients) const {
    const double mean = 0.5 * double(cutoff + resonance);
    // Written as negated comparisons so that NaN edges also take this exit; a plain <= test would
    // let them through.
    if (!(mean > 0.0) || !(resonance > 0.0f)) {
        // The band's edges have no logarithm: pass the signal rather than fill the history with NaN.
        *r_coefficients = Coefficients();
        r_coefficients->b0 = 1.0f;
        return;
    }
    const double omega = TWO_PI * mean / double(sampling_rate);
    const double s = sin(omega);
    const double c = cos(omega);
    const double octaves = (log(mean) - log(double(resonance))) / 0.6931471805599453;
    const double alpha = s * sinh(octaves * 0.34657359027997264 * omega / s);
    const float b0 = float(alpha);
    normalise(1.0 + alpha, b0, 0.0f, -b0, float(-2.0 * c), float(1.0 - alpha), r_coefficients);
}

void AudioBiquadFilter::compute_coefficients(Coefficients *r_coefficients) const {
    if (mode == BIQUAD_BANDLIMIT) {
        _compute_band_limit(r_coefficients);
        return;
    }

    // Half the sampling rate plus 512 Hz (not minus), truncated to whole hertz.
    const float limit = float(int(0.5f * sampling_rate + 512.0f));
    float frequency = limit < cutoff ? limit : cutoff;
    // The floor keeps omega above zero for a zero or negative cutoff; otherwise the sine, and
    // alpha with it, would vanish.
    if (frequency < 1.0f) {
        frequency = 1.0f;
    }
    const double omega = double(frequency) * TWO_PI / double(sampling_rate);
    const double s = sin(omega);
    const double c = cos(omega);

    // A zero or negative resonance would make the division by q + q blow up or flip the sign of
    // alpha.
    double q = resonance > 0.0f ? double(resonance) : 0.0001;
    if (mode == BIQUAD_BANDPASS) {
        q = q + q;
    } else if (mode == BIQUAD_PEAK) {
        q = q * 3.0;
    }
    // The floor keeps alpha / g in the peak mode finite and the shelf's square root real.
    double g = double(gain);
    if (g < 0.001) {
        g = 0.001;
    }
    // This runs after the per-mode scaling of q, so the root is taken of the scaled value: a peak
    // resonance of 0.5 becomes 1.5, then about 1.22 for two stages. A q of 1 or less is left alone
    // because a root would raise it. Gain uses one root more than the stage count: 8 over two
    // stages becomes 2.
    if (stages > 1) {
        if (q > 1.0) {
            q = pow(q, 1.0 / double(stages));
        }
        g = pow(g, 1.0 / double(stages + 1));
    }
    const double alpha = s / (q + q);
    double a0 = 1.0 + alpha;

    double nb0 = 0.0, nb1 = 0.0, nb2 = 0.0, na1 = 0.0, na2 = 0.0;
    switch (mode) {
        case BIQUAD_BANDPASS: {
            // At the centre frequency the gain is b0 / alpha, that is sqrt(q + 1): a resonance of
            // 0.5 in one stage gives q = 1 and a gain of about 1.41.
            nb0 = alpha * sqrt(q + 1.0);
            nb1 = 0.0;
            nb2 = -alpha * sqrt(q + 1.0);
            na1 = -2.0 * c;
            na2 = 1.0 - alpha;
        } break;
        case BIQUAD_HIGHPASS: {
            // The three numerators sum to zero, so a constant input is blocked.
            nb0 = (1.0 + c) * 0.5;
            nb1 = -(1.0 + c);
            nb2 = (1.0 + c) * 0.5;
            na1 = -2.0 * c;
            na2 = 1.0 - alpha;
        } break;
        case BIQUAD_LOWPASS: {
            // The numerators sum to 2 - 2c, the same as a0 + na1 + na2, so a constant input passes
            // at unity gain.
            nb0 = (1.0 - c) * 0.5;
            nb1 = 1.0 - c;
            nb2 = (1.0 - c) * 0.5;
            na1 = -2.0 * c;
            na2 = 1.0 - alpha;
        } break;
        case BIQUAD_NOTCH: {
            nb0 = 1.0;
            nb1 = -2.0 * c;
            nb2 = 1.0;
            na1 = -2.0 * c;
            na2 = 1.0 - alpha;
        } break;
        case BIQUAD_PEAK: {
            nb0 = 1.0 + alpha * g;
            nb1 = -2.0 * c;
            nb2 = 1.0 - alpha * g;
            na1 = -2.0 * c;
            na2 = 1.0 - alpha / g;
        } break;
        case BIQUAD_LOWSHELF:
        case BIQUAD_HIGHSHELF: {
            const double root_q = sqrt(q);
            // The shelves use h in place of alpha and overwrite a0. With g = 1 numerators and
            // denominators come out equal, 2 + h, -4c and 2 - h, so the signal passes unchanged.
            const double h = (sqrt(g) / (root_q > 0.0 ? root_q : 0.001)) * s;
            if (mode == BIQUAD_LOWSHELF) {
                a0 = (g + 1.0) + (g - 1.0) * c + h;
                nb0 = g * ((g + 1.0) - (g - 1.0) * c + h);
                nb1 = 2.0 * g * ((g - 1.0) - (g + 1.0) * c);
                nb2 = g * ((g + 1.0) - (g - 1.0) * c - h);
                na1 = -2.0 * ((g - 1.0) + (g + 1.0) * c);
                na2 = (g + 1.0) + (g - 1.0) * c - h;
            } else {
                a0 = (g + 1.0) - (g - 1.0) * c + h;
                nb0 = g * ((g + 1.0) + (g - 1.0) * c + h);
                nb1 = -2.0 * g * ((g - 1.0) + (g + 1.0) * c);
                nb2 = g * ((g + 1.0) + (g - 1.0) * c - h);
                na1 = 2.0 * ((g - 1.0) - (g + 1.0) * c);
                na2 = (g + 1.0) - (g - 1.0) * c - h;
            }
        } break;
        default: {
            // A mode outside the table passes nothing; the engine never reports.
            *r_coefficients = Coefficients();
            return;
        }
    }
    normalise(a0, float(nb0), float(nb1), float(nb2), float(na1), float(na2), r_coefficients);
}

// Without this, the tail of an earlier signal would ring into the next one through y1 and y2.
void AudioBiquadFilter::Processor::clear() {
    y1 = 0.0f;
    y2 = 0.0f;
    x1 = 0.0f;
    x2 = 0.0f;
}

void AudioBiquadFilter::Processor::update_coefficients(int p_ramp_length) {
    if (!filter) {
        return;
    }
    if (p_ramp_length <= 0) {
        filter->compute_coefficients(&coefficients);
        return;
    }
    // compute_coefficients overwrites the live set, so the old one is saved, the differences are
    // taken, and the old one is put back as the ramp's start. Moving b0 from 0.2 to 0.6 over 4
    // samples gives an increment of 0.1.
    const Coefficients old = coefficients;
    filter->compute_coefficients(&coefficients);
    const float n = float(p_ramp_length);
    increments.a1 = (coefficients.a1 - old.a1) / n;
    increments.a2 = (coefficients.a2 - old.a2) / n;
    increments.b0 = (coefficients.b0 - old.b0) / n;
    increments.b1 = (coefficients.b1 - old.b1) / n;
    increments.b2 = (coefficients.b2 - old.b2) / n;
    // The owner must call process_one_ramped exactly p_ramp_length times and then process_one;
    // nothing here counts the samples, and further ramped calls would run past the target.
    coefficients = old;
}
