#include "core/string/translation.h"

#include "core/io/resource_loader.h"

static const char *const CONTEXT_UNSUPPORTED = "Translation class doesn't handle context.";

void Translation::register_custom_data_to_otdb() {
    ClassDB::add_resource_base_extension("translation", "Translation");
}

void Translation::add_message(const StringName &p_src_text, const StringName &p_xlated_text) {
    translation_map[p_src_text] = p_xlated_text;
}

StringName Translation::get_message(const StringName &p_src_text) const {
    if (get_script_instance()) {
        // The script answers; a script without the method answers nil, an empty name.
        const Variant source = p_src_text;
        const Variant *args[1] = {&source};
        Variant::CallError error;
        return const_cast<Translation *>(this)->call("_get_message", args, 1, error);
    }
    const Map<StringName, StringName>::Element *E = translation_map.find(p_src_text);
    return E ? E->get() : StringName();
}

void Translation::add_context_message(const StringName &p_src_text, const StringName &p_xlated_text,
                                      const StringName &p_context) {
    if (p_context != StringName()) {
        WARN_PRINT(CONTEXT_UNSUPPORTED);
    }
    add_message(p_src_text, p_xlated_text);
}

StringName Translation::get_context_message(const StringName &p_src_text, const StringName &p_context) const {
    if (p_context != StringName()) {
        WARN_PRINT(CONTEXT_UNSUPPORTED);
    }
    return get_message(p_src_text);
}

void Translation::_bind_methods() {
    ClassDB::bind_method("add_message", &Translation::add_message);
    ClassDB::bind_method("get_message", &Translation::get_message);
}

void ContextTranslation::add_context_message(const StringName &p_src_text, const StringName &p_xlated_text,
                                             const StringName &p_context) {
    if (p_context == StringName()) {
        add_message(p_src_text, p_xlated_text);
        return;
    }
    context_translation_map[p_context][p_src_text] = p_xlated_text;
}

StringName ContextTranslation::get_context_message(const StringName &p_src_text, const StringName &p_context) const {
    if (p_context == StringName()) {
        return get_message(p_src_text); // virtual: a script may still answer
    }
    const Map<StringName, Map<StringName, StringName>>::Element *context = context_translation_map.find(p_context);
    if (!context) {
        return StringName();
    }
    const Map<StringName, StringName>::Element *E = context->get().find(p_src_text);
    return E ? E->get() : StringName();
}

TranslationServer *TranslationServer::singleton = nullptr;

String TranslationServer::get_language_code(const String &p_locale) {
    ERR_FAIL_COND_V_MSG(p_locale.length() < 2, p_locale, "Invalid locale '" + p_locale + "'.");
    int split = p_locale.find("_");
    if (split == -1) {
        split = p_locale.find("-");
    }
    return split == -1 ? p_locale : p_locale.left(split);
}

void TranslationServer::set_locale(const String &p_locale) {
    locale = p_locale;
    ResourceLoader::reload_locale_remapped();
}

void TranslationServer::_bind_methods() {
    ClassDB::bind_method("set_locale", &TranslationServer::set_locale);
    ClassDB::bind_method("get_locale", &TranslationServer::get_locale);
}

TranslationServer::TranslationServer() {
    singleton = this;
}

TranslationServer::~TranslationServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
