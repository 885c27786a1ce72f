/*
 * Runs a graph of animation nodes once per step and applies the animations it samples to the
 * scene. AnimationTree starts each step at the root with weight 1 on every track; nodes scale
 * those weights for their children, and clips are recorded as samples instead of being written at
 * once. The tree then mixes the samples into one cached record per track path and writes the
 * records it touched. Parameter values live in the tree, keyed by path, so a node reaches them
 * only while it is processing. The parameter registry and the track caches are brought up to date
 * before the graph runs.
 */
#include "scene/animation/animation_tree.h"

// Sections:
//   AnimationNode: script hooks, parameters, inputs, filter
//   AnimationNode: blending
//   AnimationNode: bindings
//   AnimationTree: parameter registry, settings, activation, notifications
//   AnimationTree: track caches
//   AnimationTree: processing
//   AnimationTree: bindings

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/string/translation.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/3d/skeleton.h"
#include "scene/animation/animation_player.h"
#include "servers/audio/audio_stream.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/scene_tree.h"

// -- AnimationNode: script hooks, parameters, inputs, filter -----------------------------------------

bool AnimationNode::_script_call(const StringName &p_method, Variant &r_result, const Variant &p_arg1,
                                 const Variant &p_arg2) const {
    // The return value tells only whether the script has the method, so each virtual below uses
    // its built-in answer when it is false. r_result stays as the caller left it in that case.
    ScriptInstance *instance = get_script_instance();
    if (!instance || !instance->has_method(p_method)) {
        return false;
    }
    const Variant *args[2] = {&p_arg1, &p_arg2};
    // The argument count is read off the first nil: process(0.5, false) passes two, since false is
    // a BOOL and not NIL, while get_caption passes none. A nil can therefore not be handed to a
    // script as a real argument through this helper.
    const int argc = p_arg1.get_type() == Variant::NIL ? 0 : (p_arg2.get_type() == Variant::NIL ? 1 : 2);
    Variant::CallError error;
    r_result = instance->call(p_method, args, argc, error);
    return true;
}

void AnimationNode::get_parameter_list(List<PropertyInfo> *r_list) const {
    Variant result;
    if (!_script_call("get_parameter_list", result)) {
        return;
    }
    const Array parameters = result;
    for (int i = 0; i < parameters.size(); i++) {
        const Dictionary d = parameters[i];
        // An empty dictionary describes no property: it is reported and skipped, and the remaining
        // entries are still taken.
        ERR_CONTINUE(d.empty());
        r_list->push_back(PropertyInfo::from_dict(d));
    }
}

Variant AnimationNode::get_parameter_default_value(const StringName &p_parameter) const {
    Variant result;
    if (_script_call("get_parameter_default_value", result, String(p_parameter))) {
        return result;
    }
    return Variant();
}

void AnimationNode::get_child_nodes(List<ChildNode> *r_child_nodes) {
    Variant result;
    if (!_script_call("get_child_nodes", result)) {
        return;
    }
    // The script answers with a dictionary of child name to node. The names become path segments
    // in _update_properties_for_node, so they decide where the children's parameters are stored.
    const Dictionary children = result;
    const Array keys = children.keys();
    for (int i = 0; i < keys.size(); i++) {
        ChildNode child;
        child.name = keys[i];
        const Variant value = children.get(keys[i], Variant());
        child.node = Ref<AnimationNode>(value); // empty when the value is no node
        r_child_nodes->push_back(child);
    }
}

float AnimationNode::process(float p_time, bool p_seek) {
    Variant result;
    if (_script_call("process", result, p_time, p_seek)) {
        return result;
    }
    return 0;
}

String AnimationNode::get_caption() const {
    Variant result;
    if (_script_call("get_caption", result)) {
        return result;
    }
    return "Node";
}

Ref<AnimationNode> AnimationNode::get_child_by_name(const StringName &p_name) {
    Variant result;
    if (_script_call("get_child_by_name", result, String(p_name))) {
        return Ref<AnimationNode>(result);
    }
    return Ref<AnimationNode>();
}

void AnimationNode::set_parameter(const StringName &p_name, const Variant &p_value) {
    // Works only inside this node's process, because state and base_path are set by _pre_process
    // and cleared after it. The local name is translated through the tree's registry: for a node
    // at "p/Mix/", "amount" leads to "p/Mix/amount". A name the node did not list in
    // get_parameter_list is refused rather than created.
    ERR_FAIL_COND(!state);
    ERR_FAIL_COND(!state->tree->property_parent_map.has(base_path));
    ERR_FAIL_COND(!state->tree->property_parent_map[base_path].has(p_name));
    const StringName path = state->tree->property_parent_map[base_path][p_name];
    state->tree->property_map[path] = p_value;
}

Variant AnimationNode::get_parameter(const StringName &p_name) const {
    // Same lookup as set_parameter. Since the value is held by the tree under the node's path, one
    // node resource used at two places of a graph, or by two trees, reads a separate value at
    // each.
    ERR_FAIL_COND_V(!state, Variant());
    ERR_FAIL_COND_V(!state->tree->property_parent_map.has(base_path), Variant());
    ERR_FAIL_COND_V(!state->tree->property_parent_map[base_path].has(p_name), Variant());
    const StringName path = state->tree->property_parent_map[base_path][p_name];
    return state->tree->property_map[path];
}

String AnimationNode::get_input_name(int p_input) const {
    ERR_FAIL_INDEX_V(p_input, inputs.size(), String());
    return inputs[p_input].name;
}

void AnimationNode::add_input(const String &p_name) {
    // Root nodes stand alone: what feeds them is their own business, never an input.
    ERR_FAIL_COND(Object::cast_to<AnimationRootNode>(this) != nullptr);
    // Dots and slashes are refused here and in set_input_name, so both ways of naming an input
    // keep the same rule.
    ERR_FAIL_COND(p_name.find(".") != -1 || p_name.find("/") != -1);
    Input input;
    input.name = p_name;
    inputs.push_back(input);
    emit_changed();
}

void AnimationNode::set_input_name(int p_input, const String &p_name) {
    ERR_FAIL_INDEX(p_input, inputs.size());
    ERR_FAIL_COND(p_name.find(".") != -1 || p_name.find("/") != -1);
    inputs.write[p_input].name = p_name;
    emit_changed();
}

void AnimationNode::remove_input(int p_index) {
    ERR_FAIL_INDEX(p_index, inputs.size());
    // The inputs after p_index move down by one, so an index held by a caller means another input
    // afterwards. Connections are not touched here; they arrive by position on each _pre_process.
    inputs.remove(p_index);
    emit_changed();
}

void AnimationNode::set_filter_path(const NodePath &p_path, bool p_enable) {
    if (p_enable) {
        // The map serves as a set: lookups test only whether the key is present, so disabling a
        // path has to erase it. Storing false would leave the path filtered.
        filter[p_path] = true;
    } else {
        filter.erase(p_path);
    }
}

bool AnimationNode::is_path_filtered(const NodePath &p_path) const {
    return filter.has(p_path);
}

void AnimationNode::_set_filters(const Array &p_filters) {
    // Replaces the whole filter instead of adding to it. Both node paths and strings are taken,
    // which matches _get_filters handing the paths out as strings.
    filter.clear();
    for (int i = 0; i < p_filters.size(); i++) {
        const Variant &element = p_filters[i];
        NodePath path;
        if (element.get_type() == Variant::NODE_PATH) {
            path = element;
        } else if (element.get_type() == Variant::STRING) {
            path = NodePath(String(element));
        }
        set_filter_path(path, true);
    }
}

Array AnimationNode::_get_filters() const {
    Array paths;
    const NodePath *key = nullptr;
    while ((key = filter.next(key))) {
        (void)paths.push_back(String(*key));
    }
    // The map's own order is arbitrary, so sorting makes the property read the same for the same
    // set of paths.
    paths.sort();
    return paths;
}

void AnimationNode::_validate_property(PropertyInfo &r_property) const {
    // A node type that cannot filter hides both filter properties: usage 0 takes away the storage
    // flag as well as the editor one.
    if (!has_filter() && (r_property.name == "filter_enabled" || r_property.name == "filters")) {
        r_property.usage = 0;
    }
}

// -- AnimationNode: blending -----------------------------------------------------------------------------

static _FORCE_INLINE_ bool _passes_threshold(float p_weight) {
    // The weight is widened to double so that the threshold is compared at its own precision. A
    // weight exactly equal to the threshold does not pass.
    return double(p_weight) > AnimationNode::WEIGHT_THRESHOLD;
}

// Runs the node's process with its place in the graph set up, and takes that place away again
// afterwards. This makes base_path, parent, connections and state valid during one call only, and
// lets a node shared by two branches run twice in a step, one after the other. The caller must
// have filled blends first. The checks come before any field is set, so a refused call leaves the
// node unchanged.
float AnimationNode::_pre_process(const StringName &p_base_path, const AnimationNode *p_parent, State *p_state,
                                  float p_time, bool p_seek, const Vector<StringName> &p_connections) {
    // A node already inside its own process is reached again only through a cycle of the graph:
    // processing it again would recurse without end.
    ERR_FAIL_COND_V_MSG(state != nullptr, 0,
                        "The animation node graph contains a cycle: '" + String(p_base_path) + "' is processing already.");
    ERR_FAIL_COND_V_MSG(p_state && p_state->depth >= MAX_GRAPH_DEPTH, 0,
                        "The animation node graph nests too deep at '" + String(p_base_path) + "'.");
    if (p_state) {
        // The budget counts node runs over the whole step, including the extra seek pass after a
        // start. With a limit of N, runs 1 to N-1 go through, the Nth is reported and returns 0,
        // and later ones return 0 silently. Unlike the depth limit, it also bounds wide graphs in
        // which shared nodes are reached along many routes.
        if (p_state->processed >= MAX_PROCESSES_PER_STEP) {
            // Reported once, when the budget runs out; the rest of the step skips what is left.
            return 0;
        }
        p_state->processed++;
        ERR_FAIL_COND_V_MSG(p_state->processed == MAX_PROCESSES_PER_STEP, 0,
                            "The animation node graph needs more than " + itos(MAX_PROCESSES_PER_STEP) +
                                " node processes in one step: the rest of the step is skipped.");
        // Raised after the last check that can return, so each raise is matched by the decrement
        // after process. Raising it earlier would let a refused call leave the depth too high for
        // the rest of the step.
        p_state->depth++;
    }
    base_path = p_base_path;
    parent = p_parent;
    connections = p_connections;
    state = p_state;

    const Ref<AnimationNode> keep(this); // a script's process may drop the graph's last reference
    const float result = process(p_time, p_seek);

    if (p_state) {
        p_state->depth--;
    }
    // Clearing state marks the node as free again: the cycle check at the top takes a set state to
    // mean that the node is still running. It also makes blending and parameter calls fail when a
    // script makes them outside a step.
    state = nullptr;
    parent = nullptr;
    base_path = StringName();
    if (!connections.empty()) {
        connections.clear();
    }
    return result;
}

// Walks the graph below this node depth first, with an explicit stack instead of recursion, so a
// deep graph cannot exhaust the call stack. The node itself counts as held.
bool AnimationNode::holds_node(const AnimationNode *p_node) {
    if (this == p_node) {
        return true;
    }
    struct Pending {
        AnimationNode *node;
        int depth;
    };
    LocalVector<Pending> pending;
    // Every child seen stays referenced for the walk: a script may hand out fresh nodes, and a freed
    // one's address could come back as another's and be skipped as seen.
    LocalVector<Ref<AnimationNode>> kept;
    Set<const AnimationNode *> seen;
    pending.push_back({this, 0});
    (void)seen.insert(this);
    while (pending.size()) {
        const Pending level = pending[pending.size() - 1];
        pending.remove(pending.size() - 1);
        if (level.depth >= MAX_GRAPH_DEPTH) {
            // Running out of depth is answered as held, so true does not prove that p_node was
            // found. A caller that refuses a connection on true thereby also refuses one below a
            // graph that is too deep to search.
            return true;
        }
        List<ChildNode> children;
        level.node->get_child_nodes(&children);
        for (List<ChildNode>::Element *E = children.front(); E; E = E->next()) {
            AnimationNode *child = E->get().node.ptr();
            if (!child) {
                // A child slot may be empty, for instance when a script's dictionary holds a value
                // that is no node.
                continue;
            }
            // Tested before the seen check, so each child handed out is compared with p_node even
            // when its own subtree has been walked already.
            if (child == p_node) {
                return true;
            }
            if (seen.has(child)) {
                continue; // a node shared by several branches is walked once
            }
            (void)seen.insert(child);
            kept.push_back(E->get().node);
            pending.push_back({child, level.depth + 1});
        }
    }
    return false;
}

float AnimationNode::_blend_node(const StringName &p_subpath, const Vector<StringName> &p_connections,
                                 AnimationNode *p_new_parent, Ref<AnimationNode> p_node, float p_time, bool p_seek,
                                 float p_blend, FilterAction p_filter, bool p_optimize, float *r_max) {
    // The common part of blend_node and blend_input. It works out the child's weight for each
    // track from this node's weights, p_blend and the filter, stores them in the child, and runs
    // the child under the right path. The weights multiply on the way down: 0.5 here and a p_blend
    // of 0.4 give the child 0.2.
    ERR_FAIL_COND_V(!p_node.is_valid(), 0);
    ERR_FAIL_COND_V(!state, 0);

    const int blend_count = blends.size();
    // The child's array must be as long as this one, since both are indexed by the tree's track
    // numbers. A length that differs means the track set has changed since the child last ran, or
    // that it has not run yet.
    if (p_node->blends.size() != blend_count) {
        (void)p_node->blends.resize(blend_count);
    }
    float *destination = p_node->blends.ptrw();
    const float *source = blends.ptr();

    bool any_valid = false;
    if (has_filter() && is_filter_enabled() && p_filter != FILTER_IGNORE) {
        // First pass: marks the filtered tracks with 1 and leaves the others at 0. The chosen
        // action then reads these marks and replaces them in place with weights.
        for (int i = 0; i < blend_count; i++) {
            destination[i] = 0.0f;
        }
        const NodePath *path = nullptr;
        while ((path = filter.next(path))) {
            // The filter may name paths that no current animation uses. They have no track number
            // and are passed over.
            const int *index = state->track_map.getptr(*path);
            if (index && *index >= 0 && *index < blend_count) {
                destination[*index] = 1.0f;
            }
        }
        switch (p_filter) {
            // Filtered tracks go through scaled and the others stay at 0. With a source weight of
            // 0.8 and a p_blend of 0.5, a filtered track gets 0.4 and an unfiltered one 0.
            case FILTER_PASS:
                for (int i = 0; i < blend_count; i++) {
                    if (destination[i] == 0.0f) {
                        continue;
                    }
                    destination[i] = source[i] * p_blend;
                    any_valid = any_valid || _passes_threshold(destination[i]);
                }
                break;
            case FILTER_STOP:
                for (int i = 0; i < blend_count; i++) {
                    if (destination[i] > 0.0f) {
                        continue; // a marked track keeps 1.0
                    }
                    destination[i] = source[i] * p_blend;
                    any_valid = any_valid || _passes_threshold(destination[i]);
                }
                break;
            // Each track goes through, but p_blend scales just the filtered ones: with 0.8 and
            // 0.5, a filtered track gets 0.4 and an unfiltered one keeps 0.8.
            case FILTER_BLEND:
                for (int i = 0; i < blend_count; i++) {
                    destination[i] = destination[i] == 1.0f ? source[i] * p_blend : source[i];
                    any_valid = any_valid || _passes_threshold(destination[i]);
                }
                break;
            default:
                break; // an unknown action keeps the marks and lets nothing pass
        }
    } else {
        for (int i = 0; i < blend_count; i++) {
            destination[i] = source[i] * p_blend;
            any_valid = any_valid || _passes_threshold(destination[i]);
        }
    }

    // The largest track weight stands for the whole input's activity. It is worked out before the
    // early return below, so an input that is skipped still reports its real, near-zero activity.
    if (r_max) {
        *r_max = 0;
        for (int i = 0; i < blend_count; i++) {
            *r_max = MAX(*r_max, destination[i]);
        }
    }

    // When no track gets a weight above the threshold, the child is not run and its time does not
    // advance. A seek goes through all the same, because it sets positions that matter once the
    // child becomes audible or visible again.
    if (!p_seek && p_optimize && !any_valid) {
        return 0;
    }

    StringName child_path;
    const AnimationNode *child_parent;
    // With a new parent the child lies inside this node: from "p/Tree/", "Idle" becomes
    // "p/Tree/Idle/". Without one it is a sibling under the same parent: from "p/Tree/Mix/", input
    // node "Walk" becomes "p/Tree/Walk/". These strings must match the ones
    // _update_properties_for_node builds, or the child finds none of its parameters.
    if (p_new_parent) {
        child_path = String(base_path) + String(p_subpath) + "/";
        child_parent = p_new_parent;
    } else {
        // The parent's base_path can be read here because the parent is still inside its own
        // process. A node run as the graph's root has no parent and so no siblings to blend.
        ERR_FAIL_COND_V(!parent, 0);
        child_path = String(parent->base_path) + String(p_subpath) + "/";
        child_parent = parent;
    }
    return p_node->_pre_process(child_path, child_parent, state, p_time, p_seek, p_connections);
}

float AnimationNode::blend_node(const StringName &p_subpath, Ref<AnimationNode> p_node, float p_time, bool p_seek,
                                float p_blend, FilterAction p_filter, bool p_optimize) {
    // The child is owned by this node and gets an empty connection list, so it has no inputs of
    // its own to pull from.
    return _blend_node(p_subpath, Vector<StringName>(), this, p_node, p_time, p_seek, p_blend, p_filter, p_optimize,
                       nullptr);
}

float AnimationNode::blend_input(int p_input, float p_time, bool p_seek, float p_blend, FilterAction p_filter,
                                 bool p_optimize) {
    ERR_FAIL_INDEX_V(p_input, inputs.size(), 0);
    ERR_FAIL_COND_V(!state, 0);
    // Inputs are names of sibling nodes, and the blend tree that holds them is the one place to
    // look them up. That is why an input can be pulled only when the direct parent is a blend
    // tree.
    const AnimationNodeBlendTree *blend_tree = Object::cast_to<AnimationNodeBlendTree>(parent);
    ERR_FAIL_COND_V(!blend_tree, 0);

    // A node processed outside a blend tree's arrangement may hold fewer connections than inputs:
    // that input is as unconnected as one naming no node.
    const StringName node_name = p_input < connections.size() ? connections[p_input] : StringName();
    // An unconnected input makes the whole step invalid instead of counting as silence:
    // _process_step then applies nothing. The graph still runs to its end, so several such
    // problems are gathered in one step.
    if (p_input >= connections.size() || !blend_tree->has_node(node_name)) {
        const StringName name = blend_tree->get_node_name(Ref<AnimationNode>(this));
        make_invalid(vformat(RTR("Nothing connected to input '%s' of node '%s'."), get_input_name(p_input),
                             String(name)));
        return 0;
    }

    const Ref<AnimationNode> node = blend_tree->get_node(node_name);
    float activity = 0;
    const float result = _blend_node(node_name, blend_tree->get_node_connection_array(node_name), nullptr, node, p_time,
                                     p_seek, p_blend, p_filter, p_optimize, &activity);

    // Looked up after the input has run, since a script called there may have made the tree
    // rebuild this map, which would leave an earlier pointer dangling. The range check covers
    // inputs added after the array was sized by the registry.
    Vector<AnimationTree::Activity> *activities = state->tree->input_activity_map.getptr(base_path);
    if (activities && p_input < activities->size()) {
        AnimationTree::Activity &record = activities->write[p_input];
        record.last_pass = state->last_pass;
        record.activity = activity;
    }
    return result;
}

// Records a sample and touches no scene object; _process_step applies the samples once the whole
// graph has run. This way an invalid graph changes nothing, and all contributions to a track are
// mixed before the result is written.
void AnimationNode::blend_animation(const StringName &p_animation, float p_time, float p_delta, bool p_seeked,
                                    float p_blend) {
    ERR_FAIL_COND(!state);
    ERR_FAIL_COND(!state->player->has_animation(p_animation));

    const Ref<Animation> animation = state->player->get_animation(p_animation);
    if (animation.is_null()) {
        const AnimationNodeBlendTree *blend_tree = Object::cast_to<AnimationNodeBlendTree>(parent);
        if (blend_tree) {
            // Only a clip is looked for: another kind is not found (and reported by the lookup).
            AnimationNodeAnimation *self_clip = Object::cast_to<AnimationNodeAnimation>(this);
            const StringName name =
                blend_tree->get_node_name(self_clip ? Ref<AnimationNode>(self_clip) : Ref<AnimationNode>());
            make_invalid(vformat(RTR("In node '%s', invalid animation: '%s'."), String(name), String(p_animation)));
        } else {
            make_invalid(vformat(RTR("Invalid animation: '%s'."), String(p_animation)));
        }
        return;
    }

    AnimationState sample;
    sample.animation = animation;
    sample.time = p_time;
    sample.delta = p_delta;
    // The weights are stored with the sample because this node's array is refilled when another
    // branch runs the same node later in the step.
    sample.track_blends = blends;
    sample.blend = p_blend;
    sample.seeked = p_seeked;
    state->animation_states.push_back(sample);
}

void AnimationNode::make_invalid(const String &p_reason) {
    ERR_FAIL_COND(!state);
    // Nothing in the graph sets this back to true; only the start of the next _process_step does.
    // One bad node therefore stops the output of the entire step, whatever the others produce.
    state->valid = false;
    // The separator goes before each reason but the first, so the text has no line break at its
    // start or end.
    if (!state->invalid_reasons.empty()) {
        state->invalid_reasons += "\n";
    }
    state->invalid_reasons += String::utf8("• ") + p_reason;
}

// -- AnimationNode: bindings -----------------------------------------------------------------------------

void AnimationNode::_bind_methods() {
    ClassDB::bind_method("get_input_count", &AnimationNode::get_input_count);
    ClassDB::bind_method("get_input_name", &AnimationNode::get_input_name);
    ClassDB::bind_method("add_input", &AnimationNode::add_input);
    ClassDB::bind_method("remove_input", &AnimationNode::remove_input);
    ClassDB::bind_method("set_filter_path", &AnimationNode::set_filter_path);
    ClassDB::bind_method("is_path_filtered", &AnimationNode::is_path_filtered);
    ClassDB::bind_method("set_filter_enabled", &AnimationNode::set_filter_enabled);
    ClassDB::bind_method("is_filter_enabled", &AnimationNode::is_filter_enabled);
    ClassDB::bind_method("_set_filters", &AnimationNode::_set_filters);
    ClassDB::bind_method("_get_filters", &AnimationNode::_get_filters);
    ClassDB::bind_method("blend_animation", &AnimationNode::blend_animation);
    // The bound defaults fill the last two parameters, filter action and optimize, so a script
    // that leaves them out gets no filtering and lets weightless children be skipped.
    ClassDB::bind_method("blend_node", &AnimationNode::blend_node, FILTER_IGNORE, true);
    ClassDB::bind_method("blend_input", &AnimationNode::blend_input, FILTER_IGNORE, true);
    ClassDB::bind_method("set_parameter", &AnimationNode::set_parameter);
    ClassDB::bind_method("get_parameter", &AnimationNode::get_parameter);

    const StringName node = "AnimationNode";
    ClassDB::add_property(node, PropertyInfo(Variant::BOOL, "filter_enabled", PROPERTY_HINT_NONE, "",
                                             PROPERTY_USAGE_NOEDITOR),
                          "set_filter_enabled", "is_filter_enabled");
    ClassDB::add_property(node, PropertyInfo(Variant::ARRAY, "filters", PROPERTY_HINT_NONE, "",
                                             PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_filters", "_get_filters");

    ClassDB::add_signal(node, MethodInfo("removed_from_graph"));
    // AnimationTree connects to this signal by name in set_tree_root and marks its parameter list
    // as out of date when it is emitted.
    ClassDB::add_signal(node, MethodInfo("tree_changed"));

    ClassDB::bind_integer_constant(node, "FilterAction", "FILTER_IGNORE", FILTER_IGNORE);
    ClassDB::bind_integer_constant(node, "FilterAction", "FILTER_PASS", FILTER_PASS);
    ClassDB::bind_integer_constant(node, "FilterAction", "FILTER_STOP", FILTER_STOP);
    ClassDB::bind_integer_constant(node, "FilterAction", "FILTER_BLEND", FILTER_BLEND);
}

// -- AnimationTree: parameter registry, settings, activation, notifications ----------------------------

AnimationTree::AnimationTree() {}

AnimationTree::~AnimationTree() {
    // The track records are allocated by hand and owned by the map, so they have to be released
    // here.
    _clear_caches();
}

// Registers one node's parameters under its path, then does the same for its children. r_path
// holds the ancestors of the current node, not each node visited, so a node shared by two branches
// is registered once per branch while a real cycle is refused.
void AnimationTree::_update_properties_for_node(const StringName &p_base_path, Ref<AnimationNode> node,
                                                LocalVector<const AnimationNode *> &r_path) {
    ERR_FAIL_COND(node.is_null());
    ERR_FAIL_COND_MSG(r_path.size() >= uint32_t(AnimationNode::MAX_GRAPH_DEPTH),
                      "The animation node graph nests too deep at '" + String(p_base_path) + "'.");
    // A graph that contains itself would be registered without end.
    for (uint32_t i = 0; i < r_path.size(); i++) {
        ERR_FAIL_COND_MSG(r_path[i] == node.ptr(), "The animation node graph contains a cycle at '" +
                                                        String(p_base_path) + "': that branch is not registered.");
    }

    if (!property_parent_map.has(p_base_path)) {
        property_parent_map[p_base_path] = HashMap<StringName, StringName>();
    }
    if (node->get_input_count() && !input_activity_map.has(p_base_path)) {
        // One record per input, sized from the input count at this moment. blend_input fills them
        // in, and a node without inputs gets no entry.
        Vector<Activity> activities;
        (void)activities.resize(node->get_input_count());
        input_activity_map[p_base_path] = activities;
    }

    List<PropertyInfo> parameters;
    node->get_parameter_list(&parameters);
    for (List<PropertyInfo>::Element *E = parameters.front(); E; E = E->next()) {
        PropertyInfo info = E->get();
        const StringName key = info.name;
        const StringName full_name = String(p_base_path) + info.name;
        // property_map is not emptied on a rebuild, so a value set earlier wins over the default.
        // Without this test each change to the graph would reset the parameters.
        if (!property_map.has(full_name)) {
            property_map[full_name] = node->get_parameter_default_value(key);
        }
        // The second index leads from base path and local name to the full name. get_parameter and
        // set_parameter use it during a step, which saves them joining strings for each access.
        property_parent_map[p_base_path][key] = full_name;
        info.name = full_name;
        properties.push_back(info);
    }

    List<AnimationNode::ChildNode> children;
    node->get_child_nodes(&children);
    // Pushed after the checks that can return, and popped after the children, so the path has its
    // old length again when this call ends. Popping by count works because each nested call leaves
    // it balanced.
    r_path.push_back(node.ptr());
    for (List<AnimationNode::ChildNode>::Element *E = children.front(); E; E = E->next()) {
        _update_properties_for_node(String(p_base_path) + String(E->get().name) + "/", E->get().node, r_path);
    }
    r_path.resize(r_path.size() - 1);
}

void AnimationTree::_update_properties() {
    // Cheap to call at any time: it does work only when something has marked the registry as out
    // of date. Values in property_map are kept, including those of names that are gone, and they
    // apply again if such a name comes back.
    if (!properties_dirty) {
        return;
    }
    properties.clear();
    property_parent_map.clear();
    input_activity_map.clear();
    if (tree_root.is_valid()) {
        LocalVector<const AnimationNode *> path;
        _update_properties_for_node(SceneStringNames::get_singleton()->parameters_prefix, tree_root, path);
    }
    properties_dirty = false;
}

void AnimationTree::_tree_changed() {
    // A burst of changes queues one rebuild, since the flag is already up for the second. If a
    // property access or a step rebuilds sooner, the queued call finds the flag down and returns.
    if (properties_dirty) {
        return;
    }
    call_deferred("_update_properties");
    properties_dirty = true;
}

// Carries parameter values over when a node is renamed. With bases "p/Old/" and "p/New/", the
// value of "p/Old/amount" is copied to "p/New/amount". It relies on the property list still
// holding the old names, so it has to run before a rebuild replaces that list.
void AnimationTree::rename_parameter(const String &p_base, const String &p_new_base) {
    for (List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (!E->get().name.begins_with(p_base)) {
            continue;
        }
        const String new_name = E->get().name.replace_first(p_base, p_new_base);
        property_map[new_name] = property_map[E->get().name];
    }
    // The rebuild must come after the copies: it gives a default to each name it does not find in
    // property_map, and the copied values are what prevent that.
    properties_dirty = true;
    _update_properties();
}

bool AnimationTree::_set(const StringName &p_name, const Variant &p_value) {
    if (properties_dirty) {
        _update_properties();
    }
    Variant *value = property_map.getptr(p_name);
    // False tells the object system that the name is not a parameter of this tree. Parameters are
    // created by the registry alone, so assigning to an unknown name adds nothing.
    if (!value) {
        return false;
    }
    *value = p_value;
    return true;
}

bool AnimationTree::_get(const StringName &p_name, Variant &r_ret) const {
    if (properties_dirty) {
        // Reading may have to bring the registry up to date first. The cast lets a const getter do
        // that.
        const_cast<AnimationTree *>(this)->_update_properties();
    }
    const Variant *value = property_map.getptr(p_name);
    if (!value) {
        return false;
    }
    r_ret = *value;
    return true;
}

void AnimationTree::_get_property_list(List<PropertyInfo> *p_list) const {
    if (properties_dirty) {
        const_cast<AnimationTree *>(this)->_update_properties();
    }
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        p_list->push_back(E->get());
    }
}

void AnimationTree::set_tree_root(const Ref<AnimationNode> &p_root) {
    // The old root is disconnected before it is replaced, otherwise its later changes would keep
    // marking this tree's registry as out of date.
    if (tree_root.is_valid()) {
        tree_root->disconnect("tree_changed", this, "_tree_changed");
    }
    tree_root = p_root;
    if (tree_root.is_valid()) {
        (void)tree_root->connect("tree_changed", this, "_tree_changed");
    }
    // Nothing is rebuilt right here. The next property access or step sees the flag and does it.
    properties_dirty = true;
}

void AnimationTree::set_active(bool p_active) {
    if (active == p_active) {
        return;
    }
    active = p_active;
    // Makes the next step begin with a seek of the graph to time 0; see _process_step.
    // Deactivating drops a start that has not been used yet.
    started = active;

    // Manual mode takes the second branch as well, but _notification compares the mode before it
    // runs a step, so a manual tree moves only through advance.
    if (process_mode == ANIMATION_PROCESS_IDLE) {
        set_process_internal(active);
    } else {
        set_physics_process_internal(active);
    }

    if (!active && is_inside_tree()) {
        // Collected first: a target's "stop" may run a script that changes the caches.
        LocalVector<ObjectID> targets;
        for (Set<TrackCache *>::Element *E = playing_caches.front(); E; E = E->next()) {
            targets.push_back(E->get()->object_id);
        }
        // Emptied before the calls below, so that a script which changes the caches or the
        // activity from within "stop" does not meet entries already being handled.
        playing_caches.clear();
        for (uint32_t i = 0; i < targets.size(); i++) {
            // Each target is looked up again by id, because stopping one may free another that is
            // further down the list.
            Object *target = ObjectDB::get_instance(targets[i]);
            if (target) {
                (void)target->call("stop");
            }
        }
    }
}

void AnimationTree::set_process_mode(AnimationProcessMode p_mode) {
    if (process_mode == p_mode) {
        return;
    }
    const bool was_active = is_active();
    if (was_active) {
        // set_active switches the processing flag that belongs to the current mode, so the old one
        // must be switched off before the mode changes and the new one switched on after. For an
        // active tree this also stops the media its tracks started and restarts the graph from
        // time 0.
        set_active(false);
    }
    process_mode = p_mode;
    if (was_active) {
        set_active(true);
    }
}

void AnimationTree::advance(float p_time) {
    _process_graph(p_time);
}

void AnimationTree::_notification(int p_what) {
    // The OS may gate frame updates; this headless one always allows them.
    if (active && p_what == NOTIFICATION_INTERNAL_PHYSICS_PROCESS && process_mode == ANIMATION_PROCESS_PHYSICS) {
        _process_graph(get_physics_process_delta_time());
        return;
    }
    if (active && p_what == NOTIFICATION_INTERNAL_PROCESS && process_mode == ANIMATION_PROCESS_IDLE) {
        _process_graph(get_process_delta_time());
        return;
    }
    // Leaving the tree drops all records and stops listening to the player, but last_player_id is
    // kept for the way back in.
    if (p_what == NOTIFICATION_EXIT_TREE) {
        _clear_caches();
        Object *player = last_player_id ? ObjectDB::get_instance(last_player_id) : nullptr;
        if (player && player->is_connected("caches_cleared", this, "_clear_caches")) {
            player->disconnect("caches_cleared", this, "_clear_caches");
        }
        return;
    }
    if (p_what == NOTIFICATION_ENTER_TREE) {
        // Reconnecting is needed here because _process_graph connects only when the player's id
        // differs from last_player_id. After a return with the same player it would see no change,
        // and the caches would not be told when that player clears its own.
        Object *player = last_player_id ? ObjectDB::get_instance(last_player_id) : nullptr;
        if (player && !player->is_connected("caches_cleared", this, "_clear_caches")) {
            (void)player->connect("caches_cleared", this, "_clear_caches");
        }
    }
}

String AnimationTree::get_configuration_warning() const {
    String warning = Node::get_configuration_warning();
    // The problems have no texts of their own: each only adds a separator.
    const auto add_problem = [&warning]() {
        if (!warning.empty()) {
            warning += "\n\n";
        }
    };
    if (tree_root.is_null()) {
        add_problem();
    }
    Node *node = get_node_or_null(anim_player);
    if (!node) {
        add_problem();
        // The checks further down need a real player, so a missing or wrong node ends the
        // examination here.
        return warning;
    }
    AnimationPlayer *player = Object::cast_to<AnimationPlayer>(node);
    if (!player) {
        add_problem();
        return warning;
    }
    if (!player->has_node(player->get_root())) {
        add_problem();
    }
    return warning;
}

Vector<AnimationTree::Activity> AnimationTree::get_input_activity(const StringName &p_base_path) const {
    // A path that is unknown, or whose node has no inputs, gives an empty list. A record keeps the
    // activity of its last run, so last_pass is what tells whether that run belongs to the current
    // step.
    const Vector<Activity> *activities = input_activity_map.getptr(p_base_path);
    return activities ? *activities : Vector<Activity>();
}

// -- AnimationTree: track caches -----------------------------------------------------------------------

Object *AnimationTree::_cache_target(const TrackCache *p_cache) {
    // Resolves by id instead of using the stored pointer. An object can be freed without any
    // signal to this tree, and then the id finds nothing while the pointer would dangle.
    return ObjectDB::get_instance(p_cache->object_id);
}

const AnimationTree::TrackCache *AnimationTree::get_track_cache(const NodePath &p_path) const {
    // Null for an unknown path. The record belongs to the map and is gone after the next
    // _erase_cache of that path or _clear_caches, so the pointer must not be kept across steps.
    TrackCache *const *cache = track_cache.getptr(p_path);
    return cache ? *cache : nullptr;
}

void AnimationTree::_node_removed(Node *p_node) {
    (void)p_node;
    // Only asks for a new pass of _update_caches before the next step. Records are not deleted
    // here because the signal can arrive in the middle of a step that is using them.
    cache_valid = false;
}

void AnimationTree::_erase_cache(const NodePath &p_path) {
    TrackCache **cache = track_cache.getptr(p_path);
    if (!cache) {
        return;
    }
    // The set holds plain pointers to the records, so the entry must go before the record is
    // deleted, or set_active would later read freed memory.
    playing_caches.erase(*cache);
    memdelete(*cache);
    track_cache.erase(p_path);
    // Raised after each deletion, so that a step holding a record can tell that it may be gone;
    // see _step_goes_on.
    cache_generation++;
}

void AnimationTree::_clear_caches() {
    const NodePath *key = nullptr;
    while ((key = track_cache.next(key))) {
        // Only the records are deleted while walking; the keys stay in place until the map is
        // cleared below, which keeps the walk valid.
        memdelete(track_cache[*key]);
    }
    playing_caches.clear();
    track_cache.clear();
    cache_valid = false;
    cache_generation++;
}

// Brings the records in line with the player's animations: keeps those that still fit, creates
// missing ones, drops those no animation names any more, then numbers the tracks. Animations share
// one record per path, which is what makes them blend with each other. False means that the
// player's root was not found and the tree has switched itself off.
bool AnimationTree::_update_caches(AnimationPlayer *p_player) {
    // A fresh stamp for this pass. Each record in use receives it, so one still carrying an older
    // number at the end belongs to no current track.
    setup_pass++;

    Node *root = p_player->get_node_or_null(p_player->get_root());
    if (!root) {
        ERR_PRINT("AnimationTree: AnimationPlayer root is invalid.");
        set_active(false);
        return false;
    }

    List<StringName> names;
    p_player->get_animation_list(&names);
    for (List<StringName>::Element *N = names.front(); N; N = N->next()) {
        const StringName name = N->get();
        const Ref<Animation> animation = p_player->get_animation(name);
        if (animation.is_null()) {
            continue;
        }
        for (int i = 0; i < animation->get_track_count(); i++) {
            const NodePath path = animation->track_get_path(i);
            const Animation::TrackType kind = animation->track_get_type(i);

            TrackCache **existing = track_cache.getptr(path);
            // A record is reused only when its kind matches and its target is alive. The kind
            // decides which structure was allocated, and the step casts by it, so a record of
            // another kind cannot be converted and has to be replaced. When two animations use one
            // path with different kinds, the later one in the list ends up owning it.
            if (existing && ((*existing)->type != kind || !ObjectDB::get_instance((*existing)->object_id))) {
                _erase_cache(path);
                existing = nullptr;
            }

            if (!existing) {
                Variant resource;
                Vector<StringName> leftover;
                Node *child = root->get_node_and_resource(path, resource, leftover);
                if (!child) {
                    ERR_PRINT("AnimationTree: '" + String(name) + "', couldn't resolve track:  '" + String(path) + "'");
                    // A track that cannot be resolved gets no record and the rest are still set
                    // up. _process_step reports and skips such a path each time a sample brings it
                    // up.
                    continue;
                }
                // Several tracks can lead to the same node, so the connection is made only once.
                if (!child->is_connected("tree_exited", this, "_node_removed")) {
                    Vector<Variant> binds;
                    binds.push_back(child);
                    (void)child->connect("tree_exited", this, "_node_removed", binds);
                }
                Object *resource_object = resource.get_type() == Variant::OBJECT ? resource.operator Object *() : nullptr;
                // A path can lead through a node to one of its resources, and then the property or
                // method belongs to that resource. Transform, audio and animation tracks below use
                // the node itself.
                Object *target = resource_object ? resource_object : child;

                TrackCache *cache = nullptr;
                switch (kind) {
                    case Animation::TYPE_VALUE: {
                        TrackCacheValue *value = memnew(TrackCacheValue);
                        value->object = target;
                        value->subpath = leftover;
                        cache = value;
                    } break;
                    case Animation::TYPE_TRANSFORM: {
                        Spatial *spatial = Object::cast_to<Spatial>(child);
                        if (!spatial) {
                            ERR_PRINT("AnimationTree: '" + String(name) + "', transform track does not point to spatial:  '" +
                                      String(path) + "'");
                            continue;
                        }
                        TrackCacheTransform *transform = memnew(TrackCacheTransform);
                        transform->spatial = spatial;
                        transform->object = spatial;
                        Skeleton *skeleton = Object::cast_to<Skeleton>(spatial);
                        // A bone is addressed by exactly one sub-name on a skeleton. If that bone
                        // does not exist, skeleton is set and bone_idx keeps its initial value,
                        // and the write phase then leaves the target alone. A skeleton addressed
                        // without a sub-name is moved like any other spatial.
                        if (path.get_subname_count() == 1 && skeleton) {
                            transform->skeleton = skeleton;
                            const int bone = skeleton->find_bone(path.get_subname(0));
                            if (bone != -1) {
                                transform->bone_idx = bone;
                            }
                        }
                        cache = transform;
                    } break;
                    case Animation::TYPE_METHOD: {
                        cache = memnew(TrackCacheMethod);
                        cache->object = target;
                    } break;
                    case Animation::TYPE_BEZIER: {
                        TrackCacheBezier *bezier = memnew(TrackCacheBezier);
                        bezier->object = target;
                        bezier->subpath = leftover;
                        cache = bezier;
                    } break;
                    case Animation::TYPE_AUDIO: {
                        cache = memnew(TrackCacheAudio);
                        cache->object = child;
                    } break;
                    case Animation::TYPE_ANIMATION: {
                        cache = memnew(TrackCacheAnimation);
                        cache->object = child;
                    } break;
                    default: {
                        ERR_PRINT("Animation corrupted (invalid track type)");
                        continue;
                    }
                }
                // Stored once for all kinds. Later code asks for the target through this id before
                // each use.
                cache->object_id = cache->object->get_instance_id();
                track_cache[path] = cache;
                existing = track_cache.getptr(path);
            }
            (*existing)->setup_pass = setup_pass;
        }
    }

    // Paths that no animation of the player has any more.
    LocalVector<NodePath> stale;
    const NodePath *key = nullptr;
    while ((key = track_cache.next(key))) {
        if (track_cache[*key]->setup_pass != setup_pass) {
            stale.push_back(*key);
        }
    }
    for (uint32_t i = 0; i < stale.size(); i++) {
        _erase_cache(stale[i]);
    }

    // Gives each remaining path a number from 0 to count - 1; the weight arrays of all nodes are
    // indexed by it. It must follow the erasing, or the numbers would include dropped paths. Five
    // records with one stale leave numbers 0 to 3 and a count of 4.
    state.track_map.clear();
    int index = 0;
    key = nullptr;
    while ((key = track_cache.next(key))) {
        state.track_map[*key] = index++;
    }
    state.track_count = index;

    cache_valid = true;
    return true;
}

// -- AnimationTree: processing --------------------------------------------------------------------------

bool AnimationTree::_step_goes_on(const AnimationTree *p_tree, ObjectID p_tree_id, uint64_t p_generation) {
    // The id is looked up first: a freed tree is never read.
    return ObjectDB::get_instance(p_tree_id) == p_tree && p_tree->cache_generation == p_generation;
}

void AnimationTree::_process_graph(float p_delta) {
    // A setter or method the step calls may advance this tree again: the inner step would empty
    // the samples the outer one is walking.
    ERR_FAIL_COND_MSG(processing, "AnimationTree: a step was asked for while this tree is processing one.");

    // Has to come before the graph runs: a node's parameters are found through the registry, so a
    // node added since the last step would fail on each access.
    _update_properties();

    // Reset before anything can return, so a step that finds no root motion, or that fails,
    // reports no movement instead of repeating the previous one.
    root_motion_transform = Transform();

    if (tree_root.is_null()) {
        ERR_PRINT("AnimationTree: root AnimationNode is not set, disabling playback.");
        set_active(false);
        // Forces the caches to be checked again when the tree is reactivated, since the scene may
        // have changed by then.
        cache_valid = false;
        return;
    }

    Node *player_node = get_node_or_null(anim_player);
    if (!player_node) {
        ERR_PRINT("AnimationTree: no valid AnimationPlayer path set, disabling playback");
        set_active(false);
        cache_valid = false;
        return;
    }

    AnimationPlayer *player = Object::cast_to<AnimationPlayer>(player_node);
    const ObjectID player_id = player ? player->get_instance_id() : 0;
    // Compared by id, as the previous player may have been freed. The subscription moves to the
    // new player, so that a clear of the old one's caches no longer empties this tree's records.
    if (player_id != last_player_id) {
        Object *old_player = last_player_id ? ObjectDB::get_instance(last_player_id) : nullptr;
        if (old_player && old_player->is_connected("caches_cleared", this, "_clear_caches")) {
            old_player->disconnect("caches_cleared", this, "_clear_caches");
        }
        if (player) {
            (void)player->connect("caches_cleared", this, "_clear_caches");
        }
        last_player_id = player_id;
    }

    if (!player) {
        ERR_PRINT("AnimationTree: path points to a node not an AnimationPlayer, disabling playback");
        set_active(false);
        cache_valid = false;
        return;
    }

    // Rebuilding is skipped while the caches are valid, which is the usual case from step to step.
    // On failure _update_caches has already reported the problem and deactivated the tree.
    if (!cache_valid && !_update_caches(player)) {
        return;
    }

    // Raised only after the last early return, so there is a single place that has to lower it
    // again.
    processing = true;
    const ObjectID self_id = get_instance_id();
    _process_step(player, p_delta);
    if (ObjectDB::get_instance(self_id) == this) { // a call out of the step may have freed the tree
        processing = false;
    }
}

// The start seek only places the graph at time 0. An animation that the play pass samples again
// from there must count once: blending both samples would weigh the first frame twice and run its
// keys twice. What the play pass left unsampled (a node that acts only when seeking) keeps its
// seek sample, ahead of the play pass's samples as recorded.
void AnimationTree::_keep_unplayed_start_samples(const List<AnimationNode::AnimationState> &p_start_samples) {
    // Remembered before anything is pushed in front, so the inner loop compares only with the play
    // pass's samples. Walking the start samples backwards while pushing to the front keeps their
    // order: start samples A, B, C and a played B give A, C, B. If the play pass sampled nothing,
    // all of them are kept.
    const List<AnimationNode::AnimationState>::Element *first_played = state.animation_states.front();
    for (const List<AnimationNode::AnimationState>::Element *S = p_start_samples.back(); S; S = S->prev()) {
        bool played = false;
        for (const List<AnimationNode::AnimationState>::Element *P = first_played; P; P = P->next()) {
            if (P->get().animation == S->get().animation) {
                played = true;
                break;
            }
        }
        if (!played) {
            state.animation_states.push_front(S->get());
        }
    }
}

// One step in three phases: run the graph to collect samples, mix each sample's tracks into the
// records, then write the records. Discrete values, audio and sub-animations act during the second
// phase and method calls are queued there; transforms, continuous values and bezier curves wait
// for the third.
void AnimationTree::_process_step(AnimationPlayer *p_player, float p_delta) {
    process_pass++;
    state.valid = true;
    state.invalid_reasons = "";
    state.animation_states.clear();
    state.player = p_player;
    state.last_pass = process_pass;
    state.tree = this;
    state.processed = 0;

    (void)tree_root->blends.resize(state.track_count);
    // The root gets full weight on each track. All other weights in the graph are products that
    // start from this 1.
    float *root_blends = tree_root->blends.ptrw();
    for (int i = 0; i < state.track_count; i++) {
        root_blends[i] = 1.0f;
    }

    const StringName &base = SceneStringNames::get_singleton()->parameters_prefix;
    const Ref<AnimationNode> root = tree_root; // the graph's processing may replace the tree's root
    List<AnimationNode::AnimationState> start_samples;
    // The first step after activation runs the graph twice: once as a seek to 0 and once as the
    // ordinary advance by p_delta. The samples of the first run are set aside so the second starts
    // with an empty list. Both runs share the same validity flag and run budget.
    if (started) {
        (void)root->_pre_process(base, nullptr, &state, 0, true, Vector<StringName>());
        started = false;
        start_samples = state.animation_states;
        state.animation_states.clear();
    }
    (void)root->_pre_process(base, nullptr, &state, p_delta, false, Vector<StringName>());
    _keep_unplayed_start_samples(start_samples);

    if (!state.valid) {
        return; // nothing is applied; the reasons stay in the state
    }

    // A call out (a setter, an audio or animation player, a script behind either) may clear the
    // caches: every record is then gone and the step stops.
    const uint64_t generation = cache_generation;
    const ObjectID self_id = get_instance_id();
    const bool inside = is_inside_tree();

    for (const List<AnimationNode::AnimationState>::Element *S = state.animation_states.front(); S; S = S->next()) {
        const AnimationNode::AnimationState &sample = S->get();
        const Ref<Animation> &a = sample.animation;
        const float time = sample.time;
        const float delta = sample.delta;
        const bool seeked = sample.seeked;

        for (int i = 0; i < a->get_track_count(); i++) {
            const NodePath path = a->track_get_path(i);
            // The graph can name any animation of the player, also one whose path could not be
            // resolved or was added after the caches were built. Without a record there is nothing
            // to mix into.
            ERR_CONTINUE(!track_cache.has(path));
            TrackCache *track = track_cache[path];
            if (track->type != a->track_get_type(i)) {
                continue; // another animation's track of another kind owns the path
            }
            track->root_motion = path == root_motion_track;

            ERR_CONTINUE(!state.track_map.has(path));
            const int blend_idx = state.track_map[path];
            ERR_CONTINUE(blend_idx < 0 || blend_idx >= state.track_count);
            if (blend_idx >= sample.track_blends.size()) {
                continue;
            }
            // The weight of the clip within its node times the weight that reached the node for
            // this track: 0.5 times 0.4 gives 0.2. Too small a product is dropped below, so its
            // keys do not fire either.
            const float blend = sample.blend * sample.track_blends[blend_idx];
            if (double(blend) < AnimationNode::WEIGHT_THRESHOLD) {
                continue;
            }

            Object *target = _cache_target(track);
            if (!target) {
                continue; // freed without notice (a resource, a node outside the tree)
            }

            switch (track->type) {
                case Animation::TYPE_TRANSFORM: {
                    TrackCacheTransform *t = static_cast<TrackCacheTransform *>(track);
                    if (t->root_motion) {
                        // The root motion track adds up the movement since the last step instead
                        // of blending positions, so it must not go through the code below.
                        _blend_root_motion(t, a, i, time, delta, blend);
                        break;
                    }
                    Vector3 loc;
                    Quat rot;
                    Vector3 scale;
                    const Error err = a->transform_track_interpolate(i, time, &loc, &rot, &scale);
                    // The first sample of a step replaces what the record held from the step
                    // before; later samples are mixed in. The stamp also tells the write phase
                    // that this record was touched.
                    if (t->process_pass != process_pass) {
                        t->process_pass = process_pass;
                        t->loc = loc;
                        t->rot = rot;
                        t->rot_blend_accum = 0;
                        t->scale = scale;
                    }
                    if (err != OK) {
                        break;
                    }
                    // Moves the mixed value towards the new one by the weight. The first sample is
                    // taken whole, as it is compared with itself: positions 0 and then 10 at
                    // weight 0.25 give 2.5. The result therefore depends on the order of the
                    // samples.
                    t->loc = t->loc + (loc - t->loc) * blend;
                    if (t->rot_blend_accum == 0) {
                        t->rot = rot;
                        t->rot_blend_accum = blend;
                    } else {
                        // Rotations are averaged by their share of the weight so far. With 0.6
                        // gathered and 0.2 arriving, the total is 0.8 and the slerp goes 0.75 of
                        // the way from the new rotation to the old one, leaving the new one a
                        // quarter. The first rotation is taken as it is, which also avoids
                        // blending with an unset one.
                        const float total = t->rot_blend_accum + blend;
                        t->rot = rot.slerp(t->rot, t->rot_blend_accum / total).normalized();
                        t->rot_blend_accum = total;
                    }
                    t->scale = t->scale + (scale - t->scale) * blend;
                } break;
                case Animation::TYPE_VALUE: {
                    TrackCacheValue *t = static_cast<TrackCacheValue *>(track);
                    const Animation::UpdateMode mode = a->value_track_get_update_mode(i);
                    if (mode == Animation::UPDATE_CONTINUOUS || mode == Animation::UPDATE_CAPTURE) {
                        const Variant value = a->value_track_interpolate(i, time);
                        // A nil means that the track has no value at this time. It must not stamp
                        // the record, or the write phase would set the property to nil or to an
                        // old value.
                        if (value == Variant()) {
                            break;
                        }
                        if (t->process_pass != process_pass) {
                            t->value = value;
                            t->process_pass = process_pass;
                        }
                        Variant::interpolate(t->value, value, blend, t->value);
                        break;
                    }
                    // A discrete track sets its keys at once, in order, and unscaled: the weight
                    // decides only whether they are applied at all. The record is not stamped, so
                    // the write phase does not repeat them.
                    List<int> keys;
                    a->value_track_get_key_indices(i, time, delta, &keys);
                    for (List<int>::Element *K = keys.front(); K; K = K->next()) {
                        target->set_indexed(t->subpath, a->track_get_key_value(i, K->get()));
                        if (!_step_goes_on(this, self_id, generation)) {
                            return;
                        }
                        // A setter may free its own object, so the target is looked up again
                        // before the next key. Losing it ends this track but not the step.
                        target = _cache_target(track);
                        if (!target) {
                            break;
                        }
                    }
                } break;
                case Animation::TYPE_METHOD: {
                    if (delta == 0) {
                        break; // seeks call nothing
                    }
                    List<int> keys;
                    a->method_track_get_key_indices(i, time, delta, &keys);
                    for (List<int>::Element *K = keys.front(); K; K = K->next()) {
                        const StringName method = a->method_track_get_name(i, K->get());
                        const Vector<Variant> params = a->method_track_get_params(i, K->get());
                        const int s = params.size();
                        // The argument array below has eight slots. A key with more parameters is
                        // reported and left out, and the remaining keys still run.
                        ERR_CONTINUE(s > 8);
                        // Methods are called only for a tree that is in the scene; advancing one
                        // outside it still blends the other tracks.
                        if (!inside) {
                            continue;
                        }
                        const Variant *args[8];
                        for (int p = 0; p < s; p++) {
                            // The calls go through the message queue and run after this code, so
                            // unlike the direct calls around it this case needs no check that the
                            // step goes on.
                            args[p] = &params[p];
                        }
                        (void)MessageQueue::get_singleton()->push_call(track->object_id, method, args, s);
                    }
                } break;
                case Animation::TYPE_BEZIER: {
                    TrackCacheBezier *t = static_cast<TrackCacheBezier *>(track);
                    const float value = a->bezier_track_interpolate(i, time);
                    float previous;
                    // The first sample counts as its own starting point and is taken whole. After
                    // that, 2 followed by 6 at weight 0.5 gives 4.
                    if (t->process_pass != process_pass) {
                        t->process_pass = process_pass;
                        previous = value;
                    } else {
                        previous = t->value;
                    }
                    t->value = previous + (value - previous) * blend;
                } break;
                case Animation::TYPE_AUDIO: {
                    // False means that the caches were cleared or the tree itself was freed.
                    // Returning at once is then required, since even reading a member could touch
                    // freed memory.
                    if (!_blend_audio(static_cast<TrackCacheAudio *>(track), target, a, i, time, delta, seeked,
                                      blend, generation)) {
                        return;
                    }
                } break;
                case Animation::TYPE_ANIMATION: {
                    if (!_blend_sub_animation(static_cast<TrackCacheAnimation *>(track), target, a, i, time, delta,
                                              seeked, generation)) {
                        return;
                    }
                } break;
            }
        }
    }

    // Write what this step blended; records it did not touch leave their targets alone.
    const NodePath *key = nullptr;
    while ((key = track_cache.next(key))) {
        TrackCache *track = track_cache[*key];
        // Only a stamp from this step counts. A record untouched now still holds an older value,
        // and writing it would overwrite what someone else may have set in the meantime.
        if (track->process_pass != process_pass) {
            continue;
        }
        Object *target = _cache_target(track);
        if (!target) {
            continue;
        }
        switch (track->type) {
            case Animation::TYPE_TRANSFORM: {
                TrackCacheTransform *t = static_cast<TrackCacheTransform *>(track);
                Transform xform;
                xform.origin = t->loc;
                xform.basis.set_quat_scale(t->rot, t->scale);
                // Root motion is not applied to its target; it is published for
                // get_root_motion_transform. For a bone it is first taken out of the space of the
                // bone's rest pose by wrapping it between the rest and its inverse. With an
                // identity rest this changes nothing.
                if (t->root_motion) {
                    root_motion_transform = xform;
                    if (t->skeleton && t->bone_idx >= 0) {
                        const Transform rest = t->skeleton->get_bone_rest(t->bone_idx);
                        root_motion_transform = rest * xform * rest.affine_inverse();
                    }
                } else if (t->skeleton) {
                    // A named bone that was not found is left out here. Falling through to the
                    // spatial would move the whole skeleton instead.
                    if (t->bone_idx >= 0) {
                        t->skeleton->set_bone_pose(t->bone_idx, xform);
                    }
                } else {
                    t->spatial->set_transform(xform);
                }
            } break;
            case Animation::TYPE_VALUE: {
                TrackCacheValue *t = static_cast<TrackCacheValue *>(track);
                target->set_indexed(t->subpath, t->value);
            } break;
            case Animation::TYPE_BEZIER: {
                TrackCacheBezier *t = static_cast<TrackCacheBezier *>(track);
                target->set_indexed(t->subpath, t->value);
            } break;
            default:
                break; // methods, audio and sub-animations acted while blending
        }
        // Any of the writes above can run script code, so the map and its records are trusted
        // again only after this test. It has to come before the loop asks for the next key.
        if (!_step_goes_on(this, self_id, generation)) {
            return;
        }
    }
}

void AnimationTree::_blend_root_motion(TrackCacheTransform *p_track, const Ref<Animation> &p_animation, int p_index,
                                       float p_time, float p_delta, float p_blend) {
    // Starts from no movement: zero offset, no turn and scale 1, because the samples add
    // differences and not absolute poses.
    if (p_track->process_pass != process_pass) {
        p_track->process_pass = process_pass;
        p_track->loc = Vector3();
        p_track->rot = Quat();
        p_track->rot_blend_accum = 0;
        p_track->scale = Vector3(1, 1, 1);
    }

    // The movement to add lies between the previous time and now. For a loop of length 2 at time
    // 0.3 with a delta of 0.5, the previous time is -0.2 and becomes 1.8. Without a loop it is
    // held at 0, as there is nothing before the start.
    float prev_time = p_time - p_delta;
    if (prev_time < 0) {
        prev_time = p_animation->has_loop() ? prev_time + p_animation->get_length() : 0;
    }

    Vector3 loc[2];
    Quat rot[2];
    Vector3 scale[2];
    // Adds the difference between the two poses, scaled by the weight. For the rotation this is
    // the relative turn from the first to the second, shortened by a slerp from no turn: 20
    // degrees at weight 0.5 add about 10. Normalizing keeps rounding errors from building up in
    // the products.
    const auto accumulate = [&]() {
        p_track->loc += (loc[1] - loc[0]) * p_blend;
        p_track->scale += (scale[1] - scale[0]) * p_blend;
        const Quat q = Quat().slerp(rot[0].normalized().inverse() * rot[1].normalized(), p_blend).normalized();
        p_track->rot = (p_track->rot * q).normalized();
    };

    // Across the loop point the path is measured in two pieces, here 1.8 to 2 and below 0 to 0.3.
    // Taking the difference of the poses at 1.8 and 0.3 directly would throw the character back by
    // almost the whole clip.
    if (prev_time > p_time) { // wrapped around the end
        if (p_animation->transform_track_interpolate(p_index, prev_time, &loc[0], &rot[0], &scale[0]) != OK) {
            return;
        }
        (void)p_animation->transform_track_interpolate(p_index, p_animation->get_length(), &loc[1], &rot[1],
                                                       &scale[1]);
        accumulate();
        prev_time = 0;
    }
    if (p_animation->transform_track_interpolate(p_index, prev_time, &loc[0], &rot[0], &scale[0]) != OK) {
        return;
    }
    (void)p_animation->transform_track_interpolate(p_index, p_time, &loc[1], &rot[1], &scale[1]);
    accumulate();
}

bool AnimationTree::_blend_audio(TrackCacheAudio *p_track, Object *p_target, const Ref<Animation> &p_animation,
                                 int p_index, float p_time, float p_delta, bool p_seeked, float p_blend,
                                 uint64_t p_generation) {
    // Both ids are read before the first call out, because the record and the tree may be gone
    // afterwards.
    const ObjectID target_id = p_track->object_id;
    const ObjectID self_id = get_instance_id();
    // Each call below may free the target, clear the caches or free the tree: false ends the step,
    // a freed target ends this track.
    const auto call = [&](const StringName &p_method, const Variant &p_arg = Variant()) -> bool {
        Object *target = ObjectDB::get_instance(target_id);
        if (!target) {
            return true;
        }
        (void)target->call(p_method, p_arg);
        return _step_goes_on(this, self_id, p_generation);
    };
    const auto stop = [&]() -> bool {
        // The record is updated before the call, since "stop" may run a script that deletes it.
        // The same order holds in start below.
        p_track->playing = false;
        playing_caches.erase(p_track);
        return call("stop");
    };
    const auto start = [&](const Ref<AudioStream> &p_stream, float p_start, float p_end) -> bool {
        const float length = p_stream->get_length();
        p_track->playing = true;
        playing_caches.insert(p_track);
        // How long the sound may play before this track has to stop it. A length of 5 with a start
        // offset of 1 and an end offset of 0.5 gives 3.5. With no end offset or an unknown length
        // it is 0, and the elapsed-time check is not used.
        p_track->len = (length != 0 && p_end > 0) ? length - p_start - p_end : 0;
        p_track->start = p_time;
        return call("set_stream", Variant(p_stream.ptr())) && call("play", p_start);
    };
    (void)p_target;

    if (p_seeked) {
        const int k = p_animation->track_find_key(p_index, p_time);
        // The position lies before the first key, so the track has nothing to say: neither the
        // sound nor the volume is changed.
        if (k < 0) {
            return true;
        }
        const Ref<AudioStream> stream = p_animation->audio_track_get_key_stream(p_index, k); // empty unless a stream
        if (stream.is_null()) {
            if (!stop()) {
                return false;
            }
        } else {
            // Joins the sound where it would be by now. A key at time 2 with a start offset of
            // 0.5, sought at time 3, starts 1.5 seconds into the stream.
            const float start_offset =
                p_animation->audio_track_get_key_start_offset(p_index, k) + (p_time - p_animation->track_get_key_time(p_index, k));
            const float end_offset = p_animation->audio_track_get_key_end_offset(p_index, k);
            const float length = stream->get_length();
            if (start_offset > length - end_offset) {
                return stop(); // past the sound: no volume change
            }
            if (!start(stream, start_offset, end_offset)) {
                return false;
            }
        }
    } else {
        List<int> keys;
        p_animation->track_get_key_indices_in_range(p_index, p_time, p_delta, &keys);
        if (!keys.empty()) {
            // When one step passes several keys, only the last one counts; starting the earlier
            // ones would just cut them off again at once.
            const int k = keys.back()->get();
            const Ref<AudioStream> stream = p_animation->audio_track_get_key_stream(p_index, k); // empty unless a stream
            if (stream.is_null()) {
                if (!stop()) {
                    return false;
                }
            } else if (!start(stream, p_animation->audio_track_get_key_start_offset(p_index, k),
                              p_animation->audio_track_get_key_end_offset(p_index, k))) {
                return false;
            }
        } else if (p_track->playing) {
            bool stopping = false;
            // Without a loop, time cannot pass from the end back to the start, so a time before
            // the one at which the sound began means the animation was placed anew, and the sound
            // no longer belongs to it.
            if (!p_animation->has_loop() && p_track->start > p_time) {
                stopping = true;
            } else if (p_track->len > 0) {
                // A start later than now means that the loop has wrapped. In an animation of
                // length 4, a sound started at 3.5 has played 0.5 + 1 = 1.5 seconds when the time
                // is 1.
                const float played = p_track->start > p_time ? p_animation->get_length() - p_track->start + p_time
                                                             : p_time - p_track->start;
                stopping = played > p_track->len;
            }
            if (stopping && !stop()) {
                return false;
            }
        }
    }

    // The weight is turned into a volume on each blended step, since it can change while the sound
    // plays. Weight 1 gives 0 dB and 0.5 gives about -6 dB. The lower bound keeps the logarithm
    // finite for tiny weights.
    const float db = Math::log(MAX(double(p_blend), AnimationNode::WEIGHT_THRESHOLD)) * 8.685889638065037;
    Object *target = ObjectDB::get_instance(target_id);
    if (!target) {
        return true;
    }
    return call(target->has_method("set_unit_db") ? "set_unit_db" : "set_volume_db", db);
}

bool AnimationTree::_blend_sub_animation(TrackCacheAnimation *p_track, Object *p_target,
                                         const Ref<Animation> &p_animation, int p_index, float p_time, float p_delta,
                                         bool p_seeked, uint64_t p_generation) {
    AnimationPlayer *sub_player = Object::cast_to<AnimationPlayer>(p_target);
    // The track points to something that is not an AnimationPlayer. True lets the step continue
    // with its other tracks.
    if (!sub_player) {
        return true;
    }
    const ObjectID sub_player_id = sub_player->get_instance_id();
    const ObjectID self_id = get_instance_id();
    // After a call into the sub-player: false when the tree was freed or the caches cleared (the
    // record is gone); true otherwise, with sub_player null when the sub-player itself was freed.
    const auto still_there = [&]() -> bool {
        if (!_step_goes_on(this, self_id, p_generation)) {
            return false;
        }
        sub_player = Object::cast_to<AnimationPlayer>(ObjectDB::get_instance(sub_player_id));
        return true;
    };

    // A seek or a step without movement crosses no keys, so the key in force at this time is found
    // and the sub-player is placed inside that animation. Ordinary steps go on below and act only
    // on keys they pass.
    if (p_delta == 0 || p_seeked) {
        const int k = p_animation->track_find_key(p_index, p_time);
        if (k < 0) {
            return true;
        }
        const float pos = p_animation->track_get_key_time(p_index, k);
        const StringName name = p_animation->animation_track_get_key_animation(p_index, k);
        if (name == "[stop]" || !sub_player->has_animation(name)) {
            return true;
        }
        const Ref<Animation> sub = sub_player->get_animation(name);
        float at;
        if (sub->has_loop()) {
            // The time since the key is wrapped into the sub-animation: a key at 1, a time of 4.5
            // and a length of 1.5 leave 3.5, which becomes 0.5.
            at = Math::fposmod(p_time - pos, sub->get_length());
        } else {
            // The larger, not the smaller: a seeked non-looping sub-animation is placed at or
            // after its end.
            at = MAX(sub->get_length(), p_time - pos);
        }
        // A running sub-player, or a real seek, starts the animation and then moves it. Otherwise
        // the animation is only assigned and sought with an update, which shows the pose without
        // starting playback.
        if (sub_player->is_playing() || p_seeked) {
            // Noted before play is called, because play can lead to the record being deleted. The
            // entry in playing_caches is what later lets set_active stop this sub-player.
            p_track->playing = true;
            playing_caches.insert(p_track);
            sub_player->play(name, -1.0f, 1.0f, false);
            if (!still_there()) {
                return false;
            }
            if (sub_player) {
                sub_player->seek(at, false);
            }
            return !sub_player || still_there();
        }
        sub_player->set_assigned_animation(name);
        if (!still_there()) {
            return false;
        }
        if (sub_player) {
            sub_player->seek(at, true);
        }
        return !sub_player || still_there();
    }

    List<int> keys;
    p_animation->track_get_key_indices_in_range(p_index, p_time, p_delta, &keys);
    if (keys.empty()) {
        return true;
    }
    const int k = keys.back()->get();
    const StringName name = p_animation->animation_track_get_key_animation(p_index, k);
    if (name != "[stop]" && sub_player->has_animation(name)) {
        p_track->playing = true;
        playing_caches.insert(p_track);
        sub_player->play(name, -1.0f, 1.0f, false);
        return still_there();
    }
    // Reached for a stop key or a name the sub-player does not know. It is stopped only when this
    // track started it, so playback begun by other code goes on.
    if (playing_caches.has(p_track)) {
        playing_caches.erase(p_track);
        p_track->playing = false;
        sub_player->stop(true);
        return still_there();
    }
    return true;
}

// -- AnimationTree: bindings ----------------------------------------------------------------------------

void AnimationTree::_bind_methods() {
    ClassDB::bind_method("set_active", &AnimationTree::set_active);
    ClassDB::bind_method("is_active", &AnimationTree::is_active);
    ClassDB::bind_method("set_tree_root", &AnimationTree::set_tree_root);
    ClassDB::bind_method("get_tree_root", &AnimationTree::get_tree_root);
    ClassDB::bind_method("set_process_mode", &AnimationTree::set_process_mode);
    ClassDB::bind_method("get_process_mode", &AnimationTree::get_process_mode);
    ClassDB::bind_method("set_animation_player", &AnimationTree::set_animation_player);
    ClassDB::bind_method("get_animation_player", &AnimationTree::get_animation_player);
    ClassDB::bind_method("set_root_motion_track", &AnimationTree::set_root_motion_track);
    ClassDB::bind_method("get_root_motion_track", &AnimationTree::get_root_motion_track);
    ClassDB::bind_method("get_root_motion_transform", &AnimationTree::get_root_motion_transform);
    // The methods with a leading underscore are bound because signals and deferred calls reach
    // them by name. Removing one of these lines would break the connection made with the same name
    // elsewhere.
    ClassDB::bind_method("_tree_changed", &AnimationTree::_tree_changed);
    ClassDB::bind_method("_update_properties", &AnimationTree::_update_properties);
    ClassDB::bind_method("rename_parameter", &AnimationTree::rename_parameter);
    ClassDB::bind_method("advance", &AnimationTree::advance);
    ClassDB::bind_method("_node_removed", &AnimationTree::_node_removed);
    ClassDB::bind_method("_clear_caches", &AnimationTree::_clear_caches);

    const StringName tree = "AnimationTree";
    ClassDB::add_property(tree, PropertyInfo(Variant::OBJECT, "tree_root", PROPERTY_HINT_RESOURCE_TYPE, "AnimationRootNode"),
                          "set_tree_root", "get_tree_root");
    ClassDB::add_property(tree, PropertyInfo(Variant::NODE_PATH, "anim_player", PropertyHint(37) /* node path of a class */,
                                             "AnimationPlayer"),
                          "set_animation_player", "get_animation_player");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "active"), "set_active", "is_active");
    // The names in this hint stand for the stored number by their position, so they must stay in
    // the order of the enum's values.
    ClassDB::add_property(tree, PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle,Manual"),
                          "set_process_mode", "get_process_mode");
    ClassDB::add_property_group(tree, "Root Motion", "root_motion_");
    ClassDB::add_property(tree, PropertyInfo(Variant::NODE_PATH, "root_motion_track"), "set_root_motion_track",
                          "get_root_motion_track");

    ClassDB::bind_integer_constant(tree, "AnimationProcessMode", "ANIMATION_PROCESS_PHYSICS", ANIMATION_PROCESS_PHYSICS);
    ClassDB::bind_integer_constant(tree, "AnimationProcessMode", "ANIMATION_PROCESS_IDLE", ANIMATION_PROCESS_IDLE);
    ClassDB::bind_integer_constant(tree, "AnimationProcessMode", "ANIMATION_PROCESS_MANUAL", ANIMATION_PROCESS_MANUAL);
}
