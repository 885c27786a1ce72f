#ifndef VEXEL_SCENE_TREE_H
#define VEXEL_SCENE_TREE_H

// SceneTree: the main loop of a running project. It owns the root Viewport, drives the nodes
// frame by frame (physics step, idle step), keeps the group table and the group calls, deletes
// queued objects at safe points, counts down one-shot timers, pauses, quits with an exit code
// and holds the current scene.
//
// Sections of scene_tree.cpp: SceneTreeTimer; construction and lifetime; frame steps; deletion
// queue, pause, quit and window notifications; timers; screen stretch; groups and group calls;
// current scene; multiplayer; script interface.
//
// Frame order (see iteration and idle): the physics step notifies "physics_process_internal" then
// "physics_process" in process-priority order, flushes the unique group calls and the message
// queue, then purges the deletion queue; the idle step emits "idle_frame", notifies
// "idle_process_internal" then "idle_process", flushes, purges, then counts down the timers.
// Both answer the quit flag, which only quit() and window quit requests set.
//
// Threads: main thread only, except queue_delete, which any thread may call (it takes the
// deletion mutex, a recursive mutex that the purge holds while it deletes).

#include "core/math/color.h"
#include "core/math/vector2.h"
#include "core/object/reference.h"
#include "core/os/main_loop.h"
#include "core/os/mutex.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/self_list.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"

class Material;
class Viewport;

// The tree's record of one group: its member nodes. Stays at one address while the group has
// members; nodes keep a pointer to it.
struct TreeGroup {
    Vector<Node *> nodes;        // each member once; in the order of the last sort, newer ones appended
    bool order_dirty = false;    // `nodes` may not be in tree order
    bool priority_dirty = false; // `nodes` may not be in process-priority order
};

// A one-shot countdown that the tree holds until it emits "timeout".
class SceneTreeTween;

class SceneTreeTimer : public Reference {
    VXCLASS(SceneTreeTimer, Reference);

    float time_left = 0;          // seconds; below 0 by less than one frame once expired
    bool process_pause = true;    // keeps counting while the tree is paused

protected:
    static void _bind_methods();

public:
    void set_time_left(float p_time) { time_left = p_time; }
    float get_time_left() const { return time_left; }
    void set_pause_mode_process(bool p_process) { process_pause = p_process; }
    bool is_pause_mode_process() const { return process_pause; }

    SceneTreeTimer() {}
};

class SceneTree : public MainLoop {
    VXCLASS(SceneTree, MainLoop);

public:
    enum GroupCallFlags {
        GROUP_CALL_DEFAULT = 0,
        GROUP_CALL_REVERSE = 1,
        GROUP_CALL_REALTIME = 2,
        GROUP_CALL_UNIQUE = 4,
        GROUP_CALL_EACH_LEVEL = 8, // realtime calls through every level; not a script constant
    };

    enum StretchMode : int {
        STRETCH_MODE_DISABLED = 0,
        STRETCH_MODE_2D = 1,
        STRETCH_MODE_VIEWPORT = 2,
    };

    enum StretchAspect : int {
        STRETCH_ASPECT_IGNORE = 0,
        STRETCH_ASPECT_KEEP = 1,
        STRETCH_ASPECT_KEEP_WIDTH = 2,
        STRETCH_ASPECT_KEEP_HEIGHT = 3,
        STRETCH_ASPECT_EXPAND = 4,
    };

    typedef void (*IdleCallback)();
    enum { MAX_IDLE_CALLBACKS = 256 };

private:
    // A pending unique deferred group call: ordered by group, then method, by name identity.
    struct UGCall {
        StringName group;
        StringName call;
        bool operator<(const UGCall &p_with) const {
            return group == p_with.group ? call < p_with.call : group < p_with.group;
        }
    };

    static SceneTree *singleton;
    static IdleCallback idle_callbacks[MAX_IDLE_CALLBACKS];
    static int idle_callback_count;

    Mutex deletion_mutex; // guards delete_queue; recursive
    List<ObjectID> delete_queue;

    Viewport *root = nullptr; // owned

    float physics_process_time = 0; // seconds of the current physics step
    float idle_process_time = 0;    // seconds of the current idle step
    bool accept_quit = true;
    bool quit_on_go_back = true;
    bool pause = false;
    bool _quit = false;
    bool initialized = false;
    bool input_handled = false;
    bool physics_interpolation_enabled = false;
    Size2 last_screen_size;

    StringName tree_changed_name;
    StringName node_added_name;
    StringName node_removed_name;
    StringName node_renamed_name;

    bool use_font_oversampling = false;
    int64_t current_frame = 0; // physics steps run so far
    uint64_t current_event = 0; // input events dispatched so far
    int node_count = 0;        // nodes inside the tree

    StretchMode stretch_mode = STRETCH_MODE_DISABLED;
    StretchAspect stretch_aspect = STRETCH_ASPECT_IGNORE;
    Size2i stretch_min;
    float stretch_shrink = 1;

    Node *current_scene = nullptr;

    Color debug_collisions_color;
    Color debug_collision_contact_color;
    Color debug_navigation_color;
    Color debug_navigation_disabled_color;
    int collision_debug_contacts = 0;
    Ref<Material> collision_debug_material; // built on first request

    List<Ref<SceneTreeTimer>> timers;
    List<Ref<SceneTreeTween>> tweens; // processed each frame, in creation order

    Ref<MultiplayerAPI> multiplayer; // never null after construction
    bool multiplayer_poll = true;    // the idle step polls `multiplayer`

    SelfList<Node>::List transform_notify_list; // nodes waiting for NOTIFICATION_TRANSFORM_CHANGED
    // Spatials whose interpolated global transform was asked for on the tree side; kept current
    // once per physics tick, dropped when they stop asking.
    SelfList<Node>::List client_physics_interpolation_list;

    void _prune_client_physics_interpolation_list();

    // -- Groups --
    Map<StringName, TreeGroup> group_map;
    int call_lock = 0;           // group operations iterating now (they nest)
    Set<Node *> call_skip;       // nodes that left the tree while a group operation ran
    Map<UGCall, Vector<Variant>> unique_group_calls;
    bool ugc_locked = false;     // unique_group_calls is being flushed

    friend class Node;

    // Sorts the group when its order is stale: by tree order, or by process priority.
    void _update_group_order(TreeGroup &g, bool p_use_priority = false);
    // The group's record when it has members; null for an unknown or empty group.
    TreeGroup *_group_with_members(const StringName &p_group);
    // Calls p_each(node) for the members, in their order or last first, over a copy of the list;
    // members that leave the tree meanwhile are skipped, and p_each returning false ends the walk.
    template <class F> void _walk_group(const TreeGroup &p_group, bool p_last_first, F p_each);
    // The group's record, created on first use, with p_node appended.
    TreeGroup *add_to_group(const StringName &p_group, Node *p_node);
    void remove_from_group(const StringName &p_group, Node *p_node);
    void make_group_changed(const StringName &p_group);

    void node_added(Node *p_node);
    void node_removed(Node *p_node);
    void node_renamed(Node *p_node);
    void tree_changed();

    void _flush_delete_queue();
    void _call_idle_callbacks();
    void _timers_process(float p_delta);
    // Steps the tweens of one kind of frame (physics or idle) and drops those that are done.
    void process_tweens(float p_delta, bool p_physics);

    void _apply_font_oversampling(float p_ratio);

    // The multiplayer object's connection signals, re-emitted by the tree.
    void _network_peer_connected(int p_id);
    void _network_peer_disconnected(int p_id);
    void _connected_to_server();
    void _connection_failed();
    void _server_disconnected();
    PoolIntArray _get_network_connected_peers() const;

    Variant _call_group_flags(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    Variant _call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    Array _get_nodes_in_group(const StringName &p_group);
    void _set_screen_stretch(int p_mode, int p_aspect, const Size2 &p_minsize, float p_shrink);

protected:
    void _notification(int p_notification);
    static void _bind_methods();

public:
    // The first tree made in the process; null when there is none.
    static SceneTree *get_singleton() { return singleton; }

    // -- Lifetime (MainLoop) --
    void init() override;
    bool iteration(float p_time) override;
    // After the physics servers stepped: transform notifications when interpolation is on.
    void iteration_end() override;
    bool idle(float p_time) override;
    void finish() override;

    // Offers the event to the "_input" receivers, then, unless one handled it, to the unhandled
    // receivers; the viewports route it.
    void input_event(const Ref<InputEvent> &p_event) override;
    void input_text(const String &p_text) override;
    void drop_files(const Vector<String> &p_files, int p_from_screen = 0) override;
    void global_menu_action(const Variant &p_id, const Variant &p_meta) override;

    Viewport *get_root() const { return root; }

    // -- Groups and group calls --
    bool has_group(const StringName &p_identifier) const { return group_map.has(p_identifier); }
    void call_group_flags(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function,
                          const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
                          const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
                          const Variant &p_arg5 = Variant(), const Variant &p_arg6 = Variant(),
                          const Variant &p_arg7 = Variant(), const Variant &p_arg8 = Variant());
    void notify_group_flags(uint32_t p_call_flags, const StringName &p_group, int p_notification);
    void set_group_flags(uint32_t p_call_flags, const StringName &p_group, const String &p_name,
                         const Variant &p_value);
    void call_group(const StringName &p_group, const StringName &p_function, const Variant &p_arg1 = Variant(),
                    const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(),
                    const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
    void notify_group(const StringName &p_group, int p_notification);
    void set_group(const StringName &p_group, const String &p_name, const Variant &p_value);
    // The pause-aware notification of the frame steps; processing notifications in priority order.
    void notify_group_processing(const StringName &p_group, int p_notification);
    // The pause-aware input call of the viewports: members last to first, until input is handled.
    void call_group_input(const StringName &p_group, const StringName &p_method, const Ref<InputEvent> &p_input);
    void flush_unique_calls();
    void get_nodes_in_group(const StringName &p_group, List<Node *> *p_list);

    // -- Deletion, pause, quit, input --
    // Deletes p_object at the next purge (after the group calls of the next physics or idle step).
    // An object that references still hold is refused: it would be deleted under its holders.
    void queue_delete(Object *p_object);
    void set_pause(bool p_enabled);
    bool is_paused() const { return pause; }
    // p_exit_code below 0 keeps an exit code set earlier (0 when none was). The loop ends after the
    // current frame.
    void quit(int p_exit_code = -1);
    void set_auto_accept_quit(bool p_enable) { accept_quit = p_enable; }
    bool is_auto_accept_quit() const { return accept_quit; }
    void set_quit_on_go_back(bool p_enable) { quit_on_go_back = p_enable; }
    bool is_quit_on_go_back() const { return quit_on_go_back; }
    void set_input_as_handled() { input_handled = true; }
    bool is_input_handled() const { return input_handled; }
    int64_t get_frame() const { return current_frame; }
    // Raised by every input event the tree dispatches; controls compare it to tell one event from the next.
    uint64_t get_event_count() const { return current_event; }
    int get_node_count() const { return node_count; }

    float get_physics_process_time() const { return physics_process_time; }
    float get_idle_process_time() const { return idle_process_time; }

    // -- Timers --
    Ref<SceneTreeTimer> create_timer(float p_delay_sec, bool p_process_pause = true);
    // A new tween in the processed list; it starts at the next frame of its process mode.
    Ref<SceneTreeTween> create_tween();
    Array get_processed_tweens();

    // -- Multiplayer --
    // Installs p_multiplayer (null refused) with the root as the base of node paths.
    void set_multiplayer(Ref<MultiplayerAPI> p_multiplayer);
    Ref<MultiplayerAPI> get_multiplayer() const { return multiplayer; }
    void set_multiplayer_poll_enabled(bool p_enabled) { multiplayer_poll = p_enabled; }
    bool is_multiplayer_poll_enabled() const { return multiplayer_poll; }
    // The rest forward to the multiplayer object.
    void set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_network_peer);
    Ref<NetworkedMultiplayerPeer> get_network_peer() const;
    bool has_network_peer() const;
    bool is_network_server() const;
    int get_network_unique_id() const;
    int get_rpc_sender_id() const;
    Vector<int> get_network_connected_peers() const;
    void set_refuse_new_network_connections(bool p_refuse);
    bool is_refusing_new_network_connections() const;

    // -- Physics interpolation and transform notifications --
    void set_physics_interpolation_enabled(bool p_enabled);
    bool is_physics_interpolation_enabled() const { return physics_interpolation_enabled; }
    SelfList<Node>::List &get_transform_notify_list() { return transform_notify_list; }
    SelfList<Node>::List &get_client_physics_interpolation_list() { return client_physics_interpolation_list; }
    void flush_transform_notifications();

    // -- Screen stretch --
    void set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 &p_minsize, float p_shrink = 1);
    void set_use_font_oversampling(bool p_oversampling);
    bool is_using_font_oversampling() const { return use_font_oversampling; }
    void apply_screen_stretch();

    // -- Current scene --
    // p_scene must be a child of the root, or null.
    void set_current_scene(Node *p_scene);
    Node *get_current_scene() const { return current_scene; }
    // Start-up's main scene: made current first, so that its own ready handling already sees it.
    void attach_current_scene(Node *p_scene);
    // Loads the packed scene at p_path and changes to it: ERR_CANT_OPEN when it is not one.
    Error change_scene(const String &p_path);
    // Instances p_scene (null for no scene) now and installs it at the next message-queue flush,
    // freeing the current scene then. ERR_CANT_CREATE when it does not instance.
    Error change_scene_to(const Ref<PackedScene> &p_scene);
    // change_scene with the current scene's file; ERR_UNCONFIGURED without a current scene.
    Error reload_current_scene();
    // Completion for change_scene: every ".tscn" and ".scn" under "res://", quoted.
    void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;
    // The deferred half of a scene change (bound for the message queue): frees the current scene,
    // then installs p_to (may be null) unless the tree is quitting.
    void _change_scene(Node *p_to);

    // -- Debugging features (absent in this build) --
    void set_debug_collisions_hint(bool p_enabled) { (void)p_enabled; }
    bool is_debugging_collisions_hint() const { return false; }
    void set_debug_navigation_hint(bool p_enabled) { (void)p_enabled; }
    bool is_debugging_navigation_hint() const { return false; }
    void set_edited_scene_root(Node *p_node) { (void)p_node; }
    Node *get_edited_scene_root() const { return nullptr; }
    Color get_debug_collisions_color() const { return debug_collisions_color; }
    Color get_debug_collision_contact_color() const { return debug_collision_contact_color; }
    Color get_debug_navigation_color() const { return debug_navigation_color; }
    Color get_debug_navigation_disabled_color() const { return debug_navigation_disabled_color; }
    int get_collision_debug_contact_count() const { return collision_debug_contacts; }
    // The material of collision-shape debug meshes: unshaded, transparent, coloured by vertex
    // colours over the collision shape colour. Made on the first call, the same one afterwards.
    Ref<Material> get_collision_debug_material();

    // Runs after every physics step, idle step and input event. At most MAX_IDLE_CALLBACKS.
    static void add_idle_callback(IdleCallback p_callback);

    SceneTree();
    ~SceneTree() override;
};

VARIANT_ENUM_CAST(SceneTree::StretchMode);
VARIANT_ENUM_CAST(SceneTree::StretchAspect);

#endif // VEXEL_SCENE_TREE_H
