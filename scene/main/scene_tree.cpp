/*
 * Runs a hierarchy of nodes under one root viewport, frame by frame. The host calls init, then the
 * physics step (iteration) and the idle step, and finish at the end; both steps return the quit
 * flag that tells the host to stop. Within a step, nodes are reached mostly through named groups,
 * which are sorted only when needed and walked over a copy, so that members may come and go during
 * the calls. Work put off meanwhile gathers in the unique group calls, the message queue, the
 * transform list and the deletion queue, and each step drains these in a fixed order that later
 * stages rely on. Timers, tweens, scene changes, window stretching and multiplayer polling hang on
 * the same steps. After finish the root is null, which several methods test for.
 */
#include "scene/main/scene_tree.h"

#include <cmath>
#include <typeinfo>

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/dir_access.h"
#include "core/io/resource_loader.h"
#include "core/math/math_funcs.h"
#include "core/object/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/string/core_string_names.h"
#include "core/templates/sort_array.h"
#include "scene/3d/spatial.h"
#include "scene/animation/scene_tree_tween.h"
#include "scene/debugger/script_debugger_remote.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/viewport.h"
#include "scene/resources/material.h"
#include "scene/resources/world.h"
#include "servers/navigation_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// Sections: SceneTreeTimer; construction and lifetime; frame steps; deletion queue, pause, quit
// and window notifications; timers; tweens; screen stretch; groups and group calls; current scene;
// multiplayer; script interface.

namespace {

// Sent by the 2D and 3D node bases when their global transform changed.
constexpr int NOTIFICATION_TRANSFORM_CHANGED = 2000;

} // namespace

// -- SceneTreeTimer ---------------------------------------------------------------------------------

void SceneTreeTimer::_bind_methods() {
    ClassDB::bind_method("set_time_left", &SceneTreeTimer::set_time_left);
    ClassDB::bind_method("get_time_left", &SceneTreeTimer::get_time_left);
    ClassDB::add_property("SceneTreeTimer", PropertyInfo(Variant::REAL, "time_left"), "set_time_left",
                          "get_time_left");
    // Emitted by _timers_process once the time left has dropped below zero.
    ClassDB::add_signal("SceneTreeTimer", MethodInfo("timeout"));
}

// -- Construction and lifetime ----------------------------------------------------------------------

SceneTree *SceneTree::singleton = nullptr;
// Static, so one table serves whichever tree is running its steps. Only the first
// idle_callback_count slots hold a callback.
SceneTree::IdleCallback SceneTree::idle_callbacks[SceneTree::MAX_IDLE_CALLBACKS];
int SceneTree::idle_callback_count = 0;

namespace {

// GLOBAL_DEF that also serves a tree made without project settings (the default is answered).
Variant _define(const char *p_name, const Variant &p_default, bool p_restart = false) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings) {
        return p_default;
    }
    return settings->global_def(p_name, p_default, p_restart);
}

// Does nothing without project settings. In the constructor each call follows the _define of the
// same name, so the hint is attached to a setting that is already registered.
void _hint(const char *p_name, Variant::Type p_type, PropertyHint p_hint, const String &p_hint_string) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (settings) {
        settings->set_custom_property_info(p_name, PropertyInfo(p_type, p_name, p_hint, p_hint_string));
    }
}

// A setting's current value; p_default when there are no settings or no such setting.
Variant _setting(const char *p_name, const Variant &p_default) {
    // Only reads: unlike _define it registers nothing, so a missing name stays missing.
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings || !settings->has_setting(p_name)) {
        return p_default;
    }
    return settings->get_setting(p_name);
}

// Without an OS the size is zero. Idle then sees no change of size, and the stretched modes leave
// the root alone.
Size2 _os_window_size() {
    return OS::get_singleton() ? OS::get_singleton()->get_window_size() : Size2();
}

} // namespace

// Builds the root viewport and applies the project settings to it, but does not put the root into
// the tree; init does that. The order matters: the root has to exist before the multiplayer object
// is given it, and its world before the reflection atlas and the fallback environment are set on
// that world.
SceneTree::SceneTree() {
    // The first tree made becomes the singleton; a later one leaves it alone, and the destructor
    // clears it only for the tree that holds it.
    if (singleton == nullptr) {
        singleton = this;
    }

    debug_collisions_color = _define("debug/shapes/collision/shape_color", Color(0.0, 0.6, 0.7, 0.42));
    debug_collision_contact_color = _define("debug/shapes/collision/contact_color", Color(1.0, 0.2, 0.1, 0.8));
    debug_navigation_color = _define("debug/shapes/navigation/geometry_color", Color(0.1, 1.0, 0.7, 0.4));
    debug_navigation_disabled_color =
        _define("debug/shapes/navigation/disabled_geometry_color", Color(1.0, 0.7, 0.1, 0.4));
    collision_debug_contacts = _define("debug/shapes/collision/max_contacts_displayed", 10000);
    _hint("debug/shapes/collision/max_contacts_displayed", Variant::INT, PROPERTY_HINT_RANGE, "0,20000,1");
    // Called only to register the setting: the answer is not kept here.
    _define("debug/shapes/collision/draw_2d_outlines", true);

    // Interned once, because the node hooks further down emit these for each node that comes, goes
    // or is renamed.
    tree_changed_name = "tree_changed";
    node_added_name = "node_added";
    node_removed_name = "node_removed";
    node_renamed_name = "node_renamed";

    root = memnew(Viewport);
    root->set_name("root");
    root->set_handle_input_locally(false);
    // The root needs a world of its own, as the scenario and the environment used below belong to
    // it.
    if (!root->get_world().is_valid()) {
        Ref<World> world;
        world.instance();
        root->set_world(world);
    }

    // The setter passes the value on to the visual server only when it differs from the field's
    // present one.
    set_physics_interpolation_enabled(_define("physics/common/physics_interpolation", false));
    // Interpolation smooths the steps itself: the jitter fix would only fight it.
    if (physics_interpolation_enabled && Engine::get_singleton()) {
        Engine::get_singleton()->set_physics_jitter_fix(0);
    }

    multiplayer_poll = true;
    Ref<MultiplayerAPI> api;
    api.instance();
    set_multiplayer(api);

    root->set_as_audio_listener(true);
    root->set_as_audio_listener_2d(true);
    current_scene = nullptr;

    _define("rendering/quality/reflections/atlas_size", 2048, true);
    _hint("rendering/quality/reflections/atlas_size", Variant::INT, PROPERTY_HINT_RANGE, "0,8192,1,or_greater");
    _define("rendering/quality/reflections/atlas_subdiv", 8, true);
    _hint("rendering/quality/reflections/atlas_subdiv", Variant::INT, PROPERTY_HINT_RANGE, "0,32,1,or_greater");
    // The number is the position in the hint list, 0 for "Disabled" and 2 for "4x", and is cast
    // straight to Viewport::MSAA. The list and that enum must therefore keep the same order.
    const int msaa_mode = _define("rendering/quality/filters/msaa", 0);
    _hint("rendering/quality/filters/msaa", Variant::INT, PROPERTY_HINT_ENUM,
          "Disabled,2x,4x,8x,16x,AndroidVR 2x,AndroidVR 4x");
    root->set_msaa(Viewport::MSAA(msaa_mode));
    root->set_use_fxaa(_define("rendering/quality/filters/use_fxaa", false));
    root->set_use_debanding(_define("rendering/quality/filters/use_debanding", false));
    root->set_sharpen_intensity(_setting("rendering/quality/filters/sharpen_intensity", 0.0));
    _define("rendering/quality/depth/hdr", true);
    _define("rendering/quality/depth/hdr.mobile", false);
    root->set_hdr(_setting("rendering/quality/depth/hdr", true));
    _define("rendering/quality/depth/use_32_bpc_depth", false);
    root->set_use_32_bpc_depth(_setting("rendering/quality/depth/use_32_bpc_depth", false));

    if (VisualServer::get_singleton()) {
        VisualServer::get_singleton()->scenario_set_reflection_atlas_size(
            root->get_world()->get_scenario(), _setting("rendering/quality/reflections/atlas_size", 2048),
            _setting("rendering/quality/reflections/atlas_subdiv", 8));
    }

    List<String> env_extensions;
    // Asked only once the class exists: the loaders report a type they cannot place.
    if (ClassDB::class_exists("Environment")) {
        ResourceLoader::get_recognized_extensions_for_type("Environment", &env_extensions);
    }
    // Builds the file dialog's filter with commas between the entries only: the extensions a and b
    // give "*.a,*.b". It stays empty when the class is not registered.
    String env_filter;
    for (List<String>::Element *E = env_extensions.front(); E; E = E->next()) {
        if (env_filter != String()) {
            env_filter += ",";
        }
        env_filter += "*." + E->get();
    }
    // Edges are stripped so that a path of blanks counts as no path, instead of ending in the load
    // error below.
    const String env_path = String(_define("rendering/environment/default_environment", "")).strip_edges();
    _hint("rendering/environment/default_environment", Variant::STRING, PROPERTY_HINT_FILE, env_filter);
    if (env_path != String()) {
        const Ref<Resource> env = ResourceLoader::load(env_path);
        // A file that loads as some other kind of resource is refused with the same message as one
        // that does not load.
        if (env.is_valid() && env->is_class("Environment")) {
            root->get_world()->set_fallback_environment(env);
        } else {
            ERR_PRINT("Default Environment as specified in Project Settings (Rendering -> Environment -> Default "
                      "Environment) could not be loaded.");
        }
    }

    stretch_mode = STRETCH_MODE_DISABLED;
    stretch_aspect = STRETCH_ASPECT_IGNORE;
    stretch_shrink = 1;
    // Has to be set before the stretch is applied: with stretching disabled the root takes its
    // size from this field, not from the OS.
    last_screen_size = _os_window_size();
    apply_screen_stretch();

    if (ScriptDebugger *debugger = ScriptDebugger::get_singleton()) {
        // The cast below is valid only for a remote debugger, hence the test first.
        if (debugger->is_remote_debugger()) {
            static_cast<ScriptDebuggerRemote *>(debugger)->attach_scene_tree(this);
        }
        debugger->set_multiplayer_api(multiplayer);
    }

    root->set_physics_object_picking(_define("physics/common/enable_object_picking", true));
}

// Builds the material on the first call and shares that one afterwards. The colour is taken at
// that moment, so a later change of debug_collisions_color does not reach a material already made.
Ref<Material> SceneTree::get_collision_debug_material() {
    if (collision_debug_material.is_valid()) {
        return collision_debug_material;
    }
    Ref<SpatialMaterial> material;
    material.instance();
    material->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
    // Needed for the alpha of the shape colour to show; the default colour has an alpha of 0.42.
    material->set_feature(SpatialMaterial::FEATURE_TRANSPARENT, true);
    material->set_flag(SpatialMaterial::FLAG_SRGB_VERTEX_COLOR, true);
    material->set_flag(SpatialMaterial::FLAG_ALBEDO_FROM_VERTEX_COLOR, true);
    material->set_albedo(debug_collisions_color);
    collision_debug_material = material;
    return collision_debug_material;
}

// Covers a tree destroyed without finish. After finish the root is already null and the lists are
// empty, so little is left to do here.
SceneTree::~SceneTree() {
    if (root) {
        // The nodes leave the tree while they are all still alive, and only then is the hierarchy
        // freed, so exit handlers can still reach their neighbours.
        root->_set_tree(nullptr);
        root->_propagate_after_exit_tree(true);
        memdelete(root);
        root = nullptr;
    }

    if (singleton == this) {
        singleton = nullptr;
    }
    multiplayer.unref();
    timers.clear();
    tweens.clear(); // references released, the tweens not cleared
}

// Puts the root into the tree and then runs the script's own start, which therefore finds the root
// in place. The root test refuses a tree that was already finished: finish deletes the root and
// init does not make another.
void SceneTree::init() {
    ERR_FAIL_COND_MSG(running_step, _nested_step_message("init"));
    ERR_FAIL_COND(!root);
    const RunningStep step(this, "init");
    initialized = true;
    root->_set_tree(this);
    _init_script();
}

// Takes the tree down in stages: pending work first, then the script's end, then the hierarchy,
// and last the timers and tweens. The script's end comes before the root is deleted so that it can
// still use the nodes.
void SceneTree::finish() {
    if (running_step) {
        // Torn down from inside a step, the tree would leave the step walking freed nodes, and
        // the run idling on an empty tree: the run ends after this frame, then finishes the tree.
        _quit = true;
        ERR_FAIL_MSG(_nested_step_message("finish") + " The run ends after this frame instead.");
    }
    const RunningStep step(this, "finish");
    _quit = true; // a tree finished between steps (by a deferred call, say) ends the run too
    // Drained while the root still exists, so that group calls asked for earlier still find their
    // members.
    _flush_delete_queue();
    flush_unique_calls();
    initialized = false;

    _finish_script();

    if (root) {
        root->_set_tree(nullptr);
        root->_propagate_after_exit_tree(true);
        memdelete(root);
        root = nullptr;
    }

    // Objects queued while the hierarchy was deleted.
    _flush_delete_queue();

    // A timer a script still holds must not call into a finished tree.
    for (List<Ref<SceneTreeTimer>>::Element *E = timers.front(); E; E = E->next()) {
        // The connections are copied to a list first, since disconnecting while walking the
        // timer's own records would change what is being walked.
        List<Object::ConnectionRecord> connections;
        E->get()->get_all_signal_connections(&connections);
        for (List<Object::ConnectionRecord>::Element *C = connections.front(); C; C = C->next()) {
            E->get()->disconnect(C->get().signal, C->get().target, C->get().method);
        }
    }
    timers.clear();

    // A tween and its tweeners hold each other: break the ring of every tween still listed, or
    // they would outlive the tree (a script that keeps one sees it invalid).
    for (List<Ref<SceneTreeTween>>::Element *E = tweens.front(); E; E = E->next()) {
        E->get()->clear();
    }
    tweens.clear();
}

// Returns early for an unchanged value, so the server hears of real changes only.
void SceneTree::set_physics_interpolation_enabled(bool p_enabled) {
    if (p_enabled == physics_interpolation_enabled) {
        return;
    }
    physics_interpolation_enabled = p_enabled;
    if (VisualServer::get_singleton()) {
        VisualServer::get_singleton()->set_physics_interpolation_enabled(p_enabled);
    }
}

// -- Frame steps ------------------------------------------------------------------------------------

void SceneTree::add_idle_callback(IdleCallback p_callback) {
    // The table has a fixed size: a callback beyond it is reported and dropped.
    ERR_FAIL_COND(idle_callback_count >= MAX_IDLE_CALLBACKS);
    idle_callbacks[idle_callback_count++] = p_callback;
}

void SceneTree::_call_idle_callbacks() {
    // The count is read at every index: a callback registered meanwhile runs in this pass.
    for (int i = 0; i < idle_callback_count; i++) {
        idle_callbacks[i]();
    }
}

void SceneTree::flush_transform_notifications() {
    // Entries linked during the flush go to the front, behind the walk: they wait for the next
    // flush, so a node whose transform changes again in its own notification is told once.
    SelfList<Node> *n = transform_notify_list.first();
    while (n) {
        Node *node = n->self();
        // The successor is read before the entry is unlinked, since unlinking loses it. The entry
        // is unlinked before the node is told, so that a change made inside the notification can
        // link the node again.
        SelfList<Node> *nx = n->next();
        transform_notify_list.remove(n);
        node->notification(NOTIFICATION_TRANSFORM_CHANGED);
        // The notification may have unlinked (or freed) the remembered entry: then stop there.
        n = (nx && nx->in_list()) ? nx : nullptr;
    }
}

// Drops the entries that no longer need interpolation on the client side. An entry stays only if
// its node is a Spatial, is inside the tree, still asks for this interpolation, and its own update
// answers true. The tests run in that order, so the update is called only for nodes that pass the
// others.
void SceneTree::_prune_client_physics_interpolation_list() {
    SelfList<Node> *entry = client_physics_interpolation_list.first();
    while (entry) {
        // Read before a possible removal, which would cut the link to the rest of the list.
        SelfList<Node> *next = entry->next();
        Node *node = entry->self();
        Spatial *spatial = Object::cast_to<Spatial>(node);
        const bool keep = spatial && node->is_inside_tree() && node->is_physics_interpolated_client_side() &&
                          spatial->update_client_physics_interpolation_data();
        if (!keep) {
            client_physics_interpolation_list.remove(entry);
        }
        entry = next;
    }
}

// One physics step. Transforms left over from before are delivered first, then come the script,
// the signal and the processing groups, then the deferred work, and at the end the world updates
// and deletions. The answer is true once quit was asked for, and the step that asked still runs to
// its end.
bool SceneTree::iteration(float p_time) {
    // A step started from inside another one is refused with a report. It answers false, so the
    // refusal itself does not end the run.
    ERR_FAIL_COND_V_MSG(running_step, false, _nested_step_message("iteration"));
    const RunningStep step(this, "iteration");
    current_frame++;
    if (physics_interpolation_enabled && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->interpolation_tick();
    }

    _prune_client_physics_interpolation_list();
    flush_transform_notifications();

    _iteration_script(p_time); // its answer does not end a tree
    physics_process_time = p_time;

    (void)emit_signal("physics_frame"); // failed targets are reported by the emission

    // The internal pass comes first, so nodes that do their own work there are up to date when the
    // plain pass runs further down.
    notify_group_processing("physics_process_internal", Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS);
    // Read at each step rather than kept, so a change takes effect at the next one. Picking then
    // sits between the two passes.
    if (_setting("physics/common/enable_pause_aware_picking", false).operator bool()) {
        call_group_flags(GROUP_CALL_REALTIME, "_viewports", "_process_picking", true);
    }
    notify_group_processing("physics_process", Node::NOTIFICATION_PHYSICS_PROCESS);

    // Unique calls go before the message queue, so whatever they defer still runs in this step. A
    // unique call asked for by a queued message, on the other hand, waits for the next flush.
    flush_unique_calls();
    if (MessageQueue::get_singleton()) {
        MessageQueue::get_singleton()->flush();
    }
    // Tweens run ahead of the transform flush below, so the nodes they move are told before the
    // viewports update their worlds.
    process_tweens(p_time, true);

    flush_transform_notifications();
    call_group_flags(GROUP_CALL_REALTIME, "_viewports", "update_worlds");

    // Deletions come after the group walks and deferred calls, so an object queued during them
    // stays usable up to this point.
    _flush_delete_queue();
    _call_idle_callbacks();

    return _quit;
}

// Only with interpolation: transform changes made after the step's own last flush, by a deletion
// or an idle callback, are delivered now instead of waiting for the next step.
void SceneTree::iteration_end() {
    if (physics_interpolation_enabled) {
        flush_transform_notifications();
    }
}

// One idle step, refused like iteration when nested. It flushes the message queue twice: before
// processing for calls left over from earlier, and after it for calls the nodes have just
// deferred.
bool SceneTree::idle(float p_time) {
    ERR_FAIL_COND_V_MSG(running_step, false, _nested_step_message("idle"));
    const RunningStep step(this, "idle");
    _idle_script(p_time); // its answer does not end a tree
    idle_process_time = p_time;

    // Polled ahead of the signal and the processing, so nodes work with what has arrived by this
    // frame. With the switch off, the multiplayer object has to be polled by someone else.
    if (multiplayer_poll) {
        multiplayer->poll();
    }

    (void)emit_signal("idle_frame"); // failed targets are reported by the emission

    MessageQueue *queue = MessageQueue::get_singleton();
    if (queue) {
        queue->flush();
    }
    flush_transform_notifications();

    notify_group_processing("idle_process_internal", Node::NOTIFICATION_INTERNAL_PROCESS);
    notify_group_processing("idle_process", Node::NOTIFICATION_PROCESS);

    const Size2 win_size = _os_window_size();
    // A NaN size counts as changed.
    if (!(win_size.x == last_screen_size.x) || !(win_size.y == last_screen_size.y)) {
        // Stored before the stretch is applied, because the disabled mode reads this field. The
        // signal comes last, so its listeners find the root already resized.
        last_screen_size = win_size;
        apply_screen_stretch();
        (void)emit_signal("screen_resized"); // failed targets are reported by the emission
    }

    flush_unique_calls();
    if (queue) {
        queue->flush();
    }
    flush_transform_notifications();
    call_group_flags(GROUP_CALL_REALTIME, "_viewports", "update_worlds");

    _flush_delete_queue();
    // Timers run after the deletion queue, so an object deleted this frame no longer hears a
    // timeout. They run before the tweens, so an idle tween made in a timeout handler takes its
    // first step in this same frame.
    _timers_process(p_time);
    process_tweens(p_time, false);
    // Timers and tweens may have moved nodes since the last flush.
    flush_transform_notifications();
    _call_idle_callbacks();

    ProjectSettings *settings = ProjectSettings::get_singleton();
    // The countdown is ticked once per idle step, and the signal goes out only in the step for
    // which it answers true.
    if (settings && settings->_tick_change_countdown()) {
        (void)settings->emit_signal("project_settings_changed"); // failed targets are reported by the emission
    }
    if (physics_interpolation_enabled && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->interpolation_frame(true);
    }

    return _quit;
}

// -- Deletion queue, pause, quit and window notifications -------------------------------------------

void SceneTree::queue_delete(Object *p_object) {
    ERR_FAIL_NULL(p_object);
    // Its holders would be left pointing at freed memory: the last reference frees such an object.
    ERR_FAIL_COND_MSG(Object::cast_to<Reference>(p_object),
                      "Can't queue a reference-counted object for deletion: its last reference frees it.");

    // The mutex has to allow the same thread to lock it again: _flush_delete_queue holds it while
    // destructors run, and those may queue further objects.
    MutexLock lock(deletion_mutex);
    p_object->_is_queued_for_deletion = true;
    delete_queue.push_back(p_object->get_instance_id());
}

void SceneTree::_flush_delete_queue() {
    MutexLock lock(deletion_mutex);
    // Objects queued while this runs (by a destructor, say) are deleted in the same pass.
    while (delete_queue.front()) {
        Object *obj = ObjectDB::get_instance(delete_queue.front()->get());
        if (obj) {
            memdelete(obj);
        }
        // The entry is still at the front after the delete, since objects queued meanwhile are
        // added at the back.
        delete_queue.pop_front();
    }
}

// Switches the navigation and physics servers off or on and then tells the nodes, which therefore
// find the servers already in the new state. Whether a node goes on processing while paused is
// decided per node in notify_group_processing.
void SceneTree::set_pause(bool p_enabled) {
    if (p_enabled == pause) {
        return;
    }
    pause = p_enabled;
    if (NavigationServer::get_singleton()) {
        NavigationServer::get_singleton()->set_active(!p_enabled);
    }
    if (PhysicsServer::get_singleton()) {
        PhysicsServer::get_singleton()->set_active(!p_enabled);
    }
    if (Physics2DServer::get_singleton()) {
        Physics2DServer::get_singleton()->set_active(!p_enabled);
    }
    if (root) {
        root->propagate_notification(p_enabled ? Node::NOTIFICATION_PAUSED : Node::NOTIFICATION_UNPAUSED);
    }
}

// Only sets the flag; the running or next step returns it. A code of zero or more is taken as
// given: quit(3) exits with 3. A negative one, which is the script default, keeps a custom code
// set earlier and otherwise gives 0.
void SceneTree::quit(int p_exit_code) {
    OS *os = OS::get_singleton();
    if (os) {
        if (p_exit_code >= 0) {
            os->set_exit_code(p_exit_code);
        } else if (!os->is_custom_exit_code()) {
            os->set_exit_code(0);
        }
    }
    _quit = true;
}

void SceneTree::_notification(int p_notification) {
    // The range test needs the window and system notifications to be numbered between these two
    // ends; one numbered outside would be dropped here.
    if (p_notification < NOTIFICATION_WM_MOUSE_ENTER || p_notification > NOTIFICATION_APP_PAUSED) {
        return; // the tree handles only the window and system notifications
    }
    if (p_notification == NOTIFICATION_WM_UNFOCUS_REQUEST) {
        notify_group_flags(GROUP_CALL_REALTIME | GROUP_CALL_EACH_LEVEL, "input", NOTIFICATION_WM_UNFOCUS_REQUEST);
    }
    // After finish there is no root to tell.
    if (root) {
        root->propagate_notification(p_notification);
    }
    // The nodes have been told by now and the flag is read only here, so a node that turns
    // auto-accept off while handling the request still keeps the game running.
    if (p_notification == NOTIFICATION_WM_QUIT_REQUEST && accept_quit) {
        _quit = true;
    }
    if (p_notification == NOTIFICATION_WM_GO_BACK_REQUEST && quit_on_go_back) {
        _quit = true;
    }
}

// Takes one event through the viewports in up to two rounds: the input round always, and the
// unhandled round only if nothing marked the event as handled.
void SceneTree::input_event(const Ref<InputEvent> &p_event) {
    const RunningStep step(this, "input_event");
    current_event++;
    // Reset for each event. Nodes set it through set_input_as_handled, and call_group_input stops
    // at it.
    input_handled = false;
    MainLoop::input_event(p_event);

    // Variant holds the event's own reference for the group calls.
    const Variant event(p_event.ptr());
    call_group_flags(GROUP_CALL_REALTIME, "_viewports", "_vp_input", event);
    // F8 under the remote debugger asks the host to end the game, even when a node handled it.
    ScriptDebugger *debugger = ScriptDebugger::get_singleton();
    if (debugger && debugger->is_remote_debugger()) {
        const InputEventKey *key = Object::cast_to<InputEventKey>(p_event.ptr());
        // Echoes are left out, so holding the key down asks just once.
        if (key && key->is_pressed() && !key->is_echo() && key->get_scancode() == KEY_F8) {
            debugger->request_kill();
        }
    }
    // Flushed before the test below, because a unique call asked for during the first round may
    // itself mark the event as handled.
    flush_unique_calls();
    if (!input_handled) {
        call_group_flags(GROUP_CALL_REALTIME, "_viewports", "_vp_unhandled_input", event);
        flush_unique_calls();
    }
    _call_idle_callbacks();
}

void SceneTree::input_text(const String &p_text) {
    const RunningStep step(this, "input_text");
    call_group_flags(GROUP_CALL_REALTIME, "_viewports", "_vp_input_text", p_text);
}

// Hands the files to the signal in the pool array type that it declares to scripts, then passes
// the original list to the base class. If the array cannot be sized, neither of the two happens.
void SceneTree::drop_files(const Vector<String> &p_files, int p_from_screen) {
    PoolStringArray files;
    ERR_FAIL_COND(files.resize(p_files.size()) != OK);
    for (int i = 0; i < p_files.size(); i++) {
        files.set(i, p_files[i]);
    }
    (void)emit_signal("files_dropped", files, p_from_screen); // failed targets are reported by the emission
    MainLoop::drop_files(p_files, p_from_screen);
}

void SceneTree::global_menu_action(const Variant &p_id, const Variant &p_meta) {
    (void)emit_signal("global_menu_action", p_id, p_meta); // failed targets are reported by the emission
    MainLoop::global_menu_action(p_id, p_meta);
}

// -- Timers -----------------------------------------------------------------------------------------

Ref<SceneTreeTimer> SceneTree::create_timer(float p_delay_sec, bool p_process_pause) {
    Ref<SceneTreeTimer> stt;
    stt.instance();
    stt->set_pause_mode_process(p_process_pause);
    stt->set_time_left(p_delay_sec);
    timers.push_back(stt);
    return stt;
}

// Counts each listed timer down and fires those that have passed zero. With 0.05 seconds left and
// steps of 0.016, three steps leave 0.002 and the fourth gives -0.014, which fires. A timer that
// lands on exactly zero waits for one more step.
void SceneTree::_timers_process(float p_delta) {
    List<Ref<SceneTreeTimer>>::Element *L = timers.back(); // timers made from here on wait a frame
    for (List<Ref<SceneTreeTimer>>::Element *E = timers.front(); E;) {
        List<Ref<SceneTreeTimer>>::Element *N = E->next();
        if (pause && !E->get()->is_pause_mode_process()) {
            // The end test is needed for skipped timers too: without it the walk would run on into
            // timers made during this pass.
            if (E == L) {
                break;
            }
            E = N;
            continue;
        }

        float time_left = E->get()->get_time_left();
        time_left -= p_delta;
        // Stored before the signal goes out, so a handler reads the current value.
        E->get()->set_time_left(time_left);

        if (time_left < 0) {
            (void)E->get()->emit_signal("timeout"); // failed targets are reported by the emission
            // The decision was made on the local value: a handler that sets a new time on the
            // timer does not keep it in the list.
            timers.erase(E);
        }
        if (E == L) {
            break;
        }
        E = N;
    }
}

// -- Tweens -----------------------------------------------------------------------------------------

Ref<SceneTreeTween> SceneTree::create_tween() {
    Ref<SceneTreeTween> tween = Ref<SceneTreeTween>::adopt(memnew(SceneTreeTween(true)));
    if (tween.is_valid()) { // a failed allocation was reported by the allocator
        tweens.push_back(tween);
    }
    return tween;
}

// Answers the listed tweens in the order they were made, including those held by a pause and those
// of either process mode.
Array SceneTree::get_processed_tweens() {
    Array result;
    if (result.resize(tweens.size()) != OK) {
        return Array(); // reported by the storage
    }
    int i = 0;
    for (List<Ref<SceneTreeTween>>::Element *E = tweens.front(); E; E = E->next()) {
        result[i++] = Variant(E->get().ptr());
    }
    return result;
}

// Steps the tweens of one process mode. Both kinds of frame step call it, iteration with p_physics
// true and idle with false, and each tween moves in just one of them.
void SceneTree::process_tweens(float p_delta, bool p_physics) {
    List<Ref<SceneTreeTween>>::Element *L = tweens.back(); // tweens made from here on wait a frame
    for (List<Ref<SceneTreeTween>>::Element *E = tweens.front(); E;) {
        List<Ref<SceneTreeTween>>::Element *N = E->next();
        // Worked out now because the element may be erased below, before the end test needs the
        // answer.
        const bool last = E == L;
        // A reference of its own: erasing the element drops the one in the list, and the tween
        // must outlive the calls made on it here.
        const Ref<SceneTreeTween> tween = E->get();

        bool skip = false;
        bool bound = false;
        Node *bound_node = tween->get_bound_node(bound);
        // In the bound pause mode a live bound node decides: the tween waits while that node is
        // outside the tree or cannot process. In the remaining cases, a bound node that is gone
        // included, a paused tree stops the tween unless its mode is TWEEN_PAUSE_PROCESS.
        if (bound && bound_node && tween->get_pause_mode() == SceneTreeTween::TWEEN_PAUSE_BOUND) {
            skip = !bound_node->is_inside_tree() || !bound_node->can_process();
        } else if (pause && tween->get_pause_mode() != SceneTreeTween::TWEEN_PAUSE_PROCESS) {
            skip = true;
        }
        // True when the tween's mode fits the step. An idle tween gives true != false in the idle
        // step and runs, but true != true in the physics step and waits; a physics tween gives the
        // reverse.
        if (!skip && (tween->get_process_mode() == Tween::TWEEN_PROCESS_IDLE) != p_physics) {
            if (!tween->step(p_delta)) {
                // A finished tween is cleared as well as unlisted, since it and its tweeners hold
                // references to each other.
                tween->clear();
                tweens.erase(E);
            }
        }
        if (last) {
            break;
        }
        E = N;
    }
}

// -- Screen stretch ---------------------------------------------------------------------------------

void SceneTree::set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 &p_minsize,
                                   float p_shrink) {
    stretch_mode = p_mode;
    stretch_aspect = p_aspect;
    // The minimum size is cut to whole pixels: 640.9 becomes 640, and 0.5 becomes 0, which the
    // stretched modes then refuse.
    stretch_min = Size2i((int)p_minsize.x, (int)p_minsize.y);
    stretch_shrink = p_shrink;
    apply_screen_stretch();
}

void SceneTree::_set_screen_stretch(int p_mode, int p_aspect, const Size2 &p_minsize, float p_shrink) {
    set_screen_stretch((StretchMode)p_mode, (StretchAspect)p_aspect, p_minsize, p_shrink);
}

void SceneTree::set_use_font_oversampling(bool p_oversampling) {
    if (use_font_oversampling == p_oversampling) {
        return;
    }
    use_font_oversampling = p_oversampling;
    apply_screen_stretch();
}

void SceneTree::_apply_font_oversampling(float p_ratio) {
    (void)p_ratio; // dynamic fonts re-rasterise at the ratio once fonts exist
}

// Works out the root's size and its place in the window from the stretch settings. It runs again
// whenever the window size, the settings or the font oversampling switch changes. After finish
// there is no root and it does nothing.
void SceneTree::apply_screen_stretch() {
    if (!root) {
        return;
    }
    // A zero shrink or minimum size would give infinite or undefined sizes: the root stays as is.
    if (!(stretch_shrink > 0)) {
        return;
    }

    // Without stretching the root covers the window and shrink only changes the coordinate size: a
    // 1920x1080 window with shrink 2 keeps a 1920x1080 root with a 960x540 override.
    if (stretch_mode == STRETCH_MODE_DISABLED) {
        _apply_font_oversampling(stretch_shrink);
        root->set_size(last_screen_size.floor());
        root->set_attach_to_screen_rect(Rect2(Point2(), last_screen_size));
        root->set_size_override_stretch(true);
        root->set_size_override(true, (last_screen_size / stretch_shrink).floor());
        return;
    }

    if (stretch_min.x <= 0 || stretch_min.y <= 0) {
        return;
    }

    const Size2 win_size = _os_window_size();
    // A window without area would give a zero or undefined aspect ratio, which is divided by
    // further down.
    if (!(win_size.x > 0) || !(win_size.y > 0)) {
        return;
    }
    const Size2 desired_res(stretch_min.x, stretch_min.y);
    Size2 viewport_size;
    Size2 screen_size;

    const float viewport_aspect = desired_res.x / desired_res.y;
    const float video_mode_aspect = win_size.x / win_size.y;

    // From here viewport_size is the size the content is laid out for, and screen_size the part of
    // the window it fills. With equal aspects, or when they are ignored, the minimum size is
    // spread over the whole window.
    if (stretch_aspect == STRETCH_ASPECT_IGNORE || Math::is_equal_approx(viewport_aspect, video_mode_aspect)) {
        viewport_size = desired_res;
        screen_size = win_size;
    } else if (viewport_aspect < video_mode_aspect) {
        // The window is wider than the design. For a minimum of 400x400 in a 1000x500 window
        // (aspects 1 and 2), keeping the height or expanding widens the viewport to 800x400 and
        // fills the window.
        if (stretch_aspect == STRETCH_ASPECT_KEEP_HEIGHT || stretch_aspect == STRETCH_ASPECT_EXPAND) {
            viewport_size.x = desired_res.y * video_mode_aspect;
            viewport_size.y = desired_res.y;
            screen_size = win_size;
        } else {
            // For the same numbers the viewport stays 400x400 and is shown at 500x500, which
            // leaves 500 pixels of width for the bars.
            viewport_size = desired_res;
            screen_size.x = win_size.y * viewport_aspect;
            screen_size.y = win_size.y;
        }
    } else {
        // The window is taller than the design. For a minimum of 1000x500 in a 1000x800 window
        // (aspects 2 and 1.25), keeping the width or expanding gives a viewport of 1000x800.
        if (stretch_aspect == STRETCH_ASPECT_KEEP_WIDTH || stretch_aspect == STRETCH_ASPECT_EXPAND) {
            viewport_size.x = desired_res.x;
            viewport_size.y = desired_res.x / video_mode_aspect;
            screen_size = win_size;
        } else {
            // For the same numbers the viewport stays 1000x500 and is shown at 1000x500, which
            // leaves 300 pixels of height for the bars.
            viewport_size = desired_res;
            screen_size.x = win_size.x;
            screen_size.y = win_size.x / viewport_aspect;
        }
    }

    screen_size = screen_size.floor();
    viewport_size = viewport_size.floor();

    Size2 offset;
    int bars[4] = {0, 0, 0, 0}; // left, top, right, bottom
    // The spare room is split in two to centre the picture, on one axis only. A 1000 pixel wide
    // window with a 500 pixel wide picture gets an offset of 250 and bars of 250 on the left and
    // right.
    if (stretch_aspect != STRETCH_ASPECT_EXPAND && win_size.x > screen_size.x) {
        offset.x = std::round((win_size.x - screen_size.x) * 0.5);
        bars[0] = bars[2] = (int)offset.x;
    } else if (stretch_aspect != STRETCH_ASPECT_EXPAND && win_size.y > screen_size.y) {
        offset.y = std::round((win_size.y - screen_size.y) * 0.5);
        bars[1] = bars[3] = (int)offset.y;
    }
    if (VisualServer::get_singleton()) {
        // Called with zeros too, which takes away bars left from an earlier window size.
        VisualServer::get_singleton()->black_bars_set_margins(bars[0], bars[1], bars[2], bars[3]);
    }

    switch (stretch_mode) {
        case STRETCH_MODE_2D: {
            // In this mode the root has as many pixels as the picture on the screen, and the
            // override scales the 2D coordinates. A viewport 800 wide shown 1000 wide gives a
            // ratio of 1.25, times shrink.
            _apply_font_oversampling((screen_size.x / viewport_size.x) * stretch_shrink);
            root->set_size(screen_size.floor());
            root->set_attach_to_screen_rect(Rect2(offset, screen_size));
            root->set_size_override_stretch(true);
            root->set_size_override(true, (viewport_size / stretch_shrink).floor());
        } break;
        case STRETCH_MODE_VIEWPORT: {
            _apply_font_oversampling(1.0);
            // Here the root is rendered at the design size and the finished image is scaled to the
            // screen rectangle. A shrink of 2 turns an 800x400 viewport into a 400x200 image, so
            // no size override is needed.
            root->set_size((viewport_size / stretch_shrink).floor());
            root->set_attach_to_screen_rect(Rect2(offset, screen_size));
            root->set_size_override_stretch(false);
            root->set_size_override(false, Size2());
        } break;
        default:
            // The disabled mode has returned further up.
            break;
    }
}

// -- Groups and group calls -------------------------------------------------------------------------

TreeGroup *SceneTree::add_to_group(const StringName &p_group, Node *p_node) {
    Map<StringName, TreeGroup>::Element *E = group_map.find(p_group);
    if (!E) {
        E = group_map.insert(p_group, TreeGroup());
    }

    // The node's own entry tells whether it is a member already: a search of the member list
    // would make entering a tree quadratic in the group's size.
    const Map<StringName, Node::GroupData>::Element *entry = p_node->data.grouped.find(p_group);
    const bool already_member = entry && entry->get().group == &E->get();
    ERR_FAIL_COND_V_MSG(already_member, &E->get(), "Already in group: " + String(p_group) + ".");
    E->get().nodes.push_back(p_node);
    // Nothing is sorted here. The next call that needs an order sorts once, however many nodes
    // joined in between.
    E->get().order_dirty = true;
    E->get().priority_dirty = true;
    return &E->get();
}

void SceneTree::remove_from_group(const StringName &p_group, Node *p_node) {
    Map<StringName, TreeGroup>::Element *E = group_map.find(p_group);
    ERR_FAIL_COND(!E);

    // Removal keeps the others' order: no sort is owed. Searched from the back: a leaving subtree
    // goes last node first, and its nodes sit at the end of groups in tree order.
    Vector<Node *> &nodes = E->get().nodes;
    for (int i = nodes.size() - 1; i >= 0; i--) {
        if (nodes[i] == p_node) {
            nodes.remove(i);
            break;
        }
    }
    if (E->get().nodes.empty()) {
        // An emptied group leaves the map, so pointers to it are no longer valid after this.
        group_map.erase(E);
    }
}

// For changes that keep the members but may alter their order, such as a moved node or a new
// process priority. An unknown group is ignored.
void SceneTree::make_group_changed(const StringName &p_group) {
    Map<StringName, TreeGroup>::Element *E = group_map.find(p_group);
    if (E) {
        E->get().order_dirty = true;
        E->get().priority_dirty = true;
    }
}

namespace {

// A node goes first when the other one is greater in the tree, so equal nodes compare false both
// ways, as a sort needs.
struct ComparatorByTreeOrder {
    _FORCE_INLINE_ bool operator()(const Node *p_a, const Node *p_b) const { return p_b->is_greater_than(p_a); }
};

// Lower priorities go first: a node with priority 0 is processed before one with 5. Tree order
// settles ties, so that nodes of equal priority still have a defined order.
struct ComparatorByPriority {
    _FORCE_INLINE_ bool operator()(const Node *p_a, const Node *p_b) const {
        if (p_a->get_process_priority() == p_b->get_process_priority()) {
            return p_b->is_greater_than(p_a);
        }
        return p_a->get_process_priority() < p_b->get_process_priority();
    }
};

} // namespace

void SceneTree::_update_group_order(TreeGroup &g, bool p_use_priority) {
    // One flag per order: a sort in one order leaves the other stale, so a plain group call on a
    // processing group cannot leave the frame steps with tree order.
    if (g.nodes.empty()) {
        return;
    }
    // Write access gives the group a buffer of its own if a walk's copy still shares the present
    // one, so a sort during a walk does not disturb that walk.
    Node **nodes = g.nodes.ptrw();
    const int node_count = g.nodes.size();
    if (p_use_priority) {
        if (!g.priority_dirty) {
            return;
        }
        SortArray<Node *, ComparatorByPriority> sorter;
        sorter.sort(nodes, node_count);
        g.priority_dirty = false;
        // A group used in both orders is therefore sorted again at each switch between them.
        g.order_dirty = true;
    } else {
        if (!g.order_dirty) {
            return;
        }
        SortArray<Node *, ComparatorByTreeOrder> sorter;
        sorter.sort(nodes, node_count);
        g.order_dirty = false;
        g.priority_dirty = true;
    }
}

// Null stands for an unknown group as well as an empty one, so callers need a single test.
TreeGroup *SceneTree::_group_with_members(const StringName &p_group) {
    Map<StringName, TreeGroup>::Element *E = group_map.find(p_group);
    return E && !E->get().nodes.empty() ? &E->get() : nullptr;
}

// The walk's copy shares the group's buffer until the group changes (the group then copies): members
// added or removed by the calls do not change this pass, and a steady frame copies nothing.
template <class F> void SceneTree::_walk_group(const TreeGroup &p_group, bool p_last_first, F p_each) {
    // Past this line only the copy is used. A call that removes the last member erases the group
    // itself, and p_group would then refer to nothing.
    const Vector<Node *> members = p_group.nodes;
    Node *const *nodes = members.ptr();
    const int count = members.size();

    // Counts walks, as a call may start another one. While it is above zero, node_removed records
    // the nodes that leave the tree.
    call_lock++;
    for (int k = 0; k < count; k++) {
        Node *node = nodes[p_last_first ? count - 1 - k : k];
        // Only the pointer is compared here, since a removed node may already be freed. A node
        // that left and came back during the walk is passed over too.
        if (call_skip.has(node)) {
            continue;
        }
        // The callback answers false to end the walk early; call_group_input uses this once an
        // event is handled.
        if (!p_each(node)) {
            break;
        }
    }
    call_lock--;
    // Only the outermost walk clears the set: an outer walk may still hold pointers to nodes that
    // were removed during an inner one.
    if (call_lock == 0) {
        call_skip.clear();
    }
}

// Calls a method on a group's members in one of three ways. With the realtime flag they are called
// now; with the unique flag alone the request is stored once for flush_unique_calls; with neither,
// one call per present member goes to the message queue. Realtime wins if both flags are set. A
// group without members ends the matter at once, so no unique request is stored for it either.
void SceneTree::call_group_flags(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function,
                                 const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
                                 const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6,
                                 const Variant &p_arg7, const Variant &p_arg8) {
    TreeGroup *group = _group_with_members(p_group);
    if (!group) {
        return;
    }
    TreeGroup &g = *group;

    if ((p_call_flags & GROUP_CALL_UNIQUE) && !(p_call_flags & GROUP_CALL_REALTIME)) {
        // New unique requests are refused while flush_unique_calls is emptying the very map they
        // would be added to.
        ERR_FAIL_COND(ugc_locked);

        UGCall ug;
        ug.call = p_function;
        ug.group = p_group;
        if (unique_group_calls.has(ug)) {
            return; // the first request and its arguments stand
        }

        const Variant *args[8] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8};
        Vector<Variant> args_vec;
        for (int i = 0; i < 8; i++) {
            // The arguments end at the first nil: for (1, nil, 3) only the 1 is kept.
            if (args[i]->get_type() == Variant::NIL) {
                break;
            }
            args_vec.push_back(*args[i]);
        }
        // Only the group's name is stored, so the call reaches the members present at the flush,
        // not those present now.
        unique_group_calls[ug] = args_vec;
        return;
    }

    _update_group_order(g);

    // The arguments end at the first nil one.
    const Variant *args[8] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8};
    int argc = 0;
    while (argc < 8 && args[argc]->get_type() != Variant::NIL) {
        argc++;
    }
    // Members are mostly of one class: its bound method is looked up once, not once per node.
    // Scripted nodes, and "free", take the object's own call road.
    const bool plain_call_road = p_function != CoreStringNames::get_singleton()->_free;
    const std::type_info *cached_type = nullptr; // the C++ class of the last member looked up
    MethodBind *cached_method = nullptr;

    _walk_group(g, p_call_flags & GROUP_CALL_REVERSE, [&](Node *node) {
        if (p_call_flags & GROUP_CALL_REALTIME) {
            Variant::CallError err;
            if (p_call_flags & GROUP_CALL_EACH_LEVEL) {
                node->call_multilevel(p_function, args, argc);
            } else if (plain_call_road && !node->get_script_instance()) {
                // By the C++ class: asking the name would copy an interned name per node.
                const std::type_info *type = &typeid(*node);
                if (type != cached_type) {
                    cached_type = type;
                    // A null answer is remembered as well: members of a class without the method
                    // are passed over without a report.
                    cached_method = ClassDB::get_method(node->get_class_name(), p_function);
                }
                // More arguments than the method takes is refused, as a node's own call does.
                if (cached_method && (cached_method->is_vararg() || argc <= cached_method->get_argument_count())) {
                    cached_method->call(node, args, argc, err);
                }
            } else {
                // The error is not looked at, so a member that cannot take the call does not stop
                // the others.
                node->call(p_function, args, argc, err);
            }
        } else if (MessageQueue::get_singleton()) {
            // A full queue reports itself.
            (void)MessageQueue::get_singleton()->push_call(node, p_function, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5,
                                                     p_arg6, p_arg7, p_arg8);
        }
        return true;
    });
}

// Sends a notification to a group, at once with the realtime flag and through the message queue
// otherwise. Queued ones carry the instance id rather than the node's pointer. Besides realtime
// only the reverse flag is read here, so the unique flag has no effect.
void SceneTree::notify_group_flags(uint32_t p_call_flags, const StringName &p_group, int p_notification) {
    TreeGroup *group = _group_with_members(p_group);
    if (!group) {
        return;
    }
    TreeGroup &g = *group;

    _update_group_order(g);

    _walk_group(g, p_call_flags & GROUP_CALL_REVERSE, [&](Node *node) {
        if (p_call_flags & GROUP_CALL_REALTIME) {
            node->notification(p_notification);
        } else if (MessageQueue::get_singleton()) {
            // A full queue reports itself.
            (void)MessageQueue::get_singleton()->push_notification(node->get_instance_id(), p_notification);
        }
        return true;
    });
}

void SceneTree::set_group_flags(uint32_t p_call_flags, const StringName &p_group, const String &p_name,
                                const Variant &p_value) {
    TreeGroup *group = _group_with_members(p_group);
    if (!group) {
        return;
    }
    TreeGroup &g = *group;

    _update_group_order(g);

    // Converted once for the walk, not once per member.
    const StringName property = p_name;
    _walk_group(g, p_call_flags & GROUP_CALL_REVERSE, [&](Node *node) {
        if (p_call_flags & GROUP_CALL_REALTIME) {
            node->set(property, p_value);
        } else if (MessageQueue::get_singleton()) {
            // A full queue reports itself.
            (void)MessageQueue::get_singleton()->push_set(node->get_instance_id(), property, p_value);
        }
        return true;
    });
}

// With no flags set this goes through the message queue: the members are called at the next flush,
// not before the method returns.
void SceneTree::call_group(const StringName &p_group, const StringName &p_function, const Variant &p_arg1,
                           const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4,
                           const Variant &p_arg5) {
    call_group_flags(0, p_group, p_function, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
}

void SceneTree::notify_group(const StringName &p_group, int p_notification) {
    notify_group_flags(0, p_group, p_notification);
}

void SceneTree::set_group(const StringName &p_group, const String &p_name, const Variant &p_value) {
    set_group_flags(0, p_group, p_name, p_value);
}

// Sends the frame notifications directly, without the queue, to the members allowed to process.
// The frame steps use it for their processing groups.
void SceneTree::notify_group_processing(const StringName &p_group, int p_notification) {
    TreeGroup *group = _group_with_members(p_group);
    if (!group) {
        return;
    }
    TreeGroup &g = *group;

    // The four frame notifications go by process priority, any other by plain tree order.
    const bool use_priority =
        p_notification == Node::NOTIFICATION_PROCESS || p_notification == Node::NOTIFICATION_INTERNAL_PROCESS ||
        p_notification == Node::NOTIFICATION_PHYSICS_PROCESS ||
        p_notification == Node::NOTIFICATION_INTERNAL_PHYSICS_PROCESS;
    _update_group_order(g, use_priority);

    // Each member is asked again as its turn comes, since the walk's copy may hold nodes that an
    // earlier member has stopped or taken out of the group.
    _walk_group(g, false, [&](Node *node) {
        // Members are inside the tree, so only a paused tree can stop them.
        if ((!pause || node->can_process()) && node->can_process_notification(p_notification)) {
            node->notification(p_notification);
        }
        return true;
    });
}

// Offers an event to a group until some node marks it as handled. The test comes before each call,
// so an event that was handled before this method began reaches no member at all.
void SceneTree::call_group_input(const StringName &p_group, const StringName &p_method,
                                 const Ref<InputEvent> &p_input) {
    TreeGroup *group = _group_with_members(p_group);
    if (!group) {
        return;
    }
    TreeGroup &g = *group;

    _update_group_order(g);

    const Variant event(p_input.ptr());
    const Variant *v[1] = {&event};
    // Last member first: the nodes drawn on top get the event first. A handled event goes no further.
    _walk_group(g, true, [&](Node *node) {
        if (input_handled) {
            return false;
        }
        // A node that cannot process, because of a pause for instance, is passed over and the
        // event goes on to the next.
        if (node->can_process()) {
            node->call_multilevel(p_method, v, 1);
        }
        return true;
    });
}

// Runs the stored unique calls one at a time until none is left. A group that has lost its members
// since the request is skipped quietly by call_group_flags.
void SceneTree::flush_unique_calls() {
    ugc_locked = true;
    while (unique_group_calls.front()) {
        Map<UGCall, Vector<Variant>>::Element *E = unique_group_calls.front();
        // Slots without a stored argument stay nil, which is how call_group_flags finds the end of
        // the list.
        Variant v[8];
        for (int i = 0; i < E->get().size() && i < 8; i++) {
            v[i] = E->get()[i];
        }
        // The key is copied and the entry erased before the call is made, because the loop always
        // takes the front entry and the key is still needed once the entry is gone.
        const UGCall key = E->key();
        unique_group_calls.erase(E);
        call_group_flags(GROUP_CALL_REALTIME, key.group, key.call, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                         v[7]);
    }
    ugc_locked = false;
}

// Appends the members in tree order to the caller's list without clearing it. The list is a
// snapshot: nodes freed later are still in it.
void SceneTree::get_nodes_in_group(const StringName &p_group, List<Node *> *p_list) {
    Map<StringName, TreeGroup>::Element *E = group_map.find(p_group);
    if (!E) {
        return;
    }
    _update_group_order(E->get());
    const int nc = E->get().nodes.size();
    Node *const *ptr = E->get().nodes.ptr();
    for (int i = 0; i < nc; i++) {
        p_list->push_back(ptr[i]);
    }
}

// The script form of get_nodes_in_group. An unknown group gives an empty array without a report.
Array SceneTree::_get_nodes_in_group(const StringName &p_group) {
    Array ret;
    Map<StringName, TreeGroup>::Element *E = group_map.find(p_group);
    if (!E) {
        return ret;
    }
    _update_group_order(E->get());
    const int nc = E->get().nodes.size();
    ERR_FAIL_COND_V(ret.resize(nc) != OK, Array());
    Node *const *ptr = E->get().nodes.ptr();
    for (int i = 0; i < nc; i++) {
        ret[i] = ptr[i];
    }
    return ret;
}

void SceneTree::node_added(Node *p_node) {
    (void)emit_signal(node_added_name, p_node); // failed targets are reported by the emission
}

void SceneTree::node_removed(Node *p_node) {
    // Cleared before the signal goes out, so listeners do not see a current scene that has left
    // the tree.
    if (current_scene == p_node) {
        current_scene = nullptr;
    }
    (void)emit_signal(node_removed_name, p_node); // failed targets are reported by the emission
    // Recorded only while a group walk is running: the walk clears the set at its end, and outside
    // one nothing would.
    if (call_lock > 0) {
        call_skip.insert(p_node);
    }
}

void SceneTree::node_renamed(Node *p_node) {
    (void)emit_signal(node_renamed_name, p_node); // failed targets are reported by the emission
}

void SceneTree::tree_changed() {
    (void)emit_signal(tree_changed_name); // failed targets are reported by the emission
}

// Unpacks a script's argument list of flags, group, method and up to eight more. A wrong count or
// type is reported and gives nil, while r_error stays OK. With twelve arguments nine are left
// after the first three, and the ninth is dropped.
Variant SceneTree::_call_group_flags(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    r_error.error = Variant::CallError::CALL_OK;

    ERR_FAIL_COND_V(p_argcount < 3, Variant());
    // A real number is accepted too and converted to an integer below.
    ERR_FAIL_COND_V(!(p_args[0]->get_type() == Variant::INT || p_args[0]->get_type() == Variant::REAL), Variant());
    ERR_FAIL_COND_V(p_args[1]->get_type() != Variant::STRING, Variant());
    ERR_FAIL_COND_V(p_args[2]->get_type() != Variant::STRING, Variant());

    const int flags = *p_args[0];
    const StringName group = *p_args[1];
    const StringName method = *p_args[2];
    Variant v[8];
    for (int i = 0; i < MIN(p_argcount - 3, 8); i++) {
        v[i] = *p_args[i + 3];
    }
    call_group_flags(flags, group, method, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    return Variant();
}

// Like _call_group_flags but without flags, so the calls are queued, and with at most five
// arguments passed on.
Variant SceneTree::_call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    r_error.error = Variant::CallError::CALL_OK;

    ERR_FAIL_COND_V(p_argcount < 2, Variant());
    ERR_FAIL_COND_V(p_args[0]->get_type() != Variant::STRING, Variant());
    ERR_FAIL_COND_V(p_args[1]->get_type() != Variant::STRING, Variant());

    const StringName group = *p_args[0];
    const StringName method = *p_args[1];
    Variant v[5];
    for (int i = 0; i < MIN(p_argcount - 2, 5); i++) {
        v[i] = *p_args[i + 2];
    }
    call_group_flags(0, group, method, v[0], v[1], v[2], v[3], v[4]);
    return Variant();
}

// -- Current scene ----------------------------------------------------------------------------------

void SceneTree::set_current_scene(Node *p_scene) {
    ERR_FAIL_COND(p_scene && p_scene->get_parent() != root);
    current_scene = p_scene;
}

void SceneTree::attach_current_scene(Node *p_scene) {
    // Set before the node is added, so that nodes entering the tree already see it as the current
    // scene.
    current_scene = p_scene;
    root->add_child(p_scene);
}

Error SceneTree::change_scene(const String &p_path) {
    const Ref<PackedScene> new_scene = ResourceLoader::load(p_path);
    if (new_scene.is_null()) {
        return ERR_CANT_OPEN; // the loader reported its own failure, or it is no packed scene
    }
    return change_scene_to(new_scene);
}

// Makes the new instance now, so a failure can be returned, but leaves the swap to the message
// queue. The caller is often a node of the current scene, which would otherwise be freed in the
// middle of its own call. A null scene queues a swap to nothing, which just removes the current
// one.
Error SceneTree::change_scene_to(const Ref<PackedScene> &p_scene) {
    Node *new_scene = nullptr;
    if (p_scene.is_valid()) {
        new_scene = p_scene->instance();
        ERR_FAIL_COND_V(!new_scene, ERR_CANT_CREATE);
    }
    const Error err = MessageQueue::get_singleton()->push_call(this, "_change_scene", Variant(new_scene));
    if (err != OK && new_scene) {
        memdelete(new_scene); // the full queue reported it; nothing will take this instance
    }
    return err;
}

// Loads the scene again from the file name its root node carries, and like change_scene swaps only
// at the next queue flush.
Error SceneTree::reload_current_scene() {
    ERR_FAIL_COND_V(!current_scene, ERR_UNCONFIGURED);
    return change_scene(current_scene->get_filename());
}

// Offers scene files as completions for the argument of change_scene and leaves r_options
// untouched for other functions. It searches the resource folders with a stack of its own instead
// of recursion.
void SceneTree::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
    (void)p_idx;
    if (String(p_function) != "change_scene") {
        return;
    }
    DirAccessRef dir_access = DirAccess::create(DirAccess::ACCESS_RESOURCES);
    if (!dir_access) {
        return;
    }
    List<String> directories;
    directories.push_back(dir_access->get_current_dir());
    // Depth first, the most recently found folder first.
    while (!directories.empty()) {
        const String current = directories.back()->get();
        directories.pop_back();
        if (dir_access->change_dir(current) != OK || dir_access->list_dir_begin() != OK) {
            // A folder that cannot be opened is passed over; those still on the stack are searched
            // all the same.
            continue;
        }
        for (String filename = dir_access->get_next(); filename != String(); filename = dir_access->get_next()) {
            // These two lead back to the same or the parent folder and would keep the search going
            // round.
            if (filename == "." || filename == "..") {
                continue;
            }
            if (dir_access->current_is_dir()) {
                directories.push_back(current.plus_file(filename));
            } else if (filename.ends_with(".tscn") || filename.ends_with(".scn")) {
                r_options->push_back("\"" + current.plus_file(filename) + "\"");
            }
        }
    }
}

// The deferred half of change_scene_to, called by name from the message queue. It takes over p_to:
// the node ends up as the current scene or is freed here.
void SceneTree::_change_scene(Node *p_to) {
    // The current scene itself would be freed before being added: treat it as a plain free.
    if (p_to && p_to == current_scene) {
        memdelete(current_scene);
        current_scene = nullptr;
        return;
    }
    if (current_scene) {
        memdelete(current_scene);
        current_scene = nullptr;
    }
    // Once the run is ending the old scene still goes, but the new one is freed instead of
    // entering a tree about to be finished.
    if (_quit) {
        if (p_to) {
            memdelete(p_to);
        }
        return;
    }
    if (p_to) {
        current_scene = p_to;
        root->add_child(p_to);
    }
}

// -- Multiplayer ------------------------------------------------------------------------------------

namespace {

// The multiplayer object's signals the tree re-emits, with the tree's method for each, in the order
// they are connected.
const char *const multiplayer_signals[][2] = {
    {"network_peer_connected", "_network_peer_connected"},
    {"network_peer_disconnected", "_network_peer_disconnected"},
    {"connected_to_server", "_connected_to_server"},
    {"connection_failed", "_connection_failed"},
    {"server_disconnected", "_server_disconnected"},
};

} // namespace

// Moves the tree from one multiplayer object to another. Null is refused, so the methods below can
// use the field without testing it.
void SceneTree::set_multiplayer(Ref<MultiplayerAPI> p_multiplayer) {
    ERR_FAIL_COND(!p_multiplayer.is_valid());

    if (multiplayer.is_valid()) {
        for (const auto &link : multiplayer_signals) {
            // The old object is unhooked first: its signals would otherwise still come out of this
            // tree, and setting the same object again would try to connect it twice.
            multiplayer->disconnect(link[0], this, link[1]);
        }
    }
    multiplayer = p_multiplayer;
    multiplayer->set_root_node(root);
    for (const auto &link : multiplayer_signals) {
        (void)multiplayer->connect(link[0], this, link[1]); // reported by connect
    }
}

void SceneTree::_network_peer_connected(int p_id) {
    (void)emit_signal("network_peer_connected", p_id); // failed targets are reported by the emission
}

void SceneTree::_network_peer_disconnected(int p_id) {
    (void)emit_signal("network_peer_disconnected", p_id); // failed targets are reported by the emission
}

void SceneTree::_connected_to_server() {
    (void)emit_signal("connected_to_server"); // failed targets are reported by the emission
}

void SceneTree::_connection_failed() {
    (void)emit_signal("connection_failed"); // failed targets are reported by the emission
}

void SceneTree::_server_disconnected() {
    (void)emit_signal("server_disconnected"); // failed targets are reported by the emission
}

// The peer is kept by the multiplayer object, not by the tree. After set_multiplayer this method
// and the queries below work on the new object and its peer.
void SceneTree::set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_network_peer) {
    multiplayer->set_network_peer(p_network_peer);
}

Ref<NetworkedMultiplayerPeer> SceneTree::get_network_peer() const {
    return multiplayer->get_network_peer();
}

bool SceneTree::has_network_peer() const {
    return multiplayer->has_network_peer();
}

bool SceneTree::is_network_server() const {
    return multiplayer->is_network_server();
}

int SceneTree::get_network_unique_id() const {
    return multiplayer->get_network_unique_id();
}

int SceneTree::get_rpc_sender_id() const {
    return multiplayer->get_rpc_sender_id();
}

Vector<int> SceneTree::get_network_connected_peers() const {
    return multiplayer->get_network_connected_peers();
}

// Copies the ids into the pool array type handed to scripts.
PoolIntArray SceneTree::_get_network_connected_peers() const {
    const Vector<int> peers = get_network_connected_peers();
    PoolIntArray result;
    for (int i = 0; i < peers.size(); i++) {
        result.push_back(peers[i]);
    }
    return result;
}

void SceneTree::set_refuse_new_network_connections(bool p_refuse) {
    multiplayer->set_refuse_new_network_connections(p_refuse);
}

bool SceneTree::is_refusing_new_network_connections() const {
    return multiplayer->is_refusing_new_network_connections();
}

// -- Script interface -------------------------------------------------------------------------------

void SceneTree::_bind_methods() {
    const StringName tree = "SceneTree";

    ClassDB::bind_method("get_root", &SceneTree::get_root);
    ClassDB::bind_method("has_group", &SceneTree::has_group);

    ClassDB::bind_method("set_auto_accept_quit", &SceneTree::set_auto_accept_quit);
    ClassDB::bind_method("is_auto_accept_quit", &SceneTree::is_auto_accept_quit);
    ClassDB::bind_method("set_quit_on_go_back", &SceneTree::set_quit_on_go_back);
    ClassDB::bind_method("is_quit_on_go_back", &SceneTree::is_quit_on_go_back);

    ClassDB::bind_method("set_debug_collisions_hint", &SceneTree::set_debug_collisions_hint);
    ClassDB::bind_method("is_debugging_collisions_hint", &SceneTree::is_debugging_collisions_hint);
    ClassDB::bind_method("set_debug_navigation_hint", &SceneTree::set_debug_navigation_hint);
    ClassDB::bind_method("is_debugging_navigation_hint", &SceneTree::is_debugging_navigation_hint);

    ClassDB::bind_method("set_edited_scene_root", &SceneTree::set_edited_scene_root);
    ClassDB::bind_method("get_edited_scene_root", &SceneTree::get_edited_scene_root);

    ClassDB::bind_method("set_pause", &SceneTree::set_pause);
    ClassDB::bind_method("is_paused", &SceneTree::is_paused);
    ClassDB::bind_method("set_input_as_handled", &SceneTree::set_input_as_handled);
    ClassDB::bind_method("is_input_handled", &SceneTree::is_input_handled);

    ClassDB::bind_method("create_timer", &SceneTree::create_timer, true);
    ClassDB::bind_method("create_tween", &SceneTree::create_tween);
    ClassDB::bind_method("get_processed_tweens", &SceneTree::get_processed_tweens);

    ClassDB::bind_method("get_node_count", &SceneTree::get_node_count);
    ClassDB::bind_method("get_frame", &SceneTree::get_frame);
    // The default of -1 leaves a custom exit code alone, as quit does for negative values.
    ClassDB::bind_method("quit", &SceneTree::quit, -1);

    ClassDB::bind_method("set_screen_stretch", &SceneTree::set_screen_stretch, 1.0f);

    ClassDB::bind_method("set_physics_interpolation_enabled", &SceneTree::set_physics_interpolation_enabled);
    ClassDB::bind_method("is_physics_interpolation_enabled", &SceneTree::is_physics_interpolation_enabled);

    ClassDB::bind_method("queue_delete", &SceneTree::queue_delete);

    // Describes only the fixed arguments; those after them are picked up by _call_group_flags
    // itself.
    MethodInfo call_group_flags_info("call_group_flags", PropertyInfo(Variant::INT, "flags"),
                                     PropertyInfo(Variant::STRING, "group"), PropertyInfo(Variant::STRING, "method"));
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_group_flags", &SceneTree::_call_group_flags,
                                call_group_flags_info);
    ClassDB::bind_method("notify_group_flags", &SceneTree::notify_group_flags);
    ClassDB::bind_method("set_group_flags", &SceneTree::set_group_flags);

    MethodInfo call_group_info("call_group", PropertyInfo(Variant::STRING, "group"),
                               PropertyInfo(Variant::STRING, "method"));
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_group", &SceneTree::_call_group, call_group_info);
    ClassDB::bind_method("notify_group", &SceneTree::notify_group);
    ClassDB::bind_method("set_group", &SceneTree::set_group);

    // Bound to the array form, since the public method fills a C++ list through a pointer.
    ClassDB::bind_method("get_nodes_in_group", &SceneTree::_get_nodes_in_group);

    ClassDB::bind_method("set_current_scene", &SceneTree::set_current_scene);
    ClassDB::bind_method("get_current_scene", &SceneTree::get_current_scene);
    ClassDB::bind_method("change_scene", &SceneTree::change_scene);
    ClassDB::bind_method("change_scene_to", &SceneTree::change_scene_to);
    ClassDB::bind_method("reload_current_scene", &SceneTree::reload_current_scene);
    // Has to stay bound under this name: change_scene_to queues the call by its text.
    ClassDB::bind_method("_change_scene", &SceneTree::_change_scene);

    ClassDB::bind_method("set_multiplayer", &SceneTree::set_multiplayer);
    ClassDB::bind_method("get_multiplayer", &SceneTree::get_multiplayer);
    ClassDB::bind_method("set_multiplayer_poll_enabled", &SceneTree::set_multiplayer_poll_enabled);
    ClassDB::bind_method("is_multiplayer_poll_enabled", &SceneTree::is_multiplayer_poll_enabled);
    ClassDB::bind_method("set_network_peer", &SceneTree::set_network_peer);
    ClassDB::bind_method("get_network_peer", &SceneTree::get_network_peer);
    ClassDB::bind_method("is_network_server", &SceneTree::is_network_server);
    ClassDB::bind_method("has_network_peer", &SceneTree::has_network_peer);
    ClassDB::bind_method("get_network_connected_peers", &SceneTree::_get_network_connected_peers);
    ClassDB::bind_method("get_network_unique_id", &SceneTree::get_network_unique_id);
    ClassDB::bind_method("get_rpc_sender_id", &SceneTree::get_rpc_sender_id);
    ClassDB::bind_method("set_refuse_new_network_connections", &SceneTree::set_refuse_new_network_connections);
    ClassDB::bind_method("is_refusing_new_network_connections", &SceneTree::is_refusing_new_network_connections);
    // These five must be bound under the names in multiplayer_signals, because set_multiplayer
    // connects them by name.
    ClassDB::bind_method("_network_peer_connected", &SceneTree::_network_peer_connected);
    ClassDB::bind_method("_network_peer_disconnected", &SceneTree::_network_peer_disconnected);
    ClassDB::bind_method("_connected_to_server", &SceneTree::_connected_to_server);
    ClassDB::bind_method("_connection_failed", &SceneTree::_connection_failed);
    ClassDB::bind_method("_server_disconnected", &SceneTree::_server_disconnected);

    ClassDB::bind_method("set_use_font_oversampling", &SceneTree::set_use_font_oversampling);
    ClassDB::bind_method("is_using_font_oversampling", &SceneTree::is_using_font_oversampling);

    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "auto_accept_quit"), "set_auto_accept_quit",
                          "is_auto_accept_quit");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "quit_on_go_back"), "set_quit_on_go_back",
                          "is_quit_on_go_back");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "debug_collisions_hint"), "set_debug_collisions_hint",
                          "is_debugging_collisions_hint");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "debug_navigation_hint"), "set_debug_navigation_hint",
                          "is_debugging_navigation_hint");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "paused"), "set_pause", "is_paused");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "refuse_new_network_connections"),
                          "set_refuse_new_network_connections", "is_refusing_new_network_connections");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "use_font_oversampling"), "set_use_font_oversampling",
                          "is_using_font_oversampling");
    // The last argument, a usage of 0, sets neither the storage nor the editor flag: the property
    // is there for scripts only.
    ClassDB::add_property(tree, PropertyInfo(Variant::OBJECT, "edited_scene_root", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0),
                          "set_edited_scene_root", "get_edited_scene_root");
    ClassDB::add_property(tree, PropertyInfo(Variant::OBJECT, "current_scene", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0),
                          "set_current_scene", "get_current_scene");
    ClassDB::add_property(tree,
                          PropertyInfo(Variant::OBJECT, "network_peer", PROPERTY_HINT_RESOURCE_TYPE,
                                       "NetworkedMultiplayerPeer", 0),
                          "set_network_peer", "get_network_peer");
    // The empty setter name makes the property read-only.
    ClassDB::add_property(tree, PropertyInfo(Variant::OBJECT, "root", PROPERTY_HINT_RESOURCE_TYPE, "Node", 0), "",
                          "get_root");
    ClassDB::add_property(tree,
                          PropertyInfo(Variant::OBJECT, "multiplayer", PROPERTY_HINT_RESOURCE_TYPE, "MultiplayerAPI", 0),
                          "set_multiplayer", "get_multiplayer");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "multiplayer_poll"), "set_multiplayer_poll_enabled",
                          "is_multiplayer_poll_enabled");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "physics_interpolation"),
                          "set_physics_interpolation_enabled", "is_physics_interpolation_enabled");

    const PropertyInfo node_argument(Variant::OBJECT, "node", PROPERTY_HINT_RESOURCE_TYPE, "Node");
    ClassDB::add_signal(tree, MethodInfo("tree_changed"));
    ClassDB::add_signal(tree, MethodInfo("node_added", node_argument));
    ClassDB::add_signal(tree, MethodInfo("node_removed", node_argument));
    ClassDB::add_signal(tree, MethodInfo("node_renamed", node_argument));
    ClassDB::add_signal(tree, MethodInfo("screen_resized"));
    ClassDB::add_signal(tree, MethodInfo("node_configuration_warning_changed", node_argument));
    ClassDB::add_signal(tree, MethodInfo("idle_frame"));
    ClassDB::add_signal(tree, MethodInfo("physics_frame"));
    ClassDB::add_signal(tree, MethodInfo("files_dropped", PropertyInfo(Variant::POOL_STRING_ARRAY, "files"),
                                         PropertyInfo(Variant::INT, "screen")));
    // The nil type together with the NIL_IS_VARIANT usage declares an argument that may hold a
    // value of any type.
    ClassDB::add_signal(tree, MethodInfo("global_menu_action",
                                         PropertyInfo(Variant::NIL, "id", PROPERTY_HINT_NONE, "",
                                                      PROPERTY_USAGE_NIL_IS_VARIANT),
                                         PropertyInfo(Variant::NIL, "meta", PROPERTY_HINT_NONE, "",
                                                      PROPERTY_USAGE_NIL_IS_VARIANT)));
    ClassDB::add_signal(tree, MethodInfo("network_peer_connected", PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(tree, MethodInfo("network_peer_disconnected", PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(tree, MethodInfo("connected_to_server"));
    ClassDB::add_signal(tree, MethodInfo("connection_failed"));
    ClassDB::add_signal(tree, MethodInfo("server_disconnected"));

    const StringName no_enum;
    // Scripts combine these flags with "or" for the calls that take flags, for example realtime
    // with reverse. GROUP_CALL_EACH_LEVEL gets no constant here.
    ClassDB::bind_integer_constant(tree, no_enum, "GROUP_CALL_DEFAULT", GROUP_CALL_DEFAULT);
    ClassDB::bind_integer_constant(tree, no_enum, "GROUP_CALL_REVERSE", GROUP_CALL_REVERSE);
    ClassDB::bind_integer_constant(tree, no_enum, "GROUP_CALL_REALTIME", GROUP_CALL_REALTIME);
    ClassDB::bind_integer_constant(tree, no_enum, "GROUP_CALL_UNIQUE", GROUP_CALL_UNIQUE);
    ClassDB::bind_integer_constant(tree, no_enum, "STRETCH_MODE_DISABLED", STRETCH_MODE_DISABLED);
    ClassDB::bind_integer_constant(tree, no_enum, "STRETCH_MODE_2D", STRETCH_MODE_2D);
    ClassDB::bind_integer_constant(tree, no_enum, "STRETCH_MODE_VIEWPORT", STRETCH_MODE_VIEWPORT);
    ClassDB::bind_integer_constant(tree, no_enum, "STRETCH_ASPECT_IGNORE", STRETCH_ASPECT_IGNORE);
    ClassDB::bind_integer_constant(tree, no_enum, "STRETCH_ASPECT_KEEP", STRETCH_ASPECT_KEEP);
    ClassDB::bind_integer_constant(tree, no_enum, "STRETCH_ASPECT_KEEP_WIDTH", STRETCH_ASPECT_KEEP_WIDTH);
    ClassDB::bind_integer_constant(tree, no_enum, "STRETCH_ASPECT_KEEP_HEIGHT", STRETCH_ASPECT_KEEP_HEIGHT);
    ClassDB::bind_integer_constant(tree, no_enum, "STRETCH_ASPECT_EXPAND", STRETCH_ASPECT_EXPAND);
}
