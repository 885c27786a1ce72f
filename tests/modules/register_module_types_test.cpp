/*
 * Checks that the engine modules register in a fixed order, provide their hooks, loaders and
 * servers, and take them back at tear-down. The order and Bullet checks each run in a child
 * process that registers the modules, collects results in strings, prints them to stderr and
 * exits, and the parent matches that text. The later tests run in the ordinary process: they
 * register the module classes they need, then compare constructor defaults and method signatures
 * with tables. The last ones try an unbound native stream peer and the objects that factories and
 * class names create.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/crypto/crypto.h"
#include "core/image.h"
#include "core/io/dtls_server.h"
#include "core/io/packet_peer_dtls.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "core/object/script_language.h"
#include "core/templates/list.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "modules/gridmap/grid_map.h"
#include "modules/jsonrpc/jsonrpc.h"
#include "modules/minimp3/audio_stream_mp3.h"
#include "modules/navigation/navigation_mesh_generator.h"
#include "modules/opensimplex/noise_texture.h"
#include "modules/opensimplex/open_simplex_noise.h"
#include "modules/regex/regex.h"
#include "modules/register_module_types.h"
#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"
#include "modules/upnp/upnp.h"
#include "modules/upnp/upnp_device.h"
#include "modules/vxnative/net/multiplayer_peer_vxnative.h"
#include "modules/vxnative/net/packet_peer_vxnative.h"
#include "modules/vxnative/net/stream_peer_vxnative.h"
#include "modules/vxnative/vxnative.h"
#include "scene/3d/room_manager.h"
#include "scene/resources/mesh.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr/mobile_vr_interface.h"
#include "servers/arvr_server.h"
#include "servers/physics_server.h"
#include "tests/scene/class_defaults_test_utils.h"
#include "tests/test_utils/bind_signature.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Each check runs in a fresh process (the other tests of this binary make these classes and
// loaders earlier) and prints one line per kind of registration; the death-test matcher compares
// them. Every line is worked out from the fixed module order.

std::string joined(const List<String> &p_list) {
    // The separator depends on whether the text is still empty, so an empty list gives an empty
    // text.
    std::string out;
    for (const List<String>::Element *e = p_list.front(); e; e = e->next()) {
        out += (out.empty() ? "" : ",") + std::string(e->get().utf8().get_data());
    }
    return out;
}

// Extensions of the resource loaders at p_from .. p_to - 1, one loader a group, groups joined by " ".
std::string resource_loaders(int p_from, int p_to) {
    std::string out;
    for (int i = p_from; i < p_to; i++) {
        List<String> extensions;
        ResourceLoader::get_loader(i)->get_recognized_extensions(&extensions);
        // The test is on the index and not on empty text, because a loader may list no extensions.
        // Its empty group then still shows, as the extra space after "ogv" in the expected line.
        out += (i == p_from ? "" : " ") + joined(extensions);
    }
    return out;
}

// How many of the seven crypto and TLS factories answer with an object (the eighth hook, the
// default-certificate loader, has no object to show).
int crypto_factories() {
    // Each Ref takes its object and releases it on return, so counting leaves nothing behind. A
    // factory without its hook gives null, which is why the same function shows 7 after
    // registration and 0 after tear-down.
    Ref<Reference> made[] = {Ref<Reference>(Crypto::create()),          Ref<Reference>(CryptoKey::create()),
                             Ref<Reference>(X509Certificate::create()), Ref<Reference>(HMACContext::create()),
                             Ref<Reference>(StreamPeerSSL::create()),   Ref<Reference>(PacketPeerDTLS::create()),
                             Ref<Reference>(DTLSServer::create())};
    int count = 0;
    for (const Ref<Reference> &object : made) {
        count += object.is_valid() ? 1 : 0;
    }
    return count;
}

// Logs, at its object's deletion, the name it was given: tear-down deletes the modules' loaders and
// objects as it takes them back, so the log is the order of the modules' tear-down steps.
class TeardownLog : public ScriptInstance {
public:
    std::string name;
    // Not owned. The string must live until the watched object is deleted, because that is when it
    // is written.
    std::string *log = nullptr;
    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *) const override {}
    bool has_method(const StringName &) const override { return false; }
    Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
        // Tells the caller that the script has no such method, whatever the name; the class exists
        // only for notification().
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    void notification(int p_what) override {
        // This notification is sent while an object is being deleted, so the text gets one name
        // per deletion, in the order of the deletions.
        if (p_what == Object::NOTIFICATION_PREDELETE) {
            *log += " " + name;
        }
    }
    Ref<Script> get_script() const override { return Ref<Script>(); }
    ScriptLanguage *get_language() override { return nullptr; }
};

// Attaches a TeardownLog to an object that something else will delete. The object must be
// non-null, and r_log must outlive it.
void log_teardown_of(Object *p_object, const char *p_name, std::string *r_log) {
    TeardownLog *hook = memnew(TeardownLog); // the object deletes it with itself
    hook->name = p_name;
    hook->log = r_log;
    p_object->set_script_instance(hook);
}

// Called before registration, after it and after tear-down. The callers compare the texts by
// length, so what the modules add is whatever follows the earlier text.
std::string image_extensions() {
    List<String> extensions;
    ImageLoader::get_recognized_extensions(&extensions);
    return joined(extensions);
}

// Body of the first child process. It notes the state before registration, registers, records
// everything into strings and numbers, attaches the deletion logs, tears down and records again.
// Nothing is printed until the end, so reports made on the way cannot fall between the lines that
// the parent matches as one block. It never returns.
void register_and_print_order() {
    // A singleton is made only when none exists. A null owned pointer means that it belongs to
    // someone else and must not be deleted at the end.
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    Engine *owned_engine = Engine::get_singleton() ? nullptr : memnew(Engine);
    // Has to exist before the modules register, because the mobile VR interface is looked up in it
    // afterwards.
    ARVRServer *arvr = memnew(ARVRServer);
    // The counts before registration are subtracted later, so loaders and languages that were
    // already there do not affect the result.
    const int loaders_before = ResourceLoader::get_loader_count();
    const std::string images_before = image_extensions();
    const int languages_before = ScriptRegistry::get_language_count();

    register_module_types();

    // Bind ids are handed out in creation order and a class binds its methods when it is first
    // registered, so one method per class-registering module records the order of the modules.
    struct Probe {
        const char *module, *klass, *method;
    };
    // Rows stand in the expected order of registration. A module that registers no class, such as
    // the one for PVR textures, cannot be probed this way and is seen through its loader instead.
    const Probe probes[] = {
            {"csg", "CSGShape", "set_operation"},
            {"enet", "NetworkedMultiplayerENet", "create_server"},
            {"vxnative", "VXNativeLibrary", "get_config_file"},
            {"vxscript", "VXScript", "get_as_byte_code"},
            {"gridmap", "GridMap", "set_cell_item"},
            {"jsonrpc", "JSONRPC", "process_string"},
            {"minimp3", "AudioStreamMP3", "set_data"},
            {"mobile_vr", "MobileVRInterface", "set_eye_height"},
            {"navigation", "NavigationMeshGenerator", "bake"},
            {"opensimplex", "OpenSimplexNoise", "get_seed"},
            {"regex", "RegEx", "compile"},
            {"stb_vorbis", "AudioStreamOGGVorbis", "set_data"},
            {"theora", "VideoStreamTheora", "set_file"},
            {"upnp", "UPNP", "get_device_count"},
            {"visual_script", "VisualScriptNode", "get_visual_script"},
            {"webm", "VideoStreamWebm", "set_file"},
            {"webrtc", "WebRTCPeerConnection", "initialize"},
            {"websocket", "WebSocketClient", "connect_to_url"},
            {"webxr", "WebXRInterface", "set_session_mode"},
    };
    std::string order;
    // Starts below any id, so the first probe passes. Each id is compared with the one before it,
    // and last_id moves on even after a failure: ids 10, 30, 20, 40 mark only the third module as
    // out of order.
    int last_id = -1;
    for (const Probe &p : probes) {
        MethodBind *bind = ClassDB::get_method(p.klass, p.method);
        // A class or method that cannot be found is named in the output, and the comparison goes
        // on from the last id that was found.
        if (!bind) {
            order += std::string(" missing:") + p.module;
            continue;
        }
        order += (bind->get_method_id() > last_id ? " " : " out-of-order:") + std::string(p.module);
        last_id = bind->get_method_id();
    }
    // These classes are registered but cannot be made by name, so each one must show as virtual.
    const char *const virtual_classes[] = {"CSGShape", "CSGPrimitive", "WebXRInterface"};
    std::string virtuals;
    for (const char *name : virtual_classes) {
        virtuals += std::string(" ") + name + (ClassDB::can_instance(name) ? ":instanced" : ":virtual");
    }

    // Loaders added at the front stand in the reverse of their order (the native video loader lists
    // the extensions of the libraries that add decoders: none here); those at the back in it.
    const int added = ResourceLoader::get_loader_count() - loaders_before;
    // Three loaders are added at the front. The one for webm is registered last and so stands
    // first, followed by ogv and the one that lists nothing.
    const std::string front = resource_loaders(0, 3);
    // The loaders from before now start at index 3, so the ones added at the back begin at 3 +
    // loaders_before. Five of them and the three at the front make the 8 that the expected line
    // shows.
    const std::string back = resource_loaders(3 + loaders_before, ResourceLoader::get_loader_count());

    // The only setting of its own; the later modules' settings come after it.
    ProjectSettings *settings = ProjectSettings::get_singleton();
    const bool soft_world = settings->get("physics/3d/active_soft_world");
    // The position of a setting tells when it was defined, so a smaller number than that of the
    // webrtc setting shows that soft world came first.
    const bool soft_world_first = settings->get_order("physics/3d/active_soft_world") <
                                  settings->get_order("network/limits/webrtc/max_channel_in_buffer_kb");

    // The count must be exactly 1, so a second interface registered by mistake would show as well.
    const bool mobile = arvr->get_interface_count() == 1 && arvr->find_interface("Native mobile").is_valid();
    // The hooks are plain function pointers that the modules fill in. The values are joined into
    // one result, so a 0 in the output means that at least one of them is missing or that the two
    // PVRTC compressors differ.
    const bool hooks_set = Image::_image_compress_bc_func && Image::_image_decompress_bc_func &&
                           Image::_image_compress_pvrtc2_func == Image::_image_compress_pvrtc4_func &&
                           Image::_image_decompress_pvrtc_func && Image::_jpg_mem_loader_func &&
                           Image::_lossy_unpack_func && Mesh::convex_decomposition_function &&
                           RoomManager::csg_meshes_function;
    // A negative id means that no server of that name is registered.
    const bool server_bullet = PhysicsServerManager::find_server_id("Bullet") >= 0;
    const bool generator = Engine::get_singleton()->has_singleton("NavigationMeshGenerator");
    const int languages = ScriptRegistry::get_language_count() - languages_before;
    const std::string images = image_extensions();
    const int crypto = crypto_factories();

    // The objects tear-down deletes, told apart by what they load.
    std::string teardown;
    // A loader is recognised by the first extension it lists, so "vx" stands for the one that
    // lists vx, vxc and vxe. The empty text stands for the native video loader, which lists none.
    const struct {
        const char *extension, *name;
    } watched[] = {{"dds", "dds"},           {"", "vxnative-video"}, {"vxns", "vxnative-script"},
                   {"vxnlib", "vxnative-library"}, {"vx", "vxscript"},      {"pvr", "pvr"},
                   {"ogv", "theora"},        {"webm", "webm"}};
    // Has to run before tear-down, while the loaders are still in the list.
    for (int i = 0; i < ResourceLoader::get_loader_count(); i++) {
        // This Ref ends with each pass of the loop. One kept any longer would hold the loader
        // alive through tear-down, and its name would be missing from the log.
        Ref<ResourceFormatLoader> loader = ResourceLoader::get_loader(i);
        List<String> extensions;
        loader->get_recognized_extensions(&extensions);
        // The ternary picks a plain pointer into a temporary buffer, which is valid until the end
        // of the statement, and the std::string copies it before that.
        const std::string first = extensions.empty() ? "" : extensions.front()->get().utf8().get_data();
        for (const auto &w : watched) {
            if (first == w.extension) {
                log_teardown_of(loader.ptr(), w.name, &teardown);
            }
        }
    }
    // The generator is an object and no loader, so the loop above does not reach it. It exists
    // here because the navigation module made it during registration.
    log_teardown_of(NavigationMeshGenerator::get_singleton(), "navigation", &teardown);

    // The log text is filled during this call. Modules are taken down in the same order as they
    // were registered and not in reverse: dds comes first and webm last.
    unregister_module_types();

    // What tear-down takes back: loaders, languages, the singleton, the decomposition and CSG hooks; the
    // image hooks and the classes stay.
    const int loaders_left = ResourceLoader::get_loader_count() - loaders_before;
    const int languages_left = ScriptRegistry::get_language_count() - languages_before;
    // These pointers stay set after tear-down, unlike the decomposition and CSG hooks, which must
    // be null again.
    const bool image_hooks_kept = Image::_jpg_mem_loader_func && Image::_image_compress_bc_func;
    const bool classes_kept = ClassDB::class_exists("RegEx") && ClassDB::class_exists("VideoStreamWebm");
    const bool generator_left = Engine::get_singleton()->has_singleton("NavigationMeshGenerator");
    // Expected to be 0, as the factories lose their hooks at tear-down.
    const int crypto_left = crypto_factories(); // each missing factory reports

    // Deleted only after the modules are gone, in the reverse of the order in which the three
    // objects were made.
    memdelete(arvr);
    if (owned_engine) {
        memdelete(owned_engine);
    }
    if (owned_settings) {
        memdelete(owned_settings);
    }
    // Everything goes to stderr, because that is the stream a death test compares with its
    // pattern.
    fprintf(stderr, "order:%s\n", order.c_str());
    fprintf(stderr, "classes:%s\n", virtuals.c_str());
    // Cutting off the earlier text leaves only the extensions that the modules added. This relies
    // on new loaders being listed after the old ones.
    fprintf(stderr, "images: %s\n", images.substr(images_before.size()).c_str());
    fprintf(stderr, "loaders: %d front %s back %s\n", added, front.c_str(), back.c_str());
    fprintf(stderr, "settings: soft world %d first %d\n", int(soft_world), int(soft_world_first));
    fprintf(stderr, "hooks: %d bullet %d mobile %d generator %d languages %d crypto %d\n", int(hooks_set),
            int(server_bullet), int(mobile), int(generator), languages, crypto);
    // The image extensions are read again here, after tear-down. If the modules' image loaders are
    // gone, the text is as long as before and the remainder between the quotes is empty.
    fprintf(stderr, "after: loaders %d languages %d generator %d decomposition %d csg %d crypto %d images '%s' kept %d %d\n",
            loaders_left, languages_left, int(generator_left), int(Mesh::convex_decomposition_function != nullptr),
            int(RoomManager::csg_meshes_function != nullptr), crypto_left,
            image_extensions().substr(images_before.size()).c_str(), int(image_hooks_kept), int(classes_kept));
    fprintf(stderr, "teardown:%s\n", teardown.c_str());
    fflush(stderr);
    // Leaves at once with the code the parent expects, without running static destructors or exit
    // handlers. The flush comes first because _Exit need not write out buffered text.
    std::_Exit(0);
}

// The "threadsafe" style starts the test binary again for the child, so it has none of the classes
// and loaders that earlier tests made; the "fast" style would fork and inherit them. The pattern
// has to be found within stderr, so other output before or after the block does no harm.
TEST(RegisterModuleTypes, ModulesRegisterAndTearDownInTheirFixedOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(register_and_print_order(), testing::ExitedWithCode(0),
                "order: csg enet vxnative vxscript gridmap jsonrpc minimp3 mobile_vr navigation opensimplex regex "
                "stb_vorbis theora upnp visual_script webm webrtc websocket webxr\n"
                "classes: CSGShape:virtual CSGPrimitive:virtual WebXRInterface:virtual\n"
                "images: bmp,hdr,jpg,jpeg,svg,tga,webp\n"
                "loaders: 8 front webm ogv  back dds vxnlib vxns vx,vxc,vxe pvr\n"
                "settings: soft world 1 first 1\n"
                "hooks: 1 bullet 1 mobile 1 generator 1 languages 3 crypto 7\n"
                "after: loaders 0 languages 0 generator 0 decomposition 0 csg 0 crypto 0 images '' kept 1 1\n"
                "teardown: dds vxnative-video vxnative-script vxnative-library vxscript navigation pvr theora webm\n");
}

// The Bullet server's classes are not registered with the module: the factory's first server
// registers them (and PhysicsServer under Object when the server layer has not), its direct states
// included, because spaces and bodies make theirs after start-up has sealed the class table.
void make_bullet_server_and_print_classes() {
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    Engine *owned_engine = Engine::get_singleton() ? nullptr : memnew(Engine);
    ARVRServer *arvr = memnew(ARVRServer);
    const char *const classes[] = {"PhysicsServer", "BulletPhysicsServer", "BulletPhysicsDirectSpaceState",
                                   "BulletPhysicsDirectBodyState"};
    // Gives one entry per class, either ":absent" or "<" and the parent class. The suffix
    // ":instanced" is added for classes that can be made by name. None appears in the expected
    // text, so these four must not be creatable that way.
    const auto list_classes = [&classes]() {
        std::string out;
        for (const char *name : classes) {
            out += std::string(" ") + name;
            if (!ClassDB::class_exists(name)) {
                out += ":absent";
                continue;
            }
            out += "<" + std::string(String(ClassDB::get_parent_class(name)).utf8().get_data()) +
                   (ClassDB::can_instance(name) ? ":instanced" : "");
        }
        return out;
    };

    register_module_types();
    // Taken between registration and the first server, when all four classes must still be absent.
    const std::string registered = list_classes();
    // The caller owns the server and deletes it below. Making it is the step that adds the
    // classes, so the second list has to come after this line.
    PhysicsServer *server = PhysicsServerManager::new_server("Bullet");
    const std::string made = list_classes();

    // From here on, the class table is closed as it is after start-up. A class that the server had
    // forgotten to register would now cause a report when its first object is made.
    ClassDB::seal();
    std::string states;
    int reports_after_seal = 0;
    {
        // Lives only in this block, so the count covers making and freeing the space and the body
        // and nothing earlier.
        ReportCounter reports;
        const RID space = server->space_create();
        const RID body = server->body_create();
        // The body is placed in the space before its direct state is asked for.
        server->body_set_space(body, space);
        // The class names show that the states are Bullet's own types and not the general ones
        // they derive from.
        states = String(server->space_get_direct_state(space)->get_class()).utf8().get_data() + std::string(" ") +
                 String(server->body_get_direct_state(body)->get_class()).utf8().get_data();
        // The body is freed before the space that holds it.
        server->free(body);
        server->free(space);
        // Read before the counter goes out of scope at the end of the block.
        reports_after_seal = reports.count();
    }
    memdelete(server);
    // The table is opened again before the modules are torn down, so the sealed stretch covers
    // only the work of the running server.
    ClassDB::unseal();
    unregister_module_types();
    memdelete(arvr);
    if (owned_engine) {
        memdelete(owned_engine);
    }
    if (owned_settings) {
        memdelete(owned_settings);
    }
    fprintf(stderr, "registered:%s\n", registered.c_str());
    fprintf(stderr, "made:%s\n", made.c_str());
    fprintf(stderr, "sealed: %s reports %d\n", states.c_str(), reports_after_seal);
    fflush(stderr);
    std::_Exit(0);
}

// The whole sequence needs a process in which no Bullet server has been made yet, hence the child.
// The first line must show absent classes, the second the same classes with their parents, and the
// third no reports while the table is sealed.
TEST(RegisterModuleTypes, BulletClassesJoinWithTheFirstServerTheFactoryMakes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(make_bullet_server_and_print_classes(), testing::ExitedWithCode(0),
                "registered: PhysicsServer:absent BulletPhysicsServer:absent BulletPhysicsDirectSpaceState:absent "
                "BulletPhysicsDirectBodyState:absent\n"
                "made: PhysicsServer<Object BulletPhysicsServer<PhysicsServer "
                "BulletPhysicsDirectSpaceState<PhysicsDirectSpaceState BulletPhysicsDirectBodyState<PhysicsDirectBodyState\n"
                "sealed: BulletPhysicsDirectSpaceState BulletPhysicsDirectBodyState reports 0\n");
}


// -- Creation functions and constructor defaults of the module classes ----------------------------

class ModuleClassesTest : public testing::Test {
protected:
    // The tests below make objects by name and read bound methods, so each class in their tables
    // has to be registered first. JSONRPC, NoiseTexture, GridMap and the UPNP classes are needed
    // only for their signatures.
    static void SetUpTestSuite() {
        register_once<NetworkedMultiplayerENet>();
        register_once<VXNative>();
        register_once<MultiplayerPeerVXNative>();
        register_once<PacketPeerVXNative>();
        register_once<StreamPeerVXNative>();
        register_once<JSONRPC>();
        register_once<AudioStreamMP3>();
        register_once<AudioStreamOGGVorbis>();
        register_once<MobileVRInterface>();
        register_once<OpenSimplexNoise>();
        register_once<RegExMatch>();
        register_once<RegEx>();
        register_once<GridMap>();
        register_once<NoiseTexture>();
        register_once<NavigationMeshGenerator>();
        register_once<UPNP>();
        register_once<UPNPDevice>();
    }
    template <class T>
    static void register_once() {
        // Other tests in the same process, such as the RegEx ones, may have registered a class
        // already. The check skips a class that has a creation function, so it is not registered
        // twice and the tests can run in any order.
        if (!ClassDB::get_creation_func(T::get_class_static())) {
            ClassDB::register_class<T>();
        }
    }
};

// Each class made by name, as scripts and scene files make it, read back through its bound getters.
TEST_F(ModuleClassesTest, CreationFunctionsGiveTheConstructorDefaults) {
    // A row holds a class, what to read and the expected value. A name with parentheses is called
    // as a method, and a name without them is read as a property. The buffer limit 8388608 is 8 *
    // 1024 * 1024 bytes.
    expect_defaults({
            {"NetworkedMultiplayerENet", "transfer_mode", 2},
            {"NetworkedMultiplayerENet", "get_transfer_channel()", -1},
            {"NetworkedMultiplayerENet", "get_channel_count()", 3},
            {"NetworkedMultiplayerENet", "is_always_ordered()", false},
            {"NetworkedMultiplayerENet", "refuse_new_connections", false},
            {"NetworkedMultiplayerENet", "is_server_relay_enabled()", true},
            {"NetworkedMultiplayerENet", "get_compression_mode()", 1},
            {"NetworkedMultiplayerENet", "is_dtls_enabled()", false},
            {"NetworkedMultiplayerENet", "is_dtls_verify_enabled()", true},
            {"NetworkedMultiplayerENet", "allow_object_decoding", false},
            {"NetworkedMultiplayerENet", "encode_buffer_max_size", 8388608},
            {"VXNative", "library", Variant()},
            {"MultiplayerPeerVXNative", "allow_object_decoding", false},
            {"MultiplayerPeerVXNative", "encode_buffer_max_size", 8388608},
            {"PacketPeerVXNative", "allow_object_decoding", false},
            {"PacketPeerVXNative", "encode_buffer_max_size", 8388608},
            {"StreamPeerVXNative", "big_endian", false},
            {"AudioStreamMP3", "data", PoolByteArray()},
            {"AudioStreamMP3", "loop", false},
            {"AudioStreamMP3", "loop_offset", 0.0f},
            {"AudioStreamOGGVorbis", "data", PoolByteArray()},
            {"AudioStreamOGGVorbis", "loop", false},
            {"AudioStreamOGGVorbis", "loop_offset", 0.0f},
            {"MobileVRInterface", "eye_height", 1.85f},
            {"MobileVRInterface", "iod", 6.0f},
            {"MobileVRInterface", "display_width", 14.5f},
            {"MobileVRInterface", "display_to_lens", 4.0f},
            {"MobileVRInterface", "oversample", 1.5f},
            {"MobileVRInterface", "k1", 0.215f},
            {"MobileVRInterface", "k2", 0.215f},
            {"OpenSimplexNoise", "seed", 0},
            {"OpenSimplexNoise", "octaves", 3},
            {"OpenSimplexNoise", "period", 64.0f},
            {"OpenSimplexNoise", "persistence", 0.5f},
            {"OpenSimplexNoise", "lacunarity", 2.0f},
            {"RegEx", "is_valid()", false},
            {"RegEx", "get_pattern()", String()},
            {"RegExMatch", "subject", String()},
            {"RegExMatch", "strings", Array()},
            {"RegExMatch", "get_group_count()", 0},
    });
}


// Result first, then the parameters; "Object" for references and objects, "int" for enumerations
// and errors, "float" for reals.
TEST_F(ModuleClassesTest, BoundMethodsHaveTheirSignaturesAndDefaults) {
    // The number is the count of parameters, and R means that there is a result, whose type then
    // comes first in the brackets. Defaults after "=" belong to the last parameters: for
    // add_port_mapping, "0, , UDP, 0" covers the last four of five, and the gap between two commas
    // is an empty string. A change of type, count or default breaks calls from existing scripts,
    // so it must show here.
    expect_signatures({
            {"JSONRPC", "set_scope", "2<String, Object>"},
            {"JSONRPC", "process_action", "2R<Variant, Variant, bool> = False"},
            {"JSONRPC", "process_string", "1R<String, String>"},
            {"JSONRPC", "make_request", "3R<Dictionary, String, Variant, Variant>"},
            {"JSONRPC", "make_response", "2R<Dictionary, Variant, Variant>"},
            {"JSONRPC", "make_notification", "2R<Dictionary, String, Variant>"},
            {"JSONRPC", "make_response_error", "3R<Dictionary, int, String, Variant> = null"},
            {"GridMap", "get_bake_meshes", "0R<Array>"},
            {"GridMap", "get_used_cells_by_item", "1R<Array, int>"},
            {"GridMap", "get_cell_size", "0R<Vector3>"},
            {"GridMap", "set_cell_size", "1<Vector3>"},
            {"GridMap", "get_navigation_layers", "0R<int>"},
            {"GridMap", "get_physics_material", "0R<Object>"},
            {"GridMap", "set_physics_material", "1<Object>"},
            {"GridMap", "set_mesh_library", "1<Object>"},
            {"GridMap", "get_mesh_library", "0R<Object>"},
            {"GridMap", "set_cell_item", "5<int, int, int, int, int> = 0"},
            {"GridMap", "get_cell_item", "3R<int, int, int, int>"},
            {"GridMap", "get_cell_item_orientation", "3R<int, int, int, int>"},
            {"GridMap", "world_to_map", "1R<Vector3, Vector3>"},
            {"GridMap", "map_to_world", "3R<Vector3, int, int, int>"},
            {"GridMap", "set_clip", "4<bool, bool, int, int> = True, 0, 0"},
            {"GridMap", "get_bake_mesh_instance", "1R<RID, int>"},
            {"GridMap", "make_baked_meshes", "2<bool, float> = False, 0.1"},
            {"RegEx", "clear", "0"},
            {"RegEx", "compile", "1R<int, String>"},
            {"RegEx", "search", "3R<Object, String, int, int> = 0, -1"},
            {"RegEx", "search_all", "3R<Array, String, int, int> = 0, -1"},
            {"RegEx", "sub", "5R<String, String, String, bool, int, int> = False, 0, -1"},
            {"RegEx", "is_valid", "0R<bool>"},
            {"RegEx", "get_pattern", "0R<String>"},
            {"RegEx", "get_group_count", "0R<int>"},
            {"RegEx", "get_names", "0R<Array>"},
            {"RegExMatch", "get_subject", "0R<String>"},
            {"RegExMatch", "get_group_count", "0R<int>"},
            {"RegExMatch", "get_names", "0R<Dictionary>"},
            {"RegExMatch", "get_strings", "0R<Array>"},
            {"RegExMatch", "get_string", "1R<String, Variant> = 0"},
            {"RegExMatch", "get_start", "1R<int, Variant> = 0"},
            {"RegExMatch", "get_end", "1R<int, Variant> = 0"},
            {"OpenSimplexNoise", "get_image", "3R<Object, int, int, Vector2> = (0, 0)"},
            {"OpenSimplexNoise", "get_seamless_image", "1R<Object, int>"},
            {"OpenSimplexNoise", "get_noise_1d", "1R<float, float>"},
            {"OpenSimplexNoise", "get_noise_2d", "2R<float, float, float>"},
            {"OpenSimplexNoise", "get_noise_3d", "3R<float, float, float, float>"},
            {"OpenSimplexNoise", "get_noise_4d", "4R<float, float, float, float, float>"},
            {"OpenSimplexNoise", "get_noise_2dv", "1R<float, Vector2>"},
            {"OpenSimplexNoise", "get_noise_3dv", "1R<float, Vector3>"},
            {"NoiseTexture", "set_noise_offset", "1<Vector2>"},
            {"NoiseTexture", "set_noise", "1<Object>"},
            {"NoiseTexture", "get_noise", "0R<Object>"},
            {"NoiseTexture", "_generate_texture", "0R<Object>"},
            {"NoiseTexture", "_thread_done", "1<Object>"},
            {"NavigationMeshGenerator", "bake", "2<Object, Object>"},
            {"NavigationMeshGenerator", "clear", "1<Object>"},
            {"UPNP", "add_port_mapping", "5R<int, int, int, String, String, int> = 0, , UDP, 0"},
            {"UPNP", "discover", "3R<int, int, int, String> = 2000, 2, InternetGatewayDevice"},
            {"UPNP", "delete_port_mapping", "2R<int, int, String> = UDP"},
            {"UPNPDevice", "add_port_mapping", "5R<int, int, int, String, String, int> = 0, , UDP, 0"},
            {"UPNPDevice", "delete_port_mapping", "2R<int, int, String> = UDP"},
    });
}


// -- The native stream peer before and after a library binds its record -------------------------------

vexel_int seven_available(const void *p_data) {
    (void)p_data;
    // A fixed number, different from the 0 of an unbound peer, so the result can only have come
    // through the record.
    return 7;
}

// Without a library's record, each operation must report once under its own name and return an
// error, or 0 for the byte count, and must not call through a null pointer. Afterwards the peer is
// bound and unbound to show that the refusal depends only on the record.
TEST_F(ModuleClassesTest, AnUnboundNativeStreamPeerRefusesEveryOperation) {
    Ref<StreamPeerVXNative> peer(memnew(StreamPeerVXNative));
    uint8_t buffer[4] = {};
    int count = 0;
    struct Case {
        const char *function;
        // Wraps calls with different parameters in one type, so that a single loop can check them.
        // The lambdas capture the peer, buffer and count by reference, and these outlive the
        // table.
        std::function<int()> call;
        int result;
        const char *error;
    };
    const char *const unconfigured = "Condition \"interface == nullptr\" is true. Returned: ERR_UNCONFIGURED";
    const Case cases[] = {
            {"put_data", [&] { return int(peer->put_data(buffer, 4)); }, ERR_UNCONFIGURED, unconfigured},
            {"put_partial_data", [&] { return int(peer->put_partial_data(buffer, 4, count)); }, ERR_UNCONFIGURED,
             unconfigured},
            {"get_data", [&] { return int(peer->get_data(buffer, 4)); }, ERR_UNCONFIGURED, unconfigured},
            {"get_partial_data", [&] { return int(peer->get_partial_data(buffer, 4, count)); }, ERR_UNCONFIGURED,
             unconfigured},
            {"get_available_bytes", [&] { return peer->get_available_bytes(); }, 0,
             "Condition \"interface == nullptr\" is true. Returned: 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        // A new counter for each case, so that exactly one report is expected each time.
        ReportCounter reports;
        EXPECT_EQ(c.call(), c.result);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.error);
        EXPECT_EQ(reports.last().function, c.function);
    }

    // Bound, the operations reach the library; a null record unbinds again.
    vexel_net_stream_peer record = {};
    // Only this entry is filled in; the rest of the record stays null, so no other operation may
    // be tried while it is bound.
    record.get_available_bytes = seven_available;
    peer->set_native_stream_peer(&record);
    EXPECT_EQ(peer->get_available_bytes(), 7);
    // Also takes the record away before it goes out of scope. It was declared after the peer and
    // is therefore destroyed first.
    peer->set_native_stream_peer(nullptr);
    // Made only now, so it counts the one refusal after unbinding and nothing from the bound call.
    ReportCounter reports;
    EXPECT_EQ(peer->get_available_bytes(), 0);
    EXPECT_EQ(reports.count(), 1);
}

// The TLS stream factory's object answers as the engine's TLS stream class. A generator made by name
// while none exists becomes the generator singleton, and its end clears it; one made while another
// holds the place leaves that one in place, so freeing it cannot leave the singleton dangling.
TEST_F(ModuleClassesTest, FactoryObjectsOfTheTlsStreamAndTheMeshGenerator) {
    // Only the starting state is checked: blocking handshake on, not connected, little endian.
    Ref<StreamPeerSSL> tls(StreamPeerSSL::create());
    ASSERT_TRUE(tls.is_valid());
    EXPECT_EQ(String(tls->get_class()), "StreamPeerSSL");
    EXPECT_TRUE(tls->is_blocking_handshake_enabled());
    EXPECT_EQ(tls->get_status(), StreamPeerSSL::STATUS_DISCONNECTED);
    EXPECT_FALSE(tls->is_big_endian_enabled());

    NavigationMeshGenerator *const engine_generator = NavigationMeshGenerator::get_singleton(); // null in most runs
    Object *first = ClassDB::instance("NavigationMeshGenerator");
    ASSERT_NE(first, nullptr);
    // Whichever generator came first holds the place: the engine's if it exists, otherwise the one
    // just made. The cast gives both branches of the ternary the same type.
    Object *const holder = engine_generator ? static_cast<Object *>(engine_generator) : first;
    EXPECT_EQ(NavigationMeshGenerator::get_singleton(), holder);
    Object *second = ClassDB::instance("NavigationMeshGenerator");
    EXPECT_EQ(NavigationMeshGenerator::get_singleton(), holder);
    // The second generator never held the place, so deleting it must not clear the singleton.
    memdelete(second);
    EXPECT_EQ(NavigationMeshGenerator::get_singleton(), holder);
    memdelete(first);
    // Right in both situations. If first was the holder, its end leaves null, which is what
    // engine_generator holds; if the engine had one, that one is still in place.
    EXPECT_EQ(NavigationMeshGenerator::get_singleton(), engine_generator);
}

} // namespace
