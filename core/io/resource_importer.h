#ifndef VEXEL_RESOURCE_IMPORTER_H
#define VEXEL_RESOURCE_IMPORTER_H

// ResourceFormatImporter: the format loader that makes an imported source asset loadable. An import
// step outside the engine converts the source (an image, a sound) into an engine resource stored
// elsewhere and writes "<source>.import" beside it; the leading "remap" section of that text file
// names the converted file ("path", or "path.<feature>" for a feature the system has) and its class
// ("type"). Loading the source path loads the converted file under the source's name.
//
// ResourceImporter: the interface of an import plug-in. This system registers none, so the plug-in
// list is empty at run time.
//
// Threads: no state besides the plug-in list (written at registration only); each call opens its
// own file.

#include "core/io/resource_loader.h"

class ResourceImporter : public Reference {
    VXCLASS(ResourceImporter, Reference);

protected:
    static void _bind_methods();

public:
    enum ImportOrder {
        IMPORT_ORDER_DEFAULT = 0,
        IMPORT_ORDER_SCENE = 100,
    };

    virtual String get_importer_key() const = 0; // written under "importer"
    virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
    virtual String get_resource_type() const = 0; // "" when unspecified
    virtual float get_priority() const { return 1.0; }
    virtual int get_import_rank() const { return IMPORT_ORDER_DEFAULT; }
};

class ResourceFormatImporter : public ResourceFormatLoader {
    VXCLASS(ResourceFormatImporter, ResourceFormatLoader);

public:
    // What one reading of a ".import" file gives.
    struct ImportRecord {
        String path;
        String type;
        String importer;
        String group_file;
        Variant metadata;
    };

private:
    static ResourceFormatImporter *singleton; // the instance core registration made; not owned

    Vector<Ref<ResourceImporter>> importers;

    // Reads p_path + ".import". r_valid (when given) is false when the file cannot be opened or says
    // "valid = false". A record without "path" or "type" is ERR_FILE_CORRUPT.
    Error _get_path_and_type(const String &p_path, ImportRecord &r_record, bool *r_valid = nullptr) const;

public:
    static ResourceFormatImporter *get_singleton() { return singleton; }

    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    bool exists(const String &p_path) const override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const override;
    bool matches_path(const String &p_path, const String &p_for_type = String()) const override;
    bool handles_type(const String & /*p_type*/) const override { return true; }
    String get_resource_type(const String &p_path) const override;
    void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
    bool is_import_current(const String &p_path) const override;
    bool is_import_product(const String &p_path) const override { return matches_path(p_path); }
    int get_import_rank(const String &p_path) const override;
    String get_import_group_path(const String &p_path) const override;

    Variant get_import_metadata(const String &p_path) const;
    // Whether the path's extension is one the plug-ins take.
    bool matches_import_extension(const String &p_path) const;
    // The converted file's path; "" when the record cannot be read.
    String get_internal_resource_path(const String &p_path) const;

    void add_importer(const Ref<ResourceImporter> &p_importer) { importers.push_back(p_importer); }

    ResourceFormatImporter();
    ~ResourceFormatImporter() override;
};

#endif // VEXEL_RESOURCE_IMPORTER_H
