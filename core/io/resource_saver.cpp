/*
 * Saves a resource by walking a table of format savers: a saver gets to write only if it
 * recognizes the resource and lists the extension of the path, and the first one to return OK ends
 * the walk. The base saver's methods forward to an attached script, so savers written in script
 * sit in the same table as native ones and are asked in the same way. The table is shared static
 * state that the add and remove functions change without taking a lock.
 */
#include "core/io/resource_saver.h"

#include "core/config/project_settings.h"
#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "core/object/script_language.h"

// Slots 0 to saver_count - 1 are filled without gaps, in the order of asking. The loops below call
// through them with no null check, so adding and removing must keep this true.
Ref<ResourceFormatSaver> ResourceSaver::saver[ResourceSaver::MAX_SAVERS];
int ResourceSaver::saver_count = 0;

namespace {

bool script_answers(const Object *p_object, const char *p_method) {
    ScriptInstance *instance = p_object->get_script_instance();
    return instance && instance->has_method(p_method);
}

// Call only after script_answers returned true for the same object and method: the script instance
// is dereferenced unchecked.
Variant script_call(const Object *p_object, const char *p_method, const Variant **p_args, int p_argcount) {
    Variant::CallError error;
    return p_object->get_script_instance()->call(p_method, p_args, p_argcount, error);
}

} // namespace

// Without a script method the answer is an error rather than OK, so ResourceSaver::save goes on to
// the next saver.
Error ResourceFormatSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
    const char *const method = "save";
    if (!script_answers(this, method)) {
        return ERR_METHOD_NOT_FOUND;
    }
    const Variant path = p_path;
    const Variant resource(p_resource.ptr());
    // Widened before it becomes a Variant so that the top bit stays a value bit: 0x80000000
    // arrives as 2147483648, not as a negative number.
    const Variant flags = (int64_t)p_flags;
    const Variant *args[3] = {&path, &resource, &flags};
    return (Error)(int64_t)script_call(this, method, args, 3);
}

bool ResourceFormatSaver::recognize(const Ref<Resource> &p_resource) const {
    const char *const method = "recognize";
    if (!script_answers(this, method)) {
        return false;
    }
    const Variant resource(p_resource.ptr());
    const Variant *args[1] = {&resource};
    return script_call(this, method, args, 1);
}

// Appends without clearing, which lets ResourceSaver::get_recognized_extensions gather the answers
// of several savers in one list.
void ResourceFormatSaver::get_recognized_extensions(const Ref<Resource> &p_resource,
                                                    List<String> *p_extensions) const {
    const char *const method = "get_recognized_extensions";
    if (!script_answers(this, method)) {
        return;
    }
    const Variant resource(p_resource.ptr());
    const Variant *args[1] = {&resource};
    const PoolStringArray extensions = script_call(this, method, args, 1);
    for (int i = 0; i < extensions.size(); i++) {
        p_extensions->push_back(extensions[i]);
    }
}

void ResourceFormatSaver::_bind_methods() {
    const PropertyInfo resource(Variant::OBJECT, "resource", PROPERTY_HINT_RESOURCE_TYPE, "Resource");
    MethodInfo save_info("save", PropertyInfo(Variant::STRING, "path"), resource, PropertyInfo(Variant::INT, "flags"));
    save_info.return_val.type = Variant::INT;
    ClassDB::add_virtual_method(get_class_static(), save_info);
    ClassDB::add_virtual_method(get_class_static(),
                                MethodInfo(Variant::POOL_STRING_ARRAY, "get_recognized_extensions", resource));
    ClassDB::add_virtual_method(get_class_static(), MethodInfo(Variant::BOOL, "recognize", resource));
}

// Returns ERR_FILE_UNRECOGNIZED when no saver passes both filters, otherwise the error of the last
// saver that tried. If the first fails with ERR_CANT_OPEN and the rest do not match, the caller
// gets ERR_CANT_OPEN.
Error ResourceSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
    const String extension = p_path.get_extension();
    Error err = ERR_FILE_UNRECOGNIZED;

    for (int i = 0; i < saver_count; i++) {
        if (!saver[i]->recognize(p_resource)) {
            continue;
        }
        // Fresh for each saver, since the call appends: a shared list would let one saver match on
        // the extensions of another.
        List<String> extensions;
        bool recognized = false;
        saver[i]->get_recognized_extensions(p_resource, &extensions);
        for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
            if (E->get().nocasecmp_to(extension) == 0) {
                recognized = true;
                break;
            }
        }
        if (!recognized) {
            continue;
        }

        // With FLAG_CHANGE_PATH the resource carries the localized target only while the saver
        // runs, so its old path must be read before set_path. The saver itself still receives
        // p_path as the caller gave it.
        const String old_path = p_resource->get_path();
        ProjectSettings *settings = ProjectSettings::get_singleton();
        const String local_path = settings ? settings->localize_path(p_path) : p_path;
        if (p_flags & FLAG_CHANGE_PATH) {
            p_resource->set_path(local_path);
        }
        err = saver[i]->save(p_path, p_resource, p_flags);
        // The path goes back after a failure too: a resource left under a target that was never
        // written would be found in the cache under a file that does not hold it.
        if (p_flags & FLAG_CHANGE_PATH) {
            p_resource->set_path(old_path);
        }
        if (err == OK) {
            return OK;
        }
    }
    return err;
}

void ResourceSaver::get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) {
    for (int i = 0; i < saver_count; i++) {
        saver[i]->get_recognized_extensions(p_resource, p_extensions);
    }
}

void ResourceSaver::add_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver, bool p_at_front) {
    ERR_FAIL_COND_MSG(p_format_saver.is_null(), "It's not a reference to a valid ResourceFormatSaver object.");
    ERR_FAIL_COND(saver_count >= MAX_SAVERS);
    if (p_at_front) {
        // Shifts from the end down so that no slot is overwritten before it is copied: with three
        // savers, 2 goes to 3, 1 to 2, then 0 to 1, which frees slot 0.
        for (int i = saver_count; i > 0; i--) {
            saver[i] = saver[i - 1];
        }
        saver[0] = p_format_saver;
    } else {
        saver[saver_count] = p_format_saver;
    }
    saver_count++;
}

void ResourceSaver::remove_resource_format_saver(const Ref<ResourceFormatSaver> &p_format_saver) {
    ERR_FAIL_COND_MSG(p_format_saver.is_null(), "It's not a reference to a valid ResourceFormatSaver object.");
    int i = 0;
    for (; i < saver_count; ++i) {
        if (saver[i] == p_format_saver) {
            break;
        }
    }
    ERR_FAIL_COND(i >= saver_count);
    // Closes the gap and keeps the order of the rest. Removing slot 1 of four moves 2 to 1 and 3
    // to 2; slot 3 then holds a duplicate reference, which unref drops.
    for (; i < saver_count - 1; ++i) {
        saver[i] = saver[i + 1];
    }
    saver[saver_count - 1].unref();
    --saver_count;
}

Ref<ResourceFormatSaver> ResourceSaver::get_saver(int p_index) {
    ERR_FAIL_INDEX_V(p_index, saver_count, Ref<ResourceFormatSaver>());
    return saver[p_index];
}

// The script's path identifies a saver, so installing the same script again returns false and
// leaves the table as it was.
bool ResourceSaver::add_custom_resource_format_saver(const String &p_script_path) {
    for (int i = 0; i < saver_count; ++i) {
        ScriptInstance *instance = saver[i]->get_script_instance();
        if (instance && instance->get_script().is_valid() && instance->get_script()->get_path() == p_script_path) {
            return false;
        }
    }

    Ref<Resource> res = ResourceLoader::load(p_script_path);
    ERR_FAIL_COND_V(res.is_null(), false);
    ERR_FAIL_COND_V(!res->is_class("Script"), false);

    Ref<Script> script(res);
    const StringName base_type = script->get_instance_base_type();
    // Checked before anything is instanced: the cast below relies on the native base being a
    // ResourceFormatSaver.
    const bool valid_type = ClassDB::is_parent_class(base_type, "ResourceFormatSaver");
    ERR_FAIL_COND_V_MSG(!valid_type, false, "Script does not inherit a CustomResourceSaver: " + p_script_path + ".");

    Object *obj = ClassDB::instance(base_type);
    ERR_FAIL_COND_V_MSG(obj == nullptr, false,
                        "Cannot instance script as custom resource saver, expected 'ResourceFormatSaver' "
                        "inheritance, got: " +
                            String(base_type) + ".");

    // The object is of the native base type; attaching the script is what makes the forwarding
    // methods above reach it.
    Ref<ResourceFormatSaver> custom(Object::cast_to<ResourceFormatSaver>(obj));
    custom->set_script(Variant(script.ptr()));
    add_resource_format_saver(custom);
    return true;
}

void ResourceSaver::install_script_savers() {
    List<StringName> classes;
    ScriptRegistry::get_global_class_list(&classes);
    for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
        if (ScriptRegistry::get_global_class_native_base(E->get()) == "ResourceFormatSaver") {
            add_custom_resource_format_saver(ScriptRegistry::get_global_class_path(E->get()));
        }
    }
}

// Removes every saver that has a script instance, however it was added.
void ResourceSaver::uninstall_script_savers() {
    // Collected first because removal shifts the table: taking out slot 1 during the scan would
    // move slot 2 into its place, and the next step would skip it.
    Vector<Ref<ResourceFormatSaver>> scripted;
    for (int i = 0; i < saver_count; ++i) {
        if (saver[i]->get_script_instance()) {
            scripted.push_back(saver[i]);
        }
    }
    for (int i = 0; i < scripted.size(); ++i) {
        remove_resource_format_saver(scripted[i]);
    }
}
