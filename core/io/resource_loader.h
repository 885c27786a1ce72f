#ifndef VEXEL_RESOURCE_LOADER_H
#define VEXEL_RESOURCE_LOADER_H

// ResourceLoader: turns a path into a Resource. Static state only: a table of format loaders asked
// in order (the first that produces a resource wins), the resource cache (one live object per
// path), a loading set that catches a resource asking for itself on the same thread, and the path
// remapping (project remaps, locale remaps, ".remap" files) that may send a path to another file.
//
// ResourceFormatLoader: the plug-in of one file format. Each base operation answers through the
// attached script's method of the same name when there is one, else with a fixed fallback.
// ResourceInteractiveLoader: step-wise loading, poll until ERR_FILE_EOF, then get_resource.
//
// Threads: load may run on any thread and on several at once. The loader table and the remap tables
// are written only during start-up and clean-up on the main thread; the cache has its read-write
// lock, the loading set its own mutex. No loader is called and nothing is reported under either.

#include "core/io/resource.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/templates/hash_map.h"
#include "core/templates/self_list.h"
#include "core/templates/set.h"

class ResourceInteractiveLoader : public Reference {
    VXCLASS(ResourceInteractiveLoader, Reference);
    friend class ResourceLoader;

    // Set when ResourceLoader::load_interactive handed this loader out: the key {path, thread} stays
    // in the loading set until the loader is destroyed. Empty otherwise.
    String loading_path;
    Thread::ID loading_thread = Thread::UNASSIGNED_ID;

protected:
    static void _bind_methods();

public:
    // The path the finished resource will carry.
    virtual void set_target_path(const String & /*p_path*/) {}
    // The resource; complete once poll has returned ERR_FILE_EOF.
    virtual Ref<Resource> get_resource() = 0;
    // One step: OK while steps remain, ERR_FILE_EOF when finished, anything else a failure.
    virtual Error poll() = 0;
    virtual int get_stage() const = 0;
    virtual int get_stage_count() const = 0;
    // The resource came through a locale remap (it is then reloaded when the locale changes).
    virtual void mark_locale_remapped(bool p_remapped) = 0;
    // poll until it answers anything but OK; that answer.
    virtual Error wait();

    ~ResourceInteractiveLoader() override;
};

// A step-wise loader over a resource that is already complete.
class ResourceInteractiveLoaderDefault : public ResourceInteractiveLoader {
    VXCLASS(ResourceInteractiveLoaderDefault, ResourceInteractiveLoader);

public:
    Ref<Resource> resource;

    Ref<Resource> get_resource() override { return resource; }
    Error poll() override { return ERR_FILE_EOF; }
    int get_stage() const override { return 1; }
    int get_stage_count() const override { return 1; }
    void mark_locale_remapped(bool p_remapped) override;
};

class ResourceFormatLoader : public Reference {
    VXCLASS(ResourceFormatLoader, Reference);

protected:
    static void _bind_methods();

public:
    // Each of load and load_interactive falls back on the other: a format overrides at least one.
    // p_original_path is the path the caller asked for (the cache key); p_path the file to open.
    virtual Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_original_path = "",
                                                            Error *r_error = nullptr);
    virtual Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr);
    virtual bool exists(const String &p_path) const;
    // Extensions without the dot, appended.
    virtual void get_recognized_extensions(List<String> *p_extensions) const;
    virtual void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const;
    // Whether the path's extension is among those recognized (for p_for_type when it is not empty).
    virtual bool matches_path(const String &p_path, const String &p_for_type = String()) const;
    virtual bool handles_type(const String &p_type) const;
    virtual String get_resource_type(const String &p_path) const;
    virtual void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
    virtual Error rename_dependencies(const String &p_path, const Map<String, String> &p_map);
    // For the import remapping: whether an import is up to date, a product of one, its rank and group.
    virtual bool is_import_current(const String & /*p_path*/) const { return true; }
    virtual bool is_import_product(const String & /*p_path*/) const { return false; }
    virtual int get_import_rank(const String & /*p_path*/) const { return 0; }
    virtual String get_import_group_path(const String & /*p_path*/) const { return String(); }
};

class ResourceLoader {
    friend class Resource;
    friend class ResourceInteractiveLoader;

public:
    enum {
        MAX_LOADERS = 64,
    };

private:
    static Ref<ResourceFormatLoader> loader[MAX_LOADERS];
    static int loader_count;
    static bool abort_on_missing_resources;

    // {local path, thread} while that thread is inside load for the path, or a step-wise loader
    // handed out for it is alive.
    struct LoadingKey {
        String path;
        Thread::ID thread;
        bool operator<(const LoadingKey &p_other) const {
            return path == p_other.path ? thread < p_other.thread : path < p_other.path;
        }
    };
    static Mutex loading_mutex;
    static Set<LoadingKey> loading;

    static HashMap<String, Vector<String>> translation_remaps; // path -> "path:locale" candidates
    static HashMap<String, String> path_remaps;
    // Resources loaded through a locale remap; linked and unlinked under the cache's write lock.
    static SelfList<Resource>::List remapped_list;

    // False (nothing entered) when the key is already there: a cycle on this thread.
    static bool _mark_loading(const String &p_path, Thread::ID p_thread);
    static void _unmark_loading(const String &p_path, Thread::ID p_thread);

    // The localized form of a path: absolute ones through the project settings, others under "res://".
    static String _localize(const String &p_path);

public:
    // The uncached reload that Resource::reload_from_path runs: the current remap of the path.
    static Ref<Resource> _load_uncached_remapped(const String &p_path, const String &p_type_hint);

    // Asks the loaders, in table order, for one already remapped path; p_original_path is the path
    // the caller asked for (p_path itself when empty). Null, with a report, when none produced one.
    static Ref<Resource> _load(const String &p_path, const String &p_original_path, const String &p_type_hint,
                               Error *r_error = nullptr);

    // The resource at p_path (localized; the cache first unless p_no_cache). Null on failure, with the
    // loader's error in r_error (ERR_CANT_OPEN when no loader said more).
    static Ref<Resource> load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false,
                              Error *r_error = nullptr);
    static Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "");
    static bool exists(const String &p_path, const String &p_type_hint = "");
    static void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false);
    static void get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions);

    static void add_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader, bool p_at_front = false);
    static void remove_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader);
    static int get_loader_count() { return loader_count; }
    static Ref<ResourceFormatLoader> get_loader(int p_index);

    // The file to open for p_path: locale remap, then project remap, then a ".remap" file beside it.
    // *r_translation_remapped (when given) becomes true when the path has locale remaps at all.
    static String _path_remap(const String &p_path, bool *r_translation_remapped = nullptr);
    static String path_remap(const String &p_path) { return _path_remap(p_path); }
    // The internal file of an imported path ("" when its ".import" cannot be read), or the path.
    static String resolve_import_path(const String &p_path);
    static String import_remap(const String &p_path) { return resolve_import_path(p_path); }

    static void load_locale_remaps();
    static void load_path_remaps();
    static void drop_locale_remaps();
    static void drop_path_remaps();
    // Reloads in place every resource loaded through a locale remap (after a locale change).
    static void reload_locale_remapped();

    static void set_abort_on_missing_resources(bool p_abort) { abort_on_missing_resources = p_abort; }
    static bool aborts_on_missing_resources() { return abort_on_missing_resources; }

    // The loaders and savers that global script classes define (after all built-in ones).
    static bool add_custom_resource_format_loader(const String &p_script_path);
    static void install_script_loaders();
    static void uninstall_script_loaders();

    // Clean-up: reports every path still being loaded and empties the loading set.
    static void finalize();
};

#endif // VEXEL_RESOURCE_LOADER_H
