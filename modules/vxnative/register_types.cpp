/*
 * Brings the native-library module up and takes it down again. Registration enters classes in
 * ClassDB, adds loaders and savers to the resource registries, adds the NativeScript language to
 * the script registry and fills extension slots of the native function table; only then does it
 * start the project's singleton libraries, whose code may use all of that. Tear-down starts with
 * those libraries and then withdraws the rest. The static variables below link the two halves:
 * they hold what registration created until tear-down removes it.
 */
#include "modules/vxnative/register_types.h"

#include "core/config/project_settings.h"
#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "modules/vxnative/arvr/arvr_interface_vxnative.h"
#include "modules/vxnative/nativescript/nativescript.h"
#include "modules/vxnative/nativescript/vexel_nativescript.h"
#include "modules/vxnative/net/multiplayer_peer_vxnative.h"
#include "modules/vxnative/net/packet_peer_vxnative.h"
#include "modules/vxnative/net/stream_peer_vxnative.h"
#include "modules/vxnative/pluginscript/register_types.h"
#include "modules/vxnative/videodecoder/video_stream_vxnative.h"
#include "modules/vxnative/vxnative.h"

// Kept so that tear-down can hand the registries the same objects that registration added.
static Ref<VXNativeLibraryResourceLoader> resource_loader_vxnlib;
static Ref<VXNativeLibraryResourceSaver> resource_saver_vxnlib;
// Owned here: allocated at registration, deleted at tear-down, and null outside that span.
static NativeScriptLanguage *native_script_language = nullptr;
static Ref<ResourceFormatLoaderNativeScript> resource_loader_vxns;
static Ref<ResourceFormatSaverNativeScript> resource_saver_vxns;
static Ref<ResourceFormatLoaderVideoStreamVXNative> resource_loader_video;
// Holds only libraries that initialised and export the entry point. The references keep them alive
// until vxnative_end_singleton_libraries clears the list.
static Vector<Ref<VXNative>> singleton_libraries;

// Needs the ".vxnlib" loader and VXNative's registries in place, so it must not run before they
// are set up.
void vxnative_start_singleton_libraries() {
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    Array singletons;
    Array disabled;
    if (settings && settings->has_setting("vxnative/singletons")) {
        singletons = settings->get("vxnative/singletons");
    }
    if (settings && settings->has_setting("vxnative/singletons_disabled")) {
        disabled = settings->get("vxnative/singletons_disabled");
    }
    // With singletons a, b, c and b disabled, a starts first and then c. A missing setting leaves
    // its array empty, so without "vxnative/singletons" nothing starts. A library that fails is
    // skipped and the next one still gets its turn.
    for (int i = 0; i < singletons.size(); i++) {
        if (disabled.has(singletons[i])) {
            continue;
        }
        const String path = singletons[i];
        const Ref<VXNativeLibrary> library = ResourceLoader::load(path);
        Ref<VXNative> native;
        native.instance();
        native->set_library(library);
        if (!native->initialize()) {
            continue; // the loader and initialize said why
        }
        // The library reference is first followed here, after initialize has succeeded; moving
        // this up would follow it even when loading failed.
        const String prefix = library->get_symbol_prefix();
        void *entry = nullptr;
        // A prefix "foo_" makes the symbol "foo_vxnative_singleton". A null address counts as
        // missing even when the lookup returns OK, since it is called below.
        if (native->get_symbol(prefix + "vxnative_singleton", entry, true) != OK || !entry) {
            ERR_PRINT("No " + prefix + "vxnative_singleton in \"" + library->get_current_library_path() + "\" found");
            // Dropped, but not before the library hears its termination: it was initialised.
            (void)native->terminate();
            continue;
        }
        // Listed first, so that the entry point may call back into the engine and find itself started.
        singleton_libraries.push_back(native);
        // The symbol carries no type, so the cast is a contract: the library must export a
        // function that takes nothing and returns nothing.
        reinterpret_cast<void (*)()>(entry)();
    }
}

void vxnative_end_singleton_libraries() {
    // Ends libraries in the order they started, not in reverse. One that is no longer initialized
    // is passed over, so it is not terminated twice.
    for (int i = 0; i < singleton_libraries.size(); i++) {
        if (singleton_libraries[i]->is_initialized()) {
            (void)singleton_libraries[i]->terminate();
        }
    }
    singleton_libraries.clear();
}

void register_vxnative_types() {
    ClassDB::register_class<VXNativeLibrary>();
    ClassDB::register_class<VXNative>();
    // Undone by tear_down_registries; must precede the start of the singleton libraries at the
    // end.
    VXNative::set_up_registries();

    // Appended, not put in front: a ".vxnlib" file is nobody else's.
    resource_loader_vxnlib = Ref<VXNativeLibraryResourceLoader>(memnew(VXNativeLibraryResourceLoader));
    ResourceLoader::add_resource_format_loader(resource_loader_vxnlib);
    resource_saver_vxnlib = Ref<VXNativeLibraryResourceSaver>(memnew(VXNativeLibraryResourceSaver));
    ResourceSaver::add_resource_format_saver(resource_saver_vxnlib);

    ClassDB::register_class<MultiplayerPeerVXNative>();
    ClassDB::register_class<PacketPeerVXNative>();
    ClassDB::register_class<StreamPeerVXNative>();
    ClassDB::register_class<ARVRInterfaceVXNative>();
    // A failure here is printed but not fatal: the registrations below still run.
    if (register_net_api_functions() != OK || register_arvr_api_functions() != OK) {
        ERR_PRINT("The network and AR/VR functions could not be entered in the native function table.");
    }

    ClassDB::register_class<NativeScript>();
    native_script_language = memnew(NativeScriptLanguage);
    ScriptRegistry::register_language(native_script_language);
    // Read straight after registering, because another language registered in between would shift
    // the result. With three languages now in the registry, the index is 2.
    native_script_language->language_index = ScriptRegistry::get_language_count() - 1;
    if (register_nativescript_api_functions() != OK) {
        ERR_PRINT("The nativescript functions could not be entered in the native function table.");
    }
    resource_loader_vxns = Ref<ResourceFormatLoaderNativeScript>(memnew(ResourceFormatLoaderNativeScript));
    ResourceLoader::add_resource_format_loader(resource_loader_vxns);
    resource_saver_vxns = Ref<ResourceFormatSaverNativeScript>(memnew(ResourceFormatSaverNativeScript));
    ResourceSaver::add_resource_format_saver(resource_saver_vxns);

    // Comes before the singleton libraries start, so that one of them can already find the
    // language registration function in the table.
    if (register_pluginscript_types() != OK) {
        ERR_PRINT("The pluginscript function could not be entered in the native function table.");
    }

    ClassDB::register_class<VideoStreamVXNative>();
    ClassDB::register_virtual_class<VideoStreamPlaybackVXNative>(); // made by streams, not by name
    // In front: an extension a decoder claims is the decoder's, whoever else knows it.
    resource_loader_video = Ref<ResourceFormatLoaderVideoStreamVXNative>(memnew(ResourceFormatLoaderVideoStreamVXNative));
    ResourceLoader::add_resource_format_loader(resource_loader_video, true);

    vxnative_start_singleton_libraries();
}

void unregister_vxnative_types() {
    // The singleton libraries end before any loader, saver or language of the module goes.
    vxnative_end_singleton_libraries();
    // Before the libraries close: the languages' records point into them.
    if (resource_loader_video.is_valid()) {
        // The validity check lets tear-down pass over a loader that was never made; the reset then
        // drops the reference held here.
        ResourceLoader::remove_resource_format_loader(resource_loader_video);
        resource_loader_video = Ref<ResourceFormatLoaderVideoStreamVXNative>();
    }
    unregister_pluginscript_types();
    if (resource_loader_vxns.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_loader_vxns);
        resource_loader_vxns = Ref<ResourceFormatLoaderNativeScript>();
    }
    if (resource_saver_vxns.is_valid()) {
        ResourceSaver::remove_resource_format_saver(resource_saver_vxns);
        resource_saver_vxns = Ref<ResourceFormatSaverNativeScript>();
    }
    if (native_script_language) {
        // Out of the registry before deletion, so that the registry is not left with a pointer to
        // a deleted language.
        ScriptRegistry::remove_language(native_script_language);
        memdelete(native_script_language);
        native_script_language = nullptr;
    }
    // Follows the removal of both the plugin languages and the NativeScript language.
    VXNative::tear_down_registries();
    if (resource_loader_vxnlib.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_loader_vxnlib);
        resource_loader_vxnlib = Ref<VXNativeLibraryResourceLoader>();
    }
    if (resource_saver_vxnlib.is_valid()) {
        ResourceSaver::remove_resource_format_saver(resource_saver_vxnlib);
        resource_saver_vxnlib = Ref<VXNativeLibraryResourceSaver>();
    }
}
