/*
 * Reads and writes scenes and resources as text. Loading starts with open(), which checks the
 * header and reads the tag after it into pending_tag; poll() then handles one section per call and
 * leaves the following tag there, until the main resource or the nodes are read to the end of the
 * file and ERR_FILE_EOF marks a complete result. Saving first collects external and embedded
 * resources, then builds the text in memory with dependencies first, and writes it out last. The
 * dependency tools share the parser but keep external references from being loaded.
 */
#include "scene/resources/resource_format_text.h"

#include "core/config/project_settings.h"
#include "core/io/dir_access.h"
#include "core/io/safe_save.h"
#include "core/object/class_db.h"
#include "core/string/print_string.h"
#include "scene/main/scene_string_names.h"

// Sections: loading; the dependency tools; the format loader; writing.

namespace {

// Written into the headers made here. Readers refuse a larger number and accept a header without
// one: with 2, format=3 is refused while format=1 passes.
const int FORMAT_VERSION = 2;

// What the writer and the readers take as "taken as it stands" rather than relative to the file.
bool is_absolute_reference(const String &p_path) {
    return p_path.find("://") != -1 || p_path.is_abs_path();
}

// c_escape, without its eleven passes over the many values that need none.
String escaped(const String &p_text) {
    // The cases must cover each character that c_escape() changes: one left out would reach the
    // file unescaped whenever no listed character stands beside it. The first hit hands the whole
    // text to c_escape(), so no partial result is built here.
    const CharType *c = p_text.c_str();
    for (int i = 0; i < p_text.length(); i++) {
        switch (c[i]) {
            case '\\':
            case '\a':
            case '\b':
            case '\f':
            case '\n':
            case '\r':
            case '\t':
            case '\v':
            case '\'':
            case '?':
            case '"':
                return p_text.c_escape();
            default:
                break;
        }
    }
    return p_text;
}

// "." names dropped and "name/.." pairs collapsed; subnames and absoluteness kept.
NodePath normalized(const NodePath &p_path) {
    const StringName &dot = SceneStringNames::get_singleton()->dot;
    const StringName &dot_dot = SceneStringNames::get_singleton()->dot_dot;
    Vector<StringName> names;
    for (int i = 0; i < p_path.get_name_count(); i++) {
        const StringName name = p_path.get_name(i);
        if (name == dot) {
            continue;
        }
        // Only a plain name can be cancelled. "A/B/../C" becomes "A/C", while "A/../.." drops A,
        // finds the list empty and keeps the second "..". Without the look at the last kept name,
        // "../.." would cancel itself and lead to a different node.
        if (name == dot_dot && names.size() && names[names.size() - 1] != dot_dot) {
            names.remove(names.size() - 1);
            continue;
        }
        names.push_back(name);
    }
    Vector<StringName> subnames;
    for (int i = 0; i < p_path.get_subname_count(); i++) {
        subnames.push_back(p_path.get_subname(i));
    }
    // "A/.." and an empty path both end up without names and become ".". A caller for which an
    // empty path means "absent" has to test for that before calling.
    if (names.empty() && subnames.empty() && !p_path.is_absolute()) {
        return NodePath(".");
    }
    return NodePath(names, subnames, p_path.is_absolute());
}

} // namespace

// Reports the current parse error under the calling operation's name and the check's real line.
#define TEXT_PARSE_ERROR() _report(FUNCTION_STR, __LINE__)
// A macro, so that FUNCTION_STR and __LINE__ are those of the place that found the error. It
// yields the error code, which poll() returns directly; functions with another return type discard
// it.
#define TEXT_FAIL(m_error, m_text) _fail(m_error, m_text, FUNCTION_STR, __LINE__)

// -- Loading ----------------------------------------------------------------------------------------

CharType StreamBufferedFile::get_char() {
    // Refills the buffer once it is spent. A null file sets eof on the first call, and with eof
    // set later calls return 0 without touching the file.
    if (pos >= length) {
        if (eof || !f) {
            eof = true;
            return 0;
        }
        // base counts the bytes of buffers already used up, so base plus pos is where parsing
        // stands. The file's own position runs ahead of that, because a whole buffer is read at a
        // time.
        base += length;
        // Only what remains is asked for: some file variants report a short read.
        const uint64_t position = f->get_position();
        const uint64_t total = f->get_len();
        // Compared before subtracting because both numbers are unsigned: a position past the end
        // would wrap to a huge count. The result is cut to BUFFER_SIZE in 64 bits before it
        // becomes an int, so a very large file does not overflow it. With 3 bytes left, 3 are
        // asked for.
        const uint64_t remaining = total > position ? total - position : 0;
        length = remaining ? int(f->get_buffer(buffer, MIN(remaining, uint64_t(BUFFER_SIZE)))) : 0;
        pos = 0;
        // Zero length with pos at 0 keeps the buffer looking spent, so the next call takes the eof
        // branch above and base is not advanced again. A negative count is treated as the end too.
        if (length <= 0) {
            length = 0;
            eof = true;
            return 0;
        }
    }
    return buffer[pos++];
}

// The message gives the path and line in the text being parsed, while p_function and p_line name
// the place in this code that noticed the error.
void ResourceInteractiveLoaderText::_report(const char *p_function, int p_line) {
    _err_print_error(p_function, __FILE__, p_line, resource_path + ":" + itos(lines) + " - Parse Error: " + error_text);
}

// The code is kept in error, which makes every later poll() return it at once. The text is
// appended, so anything error_text already held stands in front of the new message.
Error ResourceInteractiveLoaderText::_fail(Error p_error, const String &p_text, const char *p_function, int p_line) {
    error = p_error;
    error_text += p_text;
    _report(p_function, p_line);
    return error;
}

String ResourceInteractiveLoaderText::_resolve_path(const String &p_path) const {
    if (is_absolute_reference(p_path)) {
        return p_path;
    }
    return ProjectSettings::get_singleton()->localize_path(local_path.get_base_dir().plus_file(p_path));
}

// Reads the index and the closing parenthesis; the opening one is already consumed. The results of
// get_token() are dropped because the token types are checked instead. Only int_resources is
// searched, and poll() fills it in file order, so a section can refer only to sections that stand
// before it.
Error ResourceInteractiveLoaderText::_parse_sub_resource(void *p_self, VariantParser::Stream *p_stream,
                                                         Ref<Resource> &r_res, int &r_line, String &r_err_str) {
    ResourceInteractiveLoaderText *self = static_cast<ResourceInteractiveLoaderText *>(p_self);
    VariantParser::Token token;
    (void)VariantParser::get_token(p_stream, token, r_line, r_err_str);
    if (token.type != VariantParser::TK_NUMBER) {
        r_err_str = "Expected number (sub-resource index)";
        return ERR_PARSE_ERROR;
    }
    const int index = token.value;
    ERR_FAIL_COND_V(!self->int_resources.has(index), ERR_INVALID_PARAMETER);
    // poll() enters a resource into int_resources before reading its properties, so the lookup
    // also finds the one being filled. Accepting it would make the resource hold a counted
    // reference to itself, and its count could then not fall to zero.
    if (self->int_resources[index].ptr() == self->filling) {
        r_err_str = "Sub-resource " + itos(index) + " refers to itself";
        return ERR_PARSE_ERROR;
    }
    r_res = self->int_resources[index];

    (void)VariantParser::get_token(p_stream, token, r_line, r_err_str);
    if (token.type != VariantParser::TK_PAREN_CLOSE) {
        r_err_str = "Expected ')'";
        return ERR_PARSE_ERROR;
    }
    return OK;
}

// Counterpart of _parse_sub_resource() for other files: the id must have been recorded by poll()
// from an ext_resource tag earlier in the file, unless external loads are skipped.
Error ResourceInteractiveLoaderText::_parse_ext_resource(void *p_self, VariantParser::Stream *p_stream,
                                                         Ref<Resource> &r_res, int &r_line, String &r_err_str) {
    ResourceInteractiveLoaderText *self = static_cast<ResourceInteractiveLoaderText *>(p_self);
    VariantParser::Token token;
    (void)VariantParser::get_token(p_stream, token, r_line, r_err_str);
    if (token.type != VariantParser::TK_NUMBER) {
        r_err_str = "Expected number (sub-resource index)";
        return ERR_PARSE_ERROR;
    }
    const int id = token.value;

    // When only the tags matter, the value becomes a null resource and the id is not looked up.
    // The closing parenthesis must still be consumed below, or the parser would meet it as a stray
    // token.
    if (self->skip_external_loads) {
        r_res = Ref<Resource>();
    } else {
        if (!self->external_resources.has(id)) {
            r_err_str = "Can't load cached ext-resource #" + itos(id);
            return ERR_PARSE_ERROR;
        }
        const ExtResource &ext = self->external_resources[id];
        String path = ext.path;
        if (!is_absolute_reference(path)) {
            path = ProjectSettings::get_singleton()->localize_path(self->resource_path.get_base_dir().plus_file(path));
        }
        r_res = ResourceLoader::load(path, ext.type);
        // A failed load gives a warning and a null value rather than an error, so the rest of the
        // file can still be read.
        if (r_res.is_null()) {
            WARN_PRINT(String("Couldn't load external resource: " + path));
        }
    }

    (void)VariantParser::get_token(p_stream, token, r_line, r_err_str);
    if (token.type != VariantParser::TK_PAREN_CLOSE) {
        r_err_str = "Expected ')'";
        return ERR_PARSE_ERROR;
    }
    return OK;
}

// Takes over the file and resets the state of the loader. The callers set local_path and
// resource_path beforehand, since error messages print the latter. p_skip_first_tag leaves the tag
// after the header unread for a caller that parses it in its own loop. Nothing is returned: a
// failure stays in error.
void ResourceInteractiveLoaderText::open(FileAccessRef p_file, bool p_skip_first_tag) {
    file = std::move(p_file);
    // The stream borrows a bare pointer, so file has to stay alive for as long as anything is
    // parsed.
    stream.f = file.ptr();
    error = OK;
    lines = 1;
    scene_file = false;
    // Cleared on every open, so a caller that wants external loads skipped has to set this after
    // open() returns.
    skip_external_loads = false;
    step = 0;

    VariantParser::Tag tag;
    error = VariantParser::parse_tag(&stream, lines, error_text, tag);
    if (error) {
        TEXT_PARSE_ERROR();
        return;
    }

    if (tag.fields.has("format") && int(tag.fields["format"]) > FORMAT_VERSION) {
        (void)TEXT_FAIL(ERR_PARSE_ERROR, "Saved with newer format version");
        return;
    }

    if (tag.name == "vx_scene") {
        scene_file = true;
    } else if (tag.name == "vx_resource") {
        if (!tag.fields.has("type")) {
            (void)TEXT_FAIL(ERR_PARSE_ERROR, "Missing 'type' field in 'vx_resource' tag");
            return;
        }
        main_type = tag.fields["type"];
    } else {
        (void)TEXT_FAIL(ERR_PARSE_ERROR, "Unrecognized file type: " + tag.name);
        return;
    }

    // Kept as the header states it, 0 when absent, and not compared with the number of sections
    // found. rename_dependencies() writes it back.
    step_count = tag.fields.has("load_steps") ? int(tag.fields["load_steps"]) : 0;

    if (!p_skip_first_tag) {
        // The reference readers are not installed yet: a reference in this tag cannot resolve.
        const Error err = VariantParser::parse_tag(&stream, lines, error_text, pending_tag, &reference_parser);
        if (err) {
            // A file that stops after its header must not leave ERR_FILE_EOF in error, because
            // poll() uses that code for a finished load. For other failures the parser's own
            // message is kept.
            error_text = err == ERR_FILE_EOF ? String("Unexpected end of file") : error_text;
            error = ERR_FILE_CORRUPT;
            TEXT_PARSE_ERROR();
            return;
        }
    }

    // The readers are static functions, so userdata carries this loader to them. They are
    // installed in both modes of p_skip_first_tag, but not when an earlier check has returned.
    reference_parser.userdata = this;
    reference_parser.ext_resource_func = _parse_ext_resource;
    reference_parser.sub_resource_func = _parse_sub_resource;
}

// Changes resource_path alone. local_path stays, and with it the folder for relative references in
// poll() and the prefix of the sub-resource paths.
void ResourceInteractiveLoaderText::set_target_path(const String &p_path) {
    // An empty requested path keeps the file's own.
    if (!p_path.empty()) {
        resource_path = p_path;
    }
}

// Returns null only after setting error, which lets poll() answer a null result with a plain
// return of error.
Ref<Resource> ResourceInteractiveLoaderText::_create_resource(const String &p_type) {
    if (!ClassDB::class_exists(p_type) || !ClassDB::can_instance(p_type)) {
        (void)TEXT_FAIL(ERR_FILE_CORRUPT, "Can't create sub resource of type: " + p_type);
        return Ref<Resource>();
    }
    // Checked before anything is made: a file names classes, and only resources may come of it.
    if (!ClassDB::is_parent_class(p_type, "Resource")) {
        (void)TEXT_FAIL(ERR_FILE_CORRUPT, "Can't create sub resource of type, because not a resource: " + p_type);
        return Ref<Resource>();
    }
    Object *obj = ClassDB::instance(p_type);
    Resource *r = Object::cast_to<Resource>(obj);
    if (!r) {
        // An instance that is no Resource has to be freed in the way its kind demands: a plain
        // Object by memdelete, a Reference by letting a Ref take it and go out of scope. A null
        // instance needs neither.
        if (obj && !Object::cast_to<Reference>(obj)) {
            memdelete(obj);
        } else if (obj) {
            Ref<Reference> drop(Object::cast_to<Reference>(obj));
        }
        (void)TEXT_FAIL(ERR_FILE_CORRUPT, "Can't create sub resource of type: " + p_type);
        return Ref<Resource>();
    }
    return Ref<Resource>(r);
}

// Handles the section whose tag waits in pending_tag. OK means that more sections follow,
// ERR_FILE_EOF that result is complete, and any other code that the load failed. The check at the
// top makes the last two stick, so polling again after the end does no further work.
Error ResourceInteractiveLoaderText::poll() {
    if (error != OK) {
        return error;
    }

    if (pending_tag.name == "ext_resource") {
        if (!pending_tag.fields.has("path")) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "Missing 'path' in external resource tag");
        }
        if (!pending_tag.fields.has("type")) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "Missing 'type' in external resource tag");
        }
        if (!pending_tag.fields.has("id")) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "Missing 'id' in external resource tag");
        }
        // Path, type and id are copied out here because the parse at the end of this branch
        // overwrites pending_tag.
        const String path = _resolve_path(pending_tag.fields["path"]);
        const String type = pending_tag.fields["type"];
        const int id = pending_tag.fields["id"];

        // Loading at the tag lets a missing file stop the whole load early. If missing files are
        // tolerated, the entry is stored with a null resource, and values that use the id still
        // find it in external_resources.
        Ref<Resource> res = ResourceLoader::load(path, type);
        if (res.is_null() && ResourceLoader::aborts_on_missing_resources()) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "[ext_resource] referenced nonexistent resource at: " + path);
        }
        ExtResource ext;
        ext.resource = res;
        ext.path = path;
        ext.type = type;
        // A repeated id replaces the earlier entry.
        external_resources[id] = ext;

        error = VariantParser::parse_tag(&stream, lines, error_text, pending_tag, &reference_parser);
        if (error) {
            // The file ends before its last section: there is no resource to give.
            if (error == ERR_FILE_EOF) {
                error = ERR_FILE_CORRUPT;
                error_text = "Unexpected end of file";
            }
            TEXT_PARSE_ERROR();
            return error;
        }
        step++;
        return error;
    }

    if (pending_tag.name == "sub_resource") {
        if (!pending_tag.fields.has("type")) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "Missing 'type' in sub-resource tag");
        }
        if (!pending_tag.fields.has("id")) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "Missing 'id' in sub-resource tag");
        }
        const String type = pending_tag.fields["type"];
        const int id = pending_tag.fields["id"];
        const String path = local_path + "::" + itos(id);

        // A resource cached under that path is shared instead of being made again. Its properties
        // are then parsed but not set, so loading the file a second time does not overwrite the
        // state of the live object. They must still be read to reach the next tag.
        Ref<Resource> res = ResourceCache::lookup(path);
        const bool fresh = res.is_null();
        if (fresh) {
            res = _create_resource(type);
            if (res.is_null()) {
                return error;
            }
        }

        // Registered before its properties are read, as filling and the self-reference check in
        // _parse_sub_resource() expect.
        int_resources[id] = res;
        if (fresh) {
            res->set_path(path);
            res->set_subindex(id);
        }
        step++;

        filling = res.ptr();
        while (true) {
            String assign;
            Variant value;
            // Yields either one assignment or the next tag; if both are empty the loop simply goes
            // on. The next tag stays in pending_tag for the following poll().
            error = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, pending_tag, assign, value,
                                                        &reference_parser);
            if (error) {
                // filling is cleared on both ways out of the loop, so the self-reference check
                // applies only while this resource is being read.
                filling = nullptr;
                if (error == ERR_FILE_EOF) {
                    error = ERR_FILE_CORRUPT;
                    error_text = "Unexpected end of file";
                }
                TEXT_PARSE_ERROR();
                return error;
            }
            if (!assign.empty()) {
                if (fresh) {
                    res->set(assign, value);
                }
            } else if (!pending_tag.name.empty()) {
                filling = nullptr;
                return OK;
            }
        }
    }

    if (pending_tag.name == "resource") {
        if (scene_file) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "found the 'resource' tag on a scene file!");
        }
        // Unlike a sub-resource, the main resource is made anew even if one is cached under its
        // path. Its class comes from the type field of the header.
        result = _create_resource(main_type);
        if (result.is_null()) {
            return error;
        }
        step++;

        while (true) {
            String assign;
            Variant value;
            error = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, pending_tag, assign, value,
                                                        &reference_parser);
            if (error) {
                // Here the end of the file is the normal end. ERR_FILE_EOF stays in error and
                // tells the caller that result is ready.
                if (error == ERR_FILE_EOF) {
                    // An object already cached under this path keeps it, and the new one is then
                    // returned without a path set here.
                    if (!ResourceCache::has(resource_path)) {
                        result->set_path(resource_path);
                    }
                    result->set_locale_remapped(locale_remapped);
                    return error;
                }
                TEXT_PARSE_ERROR();
                return error;
            }
            if (!assign.empty()) {
                result->set(assign, value);
            } else if (!pending_tag.name.empty()) {
                // No section may follow the main resource. The result is dropped so that a failed
                // load does not hand out an object.
                result.unref();
                return TEXT_FAIL(ERR_FILE_CORRUPT, "Extra tag found when parsing main resource file");
            }
        }
    }

    if (pending_tag.name == "node") {
        if (!scene_file) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "found the 'node' tag on a resource file!");
        }
        Ref<PackedScene> packed_scene = _parse_node_tag();
        if (packed_scene.is_null()) {
            return error;
        }
        // _parse_node_tag() succeeds with error at OK; this gives scenes the same closing code as
        // plain resources.
        error = ERR_FILE_EOF;
        result = packed_scene;
        if (!ResourceCache::has(resource_path)) {
            packed_scene->set_path(resource_path);
        }
        return error;
    }

    return TEXT_FAIL(ERR_FILE_CORRUPT, "Unknown tag in file: " + pending_tag.name);
}

// Keeps the StringName made for each text, so that a name which recurs in the file, such as a
// type, property or group, is converted once and then found in name_cache.
StringName ResourceInteractiveLoaderText::_intern(const String &p_name) {
    if (const StringName *known = name_cache.getptr(p_name)) {
        return *known;
    }
    const StringName name(p_name);
    name_cache.set(p_name, name);
    return name;
}

namespace {

// The fields of node tags, made once rather than for every lookup of every node.
struct NodeTagKeys {
    const String name = "name";
    const String parent = "parent";
    const String type = "type";
    const String instance = "instance";
    const String instance_placeholder = "instance_placeholder";
    const String owner = "owner";
    const String index = "index";
    const String groups = "groups";
};

const NodeTagKeys &node_tag_keys() {
    // Built on the first call and kept until the program ends; C++ guarantees that the
    // initialization runs once even if several threads arrive together.
    static const NodeTagKeys keys;
    return keys;
}

} // namespace

// Reads node, connection and editable sections in one go, from the tag in pending_tag to the end
// of the file. Names, paths and values go into the tables of the SceneState first, and nodes and
// connections then refer to them by index. Success leaves error at OK; a null result comes with
// error set.
Ref<PackedScene> ResourceInteractiveLoaderText::_parse_node_tag() {
    Ref<PackedScene> packed_scene;
    packed_scene.instance();
    // A bare pointer, valid because packed_scene holds the state for the whole function.
    SceneState *state = packed_scene->get_state().ptr();
    const NodeTagKeys &keys = node_tag_keys();

    // After the node, connection or editable tag: the next tag, or the end of the scene.
    enum Next { NEXT_TAG, NEXT_END, NEXT_FAIL };
    auto next_tag = [&]() -> Next {
        error = VariantParser::parse_tag(&stream, lines, error_text, pending_tag, &reference_parser);
        // A connection or editable tag may be the last thing in a scene, so the end of the file is
        // turned into success here.
        if (error == ERR_FILE_EOF) {
            error = OK;
            return NEXT_END;
        }
        if (error) {
            TEXT_PARSE_ERROR();
            return NEXT_FAIL;
        }
        return NEXT_TAG;
    };

    while (true) {
        if (pending_tag.name == "node") {
            // A reference into pending_tag, and field() returns pointers into the same map. They
            // have to be used up before the property loop below, which parses the next tag into
            // pending_tag.
            Map<String, Variant> &fields = pending_tag.fields;
            // The field's value, or null when the tag lacks it.
            auto field = [&fields](const String &p_key) -> const Variant * {
                Map<String, Variant>::Element *E = fields.find(p_key);
                return E ? &E->get() : nullptr;
            };

            int name = -1;
            if (const Variant *v = field(keys.name)) {
                // Node names are mostly unique: straight to the shared table.
                name = state->add_name(StringName(v->operator String()));
            }

            // Stays -1 for a node without a parent field, which the base scene and owner rules
            // below test for.
            int parent = -1;
            if (const Variant *v = field(keys.parent)) {
                NodePath np = *v;
                // Parent paths are stored with a leading ".": "A/B" becomes "./A/B", while "." and
                // "./A" are left as they are. An empty path is not extended either.
                if (np.get_name_count() && np.get_name(0) != SceneStringNames::get_singleton()->dot) {
                    Vector<StringName> names;
                    names.push_back(SceneStringNames::get_singleton()->dot);
                    for (int i = 0; i < np.get_name_count(); i++) {
                        names.push_back(np.get_name(i));
                    }
                    np = NodePath(names, false);
                }
                parent = state->add_node_path(np);
            }

            // Stands for a node whose tag gives no type, as when the node comes from an instanced
            // scene.
            int type = SceneState::TYPE_INSTANCED;
            if (const Variant *v = field(keys.type)) {
                type = state->add_name(_intern(*v));
            }

            int instance = -1;
            if (const Variant *v = field(keys.instance)) {
                instance = state->add_value(*v);
                // An instance on the first node, when that node has no parent, is the scene this
                // one inherits from. It is recorded as the base scene, and the node itself then
                // carries no instance.
                if (state->get_node_count() == 0 && parent == -1) {
                    state->set_base_scene(instance);
                    instance = -1;
                }
            }

            if (const Variant *v = field(keys.instance_placeholder)) {
                const int path = state->add_value(v->operator String());
                // The first node cannot be a placeholder, because its instance would have to serve
                // as the base scene.
                if (state->get_node_count() == 0) {
                    (void)TEXT_FAIL(ERR_FILE_CORRUPT, "Instance Placeholder can't be used for inheritance.");
                    return Ref<PackedScene>();
                }
                // The flag shares the int with the index into the value table and marks the entry
                // as a stored path rather than a scene.
                instance = path | SceneState::FLAG_INSTANCE_IS_PLACEHOLDER;
            }

            int owner;
            if (const Variant *v = field(keys.owner)) {
                owner = state->add_node_path(*v);
            } else if (parent == -1) {
                owner = -1;
            } else {
                // Without an owner field, a node below another one gets 0 if it has a type or an
                // instance. With neither, it only adjusts a node that exists elsewhere and gets
                // -1. So parent="." type="Node2D" gives 0, and parent="A" alone gives -1.
                owner = (type == SceneState::TYPE_INSTANCED && instance == -1) ? -1 : 0;
            }

            const Variant *index_field = field(keys.index);
            // The writer puts the index in quotes, as index="3", so the value is converted to an
            // int here; -1 stands for no index.
            const int index = index_field ? int(*index_field) : -1;

            const int node = state->add_node(parent, owner, type, name, instance, index);
            if (node < 0) {
                (void)TEXT_FAIL(ERR_FILE_CORRUPT, "Node index " + itos(index) + " cannot be stored.");
                return Ref<PackedScene>();
            }

            if (const Variant *v = field(keys.groups)) {
                const Array groups = *v;
                for (int i = 0; i < groups.size(); i++) {
                    state->add_node_group(node, state->add_name(_intern(groups[i])));
                }
            }

            while (true) {
                String assign;
                Variant value;
                error = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, pending_tag, assign, value,
                                                            &reference_parser);
                if (error) {
                    // The last node of a scene without connections ends with the file, so this is
                    // a complete scene and not an error.
                    if (error == ERR_FILE_EOF) {
                        error = OK;
                        return packed_scene;
                    }
                    TEXT_PARSE_ERROR();
                    return Ref<PackedScene>();
                }
                if (!assign.empty()) {
                    const int name_index = state->add_name(_intern(assign));
                    const int value_index = state->add_value(value);
                    state->add_node_property(node, name_index, value_index);
                } else if (!pending_tag.name.empty()) {
                    // pending_tag now holds the tag of the next section, which the outer loop
                    // examines.
                    break;
                }
            }
        } else if (pending_tag.name == "connection") {
            Map<String, Variant> &fields = pending_tag.fields;
            const char *required[] = {"from", "to", "signal", "method"};
            // Tested before the fields are read, because indexing the map with a missing key would
            // add an empty value instead of failing.
            for (const char *field : required) {
                if (!fields.has(field)) {
                    (void)TEXT_FAIL(ERR_FILE_CORRUPT, "missing '" + String(field) + "' field from connection tag");
                    return Ref<PackedScene>();
                }
            }
            const NodePath from = fields["from"];
            const NodePath to = fields["to"];
            const StringName method = _intern(fields["method"]);
            const StringName signal = _intern(fields["signal"]);
            // The writer leaves the flags out when they equal CONNECT_PERSIST, so a tag without
            // them gets that value back.
            const int flags = fields.has("flags") ? int(fields["flags"]) : Object::CONNECT_PERSIST;
            Array binds;
            if (fields.has("binds")) {
                binds = fields["binds"];
            }
            Vector<int> bind_ints;
            for (int i = 0; i < binds.size(); i++) {
                // Bound values live in the value table; the connection keeps their indices in
                // argument order.
                bind_ints.push_back(state->add_value(binds[i]));
            }
            const int method_index = state->add_name(method);
            const int signal_index = state->add_name(signal);
            // Normalized so that "./A" and "A" are stored as the same path.
            const int to_index = state->add_node_path(normalized(to));
            const int from_index = state->add_node_path(normalized(from));
            state->add_connection(from_index, to_index, signal_index, method_index, flags, bind_ints);

            const Next next = next_tag();
            if (next == NEXT_END) {
                return packed_scene;
            }
            if (next == NEXT_FAIL) {
                return Ref<PackedScene>();
            }
        } else if (pending_tag.name == "editable") {
            if (!pending_tag.fields.has("path")) {
                (void)TEXT_FAIL(ERR_FILE_CORRUPT, "missing 'path' field from editable tag");
                return Ref<PackedScene>();
            }
            state->add_editable_instance(normalized(pending_tag.fields["path"]));
            const Next next = next_tag();
            if (next == NEXT_END) {
                return packed_scene;
            }
            if (next == NEXT_FAIL) {
                return Ref<PackedScene>();
            }
        } else {
            (void)TEXT_FAIL(ERR_FILE_CORRUPT, "Unknown tag in node section: " + pending_tag.name);
            return Ref<PackedScene>();
        }
    }
}

// -- The dependency tools ---------------------------------------------------------------------------

void ResourceInteractiveLoaderText::get_dependencies(List<String> *p_dependencies, bool p_add_types) {
    // open() has already read the first tag. The walk stops at the first tag of another kind, so
    // an ext_resource further down is not listed.
    while (pending_tag.name == "ext_resource") {
        if (!pending_tag.fields.has("type")) {
            (void)TEXT_FAIL(ERR_FILE_CORRUPT, "Missing 'type' in external resource tag");
            return;
        }
        if (!pending_tag.fields.has("id")) {
            (void)TEXT_FAIL(ERR_FILE_CORRUPT, "Missing 'id' in external resource tag");
            return;
        }
        String path = pending_tag.fields.has("path") ? String(pending_tag.fields["path"]) : String();
        const String type = pending_tag.fields["type"];
        path = _resolve_path(path);
        if (p_add_types) {
            path += "::" + type;
        }
        p_dependencies->push_back(path);

        // The end of the file is an error too: the external references must be followed by another
        // section. Paths pushed before the failure remain in the list.
        const Error err = VariantParser::parse_tag(&stream, lines, error_text, pending_tag, &reference_parser);
        if (err) {
            print_line(error_text + " - " + itos(lines));
            error_text = "Unexpected end of file";
            error = ERR_FILE_CORRUPT;
            TEXT_PARSE_ERROR();
            return;
        }
    }
}

// Reads the header tag alone and returns the class named there, so the type is known without
// creating a resource. A header of a newer format or without a type is reported and gives an empty
// string.
String ResourceInteractiveLoaderText::recognize(FileAccessRef p_file) {
    error = OK;
    lines = 1;
    file = std::move(p_file);
    stream.f = file.ptr();
    skip_external_loads = true;

    VariantParser::Tag tag;
    const Error err = VariantParser::parse_tag(&stream, lines, error_text, tag);
    if (err) {
        error = err;
        TEXT_PARSE_ERROR();
        return String();
    }
    if (tag.fields.has("format") && int(tag.fields["format"]) > FORMAT_VERSION) {
        (void)TEXT_FAIL(ERR_PARSE_ERROR, "Saved with newer format version");
        return String();
    }
    if (tag.name == "vx_scene") {
        return "PackedScene";
    }
    // A header of some other kind gives an empty string without a report, unlike the two failures
    // around it.
    if (tag.name != "vx_resource") {
        return String();
    }
    if (!tag.fields.has("type")) {
        (void)TEXT_FAIL(ERR_PARSE_ERROR, "Missing 'type' field in 'vx_resource' tag");
        return String();
    }
    return tag.fields["type"];
}

// Copies the file with new paths in its ext_resource tags. Those tags are parsed and written anew
// one at a time, and everything from the first other tag on is copied as bytes. p_map is keyed by
// full paths.
Error ResourceInteractiveLoaderText::rename_dependencies(FileAccessRef p_file, const String &p_path,
                                                         const Map<String, String> &p_map) {
    // The second argument leaves the first tag after the header to the loop below, which needs the
    // stream position after each tag it rewrites.
    open(std::move(p_file), true);
    ERR_FAIL_COND_V(error != OK, error);
    skip_external_loads = true;

    const String base = local_path.get_base_dir();
    uint64_t tag_end = stream.get_position();
    // The rewritten file replaces the old one only when whole; dropped unfinished, the temporary
    // file goes with it.
    SafeSave save(p_path);
    FileAccessRef fw;
    auto abandon = [&](Error p_error) {
        fw.reset();
        return p_error;
    };

    while (true) {
        const Error err = VariantParser::parse_tag(&stream, lines, error_text, pending_tag, &reference_parser);
        if (err) {
            error = ERR_FILE_CORRUPT;
            TEXT_PARSE_ERROR();
            return abandon(ERR_FILE_CORRUPT);
        }
        if (pending_tag.name != "ext_resource") {
            break;
        }
        // Opened at the first ext_resource tag, so a file without one is not rewritten at all. The
        // header has to come before that first tag and is therefore written here.
        if (!fw) {
            Error open_err;
            fw = save.open(&open_err);
            ERR_FAIL_COND_V_MSG(!fw, ERR_CANT_CREATE, "Cannot create a file beside '" + p_path + "'.");
            if (scene_file) {
                // The header is built from the values that open() kept and not copied, so its
                // other fields are not carried over.
                fw->store_line("[vx_scene load_steps=" + itos(step_count) + " format=" + itos(FORMAT_VERSION) + "]\n");
            } else {
                fw->store_line("[vx_resource type=\"" + escaped(main_type) + "\" load_steps=" + itos(step_count) +
                               " format=" + itos(FORMAT_VERSION) + "]\n");
            }
        }
        if (!pending_tag.fields.has("path") || !pending_tag.fields.has("id") || !pending_tag.fields.has("type")) {
            error = ERR_FILE_CORRUPT;
            ERR_PRINT("Method failed. Returning: error");
            return abandon(ERR_FILE_CORRUPT);
        }
        String path = pending_tag.fields["path"];
        const int id = pending_tag.fields["id"];
        const String type = pending_tag.fields["type"];

        const bool relative = !path.begins_with("res://");
        if (relative) {
            path = base.plus_file(path).simplify_path();
        }
        if (p_map.has(path)) {
            path = p_map[path];
        }
        if (relative) {
            path = base.relative_path_to_file(path);
        }
        fw->store_line("[ext_resource path=\"" + escaped(path) + "\" type=\"" + escaped(type) +
                       "\" id=" + itos(id) + "]");
        // Taken from the stream, not the file, whose position is ahead by whatever is still
        // buffered. After the loop it marks the end of the last rewritten tag, as the tag that
        // broke the loop does not reach this line.
        tag_end = stream.get_position();
    }

    if (!fw) {
        return OK; // no ext_resource tag: nothing to rename
    }

    // The rest of the file goes across byte for byte, less the newline that ended the last tag.
    file->seek(tag_end);
    uint8_t c = file->get_8();
    // store_line() has already ended the rewritten tag, so copying this newline as well would add
    // an empty line.
    if (c == '\n' && !file->eof_reached()) {
        c = file->get_8();
    }
    // The end shows only after a read past it. Testing between reading and storing therefore keeps
    // the byte returned by that last read out of the copy.
    while (!file->eof_reached()) {
        fw->store_8(c);
        c = file->get_8();
    }
    // The source is closed before commit() puts the new file in its place.
    file.reset();

    fw->close();
    // ERR_FILE_EOF is not a write failure and does not stop the commit.
    if (fw->get_error() != OK && fw->get_error() != ERR_FILE_EOF) {
        return abandon(ERR_CANT_CREATE);
    }
    fw.reset();
    return save.commit();
}

// -- The format loader ------------------------------------------------------------------------------

ResourceFormatLoaderText *ResourceFormatLoaderText::singleton = nullptr;

// Returns a loader that has only read its first tags; the sections are read by the caller's poll()
// calls.
Ref<ResourceInteractiveLoader>
ResourceFormatLoaderText::load_interactive(const String &p_path, const String &p_original_path, Error *r_error) {
    if (r_error) {
        *r_error = ERR_CANT_OPEN;
    }
    Error err;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    ERR_FAIL_COND_V_MSG(err != OK || !f, Ref<ResourceInteractiveLoader>(), "Cannot open file '" + p_path + "'.");

    Ref<ResourceInteractiveLoaderText> ria;
    ria.instance();
    // If the data is read from a different file than the one requested, relative references and
    // sub-resource paths still follow the original path.
    const String path = !p_original_path.empty() ? p_original_path : p_path;
    ria->local_path = ProjectSettings::get_singleton()->localize_path(path);
    ria->resource_path = ria->local_path;
    // A failure in open() is not tested here: it stays in the loader's error and comes back from
    // the first poll().
    ria->open(std::move(f));
    return ria;
}

void ResourceFormatLoaderText::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("tscn");
    p_extensions->push_back("tres");
}

void ResourceFormatLoaderText::get_recognized_extensions_for_type(const String &p_type,
                                                                  List<String> *p_extensions) const {
    if (p_type.empty()) {
        get_recognized_extensions(p_extensions);
        return;
    }
    // Asks whether a PackedScene would satisfy p_type. "Resource" therefore gives both extensions,
    // "PackedScene" only tscn, and a type unrelated to scenes only tres.
    if (ClassDB::is_parent_class("PackedScene", p_type)) {
        p_extensions->push_back("tscn");
    }
    if (p_type != "PackedScene") {
        p_extensions->push_back("tres");
    }
}

String ResourceFormatLoaderText::get_resource_type(const String &p_path) const {
    const String ext = p_path.get_extension().to_lower();
    // A scene is known by its extension without opening the file. A tres file can hold any
    // resource class, so its header has to be read.
    if (ext == "tscn") {
        return "PackedScene";
    }
    if (ext != "tres") {
        return String();
    }
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    if (!f) {
        return String();
    }
    Ref<ResourceInteractiveLoaderText> ria;
    ria.instance();
    ria->local_path = ProjectSettings::get_singleton()->localize_path(p_path);
    ria->resource_path = ria->local_path;
    return ria->recognize(std::move(f));
}

void ResourceFormatLoaderText::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_MSG(!f, "Cannot open file '" + p_path + "'.");

    Ref<ResourceInteractiveLoaderText> ria;
    ria.instance();
    ria->local_path = ProjectSettings::get_singleton()->localize_path(p_path);
    ria->resource_path = ria->local_path;
    ria->open(std::move(f));
    // Set after open(), which clears it. The tag that open() read ahead could not load anything,
    // since the reference readers were not installed at that point.
    ria->skip_external_loads = true;
    ERR_FAIL_COND(ria->error != OK);
    ria->get_dependencies(p_dependencies, p_add_types);
}

// p_path is both the source and the target; the loader reads from f while the new text goes to a
// temporary file.
Error ResourceFormatLoaderText::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_V_MSG(!f, ERR_CANT_OPEN, "Cannot open file '" + p_path + "'.");

    Ref<ResourceInteractiveLoaderText> ria;
    ria.instance();
    ria->local_path = ProjectSettings::get_singleton()->localize_path(p_path);
    ria->resource_path = ria->local_path;
    return ria->rename_dependencies(std::move(f), p_path, p_map);
}

// -- Writing ----------------------------------------------------------------------------------------

namespace {

// Usage bit of an object property written even when it holds nothing.
const uint32_t STORE_IF_NULL = 1 << 14;

// The collecting walk visits properties in the order of their names' text.
struct PropertyNameOrder {
    bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const {
        return String(p_a.name) < String(p_b.name);
    }
};

// Lets save() sort external resources by id, since the map that holds them is ordered by its
// resource keys.
struct ExternalEntry {
    int id = 0;
    Ref<Resource> resource;
    bool operator<(const ExternalEntry &p_other) const { return id < p_other.id; }
};

} // namespace

String ResourceFormatSaverTextInstance::encode_property_name(const String &p_name) {
    for (int i = 0; i < p_name.length(); i++) {
        const CharType c = p_name[i];
        // Spaces, control characters, non-ASCII text and the characters that have a meaning in a
        // section would confuse the parser in a bare name, so the name is quoted.
        if (c <= 32 || c > 126 || c == '"' || c == ';' || c == '=' || c == '[' || c == ']') {
            // Backslashes are doubled first. In the other order, the backslash put before a quote
            // would itself be doubled, and the quote would end the name early.
            return "\"" + p_name.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
        }
    }
    return p_name;
}

// Static, because VariantWriter takes a plain function; p_ud is the instance that _value_text()
// passed along.
String ResourceFormatSaverTextInstance::_write_resources(void *p_ud, const Ref<Resource> &p_resource) {
    return static_cast<ResourceFormatSaverTextInstance *>(p_ud)->_write_resource(p_resource);
}

// Chooses how a reference is written: by id for an external resource or for a section already
// begun in this file, otherwise by path. The order matters, since a bundled resource with a path
// of its own must be found by its section id first.
String ResourceFormatSaverTextInstance::_write_resource(const Ref<Resource> &p_resource) {
    if (const Map<Ref<Resource>, int>::Element *E = external_resources.find(p_resource)) {
        return "ExtResource( " + itos(E->get()) + " )";
    }
    if (const Map<Ref<Resource>, int>::Element *E = internal_resources.find(p_resource)) {
        return "SubResource( " + itos(E->get()) + " )";
    }
    const String path = p_resource->get_path();
    if (!path.empty() && path.find("::") == -1) {
        // A reference to the file being saved cannot be resolved while that file loads, so it
        // becomes null.
        if (path == local_path) {
            return "null";
        }
        const String written = relative_paths ? local_path.relative_path_to_file(path) : path;
        return "Resource( \"" + escaped(written) + "\" )";
    }
    ERR_FAIL_V_MSG("null", "Resource was not pre cached for the resource section, bug?");
}

String ResourceFormatSaverTextInstance::_value_text(const Variant &p_value) {
    String text;
    (void)VariantWriter::write_to_string(p_value, text, _write_resources, this);
    return text;
}

// Walks a value depth first and sorts the resources it meets into external_resources and
// saved_resources. A resource is appended after those its properties use, so its section comes
// after theirs, which the reader needs to resolve references. The resource being saved comes last.
void ResourceFormatSaverTextInstance::_find_resources(const Variant &p_variant, bool p_main) {
    switch (p_variant.get_type()) {
    case Variant::OBJECT: {
        Ref<Resource> res(p_variant);
        if (res.is_null() || external_resources.has(res)) {
            return;
        }
        // A resource with a file of its own is referred to, not embedded. The exceptions are the
        // one being saved, which has to be written in full, and every resource when bundling is
        // asked for.
        if (!p_main && !bundle_resources && !res->get_path().empty() && res->get_path().find("::") == -1) {
            if (res->get_path() == local_path) {
                ERR_PRINT("Circular reference to resource being saved found: '" + local_path +
                          "' will be null next time it's loaded.");
                return;
            }
            // Read before the insertion, which changes the size. Ids run from 0 here, and save()
            // raises them by one.
            const int index = external_resources.size();
            external_resources[res] = index;
            return;
        }
        if (resource_set.has(res)) {
            return;
        }

        List<PropertyInfo> property_list;
        res->get_property_list(&property_list);
        // Makes the order of ids and sections independent of the order in which a class lists its
        // properties.
        property_list.sort_custom<PropertyNameOrder>();
        for (const List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
            const PropertyInfo &pi = E->get();
            if (!(pi.usage & PROPERTY_USAGE_STORAGE)) {
                continue;
            }
            const Variant value = res->get(pi.name);
            if (pi.usage & PROPERTY_USAGE_RESOURCE_NOT_PERSISTENT) {
                Ref<Resource> sres(value);
                if (sres.is_valid()) {
                    // The object obtained here is remembered, and save() writes it from the map
                    // instead of calling get() again, so the reference matches the section made
                    // for this very object.
                    NonPersistentKey npk;
                    npk.base = res;
                    npk.property = pi.name;
                    non_persistent_map[npk] = sres;
                    resource_set.insert(sres);
                    saved_resources.push_back(sres);
                }
            } else {
                _find_resources(value);
            }
        }
        // Only now, after the properties, so that the list stays in dependency order.
        resource_set.insert(res);
        saved_resources.push_back(res);
    } break;
    case Variant::ARRAY: {
        const Array varray = p_variant;
        for (int i = 0; i < varray.size(); i++) {
            _find_resources(varray[i]);
        }
    } break;
    case Variant::DICTIONARY: {
        const Dictionary d = p_variant;
        List<Variant> keys;
        d.get_key_list(&keys);
        for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
            _find_resources(d.get(E->get(), Variant()));
        }
    } break;
    default: {
    }
    }
}

// The steps depend on each other: the walk must finish before the header can state load_steps,
// external ids must be final before any value is written, and sub-resource numbers must be
// reserved before new ones are given out.
Error ResourceFormatSaverTextInstance::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
    ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);

    // Only a .tscn path makes a scene file. While packed_scene is null, the resource is written as
    // a vx_resource with its properties.
    if (p_path.ends_with(".tscn")) {
        packed_scene = Ref<PackedScene>(Variant(p_resource.ptr()));
    }

    local_path = ProjectSettings::get_singleton()->localize_path(p_path);
    relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
    skip_editor = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
    bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
    takeover_paths = p_flags & ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS;
    // Sub-resources take over paths of the form p_path plus "::" and an id, which is done only for
    // files inside the project.
    if (!p_path.begins_with("res://")) {
        takeover_paths = false;
    }

    _find_resources(Variant(p_resource.ptr()), true);

    if (packed_scene.is_valid()) {
        // Instanced sub-scenes that no value refers to.
        Ref<SceneState> state = packed_scene->get_state();
        for (int i = 0; i < state->get_node_count(); i++) {
            // A placeholder is written as a path string in its node tag and needs no ext_resource
            // entry.
            if (state->is_node_instance_placeholder(i)) {
                continue;
            }
            Ref<PackedScene> instance = state->get_node_instance(i);
            if (instance.is_valid() && !external_resources.has(instance)) {
                const int index = external_resources.size();
                external_resources[instance] = index;
            }
        }
    }

    {
        String title = packed_scene.is_valid() ? "[vx_scene " : "[vx_resource ";
        if (packed_scene.is_null()) {
            title += "type=\"" + escaped(p_resource->get_class()) + "\" ";
        }
        // Counts the main resource too: two sub-resources, one external file and the main one make
        // 4. A total of 1 is left out of the header.
        const int load_steps = saved_resources.size() + external_resources.size();
        if (load_steps > 1) {
            title += "load_steps=" + itos(load_steps) + " ";
        }
        title += "format=" + itos(FORMAT_VERSION);
        _store(title);
        _store_line("]\n");
    }

    // Ids 1..N in the order the walk met them; the file does not depend on addresses.
    Vector<ExternalEntry> sorted_er;
    for (Map<Ref<Resource>, int>::Element *E = external_resources.front(); E; E = E->next()) {
        // The value is raised in the map itself, because _write_resource() reads the id from there
        // when the values are written.
        E->get() = E->get() + 1;
        sorted_er.push_back({E->get(), E->key()});
    }
    sorted_er.sort();
    for (int i = 0; i < sorted_er.size(); i++) {
        const Ref<Resource> &res = sorted_er[i].resource;
        _store("[ext_resource path=\"" + escaped(res->get_path()) + "\" type=\"" + escaped(res->get_save_class()) +
               "\" id=" + itos(sorted_er[i].id) + "]\n");
    }
    if (external_resources.size()) {
        _store_line(String());
    }

    Set<int> used_indices;
    // A first pass reserves the numbers that sub-resources already have, so they keep them from
    // one save to the next. The last entry is the main resource and takes no number.
    for (List<Ref<Resource>>::Element *E = saved_resources.front(); E; E = E->next()) {
        const Ref<Resource> &res = E->get();
        if (E->next() && (res->get_path().empty() || res->get_path().find("::") != -1)) {
            if (res->get_subindex() != 0) {
                if (used_indices.has(res->get_subindex())) {
                    res->set_subindex(0); // a duplicate: numbered anew below
                } else {
                    used_indices.insert(res->get_subindex());
                }
            }
        }
    }

    for (List<Ref<Resource>>::Element *E = saved_resources.front(); E; E = E->next()) {
        const Ref<Resource> &res = E->get();
        ERR_CONTINUE(!resource_set.has(res));
        const bool main = E->next() == nullptr;

        // The main resource is last in the list, so for a scene all sub-resources are written by
        // now.
        if (main && packed_scene.is_valid()) {
            break; // the scene's own sections follow
        }
        if (main) {
            _store_line("[resource]");
        } else {
            if (res->get_subindex() == 0) {
                int new_subindex = 1;
                if (used_indices.size()) {
                    // One above the largest number in use. With 2, 0, 5 and 2 the first pass keeps
                    // 2 and 5 and clears the repeated 2; the two resources without a number then
                    // get 6 and 7. Without that pass, a new number could clash with one further
                    // down the list.
                    new_subindex = used_indices.back()->get() + 1;
                }
                res->set_subindex(new_subindex);
                used_indices.insert(new_subindex);
            }
            const int idx = res->get_subindex();
            _store_line("[sub_resource type=\"" + escaped(res->get_class()) + "\" id=" + itos(idx) + "]");
            // Done after the number is settled, because the path contains it.
            if (takeover_paths) {
                res->set_path(p_path + "::" + itos(idx), true);
            }
            // Entered as the section is written. Since dependencies come first, the values of
            // later sections find an id here.
            internal_resources[res] = idx;
        }

        List<PropertyInfo> property_list;
        res->get_property_list(&property_list);
        for (const List<PropertyInfo>::Element *PE = property_list.front(); PE; PE = PE->next()) {
            const PropertyInfo &pi = PE->get();
            if (skip_editor && String(pi.name).begins_with("__editor")) {
                continue;
            }
            if (!(pi.usage & PROPERTY_USAGE_STORAGE)) {
                continue;
            }
            Variant value;
            if (pi.usage & PROPERTY_USAGE_RESOURCE_NOT_PERSISTENT) {
                NonPersistentKey npk;
                npk.base = res;
                npk.property = pi.name;
                // No entry means that the walk found no valid resource in this property, and the
                // value stays null.
                if (non_persistent_map.has(npk)) {
                    value = Variant(non_persistent_map[npk].ptr());
                }
            } else {
                value = res->get(pi.name);
            }

            bool has_default = false;
            const Variant default_value = ClassDB::get_property_default(res->get_class_name(), pi.name, &has_default);
            // A value equal to the class default is left out, since a newly created object has it
            // already. A null default does not count as one, and a comparison that is not valid
            // for the two types leaves the property in the file.
            if (has_default && default_value.get_type() != Variant::NIL) {
                Variant equal;
                bool valid = false;
                Variant::evaluate(Variant::OP_EQUAL, value, default_value, equal, valid);
                if (valid && bool(equal)) {
                    continue;
                }
            }
            // An empty object property is noise in the file unless its usage bit asks for it to be
            // kept.
            if (pi.type == Variant::OBJECT && value.is_zero() && !(pi.usage & STORE_IF_NULL)) {
                continue;
            }
            _store(encode_property_name(pi.name) + " = " + _value_text(value) + "\n");
        }

        if (E->next()) {
            _store_line(String());
        }
    }

    if (packed_scene.is_valid()) {
        Ref<SceneState> state = packed_scene->get_state();
        for (int i = 0; i < state->get_node_count(); i++) {
            const StringName type = state->get_node_type(i);
            const StringName name = state->get_node_name(i);
            const int index = state->get_node_index(i);
            const NodePath path = state->get_node_path(i, true);
            const NodePath owner = state->get_node_owner_path(i);
            const Ref<PackedScene> instance = state->get_node_instance(i);
            const String instance_placeholder = state->get_node_instance_placeholder(i);
            Vector<StringName> groups = state->get_node_groups(i);

            String header = "[node";
            header += " name=\"" + escaped(String(name)) + "\"";
            if (type != StringName()) {
                header += " type=\"" + escaped(String(type)) + "\"";
            }
            // Tested before normalized(), which would turn the empty path of a node without a
            // parent into "." and so give it one.
            if (path != NodePath()) {
                header += " parent=\"" + escaped(String(normalized(path))) + "\"";
            }
            // An owner of "." is left to the reader's default and not written.
            if (owner != NodePath() && owner != NodePath(".")) {
                header += " owner=\"" + escaped(String(normalized(owner))) + "\"";
            }
            if (index >= 0) {
                header += " index=\"" + itos(index) + "\"";
            }
            if (groups.size()) {
                // Sorted by text, so the order in which groups were added does not change the
                // file.
                Vector<String> sorted_groups;
                for (int j = 0; j < groups.size(); j++) {
                    sorted_groups.push_back(groups[j]);
                }
                sorted_groups.sort();
                String sgroups = " groups=[";
                for (int j = 0; j < sorted_groups.size(); j++) {
                    if (j > 0) {
                        sgroups += ", ";
                    }
                    sgroups += "\"" + escaped(sorted_groups[j]) + "\"";
                }
                sgroups += "]";
                header += sgroups;
            }
            _store(header);

            if (!instance_placeholder.empty()) {
                _store(" instance_placeholder=" + _value_text(instance_placeholder));
            }
            if (instance.is_valid()) {
                // Goes through _write_resource() and comes out as ExtResource( n ) for an instance
                // listed above, with the same number as its tag.
                _store(" instance=" + _value_text(Variant(instance.ptr())));
            }
            _store_line("]");

            for (int j = 0; j < state->get_node_property_count(i); j++) {
                _store(encode_property_name(state->get_node_property_name(i, j)) + " = " +
                       _value_text(state->get_node_property_value(i, j)) + "\n");
            }
            if (i < state->get_node_count() - 1) {
                _store_line(String());
            }
        }

        for (int i = 0; i < state->get_connection_count(); i++) {
            // Sets the block of connections apart with one empty line, which a scene without
            // connections does not get.
            if (i == 0) {
                _store_line("");
            }
            String connstr = "[connection";
            connstr += " signal=\"" + escaped(String(state->get_connection_signal(i))) + "\"";
            connstr += " from=\"" + escaped(String(normalized(state->get_connection_source(i)))) + "\"";
            connstr += " to=\"" + escaped(String(normalized(state->get_connection_target(i)))) + "\"";
            connstr += " method=\"" + escaped(String(state->get_connection_method(i))) + "\"";
            const int flags = state->get_connection_flags(i);
            // Left out when the reader's default already says the same.
            if (flags != Object::CONNECT_PERSIST) {
                connstr += " flags=" + itos(flags);
            }
            const Array binds = state->get_connection_binds(i);
            _store(connstr);
            if (binds.size()) {
                _store(" binds= " + _value_text(binds));
            }
            _store_line("]");
        }

        const Vector<NodePath> &editable_instances = state->get_editable_instances();
        for (int i = 0; i < editable_instances.size(); i++) {
            if (i == 0) {
                _store_line("");
            }
            _store_line("[editable path=\"" + escaped(String(editable_instances[i])) + "\"]");
        }
    }

    // Written beside the target and put in its place only once whole: a failed save leaves the old file.
    SafeSave save(p_path);
    Error err;
    FileAccessRef f = save.open(&err);
    ERR_FAIL_COND_V_MSG(!f, ERR_CANT_OPEN, "Cannot save file '" + p_path + "'.");
    // The text was gathered in out until now, so the target's neighbor file is opened only after
    // all values have been turned into text.
    for (int i = 0; i < out.size(); i++) {
        f->store_string(out[i]);
    }
    f->close();
    if (f->get_error() != OK && f->get_error() != ERR_FILE_EOF) {
        return ERR_CANT_CREATE; // the temporary file goes with the SafeSave
    }
    // The handle is released before commit() moves the file. A failed commit is reported as
    // ERR_CANT_CREATE whatever its cause.
    f.reset();
    err = save.commit();
    return err == OK ? OK : ERR_CANT_CREATE;
}

ResourceFormatSaverText *ResourceFormatSaverText::singleton = nullptr;

Error ResourceFormatSaverText::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
    if (p_path.ends_with(".sct") && p_resource.is_valid() && p_resource->get_class() != "PackedScene") {
        return ERR_FILE_UNRECOGNIZED;
    }
    // A new instance for each save, so ids and collected resources do not carry over from one file
    // to the next.
    ResourceFormatSaverTextInstance saver;
    return saver.save(p_path, p_resource, p_flags);
}

void ResourceFormatSaverText::get_recognized_extensions(const Ref<Resource> &p_resource,
                                                        List<String> *p_extensions) const {
    if (p_resource.is_null()) {
        return;
    }
    // Only the exact class name "PackedScene" gives tscn; a null resource has already returned
    // without adding an extension.
    p_extensions->push_back(p_resource->get_class() == "PackedScene" ? "tscn" : "tres");
}
