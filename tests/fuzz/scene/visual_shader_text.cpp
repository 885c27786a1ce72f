// Loads arbitrary text through the text resource loader as a VisualShader (.tres), generates its
// code, then edits it the way an editor or a script would and generates again: ports of group and
// expression nodes added, removed, retyped and renamed; connections made (checked and forced),
// broken and whole nodes removed; node settings and port defaults set to odd values (out-of-range
// enumerations, NaN, strings with separators, wrong types). Whatever the stored graph (cycles,
// ports past a node's count, unknown node ids, uniform references to nothing), nothing may crash,
// hang or read freed memory. The first 8 bytes steer the edits; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "core/math/math_funcs.h"
#include "scene/resources/visual_shader.h"
#include "scene/resources/visual_shader_nodes.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

constexpr size_t STEER = 8;

// Cycles through the steering bytes, each read mixed with a counter so that repeated reads differ.
struct Steer {
    const uint8_t *bytes;
    unsigned at = 0;
    uint8_t next() {
        const uint8_t b = uint8_t(bytes[at % STEER] + at * 37);
        at++;
        return b;
    }
    int small() { return int(next() % 9) - 2; } // -2 .. 6: ports and ids around the valid range
};

Variant odd_value(Steer &p_steer) {
    switch (p_steer.next() % 14) {
        case 0: return -1;
        case 1: return 1 << 30;
        case 2: return int64_t(-2147483648LL);
        case 3: return Math_NAN;
        case 4: return -1e30;
        case 5: return "";
        case 6: return "0,1,a;1,9,b;,;x";
        case 7: return "x;y,";
        case 8: return Vector2(Math_INF, -1);
        case 9: return Vector3(1, Math_NAN, 3);
        case 10: return Variant();
        case 11: return true;
        case 12: return Transform();
        default: return p_steer.small();
    }
}

void edit_group(VisualShaderNodeGroupBase *p_group, Steer &p_steer) {
    static const char *names[] = {"a", "b", "in1", "", "1x", "a,b", "c;d", "out"};
    p_group->add_input_port(p_steer.small(), p_steer.small(), names[p_steer.next() % 8]);
    p_group->add_output_port(p_steer.small(), p_steer.small(), names[p_steer.next() % 8]);
    p_group->set_input_port_type(p_steer.small(), p_steer.small());
    p_group->set_output_port_type(p_steer.small(), p_steer.small());
    p_group->set_input_port_name(p_steer.small(), names[p_steer.next() % 8]);
    p_group->set_output_port_name(p_steer.small(), names[p_steer.next() % 8]);
    if (p_steer.next() & 1) {
        p_group->remove_input_port(p_steer.small());
    }
    if (p_steer.next() & 1) {
        p_group->remove_output_port(p_steer.small());
    }
    if (p_steer.next() % 8 == 0) {
        p_group->set_inputs(odd_value(p_steer));
    }
}

void edit_node(VisualShaderNode *p_node, Steer &p_steer) {
    if (VisualShaderNodeGroupBase *group = Object::cast_to<VisualShaderNodeGroupBase>(p_node)) {
        edit_group(group, p_steer);
    }
    List<PropertyInfo> props;
    p_node->get_property_list(&props);
    int count = 0;
    for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
        count += (E->get().usage & PROPERTY_USAGE_STORAGE) ? 1 : 0;
    }
    if (count > 0) {
        int pick = p_steer.next() % count;
        for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
            if (!(E->get().usage & PROPERTY_USAGE_STORAGE) || pick-- > 0) {
                continue;
            }
            // Resource-typed settings get a value of the wrong class or none, never a made object.
            p_node->set(E->get().name, odd_value(p_steer));
            break;
        }
    }
    p_node->set_input_port_default_value(p_steer.small(), odd_value(p_steer));
    p_node->set_output_port_for_preview(p_steer.small());
}

void edit_graph(VisualShader *p_shader, VisualShader::Type p_type, Steer &p_steer) {
    const Vector<int> ids = p_shader->get_node_list(p_type);
    if (ids.empty()) {
        return;
    }
    for (int i = 0; i < ids.size() && i < 16; i++) {
        Ref<VisualShaderNode> node = p_shader->get_node(p_type, ids[i]);
        if (node.is_valid() && (p_steer.next() & 3)) {
            edit_node(node.ptr(), p_steer);
        }
    }
    auto any_id = [&]() { return (p_steer.next() & 7) == 0 ? p_steer.small() : ids[p_steer.next() % ids.size()]; };
    for (int i = 0; i < 4; i++) {
        const int from = any_id(), from_port = p_steer.small(), to = any_id(), to_port = p_steer.small();
        switch (p_steer.next() % 4) {
            case 0: (void)p_shader->connect_nodes(p_type, from, from_port, to, to_port); break;
            case 1: p_shader->connect_nodes_forced(p_type, from, from_port, to, to_port); break;
            case 2: p_shader->disconnect_nodes(p_type, from, from_port, to, to_port); break;
            default: {
                List<VisualShader::Connection> conns;
                p_shader->get_node_connections(p_type, &conns);
                if (!conns.empty()) {
                    const VisualShader::Connection &c = conns.front()->get();
                    p_shader->disconnect_nodes(p_type, c.from_node, c.from_port, c.to_node, c.to_port);
                }
            }
        }
    }
    if (p_steer.next() % 4 == 0) {
        p_shader->remove_node(p_type, any_id());
    }
    if (p_steer.next() % 4 == 0) {
        Ref<VisualShaderNodeExpression> expr;
        expr.instance();
        expr->set_inputs("0,0,a;1,1,b;");
        expr->set_outputs("0,1,out;");
        expr->set_expression("out = vec3(a) + b;");
        p_shader->add_node(p_type, expr, Vector2(), p_shader->get_valid_node_id(p_type));
    }
}

// What a save would read back: every listed property of the shader.
void read_all(VisualShader *p_shader) {
    List<PropertyInfo> props;
    p_shader->get_property_list(&props);
    for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
        (void)p_shader->get(E->get().name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size < STEER || p_size > (1 << 16)) {
        return 0;
    }
    Steer steer{p_data};
    {
        MemoryFileSystem fs;
        const String path = "res://fuzz.tres";
        fs.add(path.utf8().get_data(), Bytes(p_data + STEER, p_data + p_size));
        const Ref<VisualShader> shader = fuzz_load_text(path);
        if (shader.is_valid()) {
            (void)shader->get_code();
            read_all(shader.ptr());
            for (int t = 0; t < VisualShader::TYPE_MAX; t++) {
                edit_graph(shader.ptr(), VisualShader::Type(t), steer);
            }
            (void)shader->get_code();
            if (steer.next() & 1) {
                shader->set_mode(Shader::Mode(steer.next() % 4));
            }
            MessageQueue::get_singleton()->flush();
            (void)shader->get_code();
            read_all(shader.ptr());
        }
    }
    MessageQueue::get_singleton()->flush();
    VisualShaderNodeUniformRef::clear_uniforms(); // no input depends on another's uniforms
    return 0;
}
