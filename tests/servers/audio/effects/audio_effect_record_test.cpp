#include "servers/audio/effects/audio_effect_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "core/object/class_db.h"
#include "core/os/os.h"
#include "servers/audio_server.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Stands in for the scene layer's sample class, which the effect makes by name: it keeps what
// it was given through the bound setters.
class AudioStreamSample : public AudioStream {
    VXCLASS(AudioStreamSample, AudioStream);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("set_data", &AudioStreamSample::set_data);
        ClassDB::bind_method("set_format", &AudioStreamSample::set_format);
        ClassDB::bind_method("set_mix_rate", &AudioStreamSample::set_mix_rate);
        ClassDB::bind_method("set_loop_mode", &AudioStreamSample::set_loop_mode);
        ClassDB::bind_method("set_loop_begin", &AudioStreamSample::set_loop_begin);
        ClassDB::bind_method("set_loop_end", &AudioStreamSample::set_loop_end);
        ClassDB::bind_method("set_stereo", &AudioStreamSample::set_stereo);
    }

public:
    PoolVector<uint8_t> data;
    int format = -1, mix_rate = -1, loop_mode = -1, loop_begin = -1, loop_end = -1;
    bool stereo = false;

    void set_data(const PoolVector<uint8_t> &p_data) { data = p_data; }
    void set_format(int p_format) { format = p_format; }
    void set_mix_rate(int p_hz) { mix_rate = p_hz; }
    void set_loop_mode(int p_mode) { loop_mode = p_mode; }
    void set_loop_begin(int p_frame) { loop_begin = p_frame; }
    void set_loop_end(int p_frame) { loop_end = p_frame; }
    void set_stereo(bool p_stereo) { stereo = p_stereo; }
    Ref<AudioStreamPlayback> instance_playback() override { return Ref<AudioStreamPlayback>(); }
    String get_stream_name() const override { return "Sample"; }
    float get_length() const override { return 0; }
};

// Plays a list of levels, one per 1024-frame step, into the master's first channel (left at the
// level, right at minus it).
struct LevelSource {
    AudioServer *server = nullptr;
    std::vector<float> levels;
    size_t step = 0;

    static void mix(void *p_self) {
        LevelSource *self = static_cast<LevelSource *>(p_self);
        const float level = self->step < self->levels.size() ? self->levels[self->step] : 0.0f;
        self->step++;
        AudioFrame *frames = self->server->thread_get_channel_mix_buffer(0, 0);
        for (uint32_t i = 0; i < self->server->get_mix_buffer_frames(); i++) {
            frames[i] += AudioFrame(level, -level);
        }
    }
};

class AudioEffectRecordTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<AudioEffectRecord>();
        ClassDB::register_virtual_class<AudioEffectRecordInstance>();
        ClassDB::register_virtual_class<AudioStream>();
        ClassDB::register_class<AudioStreamSample>();
    }

    OS *os = nullptr; // the recording thread sleeps through it
    AudioTestRig rig; // 44100 Hz, 1024-frame steps
    Ref<AudioEffectRecord> effect;
    LevelSource source;

    void SetUp() override {
        ASSERT_EQ(OS::get_singleton(), nullptr);
        os = memnew(OS);
        effect.instance();
        source.server = rig.server;
        rig.server->add_mix_callback(&LevelSource::mix, &source);
    }
    void TearDown() override {
        rig.server->remove_mix_callback(&LevelSource::mix, &source);
        effect->set_recording_active(false);
        while (rig.server->get_bus_effect_count(0) > 0) {
            rig.server->remove_bus_effect(0, 0);
        }
        effect.unref();
        memdelete(os);
    }

    void mix_steps(int p_steps) {
        for (int i = 0; i < p_steps; i++) {
            rig.driver.mix(1024);
        }
    }
    // Switches off and waits (at most 5 s) until the recording thread has drained p_frames frames.
    Ref<AudioStreamSample> stop_and_collect(int p_frames, int p_bytes_per_frame) {
        effect->set_recording_active(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            Ref<AudioStream> recorded = effect->get_recording();
            Ref<AudioStreamSample> sample(Object::cast_to<AudioStreamSample>(recorded.ptr()));
            if (sample.is_valid() && sample->data.size() >= p_frames * p_bytes_per_frame) {
                return sample;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Ref<AudioStreamSample>();
    }
};

TEST_F(AudioEffectRecordTest, NothingRecordsBeforeABusHoldsTheEffect) {
    ReportCounter reports;
    effect->set_recording_active(true);
    EXPECT_FALSE(effect->is_recording_active());
    EXPECT_TRUE(effect->get_recording().is_null());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_ERROR);
    EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.error(0), "Recording should not be set as active before Vexel has initialized.");
    EXPECT_EQ(reports.error(1), "Condition \"current_instance.is_null()\" is true. Returned: nullptr");
}

TEST_F(AudioEffectRecordTest, ARecordingBecomesAStereoSampleOfEveryFrame) {
    rig.server->add_bus_effect(0, effect);
    source.levels = {1.0f, -1.0f, 0.5f};
    effect->set_recording_active(true);
    EXPECT_TRUE(effect->is_recording_active());
    mix_steps(3);
    Ref<AudioStreamSample> sample = stop_and_collect(3 * 1024, 4);
    ASSERT_TRUE(sample.is_valid());
    ASSERT_EQ(sample->data.size(), 3 * 1024 * 4); // 16-bit by default
    EXPECT_EQ(sample->format, AudioEffectRecord::FORMAT_16_BITS);
    EXPECT_EQ(sample->mix_rate, 44100);
    EXPECT_EQ(sample->loop_mode, 0);
    EXPECT_EQ(sample->loop_begin, 0);
    EXPECT_EQ(sample->loop_end, 0);
    EXPECT_TRUE(sample->stereo);

    // 1.0, -1.0 and 0.5 as 16-bit (low byte first) and 8-bit values, left then right.
    const auto int16_at = [&sample](int p_frame, int p_side) {
        const int at = 4 * p_frame + 2 * p_side;
        return int16_t(uint16_t(sample->data[at]) | uint16_t(sample->data[at + 1]) << 8);
    };
    EXPECT_EQ(int16_at(0, 0), 32767);
    EXPECT_EQ(int16_at(0, 1), -32768);
    EXPECT_EQ(int16_at(1024, 0), -32768);
    EXPECT_EQ(int16_at(2047, 1), 32767);
    EXPECT_EQ(int16_at(2048, 0), 16384);
    EXPECT_EQ(int16_at(3071, 1), -16384);

    effect->set_format(AudioEffectRecord::FORMAT_8_BITS);
    sample = effect->get_recording();
    ASSERT_TRUE(sample.is_valid());
    ASSERT_EQ(sample->data.size(), 3 * 1024 * 2);
    EXPECT_EQ(int8_t(sample->data[0]), 127);
    EXPECT_EQ(int8_t(sample->data[1]), -128);
    EXPECT_EQ(int8_t(sample->data[2 * 1024]), -128);
    EXPECT_EQ(int8_t(sample->data[2 * 2048]), 64);
    EXPECT_EQ(int8_t(sample->data[2 * 2048 + 1]), -64);

    // IMA ADPCM: each side 3072 samples, 1536 bytes plus a 4-byte header, interleaved.
    effect->set_format(AudioEffectRecord::FORMAT_IMA_ADPCM);
    sample = effect->get_recording();
    ASSERT_TRUE(sample.is_valid());
    EXPECT_EQ(sample->data.size(), 2 * (3072 / 2 + 4));
    EXPECT_EQ(sample->format, AudioEffectRecord::FORMAT_IMA_ADPCM);

    ReportCounter reports;
    effect->set_format(AudioEffectRecord::Format(7));
    sample = effect->get_recording();
    ASSERT_TRUE(sample.is_valid());
    EXPECT_EQ(sample->data.size(), 0);
    EXPECT_TRUE(sample->stereo);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Format not implemented.");
}

TEST_F(AudioEffectRecordTest, SilenceIsRecordedAndASecondStartBeginsAfresh) {
    rig.server->add_bus_effect(0, effect);
    effect->set_recording_active(true);
    mix_steps(2); // nothing plays: the master's channel is silent, and still recorded
    effect->set_recording_active(true); // ends that recording, starts an empty one
    mix_steps(1);
    Ref<AudioStreamSample> sample = stop_and_collect(1024, 4);
    ASSERT_TRUE(sample.is_valid());
    EXPECT_EQ(sample->data.size(), 1024 * 4);
    EXPECT_EQ(sample->data[100], 0);
}

TEST_F(AudioEffectRecordTest, ARebuildEndsTheRecording) {
    rig.server->add_bus_effect(0, effect);
    source.levels = {0.5f};
    effect->set_recording_active(true);
    mix_steps(1);
    rig.server->add_bus_effect(0, effect); // a second slot: the bus's instances are made anew
    EXPECT_FALSE(effect->is_recording_active());
    ReportCounter reports;
    EXPECT_TRUE(effect->get_recording().is_null());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"current_instance->recording_data.size() == 0\" is true. Returned: nullptr");
}

TEST_F(AudioEffectRecordTest, AnInstanceLetGoWhileRecordingEndsItsThread) {
    // The bus lets the instance go with the switch still on, as the server does when the game
    // quits: the release must not wait for a switch that nothing will turn off.
    rig.server->add_bus_effect(0, effect);
    effect->set_recording_active(true);
    mix_steps(1);
    std::future<void> removal =
        std::async(std::launch::async, [this]() { rig.server->remove_bus_effect(0, 0); });
    const bool ended = removal.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the release waits for the recording thread";
    if (!ended) {
        effect->set_recording_active(false); // lets the waiting release go, so the test can end
    }
    removal.wait();
    EXPECT_FALSE(effect->is_recording_active());
}

TEST_F(AudioEffectRecordTest, TheEffectAndItsInstanceDoNotKeepEachOtherAlive) {
    // The effect knows the instance that records, and the instance holds the effect: once the
    // bus and the script let go, both must go.
    rig.server->add_bus_effect(0, effect);
    const ObjectID effect_id = effect->get_instance_id();
    const ObjectID instance_id = rig.server->get_bus_effect_instance(0, 0)->get_instance_id();
    rig.server->remove_bus_effect(0, 0);
    effect.unref();
    EXPECT_EQ(ObjectDB::get_instance(instance_id), nullptr);
    EXPECT_EQ(ObjectDB::get_instance(effect_id), nullptr);
    effect.instance(); // for the fixture's tear-down
}

TEST_F(AudioEffectRecordTest, ImaAdpcmOfKnownSamples) {
    // 0 keeps the predictor; 1.0 takes every step bit (nibble 7); -1.0 after it the sign and every
    // bit (15); the odd count adds a 0, which climbs back by 21 (nibble 2).
    const float samples[] = {0.0f, 1.0f, -1.0f};
    const PoolVector<uint8_t> bytes = AudioEffectRecord::encode_ima_adpcm(samples, 3, 1);
    ASSERT_EQ(bytes.size(), 6);
    const uint8_t expected[] = {0, 0, 0, 0, 0x70, 0x2F};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(bytes[i], expected[i]) << i;
    }
    EXPECT_EQ(AudioEffectRecord::encode_ima_adpcm(samples, 2, 1).size(), 5);
    EXPECT_EQ(AudioEffectRecord::encode_ima_adpcm(samples, 0, 1).size(), 4);
}

} // namespace
