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
#include "servers/audio_server.h"
#include "servers/camera/camera_feed.h"
#include "servers/camera_server.h"
#include "servers/navigation_2d_server.h"
#include "servers/navigation_server.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/body_direct_state_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual_server.h"

namespace {

bool has_server_feature(const String &p_feature) {
    (void)p_feature;
    // No server brings a feature tag of its own in the headless build.
    return false;
}

// The physics engine settings list every registered server, "DEFAULT" first.
String engine_names(int p_count, String (*p_name)(int)) {
    String names = "DEFAULT";
    for (int i = 0; i < p_count; i++) {
        names += "," + p_name(i);
    }
    return names;
}

} // namespace

void register_server_types() {
    OS::get_singleton()->set_has_server_feature_callback(has_server_feature);

    ClassDB::register_virtual_class<VisualServer>();
    ClassDB::register_virtual_class<VisualServerRaster>();
    ClassDB::register_virtual_class<AudioServer>();
    ClassDB::register_virtual_class<AudioEffect>();
    ClassDB::register_virtual_class<AudioEffectInstance>();
    ClassDB::register_virtual_class<AudioStream>();
    ClassDB::register_virtual_class<AudioStreamPlayback>();
    ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
    ClassDB::register_virtual_class<PhysicsServer>();
    ClassDB::register_virtual_class<PhysicsServerSW>();
    ClassDB::register_virtual_class<PhysicsDirectBodyState>();
    ClassDB::register_virtual_class<PhysicsDirectBodyStateSW>();
    ClassDB::register_virtual_class<PhysicsDirectSpaceState>();
    ClassDB::register_virtual_class<PhysicsDirectSpaceStateSW>();
    ClassDB::register_class<PhysicsShapeQueryParameters>();
    ClassDB::register_class<PhysicsTestMotionResult>();
    ClassDB::register_virtual_class<Physics2DServer>();
    ClassDB::register_virtual_class<Physics2DServerSW>();
    ClassDB::register_virtual_class<Physics2DDirectSpaceState>();
    ClassDB::register_virtual_class<Physics2DDirectBodyState>();
    ClassDB::register_virtual_class<Physics2DDirectSpaceStateSW>();
    ClassDB::register_virtual_class<Physics2DDirectBodyStateSW>();
    ClassDB::register_class<Physics2DShapeQueryParameters>();
    ClassDB::register_class<Physics2DTestMotionResult>();
    ClassDB::register_virtual_class<NavigationServer>();
    ClassDB::register_virtual_class<Navigation2DServer>();
    ClassDB::register_class<ARVRServer>();
    ClassDB::register_class<CameraServer>();
    ClassDB::register_virtual_class<ARVRInterface>();
    ClassDB::register_class<ARVRPositionalTracker>();
    ClassDB::register_class<CameraFeed>();

    PhysicsServerManager::register_server("VexelPhysics", PhysicsServerSW::create_func);
    PhysicsServerManager::set_default_server("VexelPhysics");
    GLOBAL_DEF(PhysicsServerManager::setting_property_name, "DEFAULT");
    ProjectSettings::get_singleton()->set_custom_property_info(
        PhysicsServerManager::setting_property_name,
        PropertyInfo(Variant::STRING, PhysicsServerManager::setting_property_name, PROPERTY_HINT_ENUM,
                     engine_names(PhysicsServerManager::get_servers_count(), PhysicsServerManager::get_server_name)));

    Physics2DServerManager::register_server("VexelPhysics", Physics2DServerSW::create_func);
    Physics2DServerManager::set_default_server("VexelPhysics");
    GLOBAL_DEF(Physics2DServerManager::setting_property_name, "DEFAULT");
    ProjectSettings::get_singleton()->set_custom_property_info(
        Physics2DServerManager::setting_property_name,
        PropertyInfo(
            Variant::STRING, Physics2DServerManager::setting_property_name, PROPERTY_HINT_ENUM,
            engine_names(Physics2DServerManager::get_servers_count(), Physics2DServerManager::get_server_name)));

    NavigationServer::set_create_callback(NavigationServer::create_default);
}

void unregister_server_types() {
    PhysicsServerManager::clear();
    Physics2DServerManager::clear();
    NavigationServer::set_create_callback(nullptr);
    OS::get_singleton()->set_has_server_feature_callback(nullptr);
}

void register_server_singletons() {
    Engine *engine = Engine::get_singleton();
    ERR_FAIL_NULL(engine);
    const auto publish = [engine](const char *p_name, Object *p_server) {
        if (p_server) {
            engine->add_singleton(Engine::Singleton(p_name, p_server));
        }
    };
    publish("VisualServer", VisualServer::get_singleton());
    publish("AudioServer", AudioServer::get_singleton());
    publish("PhysicsServer", PhysicsServer::get_singleton());
    publish("Physics2DServer", Physics2DServer::get_singleton());
    publish("NavigationServer", NavigationServer::get_singleton());
    publish("Navigation2DServer", Navigation2DServer::get_singleton());
    publish("ARVRServer", ARVRServer::get_singleton());
    publish("CameraServer", CameraServer::get_singleton());
}
