// Sets values at the edges of their type on the real, Vector2, Rect2, Color and integer properties
// of every instanceable node and resource class: NaN, the infinities and ±1e30 on the reals (one
// component or all), the ends of the 32-bit range and 2^63 - 1 on the integers, with a few plain
// values among them. Through set() (a node then runs a few frames in a tree) or through a text
// scene or resource that holds them. Whatever the values, setters must refuse them or keep them
// without undefined behaviour or a loop that does not end, every property must still read, and the
// object must be freed cleanly.
//
// Input: byte 0 picks the path (bit 0: the file, else set()); bytes 1-2 the class; then triples of
// a property byte, a value byte and a component byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/object/class_db.h"
#include "core/variant/variant_parser.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"
#include "tests/fuzz/scene/scene_tree_fuzz.h"

namespace {

struct Target {
    StringName type;
    bool node = false;
    std::vector<PropertyInfo> properties;
};
std::vector<Target> targets;

// Runs before the engine's tear-down, registered earlier: the names go while StringName lives.
void tear_down() {
    targets.clear();
}

bool is_swept_type(Variant::Type p_type) {
    return p_type == Variant::REAL || p_type == Variant::VECTOR2 || p_type == Variant::RECT2 ||
           p_type == Variant::COLOR || p_type == Variant::INT;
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

// The instanceable nodes and resources, with their swept properties from the property list of an
// instance (which holds the ones an object lists itself too). Groups and categories are no values.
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
        Target target;
        {
            const Ref<Reference> hold = held(object);
            target.type = type;
            target.node = node;
            List<PropertyInfo> list;
            object->get_property_list(&list);
            for (const List<PropertyInfo>::Element *P = list.front(); P; P = P->next()) {
                const PropertyInfo &info = P->get();
                if (is_swept_type(info.type) && !(info.usage & (PROPERTY_USAGE_GROUP | PROPERTY_USAGE_CATEGORY))) {
                    target.properties.push_back(info);
                }
            }
            free_object(object);
        }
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

double real_value(uint8_t p_pick) {
    static const double values[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        1e30,
        -1e30,
        0,
        1,
        -1,
        100,
    };
    return values[p_pick % (sizeof(values) / sizeof(values[0]))];
}

int64_t int_value(uint8_t p_pick) {
    static const int64_t values[] = {
        std::numeric_limits<int32_t>::max(),
        std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int64_t>::max(),
        0,
        1,
        -1,
        100,
    };
    return values[p_pick % (sizeof(values) / sizeof(values[0]))];
}

// The value for one property: the picked real on the components the mask picks (all of them when
// the mask picks none), 1 on the others.
Variant value_for(Variant::Type p_type, uint8_t p_pick, uint8_t p_components) {
    const real_t v = real_t(real_value(p_pick));
    auto component = [&](int p_index) { return (p_components & (1 << p_index)) || !(p_components & 0xF) ? v : 1; };
    switch (p_type) {
    case Variant::INT:
        return int_value(p_pick);
    case Variant::REAL:
        return real_value(p_pick);
    case Variant::VECTOR2:
        return Vector2(component(0), component(1));
    case Variant::RECT2:
        return Rect2(component(0), component(1), component(2), component(3));
    case Variant::COLOR:
        return Color(component(0), component(1), component(2), component(3));
    default:
        return Variant();
    }
}

struct Assignment {
    StringName property;
    Variant value;
};

// Every property the object lists reads, whatever was set.
void read_all(Object *p_object) {
    List<PropertyInfo> list;
    p_object->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        (void)p_object->get(E->get().name);
    }
}

void run_frames(SceneTree *p_tree) {
    for (int frame = 0; frame < 3; frame++) {
        (void)p_tree->iteration(1.0f / 60);
        p_tree->iteration_end();
        (void)p_tree->idle(1.0f / 60);
        MessageQueue::get_singleton()->flush();
    }
}

void run_node(Node *p_node) {
    const FuzzSceneTree run;
    const ObjectID id = p_node->get_instance_id();
    fuzz_run_in_tree(run.tree, p_node, [&]() {
        run_frames(run.tree);
        if (Object *still = ObjectDB::get_instance(id)) {
            read_all(still);
        }
    });
}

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
    if (p_target.node) {
        run_node(Object::cast_to<Node>(object)); // frees it
        return;
    }
    free_object(object);
}

String quoted(const String &p_text) {
    return "\"" + p_text.c_escape() + "\"";
}

void through_file(const Target &p_target, const std::vector<Assignment> &p_assignments) {
    String text;
    if (p_target.node) {
        text = "[vx_scene format=2]\n\n[node name=\"N\" type=" + quoted(p_target.type) + "]\n";
    } else {
        text = "[vx_resource type=" + quoted(p_target.type) + " format=2]\n\n[resource]\n";
    }
    for (const Assignment &a : p_assignments) {
        String value;
        if (VariantWriter::write_to_string(a.value, value) != OK) {
            continue;
        }
        text += quoted(a.property) + " = " + value + "\n";
    }
    const CharString utf8 = text.utf8();
    const FuzzTextFile file(p_target.node ? "res://fuzz.tscn" : "res://fuzz.tres",
                            Bytes(utf8.get_data(), utf8.get_data() + utf8.length()));
    if (file.loaded.is_null()) {
        return;
    }
    if (!p_target.node) {
        read_all(file.loaded.ptr());
        return;
    }
    const Ref<PackedScene> scene = file.loaded;
    Node *instance = scene.is_valid() && scene->can_instance() ? scene->instance() : nullptr;
    if (instance) {
        run_node(instance);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (targets.empty() || p_size < 3 || p_size > 4096) {
        return 0;
    }
    const bool file = p_data[0] & 1;
    const Target &target = targets[(size_t(p_data[1]) << 8 | p_data[2]) % targets.size()];
    std::vector<Assignment> assignments;
    for (size_t at = 3; at + 3 <= p_size && assignments.size() < 32; at += 3) {
        const PropertyInfo &info = target.properties[p_data[at] % target.properties.size()];
        assignments.push_back({info.name, value_for(info.type, p_data[at + 1], p_data[at + 2])});
    }
    if (file) {
        through_file(target, assignments);
    } else {
        through_set(target, assignments);
    }
    return 0;
}
