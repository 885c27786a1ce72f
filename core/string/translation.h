#ifndef VEXEL_TRANSLATION_H
#define VEXEL_TRANSLATION_H

// Translation: a catalogue of messages of one language, from source text to translated text.
// ContextTranslation adds catalogues per context, for a source text that translates differently in
// different places. A script attached to a Translation may answer the lookups itself
// ("_get_message").
//
// Threads: none; a catalogue is filled before it is shared and read only afterwards.

#include "core/io/resource.h"
#include "core/templates/map.h"
#include "core/templates/pool_vector.h"
#include "core/templates/set.h"
#include "core/variant/array.h"

class Translation : public Resource {
    VXCLASS(Translation, Resource);

    String locale = "en"; // always a listed code once set through set_locale
    // Source text to translation, ordered by name identity (not alphabetically).
    Map<StringName, StringName> translation_map;

    PoolVector<String> _get_messages() const;
    void _set_messages(const PoolVector<String> &p_messages);

protected:
    static void _bind_methods();

public:
    // ".translation" files hold Translations.
    static void register_custom_data_to_otdb();
    String get_base_extension() const override { return "translation"; }

    // Normalised ("-" to "_", old codes replaced) and checked against the listed locales; a code
    // whose language is not listed either is reported and leaves the locale as it was.
    void set_locale(const String &p_locale);
    String get_locale() const { return locale; }

    // An existing entry of p_src_text is replaced.
    void add_message(const StringName &p_src_text, const StringName &p_xlated_text);
    // The attached script's answer when there is a script; else the entry, or an empty name.
    virtual StringName get_message(const StringName &p_src_text) const;
    void erase_message(const StringName &p_src_text);
    void get_message_list(List<StringName> *r_messages) const;
    PoolVector<String> _get_message_list() const;
    int get_message_count() const { return translation_map.size(); }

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

// A read-only translation packed into three arrays: a hash table of bucket offsets, the buckets
// (count, seed, then per element: hash, string offset, stored size, decoded size) and a pool of
// texts, each raw UTF-8 or short-string (SMAZ) compressed. The arrays come from outside (a loaded
// resource): every offset and count is checked before use, and an element that points outside its
// array is treated as not found.
class PHashTranslation : public Translation {
    VXCLASS(PHashTranslation, Translation);

    PoolVector<int> hash_table;
    PoolVector<int> bucket_table;
    PoolVector<uint8_t> strings;

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

public:
    // The hash of both levels over UTF-8 bytes, each byte sign-extended; seed 0 means 0x01000193.
    static uint32_t hash(uint32_t p_seed, const char *p_bytes, int p_len);
    // SMAZ decoding into at most p_capacity bytes; the length written. Stops at the first chunk that
    // would not fit or that runs past the input.
    static int smaz_decompress(const uint8_t *p_in, int p_in_len, char *p_out, int p_capacity);

    StringName get_message(const StringName &p_src_text) const override;
    // Building the tables is not done at run time: accepted and ignored.
    void generate(const Ref<Translation> & /*p_from*/) {}
};

// TranslationServer: the process-wide translation service: the current locale, the fall-back locale
// and the active translations, with the built-in table of locale codes every locale is checked
// against. The last one constructed is the singleton.
//
// Threads: none; callers serialise their use of it.
class TranslationServer : public Object {
    VXCLASS(TranslationServer, Object);

    static TranslationServer *singleton;

    String locale = "en";
    String fallback;                 // used only when at least two characters long
    Set<Ref<Translation>> translations; // by object identity
    Ref<Translation> tool_translation;
    Map<String, String> locale_name_map; // code to English name

    // One pass of translate: the first exact-locale answer, else the first near (same language) one.
    StringName _translate_for(const StringName &p_message, const String &p_locale, bool &r_found) const;

protected:
    static void _bind_methods();

public:
    static TranslationServer *get_singleton() { return singleton; }

    // "-" becomes "_", then a whole-code match of the old codes (in, iw, no, C) is replaced.
    static String standardize_locale(const String &p_locale);
    static bool is_locale_valid(const String &p_locale);
    // The language part of a locale: the text before the first "_" (else the first "-"), or the
    // whole code. A code shorter than two characters is reported and given back unchanged.
    static String get_language_code(const String &p_locale);

    // Never refuses: an unlisted code falls back to its language, then to "en". Then the main loop
    // hears of it and the locale-remapped resources reload.
    void set_locale(const String &p_locale);
    String get_locale() const { return locale; }
    void set_fallback_locale(const String &p_locale) { fallback = p_locale; }
    String get_fallback_locale() const { return fallback; }
    String get_locale_name(const String &p_locale) const;
    Array get_loaded_locales() const;

    void add_translation(const Ref<Translation> &p_translation);
    void remove_translation(const Ref<Translation> &p_translation);
    void clear();

    // The message in the current locale, else in the fall-back, else the message itself.
    StringName translate(const StringName &p_message) const;

    void set_tool_translation(const Ref<Translation> &p_translation) { tool_translation = p_translation; }
    StringName tool_translate(const StringName &p_message, const StringName &p_context) const;

    // Start-up: the locale from "locale/test" (else the OS), the fall-back from "locale/fallback".
    void setup();
    // Start-up: the translations listed for the current locale in the project settings.
    void load_translations();

    TranslationServer();
    ~TranslationServer() override;
};

// The engine's own user-visible texts, translated at run time: the text itself while there is no
// translation server (early start-up, late shutdown) or no catalogue has it.
String RTR(const String &p_text);

#endif // VEXEL_TRANSLATION_H
