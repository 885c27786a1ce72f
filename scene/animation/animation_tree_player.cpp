/*
 * Plays a graph of named nodes that mixes animations and writes the result to scene objects. The
 * edit methods change node_map and note their effect in graph_error and caches_dirty; a step runs
 * only while graph_error is CONNECT_OK. A step first rebuilds the track links if they are marked
 * dirty, then walks the graph from the output to hand out weights and advance clocks. It sums the
 * weighted tracks into shared CachedTrack records, makes the collected method calls and last
 * writes the targets. Script code can run inside a step, so removed records are kept until it ends
 * and the player checks that it still exists.
 */
#include "scene/animation/animation_tree_player.h"

#include <atomic>
#include <cmath>

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "scene/animation/animation_player.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"

namespace {

// Weights at or below this count as zero (compared in double precision).
constexpr double WEIGHT_EPSILON = 0.00001;

// Indexed by NodeType, so the order has to follow the enum. _get writes these words into the
// stored data and _set looks them up again, so changing one makes data saved with the old word
// unreadable.
const char *const TYPE_NAMES[AnimationTreePlayer::NODE_MAX] = {
        "output", "animation", "oneshot", "mix", "blend2", "blend3", "blend4", "timescale", "timeseek", "transition",
};

// The start value of a property cache: the zero of the current value's type, nil for the types
// that have none.
Variant zero_of(const Variant &p_value) {
    switch (p_value.get_type()) {
        case Variant::BOOL:
            return false;
        case Variant::INT:
            return 0;
        case Variant::REAL:
            return 0.0;
        case Variant::VECTOR2:
            return Vector2();
        case Variant::RECT2:
            return Rect2();
        case Variant::VECTOR3:
            return Vector3();
        case Variant::PLANE:
            return Plane();
        case Variant::QUAT:
            return Quat();
        case Variant::COLOR:
            // Alpha starts at 1 here, not at 0 like the color channels.
            return Color(0, 0, 0, 1);
        default:
            return Variant();
    }
}

} // namespace

// -- Records and graph editing --------------------------------------------------------------------

AnimationTreePlayer::NodeOut::NodeOut() {
    // The type fixes how many inputs a node starts with. A fresh input is the empty StringName,
    // which _cycle_test takes as not connected yet.
    type = NODE_OUTPUT;
    (void)inputs.resize(1);
}

// Gets no inputs, so it ends a branch of the graph: the walks in _cycle_test, _process_node and
// _collect_animation_nodes go no deeper here.
AnimationTreePlayer::AnimationNode::AnimationNode() {
    type = NODE_ANIMATION;
}

AnimationTreePlayer::OneShotNode::OneShotNode() {
    type = NODE_ONESHOT;
    (void)inputs.resize(2);
}

AnimationTreePlayer::MixNode::MixNode() {
    type = NODE_MIX;
    (void)inputs.resize(2);
}

AnimationTreePlayer::Blend2Node::Blend2Node() {
    type = NODE_BLEND2;
    (void)inputs.resize(2);
}

AnimationTreePlayer::Blend3Node::Blend3Node() {
    type = NODE_BLEND3;
    (void)inputs.resize(3);
}

// Inputs 0 and 1 form one pair and inputs 2 and 3 another; _process_node blends the first by
// amount.x and the second by amount.y.
AnimationTreePlayer::Blend4Node::Blend4Node() {
    type = NODE_BLEND4;
    (void)inputs.resize(4);
}

AnimationTreePlayer::TimeScaleNode::TimeScaleNode() {
    type = NODE_TIMESCALE;
    (void)inputs.resize(1);
}

AnimationTreePlayer::TimeSeekNode::TimeSeekNode() {
    type = NODE_TIMESEEK;
    (void)inputs.resize(1);
}

// Starts with one input and one input_data entry. The two lists run in parallel, and the methods
// that resize one resize the other too.
AnimationTreePlayer::TransitionNode::TransitionNode() {
    type = NODE_TRANSITION;
    (void)inputs.resize(1);
    (void)input_data.resize(1);
}

// Starts a fade from the present input to p_current. It only records the change; the next
// _process_node call plays it. Choosing the input that is already current does nothing, so a
// running fade is not restarted.
void AnimationTreePlayer::TransitionNode::set_current(int p_current) {
    ERR_FAIL_INDEX(p_current, inputs.size());
    if (current == p_current) {
        return;
    }
    // There is room for one outgoing input: a switch made in the middle of a fade drops the input
    // that was fading out, and the one that was fading in becomes the outgoing one at full share.
    previous = current;
    xfade_remaining = xfade;
    previous_time = time;
    time = 0;
    current = p_current;
    // Tells _process_node to start the new input from time 0 on the next step.
    switched = true;
}

// Brings the indices back into range after the list got shorter. With current 3 and two inputs
// left, current becomes 1. A previous that is out of range, or that now equals current, becomes
// -1, which means no fade is running. It expects at least one input; with none, current would
// become -1.
void AnimationTreePlayer::TransitionNode::clamp_indices() {
    if (current >= inputs.size()) {
        current = inputs.size() - 1;
    }
    if (previous >= inputs.size() || previous == current) {
        previous = -1;
    }
}

// Pairs each type with its record class. The static_casts in the settings methods and in
// _process_node go by the type field alone, so a new type needs its own case here and a
// constructor that sets the matching type.
AnimationTreePlayer::NodeBase *AnimationTreePlayer::_make_record(NodeType p_type) const {
    switch (p_type) {
        case NODE_OUTPUT:
            return memnew(NodeOut);
        case NODE_ANIMATION:
            return memnew(AnimationNode);
        case NODE_ONESHOT:
            return memnew(OneShotNode);
        case NODE_MIX:
            return memnew(MixNode);
        case NODE_BLEND2:
            return memnew(Blend2Node);
        case NODE_BLEND3:
            return memnew(Blend3Node);
        case NODE_BLEND4:
            return memnew(Blend4Node);
        case NODE_TIMESCALE:
            return memnew(TimeScaleNode);
        case NODE_TIMESEEK:
            return memnew(TimeSeekNode);
        case NODE_TRANSITION:
            return memnew(TransitionNode);
        default:
            return nullptr;
    }
}

// The output record exists from the start and can be neither added, renamed nor removed, so the
// walks can begin at out_name without looking for a root.
AnimationTreePlayer::AnimationTreePlayer() {
    out_node = memnew(NodeOut);
    out_node->position = Point2(40, 40);
    node_map.insert(out_name, out_node);
}

// The player owns its records. Those in retired have already left node_map, so the two loops free
// different records; retired has entries here if the player is freed in the middle of a step.
AnimationTreePlayer::~AnimationTreePlayer() {
    for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
        memdelete(E->get());
    }
    node_map.clear();
    for (int i = 0; i < retired.size(); i++) {
        memdelete(retired[i]);
    }
    retired.clear();
    active_list = nullptr;
    cached_tracks.clear();
}

// A quiet lookup: an unknown name gives null without an error message. The player keeps ownership,
// and the pointer must not be used after the node is removed.
const AnimationTreePlayer::NodeBase *AnimationTreePlayer::get_record(const StringName &p_node) const {
    const Map<StringName, NodeBase *>::Element *E = node_map.find(p_node);
    return E ? E->get() : nullptr;
}

// Walks from a node down through its inputs and returns the first problem it meets. Marks are not
// taken back on the way up, so a second meeting with a node counts as a cycle wherever it happens.
// This works because connect_nodes gives a source one reader at most. The depth limit bounds the
// recursion here and so also that of the later walks over an accepted graph.
AnimationTreePlayer::ConnectError AnimationTreePlayer::_cycle_test(const StringName &p_at_node, int p_depth) {
    ERR_FAIL_COND_V(!node_map.has(p_at_node), CONNECT_INCOMPLETE);
    ERR_FAIL_COND_V_MSG(p_depth >= MAX_GRAPH_DEPTH, CONNECT_INCOMPLETE,
                        "The graph nests deeper than " + itos(MAX_GRAPH_DEPTH) + " nodes.");
    NodeBase *nb = node_map[p_at_node];
    if (nb->cycle_mark) {
        return CONNECT_CYCLE;
    }
    nb->cycle_mark = true;
    for (int i = 0; i < nb->inputs.size(); i++) {
        // One empty input anywhere below the output makes the whole graph incomplete, and no step
        // is played until it is filled.
        if (nb->inputs[i] == StringName()) {
            return CONNECT_INCOMPLETE;
        }
        const ConnectError result = _cycle_test(nb->inputs[i], p_depth + 1);
        if (result != CONNECT_OK) {
            return result;
        }
    }
    return CONNECT_OK;
}

void AnimationTreePlayer::_revalidate() {
    // The marks of the last walk are still set and would show up as cycles, so they are cleared on
    // all records first, including those the output does not reach.
    for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
        E->get()->cycle_mark = false;
    }
    graph_error = _cycle_test(out_name);
}

// A new node is not yet read by any other, so nothing below the output changes and neither
// graph_error nor the caches need an update. The range test makes sure that _make_record knows the
// type and does not return null.
void AnimationTreePlayer::add_node(NodeType p_type, const StringName &p_node) {
    ERR_FAIL_COND(p_type == NODE_OUTPUT);
    ERR_FAIL_COND(node_map.has(p_node));
    ERR_FAIL_INDEX(p_type, NODE_MAX);
    node_map.insert(p_node, _make_record(p_type));
}

bool AnimationTreePlayer::node_exists(const StringName &p_node) const {
    return node_map.has(p_node);
}

// Only the name changes. The record moves to the new key with its settings, clock and track links,
// so the caches stay valid and graph_error keeps its value.
Error AnimationTreePlayer::node_rename(const StringName &p_node, const StringName &p_new_name) {
    if (p_new_name == p_node) {
        return OK;
    }
    ERR_FAIL_COND_V(!node_map.has(p_node), ERR_ALREADY_EXISTS);
    ERR_FAIL_COND_V(node_map.has(p_new_name), ERR_ALREADY_EXISTS);
    ERR_FAIL_COND_V(p_new_name == StringName(), ERR_INVALID_DATA);
    ERR_FAIL_COND_V(p_node == out_name, ERR_INVALID_DATA);

    // Inputs refer to their source by name, so each one that holds the old name has to be
    // rewritten; otherwise it would point at a node that no longer exists.
    for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
        NodeBase *nb = E->get();
        for (int i = 0; i < nb->inputs.size(); i++) {
            if (nb->inputs[i] == p_node) {
                nb->inputs.write[i] = p_new_name;
            }
        }
    }
    NodeBase *record = node_map[p_node];
    node_map.erase(p_node);
    node_map.insert(p_new_name, record);
    return OK;
}

// An unknown name prints an error and gives NODE_OUTPUT, so the result alone does not tell a
// missing node from the output.
AnimationTreePlayer::NodeType AnimationTreePlayer::node_get_type(const StringName &p_node) const {
    ERR_FAIL_COND_V(!node_map.has(p_node), NODE_OUTPUT);
    return node_map[p_node]->type;
}

int AnimationTreePlayer::node_get_input_count(const StringName &p_node) const {
    ERR_FAIL_COND_V(!node_map.has(p_node), -1);
    return node_map[p_node]->inputs.size();
}

StringName AnimationTreePlayer::node_get_input_source(const StringName &p_node, int p_input) const {
    ERR_FAIL_COND_V(!node_map.has(p_node), StringName());
    ERR_FAIL_INDEX_V(p_input, node_map[p_node]->inputs.size(), StringName());
    return node_map[p_node]->inputs[p_input];
}

void AnimationTreePlayer::node_set_position(const StringName &p_node, const Vector2 &p_pos) {
    ERR_FAIL_COND(!node_map.has(p_node));
    node_map[p_node]->position = p_pos;
}

Vector2 AnimationTreePlayer::node_get_position(const StringName &p_node) const {
    ERR_FAIL_COND_V(!node_map.has(p_node), Point2());
    return node_map[p_node]->position;
}

// Empties the inputs that read the node before dropping it, so no input keeps the name of a
// missing record. If the node was part of the played graph, this leaves an empty input and
// playback stops until it is filled. The removed node's own sources stay in node_map, no longer
// read by anything.
void AnimationTreePlayer::remove_node(const StringName &p_node) {
    ERR_FAIL_COND(!node_map.has(p_node));
    ERR_FAIL_COND_MSG(p_node == out_name, "Node 0 (output) can't be removed.");

    for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
        NodeBase *nb = E->get();
        for (int i = 0; i < nb->inputs.size(); i++) {
            if (nb->inputs[i] == p_node) {
                nb->inputs.write[i] = StringName();
            }
        }
    }
    NodeBase *record = node_map[p_node];
    node_map.erase(p_node);
    if (frame_running) {
        // The running step may still hold the record: it goes when the step ends.
        if (retired.push_back(record)) {
            // Out of memory: leaked rather than freed under the step's feet.
            ERR_PRINT("Could not keep the removed node until the step ends; its record is leaked.");
        }
    } else {
        memdelete(record);
    }
    _revalidate();
    caches_dirty = true;
}

// Puts p_src_node into one input of p_dst_node, replacing what was there. As a source has at most
// one reader, the graph stays a tree below the output and an animation's clock is moved once per
// step. To play one animation in two places, two nodes are needed.
Error AnimationTreePlayer::connect_nodes(const StringName &p_src_node, const StringName &p_dst_node,
                                         int p_dst_input) {
    ERR_FAIL_COND_V(!node_map.has(p_src_node), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(!node_map.has(p_dst_node), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(p_src_node == p_dst_node, ERR_INVALID_PARAMETER);
    NodeBase *dst = node_map[p_dst_node];
    ERR_FAIL_INDEX_V(p_dst_input, dst->inputs.size(), ERR_INVALID_PARAMETER);

    // One use per source: its earlier input, anywhere, is dropped.
    for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
        NodeBase *nb = E->get();
        for (int i = 0; i < nb->inputs.size(); i++) {
            if (nb->inputs[i] == p_src_node) {
                nb->inputs.write[i] = StringName();
            }
        }
    }
    // Stored after the sweep above, which would otherwise clear the new link as well.
    dst->inputs.write[p_dst_input] = p_src_node;
    _revalidate();
    // The link stays in place whatever is returned. While a graph is being built input by input,
    // ERR_UNCONFIGURED is the normal answer until the last input below the output is filled; the
    // call that fills it returns OK.
    switch (graph_error) {
        case CONNECT_OK:
            caches_dirty = true;
            return OK;
        case CONNECT_CYCLE:
            return ERR_CYCLIC_LINK;
        default:
            return ERR_UNCONFIGURED;
    }
}

bool AnimationTreePlayer::are_nodes_connected(const StringName &p_src_node, const StringName &p_dst_node,
                                              int p_dst_input) const {
    ERR_FAIL_COND_V(!node_map.has(p_src_node), false);
    ERR_FAIL_COND_V(!node_map.has(p_dst_node), false);
    ERR_FAIL_COND_V(p_src_node == p_dst_node, false);
    const NodeBase *dst = node_map[p_dst_node];
    // An input outside the node is connected to nothing.
    if (p_dst_input < 0 || p_dst_input >= dst->inputs.size()) {
        return false;
    }
    return dst->inputs[p_dst_input] == p_src_node;
}

// An emptied input leaves the graph incomplete, which is set directly without walking it again.
// Steps are skipped until a later _revalidate finds the graph whole.
void AnimationTreePlayer::disconnect_nodes(const StringName &p_node, int p_input) {
    ERR_FAIL_COND(!node_map.has(p_node));
    NodeBase *dst = node_map[p_node];
    ERR_FAIL_INDEX(p_input, dst->inputs.size());
    dst->inputs.write[p_input] = StringName();
    caches_dirty = true;
    graph_error = CONNECT_INCOMPLETE;
}

PoolStringArray AnimationTreePlayer::get_node_list() {
    PoolStringArray list;
    for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
        list.push_back(String(E->key()));
    }
    return list;
}

// -- Per-node settings -----------------------------------------------------------------------------

// The family's two checks: the node exists and has the type. The condition texts name the type.
#define GET_NODE(m_type, m_class)                                                                          \
    ERR_FAIL_COND(!node_map.has(p_node));                                                                  \
    ERR_FAIL_COND_MSG(node_map[p_node]->type != m_type, "Invalid parameter for node type.");             \
    m_class *n = static_cast<m_class *>(node_map[p_node]);

// The getters' form: n points to const, and a failed check returns m_ret after the error is
// printed. The type test has to come before the cast, as the cast itself checks nothing.
#define GET_NODE_V(m_type, m_class, m_ret)                                                                 \
    ERR_FAIL_COND_V(!node_map.has(p_node), m_ret);                                                         \
    ERR_FAIL_COND_V_MSG(node_map[p_node]->type != m_type, m_ret, "Invalid parameter for node type.");    \
    const m_class *n = static_cast<const m_class *>(node_map[p_node]);

// The track links hold track numbers of the old animation, so they have to be rebuilt before the
// next step plays.
void AnimationTreePlayer::animation_node_set_animation(const StringName &p_node, const Ref<Animation> &p_animation) {
    GET_NODE(NODE_ANIMATION, AnimationNode);
    n->animation = p_animation;
    caches_dirty = true;
}

Ref<Animation> AnimationTreePlayer::animation_node_get_animation(const StringName &p_node) const {
    GET_NODE_V(NODE_ANIMATION, AnimationNode, Ref<Animation>());
    return n->animation;
}

// Keeps the name even if no master player is set; _update_sources then fetches the animation once
// there is one. An empty name leaves the node with the animation it has.
void AnimationTreePlayer::animation_node_set_master_animation(const StringName &p_node,
                                                              const String &p_master_animation) {
    GET_NODE(NODE_ANIMATION, AnimationNode);
    n->from = p_master_animation;
    caches_dirty = true;
    if (!master_player.is_empty()) {
        _update_sources();
    }
}

String AnimationTreePlayer::animation_node_get_master_animation(const StringName &p_node) const {
    GET_NODE_V(NODE_ANIMATION, AnimationNode, String());
    return n->from;
}

// The clock as the last evaluation left it: within the length for a looping animation and held at
// the end for one that does not loop.
float AnimationTreePlayer::animation_node_get_position(const StringName &p_node) const {
    GET_NODE_V(NODE_ANIMATION, AnimationNode, 0);
    return n->time;
}

// Only true entries are stored, and switching a path off removes it. That is why filter_paths can
// write out the keys alone and _set can read each one back as enabled.
static void set_filter_path(AnimationTreePlayer::FilterMap &r_filter, const NodePath &p_path, bool p_enable) {
    if (p_enable) {
        (void)r_filter.set(p_path, true);
    } else {
        r_filter.erase(p_path);
    }
}

// A path in this filter mutes its track in this node. The filter is read on each evaluation and
// compared with the track's own path, so no cache has to be rebuilt.
void AnimationTreePlayer::animation_node_set_filter_path(const StringName &p_node, const NodePath &p_track_path,
                                                         bool p_filter) {
    GET_NODE(NODE_ANIMATION, AnimationNode);
    set_filter_path(n->filter, p_track_path, p_filter);
}

void AnimationTreePlayer::oneshot_node_set_fadein_time(const StringName &p_node, float p_time) {
    GET_NODE(NODE_ONESHOT, OneShotNode);
    n->fade_in = p_time;
}

float AnimationTreePlayer::oneshot_node_get_fadein_time(const StringName &p_node) const {
    GET_NODE_V(NODE_ONESHOT, OneShotNode, 0);
    return n->fade_in;
}

// Measured against the time the one-shot input has left, not against the time since the start.
// Zero means no fade: the shot keeps its full share until it ends.
void AnimationTreePlayer::oneshot_node_set_fadeout_time(const StringName &p_node, float p_time) {
    GET_NODE(NODE_ONESHOT, OneShotNode);
    n->fade_out = p_time;
}

float AnimationTreePlayer::oneshot_node_get_fadeout_time(const StringName &p_node) const {
    GET_NODE_V(NODE_ONESHOT, OneShotNode, 0);
    return n->fade_out;
}

void AnimationTreePlayer::oneshot_node_set_autorestart(const StringName &p_node, bool p_active) {
    GET_NODE(NODE_ONESHOT, OneShotNode);
    n->autorestart = p_active;
}

void AnimationTreePlayer::oneshot_node_set_autorestart_delay(const StringName &p_node, float p_time) {
    GET_NODE(NODE_ONESHOT, OneShotNode);
    n->autorestart_delay = p_time;
}

void AnimationTreePlayer::oneshot_node_set_autorestart_random_delay(const StringName &p_node, float p_time) {
    GET_NODE(NODE_ONESHOT, OneShotNode);
    n->autorestart_random_delay = p_time;
}

bool AnimationTreePlayer::oneshot_node_has_autorestart(const StringName &p_node) const {
    GET_NODE_V(NODE_ONESHOT, OneShotNode, false);
    return n->autorestart;
}

float AnimationTreePlayer::oneshot_node_get_autorestart_delay(const StringName &p_node) const {
    GET_NODE_V(NODE_ONESHOT, OneShotNode, 0);
    return n->autorestart_delay;
}

float AnimationTreePlayer::oneshot_node_get_autorestart_random_delay(const StringName &p_node) const {
    GET_NODE_V(NODE_ONESHOT, OneShotNode, 0);
    return n->autorestart_random_delay;
}

// With p_mix on, the main input keeps its full weight and the shot is added on top; with it off,
// the main input gives up the share that the shot takes.
void AnimationTreePlayer::oneshot_node_set_mix_mode(const StringName &p_node, bool p_mix) {
    GET_NODE(NODE_ONESHOT, OneShotNode);
    n->mix = p_mix;
}

// Also restarts a shot that is already running: the next evaluation sets its clock to 0 and puts
// the shot's input back to the beginning.
void AnimationTreePlayer::oneshot_node_start(const StringName &p_node) {
    GET_NODE(NODE_ONESHOT, OneShotNode);
    n->active = true;
    n->start_requested = true;
}

// Cuts the shot off without playing its fade-out: from the next step on, only input 0 is
// evaluated.
void AnimationTreePlayer::oneshot_node_stop(const StringName &p_node) {
    GET_NODE(NODE_ONESHOT, OneShotNode);
    n->active = false;
}

bool AnimationTreePlayer::oneshot_node_is_active(const StringName &p_node) const {
    GET_NODE_V(NODE_ONESHOT, OneShotNode, false);
    return n->active;
}

// Filtered paths stay with the main input: it keeps their full weight, while the shot gets 0 for
// them.
void AnimationTreePlayer::oneshot_node_set_filter_path(const StringName &p_node, const NodePath &p_filter,
                                                       bool p_enable) {
    GET_NODE(NODE_ONESHOT, OneShotNode);
    set_filter_path(n->filter, p_filter, p_enable);
}

// The share of input 1 that is added to input 0, which itself stays at full weight.
void AnimationTreePlayer::mix_node_set_amount(const StringName &p_node, float p_amount) {
    GET_NODE(NODE_MIX, MixNode);
    n->amount = p_amount;
}

float AnimationTreePlayer::mix_node_get_amount(const StringName &p_node) const {
    GET_NODE_V(NODE_MIX, MixNode, 0);
    return n->amount;
}

// 0 plays input 0 alone and 1 plays input 1 alone. The value is stored as given, without clamping.
void AnimationTreePlayer::blend2_node_set_amount(const StringName &p_node, float p_amount) {
    GET_NODE(NODE_BLEND2, Blend2Node);
    n->amount = p_amount;
}

float AnimationTreePlayer::blend2_node_get_amount(const StringName &p_node) const {
    GET_NODE_V(NODE_BLEND2, Blend2Node, 0);
    return n->amount;
}

void AnimationTreePlayer::blend2_node_set_filter_path(const StringName &p_node, const NodePath &p_filter,
                                                      bool p_enable) {
    GET_NODE(NODE_BLEND2, Blend2Node);
    set_filter_path(n->filter, p_filter, p_enable);
}

// Runs from -1 (input 0) through 0 (input 1) to 1 (input 2). The value is not clamped; beyond this
// range the middle weight turns negative, and _blend_tracks skips such weights.
void AnimationTreePlayer::blend3_node_set_amount(const StringName &p_node, float p_amount) {
    GET_NODE(NODE_BLEND3, Blend3Node);
    n->amount = p_amount;
}

float AnimationTreePlayer::blend3_node_get_amount(const StringName &p_node) const {
    GET_NODE_V(NODE_BLEND3, Blend3Node, 0);
    return n->amount;
}

void AnimationTreePlayer::blend4_node_set_amount(const StringName &p_node, const Vector2 &p_amount) {
    GET_NODE(NODE_BLEND4, Blend4Node);
    n->amount = p_amount;
}

Vector2 AnimationTreePlayer::blend4_node_get_amount(const StringName &p_node) const {
    GET_NODE_V(NODE_BLEND4, Blend4Node, Vector2());
    return n->amount;
}

// Multiplies the time step handed to the input. Zero freezes everything below the node, though a
// seek still gets through.
void AnimationTreePlayer::timescale_node_set_scale(const StringName &p_node, float p_scale) {
    GET_NODE(NODE_TIMESCALE, TimeScaleNode);
    n->scale = p_scale;
}

float AnimationTreePlayer::timescale_node_get_scale(const StringName &p_node) const {
    GET_NODE_V(NODE_TIMESCALE, TimeScaleNode, 0);
    return n->scale;
}

// Kept until the next evaluation of the node, which uses it up. A negative time means that no seek
// is pending.
void AnimationTreePlayer::timeseek_node_seek(const StringName &p_node, float p_time) {
    GET_NODE(NODE_TIMESEEK, TimeSeekNode);
    n->seek_position = p_time;
}

// Growing the list adds empty inputs, so a node in the played graph makes the graph incomplete
// until they are connected. At least one input has to remain, as current must name one.
void AnimationTreePlayer::transition_node_set_input_count(const StringName &p_node, int p_inputs) {
    GET_NODE(NODE_TRANSITION, TransitionNode);
    ERR_FAIL_COND(p_inputs < 1);
    ERR_FAIL_COND(n->inputs.resize(p_inputs) != OK);
    if (n->input_data.resize(p_inputs) != OK) {
        (void)n->inputs.resize(n->input_data.size()); // keep the two lists entry for entry
        ERR_FAIL_MSG("Out of memory resizing the inputs.");
    }
    n->clamp_indices();
    _revalidate();
}

int AnimationTreePlayer::transition_node_get_input_count(const StringName &p_node) const {
    GET_NODE_V(NODE_TRANSITION, TransitionNode, 0);
    return n->inputs.size();
}

// Removes the same entry from both lists to keep them in step. The last input stays: a request to
// delete it is ignored without an error.
void AnimationTreePlayer::transition_node_delete_input(const StringName &p_node, int p_input) {
    GET_NODE(NODE_TRANSITION, TransitionNode);
    ERR_FAIL_INDEX(p_input, n->inputs.size());
    if (n->inputs.size() <= 1) {
        return;
    }
    n->inputs.remove(p_input);
    n->input_data.remove(p_input);
    n->clamp_indices();
    _revalidate();
}

void AnimationTreePlayer::transition_node_set_input_auto_advance(const StringName &p_node, int p_input,
                                                                 bool p_auto_advance) {
    GET_NODE(NODE_TRANSITION, TransitionNode);
    ERR_FAIL_INDEX(p_input, n->input_data.size());
    n->input_data.write[p_input].auto_advance = p_auto_advance;
}

bool AnimationTreePlayer::transition_node_has_input_auto_advance(const StringName &p_node, int p_input) const {
    GET_NODE_V(NODE_TRANSITION, TransitionNode, false);
    ERR_FAIL_INDEX_V(p_input, n->inputs.size(), false);
    return n->input_data[p_input].auto_advance;
}

// Used from the next switch on as the full length of the fade. With auto-advance it is also the
// time left at which the switch to the next input is made.
void AnimationTreePlayer::transition_node_set_xfade_time(const StringName &p_node, float p_time) {
    GET_NODE(NODE_TRANSITION, TransitionNode);
    n->xfade = p_time;
}

float AnimationTreePlayer::transition_node_get_xfade_time(const StringName &p_node) const {
    GET_NODE_V(NODE_TRANSITION, TransitionNode, 0);
    return n->xfade;
}

void AnimationTreePlayer::transition_node_set_current(const StringName &p_node, int p_current) {
    GET_NODE(NODE_TRANSITION, TransitionNode);
    n->set_current(p_current);
}

int AnimationTreePlayer::transition_node_get_current(const StringName &p_node) const {
    GET_NODE_V(NODE_TRANSITION, TransitionNode, -1);
    return n->current;
}

#undef GET_NODE
#undef GET_NODE_V

// -- Player settings ------------------------------------------------------------------------------

void AnimationTreePlayer::_set_process(bool p_process, bool p_force) {
    // Switches on the callback of the present process mode, and only if the player is also active.
    // p_force skips the test for an unchanged state, for callers that have already set processing
    // themselves.
    if (processing == p_process && !p_force) {
        return;
    }
    switch (animation_process_mode) {
        case ANIMATION_PROCESS_PHYSICS:
            set_physics_process_internal(p_process && active);
            break;
        case ANIMATION_PROCESS_IDLE:
            set_process_internal(p_process && active);
            break;
        default:
            break;
    }
    processing = p_process;
}

// Turning the player on also asks for a reset, so its first step seeks the graph to 0 instead of
// going on from the old times. Turning it off drops a reset that is still waiting.
void AnimationTreePlayer::set_active(bool p_active) {
    if (active == p_active) {
        return;
    }
    active = p_active;
    processing = active;
    reset_requested = p_active;
    // processing already holds the new value, so without the force flag _set_process would see no
    // change and leave the callbacks as they are.
    _set_process(processing, true);
}

void AnimationTreePlayer::set_animation_process_mode(AnimationProcessMode p_mode) {
    if (animation_process_mode == p_mode) {
        return;
    }
    const bool was_processing = processing;
    // The old mode's callback has to be switched off before the mode changes, because _set_process
    // acts on the callback of the present mode only. The second call then switches on the new one.
    if (was_processing) {
        _set_process(false);
    }
    animation_process_mode = p_mode;
    if (was_processing) {
        _set_process(true);
    }
}

// Track paths are resolved from this node, so every cached target may be a different one now.
void AnimationTreePlayer::set_base_path(const NodePath &p_path) {
    base_path = p_path;
    caches_dirty = true;
}

// An unchanged path returns early and does not fetch the animations again.
void AnimationTreePlayer::set_master_player(const NodePath &p_path) {
    if (p_path == master_player) {
        return;
    }
    master_player = p_path;
    _update_sources();
    caches_dirty = true;
}

// Steps the player by hand. It does not look at active or processing, so it also works while the
// player is switched off; the graph still has to be complete.
void AnimationTreePlayer::advance(float p_delta) {
    _process_and_apply(p_delta);
}

// -- Evaluation and the frame step ------------------------------------------------------------------

void AnimationTreePlayer::_scale_track_weights(float &r_fallback, WeightMap &r_weights, float p_coeff,
                                               const FilterMap *p_filter, float p_filtered_coeff) {
    // Weights come in two parts: r_weights holds paths with a weight of their own, and r_fallback
    // stands for all the others. Filtered paths are scaled by p_filtered_coeff and the rest by
    // p_coeff. With fallback 1, p_coeff 0.75, p_filtered_coeff 1 and a filter on one path, that
    // path is entered with 1 and the fallback drops to 0.75.
    if (p_filter) {
        const NodePath *path = nullptr;
        while ((path = p_filter->next(path))) {
            float *weight = r_weights.getptr(*path);
            if (p_filter->get(*path)) {
                if (weight) {
                    *weight *= p_filtered_coeff;
                } else {
                    (void)r_weights.set(*path, r_fallback * p_filtered_coeff);
                }
            } else if (weight) {
                *weight *= p_coeff;
            }
        }
    }
    const NodePath *path = nullptr;
    while ((path = r_weights.next(path))) {
        // Paths in the filter were scaled above and must not be scaled twice. This loop changes
        // values only and adds no keys, so the iteration stays valid.
        if (p_filter && p_filter->has(*path)) {
            continue;
        }
        r_weights.get(*path) *= p_coeff;
    }
    // Scaled last, because the entries added above are worked out from the unscaled fallback.
    r_fallback *= p_coeff;
}

// Evaluates a node and what lies below it, and returns the time left until it ends. p_time is a
// step, or the target time if p_seek is set. A blending node splits the weights it was given among
// its inputs and calls this method for them; an animation node turns what arrives into track
// weights. r_prev_anim carries the tail of the active list through the whole walk. The map in
// p_weights is changed in place.
float AnimationTreePlayer::_process_node(const StringName &p_node, AnimationNode **r_prev_anim, float p_time,
                                         bool p_seek, float p_fallback_weight, WeightMap *p_weights) {
    ERR_FAIL_COND_V(!node_map.has(p_node), 0);
    NodeBase *nb = node_map[p_node];
    WeightMap own_weights;
    if (!p_weights && nb->type != NODE_OUTPUT) {
        p_weights = &own_weights; // only the output is ever given none
    }
    const float f = p_fallback_weight;

    switch (nb->type) {
        case NODE_OUTPUT: {
            // The walk starts with an empty map, so each track begins with the fallback weight;
            // filters further down add entries of their own.
            WeightMap weights;
            return _process_node(nb->inputs[0], r_prev_anim, p_time, p_seek, f, &weights);
        }
        case NODE_ANIMATION: {
            AnimationNode *an = static_cast<AnimationNode *>(nb);
            float result = 0;
            if (an->animation.is_valid()) {
                // A seek sets the clock and has a step of 0. A normal step cannot take the clock
                // below 0, so a looping animation stepped backward stops at its beginning instead
                // of wrapping to its end.
                if (p_seek) {
                    an->time = p_time;
                    an->step = 0;
                } else {
                    an->time = MAX(0.0f, an->time + p_time);
                    an->step = p_time;
                }
                const float len = an->animation->get_length();
                if (an->animation->has_loop() && len != 0) {
                    float t = std::fmod(an->time, len);
                    // fmod keeps the sign of the time, so a seek to a negative time needs one
                    // length added: -0.25 in an animation of length 1 becomes 0.75.
                    if (t != 0 && ((t < 0) != (len < 0))) {
                        t += len;
                    }
                    an->time = t;
                } else if (!an->animation->has_loop() && an->time > len) {
                    an->time = len;
                }
                // Stays set unless at least one track ends up with a weight that counts;
                // _blend_tracks then passes over the whole node. The clock has moved all the same,
                // so a node that is faded out keeps running.
                an->skip = true;
                for (List<AnimationNode::TrackLink>::Element *E = an->track_refs.front(); E; E = E->next()) {
                    AnimationNode::TrackLink &link = E->get();
                    const NodePath path = an->animation->track_get_path(link.local_track);
                    if (an->filter.has(path) && an->filter.get(path)) {
                        link.weight = 0;
                        continue;
                    }
                    const float *weight = p_weights->getptr(path);
                    // A path that no filter above gave a weight of its own uses the fallback.
                    link.weight = weight ? *weight : f;
                    if ((double)link.weight > WEIGHT_EPSILON) {
                        an->skip = false;
                    }
                }
                // For a looping animation this is the time left in the present round, so it stays
                // above zero. For one that does not loop it reaches 0 when the clock is held at
                // the end.
                result = len - an->time;
            }
            // Appends the node to the list that _blend_tracks walks. The order of evaluation is
            // thus the order of blending, which matters for rotations and for discrete values.
            // Nodes in inputs that are not evaluated do not get into the list, and their clocks
            // stand still.
            if (*r_prev_anim) {
                (*r_prev_anim)->next_active = an;
            } else {
                active_list = an;
            }
            an->next_active = nullptr;
            *r_prev_anim = an;
            return result;
        }
        case NODE_ONESHOT: {
            OneShotNode *os = static_cast<OneShotNode *>(nb);
            // A shot that is not running is passed over: the main input gets time and weights
            // unchanged, and input 1 is not evaluated.
            if (!os->active) {
                return _process_node(os->inputs[0], r_prev_anim, p_time, p_seek, f, p_weights);
            }
            bool os_seek = p_seek;
            if (p_seek) {
                os->time = p_time;
            }
            float blend;
            // A start begins at share 0 if there is a fade-in to climb, and at 1 otherwise. It
            // overrides the time of a seek made in the same evaluation.
            if (os->start_requested) {
                os->time = 0;
                os_seek = true;
                blend = os->fade_in > 0 ? 0 : 1;
            } else if (os->time < os->fade_in) {
                blend = os->fade_in > 0 ? os->time / os->fade_in : 0;
            } else if (os->remaining < os->fade_out && os->fade_out != 0) {
                blend = os->remaining / os->fade_out;
            } else {
                blend = 1;
            }
            // Copied before the next lines scale p_weights in place for the main input; a later
            // copy would hold weights that are already reduced. The blend cases below follow the
            // same rule.
            WeightMap os_weights = *p_weights;
            float main_fallback = f;
            float os_fallback = f;
            // At a share of 0.4 the main input gets 0.6, or stays at 1 in mix mode. Filtered paths
            // get 1 here and 0 on the next line, so they come from the main input alone.
            _scale_track_weights(main_fallback, *p_weights, os->mix ? 1 : 1 - blend, &os->filter, 1);
            _scale_track_weights(os_fallback, os_weights, blend, &os->filter, 0);
            const float main_remaining =
                    _process_node(os->inputs[0], r_prev_anim, p_time, p_seek, main_fallback, p_weights);
            // A start (or a seek) puts the one-shot input at the one-shot's own time: 0 on a start.
            const float os_remaining = _process_node(os->inputs[1], r_prev_anim, os_seek ? os->time : p_time, os_seek,
                                                     os_fallback, &os_weights);
            // Handled apart from the block below, because a start that falls together with a seek
            // does not enter that block and would keep the remaining time of an earlier run.
            if (os->start_requested) {
                os->start_requested = false;
                os->remaining = os_remaining;
            }
            if (!p_seek) {
                os->remaining = os_remaining;
                os->time += p_time;
                // The shot ends once its input has no time left. A looping animation connected
                // there directly always has some left, so such a shot runs until
                // oneshot_node_stop.
                if (os_remaining <= 0) {
                    os->active = false;
                }
            }
            return MAX(main_remaining, os->remaining);
        }
        case NODE_MIX: {
            MixNode *mn = static_cast<MixNode *>(nb);
            WeightMap mix_weights = *p_weights;
            float mix_fallback = f;
            _scale_track_weights(mix_fallback, mix_weights, mn->amount, nullptr, 0);
            // The time left is that of input 0 alone; the added input does not prolong it.
            const float result = _process_node(mn->inputs[0], r_prev_anim, p_time, p_seek, f, p_weights);
            _process_node(mn->inputs[1], r_prev_anim, p_time, p_seek, mix_fallback, &mix_weights);
            return result;
        }
        case NODE_BLEND2: {
            Blend2Node *bn = static_cast<Blend2Node *>(nb);
            WeightMap weights1 = *p_weights;
            float fallback0 = f;
            float fallback1 = f;
            // With amount 0.25, input 0 gets 0.75 of the weight and input 1 gets 0.25. Filtered
            // paths get 1 and 0 instead, so the blend does not touch them.
            _scale_track_weights(fallback0, *p_weights, 1 - bn->amount, &bn->filter, 1);
            _scale_track_weights(fallback1, weights1, bn->amount, &bn->filter, 0);
            const float result = _process_node(bn->inputs[0], r_prev_anim, p_time, p_seek, fallback0, p_weights);
            _process_node(bn->inputs[1], r_prev_anim, p_time, p_seek, fallback1, &weights1);
            return result;
        }
        case NODE_BLEND3: {
            Blend3Node *bn = static_cast<Blend3Node *>(nb);
            const float v = bn->amount;
            float lower, middle, upper;
            // At most two of the three inputs have a share: -0.25 gives 0.25 to input 0, 0.75 to
            // input 1 and nothing to input 2. All three are evaluated anyway, so their clocks run
            // on together.
            if (v < 0) {
                lower = -v;
                middle = 1 + v;
                upper = 0;
            } else {
                lower = 0;
                middle = 1 - v;
                upper = v;
            }
            WeightMap upper_weights = *p_weights;
            WeightMap lower_weights = *p_weights;
            float upper_fallback = f;
            float middle_fallback = f;
            float lower_fallback = f;
            _scale_track_weights(upper_fallback, upper_weights, upper, nullptr, 0);
            _scale_track_weights(middle_fallback, *p_weights, middle, nullptr, 0);
            _scale_track_weights(lower_fallback, lower_weights, lower, nullptr, 0);
            // The middle input is evaluated first and gives the result; its animations therefore
            // come first in the active list.
            const float result =
                    _process_node(bn->inputs[1], r_prev_anim, p_time, p_seek, middle_fallback, p_weights);
            _process_node(bn->inputs[0], r_prev_anim, p_time, p_seek, lower_fallback, &lower_weights);
            _process_node(bn->inputs[2], r_prev_anim, p_time, p_seek, upper_fallback, &upper_weights);
            return result;
        }
        case NODE_BLEND4: {
            Blend4Node *bn = static_cast<Blend4Node *>(nb);
            WeightMap weights1 = *p_weights;
            WeightMap weights2 = *p_weights;
            WeightMap weights3 = *p_weights;
            float fallbacks[4] = {f, f, f, f};
            // The two pairs are weighted independently and then added, so together they hand out
            // twice the incoming weight. Amounts of 0.25 and 0.5 give the inputs 0.75, 0.25, 0.5
            // and 0.5.
            _scale_track_weights(fallbacks[0], *p_weights, 1 - bn->amount.x, nullptr, 0);
            _scale_track_weights(fallbacks[1], weights1, bn->amount.x, nullptr, 0);
            _scale_track_weights(fallbacks[2], weights2, 1 - bn->amount.y, nullptr, 0);
            _scale_track_weights(fallbacks[3], weights3, bn->amount.y, nullptr, 0);
            const float r0 = _process_node(bn->inputs[0], r_prev_anim, p_time, p_seek, fallbacks[0], p_weights);
            _process_node(bn->inputs[1], r_prev_anim, p_time, p_seek, fallbacks[1], &weights1);
            const float r2 = _process_node(bn->inputs[2], r_prev_anim, p_time, p_seek, fallbacks[2], &weights2);
            _process_node(bn->inputs[3], r_prev_anim, p_time, p_seek, fallbacks[3], &weights3);
            return MAX(r0, r2);
        }
        case NODE_TIMESCALE: {
            TimeScaleNode *tsn = static_cast<TimeScaleNode *>(nb);
            float result;
            // A seek names a position in the input's own time, so it is passed on unscaled; only
            // steps are scaled.
            if (p_seek) {
                result = _process_node(tsn->inputs[0], r_prev_anim, p_time, true, f, p_weights);
            } else {
                result = _process_node(tsn->inputs[0], r_prev_anim, p_time * tsn->scale, false, f, p_weights);
            }
            // The input's time left is turned back into this node's time: 3 left below a scale of
            // 2 lasts 1.5. At scale 0 the input does not move and so does not end, and the
            // division has to be avoided.
            if (tsn->scale == 0) {
                return INFINITY;
            }
            return result / tsn->scale;
        }
        case NODE_TIMESEEK: {
            TimeSeekNode *tsn = static_cast<TimeSeekNode *>(nb);
            float time = p_time;
            bool seek = p_seek;
            // A pending seek turns this step into a seek for everything below. If a seek already
            // comes from above, its time wins, but the pending one is used up as well.
            if (tsn->seek_position >= 0) {
                if (!seek) {
                    time = tsn->seek_position;
                }
                seek = true;
            }
            tsn->seek_position = -1;
            return _process_node(tsn->inputs[0], r_prev_anim, time, seek, f, p_weights);
        }
        case NODE_TRANSITION: {
            TransitionNode *tn = static_cast<TransitionNode *>(nb);
            DEV_ASSERT(tn->current >= 0 && tn->current < tn->inputs.size());
            // No fade is running: the current input gets the full weight, and the other inputs are
            // neither evaluated nor advanced.
            if (tn->previous < 0) {
                const float result = _process_node(tn->inputs[tn->current], r_prev_anim, p_time, p_seek, f, p_weights);
                tn->time = p_seek ? p_time : tn->time + p_time;
                // Switches early enough for the fade to fit into what is left: with xfade 0.5,
                // once 0.5 or less remains. The input was already evaluated for this step, so the
                // fade begins with the next one. The modulo leads from the last input back to the
                // first; with a single input, set_current sees no change and does nothing.
                if (tn->input_data[tn->current].auto_advance && tn->xfade >= result) {
                    tn->set_current((tn->current + 1) % tn->inputs.size());
                }
                return result;
            }
            WeightMap previous_weights = *p_weights;
            float current_fallback = f;
            float previous_fallback = f;
            // The share of the outgoing input. With xfade 0.5 and 0.2 left of the fade it is 0.4,
            // so the new input gets 0.6.
            const float blend = tn->xfade != 0 ? tn->xfade_remaining / tn->xfade : 1;
            _scale_track_weights(current_fallback, *p_weights, 1 - blend, nullptr, 0);
            _scale_track_weights(previous_fallback, previous_weights, blend, nullptr, 0);
            float result;
            // The first step after a switch seeks the new input to 0, so it starts from its
            // beginning and p_time does not count for it. A seek from above has a target time of
            // its own and takes precedence.
            if (!p_seek && tn->switched) {
                result = _process_node(tn->inputs[tn->current], r_prev_anim, 0, true, current_fallback, p_weights);
            } else {
                result = _process_node(tn->inputs[tn->current], r_prev_anim, p_time, p_seek, current_fallback,
                                       p_weights);
            }
            tn->switched = false;
            if (!p_seek) {
                _process_node(tn->inputs[tn->previous], r_prev_anim, p_time, false, previous_fallback,
                              &previous_weights);
                tn->time += p_time;
                tn->xfade_remaining -= p_time;
                // Tested for below zero, so a fade that reaches exactly 0 is evaluated once more
                // with a share of 0. With xfade 0.5 and steps of 0.25 the outgoing share is 1, 0.5
                // and 0 before the input is dropped.
                if (tn->xfade_remaining < 0) {
                    tn->previous = -1;
                }
            } else {
                // During a seek the outgoing input gets a step of 0: it holds its pose and the
                // fade does not move on.
                _process_node(tn->inputs[tn->previous], r_prev_anim, 0, false, previous_fallback, &previous_weights);
                tn->time = p_time;
            }
            return result;
        }
        default:
            return 0;
    }
}

// The entry to a step, shared by the process callbacks and advance. While the graph is incomplete
// or has a cycle it does nothing and prints nothing.
void AnimationTreePlayer::_process_and_apply(float p_delta) {
    if (graph_error != CONNECT_OK) {
        return;
    }
    // A method track or a script setter can call advance during the step. A nested step would
    // rebuild the caches and the active list that the outer one is still walking.
    ERR_FAIL_COND_MSG(frame_running, "The player cannot step again from inside its own step.");
    frame_running = true;
    if (!_run_frame(p_delta)) {
        return; // freed by a call made during the step: nothing of it may be touched
    }
    _end_frame();
}

// Frees the records removed during the step. active_list is cleared first, as it may still lead to
// them.
void AnimationTreePlayer::_end_frame() {
    frame_running = false;
    active_list = nullptr;
    for (int i = 0; i < retired.size(); i++) {
        memdelete(retired[i]);
    }
    retired.clear();
}

// Runs one step and returns whether the player still exists, not whether anything was written. The
// early exits with true still go through _end_frame.
bool AnimationTreePlayer::_run_frame(float p_delta) {
    // Fetched up front: once script code has freed the player, its members can no longer be read,
    // and only the id can tell.
    const ObjectID self = get_instance_id();
    if (caches_dirty) {
        // Every link into the old caches goes with them, also on nodes the rebuild does not reach
        // (one connected by script code during the rebuild must not keep a stale link).
        cached_tracks.clear();
        for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
            if (E->get()->type == NODE_ANIMATION) {
                static_cast<AnimationNode *>(E->get())->track_refs.clear();
            }
        }
        caches_dirty = false; // before the rebuild: an edit made during it marks them again
        _recompute_caches(out_name);
        if (!ObjectDB::get_instance(self)) {
            return false;
        }
        if (graph_error != CONNECT_OK) {
            return true; // edited by script code during the rebuild
        }
    }

    active_list = nullptr;
    AnimationNode *prev = nullptr;
    // A reset replaces the step: the whole graph is put at time 0 and p_delta is not used.
    if (reset_requested) {
        _process_node(out_name, &prev, 0, true);
        reset_requested = false;
    } else {
        _process_node(out_name, &prev, p_delta);
    }
    // Reached if script code edited the graph during the rebuild above, so that the new links may
    // not match it any more. The clocks have moved on, but this step calls and writes nothing.
    if (caches_dirty) {
        return true; // the caches are rebuilt next frame
    }

    if (!_reset_tracks(self)) {
        return false;
    }
    List<PendingCall> calls;
    _blend_tracks(calls);
    if (!_make_calls(calls, self)) {
        return false;
    }
    return _write_tracks(self);
}

// Brings the shared records to their start values before the blending adds to them. Targets are
// looked up by id, since an object may have been freed since the caches were built. Returns false
// if the player was freed by a getter.
bool AnimationTreePlayer::_reset_tracks(ObjectID p_self) {
    for (Map<CacheKey, CachedTrack>::Element *E = cached_tracks.front(); E; E = E->next()) {
        CachedTrack &track = E->get();
        Object *target = ObjectDB::get_instance(track.object_id);
        if (!target) {
            continue;
        }
        track.location = Vector3();
        track.rotation = Quat();
        track.scale_offset = Vector3();
        // An empty property path marks a track that moves a node or a bone; it uses the three
        // fields above and has no value.
        if (track.property_path.empty()) {
            track.value = Variant();
            continue;
        }
        const Variant current = target->get_indexed(track.property_path); // may run a script getter
        if (!ObjectDB::get_instance(p_self)) {
            return false;
        }
        // The zero takes the type of the property's present value, so that the blending can add to
        // it. The old value itself plays no part in the result.
        track.value = zero_of(current);
    }
    return true;
}

// Makes no call out: method keys are collected into r_calls and made after the walk.
void AnimationTreePlayer::_blend_tracks(List<PendingCall> &r_calls) {
    for (AnimationNode *an = active_list; an; an = an->next_active) {
        // Evaluated nodes stay in the list even if they have no animation or no weight that
        // counts; they are dropped here.
        if (an->animation.is_null() || an->skip) {
            continue;
        }
        const Animation *a = an->animation.ptr();
        for (List<AnimationNode::TrackLink>::Element *E = an->track_refs.front(); E; E = E->next()) {
            const AnimationNode::TrackLink &link = E->get();
            // Negative weights, which an amount outside its range can produce, are dropped here as
            // well.
            if (!link.track || link.local_track < 0 || (double)link.weight < WEIGHT_EPSILON) {
                continue;
            }
            if (!a->track_is_enabled(link.local_track)) {
                continue;
            }
            CachedTrack &track = *link.track;
            const float w = link.weight;
            switch (a->track_get_type(link.local_track)) {
                case Animation::TYPE_TRANSFORM: {
                    Vector3 location;
                    Quat rotation;
                    Vector3 scale;
                    (void)a->transform_track_interpolate(link.local_track, an->time, &location, &rotation, &scale);
                    track.location += location * w;
                    // Scale is summed as the distance from 1, so a missing share pulls toward 1
                    // and not toward 0. A key of 3 at weight 0.5 adds 1, which _write_tracks turns
                    // into a scale of 2.
                    track.scale_offset += (scale - Vector3(1, 1, 1)) * w;
                    // Takes the fraction w of the way from no rotation to the key's rotation and
                    // multiplies it on: a turn of 90 degrees at weight 0.5 adds 45 degrees. The
                    // order of multiplication counts, so the order of the active list can change
                    // the result.
                    track.rotation = track.rotation * Quat().slerp(rotation, w);
                } break;
                case Animation::TYPE_VALUE: {
                    // A continuous track adds its value times the weight: 4 at 0.25 and 8 at 0.75
                    // give 7.
                    if (a->value_track_get_update_mode(link.local_track) == Animation::UPDATE_CONTINUOUS) {
                        Variant::blend(track.value, a->value_track_interpolate(link.local_track, an->time), w,
                                       track.value);
                    } else {
                        // Other update modes are not mixed: the key's value replaces what was
                        // gathered so far, whatever its weight, so the last such track in the
                        // active list wins.
                        const int key = a->track_find_key(link.local_track, an->time);
                        track.value = a->track_get_key_value(link.local_track, key);
                    }
                } break;
                case Animation::TYPE_METHOD: {
                    List<int> indices;
                    // Finds the keys passed by the step just played, so a key lying between the
                    // old and the new time is not missed. The weight only decides whether the
                    // track takes part; it does not change the call.
                    a->method_track_get_key_indices(link.local_track, an->time, an->step, &indices);
                    for (List<int>::Element *K = indices.front(); K; K = K->next()) {
                        PendingCall call;
                        // An id and not a pointer, because an earlier call in the list may free
                        // this target.
                        call.target = track.object_id;
                        call.method = a->method_track_get_name(link.local_track, K->get());
                        call.args = a->method_track_get_params(link.local_track, K->get());
                        // _make_calls passes five arguments at most; cutting the list here keeps
                        // its copy loop within its array.
                        if (call.args.size() > 5) {
                            (void)call.args.resize(5);
                        }
                        r_calls.push_back(call);
                    }
                } break;
                default:
                    break;
            }
        }
    }
}

// Makes the collected calls in the order of the active list. They come before _write_tracks, so if
// a called method sets a property that is also animated, the blended value replaces it in the same
// step. Returns false as soon as a call has freed the player.
bool AnimationTreePlayer::_make_calls(const List<PendingCall> &p_calls, ObjectID p_self) {
    for (const List<PendingCall>::Element *E = p_calls.front(); E; E = E->next()) {
        const PendingCall &call = E->get();
        Object *target = ObjectDB::get_instance(call.target);
        if (!target) {
            continue; // freed by an earlier call
        }
        // Entries that are not filled stay nil.
        Variant args[5];
        for (int i = 0; i < call.args.size(); i++) {
            args[i] = call.args[i];
        }
        // Ends the arguments at the first nil one; results and call errors are dropped.
        target->call(call.method, args[0], args[1], args[2], args[3], args[4]);
        if (!ObjectDB::get_instance(p_self)) {
            return false;
        }
    }
    return true;
}

// Writes every cached track whose target still exists, also one that got no share in this step:
// its property is set to the zero from _reset_tracks, or its node or bone to a plain transform
// without offset.
bool AnimationTreePlayer::_write_tracks(ObjectID p_self) {
    for (Map<CacheKey, CachedTrack>::Element *E = cached_tracks.front(); E; E = E->next()) {
        CachedTrack &track = E->get();
        Object *target = ObjectDB::get_instance(track.object_id);
        if (!target) {
            continue;
        }
        if (!track.property_path.empty()) {
            // May run a script setter. The graph edit methods only mark the caches dirty and leave
            // cached_tracks alone, so the walk over it can go on.
            target->set_indexed(track.property_path, track.value);
        } else {
            // Turns the summed distance back into a scale. The field itself is changed, and
            // _reset_tracks clears it before the next blending.
            track.scale_offset += Vector3(1, 1, 1);
            Transform xform;
            xform.basis.set_rotation_scale(track.rotation, track.scale_offset);
            xform.origin = track.location;
            // A transform goes to the node itself, while object_id may name a resource that the
            // path leads to.
            Object *node = ObjectDB::get_instance(track.node_id);
            if (track.bone >= 0) {
                if (Skeleton *skeleton = Object::cast_to<Skeleton>(node)) {
                    skeleton->set_bone_pose(track.bone, xform);
                }
            } else if (Spatial *spatial = Object::cast_to<Spatial>(node)) {
                spatial->set_transform(xform);
            }
        }
        // Tested before the loop takes its next element, because the map is gone together with the
        // player.
        if (!ObjectDB::get_instance(p_self)) {
            return false;
        }
    }
    return true;
}

// -- Track caches and sources --------------------------------------------------------------------------

void AnimationTreePlayer::_collect_animation_nodes(const StringName &p_node, Vector<AnimationNode *> &r_nodes) const {
    // Appends the animation nodes below p_node, going through the inputs in order. It has no test
    // for cycles or depth of its own and relies on a graph that _cycle_test has accepted.
    const Map<StringName, NodeBase *>::Element *E = node_map.find(p_node);
    if (!E) {
        return;
    }
    NodeBase *nb = E->get();
    if (nb->type == NODE_ANIMATION) {
        (void)r_nodes.push_back(static_cast<AnimationNode *>(nb));
    }
    for (int i = 0; i < nb->inputs.size(); i++) {
        _collect_animation_nodes(nb->inputs[i], r_nodes);
    }
}

// Links each animation node below p_node to the records its tracks write to. It leaves
// cached_tracks as it is and only adds to it; for a full rebuild, _run_frame empties the map and
// all links beforehand.
void AnimationTreePlayer::_recompute_caches(const StringName &p_node) {
    ERR_FAIL_COND(!node_map.has(p_node));
    // Gathered first: the lookups below may run script code that edits the graph. Removed records
    // are kept alive until the step ends, so the list stays valid.
    Vector<AnimationNode *> nodes;
    _collect_animation_nodes(p_node, nodes);
    const ObjectID self = get_instance_id();
    for (int n = 0; n < nodes.size(); n++) {
        AnimationNode *an = nodes[n];
        an->track_refs.clear();
        const Ref<Animation> animation = an->animation; // held: a script may replace it meanwhile
        if (animation.is_null()) {
            continue;
        }
        for (int i = 0; i < animation->get_track_count(); i++) {
            CachedTrack *track = _find_track(animation->track_get_path(i));
            if (!ObjectDB::get_instance(self)) {
                return;
            }
            // A track whose target cannot be found gets no link, and the animation's other tracks
            // still play.
            if (!track) {
                continue;
            }
            AnimationNode::TrackLink link;
            link.local_track = i;
            // Points into an entry of cached_tracks. Later insertions do not move a Map entry, so
            // the pointer holds until the map is cleared.
            link.track = track;
            // A placeholder: _process_node sets the weight on each evaluation, before
            // _blend_tracks reads it.
            link.weight = 0;
            an->track_refs.push_back(link);
        }
    }
}

// Resolves a track path to its record and creates the record on first use. Tracks of different
// animations with the same target get the same record, and that is where their shares are added
// up. Returns null if the base node or the target is missing, or if the player was freed during
// the lookup.
AnimationTreePlayer::CachedTrack *AnimationTreePlayer::_find_track(const NodePath &p_path) {
    Node *parent = get_node(base_path);
    ERR_FAIL_COND_V(!parent, nullptr);

    const ObjectID self = get_instance_id();
    Variant resource;
    Vector<StringName> leftover;
    Node *child = parent->get_node_and_resource(p_path, resource, leftover);
    // Resolving the path can run script getters, so the player is checked before its members are
    // used again.
    if (!ObjectDB::get_instance(self)) {
        return nullptr;
    }
    if (!child) {
        WARN_PRINT("Animation track references unknown Node: '" + String(p_path) + "'.");
        return nullptr;
    }

    int bone = -1;
    Skeleton *skeleton = Object::cast_to<Skeleton>(child);
    // On a skeleton the first subname may be the name of a bone. If no bone has it, bone stays -1
    // and the subnames are taken as a property.
    if (p_path.get_subname_count() && skeleton) {
        bone = skeleton->find_bone(p_path.get_subname(0));
    }

    // Built from the node's id and not from the path text, so two spellings of a path to the same
    // node share a record.
    CacheKey key;
    key.target_id = child->get_instance_id();
    key.subnames = p_path.get_concatenated_subnames();
    key.bone = bone;

    Map<CacheKey, CachedTrack>::Element *E = cached_tracks.find(key);
    if (!E) {
        CachedTrack track;
        track.target_id = key.target_id;
        // If the path leads into a resource, the property belongs to that resource and not to the
        // node.
        Object *resource_object = resource.operator Object *();
        track.object_id = resource_object ? resource_object->get_instance_id() : child->get_instance_id();
        track.node_id = child->get_instance_id();
        track.is_spatial = Object::cast_to<Spatial>(child) != nullptr;
        track.is_skeleton = skeleton != nullptr;
        track.bone = bone;
        // Bone tracks keep an empty property path, which makes _reset_tracks and _write_tracks
        // treat them as transforms.
        if (bone == -1) {
            track.property_path = leftover;
        }
        E = cached_tracks.insert(key, track);
    }
    return &E->get();
}

// Fetches the animations of the nodes that name one in the master player. It does not mark the
// caches dirty; its callers do.
void AnimationTreePlayer::_update_sources() {
    // Node paths cannot be resolved outside the tree. The call is then skipped, and the ready
    // notification makes up for it.
    if (master_player.is_empty() || !is_inside_tree()) {
        return;
    }
    Node *m = get_node(master_player);
    if (!m) {
        // A path that leads to no usable player is forgotten, so later calls return at the first
        // test and do not repeat the error.
        master_player = NodePath();
        ERR_FAIL_COND(!m);
    }
    AnimationPlayer *ap = Object::cast_to<AnimationPlayer>(m);
    if (!ap) {
        master_player = NodePath();
        ERR_FAIL_COND(!ap);
    }
    for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
        if (E->get()->type != NODE_ANIMATION) {
            continue;
        }
        AnimationNode *an = static_cast<AnimationNode *>(E->get());
        // Nodes without a name from the master player keep the animation that was set on them
        // directly.
        if (an->from.empty()) {
            continue;
        }
        an->animation = ap->get_animation(an->from);
    }
}

// -- Notifications -------------------------------------------------------------------------------------

void AnimationTreePlayer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            static std::atomic<bool> warned(false); // once per process, not per player
            // exchange sets the flag and returns its old value in one operation, so if players
            // enter on several threads at once, just one of them prints.
            if (!warned.exchange(true)) {
                _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                                 "This method has been deprecated and will be removed in the future.",
                                 "AnimationTreePlayer has been deprecated. Use AnimationTree instead.",
                                 ERR_HANDLER_WARNING);
            }
            if (!processing) {
                set_physics_process_internal(false);
                set_process_internal(false);
            }
        } break;
        // Paths can be resolved now. Links and animations that could not be looked up while the
        // player was outside the tree are fetched here or in the first step.
        case NOTIFICATION_READY:
            caches_dirty = true;
            if (!master_player.is_empty()) {
                _update_sources();
            }
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
            // The mode is tested as well as the flag, so a callback that does not belong to the
            // present mode does not step the player a second time.
            if (animation_process_mode != ANIMATION_PROCESS_PHYSICS && processing) {
                _process_and_apply(get_process_delta_time());
            }
            break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            if (animation_process_mode != ANIMATION_PROCESS_IDLE && processing) {
                _process_and_apply(get_physics_process_delta_time());
            }
            break;
        default:
            break;
    }
}

// -- Stored form ---------------------------------------------------------------------------------------

bool AnimationTreePlayer::_set(const StringName &p_name, const Variant &p_value) {
    // Restores what _get writes. A name that is not known here returns false, which leaves it to
    // the other property handling. Keys missing from the data are read as nil and turn into 0,
    // false or an empty value.
    const String name = p_name;
    if (name == "base_path") {
        set_base_path(p_value);
        return true;
    }
    if (name == "master_player") {
        set_master_player(p_value);
        return true;
    }
    if (name == "playback/active") {
        set_active(p_value);
        return true;
    }
    if (name != "data") {
        return false;
    }

    const Dictionary data = p_value;
    const Array nodes = data.get("nodes", Variant());
    for (int i = 0; i < nodes.size(); i++) {
        const Dictionary node = nodes[i];
        const StringName id = node.get("id", Variant());
        const Point2 pos = node.get("position", Variant());
        const String type = node.get("type", Variant());

        NodeType nt = NODE_MAX;
        for (int t = 0; t < NODE_MAX; t++) {
            if (type == TYPE_NAMES[t]) {
                nt = NodeType(t);
                break;
            }
        }
        // An unknown type ends the reading: nodes read before it stay in the graph, and the
        // connections are not read.
        ERR_FAIL_COND_V(nt == NODE_MAX, false);

        // The output was made by the constructor, so only its position is restored.
        if (nt != NODE_OUTPUT) {
            add_node(nt, id);
        }
        node_set_position(id, pos);

        switch (nt) {
            case NODE_ANIMATION: {
                // _get writes either "from" or "animation", and the key that is present decides. A
                // name is only noted if no master player is set yet; the last line of the reading
                // supplies the player.
                if (node.has("from")) {
                    animation_node_set_master_animation(id, node.get("from", Variant()));
                } else {
                    animation_node_set_animation(id, Ref<Animation>(node.get("animation", Variant())));
                }
                const Array filters = node.get("filter", Variant());
                for (int j = 0; j < filters.size(); j++) {
                    animation_node_set_filter_path(id, filters[j], true);
                }
            } break;
            case NODE_ONESHOT: {
                oneshot_node_set_fadein_time(id, node.get("fade_in", Variant()));
                oneshot_node_set_fadeout_time(id, node.get("fade_out", Variant()));
                oneshot_node_set_mix_mode(id, node.get("mix", Variant()));
                oneshot_node_set_autorestart(id, node.get("autorestart", Variant()));
                oneshot_node_set_autorestart_delay(id, node.get("autorestart_delay", Variant()));
                oneshot_node_set_autorestart_random_delay(id, node.get("autorestart_random_delay", Variant()));
                const Array filters = node.get("filter", Variant());
                for (int j = 0; j < filters.size(); j++) {
                    oneshot_node_set_filter_path(id, filters[j], true);
                }
            } break;
            case NODE_MIX:
                mix_node_set_amount(id, node.get("mix", Variant()));
                break;
            case NODE_BLEND2: {
                blend2_node_set_amount(id, node.get("blend", Variant()));
                const Array filters = node.get("filter", Variant());
                for (int j = 0; j < filters.size(); j++) {
                    blend2_node_set_filter_path(id, filters[j], true);
                }
            } break;
            case NODE_BLEND3:
                blend3_node_set_amount(id, node.get("blend", Variant()));
                break;
            case NODE_BLEND4:
                blend4_node_set_amount(id, node.get("blend", Variant()));
                break;
            case NODE_TIMESCALE:
                timescale_node_set_scale(id, node.get("scale", Variant()));
                break;
            case NODE_TRANSITION: {
                transition_node_set_xfade_time(id, node.get("xfade", Variant()));
                const Array transitions = node.get("transitions", Variant());
                // The inputs have to exist before their auto-advance flags can be set, and before
                // the connections below can name them.
                transition_node_set_input_count(id, transitions.size());
                for (int j = 0; j < transitions.size(); j++) {
                    const Dictionary d = transitions[j];
                    transition_node_set_input_auto_advance(id, j, d.get("auto_advance", Variant()));
                }
            } break;
            default:
                break;
        }
    }

    // Read after all nodes, since connect_nodes needs both ends to exist. Entries come in threes:
    // source, destination and input number.
    const Array connections = data.get("connections", Variant());
    ERR_FAIL_COND_V(connections.size() % 3, false);
    for (int i = 0; i < connections.size(); i += 3) {
        const StringName from = connections[i];
        const StringName to = connections[i + 1];
        const int to_input = connections[i + 2];
        (void)connect_nodes(from, to, to_input); // a refusal reports itself; reading goes on
    }

    set_active(data.get("active", Variant()));
    // Set after the nodes, so that _update_sources finds the names they carry. Outside the tree it
    // only stores the path, and the animations are fetched at the ready notification.
    set_master_player(data.get("master", Variant()));
    return true;
}

// Lists the keys without their values, which is enough because set_filter_path stores no disabled
// entries.
static Array filter_paths(const AnimationTreePlayer::FilterMap &p_filter) {
    Array paths;
    const NodePath *path = nullptr;
    while ((path = p_filter.next(path))) {
        (void)paths.push_back(*path);
    }
    return paths;
}

bool AnimationTreePlayer::_get(const StringName &p_name, Variant &r_ret) const {
    // Builds the form that _set reads, so a key added or renamed in one has to be changed in the
    // other too. Clocks, running shots and the current transition input are not stored.
    const String name = p_name;
    if (name == "base_path") {
        r_ret = base_path;
        return true;
    }
    if (name == "master_player") {
        r_ret = master_player;
        return true;
    }
    if (name == "playback/active") {
        r_ret = active;
        return true;
    }
    if (name != "data") {
        return false;
    }

    Dictionary data;
    Array nodes;
    for (const Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
        const NodeBase *nb = E->get();
        Dictionary node;
        node["id"] = String(E->key());
        node["position"] = nb->position;
        node["type"] = (nb->type >= 0 && nb->type < NODE_MAX) ? String(TYPE_NAMES[nb->type]) : String();
        switch (nb->type) {
            case NODE_ANIMATION: {
                const AnimationNode *an = static_cast<const AnimationNode *>(nb);
                // With a master player the name is enough, as the animation is fetched again after
                // loading. Without one the animation itself has to be stored, even if the node has
                // a name.
                if (!master_player.is_empty() && !an->from.empty()) {
                    node["from"] = an->from;
                } else {
                    node["animation"] = Variant(static_cast<const Object *>(an->animation.ptr()));
                }
                node["filter"] = filter_paths(an->filter);
            } break;
            case NODE_ONESHOT: {
                const OneShotNode *os = static_cast<const OneShotNode *>(nb);
                node["fade_in"] = os->fade_in;
                node["fade_out"] = os->fade_out;
                node["mix"] = os->mix;
                node["autorestart"] = os->autorestart;
                node["autorestart_delay"] = os->autorestart_delay;
                node["autorestart_random_delay"] = os->autorestart_random_delay;
                node["filter"] = filter_paths(os->filter);
            } break;
            case NODE_MIX:
                node["mix"] = static_cast<const MixNode *>(nb)->amount;
                break;
            case NODE_BLEND2: {
                const Blend2Node *bn = static_cast<const Blend2Node *>(nb);
                node["blend"] = bn->amount;
                node["filter"] = filter_paths(bn->filter);
            } break;
            case NODE_BLEND3:
                node["blend"] = static_cast<const Blend3Node *>(nb)->amount;
                break;
            case NODE_BLEND4:
                node["blend"] = static_cast<const Blend4Node *>(nb)->amount;
                break;
            case NODE_TIMESCALE:
                node["scale"] = static_cast<const TimeScaleNode *>(nb)->scale;
                break;
            case NODE_TRANSITION: {
                const TransitionNode *tn = static_cast<const TransitionNode *>(nb);
                node["xfade"] = tn->xfade;
                Array transitions;
                for (int i = 0; i < tn->input_data.size(); i++) {
                    Dictionary d;
                    d["auto_advance"] = tn->input_data[i].auto_advance;
                    (void)transitions.push_back(d);
                }
                node["transitions"] = transitions;
            } break;
            default:
                break;
        }
        (void)nodes.push_back(node);
    }
    data["nodes"] = nodes;

    // Three flat entries per filled input: a source "walk" in input 1 of "mix" gives "walk",
    // "mix", 1. Empty inputs are left out, so an incomplete graph is read back just as incomplete.
    Array connections;
    for (const Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
        const NodeBase *nb = E->get();
        for (int i = 0; i < nb->inputs.size(); i++) {
            if (nb->inputs[i] == StringName()) {
                continue;
            }
            (void)connections.push_back(String(nb->inputs[i]));
            (void)connections.push_back(String(E->key()));
            (void)connections.push_back(i);
        }
    }
    data["connections"] = connections;
    data["active"] = active;
    data["master"] = master_player;
    r_ret = data;
    return true;
}

void AnimationTreePlayer::_get_property_list(List<PropertyInfo> *p_list) const {
    // Saved with the scene but not shown in the inspector, as the graph is kept in one large
    // dictionary.
    p_list->push_back(PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
}

// -- Bindings ------------------------------------------------------------------------------------------

void AnimationTreePlayer::_bind_methods() {
    // These strings are the names scripts call, so changing one breaks the scripts that use it
    // even if the C++ method keeps its name.
    ClassDB::bind_method("add_node", &AnimationTreePlayer::add_node);
    ClassDB::bind_method("node_exists", &AnimationTreePlayer::node_exists);
    ClassDB::bind_method("node_rename", &AnimationTreePlayer::node_rename);
    ClassDB::bind_method("node_get_type", &AnimationTreePlayer::node_get_type);
    ClassDB::bind_method("node_get_input_count", &AnimationTreePlayer::node_get_input_count);
    ClassDB::bind_method("node_get_input_source", &AnimationTreePlayer::node_get_input_source);
    ClassDB::bind_method("animation_node_set_animation", &AnimationTreePlayer::animation_node_set_animation);
    ClassDB::bind_method("animation_node_get_animation", &AnimationTreePlayer::animation_node_get_animation);
    ClassDB::bind_method("animation_node_set_master_animation",
                         &AnimationTreePlayer::animation_node_set_master_animation);
    ClassDB::bind_method("animation_node_get_master_animation",
                         &AnimationTreePlayer::animation_node_get_master_animation);
    ClassDB::bind_method("animation_node_get_position", &AnimationTreePlayer::animation_node_get_position);
    ClassDB::bind_method("animation_node_set_filter_path", &AnimationTreePlayer::animation_node_set_filter_path);
    ClassDB::bind_method("oneshot_node_set_fadein_time", &AnimationTreePlayer::oneshot_node_set_fadein_time);
    ClassDB::bind_method("oneshot_node_get_fadein_time", &AnimationTreePlayer::oneshot_node_get_fadein_time);
    ClassDB::bind_method("oneshot_node_set_fadeout_time", &AnimationTreePlayer::oneshot_node_set_fadeout_time);
    ClassDB::bind_method("oneshot_node_get_fadeout_time", &AnimationTreePlayer::oneshot_node_get_fadeout_time);
    ClassDB::bind_method("oneshot_node_set_autorestart", &AnimationTreePlayer::oneshot_node_set_autorestart);
    ClassDB::bind_method("oneshot_node_set_autorestart_delay",
                         &AnimationTreePlayer::oneshot_node_set_autorestart_delay);
    ClassDB::bind_method("oneshot_node_set_autorestart_random_delay",
                         &AnimationTreePlayer::oneshot_node_set_autorestart_random_delay);
    ClassDB::bind_method("oneshot_node_has_autorestart", &AnimationTreePlayer::oneshot_node_has_autorestart);
    ClassDB::bind_method("oneshot_node_get_autorestart_delay",
                         &AnimationTreePlayer::oneshot_node_get_autorestart_delay);
    ClassDB::bind_method("oneshot_node_get_autorestart_random_delay",
                         &AnimationTreePlayer::oneshot_node_get_autorestart_random_delay);
    ClassDB::bind_method("oneshot_node_start", &AnimationTreePlayer::oneshot_node_start);
    ClassDB::bind_method("oneshot_node_stop", &AnimationTreePlayer::oneshot_node_stop);
    ClassDB::bind_method("oneshot_node_is_active", &AnimationTreePlayer::oneshot_node_is_active);
    ClassDB::bind_method("oneshot_node_set_filter_path", &AnimationTreePlayer::oneshot_node_set_filter_path);
    ClassDB::bind_method("mix_node_set_amount", &AnimationTreePlayer::mix_node_set_amount);
    ClassDB::bind_method("mix_node_get_amount", &AnimationTreePlayer::mix_node_get_amount);
    ClassDB::bind_method("blend2_node_set_amount", &AnimationTreePlayer::blend2_node_set_amount);
    ClassDB::bind_method("blend2_node_get_amount", &AnimationTreePlayer::blend2_node_get_amount);
    ClassDB::bind_method("blend2_node_set_filter_path", &AnimationTreePlayer::blend2_node_set_filter_path);
    ClassDB::bind_method("blend3_node_set_amount", &AnimationTreePlayer::blend3_node_set_amount);
    ClassDB::bind_method("blend3_node_get_amount", &AnimationTreePlayer::blend3_node_get_amount);
    ClassDB::bind_method("blend4_node_set_amount", &AnimationTreePlayer::blend4_node_set_amount);
    ClassDB::bind_method("blend4_node_get_amount", &AnimationTreePlayer::blend4_node_get_amount);
    ClassDB::bind_method("timescale_node_set_scale", &AnimationTreePlayer::timescale_node_set_scale);
    ClassDB::bind_method("timescale_node_get_scale", &AnimationTreePlayer::timescale_node_get_scale);
    ClassDB::bind_method("timeseek_node_seek", &AnimationTreePlayer::timeseek_node_seek);
    ClassDB::bind_method("transition_node_set_input_count", &AnimationTreePlayer::transition_node_set_input_count);
    ClassDB::bind_method("transition_node_get_input_count", &AnimationTreePlayer::transition_node_get_input_count);
    ClassDB::bind_method("transition_node_delete_input", &AnimationTreePlayer::transition_node_delete_input);
    ClassDB::bind_method("transition_node_set_input_auto_advance",
                         &AnimationTreePlayer::transition_node_set_input_auto_advance);
    ClassDB::bind_method("transition_node_has_input_auto_advance",
                         &AnimationTreePlayer::transition_node_has_input_auto_advance);
    ClassDB::bind_method("transition_node_set_xfade_time", &AnimationTreePlayer::transition_node_set_xfade_time);
    ClassDB::bind_method("transition_node_get_xfade_time", &AnimationTreePlayer::transition_node_get_xfade_time);
    ClassDB::bind_method("transition_node_set_current", &AnimationTreePlayer::transition_node_set_current);
    ClassDB::bind_method("transition_node_get_current", &AnimationTreePlayer::transition_node_get_current);
    ClassDB::bind_method("node_set_position", &AnimationTreePlayer::node_set_position);
    ClassDB::bind_method("node_get_position", &AnimationTreePlayer::node_get_position);
    ClassDB::bind_method("remove_node", &AnimationTreePlayer::remove_node);
    ClassDB::bind_method("connect_nodes", &AnimationTreePlayer::connect_nodes);
    ClassDB::bind_method("are_nodes_connected", &AnimationTreePlayer::are_nodes_connected);
    ClassDB::bind_method("disconnect_nodes", &AnimationTreePlayer::disconnect_nodes);
    ClassDB::bind_method("set_active", &AnimationTreePlayer::set_active);
    ClassDB::bind_method("is_active", &AnimationTreePlayer::is_active);
    ClassDB::bind_method("set_base_path", &AnimationTreePlayer::set_base_path);
    ClassDB::bind_method("get_base_path", &AnimationTreePlayer::get_base_path);
    ClassDB::bind_method("set_master_player", &AnimationTreePlayer::set_master_player);
    ClassDB::bind_method("get_master_player", &AnimationTreePlayer::get_master_player);
    ClassDB::bind_method("get_node_list", &AnimationTreePlayer::get_node_list);
    ClassDB::bind_method("set_animation_process_mode", &AnimationTreePlayer::set_animation_process_mode);
    ClassDB::bind_method("get_animation_process_mode", &AnimationTreePlayer::get_animation_process_mode);
    ClassDB::bind_method("advance", &AnimationTreePlayer::advance);
    ClassDB::bind_method("reset", &AnimationTreePlayer::reset);
    ClassDB::bind_method("recompute_caches", &AnimationTreePlayer::recompute_caches);

    const StringName cls = "AnimationTreePlayer";
    ClassDB::add_property_group(cls, "Playback", "playback_");
    // The editor numbers these labels from 0, so their order has to match the values of the enum.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "playback_process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
                          "set_animation_process_mode", "get_animation_process_mode");
    // The hint limits the editor's node picker to the given type; _update_sources still checks the
    // type itself, since a script can set any path.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::NODE_PATH, "master_player", PROPERTY_HINT_NODE_PATH_VALID_TYPES,
                                       "AnimationPlayer"),
                          "set_master_player", "get_master_player");
    ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "base_path"), "set_base_path", "get_base_path");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "active"), "set_active", "is_active");

    const StringName node_type = "NodeType";
    // NODE_MAX is left out: it is the number of types and not a type that add_node accepts.
    ClassDB::bind_integer_constant(cls, node_type, "NODE_OUTPUT", NODE_OUTPUT);
    ClassDB::bind_integer_constant(cls, node_type, "NODE_ANIMATION", NODE_ANIMATION);
    ClassDB::bind_integer_constant(cls, node_type, "NODE_ONESHOT", NODE_ONESHOT);
    ClassDB::bind_integer_constant(cls, node_type, "NODE_MIX", NODE_MIX);
    ClassDB::bind_integer_constant(cls, node_type, "NODE_BLEND2", NODE_BLEND2);
    ClassDB::bind_integer_constant(cls, node_type, "NODE_BLEND3", NODE_BLEND3);
    ClassDB::bind_integer_constant(cls, node_type, "NODE_BLEND4", NODE_BLEND4);
    ClassDB::bind_integer_constant(cls, node_type, "NODE_TIMESCALE", NODE_TIMESCALE);
    ClassDB::bind_integer_constant(cls, node_type, "NODE_TIMESEEK", NODE_TIMESEEK);
    ClassDB::bind_integer_constant(cls, node_type, "NODE_TRANSITION", NODE_TRANSITION);
    const StringName process_mode = "AnimationProcessMode";
    ClassDB::bind_integer_constant(cls, process_mode, "ANIMATION_PROCESS_PHYSICS", ANIMATION_PROCESS_PHYSICS);
    ClassDB::bind_integer_constant(cls, process_mode, "ANIMATION_PROCESS_IDLE", ANIMATION_PROCESS_IDLE);
}
