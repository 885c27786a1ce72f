#include "modules/vxnative/pluginscript/register_types.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "modules/vxnative/pluginscript/pluginscript_language.h"
#include "modules/vxnative/pluginscript/pluginscript_loader.h"
#include "modules/vxnative/pluginscript/pluginscript_script.h"
#include "modules/vxnative/vexel_api.h"

namespace {

// Every language libraries registered, in registration order; deleted at unregistration.
List<PluginScriptLanguage *> &plugin_languages() {
    static List<PluginScriptLanguage *> languages;
    return languages;
}

Error _check_language_desc(const vexel_pluginscript_language_desc *desc) {
    ERR_FAIL_COND_V(!desc->name || desc->name == String(), ERR_BUG);
    ERR_FAIL_COND_V(!desc->type || desc->type == String(), ERR_BUG);
    ERR_FAIL_COND_V(!desc->extension || desc->extension == String(), ERR_BUG);
    ERR_FAIL_COND_V(!desc->recognized_extensions || !desc->recognized_extensions[0], ERR_BUG);
    ERR_FAIL_COND_V(!desc->init, ERR_BUG);
    ERR_FAIL_COND_V(!desc->finish, ERR_BUG);
    ERR_FAIL_COND_V(!desc->add_global_constant, ERR_BUG);
    ERR_FAIL_COND_V(!desc->script_desc.init, ERR_BUG);
    ERR_FAIL_COND_V(!desc->script_desc.finish, ERR_BUG);
    ERR_FAIL_COND_V(!desc->script_desc.instance_desc.init, ERR_BUG);
    ERR_FAIL_COND_V(!desc->script_desc.instance_desc.finish, ERR_BUG);
    ERR_FAIL_COND_V(!desc->script_desc.instance_desc.set_prop, ERR_BUG);
    ERR_FAIL_COND_V(!desc->script_desc.instance_desc.get_prop, ERR_BUG);
    ERR_FAIL_COND_V(!desc->script_desc.instance_desc.call_method, ERR_BUG);
    ERR_FAIL_COND_V(!desc->script_desc.instance_desc.notification, ERR_BUG);
    return OK;
}

} // namespace

extern "C" void vexel_pluginscript_register_language(const vexel_pluginscript_language_desc *p_desc) {
    ERR_FAIL_NULL(p_desc);
    if (_check_language_desc(p_desc) != OK) {
        ERR_FAIL();
    }
    PluginScriptLanguage *language = memnew(PluginScriptLanguage(p_desc));
    // A language the script server cannot list is of no use: its scripts would load but never be
    // found by language. Nothing of it is kept.
    const int count_before = ScriptRegistry::get_language_count();
    ScriptRegistry::register_language(language); // reports a full table itself
    if (ScriptRegistry::get_language_count() == count_before) {
        memdelete(language);
        ERR_FAIL_MSG("The PluginScript language '" + String(p_desc->name) + "' was not registered.");
    }
    ResourceLoader::add_resource_format_loader(language->get_resource_loader());
    ResourceSaver::add_resource_format_saver(language->get_resource_saver());
    plugin_languages().push_back(language);

    // Languages are initialised once during start-up; one registered after that (by a library a
    // running project loads) starts at once, so its hooks get valid data.
    const OS *os = OS::get_singleton();
    if (os && os->get_main_loop()) {
        language->init();
    }
}

Error register_pluginscript_types() {
    ClassDB::register_class<PluginScript>();
    const vexel_api_function functions[] = {(vexel_api_function)vexel_pluginscript_register_language};
    return VexelApi::set_extension_functions(VEXEL_API_PLUGINSCRIPT, {1, 0}, functions, 1);
}

void unregister_pluginscript_types() {
    List<PluginScriptLanguage *> &languages = plugin_languages();
    for (List<PluginScriptLanguage *>::Element *e = languages.front(); e; e = e->next()) {
        PluginScriptLanguage *language = e->get();
        ScriptRegistry::remove_language(language);
        ResourceLoader::remove_resource_format_loader(language->get_resource_loader());
        ResourceSaver::remove_resource_format_saver(language->get_resource_saver());
        memdelete(language);
    }
    languages.clear();
}
