#ifndef VEXEL_RESOURCE_SAVER_H
#define VEXEL_RESOURCE_SAVER_H

// ResourceSaver: writes a Resource to a path through the first format saver that recognizes both
// the resource and the path's extension (a failing saver lets the next one try). Static state only:
// a table of format savers searched in order.
//
// ResourceFormatSaver: the plug-in of one file format; each base operation answers through the
// attached script's method of the same name when there is one, else with a fixed fallback.
//
// Threads: save may run on any thread; the table is written only during start-up and clean-up.

#include "core/io/resource.h"

class ResourceFormatSaver : public Reference {
    VXCLASS(ResourceFormatSaver, Reference);

protected:
    static void _bind_methods();

public:
    // p_path unchanged from the caller ("res://", "user://" or a host path); flags as ResourceSaver's.
    virtual Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
    virtual bool recognize(const Ref<Resource> &p_resource) const;
    // Extensions without the dot, appended.
    virtual void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const;
};

class ResourceSaver {
public:
    enum {
        MAX_SAVERS = 64,
    };

    // Passed on to the format saver; only FLAG_CHANGE_PATH is acted on here. Values are fixed.
    enum SaverFlags {
        FLAG_RELATIVE_PATHS = 1,
        FLAG_BUNDLE_RESOURCES = 2,
        FLAG_CHANGE_PATH = 4,
        FLAG_OMIT_EDITOR_PROPERTIES = 8,
        FLAG_SAVE_BIG_ENDIAN = 16,
        FLAG_COMPRESS = 32,
        FLAG_REPLACE_SUBRESOURCE_PATHS = 64,
    };

private:
    static Ref<ResourceFormatSaver> saver[MAX_SAVERS];
    static int saver_count;

public:
    // ERR_FILE_UNRECOGNIZED when no saver takes the resource with that extension, else OK or the error
    // of the last saver that tried. With FLAG_CHANGE_PATH the resource carries the localized target
    // path while a saver runs and has its own path again afterwards, whatever the outcome.
    [[nodiscard]] static Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0);
    static void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions);

    static void add_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver, bool p_at_front = false);
    static void remove_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver);
    static int get_saver_count() { return saver_count; }
    static Ref<ResourceFormatSaver> get_saver(int p_index);

    // The savers that global script classes define (after all built-in ones).
    static bool add_custom_resource_format_saver(const String &p_script_path);
    static void install_script_savers();
    static void uninstall_script_savers();
};

#endif // VEXEL_RESOURCE_SAVER_H
