#include "core/config/engine.h"

#include "core/variant/array.h"
#include "core/error/error_macros.h"
#include "core/object/object.h"
#include "core/variant/variant.h"
#include "core/version.h"

Engine *Engine::singleton = nullptr;

namespace {

// Donor tables: UTF-8 names, each table ended by a null entry. This build credits no one yet.
const char *const platinum_sponsors[] = {nullptr};
const char *const gold_sponsors[] = {nullptr};
const char *const silver_sponsors[] = {nullptr};
const char *const bronze_sponsors[] = {nullptr};
const char *const mini_sponsors[] = {nullptr};
const char *const gold_donors[] = {nullptr};
const char *const silver_donors[] = {nullptr};
const char *const bronze_donors[] = {nullptr};

Array names_array(const char *const *p_names) {
    Array names;
    for (const char *const *name = p_names; *name; name++) {
        ERR_FAIL_COND_V(names.push_back(String::utf8(*name)) != OK, Array());
    }
    return names;
}

} // namespace

void Engine::set_iterations_per_second(int p_ips) {
    ERR_FAIL_COND_MSG(p_ips <= 0, "Engine iterations per second must be greater than 0.");
    _iterations_per_second = p_ips;
}

Engine::Engine() {
    singleton = this;
}

Engine::~Engine() {
    if (singleton == this) {
        singleton = nullptr;
    }
}

void Engine::add_singleton(const Singleton &p_singleton) {
    _singletons.push_back(p_singleton);
    _singleton_ptrs[p_singleton.name] = p_singleton.ptr;
}

void Engine::remove_singleton(const StringName &p_name, const Object *p_object) {
    for (List<Singleton>::Element *E = _singletons.front(); E;) {
        List<Singleton>::Element *next = E->next();
        if (E->get().name == p_name && E->get().ptr == p_object) {
            _singletons.erase(E);
        }
        E = next;
    }
    const Map<StringName, Object *>::Element *latest = _singleton_ptrs.find(p_name);
    if (latest && latest->get() == p_object) {
        _singleton_ptrs.erase(p_name);
    }
}

void Engine::get_singletons(List<Singleton> *p_singletons) const {
    for (const List<Singleton>::Element *E = _singletons.front(); E; E = E->next()) {
        p_singletons->push_back(E->get());
    }
}

bool Engine::has_singleton(const String &p_name) const {
    return _singleton_ptrs.has(StringName(p_name));
}

Object *Engine::get_singleton_object(const String &p_name) const {
    const Map<StringName, Object *>::Element *E = _singleton_ptrs.find(StringName(p_name));
    ERR_FAIL_COND_V_MSG(!E, nullptr, "Failed to retrieve non-existent singleton '" + p_name + "'.");
    return E->get();
}

bool Engine::is_singleton_class(const StringName &p_class) {
    const Engine *engine = get_singleton();
    if (!engine) {
        return false;
    }
    for (const List<Singleton>::Element *E = engine->_singletons.front(); E; E = E->next()) {
        if (E->get().name == p_class) {
            return true;
        }
        // A publication may outlive its object: only a live one is asked for its class.
        Object *published = E->get().ptr;
        if (published && ObjectDB::instance_validate(published) && published->get_class_name() == p_class) {
            return true;
        }
    }
    return false;
}

bool Engine::is_singleton_object(const Object *p_object) {
    const Engine *engine = get_singleton();
    if (!engine || !p_object) {
        return false;
    }
    for (const List<Singleton>::Element *E = engine->_singletons.front(); E; E = E->next()) {
        if (E->get().ptr == p_object) {
            return true;
        }
    }
    return false;
}

String Engine::_compose_version_string(const Dictionary &p_info) {
    String text = String(p_info.value_or_nil("major")) + "." + String(p_info.value_or_nil("minor"));
    if ((int64_t)p_info.value_or_nil("patch") != 0) {
        text += "." + String(p_info.value_or_nil("patch"));
    }
    return text + "-" + String(p_info.value_or_nil("status")) + " (" + String(p_info.value_or_nil("build")) + ")";
}

Dictionary Engine::get_version_info() const {
    Dictionary info;
    info["major"] = VERSION_MAJOR;
    info["minor"] = VERSION_MINOR;
    info["patch"] = VERSION_PATCH;
    info["hex"] = VERSION_HEX;
    info["status"] = VERSION_STATUS;
    info["build"] = VERSION_BUILD;
    info["year"] = VERSION_YEAR;

    const String hash = VERSION_HASH;
    info["hash"] = hash.empty() ? String("unknown") : hash;

    info["string"] = _compose_version_string(info);
    return info;
}

Dictionary Engine::get_donor_info() const {
    Dictionary donors;
    donors["platinum_sponsors"] = names_array(platinum_sponsors);
    donors["gold_sponsors"] = names_array(gold_sponsors);
    donors["silver_sponsors"] = names_array(silver_sponsors);
    donors["bronze_sponsors"] = names_array(bronze_sponsors);
    donors["mini_sponsors"] = names_array(mini_sponsors);
    donors["gold_donors"] = names_array(gold_donors);
    donors["silver_donors"] = names_array(silver_donors);
    donors["bronze_donors"] = names_array(bronze_donors);
    return donors;
}
