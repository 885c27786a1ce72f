/*
 * Turns source messages into text of the current language. A message store maps a source text to
 * its translation and answers an empty name when it has none: one kind keeps a plain map, one adds
 * maps per context, and one reads packed hash tables with compressed text. The server holds a set
 * of such stores and one current locale; a lookup walks the set for that locale, then for the
 * fallback locale, and finally answers the source text itself. The locale has to be set before
 * load_translations(), which derives setting names from it.
 */
#include "core/string/translation.h"

#include <cstring>

#include "core/config/project_settings.h"
#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/string/print_string.h"

static const char *const CONTEXT_UNSUPPORTED = "Translation class doesn't handle context.";

void Translation::register_custom_data_to_otdb() {
    ClassDB::add_resource_base_extension("translation", "Translation");
}

// A listed code is stored as it is, otherwise its language part is tried: "fr-XX" is standardized
// to "fr_XX", which is not listed, so "fr" is stored. When the language is not listed either, the
// old locale stays and no notification goes out.
void Translation::set_locale(const String &p_locale) {
    const String univ_locale = TranslationServer::standardize_locale(p_locale);
    if (TranslationServer::is_locale_valid(univ_locale)) {
        locale = univ_locale;
    } else {
        const String trimmed_locale = TranslationServer::get_language_code(univ_locale);
        ERR_FAIL_COND_MSG(!TranslationServer::is_locale_valid(trimmed_locale),
                          "Invalid locale: " + trimmed_locale + ".");
        locale = trimmed_locale;
    }
    // Either object may be absent while the program starts or shuts down; the locale is then
    // changed without telling anyone.
    if (OS::get_singleton() && OS::get_singleton()->get_main_loop()) {
        OS::get_singleton()->get_main_loop()->notification(MainLoop::NOTIFICATION_TRANSLATION_CHANGED);
    }
}

// Flattens the map into source, translation, source, translation, so two entries give four
// strings. _set_messages() reads the same layout back, so the two must change together.
PoolVector<String> Translation::_get_messages() const {
    PoolVector<String> messages;
    ERR_FAIL_COND_V(messages.resize(translation_map.size() * 2) != OK, PoolVector<String>());
    int index = 0;
    for (const Map<StringName, StringName>::Element *E = translation_map.front(); E; E = E->next()) {
        messages.set(index++, E->key());
        messages.set(index++, E->get());
    }
    return messages;
}

void Translation::_set_messages(const PoolVector<String> &p_messages) {
    const int msg_count = p_messages.size();
    // An odd count means that some source has no translation. The whole array is refused before
    // the first pair is added, and the loop below can then read r[i + 1] without a further check.
    ERR_FAIL_COND(msg_count % 2);
    PoolVector<String>::Read r = p_messages.read();
    // Pairs are merged into the existing map: sources that are not in the array keep their
    // translation, and a source that occurs twice ends with the later one.
    for (int i = 0; i < msg_count; i += 2) {
        add_message(r[i], r[i + 1]);
    }
}

void Translation::erase_message(const StringName &p_src_text) {
    translation_map.erase(p_src_text);
}

// Appends to the caller's list without clearing it, so entries already there stay in front.
void Translation::get_message_list(List<StringName> *r_messages) const {
    for (const Map<StringName, StringName>::Element *E = translation_map.front(); E; E = E->next()) {
        r_messages->push_back(E->key());
    }
}

PoolVector<String> Translation::_get_message_list() const {
    PoolVector<String> messages;
    ERR_FAIL_COND_V(messages.resize(translation_map.size()) != OK, PoolVector<String>());
    int index = 0;
    for (const Map<StringName, StringName>::Element *E = translation_map.front(); E; E = E->next()) {
        messages.set(index++, E->key());
    }
    return messages;
}

// A source has one translation here; adding it again replaces the earlier text.
void Translation::add_message(const StringName &p_src_text, const StringName &p_xlated_text) {
    translation_map[p_src_text] = p_xlated_text;
}

// An empty name means "no translation", which is also what a source stored with an empty
// translation gives. The server's search relies on this to go on to the next store.
StringName Translation::get_message(const StringName &p_src_text) const {
    if (get_script_instance()) {
        // The script answers; a script without the method answers nil, an empty name.
        const Variant source = p_src_text;
        // The call takes an array of pointers to Variants, so the argument needs a named object
        // that lives until the call returns. The error result is not examined.
        const Variant *args[1] = {&source};
        Variant::CallError error;
        return const_cast<Translation *>(this)->call("_get_message", args, 1, error);
    }
    const Map<StringName, StringName>::Element *E = translation_map.find(p_src_text);
    return E ? E->get() : StringName();
}

// The plain map has no place for a context, so the text is still stored, but under the source
// alone. Adding "Open" first with context "menu" and then with context "door" therefore leaves
// only the second translation.
void Translation::add_context_message(const StringName &p_src_text, const StringName &p_xlated_text,
                                      const StringName &p_context) {
    if (p_context != StringName()) {
        WARN_PRINT(CONTEXT_UNSUPPORTED);
    }
    add_message(p_src_text, p_xlated_text);
}

// Mirrors add_context_message(): the context is reported and then ignored, so the caller gets
// whatever is stored for the source alone.
StringName Translation::get_context_message(const StringName &p_src_text, const StringName &p_context) const {
    if (p_context != StringName()) {
        WARN_PRINT(CONTEXT_UNSUPPORTED);
    }
    return get_message(p_src_text);
}

void Translation::_bind_methods() {
    ClassDB::bind_method("set_locale", &Translation::set_locale);
    ClassDB::bind_method("get_locale", &Translation::get_locale);
    ClassDB::bind_method("add_message", &Translation::add_message);
    ClassDB::bind_method("get_message", &Translation::get_message);
    ClassDB::bind_method("erase_message", &Translation::erase_message);
    // Scripts get the variant that returns an array; the C++ method of the same name fills a list
    // passed by the caller.
    ClassDB::bind_method("get_message_list", &Translation::_get_message_list);
    ClassDB::bind_method("get_message_count", &Translation::get_message_count);
    ClassDB::bind_method("_set_messages", &Translation::_set_messages);
    ClassDB::bind_method("_get_messages", &Translation::_get_messages);

    // The name and the two accessors belong to how a resource's messages are stored, so renaming
    // the property would cut it off from data already saved under "messages".
    ClassDB::add_property("Translation",
                          PropertyInfo(Variant::POOL_STRING_ARRAY, "messages", PROPERTY_HINT_NONE, String(),
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_messages", "_get_messages");
    ClassDB::add_property("Translation", PropertyInfo(Variant::STRING, "locale"), "set_locale", "get_locale");
}

// Texts without a context go to the base class's map, where get_message() finds them. The others
// live in a separate map of maps, which erase_message() and the message lists do not touch.
// Indexing with a new context creates its inner map.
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
    // A context that is unknown, or that lacks this source, answers an empty name. There is no
    // second try with the context-free text, so a caller that wants it has to ask for it.
    const Map<StringName, Map<StringName, StringName>>::Element *context = context_translation_map.find(p_context);
    if (!context) {
        return StringName();
    }
    const Map<StringName, StringName>::Element *E = context->get().find(p_src_text);
    return E ? E->get() : StringName();
}

// -- Compressed translations ------------------------------------------------------------------------------

namespace {

// The standard SMAZ codebook: the strings of the byte values 0 to 253.
const char *const smaz_codebook[254] = {
    " ", "the", "e", "t", "a", "of", "o", "and", "i", "n",
    "s", "e ", "r", " th", " t", "in", "he", "th", "h", "he ",
    "to", "\r\n", "l", "s ", "d", " a", "an", "er", "c", " o",
    "d ", "on", " of", "re", "of ", "t ", ", ", "is", "u", "at",
    "   ", "n ", "or", "which", "f", "m", "as", "it", "that", "\n",
    "was", "en", "  ", " w", "es", " an", " i", "\r", "f ", "g",
    "p", "nd", " s", "nd ", "ed ", "w", "ed", "http://", "for", "te",
    "ing", "y ", "The", " c", "ti", "r ", "his", "st", " in", "ar",
    "nt", ",", " to", "y", "ng", " h", "with", "le", "al", "to ",
    "b", "ou", "be", "were", " b", "se", "o ", "ent", "ha", "ng ",
    "their", "\"", "hi", "from", " f", "in ", "de", "ion", "me", "v",
    ".", "ve", "all", "re ", "ri", "ro", "is ", "co", "f t", "are",
    "ea", ". ", "her", " m", "er ", " p", "es ", "by", "they", "di",
    "ra", "ic", "not", "s, ", "d t", "at ", "ce", "la", "h ", "ne",
    "as ", "tio", "on ", "n t", "io", "we", " a ", "om", ", a", "s o",
    "ur", "li", "ll", "ch", "had", "this", "e t", "g ", "e\r\n", " wh",
    "ere", " co", "e o", "a ", "us", " d", "ss", "\n\r\n", "\r\n\r", "=\"",
    " be", " e", "s a", "ma", "one", "t t", "or ", "but", "el", "so",
    "l ", "e s", "s,", "no", "ter", " wa", "iv", "ho", "e a", " r",
    "hat", "s t", "ns", "ch ", "wh", "tr", "ut", "/", "have", "ly ",
    "ta", " ha", " on", "tha", "-", " l", "ati", "en ", "pe", " re",
    "there", "ass", "si", " fo", "wa", "ec", "our", "who", "its", "z",
    "fo", "rs", ">", "ot", "un", "<", "im", "th ", "nc", "ate",
    "><", "ver", "ad", " we", "ly", "ee", " n", "id", " cl", "ac",
    "il", "</", "rt", " wi", "div", "e, ", " it", "whi", " ma", "ge",
    "x", "e c", "men", ".com",
};

} // namespace

// Multiplies first and xors the byte in afterwards; changing that order would change every hash
// and no stored table would match. Seed 0 stands for the default start value. get_message() uses
// it to choose a slot, then hashes the same bytes again with the seed stored in the bucket to tell
// apart the keys that share the slot.
uint32_t PHashTranslation::hash(uint32_t p_seed, const char *p_bytes, int p_len) {
    uint32_t d = p_seed == 0 ? 0x01000193 : p_seed;
    for (int i = 0; i < p_len; i++) {
        // Each byte as a signed 8-bit value: the tables were built that way.
        d = (d * 0x01000193) ^ (uint32_t)(int32_t)(int8_t)p_bytes[i];
    }
    return d;
}

// Expands codes until the input ends or the next item would overrun either buffer, and returns the
// number of bytes written. Text expanded before such a stop is kept, and no terminator is added.
// For example, the bytes 1, 0, 254, 'X' give "the", " " and "X", so the output is "the X" and the
// result is 5.
int PHashTranslation::smaz_decompress(const uint8_t *p_in, int p_in_len, char *p_out, int p_capacity) {
    int written = 0;
    int at = 0;
    while (at < p_in_len) {
        const uint8_t code = p_in[at];
        if (code == 254) {
            // Code 254 is followed by one byte that is copied as it stands, for characters the
            // codebook lacks. The following byte has to exist before it is read.
            if (at + 1 >= p_in_len || written + 1 > p_capacity) {
                break;
            }
            p_out[written++] = (char)p_in[at + 1];
            at += 2;
        } else if (code == 255) {
            if (at + 1 >= p_in_len) {
                break;
            }
            // The length byte holds the count minus one, so 0 means 1 byte and 255 means 256. A
            // run is therefore never empty, and it takes len + 2 input bytes with its code and
            // length byte.
            const int len = p_in[at + 1] + 1;
            if (at + 2 + len > p_in_len || written + len > p_capacity) {
                break;
            }
            memcpy(p_out + written, p_in + at + 2, len);
            written += len;
            at += len + 2;
        } else {
            // Only 0 to 253 reach this branch, exactly the indices of the codebook. Its entries
            // are C strings without embedded zeros, so strlen gives their full length.
            const char *chunk = smaz_codebook[code];
            const int len = (int)strlen(chunk);
            if (written + len > p_capacity) {
                break;
            }
            memcpy(p_out + written, chunk, len);
            written += len;
            at++;
        }
    }
    return written;
}

// Two-level lookup. The first hash picks a slot in hash_table, and the slot holds the word index
// of a bucket in bucket_table. A bucket is a count, a seed, and then four words per element: the
// second hash, the offset in strings, the stored size and the expanded size. A slot without a
// bucket, a hash that is not found and a range that does not fit all answer an empty name, like
// any other source without a translation.
StringName PHashTranslation::get_message(const StringName &p_src_text) const {
    const int htsize = hash_table.size();
    if (htsize == 0) {
        return StringName();
    }

    // The hashes run over the UTF-8 bytes, not the characters, so the length is the byte count of
    // the converted text. The same buffer serves both hashes.
    const CharString str = String(p_src_text).utf8();
    const uint32_t h = hash(0, str.get_data(), str.length());

    // The raw pointers below come from these accessors, which have to stay in scope until the last
    // read through them.
    PoolVector<int>::Read htr = hash_table.read();
    PoolVector<int>::Read btr = bucket_table.read();
    PoolVector<uint8_t>::Read sr = strings.read();
    // Reading the stored ints as unsigned words makes an entry of -1 compare equal to 0xFFFFFFFF,
    // the mark of an empty slot.
    const uint32_t *htptr = (const uint32_t *)htr.ptr();
    const uint32_t *btptr = (const uint32_t *)btr.ptr();
    const uint8_t *sptr = sr.ptr();
    const uint64_t bucket_words = (uint64_t)bucket_table.size();
    const uint64_t string_bytes = (uint64_t)strings.size();

    // The table size is known to be above zero here, so the modulo is defined. With 8 slots, a
    // hash of 21 selects slot 5.
    const uint32_t p = htptr[h % (uint32_t)htsize];
    if (p == 0xFFFFFFFF) {
        return StringName();
    }
    // The tables come from a file: a bucket must lie inside the bucket table with all its elements.
    if ((uint64_t)p + 2 > bucket_words) {
        return StringName();
    }
    const int32_t size = (int32_t)btptr[p];
    const uint32_t func = btptr[p + 1];
    // The count is tested for being positive before it is converted to unsigned. A bucket at word
    // 10 with 2 elements takes 2 + 2 * 4 = 10 words, so the table needs at least 20.
    if (size <= 0 || (uint64_t)p + 2 + (uint64_t)size * 4 > bucket_words) {
        return StringName();
    }
    const uint32_t *elements = btptr + p + 2;

    const uint32_t h2 = hash(func, str.get_data(), str.length());
    int idx = -1;
    // Elements carry only the second hash of their source, not its text, so a match here is
    // decided by h2 alone and the first equal element is taken.
    for (int i = 0; i < size; i++) {
        if (elements[i * 4] == h2) {
            idx = i;
            break;
        }
    }
    if (idx == -1) {
        return StringName();
    }

    // Element 1, for instance, occupies words 4 to 7 after the bucket header: its hash is word 4,
    // and the offset and the two sizes are words 5, 6 and 7.
    const uint32_t str_offset = elements[idx * 4 + 1];
    const uint32_t comp_size = elements[idx * 4 + 2];
    const uint32_t uncomp_size = elements[idx * 4 + 3];
    // The 64-bit sum again avoids a wrap. The limit on the expanded size keeps the allocation of
    // one more byte, and the conversions to int further down, within range.
    if ((uint64_t)str_offset + comp_size > string_bytes || uncomp_size > (1u << 30)) {
        return StringName();
    }
    // Equal sizes mark a text that was stored without compression. The range check above used
    // comp_size, so it covers these uncomp_size bytes too. strnlen ends the text at a stored zero
    // byte, or at the size when there is none.
    if (comp_size == uncomp_size) {
        const char *text = (const char *)sptr + str_offset;
        return StringName(String::utf8(text, (int)strnlen(text, uncomp_size)));
    }
    Vector<char> uncomp;
    // The buffer has one byte more than the capacity passed to the decompressor, so the terminator
    // fits even when the text fills it completely.
    ERR_FAIL_COND_V(uncomp.resize(uncomp_size + 1) != OK, StringName());
    const int written = smaz_decompress(sptr + str_offset, comp_size, uncomp.ptrw(), uncomp_size);
    uncomp.write[written] = 0;
    // The length is taken from what was really written, not from the size in the table, and is cut
    // at the first zero byte, so a stored terminator does not become part of the name.
    return StringName(String::utf8(uncomp.ptr(), (int)strnlen(uncomp.ptr(), written)));
}

// The three tables arrive one by one, but they depend on each other: slots index the bucket table,
// and buckets hold offsets into strings. They have to come from the same set. "load_from" stores
// nothing itself; it passes the given translation to generate(). Other names answer false to show
// that they were not handled here.
bool PHashTranslation::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    if (name == "hash_table") {
        hash_table = p_value;
    } else if (name == "bucket_table") {
        bucket_table = p_value;
    } else if (name == "strings") {
        strings = p_value;
    } else if (name == "load_from") {
        generate(Ref<Translation>(p_value));
    } else {
        return false;
    }
    return true;
}

// There is no branch for "load_from", because it is an action and leaves no value to read back.
bool PHashTranslation::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name == "hash_table") {
        r_ret = hash_table;
    } else if (name == "bucket_table") {
        r_ret = bucket_table;
    } else if (name == "strings") {
        r_ret = strings;
    } else {
        return false;
    }
    return true;
}

// The names must equal those compared in _set() and _get(). "load_from" is given editor usage
// only, unlike the tables, which hold the actual data.
void PHashTranslation::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::POOL_INT_ARRAY, "hash_table"));
    p_list->push_back(PropertyInfo(Variant::POOL_INT_ARRAY, "bucket_table"));
    p_list->push_back(PropertyInfo(Variant::POOL_BYTE_ARRAY, "strings"));
    p_list->push_back(PropertyInfo(Variant::OBJECT, "load_from", PROPERTY_HINT_RESOURCE_TYPE, "Translation",
                                   PROPERTY_USAGE_EDITOR));
}

void PHashTranslation::_bind_methods() {
    ClassDB::bind_method("generate", &PHashTranslation::generate);
}

// -- Translation server ----------------------------------------------------------------------------------

namespace {

// The listed locales: code and English name (UTF-8).
struct LocaleRow {
    const char *code;
    const char *name;
};
// Codes are compared as whole strings, so the order of the rows has no effect. A row with the bare
// language is what lets an unlisted region fall back: "de_XX" can become "de", whereas "agr" has
// no row of its own and "agr_XX" ends as "en" in the server.
const LocaleRow locale_rows[] = {
    {"aa", "Afar"},
    {"aa_DJ", "Afar (Djibouti)"},
    {"aa_ER", "Afar (Eritrea)"},
    {"aa_ET", "Afar (Ethiopia)"},
    {"af", "Afrikaans"},
    {"af_ZA", "Afrikaans (South Africa)"},
    {"agr_PE", "Aguaruna (Peru)"},
    {"ak_GH", "Akan (Ghana)"},
    {"am_ET", "Amharic (Ethiopia)"},
    {"an_ES", "Aragonese (Spain)"},
    {"anp_IN", "Angika (India)"},
    {"ar", "Arabic"},
    {"ar_AE", "Arabic (United Arab Emirates)"},
    {"ar_BH", "Arabic (Bahrain)"},
    {"ar_DZ", "Arabic (Algeria)"},
    {"ar_EG", "Arabic (Egypt)"},
    {"ar_IN", "Arabic (India)"},
    {"ar_IQ", "Arabic (Iraq)"},
    {"ar_JO", "Arabic (Jordan)"},
    {"ar_KW", "Arabic (Kuwait)"},
    {"ar_LB", "Arabic (Lebanon)"},
    {"ar_LY", "Arabic (Libya)"},
    {"ar_MA", "Arabic (Morocco)"},
    {"ar_OM", "Arabic (Oman)"},
    {"ar_QA", "Arabic (Qatar)"},
    {"ar_SA", "Arabic (Saudi Arabia)"},
    {"ar_SD", "Arabic (Sudan)"},
    {"ar_SS", "Arabic (South Soudan)"},
    {"ar_SY", "Arabic (Syria)"},
    {"ar_TN", "Arabic (Tunisia)"},
    {"ar_YE", "Arabic (Yemen)"},
    {"as_IN", "Assamese (India)"},
    {"ast_ES", "Asturian (Spain)"},
    {"ayc_PE", "Southern Aymara (Peru)"},
    {"ay_PE", "Aymara (Peru)"},
    {"az", "Azerbaijani"},
    {"az_AZ", "Azerbaijani (Azerbaijan)"},
    {"be", "Belarusian"},
    {"be_BY", "Belarusian (Belarus)"},
    {"bem_ZM", "Bemba (Zambia)"},
    {"ber_DZ", "Berber languages (Algeria)"},
    {"ber_MA", "Berber languages (Morocco)"},
    {"bg", "Bulgarian"},
    {"bg_BG", "Bulgarian (Bulgaria)"},
    {"bhb_IN", "Bhili (India)"},
    {"bho_IN", "Bhojpuri (India)"},
    {"bi_TV", "Bislama (Tuvalu)"},
    {"bn", "Bengali"},
    {"bn_BD", "Bengali (Bangladesh)"},
    {"bn_IN", "Bengali (India)"},
    {"bo", "Tibetan"},
    {"bo_CN", "Tibetan (China)"},
    {"bo_IN", "Tibetan (India)"},
    {"br", "Breton"},
    {"br_FR", "Breton (France)"},
    {"brx_IN", "Bodo (India)"},
    {"bs_BA", "Bosnian (Bosnia and Herzegovina)"},
    {"byn_ER", "Bilin (Eritrea)"},
    {"ca", "Catalan"},
    {"ca_AD", "Catalan (Andorra)"},
    {"ca_ES", "Catalan (Spain)"},
    {"ca_FR", "Catalan (France)"},
    {"ca_IT", "Catalan (Italy)"},
    {"ce_RU", "Chechen (Russia)"},
    {"chr_US", "Cherokee (United States)"},
    {"cmn_TW", "Mandarin Chinese (Taiwan)"},
    {"crh_UA", "Crimean Tatar (Ukraine)"},
    {"csb_PL", "Kashubian (Poland)"},
    {"cs", "Czech"},
    {"cs_CZ", "Czech (Czech Republic)"},
    {"cv_RU", "Chuvash (Russia)"},
    {"cy_GB", "Welsh (United Kingdom)"},
    {"da", "Danish"},
    {"da_DK", "Danish (Denmark)"},
    {"de", "German"},
    {"de_AT", "German (Austria)"},
    {"de_BE", "German (Belgium)"},
    {"de_CH", "German (Switzerland)"},
    {"de_DE", "German (Germany)"},
    {"de_IT", "German (Italy)"},
    {"de_LU", "German (Luxembourg)"},
    {"doi_IN", "Dogri (India)"},
    {"dv_MV", "Dhivehi (Maldives)"},
    {"dz_BT", "Dzongkha (Bhutan)"},
    {"el", "Greek"},
    {"el_CY", "Greek (Cyprus)"},
    {"el_GR", "Greek (Greece)"},
    {"en", "English"},
    {"en_AG", "English (Antigua and Barbuda)"},
    {"en_AU", "English (Australia)"},
    {"en_BW", "English (Botswana)"},
    {"en_CA", "English (Canada)"},
    {"en_DK", "English (Denmark)"},
    {"en_GB", "English (United Kingdom)"},
    {"en_HK", "English (Hong Kong)"},
    {"en_IE", "English (Ireland)"},
    {"en_IL", "English (Israel)"},
    {"en_IN", "English (India)"},
    {"en_NG", "English (Nigeria)"},
    {"en_NZ", "English (New Zealand)"},
    {"en_PH", "English (Philippines)"},
    {"en_SG", "English (Singapore)"},
    {"en_US", "English (United States)"},
    {"en_ZA", "English (South Africa)"},
    {"en_ZM", "English (Zambia)"},
    {"en_ZW", "English (Zimbabwe)"},
    {"eo", "Esperanto"},
    {"es", "Spanish"},
    {"es_AR", "Spanish (Argentina)"},
    {"es_BO", "Spanish (Bolivia)"},
    {"es_CL", "Spanish (Chile)"},
    {"es_CO", "Spanish (Colombia)"},
    {"es_CR", "Spanish (Costa Rica)"},
    {"es_CU", "Spanish (Cuba)"},
    {"es_DO", "Spanish (Dominican Republic)"},
    {"es_EC", "Spanish (Ecuador)"},
    {"es_ES", "Spanish (Spain)"},
    {"es_GT", "Spanish (Guatemala)"},
    {"es_HN", "Spanish (Honduras)"},
    {"es_MX", "Spanish (Mexico)"},
    {"es_NI", "Spanish (Nicaragua)"},
    {"es_PA", "Spanish (Panama)"},
    {"es_PE", "Spanish (Peru)"},
    {"es_PR", "Spanish (Puerto Rico)"},
    {"es_PY", "Spanish (Paraguay)"},
    {"es_SV", "Spanish (El Salvador)"},
    {"es_US", "Spanish (United States)"},
    {"es_UY", "Spanish (Uruguay)"},
    {"es_VE", "Spanish (Venezuela)"},
    {"et", "Estonian"},
    {"et_EE", "Estonian (Estonia)"},
    {"eu", "Basque"},
    {"eu_ES", "Basque (Spain)"},
    {"fa", "Persian"},
    {"fa_IR", "Persian (Iran)"},
    {"ff_SN", "Fulah (Senegal)"},
    {"fi", "Finnish"},
    {"fi_FI", "Finnish (Finland)"},
    {"fil", "Filipino"},
    {"fil_PH", "Filipino (Philippines)"},
    {"fo_FO", "Faroese (Faroe Islands)"},
    {"fr", "French"},
    {"fr_BE", "French (Belgium)"},
    {"fr_CA", "French (Canada)"},
    {"fr_CH", "French (Switzerland)"},
    {"fr_FR", "French (France)"},
    {"fr_LU", "French (Luxembourg)"},
    {"fur_IT", "Friulian (Italy)"},
    {"fy_DE", "Western Frisian (Germany)"},
    {"fy_NL", "Western Frisian (Netherlands)"},
    {"ga", "Irish"},
    {"ga_IE", "Irish (Ireland)"},
    {"gd_GB", "Scottish Gaelic (United Kingdom)"},
    {"gez_ER", "Geez (Eritrea)"},
    {"gez_ET", "Geez (Ethiopia)"},
    {"gl", "Galician"},
    {"gl_ES", "Galician (Spain)"},
    {"gu_IN", "Gujarati (India)"},
    {"gv_GB", "Manx (United Kingdom)"},
    {"hak_TW", "Hakka Chinese (Taiwan)"},
    {"ha_NG", "Hausa (Nigeria)"},
    {"he", "Hebrew"},
    {"he_IL", "Hebrew (Israel)"},
    {"hi", "Hindi"},
    {"hi_IN", "Hindi (India)"},
    {"hne_IN", "Chhattisgarhi (India)"},
    {"hr", "Croatian"},
    {"hr_HR", "Croatian (Croatia)"},
    {"hsb_DE", "Upper Sorbian (Germany)"},
    {"ht_HT", "Haitian (Haiti)"},
    {"hu", "Hungarian"},
    {"hu_HU", "Hungarian (Hungary)"},
    {"hus_MX", "Huastec (Mexico)"},
    {"hy_AM", "Armenian (Armenia)"},
    {"ia_FR", "Interlingua (France)"},
    {"id", "Indonesian"},
    {"id_ID", "Indonesian (Indonesia)"},
    {"ig_NG", "Igbo (Nigeria)"},
    {"ik_CA", "Inupiaq (Canada)"},
    {"is", "Icelandic"},
    {"is_IS", "Icelandic (Iceland)"},
    {"it", "Italian"},
    {"it_CH", "Italian (Switzerland)"},
    {"it_IT", "Italian (Italy)"},
    {"iu_CA", "Inuktitut (Canada)"},
    {"ja", "Japanese"},
    {"ja_JP", "Japanese (Japan)"},
    {"kab_DZ", "Kabyle (Algeria)"},
    {"ka", "Georgian"},
    {"ka_GE", "Georgian (Georgia)"},
    {"kk_KZ", "Kazakh (Kazakhstan)"},
    {"kl_GL", "Kalaallisut (Greenland)"},
    {"km", "Central Khmer"},
    {"km_KH", "Central Khmer (Cambodia)"},
    {"kn_IN", "Kannada (India)"},
    {"kok_IN", "Konkani (India)"},
    {"ko", "Korean"},
    {"ko_KR", "Korean (South Korea)"},
    {"ks_IN", "Kashmiri (India)"},
    {"ku", "Kurdish"},
    {"ku_TR", "Kurdish (Turkey)"},
    {"kw_GB", "Cornish (United Kingdom)"},
    {"ky_KG", "Kirghiz (Kyrgyzstan)"},
    {"lb_LU", "Luxembourgish (Luxembourg)"},
    {"lg_UG", "Ganda (Uganda)"},
    {"li_BE", "Limburgan (Belgium)"},
    {"li_NL", "Limburgan (Netherlands)"},
    {"lij_IT", "Ligurian (Italy)"},
    {"ln_CD", "Lingala (Congo)"},
    {"lo_LA", "Lao (Laos)"},
    {"lt", "Lithuanian"},
    {"lt_LT", "Lithuanian (Lithuania)"},
    {"lv", "Latvian"},
    {"lv_LV", "Latvian (Latvia)"},
    {"lzh_TW", "Literary Chinese (Taiwan)"},
    {"mag_IN", "Magahi (India)"},
    {"mai_IN", "Maithili (India)"},
    {"mg_MG", "Malagasy (Madagascar)"},
    {"mh_MH", "Marshallese (Marshall Islands)"},
    {"mhr_RU", "Eastern Mari (Russia)"},
    {"mi", "Māori"},
    {"mi_NZ", "Māori (New Zealand)"},
    {"miq_NI", "Mískito (Nicaragua)"},
    {"mk", "Macedonian"},
    {"mk_MK", "Macedonian (Macedonia)"},
    {"ml", "Malayalam"},
    {"ml_IN", "Malayalam (India)"},
    {"mni_IN", "Manipuri (India)"},
    {"mn_MN", "Mongolian (Mongolia)"},
    {"mr", "Marathi"},
    {"mr_IN", "Marathi (India)"},
    {"ms", "Malay"},
    {"ms_MY", "Malay (Malaysia)"},
    {"mt", "Maltese"},
    {"mt_MT", "Maltese (Malta)"},
    {"my_MM", "Burmese (Myanmar)"},
    {"myv_RU", "Erzya (Russia)"},
    {"nah_MX", "Nahuatl languages (Mexico)"},
    {"nan_TW", "Min Nan Chinese (Taiwan)"},
    {"nb", "Norwegian Bokmål"},
    {"nb_NO", "Norwegian Bokmål (Norway)"},
    {"nds_DE", "Low German (Germany)"},
    {"nds_NL", "Low German (Netherlands)"},
    {"ne_NP", "Nepali (Nepal)"},
    {"nhn_MX", "Central Nahuatl (Mexico)"},
    {"niu_NU", "Niuean (Niue)"},
    {"niu_NZ", "Niuean (New Zealand)"},
    {"nl", "Dutch"},
    {"nl_AW", "Dutch (Aruba)"},
    {"nl_BE", "Dutch (Belgium)"},
    {"nl_NL", "Dutch (Netherlands)"},
    {"nn", "Norwegian Nynorsk"},
    {"nn_NO", "Norwegian Nynorsk (Norway)"},
    {"nr_ZA", "South Ndebele (South Africa)"},
    {"nso_ZA", "Pedi (South Africa)"},
    {"oc_FR", "Occitan (France)"},
    {"om", "Oromo"},
    {"om_ET", "Oromo (Ethiopia)"},
    {"om_KE", "Oromo (Kenya)"},
    {"or", "Oriya"},
    {"or_IN", "Oriya (India)"},
    {"os_RU", "Ossetian (Russia)"},
    {"pa_IN", "Panjabi (India)"},
    {"pa_PK", "Panjabi (Pakistan)"},
    {"pap", "Papiamento"},
    {"pap_AN", "Papiamento (Netherlands Antilles)"},
    {"pap_AW", "Papiamento (Aruba)"},
    {"pap_CW", "Papiamento (Curaçao)"},
    {"pl", "Polish"},
    {"pl_PL", "Polish (Poland)"},
    {"pr", "Pirate"},
    {"ps_AF", "Pushto (Afghanistan)"},
    {"pt", "Portuguese"},
    {"pt_BR", "Portuguese (Brazil)"},
    {"pt_PT", "Portuguese (Portugal)"},
    {"quy_PE", "Ayacucho Quechua (Peru)"},
    {"quz_PE", "Cusco Quechua (Peru)"},
    {"raj_IN", "Rajasthani (India)"},
    {"ro", "Romanian"},
    {"ro_RO", "Romanian (Romania)"},
    {"ru", "Russian"},
    {"ru_RU", "Russian (Russia)"},
    {"ru_UA", "Russian (Ukraine)"},
    {"rw_RW", "Kinyarwanda (Rwanda)"},
    {"sa_IN", "Sanskrit (India)"},
    {"sat_IN", "Santali (India)"},
    {"sc_IT", "Sardinian (Italy)"},
    {"sco", "Scots (Scotland)"},
    {"sd_IN", "Sindhi (India)"},
    {"se_NO", "Northern Sami (Norway)"},
    {"sgs_LT", "Samogitian (Lithuania)"},
    {"shs_CA", "Shuswap (Canada)"},
    {"sid_ET", "Sidamo (Ethiopia)"},
    {"si", "Sinhala"},
    {"si_LK", "Sinhala (Sri Lanka)"},
    {"sk", "Slovak"},
    {"sk_SK", "Slovak (Slovakia)"},
    {"sl", "Slovenian"},
    {"sl_SI", "Slovenian (Slovenia)"},
    {"so", "Somali"},
    {"so_DJ", "Somali (Djibouti)"},
    {"so_ET", "Somali (Ethiopia)"},
    {"so_KE", "Somali (Kenya)"},
    {"so_SO", "Somali (Somalia)"},
    {"son_ML", "Songhai languages (Mali)"},
    {"sq", "Albanian"},
    {"sq_AL", "Albanian (Albania)"},
    {"sq_KV", "Albanian (Kosovo)"},
    {"sq_MK", "Albanian (Macedonia)"},
    {"sr", "Serbian"},
    {"sr_Cyrl", "Serbian (Cyrillic)"},
    {"sr_Latn", "Serbian (Latin)"},
    {"sr_ME", "Serbian (Montenegro)"},
    {"sr_RS", "Serbian (Serbia)"},
    {"ss_ZA", "Swati (South Africa)"},
    {"st_ZA", "Southern Sotho (South Africa)"},
    {"sv", "Swedish"},
    {"sv_FI", "Swedish (Finland)"},
    {"sv_SE", "Swedish (Sweden)"},
    {"sw_KE", "Swahili (Kenya)"},
    {"sw_TZ", "Swahili (Tanzania)"},
    {"szl_PL", "Silesian (Poland)"},
    {"ta", "Tamil"},
    {"ta_IN", "Tamil (India)"},
    {"ta_LK", "Tamil (Sri Lanka)"},
    {"tcy_IN", "Tulu (India)"},
    {"te", "Telugu"},
    {"te_IN", "Telugu (India)"},
    {"tg_TJ", "Tajik (Tajikistan)"},
    {"the_NP", "Chitwania Tharu (Nepal)"},
    {"th", "Thai"},
    {"th_TH", "Thai (Thailand)"},
    {"ti", "Tigrinya"},
    {"ti_ER", "Tigrinya (Eritrea)"},
    {"ti_ET", "Tigrinya (Ethiopia)"},
    {"tig_ER", "Tigre (Eritrea)"},
    {"tk_TM", "Turkmen (Turkmenistan)"},
    {"tl_PH", "Tagalog (Philippines)"},
    {"tn_ZA", "Tswana (South Africa)"},
    {"tr", "Turkish"},
    {"tr_CY", "Turkish (Cyprus)"},
    {"tr_TR", "Turkish (Turkey)"},
    {"ts_ZA", "Tsonga (South Africa)"},
    {"tt", "Tatar"},
    {"tt_RU", "Tatar (Russia)"},
    {"tzm", "Central Atlas Tamazight"},
    {"tzm_MA", "Central Atlas Tamazight (Marrocos)"},
    {"ug_CN", "Uighur (China)"},
    {"uk", "Ukrainian"},
    {"uk_UA", "Ukrainian (Ukraine)"},
    {"unm_US", "Unami (United States)"},
    {"ur", "Urdu"},
    {"ur_IN", "Urdu (India)"},
    {"ur_PK", "Urdu (Pakistan)"},
    {"uz", "Uzbek"},
    {"uz_UZ", "Uzbek (Uzbekistan)"},
    {"ve_ZA", "Venda (South Africa)"},
    {"vi", "Vietnamese"},
    {"vi_VN", "Vietnamese (Vietnam)"},
    {"wa_BE", "Walloon (Belgium)"},
    {"wae_CH", "Walser (Switzerland)"},
    {"wal_ET", "Wolaytta (Ethiopia)"},
    {"wo_SN", "Wolof (Senegal)"},
    {"xh_ZA", "Xhosa (South Africa)"},
    {"yi_US", "Yiddish (United States)"},
    {"yo_NG", "Yoruba (Nigeria)"},
    {"yue_HK", "Yue Chinese (Hong Kong)"},
    {"zh", "Chinese"},
    {"zh_CN", "Chinese (China)"},
    {"zh_HK", "Chinese (Hong Kong)"},
    {"zh_SG", "Chinese (Singapore)"},
    {"zh_TW", "Chinese (Taiwan)"},
    {"zu_ZA", "Zulu (South Africa)"},
};

// Old codes and the codes that replace them.
const char *const locale_renames[][2] = {{"in", "id"}, {"iw", "he"}, {"no", "nb"}, {"C", "en"}};

} // namespace

TranslationServer *TranslationServer::singleton = nullptr;

// Dashes are replaced first, so "pt-BR" becomes "pt_BR". The rename then compares the entire code,
// as in "iw" to "he", and at most one rename is applied. The result is not checked against the
// list of locales; callers do that with is_locale_valid().
String TranslationServer::standardize_locale(const String &p_locale) {
    String univ_locale = p_locale.replace("-", "_");
    for (const auto &rename : locale_renames) {
        if (univ_locale == rename[0]) {
            univ_locale = rename[1];
            break;
        }
    }
    return univ_locale;
}

bool TranslationServer::is_locale_valid(const String &p_locale) {
    for (const LocaleRow &row : locale_rows) {
        if (p_locale == row.code) {
            return true;
        }
    }
    return false;
}

// Cuts at the first underscore, or at the first dash when there is no underscore: "sr_Latn" gives
// "sr", and "de" comes back whole. A text of fewer than two characters is reported and returned
// unchanged, so the result may still be an unlisted code.
String TranslationServer::get_language_code(const String &p_locale) {
    ERR_FAIL_COND_V_MSG(p_locale.length() < 2, p_locale, "Invalid locale '" + p_locale + "'.");
    int split = p_locale.find("_");
    if (split == -1) {
        split = p_locale.find("-");
    }
    return split == -1 ? p_locale : p_locale.left(split);
}

// Unlike Translation::set_locale(), it never keeps the old value: the locale ends as the listed
// code, its listed language, or "en". So "de_XX" gives "de" and "xx_YY" gives "en".
void TranslationServer::set_locale(const String &p_locale) {
    const String univ_locale = standardize_locale(p_locale);
    if (is_locale_valid(univ_locale)) {
        locale = univ_locale;
    } else {
        const String trimmed_locale = get_language_code(univ_locale);
        print_verbose(vformat("Unsupported locale '%s', falling back to '%s'.", p_locale, trimmed_locale));
        if (!is_locale_valid(trimmed_locale)) {
            ERR_PRINT(vformat("Unsupported locale '%s', falling back to 'en'.", trimmed_locale));
            locale = "en";
        } else {
            locale = trimmed_locale;
        }
    }
    // The locale is already assigned at this point, so whoever reacts to the notification by
    // translating again, and the reload after it, work with the new value.
    if (OS::get_singleton() && OS::get_singleton()->get_main_loop()) {
        OS::get_singleton()->get_main_loop()->notification(MainLoop::NOTIFICATION_TRANSLATION_CHANGED);
    }
    ResourceLoader::reload_locale_remapped();
}

// Looks up the code exactly as given: "pt_BR" has a name, while "pt-BR" gives an empty string
// unless the caller standardizes it first.
String TranslationServer::get_locale_name(const String &p_locale) const {
    const Map<String, String>::Element *E = locale_name_map.find(p_locale);
    return E ? E->get() : String();
}

// Several translations may share a locale, which is listed once. A null entry in the set makes the
// whole answer an empty array, not a partial one.
Array TranslationServer::get_loaded_locales() const {
    Array locales;
    for (const Set<Ref<Translation>>::Element *E = translations.front(); E; E = E->next()) {
        const Ref<Translation> &t = E->get();
        ERR_FAIL_COND_V(t.is_null(), Array());
        const String l = t->get_locale();
        if (!locales.has(l)) {
            ERR_FAIL_COND_V(locales.push_back(l) != OK, Array());
        }
    }
    return locales;
}

// The set keeps a translation once, however often it is added. Nothing is checked here, and
// translate() deals with a null entry.
void TranslationServer::add_translation(const Ref<Translation> &p_translation) {
    translations.insert(p_translation);
}

void TranslationServer::remove_translation(const Ref<Translation> &p_translation) {
    translations.erase(p_translation);
}

void TranslationServer::clear() {
    translations.clear();
}

// Searches for one locale. A store with exactly that locale wins; until one answers, the first
// store of the same language that has the message is kept as a near match. For "pt_BR", a text
// from "pt" is kept, "pt_PT" is then skipped, and "pt_BR" replaces the kept text if it has the
// message. If it has none, the text from "pt" stands.
StringName TranslationServer::_translate_for(const StringName &p_message, const String &p_locale,
                                             bool &r_found) const {
    r_found = false;
    const String lang = get_language_code(p_locale);
    bool near_match = false;
    StringName res;
    for (const Set<Ref<Translation>>::Element *E = translations.front(); E; E = E->next()) {
        const Ref<Translation> &t = E->get();
        if (t.is_null()) {
            // An earlier store may already have set the flag, so it is cleared again before the
            // message is handed back untranslated.
            r_found = false;
            ERR_FAIL_COND_V(t.is_null(), p_message);
        }
        const String l = t->get_locale();
        const bool exact_match = l == p_locale;
        if (!exact_match) {
            if (near_match) {
                continue; // only an exact match can do better now
            }
            // Both sides are cut to the language, so the match works in either direction: a
            // request for "pt" accepts a store for "pt_BR", and the reverse.
            if (get_language_code(l) != lang) {
                continue;
            }
        }
        const StringName r = t->get_message(p_message);
        // A store without this message does not end the search, even when its locale is exact;
        // another one for the same locale or language may have it.
        if (r == StringName()) {
            continue;
        }
        res = r;
        r_found = true;
        if (exact_match) {
            break;
        }
        near_match = true;
    }
    return res;
}

// The current locale is searched completely, near matches included, before the fallback is
// considered. With "fr_CA" and the fallback "en", a text from a "fr" store is used ahead of an
// "en" one. When neither has the message, the source text is returned, so the caller always has
// something to show.
StringName TranslationServer::translate(const StringName &p_message) const {
    ERR_FAIL_COND_V_MSG(locale.length() < 2, p_message,
                        "Could not translate message as configured locale '" + locale + "' is invalid.");
    // A null entry sorts first: every lookup reports it and answers the message untranslated.
    if (translations.front() && translations.front()->get().is_null()) {
        ERR_FAIL_COND_V(translations.front()->get().is_null(), p_message);
    }
    bool found = false;
    StringName res = _translate_for(p_message, locale, found);
    // A fallback of fewer than two characters counts as none; get_language_code() would otherwise
    // report an error for every untranslated message.
    if (!found && fallback.length() >= 2) {
        res = _translate_for(p_message, fallback, found);
    }
    return found ? res : p_message;
}

// Uses the one tool translation and neither the set nor the current locale. An empty answer, be it
// for an unknown source or an unknown context, gives the message itself.
StringName TranslationServer::tool_translate(const StringName &p_message, const StringName &p_context) const {
    if (tool_translation.is_valid()) {
        const StringName r = tool_translation->get_context_message(p_message, p_context);
        if (r != StringName()) {
            return r;
        }
    }
    return p_message;
}

// A test locale in the settings takes precedence over the one the operating system reports. With
// neither available, the locale keeps its earlier value. The fallback can be read last because
// set_locale() does not use it.
void TranslationServer::setup() {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    String test;
    if (settings) {
        test = settings->global_def("locale/test", "");
    }
    // Trimming first makes a setting of only spaces count as not set.
    test = test.strip_edges();
    if (!test.empty()) {
        set_locale(test);
    } else if (OS::get_singleton()) {
        set_locale(OS::get_singleton()->get_locale());
    }
    if (settings) {
        fallback = settings->global_def("locale/fallback", "en");
    }
}

// Loads the general list, then the list for the language, then the one for the full locale. For
// "pt_BR" the settings are "locale/translations", "locale/translations_pt" and
// "locale/translations_pt_BR". Translations are added to those already held, and set_locale() does
// not call this, so a later change of locale does not load further lists by itself.
void TranslationServer::load_translations() {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings) {
        return;
    }
    auto load_list = [&](const String &p_setting) {
        if (!settings->has_setting(p_setting)) {
            return;
        }
        const PoolStringArray paths = settings->get_setting(p_setting);
        for (int i = 0; i < paths.size(); i++) {
            Ref<Translation> translation(ResourceLoader::load(paths[i]));
            // A path that could not be loaded as a translation is skipped, which keeps null
            // entries out of the set and lets the rest of the list load.
            if (translation.is_valid()) {
                add_translation(translation);
            }
        }
    };
    load_list("locale/translations");
    load_list("locale/translations_" + locale.substr(0, 2));
    // With a two-letter locale such as "de" the previous call has already read this very setting,
    // so it is not read twice.
    if (locale.length() > 2) {
        load_list("locale/translations_" + locale);
    }
}

// setup(), load_translations() and tool_translate() are not bound, so scripts can change the
// locale and the set but cannot repeat the startup steps through these bindings.
void TranslationServer::_bind_methods() {
    ClassDB::bind_method("set_locale", &TranslationServer::set_locale);
    ClassDB::bind_method("get_locale", &TranslationServer::get_locale);
    ClassDB::bind_method("get_locale_name", &TranslationServer::get_locale_name);
    ClassDB::bind_method("translate", &TranslationServer::translate);
    ClassDB::bind_method("add_translation", &TranslationServer::add_translation);
    ClassDB::bind_method("remove_translation", &TranslationServer::remove_translation);
    ClassDB::bind_method("clear", &TranslationServer::clear);
    ClassDB::bind_method("get_loaded_locales", &TranslationServer::get_loaded_locales);
}

TranslationServer::TranslationServer() {
    singleton = this;
    for (const LocaleRow &row : locale_rows) {
        // Names such as "Māori" contain bytes above 0x7F and need decoding from UTF-8. The codes
        // are plain ASCII and convert directly.
        locale_name_map[row.code] = String::utf8(row.name);
    }
}

TranslationServer::~TranslationServer() {
    // Each new server takes over the pointer. If a second one was created, destroying the first
    // must not clear the pointer to the second.
    if (singleton == this) {
        singleton = nullptr;
    }
}

// May be called while no server exists, before its creation or after its destruction, and then
// returns the text as it came. Otherwise it follows translate(), fallback locale included.
String RTR(const String &p_text) {
    const TranslationServer *server = TranslationServer::get_singleton();
    if (!server) {
        return p_text;
    }
    return String(server->translate(StringName(p_text)));
}
