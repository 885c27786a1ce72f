#ifndef VEXEL_RESOURCE_FORMAT_BINARY_H
#define VEXEL_RESOURCE_FORMAT_BINARY_H

// The binary resource format: one main resource with the sub-resources it embeds, the table of
// other resource files it refers to, and every stored property of each embedded resource.
//
// Layout (u32 little-endian unless the byte-order word says otherwise; "string" is a u32 length
// counting a final NUL, then the UTF-8 bytes and the NUL):
//     "RSRC" (plain) or "RSCC" + the compressed-file container (Zstandard, 4096-byte blocks), then
//     u32 big_endian, u32 use_real64 (0), u32 engine major 3, minor 5, u32 format version 3,
//     string main type, u64 import metadata offset, 14 x u32 reserved,
//     u32 N + N strings (the string table: property and node-path names),
//     u32 E + E x (string type, string path) (external resources),
//     u32 I + I x (string path, u64 offset) (internal resources, the main one last),
//     the I resource records (string class, u32 P, P x (u32 name, value)), then "RSRC".
// Offsets count in the stream the reader reads: from the magic in a plain file, from the byte-order
// word in the decompressed stream of a compressed one. Values carry this format's own type codes
// (VARIANT_* below).
//
// Reading trusts nothing: every count, length, index and offset is checked against what the stream
// still holds before anything is allocated or read, and values nest at most MAX_RECURSION_DEPTH
// (core/variant/visit_guard.h) deep; a file that breaks a bound fails with ERR_FILE_CORRUPT.
//
// Threads: a loader or saver instance belongs to the one thread that loads or saves the file.

#include "core/io/file_access.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"

class ResourceInteractiveLoaderBinary : public ResourceInteractiveLoader {
    VXCLASS(ResourceInteractiveLoaderBinary, ResourceInteractiveLoader);

    friend class ResourceFormatLoaderBinary;

public:
    struct ExternalResource {
        String path;
        String type;
    };
    struct InternalResource {
        String path;
        uint64_t offset = 0;
    };

private:
    FileAccessRef stream;   // the open file (the decompressing access for "RSCC"); closed by the last stage
    String local_path;      // localized path of the file, for messages
    String resource_path;   // the main resource's path and the prefix of sub-resource paths
    String type;            // main resource class from the header
    uint32_t format_version = 0;
    uint64_t import_metadata_offset = 0;
    Vector<StringName> string_table;
    Vector<ExternalResource> external_resources;
    Vector<InternalResource> internal_resources;
    Map<String, String> path_remaps; // old to new external paths (dependency renaming of old files)
    List<Ref<Resource>> resource_cache; // everything loaded so far, kept alive for the load
    Ref<Resource> resource;             // the main resource once the last stage ran
    bool translation_remapped = false;
    Error error = OK; // latched: every poll after a failure answers it
    int stage = 0;
    Vector<char> string_buffer; // grown to the longest string read, never shrunk

    uint64_t _remaining() const;
    // A u32 length followed by that many bytes, decoded as UTF-8 up to the first NUL. A length
    // beyond the rest of the stream latches ERR_FILE_CORRUPT and gives "".
    String _read_unicode_string();
    // A string-table index, or bit 31 and an inline string. An index outside the table latches
    // ERR_FILE_CORRUPT and gives the empty name.
    StringName _read_name();
    Error _parse_variant(Variant &r_v, int p_depth);
    String _resolve_relative(const String &p_path) const;
    Error _read_pool_block(uint8_t *p_dst, uint32_t p_count, uint32_t p_element_size, uint32_t p_word_size);

public:
    // Reads the header and the tables from p_file (which this object then owns). Failures latch
    // the error and report it; the first poll answers it.
    void open(FileAccessRef &&p_file);
    Error parse_variant(Variant &r_v) { return _parse_variant(r_v, 0); }

    void set_target_path(const String &p_path) override { resource_path = p_path; }
    Ref<Resource> get_resource() override { return resource; }
    Error poll() override;
    int get_stage() const override { return stage; }
    int get_stage_count() const override { return external_resources.size() + internal_resources.size(); }
    void mark_locale_remapped(bool p_remapped) override { translation_remapped = p_remapped; }

    Error get_error() const { return error; }
    String get_type() const { return type; }
    uint32_t get_format_version() const { return format_version; }
    void set_local_path(const String &p_path) { local_path = p_path; resource_path = p_path; }
    void set_path_remaps(const Map<String, String> &p_remaps) { path_remaps = p_remaps; }
    void get_dependencies(List<String> *p_dependencies, bool p_add_types) const;
};

class ResourceFormatLoaderBinary : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderBinary, ResourceFormatLoader);

public:
    Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = "",
                                                    Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
    bool handles_type(const String & /*p_type*/) const override { return true; }
    String get_resource_type(const String &p_path) const override;
    void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
    // Rewrites the file with external paths replaced through p_map, keeping the records byte for
    // byte (their offsets shift by the size change). The new file replaces the old in one checked
    // rename; on any failure the original stays as it was.
    Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

// One save: walks the resource graph, decides what is embedded and what is referenced as another
// file, builds the string table, writes the file through a temporary file renamed over the target.
class ResourceFormatSaverBinaryInstance {
    struct NonPersistentKey {
        Ref<Resource> base;
        StringName property;
        bool operator<(const NonPersistentKey &p_other) const {
            return base == p_other.base ? property < p_other.property : base < p_other.base;
        }
    };
    struct Property {
        int name_idx = 0;
        Variant value;
        PropertyInfo pi;
    };
    struct ResourceData {
        String type;
        List<Property> properties;
    };

    String local_path;
    String path;
    bool relative_paths = false;
    bool bundle_resources = false;
    bool skip_editor = false;
    bool big_endian = false;
    bool takeover_paths = false;
    Ref<Resource> main_resource;
    Map<Ref<Resource>, int> external_resources;
    Set<Ref<Resource>> resource_set;
    Set<Ref<Resource>> walking; // on the walk's current branch: meeting one again is a cycle
    List<Ref<Resource>> saved_resources;
    Map<NonPersistentKey, Ref<Resource>> non_persistent_map;
    Map<StringName, int> string_map;
    Vector<StringName> strings;
    Error dropped = OK; // set when a reference could not be stored: the save then fails

    void _find_resources(const Variant &p_variant, bool p_main = false, int p_depth = 0);
    int _get_string_index(const StringName &p_string);
    bool _is_embedded(const Ref<Resource> &p_resource) const;

public:
    static void write_unicode_string(FileAccess *p_f, const String &p_string, bool p_bit_on_len = false);
    void write_variant(FileAccess *p_f, const Variant &p_property, int p_depth = 0);
    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverBinary : public ResourceFormatSaver {
    VXCLASS(ResourceFormatSaverBinary, ResourceFormatSaver);

    static ResourceFormatSaverBinary *singleton; // the instance core registration made; not owned

public:
    static ResourceFormatSaverBinary *get_singleton() { return singleton; }

    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
    bool recognize(const Ref<Resource> &p_resource) const override { return p_resource.is_valid(); }
    void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;

    ResourceFormatSaverBinary();
    ~ResourceFormatSaverBinary() override;
};

#endif // VEXEL_RESOURCE_FORMAT_BINARY_H
