#ifndef VEXEL_ANIMATION_BLEND_TREE_H
#define VEXEL_ANIMATION_BLEND_TREE_H

// The node kinds through which animations enter a graph and leave a blend tree:
//   AnimationNodeAnimation  the clip: plays one animation of the tree's player, keeping its time
//                           as the tree parameter "time"
//   AnimationNodeOutput     the fixed result node of a blend tree: one input, passed through
//   AnimationNodeAdd2       plays "in" at full weight and adds "add" scaled by "add_amount"
//   AnimationNodeAdd3       plays "in" at full weight and adds "-add" or "+add" by the sign and
//                           size of "add_amount"
//   AnimationNodeBlend2     cross-blends input "in" into input "blend" by the parameter
//                           "blend_amount"
//   AnimationNodeBlend3     cross-blends "in" into "-blend" or "+blend" by the sign and size of
//                           "blend_amount"
//   AnimationNodeTimeScale  scales the time "in" plays by the parameter "scale"
//   AnimationNodeTimeSeek   jumps "in" once to the parameter "seek_position", then plays on
//   AnimationNodeOneShot    plays "in" and, once triggered by "active", plays "shot" once over it
//                           with a fade in and out, optionally restarting after a delay
//   AnimationNodeTransition plays one of its inputs, chosen by "current", and cross-fades from the
//                           previous one when the choice changes
//   AnimationNodeBlendTree  a graph of named nodes whose inputs are fed by other nodes' outputs;
//                           processing it processes its "output" node
//
// A graph never holds itself: a node that is, or contains, the blend tree is refused by add_node.

#include "core/templates/map.h"
#include "scene/animation/animation_tree.h"

class AnimationNodeAnimation : public AnimationRootNode {
    VXCLASS(AnimationNodeAnimation, AnimationRootNode);

    StringName animation; // looked up in the tree's player at every pass
    StringName time = "time"; // the playback-time parameter

protected:
    static void _bind_methods();
    // Unlike the base check, keeps "filter_enabled" and "filters" as declared.
    void _validate_property(PropertyInfo &r_property) const override { (void)r_property; }

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "Animation"; }

    void set_animation(const StringName &p_name) { animation = p_name; }
    StringName get_animation() const { return animation; }

    AnimationNodeAnimation() {}
};

class AnimationNodeOutput : public AnimationNode {
    VXCLASS(AnimationNodeOutput, AnimationNode);

public:
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "Output"; }

    AnimationNodeOutput();
};

class AnimationNodeBlend2 : public AnimationNode {
    VXCLASS(AnimationNodeBlend2, AnimationNode);

    StringName blend_amount = "blend_amount";
    bool sync = false; // process both inputs even at zero weight, so they keep time

protected:
    static void _bind_methods();

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override {
        (void)p_parameter;
        return 0;
    }
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "Blend2"; }
    bool has_filter() const override { return true; }

    void set_use_sync(bool p_sync) { sync = p_sync; }
    bool is_using_sync() const { return sync; }

    AnimationNodeBlend2();
};

// Add2, Add3 and Blend3 share Blend2's shape: one real parameter, the same sync flag; they differ in
// their inputs and in how the amount splits into weights.
class AnimationNodeAdd2 : public AnimationNode {
    VXCLASS(AnimationNodeAdd2, AnimationNode);

    StringName add_amount = "add_amount";
    bool sync = false;

protected:
    static void _bind_methods();

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override {
        (void)p_parameter;
        return 0;
    }
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "Add2"; }
    bool has_filter() const override { return true; }

    void set_use_sync(bool p_sync) { sync = p_sync; }
    bool is_using_sync() const { return sync; }

    AnimationNodeAdd2();
};

class AnimationNodeAdd3 : public AnimationNode {
    VXCLASS(AnimationNodeAdd3, AnimationNode);

    StringName add_amount = "add_amount";
    bool sync = false;

protected:
    static void _bind_methods();

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override {
        (void)p_parameter;
        return 0;
    }
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "Add3"; }
    bool has_filter() const override { return true; }

    void set_use_sync(bool p_sync) { sync = p_sync; }
    bool is_using_sync() const { return sync; }

    AnimationNodeAdd3();
};

class AnimationNodeBlend3 : public AnimationNode {
    VXCLASS(AnimationNodeBlend3, AnimationNode);

    StringName blend_amount = "blend_amount";
    bool sync = false;

protected:
    static void _bind_methods();

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override {
        (void)p_parameter;
        return 0;
    }
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "Blend3"; }
    // No filter: the three weights always sum to one over every track.

    void set_use_sync(bool p_sync) { sync = p_sync; }
    bool is_using_sync() const { return sync; }

    AnimationNodeBlend3();
};

class AnimationNodeTimeScale : public AnimationNode {
    VXCLASS(AnimationNodeTimeScale, AnimationNode);

    StringName scale = "scale";

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override {
        (void)p_parameter;
        return 1.0f;
    }
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "TimeScale"; }

    AnimationNodeTimeScale();
};

class AnimationNodeTimeSeek : public AnimationNode {
    VXCLASS(AnimationNodeTimeSeek, AnimationNode);

    StringName seek_position = "seek_position"; // a jump is pending while it is 0 or more

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override {
        (void)p_parameter;
        return 1.0f;
    }
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "Seek"; }

    AnimationNodeTimeSeek();
};

class AnimationNodeOneShot : public AnimationNode {
    VXCLASS(AnimationNodeOneShot, AnimationNode);

public:
    enum MixMode : int {
        MIX_MODE_BLEND = 0, // "in" fades out while the shot fades in
        MIX_MODE_ADD = 1,   // the shot is added over "in" at full weight
    };

private:
    float fade_in = 0.1f;
    float fade_out = 0.1f;
    bool autorestart = false;
    float autorestart_delay = 1.0f;
    float autorestart_random_delay = 0.0f;
    MixMode mix = MIX_MODE_BLEND;
    bool sync = false;

    // Per-tree state: only "active" is shown and stored.
    StringName active = "active";
    StringName prev_active = "prev_active";
    StringName time = "time";
    StringName remaining = "remaining";
    StringName time_to_restart = "time_to_restart";

protected:
    static void _bind_methods();

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override;
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "OneShot"; }
    bool has_filter() const override { return true; }

    void set_fadein_time(float p_time) { fade_in = p_time; }
    float get_fadein_time() const { return fade_in; }
    void set_fadeout_time(float p_time) { fade_out = p_time; }
    float get_fadeout_time() const { return fade_out; }
    void set_autorestart(bool p_enable) { autorestart = p_enable; }
    bool has_autorestart() const { return autorestart; }
    void set_autorestart_delay(float p_time) { autorestart_delay = p_time; }
    float get_autorestart_delay() const { return autorestart_delay; }
    void set_autorestart_random_delay(float p_time) { autorestart_random_delay = p_time; }
    float get_autorestart_random_delay() const { return autorestart_random_delay; }
    void set_mix_mode(MixMode p_mode) { mix = p_mode; }
    MixMode get_mix_mode() const { return mix; }
    void set_use_sync(bool p_sync) { sync = p_sync; }
    bool is_using_sync() const { return sync; }

    AnimationNodeOneShot();
};

VARIANT_ENUM_CAST(AnimationNodeOneShot::MixMode);

class AnimationNodeTransition : public AnimationNode {
    VXCLASS(AnimationNodeTransition, AnimationNode);

public:
    static constexpr int MAX_INPUTS = 32;

private:
    // What the node remembers of each possible input, enabled or not: a disabled input comes back
    // under its stored caption.
    struct TransitionInput {
        String name;
        bool auto_advance = false; // hand over to the next input when this one is about to end
    };

    TransitionInput inputs[MAX_INPUTS];
    int enabled_inputs = 0; // inputs 0 .. enabled_inputs - 1 exist as the node's inputs
    float xfade = 0.0f;     // seconds over which a switch fades the previous input out

    // Per-tree state: only "current" is shown and stored.
    StringName prev_xfading = "prev_xfading"; // fade time still left for "prev"
    StringName prev = "prev";                 // the input fading out; negative when none
    StringName time = "time";                 // seconds since the last switch
    StringName current = "current";           // the input to play
    StringName prev_current = "prev_current"; // "current" as the last pass saw it

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override;
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "Transition"; }

    // 0 to MAX_INPUTS - 1. Inputs are appended or removed at the end.
    void set_enabled_inputs(int p_inputs);
    int get_enabled_inputs() const { return enabled_inputs; }
    void set_input_as_auto_advance(int p_input, bool p_enable);
    bool is_input_set_as_auto_advance(int p_input) const;
    // Stored for any of the MAX_INPUTS records; an enabled input is renamed too.
    void set_input_caption(int p_input, const String &p_name);
    String get_input_caption(int p_input) const;
    void set_cross_fade_time(float p_fade) { xfade = p_fade; }
    float get_cross_fade_time() const { return xfade; }

    AnimationNodeTransition();
};

class AnimationNodeBlendTree : public AnimationRootNode {
    VXCLASS(AnimationNodeBlendTree, AnimationRootNode);

public:
    enum ConnectionError {
        CONNECTION_OK = 0,
        CONNECTION_ERROR_NO_INPUT = 1,
        CONNECTION_ERROR_NO_INPUT_INDEX = 2,
        CONNECTION_ERROR_NO_OUTPUT = 3,
        CONNECTION_ERROR_SAME_NODE = 4,
        CONNECTION_ERROR_CONNECTION_EXISTS = 5,
    };

private:
    struct NodeEntry {
        Ref<AnimationNode> node;
        Vector2 position;
        // One slot per input of node: the name of the node feeding it, empty when unconnected.
        Vector<StringName> connections;
    };

    Map<StringName, NodeEntry> nodes; // always holds "output"
    Vector2 graph_offset;

    void _tree_changed();
    void _node_changed(const StringName &p_node);
    // The node names in alphabetical order of their text.
    Vector<StringName> _sorted_names() const;

protected:
    static void _bind_methods();
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    void add_node(const StringName &p_name, const Ref<AnimationNode> &p_node, const Vector2 &p_position = Vector2());
    Ref<AnimationNode> get_node(const StringName &p_name) const;
    // The inputs the removed node fed become unconnected.
    void remove_node(const StringName &p_name);
    // Connection slots that named the node follow it to its new name.
    void rename_node(const StringName &p_name, const StringName &p_new_name);
    bool has_node(const StringName &p_name) const { return nodes.has(p_name); }
    // The output of p_output_node feeds input p_input_index of p_input_node.
    void connect_node(const StringName &p_input_node, int p_input_index, const StringName &p_output_node);
    void disconnect_node(const StringName &p_input_node, int p_input_index);
    void set_node_position(const StringName &p_name, const Vector2 &p_position);
    Vector2 get_node_position(const StringName &p_name) const;
    void set_graph_offset(const Vector2 &p_offset) { graph_offset = p_offset; }
    Vector2 get_graph_offset() const { return graph_offset; }

    // The name under which this very node object is held (the first in map order); empty, with a
    // report, when it is not held.
    StringName get_node_name(const Ref<AnimationNode> &p_node) const;
    Vector<StringName> get_node_connection_array(const StringName &p_name) const;

    void get_child_nodes(List<ChildNode> *r_child_nodes) override;
    Ref<AnimationNode> get_child_by_name(const StringName &p_name) override { return get_node(p_name); }
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "BlendTree"; }

    AnimationNodeBlendTree();
    ~AnimationNodeBlendTree();
};

#endif // VEXEL_ANIMATION_BLEND_TREE_H
