/*
 * Checks what register_server_types leaves in place: which classes can be made by name and with
 * what defaults, which physics engines the project settings offer, and how settings select the 2D
 * threading wrapper and the 3D broad phase. Each test runs between registration and unregistration
 * over fresh project settings, since both the engine lists and the server callbacks work through
 * those settings. The class checks are driven by tables of names and expected values. A server
 * made in a test is freed in that test, and while a 2D server from the callback lives it is the
 * one the singleton returns.
 */
#include "servers/register_server_types.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "servers/audio/audio_effect.h"
#include "servers/audio/audio_stream.h"
#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Gives each test new project settings with the server types registered over them.
class RegisterServerTypesTest : public ::testing::Test {
protected:
    ProjectSettings *settings = nullptr;

    void SetUp() override {
        // The settings come first because registration adds the physics engine entries to them,
        // and the tests read those back.
        settings = memnew(ProjectSettings);
        register_server_types();
    }
    void TearDown() override {
        // The reverse of SetUp: the types are unregistered while the settings still exist.
        unregister_server_types();
        memdelete(settings);
    }

    // Returns the hint string of a setting, which for the engine settings is the comma-separated
    // list of choices. The hint belongs to the property's description and not to its value, so the
    // property list has to be searched by name.
    String hint_of(const String &p_setting) const {
        List<PropertyInfo> list;
        settings->get_property_list(&list);
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name == p_setting) {
                return E->get().hint_string;
            }
        }
        // No expected hint has this text, so an absent setting fails the comparison with a
        // readable value.
        return "<missing>";
    }
};

// A factory of the kind register_server takes. It makes the bare server without the threading
// wrapper, so the type of a new server tells which factory made it. The caller frees the result.
Physics2DServer *other_2d_server() {
    return memnew(Physics2DServerSW);
}

TEST_F(RegisterServerTypesTest, ClassesAreCreatableOrVirtualAsRegistered) {
    // Pairs each class with whether it can be made by name. The false rows are classes known to
    // the database that cannot be made that way, such as abstract bases and the instance and
    // playback classes.
    const struct {
        const char *name;
        bool creatable;
    } cases[] = {
        {"AudioServer", true},
        {"ARVRServer", true},
        {"CameraServer", true},
        {"ARVRPositionalTracker", true},
        {"CameraFeed", true},
        {"AudioStreamMicrophone", true},
        {"AudioStreamRandomPitch", true},
        {"PhysicsShapeQueryParameters", true},
        {"Physics2DTestMotionResult", true},
        {"VisualServer", false},
        {"ARVRInterface", false},
        {"AudioEffect", false},
        {"AudioBusLayout", true},
        {"AudioEffectAmplify", true},
        {"AudioEffectAmplifyInstance", false},
        {"AudioEffectPanner", true},
        {"AudioEffectStereoEnhance", true},
        {"AudioEffectDistortion", true},
        {"AudioEffectFilter", true},
        {"AudioEffectLowPassFilter", true},
        {"AudioEffectHighPassFilter", true},
        {"AudioEffectBandPassFilter", true},
        {"AudioEffectNotchFilter", true},
        {"AudioEffectBandLimitFilter", true},
        {"AudioEffectLowShelfFilter", true},
        {"AudioEffectHighShelfFilter", true},
        {"AudioEffectEQ", true},
        {"AudioEffectEQ6", true},
        {"AudioEffectEQ10", true},
        {"AudioEffectEQ21", true},
        {"AudioEffectCompressor", true},
        {"AudioEffectLimiter", true},
        {"AudioEffectInstance", false},
        {"AudioEffectFilterInstance", false},
        {"AudioEffectEQInstance", false},
        {"AudioEffectCompressorInstance", false},
        {"AudioEffectDelay", true},
        {"AudioEffectChorus", true},
        {"AudioEffectPhaser", true},
        {"AudioEffectPitchShift", true},
        {"AudioEffectReverb", true},
        {"AudioEffectSpectrumAnalyzer", true},
        {"AudioEffectSpectrumAnalyzerInstance", false},
        {"AudioEffectReverbInstance", false},
        {"AudioEffectRecord", true},
        {"AudioEffectCapture", true},
        {"AudioEffectCaptureInstance", false},
        {"AudioStreamGenerator", true},
        {"AudioStreamGeneratorPlayback", false},
        {"AudioStreamPlaybackResampled", false},
        {"AudioStreamPlaybackMicrophone", false},
        {"AudioStreamPlaybackRandomPitch", false},
        {"PhysicsDirectBodyState", false},
        {"Physics2DDirectSpaceState", false},
    };
    for (const auto &c : cases) {
        // Existence is checked on its own because a class that was never registered could not be
        // made either, and a false row would then pass for the wrong reason.
        EXPECT_TRUE(ClassDB::class_exists(c.name)) << c.name;
        EXPECT_EQ(ClassDB::can_instance(c.name), c.creatable) << c.name;
    }
    // Made by name, with their defaults.
    Object *random = ClassDB::instance("AudioStreamRandomPitch");
    // Fatal, since the reference below is built from this object and then read.
    ASSERT_NE(random, nullptr);
    // ClassDB returns a bare object pointer; the Ref takes it over and frees the object when the
    // test ends.
    Ref<AudioStreamRandomPitch> random_ref(Object::cast_to<AudioStreamRandomPitch>(random));
    EXPECT_FLOAT_EQ(float(random_ref->get("random_pitch")), 1.1f);
    // The conversion operator is named because Variant converts to many types and the comparison
    // needs the object pointer.
    EXPECT_EQ(random_ref->get("audio_stream").operator Object *(), nullptr);
    Object *query = ClassDB::instance("Physics2DShapeQueryParameters");
    ASSERT_NE(query, nullptr);
    // Held as a plain Reference because the checks below need only property access by name.
    Ref<Reference> query_ref(Object::cast_to<Reference>(query));
    EXPECT_EQ(int64_t(query_ref->get("collision_layer")), 2147483647);
    EXPECT_EQ(bool(query_ref->get("collide_with_areas")), false);
}

// Each effect class makes instances of its own instance class; effects are resources, instances
// are references only.
TEST_F(RegisterServerTypesTest, EffectClassesAndTheirInstances) {
    // Pairs each effect with the class of the instances it makes. The seven filter variants share
    // the base filter's instance class and the three sized equalizers share the equalizer's, while
    // the limiter has one of its own.
    const struct {
        const char *effect;
        const char *instance;
    } cases[] = {
        {"AudioEffectAmplify", "AudioEffectAmplifyInstance"},
        {"AudioEffectPanner", "AudioEffectPannerInstance"},
        {"AudioEffectStereoEnhance", "AudioEffectStereoEnhanceInstance"},
        {"AudioEffectDistortion", "AudioEffectDistortionInstance"},
        {"AudioEffectFilter", "AudioEffectFilterInstance"},
        {"AudioEffectLowPassFilter", "AudioEffectFilterInstance"},
        {"AudioEffectHighPassFilter", "AudioEffectFilterInstance"},
        {"AudioEffectBandPassFilter", "AudioEffectFilterInstance"},
        {"AudioEffectNotchFilter", "AudioEffectFilterInstance"},
        {"AudioEffectBandLimitFilter", "AudioEffectFilterInstance"},
        {"AudioEffectLowShelfFilter", "AudioEffectFilterInstance"},
        {"AudioEffectHighShelfFilter", "AudioEffectFilterInstance"},
        {"AudioEffectEQ", "AudioEffectEQInstance"},
        {"AudioEffectEQ6", "AudioEffectEQInstance"},
        {"AudioEffectEQ10", "AudioEffectEQInstance"},
        {"AudioEffectEQ21", "AudioEffectEQInstance"},
        {"AudioEffectCompressor", "AudioEffectCompressorInstance"},
        {"AudioEffectLimiter", "AudioEffectLimiterInstance"},
    };
    for (const auto &c : cases) {
        // The cast gives null if the class is not an effect, which the next check catches before
        // the effect is used.
        Ref<AudioEffect> effect(Object::cast_to<AudioEffect>(ClassDB::instance(c.effect)));
        ASSERT_TRUE(effect.is_valid()) << c.effect;
        EXPECT_TRUE(effect->is_class("AudioEffect")) << c.effect;
        EXPECT_TRUE(effect->is_class("Resource")) << c.effect;
        // Two instances are taken from one effect to show that each call makes a new object, not a
        // shared one.
        Ref<AudioEffectInstance> first = effect->instance();
        Ref<AudioEffectInstance> second = effect->instance();
        ASSERT_TRUE(first.is_valid()) << c.effect;
        EXPECT_NE(first.ptr(), second.ptr()) << c.effect;
        // This compares the exact class name, whereas the is_class checks below also accept base
        // classes. Together they fix the concrete type and its ancestry.
        EXPECT_EQ(first->get_class(), c.instance);
        EXPECT_FALSE(first->is_class("AudioEffect")) << c.instance;
        EXPECT_FALSE(first->is_class("Resource")) << c.instance;
        EXPECT_TRUE(first->is_class("Reference")) << c.instance;
        EXPECT_FALSE(first->process_silence()) << c.instance;
    }
}

TEST_F(RegisterServerTypesTest, EngineSettingsListTheServersNewestFirst) {
    // The value is the placeholder and not an engine's name, so the choice is left to whichever
    // engine is the default when the server is made.
    EXPECT_EQ(String(GLOBAL_GET("physics/2d/physics_engine")), "DEFAULT");
    EXPECT_EQ(hint_of("physics/2d/physics_engine"), "DEFAULT,VexelPhysics");
    EXPECT_EQ(hint_of("physics/3d/physics_engine"), "DEFAULT,VexelPhysics");

    // Registering updates the hint at once, and the new engine is listed directly after DEFAULT.
    Physics2DServerManager::register_server("Other", other_2d_server);
    EXPECT_EQ(hint_of("physics/2d/physics_engine"), "DEFAULT,Other,VexelPhysics");
    Physics2DServerManager::set_default_server("Other", 0); // not above the current priority
    // Ids do not follow the order of the hint: the engine registered first keeps id 0 although the
    // hint now lists Other before it.
    EXPECT_EQ(Physics2DServerManager::get_server_name(0), "VexelPhysics");
    {
        // The counter lives only in this block, so the later block counts its own errors from
        // zero.
        ReportCounter reports;
        // The name is already taken, so this reports an error and adds nothing; the count of 2
        // after the block confirms it.
        Physics2DServerManager::register_server("Other", other_2d_server);
        // An unknown name is an error, unlike the known name with too low a priority above, which
        // was passed over without a report.
        Physics2DServerManager::set_default_server("Missing", 5);
        // Fatal, because the reports are then read by index.
        ASSERT_EQ(reports.count(), 2);
        // The messages quote the failed condition as it is written in the source, so renaming a
        // variable or function in it changes the expected text.
        EXPECT_EQ(reports.error(0), "Condition \"find_server_id(p_name) != -1\" is true.");
        EXPECT_EQ(reports.error(1), "Condition \"id == -1\" is true.");
    }
    EXPECT_EQ(Physics2DServerManager::get_servers_count(), 2);
    {
        ReportCounter reports;
        // With two engines the valid ids are 0 and 1, so 2 and -1 test just past both ends. Each
        // returns an empty name and reports an error.
        EXPECT_EQ(Physics2DServerManager::get_server_name(2), "");
        EXPECT_EQ(Physics2DServerManager::get_server_name(-1), "");
        ASSERT_EQ(reports.count(), 2);
        // The message holds both the index with its value and the bound with the expression it
        // came from.
        EXPECT_EQ(reports.error(0), "Index p_id = 2 is out of bounds (get_servers_count() = 2).");
        EXPECT_EQ(reports.error(1), "Index p_id = -1 is out of bounds (get_servers_count() = 2).");
        EXPECT_EQ(reports.last().function, "get_server_name");
    }
    // The default is still the built-in one: "DEFAULT" and its name make the same server.
    Physics2DServer *by_default = Physics2DServerManager::new_default_server();
    ASSERT_NE(by_default, nullptr);
    // The built-in factory returns the wrapper here, while other_2d_server returns a bare server.
    // Finding the wrapper proves that the call with priority 0 changed nothing.
    EXPECT_NE(Object::cast_to<Physics2DServerWrapMT>(by_default), nullptr);
    // Freed before another server is made, as the singleton can stand for only one at a time.
    memdelete(by_default);
    // Priority 1 is above the current 0, so this time the default changes and the next server
    // comes from the other factory.
    Physics2DServerManager::set_default_server("Other", 1);
    Physics2DServer *other = Physics2DServerManager::new_default_server();
    EXPECT_EQ(other->get_class(), "Physics2DServerSW");
    memdelete(other);
}

// Model 0 gives the bare server, 1 the wrapper without a thread of its own, and 2 the wrapper with
// one. The values 3 and -1 lie outside that range and behave like 2.
TEST_F(RegisterServerTypesTest, TheThreadModelChoosesTheWrapper) {
    // The callback reads the model when it builds the server, so the setting has to be in place
    // before the call.
    settings->set_setting("physics/2d/thread_model", 0);
    Physics2DServer *alone = _create_physics_2d_server_callback();
    EXPECT_EQ(alone->get_class(), "Physics2DServerSW");
    EXPECT_EQ(Physics2DServer::get_singleton(), alone);
    // Freed before the loop, so that the singleton checks there concern the new server alone.
    memdelete(alone);

    // Pairs a thread model with whether the wrapper runs the server on a separate thread.
    const struct {
        int model;
        bool thread;
    } cases[] = {{1, false}, {2, true}, {3, true}, {-1, true}};
    for (const auto &c : cases) {
        settings->set_setting("physics/2d/thread_model", c.model);
        Physics2DServer *server = _create_physics_2d_server_callback();
        Physics2DServerWrapMT *wrapper = Object::cast_to<Physics2DServerWrapMT>(server);
        // A bare server would make the cast null, and the wrapper is used in the checks that
        // follow.
        ASSERT_NE(wrapper, nullptr) << c.model;
        // The wrapper reports the name of the interface and not its own, so only the cast above
        // can tell that it is one.
        EXPECT_EQ(server->get_class(), "Physics2DServer") << c.model;
        EXPECT_EQ(Physics2DServer::get_singleton(), server) << c.model;
        // Whether the wrapper will own a thread is settled when it is made, before init; the
        // thread itself is checked only after init.
        EXPECT_EQ(wrapper->is_owning_thread(), c.thread) << c.model;
        // The wrapped server must have been given the same choice, because it decides by it when
        // queries are allowed.
        EXPECT_EQ(Object::cast_to<Physics2DServerSW>(wrapper->get_wrapped_server())->is_using_threads(), c.thread);

        // A body made, moved and stepped through the wrapper: across the server thread when it has one.
        server->init();
        // The thread runs only from init on, and for model 1 it never starts.
        EXPECT_EQ(wrapper->is_thread_running(), c.thread);
        const RID space = server->space_create();
        server->space_set_active(space, true);
        const RID body = server->body_create();
        server->body_set_space(body, space);
        server->body_add_shape(body, server->circle_shape_create());
        // Gravity acts along y, so after the steps x must still be exactly 3 while y must have
        // left 4.
        server->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(3, 4)));
        // Keeps the order of a frame: sync opens the window, queries are flushed inside it,
        // end_sync closes it, and only then does the next step start.
        for (int frame = 0; frame < 3; frame++) {
            server->sync();
            server->flush_queries();
            server->end_sync();
            server->step(1.0f / 60.0f);
        }
        // The loop ends on a step with no sync after it, so one more pair follows before the
        // results are read.
        server->sync();
        server->end_sync();
        // Shows that the handles returned through the wrapper are valid on the wrapped server,
        // also when the calls cross a thread.
        EXPECT_EQ(server->body_get_space(body), space);
        const Transform2D moved = server->body_get_state(body, Physics2DServer::BODY_STATE_TRANSFORM);
        EXPECT_EQ(moved.get_origin().x, 3.0f);
        EXPECT_NE(moved.get_origin().y, 4.0f); // the steps ran: gravity moved it
        // The server is finished before it is freed, as init was called on it.
        server->finish();
        memdelete(server);
        // Freeing the server clears the singleton, so the next round starts without one.
        EXPECT_EQ(Physics2DServer::get_singleton(), nullptr);
    }
}

TEST_F(RegisterServerTypesTest, TheBroadPhaseSettingChoosesThe3DIndex) {
    for (bool use_bvh : {false, true}) {
        // The callback reads this setting as it creates the server, so it is set first.
        settings->set_setting("physics/3d/vexel_physics/use_bvh", use_bvh);
        PhysicsServer *server = _create_physics_server_callback();
        EXPECT_EQ(server->get_class(), "PhysicsServerSW");
        // The factory pointer is static and outlives each server, so the second round also shows
        // that a new choice replaces the earlier one.
        EXPECT_EQ(BroadPhaseSW::create_func, use_bvh ? &BroadPhaseBVH::create_func : &BroadPhaseOctree::create_func);
        // The server was never initialised, so these checks also show that its counters can be
        // read, and the server freed, without init.
        EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 0);
        EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ISLAND_COUNT), 0);
        EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_COLLISION_PAIRS), 0);
        EXPECT_FALSE(server->is_flushing_queries());
        memdelete(server);
    }
}

// What a script gets from each creatable server class made by name, before setting anything.
TEST_F(RegisterServerTypesTest, CreatableClassesStartWithTheirConstructionDefaults) {
    // A null object still has the object type and is not an empty Variant, so it passes the type
    // check below only for object properties.
    const Variant no_object = Variant(static_cast<const Object *>(nullptr));
    // Holds one row for each property with the value expected on a new object. The C++ type of a
    // value matters because its Variant type is compared too: real numbers are written as real_t
    // or double and integers as int64_t.
    const struct {
        const char *class_name;
        // A name with slashes, such as tap1/delay_ms, is one property looked up by its whole path.
        // The chorus rows read voices 3 and 4 although voice_count starts at 2, so settings exist
        // for voices beyond the active count.
        const char *property;
        Variant value;
    } defaults[] = {
        {"AudioStreamRandomPitch", "audio_stream", no_object},
        {"AudioStreamRandomPitch", "random_pitch", real_t(1.1)},
        {"AudioEffectAmplify", "volume_db", real_t(0)},
        {"AudioEffectPanner", "pan", real_t(0)},
        {"AudioEffectStereoEnhance", "pan_pullout", real_t(1)},
        {"AudioEffectStereoEnhance", "time_pullout_ms", real_t(0)},
        {"AudioEffectStereoEnhance", "surround", real_t(0)},
        {"AudioEffectDistortion", "mode", int64_t(0)},
        {"AudioEffectDistortion", "pre_gain", real_t(0)},
        {"AudioEffectDistortion", "keep_hf_hz", real_t(16000)},
        {"AudioEffectDistortion", "drive", real_t(0)},
        {"AudioEffectDistortion", "post_gain", real_t(0)},
        {"AudioEffectFilter", "cutoff_hz", real_t(2000)},
        {"AudioEffectFilter", "resonance", real_t(0.5)},
        {"AudioEffectFilter", "gain", real_t(1)},
        {"AudioEffectFilter", "db", int64_t(0)},
        {"AudioEffectLowPassFilter", "cutoff_hz", real_t(2000)},
        {"AudioEffectHighPassFilter", "resonance", real_t(0.5)},
        {"AudioEffectBandPassFilter", "db", int64_t(0)},
        {"AudioEffectNotchFilter", "gain", real_t(1)},
        {"AudioEffectBandLimitFilter", "cutoff_hz", real_t(2000)},
        {"AudioEffectLowShelfFilter", "gain", real_t(1)},
        {"AudioEffectHighShelfFilter", "resonance", real_t(0.5)},
        {"AudioEffectEQ", "band_db/32_hz", real_t(0)},
        {"AudioEffectEQ6", "band_db/10000_hz", real_t(0)},
        {"AudioEffectEQ10", "band_db/31_hz", real_t(0)},
        {"AudioEffectEQ21", "band_db/22000_hz", real_t(0)},
        {"AudioEffectCompressor", "threshold", real_t(0)},
        {"AudioEffectCompressor", "ratio", real_t(4)},
        {"AudioEffectCompressor", "gain", real_t(0)},
        {"AudioEffectCompressor", "attack_us", real_t(20)},
        {"AudioEffectCompressor", "release_ms", real_t(250)},
        {"AudioEffectCompressor", "mix", real_t(1)},
        {"AudioEffectCompressor", "sidechain", String()},
        {"AudioEffectLimiter", "ceiling_db", real_t(-0.1)},
        {"AudioEffectLimiter", "threshold_db", real_t(0)},
        {"AudioEffectLimiter", "soft_clip_db", real_t(2)},
        {"AudioEffectLimiter", "soft_clip_ratio", real_t(10)},
        {"AudioEffectDelay", "dry", real_t(1)},
        {"AudioEffectDelay", "tap1/active", true},
        {"AudioEffectDelay", "tap1/delay_ms", real_t(250)},
        {"AudioEffectDelay", "tap1/level_db", real_t(-6)},
        {"AudioEffectDelay", "tap1/pan", real_t(0.2)},
        {"AudioEffectDelay", "tap2/active", true},
        {"AudioEffectDelay", "tap2/delay_ms", real_t(500)},
        {"AudioEffectDelay", "tap2/level_db", real_t(-12)},
        {"AudioEffectDelay", "tap2/pan", real_t(-0.4)},
        {"AudioEffectDelay", "feedback/active", false},
        {"AudioEffectDelay", "feedback/delay_ms", real_t(340)},
        {"AudioEffectDelay", "feedback/level_db", real_t(-6)},
        {"AudioEffectDelay", "feedback/lowpass", real_t(16000)},
        {"AudioEffectChorus", "voice_count", int64_t(2)},
        {"AudioEffectChorus", "dry", real_t(1)},
        {"AudioEffectChorus", "wet", real_t(0.5)},
        {"AudioEffectChorus", "voice/1/delay_ms", real_t(15)},
        {"AudioEffectChorus", "voice/1/rate_hz", real_t(0.8)},
        {"AudioEffectChorus", "voice/1/depth_ms", real_t(2)},
        {"AudioEffectChorus", "voice/1/level_db", real_t(0)},
        {"AudioEffectChorus", "voice/1/cutoff_hz", real_t(8000)},
        {"AudioEffectChorus", "voice/1/pan", real_t(-0.5)},
        {"AudioEffectChorus", "voice/2/delay_ms", real_t(20)},
        {"AudioEffectChorus", "voice/2/rate_hz", real_t(1.2)},
        {"AudioEffectChorus", "voice/2/depth_ms", real_t(3)},
        {"AudioEffectChorus", "voice/2/cutoff_hz", real_t(8000)},
        {"AudioEffectChorus", "voice/2/pan", real_t(0.5)},
        {"AudioEffectChorus", "voice/3/delay_ms", real_t(12)},
        {"AudioEffectChorus", "voice/3/rate_hz", real_t(1)},
        {"AudioEffectChorus", "voice/3/depth_ms", real_t(0)},
        {"AudioEffectChorus", "voice/3/cutoff_hz", real_t(16000)},
        {"AudioEffectChorus", "voice/4/pan", real_t(0)},
        {"AudioEffectPhaser", "range_min_hz", real_t(440)},
        {"AudioEffectPhaser", "range_max_hz", real_t(1600)},
        {"AudioEffectPhaser", "rate_hz", real_t(0.5)},
        {"AudioEffectPhaser", "feedback", real_t(0.7)},
        {"AudioEffectPhaser", "depth", real_t(1)},
        {"AudioEffectPitchShift", "pitch_scale", real_t(1)},
        {"AudioEffectPitchShift", "oversampling", int64_t(4)},
        {"AudioEffectPitchShift", "fft_size", int64_t(3)},
        {"AudioEffectSpectrumAnalyzer", "buffer_length", real_t(2)},
        {"AudioEffectSpectrumAnalyzer", "tap_back_pos", real_t(0.01)},
        {"AudioEffectSpectrumAnalyzer", "fft_size", int64_t(2)},
        {"AudioEffectReverb", "predelay_msec", real_t(150)},
        {"AudioEffectReverb", "predelay_feedback", real_t(0.4)},
        {"AudioEffectReverb", "room_size", real_t(0.8)},
        {"AudioEffectReverb", "damping", real_t(0.5)},
        {"AudioEffectReverb", "spread", real_t(1)},
        {"AudioEffectReverb", "hipass", real_t(0)},
        {"AudioEffectReverb", "dry", real_t(1)},
        {"AudioEffectReverb", "wet", real_t(0.5)},
        {"AudioEffectRecord", "format", int64_t(1)},
        {"AudioEffectCapture", "buffer_length", real_t(0.1)},
        {"AudioStreamGenerator", "mix_rate", real_t(44100)},
        {"AudioStreamGenerator", "buffer_length", real_t(0.5)},
        {"Physics2DShapeQueryParameters", "shape_rid", RID()},
        {"Physics2DShapeQueryParameters", "transform", Transform2D()},
        {"Physics2DShapeQueryParameters", "motion", Vector2()},
        {"Physics2DShapeQueryParameters", "margin", 0.0},
        {"Physics2DShapeQueryParameters", "collision_layer", int64_t(2147483647)},
        {"Physics2DShapeQueryParameters", "exclude", Array()},
        {"Physics2DShapeQueryParameters", "collide_with_bodies", true},
        {"Physics2DShapeQueryParameters", "collide_with_areas", false},
        {"PhysicsShapeQueryParameters", "shape_rid", RID()},
        {"PhysicsShapeQueryParameters", "transform", Transform()},
        {"PhysicsShapeQueryParameters", "margin", 0.0},
        {"PhysicsShapeQueryParameters", "collision_mask", int64_t(2147483647)},
        {"PhysicsShapeQueryParameters", "exclude", Array()},
        {"PhysicsShapeQueryParameters", "collide_with_bodies", true},
        {"PhysicsShapeQueryParameters", "collide_with_areas", false},
        {"Physics2DTestMotionResult", "motion", Vector2()},
        {"Physics2DTestMotionResult", "motion_remainder", Vector2()},
        {"Physics2DTestMotionResult", "collision_point", Vector2()},
        {"Physics2DTestMotionResult", "collision_normal", Vector2()},
        {"Physics2DTestMotionResult", "collider_velocity", Vector2()},
        {"Physics2DTestMotionResult", "collision_depth", 0.0},
        {"Physics2DTestMotionResult", "collision_safe_fraction", 0.0},
        {"Physics2DTestMotionResult", "collision_unsafe_fraction", 0.0},
        {"Physics2DTestMotionResult", "collider_id", int64_t(0)},
        {"Physics2DTestMotionResult", "collider_rid", RID()},
        {"Physics2DTestMotionResult", "collider_shape", int64_t(0)},
        {"Physics2DTestMotionResult", "collider", no_object},
        {"PhysicsTestMotionResult", "motion", Vector3()},
        {"PhysicsTestMotionResult", "motion_remainder", Vector3()},
        {"PhysicsTestMotionResult", "collision_point", Vector3()},
        {"PhysicsTestMotionResult", "collision_normal", Vector3()},
        {"PhysicsTestMotionResult", "collider_velocity", Vector3()},
        {"PhysicsTestMotionResult", "collision_depth", 0.0},
        {"PhysicsTestMotionResult", "collision_safe_fraction", 0.0},
        {"PhysicsTestMotionResult", "collision_unsafe_fraction", 0.0},
        {"PhysicsTestMotionResult", "collider_id", int64_t(0)},
        {"PhysicsTestMotionResult", "collider_rid", RID()},
        {"PhysicsTestMotionResult", "collider_shape", int64_t(0)},
        {"PhysicsTestMotionResult", "collider", no_object},
    };
    for (const auto &d : defaults) {
        // All rows share the same checks, so a failure is labelled with its row, for example
        // AudioEffectDelay.tap1/pan.
        SCOPED_TRACE(std::string(d.class_name) + "." + d.property);
        // Each row makes a new object, so a value read here cannot have been changed by another
        // row.
        Object *object = ClassDB::instance(d.class_name);
        // Fatal, so a class that cannot be made ends the whole test and the rows after it are not
        // checked.
        ASSERT_NE(object, nullptr);
        // The reference owns the object and frees it at the end of the round. It also requires
        // every class in the table to be reference-counted.
        Ref<Reference> holder(Object::cast_to<Reference>(object));
        ASSERT_TRUE(holder.is_valid());
        bool valid = false;
        // The flag tells a property that does not exist from one whose value is empty.
        const Variant value = holder->get(d.property, &valid);
        EXPECT_TRUE(valid);
        // Compared on its own because Variants of different number types can be equal: an integer
        // 0 would match a real 0.
        EXPECT_EQ(value.get_type(), d.value.get_type());
        // Reals are compared without tolerance; the table gives values such as 1.1 as real_t, so
        // they are rounded to that type before the comparison.
        EXPECT_TRUE(value == d.value) << String(value).utf8().get_data();
    }
}

} // namespace
