#include "core/register_core_types.h"

#include "core/bind/core_bind.h"
#include "core/object/class_db.h"
#include "core/string/core_string_names.h"
#include "core/crypto/crypto.h"
#include "core/crypto/aes_context.h"
#include "core/io/dtls_server.h"
#include "core/io/packet_peer_dtls.h"
#include "core/crypto/hashing_context.h"
#include "core/config/engine.h"
#include "core/object/func_ref.h"
#include "core/global_constants.h"
#include "core/image.h"
#include "core/io/image_loader.h"
#include "core/io/config_file.h"
#include "core/io/http_client.h"
#include "core/io/ip.h"
#include "core/io/packet_peer.h"
#include "core/io/packet_peer_udp.h"
#include "core/io/udp_server.h"
#include "core/io/stream_peer.h"
#include "core/io/stream_peer_ssl.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "core/io/marshalls.h"
#include "core/io/multiplayer_api.h"
#include "core/io/networked_multiplayer_custom.h"
#include "core/io/xml_parser.h"
#include "core/math/a_star.h"
#include "core/math/expression.h"
#include "core/math/random_number_generator.h"
#include "core/math/triangle_mesh.h"
#include "core/object/object.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/input_map.h"
#include "core/os/time.h"
#include "core/os/main_loop.h"
#include "core/io/packed_data_container.h"
#include "core/templates/pool_vector.h"
#include "core/config/project_settings.h"
#include "core/object/reference.h"
#include "core/io/resource.h"
#include "core/io/pck_packer.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_importer.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/io/translation_loader_po.h"
#include "core/object/script_language.h"
#include "core/string/string_name.h"
#include "core/string/translation.h"
#include "core/object/undo_redo.h"
#include "core/variant/variant_call.h"

namespace {

// The Time object that publication had to create, deleted again at shutdown.
Time *created_time = nullptr;
// The platform's resolver, made once the platform has set its creator; null without one.
IP *ip = nullptr;

// The script-facing singletons, made at registration and deleted at shutdown.
_Geometry *_geometry = nullptr;
_ResourceLoader *_resource_loader = nullptr;
_ResourceSaver *_resource_saver = nullptr;
_OS *_os = nullptr;
_Engine *_engine = nullptr;
_ClassDB *_classdb = nullptr;
_Marshalls *_marshalls = nullptr;
_JSON *_json = nullptr;

// The core's resource formats, held from registration until shutdown removes them.
Ref<TranslationLoaderPO> resource_format_po;
Ref<ResourceFormatSaverBinary> resource_saver_binary;
Ref<ResourceFormatLoaderBinary> resource_loader_binary;
Ref<ResourceFormatSaverCrypto> resource_saver_crypto;
Ref<ResourceFormatLoaderCrypto> resource_loader_crypto;
Ref<ResourceFormatImporter> resource_format_importer;
Ref<ResourceFormatLoaderImage> resource_loader_image;

} // namespace

void register_core_types() {
    // The pool first: pooled arrays may be made by anything registered after it.
    MemoryPool::setup();
    StringName::setup();
    register_global_constants();
    register_builtin_methods();
    CoreStringNames::create();

    // The core resource formats, in their fixed order; the loader table is searched in it.
    resource_format_po.instance();
    ResourceLoader::add_resource_format_loader(resource_format_po);
    resource_saver_binary.instance();
    ResourceSaver::add_resource_format_saver(resource_saver_binary);
    resource_loader_binary.instance();
    ResourceLoader::add_resource_format_loader(resource_loader_binary);
    resource_format_importer.instance();
    ResourceLoader::add_resource_format_loader(resource_format_importer);
    resource_loader_image.instance();
    ResourceLoader::add_resource_format_loader(resource_loader_image);
    Resource::uncached_load_func = &ResourceLoader::_load_uncached_remapped;

    // Classes in their fixed order; the classes of subsystems not built in yet (images, network
    // peers, crypto, resource formats) join at their places when they come.
    ClassDB::register_class<Object>();
    ClassDB::register_virtual_class<Script>();
    ClassDB::register_class<Reference>();
    ClassDB::register_class<WeakRef>();
    ClassDB::register_class<Resource>();
    ClassDB::register_class<Image>();
    register_input_event_classes();
    ClassDB::register_class<FuncRef>();
    ClassDB::register_virtual_class<StreamPeer>();
    ClassDB::register_class<StreamPeerBuffer>();
    ClassDB::register_class<StreamPeerTCP>();
    ClassDB::register_class<TCP_Server>();
    ClassDB::register_class<PacketPeerUDP>();
    ClassDB::register_class<UDPServer>();
    ClassDB::register_custom_instance_class<PacketPeerDTLS>();
    ClassDB::register_custom_instance_class<DTLSServer>();
    ClassDB::register_class<HashingContext>();
    ClassDB::register_class<AESContext>();
    ClassDB::register_custom_instance_class<X509Certificate>();
    ClassDB::register_custom_instance_class<CryptoKey>();
    ClassDB::register_custom_instance_class<HMACContext>();
    ClassDB::register_custom_instance_class<Crypto>();
    ClassDB::register_custom_instance_class<StreamPeerSSL>();
    resource_saver_crypto.instance();
    ResourceSaver::add_resource_format_saver(resource_saver_crypto);
    resource_loader_crypto.instance();
    ResourceLoader::add_resource_format_loader(resource_loader_crypto);

    ClassDB::register_virtual_class<IP>();
    ClassDB::register_virtual_class<PacketPeer>();
    ClassDB::register_class<PacketPeerStream>();
    ClassDB::register_virtual_class<NetworkedMultiplayerPeer>();
    ClassDB::register_class<NetworkedMultiplayerCustom>();
    ClassDB::register_class<MultiplayerAPI>();
    ClassDB::register_class<MainLoop>();
    ClassDB::register_class<Translation>();
    ClassDB::register_class<PHashTranslation>();
    ClassDB::register_class<UndoRedo>();
    ClassDB::register_class<HTTPClient>();
    ClassDB::register_class<TriangleMesh>();

    ClassDB::register_virtual_class<ResourceInteractiveLoader>();
    ClassDB::register_class<ResourceFormatLoader>();
    ClassDB::register_class<ResourceFormatSaver>();
    ClassDB::register_class<ResourceInteractiveLoaderDefault>();
    ClassDB::register_class<ResourceFormatImporter>();
    ClassDB::register_class<ResourceInteractiveLoaderBinary>();
    ClassDB::register_class<ResourceFormatLoaderBinary>();
    ClassDB::register_class<ResourceFormatSaverBinary>();
    ClassDB::register_class<TranslationLoaderPO>();

    ClassDB::register_class<XMLParser>();
    ClassDB::register_class<ConfigFile>();
    ClassDB::register_class<PCKPacker>();
    ClassDB::register_class<PackedDataContainer>();
    ClassDB::register_virtual_class<PackedDataContainerRef>();
    ClassDB::register_class<AStar>();
    ClassDB::register_class<AStar2D>();
    ClassDB::register_class<EncodedObjectAsID>();
    ClassDB::register_class<RandomNumberGenerator>();
    ClassDB::register_virtual_class<ResourceImporter>();

    ClassDB::register_class<_File>();
    ClassDB::register_class<_Directory>();
    ClassDB::register_class<_Thread>();
    ClassDB::register_class<_Mutex>();
    ClassDB::register_class<_Semaphore>();
    ClassDB::register_class<JSONParseResult>();

    _geometry = memnew(_Geometry);
    _resource_loader = memnew(_ResourceLoader);
    _resource_saver = memnew(_ResourceSaver);
    _os = memnew(_OS);
    _engine = memnew(_Engine);
    _classdb = memnew(_ClassDB);
    _marshalls = memnew(_Marshalls);
    _json = memnew(_JSON);

    // Without a platform (unit tests of the core) there is no resolver to make.
    if (IP::has_create_func()) {
        ip = IP::create();
    }
}

void register_core_singletons() {
    // Virtual: the live settings come from start-up, never from a script creating one by name.
    ClassDB::register_virtual_class<ProjectSettings>();
    ClassDB::register_class<_Geometry>();
    ClassDB::register_class<_ResourceLoader>();
    ClassDB::register_class<_ResourceSaver>();
    ClassDB::register_class<_OS>();
    ClassDB::register_class<_Engine>();
    ClassDB::register_class<_ClassDB>();
    ClassDB::register_class<_Marshalls>();
    // Input has no creator: the platform makes its one implementation.
    ClassDB::register_virtual_class<Input>();
    ClassDB::register_class<InputMap>();
    ClassDB::register_class<_JSON>();
    ClassDB::register_class<Expression>();
    ClassDB::register_class<Time>();
    // Virtual: start-up makes the one server; a second made by a script would take its place.
    ClassDB::register_virtual_class<TranslationServer>();

    Engine *engine = Engine::get_singleton();
    ERR_FAIL_NULL_MSG(engine, "The engine object must exist before the core singletons are published.");
    // Published in the documented order; the services that start-up may leave out (the resolver
    // without a platform, the translation server) only when they exist.
    engine->add_singleton(Engine::Singleton("ProjectSettings", ProjectSettings::get_singleton()));
    if (IP::get_singleton()) {
        engine->add_singleton(Engine::Singleton("IP", IP::get_singleton()));
    }
    engine->add_singleton(Engine::Singleton("Geometry", _Geometry::get_singleton()));
    engine->add_singleton(Engine::Singleton("ResourceLoader", _ResourceLoader::get_singleton()));
    engine->add_singleton(Engine::Singleton("ResourceSaver", _ResourceSaver::get_singleton()));
    engine->add_singleton(Engine::Singleton("OS", _OS::get_singleton()));
    engine->add_singleton(Engine::Singleton("Engine", _Engine::get_singleton()));
    engine->add_singleton(Engine::Singleton("ClassDB", _ClassDB::get_singleton()));
    engine->add_singleton(Engine::Singleton("Marshalls", _Marshalls::get_singleton()));
    if (TranslationServer::get_singleton()) {
        engine->add_singleton(Engine::Singleton("TranslationServer", TranslationServer::get_singleton()));
    }
    // Both come from start-up: the map after the settings, the input object with the OS.
    if (Input::get_singleton()) {
        engine->add_singleton(Engine::Singleton("Input", Input::get_singleton()));
    }
    if (InputMap::get_singleton()) {
        engine->add_singleton(Engine::Singleton("InputMap", InputMap::get_singleton()));
    }
    engine->add_singleton(Engine::Singleton("JSON", _JSON::get_singleton()));
    if (!Time::singleton_exists()) {
        created_time = memnew(Time);
    }
    engine->add_singleton(Engine::Singleton("Time", Time::get_singleton()));
}

void unregister_core_types() {
    if (created_time) {
        memdelete(created_time);
        created_time = nullptr;
    }
    if (_resource_loader) {
        memdelete(_resource_loader);
        _resource_loader = nullptr;
    }
    if (_resource_saver) {
        memdelete(_resource_saver);
        _resource_saver = nullptr;
    }
    if (_os) {
        memdelete(_os);
        _os = nullptr;
    }
    if (_engine) {
        memdelete(_engine);
        _engine = nullptr;
    }
    if (_classdb) {
        memdelete(_classdb);
        _classdb = nullptr;
    }
    if (_marshalls) {
        memdelete(_marshalls);
        _marshalls = nullptr;
    }
    if (_json) {
        memdelete(_json);
        _json = nullptr;
    }
    if (_geometry) {
        memdelete(_geometry);
        _geometry = nullptr;
    }
    // The core resource formats leave their tables in their fixed order.
    if (resource_saver_crypto.is_valid()) {
        ResourceSaver::remove_resource_format_saver(resource_saver_crypto);
        resource_saver_crypto.unref();
    }
    if (resource_loader_crypto.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_loader_crypto);
        resource_loader_crypto.unref();
    }
    if (resource_saver_binary.is_valid()) {
        ResourceSaver::remove_resource_format_saver(resource_saver_binary);
        resource_saver_binary.unref();
    }
    if (resource_loader_binary.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_loader_binary);
        resource_loader_binary.unref();
    }
    if (resource_loader_image.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_loader_image);
        resource_loader_image.unref();
    }
    if (resource_format_importer.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_format_importer);
        resource_format_importer.unref();
    }
    if (resource_format_po.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_format_po);
        resource_format_po.unref();
    }
    // Shut-down order: the script-facing singletons, the core formats, then the resolver.
    if (ip) {
        memdelete(ip);
        ip = nullptr;
    }
    ResourceLoader::finalize();
    Resource::uncached_load_func = nullptr;

    // Objects still alive are reported while their classes and names can still be printed.
    ObjectDB::cleanup();
    unregister_global_constants();
    // Before the name table closes: the records hold names.
    ClassDB::cleanup();
    ResourceCache::clear();
    // Before the name table closes, so the core names are released normally.
    CoreStringNames::free();
    unregister_builtin_methods();
    // Lists the names still alive when the output is verbose.
    StringName::cleanup();
    // Last: reports pooled arrays still alive.
    MemoryPool::cleanup();
}
