/*
 * Checks how the capture effect stores a bus's audio in a ring buffer and hands it to callers. The
 * first successful instance() call sizes the ring, so the first two tests work on the effect
 * alone, while the last two attach it to a bus and step the mixer. Each step offers the ring a
 * block of 1024 frames; get_buffer() takes frames from its old end. Counters of pushed and
 * discarded frames run beside the fill level.
 */
#include "servers/audio/effects/audio_effect_capture.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "servers/audio_server.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Writes frame n of the stream as (n / 65536, -n / 65536) into the master's first channel, so
// every captured frame tells where it came from.
struct RampSource {
    AudioServer *server = nullptr;
    // Runs on from one mix step to the next, so frame numbers do not restart with each block.
    int next = 0;

    static void mix(void *p_self) {
        RampSource *self = static_cast<RampSource *>(p_self);
        AudioFrame *frames = self->server->thread_get_channel_mix_buffer(0, 0);
        for (uint32_t i = 0; i < self->server->get_mix_buffer_frames(); i++, self->next++) {
            // Dividing by a power of two is exact in a float at these counts, which lets the test
            // compare frames for equality.
            frames[i] += AudioFrame(self->next / 65536.0f, -self->next / 65536.0f);
        }
    }
};

class AudioEffectCaptureTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectCapture>();
        ClassDB::register_virtual_class<AudioEffectCaptureInstance>();
    }

    AudioTestRig rig; // 44100 Hz, 1024-frame steps
    Ref<AudioEffectCapture> effect;

    // Calling instance() on the Ref with a dot creates a new effect; effect->instance() asks that
    // effect for a processing instance.
    void SetUp() override { effect.instance(); }
    void mix_steps(int p_steps) {
        for (int i = 0; i < p_steps; i++) {
            rig.driver.mix(1024);
        }
    }
};

TEST_F(AudioEffectCaptureTest, TheFirstInstanceSizesTheRingOnce) {
    {
        ReportCounter reports;
        EXPECT_EQ(effect->get_frames_available(), 0);
        EXPECT_EQ(effect->get_buffer_length_frames(), 0);
        // The third call to fail for want of a ring, hence reports.error(2) below.
        EXPECT_EQ(effect->get_buffer(1).size(), 0);
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.error(0), "Condition \"!buffer_initialized\" is true. Returned: 0");
        EXPECT_EQ(reports.error(2), "Condition \"!buffer_initialized\" is true. Returned: PoolVector2Array()");
    }
    EXPECT_TRUE(effect->can_get_buffer(0));
    EXPECT_FALSE(effect->can_get_buffer(1));

    // 0.1 s at 44100 Hz is 4410 frames: a ring of 8192, which later lengths leave as it is.
    ASSERT_TRUE(effect->instance().is_valid());
    // 4096 is too small for 4410 frames, so the next power of two is used.
    EXPECT_EQ(effect->get_buffer_length_frames(), 8192);
    // One second is 44100 frames, far more than 8192, so an unchanged length shows that the ring
    // was kept.
    effect->set_buffer_length(1.0f);
    ASSERT_TRUE(effect->instance().is_valid());
    EXPECT_EQ(effect->get_buffer_length_frames(), 8192);

    // 10 s: 524288.
    Ref<AudioEffectCapture> long_one;
    long_one.instance();
    long_one->set_buffer_length(10.0f);
    ASSERT_TRUE(long_one->instance().is_valid());
    // 441000 frames lie between 262144 and 524288.
    EXPECT_EQ(long_one->get_buffer_length_frames(), 524288);
}

TEST_F(AudioEffectCaptureTest, AnUnusableLengthGivesNoInstanceUntilMended) {
    ReportCounter reports;
    // 4000 × 44100 is 176400000, against a limit of 134217728.
    for (float length : {0.0f, -1.0f, 4000.0f}) { // 4000 s is past 2^27 frames
        effect->set_buffer_length(length);
        EXPECT_TRUE(effect->instance().is_null()) << length;
    }
    effect->set_buffer_length(NAN); // no size at all, rather than an undefined conversion
    EXPECT_TRUE(effect->instance().is_null());
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"target_buffer_size <= 0 || target_buffer_size >= (1 << 27)\" is "
                                "true. Returned: Ref<AudioEffectInstance>()");
    // NaN compares false with both limits of the range check, so it needs a condition of its own.
    EXPECT_EQ(reports.error(3), "Condition \"std::isnan(target_buffer_size)\" is true. Returned: Ref<AudioEffectInstance>()");
    effect->set_buffer_length(0.2f); // 8820 frames
    ASSERT_TRUE(effect->instance().is_valid());
    // The failed attempts left the ring unsized, so this length still decides it: 8820 is above
    // 8192.
    EXPECT_EQ(effect->get_buffer_length_frames(), 16384);
}

TEST_F(AudioEffectCaptureTest, ScriptsTakeTheBussFramesWholeOrNotAtAll) {
    RampSource source{rig.server};
    rig.server->add_mix_callback(&RampSource::mix, &source);
    rig.server->add_bus_effect(0, effect);
    mix_steps(1);
    EXPECT_EQ(effect->get_frames_available(), 1024);
    EXPECT_EQ(effect->get_pushed_frames(), 1024);

    EXPECT_EQ(effect->get_buffer(1025).size(), 0); // more than are waiting: nothing taken
    EXPECT_EQ(effect->get_buffer(0).size(), 0);
    // Starts at frame 0, which proves that the refused request for 1025 did not move the read
    // position.
    const PoolVector2Array taken = effect->get_buffer(1000);
    ASSERT_EQ(taken.size(), 1000);
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(taken[i], Vector2(i / 65536.0f, -i / 65536.0f)) << i;
    }
    EXPECT_EQ(effect->get_frames_available(), 24);
    // The 24 left over begin at frame 1000, directly after the last one taken.
    EXPECT_EQ(effect->get_buffer(24)[0], Vector2(1000 / 65536.0f, -1000 / 65536.0f));

    {
        ReportCounter reports;
        // Unlike 1025 above, a count of the whole ring size or more can never be met, so it is
        // reported as an error.
        EXPECT_EQ(effect->get_buffer(8192).size(), 0);
        EXPECT_EQ(effect->get_buffer(-1).size(), 0);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Index p_frames = 8192 is out of bounds (buffer.size() = 8192).");
        EXPECT_EQ(reports.error(1), "Index p_frames = -1 is out of bounds (buffer.size() = 8192).");
    }
    // The source is a local while the rig lives as long as the fixture, so the callback has to go
    // before the test body ends.
    rig.server->remove_mix_callback(&RampSource::mix, &source);
}

TEST_F(AudioEffectCaptureTest, AFullRingDropsWholeBlocksAndSilenceIsStillCaptured) {
    // No source: the master's channel is silent, and the capture still gets every block.
    rig.server->add_bus_effect(0, effect);
    mix_steps(7); // 7168 frames; the 8192-frame ring holds 8191
    EXPECT_EQ(effect->get_frames_available(), 7168);
    // 8191 - 7168 leaves room for 1023 frames, one short of a block, so both blocks are dropped
    // whole.
    mix_steps(2);
    EXPECT_EQ(effect->get_pushed_frames(), 7168);
    EXPECT_EQ(effect->get_discarded_frames(), 2048);

    effect->clear_buffer();
    EXPECT_EQ(effect->get_frames_available(), 0);
    // Clearing empties the ring but keeps the running totals, so the next block brings the pushed
    // count to 7168 + 1024.
    EXPECT_EQ(effect->get_pushed_frames(), 7168);
    EXPECT_EQ(effect->get_discarded_frames(), 2048);
    mix_steps(1);
    EXPECT_EQ(effect->get_pushed_frames(), 8192);

    // The same effect on a second bus: both buses' blocks go into the one ring.
    rig.server->add_bus();
    rig.server->add_bus_effect(1, effect); // a rebuild empties the ring
    EXPECT_EQ(effect->get_frames_available(), 0);
    mix_steps(1);
    EXPECT_EQ(effect->get_frames_available(), 2048);
}

} // namespace
