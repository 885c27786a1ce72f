#include "servers/audio_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/effects/audio_effect_amplify.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Writes a constant into one channel of one bus at every step.
struct ConstantSource {
    AudioServer *server = nullptr;
    int bus = 0;
    float value = 0.5f;
    int calls = 0;

    static void mix(void *p_self) {
        ConstantSource *self = static_cast<ConstantSource *>(p_self);
        self->calls++;
        AudioFrame *frames = self->server->thread_get_channel_mix_buffer(self->bus, 0);
        for (uint32_t i = 0; i < self->server->get_mix_buffer_frames(); i++) {
            frames[i] += AudioFrame(self->value, self->value);
        }
    }
};

class SignalCounter : public Object {
    VXCLASS(SignalCounter, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("changed", &SignalCounter::changed); }

public:
    int count = 0;
    void changed() { count++; }
};

class AudioServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioServer>();
        ClassDB::register_class<SignalCounter>();
        ClassDB::register_class<AudioEffectAmplify>();
    }

    AudioTestRig rig;
    AudioServer *server = rig.server;

    std::vector<std::string> bus_names() const {
        std::vector<std::string> names;
        for (int i = 0; i < server->get_bus_count(); i++) {
            names.push_back(server->get_bus_name(i).utf8().get_data());
        }
        return names;
    }
    Object *count_signals(SignalCounter *p_counter) {
        EXPECT_EQ(server->connect("bus_layout_changed", p_counter, "changed"), OK);
        return p_counter;
    }
};

TEST_F(AudioServerTest, InitCreatesTheMasterAndStartsTheDriver) {
    EXPECT_EQ(bus_names(), std::vector<std::string>{"Master"});
    EXPECT_EQ(server->get_bus(0)->channels.size(), 1);
    EXPECT_EQ(server->get_mix_buffer_frames(), 1024u);
    EXPECT_TRUE(rig.driver.started);
    EXPECT_EQ(server->get_mix_rate(), 44100.0f);
    EXPECT_EQ(AudioServer::get_singleton(), server);
}

TEST_F(AudioServerTest, ASecondServerDoesNotTakeOverTheSingleton) {
    ReportCounter reports;
    AudioServer *second = memnew(AudioServer);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(AudioServer::get_singleton(), server);
    memdelete(second);
    EXPECT_EQ(AudioServer::get_singleton(), server);
}

TEST_F(AudioServerTest, SilenceWithoutWriters) {
    const std::vector<int32_t> out = rig.driver.mix(1024);
    EXPECT_EQ(out, std::vector<int32_t>(2048, 0));
    EXPECT_EQ(server->get_bus(0)->channels[0].peak_volume, AudioFrame(-200, -200));
    EXPECT_FALSE(server->get_bus(0)->channels[0].active);
}

TEST_F(AudioServerTest, StepsAreMixedWhenThePreviousOneIsUsedUp) {
    ConstantSource source{server, 0, 0.5f};
    server->add_mix_callback(ConstantSource::mix, &source);
    server->add_mix_callback(ConstantSource::mix, &source); // held once

    std::vector<int32_t> out = rig.driver.mix(512);
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(server->get_mixed_frames(), 1024u);
    EXPECT_EQ(out[0], 524287 * 2048);
    EXPECT_EQ(out[1023], 524287 * 2048);
    const AudioFrame peak = server->get_bus(0)->channels[0].peak_volume;
    EXPECT_NEAR(peak.l, -6.0206f, 1e-3);
    EXPECT_NEAR(peak.r, -6.0206f, 1e-3);

    (void)rig.driver.mix(512);
    EXPECT_EQ(source.calls, 1); // the second half of the same step
    (void)rig.driver.mix(512);
    EXPECT_EQ(source.calls, 2);
    (void)rig.driver.mix(1536);
    EXPECT_EQ(source.calls, 3); // 512 left of step 2, then one more step with 512 to spare
    EXPECT_EQ(server->get_mixed_frames(), 3072u);

    server->remove_mix_callback(ConstantSource::mix, &source);
    server->remove_mix_callback(ConstantSource::mix, nullptr); // never added
    (void)rig.driver.mix(1024);
    EXPECT_EQ(source.calls, 3);
}

TEST_F(AudioServerTest, SamplesClampToTwentyBitsShiftedLeft) {
    const float values[] = {1.0f, 1.5f, -1.0f, -3.0f, 0.25f};
    const int32_t expected[] = {2147481600, 2147481600, -2147481600, -2147481600, 262143 * 2048};
    for (int i = 0; i < 5; i++) {
        ConstantSource source{server, 0, values[i]};
        server->add_mix_callback(ConstantSource::mix, &source);
        const std::vector<int32_t> out = rig.driver.mix(1024);
        server->remove_mix_callback(ConstantSource::mix, &source);
        EXPECT_EQ(out[0], expected[i]) << values[i];
        EXPECT_EQ(out[2047], expected[i]) << values[i];
    }
}

TEST_F(AudioServerTest, SendsSoloAndMute) {
    server->set_bus_count(4); // Master, New Bus, New Bus 2, New Bus 3
    AudioServer::Bus *b1 = server->get_bus_for_edit(1);
    AudioServer::Bus *b2 = server->get_bus_for_edit(2);
    AudioServer::Bus *b3 = server->get_bus_for_edit(3);
    b2->send = "New Bus";   // into bus 1, which sends to the master
    b3->send = "New Bus 3"; // itself: the master
    ConstantSource into2{server, 2, 0.25f};
    ConstantSource into3{server, 3, 0.125f};
    server->add_mix_callback(ConstantSource::mix, &into2);
    server->add_mix_callback(ConstantSource::mix, &into3);

    std::vector<int32_t> out = rig.driver.mix(1024);
    EXPECT_EQ(out[0], int32_t(0.375f * 1048575.0) * 2048);
    EXPECT_TRUE(server->get_bus(1)->channels[0].active);

    b2->solo = true;
    b1->mute = true; // no effect while a bus is soloed
    out = rig.driver.mix(1024);
    EXPECT_EQ(out[0], int32_t(0.25f * 1048575.0) * 2048);
    EXPECT_LT(server->get_bus(3)->channels[0].peak_volume.l, -190.0f);

    b2->solo = false;
    out = rig.driver.mix(1024);
    EXPECT_EQ(out[0], int32_t(0.125f * 1048575.0) * 2048); // bus 1 muted: bus 2's audio stops there
    EXPECT_TRUE(server->get_bus(1)->channels[0].active);

    b1->mute = false;
    b3->volume_db = -80;
    out = rig.driver.mix(1024);
    const float gain = expf(-80 * 0.115129255f);
    EXPECT_EQ(out[0], int32_t((0.25f + 0.125f * gain) * 1048575.0) * 2048);
}

TEST_F(AudioServerTest, SilentChannelsRetireAfterTheDisableTime) {
    server->set_bus_count(2);
    ConstantSource source{server, 1, 0.5f};
    server->add_mix_callback(ConstantSource::mix, &source);
    (void)rig.driver.mix(1024);
    server->remove_mix_callback(ConstantSource::mix, &source);
    // The master was last written (by the send) at mixed_frames 0: 88200 frames later it goes.
    int steps = 0;
    while (server->get_bus(1)->channels[0].active && steps < 200) {
        (void)rig.driver.mix(1024);
        steps++;
    }
    EXPECT_EQ(steps, 87);
}

TEST_F(AudioServerTest, ChangingTheSpeakerModeRebuildsTheChannels) {
    rig.driver.speaker_mode = AudioDriver::SPEAKER_SURROUND_51;
    ConstantSource source{server, 0, 0.5f};
    server->add_mix_callback(ConstantSource::mix, &source);
    const std::vector<int32_t> out = rig.driver.mix(4);
    EXPECT_EQ(server->get_bus(0)->channels.size(), 3);
    EXPECT_EQ(out, (std::vector<int32_t>{524287 * 2048, 524287 * 2048, 0, 0, 0, 0, 524287 * 2048, 524287 * 2048, 0,
                                         0, 0, 0, 524287 * 2048, 524287 * 2048, 0, 0, 0, 0, 524287 * 2048,
                                         524287 * 2048, 0, 0, 0, 0}));
    server->remove_mix_callback(ConstantSource::mix, &source);
}

TEST_F(AudioServerTest, BusCountAndNames) {
    SignalCounter *counter = memnew(SignalCounter);
    count_signals(counter);
    server->set_bus_count(3);
    EXPECT_EQ(bus_names(), (std::vector<std::string>{"Master", "New Bus", "New Bus 2"}));
    EXPECT_EQ(String(server->get_bus(1)->send), "Master");
    EXPECT_EQ(counter->count, 1);
    server->set_bus_count(1);
    server->set_bus_count(1);
    EXPECT_EQ(counter->count, 3);
    EXPECT_EQ(server->get_bus_index("New Bus"), -1);

    ReportCounter reports;
    server->set_bus_count(0);
    server->set_bus_count(256);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(counter->count, 3);
    server->set_bus_count(255);
    EXPECT_EQ(server->get_bus_count(), 255);
    server->set_bus_count(2);

    server->add_bus(-1);
    EXPECT_EQ(bus_names(), (std::vector<std::string>{"Master", "New Bus", "New Bus 2"}));
    EXPECT_EQ(String(server->get_bus(2)->send), "");
    server->add_bus(0); // at index 1 once there are two buses
    EXPECT_EQ(server->get_bus_name(1), "New Bus 3");
    server->add_bus(-7); // appended: refused positions create nothing out of place
    EXPECT_EQ(server->get_bus_count(), 5);

    server->set_bus_name(2, "New Bus 2");
    EXPECT_EQ(server->get_bus_name(2), "New Bus 2 2"); // "New Bus 2" is taken by bus 3
    server->set_bus_name(0, "Main");
    EXPECT_EQ(server->get_bus_name(0), "Master");
    server->remove_bus(0);
    EXPECT_EQ(server->get_bus_count(), 5);
    server->remove_bus(1);
    EXPECT_EQ(bus_names(), (std::vector<std::string>{"Master", "New Bus 2 2", "New Bus 2", "New Bus 4"}));
    memdelete(counter);
}

TEST_F(AudioServerTest, MovingBuses) {
    server->set_bus_count(4);
    server->set_bus_name(1, "A");
    server->set_bus_name(2, "B");
    server->set_bus_name(3, "C");
    struct Case {
        int bus, to;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, 3, {"Master", "B", "A", "C"}},
        {1, 4, {"Master", "B", "C", "A"}},
        {3, 1, {"Master", "C", "A", "B"}},
        {2, 2, {"Master", "A", "B", "C"}},
    };
    for (const Case &c : cases) {
        server->set_bus_count(1);
        server->set_bus_count(4);
        server->set_bus_name(1, "A");
        server->set_bus_name(2, "B");
        server->set_bus_name(3, "C");
        server->move_bus(c.bus, c.to);
        EXPECT_EQ(bus_names(), c.expected) << c.bus << " to " << c.to;
    }
    ReportCounter reports;
    server->move_bus(0, 1);
    server->move_bus(1, 0);
    EXPECT_EQ(reports.count(), 2);

    server->set_bus_name(1, "Foo 2");
    server->set_bus_name(2, "Foo");
    server->set_bus_name(1, "Foo");
    EXPECT_EQ(server->get_bus_name(1), "Foo 3");
}

TEST_F(AudioServerTest, RateScaleAndAudioData) {
    ReportCounter reports;
    server->set_global_rate_scale(0);
    server->set_global_rate_scale(-1);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(server->get_global_rate_scale(), 1.0f);
    server->set_global_rate_scale(0.25f);
    EXPECT_EQ(server->get_global_rate_scale(), 0.25f);
    server->set_global_rate_scale(1);

    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t *block = static_cast<uint8_t *>(server->audio_data_alloc(16, bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[15], 16);
    server->audio_data_free(block);
    EXPECT_EQ(reports.count(), 2);
    server->audio_data_free(block);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().error, "Method failed.");
}

TEST(AudioDriverDummy, PeriodIsTheNearestPowerOfTwoAndNeverZero) {
    EXPECT_EQ(AudioDriverDummy::period_frames_for(15, 44100), 512u);
    EXPECT_EQ(AudioDriverDummy::period_frames_for(30, 48000), 1024u);
    EXPECT_EQ(AudioDriverDummy::period_frames_for(15, 22050), 256u);
    EXPECT_EQ(AudioDriverDummy::period_frames_for(768, 1000), 1024u);
    EXPECT_EQ(AudioDriverDummy::period_frames_for(3, 1000), 4u); // 3: a tie goes up
    // settings that would give a period of 0 frames and a busy thread
    EXPECT_EQ(AudioDriverDummy::period_frames_for(1, 500), 1u);
    EXPECT_EQ(AudioDriverDummy::period_frames_for(-15, 44100), 1u);
    EXPECT_EQ(AudioDriverDummy::period_frames_for(0, 44100), 1u);
}

TEST(AudioDriverDummy, DeviceQueriesAnswerTheDefault) {
    AudioDriverDummy driver;
    EXPECT_STREQ(driver.get_name(), "Dummy");
    EXPECT_EQ(driver.get_device(), "Default");
    EXPECT_EQ(driver.capture_get_device(), "Default");
    EXPECT_EQ(driver.get_device_list().size(), 1);
    EXPECT_EQ(driver.capture_start(), FAILED);
    EXPECT_EQ(driver.get_latency(), 0.0f);
}

} // namespace

TEST_F(AudioServerTest, ScriptInterface) {
    // Defaults of the bound arguments: add_bus appends, add_bus_effect appends, channel 0.
    server->call("add_bus");
    EXPECT_EQ(int(server->get("bus_count")), 2);
    Ref<AudioEffectAmplify> effect;
    effect.instance();
    server->call("add_bus_effect", 1, Variant(effect.ptr()));
    server->call("add_bus_effect", 1, Variant(effect.ptr()));
    EXPECT_EQ(server->get_bus_effect_count(1), 2);
    EXPECT_EQ(server->call("get_bus_effect_instance", 1, 1).operator Object *(),
              server->get_bus_effect_instance(1, 1, 0).ptr());
    EXPECT_EQ(int(server->call("get_bus_index", StringName("Master"))), 0);
    EXPECT_EQ(int(server->call("get_bus_index", StringName("Nowhere"))), -1);

    server->set("bus_count", 3);
    EXPECT_EQ(server->get_bus_count(), 3);
    server->set("global_rate_scale", 2.0f);
    EXPECT_EQ(server->get_global_rate_scale(), 2.0f);
    EXPECT_EQ(String(server->get("device")), "Default");
    EXPECT_EQ(String(server->get("capture_device")), "Default");
    EXPECT_EQ(String(ClassDB::get_property_default("AudioServer", "capture_device")), "Default");

    const char *modes[] = {"SPEAKER_MODE_STEREO", "SPEAKER_SURROUND_31", "SPEAKER_SURROUND_51", "SPEAKER_SURROUND_71"};
    for (int i = 0; i < 4; i++) {
        bool found = false;
        EXPECT_EQ(ClassDB::get_integer_constant("AudioServer", modes[i], &found), i);
        EXPECT_TRUE(found) << modes[i];
    }
    EXPECT_EQ(int(server->call("get_speaker_mode")), 0);
    MethodBind *speaker_mode = ClassDB::get_method("AudioServer", "get_speaker_mode");
    ASSERT_NE(speaker_mode, nullptr);
    const PropertyInfo result = speaker_mode->get_return_info();
    EXPECT_EQ(result.type, Variant::INT);
    EXPECT_EQ(String(result.class_name), "AudioServer.SpeakerMode");
    EXPECT_EQ(result.usage, uint32_t(0x40007));
}
