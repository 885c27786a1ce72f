/*
 * Couples shader source text with a shader on the visual server, and reads and writes that text as
 * shader files. set_code picks the mode from the first statement, hands the text to the server and
 * marks the parameter cache stale; map_param_name has collect_params refill a stale cache before
 * looking a name up. Default textures and custom defines are held both here and on the server, so
 * their setters update both sides. The loader ends in set_code and the saver starts from get_code,
 * so a file holds the source alone, without defines or default textures.
 */
#include "scene/resources/shader.h"

#include "core/io/file_access.h"
#include "core/io/safe_save.h"
#include "core/object/class_db.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

// Skips leading blanks and comments, then expects the word shader_type and returns the word after
// it. Text that starts with anything else gives an empty string, which set_code treats as spatial.
String Shader::detect_shader_type(const String &p_code) {
    const int length = p_code.length();
    // Reads past the end give 0, so the two-character checks need no bounds test and the comment
    // loops stop at the end of the text.
    auto at = [&](int p_index) -> char32_t { return p_index < length ? p_code[p_index] : 0; };

    int i = 0;
    // An unterminated comment sends the scan back to the very start.
    while (true) {
        if (at(i) == '/' && at(i + 1) == '/') {
            i += 2;
            while (at(i) != '\n' && at(i) != 0) {
                i++;
            }
            if (at(i) == 0) {
                i = 0;
                break;
            }
            i++;
        } else if (at(i) == '/' && at(i + 1) == '*') {
            i += 2;
            while (at(i) != 0 && !(at(i) == '*' && at(i + 1) == '/')) {
                i++;
            }
            if (at(i) == 0) {
                // From the start again, the first word begins with the comment mark, so it can't
                // equal shader_type and the result is empty.
                i = 0;
                break;
            }
            i += 2;
        } else if (at(i) == ' ' || at(i) == '\t' || at(i) == '\r' || at(i) == '\n') {
            i++;
        } else {
            break;
        }
    }

    // For "shader_type canvas_item;" the space ends the first word and sets type_found, then the
    // semicolon ends the loop with canvas_item in word. With a blank before the semicolon, the
    // return inside the loop gives the same answer.
    String word;
    bool type_found = false;
    for (; i < length; i++) {
        const char32_t c = p_code[i];
        if (c == ';') {
            break;
        }
        if (c > 32) {
            word += c;
            continue;
        }
        // Runs of blanks between words end up here, so they don't count as words.
        if (word.empty()) {
            continue;
        }
        if (type_found) {
            return word;
        }
        if (word != "shader_type") {
            return String();
        }
        type_found = true;
        word = String();
    }
    // Reached at a semicolon or at the end of the text. A lone "shader_type;" leaves type_found
    // false and gives an empty string.
    return type_found ? word : String();
}

Shader::Shader() {
    shader = VisualServer::get_singleton()->shader_create();
}

Shader::~Shader() {
    VisualServer::get_singleton()->free(shader);
}

void Shader::set_code(const String &p_code) {
    const String type = detect_shader_type(p_code);
    if (type == "canvas_item") {
        mode = MODE_CANVAS_ITEM;
    } else if (type == "particles") {
        mode = MODE_PARTICLES;
    } else {
        // Also the fallback for a missing or unknown type, so mode is set whatever the text holds.
        mode = MODE_SPATIAL;
    }
    code = p_code;
    VisualServer::get_singleton()->shader_set_code(shader, p_code);
    // New code can declare other uniforms, so the cached names no longer hold. This comes before
    // the signal so that a listener asking for a parameter name gets a refilled cache.
    params_cache_dirty = true;
    emit_changed();
}

String Shader::get_code() const {
    _update_shader();
    return code;
}

void Shader::set_default_texture_param(const StringName &p_param, const Ref<Texture> &p_texture) {
    if (p_texture.is_valid()) {
        // The map's reference keeps the texture alive while the server is given only its RID.
        default_textures[p_param] = p_texture;
        VisualServer::get_singleton()->shader_set_default_texture_param(shader, p_param, p_texture->get_rid());
    } else {
        default_textures.erase(p_param);
        VisualServer::get_singleton()->shader_set_default_texture_param(shader, p_param, RID());
    }
    emit_changed();
}

Ref<Texture> Shader::get_default_texture_param(const StringName &p_param) const {
    const Map<StringName, Ref<Texture>>::Element *E = default_textures.find(p_param);
    return E ? E->get() : Ref<Texture>();
}

void Shader::set_custom_defines(const String &p_defines) {
    if (custom_defines == p_defines) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    // The server removes a define by its text, so the old text must be erased before the member is
    // overwritten.
    if (!custom_defines.empty()) {
        vs->shader_erase_custom_define(shader, custom_defines);
    }
    custom_defines = p_defines;
    vs->shader_insert_custom_define(shader, custom_defines);
}

bool Shader::has_param(const StringName &p_param) const {
    return params_cache.has(StringName("shader_param/" + String(p_param)));
}

// Rebuilds the name cache from the server's uniform list and, when p_params is given, appends the
// entries to it. A null list is fine: map_param_name calls this just for the cache.
void Shader::collect_params(List<PropertyInfo> *p_params) const {
    _update_shader();
    List<PropertyInfo> local;
    VisualServer::get_singleton()->shader_get_param_list(shader, &local);
    params_cache.clear();
    params_cache_dirty = false;
    for (List<PropertyInfo>::Element *E = local.front(); E; E = E->next()) {
        PropertyInfo pi = E->get();
        if (default_textures.has(pi.name)) {
            continue; // a default texture stands in for it
        }
        const String uniform = pi.name;
        pi.name = "shader_param/" + uniform;
        // The key is the prefixed property name and the value the bare uniform:
        // "shader_param/speed" maps to "speed".
        params_cache[pi.name] = uniform;
        if (p_params) {
            if (pi.type == Variant::_RID) {
                pi.type = Variant::OBJECT; // so a texture resource can be assigned
            }
            p_params->push_back(pi);
        }
    }
}

// Turns a prefixed property name into the server's uniform name. An unknown name, or a uniform
// covered by a default texture, gives an empty StringName.
StringName Shader::map_param_name(const StringName &p_name) const {
    if (params_cache_dirty) {
        collect_params();
    }
    const Map<StringName, StringName>::Element *E = params_cache.find(p_name);
    return E ? E->get() : StringName();
}

RID Shader::get_rid() const {
    _update_shader();
    return shader;
}

void Shader::_bind_methods() {
    ClassDB::bind_method("get_mode", &Shader::get_mode);
    ClassDB::bind_method("set_code", &Shader::set_code);
    ClassDB::bind_method("get_code", &Shader::get_code);
    ClassDB::bind_method("set_default_texture_param", &Shader::set_default_texture_param);
    ClassDB::bind_method("get_default_texture_param", &Shader::get_default_texture_param);
    ClassDB::bind_method("set_custom_defines", &Shader::set_custom_defines);
    ClassDB::bind_method("get_custom_defines", &Shader::get_custom_defines);
    ClassDB::bind_method("has_param", &Shader::has_param);

    const StringName shader = "Shader";
    // The accessor names must match the methods bound above, since the property refers to them by
    // name.
    ClassDB::add_property(shader, PropertyInfo(Variant::STRING, "code", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
                          "set_code", "get_code");
    ClassDB::add_property(shader,
                          PropertyInfo(Variant::STRING, "custom_defines", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR),
                          "set_custom_defines", "get_custom_defines");
    ClassDB::bind_integer_constant(shader, StringName(), "MODE_SPATIAL", MODE_SPATIAL);
    ClassDB::bind_integer_constant(shader, StringName(), "MODE_CANVAS_ITEM", MODE_CANVAS_ITEM);
    ClassDB::bind_integer_constant(shader, StringName(), "MODE_PARTICLES", MODE_PARTICLES);
}

// -- Shader files -----------------------------------------------------------------------------------

Ref<Resource> ResourceFormatLoaderShader::load(const String &p_path, const String &p_original_path, Error *r_error) {
    (void)p_original_path;
    // Set to failure first, so the early returns below all report an error; only the end of the
    // function changes it to OK.
    if (r_error) {
        *r_error = ERR_FILE_CANT_OPEN;
    }
    // An unreadable file is a failed load, not a shader with empty code.
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    ERR_FAIL_COND_V_MSG(!f, Ref<Resource>(), "Can't open file from path '" + p_path + "'.");
    const uint64_t length = f->get_len();
    // The buffer size is an int, so a longer file would not survive the conversion below.
    ERR_FAIL_COND_V_MSG(length > uint64_t(0x7fffffff), Ref<Resource>(), "Shader file is too large: '" + p_path + "'.");
    Vector<uint8_t> bytes;
    ERR_FAIL_COND_V(bytes.resize(int(length)) != OK, Ref<Resource>());
    // An empty file skips the read and still loads, as a shader with empty code in spatial mode.
    if (length) {
        const uint64_t got = f->get_buffer(bytes.ptrw(), length);
        ERR_FAIL_COND_V_MSG(got != length, Ref<Resource>(), "Can't read file from path '" + p_path + "'.");
    }
    f->close();

    String code;
    (void)code.parse_utf8((const char *)bytes.ptr(), bytes.size());
    Ref<Shader> shader;
    shader.instance();
    shader->set_code(code);
    if (r_error) {
        *r_error = OK;
    }
    return shader;
}

void ResourceFormatLoaderShader::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("vxshader");
    p_extensions->push_back("shader");
}

// Judged by extension alone, without opening the file, and in any letter case.
String ResourceFormatLoaderShader::get_resource_type(const String &p_path) const {
    const String extension = p_path.get_extension().to_lower();
    if (extension == "vxshader" || extension == "shader") {
        return "Shader";
    }
    return "";
}

Error ResourceFormatSaverShader::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
    (void)p_flags;
    Ref<Shader> shader(p_resource);
    ERR_FAIL_COND_V(shader.is_null(), ERR_INVALID_PARAMETER);
    const String source = shader->get_code();

    // Written beside the target and renamed over it: a failed save leaves the old file whole.
    SafeSave save(p_path);
    {
        Error err = OK;
        FileAccessRef file = save.open(&err);
        ERR_FAIL_COND_V_MSG(err, err, "Cannot save shader '" + p_path + "'.");
        file->store_string(source);
        // The error is read before the file is closed, and the inner block ends before commit, so
        // the file is closed by the time it replaces the target.
        const Error write_err = file->get_error();
        file->close();
        if (write_err != OK && write_err != ERR_FILE_EOF) {
            return ERR_CANT_CREATE;
        }
    }
    return save.commit();
}

void ResourceFormatSaverShader::get_recognized_extensions(const Ref<Resource> &p_resource,
                                                          List<String> *p_extensions) const {
    const Shader *shader = Object::cast_to<Shader>(p_resource.ptr());
    if (shader && shader->is_text_shader()) {
        p_extensions->push_back("vxshader");
        p_extensions->push_back("shader");
    }
}

// Compares the exact class name, so a resource of a derived class is not accepted here, although
// the cast in get_recognized_extensions would let it through.
bool ResourceFormatSaverShader::recognize(const Ref<Resource> &p_resource) const {
    return p_resource.is_valid() && p_resource->get_class() == "Shader";
}
