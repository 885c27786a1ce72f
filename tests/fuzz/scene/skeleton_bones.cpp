// Builds a text scene of a Skeleton from the input: bones named, parented (cycles, self-parents,
// negative and huge indices), with rests and poses of any numbers (NaN, infinities, huge values),
// enabled flags, bound children, and bone attachments and physical bones below the skeleton, some
// naming bones that do not exist. The scene loads and instances; the instance enters a running
// tree, updates its poses, localizes and unparents rests, makes a skin from its rests, starts and
// stops its physical-bone simulation and leaves. Whatever the bone graph, every walk must end and
// nothing may read past the bones or touch a freed node.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scene/3d/bone_attachment.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

// Numbers as the text format writes them, the special ones included.
const char *const NUMBERS[16] = {"0", "1", "-1", "0.5", "2", "-2", "1e+20", "-1e+20",
                                 "1e-20", "nan", "inf", "inf_neg", "3.5", "-0.25", "100", "1e+38"};

class Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

public:
    Reader(const uint8_t *p_data, size_t p_size) : data(p_data), size(p_size) {}
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int32_t int32() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; i++) {
            bits = bits << 8 | byte();
        }
        return int32_t(bits);
    }
};

String bone_index(Reader &p_in, int p_count) {
    const uint8_t pick = p_in.byte();
    if (pick < 224) {
        return itos(pick % (p_count + 2)); // the bones, the next one and one past it
    }
    const char *const huge[] = {"-1", "2147483647", "-2147483648", "99999999999", "4294967296", "1e9", "x", ""};
    return huge[pick % 8];
}

String transform(Reader &p_in) {
    String text = "Transform( ";
    for (int i = 0; i < 12; i++) {
        const uint8_t pick = p_in.byte();
        // Mostly the identity, so that chains stay readable; any number otherwise.
        const char *value = pick < 160 ? ((i % 4 == 0 && i < 12 && i / 4 < 3) ? "1" : "0") : NUMBERS[pick % 16];
        text += String(i ? ", " : "") + value;
    }
    return text + " )";
}

String bone_name(Reader &p_in) {
    const uint8_t pick = p_in.byte();
    switch (pick % 6) {
        case 0:
            return "";
        case 1:
            return "a/b";
        case 2:
            return "a:b";
        default:
            return "b" + itos(pick % 12);
    }
}

void run(Node *p_node, SceneTree *p_tree) {
    Skeleton *skeleton = Object::cast_to<Skeleton>(p_node);
    if (!skeleton) {
        return;
    }
    p_tree->get_root()->add_child(skeleton);
    const int count = skeleton->get_bone_count();
    for (int i = 0; i < count; i++) {
        (void)skeleton->get_bone_global_pose(i);
        (void)skeleton->get_physical_bone_parent(i);
    }
    Array names;
    for (int i = 0; i < count; i += 2) {
        (void)names.push_back(skeleton->get_bone_name(i));
    }
    skeleton->physical_bones_start_simulation(names);
    Ref<SkinReference> skin = skeleton->register_skin(Ref<Skin>());
    p_tree->iteration(1.0f / 60);
    fuzz_scene::physics_server->step(1.0f / 60);
    p_tree->iteration_end();
    fuzz_scene::physics_server->flush_queries();
    skeleton->physical_bones_stop_simulation();
    if (count > 0) {
        skeleton->unparent_bone_and_rest(count - 1);
    }
    skeleton->localize_rests();
    for (int i = 0; i < count; i++) {
        (void)skeleton->get_bone_global_pose_no_override(i);
    }
    List<PropertyInfo> list;
    skeleton->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        (void)skeleton->get(E->get().name);
    }
    p_tree->get_root()->remove_child(skeleton);
    skin.unref();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size < 1 || p_size > 4096) {
        return 0;
    }
    Reader in(p_data, p_size);
    const int count = in.byte() % 24;
    String scene = "[vx_scene format=2]\n\n[node name=\"Skeleton\" type=\"Skeleton\"]\n";
    String children;
    for (int i = 0; i < count; i++) {
        scene += "bones/" + itos(i) + "/name = \"b" + itos(i) + "\"\n";
    }
    int child = 0;
    while (in.more() && child < 64) {
        const uint8_t op = in.byte();
        const String prefix = "bones/" + bone_index(in, count) + "/";
        switch (op % 9) {
            case 0:
                scene += prefix + "name = \"" + bone_name(in) + "\"\n";
                break;
            case 1:
                scene += prefix + "parent = " + itos(in.byte() < 128 ? int(in.byte() % (count + 2)) - 1 : in.int32()) +
                         "\n";
                break;
            case 2:
                scene += prefix + "rest = " + transform(in) + "\n";
                break;
            case 3:
                scene += prefix + "pose = " + transform(in) + "\n";
                break;
            case 4:
                scene += prefix + "enabled = " + String(in.byte() & 1 ? "true" : "false") + "\n";
                break;
            case 5:
                scene += prefix + "bound_children = [ NodePath(\"C" + itos(in.byte() % 8) + "\"), NodePath(\"\") ]\n";
                break;
            case 6:
                scene += prefix + "name = " + NUMBERS[in.byte() % 16] + "\n"; // a value of another type
                break;
            case 7:
            case 8: {
                const char *type = op % 9 == 7 ? "BoneAttachment" : "PhysicalBone";
                children += "\n[node name=\"C" + itos(child) + "\" type=\"" + type + "\" parent=\".\"]\n";
                children += "bone_name = \"" + bone_name(in) + "\"\n";
                if (op % 9 == 8) {
                    children += "joint_type = " + itos(in.byte() % 7) + "\n";
                }
                child++;
            } break;
        }
    }
    const CharString utf8 = (scene + children).utf8();
    MemoryFileSystem fs;
    fs.add("res://fuzz.tscn", Bytes(utf8.get_data(), utf8.get_data() + utf8.length()));
    Ref<PackedScene> packed = ResourceFormatLoaderText::singleton->load("res://fuzz.tscn", "res://fuzz.tscn");
    if (packed.is_null() || !packed->can_instance()) {
        return 0;
    }
    Node *node = packed->instance();
    if (!node) {
        return 0;
    }
    SceneTree *tree = memnew(SceneTree);
    tree->init();
    run(node, tree);
    memdelete(node);
    tree->finish();
    memdelete(tree);
    MessageQueue::get_singleton()->flush();
    return 0;
}
