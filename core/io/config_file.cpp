/*
 * Keeps an ordered table of sections, each an ordered table of keys and Variants, and turns it
 * into text and back. The load variants and parse differ in how they open their stream, then meet
 * in _parse, which hands each finished pair to set_value. Loading does not clear the table first,
 * so parsed pairs merge into whatever is already there. The save variants meet in _save, which
 * checks the section names, writes the sections to a file opened through SafeSave, optionally
 * behind an encrypting wrapper, and commits only when every step has succeeded.
 */
#include "core/io/config_file.h"

#include "core/object/class_db.h"
#include "core/error/error_macros.h"
#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/safe_save.h"

// -- Bindings ---------------------------------------------------------------------------------------

void ConfigFile::_bind_methods() {
    ClassDB::bind_method("set_value", &ConfigFile::set_value);
    // The bound default is a nil Variant, which get_value takes to mean that no default was given.
    ClassDB::bind_method("get_value", &ConfigFile::get_value, Variant());
    ClassDB::bind_method("has_section", &ConfigFile::has_section);
    ClassDB::bind_method("has_section_key", &ConfigFile::has_section_key);
    ClassDB::bind_method("get_sections", &ConfigFile::get_sections);
    // The cast picks the overload that returns an array; the other one fills a caller's List.
    ClassDB::bind_method("get_section_keys", static_cast<PoolStringArray (ConfigFile::*)(const String &) const>(
                                                 &ConfigFile::get_section_keys));
    ClassDB::bind_method("erase_section", &ConfigFile::erase_section);
    ClassDB::bind_method("erase_section_key", &ConfigFile::erase_section_key);
    ClassDB::bind_method("load", &ConfigFile::load);
    ClassDB::bind_method("parse", &ConfigFile::parse);
    ClassDB::bind_method("save", &ConfigFile::save);
    ClassDB::bind_method("load_encrypted", &ConfigFile::load_encrypted);
    ClassDB::bind_method("load_encrypted_pass", &ConfigFile::load_encrypted_pass);
    ClassDB::bind_method("save_encrypted", &ConfigFile::save_encrypted);
    ClassDB::bind_method("save_encrypted_pass", &ConfigFile::save_encrypted_pass);
    ClassDB::bind_method("clear", &ConfigFile::clear);
}

// -- Sections and keys ------------------------------------------------------------------------------

bool ConfigFile::_is_section_name_valid(const String &p_section) {
    // _write_sections puts names between brackets without quoting them, so characters that delimit
    // a header or end a line are refused. An empty name passes.
    const CharType *c = p_section.c_str();
    for (int i = 0; i < p_section.length(); i++) {
        if (c[i] == '[' || c[i] == ']' || c[i] == '\n' || c[i] == '\r') {
            return false;
        }
    }
    return true;
}

// Nil cannot be stored: setting it erases the key instead, and a section left without keys goes
// with it. Setting nil in a section that does not exist does nothing and reports nothing.
void ConfigFile::set_value(const String &p_section, const String &p_key, const Variant &p_value) {
    if (p_value.get_type() == Variant::NIL) {
        Section *section = values.getptr(p_section);
        if (!section) {
            return;
        }
        section->erase(p_key);
        if (section->empty()) {
            values.erase(p_section);
        }
        return;
    }

    Section *section = values.getptr(p_section);
    if (!section) {
        // The name is scanned only when a section is about to be created; a section already in the
        // table skips the check.
        ERR_FAIL_COND_MSG(!_is_section_name_valid(p_section), "Invalid section name \"" + p_section.c_escape() +
                                                                  "\": it may not hold \"[\", \"]\" or a line break.");
        section = values.set(p_section, Section());
        ERR_FAIL_COND_MSG(!section, "Out of memory adding a section.");
    }
    ERR_FAIL_COND_MSG(!section->set(p_key, p_value), "Out of memory adding a key.");
}

Variant ConfigFile::get_value(const String &p_section, const String &p_key, const Variant &p_default) const {
    const Section *section = values.getptr(p_section);
    const Variant *value = section ? section->getptr(p_key) : nullptr;
    if (value) {
        return *value;
    }
    // A nil default makes a missing key an error. To probe quietly, pass a non-nil default or ask
    // has_section_key first.
    ERR_FAIL_COND_V_MSG(p_default.get_type() == Variant::NIL, Variant(),
                        "Couldn't find the given section \"" + p_section + "\" and key \"" + p_key +
                            "\", and no default was given.");
    return p_default;
}

bool ConfigFile::has_section(const String &p_section) const {
    return values.has(p_section);
}

bool ConfigFile::has_section_key(const String &p_section, const String &p_key) const {
    // A missing section answers false here, whereas get_section_keys and erase_section_key report
    // it as an error.
    const Section *section = values.getptr(p_section);
    return section && section->has(p_key);
}

PoolStringArray ConfigFile::get_sections() const {
    PoolStringArray names;
    // Front to back is also the order in which _write_sections saves the sections.
    for (const OrderedMap<Section>::Element *e = values.front(); e; e = e->next()) {
        names.push_back(e->get().key);
    }
    return names;
}

// Appends to r_keys without emptying it, and leaves it untouched when the section does not exist.
void ConfigFile::get_section_keys(const String &p_section, List<String> *r_keys) const {
    ERR_FAIL_NULL(r_keys);
    ERR_FAIL_COND_MSG(!values.has(p_section), "Cannot get keys from nonexistent section \"" + p_section + "\".");
    for (const Section::Element *e = values.getptr(p_section)->front(); e; e = e->next()) {
        r_keys->push_back(e->get().key);
    }
}

PoolStringArray ConfigFile::get_section_keys(const String &p_section) const {
    List<String> keys;
    // A missing section is reported by this call, and the result is then an empty array.
    get_section_keys(p_section, &keys);
    PoolStringArray names;
    for (const List<String>::Element *e = keys.front(); e; e = e->next()) {
        names.push_back(e->get());
    }
    return names;
}

void ConfigFile::erase_section(const String &p_section) {
    ERR_FAIL_COND_MSG(!values.has(p_section), "Cannot erase nonexistent section \"" + p_section + "\".");
    values.erase(p_section);
}

// The section stays in the table even if this was its last key, unlike when set_value is given
// nil.
void ConfigFile::erase_section_key(const String &p_section, const String &p_key) {
    ERR_FAIL_COND_MSG(!values.has(p_section),
                      "Cannot erase key \"" + p_key + "\" from nonexistent section \"" + p_section + "\".");
    // The section check has to come first, because this line already indexes the table by section
    // name.
    ERR_FAIL_COND_MSG(!values[p_section].has(p_key),
                      "Cannot erase nonexistent key \"" + p_key + "\" from section \"" + p_section + "\".");
    values[p_section].erase(p_key);
}

void ConfigFile::clear() {
    values.clear();
}

// -- Loading ----------------------------------------------------------------------------------------

Error ConfigFile::load(const String &p_path) {
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f) {
        // A missing handle must never be returned as OK, so a generic code stands in if open set
        // no error.
        return err != OK ? err : ERR_FILE_CANT_OPEN;
    }
    VariantParser::StreamFile stream(f);
    return _parse(p_path, &stream);
}

Error ConfigFile::load_encrypted(const String &p_path, const Vector<uint8_t> &p_key) {
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f) {
        return err != OK ? err : ERR_FILE_CANT_OPEN;
    }
    FileAccessRef fae(memnew(FileAccessEncrypted));
    // Until this succeeds, f still owns the base file and closes it on the early return. Releasing
    // f sooner would leak the file on failure; not releasing it afterwards would leave it with two
    // owners.
    err = static_cast<FileAccessEncrypted *>(fae.ptr())->open_and_parse(f, p_key, FileAccessEncrypted::MODE_DECRYPT);
    if (err != OK) {
        return err; // a refused base stays with its owner
    }
    (void)f.release(); // fae owns and closes it from here
    VariantParser::StreamFile stream(fae);
    return _parse(p_path, &stream);
}

Error ConfigFile::load_encrypted_pass(const String &p_path, const String &p_password) {
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f) {
        return err != OK ? err : ERR_FILE_CANT_OPEN;
    }
    FileAccessRef fae(memnew(FileAccessEncrypted));
    // Same ownership steps as in load_encrypted; only the source of the key differs.
    err = static_cast<FileAccessEncrypted *>(fae.ptr())->open_and_parse_password(f, p_password, FileAccessEncrypted::MODE_DECRYPT);
    if (err != OK) {
        return err; // a refused base stays with its owner
    }
    (void)f.release(); // fae owns and closes it from here
    VariantParser::StreamFile stream(fae);
    return _parse(p_path, &stream);
}

Error ConfigFile::parse(const String &p_data) {
    VariantParser::StreamString stream(p_data);
    // The first argument serves only to name the source in a parse error message.
    return _parse("<string>", &stream);
}

namespace {

// The stream has one slot for a character that was read and put back, with 0 meaning empty. It has
// to be drained before reading on, or characters would arrive out of order.
CharType take_char(VariantParser::Stream *p_stream) {
    if (p_stream->saved) {
        const CharType c = p_stream->saved;
        p_stream->saved = 0;
        return c;
    }
    return p_stream->get_char();
}

// Key text read bare from a UTF-8 source arrives as bytes; anything that does not decode stays as
// read.
String decode_key(const String &p_raw, bool p_utf8) {
    if (!p_utf8) {
        return p_raw;
    }
    bool ascii = true;
    const CharType *c = p_raw.c_str();
    for (int i = 0; i < p_raw.length(); i++) {
        // Pure ASCII reads the same as bytes or as characters, so such keys skip the copy and the
        // decoding.
        if (c[i] > 127) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return p_raw;
    }
    Vector<char> buffer;
    if (buffer.resize(p_raw.length()) != OK) {
        return p_raw;
    }
    for (int i = 0; i < p_raw.length(); i++) {
        // Each character holds one byte of the source. For example, é arrives as the two
        // characters 0xC3 and 0xA9, which decode together to the single character U+00E9.
        buffer.write[i] = (char)(uint8_t)c[i];
    }
    String decoded;
    // parse_utf8 returns true on failure, so this branch keeps the undecoded text.
    if (decoded.parse_utf8(buffer.ptr(), buffer.size())) {
        return p_raw;
    }
    return decoded;
}

} // namespace

// Each outer pass reads one key and value; the inner loop gathers key text until "=" brings a
// value. The end of input returns OK from inside, dropping any key still without a value, so the
// code after the loops runs only on an error. Pairs stored before that error remain in the table.
Error ConfigFile::_parse(const String &p_path, VariantParser::Stream *p_stream) {
    // Pairs that come before the first header are stored under the empty section name.
    String section;
    int line = 0;
    String err_text;
    Error err = OK;

    while (err == OK) {
        String key;
        bool key_is_raw = true; // bare text still to be decoded; a quoted key is decoded already
        Variant value;
        bool have_value = false;

        while (!have_value && err == OK) {
            const CharType c = take_char(p_stream);
            if (p_stream->is_eof()) {
                return OK;
            }
            if (c == ';') {
                // A comment can start anywhere before the "=", and key text gathered ahead of it
                // is kept.
                while (true) {
                    const CharType skipped = take_char(p_stream);
                    if (p_stream->is_eof()) {
                        return OK;
                    }
                    if (skipped == '\n') {
                        line++;
                        break;
                    }
                }
            } else if (c == '[' && key.empty()) {
                // The bracket is put back because parse_tag reads the header from its start. With
                // key text already gathered, "[" is an ordinary character instead, so a[0]=1 gives
                // the key a[0].
                p_stream->saved = c;
                VariantParser::Tag tag;
                err = VariantParser::parse_tag(p_stream, line, err_text, tag, nullptr, true);
                if (err != OK) {
                    break;
                }
                // A bad name has to stop the parse here: set_value returns nothing, so it could
                // only report the name and drop each pair.
                if (!_is_section_name_valid(tag.name)) {
                    err_text = "Invalid section name \"" + tag.name.c_escape() + "\"";
                    err = ERR_PARSE_ERROR;
                    break;
                }
                // An empty header leaves the current section in force.
                if (!tag.name.empty()) {
                    section = tag.name;
                }
            } else if (c == '"') {
                p_stream->saved = c;
                VariantParser::Token token;
                (void)VariantParser::get_token(p_stream, token, line, err_text);
                // Success is judged by the token's type, since the return code is discarded.
                if (token.type != VariantParser::TK_STRING) {
                    err_text = "Error reading quoted string";
                    err = ERR_INVALID_DATA;
                    break;
                }
                // Replaces bare text gathered so far: ab"cd"=1 is stored under cd.
                key = token.value;
                key_is_raw = false;
            } else if (c == '=') {
                VariantParser::Token token;
                err = VariantParser::get_token(p_stream, token, line, err_text);
                if (err == OK) {
                    err = VariantParser::parse_value(token, value, p_stream, line, err_text);
                }
                // Input that ends before the value is a normal end of file, and the key is not
                // stored.
                if (err == ERR_FILE_EOF) {
                    return OK;
                }
                have_value = err == OK;
            } else if (c == '\n') {
                line++;
            } else if (c > 32) {
                // Spaces, control characters and line breaks are skipped and do not end a key, so
                // my key=1 is stored under mykey. A key that contains spaces has to be quoted.
                key += String::chr(c);
            }
        }

        // A value without a key is parsed, so that reading resumes after it, and then dropped. A
        // nil value makes set_value erase the key.
        if (err == OK && !key.empty()) {
            set_value(section, key_is_raw ? decode_key(key, p_stream->is_utf8()) : key, value);
        }
    }

    ERR_PRINT("ConfigFile parse error at " + p_path + ":" + itos(line) + ": " + err_text + ".");
    return err;
}

// -- Saving -----------------------------------------------------------------------------------------

Error ConfigFile::_check_section_names() const {
    // _save runs this before opening its output, so a bad name fails without any file being
    // touched.
    for (const OrderedMap<Section>::Element *e = values.front(); e; e = e->next()) {
        ERR_FAIL_COND_V_MSG(!_is_section_name_valid(e->get().key), ERR_INVALID_PARAMETER,
                            "Invalid section name \"" + e->get().key.c_escape() +
                                "\": it may not hold \"[\", \"]\" or a line break.");
    }
    return OK;
}

namespace {

// A write failure is sticky on the handle; ERR_FILE_EOF is a read state, not a failed write.
Error write_state(FileAccess *p_file) {
    const Error err = p_file->get_error();
    return err == ERR_FILE_EOF ? OK : err;
}

} // namespace

Error ConfigFile::_write_sections(FileAccess *p_file) const {
    bool first = true;
    for (const OrderedMap<Section>::Element *s = values.front(); s; s = s->next()) {
        String text;
        // The blank line goes between sections, not before the first: section a with x set to 1,
        // followed by b, starts as [a], blank, x=1, blank, [b].
        if (!first) {
            text += "\n";
        }
        first = false;
        text += "[" + s->get().key + "]\n\n";
        for (const Section::Element *k = s->get().value.front(); k; k = k->next()) {
            String value_text;
            const Error err = VariantWriter::write_to_string(k->get().value, value_text);
            // The section's text is still only in memory here, so a value that cannot be written
            // leaves none of its section in the file.
            ERR_FAIL_COND_V_MSG(err != OK, err, "Could not write the value of key \"" + k->get().key + "\".");
            text += k->get().key.quote_property_name() + "=" + value_text + "\n";
        }
        p_file->store_string(text);
        const Error err = write_state(p_file);
        if (err != OK) {
            return err;
        }
    }
    return OK;
}

// Both pointers null means plain text; otherwise p_key is used if set, and p_password if not.
Error ConfigFile::_save(const String &p_path, const Vector<uint8_t> *p_key, const String *p_password) {
    Error err = _check_section_names();
    if (err != OK) {
        return err;
    }

    SafeSave save(p_path); // a failure anywhere below leaves the old file as it was
    FileAccessRef out = save.open(&err);
    if (!out) {
        return err != OK ? err : ERR_FILE_CANT_OPEN;
    }

    if (p_key || p_password) {
        FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
        FileAccessRef encrypted(fae);
        err = p_key ? fae->open_and_parse(out, *p_key, FileAccessEncrypted::MODE_ENCRYPT_AES256)
                    : fae->open_and_parse_password(out, *p_password, FileAccessEncrypted::MODE_ENCRYPT_AES256);
        if (err != OK) {
            return err;
        }
        (void)out.release(); // the encrypted file owns its base from here
        // From here out is the encrypting wrapper, so writing, closing and error checks are the
        // same for both kinds of file.
        out = std::move(encrypted);
    }

    err = _write_sections(out);
    // Closing writes what is still buffered (and, encrypted, the whole content): it can fail too.
    out->close();
    // An error from _write_sections is kept; the handle's state is consulted only if there was
    // none.
    if (err == OK) {
        err = write_state(out);
    }
    // The handle is let go before the commit, which is reached only when writing and closing both
    // succeeded.
    out.reset();
    if (err != OK) {
        return err;
    }
    return save.commit();
}

Error ConfigFile::save(const String &p_path) {
    return _save(p_path, nullptr, nullptr);
}

Error ConfigFile::save_encrypted(const String &p_path, const Vector<uint8_t> &p_key) {
    return _save(p_path, &p_key, nullptr);
}

Error ConfigFile::save_encrypted_pass(const String &p_path, const String &p_password) {
    return _save(p_path, nullptr, &p_password);
}
