#ifndef VEXEL_RESOURCE_FORMAT_TEXT_H
#define VEXEL_RESOURCE_FORMAT_TEXT_H

// The text scene and resource format (".tscn" scenes, ".tres" other resources): a header tag
// ("vx_scene" or "vx_resource"), ext_resource and sub_resource sections, then the last section (the
// main resource's properties, or a scene's nodes, connections and editable marks). Values use the
// Variant text form plus ExtResource( id ), SubResource( id ) and Resource( "path" ).
//
// ResourceInteractiveLoaderText reads one file a step at a time: each poll reads one external
// resource, one internal resource, or the whole last section. Parse errors are reported as
// "path:line - Parse Error: text". A file that ends before its last section is ERR_FILE_CORRUPT.
// ResourceFormatLoaderText lists a file's dependencies and type without loading it and rewrites
// moved dependencies in place. ResourceFormatSaverText writes resources and scenes in that form,
// through a temporary file renamed over the target.
//
// Threads: a loader or a saver instance is used by one thread at a time; the format objects hold
// no state.

#include "core/io/file_access.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/templates/hash_map.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "core/variant/variant_parser.h"
#include "scene/resources/packed_scene.h"

// The file's bytes through a buffer of its own: the parser asks for one character at a time.
// Characters are bytes, zero-extended; strings are decoded from UTF-8 by the parser.
struct StreamBufferedFile : public VariantParser::Stream {
    enum { BUFFER_SIZE = 65536 };
    FileAccess *f = nullptr;
    uint8_t buffer[BUFFER_SIZE];
    int length = 0;    // bytes in the buffer
    int pos = 0;       // next byte to give
    uint64_t base = 0; // file offset of the buffer's first byte
    bool eof = false;

    CharType get_char() override;
    bool is_utf8() const override { return true; }
    bool is_eof() const override { return eof; }
    // The file offset of the next byte the parser would read.
    uint64_t get_position() const { return base + pos - (saved ? 1 : 0); }
};

class ResourceInteractiveLoaderText : public ResourceInteractiveLoader {
    VXCLASS(ResourceInteractiveLoaderText, ResourceInteractiveLoader);

    friend class ResourceFormatLoaderText;

    FileAccessRef file;
    StreamBufferedFile stream;

    String local_path;    // base of relative paths and of internal resource paths
    String resource_path; // given to the result and named in reports
    String error_text;
    Error error = OK;
    int lines = 1;
    bool scene_file = false;
    String main_type;
    bool skip_external_loads = false; // dependency tools: ExtResource reads as null
    bool locale_remapped = false;

    struct ExtResource {
        Ref<Resource> resource; // held for the loader's life; null when it did not load
        String path;
        String type;
    };
    Map<int, ExtResource> external_resources;
    Map<int, Ref<Resource>> int_resources;
    // The sub-resource whose properties are being read: a reference to it from its own values would
    // make a cycle of counted references that is never freed.
    const Resource *filling = nullptr;

    int step_count = 0;
    int step = 0;
    VariantParser::Tag pending_tag;
    VariantParser::ResourceParser reference_parser;
    Ref<Resource> result;

    // Names that recur in a scene (property names, types, groups, signals), interned once per file:
    // the state still gets one entry per use, but the shared name table is asked only once.
    HashMap<String, StringName> name_cache;
    StringName _intern(const String &p_name);

    static Error _parse_sub_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line,
                                     String &r_err_str);
    static Error _parse_ext_resource(void *p_self, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line,
                                     String &r_err_str);
    // The path an ext_resource names: relative ones against the file's folder, as "res://" paths.
    String _resolve_path(const String &p_path) const;
    // A new resource of the class a file names; null, with error set, for a class that is not a
    // creatable resource (nothing else is made).
    Ref<Resource> _create_resource(const String &p_type);
    // Fills a new scene from the node section; null, with error set, on failure.
    Ref<PackedScene> _parse_node_tag();
    void _report(const char *p_function, int p_line);
    // Sets error, reports, returns it.
    Error _fail(Error p_error, const String &p_text, const char *p_function, int p_line);

public:
    // Reads the header and, unless p_skip_first_tag, the tag after it. Failures stay in error.
    void open(FileAccessRef p_file, bool p_skip_first_tag = false);

    void set_target_path(const String &p_path) override;
    Ref<Resource> get_resource() override { return result; }
    Error poll() override;
    int get_stage() const override { return step; }
    int get_stage_count() const override { return step_count; }
    void mark_locale_remapped(bool p_remapped) override { locale_remapped = p_remapped; }

    // The dependency tools (see ResourceFormatLoaderText).
    void get_dependencies(List<String> *p_dependencies, bool p_add_types);
    String recognize(FileAccessRef p_file);
    Error rename_dependencies(FileAccessRef p_file, const String &p_path, const Map<String, String> &p_map);

    Error get_error() const { return error; }
};

class ResourceFormatLoaderText : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderText, ResourceFormatLoader);

public:
    // The instance the scene registration made, for other loaders that read this format.
    static ResourceFormatLoaderText *singleton;

    Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = "",
                                                    Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
    bool handles_type(const String &) const override { return true; }
    String get_resource_type(const String &p_path) const override;
    void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
    // Rewrites the file's ext_resource paths through p_map: written beside the file and renamed
    // over it in one checked step, so a failure leaves the file as it was.
    Error rename_dependencies(const String &p_path, const Map<String, String> &p_map) override;
};

// One save: collects the resources the saved one uses, numbers them and writes the file.
class ResourceFormatSaverTextInstance {
    String local_path;
    Ref<PackedScene> packed_scene;
    bool takeover_paths = false;
    bool relative_paths = false;
    bool bundle_resources = false;
    bool skip_editor = false;

    struct NonPersistentKey {
        Ref<Resource> base;
        StringName property;
        bool operator<(const NonPersistentKey &p_other) const {
            return base == p_other.base ? property < p_other.property : base < p_other.base;
        }
    };
    Map<NonPersistentKey, Ref<Resource>> non_persistent_map;

    Set<Ref<Resource>> resource_set;
    List<Ref<Resource>> saved_resources;
    Map<Ref<Resource>, int> external_resources;
    Map<Ref<Resource>, int> internal_resources;

    // The text, in fragments, until it goes to the file in one pass.
    Vector<String> out;
    void _store(const String &p_text) { out.push_back(p_text); }
    void _store_line(const String &p_text) {
        out.push_back(p_text);
        out.push_back("\n");
    }
    // The value's text form, resources as references of this file.
    String _value_text(const Variant &p_value);

    void _find_resources(const Variant &p_variant, bool p_main = false);
    static String _write_resources(void *p_ud, const Ref<Resource> &p_resource);
    String _write_resource(const Ref<Resource> &p_resource);

public:
    // A property name as a key: quoted, with its backslashes and quotes escaped, when it holds a
    // character the unquoted form cannot carry.
    static String encode_property_name(const String &p_name);

    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
};

class ResourceFormatSaverText : public ResourceFormatSaver {
    VXCLASS(ResourceFormatSaverText, ResourceFormatSaver);

public:
    static ResourceFormatSaverText *singleton;

    // Writes beside the target and renames over it once every write went through: a failed save
    // leaves the old file as it was.
    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
    bool recognize(const Ref<Resource> &) const override { return true; }
    void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
};

#endif // VEXEL_RESOURCE_FORMAT_TEXT_H
