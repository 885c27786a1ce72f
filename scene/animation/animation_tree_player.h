#ifndef VEXEL_ANIMATION_TREE_PLAYER_H
#define VEXEL_ANIMATION_TREE_PLAYER_H

// AnimationTreePlayer: the older blending node. It keeps a graph of typed nodes (output,
// animation, one-shot, mix, blend2/3/4, time scale, time seek, transition) by name; the output
// node "out" always exists. Each frame (idle or physics, while active) or on `advance`, the graph
// is evaluated from "out": every node passes a time step, a seek flag and per-track weights to its
// inputs, and every animation node reached samples its animation into track caches, which are then
// written into node transforms, bone poses and properties.
//
// Sections of the .cpp: records and graph editing; per-node settings; evaluation and the frame
// step; track caches and sources; notifications; stored form; bindings.
//
// Safety: the frame step never touches an object it has not looked up again by id since the last
// call that could run script code (property reads and writes, method keys, resource lookups).
// Method keys are collected during the walk and called after it; a node removed while a step runs
// is detached at once but kept alive until the step ends; the player freed by a call ends the step.
// A step started from inside a step is refused. Main thread only.

#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

class AnimationTreePlayer : public Node {
    VXCLASS(AnimationTreePlayer, Node);

public:
    enum AnimationProcessMode : int {
        ANIMATION_PROCESS_PHYSICS = 0,
        ANIMATION_PROCESS_IDLE = 1,
    };

    enum NodeType : int {
        NODE_OUTPUT = 0,
        NODE_ANIMATION = 1,
        NODE_ONESHOT = 2,
        NODE_MIX = 3,
        NODE_BLEND2 = 4,
        NODE_BLEND3 = 5,
        NODE_BLEND4 = 6,
        NODE_TIMESCALE = 7,
        NODE_TIMESEEK = 8,
        NODE_TRANSITION = 9,
        NODE_MAX = 10, // not bound: bounds add_node's type
    };

    // Result of the validity check run from the output.
    enum ConnectError : int {
        CONNECT_OK = 0,
        CONNECT_INCOMPLETE = 1, // an input reachable from "out" is empty or names no node
        CONNECT_CYCLE = 2,      // a node is reached twice from "out"
    };

    // Graphs come from files and scripts: the validity check refuses one deeper than this, so the
    // evaluation's recursion stays bounded.
    static constexpr int MAX_GRAPH_DEPTH = 1024;

    typedef HashMap<NodePath, float> WeightMap;
    typedef HashMap<NodePath, bool> FilterMap; // only true entries are kept

    struct CachedTrack {
        ObjectID target_id = 0;  // instance id of the reached node (the key's first field)
        ObjectID object_id = 0;  // what is written: the resource reached through sub-names, else the node
        ObjectID node_id = 0;    // the node the path reaches
        bool is_spatial = false; // the node was a Spatial at the rebuild
        bool is_skeleton = false;
        int bone = -1; // bone index when the node is a Skeleton and the first sub-name a bone
        Vector<StringName> property_path; // left-over sub-names; empty for transforms and bones
        Vector3 location;
        Quat rotation;
        Vector3 scale_offset; // accumulated (scale - 1); 1 is added back when written
        Variant value;
    };

    struct CacheKey {
        ObjectID target_id = 0; // full width: two nodes never share a key
        StringName subnames;
        int bone = -1;
        bool operator<(const CacheKey &p_right) const {
            if (target_id != p_right.target_id) {
                return target_id < p_right.target_id;
            }
            if (bone != p_right.bone) {
                return bone < p_right.bone;
            }
            return subnames < p_right.subnames;
        }
    };

    struct NodeBase {
        bool cycle_mark = false;
        NodeType type = NODE_OUTPUT;
        Point2 position;
        Vector<StringName> inputs; // per input, the source node's name; empty = unconnected
        virtual ~NodeBase() {}
    };

    struct NodeOut : public NodeBase {
        NodeOut();
    };

    struct AnimationNode : public NodeBase {
        struct TrackLink {
            int local_track = -1;         // index in `animation`
            CachedTrack *track = nullptr; // entry of cached_tracks; valid until it is cleared
            float weight = 0;
        };
        Ref<Animation> animation;
        String from; // name of the master player's animation; empty = none
        FilterMap filter;
        float time = 0;
        float step = 0;
        bool skip = false; // no track weight above the threshold this frame
        AnimationNode *next_active = nullptr;
        List<TrackLink> track_refs;
        AnimationNode();
    };

    struct OneShotNode : public NodeBase {
        bool active = false;
        bool start_requested = false;
        float fade_in = 0;
        float fade_out = 0;
        bool autorestart = false; // stored only: a one-shot runs once per start
        float autorestart_delay = 1;
        float autorestart_random_delay = 0;
        bool mix = false;
        float time = 0;
        float remaining = 0;
        FilterMap filter;
        OneShotNode();
    };

    struct MixNode : public NodeBase {
        float amount = 0;
        MixNode();
    };

    struct Blend2Node : public NodeBase {
        float amount = 0;
        FilterMap filter;
        Blend2Node();
    };

    struct Blend3Node : public NodeBase {
        float amount = 0;
        Blend3Node();
    };

    struct Blend4Node : public NodeBase {
        Vector2 amount;
        Blend4Node();
    };

    struct TimeScaleNode : public NodeBase {
        float scale = 1;
        TimeScaleNode();
    };

    struct TimeSeekNode : public NodeBase {
        float seek_position = -1; // negative: no pending seek
        TimeSeekNode();
    };

    struct TransitionNode : public NodeBase {
        struct InputData {
            bool auto_advance = false;
        };
        Vector<InputData> input_data; // one entry per input, always
        float xfade = 0;
        int current = 0;
        int previous = -1; // the input fading out; -1 for none
        float previous_time = 0;
        float xfade_remaining = 0;
        bool switched = false;
        float time = 0;
        // Switches to p_current (refused when outside the inputs; a no-op when already current).
        void set_current(int p_current);
        // Resizing and removal keep current and previous inside the inputs: current is clamped to
        // the last input, a previous input that is gone ends the cross-fade.
        void clamp_indices();
        TransitionNode();
    };

private:
    Map<StringName, NodeBase *> node_map; // owns the records
    StringName out_name = "out";
    NodeOut *out_node = nullptr;
    ConnectError graph_error = CONNECT_INCOMPLETE;
    bool caches_dirty = true;
    bool reset_requested = true;
    bool active = false;
    bool processing = false;
    AnimationProcessMode animation_process_mode = ANIMATION_PROCESS_IDLE;
    NodePath base_path = NodePath("..");
    NodePath master_player;
    AnimationNode *active_list = nullptr; // animation nodes reached by the current step
    Map<CacheKey, CachedTrack> cached_tracks;

    bool frame_running = false;   // a frame step is under way
    Vector<NodeBase *> retired;   // removed while a step ran; deleted when it ends

    struct PendingCall {
        ObjectID target = 0;
        StringName method;
        Vector<Variant> args; // at most 5
    };

    ConnectError _cycle_test(const StringName &p_at_node, int p_depth = 0);
    void _revalidate();
    void _set_process(bool p_process, bool p_force = false);
    float _process_node(const StringName &p_node, AnimationNode **r_prev_anim, float p_time, bool p_seek = false,
                        float p_fallback_weight = 1.0, WeightMap *p_weights = nullptr);
    static void _scale_track_weights(float &r_fallback, WeightMap &r_weights, float p_coeff,
                                     const FilterMap *p_filter, float p_filtered_coeff);
    // Resource lookups may run script code: the caller checks the player by id afterwards.
    void _recompute_caches(const StringName &p_node);
    void _collect_animation_nodes(const StringName &p_node, Vector<AnimationNode *> &r_nodes) const;
    CachedTrack *_find_track(const NodePath &p_path);
    void _update_sources();
    // The steps of one frame; each returns false when the player was freed during it.
    bool _run_frame(float p_delta);
    bool _reset_tracks(ObjectID p_self);
    void _blend_tracks(List<PendingCall> &r_calls);
    bool _make_calls(const List<PendingCall> &p_calls, ObjectID p_self);
    bool _write_tracks(ObjectID p_self);
    void _end_frame();
    void _process_and_apply(float p_delta);

    NodeBase *_make_record(NodeType p_type) const;

protected:
    void _notification(int p_what);
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

public:
    // Graph structure.
    void add_node(NodeType p_type, const StringName &p_node);
    bool node_exists(const StringName &p_node) const;
    Error node_rename(const StringName &p_node, const StringName &p_new_name);
    NodeType node_get_type(const StringName &p_node) const;
    int node_get_input_count(const StringName &p_node) const;
    StringName node_get_input_source(const StringName &p_node, int p_input) const;
    void node_set_position(const StringName &p_node, const Vector2 &p_pos);
    Vector2 node_get_position(const StringName &p_node) const;
    void remove_node(const StringName &p_node);
    Error connect_nodes(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input);
    bool are_nodes_connected(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input) const;
    void disconnect_nodes(const StringName &p_node, int p_input);
    PoolStringArray get_node_list();

    // Animation nodes.
    void animation_node_set_animation(const StringName &p_node, const Ref<Animation> &p_animation);
    Ref<Animation> animation_node_get_animation(const StringName &p_node) const;
    void animation_node_set_master_animation(const StringName &p_node, const String &p_master_animation);
    String animation_node_get_master_animation(const StringName &p_node) const;
    float animation_node_get_position(const StringName &p_node) const;
    void animation_node_set_filter_path(const StringName &p_node, const NodePath &p_track_path, bool p_filter);

    // One-shot nodes.
    void oneshot_node_set_fadein_time(const StringName &p_node, float p_time);
    float oneshot_node_get_fadein_time(const StringName &p_node) const;
    void oneshot_node_set_fadeout_time(const StringName &p_node, float p_time);
    float oneshot_node_get_fadeout_time(const StringName &p_node) const;
    void oneshot_node_set_autorestart(const StringName &p_node, bool p_active);
    void oneshot_node_set_autorestart_delay(const StringName &p_node, float p_time);
    void oneshot_node_set_autorestart_random_delay(const StringName &p_node, float p_time);
    bool oneshot_node_has_autorestart(const StringName &p_node) const;
    float oneshot_node_get_autorestart_delay(const StringName &p_node) const;
    float oneshot_node_get_autorestart_random_delay(const StringName &p_node) const;
    void oneshot_node_set_mix_mode(const StringName &p_node, bool p_mix); // used by the stored form
    void oneshot_node_start(const StringName &p_node);
    void oneshot_node_stop(const StringName &p_node);
    bool oneshot_node_is_active(const StringName &p_node) const;
    void oneshot_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable);

    // Mix and blend nodes; amounts are stored as given (no clamp).
    void mix_node_set_amount(const StringName &p_node, float p_amount);
    float mix_node_get_amount(const StringName &p_node) const;
    void blend2_node_set_amount(const StringName &p_node, float p_amount);
    float blend2_node_get_amount(const StringName &p_node) const;
    void blend2_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable);
    void blend3_node_set_amount(const StringName &p_node, float p_amount);
    float blend3_node_get_amount(const StringName &p_node) const;
    void blend4_node_set_amount(const StringName &p_node, const Vector2 &p_amount);
    Vector2 blend4_node_get_amount(const StringName &p_node) const;

    // Time nodes.
    void timescale_node_set_scale(const StringName &p_node, float p_scale);
    float timescale_node_get_scale(const StringName &p_node) const;
    void timeseek_node_seek(const StringName &p_node, float p_time); // negative: no pending seek

    // Transition nodes.
    void transition_node_set_input_count(const StringName &p_node, int p_inputs);
    int transition_node_get_input_count(const StringName &p_node) const;
    void transition_node_delete_input(const StringName &p_node, int p_input);
    void transition_node_set_input_auto_advance(const StringName &p_node, int p_input, bool p_auto_advance);
    bool transition_node_has_input_auto_advance(const StringName &p_node, int p_input) const;
    void transition_node_set_xfade_time(const StringName &p_node, float p_time);
    float transition_node_get_xfade_time(const StringName &p_node) const;
    void transition_node_set_current(const StringName &p_node, int p_current);
    int transition_node_get_current(const StringName &p_node) const;

    // Player settings.
    void set_active(bool p_active);
    bool is_active() const { return active; }
    void set_animation_process_mode(AnimationProcessMode p_mode);
    AnimationProcessMode get_animation_process_mode() const { return animation_process_mode; }
    void set_base_path(const NodePath &p_path);
    NodePath get_base_path() const { return base_path; }
    void set_master_player(const NodePath &p_path);
    NodePath get_master_player() const { return master_player; }
    // One frame step of p_delta seconds, active or not; nothing while the graph is not whole.
    void advance(float p_delta);
    void reset() { reset_requested = true; }
    void recompute_caches() { caches_dirty = true; }

    String get_configuration_warning() const override { return String(); }

    // Read-only views for tests and tools.
    ConnectError get_graph_error() const { return graph_error; }
    bool are_caches_dirty() const { return caches_dirty; }
    bool is_reset_requested() const { return reset_requested; }
    const NodeBase *get_record(const StringName &p_node) const;
    int get_cached_track_count() const { return cached_tracks.size(); }

    AnimationTreePlayer();
    ~AnimationTreePlayer() override;
};

VARIANT_ENUM_CAST(AnimationTreePlayer::NodeType);
VARIANT_ENUM_CAST(AnimationTreePlayer::AnimationProcessMode);

#endif // VEXEL_ANIMATION_TREE_PLAYER_H
