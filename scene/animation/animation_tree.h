#ifndef VEXEL_ANIMATION_TREE_H
#define VEXEL_ANIMATION_TREE_H

// The animation tree: a node (AnimationTree) that evaluates a graph of animation nodes
// (AnimationNode resources) once per process step and writes the blended result into the scene.
//
// One step: the tree prepares its evaluation record (AnimationNode::State) and has its root node
// processed; every node has its children processed through the blending operations, which pass a
// per-track weight vector down, and the leaves record animation samples into the record. The tree
// then blends the samples track by track into its track caches (one per track path of its
// player's animations) and writes transforms, bone poses and property values, calls methods, and
// drives audio players and nested animation players.
//
// Node parameters live in the tree, not in the node resources: a parameter P of a node whose base
// path is B is the tree property B + P ("parameters/" for the root, then the parent's base path +
// the child's name + "/"), so one graph can drive several trees.
//
// Index:
//   AnimationNode       the graph node base: parameters, inputs, filter, blending, script hooks
//   AnimationRootNode   the base of nodes that can stand alone (no inputs)
//   AnimationTree       the node: parameter registry, activation, track caches, processing
//
// Main thread only.

#include "core/io/resource.h"
#include "core/math/transform.h"
#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/local_vector.h"
#include "core/templates/set.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

class AnimationNodeBlendTree;
class AnimationPlayer;
class AnimationTree;
class Skeleton;
class Spatial;

class AnimationNode : public Resource {
    VXCLASS(AnimationNode, Resource);

public:
    // Scripts may pass any int: the fixed underlying type keeps other values well defined (they
    // filter nothing, see _blend_node).
    enum FilterAction : int {
        FILTER_IGNORE = 0, // the filter is not applied
        FILTER_PASS = 1,   // only tracks in the filter receive weight
        FILTER_STOP = 2,   // tracks in the filter keep weight 1.0, the others receive the blend
        FILTER_BLEND = 3,  // tracks in the filter receive the blend, the others keep theirs
    };

    struct Input {
        String name; // never holds "." or "/"
    };

    // One animation sample recorded by a leaf in the current pass.
    struct AnimationState {
        Ref<Animation> animation;
        float time = 0;  // position in the animation, seconds
        float delta = 0; // time advanced since the previous pass
        // The recording node's weights at the time of recording. A shared copy, not a pointer into
        // the node: a node the graph reaches twice overwrites its weights, and a node a script
        // frees takes them with it, while the sample still has to be applied.
        Vector<float> track_blends;
        float blend = 0; // extra factor for the whole sample
        bool seeked = false; // time was set by a jump, not by playing
    };

    // The evaluation record of one tree step; one per tree, lent to each node while it processes.
    struct State {
        int track_count = 0;
        HashMap<NodePath, int> track_map; // track path -> track index (0 .. track_count - 1)
        List<AnimationState> animation_states; // this pass's samples, in recording order
        bool valid = false;                     // cleared by make_invalid
        AnimationPlayer *player = nullptr;
        AnimationTree *tree = nullptr;
        String invalid_reasons; // one line per make_invalid, each "• " + reason
        uint64_t last_pass = 0; // copied into the input activity records
        int depth = 0;          // nodes processing now, one inside the other
        int processed = 0;      // node processes in this step, up to MAX_PROCESSES_PER_STEP
    };

    struct ChildNode {
        StringName name;
        Ref<AnimationNode> node; // may be null
    };

    // The weight threshold: a weight counts only when, widened to double, it is strictly above it.
    static constexpr double WEIGHT_THRESHOLD = 0.00001;
    // How deep graphs may nest, in processing and in the walks over children.
    static constexpr int MAX_GRAPH_DEPTH = 1024;
    // How many node processes one tree step may run. A node may process a child several times in
    // a step (a state machine restarting a state, a node feeding two inputs), so work can double at
    // every level of a nested graph: a shallow file could otherwise stall the step for good.
    static constexpr int MAX_PROCESSES_PER_STEP = 1 << 20;

private:
    Vector<Input> inputs;
    friend class AnimationTree;

protected:
    // -- Processing context, for the node kinds --

    // Per-track weights of the current evaluation, indexed by State::track_map. Written by the
    // parent before this node is processed; keeps its allocation between passes.
    Vector<float> blends;
    State *state = nullptr;              // borrowed; set only while this node's process runs
    StringName base_path;                // likewise; empty otherwise
    Vector<StringName> connections;      // the blend tree's connection list of this node, while processing
    const AnimationNode *parent = nullptr; // the node processing this one (null for the root), while processing

private:
    HashMap<NodePath, bool> filter; // membership is what counts; every value is true
    bool filter_enabled = false;

    void _set_filters(const Array &p_filters);
    Array _get_filters() const;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

    // Calls the script's method p_method when the node carries a script that defines it; true then.
    bool _script_call(const StringName &p_method, Variant &r_result, const Variant &p_arg1 = Variant(),
                      const Variant &p_arg2 = Variant()) const;

public:
    // -- Virtual operations (the base behaviour is the script's callback, else the default) --
    virtual void get_parameter_list(List<PropertyInfo> *r_list) const;
    virtual Variant get_parameter_default_value(const StringName &p_parameter) const;
    virtual void get_child_nodes(List<ChildNode> *r_child_nodes);
    // Processes the node for this pass: p_time is the step's delta, or the target time with p_seek.
    // The result is handed back unchanged to whoever had the node processed (time left, for leaves).
    virtual float process(float p_time, bool p_seek);
    virtual String get_caption() const;
    virtual bool has_filter() const { return false; }
    virtual Ref<AnimationNode> get_child_by_name(const StringName &p_name);

    // -- Parameters: only while this node is being processed (else reported, nil) --
    void set_parameter(const StringName &p_name, const Variant &p_value);
    Variant get_parameter(const StringName &p_name) const;

    // -- Inputs --
    int get_input_count() const { return inputs.size(); }
    String get_input_name(int p_input) const;
    void add_input(const String &p_name);
    void set_input_name(int p_input, const String &p_name);
    void remove_input(int p_index);

    // -- Filter --
    void set_filter_path(const NodePath &p_path, bool p_enable);
    bool is_path_filtered(const NodePath &p_path) const;
    void set_filter_enabled(bool p_enable) { filter_enabled = p_enable; }
    bool is_filter_enabled() const { return filter_enabled; }

    // -- Blending: only while this node is being processed (its state set) --

    // Has p_node processed with weights derived from this node's (scaled by p_blend, filtered by
    // p_filter when this node filters). Without p_new_parent the child belongs to this node's
    // parent (a sibling inside a blend tree). r_max (may be null) receives the child's largest
    // weight. Returns the child's process result, or 0 when it was skipped or refused.
    float _blend_node(const StringName &p_subpath, const Vector<StringName> &p_connections,
                      AnimationNode *p_new_parent, Ref<AnimationNode> p_node, float p_time, bool p_seek,
                      float p_blend, FilterAction p_filter = FILTER_IGNORE, bool p_optimize = true,
                      float *r_max = nullptr);
    // A child of this node, with its parameters under this node's base path + p_subpath + "/".
    float blend_node(const StringName &p_subpath, Ref<AnimationNode> p_node, float p_time, bool p_seek,
                     float p_blend, FilterAction p_filter = FILTER_IGNORE, bool p_optimize = true);
    // Whatever the parent blend tree connects to input p_input of this node.
    float blend_input(int p_input, float p_time, bool p_seek, float p_blend, FilterAction p_filter = FILTER_IGNORE,
                      bool p_optimize = true);
    // Records a sample of the player's animation p_animation with this node's weights.
    void blend_animation(const StringName &p_animation, float p_time, float p_delta, bool p_seeked, float p_blend);
    // Marks the whole pass invalid (nothing is applied) with a reason line.
    void make_invalid(const String &p_reason);
    // Sets the processing context, runs process, clears the context. A node asked to process while
    // it is already processing (the graph contains itself) is refused.
    float _pre_process(const StringName &p_base_path, const AnimationNode *p_parent, State *p_state, float p_time,
                       bool p_seek, const Vector<StringName> &p_connections);

    // The current weights (for the tree and for tests).
    const Vector<float> &get_blends() const { return blends; }
    // Whether this node's process is running now.
    bool is_processing() const { return state != nullptr; }
    // Whether p_node is this node or one of its children at any depth (through get_child_nodes). A
    // graph nested deeper than MAX_GRAPH_DEPTH answers true: it could not be processed anyway. A
    // container refuses a node that holds the container, whose signals would otherwise be
    // forwarded in a circle without end.
    bool holds_node(const AnimationNode *p_node);

    AnimationNode() {}
};

VARIANT_ENUM_CAST(AnimationNode::FilterAction);

class AnimationRootNode : public AnimationNode {
    VXCLASS(AnimationRootNode, AnimationNode);

public:
    AnimationRootNode() {}
};

class AnimationTree : public Node {
    VXCLASS(AnimationTree, Node);

public:
    enum AnimationProcessMode : int {
        ANIMATION_PROCESS_PHYSICS = 0,
        ANIMATION_PROCESS_IDLE = 1,
        ANIMATION_PROCESS_MANUAL = 2, // only advance processes
    };

    // One input of one node: when it was last processed and its largest weight then.
    struct Activity {
        uint64_t last_pass = 0;
        float activity = 0;
    };

    // -- Track caches: one per distinct track path of the player's animations --
    struct TrackCache {
        bool root_motion = false;  // this is the root-motion track in the current step
        uint64_t setup_pass = 0;   // the tree's setup_pass of the last build that met this path
        uint64_t process_pass = 0; // the tree's process_pass in which the accumulator last restarted
        Animation::TrackType type = Animation::TYPE_ANIMATION;
        Object *object = nullptr; // the target; not owned. Valid only while object_id resolves.
        ObjectID object_id = 0;

        virtual ~TrackCache() {}
    };

    struct TrackCacheTransform : public TrackCache {
        Spatial *spatial = nullptr;
        Skeleton *skeleton = nullptr; // set when the path names one sub-name on a skeleton
        int bone_idx = -1;            // -1: no bone (nothing is posed for a skeleton)
        Vector3 loc;
        Quat rot;
        float rot_blend_accum = 0;
        Vector3 scale;

        TrackCacheTransform() { type = Animation::TYPE_TRANSFORM; }
    };

    struct TrackCacheValue : public TrackCache {
        Variant value;
        Vector<StringName> subpath; // the property path inside the target (set_indexed)

        TrackCacheValue() { type = Animation::TYPE_VALUE; }
    };

    struct TrackCacheMethod : public TrackCache {
        TrackCacheMethod() { type = Animation::TYPE_METHOD; }
    };

    struct TrackCacheBezier : public TrackCache {
        float value = 0;
        Vector<StringName> subpath;

        TrackCacheBezier() { type = Animation::TYPE_BEZIER; }
    };

    struct TrackCacheAudio : public TrackCache {
        bool playing = false;
        float start = 0; // the track time at which the current stream started
        float len = 0;   // seconds after which the stream is stopped; 0 = to its end

        TrackCacheAudio() { type = Animation::TYPE_AUDIO; }
    };

    struct TrackCacheAnimation : public TrackCache {
        bool playing = false;

        TrackCacheAnimation() { type = Animation::TYPE_ANIMATION; }
    };

private:
    friend class AnimationNode;

    HashMap<NodePath, TrackCache *> track_cache; // owned records
    Set<TrackCache *> playing_caches;            // records whose target this tree started
    Ref<AnimationNode> tree_root;
    AnimationProcessMode process_mode = ANIMATION_PROCESS_IDLE;
    bool active = false;
    NodePath anim_player;
    AnimationNode::State state;
    bool cache_valid = false;
    uint64_t setup_pass = 1;
    uint64_t process_pass = 1;
    // Bumped whenever the records are deleted: a step that calls out (setters, methods, players)
    // compares it afterwards and stops rather than touch a deleted record.
    uint64_t cache_generation = 0;
    bool started = true;     // the next step first seeks the graph to 0
    bool processing = false; // inside _process_graph: a nested step is refused
    NodePath root_motion_track;
    Transform root_motion_transform;

    bool properties_dirty = true;
    List<PropertyInfo> properties;
    HashMap<StringName, HashMap<StringName, StringName>> property_parent_map; // base path -> (name -> full name)
    HashMap<StringName, Variant> property_map;                                 // full name -> value
    HashMap<StringName, Vector<Activity>> input_activity_map;                 // base path -> one per input

    ObjectID last_player_id = 0; // the player whose "caches_cleared" reaches this tree; 0 = none

    void _update_properties_for_node(const StringName &p_base_path, Ref<AnimationNode> p_node,
                                     LocalVector<const AnimationNode *> &r_path);
    void _tree_changed();
    void _update_properties();
    void _node_removed(Node *p_node);
    void _clear_caches();
    bool _update_caches(AnimationPlayer *p_player);
    void _process_graph(float p_delta);
    // The evaluation, blending and writing of one step, once player and caches are in place.
    void _process_step(AnimationPlayer *p_player, float p_delta);
    void _keep_unplayed_start_samples(const List<AnimationNode::AnimationState> &p_start_samples);
    void _blend_root_motion(TrackCacheTransform *p_track, const Ref<Animation> &p_animation, int p_index,
                            float p_time, float p_delta, float p_blend);
    // Audio and sub-animation tracks act at once. False when a call out cleared the caches: the
    // step must stop without touching any record.
    bool _blend_audio(TrackCacheAudio *p_track, Object *p_target, const Ref<Animation> &p_animation, int p_index,
                      float p_time, float p_delta, bool p_seeked, float p_blend, uint64_t p_generation);
    bool _blend_sub_animation(TrackCacheAnimation *p_track, Object *p_target, const Ref<Animation> &p_animation,
                              int p_index, float p_time, float p_delta, bool p_seeked, uint64_t p_generation);
    // Deletes one record, dropping it from the playing set.
    void _erase_cache(const NodePath &p_path);
    // Whether a step may go on after a call out: the tree still exists (checked by id first) and its
    // records were not cleared meanwhile.
    static bool _step_goes_on(const AnimationTree *p_tree, ObjectID p_tree_id, uint64_t p_generation);
    // The live target of a record, or null when it was freed.
    static Object *_cache_target(const TrackCache *p_cache);

protected:
    static void _bind_methods();
    void _notification(int p_what);
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    void set_tree_root(const Ref<AnimationNode> &p_root);
    Ref<AnimationNode> get_tree_root() const { return tree_root; }
    void set_active(bool p_active);
    bool is_active() const { return active; }
    void set_process_mode(AnimationProcessMode p_mode);
    AnimationProcessMode get_process_mode() const { return process_mode; }
    void set_animation_player(const NodePath &p_player) { anim_player = p_player; }
    NodePath get_animation_player() const { return anim_player; }
    void set_root_motion_track(const NodePath &p_track) { root_motion_track = p_track; }
    NodePath get_root_motion_track() const { return root_motion_track; }
    Transform get_root_motion_transform() const { return root_motion_transform; }

    String get_configuration_warning() const override;

    void rename_parameter(const String &p_base, const String &p_new_base);
    // Runs one processing step now, whatever the mode and whether or not the tree is active.
    void advance(float p_time);

    // -- Inspection (tests, tools) --
    const AnimationNode::State &get_state() const { return state; }
    bool is_cache_valid() const { return cache_valid; }
    // The record of a track path, or null; valid until the next step or cache change.
    const TrackCache *get_track_cache(const NodePath &p_path) const;
    int get_track_cache_count() const { return track_cache.size(); }
    // The activity records of a node's inputs (empty when the registry has none for the path).
    Vector<Activity> get_input_activity(const StringName &p_base_path) const;

    AnimationTree();
    ~AnimationTree();
};

VARIANT_ENUM_CAST(AnimationTree::AnimationProcessMode);

#endif // VEXEL_ANIMATION_TREE_H
