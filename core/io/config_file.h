#ifndef VEXEL_CONFIG_FILE_H
#define VEXEL_CONFIG_FILE_H

// ConfigFile: settings grouped in named sections of key = value pairs, each value a Variant, kept
// as a small text file: a "[section]" line, then key=value lines in the text form of values.
//
// Sections and the keys of a section iterate, list and save in the order their names were first
// set; replacing a value keeps its place, erasing a name and setting it again moves it to the end.
// Names are case-sensitive and may be empty (keys read before any header go to the section "").
//
// Saving never leaves a half-written file: the text goes to "<path>.tmp" beside the target, every
// write is checked, and only a complete file is renamed over the target. Section names are written
// as they are, so names that would break the header line ("[", "]", line breaks) are refused.
//
// A ConfigFile has no lock: one thread uses it at a time.

#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/pool_vector.h"
#include "core/object/reference.h"
#include "core/string/ustring.h"
#include "core/variant/variant.h"
#include "core/variant/variant_parser.h"

class FileAccess;

class ConfigFile : public Reference {
    VXCLASS(ConfigFile, Reference);

public:
    // A String-keyed map that iterates in first-insertion order.
    template <class V> class OrderedMap {
    public:
        struct Entry {
            String key;
            V value;
        };
        typedef typename List<Entry>::Element Element;

    private:
        List<Entry> entries;
        HashMap<String, Element *> index;

        void _rebuild_index() {
            index.clear();
            for (Element *e = entries.front(); e; e = e->next()) {
                index.set(e->get().key, e);
            }
        }

    public:
        Element *find(const String &p_key) const {
            Element *const *e = index.getptr(p_key);
            return e ? *e : nullptr;
        }
        bool has(const String &p_key) const { return find(p_key) != nullptr; }
        V *getptr(const String &p_key) {
            Element *e = find(p_key);
            return e ? &e->get().value : nullptr;
        }
        const V *getptr(const String &p_key) const {
            Element *e = find(p_key);
            return e ? &e->get().value : nullptr;
        }
        // Replaces in place, or appends; null only when memory ran out (reported by the allocator).
        V *set(const String &p_key, const V &p_value) {
            Element *e = find(p_key);
            if (e) {
                e->get().value = p_value;
                return &e->get().value;
            }
            e = entries.push_back(Entry{p_key, p_value});
            if (!e) {
                return nullptr;
            }
            if (!index.set(p_key, e)) {
                entries.erase(e);
                return nullptr;
            }
            return &e->get().value;
        }
        // The value, inserted empty when missing. Crashes only when memory ran out.
        V &operator[](const String &p_key) {
            V *v = getptr(p_key);
            if (!v) {
                v = set(p_key, V());
            }
            CRASH_COND(!v);
            return *v;
        }
        bool erase(const String &p_key) {
            Element *e = find(p_key);
            if (!e) {
                return false;
            }
            index.erase(p_key);
            entries.erase(e);
            return true;
        }
        void clear() {
            index.clear();
            entries.clear();
        }
        int size() const { return entries.size(); }
        bool empty() const { return entries.size() == 0; }
        const Element *front() const { return entries.front(); }

        OrderedMap() {}
        OrderedMap(const OrderedMap &p_other) : entries(p_other.entries) { _rebuild_index(); }
        OrderedMap &operator=(const OrderedMap &p_other) {
            if (this != &p_other) {
                entries = p_other.entries;
                _rebuild_index();
            }
            return *this;
        }
    };

    typedef OrderedMap<Variant> Section;

private:
    OrderedMap<Section> values;

    // Reads configuration text; p_path names the source in the error report.
    Error _parse(const String &p_path, VariantParser::Stream *p_stream);
    // Writes every section to p_file, stopping at the first failed write (its error is returned).
    Error _write_sections(FileAccess *p_file) const;
    // Refuses (with a report) a section name that cannot be written as a header line.
    static bool _is_section_name_valid(const String &p_section);
    Error _check_section_names() const;
    // Writes "<path>.tmp" and renames it over p_path; p_key or p_password selects the encrypted form.
    Error _save(const String &p_path, const Vector<uint8_t> *p_key, const String *p_password);

protected:
    static void _bind_methods();

public:
    // A null value erases the key, and the section when that empties it. A section name holding
    // "[", "]" or a line break is refused with a report.
    void set_value(const String &p_section, const String &p_key, const Variant &p_value);
    // The value, else p_default; with neither, a report and null.
    Variant get_value(const String &p_section, const String &p_key, const Variant &p_default = Variant()) const;

    bool has_section(const String &p_section) const;
    bool has_section_key(const String &p_section, const String &p_key) const;

    PoolStringArray get_sections() const;
    PoolStringArray get_section_keys(const String &p_section) const;
    // Appends the section's keys, in order, to r_keys.
    void get_section_keys(const String &p_section, List<String> *r_keys) const;

    void erase_section(const String &p_section);
    // Leaves the section in place even when it empties it.
    void erase_section_key(const String &p_section, const String &p_key);

    // The loaders set what they read on top of what the object holds. A parse error is reported
    // with the source and line; what was set before it stays.
    Error load(const String &p_path);
    Error parse(const String &p_data);
    Error load_encrypted(const String &p_path, const Vector<uint8_t> &p_key);
    Error load_encrypted_pass(const String &p_path, const String &p_password);

    // Returns the first failure: a refused section name, the open, a write, the rename.
    [[nodiscard]] Error save(const String &p_path);
    [[nodiscard]] Error save_encrypted(const String &p_path, const Vector<uint8_t> &p_key);
    [[nodiscard]] Error save_encrypted_pass(const String &p_path, const String &p_password);

    void clear();

    ConfigFile() {}
};

#endif // VEXEL_CONFIG_FILE_H
