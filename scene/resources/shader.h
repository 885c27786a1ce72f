#ifndef VEXEL_SHADER_H
#define VEXEL_SHADER_H

// Shader: source code in the engine's shader language with its server shader. The mode (spatial,
// canvas item, particles) follows the code's first "shader_type" declaration. The resource keeps
// its own copy of the code, so what a file held is what get_code and a save give back even where
// the server keeps none (the headless one answers an empty string).
//
// The parameter cache maps material property names ("shader_param/" + uniform) to uniform names
// for ShaderMaterial; it is rebuilt lazily, so even read-only use is main-thread only.
//
// Text files ("vxshader", "shader") are the bare UTF-8 code: ResourceFormatLoaderShader reads
// them, ResourceFormatSaverShader writes them through a temporary file renamed into place.

#include "core/io/resource.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/templates/map.h"

class Texture;

class Shader : public Resource {
    VXCLASS(Shader, Resource);

public:
    enum Mode : int {
        MODE_SPATIAL,
        MODE_CANVAS_ITEM,
        MODE_PARTICLES,
        MODE_MAX,
    };

private:
    RID shader;              // owned: created with the object, freed with it
    Mode mode = MODE_SPATIAL;
    String code;             // as last set; the server's copy may be empty
    String custom_defines;
    mutable bool params_cache_dirty = true;
    mutable Map<StringName, StringName> params_cache; // "shader_param/<uniform>" -> uniform
    Map<StringName, Ref<Texture>> default_textures;

protected:
    static void _bind_methods();

public:
    // The word after "shader_type" before the first ';', comments and blanks skipped; empty when
    // the code opens with anything else.
    static String detect_shader_type(const String &p_code);

    virtual Mode get_mode() const { return mode; }
    virtual bool is_text_shader() const { return true; }
    // Brings the server shader up to date before its code, RID or parameters are used; code set
    // here reaches the server at once, so there is nothing to do.
    virtual void _update_shader() const {}

    void set_code(const String &p_code);
    String get_code() const;

    void set_default_texture_param(const StringName &p_param, const Ref<Texture> &p_texture);
    Ref<Texture> get_default_texture_param(const StringName &p_param) const;
    void set_custom_defines(const String &p_defines);
    String get_custom_defines() const { return custom_defines; }
    // From the cache as last rebuilt (a changed code is seen once the list is asked for).
    bool has_param(const StringName &p_param) const;

    // Rebuilds the parameter cache and appends the material-side entries to p_params when given.
    void collect_params(List<PropertyInfo> *p_params = nullptr) const;
    // The uniform a material property stands for, or an empty name.
    StringName map_param_name(const StringName &p_name) const;

    RID get_rid() const override;

    Shader();
    ~Shader() override;
};

VARIANT_ENUM_CAST(Shader::Mode);

class ResourceFormatLoaderShader : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderShader, ResourceFormatLoader);

public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override { return p_type == "Shader"; }
    String get_resource_type(const String &p_path) const override;
};

class ResourceFormatSaverShader : public ResourceFormatSaver {
    VXCLASS(ResourceFormatSaverShader, ResourceFormatSaver);

public:
    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
    void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
    bool recognize(const Ref<Resource> &p_resource) const override;
};

#endif // VEXEL_SHADER_H
