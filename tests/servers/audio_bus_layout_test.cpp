// Bus layouts (the resource's key grammar, snapshots and applying them) and the per-bus
// properties and effect slots of the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "servers/audio_server.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

class NullEffectInstance : public AudioEffectInstance {
    VXCLASS(NullEffectInstance, AudioEffectInstance);

public:
    void process(const AudioFrame *p_src, AudioFrame *p_dst, int p_count) override {
        for (int i = 0; i < p_count; i++) {
            p_dst[i] = p_src[i];
        }
    }
};

class NullEffect : public AudioEffect {
    VXCLASS(NullEffect, AudioEffect);

public:
    Ref<AudioEffectInstance> instance() override {
        Ref<NullEffectInstance> made;
        made.instance();
        return made;
    }
};

Ref<NullEffect> new_effect() {
    Ref<NullEffect> effect;
    effect.instance();
    return effect;
}

class AudioBusLayoutTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<AudioServer>();
        ClassDB::register_class<AudioBusLayout>();
        ClassDB::register_virtual_class<AudioEffect>();
        ClassDB::register_virtual_class<AudioEffectInstance>();
        ClassDB::register_class<NullEffect>();
        ClassDB::register_class<NullEffectInstance>();
    }

    Ref<AudioBusLayout> new_layout() {
        Ref<AudioBusLayout> layout;
        layout.instance();
        return layout;
    }

    // The instances of every slot of bus p_bus, channel 0, held so that a rebuild cannot reuse
    // their addresses.
    std::vector<Ref<AudioEffectInstance>> instances(AudioServer *p_server, int p_bus) {
        std::vector<Ref<AudioEffectInstance>> out;
        for (int j = 0; j < p_server->get_bus_effect_count(p_bus); j++) {
            out.push_back(p_server->get_bus_effect_instance(p_bus, j));
        }
        return out;
    }
};

std::vector<std::string> own_keys(const Ref<AudioBusLayout> &p_layout, std::vector<uint32_t> *r_usages) {
    List<PropertyInfo> list;
    p_layout->get_property_list(&list);
    std::vector<std::string> keys;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        const String name = E->get().name;
        if (name.begins_with("bus/")) {
            keys.push_back(name.utf8().get_data());
            r_usages->push_back(E->get().usage);
        }
    }
    return keys;
}

TEST_F(AudioBusLayoutTest, NewLayoutListsTheMasterKeysOnly) {
    Ref<AudioBusLayout> layout = new_layout();
    std::vector<uint32_t> usages;
    EXPECT_EQ(own_keys(layout, &usages), (std::vector<std::string>{"bus/0/name", "bus/0/solo", "bus/0/mute",
                                                                   "bus/0/bypass_fx", "bus/0/volume_db", "bus/0/send"}));
    for (uint32_t usage : usages) {
        EXPECT_EQ(usage, 0x100005u);
    }
    EXPECT_EQ(String(layout->get("bus/0/name")), "Master");

    layout->set("bus/0/effect/1/effect", Variant(new_effect().ptr()));
    layout->set("bus/0/effect/1/enabled", true);
    usages.clear();
    const std::vector<std::string> keys = own_keys(layout, &usages);
    ASSERT_EQ(keys.size(), 10u);
    EXPECT_EQ(keys[6], "bus/0/effect/0/effect");
    EXPECT_EQ(keys[7], "bus/0/effect/0/enabled");
    EXPECT_EQ(keys[9], "bus/0/effect/1/enabled");
}

TEST_F(AudioBusLayoutTest, SettingKeysGrowsTheListsEvenWhenTheWordIsRefused) {
    Ref<AudioBusLayout> layout = new_layout();
    bool valid = false;
    layout->set("bus/3/mute", true, &valid);
    EXPECT_TRUE(valid);
    ASSERT_EQ(layout->get_bus_count(), 4);
    EXPECT_TRUE(bool(layout->get("bus/3/mute")));
    for (int i = 1; i < 3; i++) {
        const String prefix = "bus/" + itos(i);
        EXPECT_EQ(String(layout->get(prefix + "/name")), "");
        EXPECT_EQ(float(layout->get(prefix + "/volume_db")), 0.0f);
        EXPECT_FALSE(bool(layout->get(prefix + "/mute")));
    }

    Ref<AudioBusLayout> other = new_layout();
    other->set("bus/2/loudness", 3, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(other->get_bus_count(), 3);

    // A non-effect object leaves the slot empty; the slot still exists.
    ReportCounter reports;
    Ref<AudioBusLayout> slot = new_layout();
    slot->set("bus/0/effect/2/effect", Variant(new_layout().ptr()), &valid);
    EXPECT_TRUE(valid);
    bool got = false;
    const Variant empty = slot->get("bus/0/effect/2/effect", &got);
    EXPECT_TRUE(got);
    EXPECT_EQ(empty.get_type(), Variant::OBJECT);
    EXPECT_EQ(empty.operator Object *(), nullptr);
    EXPECT_EQ(reports.count(), 0);
    slot->set("bus/0/effect/2/colour", 1, &valid);
    EXPECT_FALSE(valid);
}

TEST_F(AudioBusLayoutTest, KeysOutsideTheGrammarAreRefused) {
    Ref<AudioBusLayout> layout = new_layout();
    struct Case {
        const char *key;
    };
    const Case cases[] = {{"bus/-1/mute"}, {"buses/0/mute"}, {"bus/0/effect/-2/enabled"}, {"name"}};
    for (const Case &c : cases) {
        bool valid = true;
        layout->set(c.key, true, &valid);
        EXPECT_FALSE(valid) << c.key;
        layout->get(c.key, &valid);
        EXPECT_FALSE(valid) << c.key;
    }
    // Reads never grow the lists.
    bool valid = true;
    layout->get("bus/5/mute", &valid);
    EXPECT_FALSE(valid);
    layout->get("bus/0/effect/0/enabled", &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(layout->get_bus_count(), 1);

    // An index the list must not grow to is refused, with a report, and leaves the layout alone.
    ReportCounter reports;
    layout->set("bus/2000000000/mute", true, &valid);
    EXPECT_FALSE(valid);
    layout->set("bus/0/effect/2000000000/enabled", true, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(layout->get_bus_count(), 1);
    layout->get("bus/0/effect/0/enabled", &valid);
    EXPECT_FALSE(valid);
}

TEST_F(AudioBusLayoutTest, ApplyingALayoutReplacesTheBuses) {
    AudioTestRig rig;
    AudioServer *server = rig.server;
    Ref<NullEffect> first = new_effect();
    Ref<NullEffect> second = new_effect();

    Ref<AudioBusLayout> layout = new_layout();
    layout->set("bus/0/name", "Main");
    layout->set("bus/0/send", "Elsewhere");
    layout->set("bus/0/volume_db", -3.5);
    layout->set("bus/1/name", "Music");
    layout->set("bus/1/send", "Nowhere");
    layout->set("bus/1/solo", true);
    layout->set("bus/1/bypass_fx", true);
    layout->set("bus/1/effect/0/effect", Variant(first.ptr()));
    layout->set("bus/1/effect/0/enabled", false);
    layout->set("bus/1/effect/1/effect", Variant());
    layout->set("bus/1/effect/1/enabled", true);
    layout->set("bus/1/effect/2/effect", Variant(second.ptr()));
    layout->set("bus/1/effect/2/enabled", true);
    layout->set("bus/2/name", "Music");
    layout->set("bus/2/mute", true);

    ReportCounter reports;
    server->set_bus_layout(layout);
    EXPECT_EQ(reports.count(), 0);
    ASSERT_EQ(server->get_bus_count(), 3);
    EXPECT_EQ(server->get_bus_name(0), "Master");
    EXPECT_EQ(String(server->get_bus_send(0)), "");
    EXPECT_EQ(server->get_bus_volume_db(0), -3.5f);
    EXPECT_EQ(server->get_bus_name(1), "Music");
    EXPECT_EQ(String(server->get_bus_send(1)), "Nowhere");
    EXPECT_TRUE(server->is_bus_solo(1));
    EXPECT_TRUE(server->is_bus_bypassing_effects(1));
    EXPECT_FALSE(server->is_bus_mute(1));
    EXPECT_TRUE(server->is_bus_mute(2));

    // The empty slot is dropped; the others keep their order, flags and shared effects.
    ASSERT_EQ(server->get_bus_effect_count(1), 2);
    EXPECT_EQ(server->get_bus_effect(1, 0).ptr(), first.ptr());
    EXPECT_FALSE(server->is_bus_effect_enabled(1, 0));
    EXPECT_EQ(server->get_bus_effect(1, 1).ptr(), second.ptr());
    EXPECT_TRUE(server->is_bus_effect_enabled(1, 1));
    EXPECT_NE(server->get_bus_effect_instance(1, 1).ptr(), nullptr);
    EXPECT_EQ(server->get_bus_channels(1), 1);
    EXPECT_EQ(server->get_bus(2)->channels[0].buffer.size(), 1024u);

    // Of two buses with one name, the later one receives the sends by that name.
    (void)rig.driver.mix(1);
    EXPECT_EQ(server->thread_bus_index_by_name("Music"), 2);
}

TEST_F(AudioBusLayoutTest, ANullLayoutIsRefused) {
    AudioTestRig rig;
    AudioServer *server = rig.server;
    server->add_bus();
    ReportCounter reports;
    server->set_bus_layout(Ref<AudioBusLayout>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0),
              "Condition \"p_bus_layout.is_null() || p_bus_layout->buses.size() == 0\" is true.");
    EXPECT_EQ(server->get_bus_count(), 2);
}

TEST_F(AudioBusLayoutTest, SnapshotThenApplyKeepsTheBusesWithFreshInstances) {
    AudioTestRig rig;
    AudioServer *server = rig.server;
    server->set_bus_count(3);
    server->set_bus_name(1, "Fx");
    server->set_bus_volume_db(1, -6.0f);
    server->set_bus_send(2, "Fx");
    server->set_bus_mute(2, true);
    server->set_bus_solo(1, true);
    server->set_bus_bypass_effects(2, true);
    server->set_bus_volume_db(0, 2.0f);
    Ref<NullEffect> shared = new_effect();
    server->add_bus_effect(1, shared);
    server->add_bus_effect(1, new_effect());
    server->set_bus_effect_enabled(1, 1, false);
    server->add_bus_effect(2, shared);
    const std::vector<Ref<AudioEffectInstance>> before = instances(server, 1);

    Ref<AudioBusLayout> snapshot = server->generate_bus_layout();
    ASSERT_EQ(snapshot->get_bus_count(), 3);
    EXPECT_EQ(String(snapshot->get("bus/2/send")), "Fx");
    EXPECT_EQ(Object::cast_to<Object>(snapshot->get("bus/2/effect/0/effect").operator Object *()), shared.ptr());

    server->set_bus_layout(snapshot);
    ASSERT_EQ(server->get_bus_count(), 3);
    EXPECT_EQ(server->get_bus_name(1), "Fx");
    EXPECT_EQ(server->get_bus_volume_db(1), -6.0f);
    EXPECT_EQ(server->get_bus_volume_db(0), 2.0f);
    EXPECT_TRUE(server->is_bus_solo(1));
    EXPECT_EQ(String(server->get_bus_send(2)), "Fx");
    EXPECT_TRUE(server->is_bus_mute(2));
    EXPECT_TRUE(server->is_bus_bypassing_effects(2));
    ASSERT_EQ(server->get_bus_effect_count(1), 2);
    EXPECT_EQ(server->get_bus_effect(1, 0).ptr(), shared.ptr());
    EXPECT_FALSE(server->is_bus_effect_enabled(1, 1));
    EXPECT_EQ(server->get_bus_effect(2, 0).ptr(), shared.ptr());
    const std::vector<Ref<AudioEffectInstance>> after = instances(server, 1);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0].ptr(), before[0].ptr());
    EXPECT_NE(after[1].ptr(), before[1].ptr());

    // Later edits of the server do not reach the snapshot.
    server->set_bus_volume_db(1, 4.0f);
    EXPECT_EQ(float(snapshot->get("bus/1/volume_db")), -6.0f);
}

TEST_F(AudioBusLayoutTest, EffectSlotsInsertRemoveSwapAndRebuild) {
    AudioTestRig rig;
    AudioServer *server = rig.server;
    Ref<NullEffect> a = new_effect();
    Ref<NullEffect> b = new_effect();
    struct Case {
        int position;
        int expected_index; // where the new effect lands among a, b
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-5, 2}};
    for (const Case &c : cases) {
        while (server->get_bus_effect_count(0) > 0) {
            server->remove_bus_effect(0, 0);
        }
        server->add_bus_effect(0, a);
        server->add_bus_effect(0, b);
        Ref<NullEffect> added = new_effect();
        server->add_bus_effect(0, added, c.position);
        ASSERT_EQ(server->get_bus_effect_count(0), 3) << c.position;
        EXPECT_EQ(server->get_bus_effect(0, c.expected_index).ptr(), added.ptr()) << c.position;
        EXPECT_TRUE(server->is_bus_effect_enabled(0, c.expected_index));
    }

    // Only the null-effect condition, though the bus does not exist either.
    ReportCounter reports;
    server->add_bus_effect(9, Ref<AudioEffect>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_effect.is_null()\" is true.");

    // Enabling keeps the instances; a failed removal still rebuilds them; a swap moves the flags.
    std::vector<Ref<AudioEffectInstance>> held = instances(server, 0);
    server->set_bus_effect_enabled(0, 0, false);
    const std::vector<Ref<AudioEffectInstance>> kept = instances(server, 0);
    for (size_t i = 0; i < kept.size(); i++) {
        EXPECT_EQ(kept[i].ptr(), held[i].ptr());
    }
    reports.clear();
    server->remove_bus_effect(0, 7);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(server->get_bus_effect_count(0), 3);
    std::vector<Ref<AudioEffectInstance>> rebuilt = instances(server, 0);
    for (size_t i = 0; i < rebuilt.size(); i++) {
        EXPECT_NE(rebuilt[i].ptr(), held[i].ptr());
    }
    Ref<AudioEffect> last = server->get_bus_effect(0, 2);
    server->swap_bus_effects(0, 0, 2);
    EXPECT_EQ(server->get_bus_effect(0, 0).ptr(), last.ptr());
    EXPECT_TRUE(server->is_bus_effect_enabled(0, 0));
    EXPECT_FALSE(server->is_bus_effect_enabled(0, 2));

    reports.clear();
    EXPECT_EQ(server->get_bus_peak_volume_left_db(0, 1), 0.0f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_channel = 1 is out of bounds (buses[p_bus]->channels.size() = 1).");
    EXPECT_EQ(server->get_bus_channels(0), 1);
    server->set_bus_send(0, "No Such Bus");
    EXPECT_EQ(String(server->get_bus_send(0)), "No Such Bus");
}

} // namespace
