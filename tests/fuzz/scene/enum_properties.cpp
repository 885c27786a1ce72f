// Sets fuzz-chosen integers on the enumerated properties of the scene's resource and node classes,
// through set() or through a text resource or scene that holds them. The input picks the class,
// then any number of (property, value) pairs. Whatever the numbers, the setters must refuse them or
// keep them without undefined behaviour, every property of the object must still read, and the
// object must be freed cleanly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

struct Target {
    StringName type;
    bool node = false;
    std::vector<StringName> properties; // integer properties with an enumeration or flag hint
};
std::vector<Target> targets;

// Runs before the engine's tear-down, registered earlier: the names go while StringName lives.
void tear_down() { targets.clear(); }

bool is_enumerated(const PropertyInfo &p_info) {
    return p_info.type == Variant::INT &&
           (p_info.hint == PROPERTY_HINT_ENUM || p_info.hint == PROPERTY_HINT_FLAGS ||
            (p_info.usage & PROPERTY_USAGE_CLASS_IS_ENUM));
}

// Holds a Reference for the scope (so it is freed at the end); nothing for a plain object.
Ref<Reference> held(Object *p_object) {
    Reference *reference = Object::cast_to<Reference>(p_object);
    return reference ? Ref<Reference>(reference) : Ref<Reference>();
}

void free_object(Object *p_object) {
    if (p_object && !Object::cast_to<Reference>(p_object)) {
        memdelete(p_object);
    }
}

// The instanceable resources and nodes with enumerated properties, from the property list of an
// instance (which holds the ones an object lists itself too).
void collect_targets() {
    List<StringName> classes;
    ClassDB::get_class_list(&classes);
    for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
        const StringName type = E->get();
        const bool node = ClassDB::is_parent_class(type, "Node");
        if (!ClassDB::can_instance(type) || (!node && !ClassDB::is_parent_class(type, "Resource"))) {
            continue;
        }
        Object *object = ClassDB::instance(type);
        if (!object) {
            continue;
        }
        const Ref<Reference> hold = held(object);
        Target target;
        target.type = type;
        target.node = node;
        List<PropertyInfo> list;
        object->get_property_list(&list);
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (is_enumerated(E->get()) && (E->get().usage & PROPERTY_USAGE_STORAGE)) {
                target.properties.push_back(E->get().name);
            }
        }
        free_object(object);
        if (!target.properties.empty()) {
            targets.push_back(target);
        }
    }
}

bool set_up() {
    fuzz_set_up_scene();
    atexit(tear_down);
    collect_targets();
    return true;
}

// Every property the object lists reads, whatever was set.
void read_all(Object *p_object) {
    List<PropertyInfo> list;
    p_object->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        (void)p_object->get(E->get().name);
    }
}

String quoted(const String &p_text) {
    return "\"" + p_text.c_escape() + "\"";
}

struct Assignment {
    StringName property;
    int64_t value;
};

void through_set(const Target &p_target, const std::vector<Assignment> &p_assignments) {
    Object *object = ClassDB::instance(p_target.type);
    if (!object) {
        return;
    }
    const Ref<Reference> hold = held(object);
    for (const Assignment &a : p_assignments) {
        object->set(a.property, a.value);
    }
    read_all(object);
    free_object(object);
}

void through_file(const Target &p_target, const std::vector<Assignment> &p_assignments) {
    String text;
    if (p_target.node) {
        text = "[vx_scene format=2]\n\n[node name=\"N\" type=" + quoted(p_target.type) + "]\n";
    } else {
        text = "[vx_resource type=" + quoted(p_target.type) + " format=2]\n\n[resource]\n";
    }
    for (const Assignment &a : p_assignments) {
        text += quoted(a.property) + " = " + itos(a.value) + "\n";
    }
    const CharString utf8 = text.utf8();
    const String path = p_target.node ? "res://fuzz.tscn" : "res://fuzz.tres";
    MemoryFileSystem fs;
    fs.add(path.utf8().get_data(), Bytes(utf8.get_data(), utf8.get_data() + utf8.length()));
    Ref<Resource> loaded = ResourceFormatLoaderText::singleton->load(path, path);
    if (loaded.is_null()) {
        return;
    }
    if (p_target.node) {
        Ref<PackedScene> scene = loaded;
        Node *instance = scene.is_valid() ? scene->instance() : nullptr;
        if (instance) {
            read_all(instance);
            memdelete(instance);
        }
    } else {
        read_all(loaded.ptr());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (targets.empty() || p_size < 3 || p_size > 4096) {
        return 0;
    }
    // Byte 0: bit 0 picks the file over set(), bit 1 64-bit values over 32-bit ones (numbers
    // beyond 32 bits must not turn into the value their low bits make); bytes 1-2 the class; then
    // pairs of a property byte and a value.
    const bool file = p_data[0] & 1;
    const bool wide = p_data[0] & 2;
    const Target &target = targets[(size_t(p_data[1]) << 8 | p_data[2]) % targets.size()];
    std::vector<Assignment> assignments;
    size_t at = 3;
    const size_t step = wide ? 9 : 5;
    while (at + step <= p_size && assignments.size() < 64) {
        const StringName &property = target.properties[p_data[at] % target.properties.size()];
        int64_t value = 0;
        if (wide) {
            uint64_t bits = 0;
            memcpy(&bits, p_data + at + 1, 8);
            value = int64_t(bits);
        } else {
            int32_t bits = 0;
            memcpy(&bits, p_data + at + 1, 4);
            value = bits;
        }
        assignments.push_back({property, value});
        at += step;
    }
    if (file) {
        through_file(target, assignments);
    } else {
        through_set(target, assignments);
    }
    return 0;
}
