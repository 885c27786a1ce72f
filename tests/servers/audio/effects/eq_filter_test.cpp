/*
 * Checks the band filters that an EQFilter yields for a mix rate and a preset, first as bare
 * coefficients, then by the sound they make. The tests get their filter from one helper, then take
 * a processor per band and feed it samples one at a time. A processor carries state from sample to
 * sample, so a test that needs a silent start takes a new one. Errors are counted by a
 * ReportCounter, which has to exist before the calls it watches.
 */
#include "servers/audio/effects/eq_filter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/test_utils/report_counter.h"

namespace {

EQFilter preset_at(EQFilter::Preset p_preset, float p_rate) {
    EQFilter eq;
    eq.set_mix_rate(p_rate);
    eq.set_preset(p_preset);
    return eq;
}

TEST(EQFilter, SixBandCoefficientsAt44100) {
    const EQFilter eq = preset_at(EQFilter::BANDS_6, 44100.0f);
    ASSERT_EQ(eq.get_band_count(), 6);
    EXPECT_EQ(eq.get_band_frequency(0), 32.0f);
    EXPECT_EQ(eq.get_band_frequency(5), 10000.0f);
    const EQFilter::BandProcessor first = eq.get_band_processor(0);
    // The three values hang together: c1 is (1 - c2) / 2, here (1 - 0.9944746) / 2 = 0.0027627,
    // and c3 is (1 + c2) times the cosine of 2 pi x 32 / 44100.
    EXPECT_NEAR(first.c1, 0.0027627f, 1e-7f);
    EXPECT_NEAR(first.c2, 0.9944746f, 1e-7f);
    EXPECT_NEAR(first.c3, 1.9944539f, 1e-7f);
    const EQFilter::BandProcessor last = eq.get_band_processor(5);
    EXPECT_NEAR(last.c1, 0.4311600f, 1e-7f);
    EXPECT_NEAR(last.c2, 0.1376801f, 1e-7f);
    EXPECT_NEAR(last.c3, 0.1655543f, 1e-7f);
    // The ten-band set's top band sits past a quarter of the rate: a negative first feedback.
    EXPECT_NEAR(preset_at(EQFilter::BANDS_10, 44100.0f).get_band_processor(9).c3, -0.80847f, 1e-5f);
}

TEST(EQFilter, EveryPresetHasRootsAtTheUsualRates) {
    ReportCounter reports;
    const EQFilter::Preset presets[] = {EQFilter::BANDS_6, EQFilter::BANDS_10, EQFilter::BANDS_21};
    const int counts[] = {6, 10, 21};
    for (int p = 0; p < 3; p++) {
        for (float rate : {44100.0f, 48000.0f}) {
            const EQFilter eq = preset_at(presets[p], rate);
            EXPECT_EQ(eq.get_band_count(), counts[p]);
            for (int i = 0; i < eq.get_band_count(); i++) {
                EXPECT_GT(eq.get_band_processor(i).c1, 0.0f) << counts[p] << " " << i;
            }
        }
    }
    EXPECT_EQ(reports.count(), 0);
}

// Each band has gain 1 at its centre frequency.
TEST(EQFilter, BandGainAtItsCentre) {
    const EQFilter eq = preset_at(EQFilter::BANDS_6, 44100.0f);
    for (int band : {1, 3, 4}) {
        EQFilter::BandProcessor processor = eq.get_band_processor(band);
        const double frequency = eq.get_band_frequency(band);
        float peak = 0.0f;
        for (int i = 0; i < 44100; i++) {
            const float y = processor.process_one(float(sin(6.283185307179586 * frequency * i / 44100.0)));
            // The first half second is left out of the peak, so the filter's start-up transient
            // cannot distort the steady gain.
            if (i >= 22050) {
                peak = fmaxf(peak, fabsf(y));
            }
        }
        EXPECT_NEAR(peak, 1.0f, 0.005f) << frequency;
    }
}

TEST(EQFilter, ImpulseAndSilence) {
    const EQFilter eq = preset_at(EQFilter::BANDS_6, 44100.0f);
    EQFilter::BandProcessor processor = eq.get_band_processor(2);
    const float c1 = processor.c1;
    EXPECT_EQ(processor.process_one(1.0f), c1);
    // With silence coming in, only the first output fed back through c3 is heard.
    EXPECT_FLOAT_EQ(processor.process_one(0.0f), c1 * processor.c3);
    EQFilter::BandProcessor fresh = eq.get_band_processor(2);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(fresh.process_one(0.0f), 0.0f);
    }
}

TEST(EQFilter, BandIndexOutOfRange) {
    const EQFilter eq = preset_at(EQFilter::BANDS_6, 44100.0f);
    // Created after the preset is set, so the count covers just the two bad lookups below.
    ReportCounter reports;
    EXPECT_EQ(eq.get_band_frequency(6), 0.0f);
    const EQFilter::BandProcessor none = eq.get_band_processor(-1);
    EXPECT_EQ(none.c1, 0.0f);
    EXPECT_EQ(none.c2, 0.0f);
    EXPECT_EQ(none.c3, 0.0f);
    // An assert, since the messages read next exist only if both reports arrived.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_band = 6 is out of bounds (band.size() = 6).");
    EXPECT_EQ(reports.error(1), "Index p_band = -1 is out of bounds (band.size() = 6).");
}

} // namespace
