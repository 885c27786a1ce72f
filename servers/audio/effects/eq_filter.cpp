/*
 * Derives band-pass coefficients for a list of centre frequencies. A preset or a new mix rate
 * leads to recalculate_band_coefficients(), which takes each band's width from the distance to its
 * neighbours and solves a quadratic for the resonator. Bands must be added in frequency order,
 * because the neighbours are found by index. Processors are fetched after the computation, since
 * they carry the values of that moment.
 */
#include "servers/audio/effects/eq_filter.h"

#include <cmath>

#include "core/error/error_macros.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double LN_2 = 0.6931471805599453;

const double BANDS_6_FREQUENCIES[] = {32, 100, 320, 1000, 3200, 10000};
const double BANDS_10_FREQUENCIES[] = {31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
const double BANDS_21_FREQUENCIES[] = {22,   32,   44,   63,   90,   125,  175,  250,   350,   500,  700,
                                       1000, 1400, 2000, 2800, 4000, 5600, 8000, 11000, 16000, 22000};

// A neighbour's logarithm is taken in single precision, the band's own in double.
double log2_of_neighbour(float p_frequency) {
    return double(logf(p_frequency)) / LN_2;
}

} // namespace

void EQFilter::set_mix_rate(float p_mix_rate) {
    mix_rate = p_mix_rate;
    recalculate_band_coefficients();
}

void EQFilter::set_preset(Preset p_preset) {
    band.clear();
    // The six-band table is the starting choice, so a preset value outside the enum also ends up
    // with it.
    const double *frequencies = BANDS_6_FREQUENCIES;
    int count = int(sizeof(BANDS_6_FREQUENCIES) / sizeof(double));
    if (p_preset == BANDS_10) {
        frequencies = BANDS_10_FREQUENCIES;
        count = int(sizeof(BANDS_10_FREQUENCIES) / sizeof(double));
    } else if (p_preset == BANDS_21) {
        frequencies = BANDS_21_FREQUENCIES;
        count = int(sizeof(BANDS_21_FREQUENCIES) / sizeof(double));
    }
    for (int i = 0; i < count; i++) {
        add_band(float(frequencies[i]));
    }
    recalculate_band_coefficients();
}

void EQFilter::add_band(float p_frequency) {
    Band added;
    added.freq = p_frequency;
    ERR_FAIL_COND(band.push_back(added)); // true on failure
}

int EQFilter::get_band_count() const {
    return band.size();
}

float EQFilter::get_band_frequency(int p_band) const {
    ERR_FAIL_INDEX_V(p_band, band.size(), 0);
    return band[p_band].freq;
}

EQFilter::BandProcessor EQFilter::get_band_processor(int p_band) const {
    BandProcessor processor;
    ERR_FAIL_INDEX_V(p_band, band.size(), processor);
    processor.c1 = band[p_band].c1;
    processor.c2 = band[p_band].c2;
    processor.c3 = band[p_band].c3;
    return processor;
}

void EQFilter::recalculate_band_coefficients() {
    const int count = band.size();
    if (count < 2) {
        return; // no width without a neighbour; the presets always give six or more
    }
    // (√2/2)² as evaluated in double precision, and the multiples the quadratic uses.
    const double g = (M_SQRT2 / 2.0) * (M_SQRT2 / 2.0);
    const double g2 = g * 2.0;
    const double g_half = g / 2.0;
    const double g_quarter = g / 4.0;
    Band *bands = band.ptrw();
    for (int i = 0; i < count; i++) {
        const double frequency = double(bands[i].freq);
        const double log2_self = log(frequency) / LN_2;
        // The width is in octaves. An end band has one neighbour and uses that distance alone; an
        // inner band uses the mean of both sides. In the ten-band set each width is 1.
        double octave_width;
        if (i == 0) {
            octave_width = log2_of_neighbour(bands[1].freq) - log2_self;
        } else if (i == count - 1) {
            octave_width = log2_self - log2_of_neighbour(bands[i - 1].freq);
        } else {
            const double below = log2_self - log2_of_neighbour(bands[i - 1].freq);
            const double above = log2_of_neighbour(bands[i + 1].freq) - log2_self;
            octave_width = (below + above) * 0.5;
        }
        // The lower edge lies half the width below the centre, rounded to whole hertz: 1000 Hz
        // with a width of 1 octave gives 707.
        const double lower_edge = round(frequency / pow(2.0, octave_width * 0.5));
        const double theta_lower = lower_edge * TWO_PI / double(mix_rate);
        const double theta = TWO_PI * frequency / double(mix_rate);
        const double sl = sin(theta_lower);
        const double cl = cos(theta_lower);
        const double c = cos(theta);

        // a, b and k form a·r² + b·r + k = 0. Its roots are the values of r for which the power at
        // the lower edge is g, one half, of the power at the centre.
        const double a = g * c * c - g2 * cl * c + g - sl * sl;
        const double b = g2 * cl * cl + g * c * c - g2 * cl * c - g + sl * sl;
        const double k = g_quarter * c * c - g_half * cl * c + g_quarter - 0.25 * sl * sl;
        const double discriminant = b * b - 4.0 * a * k;
        const int roots = (2.0 * a == 0.0 || discriminant < 0.0) ? 0 : 1;
        ERR_CONTINUE(roots == 0);
        // k is a quarter of a, so the two roots multiply to 1/4. As b is not negative, this sign
        // picks the one of smaller magnitude, which keeps c2 between -1 and 1 and the feedback
        // from growing.
        const double r = (sqrt(discriminant) - b) / (2.0 * a);
        // c1 equals (1 - c2) / 2 and c3 equals (1 + c2)·cos(theta), which together give a gain of
        // exactly 1 at the centre frequency.
        bands[i].c1 = float(2.0 * ((0.5 - r) * 0.5));
        bands[i].c2 = float(2.0 * r);
        bands[i].c3 = float(2.0 * (0.5 + r) * c);
    }
}
