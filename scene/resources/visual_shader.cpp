/*
 * Builds one shader's source text from three node graphs (vertex, fragment and light), and stores
 * those graphs as dynamic properties. An edit marks the shader dirty and defers a regeneration.
 * _update_shader then walks each graph from its output node through Writer::write_node, sources
 * first, and passes the joined text to set_code. Nodes supply the text through their generate
 * methods, using variable names the writer hands them. The graph keeps the connection list and the
 * nodes keep marks of their connected ports, so both change together in _add_connection and
 * _erase_connection. Uniform references take their type from a process-wide registry.
 */
#include "scene/resources/visual_shader.h"

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/string/core_string_names.h"
#include "core/object/script_language.h"
#include "core/variant/visit_guard.h"
#include "scene/resources/texture.h"

namespace {

// A family of render modes from which one member is chosen. The name is the prefix the members
// share, so cull covers cull_back, cull_front and cull_disabled. It is also the key in modes and
// the last part of the property path, as in modes/cull.
struct RenderModeEnum {
    Shader::Mode mode;
    const char *name;
};

// Read in this order by the property list and the generator.
const RenderModeEnum render_mode_enums[] = {
    {Shader::MODE_SPATIAL, "blend"},   {Shader::MODE_SPATIAL, "depth_draw"}, {Shader::MODE_SPATIAL, "cull"},
    {Shader::MODE_SPATIAL, "diffuse"}, {Shader::MODE_SPATIAL, "specular"},   {Shader::MODE_SPATIAL, "async"},
    {Shader::MODE_CANVAS_ITEM, "blend"},
};

Vector<String> make_modes(std::initializer_list<const char *> p_names) {
    Vector<String> out;
    for (const char *name : p_names) {
        out.push_back(name);
    }
    return out;
}

// Prints a number as a shader literal with five decimals: 2 becomes 2.00000, which GLSL reads as a
// float where a bare 2 would be an int. Infinity and NaN have no such literal, which is why the
// default value setters refuse them.
String format5(double p_value) {
    return vformat("%.5f", p_value);
}

// The inverse of get_type_name for the second part of a nodes/ property path. An unknown name
// falls through to the vertex function instead of being reported.
VisualShader::Type type_from_name(const String &p_name) {
    if (p_name == "fragment") {
        return VisualShader::TYPE_FRAGMENT;
    }
    if (p_name == "light") {
        return VisualShader::TYPE_LIGHT;
    }
    return VisualShader::TYPE_VERTEX;
}

} // namespace

// The names serve twice: as the function names in the generated source and as path parts of the
// stored properties, which type_from_name reads back. Renaming one would change both. The index is
// not checked here, so p_type must be below TYPE_MAX.
const char *VisualShader::get_type_name(Type p_type) {
    static const char *names[TYPE_MAX] = {"vertex", "fragment", "light"};
    return names[p_type];
}

// The order within a prefix is part of the stored form, because a saved choice is an index among
// the members sharing that prefix. With depth_draw set to 2 the third member, depth_draw_never, is
// meant; putting a new member before it would give saved shaders another mode. The lists are built
// at the first call, and the returned reference stays valid until exit.
const Vector<String> &VisualShader::get_render_modes(Shader::Mode p_mode) {
    static const Vector<String> spatial = make_modes(
        {"blend_mix",         "blend_add",          "blend_sub",
         "blend_mul",         "depth_draw_opaque",  "depth_draw_always",
         "depth_draw_never",  "depth_draw_alpha_prepass", "depth_test_disable",
         "cull_back",         "cull_front",         "cull_disabled",
         "unshaded",          "diffuse_lambert",    "diffuse_lambert_wrap",
         "diffuse_oren_nayar", "diffuse_burley",    "diffuse_toon",
         "specular_schlick_ggx", "specular_blinn",  "specular_phong",
         "specular_toon",     "specular_disabled",  "skip_vertex_transform",
         "world_vertex_coords", "ensure_correct_normals", "shadows_disabled",
         "ambient_light_disabled", "shadow_to_opacity", "vertex_lighting",
         "async_visible",     "async_hidden"});
    static const Vector<String> canvas_item =
        make_modes({"skip_vertex_transform", "blend_mix", "blend_add", "blend_sub", "blend_mul", "blend_premul_alpha",
                    "blend_disabled", "unshaded", "light_only"});
    static const Vector<String> particles = make_modes({"disable_force", "disable_velocity", "keep_data"});
    static const Vector<String> none;
    switch (p_mode) {
        case MODE_SPATIAL:
            return spatial;
        case MODE_CANVAS_ITEM:
            return canvas_item;
        case MODE_PARTICLES:
            return particles;
        default:
            return none;
    }
}

// Folds the port types into groups that can be converted into one another. Scalar, vector and
// boolean (0, 1, 2) all give 0, transform (3) gives 1 and sampler (4) gives 2. A vector therefore
// connects to a boolean, while a transform or a sampler connects only to its own type.
bool VisualShader::is_port_types_compatible(int p_a, int p_b) {
    return MAX(0, p_a - 2) == MAX(0, p_b - 2);
}

VisualShader::VisualShader() {
    // Each function gets its output node here, written straight into the map. The rest of the code
    // relies on it: generation starts at this node, and set_mode uses it without a null check.
    for (int i = 0; i < TYPE_MAX; i++) {
        Ref<VisualShaderNodeOutput> output;
        output.instance();
        output->set_shader_type(Type(i));
        output->set_shader_mode(shader_mode);
        graph[i].nodes[NODE_ID_OUTPUT].node = output;
        graph[i].nodes[NODE_ID_OUTPUT].position = Vector2(400, 150);
    }
    dirty = true; // the first get_code generates at once
}

// -- Graph ------------------------------------------------------------------------------------------

void VisualShader::add_node(Type p_type, const Ref<VisualShaderNode> &p_node, const Vector2 &p_position, int p_id) {
    // Ids below 2 are not open to callers, and the constructor places the output nodes without
    // coming through here. The checks all run before the first change, so a refused node keeps its
    // name and gains no signal connections.
    ERR_FAIL_COND(p_node.is_null());
    ERR_FAIL_COND(p_id < 2);
    ERR_FAIL_INDEX(p_type, TYPE_MAX);
    Graph *g = &graph[p_type];
    ERR_FAIL_COND(g->nodes.has(p_id));
    // A node object carries the state of one graph entry: its connected port marks and, for an
    // input, the function and id bound to its signal. A second entry would mix the two, so the set
    // covers all three graphs at once.
    ERR_FAIL_COND_MSG(held_nodes.has(p_node.ptr()),
                      "The node is already in this visual shader; one node object takes one graph entry.");

    Ref<VisualShaderNodeUniform> uniform = p_node;
    if (uniform.is_valid()) {
        // The name is made valid and unique while the node is still outside the graph. The node
        // may thus come back with another name than it had, for example tint2 when tint is taken.
        uniform->set_uniform_name(validate_uniform_name(uniform->get_uniform_name(), uniform));
    }
    Ref<VisualShaderNodeInput> input = p_node;
    if (input.is_valid()) {
        // The function and mode select the rows of the input's built-in table, so they must be set
        // before its type or real name is asked for. The bound function and id tell
        // _input_type_changed whose connections to drop.
        input->set_shader_type(p_type);
        input->set_shader_mode(shader_mode);
        Vector<Variant> binds;
        binds.push_back(int(p_type));
        binds.push_back(p_id);
        (void)input->connect("input_type_changed", this, "_input_type_changed", binds);
    }
    (void)p_node->connect(CoreStringNames::get_singleton()->changed, this, "_queue_update");
    // A custom node's ports come from its script. They have to be read before connections are
    // made, since connecting checks port indices against the counts found here.
    Ref<VisualShaderNodeCustom> custom = p_node;
    if (custom.is_valid()) {
        custom->update_ports(); // reports a node without a script, which is added all the same
    }

    Node n;
    n.node = p_node;
    n.position = p_position;
    g->nodes[p_id] = n;
    held_nodes.insert(p_node.ptr());
    _track_uniforms(p_node);
    _queue_update();
}

// Keeps uniform references in step with the uniforms they name, whichever of the two is added
// first. A reference looks its name up again; a uniform records its name and type, then corrects
// the references already in the graphs.
void VisualShader::_track_uniforms(const Ref<VisualShaderNode> &p_node) {
    Ref<VisualShaderNodeUniformRef> ref = p_node;
    if (ref.is_valid()) {
        // Its name may have been set before the uniform it names was known (a file sets the
        // node's properties before the graph adds it): resolve it again.
        ref->set_uniform_name(ref->get_uniform_name());
        return;
    }
    const VisualShaderNodeUniform *uniform = Object::cast_to<VisualShaderNodeUniform>(p_node.ptr());
    VisualShaderNodeUniformRef::UniformType type;
    // Node classes outside the six known uniform kinds are not recorded, so a reference to one
    // keeps the scalar type.
    if (!uniform || !VisualShaderNodeUniformRef::uniform_type_of(uniform, &type)) {
        return;
    }
    const String name = uniform->get_uniform_name();
    VisualShaderNodeUniformRef::add_uniform(name, type);
    // A reference may sit in another function than its uniform, so the three graphs are all
    // searched. Those whose type already agrees are left alone, which spares them a changed
    // signal. Example: a reference loaded before its vec3 uniform was given the scalar type, and
    // becomes a vector here.
    for (int i = 0; i < TYPE_MAX; i++) {
        for (const Map<int, Node>::Element *E = graph[i].nodes.front(); E; E = E->next()) {
            VisualShaderNodeUniformRef *other = Object::cast_to<VisualShaderNodeUniformRef>(E->get().node.ptr());
            if (other && other->get_uniform_name() == name && other->get_uniform_type() != type) {
                other->set_uniform_name(name);
            }
        }
    }
}

// A bad function or an unknown id is reported and answered with a null Ref, so callers test the
// result before using it.
Ref<VisualShaderNode> VisualShader::get_node(Type p_type, int p_id) const {
    ERR_FAIL_INDEX_V(p_type, TYPE_MAX, Ref<VisualShaderNode>());
    const Graph *g = &graph[p_type];
    ERR_FAIL_COND_V(!g->nodes.has(p_id), Ref<VisualShaderNode>());
    return g->nodes[p_id].node;
}

void VisualShader::set_node_position(Type p_type, int p_id, const Vector2 &p_position) {
    ERR_FAIL_INDEX(p_type, TYPE_MAX);
    Graph *g = &graph[p_type];
    ERR_FAIL_COND(!g->nodes.has(p_id));
    g->nodes[p_id].position = p_position;
}

Vector2 VisualShader::get_node_position(Type p_type, int p_id) const {
    ERR_FAIL_INDEX_V(p_type, TYPE_MAX, Vector2());
    const Graph *g = &graph[p_type];
    ERR_FAIL_COND_V(!g->nodes.has(p_id), Vector2());
    return g->nodes[p_id].position;
}

// The map is ordered by key, so the ids come out ascending, the output node's included.
Vector<int> VisualShader::get_node_list(Type p_type) const {
    ERR_FAIL_INDEX_V(p_type, TYPE_MAX, Vector<int>());
    Vector<int> ids;
    for (const Map<int, Node>::Element *E = graph[p_type].nodes.front(); E; E = E->next()) {
        ids.push_back(E->key());
    }
    return ids;
}

// Proposes one above the largest id and does not fill gaps: with nodes 2 and 5 it answers 6.
// Nothing is reserved, so two calls without an add_node between them give the same id.
int VisualShader::get_valid_node_id(Type p_type) const {
    ERR_FAIL_INDEX_V(p_type, TYPE_MAX, NODE_ID_INVALID);
    const Graph *g = &graph[p_type];
    if (!g->nodes.size()) {
        return 2;
    }
    // A stored graph may hold the largest id there is; no id lies above it.
    const int last = g->nodes.back()->key();
    ERR_FAIL_COND_V(last == INT32_MAX, NODE_ID_INVALID);
    // The lower bound matters for a graph that holds just its output node, whose successor could
    // lie in the range add_node refuses.
    return MAX(2, last + 1);
}

// The one place that removes a connection, so that the list and the port marks of both ends stay
// in step. It queues no update; that is left to the callers.
void VisualShader::_erase_connection(Graph *p_graph, List<Connection>::Element *p_connection) {
    // Copied, not referenced: the erase below frees the list element that holds it.
    const Connection c = p_connection->get();
    p_graph->connections.erase(p_connection);
    // Either end may be missing, because remove_node takes the node out of the map before it drops
    // the connections. A missing end has no marks left to correct.
    Map<int, Node>::Element *from = p_graph->nodes.find(c.from_node);
    if (from) {
        from->get().node->set_output_port_connected(c.from_port, false);
    }
    Map<int, Node>::Element *to = p_graph->nodes.find(c.to_node);
    if (to) {
        to->get().node->set_input_port_connected(c.to_port, false);
    }
}

// Adds without checking. Both nodes must exist, since they are dereferenced at once, and the port
// indices must have been tested by the caller.
void VisualShader::_add_connection(Graph *p_graph, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
    Connection c;
    c.from_node = p_from_node;
    c.from_port = p_from_port;
    c.to_node = p_to_node;
    c.to_port = p_to_port;
    p_graph->connections.push_back(c);
    p_graph->nodes[p_from_node].node->set_output_port_connected(p_from_port, true);
    p_graph->nodes[p_to_node].node->set_input_port_connected(p_to_port, true);
    _queue_update();
}

// Undoes what add_node set up: the signal connections, the entry in held_nodes and the graph
// entry, then the connections touching the node. Once this is done the same object can be added
// again, here or under another id.
void VisualShader::remove_node(Type p_type, int p_id) {
    ERR_FAIL_INDEX(p_type, TYPE_MAX);
    ERR_FAIL_COND(p_id < 2);
    Graph *g = &graph[p_type];
    ERR_FAIL_COND(!g->nodes.has(p_id));

    // This Ref keeps the node alive after its map entry is erased, so the signals can be taken off
    // and its pointer used as a key.
    Ref<VisualShaderNode> node = g->nodes[p_id].node;
    Ref<VisualShaderNodeInput> input = node;
    if (input.is_valid() && input->is_connected("input_type_changed", this, "_input_type_changed")) {
        input->disconnect("input_type_changed", this, "_input_type_changed");
    }
    if (node->is_connected(CoreStringNames::get_singleton()->changed, this, "_queue_update")) {
        node->disconnect(CoreStringNames::get_singleton()->changed, this, "_queue_update");
    }
    held_nodes.erase(node.ptr());
    g->nodes.erase(p_id);

    // The removed node is gone from the map, so only the other end's bookkeeping is undone.
    for (List<Connection>::Element *E = g->connections.front(); E;) {
        // The successor is fetched first because _erase_connection frees the element. The other
        // loops that erase while walking do the same.
        List<Connection>::Element *next = E->next();
        if (E->get().from_node == p_id || E->get().to_node == p_id) {
            _erase_connection(g, E);
        }
        E = next;
    }
    _queue_update();
}

bool VisualShader::is_node_connection(Type p_type, int p_from_node, int p_from_port, int p_to_node,
                                      int p_to_port) const {
    ERR_FAIL_INDEX_V(p_type, TYPE_MAX, false);
    for (const List<Connection>::Element *E = graph[p_type].connections.front(); E; E = E->next()) {
        const Connection &c = E->get();
        if (c.from_node == p_from_node && c.from_port == p_from_port && c.to_node == p_to_node &&
            c.to_port == p_to_port) {
            return true;
        }
    }
    return false;
}

// The checked way to connect: both nodes and ports must exist, the types must be convertible, and
// the same connection must not be there already. It does not look for cycles; those are reported
// when the code is generated.
Error VisualShader::connect_nodes(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
    ERR_FAIL_INDEX_V(p_type, TYPE_MAX, ERR_CANT_CONNECT);
    Graph *g = &graph[p_type];

    // The order of the checks matters: a node must be known to exist before its port count is
    // read, and a port index must be in range before its type is asked for.
    ERR_FAIL_COND_V(!g->nodes.has(p_from_node), ERR_INVALID_PARAMETER);
    ERR_FAIL_INDEX_V(p_from_port, g->nodes[p_from_node].node->get_output_port_count(), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(!g->nodes.has(p_to_node), ERR_INVALID_PARAMETER);
    ERR_FAIL_INDEX_V(p_to_port, g->nodes[p_to_node].node->get_input_port_count(), ERR_INVALID_PARAMETER);

    const VisualShaderNode::PortType from_port_type = g->nodes[p_from_node].node->get_output_port_type(p_from_port);
    const VisualShaderNode::PortType to_port_type = g->nodes[p_to_node].node->get_input_port_type(p_to_port);
    ERR_FAIL_COND_V_MSG(!is_port_types_compatible(from_port_type, to_port_type), ERR_INVALID_PARAMETER,
                        "Incompatible port types (scalar/vec/bool) with transform.");

    // A repeated connection is an error rather than a silent success. A second entry would raise
    // the source's connection count twice for one link.
    if (is_node_connection(p_type, p_from_node, p_from_port, p_to_node, p_to_port)) {
        ERR_FAIL_V(ERR_ALREADY_EXISTS);
    }
    _add_connection(g, p_from_node, p_from_port, p_to_node, p_to_port);
    return OK;
}

// Differs from connect_nodes in two ways: port types are not compared and an existing connection
// is not looked for. _set uses it to restore a stored graph. Missing nodes and ports are still
// refused.
void VisualShader::connect_nodes_forced(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
    ERR_FAIL_INDEX(p_type, TYPE_MAX);
    Graph *g = &graph[p_type];
    ERR_FAIL_COND(!g->nodes.has(p_from_node));
    ERR_FAIL_INDEX(p_from_port, g->nodes[p_from_node].node->get_output_port_count());
    ERR_FAIL_COND(!g->nodes.has(p_to_node));
    ERR_FAIL_INDEX(p_to_port, g->nodes[p_to_node].node->get_input_port_count());
    _add_connection(g, p_from_node, p_from_port, p_to_node, p_to_port);
}

// Removes the first exact match and does nothing when there is none. The loop has to end at the
// erase, since both the element and the reference c are gone afterwards.
void VisualShader::disconnect_nodes(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port) {
    ERR_FAIL_INDEX(p_type, TYPE_MAX);
    Graph *g = &graph[p_type];
    for (List<Connection>::Element *E = g->connections.front(); E; E = E->next()) {
        const Connection &c = E->get();
        if (c.from_node == p_from_node && c.from_port == p_from_port && c.to_node == p_to_node &&
            c.to_port == p_to_port) {
            _erase_connection(g, E);
            _queue_update();
            return;
        }
    }
}

// Appends to the caller's list without clearing it, in the order the connections were made.
void VisualShader::get_node_connections(Type p_type, List<Connection> *r_connections) const {
    ERR_FAIL_INDEX(p_type, TYPE_MAX);
    for (const List<Connection>::Element *E = graph[p_type].connections.front(); E; E = E->next()) {
        r_connections->push_back(E->get());
    }
}

// The form for scripts, which cannot take a List: one dictionary for each connection, with the
// same four fields.
Array VisualShader::_get_node_connections(Type p_type) const {
    ERR_FAIL_INDEX_V(p_type, TYPE_MAX, Array());
    Array out;
    for (const List<Connection>::Element *E = graph[p_type].connections.front(); E; E = E->next()) {
        Dictionary d;
        d["from_node"] = E->get().from_node;
        d["from_port"] = E->get().from_port;
        d["to_node"] = E->get().to_node;
        d["to_port"] = E->get().to_port;
        (void)out.push_back(d);
    }
    return out;
}

// Called when an input node's built-in changes type. Its outgoing connections were checked against
// the old type, so they are dropped, whatever their target accepts. No update is queued here,
// because set_input_name has already emitted changed by then.
void VisualShader::_input_type_changed(Type p_type, int p_id) {
    ERR_FAIL_INDEX(p_type, TYPE_MAX);
    Graph *g = &graph[p_type];
    for (List<Connection>::Element *E = g->connections.front(); E;) {
        List<Connection>::Element *next = E->next();
        if (E->get().from_node == p_id) {
            _erase_connection(g, E);
        }
        E = next;
    }
}

// Switching the mode discards the chosen render modes and flags, since they belong to the old
// mode's list. When a stored shader loads, mode must therefore come before the flags and modes
// entries; _get_property_list puts it first.
void VisualShader::set_mode(Shader::Mode p_mode) {
    ERR_FAIL_INDEX_MSG(p_mode, Mode::MODE_MAX, vformat("Invalid shader mode: %d.", p_mode));
    if (shader_mode == p_mode) {
        return;
    }
    modes.clear();
    flags.clear();
    shader_mode = p_mode;
    for (int i = 0; i < TYPE_MAX; i++) {
        Graph *g = &graph[i];
        for (Map<int, Node>::Element *E = g->nodes.front(); E; E = E->next()) {
            Ref<VisualShaderNodeInput> input = E->get().node;
            if (input.is_valid()) {
                // Changing the mode on an input node emits no type signal from here, so the loop
                // below removes the connections it may have invalidated.
                input->set_shader_mode(shader_mode);
            }
        }
        Ref<VisualShaderNodeOutput> output = g->nodes[NODE_ID_OUTPUT].node;
        output->set_shader_mode(shader_mode);

        // Inputs and outputs change their ports with the mode; other links stay.
        for (List<Connection>::Element *E = g->connections.front(); E;) {
            List<Connection>::Element *next = E->next();
            const Map<int, Node>::Element *from = g->nodes.find(E->get().from_node);
            const Map<int, Node>::Element *to = g->nodes.find(E->get().to_node);
            // A connection stays when both ends exist and neither is an input or an output node. A
            // link from an add node to a multiply node stays, for instance, while the link from
            // that node to the output goes.
            bool keep = from && to;
            for (const Map<int, Node>::Element *end : {from, to}) {
                if (keep && (end->get().node->is_class("VisualShaderNodeOutput") ||
                             end->get().node->is_class("VisualShaderNodeInput"))) {
                    keep = false;
                }
            }
            if (!keep) {
                _erase_connection(g, E);
            }
            E = next;
        }
    }
    _queue_update();
}

// Turns any text into a usable identifier that no other uniform in the three graphs bears. First
// the name is cleaned, then numbered until it is free. The uniform itself is skipped in the
// comparison, so its own current name does not count as taken.
String VisualShader::validate_uniform_name(const String &p_name, const Ref<VisualShaderNodeUniform> &p_uniform) const {
    auto is_letter = [](char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    String name = p_name;
    // The first character must be a letter, so anything before the first letter goes. Spaces then
    // become underscores and other characters are dropped: "1st colour!" ends as st_colour.
    while (name.length() && !is_letter(name[0])) {
        name = name.substr(1);
    }
    if (!name.empty()) {
        String valid;
        for (int i = 0; i < name.length(); i++) {
            const char32_t c = name[i];
            if (is_letter(c) || (c >= '0' && c <= '9') || c == '_') {
                valid += c;
            } else if (c == ' ') {
                valid += '_';
            }
        }
        name = valid;
    }
    // A name without a single letter is empty by now, and the node's caption stands in for it.
    if (name.empty()) {
        name = p_uniform->get_caption();
    }

    // Numbering starts at 2 and replaces trailing digits instead of adding to them. With tint and
    // tint2 taken, tint is tried, then tint2, then tint3. A taken tint9 likewise goes on with
    // tint2.
    int attempt = 2;
    while (true) {
        bool exists = false;
        for (int i = 0; i < TYPE_MAX && !exists; i++) {
            for (const Map<int, Node>::Element *E = graph[i].nodes.front(); E; E = E->next()) {
                const VisualShaderNodeUniform *other = Object::cast_to<VisualShaderNodeUniform>(E->get().node.ptr());
                if (other && other != p_uniform.ptr() && other->get_uniform_name() == name) {
                    exists = true;
                    break;
                }
            }
        }
        if (!exists) {
            return name;
        }
        while (name.length() && name[name.length() - 1] >= '0' && name[name.length() - 1] <= '9') {
            name = name.substr(0, name.length() - 1);
        }
        // A name made of digits alone would have nothing left to number; it is reported and
        // answered with an empty string.
        ERR_FAIL_COND_V(name == String(), String());
        name += itos(attempt++);
    }
}

// Joins many edits into one generation: the first sets dirty and defers the call, and the
// following ones return at once. If the code is generated before the deferred call arrives, that
// call finds dirty cleared and does nothing.
void VisualShader::_queue_update() {
    if (dirty) {
        return;
    }
    dirty = true;
    call_deferred("_update_shader");
}

// -- Stored form ------------------------------------------------------------------------------------

bool VisualShader::_set(const StringName &p_name, const Variant &p_value) {
    // Reads the stored form back, one property at a time. Paths are cut at the slashes, as in
    // nodes/fragment/3/position. True means the path was recognised, not that the value was
    // accepted: a refused node or connection is reported by the method it went to.
    const String name = p_name;
    if (name == "mode") {
        // A value past 32 bits saturates, so the range check refuses it instead of its low bits
        // naming a mode.
        set_mode(enum_from_int64<Shader::Mode>(p_value.operator int64_t()));
        return true;
    }
    if (name.begins_with("flags/")) {
        const StringName flag = name.get_slicec('/', 1);
        if (bool(p_value)) {
            flags.insert(flag);
        } else {
            flags.erase(flag);
        }
        _queue_update();
        return true;
    }
    if (name.begins_with("modes/")) {
        const String mode = name.get_slicec('/', 1);
        // Saturated like the mode, so a choice past 32 bits names no member instead of the one its
        // low bits give.
        const int64_t choice = p_value;
        const int value = int(CLAMP(choice, int64_t(INT32_MIN), int64_t(INT32_MAX)));
        // The first member is stored by absence, so modes holds just the choices that differ from
        // it, and _get answers 0 for a missing key.
        if (value == 0) {
            modes.erase(mode);
        } else {
            modes[mode] = value;
        }
        _queue_update();
        return true;
    }
    if (!name.begins_with("nodes/")) {
        return false;
    }
    const Type type = type_from_name(name.get_slicec('/', 1));
    const String index = name.get_slicec('/', 2);
    if (index == "connections") {
        const PoolIntArray conns = p_value;
        // The connections are a flat array with four numbers for each: from node, from port, to
        // node, to port. 2, 0, 5, 1 links port 0 of node 2 to port 1 of node 5. An array of
        // another length is ignored as a whole, since its groups cannot be told apart.
        if (conns.size() % 4 == 0) {
            for (int i = 0; i < conns.size(); i += 4) {
                connect_nodes_forced(type, conns[i + 0], conns[i + 1], conns[i + 2], conns[i + 3]);
            }
        }
        return true;
    }
    const int id = index.to_int();
    const String what = name.get_slicec('/', 3);
    if (what == "node") {
        // The node enters at the origin, and its position property follows. This order is
        // required: a position for an id not yet in the graph is refused.
        add_node(type, Ref<VisualShaderNode>(p_value), Vector2(), id);
        return true;
    }
    if (what == "position") {
        set_node_position(type, id, p_value);
        return true;
    }
    if (what == "size" || what == "input_ports" || what == "output_ports" || what == "expression") {
        // The Ref is null when the node is of another class. The property is then accepted without
        // effect. Ports must be restored before the connections, which check their indices against
        // them.
        Ref<VisualShaderNodeGroupBase> group = get_node(type, id);
        if (what == "size" && group.is_valid()) {
            group->set_size(p_value);
        } else if (what == "input_ports" && group.is_valid()) {
            group->set_inputs(p_value);
        } else if (what == "output_ports" && group.is_valid()) {
            group->set_outputs(p_value);
        } else if (what == "expression") {
            Ref<VisualShaderNodeExpression> expression = group;
            if (expression.is_valid()) {
                expression->set_expression(p_value);
            }
        }
        return true;
    }
    return false;
}

// The counterpart of _set, with the same paths. A missing flag reads as false and a missing choice
// as 0, so neither counts as an unknown property.
bool VisualShader::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name == "mode") {
        r_ret = int(shader_mode);
        return true;
    }
    if (name.begins_with("flags/")) {
        r_ret = flags.has(StringName(name.get_slicec('/', 1)));
        return true;
    }
    if (name.begins_with("modes/")) {
        const int *choice = modes.getptr(name.get_slicec('/', 1));
        r_ret = choice ? *choice : 0;
        return true;
    }
    if (!name.begins_with("nodes/")) {
        return false;
    }
    const Type type = type_from_name(name.get_slicec('/', 1));
    const String index = name.get_slicec('/', 2);
    if (index == "connections") {
        PoolIntArray conns;
        for (const List<Connection>::Element *E = graph[type].connections.front(); E; E = E->next()) {
            conns.push_back(E->get().from_node);
            conns.push_back(E->get().from_port);
            conns.push_back(E->get().to_node);
            conns.push_back(E->get().to_port);
        }
        r_ret = conns;
        return true;
    }
    const int id = index.to_int();
    const String what = name.get_slicec('/', 3);
    if (what == "node") {
        // An unknown id is reported by get_node and yields a null object.
        r_ret = Variant(get_node(type, id).ptr());
        return true;
    }
    if (what == "position") {
        r_ret = get_node_position(type, id);
        return true;
    }
    if (what == "size" || what == "input_ports" || what == "output_ports" || what == "expression") {
        r_ret = Variant();
        Ref<VisualShaderNodeGroupBase> group = get_node(type, id);
        if (what == "size" && group.is_valid()) {
            r_ret = group->get_size();
        } else if (what == "input_ports" && group.is_valid()) {
            r_ret = group->get_inputs();
        } else if (what == "output_ports" && group.is_valid()) {
            r_ret = group->get_outputs();
        } else if (what == "expression") {
            Ref<VisualShaderNodeExpression> expression = group;
            if (expression.is_valid()) {
                r_ret = expression->get_expression();
            }
        }
        return true;
    }
    return false;
}

// The order of this list is the order in which a stored shader is set again, and _set depends on
// it: mode first, because it clears flags and choices; a node before its position and ports;
// connections after the nodes of their function.
void VisualShader::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Spatial,CanvasItem,Particles"));

    Map<String, String> enum_options;
    Set<String> toggles;
    const Vector<String> &render_modes = get_render_modes(shader_mode);
    for (int i = 0; i < render_modes.size(); i++) {
        const String &mode = render_modes[i];
        bool in_enum = false;
        for (const RenderModeEnum &e : render_mode_enums) {
            const String enum_name = e.name;
            // Splits the mode list into choices and switches by prefix. For the spatial mode,
            // blend collects the options mix,add,sub,mul, while unshaded matches no prefix and
            // becomes a switch. The options keep the list's order, so the index shown is the one
            // _update_shader counts to.
            if (mode.begins_with(enum_name)) {
                // The extra 1 skips the underscore after the prefix.
                const String option = mode.substr(enum_name.length() + 1);
                Map<String, String>::Element *E = enum_options.find(enum_name);
                if (E) {
                    E->get() += "," + option;
                } else {
                    enum_options[enum_name] = option;
                }
                in_enum = true;
                break;
            }
        }
        if (!in_enum) {
            toggles.insert(mode);
        }
    }
    for (const Map<String, String>::Element *E = enum_options.front(); E; E = E->next()) {
        p_list->push_back(PropertyInfo(Variant::INT, "modes/" + E->key(), PROPERTY_HINT_ENUM, E->get()));
    }
    for (const Set<String>::Element *E = toggles.front(); E; E = E->next()) {
        p_list->push_back(PropertyInfo(Variant::BOOL, "flags/" + E->get()));
    }

    for (int i = 0; i < TYPE_MAX; i++) {
        const String prefix = String("nodes/") + get_type_name(Type(i)) + "/";
        for (const Map<int, Node>::Element *E = graph[i].nodes.front(); E; E = E->next()) {
            const String node_prefix = prefix + itos(E->key()) + "/";
            // The output node is made by the constructor, so its object is not stored. Its
            // position is.
            if (E->key() != NODE_ID_OUTPUT) {
                // A node object holds the connection marks and signal binds of one graph entry, so
                // a duplicated shader needs nodes of its own; the usage flag asks for that.
                p_list->push_back(PropertyInfo(Variant::OBJECT, node_prefix + "node", PROPERTY_HINT_RESOURCE_TYPE,
                                               "VisualShaderNode",
                                               PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_DO_NOT_SHARE_ON_DUPLICATE));
            }
            p_list->push_back(PropertyInfo(Variant::VECTOR2, node_prefix + "position", PROPERTY_HINT_NONE, "",
                                           PROPERTY_USAGE_NOEDITOR));
            // Ports come before the expression and, further down, before the connections, which
            // need them for their index checks.
            if (Object::cast_to<VisualShaderNodeGroupBase>(E->get().node.ptr())) {
                p_list->push_back(PropertyInfo(Variant::VECTOR2, node_prefix + "size", PROPERTY_HINT_NONE, "",
                                               PROPERTY_USAGE_NOEDITOR));
                p_list->push_back(PropertyInfo(Variant::STRING, node_prefix + "input_ports", PROPERTY_HINT_NONE, "",
                                               PROPERTY_USAGE_NOEDITOR));
                p_list->push_back(PropertyInfo(Variant::STRING, node_prefix + "output_ports", PROPERTY_HINT_NONE, "",
                                               PROPERTY_USAGE_NOEDITOR));
            }
            if (Object::cast_to<VisualShaderNodeExpression>(E->get().node.ptr())) {
                p_list->push_back(PropertyInfo(Variant::STRING, node_prefix + "expression", PROPERTY_HINT_NONE, "",
                                               PROPERTY_USAGE_NOEDITOR));
            }
        }
        p_list->push_back(PropertyInfo(Variant::POOL_INT_ARRAY, prefix + "connections", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR));
    }
}

// -- Code generation --------------------------------------------------------------------------------

struct VisualShader::Writer {
    // The state of one generation run. The type, graph, connection table and processed set change
    // with each function, while the collected text, the class set and the texture defaults run
    // through all three.
    const VisualShader *shader = nullptr;
    Type type = TYPE_VERTEX;
    const Graph *g = nullptr;
    // Copies, not pointers into the graph: a custom node's script may edit the graph mid-walk.
    Map<int64_t, Connection> input_connections; // key: (to node << 32) | to port
    // Nodes already handled in the current function. A node feeding several others is written
    // once, and its variables are then shared.
    Set<int> processed;
    Set<int> in_progress; // the nodes whose sources are being written: reaching one again is a cycle
    // Classes, or script paths, whose shared code has been collected. It is kept across the three
    // functions, because that code may appear just once in the whole shader.
    Set<StringName> classes;
    String global_code;
    String per_node;
    // Text that a class wants inside a function, gathered for each of the three and inserted
    // before the closing brace once the walk is over.
    String per_function[TYPE_MAX];
    String code;
    Vector<VisualShaderNode::DefaultTextureParam> texture_defaults;

    // The cast to unsigned keeps a port's sign from spreading into the node half. Node 4, port 1
    // gives 4 * 4294967296 + 1 = 17179869185.
    static int64_t key(int p_node, int p_port) { return (int64_t(p_node) << 32) | uint32_t(p_port); }

    // Sources first, depth first; a chain deeper than the nesting limit, or a cycle (whose code
    // would read a variable before it is written), fails the generation.
    Error write_node(int p_id, int p_depth);
};

// Writes a node after the nodes that feed it, so each variable is assigned before it is read.
// Three phases follow one another: the sources, the shared text outside the function, then the
// node's own statements with its input and output variables. An error is passed up unchanged and
// ends the whole run.
Error VisualShader::Writer::write_node(int p_id, int p_depth) {
    ERR_FAIL_COND_V_MSG(p_depth > MAX_RECURSION_DEPTH, ERR_OUT_OF_MEMORY,
                        "The visual shader's nodes are chained deeper than the nesting limit.");
    const Map<int, Node>::Element *entry = g->nodes.find(p_id);
    // The connections were copied beforehand, so a source may have left the graph since, or never
    // have been there. It adds nothing, and the port it fed gets an empty variable below.
    if (!entry) {
        return OK;
    }
    // A Ref of its own keeps the node alive while scripts run below, even if one of them takes it
    // out of the graph.
    const Ref<VisualShaderNode> vsnode = entry->get().node;
    in_progress.insert(p_id);

    const int input_count = vsnode->get_input_port_count();
    for (int i = 0; i < input_count; i++) {
        const Map<int64_t, Connection>::Element *C = input_connections.find(key(p_id, i));
        if (C) {
            const int from = C->get().from_node;
            // A source still in progress lies on the path from the output to this node. With 3
            // feeding 4 and 4 feeding 3, the walk reaches 3 from 4 while 3 is open, and stops.
            // Going on would recurse until the depth limit.
            ERR_FAIL_COND_V_MSG(in_progress.has(from), ERR_CYCLIC_LINK,
                                vformat("Node %d of the %s function is fed by a cycle of connections through node %d.",
                                        p_id, get_type_name(type), from));
            if (!processed.has(from)) {
                const Error err = write_node(from, p_depth + 1);
                if (err != OK) {
                    return err;
                }
            }
        }
    }

    const Vector<VisualShaderNode::DefaultTextureParam> defaults = vsnode->get_default_texture_parameters(type, p_id);
    for (int i = 0; i < defaults.size(); i++) {
        texture_defaults.push_back(defaults[i]);
    }
    const VisualShaderNodeUniform *uniform = Object::cast_to<VisualShaderNodeUniform>(vsnode.ptr());
    // A uniform named by a reference was declared by _update_shader before the walk. Adding its
    // text again would declare it twice.
    if (!uniform || !uniform->is_global_code_generated()) {
        global_code += vsnode->generate_global(shader->shader_mode, type, p_id);
    }

    // Decides who shares per-class text. Nodes whose class name is plain VisualShaderNodeCustom
    // differ by script, so the class name alone would let the first script's global code stand for
    // the rest.
    StringName class_key = vsnode->get_class_name();
    const ScriptInstance *script = vsnode->get_script_instance();
    if (script && Object::cast_to<VisualShaderNodeCustom>(vsnode.ptr()) &&
        class_key == StringName("VisualShaderNodeCustom") && script->get_script().is_valid()) {
        class_key = script->get_script()->get_path(); // nodes of one script share their globals
    }
    if (!classes.has(class_key)) {
        per_node += vsnode->generate_global_per_node(shader->shader_mode, type, p_id);
        // Text for all three functions is collected at once, whichever function reached the class
        // first, because later nodes of the class are skipped.
        for (int t = 0; t < TYPE_MAX; t++) {
            per_function[t] += vsnode->generate_global_per_func(shader->shader_mode, Type(t), p_id);
        }
        classes.insert(class_key);
    }

    // From here on no source of this node is open, so the node may be reached again from another
    // one without counting as a cycle.
    in_progress.erase(p_id);
    // Such a node contributes global text alone and gets no variables. It is marked as processed
    // so that its global text is not added a second time.
    if (!vsnode->is_code_generated()) {
        processed.insert(p_id);
        return OK;
    }

    code += "// " + vsnode->get_caption() + ":" + itos(p_id) + "\n";

    // One entry for each input port. An entry that stays empty means there is no value for the
    // port; the output node leaves such a built-in unassigned.
    Vector<String> input_vars;
    ERR_FAIL_COND_V(input_vars.resize(input_count) != OK, ERR_OUT_OF_MEMORY);
    for (int i = 0; i < input_count; i++) {
        const Map<int64_t, Connection>::Element *C = input_connections.find(key(p_id, i));
        if (C) {
            const int from = C->get().from_node;
            const int from_port = C->get().from_port;
            const Map<int, Node>::Element *source = g->nodes.find(from);
            if (!source) {
                continue;
            }
            const Ref<VisualShaderNode> src = source->get().node;
            // Connectable types may still differ, so the source variable is wrapped in a
            // conversion. A vector becomes a scalar by averaging: (0.3, 0.6, 0.9) gives about 0.6.
            // A scalar is repeated in each component of a vector, and a boolean becomes 1.0 or
            // 0.0. Pairs without a rule leave the variable empty.
            const VisualShaderNode::PortType in_type = vsnode->get_input_port_type(i);
            const VisualShaderNode::PortType out_type = src->get_output_port_type(from_port);
            const String src_var = "n_out" + itos(from) + "p" + itos(from_port);
            String var;
            // GLSL cannot keep a sampler in a local variable, so no n_out variable exists for one.
            // The source is asked by method name for the built-in or uniform to be written in its
            // place.
            if (in_type == VisualShaderNode::PORT_TYPE_SAMPLER && out_type == VisualShaderNode::PORT_TYPE_SAMPLER) {
                if (src->has_method("get_input_real_name")) {
                    var = src->call("get_input_real_name");
                } else if (src->has_method("get_uniform_name")) {
                    var = src->call("get_uniform_name");
                }
            } else if (in_type == out_type) {
                var = src_var;
            } else if (in_type == VisualShaderNode::PORT_TYPE_SCALAR && out_type == VisualShaderNode::PORT_TYPE_VECTOR) {
                var = "dot(" + src_var + ", vec3(0.333333, 0.333333, 0.333333))";
            } else if (in_type == VisualShaderNode::PORT_TYPE_VECTOR && out_type == VisualShaderNode::PORT_TYPE_SCALAR) {
                var = "vec3(" + src_var + ")";
            } else if (in_type == VisualShaderNode::PORT_TYPE_BOOLEAN && out_type == VisualShaderNode::PORT_TYPE_VECTOR) {
                var = "all(bvec3(" + src_var + "))";
            } else if (in_type == VisualShaderNode::PORT_TYPE_BOOLEAN && out_type == VisualShaderNode::PORT_TYPE_SCALAR) {
                var = src_var + " > 0.0 ? true : false";
            } else if (in_type == VisualShaderNode::PORT_TYPE_SCALAR && out_type == VisualShaderNode::PORT_TYPE_BOOLEAN) {
                var = "(" + src_var + " ? 1.0 : 0.0)";
            } else if (in_type == VisualShaderNode::PORT_TYPE_VECTOR && out_type == VisualShaderNode::PORT_TYPE_BOOLEAN) {
                var = "vec3(" + src_var + " ? 1.0 : 0.0)";
            }
            input_vars.write[i] = var;
        } else if (vsnode->is_generate_input_var(i)) {
            // An unconnected port gets a variable holding its default, named n_in, node id, p,
            // port: n_in5p1 for port 1 of node 5. A port without a stored default has a nil value,
            // matches no case below and stays empty.
            const Variant defval = vsnode->get_input_port_default_value(i);
            const String w = "n_in" + itos(p_id) + "p" + itos(i);
            switch (defval.get_type()) {
                case Variant::INT:
                case Variant::REAL:
                    code += "\tfloat " + w + " = " + format5(double(defval)) + ";\n";
                    input_vars.write[i] = w;
                    break;
                case Variant::BOOL:
                    code += "\tbool " + w + " = " + (bool(defval) ? "true" : "false") + ";\n";
                    input_vars.write[i] = w;
                    break;
                case Variant::VECTOR3: {
                    const Vector3 v = defval;
                    code += "\tvec3 " + w + " = vec3(" + format5(v.x) + ", " + format5(v.y) + ", " + format5(v.z) +
                            ");\n";
                    input_vars.write[i] = w;
                } break;
                case Variant::TRANSFORM: {
                    const Transform t = defval;
                    // The mat4 constructor takes columns, so the basis is transposed to let b[r]
                    // walk through them, and the origin becomes the fourth. An identity basis with
                    // origin (1, 2, 3) ends in vec4(1.00000, 2.00000, 3.00000, 1.0).
                    const Basis b = t.basis.transposed();
                    String m = "mat4(";
                    for (int r = 0; r < 3; r++) {
                        m += "vec4(" + format5(b[r].x) + ", " + format5(b[r].y) + ", " + format5(b[r].z) + ", 0.0), ";
                    }
                    m += "vec4(" + format5(t.origin.x) + ", " + format5(t.origin.y) + ", " + format5(t.origin.z) +
                         ", 1.0))";
                    code += "\tmat4 " + w + " = " + m + ";\n";
                    input_vars.write[i] = w;
                } break;
                default:
                    break;
            }
        }
    }

    // Indexed by PortType, so the entries must keep the order of that enum. The sampler's entry is
    // empty, as it gets no declaration.
    static const char *glsl_types[VisualShaderNode::PORT_TYPE_MAX] = {"float", "vec3", "bool", "mat4", ""};
    const int output_count = vsnode->get_output_port_count();
    Vector<String> output_vars;
    ERR_FAIL_COND_V(output_vars.resize(output_count) != OK, ERR_OUT_OF_MEMORY);
    for (int i = 0; i < output_count; i++) {
        const String o = "n_out" + itos(p_id) + "p" + itos(i);
        const VisualShaderNode::PortType port_type = vsnode->get_output_port_type(i);
        const bool sampler = port_type == VisualShaderNode::PORT_TYPE_SAMPLER || port_type < 0 || port_type >= VisualShaderNode::PORT_TYPE_MAX;
        // With a simple declaration the type travels inside the variable's text, such as "float
        // n_out5p0", so the node's assignment is also the declaration. Otherwise the variable is
        // declared up front and the node may use the plain name more than once.
        if (vsnode->is_simple_decl()) {
            output_vars.write[i] = sampler ? String() : String(glsl_types[port_type]) + " " + o;
        } else {
            output_vars.write[i] = o;
            if (!sampler) {
                code += String("\t") + glsl_types[port_type] + " " + o + ";\n";
            }
        }
    }

    // The node reads one variable per port it has when it writes its code. Scripts ran since the
    // inputs were counted (the sources' code, this node's global code and caption, a source's name
    // methods), and a custom node's script may have made it read its ports again meanwhile: the
    // ports it gained get empty variables.
    if (input_vars.size() < vsnode->get_input_port_count()) {
        ERR_FAIL_COND_V(input_vars.resize(vsnode->get_input_port_count()) != OK, ERR_OUT_OF_MEMORY);
    }
    if (output_vars.size() < vsnode->get_output_port_count()) {
        ERR_FAIL_COND_V(output_vars.resize(vsnode->get_output_port_count()) != OK, ERR_OUT_OF_MEMORY);
    }
    code += vsnode->generate_code(shader->shader_mode, type, p_id, input_vars.ptr(), output_vars.ptr(), false);
    code += "\n";
    processed.insert(p_id);
    return OK;
}

// Generates the whole source anew. It is const so that it can run on a read; the results are
// written through a const_cast. The parts are collected in separate strings, because text that
// belongs before the functions turns up while the functions are being written.
void VisualShader::_update_shader() const {
    if (!dirty) {
        return;
    }
    // Cleared before the work starts, so an edit made by a script during the walk marks the shader
    // dirty again and defers another run.
    dirty = false;

    static const char *mode_names[MODE_MAX] = {"spatial", "canvas_item", "particles"};
    Writer w;
    w.shader = this;
    // The shader type has to be the first statement of the source, so global_code starts with it
    // and is put in front at the end.
    w.global_code = String("shader_type ") + mode_names[shader_mode] + ";\n";

    const Vector<String> &render_modes = get_render_modes(shader_mode);
    Vector<String> chosen;
    bool specular = false;
    for (const RenderModeEnum &e : render_mode_enums) {
        if (e.mode != shader_mode) {
            continue;
        }
        const String enum_name = e.name;
        if (shader_mode == MODE_SPATIAL && enum_name == "specular") {
            specular = true; // specular and async are always written
        }
        const int *choice = modes.getptr(enum_name);
        // The flag stays set after the specular row, so the async row behind it is written as
        // well. A spatial shader without stored choices therefore gets specular_schlick_ggx and
        // async_visible. The other families are left out at choice 0.
        if (choice || specular) {
            const int which = choice ? *choice : 0;
            // Finds the member by counting those with the prefix. For depth_draw and choice 3 the
            // count passes opaque, always and never, and stops at depth_draw_alpha_prepass. A
            // negative or too large choice meets no count and adds nothing.
            int count = 0;
            for (int i = 0; i < render_modes.size(); i++) {
                if (render_modes[i].begins_with(enum_name)) {
                    if (count == which) {
                        chosen.push_back(render_modes[i]);
                        break;
                    }
                    count++;
                }
            }
        }
    }
    // Walks the known modes rather than the stored flags, so a flag the mode does not know is left
    // out and the order is the same on each run.
    for (int i = 0; i < render_modes.size(); i++) {
        if (flags.has(StringName(render_modes[i]))) {
            chosen.push_back(render_modes[i]);
        }
    }
    if (!chosen.empty()) {
        w.global_code += "render_mode " + String(", ").join(chosen) + ";\n\n";
    }

    String global_expressions;
    int expression_index = 0;
    // Names used by references anywhere in the shader. A reference produces no declaration of its
    // own, so the uniform it names must be declared even when nothing connects that uniform to an
    // output.
    Set<String> referenced;
    struct FoundUniform {
        VisualShaderNodeUniform *node;
        Type type;
    };
    Vector<FoundUniform> uniforms;
    // This pass sees nodes that the walk from the outputs may not reach. It collects references
    // and uniforms, and writes the global expressions straight away.
    for (int i = 0; i < TYPE_MAX; i++) {
        for (const Map<int, Node>::Element *E = graph[i].nodes.front(); E; E = E->next()) {
            const VisualShaderNodeUniformRef *ref = Object::cast_to<VisualShaderNodeUniformRef>(E->get().node.ptr());
            if (ref) {
                referenced.insert(ref->get_uniform_name());
            }
            VisualShaderNodeUniform *uniform = Object::cast_to<VisualShaderNodeUniform>(E->get().node.ptr());
            if (uniform) {
                uniforms.push_back({uniform, Type(i)});
            }
            const VisualShaderNodeGlobalExpression *expression =
                Object::cast_to<VisualShaderNodeGlobalExpression>(E->get().node.ptr());
            if (expression) {
                // An id of -1 is passed because this text belongs to the shader and not to a node
                // being written in a function.
                String text = expression->generate_global(shader_mode, Type(i), -1);
                text = text.replace("\n", "\n\t");
                global_expressions += "// " + expression->get_caption() + ":" + itos(expression_index++) + "\n";
                global_expressions += text + "\n";
            }
        }
    }

    // Has to wait until the pass above is complete, since a reference may come after its uniform
    // or sit in another function. The mark is set either way: true stops write_node from declaring
    // the uniform again, and false clears a mark left by an earlier run.
    for (int i = 0; i < uniforms.size(); i++) {
        VisualShaderNodeUniform *uniform = uniforms[i].node;
        const bool declare = referenced.has(uniform->get_uniform_name());
        if (declare) {
            w.global_code += uniform->generate_global(shader_mode, uniforms[i].type, -1);
        }
        uniform->set_global_code_generated(declare);
    }

    int insertion_pos[TYPE_MAX];
    for (int i = 0; i < TYPE_MAX; i++) {
        w.type = Type(i);
        w.g = &graph[i];
        w.input_connections.clear();
        for (const List<Connection>::Element *E = graph[i].connections.front(); E; E = E->next()) {
            // Indexed by target, because the walk asks what feeds a port. If two connections end
            // at the same port, the later one in the list is used.
            w.input_connections[Writer::key(E->get().to_node, E->get().to_port)] = E->get();
        }
        w.code += String("\nvoid ") + get_type_name(Type(i)) + "() {\n";
        // Ids are counted for each graph separately, so node 3 of the fragment function has
        // nothing to do with node 3 of the vertex function.
        w.processed.clear();
        // Starting at the output means that a node with no path to it produces no statements.
        const Error err = w.write_node(NODE_ID_OUTPUT, 1);
        // On a cycle or too deep a chain the run ends before set_code, so the shader keeps the
        // code it had. As dirty is already cleared, the next attempt comes with the next edit.
        ERR_FAIL_COND(err != OK);
        // The place right before the closing brace, as an offset into w.code. Functions written
        // later are appended, so the offset holds until the insertions begin.
        insertion_pos[i] = w.code.length();
        w.code += "}\n";
    }

    w.global_code += "\n\n";
    String code = w.code;
    for (int i = TYPE_MAX - 1; i >= 0; i--) { // from the end, so earlier positions stay valid
        code = code.insert(insertion_pos[i], w.per_function[i]);
    }
    // Declarations and shared functions must stand before the code using them: shader type, render
    // modes and uniforms first, then the per-class text, the global expressions, and the three
    // functions last.
    const String final_code = w.global_code + w.per_node + global_expressions + code;

    VisualShader *self = const_cast<VisualShader *>(this);
    self->set_code(final_code);
    for (int i = 0; i < w.texture_defaults.size(); i++) {
        self->set_default_texture_param(w.texture_defaults[i].name, w.texture_defaults[i].param);
    }
    // Listeners hear of it only when the text differs. Moving a value in the graph and back again
    // before the update thus causes no signal.
    if (previous_code != final_code) {
        self->emit_changed();
    }
    previous_code = final_code;
}

void VisualShader::_bind_methods() {
    ClassDB::bind_method("set_mode", &VisualShader::set_mode);
    ClassDB::bind_method("add_node", &VisualShader::add_node);
    ClassDB::bind_method("get_node", &VisualShader::get_node);
    ClassDB::bind_method("set_node_position", &VisualShader::set_node_position);
    ClassDB::bind_method("get_node_position", &VisualShader::get_node_position);
    ClassDB::bind_method("get_node_list", &VisualShader::get_node_list);
    ClassDB::bind_method("get_valid_node_id", &VisualShader::get_valid_node_id);
    ClassDB::bind_method("remove_node", &VisualShader::remove_node);
    ClassDB::bind_method("is_node_connection", &VisualShader::is_node_connection);
    // Answers whether the connection exists, as files and scripts have always been told.
    ClassDB::bind_method("can_connect_nodes", &VisualShader::is_node_connection);
    ClassDB::bind_method("connect_nodes", &VisualShader::connect_nodes);
    ClassDB::bind_method("disconnect_nodes", &VisualShader::disconnect_nodes);
    ClassDB::bind_method("connect_nodes_forced", &VisualShader::connect_nodes_forced);
    ClassDB::bind_method("get_node_connections", &VisualShader::_get_node_connections);
    ClassDB::bind_method("set_graph_offset", &VisualShader::set_graph_offset);
    ClassDB::bind_method("get_graph_offset", &VisualShader::get_graph_offset);
    // These three are reached by name, through call_deferred or a signal connection, so they have
    // to be bound although they are internal.
    ClassDB::bind_method("_queue_update", &VisualShader::_queue_update);
    ClassDB::bind_method("_update_shader", &VisualShader::_update_shader);
    ClassDB::bind_method("_input_type_changed", &VisualShader::_input_type_changed);

    const StringName cls = "VisualShader";
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "graph_offset", PROPERTY_HINT_NONE, "",
                                            PROPERTY_USAGE_NOEDITOR),
                          "set_graph_offset", "get_graph_offset");
    ClassDB::set_property_default(cls, "code", String());
    ClassDB::bind_integer_constant(cls, "Type", "TYPE_VERTEX", TYPE_VERTEX);
    ClassDB::bind_integer_constant(cls, "Type", "TYPE_FRAGMENT", TYPE_FRAGMENT);
    ClassDB::bind_integer_constant(cls, "Type", "TYPE_LIGHT", TYPE_LIGHT);
    ClassDB::bind_integer_constant(cls, "Type", "TYPE_MAX", TYPE_MAX);
    ClassDB::bind_integer_constant(cls, StringName(), "NODE_ID_OUTPUT", NODE_ID_OUTPUT);
    ClassDB::bind_integer_constant(cls, StringName(), "NODE_ID_INVALID", NODE_ID_INVALID);
}

// -- VisualShaderNode -------------------------------------------------------------------------------

VisualShaderNode::PortType VisualShaderNode::get_input_port_type(int /*p_port*/) const {
    // The base answers for a node are mostly empty: scalar ports, no names, no text. A node class
    // overrides those it needs, so the writer can ask every node the same questions.
    return PORT_TYPE_SCALAR;
}

String VisualShaderNode::get_input_port_name(int /*p_port*/) const {
    return String();
}

VisualShaderNode::PortType VisualShaderNode::get_output_port_type(int /*p_port*/) const {
    return PORT_TYPE_SCALAR;
}

String VisualShaderNode::get_output_port_name(int /*p_port*/) const {
    return String();
}

// Tells whether a value can be written as a shader literal. Vectors, colours and transforms are
// tested by component, and a type without real components passes.
bool VisualShaderNode::is_finite_literal(const Variant &p_value) {
    switch (p_value.get_type()) {
        case Variant::REAL:
            // Narrowed to float before the test because the shader works in floats: 1e300 is
            // finite as a double but too large for a float, and is refused.
            return Math::is_finite(float(double(p_value)));
        case Variant::VECTOR2: {
            const Vector2 v = p_value;
            return Math::is_finite(v.x) && Math::is_finite(v.y);
        }
        case Variant::VECTOR3: {
            const Vector3 v = p_value;
            return Math::is_finite(v.x) && Math::is_finite(v.y) && Math::is_finite(v.z);
        }
        case Variant::COLOR: {
            const Color c = p_value;
            return Math::is_finite(c.r) && Math::is_finite(c.g) && Math::is_finite(c.b) && Math::is_finite(c.a);
        }
        case Variant::TRANSFORM: {
            const Transform t = p_value;
            for (int i = 0; i < 3; i++) {
                // Each basis vector goes through this same function as a VECTOR3.
                if (!is_finite_literal(t.basis[i])) {
                    return false;
                }
            }
            return is_finite_literal(t.origin);
        }
        default:
            return true;
    }
}

// A refused value leaves the old default in place and emits nothing. The port index is not
// compared with the port count, so a default may be stored before the port exists.
void VisualShaderNode::set_input_port_default_value(int p_port, const Variant &p_value) {
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    default_input_values[p_port] = p_value;
    emit_changed();
}

// Nil stands for a port without a default, and the writer then makes no variable for it.
Variant VisualShaderNode::get_input_port_default_value(int p_port) const {
    const Map<int, Variant>::Element *E = default_input_values.find(p_port);
    return E ? E->get() : Variant();
}

// Takes the flat form the getter returns, port and value by turns: 0, 0.5, 1, 2.0 gives port 0 the
// value 0.5 and port 1 the value 2.0. The pairs are merged in, so ports that are not named keep
// their defaults. An array of odd length sets nothing.
void VisualShaderNode::set_default_input_values(const Array &p_values) {
    if (p_values.size() % 2 == 0) {
        for (int i = 0; i < p_values.size(); i += 2) {
            // Skips the one pair and goes on with the rest, so one bad value does not cost the
            // others.
            ERR_CONTINUE_MSG(!is_finite_literal(p_values[i + 1]), NON_FINITE_REFUSED);
            default_input_values[int(p_values[i])] = p_values[i + 1];
        }
    }
    emit_changed();
}

Array VisualShaderNode::get_default_input_values() const {
    Array out;
    for (const Map<int, Variant>::Element *E = default_input_values.front(); E; E = E->next()) {
        (void)out.push_back(E->key());
        (void)out.push_back(E->get());
    }
    return out;
}

Vector<VisualShaderNode::DefaultTextureParam> VisualShaderNode::get_default_texture_parameters(VisualShader::Type,
                                                                                                int) const {
    return Vector<DefaultTextureParam>();
}

bool VisualShaderNode::is_generate_input_var(int /*p_port*/) const {
    // True asks the writer for a variable with the default value when the port is unconnected. A
    // class that answers false has to cope with an empty variable name.
    return true;
}

String VisualShaderNode::get_input_port_default_hint(int /*p_port*/) const {
    return String();
}

bool VisualShaderNode::is_port_separator(int /*p_index*/) const {
    return false;
}

bool VisualShaderNode::is_show_prop_names() const {
    return false;
}

Vector<StringName> VisualShaderNode::get_editable_properties() const {
    return Vector<StringName>();
}

String VisualShaderNode::get_warning(Shader::Mode /*p_mode*/, VisualShader::Type /*p_type*/) const {
    return String();
}

// A port with no entry has not been marked yet and counts as unconnected.
bool VisualShaderNode::is_output_port_connected(int p_port) const {
    const Map<int, int>::Element *E = connected_output_ports.find(p_port);
    return E && E->get() > 0;
}

// Counts rather than flags, because one output may feed several inputs. With two connections the
// count is 2; removing one leaves 1, and the port still reads as connected. Calls with true and
// false must therefore pair up.
void VisualShaderNode::set_output_port_connected(int p_port, bool p_connected) {
    int &count = connected_output_ports[p_port];
    count += p_connected ? 1 : -1;
}

bool VisualShaderNode::is_input_port_connected(int p_port) const {
    const Map<int, bool>::Element *E = connected_input_ports.find(p_port);
    return E && E->get();
}

// A plain mark, unlike the count kept for outputs.
void VisualShaderNode::set_input_port_connected(int p_port, bool p_connected) {
    connected_input_ports[p_port] = p_connected;
}

String VisualShaderNode::generate_global(Shader::Mode /*p_mode*/, VisualShader::Type /*p_type*/, int /*p_id*/) const {
    return String();
}

String VisualShaderNode::generate_global_per_node(Shader::Mode /*p_mode*/, VisualShader::Type /*p_type*/, int /*p_id*/) const {
    return String();
}

String VisualShaderNode::generate_global_per_func(Shader::Mode /*p_mode*/, VisualShader::Type /*p_type*/,
                                                      int /*p_id*/) const {
    return String();
}

String VisualShaderNode::generate_code(Shader::Mode /*p_mode*/, VisualShader::Type /*p_type*/, int /*p_id*/,
                                       const String */*p_input_vars*/, const String */*p_output_vars*/,
                                       bool /*p_for_preview*/) const {
    return String();
}

void VisualShaderNode::_bind_methods() {
    ClassDB::bind_method("set_output_port_for_preview", &VisualShaderNode::set_output_port_for_preview);
    ClassDB::bind_method("get_output_port_for_preview", &VisualShaderNode::get_output_port_for_preview);
    ClassDB::bind_method("set_input_port_default_value", &VisualShaderNode::set_input_port_default_value);
    ClassDB::bind_method("get_input_port_default_value", &VisualShaderNode::get_input_port_default_value);
    ClassDB::bind_method("set_default_input_values", &VisualShaderNode::set_default_input_values);
    ClassDB::bind_method("get_default_input_values", &VisualShaderNode::get_default_input_values);

    const StringName cls = "VisualShaderNode";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "output_port_for_preview"), "set_output_port_for_preview",
                          "get_output_port_for_preview");
    ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "default_input_values", PROPERTY_HINT_NONE, "",
                                            PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "set_default_input_values", "get_default_input_values");
    ClassDB::add_signal(cls, MethodInfo("editor_refresh_request"));
    ClassDB::bind_integer_constant(cls, "PortType", "PORT_TYPE_SCALAR", PORT_TYPE_SCALAR);
    ClassDB::bind_integer_constant(cls, "PortType", "PORT_TYPE_VECTOR", PORT_TYPE_VECTOR);
    ClassDB::bind_integer_constant(cls, "PortType", "PORT_TYPE_BOOLEAN", PORT_TYPE_BOOLEAN);
    ClassDB::bind_integer_constant(cls, "PortType", "PORT_TYPE_TRANSFORM", PORT_TYPE_TRANSFORM);
    ClassDB::bind_integer_constant(cls, "PortType", "PORT_TYPE_SAMPLER", PORT_TYPE_SAMPLER);
    ClassDB::bind_integer_constant(cls, "PortType", "PORT_TYPE_MAX", PORT_TYPE_MAX);
}

// -- VisualShaderNodeOutput -------------------------------------------------------------------------

// The built-ins each function writes, by mode and function.
const VisualShaderNodeOutput::Port VisualShaderNodeOutput::ports[] = {
    {Shader::MODE_SPATIAL, VisualShader::TYPE_VERTEX, PORT_TYPE_VECTOR, "Vertex", "VERTEX"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_VERTEX, PORT_TYPE_VECTOR, "Normal", "NORMAL"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_VERTEX, PORT_TYPE_VECTOR, "UV", "UV:xy"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_FRAGMENT, PORT_TYPE_VECTOR, "Albedo", "ALBEDO"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_FRAGMENT, PORT_TYPE_SCALAR, "Alpha", "ALPHA"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_FRAGMENT, PORT_TYPE_SCALAR, "Metallic", "METALLIC"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_FRAGMENT, PORT_TYPE_SCALAR, "Roughness", "ROUGHNESS"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_LIGHT, PORT_TYPE_VECTOR, "Diffuse", "DIFFUSE_LIGHT"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_LIGHT, PORT_TYPE_VECTOR, "Specular", "SPECULAR_LIGHT"},
    {Shader::MODE_CANVAS_ITEM, VisualShader::TYPE_VERTEX, PORT_TYPE_VECTOR, "Vertex", "VERTEX:xy"},
    {Shader::MODE_CANVAS_ITEM, VisualShader::TYPE_FRAGMENT, PORT_TYPE_VECTOR, "Color", "COLOR.rgb"},
    {Shader::MODE_CANVAS_ITEM, VisualShader::TYPE_FRAGMENT, PORT_TYPE_SCALAR, "Alpha", "COLOR.a"},
    {Shader::MODE_CANVAS_ITEM, VisualShader::TYPE_LIGHT, PORT_TYPE_VECTOR, "Light", "LIGHT.rgb"},
    {Shader::MODE_PARTICLES, VisualShader::TYPE_VERTEX, PORT_TYPE_VECTOR, "Velocity", "VELOCITY"},
    {Shader::MODE_PARTICLES, VisualShader::TYPE_VERTEX, PORT_TYPE_VECTOR, "Color", "COLOR.rgb"},
    {Shader::MODE_MAX, VisualShader::TYPE_MAX, PORT_TYPE_SCALAR, nullptr, nullptr},
};

// Finds the p_port-th row of the current mode and function. In a spatial fragment function the
// matching rows are Albedo 0, Alpha 1, Metallic 2 and Roughness 3, so 2 gives Metallic. An index
// outside them gives null. The table's last row, with MODE_MAX, ends the walk.
const VisualShaderNodeOutput::Port *VisualShaderNodeOutput::_port(int p_port) const {
    int count = 0;
    for (const Port *p = ports; p->mode != Shader::MODE_MAX; p++) {
        if (p->mode == shader_mode && p->shader_type == shader_type) {
            if (count == p_port) {
                return p;
            }
            count++;
        }
    }
    return nullptr;
}

// Counts by the same condition as _port, so an index below this count finds a row. Combinations
// without rows, such as the light function of particles, have no ports.
int VisualShaderNodeOutput::get_input_port_count() const {
    int count = 0;
    for (const Port *p = ports; p->mode != Shader::MODE_MAX; p++) {
        count += p->mode == shader_mode && p->shader_type == shader_type ? 1 : 0;
    }
    return count;
}

VisualShaderNode::PortType VisualShaderNodeOutput::get_input_port_type(int p_port) const {
    const Port *p = _port(p_port);
    // An index without a row reads as a scalar, like the base class.
    return p ? p->type : PORT_TYPE_SCALAR;
}

String VisualShaderNodeOutput::get_input_port_name(int p_port) const {
    const Port *p = _port(p_port);
    return p ? String(p->name) : String();
}

bool VisualShaderNodeOutput::is_port_separator(int p_index) const {
    if (shader_mode != Shader::MODE_SPATIAL || shader_type != VisualShader::TYPE_FRAGMENT) {
        return false;
    }
    const String name = get_input_port_name(p_index);
    return name == "Normal" || name == "Rim" || name == "Alpha Scissor";
}

String VisualShaderNodeOutput::generate_code(Shader::Mode /*p_mode*/, VisualShader::Type /*p_type*/, int /*p_id*/,
                                             const String *p_input_vars, const String */*p_output_vars*/,
                                             bool /*p_for_preview*/) const {
    // Assigns the values that reach the ports to the shader's built-ins. As the output node is the
    // start of the walk, these lines come last among the function's node statements.
    String code;
    const int count = get_input_port_count();
    for (int i = 0; i < count; i++) {
        // Nothing feeds the port and it has no default, so the built-in keeps the value the shader
        // gives it.
        if (p_input_vars[i].empty()) {
            continue;
        }
        const String target = _port(i)->string;
        // A colon in the table entry means that the swizzle belongs to the value instead of the
        // target. UV:xy with n_out3p0 becomes UV = n_out3p0.xy, cutting a vec3 down to two
        // components, while COLOR.rgb is used as the target as it stands.
        if (target.find(":") != -1) {
            code += "\t" + target.get_slicec(':', 0) + " = " + p_input_vars[i] + "." + target.get_slicec(':', 1) +
                    ";\n";
        } else {
            code += "\t" + target + " = " + p_input_vars[i] + ";\n";
        }
    }
    return code;
}

// -- VisualShaderNodeInput --------------------------------------------------------------------------

const VisualShaderNodeInput::Port VisualShaderNodeInput::ports[] = {
    {Shader::MODE_SPATIAL, VisualShader::TYPE_VERTEX, PORT_TYPE_VECTOR, "vertex", "VERTEX"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_VERTEX, PORT_TYPE_VECTOR, "normal", "NORMAL"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_VERTEX, PORT_TYPE_VECTOR, "uv", "vec3(UV, 0.0)"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_VERTEX, PORT_TYPE_SCALAR, "time", "TIME"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_FRAGMENT, PORT_TYPE_VECTOR, "normal", "NORMAL"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_FRAGMENT, PORT_TYPE_VECTOR, "uv", "vec3(UV, 0.0)"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_FRAGMENT, PORT_TYPE_SCALAR, "time", "TIME"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_FRAGMENT, PORT_TYPE_BOOLEAN, "front_facing", "FRONT_FACING"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_FRAGMENT, PORT_TYPE_TRANSFORM, "world", "WORLD_MATRIX"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_LIGHT, PORT_TYPE_VECTOR, "albedo", "ALBEDO"},
    {Shader::MODE_SPATIAL, VisualShader::TYPE_LIGHT, PORT_TYPE_SCALAR, "time", "TIME"},
    {Shader::MODE_CANVAS_ITEM, VisualShader::TYPE_VERTEX, PORT_TYPE_VECTOR, "vertex", "vec3(VERTEX, 0.0)"},
    {Shader::MODE_CANVAS_ITEM, VisualShader::TYPE_FRAGMENT, PORT_TYPE_VECTOR, "color", "COLOR.rgb"},
    {Shader::MODE_CANVAS_ITEM, VisualShader::TYPE_FRAGMENT, PORT_TYPE_SCALAR, "time", "TIME"},
    {Shader::MODE_CANVAS_ITEM, VisualShader::TYPE_FRAGMENT, PORT_TYPE_SAMPLER, "texture", "TEXTURE"},
    {Shader::MODE_PARTICLES, VisualShader::TYPE_VERTEX, PORT_TYPE_SCALAR, "time", "TIME"},
    {Shader::MODE_MAX, VisualShader::TYPE_MAX, PORT_TYPE_SCALAR, nullptr, nullptr},
};

// The same name may exist in several functions, so mode and function must match too. An unknown
// name reads as a scalar, which agrees with the 0.0 that generate_code writes for it.
VisualShaderNode::PortType VisualShaderNodeInput::_type_of(const String &p_name) const {
    for (const Port *p = ports; p->mode != Shader::MODE_MAX; p++) {
        if (p->mode == shader_mode && p->shader_type == shader_type && p_name == p->name) {
            return p->type;
        }
    }
    return PORT_TYPE_SCALAR;
}

void VisualShaderNodeInput::set_input_name(const String &p_name) {
    // The old type has to be looked up before the name is replaced, as it is derived from the name
    // and not stored.
    const PortType previous = _type_of(input_name);
    input_name = p_name;
    emit_changed();
    // The signal goes out on a change of type alone. From time to uv in a spatial fragment
    // function, scalar becomes vector and the shader drops the outgoing connections; from normal
    // to uv both are vectors and the connections stay.
    if (_type_of(input_name) != previous) {
        (void)emit_signal("input_type_changed");
    }
}

// Gives the expression to write into the source, not just a name: uv yields vec3(UV, 0.0), which
// turns the two-component built-in into the vec3 its port promises. The method is bound because
// the writer calls it by name for samplers.
String VisualShaderNodeInput::get_input_real_name() const {
    for (const Port *p = ports; p->mode != Shader::MODE_MAX; p++) {
        if (p->mode == shader_mode && p->shader_type == shader_type && input_name == p->name) {
            return p->string;
        }
    }
    return String();
}

// The type follows the chosen built-in, so it changes with the name, the mode and the function.
VisualShaderNode::PortType VisualShaderNodeInput::get_output_port_type(int /*p_port*/) const {
    return _type_of(input_name);
}

Vector<StringName> VisualShaderNodeInput::get_editable_properties() const {
    Vector<StringName> props;
    props.push_back("input_name");
    return props;
}

String VisualShaderNodeInput::get_output_port_name(int /*p_port*/) const {
    return String();
}

String VisualShaderNodeInput::generate_code(Shader::Mode /*p_mode*/, VisualShader::Type /*p_type*/, int /*p_id*/,
                                            const String */*p_input_vars*/, const String *p_output_vars,
                                            bool /*p_for_preview*/) const {
    if (get_output_port_type(0) == PORT_TYPE_SAMPLER) {
        return String(); // the sampler is named directly to the node it feeds
    }
    // The name is empty in the same cases in which _type_of falls back to scalar, so the 0.0 below
    // fits the type the output was declared with.
    const String real = get_input_real_name();
    if (real.empty()) {
        // "[None]", a name outside the function's table, or a node no graph has placed: the
        // output still gets a value, so the nodes it feeds read a written variable.
        return "\t" + p_output_vars[0] + " = 0.0;\n";
    }
    return "\t" + p_output_vars[0] + " = " + real + ";\n";
}

void VisualShaderNodeInput::_bind_methods() {
    ClassDB::bind_method("set_input_name", &VisualShaderNodeInput::set_input_name);
    ClassDB::bind_method("get_input_name", &VisualShaderNodeInput::get_input_name);
    ClassDB::bind_method("get_input_real_name", &VisualShaderNodeInput::get_input_real_name);
    const StringName cls = "VisualShaderNodeInput";
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "input_name", PROPERTY_HINT_ENUM, ""), "set_input_name",
                          "get_input_name");
    ClassDB::add_signal(cls, MethodInfo("input_type_changed"));
}

// -- Uniforms -------------------------------------------------------------------------------------

void VisualShaderNodeUniform::set_uniform_name(const String &p_name) {
    // The name is stored as given. Cleaning and numbering it is the work of
    // VisualShader::validate_uniform_name, which add_node calls.
    uniform_name = p_name;
    (void)emit_signal("name_changed");
    emit_changed();
}

void VisualShaderNodeUniform::_bind_methods() {
    ClassDB::bind_method("set_uniform_name", &VisualShaderNodeUniform::set_uniform_name);
    ClassDB::bind_method("get_uniform_name", &VisualShaderNodeUniform::get_uniform_name);
    ClassDB::add_property("VisualShaderNodeUniform", PropertyInfo(Variant::STRING, "uniform_name"), "set_uniform_name",
                          "get_uniform_name");
}

namespace {

// An entry holds the type beside the name, so a reference can know its ports without reaching the
// uniform node.
struct RegisteredUniform {
    String name;
    VisualShaderNodeUniformRef::UniformType type;
};

// Process-wide, in insertion order; lives until exit.
List<RegisteredUniform> &uniform_registry() {
    static List<RegisteredUniform> registry;
    return registry;
}

} // namespace

// A name already recorded has its type replaced in place, so the list holds a name once and a
// lookup can stop at the first match.
void VisualShaderNodeUniformRef::add_uniform(const String &p_name, UniformType p_type) {
    List<RegisteredUniform> &registry = uniform_registry();
    for (List<RegisteredUniform>::Element *E = registry.front(); E; E = E->next()) {
        if (E->get().name == p_name) {
            E->get().type = p_type;
            return;
        }
    }
    registry.push_back({p_name, p_type});
}

void VisualShaderNodeUniformRef::clear_uniforms() {
    uniform_registry().clear();
}

// On failure r_type is left untouched. set_uniform_name relies on that to keep the scalar type it
// starts with.
bool VisualShaderNodeUniformRef::find_uniform(const String &p_name, UniformType *r_type) {
    for (const List<RegisteredUniform>::Element *E = uniform_registry().front(); E; E = E->next()) {
        if (E->get().name == p_name) {
            *r_type = E->get().type;
            return true;
        }
    }
    return false;
}

// Maps a uniform node to the type its references take. False means the class is not in the table,
// and r_type is then left as it was.
bool VisualShaderNodeUniformRef::uniform_type_of(const VisualShaderNodeUniform *p_uniform, UniformType *r_type) {
    struct Kind {
        const char *cls;
        UniformType type;
    };
    // The texture uniform's subclasses (triplanar, cube map) are samplers too.
    static const Kind kinds[] = {
        {"VisualShaderNodeScalarUniform", UNIFORM_TYPE_SCALAR},
        {"VisualShaderNodeBooleanUniform", UNIFORM_TYPE_BOOLEAN},
        {"VisualShaderNodeVec3Uniform", UNIFORM_TYPE_VECTOR},
        {"VisualShaderNodeTransformUniform", UNIFORM_TYPE_TRANSFORM},
        {"VisualShaderNodeColorUniform", UNIFORM_TYPE_COLOR},
        {"VisualShaderNodeTextureUniform", UNIFORM_TYPE_SAMPLER},
    };
    // is_class also accepts a base class, so a derived uniform node takes the type of the first
    // entry it descends from.
    for (const Kind &kind : kinds) {
        if (p_uniform->is_class(kind.cls)) {
            *r_type = kind.type;
            return true;
        }
    }
    return false;
}

// Settles the type at this moment and keeps it. A uniform recorded later under this name does not
// reach the reference by itself; _track_uniforms sets the name once more for that.
void VisualShaderNodeUniformRef::set_uniform_name(const String &p_name) {
    uniform_name = p_name;
    UniformType type = UNIFORM_TYPE_SCALAR; // also for "[None]" and for a name nobody recorded
    if (uniform_name != "[None]") {
        (void)find_uniform(uniform_name, &type);
    }
    uniform_type = type;
    emit_changed();
}

Vector<StringName> VisualShaderNodeUniformRef::get_editable_properties() const {
    Vector<StringName> props;
    props.push_back("uniform_name");
    return props;
}

// A colour is offered as two ports, rgb and alpha, because no port type holds four components.
int VisualShaderNodeUniformRef::get_output_port_count() const {
    if (uniform_type == UNIFORM_TYPE_COLOR) {
        return 2;
    }
    return uniform_type >= UNIFORM_TYPE_SCALAR && uniform_type <= UNIFORM_TYPE_SAMPLER ? 1 : 0;
}

VisualShaderNode::PortType VisualShaderNodeUniformRef::get_output_port_type(int p_port) const {
    switch (uniform_type) {
        case UNIFORM_TYPE_BOOLEAN:
            return PORT_TYPE_BOOLEAN;
        case UNIFORM_TYPE_VECTOR:
            return PORT_TYPE_VECTOR;
        case UNIFORM_TYPE_TRANSFORM:
            return PORT_TYPE_TRANSFORM;
        case UNIFORM_TYPE_COLOR:
            // Port 0 is the rgb part and the other one is alpha.
            return p_port == 0 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
        case UNIFORM_TYPE_SAMPLER:
            return PORT_TYPE_SAMPLER;
        default:
            return PORT_TYPE_SCALAR;
    }
}

String VisualShaderNodeUniformRef::get_output_port_name(int p_port) const {
    if (uniform_type == UNIFORM_TYPE_COLOR) {
        if (p_port == 0) {
            return "rgb";
        }
        if (p_port == 1) {
            return "alpha";
        }
    }
    return String();
}

// Copies the uniform into the reference's own output variables. The uniform must be declared in
// the source, which _update_shader sees to by gathering the names of the references.
String VisualShaderNodeUniformRef::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                 const String *p_output_vars, bool) const {
    switch (uniform_type) {
        case UNIFORM_TYPE_SCALAR:
            // The test is needed in this branch alone, since [None] has the scalar type. Without
            // it the bracketed text would be written as an identifier.
            if (uniform_name == "[None]") {
                return "\t" + p_output_vars[0] + " = 0.0f;\n";
            }
            return "\t" + p_output_vars[0] + " = " + uniform_name + ";\n";
        case UNIFORM_TYPE_BOOLEAN:
        case UNIFORM_TYPE_VECTOR:
        case UNIFORM_TYPE_TRANSFORM:
            return "\t" + p_output_vars[0] + " = " + uniform_name + ";\n";
        case UNIFORM_TYPE_COLOR:
            // The uniform is read as a four-component value and split over the two ports.
            return "\t" + p_output_vars[0] + " = " + uniform_name + ".rgb;\n\t" + p_output_vars[1] + " = " +
                   uniform_name + ".a;\n";
        default:
            return String(); // a sampler is named directly to the node it feeds
    }
}

void VisualShaderNodeUniformRef::_bind_methods() {
    ClassDB::bind_method("set_uniform_name", &VisualShaderNodeUniformRef::set_uniform_name);
    ClassDB::bind_method("get_uniform_name", &VisualShaderNodeUniformRef::get_uniform_name);
    ClassDB::add_property("VisualShaderNodeUniformRef",
                          PropertyInfo(Variant::STRING, "uniform_name", PROPERTY_HINT_ENUM, ""), "set_uniform_name",
                          "get_uniform_name");
}

// -- VisualShaderNodeCustom ------------------------------------------------------------------------

namespace {

// A call into the node's script; nil when the node has (no longer) a script instance, since a
// script call may have replaced the script.
Variant script_call(const Object *p_node, const StringName &p_method, const Variant **p_args = nullptr,
                    int p_count = 0) {
    ScriptInstance *instance = p_node->get_script_instance();
    if (!instance) {
        return Variant();
    }
    Variant::CallError error;
    return instance->call(p_method, p_args, p_count, error);
}

// A node without a script instance has none of the methods, so callers need no test of their own.
bool script_has(const Object *p_node, const StringName &p_method) {
    ScriptInstance *instance = p_node->get_script_instance();
    return instance && instance->has_method(p_method);
}

} // namespace

// Asks the script for a count, then for the name and type of each port. Both the input and the
// output ports are read through here, and the method names are the only difference. A script
// without the count method has no ports, and the old list is cleared even then.
void VisualShaderNodeCustom::_read_ports(const StringName &p_count, const StringName &p_name,
                                         const StringName &p_type, const char *p_default_name,
                                         Vector<Port> *r_ports) {
    r_ports->clear();
    if (!script_has(this, p_count)) {
        return;
    }
    // Kept in 64 bits until the range is checked, so a huge number cannot wrap into a valid count.
    // A count of -3 is reported and read as 0, and one above the limit is cut to MAX_PORTS.
    const int64_t requested = script_call(this, p_count);
    int count = int(requested);
    if (requested < 0 || requested > MAX_PORTS) {
        count = requested < 0 ? 0 : MAX_PORTS;
        ERR_PRINT(vformat("The script reports %d from %s; the limit is %d.", requested, String(p_count), MAX_PORTS));
    }
    // Name and type methods are optional. Without them the ports are called in0, in1 and so on, or
    // out0, out1, and read as scalars.
    const bool has_name = script_has(this, p_name);
    const bool has_type = script_has(this, p_type);
    for (int i = 0; i < count; i++) {
        const Variant index = i;
        const Variant *args[1] = {&index};
        Port port;
        port.name = has_name ? String(script_call(this, p_name, args, 1)) : String(p_default_name) + itos(i);
        const int type = has_type ? int(script_call(this, p_type, args, 1)) : int(PORT_TYPE_SCALAR);
        if (type < 0 || type >= PORT_TYPE_MAX) {
            ERR_PRINT(vformat("Port %d of the custom node has type %d, which is no port type; it reads as a scalar.",
                              i, type));
        } else {
            port.type = PortType(type);
        }
        ERR_FAIL_COND(r_ports->push_back(port));
    }
}

// The answers are kept, so the script is not asked again when the graph or the writer needs a
// port. After the script's ports change, this has to be called again for the node to notice.
void VisualShaderNodeCustom::update_ports() {
    ERR_FAIL_COND(!get_script_instance());
    _read_ports("_get_input_port_count", "_get_input_port_name", "_get_input_port_type", "in", &input_ports);
    _read_ports("_get_output_port_count", "_get_output_port_name", "_get_output_port_type", "out", &output_ports);
}

// Runs script code when _get_name exists, so the result may change from call to call. Generation
// uses it just for comment lines.
String VisualShaderNodeCustom::get_caption() const {
    ERR_FAIL_COND_V(!get_script_instance(), "");
    if (get_script_instance()->has_method("_get_name")) {
        return script_call(this, "_get_name");
    }
    return "Unnamed";
}

VisualShaderNode::PortType VisualShaderNodeCustom::get_input_port_type(int p_port) const {
    // Reads the list filled by update_ports; before that call there are no ports and any index is
    // reported.
    ERR_FAIL_INDEX_V(p_port, input_ports.size(), PORT_TYPE_SCALAR);
    return input_ports[p_port].type;
}

String VisualShaderNodeCustom::get_input_port_name(int p_port) const {
    ERR_FAIL_INDEX_V(p_port, input_ports.size(), "");
    return input_ports[p_port].name;
}

VisualShaderNode::PortType VisualShaderNodeCustom::get_output_port_type(int p_port) const {
    ERR_FAIL_INDEX_V(p_port, output_ports.size(), PORT_TYPE_SCALAR);
    return output_ports[p_port].type;
}

String VisualShaderNodeCustom::get_output_port_name(int p_port) const {
    ERR_FAIL_INDEX_V(p_port, output_ports.size(), "");
    return output_ports[p_port].name;
}

void VisualShaderNodeCustom::set_input_port_default_value(int p_port, const Variant &p_value) {
    // Once the node is marked as initialized, the public setters are ignored and keep the stored
    // defaults. _set_input_port_default_value goes past this test.
    if (!is_initialized) {
        VisualShaderNode::set_input_port_default_value(p_port, p_value);
    }
}

void VisualShaderNodeCustom::set_default_input_values(const Array &p_values) {
    if (!is_initialized) {
        VisualShaderNode::set_default_input_values(p_values);
    }
}

void VisualShaderNodeCustom::_set_input_port_default_value(int p_port, const Variant &p_value) {
    // Calls the base class by name to avoid the guarded override. It is bound so that it can be
    // reached from outside.
    VisualShaderNode::set_input_port_default_value(p_port, p_value);
}

// The writer calls this once for each script path, so functions declared by _get_global_code do
// not appear twice when several nodes share a script.
String VisualShaderNodeCustom::generate_global_per_node(Shader::Mode p_mode, VisualShader::Type /*p_type*/,
                                                        int /*p_id*/) const {
    ERR_FAIL_COND_V(!get_script_instance(), "");
    if (!get_script_instance()->has_method("_get_global_code")) {
        return String();
    }
    const Variant mode = int(p_mode);
    const Variant *args[1] = {&mode};
    const String caption = get_caption();
    return "// " + caption + "\n" + String(script_call(this, "_get_global_code", args, 1)) + "\n";
}

String VisualShaderNodeCustom::generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int /*p_id*/,
                                             const String *p_input_vars, const String *p_output_vars,
                                             bool /*p_for_preview*/) const {
    ERR_FAIL_COND_V(!get_script_instance(), "");
    ERR_FAIL_COND_V(!get_script_instance()->has_method("_get_code"), "");
    Array input_vars;
    // The counts are read again here. The writer has made both arrays at least this long, filling
    // ports gained in the meantime with empty names.
    for (int i = 0; i < get_input_port_count(); i++) {
        ERR_FAIL_COND_V(input_vars.push_back(p_input_vars[i]) != OK, "");
    }
    Array output_vars;
    for (int i = 0; i < get_output_port_count(); i++) {
        ERR_FAIL_COND_V(output_vars.push_back(p_output_vars[i]) != OK, "");
    }
    const Variant inputs = input_vars;
    const Variant outputs = output_vars;
    const Variant mode = int(p_mode);
    const Variant type = int(p_type);
    const Variant *args[4] = {&inputs, &outputs, &mode, &type};
    String statements = script_call(this, "_get_code", args, 4);

    // Must be tested before the indentation, which puts two tabs behind the last line break. The
    // text "a = b;" with a line break becomes an opening brace, the line with two tabs, and a last
    // line of two tabs. Dropping one of those and adding the brace lines it up with the opening
    // one.
    const bool ends_with_line_break = statements.ends_with("\n");
    statements = ("\t\t" + statements).replace("\n", "\n\t\t");
    // The braces give the script's statements a scope of their own, so two nodes may declare a
    // local variable of the same name.
    String code = "\t{\n" + statements;
    if (ends_with_line_break) {
        code = code.substr(0, code.length() - 1) + "}"; // the last line's indent becomes the closing one
    } else {
        code += "\n\t}";
    }
    return code + "\n";
}

void VisualShaderNodeCustom::_bind_methods() {
    ClassDB::bind_method("_set_initialized", &VisualShaderNodeCustom::_set_initialized);
    ClassDB::bind_method("_is_initialized", &VisualShaderNodeCustom::_is_initialized);
    ClassDB::bind_method("_set_input_port_default_value", &VisualShaderNodeCustom::_set_input_port_default_value);
    ClassDB::add_property("VisualShaderNodeCustom",
                          PropertyInfo(Variant::BOOL, "initialized", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_initialized", "_is_initialized");
}

// -- VisualShaderNodeGroupBase ----------------------------------------------------------------------

namespace {

// The entries of a port string: cut at each ";", empty ones dropped.
Vector<String> port_entries(const String &p_text) {
    // An entry reads id,type,name: "0,0,a;1,1,b;" holds the scalar a and the vector b. Dropping
    // empty entries lets the closing semicolon pass without giving one entry too many.
    return p_text.split(";", false);
}

// The written form: every entry closed by its own ";".
String join_port_entries(const Vector<String> &p_entries) {
    String text;
    for (int i = 0; i < p_entries.size(); i++) {
        text += p_entries[i] + ";";
    }
    return text;
}

// The entry with its id field (the text before its first ",") replaced by p_id.
String with_port_id(const String &p_entry, int p_id) {
    // The text from the comma on is kept as it is: "1,3,m" with id 2 becomes "2,3,m". An entry
    // without a comma is replaced by the bare id.
    const int comma = p_entry.find(",");
    return itos(p_id) + (comma == -1 ? String() : p_entry.substr(comma));
}

bool is_port_type(int p_type) {
    return p_type >= 0 && p_type < VisualShaderNode::PORT_TYPE_MAX;
}

// Names holding "," or ";" would split the entry they are stored in.
bool fits_port_string(const String &p_name) {
    return p_name.find(",") == -1 && p_name.find(";") == -1;
}

} // namespace

// Reads the ports of p_text into r_ports, keyed by written id or, with p_by_position, by the entry's
// position. A malformed entry ends the reading (false); an entry whose type is no port type is
// skipped. Reports carry p_function, the operation that asked.
static bool read_group_ports(const String &p_text, bool p_by_position, Map<int, VisualShaderNodeGroupBase::Port> *r_ports,
                             const char *p_function) {
    const Vector<String> entries = port_entries(p_text);
    for (int i = 0; i < entries.size(); i++) {
        const Vector<String> arr = entries[i].split(",");
        if (arr.size() != 3) {
            _err_print_error(p_function, __FILE__, __LINE__, "Condition \"arr.size() != 3\" is true.");
            return false;
        }
        const int type = arr[1].to_int();
        if (!is_port_type(type)) {
            _err_print_error(p_function, __FILE__, __LINE__,
                             "Condition \"type < 0 || type >= PORT_TYPE_MAX\" is true. Continuing.");
            continue;
        }
        VisualShaderNodeGroupBase::Port port;
        port.type = VisualShaderNode::PortType(type);
        port.name = arr[2];
        (*r_ports)[p_by_position ? i : arr[0].to_int()] = port;
    }
    return true;
}

// Replaces field p_field (1: type, 2: name) of the first entry whose id reads as p_id. Every entry
// scanned up to it must be well formed; a malformed one ends the edit with the text unchanged
// (false). No entry with that id leaves the text as it was (true).
static bool edit_group_port(String *r_text, int p_id, int p_field, const String &p_value, const char *p_function) {
    Vector<String> entries = port_entries(*r_text);
    for (int i = 0; i < entries.size(); i++) {
        Vector<String> arr = entries[i].split(",");
        if (arr.size() != 3) {
            _err_print_error(p_function, __FILE__, __LINE__, "Condition \"arr.size() != 3\" is true.");
            return false;
        }
        if (arr[0].to_int() != p_id) {
            continue;
        }
        arr.write[p_field] = p_value;
        entries.write[i] = arr[0] + "," + arr[1] + "," + arr[2];
        *r_text = join_port_entries(entries);
        return true;
    }
    return true;
}

// Puts an entry at position p_id and numbers the list anew. Adding "1,3,m" at 1 to "0,0,a;1,1,b;"
// gives "0,0,a;1,3,m;2,1,b;". On a failed allocation the text comes back unchanged.
static String insert_group_port(const String &p_text, int p_id, const String &p_entry) {
    Vector<String> entries = port_entries(p_text);
    // A position at or past the end appends, so a caller may pass a large id; the numbering below
    // then replaces it with the real position. A negative one inserts nothing.
    if (p_id >= entries.size()) {
        ERR_FAIL_COND_V(entries.push_back(p_entry), p_text);
    } else if (p_id >= 0) {
        ERR_FAIL_COND_V(entries.insert(p_id, p_entry) != OK, p_text);
    }
    for (int i = 0; i < entries.size(); i++) {
        entries.write[i] = with_port_id(entries[i], i);
    }
    return join_port_entries(entries);
}

// The entry is found by its written id, and the first match goes. Removing 1 from
// "0,0,a;1,1,b;2,3,m;" leaves "0,0,a;1,3,m;", since the entries that moved up get new ids.
static String remove_group_port(const String &p_text, int p_id) {
    Vector<String> entries = port_entries(p_text);
    for (int i = 0; i < entries.size(); i++) {
        if (entries[i].get_slicec(',', 0).to_int() == p_id) {
            entries.remove(i);
            break;
        }
    }
    // Entries before the removed position have not moved, so their ids are left alone. The lower
    // bound of 0 keeps a negative id from indexing before the list.
    for (int i = MAX(0, p_id); i < entries.size(); i++) {
        entries.write[i] = with_port_id(entries[i], i);
    }
    return join_port_entries(entries);
}

void VisualShaderNodeGroupBase::set_inputs(const String &p_inputs) {
    // Setting the same text again changes nothing, so the ports are not parsed twice.
    if (inputs == p_inputs) {
        return;
    }
    input_ports.clear();
    // The text is stored before it is parsed and stays as given even when parsing stops at a
    // malformed entry. The ports read up to that entry remain.
    inputs = p_inputs;
    (void)read_group_ports(inputs, false, &input_ports, __FUNCTION__);
}

void VisualShaderNodeGroupBase::set_outputs(const String &p_outputs) {
    if (outputs == p_outputs) {
        return;
    }
    output_ports.clear();
    outputs = p_outputs;
    (void)read_group_ports(outputs, false, &output_ports, __FUNCTION__);
}

// Rebuilds both port maps from their texts after an edit. Here the key is the entry's position,
// while set_inputs and set_outputs use the written id: "5,0,a;" gives port 5 when set, and port 0
// after the next edit.
void VisualShaderNodeGroupBase::_apply_port_changes() {
    input_ports.clear();
    output_ports.clear();
    if (!read_group_ports(inputs, true, &input_ports, __FUNCTION__)) {
        return; // the outputs stay empty until the inputs read again
    }
    (void)read_group_ports(outputs, true, &output_ports, __FUNCTION__);
}

bool VisualShaderNodeGroupBase::is_valid_port_name(const String &p_name) const {
    // A name must be free among inputs and outputs alike, since an expression refers to ports by
    // name alone. A port's own current name counts as taken too, so renaming a port to the name it
    // has is refused.
    if (!p_name.is_valid_identifier()) {
        return false;
    }
    // Every port is looked at, whatever its key: a string with ids other than positions keeps
    // ports under keys at or past the count.
    for (const Map<int, Port> *ports : {&input_ports, &output_ports}) {
        for (const Map<int, Port>::Element *E = ports->front(); E; E = E->next()) {
            if (E->get().name == p_name) {
                return false;
            }
        }
    }
    return true;
}

void VisualShaderNodeGroupBase::add_input_port(int p_id, int p_type, const String &p_name) {
    ERR_FAIL_COND(p_type < 0 || p_type >= PORT_TYPE_MAX);
    // The port string has no escaping, so a separator inside the name would change the entry's
    // field count and stop later parsing.
    ERR_FAIL_COND(!fits_port_string(p_name));
    inputs = insert_group_port(inputs, p_id, itos(p_id) + "," + itos(p_type) + "," + p_name);
    _apply_port_changes();
}

void VisualShaderNodeGroupBase::add_output_port(int p_id, int p_type, const String &p_name) {
    ERR_FAIL_COND(p_type < 0 || p_type >= PORT_TYPE_MAX);
    ERR_FAIL_COND(!fits_port_string(p_name));
    outputs = insert_group_port(outputs, p_id, itos(p_id) + "," + itos(p_type) + "," + p_name);
    _apply_port_changes();
}

void VisualShaderNodeGroupBase::remove_input_port(int p_id) {
    // Checked first, so that an unknown id leaves the text alone and no renumbering takes place.
    ERR_FAIL_COND(!has_input_port(p_id));
    inputs = remove_group_port(inputs, p_id);
    _apply_port_changes();
}

void VisualShaderNodeGroupBase::remove_output_port(int p_id) {
    ERR_FAIL_COND(!has_output_port(p_id));
    outputs = remove_group_port(outputs, p_id);
    _apply_port_changes();
}

void VisualShaderNodeGroupBase::set_input_port_type(int p_id, int p_type) {
    ERR_FAIL_COND(!has_input_port(p_id));
    ERR_FAIL_COND(p_type < 0 || p_type >= PORT_TYPE_MAX);
    // An unchanged type skips the edit. Reading the map with brackets is sound here because the id
    // was found above; for a missing key it would add a port.
    if (input_ports[p_id].type == p_type) {
        return;
    }
    // The maps are rebuilt only when the edit went through. On a malformed entry both the text and
    // the ports stay as they were.
    if (edit_group_port(&inputs, p_id, 1, itos(p_type), __FUNCTION__)) {
        _apply_port_changes();
    }
}

void VisualShaderNodeGroupBase::set_output_port_type(int p_id, int p_type) {
    ERR_FAIL_COND(!has_output_port(p_id));
    ERR_FAIL_COND(p_type < 0 || p_type >= PORT_TYPE_MAX);
    if (output_ports[p_id].type == p_type) {
        return;
    }
    if (edit_group_port(&outputs, p_id, 1, itos(p_type), __FUNCTION__)) {
        _apply_port_changes();
    }
}

void VisualShaderNodeGroupBase::set_input_port_name(int p_id, const String &p_name) {
    ERR_FAIL_COND(!has_input_port(p_id));
    // The validity test also rules out commas and semicolons, as neither can be part of an
    // identifier.
    ERR_FAIL_COND(!is_valid_port_name(p_name));
    if (edit_group_port(&inputs, p_id, 2, p_name, __FUNCTION__)) {
        _apply_port_changes();
    }
}

void VisualShaderNodeGroupBase::set_output_port_name(int p_id, const String &p_name) {
    ERR_FAIL_COND(!has_output_port(p_id));
    ERR_FAIL_COND(!is_valid_port_name(p_name));
    if (edit_group_port(&outputs, p_id, 2, p_name, __FUNCTION__)) {
        _apply_port_changes();
    }
}

VisualShaderNode::PortType VisualShaderNodeGroupBase::get_input_port_type(int p_id) const {
    // Looked up by key and not compared with the count, because keys come from the written ids and
    // need not run without gaps.
    ERR_FAIL_COND_V(!input_ports.has(p_id), (PortType)0);
    return input_ports[p_id].type;
}

String VisualShaderNodeGroupBase::get_input_port_name(int p_id) const {
    ERR_FAIL_COND_V(!input_ports.has(p_id), "");
    return input_ports[p_id].name;
}

VisualShaderNode::PortType VisualShaderNodeGroupBase::get_output_port_type(int p_id) const {
    ERR_FAIL_COND_V(!output_ports.has(p_id), (PortType)0);
    return output_ports[p_id].type;
}

String VisualShaderNodeGroupBase::get_output_port_name(int p_id) const {
    ERR_FAIL_COND_V(!output_ports.has(p_id), "");
    return output_ports[p_id].name;
}

String VisualShaderNodeGroupBase::generate_code(Shader::Mode /*p_mode*/, VisualShader::Type /*p_type*/, int /*p_id*/,
                                                const String */*p_input_vars*/, const String */*p_output_vars*/,
                                                bool /*p_for_preview*/) const {
    return String();
}

void VisualShaderNodeGroupBase::_bind_methods() {
    ClassDB::bind_method("set_size", &VisualShaderNodeGroupBase::set_size);
    ClassDB::bind_method("get_size", &VisualShaderNodeGroupBase::get_size);
    ClassDB::bind_method("set_inputs", &VisualShaderNodeGroupBase::set_inputs);
    ClassDB::bind_method("get_inputs", &VisualShaderNodeGroupBase::get_inputs);
    ClassDB::bind_method("set_outputs", &VisualShaderNodeGroupBase::set_outputs);
    ClassDB::bind_method("get_outputs", &VisualShaderNodeGroupBase::get_outputs);
    ClassDB::bind_method("is_valid_port_name", &VisualShaderNodeGroupBase::is_valid_port_name);
    ClassDB::bind_method("add_input_port", &VisualShaderNodeGroupBase::add_input_port);
    ClassDB::bind_method("remove_input_port", &VisualShaderNodeGroupBase::remove_input_port);
    ClassDB::bind_method("get_input_port_count", &VisualShaderNodeGroupBase::get_input_port_count);
    ClassDB::bind_method("has_input_port", &VisualShaderNodeGroupBase::has_input_port);
    ClassDB::bind_method("clear_input_ports", &VisualShaderNodeGroupBase::clear_input_ports);
    ClassDB::bind_method("add_output_port", &VisualShaderNodeGroupBase::add_output_port);
    ClassDB::bind_method("remove_output_port", &VisualShaderNodeGroupBase::remove_output_port);
    ClassDB::bind_method("get_output_port_count", &VisualShaderNodeGroupBase::get_output_port_count);
    ClassDB::bind_method("has_output_port", &VisualShaderNodeGroupBase::has_output_port);
    ClassDB::bind_method("clear_output_ports", &VisualShaderNodeGroupBase::clear_output_ports);
    ClassDB::bind_method("set_input_port_name", &VisualShaderNodeGroupBase::set_input_port_name);
    ClassDB::bind_method("set_input_port_type", &VisualShaderNodeGroupBase::set_input_port_type);
    ClassDB::bind_method("set_output_port_name", &VisualShaderNodeGroupBase::set_output_port_name);
    ClassDB::bind_method("set_output_port_type", &VisualShaderNodeGroupBase::set_output_port_type);
    ClassDB::bind_method("get_free_input_port_id", &VisualShaderNodeGroupBase::get_free_input_port_id);
    ClassDB::bind_method("get_free_output_port_id", &VisualShaderNodeGroupBase::get_free_output_port_id);
    ClassDB::add_property("VisualShaderNodeGroupBase", PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
}

// -- VisualShaderNodeExpression ---------------------------------------------------------------------

namespace {

// A port name is recognised in an expression only where one of the first symbols stands right
// before it and one of the second right after it.
bool is_before_symbol(char32_t p_char) {
    // A line break is not in this list. It is not needed, since generate_code puts two tabs at the
    // start of each line, and the tab is.
    static const char32_t symbols[] = U"\t,;{[]( -*/+=&|!";
    for (const char32_t *c = symbols; *c; c++) {
        if (*c == p_char) {
            return true;
        }
    }
    return false;
}

bool is_after_symbol(char32_t p_char) {
    // The dot stands in this list alone. In uv.x the port uv is recognised, while in a.uv the same
    // letters are a member name and stay.
    static const char32_t symbols[] = U"\t\n,;}[]) .-*/+=&|!";
    for (const char32_t *c = symbols; *c; c++) {
        if (*c == p_char) {
            return true;
        }
    }
    return false;
}

// Every occurrence of p_name standing between symbols, in one scan from the left. A symbol after
// one occurrence also serves as the one before the next ("f(a,a)" has both replaced), and the
// inserted variable is not scanned again. An empty name stands nowhere.
String replace_port_name(const String &p_text, const String &p_name, const String &p_variable) {
    const int length = p_name.length();
    if (length == 0 || p_text.find(p_name) == -1) {
        return p_text;
    }
    String out;
    int copied = 0; // p_text before this has been handled
    for (int at = p_text.find(p_name); at != -1; at = p_text.find(p_name, at + 1)) {
        const int end = at + length;
        // Both neighbours have to exist and be symbols, so the port a is not found inside alpha. A
        // match touching either end of the text has a neighbour missing and is passed over.
        if (at == 0 || end >= p_text.length() || !is_before_symbol(p_text[at - 1]) ||
            !is_after_symbol(p_text[end])) {
            continue;
        }
        out += p_text.substr(copied, at - copied) + p_variable;
        copied = end;
        at = end - 1; // the next occurrence may start right after this one's symbol
    }
    // copied still being 0 means that nothing was replaced, as a replacement cannot start at
    // position 0. The rest behind the last replacement is added otherwise.
    return copied == 0 ? p_text : out + p_text.substr(copied, p_text.length() - copied);
}

} // namespace

String VisualShaderNodeExpression::generate_code(Shader::Mode /*p_mode*/, VisualShader::Type /*p_type*/,
                                                 int /*p_id*/, const String *p_input_vars,
                                                 const String *p_output_vars, bool /*p_for_preview*/) const {
    // The leading line break gives the first line the same indent as the others. It also puts a
    // tab before a name at the start of a line, which is what lets replace_port_name recognise it
    // there.
    String text = ("\n" + expression).replace("\n", "\n\t\t");
    // Inputs are replaced first, then outputs, each port in one pass over the text. The variable
    // array must hold an entry for every input port.
    for (int i = 0; i < get_input_port_count(); i++) {
        text = replace_port_name(text, get_input_port_name(i), p_input_vars[i]);
    }
    const int output_count = get_output_port_count();
    for (int i = 0; i < output_count; i++) {
        text = replace_port_name(text, get_output_port_name(i), p_output_vars[i]);
    }

    // Outputs get a neutral value before the block, so an output that the expression does not
    // assign, or assigns in just one branch, is still written before other nodes read it.
    String initialisers;
    for (int i = 0; i < output_count; i++) {
        const char *value = nullptr;
        switch (get_output_port_type(i)) {
            case PORT_TYPE_SCALAR:
                value = "0.0";
                break;
            case PORT_TYPE_VECTOR:
                value = "vec3(0.0, 0.0, 0.0)";
                break;
            case PORT_TYPE_BOOLEAN:
                value = "false";
                break;
            case PORT_TYPE_TRANSFORM:
                // One argument fills the diagonal, which makes this the identity matrix.
                value = "mat4(1.0)";
                break;
            default:
                continue; // a sampler has no variable
        }
        initialisers += "\t" + p_output_vars[i] + " = " + value + ";\n";
    }
    // For node 4 with input a, scalar output b and the expression "b = a * 2.0;" this gives
    // n_out4p0 = 0.0; followed by a block holding n_out4p0 = n_in4p0 * 2.0; when a is unconnected
    // and has a default. The block keeps the expression's own variables away from other nodes.
    return initialisers + "\t{" + text + "\n\t}\n";
}

void VisualShaderNodeExpression::_bind_methods() {
    ClassDB::bind_method("set_expression", &VisualShaderNodeExpression::set_expression);
    ClassDB::bind_method("get_expression", &VisualShaderNodeExpression::get_expression);
    ClassDB::add_property("VisualShaderNodeExpression", PropertyInfo(Variant::STRING, "expression"), "set_expression",
                          "get_expression");
}
