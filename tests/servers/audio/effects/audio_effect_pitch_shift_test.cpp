#include "servers/audio/effects/audio_effect_pitch_shift.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/object/class_db.h"
#include "tests/servers/audio/effects/effect_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

class AudioEffectPitchShiftTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectPitchShift>();
        ClassDB::register_virtual_class<AudioEffectPitchShiftInstance>();
    }

    AudioTestRig rig; // mix rate 44100
    Ref<AudioEffectPitchShift> effect = make();

    static Ref<AudioEffectPitchShift> make() {
        Ref<AudioEffectPitchShift> made;
        made.instance();
        return made;
    }
};

// 160 * 44100 / 8192 Hz: bin 160 of the 8192-point check below, bin 40 of a 2048-sample frame.
const double TONE_HZ = 861.328125;

TEST_F(AudioEffectPitchShiftTest, APureToneMovesByThePitchScale) {
    const struct {
        float scale;
        int bin;
    } cases[] = {{1.0f, 160}, {2.0f, 320}, {0.5f, 80}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        effect->set_pitch_scale(c.scale);
        const std::vector<AudioFrame> out = run_effect(effect->instance(), sine_frames(24576, TONE_HZ, 0.5f));
        // Well past the latency, the shifter is in its steady state.
        EXPECT_NEAR(peak_bin(out, 16384, 8192), c.bin, 1);
    }
}

TEST_F(AudioEffectPitchShiftTest, TheFirstHopIsSilentAndAnImpulseComesOutOneFrameLate) {
    // Defaults: frame 2048, hop 512. The output queue is first refilled after one hop of input, so
    // the first hop is exact silence. A sample enters the frame at the queue latency (2048 - 512)
    // and leaves once it has been shifted down to the front: 1536 + 512 samples later.
    const std::vector<AudioFrame> out = run_effect(effect->instance(), impulse_frames(4096));
    int loudest = 0;
    for (int i = 0; i < 4096; i++) {
        if (i < 512) {
            ASSERT_EQ(out[i].l, 0.0f) << i;
        }
        if (std::fabs(out[i].l) > std::fabs(out[loudest].l)) {
            loudest = i;
        }
    }
    EXPECT_NEAR(loudest, 2048, 2);

    // 256-sample frames with oversampling 4: a hop of 64, a queue latency of 192.
    effect->set_fft_size(AudioEffectPitchShift::FFT_SIZE_256);
    const std::vector<AudioFrame> small = run_effect(effect->instance(), impulse_frames(1024));
    loudest = 0;
    for (int i = 0; i < 1024; i++) {
        if (i < 64) {
            ASSERT_EQ(small[i].l, 0.0f) << i;
        }
        if (std::fabs(small[i].l) > std::fabs(small[loudest].l)) {
            loudest = i;
        }
    }
    EXPECT_NEAR(loudest, 256, 2);
}

TEST_F(AudioEffectPitchShiftTest, TheSidesNeverMix) {
    effect->set_pitch_scale(1.5f);
    const std::vector<AudioFrame> out = run_effect(effect->instance(), sine_frames(8192, 440.0, 0.0f, 0.0f));
    std::vector<AudioFrame> right_only = sine_frames(8192, 440.0);
    for (AudioFrame &frame : right_only) {
        frame.l = 0.0f;
    }
    const std::vector<AudioFrame> shifted = run_effect(effect->instance(), right_only);
    float right_peak = 0.0f;
    for (size_t i = 0; i < shifted.size(); i++) {
        ASSERT_EQ(shifted[i].l, 0.0f) << i;
        ASSERT_EQ(out[i].l, 0.0f) << i;
        right_peak = std::max(right_peak, std::fabs(shifted[i].r));
    }
    EXPECT_GT(right_peak, 0.1f);
}

TEST_F(AudioEffectPitchShiftTest, SettersRefuseWhatTheShifterCannotUse) {
    ReportCounter reports;
    effect->set_pitch_scale(0.0f);
    effect->set_pitch_scale(-1.0f);
    EXPECT_EQ(effect->get_pitch_scale(), 1.0f);
    effect->set_pitch_scale(0.001f); // below the property range, still above 0
    EXPECT_EQ(effect->get_pitch_scale(), 0.001f);

    effect->set_oversampling(3);
    EXPECT_EQ(effect->get_oversampling(), 4);
    effect->set_oversampling(64);
    EXPECT_EQ(effect->get_oversampling(), 64);

    effect->set_fft_size(AudioEffectPitchShift::FFT_Size(5));
    effect->set_fft_size(AudioEffectPitchShift::FFT_Size(-1));
    EXPECT_EQ(effect->get_fft_size(), AudioEffectPitchShift::FFT_SIZE_2048);

    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Condition \"p_pitch_scale <= 0.0\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_pitch_scale <= 0.0\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"p_oversampling < 4\" is true.");
    EXPECT_EQ(reports.error(3), "Index p_fft_size = 5 is out of bounds (FFT_SIZE_MAX = 5).");
    EXPECT_EQ(reports.error(4), "Index p_fft_size = -1 is out of bounds (FFT_SIZE_MAX = 5).");
}

TEST_F(AudioEffectPitchShiftTest, WildSettingsStayInsideTheArrays) {
    // Huge and non-finite scales drop every bin past half the frame; oversampling past the frame
    // length and changes of the hop between blocks keep the queue position inside its queues.
    const float scales[] = {1e30f, INFINITY, NAN, 1e-30f};
    for (float scale : scales) {
        effect->set_pitch_scale(scale);
        effect->set_oversampling(4);
        Ref<AudioEffectInstance> instance = effect->instance();
        const std::vector<AudioFrame> input = sine_frames(1024, 440.0);
        std::vector<AudioFrame> out(1024);
        for (int oversampling : {4, 32, 5000, 8}) {
            effect->set_oversampling(oversampling);
            // A hop of one sample transforms a frame per sample: keep that call short.
            instance->process(input.data(), out.data(), oversampling == 5000 ? 16 : 1024);
        }
    }
}

} // namespace
