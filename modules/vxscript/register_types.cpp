/*
 * Brings the VXScript module into the engine at start-up and takes it out again at shutdown.
 * Registration enters the classes in the class database, then creates the language and hands it to
 * the script registry, and then adds the file loader and saver. File-level statics keep these
 * objects, so that unregistering can withdraw the same ones.
 */
#include "modules/vxscript/register_types.h"

#include "core/object/class_db.h"
#include "modules/vxscript/vxscript.h"

static VXScriptLanguage *script_language_vx = nullptr;
static Ref<ResourceFormatLoaderVXScript> resource_loader_vx;
static Ref<ResourceFormatSaverVXScript> resource_saver_vx;

void register_vxscript_types() {
    ClassDB::register_class<VXScript>();
    ClassDB::register_class<VXScriptNativeClass>();
    // Made only by a yield, never by name.
    ClassDB::register_virtual_class<VXScriptFunctionState>();

    script_language_vx = memnew(VXScriptLanguage);
    ScriptRegistry::register_language(script_language_vx);

    resource_loader_vx = Ref<ResourceFormatLoaderVXScript>(memnew(ResourceFormatLoaderVXScript));
    ResourceLoader::add_resource_format_loader(resource_loader_vx);
    resource_saver_vx = Ref<ResourceFormatSaverVXScript>(memnew(ResourceFormatSaverVXScript));
    ResourceSaver::add_resource_format_saver(resource_saver_vx);
}

void unregister_vxscript_types() {
    // The language goes first: it may still hold scripts that the loader handed out.
    if (script_language_vx) {
        // Withdrawn from the registry before it is deleted, so that the registry is not left
        // pointing at a freed language.
        ScriptRegistry::remove_language(script_language_vx);
        memdelete(script_language_vx);
        script_language_vx = nullptr;
    }
    if (resource_loader_vx.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_loader_vx);
        resource_loader_vx = Ref<ResourceFormatLoaderVXScript>();
    }
    if (resource_saver_vx.is_valid()) {
        ResourceSaver::remove_resource_format_saver(resource_saver_vx);
        resource_saver_vx = Ref<ResourceFormatSaverVXScript>();
    }
}
