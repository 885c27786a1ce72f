#include "modules/vxnative/pluginscript/pluginscript_loader.h"

#include "core/error/error_macros.h"
#include "core/io/script_source_file.h"
#include "modules/vxnative/pluginscript/pluginscript_language.h"
#include "modules/vxnative/pluginscript/pluginscript_script.h"

Ref<Resource> ResourceFormatLoaderPluginScript::load(const String &p_path, const String &p_original_path,
                                                     Error *r_error) {
    if (r_error) {
        *r_error = ERR_FILE_CANT_OPEN;
    }
    Ref<PluginScript> script(_language->create_script());
    const Error err = script->load_source_code(p_path);
    ERR_FAIL_COND_V(err != OK, Ref<Resource>());
    script->set_path(p_original_path.empty() ? p_path : p_original_path);
    // A script whose analysis fails still loads, invalid: its errors can be seen and fixed.
    (void)script->reload();
    if (r_error) {
        *r_error = OK;
    }
    return script;
}

void ResourceFormatLoaderPluginScript::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back(_language->get_extension());
}

bool ResourceFormatLoaderPluginScript::handles_type(const String &p_type) const {
    return p_type == "Script" || p_type == _language->get_type();
}

String ResourceFormatLoaderPluginScript::get_resource_type(const String &p_path) const {
    return p_path.get_extension().to_lower() == _language->get_extension() ? _language->get_type() : String();
}

Error ResourceFormatSaverPluginScript::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
    (void)p_flags;
    Ref<PluginScript> sqscr = Ref<PluginScript>(p_resource);
    ERR_FAIL_COND_V(sqscr.is_null(), ERR_INVALID_PARAMETER);
    return ScriptSourceFile::save(p_path, sqscr->get_source_code());
}

bool ResourceFormatSaverPluginScript::recognize(const Ref<Resource> &p_resource) const {
    return Object::cast_to<PluginScript>(p_resource.ptr()) != nullptr;
}

void ResourceFormatSaverPluginScript::get_recognized_extensions(const Ref<Resource> &p_resource,
                                                               List<String> *p_extensions) const {
    if (Object::cast_to<PluginScript>(p_resource.ptr())) {
        p_extensions->push_back(_language->get_extension());
    }
}
