/*
 * Connects the engine's servers to the class table, the project settings and the script-visible
 * singletons. register_server_types makes the classes known and hands factory callbacks to the
 * physics and navigation servers; it creates no server itself. The physics factories read their
 * settings when they are called, so a server is built from the configuration of that moment.
 * register_server_singletons belongs after the servers have been created, because it publishes
 * whatever instances exist at the time of the call. unregister_server_types takes back the
 * callbacks and frees the shader vocabulary, but leaves the class entries alone.
 */
#include "servers/register_server_types.h"

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr/arvr_positional_tracker.h"
#include "servers/arvr_server.h"
#include "servers/audio/audio_effect.h"
#include "servers/audio/audio_stream.h"
#include "servers/audio/effects/audio_effect_amplify.h"
#include "servers/audio/effects/audio_effect_capture.h"
#include "servers/audio/effects/audio_effect_chorus.h"
#include "servers/audio/effects/audio_effect_compressor.h"
#include "servers/audio/effects/audio_effect_delay.h"
#include "servers/audio/effects/audio_effect_distortion.h"
#include "servers/audio/effects/audio_effect_eq.h"
#include "servers/audio/effects/audio_effect_filter.h"
#include "servers/audio/effects/audio_effect_limiter.h"
#include "servers/audio/effects/audio_effect_panner.h"
#include "servers/audio/effects/audio_effect_phaser.h"
#include "servers/audio/effects/audio_effect_pitch_shift.h"
#include "servers/audio/effects/audio_effect_record.h"
#include "servers/audio/effects/audio_effect_reverb.h"
#include "servers/audio/effects/audio_effect_spectrum_analyzer.h"
#include "servers/audio/effects/audio_stream_generator.h"
#include "servers/audio/effects/audio_effect_stereo_enhance.h"
#include "servers/audio_server.h"
#include "servers/camera/camera_feed.h"
#include "servers/camera_server.h"
#include "servers/navigation_2d_server.h"
#include "servers/navigation_server.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/body_direct_state_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual/shader_types.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual_server.h"

namespace {

// Looks the visual server up on each call instead of keeping a pointer, because the callback is
// installed before a server need exist. Until there is one, and again once the singleton is null,
// the answer to a feature query is false.
bool has_server_feature_callback(const String &p_feature) {
    VisualServer *vs = VisualServer::get_singleton();
    return vs ? vs->has_os_feature(p_feature) : false;
}

// Defines the engine choice setting; registering servers with the manager lists them in its hint.
void define_physics_engine_setting(const String &p_name) {
    GLOBAL_DEF(p_name, "DEFAULT");
    // Starts the hint with "DEFAULT" as the sole choice. Calling this again after servers have
    // been registered would put that short list back over the longer one.
    ProjectSettings::get_singleton()->set_custom_property_info(
        p_name, PropertyInfo(Variant::STRING, p_name, PROPERTY_HINT_ENUM, "DEFAULT"));
}

} // namespace

// Runs when the manager asks for a server, not at registration, so a thread model set by the
// project in between is honoured. Without a project value GLOBAL_DEF yields 1. The raw pointer
// goes to the caller and no copy is kept here.
Physics2DServer *_create_physics_2d_server_callback() {
    // 0: the server alone; 1: behind the command queue, on the main thread; else on a thread of its own.
    const int thread_model = GLOBAL_DEF("physics/2d/thread_model", 1);
    // Built on the calling thread under each thread model, since the wrapper needs an existing
    // server to forward to.
    Physics2DServer *server = memnew(Physics2DServerSW);
    if (thread_model == 0) {
        return server;
    }
    // The flag asks for a separate thread: 1 gives 1 != 1, false, and 2 gives 2 != 1, true. There
    // is no range check, so a stray value such as -1 or 7 also ends up threaded.
    return memnew(Physics2DServerWrapMT(server, thread_model != 1));
}

// The 3D server is returned bare: the 2D thread model setting has no effect on it, and no command
// queue is put in front.
PhysicsServer *_create_physics_server_callback() {
    // Its construction picks the broad phase of every space by "physics/3d/vexel_physics/use_bvh".
    return memnew(PhysicsServerSW);
}

// Has to run before the class table is sealed and before a physics or navigation server is
// requested, since the factories they come from are installed here.
void register_server_types() {
    if (OS::get_singleton()) {
        OS::get_singleton()->set_has_server_feature_callback(has_server_feature_callback);
    }

    // A virtual registration makes a type known, with its methods and inheritance, but gives
    // ClassDB no way to instantiate it. register_class also stores a creator that
    // default-constructs the type, so it cannot be used for an abstract class.
    ClassDB::register_virtual_class<VisualServer>();
    ClassDB::register_class<AudioServer>();
    ClassDB::register_virtual_class<PhysicsServer>();
    ClassDB::register_virtual_class<Physics2DServer>();
    ClassDB::register_virtual_class<NavigationServer>();
    ClassDB::register_virtual_class<Navigation2DServer>();
    ClassDB::register_class<ARVRServer>();
    ClassDB::register_class<CameraServer>();

    // The check keeps a repeated call from building a second instance. The returned pointer can be
    // dropped because unregister_server_types finds the object again through get_singleton.
    if (!ShaderTypes::get_singleton()) {
        (void)memnew(ShaderTypes); // the shading language's vocabulary, read by the shader tools
    }

    ClassDB::register_virtual_class<ARVRInterface>();
    ClassDB::register_class<ARVRPositionalTracker>();

    ClassDB::register_virtual_class<AudioStream>();
    ClassDB::register_virtual_class<AudioStreamPlayback>();
    ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
    ClassDB::register_class<AudioStreamMicrophone>();
    ClassDB::register_class<AudioStreamRandomPitch>();
    // Made by their streams, not by name; scripts meet them through a player's playback.
    ClassDB::register_virtual_class<AudioStreamPlaybackMicrophone>();
    ClassDB::register_virtual_class<AudioStreamPlaybackRandomPitch>();
    // Effects come in two parts: the resource holding the parameters, and an instance holding the
    // running state for its place on a bus. The concrete resources below are creatable, since
    // loading a saved bus layout recreates them by class name; the instances come from their
    // effect.
    ClassDB::register_virtual_class<AudioEffect>();
    ClassDB::register_virtual_class<AudioEffectInstance>();
    ClassDB::register_class<AudioEffectEQ>();
    ClassDB::register_class<AudioEffectFilter>();
    ClassDB::register_class<AudioBusLayout>();
    ClassDB::register_class<AudioStreamGenerator>();
    ClassDB::register_virtual_class<AudioStreamGeneratorPlayback>();
    ClassDB::register_class<AudioEffectAmplify>();
    ClassDB::register_class<AudioEffectReverb>();
    ClassDB::register_class<AudioEffectLowPassFilter>();
    ClassDB::register_class<AudioEffectHighPassFilter>();
    ClassDB::register_class<AudioEffectBandPassFilter>();
    ClassDB::register_class<AudioEffectNotchFilter>();
    ClassDB::register_class<AudioEffectBandLimitFilter>();
    ClassDB::register_class<AudioEffectLowShelfFilter>();
    ClassDB::register_class<AudioEffectHighShelfFilter>();
    ClassDB::register_class<AudioEffectEQ6>();
    ClassDB::register_class<AudioEffectEQ10>();
    ClassDB::register_class<AudioEffectEQ21>();
    ClassDB::register_class<AudioEffectDistortion>();
    ClassDB::register_class<AudioEffectStereoEnhance>();
    ClassDB::register_class<AudioEffectPanner>();
    ClassDB::register_class<AudioEffectChorus>();
    ClassDB::register_class<AudioEffectDelay>();
    ClassDB::register_class<AudioEffectCompressor>();
    ClassDB::register_class<AudioEffectLimiter>();
    ClassDB::register_class<AudioEffectPitchShift>();
    ClassDB::register_class<AudioEffectPhaser>();
    ClassDB::register_class<AudioEffectRecord>();
    ClassDB::register_class<AudioEffectSpectrumAnalyzer>();
    ClassDB::register_virtual_class<AudioEffectSpectrumAnalyzerInstance>();
    ClassDB::register_class<AudioEffectCapture>();
    // Known before the table is sealed, though nothing creates them by name.
    ClassDB::register_virtual_class<AudioEffectAmplifyInstance>();
    ClassDB::register_virtual_class<AudioEffectReverbInstance>();
    ClassDB::register_virtual_class<AudioEffectChorusInstance>();
    ClassDB::register_virtual_class<AudioEffectDelayInstance>();
    ClassDB::register_virtual_class<AudioEffectPitchShiftInstance>();
    ClassDB::register_virtual_class<AudioEffectPhaserInstance>();
    ClassDB::register_virtual_class<AudioEffectRecordInstance>();
    ClassDB::register_virtual_class<AudioEffectCaptureInstance>();
    ClassDB::register_virtual_class<AudioEffectPannerInstance>();
    ClassDB::register_virtual_class<AudioEffectStereoEnhanceInstance>();
    ClassDB::register_virtual_class<AudioEffectDistortionInstance>();
    ClassDB::register_virtual_class<AudioEffectFilterInstance>();
    ClassDB::register_virtual_class<AudioEffectEQInstance>();
    ClassDB::register_virtual_class<AudioEffectCompressorInstance>();
    ClassDB::register_virtual_class<AudioEffectLimiterInstance>();

    ClassDB::register_class<CameraFeed>();

    // The direct states are handed out by a physics server, so they stay virtual. The query
    // parameters and motion results are creatable because scripts make them and pass them in to be
    // read or filled.
    ClassDB::register_virtual_class<Physics2DDirectBodyState>();
    ClassDB::register_virtual_class<Physics2DDirectSpaceState>();
    ClassDB::register_class<Physics2DTestMotionResult>();
    ClassDB::register_class<Physics2DShapeQueryParameters>();
    ClassDB::register_class<PhysicsShapeQueryParameters>();
    ClassDB::register_virtual_class<PhysicsDirectBodyState>();
    ClassDB::register_virtual_class<PhysicsDirectSpaceState>();
    ClassDB::register_class<PhysicsTestMotionResult>();

    // The class table is sealed after start-up: the implementation classes, which would otherwise
    // enter it with their first object, are entered here, known but not creatable.
    ClassDB::register_virtual_class<VisualServerRaster>();
    ClassDB::register_virtual_class<PhysicsServerSW>();
    ClassDB::register_virtual_class<PhysicsDirectBodyStateSW>();
    ClassDB::register_virtual_class<PhysicsDirectSpaceStateSW>();
    ClassDB::register_virtual_class<Physics2DServerSW>();
    ClassDB::register_virtual_class<Physics2DDirectSpaceStateSW>();
    ClassDB::register_virtual_class<Physics2DDirectBodyStateSW>();

    // Must precede register_server, which extends the hint; run afterwards, it would cut the list
    // back to "DEFAULT".
    define_physics_engine_setting(Physics2DServerManager::setting_property_name);
    Physics2DServerManager::register_server("VexelPhysics", &_create_physics_2d_server_callback);
    // The name has to match one already registered, hence the order. "DEFAULT" is not a registered
    // name, so a project that leaves the setting untouched gets this server.
    Physics2DServerManager::set_default_server("VexelPhysics");

    // The 3D manager keeps its own list and setting, so the same server name can be used in both
    // without a clash.
    define_physics_engine_setting(PhysicsServerManager::setting_property_name);
    PhysicsServerManager::register_server("VexelPhysics", &_create_physics_server_callback);
    PhysicsServerManager::set_default_server("VexelPhysics");

    // Navigation has one factory slot and no project setting to choose between engines.
    NavigationServer::set_create_callback(NavigationServer::create_default);
}

void unregister_server_types() {
    // Null if registration never ran or the object has already been freed, in which case there is
    // nothing to delete.
    if (ShaderTypes *shader_types = ShaderTypes::get_singleton()) {
        memdelete(shader_types);
    }
    // Drops the stored factories, so no server can be requested by name from the managers after
    // this point.
    PhysicsServerManager::clear();
    Physics2DServerManager::clear();
    NavigationServer::set_create_callback(nullptr);
    if (OS::get_singleton()) {
        OS::get_singleton()->set_has_server_feature_callback(nullptr);
    }
}

// Call it once the servers exist. A server created later is not picked up, because the pointers
// are read once, here.
void register_server_singletons() {
    Engine *engine = Engine::get_singleton();
    ERR_FAIL_NULL(engine);
    // A missing server is skipped silently: with no camera server, publish("CameraServer",
    // nullptr) adds no entry, so scripts do not find a name bound to null. The engine receives a
    // plain pointer, and publishing does not extend the server's lifetime.
    const auto publish = [engine](const char *p_name, Object *p_server) {
        if (p_server) {
            engine->add_singleton(Engine::Singleton(p_name, p_server));
        }
    };
    // These strings are the global names scripts use, so changing one breaks the scripts that
    // refer to it.
    publish("VisualServer", VisualServer::get_singleton());
    publish("AudioServer", AudioServer::get_singleton());
    publish("PhysicsServer", PhysicsServer::get_singleton());
    publish("Physics2DServer", Physics2DServer::get_singleton());
    publish("NavigationServer", NavigationServer::get_singleton());
    publish("Navigation2DServer", Navigation2DServer::get_singleton());
    publish("ARVRServer", ARVRServer::get_singleton());
    publish("CameraServer", CameraServer::get_singleton());
}
