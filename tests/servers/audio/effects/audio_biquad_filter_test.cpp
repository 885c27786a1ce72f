#include "servers/audio/effects/audio_biquad_filter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Coefficients = AudioBiquadFilter::Coefficients;

AudioBiquadFilter engine(AudioBiquadFilter::Mode p_mode, float p_cutoff, float p_resonance = 0.5f, float p_gain = 1.0f,
                         int p_stages = 1, float p_rate = 44100.0f) {
    AudioBiquadFilter filter;
    filter.set_mode(p_mode);
    filter.set_cutoff(p_cutoff);
    filter.set_resonance(p_resonance);
    filter.set_gain(p_gain);
    filter.set_stages(p_stages);
    filter.set_sampling_rate(p_rate);
    return filter;
}

Coefficients coefficients_of(const AudioBiquadFilter &p_filter) {
    Coefficients c;
    p_filter.compute_coefficients(&c);
    return c;
}

void expect_same(const Coefficients &p_a, const Coefficients &p_b, const char *p_what) {
    EXPECT_FLOAT_EQ(p_a.a1, p_b.a1) << p_what;
    EXPECT_FLOAT_EQ(p_a.a2, p_b.a2) << p_what;
    EXPECT_FLOAT_EQ(p_a.b0, p_b.b0) << p_what;
    EXPECT_FLOAT_EQ(p_a.b1, p_b.b1) << p_what;
    EXPECT_FLOAT_EQ(p_a.b2, p_b.b2) << p_what;
}

TEST(AudioBiquadFilter, WorkedCoefficientsAt2000Hz) {
    const struct {
        AudioBiquadFilter::Mode mode;
        float a1, a2, b0, b1, b2;
    } cases[] = {
        {AudioBiquadFilter::BIQUAD_LOWPASS, 1.49819f, -0.561145f, 0.0157382f, 0.0314764f, 0.0157382f},
        {AudioBiquadFilter::BIQUAD_HIGHPASS, 1.49819f, -0.561145f, 0.764834f, -1.52967f, 0.764834f},
        {AudioBiquadFilter::BIQUAD_BANDPASS, 1.68282f, -0.753531f, 0.174280f, 0.0f, -0.174280f},
        {AudioBiquadFilter::BIQUAD_NOTCH, 1.49819f, -0.561145f, 0.780572f, -1.49819f, 0.780572f},
    };
    for (const auto &c : cases) {
        const Coefficients got = coefficients_of(engine(c.mode, 2000.0f));
        // Six significant figures.
        EXPECT_NEAR(got.a1, c.a1, 1e-5f) << c.mode;
        EXPECT_NEAR(got.a2, c.a2, 1e-6f) << c.mode;
        EXPECT_NEAR(got.b0, c.b0, 1e-6f) << c.mode;
        EXPECT_NEAR(got.b1, c.b1, 1e-5f) << c.mode;
        EXPECT_NEAR(got.b2, c.b2, 1e-6f) << c.mode;
    }
}

TEST(AudioBiquadFilter, FloorsAndLimits) {
    const AudioBiquadFilter::Mode low = AudioBiquadFilter::BIQUAD_LOWPASS;
    const AudioBiquadFilter::Mode peak = AudioBiquadFilter::BIQUAD_PEAK;
    // Half the sampling rate plus 512 Hz: 22562 at 44100, 24512 at 48000; at least 1 Hz.
    expect_same(coefficients_of(engine(low, 30000.0f)), coefficients_of(engine(low, 22562.0f)), "limit 44100");
    expect_same(coefficients_of(engine(low, 30000.0f, 0.5f, 1.0f, 1, 48000.0f)),
                coefficients_of(engine(low, 24512.0f, 0.5f, 1.0f, 1, 48000.0f)), "limit 48000");
    EXPECT_NE(coefficients_of(engine(low, 22000.0f)).b0, coefficients_of(engine(low, 22562.0f)).b0);
    expect_same(coefficients_of(engine(low, 0.5f)), coefficients_of(engine(low, 1.0f)), "1 Hz floor");
    expect_same(coefficients_of(engine(low, 2000.0f, 0.0f)), coefficients_of(engine(low, 2000.0f, 0.0001f)), "Q floor");
    expect_same(coefficients_of(engine(peak, 2000.0f, 0.5f, 0.0f)),
                coefficients_of(engine(peak, 2000.0f, 0.5f, 0.001f)), "gain floor");
}

TEST(AudioBiquadFilter, StagesShareQAndGain) {
    const AudioBiquadFilter::Mode low = AudioBiquadFilter::BIQUAD_LOWPASS;
    const AudioBiquadFilter::Mode peak = AudioBiquadFilter::BIQUAD_PEAK;
    // Q above 1 takes the n-th root: two stages of Q 4 are two sections of Q 2.
    expect_same(coefficients_of(engine(low, 2000.0f, 4.0f, 1.0f, 2)), coefficients_of(engine(low, 2000.0f, 2.0f)),
                "Q root");
    // Q at most 1 is kept: two stages of Q 0.5 are sections of Q 0.5.
    expect_same(coefficients_of(engine(low, 2000.0f, 0.5f, 1.0f, 2)), coefficients_of(engine(low, 2000.0f, 0.5f)),
                "Q kept");
    // The gain takes the (n+1)-th root: four stages of gain 8 are sections of 8^(1/5). A peak's Q is
    // tripled, 0.3 to 0.9, and stays below 1.
    expect_same(coefficients_of(engine(peak, 1000.0f, 0.3f, 8.0f, 4)),
                coefficients_of(engine(peak, 1000.0f, 0.3f, float(pow(8.0, 0.2)))), "gain root");
}

TEST(AudioBiquadFilter, UnityGainPeakAndShelvesPassTheSignal) {
    const AudioBiquadFilter::Mode modes[] = {AudioBiquadFilter::BIQUAD_PEAK, AudioBiquadFilter::BIQUAD_LOWSHELF,
                                             AudioBiquadFilter::BIQUAD_HIGHSHELF};
    for (AudioBiquadFilter::Mode mode : modes) {
        const Coefficients c = coefficients_of(engine(mode, 3000.0f, 0.7f, 1.0f));
        EXPECT_NEAR(c.b0, 1.0f, 1e-6f) << mode;
        EXPECT_NEAR(c.b1, -c.a1, 1e-6f) << mode;
        EXPECT_NEAR(c.b2, -c.a2, 1e-6f) << mode;
    }
    // A shelf of gain 2 lifts its side: DC through the low shelf, the highest frequency through the high.
    const Coefficients low = coefficients_of(engine(AudioBiquadFilter::BIQUAD_LOWSHELF, 3000.0f, 0.7f, 2.0f));
    EXPECT_NEAR((low.b0 + low.b1 + low.b2) / (1.0f - low.a1 - low.a2), 4.0f, 1e-3f); // G = gain², at 0 Hz
    const Coefficients high = coefficients_of(engine(AudioBiquadFilter::BIQUAD_HIGHSHELF, 3000.0f, 0.7f, 2.0f));
    EXPECT_NEAR((high.b0 - high.b1 + high.b2) / (1.0f + high.a1 - high.a2), 4.0f, 1e-3f); // at half the rate
}

TEST(AudioBiquadFilter, BandLimitTakesResonanceAsAFrequency) {
    const AudioBiquadFilter::Mode limit = AudioBiquadFilter::BIQUAD_BANDLIMIT;
    const Coefficients base = coefficients_of(engine(limit, 2000.0f, 500.0f));
    expect_same(coefficients_of(engine(limit, 2000.0f, 500.0f, 3.0f, 4)), base, "gain and stages ignored");
    EXPECT_NE(coefficients_of(engine(limit, 2000.0f, 800.0f)).b0, base.b0);
    // Centre 1250 Hz, 1.32 octaves from 500 up to it.
    const double omega = 6.283185307179586 * 1250.0 / 44100.0;
    const double octaves = log(1250.0 / 500.0) / log(2.0);
    const double alpha = sin(omega) * sinh(octaves * 0.34657359027997264 * omega / sin(omega));
    EXPECT_NEAR(base.b0, alpha / (1.0 + alpha), 1e-6);
    EXPECT_NEAR(base.a1, 2.0 * cos(omega) / (1.0 + alpha), 1e-6);
    // Edges without a logarithm pass the signal rather than fill a history with NaN.
    const Coefficients none = coefficients_of(engine(limit, 2000.0f, 0.0f));
    EXPECT_EQ(none.b0, 1.0f);
    EXPECT_EQ(none.b1, 0.0f);
    EXPECT_EQ(none.b2, 0.0f);
    EXPECT_EQ(none.a1, 0.0f);
    EXPECT_EQ(none.a2, 0.0f);
}

TEST(AudioBiquadFilter, ProcessorUpdatesAndRamps) {
    AudioBiquadFilter::Processor lone;
    lone.update_coefficients();
    lone.update_coefficients(16);
    EXPECT_EQ(lone.get_coefficients().b0, 0.0f); // no engine: nothing changes
    EXPECT_EQ(lone.process_one(1.0f), 0.0f);

    AudioBiquadFilter filter = engine(AudioBiquadFilter::BIQUAD_LOWPASS, 2000.0f);
    const Coefficients target = coefficients_of(filter);
    AudioBiquadFilter::Processor processor;
    processor.set_filter(&filter);
    processor.update_coefficients(4); // from all zeros towards the set, over 4 samples
    EXPECT_EQ(processor.get_coefficients().b0, 0.0f);
    EXPECT_FLOAT_EQ(processor.get_increments().b0, target.b0 / 4.0f);
    for (int i = 0; i < 4; i++) {
        processor.process_one_ramped(0.0f);
    }
    EXPECT_NEAR(processor.get_coefficients().b0, target.b0, 1e-7f);
    EXPECT_NEAR(processor.get_coefficients().a1, target.a1, 1e-6f);

    // Unramped: the set at once; an impulse gives b0, then b1 + a1·b0.
    processor.update_coefficients();
    processor.clear();
    EXPECT_EQ(processor.process_one(1.0f), target.b0);
    EXPECT_FLOAT_EQ(processor.process_one(0.0f), target.b1 + target.a1 * target.b0);
    EXPECT_FLOAT_EQ(processor.get_increments().b0, target.b0 / 4.0f); // kept from the ramp
}

} // namespace
