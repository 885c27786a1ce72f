#ifndef VEXEL_TRANSLATION_H
#define VEXEL_TRANSLATION_H

// Translation: a catalogue of messages of one language, from source text to translated text.
// ContextTranslation adds catalogues per context, for a source text that translates differently in
// different places. A script attached to a Translation may answer the lookups itself
// ("_get_message").
//
// Threads: none; a catalogue is filled before it is shared and read only afterwards.

#include "core/templates/map.h"
#include "core/io/resource.h"

class Translation : public Resource {
    VXCLASS(Translation, Resource);

    // Source text to translation, ordered by name identity (not alphabetically).
    Map<StringName, StringName> translation_map;

protected:
    static void _bind_methods();

public:
    // ".translation" files hold Translations.
    static void register_custom_data_to_otdb();

    // An existing entry of p_src_text is replaced.
    void add_message(const StringName &p_src_text, const StringName &p_xlated_text);
    // The attached script's answer when there is a script; else the entry, or an empty name.
    virtual StringName get_message(const StringName &p_src_text) const;
    // This class keeps no contexts: a context given is warned about and ignored.
    virtual void add_context_message(const StringName &p_src_text, const StringName &p_xlated_text,
                                     const StringName &p_context);
    virtual StringName get_context_message(const StringName &p_src_text, const StringName &p_context) const;
};

class ContextTranslation : public Translation {
    VXCLASS(ContextTranslation, Translation);

    // Context to its own catalogue; the empty context is the plain catalogue of Translation.
    Map<StringName, Map<StringName, StringName>> context_translation_map;

public:
    void add_context_message(const StringName &p_src_text, const StringName &p_xlated_text,
                             const StringName &p_context) override;
    // With the empty context, get_message; otherwise the context's own entry only (an empty name when
    // the context or the entry is missing, even if the plain catalogue has the source).
    StringName get_context_message(const StringName &p_src_text, const StringName &p_context) const override;
};

// TranslationServer: the process-wide translation service: the current locale, the fall-back locale
// and the active translations. The last one constructed is the singleton.
//
// Threads: none; callers serialise their use of it.
class TranslationServer : public Object {
    VXCLASS(TranslationServer, Object);

    static TranslationServer *singleton;

    String locale = "en";

protected:
    static void _bind_methods();

public:
    static TranslationServer *get_singleton() { return singleton; }

    void set_locale(const String &p_locale);
    String get_locale() const { return locale; }

    // The language part of a locale: the text before the first "_" (else the first "-"), or the
    // whole code. A code shorter than two characters is reported and given back unchanged.
    static String get_language_code(const String &p_locale);

    TranslationServer();
    ~TranslationServer() override;
};

#endif // VEXEL_TRANSLATION_H
