/*
 * Turns a gettext catalogue, binary MO or text PO, into a Translation. load opens the file and
 * passes it to load_translation, which picks the format by the first four bytes, not by the
 * extension. Both branches add messages to the same Translation and leave the text of the entry
 * with the empty id in config, from which the locale is read afterwards. A structural error that
 * is detected ends the load with a null resource, not a partial one.
 */
#include "core/io/translation_loader_po.h"

#include <cstring>

namespace {

constexpr uint32_t MO_MAGIC = 0x950412de;

// A string of an MO table: u32 length and u32 offset at p_entry, the bytes at the offset. False
// when the entry or the bytes lie outside the file.
bool read_mo_string(FileAccess *p_f, uint64_t p_entry, Vector<uint8_t> &r_bytes) {
    const uint64_t len = p_f->get_len();
    if (p_entry + 8 > len) {
        return false;
    }
    p_f->seek(p_entry);
    const uint32_t str_len = p_f->get_32();
    const uint32_t str_offset = p_f->get_32();
    // The cast makes the sum 64 bits wide. In 32 bits an offset of 0xFFFFFFFF plus a length of 2
    // would wrap to 1 and pass.
    if ((uint64_t)str_offset + str_len > len) {
        return false;
    }
    // One byte more than the string, for the terminator set below; callers take size() - 1 as the
    // length and may use strlen.
    ERR_FAIL_COND_V(r_bytes.resize(str_len + 1) != OK, false);
    p_f->seek(str_offset);
    p_f->get_buffer(r_bytes.ptrw(), str_len);
    r_bytes.write[str_len] = 0;
    return true;
}

} // namespace

// ERR_FILE_CORRUPT is set up front, so the early returns need not set an error; OK replaces it
// only at the end. p_path serves for messages alone.
Ref<Resource> TranslationLoaderPO::load_translation(FileAccessRef p_file, Error *r_error, const String &p_path) {
    if (r_error) {
        *r_error = ERR_FILE_CORRUPT;
    }
    ERR_FAIL_COND_V(!p_file, Ref<Resource>());
    const String path = p_path.empty() ? p_file->get_path() : p_path;
    Ref<Translation> translation;
    translation.instance();
    String config;

    const uint32_t magic = p_file->get_32();
    if (magic == MO_MAGIC) {
        const uint16_t version_maj = p_file->get_16();
        const uint16_t version_min = p_file->get_16();
        ERR_FAIL_COND_V_MSG(version_maj > 1, Ref<Resource>(),
                            vformat("Unsupported MO file %s, version %d.%d.", path, version_maj, version_min));

        const uint32_t num_strings = p_file->get_32();
        const uint32_t id_table_offset = p_file->get_32();
        const uint32_t trans_table_offset = p_file->get_32();
        // The sums below are 64 bits wide because a count of 0x20000000 times 8 would wrap to 0 in
        // 32 bits and pass the check.
        const uint64_t file_len = p_file->get_len();
        // Both tables, 8 bytes an entry, must lie inside the file.
        ERR_FAIL_COND_V_MSG((uint64_t)id_table_offset + (uint64_t)num_strings * 8 > file_len ||
                                (uint64_t)trans_table_offset + (uint64_t)num_strings * 8 > file_len,
                            Ref<Resource>(), "Corrupt MO file " + path + ": its tables run past the end.");

        // Entries may all name one large region: strings that add up to more than the file holds
        // would make the reading and decoding quadratic in the file size.
        uint64_t total_bytes = 0;
        // Covers both tables, ids first: with 3 strings, entry 4 is index 1 of the translation
        // table. With no strings the body is not entered, so the modulo never divides by 0.
        for (uint64_t entry = 0; entry < (uint64_t)num_strings * 2; entry++) {
            const uint64_t table = entry < num_strings ? id_table_offset : trans_table_offset;
            p_file->seek(table + (entry % num_strings) * 8);
            total_bytes += p_file->get_32();
        }
        ERR_FAIL_COND_V_MSG(total_bytes > file_len, Ref<Resource>(),
                            "Corrupt MO file " + path + ": its strings add up to more than the file holds.");

        // One buffer serves id and translation in turn, so the id is decoded into Strings before
        // the second read overwrites it.
        Vector<uint8_t> data;
        for (uint32_t i = 0; i < num_strings; i++) {
            ERR_FAIL_COND_V_MSG(!read_mo_string(p_file, id_table_offset + (uint64_t)i * 8, data), Ref<Resource>(),
                                "Corrupt MO file " + path + ": a string runs past the end.");
            String msg_id;
            String msg_context;
            const char *bytes = (const char *)data.ptr();
            const int size = data.size() - 1;
            int from = 0;
            // Byte 0x04 ends a context: "menu", 0x04, "Open" gives the context "menu" and from =
            // 5, leaving "Open" as the id. A zero byte ends the search, since a plural form may
            // follow it.
            for (int j = 0; j < size; j++) {
                if (bytes[j] == 0x04) {
                    msg_context = String::utf8(bytes, j);
                    from = j + 1;
                } else if (bytes[j] == 0) {
                    break;
                }
            }
            msg_id = String::utf8(bytes + from, (int)strnlen(bytes + from, size - from));

            ERR_FAIL_COND_V_MSG(!read_mo_string(p_file, trans_table_offset + (uint64_t)i * 8, data), Ref<Resource>(),
                                "Corrupt MO file " + path + ": a string runs past the end.");
            const char *translated = (const char *)data.ptr();
            // The header text is kept whole, while other translations stop at the first zero byte,
            // so only the first plural form is stored.
            if (msg_id.empty()) {
                config = String::utf8(translated, data.size() - 1);
            } else {
                translation->add_context_message(msg_id, String::utf8(translated, (int)strlen(translated)),
                                                 msg_context);
            }
        }
    } else {
        // A keyword sets the state and is cut off; quoted text on the same and following lines is
        // then appended to that state's field. An entry is stored when the next one starts, since
        // only then is its msgstr known to be complete.
        enum Status {
            STATUS_NONE,
            STATUS_READING_ID,
            STATUS_READING_STRING,
            STATUS_READING_CONTEXT,
        };
        p_file->seek(0);
        Status status = STATUS_NONE;
        String msg_id;
        String msg_str;
        String msg_context;
        int line = 1;
        // Set from msgctxt until the following msgid, which then neither stores the previous entry
        // again nor clears the new context.
        bool entered_context = false;
        // skip_this belongs to the entry being collected, skip_next to the one after. A fuzzy
        // comment is read while the previous entry still waits to be stored, so a single flag
        // would drop the wrong one.
        bool skip_this = false;
        bool skip_next = false;
        bool is_eof = false;

        while (!is_eof) {
            String l = p_file->get_line().strip_edges();
            is_eof = p_file->eof_reached();

            // A last line without a newline arrives together with the end of file and is still
            // parsed; only an empty one stops here.
            if (is_eof && l.empty()) {
                ERR_FAIL_COND_V_MSG(status == STATUS_READING_ID || status == STATUS_READING_CONTEXT, Ref<Resource>(),
                                    "Unexpected EOF while reading PO file at: " + path + ":" + itos(line));
                break;
            }

            if (l.begins_with("msgctxt")) {
                ERR_FAIL_COND_V_MSG(status != STATUS_READING_STRING, Ref<Resource>(),
                                    "Unexpected 'msgctxt', was expecting 'msgstr' before 'msgctxt' while parsing: " +
                                        path + ":" + itos(line));
                // Stored before msg_context is overwritten. A header, with its empty id, is passed
                // over here; msg_str survives until the msgid branch takes it as config.
                if (!skip_this && !msg_id.empty()) {
                    translation->add_context_message(msg_id, msg_str, msg_context);
                }
                msg_context = "";
                l = l.substr(7, l.length()).strip_edges();
                status = STATUS_READING_CONTEXT;
                entered_context = true;
            }

            if (l.begins_with("msgid")) {
                ERR_FAIL_COND_V_MSG(status == STATUS_READING_ID, Ref<Resource>(),
                                    "Unexpected 'msgid', was expecting 'msgstr' while parsing: " + path + ":" +
                                        itos(line));
                if (!msg_id.empty()) {
                    if (!skip_this && !entered_context) {
                        translation->add_context_message(msg_id, msg_str, msg_context);
                    }
                } else if (config.empty()) {
                    config = msg_str;
                }
                l = l.substr(5, l.length()).strip_edges();
                status = STATUS_READING_ID;
                if (!entered_context) {
                    msg_context = "";
                }
                msg_id = "";
                msg_str = "";
                skip_this = skip_next;
                skip_next = false;
                entered_context = false;
            }

            if (l.begins_with("msgstr")) {
                ERR_FAIL_COND_V_MSG(status != STATUS_READING_ID, Ref<Resource>(),
                                    "Unexpected 'msgstr', was expecting 'msgid' before 'msgstr' while parsing: " +
                                        path + ":" + itos(line));
                l = l.substr(6, l.length()).strip_edges();
                status = STATUS_READING_STRING;
            }

            // Also reached by a keyword alone on its line, whose text then comes from the quoted
            // lines below it.
            if (l.empty() || l.begins_with("#")) {
                if (l.find("fuzzy") != -1) {
                    skip_next = true;
                }
                line++;
                continue;
            }

            ERR_FAIL_COND_V_MSG(!l.begins_with("\"") || status == STATUS_NONE, Ref<Resource>(),
                                "Invalid line '" + l + "' while parsing: " + path + ":" + itos(line));

            l = l.substr(1, l.length());
            // The first double quote not escaped by a backslash ends the text.
            int end_pos = -1;
            for (int i = 0; i < l.length(); i++) {
                if (l[i] == '\\') {
                    i++; // escapes the next character, a quote or a backslash included
                    continue;
                }
                if (l[i] == '"') {
                    end_pos = i;
                    break;
                }
            }
            ERR_FAIL_COND_V_MSG(end_pos == -1, Ref<Resource>(),
                                "Expected '\"' at end of message while parsing: " + path + ":" + itos(line));

            // Unescaping has to follow the search, or an inner \" would look like the closing
            // quote. From "say \"hi\"" the search finds end_pos 10, and the result is say "hi".
            l = l.substr(0, end_pos).c_unescape();
            if (status == STATUS_READING_ID) {
                msg_id += l;
            } else if (status == STATUS_READING_STRING) {
                msg_str += l;
            } else if (status == STATUS_READING_CONTEXT) {
                msg_context += l;
            }
            line++;
        }

        // The last entry has no following keyword to store it, and a file with only a header gets
        // its config here.
        if (status == STATUS_READING_STRING) {
            if (!msg_id.empty()) {
                if (!skip_this) {
                    translation->add_context_message(msg_id, msg_str, msg_context);
                }
            } else if (config.empty()) {
                config = msg_str;
            }
        }
    }

    ERR_FAIL_COND_V_MSG(config == "", Ref<Resource>(), "No config found in file: " + path + ".");

    const Vector<String> configs = config.split("\n");
    for (int i = 0; i < configs.size(); i++) {
        const String c = configs[i].strip_edges();
        // Cutting at the first colon lets a value contain more of them. "Language: pt_BR" has p =
        // 8 and sets the locale pt_BR; if several lines match, the last one wins.
        const int p = c.find(":");
        if (p == -1) {
            continue;
        }
        const String prop = c.substr(0, p).strip_edges();
        const String value = c.substr(p + 1, c.length()).strip_edges();
        if (prop == "X-Language" || prop == "Language") {
            translation->set_locale(value);
        }
    }

    if (r_error) {
        *r_error = OK;
    }
    return Ref<Resource>(translation.ptr());
}

// ERR_CANT_OPEN stands only until the file is open; load_translation then sets its own error. It
// also takes over the file, so f must not be used after the move.
Ref<Resource> TranslationLoaderPO::load(const String &p_path, const String & /*p_original_path*/, Error *r_error) {
    if (r_error) {
        *r_error = ERR_CANT_OPEN;
    }
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_V_MSG(!f, Ref<Resource>(), "Cannot open file '" + p_path + "'.");
    return load_translation(std::move(f), r_error, p_path);
}

void TranslationLoaderPO::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("po");
    p_extensions->push_back("mo");
}

// Compares in lower case, so "FR.PO" is recognized too.
String TranslationLoaderPO::get_resource_type(const String &p_path) const {
    const String extension = p_path.get_extension().to_lower();
    return extension == "po" || extension == "mo" ? String("Translation") : String();
}
