#ifndef VEXEL_PLUGINSCRIPT_LOADER_H
#define VEXEL_PLUGINSCRIPT_LOADER_H

// The resource loader and saver of one PluginScript language: source files with the language's
// extension load as PluginScript resources (analysed by the library) and save as their text. Made
// when a library registers its language, after the class table is sealed: no class declaration of
// their own, they report and register as "ResourceFormatLoader" and "ResourceFormatSaver".

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"

class PluginScriptLanguage;

class ResourceFormatLoaderPluginScript : public ResourceFormatLoader {
    PluginScriptLanguage *_language; // owns this loader

public:
    // A script whose analysis fails still loads (invalid); null only when the file does not read.
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;

    explicit ResourceFormatLoaderPluginScript(PluginScriptLanguage *p_language) : _language(p_language) {}
};

class ResourceFormatSaverPluginScript : public ResourceFormatSaver {
    PluginScriptLanguage *_language; // owns this saver

public:
    // Writes the source text beside the file and renames it over it.
    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
    bool recognize(const Ref<Resource> &p_resource) const override;
    void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;

    explicit ResourceFormatSaverPluginScript(PluginScriptLanguage *p_language) : _language(p_language) {}
};

#endif // VEXEL_PLUGINSCRIPT_LOADER_H
