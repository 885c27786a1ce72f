#include "servers/audio/effects/audio_effect_spectrum_analyzer.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "core/os/os.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A clock the test moves by hand, so that which spectrum a query picks does not depend on how
// fast the test runs.
class ClockOS : public OS {
public:
    uint64_t ticks = 1000000;
    uint64_t get_ticks_usec() const override { return ticks; }
};

using Instance = AudioEffectSpectrumAnalyzerInstance;

class AudioEffectSpectrumAnalyzerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectSpectrumAnalyzer>();
        ClassDB::register_virtual_class<AudioEffectSpectrumAnalyzerInstance>();
    }

    OS *previous_os = OS::get_singleton();
    ClockOS *os = nullptr;
    AudioTestRig rig; // 44100 Hz, no output latency
    Ref<AudioEffectSpectrumAnalyzer> effect;
    Ref<Instance> analyzer;

    void SetUp() override {
        ASSERT_EQ(previous_os, nullptr);
        os = memnew(ClockOS);
        effect.instance();
        analyzer = effect->instance();
    }
    void TearDown() override {
        analyzer.unref();
        memdelete(os);
    }
};

// Bin 100 of a 2048-sample block (N = 1024 bins) at 44100 Hz.
const double BIN_100_HZ = 100.0 * 44100.0 / 2048.0;

TEST_F(AudioEffectSpectrumAnalyzerTest, APureToneShowsAtItsBin) {
    EXPECT_EQ(analyzer->get_magnitude_for_frequency_range(0, 20000), Vector2()); // nothing measured yet

    // Left only: amplitude 0.8. The window has two lobes over the block, so the peak bin holds
    // half the amplitude and its neighbours two away a quarter each.
    const std::vector<AudioFrame> input = sine_frames(2048, BIN_100_HZ, 0.8f, 0.0f);
    const std::vector<AudioFrame> output = run_effect(analyzer, input);
    for (size_t i = 0; i < input.size(); i++) {
        ASSERT_TRUE(output[i] == input[i]) << i; // the audio passes untouched
    }

    // 2100 Hz to 2200 Hz covers bins 97 to 102.
    const Vector2 peak = analyzer->get_magnitude_for_frequency_range(2100, 2200);
    EXPECT_NEAR(peak.x, 0.4f, 1e-4f);
    EXPECT_EQ(peak.y, 0.0f);
    const Vector2 average = analyzer->get_magnitude_for_frequency_range(2100, 2200, Instance::MAGNITUDE_AVERAGE);
    EXPECT_NEAR(average.x, (0.2f + 0.4f + 0.2f) / 6.0f, 1e-4f);
    EXPECT_EQ(average.y, 0.0f);
    EXPECT_LT(analyzer->get_magnitude_for_frequency_range(5000, 6000).x, 1e-3f);

    // The whole range, either order, and negative frequencies meaning bin 0.
    EXPECT_NEAR(analyzer->get_magnitude_for_frequency_range(0, 100000).x, 0.4f, 1e-4f);
    EXPECT_EQ(analyzer->get_magnitude_for_frequency_range(2200, 2100), peak);
    EXPECT_EQ(analyzer->get_magnitude_for_frequency_range(-50, 2200), analyzer->get_magnitude_for_frequency_range(0, 2200));
}

TEST_F(AudioEffectSpectrumAnalyzerTest, TheQueryLooksBackByAgeAndTapBack) {
    // Three blocks: the tone, then two of silence.
    std::vector<AudioFrame> input = sine_frames(3 * 2048, BIN_100_HZ, 0.8f);
    for (int i = 2048; i < 3 * 2048; i++) {
        input[i] = AudioFrame();
    }
    run_effect(analyzer, input, 512);

    // One slot per 1024 frames of time (23.2 ms): 10 ms reads the newest block, 50 ms two back.
    EXPECT_LT(analyzer->get_magnitude_for_frequency_range(2100, 2200).x, 1e-6f);
    effect->set_tap_back_pos(0.05f);
    EXPECT_NEAR(analyzer->get_magnitude_for_frequency_range(2100, 2200).x, 0.4f, 1e-4f);

    // The same from the clock: 50 ms after the newest block, with no tap back.
    effect->set_tap_back_pos(0.0f);
    os->ticks += 50000;
    EXPECT_NEAR(analyzer->get_magnitude_for_frequency_range(2100, 2200).x, 0.4f, 1e-4f);
    // Far in the past, the walk stops at the oldest spectrum kept.
    effect->set_tap_back_pos(1e30f);
    EXPECT_LT(analyzer->get_magnitude_for_frequency_range(2100, 2200).x, 1e-6f);
}

TEST_F(AudioEffectSpectrumAnalyzerTest, ABufferLengthOfNothingStillKeepsOneSpectrum) {
    for (float length : {0.0f, -5.0f, NAN}) {
        effect->set_buffer_length(length);
        Ref<Instance> single = effect->instance();
        ASSERT_TRUE(single.is_valid());
        run_effect(single, sine_frames(4096, BIN_100_HZ, 0.8f));
        effect->set_tap_back_pos(1.0f);
        EXPECT_NEAR(single->get_magnitude_for_frequency_range(2100, 2200).x, 0.4f, 1e-3f) << length;
        effect->set_tap_back_pos(0.01f);
    }
}

TEST_F(AudioEffectSpectrumAnalyzerTest, AnUnknownSizeIsRefused) {
    ReportCounter reports;
    effect->set_fft_size(AudioEffectSpectrumAnalyzer::FFT_Size(5));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_fft_size = 5 is out of bounds (FFT_SIZE_MAX = 5).");
    EXPECT_EQ(effect->get_fft_size(), AudioEffectSpectrumAnalyzer::FFT_SIZE_1024);
    effect->set_fft_size(AudioEffectSpectrumAnalyzer::FFT_SIZE_256);
    EXPECT_EQ(int(effect->get("fft_size")), 0);
}

} // namespace
