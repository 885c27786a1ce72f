/*
 * Turns a resource path into a loaded resource by trying an ordered table of format loaders,
 * either in one call or step by step. A request is localized, marked as loading for the calling
 * thread, looked up in the cache, remapped by locale, project settings or a ".remap" file, and
 * then offered to the loaders that match the path. The marks detect cyclic loads, so they have to
 * be released on every way out; a step-wise loader carries its mark until it is destroyed. Format
 * loaders can be native classes or scripts, with the base class forwarding its calls to the
 * script.
 */
#include "core/io/resource_loader.h"

#include "core/config/project_settings.h"
#include "core/io/file_access.h"
#include "core/io/resource_importer.h"
#include "core/object/class_db.h"
#include "core/object/script_language.h"
#include "core/string/print_string.h"
#include "core/string/translation.h"
#include "core/variant/variant_parser.h"

// Sections: step-wise loaders; the format loader's base behaviour; the loader table and loading;
// path remapping; script-defined loaders; clean-up.

Ref<ResourceFormatLoader> ResourceLoader::loader[ResourceLoader::MAX_LOADERS];
// Slots 0 to loader_count - 1 hold non-null loaders without gaps, which the loops below rely on
// when they use entries unchecked. The index is also the order in which loaders are tried.
int ResourceLoader::loader_count = 0;
bool ResourceLoader::abort_on_missing_resources = true;
// Guards `loading`. It is held only for the set operation itself, never while a resource loads.
Mutex ResourceLoader::loading_mutex;
// One entry per path and thread. Two threads may load the same path at once; the same thread
// meeting its own entry again means a cycle.
Set<ResourceLoader::LoadingKey> ResourceLoader::loading;
// Maps a path to its candidates, each written as "path:locale".
HashMap<String, Vector<String>> ResourceLoader::translation_remaps;
// Maps a path to its replacement; applied after the locale choice, to the path that choice gave.
HashMap<String, String> ResourceLoader::path_remaps;
SelfList<Resource>::List ResourceLoader::remapped_list;

// -- Step-wise loaders ------------------------------------------------------------------------------

Error ResourceInteractiveLoader::wait() {
    Error err = poll();
    while (err == OK) {
        err = poll();
    }
    return err;
}

ResourceInteractiveLoader::~ResourceInteractiveLoader() {
    // Only loaders handed out by ResourceLoader::load_interactive carry a path here. One created
    // inside ResourceFormatLoader::load has none, so its destruction leaves the mark of the
    // surrounding load in place. The stored thread is used because the last reference may be
    // dropped on a different thread from the one that set the mark.
    if (!loading_path.empty()) {
        ResourceLoader::_unmark_loading(loading_path, loading_thread);
    }
}

void ResourceInteractiveLoader::_bind_methods() {
    ClassDB::bind_method("get_resource", &ResourceInteractiveLoader::get_resource);
    ClassDB::bind_method("poll", &ResourceInteractiveLoader::poll);
    ClassDB::bind_method("wait", &ResourceInteractiveLoader::wait);
    ClassDB::bind_method("get_stage", &ResourceInteractiveLoader::get_stage);
    ClassDB::bind_method("get_stage_count", &ResourceInteractiveLoader::get_stage_count);
}

void ResourceInteractiveLoaderDefault::mark_locale_remapped(bool p_remapped) {
    if (resource.is_valid()) {
        resource->set_locale_remapped(p_remapped);
    }
}

// -- The format loader's base behaviour ---------------------------------------------------------------

namespace {

// The script's answer to p_method when the object has a script that defines it.
bool script_answers(const Object *p_object, const char *p_method) {
    ScriptInstance *instance = p_object->get_script_instance();
    return instance && instance->has_method(p_method);
}

// Requires that script_answers was true for the same object and method, since the script instance
// is used without a test. The call error is not passed on to the caller.
Variant script_call(const Object *p_object, const char *p_method, const Variant **p_args, int p_argcount) {
    Variant::CallError error;
    return p_object->get_script_instance()->call(p_method, p_args, p_argcount, error);
}

void append_strings(const Variant &p_value, List<String> *r_list) {
    const PoolStringArray strings = p_value;
    for (int i = 0; i < strings.size(); i++) {
        r_list->push_back(strings[i]);
    }
}

} // namespace

// Loads everything at once and wraps the finished resource in a step-wise loader. Together with
// load below it forms a pair written in terms of each other, so a format loader must override at
// least one of them or have a script that defines "load"; otherwise the two would call each other
// without end.
Ref<ResourceInteractiveLoader> ResourceFormatLoader::load_interactive(const String &p_path,
                                                                      const String &p_original_path, Error *r_error) {
    Ref<Resource> resource = load(p_path, p_original_path, r_error);
    if (resource.is_null()) {
        return Ref<ResourceInteractiveLoader>();
    }
    Ref<ResourceInteractiveLoaderDefault> step_wise;
    step_wise.instance();
    step_wise->resource = resource;
    return step_wise;
}

Ref<Resource> ResourceFormatLoader::load(const String &p_path, const String &p_original_path, Error *r_error) {
    const char *const load_name = "load";
    if (script_answers(this, load_name)) {
        // The argument array holds pointers, so the converted values need names that live until
        // the call returns.
        const Variant path = p_path;
        const Variant original = p_original_path;
        const Variant *args[2] = {&path, &original};
        const Variant result = script_call(this, load_name, args, 2);
        // A script reports failure by returning an integer error code; a result of another type
        // counts as success and is converted to a resource reference.
        if (result.get_type() == Variant::INT) {
            if (r_error) {
                *r_error = (Error)(int64_t)result;
            }
            return Ref<Resource>();
        }
        if (r_error) {
            *r_error = OK;
        }
        return Ref<Resource>(result);
    }

    Ref<ResourceInteractiveLoader> step_wise = load_interactive(p_path, p_original_path, r_error);
    if (step_wise.is_null()) {
        return Ref<Resource>();
    }
    // The resource gets the path that was asked for, not the remapped or converted file it is read
    // from. This must come before the first poll, as stages may build names from it.
    step_wise->set_target_path(p_original_path);
    while (true) {
        const Error err = step_wise->poll();
        // ERR_FILE_EOF is the normal end and is reported as OK. A plain OK means more stages
        // remain, so the loop goes on; another code ends the load with a null result and that code
        // in r_error.
        if (err == ERR_FILE_EOF) {
            if (r_error) {
                *r_error = OK;
            }
            break;
        }
        if (r_error) {
            *r_error = err;
        }
        ERR_FAIL_COND_V_MSG(err != OK, Ref<Resource>(), "Failed to load resource '" + p_path + "'.");
    }
    return step_wise->get_resource();
}

bool ResourceFormatLoader::exists(const String &p_path) const {
    return FileAccess::exists(p_path);
}

void ResourceFormatLoader::get_recognized_extensions(List<String> *p_extensions) const {
    const char *const method = "get_recognized_extensions";
    if (script_answers(this, method)) {
        append_strings(script_call(this, method, nullptr, 0), p_extensions);
    }
}

// An empty type asks for all extensions; otherwise a loader that does not handle the type adds
// nothing, which makes matches_path fail for that hint.
void ResourceFormatLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) const {
    if (p_type.empty() || handles_type(p_type)) {
        get_recognized_extensions(p_extensions);
    }
}

bool ResourceFormatLoader::matches_path(const String &p_path, const String &p_for_type) const {
    const String extension = p_path.get_extension();
    List<String> extensions;
    if (p_for_type.empty()) {
        get_recognized_extensions(&extensions);
    } else {
        get_recognized_extensions_for_type(p_for_type, &extensions);
    }
    for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
        // The comparison ignores case, so "PNG" in a path matches a listed "png".
        if (E->get().nocasecmp_to(extension) == 0) {
            return true;
        }
    }
    return false;
}

bool ResourceFormatLoader::handles_type(const String &p_type) const {
    const char *const method = "handles_type";
    if (!script_answers(this, method)) {
        return false;
    }
    const Variant type = p_type;
    const Variant *args[1] = {&type};
    return script_call(this, method, args, 1);
}

String ResourceFormatLoader::get_resource_type(const String &p_path) const {
    const char *const method = "get_resource_type";
    if (!script_answers(this, method)) {
        return String();
    }
    const Variant path = p_path;
    const Variant *args[1] = {&path};
    return script_call(this, method, args, 1);
}

void ResourceFormatLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
    const char *const method = "get_dependencies";
    if (!script_answers(this, method)) {
        return;
    }
    const Variant path = p_path;
    const Variant add_types = p_add_types;
    const Variant *args[2] = {&path, &add_types};
    append_strings(script_call(this, method, args, 2), p_dependencies);
}

Error ResourceFormatLoader::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
    const char *const method = "rename_dependencies";
    if (!script_answers(this, method)) {
        // Without a script method there is nothing to rename, which counts as success.
        return OK;
    }
    Dictionary renames;
    // The script receives the renames as a dictionary from old path to new path.
    for (const Map<String, String>::Element *E = p_map.front(); E; E = E->next()) {
        renames[E->key()] = E->get();
    }
    const Variant path = p_path;
    const Variant renames_value = renames;
    const Variant *args[2] = {&path, &renames_value};
    return (Error)(int64_t)script_call(this, method, args, 2);
}

void ResourceFormatLoader::_bind_methods() {
    // Declares the methods a script may define. The names have to equal the strings passed to
    // script_answers above, or the script's version would not be found.
    ClassDB::add_virtual_method(get_class_static(), MethodInfo(Variant::NIL, "load", PropertyInfo(Variant::STRING, "path"),
                                                                PropertyInfo(Variant::STRING, "original_path")));
    MethodInfo extensions("get_recognized_extensions");
    extensions.return_val.type = Variant::POOL_STRING_ARRAY;
    ClassDB::add_virtual_method(get_class_static(), extensions);
    ClassDB::add_virtual_method(get_class_static(),
                                MethodInfo(Variant::BOOL, "handles_type", PropertyInfo(Variant::STRING, "typename")));
    ClassDB::add_virtual_method(get_class_static(),
                                MethodInfo(Variant::STRING, "get_resource_type", PropertyInfo(Variant::STRING, "path")));
    ClassDB::add_virtual_method(get_class_static(), MethodInfo("get_dependencies", PropertyInfo(Variant::STRING, "path"),
                                                               PropertyInfo(Variant::STRING, "add_types")));
    ClassDB::add_virtual_method(get_class_static(),
                                MethodInfo(Variant::INT, "rename_dependencies", PropertyInfo(Variant::STRING, "path"),
                                           PropertyInfo(Variant::STRING, "renames")));
}

// -- The loader table and loading -----------------------------------------------------------------------

bool ResourceLoader::_mark_loading(const String &p_path, Thread::ID p_thread) {
    MutexLock lock(loading_mutex);
    const LoadingKey key = {p_path, p_thread};
    if (loading.has(key)) {
        return false;
    }
    loading.insert(key);
    return true;
}

void ResourceLoader::_unmark_loading(const String &p_path, Thread::ID p_thread) {
    MutexLock lock(loading_mutex);
    loading.erase(LoadingKey{p_path, p_thread});
}

String ResourceLoader::_localize(const String &p_path) {
    if (!p_path.is_abs_path()) {
        return "res://" + p_path;
    }
    ProjectSettings *settings = ProjectSettings::get_singleton();
    return settings ? settings->localize_path(p_path) : p_path;
}

// Tries matching loaders in table order until one gives a resource, so a failure in one leaves the
// next a chance. r_error then holds what the last loader tried wrote. It neither remaps nor
// touches the cache or the marks; load and the importer build on it.
Ref<Resource> ResourceLoader::_load(const String &p_path, const String &p_original_path, const String &p_type_hint,
                                    Error *r_error) {
    bool found = false;
    for (int i = 0; i < loader_count; i++) {
        if (!loader[i]->matches_path(p_path, p_type_hint)) {
            continue;
        }
        found = true;
        Ref<Resource> resource =
            loader[i]->load(p_path, p_original_path.empty() ? p_path : p_original_path, r_error);
        if (resource.is_valid()) {
            return resource;
        }
    }
    // Tells a file that matching loaders failed to read from one that no loader matched.
    ERR_FAIL_COND_V_MSG(found, Ref<Resource>(),
                        vformat("Failed loading resource: %s. Make sure resources have been imported by opening the "
                                "project in the editor at least once.",
                                p_path));
    ERR_FAIL_V_MSG(Ref<Resource>(), "No loader found for resource: " + p_path + ".");
}

// With p_no_cache the call skips the mark, the cache lookup and the naming of the result, so
// cycles through this path are not detected at this level. Otherwise each return after a
// successful mark has to unmark first, or later loads of the path on this thread would be refused
// as cyclic.
Ref<Resource> ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache, Error *r_error) {
    // Preset for the exits that reach no format loader, such as a cyclic request or a failed
    // remap.
    if (r_error) {
        *r_error = ERR_CANT_OPEN;
    }
    const String local_path = _localize(p_path);
    const Thread::ID thread = Thread::get_caller_id();

    if (!p_no_cache) {
        const bool success = _mark_loading(local_path, thread);
        ERR_FAIL_COND_V_MSG(!success, Ref<Resource>(),
                            "Resource: '" + local_path + "' is already being loaded. Cyclic reference?");
        Ref<Resource> cached = ResourceCache::lookup(local_path);
        if (cached.is_valid()) {
            if (r_error) {
                *r_error = OK;
            }
            _unmark_loading(local_path, thread);
            return cached;
        }
    }

    bool locale_remapped = false;
    const String path = _path_remap(local_path, &locale_remapped);
    if (path.empty()) {
        if (!p_no_cache) {
            _unmark_loading(local_path, thread);
        }
        ERR_FAIL_V_MSG(Ref<Resource>(), "Remapping '" + local_path + "' failed.");
    }

    print_verbose("Loading resource: " + path);
    // Reads the remapped file but passes the localized path as the original name, so the resource
    // is known by what was asked for.
    Ref<Resource> resource = _load(path, local_path, p_type_hint, r_error);
    if (resource.is_null()) {
        if (!p_no_cache) {
            _unmark_loading(local_path, thread);
        }
        return Ref<Resource>();
    }
    if (!p_no_cache) {
        // Named after the requested path rather than the remapped one, since later cache lookups
        // use the requested path.
        resource->set_path(local_path);
    }
    if (locale_remapped) {
        resource->set_locale_remapped(true);
    }
    if (!p_no_cache) {
        _unmark_loading(local_path, thread);
    }
    return resource;
}

Ref<ResourceInteractiveLoader> ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
    const String local_path = _localize(p_path);
    const Thread::ID thread = Thread::get_caller_id();

    // From here the mark is either released before a failing return or handed to the returned
    // loader, whose destructor releases it. While that loader lives, the same thread cannot start
    // another cached load of the path.
    const bool success = _mark_loading(local_path, thread);
    ERR_FAIL_COND_V_MSG(!success, Ref<ResourceInteractiveLoader>(),
                        "Resource: '" + local_path + "' is already being loaded. Cyclic reference?");

    if (ResourceCache::has(local_path)) {
        print_verbose("Loading resource: " + local_path + " (cached)");
        // Even a cached resource is returned as a step-wise loader, so callers have one way to
        // poll. It takes over the mark like a real one.
        Ref<ResourceInteractiveLoaderDefault> cached;
        cached.instance();
        cached->resource = ResourceCache::lookup(local_path);
        cached->loading_path = local_path;
        cached->loading_thread = thread;
        return cached;
    }

    bool locale_remapped = false;
    const String path = _path_remap(local_path, &locale_remapped);
    if (path.empty()) {
        _unmark_loading(local_path, thread);
        ERR_FAIL_V_MSG(Ref<ResourceInteractiveLoader>(), "Remapping '" + local_path + "' failed.");
    }

    print_verbose("Loading resource: " + path);
    bool found = false;
    for (int i = 0; i < loader_count; i++) {
        if (!loader[i]->matches_path(path, p_type_hint)) {
            continue;
        }
        found = true;
        // A matching loader that returns null is passed over, and the next match is tried.
        Ref<ResourceInteractiveLoader> step_wise = loader[i]->load_interactive(path, local_path);
        if (step_wise.is_null()) {
            continue;
        }
        step_wise->set_target_path(local_path);
        // Setting these two fields hands over the mark. They are set only on the loader actually
        // returned, so rejected attempts cannot release it.
        step_wise->loading_path = local_path;
        step_wise->loading_thread = thread;
        if (locale_remapped) {
            step_wise->mark_locale_remapped(true);
        }
        return step_wise;
    }

    // Must come before the two checks below, because both of them return.
    _unmark_loading(local_path, thread);
    ERR_FAIL_COND_V_MSG(found, Ref<ResourceInteractiveLoader>(), "Failed loading resource: " + path + ".");
    ERR_FAIL_V_MSG(Ref<ResourceInteractiveLoader>(), "No loader found for resource: " + path + ".");
}

bool ResourceLoader::exists(const String &p_path, const String &p_type_hint) {
    const String local_path = _localize(p_path);
    // A cached resource counts as existing even if no file can be found for it.
    if (ResourceCache::has(local_path)) {
        return true;
    }
    const String path = _path_remap(local_path);
    for (int i = 0; i < loader_count; i++) {
        // Both tests are needed: matching by extension says nothing about the file being there.
        if (loader[i]->matches_path(path, p_type_hint) && loader[i]->exists(path)) {
            return true;
        }
    }
    return false;
}

void ResourceLoader::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
    const String local_path = _localize(_path_remap(p_path));
    for (int i = 0; i < loader_count; i++) {
        // Asks each matching loader and does not stop at the first, so their results add up in the
        // caller's list.
        if (loader[i]->matches_path(local_path)) {
            loader[i]->get_dependencies(local_path, p_dependencies, p_add_types);
        }
    }
}

void ResourceLoader::get_recognized_extensions_for_type(const String &p_type, List<String> *p_extensions) {
    for (int i = 0; i < loader_count; i++) {
        loader[i]->get_recognized_extensions_for_type(p_type, p_extensions);
    }
}

void ResourceLoader::add_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader, bool p_at_front) {
    ERR_FAIL_COND(p_format_loader.is_null());
    ERR_FAIL_COND(loader_count >= MAX_LOADERS);
    if (p_at_front) {
        // Moves entries from the end so none is overwritten. Adding C in front of [A, B] copies B
        // to slot 2, then A to slot 1, and leaves slot 0 for C.
        for (int i = loader_count; i > 0; i--) {
            loader[i] = loader[i - 1];
        }
        loader[0] = p_format_loader;
    } else {
        loader[loader_count] = p_format_loader;
    }
    loader_count++;
}

void ResourceLoader::remove_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader) {
    ERR_FAIL_COND(p_format_loader.is_null());
    int i = 0;
    for (; i < loader_count; ++i) {
        if (loader[i] == p_format_loader) {
            break;
        }
    }
    ERR_FAIL_COND(i >= loader_count);
    // Closes the gap while keeping the order. The last slot then still holds a second reference to
    // its loader, or the removed loader itself if that was last, so it is released before the
    // count drops.
    for (; i < loader_count - 1; ++i) {
        loader[i] = loader[i + 1];
    }
    loader[loader_count - 1].unref();
    --loader_count;
}

Ref<ResourceFormatLoader> ResourceLoader::get_loader(int p_index) {
    ERR_FAIL_INDEX_V(p_index, loader_count, Ref<ResourceFormatLoader>());
    return loader[p_index];
}

// -- Path remapping -----------------------------------------------------------------------------------

String ResourceLoader::_path_remap(const String &p_path, bool *r_translation_remapped) {
    // Applies up to three sources in turn: the locale candidates, then the project's remap table
    // on that result, and a ".remap" file only if the path is still unchanged. An unusable locale
    // returns the path as given and skips the other two.
    String new_path = p_path;

    if (const Vector<String> *candidates = translation_remaps.getptr(p_path)) {
        TranslationServer *server = TranslationServer::get_singleton();
        const String locale = server ? server->get_locale() : String("en");
        ERR_FAIL_COND_V_MSG(locale.length() < 2, p_path,
                            "Could not remap path '" + p_path + "' for translation as configured locale '" + locale +
                                "' is invalid.");
        const String language = TranslationServer::get_language_code(locale);

        bool near_match = false;
        for (int i = 0; i < candidates->size(); i++) {
            const String &candidate = (*candidates)[i];
            const int split = candidate.rfind(":");
            if (split == -1) {
                continue;
            }
            const String candidate_locale = candidate.substr(split + 1, candidate.length()).strip_edges();
            if (candidate_locale == locale) {
                new_path = candidate.left(split);
                break;
            }
            if (near_match) {
                continue;
            }
            if (TranslationServer::get_language_code(candidate_locale) == language) {
                new_path = candidate.left(split);
                near_match = true;
            }
        }
        // Set whenever the path has candidates, even if none fits the current locale, because
        // another locale may choose differently.
        if (r_translation_remapped) {
            *r_translation_remapped = true;
        }
    }

    if (const String *remapped = path_remaps.getptr(new_path)) {
        new_path = *remapped;
    }

    if (new_path == p_path) {
        // A ".remap" file beside the path may name the file to open instead.
        FileAccessRef f = FileAccess::open(p_path + ".remap", FileAccess::READ);
        // A missing ".remap" file is the normal case and leaves the path as it is.
        if (f) {
            VariantParser::StreamFile stream(f);
            int line = 0;
            while (true) {
                VariantParser::Tag next_tag;
                String assign;
                Variant value;
                String error_text;
                const Error err =
                    VariantParser::read_tag_or_assignment(&stream, line, error_text, next_tag, assign, value);
                if (err == ERR_FILE_EOF) {
                    break;
                }
                // A parse error is printed, and the path found so far, the original one, is used.
                if (err != OK) {
                    ERR_PRINT("Parse error: " + p_path + ".remap:" + itos(line) + " error: " + error_text + ".");
                    break;
                }
                if (assign == "path") {
                    new_path = value;
                    break;
                }
                if (next_tag.name != "remap") {
                    break;
                }
            }
        }
    }
    return new_path;
}

String ResourceLoader::resolve_import_path(const String &p_path) {
    const ResourceFormatImporter *importer = ResourceFormatImporter::get_singleton();
    // A path without an import record comes back unchanged, while one whose record cannot be read
    // gives "".
    if (importer && importer->matches_path(p_path)) {
        return importer->get_internal_resource_path(p_path);
    }
    return p_path;
}

void ResourceLoader::load_locale_remaps() {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings || !settings->has_setting("locale/translation_remaps")) {
        return;
    }
    const Dictionary remaps = settings->get_setting("locale/translation_remaps");
    const Array keys = remaps.keys();
    for (int i = 0; i < keys.size(); i++) {
        // Each key maps to an array of "path:locale" strings. Their order is kept, since
        // _path_remap prefers the first candidate of the same language. A path loaded again
        // replaces its earlier list.
        const Array candidates = remaps.get(keys[i], Variant());
        Vector<String> list;
        for (int j = 0; j < candidates.size(); j++) {
            list.push_back(candidates[j]);
        }
        translation_remaps[String(keys[i])] = list;
    }
}

void ResourceLoader::load_path_remaps() {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings || !settings->has_setting("path_remap/remapped_paths")) {
        return;
    }
    const PoolStringArray remaps = settings->get_setting("path_remap/remapped_paths");
    const int rc = remaps.size();
    // The setting is a flat list of pairs, old path then new path: four strings give two remaps.
    // An odd count is refused before an entry is stored, as the pairing would be uncertain.
    ERR_FAIL_COND(rc & 1);
    for (int i = 0; i < rc; i += 2) {
        path_remaps[remaps[i]] = remaps[i + 1];
    }
}

void ResourceLoader::drop_locale_remaps() {
    translation_remaps.clear();
    // The list of remapped resources is shared between threads under the cache lock, so emptying
    // it needs the write side. Only list membership ends here; the resources themselves are not
    // released.
    RWLockWrite write(ResourceCache::lock);
    while (remapped_list.first()) {
        remapped_list.remove(remapped_list.first());
    }
}

void ResourceLoader::drop_path_remaps() {
    path_remaps.clear();
}

void ResourceLoader::reload_locale_remapped() {
    // Counted references, taken under the lock: a resource released by another thread while the
    // others reload stays alive until its turn is over. One already dying is skipped.
    List<Ref<Resource>> to_reload;
    {
        RWLockRead read(ResourceCache::lock);
        for (SelfList<Resource> *E = remapped_list.first(); E; E = E->next()) {
            Resource *resource = E->self();
            // Taking a count fails for a resource whose count has already reached zero, which is
            // how a dying one is recognized. The reference stored in the list holds its own count,
            // so the one taken by hand is given back right after.
            if (resource->reference()) {
                to_reload.push_back(Ref<Resource>(resource));
                resource->unreference();
            }
        }
    }
    for (List<Ref<Resource>>::Element *E = to_reload.front(); E; E = E->next()) {
        E->get()->reload_from_path();
    }
}

Ref<Resource> ResourceLoader::_load_uncached_remapped(const String &p_path, const String &p_type_hint) {
    // Passes true for p_no_cache: the path is remapped and read again even if the cache holds it,
    // and the result is not given the path.
    return load(p_path, p_type_hint, true);
}

// -- Script-defined loaders ----------------------------------------------------------------------------

bool ResourceLoader::add_custom_resource_format_loader(const String &p_script_path) {
    // A script already in the table is recognized by its path and refused, so installing the
    // script loaders twice does not add duplicates.
    for (int i = 0; i < loader_count; ++i) {
        ScriptInstance *instance = loader[i]->get_script_instance();
        if (instance && instance->get_script().is_valid() && instance->get_script()->get_path() == p_script_path) {
            return false;
        }
    }

    Ref<Resource> res = load(p_script_path);
    ERR_FAIL_COND_V(res.is_null(), false);
    ERR_FAIL_COND_V(!res->is_class("Script"), false);

    Ref<Script> script(res);
    const StringName base_type = script->get_instance_base_type();
    // The native class the script extends has to be a format loader, because an object of that
    // class is created below and placed in the table.
    const bool valid_type = ClassDB::is_parent_class(base_type, "ResourceFormatLoader");
    ERR_FAIL_COND_V_MSG(!valid_type, false, "Script does not inherit a CustomResourceLoader: " + p_script_path + ".");

    Object *obj = ClassDB::instance(base_type);
    ERR_FAIL_COND_V_MSG(obj == nullptr, false,
                        "Cannot instance script as custom resource loader, expected 'ResourceFormatLoader' "
                        "inheritance, got: " +
                            String(base_type) + ".");

    // The reference takes the new object over before the script is attached. From then on the base
    // class methods find the script instance and forward to it.
    Ref<ResourceFormatLoader> custom(Object::cast_to<ResourceFormatLoader>(obj));
    custom->set_script(Variant(script.ptr()));
    add_resource_format_loader(custom);
    return true;
}

void ResourceLoader::install_script_loaders() {
    List<StringName> classes;
    ScriptRegistry::get_global_class_list(&classes);
    for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
        // Picks the registered script classes whose native base is exactly the format loader
        // class.
        if (ScriptRegistry::get_global_class_native_base(E->get()) == "ResourceFormatLoader") {
            add_custom_resource_format_loader(ScriptRegistry::get_global_class_path(E->get()));
        }
    }
}

void ResourceLoader::uninstall_script_loaders() {
    // Collected first and removed afterwards, because removal shifts the table: dropping slot 1
    // during the scan would move slot 2 into its place, and the scan would step over it.
    Vector<Ref<ResourceFormatLoader>> scripted;
    for (int i = 0; i < loader_count; ++i) {
        if (loader[i]->get_script_instance()) {
            scripted.push_back(loader[i]);
        }
    }
    for (int i = 0; i < scripted.size(); ++i) {
        remove_resource_format_loader(scripted[i]);
    }
}

// -- Clean-up -------------------------------------------------------------------------------------------

void ResourceLoader::finalize() {
    // What is left in the set comes from step-wise loaders not yet destroyed or loads that have
    // not returned. A path loading on two threads is listed twice, once for each mark.
    Vector<String> still_loading;
    {
        MutexLock lock(loading_mutex);
        for (const Set<LoadingKey>::Element *E = loading.front(); E; E = E->next()) {
            still_loading.push_back(E->get().path);
        }
        loading.clear();
    }
    // Reported after the mutex is let go: a handler may load.
    for (int i = 0; i < still_loading.size(); i++) {
        ERR_PRINT("Exited while resource is being loaded: " + still_loading[i]);
    }
}
