#include "scene/resources/resource_format_text.h"

#include "core/config/project_settings.h"
#include "core/io/dir_access.h"
#include "core/object/class_db.h"
#include "core/string/print_string.h"

// Sections: loading; the dependency tools; the format loader; writing.

namespace {

const int FORMAT_VERSION = 2;

// What the writer and the readers take as "taken as it stands" rather than relative to the file.
bool is_absolute_reference(const String &p_path) {
    return p_path.find("://") != -1 || p_path.is_abs_path();
}

// "." names dropped and "name/.." pairs collapsed; subnames and absoluteness kept.
NodePath normalized(const NodePath &p_path) {
    Vector<StringName> names;
    for (int i = 0; i < p_path.get_name_count(); i++) {
        const StringName name = p_path.get_name(i);
        if (name == StringName(".")) {
            continue;
        }
        if (name == StringName("..") && names.size() && names[names.size() - 1] != StringName("..")) {
            names.remove(names.size() - 1);
            continue;
        }
        names.push_back(name);
    }
    Vector<StringName> subnames;
    for (int i = 0; i < p_path.get_subname_count(); i++) {
        subnames.push_back(p_path.get_subname(i));
    }
    if (names.empty() && subnames.empty() && !p_path.is_absolute()) {
        return NodePath(".");
    }
    return NodePath(names, subnames, p_path.is_absolute());
}

} // namespace

// Reports the current parse error under the calling operation's name and the check's real line.
#define TEXT_PARSE_ERROR() _report(FUNCTION_STR, __LINE__)
#define TEXT_FAIL(m_error, m_text) _fail(m_error, m_text, FUNCTION_STR, __LINE__)

// -- Loading ----------------------------------------------------------------------------------------

void ResourceInteractiveLoaderText::_report(const char *p_function, int p_line) {
    _err_print_error(p_function, __FILE__, p_line,
                     resource_path + ":" + itos(lines) + " - Parse Error: " + error_text);
}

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

Error ResourceInteractiveLoaderText::_parse_sub_resource(void *p_self, VariantParser::Stream *p_stream,
                                                         Ref<Resource> &r_res, int &r_line, String &r_err_str) {
    ResourceInteractiveLoaderText *self = static_cast<ResourceInteractiveLoaderText *>(p_self);
    VariantParser::Token token;
    VariantParser::get_token(p_stream, token, r_line, r_err_str);
    if (token.type != VariantParser::TK_NUMBER) {
        r_err_str = "Expected number (sub-resource index)";
        return ERR_PARSE_ERROR;
    }
    const int index = token.value;
    ERR_FAIL_COND_V(!self->int_resources.has(index), ERR_INVALID_PARAMETER);
    r_res = self->int_resources[index];

    VariantParser::get_token(p_stream, token, r_line, r_err_str);
    if (token.type != VariantParser::TK_PAREN_CLOSE) {
        r_err_str = "Expected ')'";
        return ERR_PARSE_ERROR;
    }
    return OK;
}

Error ResourceInteractiveLoaderText::_parse_ext_resource(void *p_self, VariantParser::Stream *p_stream,
                                                         Ref<Resource> &r_res, int &r_line, String &r_err_str) {
    ResourceInteractiveLoaderText *self = static_cast<ResourceInteractiveLoaderText *>(p_self);
    VariantParser::Token token;
    VariantParser::get_token(p_stream, token, r_line, r_err_str);
    if (token.type != VariantParser::TK_NUMBER) {
        r_err_str = "Expected number (sub-resource index)";
        return ERR_PARSE_ERROR;
    }
    const int id = token.value;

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
        if (r_res.is_null()) {
            WARN_PRINT(String("Couldn't load external resource: " + path));
        }
    }

    VariantParser::get_token(p_stream, token, r_line, r_err_str);
    if (token.type != VariantParser::TK_PAREN_CLOSE) {
        r_err_str = "Expected ')'";
        return ERR_PARSE_ERROR;
    }
    return OK;
}

void ResourceInteractiveLoaderText::open(FileAccessRef p_file, bool p_skip_first_tag) {
    file = std::move(p_file);
    stream.f = file.ptr();
    error = OK;
    lines = 1;
    scene_file = false;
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

    step_count = tag.fields.has("load_steps") ? int(tag.fields["load_steps"]) : 0;

    if (!p_skip_first_tag) {
        // The reference readers are not installed yet: a reference in this tag cannot resolve.
        const Error err = VariantParser::parse_tag(&stream, lines, error_text, pending_tag, &reference_parser);
        if (err) {
            error_text = err == ERR_FILE_EOF ? String("Unexpected end of file") : error_text;
            error = ERR_FILE_CORRUPT;
            TEXT_PARSE_ERROR();
            return;
        }
    }

    reference_parser.userdata = this;
    reference_parser.ext_resource_func = _parse_ext_resource;
    reference_parser.sub_resource_func = _parse_sub_resource;
}

void ResourceInteractiveLoaderText::set_target_path(const String &p_path) {
    // An empty requested path keeps the file's own.
    if (!p_path.empty()) {
        resource_path = p_path;
    }
}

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
        const String path = _resolve_path(pending_tag.fields["path"]);
        const String type = pending_tag.fields["type"];
        const int id = pending_tag.fields["id"];

        Ref<Resource> res = ResourceLoader::load(path, type);
        if (res.is_null() && ResourceLoader::aborts_on_missing_resources()) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "[ext_resource] referenced nonexistent resource at: " + path);
        }
        ExtResource ext;
        ext.resource = res;
        ext.path = path;
        ext.type = type;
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

        Ref<Resource> res = ResourceCache::lookup(path);
        const bool fresh = res.is_null();
        if (fresh) {
            Object *obj = ClassDB::class_exists(type) && ClassDB::can_instance(type) ? ClassDB::instance(type)
                                                                                      : nullptr;
            if (!obj) {
                return TEXT_FAIL(ERR_FILE_CORRUPT, "Can't create sub resource of type: " + type);
            }
            Resource *r = Object::cast_to<Resource>(obj);
            if (!r) {
                if (!Object::cast_to<Reference>(obj)) {
                    memdelete(obj);
                } else {
                    Ref<Reference> drop(Object::cast_to<Reference>(obj));
                }
                return TEXT_FAIL(ERR_FILE_CORRUPT, "Can't create sub resource of type, because not a resource: " + type);
            }
            res = Ref<Resource>(r);
        }

        int_resources[id] = res;
        if (fresh) {
            res->set_path(path);
            res->set_subindex(id);
        }
        step++;

        while (true) {
            String assign;
            Variant value;
            error = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, pending_tag, assign, value,
                                                        &reference_parser);
            if (error) {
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
                return OK;
            }
        }
    }

    if (pending_tag.name == "resource") {
        if (scene_file) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "found the 'resource' tag on a scene file!");
        }
        Object *obj = ClassDB::class_exists(main_type) && ClassDB::can_instance(main_type) ? ClassDB::instance(main_type)
                                                                                            : nullptr;
        if (!obj) {
            return TEXT_FAIL(ERR_FILE_CORRUPT, "Can't create sub resource of type: " + main_type);
        }
        Resource *r = Object::cast_to<Resource>(obj);
        if (!r) {
            if (!Object::cast_to<Reference>(obj)) {
                memdelete(obj);
            } else {
                Ref<Reference> drop(Object::cast_to<Reference>(obj));
            }
            return TEXT_FAIL(ERR_FILE_CORRUPT,
                             "Can't create sub resource of type, because not a resource: " + main_type);
        }
        result = Ref<Resource>(r);
        step++;

        while (true) {
            String assign;
            Variant value;
            error = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, pending_tag, assign, value,
                                                        &reference_parser);
            if (error) {
                if (error == ERR_FILE_EOF) {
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
        error = ERR_FILE_EOF;
        result = packed_scene;
        if (!ResourceCache::has(resource_path)) {
            packed_scene->set_path(resource_path);
        }
        return error;
    }

    return TEXT_FAIL(ERR_FILE_CORRUPT, "Unknown tag in file: " + pending_tag.name);
}

Ref<PackedScene> ResourceInteractiveLoaderText::_parse_node_tag() {
    Ref<PackedScene> packed_scene;
    packed_scene.instance();
    SceneState *state = packed_scene->get_state().ptr();

    // After the node, connection or editable tag: the next tag, or the end of the scene.
    enum Next { NEXT_TAG, NEXT_END, NEXT_FAIL };
    auto next_tag = [&]() -> Next {
        error = VariantParser::parse_tag(&stream, lines, error_text, pending_tag, &reference_parser);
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
            Map<String, Variant> &fields = pending_tag.fields;
            int name = -1;
            if (fields.has("name")) {
                name = state->add_name(StringName(String(fields["name"])));
            }

            int parent = -1;
            if (fields.has("parent")) {
                NodePath np = fields["parent"];
                if (np.get_name_count() && np.get_name(0) != StringName(".")) {
                    Vector<StringName> names;
                    names.push_back(".");
                    for (int i = 0; i < np.get_name_count(); i++) {
                        names.push_back(np.get_name(i));
                    }
                    np = NodePath(names, false);
                }
                parent = state->add_node_path(np);
            }

            int type = SceneState::TYPE_INSTANCED;
            if (fields.has("type")) {
                type = state->add_name(StringName(String(fields["type"])));
            }

            int instance = -1;
            if (fields.has("instance")) {
                instance = state->add_value(fields["instance"]);
                if (state->get_node_count() == 0 && parent == -1) {
                    state->set_base_scene(instance);
                    instance = -1;
                }
            }

            if (fields.has("instance_placeholder")) {
                const int path = state->add_value(String(fields["instance_placeholder"]));
                if (state->get_node_count() == 0) {
                    (void)TEXT_FAIL(ERR_FILE_CORRUPT, "Instance Placeholder can't be used for inheritance.");
                    return Ref<PackedScene>();
                }
                instance = path | SceneState::FLAG_INSTANCE_IS_PLACEHOLDER;
            }

            int owner;
            if (fields.has("owner")) {
                owner = state->add_node_path(fields["owner"]);
            } else if (parent == -1) {
                owner = -1;
            } else {
                owner = (type == SceneState::TYPE_INSTANCED && instance == -1) ? -1 : 0;
            }

            const int index = fields.has("index") ? int(fields["index"]) : -1;

            const int node = state->add_node(parent, owner, type, name, instance, index);
            if (node < 0) {
                (void)TEXT_FAIL(ERR_FILE_CORRUPT, "Node index " + itos(index) + " cannot be stored.");
                return Ref<PackedScene>();
            }

            if (fields.has("groups")) {
                const Array groups = fields["groups"];
                for (int i = 0; i < groups.size(); i++) {
                    state->add_node_group(node, state->add_name(StringName(String(groups[i]))));
                }
            }

            while (true) {
                String assign;
                Variant value;
                error = VariantParser::parse_tag_assign_eof(&stream, lines, error_text, pending_tag, assign, value,
                                                            &reference_parser);
                if (error) {
                    if (error == ERR_FILE_EOF) {
                        error = OK;
                        return packed_scene;
                    }
                    TEXT_PARSE_ERROR();
                    return Ref<PackedScene>();
                }
                if (!assign.empty()) {
                    const int name_index = state->add_name(assign);
                    const int value_index = state->add_value(value);
                    state->add_node_property(node, name_index, value_index);
                } else if (!pending_tag.name.empty()) {
                    break;
                }
            }
        } else if (pending_tag.name == "connection") {
            Map<String, Variant> &fields = pending_tag.fields;
            const char *required[] = {"from", "to", "signal", "method"};
            for (const char *field : required) {
                if (!fields.has(field)) {
                    (void)TEXT_FAIL(ERR_FILE_CORRUPT, "missing '" + String(field) + "' field from connection tag");
                    return Ref<PackedScene>();
                }
            }
            const NodePath from = fields["from"];
            const NodePath to = fields["to"];
            const StringName method = String(fields["method"]);
            const StringName signal = String(fields["signal"]);
            const int flags = fields.has("flags") ? int(fields["flags"]) : Object::CONNECT_PERSIST;
            Array binds;
            if (fields.has("binds")) {
                binds = fields["binds"];
            }
            Vector<int> bind_ints;
            for (int i = 0; i < binds.size(); i++) {
                bind_ints.push_back(state->add_value(binds[i]));
            }
            const int method_index = state->add_name(method);
            const int signal_index = state->add_name(signal);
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
    if (tag.name != "vx_resource") {
        return String();
    }
    if (!tag.fields.has("type")) {
        (void)TEXT_FAIL(ERR_PARSE_ERROR, "Missing 'type' field in 'vx_resource' tag");
        return String();
    }
    return tag.fields["type"];
}

Error ResourceInteractiveLoaderText::rename_dependencies(FileAccessRef p_file, const String &p_path,
                                                         const Map<String, String> &p_map) {
    open(std::move(p_file), true);
    ERR_FAIL_COND_V(error != OK, error);
    skip_external_loads = true;

    const String base = local_path.get_base_dir();
    const String temp_path = p_path + ".depren";
    uint64_t tag_end = file->get_position();
    FileAccessRef fw;

    // Removes the unfinished output; the original stays as it was.
    auto abandon = [&](Error p_error) {
        if (fw) {
            fw.reset();
            DirAccessRef da = DirAccess::create_for_path(temp_path);
            if (da) {
                (void)da->remove(temp_path);
            }
        }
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
        if (!fw) {
            fw = FileAccess::open(temp_path, FileAccess::WRITE);
            ERR_FAIL_COND_V_MSG(!fw, ERR_CANT_CREATE, "Cannot create file '" + temp_path + "'.");
            if (scene_file) {
                fw->store_line("[vx_scene load_steps=" + itos(step_count) + " format=" + itos(FORMAT_VERSION) + "]\n");
            } else {
                fw->store_line("[vx_resource type=\"" + main_type.c_escape() + "\" load_steps=" + itos(step_count) +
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
        fw->store_line("[ext_resource path=\"" + path.c_escape() + "\" type=\"" + type.c_escape() +
                       "\" id=" + itos(id) + "]");
        tag_end = file->get_position();
    }

    if (!fw) {
        return OK; // no ext_resource tag: nothing to rename
    }

    // The rest of the file goes across byte for byte, less the newline that ended the last tag.
    file->seek(tag_end);
    uint8_t c = file->get_8();
    if (c == '\n' && !file->eof_reached()) {
        c = file->get_8();
    }
    while (!file->eof_reached()) {
        fw->store_8(c);
        c = file->get_8();
    }
    file.reset();

    if (fw->get_error() != OK && fw->get_error() != ERR_FILE_EOF) {
        return abandon(ERR_CANT_CREATE);
    }
    fw->close();
    if (fw->get_error() != OK && fw->get_error() != ERR_FILE_EOF) {
        return abandon(ERR_CANT_CREATE);
    }
    fw.reset();

    // One rename replaces the file: there is no moment without a complete file at p_path.
    DirAccessRef da = DirAccess::create_for_path(p_path);
    ERR_FAIL_COND_V(!da, abandon(ERR_CANT_CREATE));
    const Error rename_err = da->rename(temp_path, p_path);
    if (rename_err != OK) {
        (void)da->remove(temp_path);
        ERR_FAIL_V_MSG(rename_err, "Cannot rename '" + temp_path + "' over '" + p_path + "'.");
    }
    return OK;
}

// -- The format loader ------------------------------------------------------------------------------

ResourceFormatLoaderText *ResourceFormatLoaderText::singleton = nullptr;

Ref<ResourceInteractiveLoader> ResourceFormatLoaderText::load_interactive(const String &p_path,
                                                                          const String &p_original_path,
                                                                          Error *r_error) {
    if (r_error) {
        *r_error = ERR_CANT_OPEN;
    }
    Error err;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    ERR_FAIL_COND_V_MSG(err != OK || !f, Ref<ResourceInteractiveLoader>(), "Cannot open file '" + p_path + "'.");

    Ref<ResourceInteractiveLoaderText> ria;
    ria.instance();
    const String path = !p_original_path.empty() ? p_original_path : p_path;
    ria->local_path = ProjectSettings::get_singleton()->localize_path(path);
    ria->resource_path = ria->local_path;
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
    if (ClassDB::is_parent_class("PackedScene", p_type)) {
        p_extensions->push_back("tscn");
    }
    if (p_type != "PackedScene") {
        p_extensions->push_back("tres");
    }
}

String ResourceFormatLoaderText::get_resource_type(const String &p_path) const {
    const String ext = p_path.get_extension().to_lower();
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

void ResourceFormatLoaderText::get_dependencies(const String &p_path, List<String> *p_dependencies,
                                                bool p_add_types) {
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_MSG(!f, "Cannot open file '" + p_path + "'.");

    Ref<ResourceInteractiveLoaderText> ria;
    ria.instance();
    ria->local_path = ProjectSettings::get_singleton()->localize_path(p_path);
    ria->resource_path = ria->local_path;
    ria->open(std::move(f));
    ria->skip_external_loads = true;
    ERR_FAIL_COND(ria->error != OK);
    ria->get_dependencies(p_dependencies, p_add_types);
}

Error ResourceFormatLoaderText::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_V_MSG(!f, ERR_CANT_OPEN, "Cannot open file '" + p_path + "'.");

    Ref<ResourceInteractiveLoaderText> ria;
    ria.instance();
    ria->local_path = ProjectSettings::get_singleton()->localize_path(p_path);
    ria->resource_path = ria->local_path;
    return ria->rename_dependencies(std::move(f), p_path, p_map);
}
