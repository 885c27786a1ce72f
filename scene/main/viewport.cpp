/*
 * Keeps a render viewport in step with the visual server and routes input to what it shows. State
 * is stored in the object first and sent to the server if there is one, so the object also works
 * without a server. An event passes the script input group, then the GUI, where a press picks an
 * owner that receives the rest of its button sequence; what stays unhandled may be queued for
 * physics picking, which the physics step drains. Callbacks along these paths can free controls or
 * the viewport itself, so the code notes instance ids before calling out and checks them
 * afterwards. Textures and viewports hold raw pointers to one another, and whichever goes first
 * clears the link.
 */
#include "scene/main/viewport.h"

#include <algorithm>
#include <vector>

#include "core/config/project_settings.h"
#include "core/math/truncate.h"
#include "core/os/input.h"
#include "core/os/input_map.h"
#include "core/os/os.h"
#include "scene/2d/canvas_item.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/listener.h"
#include "scene/3d/visibility_notifier.h"
#include "core/config/engine.h"
#include "core/object/message_queue.h"
#include "core/object/object_liveness.h"
#include "scene/gui/control.h"
#include "scene/gui/menu_button.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/tooltip.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/scene_tree.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// -- ViewportTexture --------------------------------------------------------------------------------

ViewportTexture::ViewportTexture() {
    // The proxy rid is made once and lasts as long as the texture. Binding to another viewport
    // redirects the proxy, so materials that already hold this rid need no update.
    if (VisualServer::get_singleton()) {
        proxy = VisualServer::get_singleton()->texture_create();
    }
}

// The viewport keeps a raw pointer to this texture in bound_textures. It has to come out here, or
// the viewport's destructor would write through a dangling pointer.
ViewportTexture::~ViewportTexture() {
    if (vp) {
        vp->bound_textures.erase(this);
    }
    if (proxy.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->free(proxy);
    }
}

// Resolves the stored path inside the local scene and binds to the viewport found there. The old
// binding is dropped first, so a path that fails to resolve leaves the texture unbound, with vp
// null, and not tied to the previous viewport.
void ViewportTexture::setup_local_to_scene() {
    Node *local_scene = get_local_scene();
    if (!local_scene) {
        return;
    }
    if (vp) {
        vp->bound_textures.erase(this);
    }
    vp = nullptr;
    Node *vpn = local_scene->get_node(path);
    ERR_FAIL_COND_MSG(!vpn, "ViewportTexture: Path to node is invalid.");
    vp = Object::cast_to<Viewport>(vpn);
    ERR_FAIL_COND_MSG(!vp, "ViewportTexture: Path to node does not point to a viewport.");
    vp->bound_textures.insert(this);
    VisualServer *vs = VisualServer::get_singleton();
    if (vs) {
        // From here on whatever samples the proxy sees the viewport's render target.
        vs->texture_set_proxy(proxy, vp->texture_rid);
    }
    // The flags live on the viewport's one texture, so when several ViewportTextures bind to the
    // same viewport the last one to bind or to set flags wins.
    vp->texture_flags = flags;
    if (vs) {
        vs->texture_set_flags(vp->texture_rid, flags);
    }
}

// Outside a local scene the path is just remembered; setup_local_to_scene resolves it later.
// Setting an equal path does nothing, so it does not retry a lookup that failed before.
void ViewportTexture::set_viewport_path_in_scene(const NodePath &p_path) {
    if (path == p_path) {
        return;
    }
    path = p_path;
    if (get_local_scene()) {
        setup_local_to_scene();
    }
}

int ViewportTexture::get_width() const {
    ERR_FAIL_COND_V_MSG(!vp, 0, "Viewport Texture must be set to use it.");
    // set_size floors the size before storing it, so the truncation loses nothing.
    return truncate_to<int>(vp->size.x);
}

int ViewportTexture::get_height() const {
    ERR_FAIL_COND_V_MSG(!vp, 0, "Viewport Texture must be set to use it.");
    return truncate_to<int>(vp->size.y);
}

Vector2 ViewportTexture::get_size() const {
    ERR_FAIL_COND_V_MSG(!vp, Size2(), "Viewport Texture must be set to use it.");
    return vp->size;
}

void ViewportTexture::set_flags(uint32_t p_flags) {
    flags = p_flags;
    if (!vp) {
        return; // reaches the viewport when bound
    }
    vp->texture_flags = flags;
    if (VisualServer::get_singleton()) {
        VisualServer::get_singleton()->texture_set_flags(vp->texture_rid, flags);
    }
}

// Reads the image back from the server by the viewport's own texture rid, not through the proxy.
// The result is an empty reference when the texture is unbound or there is no server.
Ref<Image> ViewportTexture::get_data() const {
    ERR_FAIL_COND_V_MSG(!vp, Ref<Image>(), "Viewport Texture must be set to use it.");
    VisualServer *vs = VisualServer::get_singleton();
    return vs ? vs->texture_get_data(vp->texture_rid) : Ref<Image>();
}

void ViewportTexture::_bind_methods() {
    ClassDB::bind_method("set_viewport_path_in_scene", &ViewportTexture::set_viewport_path_in_scene);
    ClassDB::bind_method("get_viewport_path_in_scene", &ViewportTexture::get_viewport_path_in_scene);
    ClassDB::add_property("ViewportTexture",
                          PropertyInfo(Variant::NODE_PATH, "viewport_path", PropertyHint(37), "Viewport",
                                       PROPERTY_USAGE_DEFAULT | (1 << 23)),
                          "set_viewport_path_in_scene", "get_viewport_path_in_scene");
}

// -- Viewport ---------------------------------------------------------------------------------------

Viewport::Viewport() {
    // A viewport starts with a 2D world of its own, so find_world_2d has a result even before the
    // node enters a tree. The 3D world starts unset and is looked up through the parent.
    world_2d.instance();
    VisualServer *vs = VisualServer::get_singleton();
    if (vs) {
        viewport = vs->viewport_create();
        texture_rid = vs->viewport_get_texture(viewport);
    }
    default_texture.instance();
    // The default texture is bound by hand, as it has no path to resolve. It is listed in
    // bound_textures like the others, because a caller may keep a reference to it after the
    // viewport is gone.
    default_texture->vp = this;
    bound_textures.insert(default_texture.ptr());
    if (vs) {
        vs->texture_set_proxy(default_texture->proxy, texture_rid);
    }
    canvas_layers.insert(nullptr); // the viewport's own canvas
    // Every quadrant holds MAX until here, so each of these reaches the server.
    set_shadow_atlas_quadrant_subdiv(0, SHADOW_ATLAS_QUADRANT_SUBDIV_4);
    set_shadow_atlas_quadrant_subdiv(1, SHADOW_ATLAS_QUADRANT_SUBDIV_4);
    set_shadow_atlas_quadrant_subdiv(2, SHADOW_ATLAS_QUADRANT_SUBDIV_16);
    set_shadow_atlas_quadrant_subdiv(3, SHADOW_ATLAS_QUADRANT_SUBDIV_64);
    // Registers the delay with a default of 0.5 seconds and reads back whatever the project set.
    // Without project settings the member keeps its initial value.
    if (ProjectSettings *settings = ProjectSettings::get_singleton()) {
        const char *delay = "gui/timers/tooltip_delay_sec";
        gui.tooltip_delay_sec = settings->global_def(delay, 0.5).operator float();
        settings->set_custom_property_info(delay,
                                           PropertyInfo(Variant::REAL, delay, PROPERTY_HINT_RANGE, "0,5,0.01,or_greater"));
    }
    // The instance id makes the group names unique to this viewport, so a group call for one
    // viewport's input does not reach nodes under another.
    const String id = itos((int64_t)get_instance_id());
    input_group = "_vp_input" + id;
    gui_input_group = "_vp_gui_input" + id;
    unhandled_input_group = "_vp_unhandled_input" + id;
    unhandled_key_input_group = "_vp_unhandled_key_input" + id;
}

Viewport::~Viewport() {
    // The textures that still name this viewport name none from now on.
    for (Set<ViewportTexture *>::Element *E = bound_textures.front(); E; E = E->next()) {
        E->get()->vp = nullptr;
    }
    // The override camera and the viewport rid belong to this object. The server is checked again
    // before each free, since none may exist when the viewport is destroyed.
    if (camera_override.rid.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->free(camera_override.rid);
    }
    if (viewport.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->free(viewport);
    }
}

// -- Worlds -----------------------------------------------------------------------------------------

Ref<World2D> Viewport::find_world_2d() const {
    if (world_2d.is_valid()) {
        return world_2d;
    }
    if (parent) {
        return parent->find_world_2d();
    }
    return Ref<World2D>();
}

// The order of the lookup is the rule: a private copy beats the assigned world, which beats
// whatever the parent viewport finds. The result is null when the chain ends without a world, and
// callers have to test for that.
Ref<World> Viewport::find_world() const {
    if (own_world.is_valid()) {
        return own_world;
    }
    if (world.is_valid()) {
        return world;
    }
    if (parent) {
        return parent->find_world();
    }
    return Ref<World>();
}

// Moves the viewport from one 2D world to another. Passing null is answered with a warning and a
// fresh world, so world_2d stays non-null afterwards. Asking for the world the parent already
// shows is refused and changes nothing.
void Viewport::set_world_2d(const Ref<World2D> &p_world_2d) {
    if (world_2d == p_world_2d) {
        return;
    }
    if (parent && parent->find_world_2d() == p_world_2d) {
        WARN_PRINT("Unable to use parent world as world_2d");
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    if (is_inside_tree()) {
        // Must run before world_2d is replaced: find_world_2d and current_canvas still name the
        // old world here, and its notifier index and canvas are the ones to leave.
        find_world_2d()->get_notifier_index()->_remove_viewport(this);
        if (vs && viewport.is_valid()) {
            vs->viewport_remove_canvas(viewport, current_canvas);
        }
    }
    if (p_world_2d.is_valid()) {
        world_2d = p_world_2d;
    } else {
        WARN_PRINT("Invalid world");
        world_2d.instance();
    }
    if (is_inside_tree()) {
        current_canvas = find_world_2d()->get_canvas();
        if (vs && viewport.is_valid()) {
            vs->viewport_attach_canvas(viewport, current_canvas);
        }
        // Registered with an empty rectangle; update_worlds supplies the real visible area.
        find_world_2d()->get_notifier_index()->_add_viewport(this, Rect2());
    }
}

// Tells the server which 3D scenario to draw. With no world in reach an empty rid is sent, which
// takes the earlier scenario away.
void Viewport::_send_scenario() {
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs || !viewport.is_valid()) {
        return;
    }
    const Ref<World> w = find_world();
    vs->viewport_set_scenario(viewport, w.is_valid() ? w->get_scenario() : RID());
}

// The caller must have checked that world is set, as it is dereferenced here.
Ref<World> Viewport::_duplicate_world() const {
    Ref<World> copy = world->duplicate();
    return copy;
}

// Nodes are told to leave while find_world still returns the old world, then the members change,
// then they are told to enter. The "changed" signal is kept connected exactly while both world and
// own_world are set; this method, set_use_own_world and the disconnects in them hold to that rule.
void Viewport::set_world(const Ref<World> &p_world) {
    if (world == p_world) {
        return;
    }
    if (is_inside_tree()) {
        propagate_exit_world(this);
    }
    if (own_world.is_valid() && world.is_valid()) {
        world->disconnect("changed", this, "_own_world_changed");
    }
    world = p_world;
    if (own_world.is_valid()) {
        if (world.is_valid()) {
            // With a private world in use, a newly assigned world is copied and the copy is what
            // gets used; the connection that follows keeps the copy up to date.
            own_world = _duplicate_world();
            (void)world->connect("changed", this, "_own_world_changed");
        } else {
            // Own world stays switched on although there is nothing to copy, so it gets a blank
            // one. A null own_world would mean the option is off.
            own_world.instance();
        }
    }
    if (is_inside_tree()) {
        propagate_enter_world(this);
        _send_scenario();
    }
}

// Whether own_world is valid serves as the on/off flag; there is no separate boolean. Turning it
// on copies the assigned world or makes a blank one, and turning it off falls back to the assigned
// world or the parent's.
void Viewport::set_use_own_world(bool p_use) {
    if (p_use == own_world.is_valid()) {
        return;
    }
    if (is_inside_tree()) {
        propagate_exit_world(this);
    }
    if (!p_use) {
        own_world.unref();
        if (world.is_valid()) {
            world->disconnect("changed", this, "_own_world_changed");
        }
    } else if (world.is_valid()) {
        own_world = _duplicate_world();
        (void)world->connect("changed", this, "_own_world_changed");
    } else {
        own_world.instance();
    }
    if (is_inside_tree()) {
        propagate_enter_world(this);
        _send_scenario();
    }
}

// Runs when the assigned world reports a change while a private copy is in use. The old copy is
// stale, so it is replaced by a new one, with the nodes leaving and entering around the swap.
void Viewport::_own_world_changed() {
    ERR_FAIL_COND(world.is_null());
    ERR_FAIL_COND(own_world.is_null());
    if (is_inside_tree()) {
        propagate_exit_world(this);
    }
    own_world = _duplicate_world();
    if (is_inside_tree()) {
        propagate_enter_world(this);
    }
    // Tested again because the enter notifications run node code, which may have taken the
    // viewport out of the tree.
    if (is_inside_tree()) {
        _send_scenario();
    }
}

namespace {

// These two go out as plain numbers to nodes recognised by class name, so the receiving classes
// must use the same values.
constexpr int NOTIFICATION_ENTER_WORLD = 41;
constexpr int NOTIFICATION_EXIT_WORLD = 42;

// 3D nodes are told by name: this layer does not include their classes.
bool takes_world_notifications(const Node *p_node) {
    return p_node->is_class("Spatial") || p_node->is_class("WorldEnvironment");
}

// Walks the subtree and stops at borders between worlds. The start node is exempt from the tests,
// so a viewport with its own world can still address its contents. A nested viewport with a world
// or own world ends its branch, while one without passes the notification on, because its nodes
// use the outer world.
void propagate_world(Node *p_start, Node *p_node, int p_notification) {
    if (p_node != p_start) {
        if (!p_node->is_inside_tree()) {
            return;
        }
        if (takes_world_notifications(p_node)) {
            // Leaving a world travels in reverse, as a 3D node's own exit does.
            p_node->notification(p_notification, p_notification == NOTIFICATION_EXIT_WORLD);
        } else if (Viewport *vp = Object::cast_to<Viewport>(p_node)) {
            if (vp->get_world().is_valid() || vp->is_using_own_world()) {
                return; // it has a 3D world of its own
            }
        }
    }
    for (int i = 0; i < p_node->get_child_count(); i++) {
        propagate_world(p_start, p_node->get_child(i), p_notification);
    }
}

} // namespace

// Call it after the world members have changed: receivers that look up their world then find the
// new one.
void Viewport::propagate_enter_world(Node *p_start) {
    propagate_world(p_start, p_start, NOTIFICATION_ENTER_WORLD);
}

// Call it before the world members change, so receivers can still reach the world they are
// leaving.
void Viewport::propagate_exit_world(Node *p_start) {
    propagate_world(p_start, p_start, NOTIFICATION_EXIT_WORLD);
}

// Gives the notifier indexes the area in view, which is what lets 2D and 3D visibility notifiers
// report entering and leaving.
void Viewport::update_worlds() {
    if (!is_inside_tree()) {
        return;
    }
    const Rect2 abstracted_rect = Rect2(Vector2(), get_visible_rect().size);
    // Takes the visible rectangle back into world coordinates. With an identity global transform,
    // a canvas transform that shifts by (-100, 0) and an 800 by 600 view, the result starts at
    // (100, 0) and is still 800 by 600.
    const Rect2 xformed_rect = (global_canvas_transform * canvas_transform).affine_inverse().xform(abstracted_rect);
    World2DNotifierIndex *index = find_world_2d()->get_notifier_index();
    index->_update_viewport(this, xformed_rect);
    index->_update_visibility();
    const Ref<World> world_3d = find_world();
    if (world_3d.is_valid()) {
        world_3d->get_notifier_index()->_update((uint64_t)get_tree()->get_frame());
    }
}


// -- Render settings --------------------------------------------------------------------------------

namespace {

// Yields the server when there is both a server and a viewport rid to address, otherwise null. The
// setters store their value before asking, so the getters stay right without a server.
VisualServer *vs_of(RID p_viewport) {
    return p_viewport.is_valid() ? VisualServer::get_singleton() : nullptr;
}

} // namespace

// A setter that skips an unchanged value, and one that sends every call.
#define VIEWPORT_SETTER_IGNORING_SAME(m_setter, m_type, m_field, m_command)                                           \
    void Viewport::m_setter(m_type p_value) {                                                                          \
        if (m_field == p_value) {                                                                                      \
            return;                                                                                                    \
        }                                                                                                              \
        m_field = p_value;                                                                                             \
        if (VisualServer *vs = vs_of(viewport)) {                                                                      \
            vs->m_command;                                                                                             \
        }                                                                                                              \
    }
// In both macros m_command is pasted as text and picks up the names p_value, viewport and vs from
// the body around it. Renaming one of them breaks the uses below.
#define VIEWPORT_SETTER_SENDING_SAME(m_setter, m_type, m_field, m_command)                                            \
    void Viewport::m_setter(m_type p_value) {                                                                          \
        m_field = p_value;                                                                                             \
        if (VisualServer *vs = vs_of(viewport)) {                                                                      \
            vs->m_command;                                                                                             \
        }                                                                                                              \
    }

// Whether a setting skips equal values is chosen for each line here. Those that send on every call
// reach the server again even when the stored value is the same, so swapping one macro for the
// other changes behaviour.
VIEWPORT_SETTER_SENDING_SAME(set_use_arvr, bool, arvr, viewport_set_use_arvr(viewport, p_value))
VIEWPORT_SETTER_SENDING_SAME(set_transparent_background, bool, transparent_bg,
                             viewport_set_transparent_background(viewport, p_value))
VIEWPORT_SETTER_IGNORING_SAME(set_use_fxaa, bool, use_fxaa, viewport_set_use_fxaa(viewport, p_value))
VIEWPORT_SETTER_IGNORING_SAME(set_use_debanding, bool, use_debanding, viewport_set_use_debanding(viewport, p_value))
VIEWPORT_SETTER_IGNORING_SAME(set_sharpen_intensity, float, sharpen_intensity,
                              viewport_set_sharpen_intensity(viewport, p_value))
VIEWPORT_SETTER_IGNORING_SAME(set_hdr, bool, hdr, viewport_set_hdr(viewport, p_value))
VIEWPORT_SETTER_IGNORING_SAME(set_use_32_bpc_depth, bool, use_32_bpc_depth,
                              viewport_set_use_32_bpc_depth(viewport, p_value))
VIEWPORT_SETTER_SENDING_SAME(set_disable_3d, bool, disable_3d, viewport_set_disable_3d(viewport, p_value))
VIEWPORT_SETTER_SENDING_SAME(set_keep_3d_linear, bool, keep_3d_linear, viewport_set_keep_3d_linear(viewport, p_value))
VIEWPORT_SETTER_IGNORING_SAME(set_usage, Usage, usage,
                              viewport_set_usage(viewport, VisualServer::ViewportUsage(p_value)))
VIEWPORT_SETTER_IGNORING_SAME(set_use_render_direct_to_screen, bool, render_direct_to_screen,
                              viewport_set_render_direct_to_screen(viewport, p_value))
VIEWPORT_SETTER_SENDING_SAME(set_debug_draw, DebugDraw, debug_draw,
                             viewport_set_debug_draw(viewport, VisualServer::ViewportDebugDraw(p_value)))
VIEWPORT_SETTER_SENDING_SAME(set_vflip, bool, vflip, viewport_set_vflip(viewport, p_value))
VIEWPORT_SETTER_SENDING_SAME(set_clear_mode, ClearMode, clear_mode,
                             viewport_set_clear_mode(viewport, VisualServer::ViewportClearMode(p_value)))
VIEWPORT_SETTER_SENDING_SAME(set_update_mode, UpdateMode, update_mode,
                             viewport_set_update_mode(viewport, VisualServer::ViewportUpdateMode(p_value)))
VIEWPORT_SETTER_IGNORING_SAME(set_shadow_atlas_size, int, shadow_atlas_size,
                              viewport_set_shadow_atlas_size(viewport, p_value))

#undef VIEWPORT_SETTER_IGNORING_SAME
#undef VIEWPORT_SETTER_SENDING_SAME

void Viewport::set_msaa(MSAA p_msaa) {
    // Accepts 0 to 6, one value for each entry in the "msaa" property's enum hint. The two lists
    // have to grow together.
    ERR_FAIL_INDEX(p_msaa, 7);
    if (msaa == p_msaa) {
        return;
    }
    msaa = p_msaa;
    if (VisualServer *vs = vs_of(viewport)) {
        vs->viewport_set_msaa(viewport, VisualServer::ViewportMSAA(p_msaa));
    }
}

// Both indexes are checked before use, as they address a member array and the table below.
// SHADOW_ATLAS_QUADRANT_SUBDIV_MAX passes as a stored initial value but is refused as an argument.
void Viewport::set_shadow_atlas_quadrant_subdiv(int p_quadrant, ShadowAtlasQuadrantSubdiv p_subdiv) {
    ERR_FAIL_INDEX(p_quadrant, 4);
    ERR_FAIL_INDEX(p_subdiv, SHADOW_ATLAS_QUADRANT_SUBDIV_MAX);
    if (shadow_atlas_quadrant_subdiv[p_quadrant] == p_subdiv) {
        return;
    }
    shadow_atlas_quadrant_subdiv[p_quadrant] = p_subdiv;
    // Turns the enum into the number of shadows the server expects: 0 for disabled, then powers of
    // four. Index 3, for example, sends 16. The order must match the enum and the property hint
    // for the quadrants.
    static const int shadow_counts[SHADOW_ATLAS_QUADRANT_SUBDIV_MAX] = {0, 1, 4, 16, 64, 256, 1024};
    if (VisualServer *vs = vs_of(viewport)) {
        vs->viewport_set_shadow_atlas_quadrant_subdivision(viewport, p_quadrant, shadow_counts[p_subdiv]);
    }
}

Viewport::ShadowAtlasQuadrantSubdiv Viewport::get_shadow_atlas_quadrant_subdiv(int p_quadrant) const {
    ERR_FAIL_INDEX_V(p_quadrant, 4, SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED);
    return shadow_atlas_quadrant_subdiv[p_quadrant];
}

// Reads as 0 when there is no server to ask.
int Viewport::get_render_info(RenderInfo p_info) {
    VisualServer *vs = vs_of(viewport);
    return vs ? vs->viewport_get_render_info(viewport, VisualServer::ViewportRenderInfo(p_info)) : 0;
}

// An empty rectangle means the viewport is not attached to the screen. The stored value matters
// beyond drawing: _vp_input and _vp_unhandled_input refuse events while it is empty, and
// _get_input_pre_xform scales by it.
void Viewport::set_attach_to_screen_rect(const Rect2 &p_rect) {
    if (VisualServer *vs = vs_of(viewport)) {
        vs->viewport_attach_to_screen(viewport, p_rect, 0);
    }
    to_screen_rect = p_rect;
}

// Hides settings that do not apply to the running renderer. A low-end renderer loses the five
// listed by name, and the others lose render_direct_to_screen. Without a server the property is
// left as registered.
void Viewport::_validate_property(PropertyInfo &r_property) const {
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs) {
        return;
    }
    const bool reduced = vs->is_low_end();
    const String &name = r_property.name;
    const bool hidden_when_reduced = name == "hdr" || name == "use_32_bpc_depth" || name == "debanding" ||
                                     name == "sharpen_intensity" || name == "debug_draw";
    if ((reduced && hidden_when_reduced) || (!reduced && name == "render_direct_to_screen")) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR | (1 << 20);
    }
}

String Viewport::get_configuration_warning() const {
    String warning = Node::get_configuration_warning();
    if (size.x <= 1 || size.y <= 1) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
    }
    if (hdr && (usage == USAGE_2D || usage == USAGE_2D_NO_SAMPLING)) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
    }
    return warning;
}

// -- Canvas transforms and size ---------------------------------------------------------------------

void Viewport::set_canvas_transform(const Transform2D &p_transform) {
    // The transform is stored even while an override is active, so that switching the override off
    // brings back the latest value and not the one from when it began.
    canvas_transform = p_transform;
    if (!override_canvas_transform) {
        _send_canvas_transform();
    }
}

void Viewport::_send_canvas_transform() {
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs || !viewport.is_valid()) {
        return;
    }
    // One place decides which of the two transforms is sent, so callers can ask for a send without
    // knowing whether the override is on.
    vs->viewport_set_canvas_transform(viewport, find_world_2d()->get_canvas(),
                                      override_canvas_transform ? canvas_transform_override : canvas_transform);
}

void Viewport::set_canvas_transform_override_enabled(bool p_enable) {
    if (override_canvas_transform == p_enable) {
        return;
    }
    // Sent on switching in either direction: on puts the override in force, off restores the
    // normal transform.
    override_canvas_transform = p_enable;
    _send_canvas_transform();
}

void Viewport::set_canvas_transform_override(const Transform2D &p_transform) {
    if (canvas_transform_override == p_transform) {
        return;
    }
    // Kept for later when the override is off; enabling it sends the value.
    canvas_transform_override = p_transform;
    if (override_canvas_transform) {
        _send_canvas_transform();
    }
}

void Viewport::set_global_canvas_transform(const Transform2D &p_transform) {
    global_canvas_transform = p_transform;
    _update_global_canvas_transform();
}

// The server receives the final transform, not the bare global one, so this has to run after a
// change to the stretch as well.
void Viewport::_update_global_canvas_transform() {
    VisualServer *vs = VisualServer::get_singleton();
    if (vs && viewport.is_valid()) {
        vs->viewport_set_global_canvas_transform(viewport, get_final_transform());
    }
}

namespace {

// A zero denominator scales that axis by 1 instead of making an infinite or undefined transform.
float safe_ratio(float p_numerator, float p_denominator) {
    return p_denominator == 0 ? 1.0f : p_numerator / p_denominator;
}

} // namespace

// Scales the override size, margins included, up to the real size. With a size of 1280 by 720, an
// override of 620 by 340 and a margin of 10, the ratios are 1280/640 and 720/360, so the scale is
// 2 and the origin lands at (20, 20). Unless both the override and its stretch are on, the
// transform is the identity.
void Viewport::update_stretch_transform() {
    if (size_override_stretch && size_override) {
        const Vector2 scale(safe_ratio(size.x, size_override_size.x + size_override_margin.x * 2),
                            safe_ratio(size.y, size_override_size.y + size_override_margin.y * 2));
        stretch_transform = Transform2D();
        stretch_transform.elements[0] = Vector2(scale.x, 0);
        stretch_transform.elements[1] = Vector2(0, scale.y);
        stretch_transform.elements[2] = size_override_margin * scale;
    } else {
        stretch_transform = Transform2D();
    }
    _update_global_canvas_transform();
}

// Stores the whole-number size and passes the change on to the server, a parent that cares, the
// stretch transform and the "size_changed" listeners. A request of (100.7, 50.2) becomes (100,
// 50), and asking for (100.9, 50) after that does nothing.
void Viewport::set_size(const Size2 &p_size) {
    const Size2 floored = p_size.floor();
    if (size == floored) {
        return;
    }
    // A negative or non-finite size would reach the render target: refused whole, the old size kept.
    ERR_FAIL_COND(floored.x < 0 || floored.y < 0);
    // NaN compares false with everything, so it slips past both the equality test and the negative
    // test. This check is what stops it.
    ERR_FAIL_COND(!is_finite_vector(floored));
    size = floored;
    VisualServer *vs = VisualServer::get_singleton();
    if (vs && viewport.is_valid()) {
        vs->viewport_set_size(viewport, truncate_to<int>(size.x), truncate_to<int>(size.y));
    }
    // The parent is found by method name, not by class, so whichever parent has
    // "minimum_size_changed" gets to lay itself out again.
    if (get_parent() && get_parent()->has_method("minimum_size_changed")) {
        get_parent()->call("minimum_size_changed");
    }
    update_stretch_transform();
    (void)emit_signal("size_changed");
}

void Viewport::set_size_override(bool p_enable, const Size2 &p_size, const Vector2 &p_margin) {
    if (size_override == p_enable && p_size == size_override_size) {
        return;
    }
    size_override = p_enable;
    // A size with both parts negative leaves the stored one alone. The script binding's default of
    // (-1, -1) relies on this, so a script can switch the override on or off without repeating the
    // size.
    if (p_size.x >= 0 || p_size.y >= 0) {
        size_override_size = p_size;
    }
    size_override_margin = p_margin;
    update_stretch_transform();
    (void)emit_signal("size_changed");
}

void Viewport::set_size_override_stretch(bool p_enable) {
    if (size_override_stretch == p_enable) {
        return;
    }
    // Does not emit "size_changed", since the visible rectangle stays the same; the transform is
    // what changes.
    size_override_stretch = p_enable;
    update_stretch_transform();
}

// The size that content is laid out in: the override when enabled, else the real size, else the
// window's size for a viewport that was given none. The position is zero in each case.
Rect2 Viewport::get_visible_rect() const {
    if (size_override) {
        return Rect2(Point2(), size_override_size);
    }
    if (size == Size2()) {
        return Rect2(Point2(), OS::get_singleton() ? OS::get_singleton()->get_window_size() : Size2());
    }
    return Rect2(Point2(), size);
}

// Maps a point on screen to the viewport's own pixels. Attached at (100, 50) with 400 by 300 on
// screen and a size of 800 by 600, the scale is 2 and the origin (-200, -100), so (100, 50) maps
// to (0, 0) and (300, 200) to (400, 300). An unattached viewport gets the identity.
Transform2D Viewport::_get_input_pre_xform() const {
    Transform2D pre;
    if (to_screen_rect == Rect2()) {
        return pre;
    }
    const Vector2 scale(safe_ratio(size.x, to_screen_rect.size.x), safe_ratio(size.y, to_screen_rect.size.y));
    pre.elements[0] = Vector2(scale.x, 0);
    pre.elements[1] = Vector2(0, scale.y);
    pre.elements[2] = -to_screen_rect.position * scale;
    return pre;
}

// A parent that has a global position, such as a container control, shifts the viewport on screen.
// It is asked by method name, and a parent without that method counts as placed at zero.
Vector2 Viewport::_get_window_offset() const {
    if (get_parent() && get_parent()->has_method("get_global_position")) {
        return get_parent()->call("get_global_position");
    }
    return Vector2();
}

Vector2 Viewport::get_mouse_position() const {
    // Read from right to left: screen to viewport pixels first, then the final transform undone to
    // reach canvas coordinates. make_input_local builds the same matrix, so a polled position and
    // an event's position agree.
    const Transform2D xform = get_final_transform().affine_inverse() * _get_input_pre_xform();
    const Vector2 mouse = Input::get_singleton() ? Input::get_singleton()->get_mouse_position() : Vector2();
    return xform.xform(mouse - _get_window_offset());
}

void Viewport::warp_mouse(const Vector2 &p_position) {
    const Transform2D xform = get_final_transform().affine_inverse() * _get_input_pre_xform();
    if (Input::get_singleton()) {
        Input::get_singleton()->warp_mouse_position(xform.affine_inverse().xform(p_position));
    }
}

// Converts an event from the parent's coordinates into this viewport's. A null event is handed
// back as it is.
Ref<InputEvent> Viewport::make_input_local(const Ref<InputEvent> &p_event) const {
    if (p_event.is_null()) {
        return p_event;
    }
    const Transform2D xform = get_final_transform().affine_inverse() * _get_input_pre_xform();
    return p_event->xformed_by(xform, -_get_window_offset());
}

void Viewport::update_canvas_items() {
    // An explicit stack: deep trees cannot overflow it.
    Vector<Node *> stack;
    // Pushed from last to first so that the first child is popped first and items are visited in
    // tree order.
    for (int i = get_child_count() - 1; i >= 0; i--) {
        stack.push_back(get_child(i));
    }
    while (!stack.empty()) {
        Node *n = stack[stack.size() - 1];
        stack.remove(stack.size() - 1);
        // A nested viewport is skipped together with its content, since its items belong to that
        // viewport.
        if (Object::cast_to<Viewport>(n)) {
            continue;
        }
        if (CanvasItem *item = Object::cast_to<CanvasItem>(n)) {
            item->update();
        }
        for (int i = n->get_child_count() - 1; i >= 0; i--) {
            stack.push_back(n->get_child(i));
        }
    }
}

// -- GUI helpers ------------------------------------------------------------------------------------

namespace {

bool is_wheel_button(int p_button) {
    // Relies on the wheel buttons having consecutive numbers, with up first and right last.
    return p_button >= BUTTON_WHEEL_UP && p_button <= BUTTON_WHEEL_RIGHT;
}

uint32_t button_bit(int p_button) {
    // Button 1 gives 1, button 2 gives 2 and button 3 gives 4. Numbers outside 1 to 32 give 0,
    // which avoids an undefined shift and makes such a button invisible to the masks.
    return p_button >= 1 && p_button <= 32 ? 1u << (p_button - 1) : 0;
}

// Mouse enter and exit go up the parents that take mouse input, until one stops them.
void _gui_notify_chain(Control *p_control, int p_what) {
    CanvasItem *item = p_control;
    while (item) {
        Control *control = Object::cast_to<Control>(item);
        if (control) {
            if (control->get_mouse_filter() != Control::MOUSE_FILTER_IGNORE) {
                // The id is read before the notification, because a handler may free the control
                // and it could not be asked afterwards.
                const ObjectID id = control->get_instance_id();
                control->notification(p_what);
                if (!is_alive(control, id)) {
                    return;
                }
            }
            // A handler may have taken the control out of the tree, in which case its parents no
            // longer form the chain the pointer was over.
            if (!control->is_inside_tree() || control->get_mouse_filter() == Control::MOUSE_FILTER_STOP) {
                return;
            }
        }
        if (item->is_set_as_toplevel()) {
            return;
        }
        item = Object::cast_to<CanvasItem>(item->get_parent());
    }
}

} // namespace

// -- Input entry and handled state ----------------------------------------------------------------

void Viewport::set_input_as_handled() {
    // A consumed event ends every physics mouse-over.
    const ObjectID self_id = get_instance_id();
    // Done before the flag is set. The exit callbacks run script, which may free the viewport,
    // hence the check before a member is touched again.
    _clear_physics_hover(false);
    if (!is_alive(this, self_id)) {
        return;
    }
    // The handled flag lives in one of two places: in this viewport when it handles input locally,
    // otherwise in the tree, where other viewports see it too. is_input_handled must make the same
    // choice.
    if (handle_input_locally) {
        local_handled = true;
        return;
    }
    ERR_FAIL_COND(!is_inside_tree());
    get_tree()->set_input_as_handled();
}

bool Viewport::is_input_handled() const {
    if (handle_input_locally) {
        return local_handled;
    }
    ERR_FAIL_COND_V(!is_inside_tree(), false);
    return get_tree()->is_input_handled();
}

// Main entry for an event already in this viewport's coordinates. The "_input" group sees it first
// and may consume it; what is left goes to the GUI.
void Viewport::input(const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND(!is_inside_tree());
    // The local flag describes one event, so it starts over here. The tree's flag is not reset
    // here.
    local_handled = false;
    if (!is_input_handled()) {
        get_tree()->call_group_input(input_group, "_input", p_event);
    }
    // A script's _input may have taken this viewport out of the tree.
    if (!is_inside_tree()) {
        return;
    }
    if (!is_input_handled()) {
        _gui_input_event(p_event);
    } else {
        // The GUI does not see an event that was consumed earlier, but a button release in it
        // still has to be counted.
        _gui_cleanup_internal_state(p_event);
    }
}

// Second stage, for events that neither "_input" nor the GUI consumed. Picking is not done here:
// events are queued, and _process_picking works through them later.
void Viewport::unhandled_input(const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND(!is_inside_tree());
    SceneTree *tree = get_tree();
    tree->call_group_input(unhandled_input_group, "_unhandled_input", p_event);
    // Keys nobody handled go on to the unhandled-key receivers; the tree's flag decides even for
    // a viewport that handles input locally.
    if (!tree->is_input_handled() && Object::cast_to<InputEventKey>(p_event.ptr())) {
        tree->call_group_input(unhandled_key_input_group, "_unhandled_key_input", p_event);
    }
    if (!physics_object_picking || tree->is_input_handled() || p_event.is_null()) {
        return;
    }
    if (Input::get_singleton() && Input::get_singleton()->get_mouse_mode() == Input::MOUSE_MODE_CAPTURED) {
        return; // a captured pointer points at nothing
    }
    const InputEvent *ev = p_event.ptr();
    // Keys only carry the modifier state to the picking pass.
    if (Object::cast_to<InputEventMouseButton>(ev) || Object::cast_to<InputEventMouseMotion>(ev) ||
        Object::cast_to<InputEventScreenDrag>(ev) || Object::cast_to<InputEventScreenTouch>(ev) ||
        Object::cast_to<InputEventKey>(ev)) {
        picking_queue.push_back(p_event);
    }
}

void Viewport::set_physics_object_picking(bool p_enable) {
    // Switching off drops the queued events, so switching on again does not replay old clicks.
    physics_object_picking = p_enable;
    if (!physics_object_picking) {
        picking_queue.clear();
    }
}

void Viewport::_vp_input(const Ref<InputEvent> &p_event) {
    if (input_disabled || to_screen_rect == Rect2()) {
        return; // not attached to the screen: no input from the tree
    }
    // The tree hands out events in the outer coordinates, so they are converted once here. input
    // and unhandled_input expect local positions.
    input(make_input_local(p_event));
}

void Viewport::_vp_unhandled_input(const Ref<InputEvent> &p_event) {
    if (input_disabled || to_screen_rect == Rect2()) {
        return;
    }
    unhandled_input(make_input_local(p_event));
}

void Viewport::_vp_input_text(const String &p_text) {
    // Whatever the input gates say: typed text goes to the focus owner that can take it.
    if (gui.focus_owner) {
        (void)gui.focus_owner->call("set_text", p_text);
    }
}

// With the project setting present and on, disabling input also ends what the mouse was doing: the
// owner hears its releases, the hovered control hears the pointer leave, and the tooltip goes.
// Otherwise that state is kept until input comes back.
void Viewport::set_disable_input(bool p_disable) {
    if (p_disable == input_disabled) {
        return;
    }
    ProjectSettings *settings = ProjectSettings::get_singleton();
    const char *drop = "gui/common/drop_mouse_on_gui_input_disabled";
    if (p_disable && settings && settings->has_setting(drop) && settings->get_setting(drop).operator bool()) {
        _gui_release_mouse_owner();
        if (gui.hover_control) {
            Control *old = gui.hover_control;
            // Cleared before the notifications, so code they run does not find a control that is
            // already being left.
            gui.hover_control = nullptr;
            _gui_notify_chain(old, Control::NOTIFICATION_MOUSE_EXIT);
        }
        _gui_clear_tooltip();
    }
    input_disabled = p_disable;
}

// -- Cameras and listeners --------------------------------------------------------------------------

void Viewport::_attach_current_camera() {
    if (camera_override.rid.is_valid()) {
        return; // the override camera stays attached until it ends
    }
    if (VisualServer *vs = vs_of(viewport)) {
        // With no current camera an empty rid is attached, which detaches the previous one.
        vs->viewport_attach_camera(viewport, camera ? camera->get_camera_rid() : RID());
    }
}

// The old camera hears that it lost the role before the member changes, and the new one hears that
// it has it after the server is attached. A handler that asks for the current camera therefore
// gets an answer that fits its notification.
void Viewport::set_current_camera(Camera *p_camera) {
    if (camera == p_camera) {
        return;
    }
    if (camera) {
        camera->notification(Camera::NOTIFICATION_LOST_CURRENT);
    }
    camera = p_camera;
    _attach_current_camera();
    if (camera) {
        camera->notification(Camera::NOTIFICATION_BECAME_CURRENT);
    }
}

// Returns true when this is the sole registered camera, which lets the caller decide whether to
// make it current.
bool Viewport::add_camera(Camera *p_camera) {
    cameras.insert(p_camera);
    return cameras.size() == 1;
}

// Leaves the role empty when the current camera goes; make_next_camera_current is what passes it
// on.
void Viewport::remove_camera(Camera *p_camera) {
    cameras.erase(p_camera);
    if (camera == p_camera) {
        camera->notification(Camera::NOTIFICATION_LOST_CURRENT);
        camera = nullptr;
    }
}

namespace {

// Gives the role to the first registered node inside the tree other than p_exclude. Making one
// current runs its handlers, which may register or drop others: walk a copy, re-check membership,
// and stop once some node holds the role.
template <class T> void make_next_current(const Set<T *> &p_set, T *p_exclude, T *const &r_current) {
    Vector<T *> candidates;
    for (const typename Set<T *>::Element *E = p_set.front(); E; E = E->next()) {
        candidates.push_back(E->get());
    }
    for (int i = 0; i < candidates.size(); i++) {
        T *node = candidates[i];
        if (node == p_exclude || !p_set.has(node) || !node->is_inside_tree()) {
            continue;
        }
        // r_current is a reference to the viewport's own member, so a camera or listener that took
        // the role during an earlier make_current call is noticed here.
        if (r_current) {
            return;
        }
        node->make_current();
    }
}

// The registered node that comes first in tree order.
template <class T> T *first_in_tree_order(const Set<T *> &p_set) {
    // Stays null for an empty set. The callers dereference the result and so test for an empty set
    // first.
    T *first = nullptr;
    for (const typename Set<T *>::Element *E = p_set.front(); E; E = E->next()) {
        if (!first || first->is_greater_than(E->get())) {
            first = E->get();
        }
    }
    return first;
}

} // namespace

void Viewport::make_next_camera_current(Camera *p_exclude) {
    make_next_current(cameras, p_exclude, camera);
}

void Viewport::set_current_listener(Listener *p_listener) {
    if (listener == p_listener) {
        return;
    }
    // Unlike a camera, a listener gets no notification here when it gains or loses the role.
    listener = p_listener;
}

bool Viewport::add_listener(Listener *p_listener) {
    listeners.insert(p_listener);
    return listeners.size() == 1;
}

void Viewport::remove_listener(Listener *p_listener) {
    listeners.erase(p_listener);
    if (listener == p_listener) {
        listener = nullptr; // never left pointing at a node that is gone
    }
}

void Viewport::make_next_listener_current(Listener *p_exclude) {
    make_next_current(listeners, p_exclude, listener);
}

// A valid rid is what marks the override as enabled. The override takes the viewport's camera slot
// on the server, while the current camera keeps its role for picking and for scripts.
void Viewport::set_camera_override_enabled(bool p_enable) {
    if (p_enable == camera_override.rid.is_valid()) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    ERR_FAIL_COND(!vs);
    if (p_enable) {
        camera_override.rid = vs->camera_create();
        if (viewport.is_valid()) {
            vs->viewport_attach_camera(viewport, camera_override.rid);
        }
        return;
    }
    vs->free(camera_override.rid);
    // Cleared before the reattachment, because _attach_current_camera does nothing while this rid
    // is valid.
    camera_override.rid = RID();
    _attach_current_camera();
}

// Ignored while the override is off, as there is no server camera to move. The valid rid also
// tells that a server existed when the override began.
void Viewport::set_camera_override_transform(const Transform &p_transform) {
    if (!camera_override.rid.is_valid()) {
        return;
    }
    camera_override.transform = p_transform;
    VisualServer::get_singleton()->camera_set_transform(camera_override.rid, p_transform);
}

void Viewport::set_camera_override_perspective(float p_fovy_degrees, float p_z_near, float p_z_far) {
    if (!camera_override.rid.is_valid()) {
        return;
    }
    CameraOverride &o = camera_override;
    if (o.projection == CameraOverride::PROJECTION_PERSPECTIVE && o.fov == p_fovy_degrees && o.z_near == p_z_near &&
        o.z_far == p_z_far) {
        return;
    }
    o.projection = CameraOverride::PROJECTION_PERSPECTIVE;
    o.fov = p_fovy_degrees;
    o.z_near = p_z_near;
    o.z_far = p_z_far;
    VisualServer::get_singleton()->camera_set_perspective(o.rid, o.fov, o.z_near, o.z_far);
}

void Viewport::set_camera_override_orthogonal(float p_size, float p_z_near, float p_z_far) {
    if (!camera_override.rid.is_valid()) {
        return;
    }
    CameraOverride &o = camera_override;
    if (o.projection == CameraOverride::PROJECTION_ORTHOGONAL && o.size == p_size && o.z_near == p_z_near &&
        o.z_far == p_z_far) {
        return;
    }
    o.projection = CameraOverride::PROJECTION_ORTHOGONAL;
    o.size = p_size;
    o.z_near = p_z_near;
    o.z_far = p_z_far;
    VisualServer::get_singleton()->camera_set_orthogonal(o.rid, o.size, o.z_near, o.z_far);
}

// -- Physics picking --------------------------------------------------------------------------------

namespace {

constexpr int PICK_DEVICE_SYNTHETIC = -2; // the picking pass's own motion under a still mouse
constexpr int PICK_DEVICE_EMULATED = -1; // mouse events made from touches
constexpr int PICK_MAX_2D_RESULTS = 64; // per canvas and event

bool is_synthetic_motion(const InputEvent *p_event) {
    return Object::cast_to<InputEventMouseMotion>(p_event) && p_event->get_device() == PICK_DEVICE_SYNTHETIC;
}

bool is_left_button(const InputEvent *p_event, bool p_pressed) {
    const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event);
    return mb && mb->get_button_index() == BUTTON_LEFT && mb->is_pressed() == p_pressed;
}

template <class T> T *object_of(ObjectID p_id) {
    // Gives null for a zero id, for an object that has been freed and for one of another class, so
    // callers need a single test.
    return p_id ? Object::cast_to<T>(ObjectDB::get_instance(p_id)) : nullptr;
}

} // namespace

// Ends the mouse-over of physics objects. With p_paused_only just those that cannot process now
// are left; the rest keep their hover, and a 3D object that can still process keeps its drag
// capture too.
void Viewport::_clear_physics_hover(bool p_paused_only) {
    // Without a known position _process_picking makes no synthetic motion, so a cleared hover does
    // not come straight back while the mouse rests.
    pick_pos_known = false;
    // Objects that no longer exist stay listed: a later pass drops them.
    Vector<ObjectID> leaving;
    for (Map<ObjectID, int64_t>::Element *E = pick_hover_2d.front(); E;) {
        // Taken before a possible erase, which invalidates the element.
        Map<ObjectID, int64_t>::Element *next = E->next();
        if (CollisionObject2D *co = object_of<CollisionObject2D>(E->key())) {
            if (!co->is_inside_tree()) {
                // An object outside the tree is dropped without an exit call.
                pick_hover_2d.erase(E);
            } else if (!p_paused_only || !co->can_process()) {
                leaving.push_back(E->key());
                pick_hover_2d.erase(E);
            }
        }
        E = next;
    }
    // The exit calls come after the map walk is finished, because a callback may change the hover
    // map. Each id is looked up again, since an earlier callback may have freed that object.
    const ObjectID self_id = get_instance_id();
    for (int i = 0; i < leaving.size(); i++) {
        if (CollisionObject2D *co = object_of<CollisionObject2D>(leaving[i])) {
            co->_mouse_exit();
            if (!is_alive(this, self_id)) {
                return;
            }
        }
    }
    if (CollisionObject *co = object_of<CollisionObject>(pick_hover_id)) {
        if (co->is_inside_tree()) {
            if (p_paused_only && co->can_process()) {
                return;
            }
            // Both ids are cleared before the callback, so an exit handler that ends up here again
            // finds no object to leave and is not called twice.
            pick_capture_id = 0;
            pick_hover_id = 0;
            co->_mouse_exit();
            return;
        }
    }
    pick_capture_id = 0;
    pick_hover_id = 0;
}

// Delivers one event to a 3D object and remembers where object and camera stood. Nothing is sent
// without a camera, as the handler receives it.
void Viewport::_send_3d_pick_event(Object *p_object, const Ref<InputEvent> &p_event, const Vector3 &p_position,
                                   const Vector3 &p_normal, int p_shape) {
    CollisionObject *co = Object::cast_to<CollisionObject>(p_object);
    if (!co || !camera) {
        return;
    }
    const Transform object_xform = co->get_global_transform();
    const Transform camera_xform = camera->get_global_transform();
    const ObjectID id = co->get_instance_id();
    // Nothing moved under a still mouse: the synthetic motion has nothing new to say.
    if (object_xform == pick_last_object_xform && camera_xform == pick_last_camera_xform &&
        id == pick_last_object_id && is_synthetic_motion(p_event.ptr())) {
        return;
    }
    const ObjectID self_id = get_instance_id();
    co->_input_event(camera, p_event, p_position, p_normal, p_shape);
    if (!is_alive(this, self_id)) {
        return;
    }
    // These are the transforms from before the handler ran. If the handler moved the object, the
    // next still-mouse pass finds a difference and reports again.
    pick_last_object_xform = object_xform;
    pick_last_camera_xform = camera_xform;
    pick_last_object_id = id;
}

// Sends the event to the 2D objects under a point, on every canvas of the viewport, and keeps the
// 2D hover map. It returns false when a callback freed the viewport, in which case the caller must
// not touch a member again.
bool Viewport::_pick_2d(const Ref<InputEvent> &p_event, const Vector2 &p_pos, bool p_is_mouse, bool p_ignore_paused) {
    Physics2DServer *ps = Physics2DServer::get_singleton();
    Ref<World2D> w2d = find_world_2d();
    Physics2DDirectSpaceState *space = ps && w2d.is_valid() ? ps->space_get_direct_state(w2d->get_space()) : nullptr;
    if (!space) {
        // No 2D physics to ask is not a failure: the caller goes on to the 3D pass.
        return true;
    }
    const ObjectID self_id = get_instance_id();
    // Objects under the mouse are stamped with this frame number. After the canvases are done, an
    // entry with another stamp was not under the pointer in this frame.
    const int64_t frame = get_tree()->get_frame();
    const bool synthetic = is_synthetic_motion(p_event.ptr());
    // The canvases as they are now: a callback may add or free layers.
    struct Canvas {
        Transform2D xform;
        ObjectID id;
    };
    Vector<Canvas> canvases;
    for (Set<CanvasLayer *>::Element *E = canvas_layers.front(); E; E = E->next()) {
        CanvasLayer *layer = E->get();
        // A null layer stands for the viewport's own canvas, which has no layer object; it uses
        // canvas_transform and the id 0.
        canvases.push_back(layer ? Canvas{layer->get_transform(), layer->get_instance_id()}
                                 : Canvas{canvas_transform, 0});
    }
    for (int c = 0; c < canvases.size(); c++) {
        // Each canvas has its own transform, so the same screen point is a different place in
        // each. On a layer shifted by (50, 0) the point (80, 20) becomes (30, 20).
        const Vector2 point = canvases[c].xform.affine_inverse().xform(p_pos);
        Physics2DDirectSpaceState::ShapeResult results[PICK_MAX_2D_RESULTS];
        const int count = space->intersect_point_on_canvas(point, canvases[c].id, results, PICK_MAX_2D_RESULTS,
                                                           Set<RID>(), 0xFFFFFFFF, true, true, true);
        for (int i = 0; i < count; i++) {
            const ObjectID id = results[i].collider_id;
            CollisionObject2D *co = object_of<CollisionObject2D>(id);
            if (!co || (p_ignore_paused && !co->can_process())) {
                continue;
            }
            bool send = true;
            if (p_is_mouse) {
                if (Map<ObjectID, int64_t>::Element *hover = pick_hover_2d.find(id)) {
                    // Refreshing the stamp is what keeps the object from being reported as left
                    // further down.
                    hover->value() = frame;
                    send = !synthetic; // already hovered: a still mouse tells it nothing new
                } else {
                    // Entered in the map before the callback, so that code run by the callback
                    // already finds the object hovered.
                    pick_hover_2d.insert(id, frame);
                    co->_mouse_enter();
                    if (!is_alive(this, self_id)) {
                        return false;
                    }
                    // The enter callback may have freed the object. It then gets no event, as send
                    // && co fails below.
                    co = object_of<CollisionObject2D>(id);
                }
            }
            if (send && co) {
                co->_input_event(this, p_event, results[i].shape);
                if (!is_alive(this, self_id)) {
                    return false;
                }
            }
        }
    }
    // Touches do not hover, so they neither add to the map nor remove from it.
    if (!p_is_mouse) {
        return true;
    }
    // Entries are erased first and their objects told afterwards, so a callback that changes the
    // map cannot break the walk. An object the pointer crossed earlier in the same frame still has
    // the current stamp, so its exit waits for a later frame.
    Vector<ObjectID> left;
    for (Map<ObjectID, int64_t>::Element *E = pick_hover_2d.front(); E;) {
        Map<ObjectID, int64_t>::Element *next = E->next();
        if (E->value() != frame) {
            left.push_back(E->key());
            pick_hover_2d.erase(E);
        }
        E = next;
    }
    for (int i = 0; i < left.size(); i++) {
        if (CollisionObject2D *co = object_of<CollisionObject2D>(left[i])) {
            co->_mouse_exit();
            if (!is_alive(this, self_id)) {
                return false;
            }
        }
    }
    return true;
}

// Works through the queued events: first the 2D objects, then either the 3D object holding a drag
// capture or a ray into the 3D world. p_ignore_paused makes it pass over objects that cannot
// process and first ends the hover of those that were paused meanwhile.
void Viewport::_process_picking(bool p_ignore_paused) {
    if (!is_inside_tree() || !physics_object_picking) {
        return;
    }
    if (to_screen_rect != Rect2() && Input::get_singleton() &&
        Input::get_singleton()->get_mouse_mode() == Input::MOUSE_MODE_CAPTURED) {
        return;
    }
    const ObjectID self_id = get_instance_id();
    if (p_ignore_paused) {
        _clear_physics_hover(true);
        if (!is_alive(this, self_id) || !is_inside_tree()) {
            return;
        }
    }
    // Needs a position from an earlier mouse event. One mouse event already in the queue is enough
    // to refresh the hover, so no extra motion is added then.
    if (pick_pos_known) {
        bool has_mouse_event = false;
        for (List<Ref<InputEvent>>::Element *E = picking_queue.front(); E && !has_mouse_event; E = E->next()) {
            has_mouse_event = Object::cast_to<InputEventMouse>(E->get().ptr()) != nullptr;
        }
        if (!has_mouse_event) {
            // Objects and cameras moving under a still mouse enter and leave through this motion.
            Ref<InputEventMouseMotion> still;
            still.instance();
            still->set_device(PICK_DEVICE_SYNTHETIC);
            still->set_position(pick_last_pos);
            still->set_global_position(pick_last_pos);
            // The motion repeats the last known modifiers and buttons, so a handler that reads
            // them sees the same state as on the last real event.
            still->set_alt(pick_last_mods.alt);
            still->set_shift(pick_last_mods.shift);
            still->set_control(pick_last_mods.control);
            still->set_metakey(pick_last_mods.meta);
            still->set_button_mask(pick_last_mods.button_mask);
            picking_queue.push_back(still);
        }
    }

    // A position far outside what a pointer can report, so the first event does not count as a
    // repeat and casts its own ray.
    Vector2 last_pos(1e20, 1e20);
    ObjectID last_id = 0;
    PhysicsDirectSpaceState::RayResult ray;
    while (!picking_queue.empty()) {
        const Ref<InputEvent> ev = picking_queue.front()->get();
        // Removed before it is handled. The local reference keeps the event alive, and a callback
        // may add to the queue or clear it safely.
        picking_queue.pop_front();
        Vector2 pos;
        bool is_mouse = false;
        auto copy_mods = [this](const InputEventWithModifiers *p_mods) {
            pick_last_mods.alt = p_mods->get_alt();
            pick_last_mods.control = p_mods->get_control();
            pick_last_mods.shift = p_mods->get_shift();
            pick_last_mods.meta = p_mods->get_metakey();
        };
        if (InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(ev.ptr())) {
            pos = mm->get_position();
            pick_pos_known = true;
            pick_last_pos = pos;
            copy_mods(mm);
            pick_last_mods.button_mask = mm->get_button_mask();
            is_mouse = true;
        } else if (InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(ev.ptr())) {
            pos = mb->get_position();
            pick_pos_known = true;
            pick_last_pos = pos;
            copy_mods(mb);
            // Keeps the mask in step with presses and releases between motions. Left down gives 1,
            // the middle button on top gives 5, and left up leaves 4.
            const uint32_t bit = button_bit(mb->get_button_index());
            if (mb->is_pressed()) {
                pick_last_mods.button_mask |= bit;
            } else {
                pick_last_mods.button_mask &= ~bit;
                if (mb->get_device() == PICK_DEVICE_EMULATED) {
                    pick_pos_known = false; // a lifted finger leaves no pointer behind
                }
            }
            is_mouse = true;
        } else if (InputEventKey *k = Object::cast_to<InputEventKey>(ev.ptr())) {
            // A key updates the modifiers for the next synthetic motion and is then done.
            copy_mods(k);
            continue; // keys are never picked
        } else if (InputEventScreenDrag *sd = Object::cast_to<InputEventScreenDrag>(ev.ptr())) {
            // Drags and touches leave is_mouse false, so they deliver events to objects but change
            // no hover.
            pos = sd->get_position();
        } else if (InputEventScreenTouch *st = Object::cast_to<InputEventScreenTouch>(ev.ptr())) {
            pos = st->get_position();
        }

        if (!_pick_2d(ev, pos, is_mouse, p_ignore_paused)) {
            return;
        }
        // A 2D callback may have taken the viewport out of the tree. The remaining events were
        // meant for a scene it no longer shows, so they are dropped.
        if (!is_inside_tree()) {
            picking_queue.clear();
            return;
        }

        if (pick_capture_id) {
            CollisionObject *captor = object_of<CollisionObject>(pick_capture_id);
            // A captor that was freed, or a missing camera, ends the capture, and this same event
            // goes on to the ray below.
            if (!captor || !camera) {
                pick_capture_id = 0;
            } else {
                // A captured event has no hit point: the pointer may be far from the object, so
                // position and normal are zero and the shape is 0.
                _send_3d_pick_event(captor, ev, Vector3(), Vector3(), 0);
                if (!is_alive(this, self_id)) {
                    return;
                }
                // The captor receives the release itself before the capture ends, so it can finish
                // its drag. Another button going up does not end it.
                if (is_left_button(ev.ptr(), false)) {
                    pick_capture_id = 0;
                }
                continue; // the captor takes it all: no ray, no hover change
            }
        }
        if (pos == last_pos) {
            // The same spot as an earlier event of this pass: the same hit, without a new ray.
            if (CollisionObject *co = object_of<CollisionObject>(last_id)) {
                _send_3d_pick_event(co, ev, ray.position, ray.normal, ray.shape);
                if (!is_alive(this, self_id)) {
                    return;
                }
                // Looked up again, because the event handler may have freed the object.
                co = object_of<CollisionObject>(last_id);
                if (co && co->get_capture_input_on_drag() && is_left_button(ev.ptr(), true)) {
                    pick_capture_id = last_id;
                }
            }
            continue;
        }
        if (!camera) {
            continue;
        }
        // The ray runs from the camera's origin for this pixel along its direction up to the far
        // plane distance, so nothing beyond the camera's range is hit.
        const Vector3 origin = camera->project_ray_origin(pos);
        const Vector3 direction = camera->project_ray_normal(pos);
        const float z_far = camera->get_zfar();
        PhysicsServer *ps3 = PhysicsServer::get_singleton();
        Ref<World> w3d = find_world();
        PhysicsDirectSpaceState *space = ps3 && w3d.is_valid() ? ps3->space_get_direct_state(w3d->get_space()) : nullptr;
        if (space) {
            // Reset so that a miss does not leave the position, normal and shape of an earlier hit
            // behind.
            ray = PhysicsDirectSpaceState::RayResult();
            const bool hit = space->intersect_ray(origin, origin + direction * z_far, ray, Set<RID>(), 0xFFFFFFFF,
                                                  true, true, true);
            ObjectID new_id = 0;
            CollisionObject *co = hit ? object_of<CollisionObject>(ray.collider_id) : nullptr;
            // A paused object that is to be ignored counts as no hit. new_id then stays 0 and the
            // hover moves off it below.
            if (co && (!p_ignore_paused || co->can_process())) {
                const ObjectID hit_id = ray.collider_id;
                _send_3d_pick_event(co, ev, ray.position, ray.normal, ray.shape);
                if (!is_alive(this, self_id)) {
                    return;
                }
                last_id = new_id = hit_id;
                co = object_of<CollisionObject>(hit_id);
                if (co && co->get_capture_input_on_drag() && is_left_button(ev.ptr(), true)) {
                    pick_capture_id = last_id;
                }
            }
            if (is_mouse && new_id != pick_hover_id) {
                const ObjectID old_id = pick_hover_id;
                // Stored before the two callbacks, so code they run already sees the new hover.
                // The exit comes first, and the entered object is looked up after it because the
                // exit handler may have freed it.
                pick_hover_id = new_id;
                if (CollisionObject *old = object_of<CollisionObject>(old_id)) {
                    old->_mouse_exit();
                    if (!is_alive(this, self_id)) {
                        return;
                    }
                }
                if (CollisionObject *entered = object_of<CollisionObject>(new_id)) {
                    entered->_mouse_enter();
                    if (!is_alive(this, self_id)) {
                        return;
                    }
                }
            }
        }
        last_pos = pos;
    }
}

// Ties the viewport to tree and window events. Entering the tree links it to its parent, worlds
// and canvas and activates it; leaving undoes this in its own order.
void Viewport::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            VisualServer *vs = VisualServer::get_singleton();
            // The parent has to be known before the world lookups below, since a viewport without
            // a 3D world finds it through the parent.
            parent = get_parent() ? get_parent()->get_viewport() : nullptr;
            if (parent && vs && viewport.is_valid()) {
                vs->viewport_set_parent_viewport(viewport, parent->get_viewport_rid());
            }
            // Remembered because the canvas must be detached by the same rid later, when
            // set_world_2d or leaving the tree comes along.
            current_canvas = find_world_2d()->get_canvas();
            _send_scenario();
            if (vs && viewport.is_valid()) {
                vs->viewport_attach_canvas(viewport, current_canvas);
            }
            find_world_2d()->get_notifier_index()->_add_viewport(this, Rect2());
            add_to_group("_viewports");
            if (vs && viewport.is_valid()) {
                vs->viewport_set_active(viewport, true);
            }
        } break;
        case NOTIFICATION_READY: {
            // Nodes registered before the viewport was ready, none of them current: the first in
            // tree order takes the role.
            if (!listeners.empty() && !listener) {
                first_in_tree_order(listeners)->make_current();
            }
            if (!cameras.empty() && !camera) {
                first_in_tree_order(cameras)->make_current();
            }
            // Turns on the internal physics step below, which is what drains the picking queue.
            set_physics_process_internal(true);
        } break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
            ProjectSettings *settings = ProjectSettings::get_singleton();
            const char *pause_aware = "physics/common/enable_pause_aware_picking";
            // With pause-aware picking on, this path does nothing and _process_picking has to be
            // called from elsewhere. That is why the method is also bound by name.
            if (!settings || !settings->has_setting(pause_aware) || !settings->get_setting(pause_aware).operator bool()) {
                _process_picking(false);
            }
        } break;
        case NOTIFICATION_WM_MOUSE_EXIT: {
            _clear_physics_hover(false);
        } break;
        // Once the window has lost focus a button release may never arrive, so the hover and the
        // held mouse sequence are ended now.
        case NOTIFICATION_WM_FOCUS_OUT: {
            const ObjectID self_id = get_instance_id();
            _clear_physics_hover(false);
            // The exit callbacks in the call above may have freed the viewport, so it is checked
            // before gui is read.
            if (is_alive(this, self_id) && gui.mouse_owner) {
                _gui_release_mouse_owner();
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            // A running countdown would otherwise fire with the viewport out of the tree.
            _gui_clear_tooltip();
            VisualServer *vs = VisualServer::get_singleton();
            World2DNotifierIndex *index = world_2d->get_notifier_index();
            // Asked first, so that removal is not attempted for a viewport the index does not
            // list.
            if (index->has_viewport(this)) {
                index->_remove_viewport(this);
            }
            if (vs && viewport.is_valid()) {
                vs->viewport_set_scenario(viewport, RID());
                vs->viewport_remove_canvas(viewport, current_canvas);
            }
            remove_from_group("_viewports");
            if (vs && viewport.is_valid()) {
                vs->viewport_set_active(viewport, false);
            }
            // Cleared after the server is detached. Until the next entry, world lookups stop at
            // this viewport.
            parent = nullptr;
        } break;
        default:
            break;
    }
}

// Registers the names scripts, scenes, signals and group calls use. They are looked up as strings,
// so renaming a method here breaks callers without a compile error.
void Viewport::_bind_methods() {
    ClassDB::bind_method("get_viewport_rid", &Viewport::get_viewport_rid);
    ClassDB::bind_method("get_texture", &Viewport::get_texture);
    ClassDB::bind_method("set_world", &Viewport::set_world);
    ClassDB::bind_method("get_world", &Viewport::get_world);
    ClassDB::bind_method("set_world_2d", &Viewport::set_world_2d);
    ClassDB::bind_method("get_world_2d", &Viewport::get_world_2d);
    ClassDB::bind_method("find_world_2d", &Viewport::find_world_2d);
    ClassDB::bind_method("set_handle_input_locally", &Viewport::set_handle_input_locally);
    ClassDB::bind_method("is_handling_input_locally", &Viewport::is_handling_input_locally);
    ClassDB::bind_method("set_input_as_handled", &Viewport::set_input_as_handled);
    ClassDB::bind_method("set_size", &Viewport::set_size);
    ClassDB::bind_method("get_size", &Viewport::get_size);
    ClassDB::bind_method("set_size_override", &Viewport::set_size_override, Size2(-1, -1), Vector2());
    ClassDB::bind_method("get_size_override", &Viewport::get_size_override);
    ClassDB::bind_method("is_size_override_enabled", &Viewport::is_size_override_enabled);
    ClassDB::bind_method("set_size_override_stretch", &Viewport::set_size_override_stretch);
    ClassDB::bind_method("is_size_override_stretch_enabled", &Viewport::is_size_override_stretch_enabled);
    ClassDB::bind_method("set_physics_object_picking", &Viewport::set_physics_object_picking);
    ClassDB::bind_method("get_physics_object_picking", &Viewport::get_physics_object_picking);
    ClassDB::bind_method("set_as_audio_listener", &Viewport::set_as_audio_listener);
    ClassDB::bind_method("is_audio_listener", &Viewport::is_audio_listener);
    ClassDB::bind_method("set_as_audio_listener_2d", &Viewport::set_as_audio_listener_2d);
    ClassDB::bind_method("is_audio_listener_2d", &Viewport::is_audio_listener_2d);
    ClassDB::bind_method("update_worlds", &Viewport::update_worlds);
    ClassDB::bind_method("find_world", &Viewport::find_world);
    ClassDB::bind_method("set_use_own_world", &Viewport::set_use_own_world);
    ClassDB::bind_method("is_using_own_world", &Viewport::is_using_own_world);
    // Bound because set_world and set_use_own_world connect the "changed" signal to it by name.
    ClassDB::bind_method("_own_world_changed", &Viewport::_own_world_changed);
    ClassDB::bind_method("set_canvas_transform", &Viewport::set_canvas_transform);
    ClassDB::bind_method("get_canvas_transform", &Viewport::get_canvas_transform);
    ClassDB::bind_method("set_global_canvas_transform", &Viewport::set_global_canvas_transform);
    ClassDB::bind_method("get_global_canvas_transform", &Viewport::get_global_canvas_transform);
    ClassDB::bind_method("get_final_transform", &Viewport::get_final_transform);
    ClassDB::bind_method("get_visible_rect", &Viewport::get_visible_rect);
    ClassDB::bind_method("get_mouse_position", &Viewport::get_mouse_position);
    ClassDB::bind_method("warp_mouse", &Viewport::warp_mouse);
    ClassDB::bind_method("set_snap_controls_to_pixels", &Viewport::set_snap_controls_to_pixels);
    ClassDB::bind_method("is_snap_controls_to_pixels_enabled", &Viewport::is_snap_controls_to_pixels_enabled);
    ClassDB::bind_method("get_camera", &Viewport::get_camera);
    ClassDB::add_signal("Viewport", MethodInfo("size_changed"));
    _bind_render_settings();

    // Reached by the tree's "_viewports" group calls.
    ClassDB::bind_method("_vp_input", &Viewport::_vp_input);
    ClassDB::bind_method("_vp_unhandled_input", &Viewport::_vp_unhandled_input);
    ClassDB::bind_method("_vp_input_text", &Viewport::_vp_input_text);
    ClassDB::bind_method("_process_picking", &Viewport::_process_picking);
    ClassDB::bind_method("_subwindow_visibility_changed", &Viewport::_subwindow_visibility_changed);

    ClassDB::bind_method("input", &Viewport::input);
    ClassDB::bind_method("unhandled_input", &Viewport::unhandled_input);
    ClassDB::bind_method("is_input_handled", &Viewport::is_input_handled);
    ClassDB::bind_method("set_disable_input", &Viewport::set_disable_input);
    ClassDB::bind_method("is_input_disabled", &Viewport::is_input_disabled);
    ClassDB::bind_method("gui_has_modal_stack", &Viewport::gui_has_modal_stack);
    ClassDB::bind_method("gui_get_drag_data", &Viewport::gui_get_drag_data);
    ClassDB::bind_method("gui_is_dragging", &Viewport::gui_is_dragging);
    ClassDB::bind_method("gui_is_drag_successful", &Viewport::gui_is_drag_successful);
    ClassDB::bind_method("get_modal_stack_top", &Viewport::get_modal_stack_top);
    // These three are internal but must be bound: the focus change reaches _gui_remove_focus
    // through a group call, the tooltip timer calls _gui_show_tooltip through its signal, and
    // _post_gui_grab_click_focus runs from the message queue.
    ClassDB::bind_method("_gui_remove_focus", &Viewport::_gui_remove_focus);
    ClassDB::bind_method("_gui_show_tooltip", &Viewport::_gui_show_tooltip);
    ClassDB::bind_method("_post_gui_grab_click_focus", &Viewport::_post_gui_grab_click_focus);
    ClassDB::add_signal("Viewport", MethodInfo("gui_focus_changed", PropertyInfo(Variant::OBJECT, "node",
                                                                               PROPERTY_HINT_RESOURCE_TYPE, "Control")));
}

// Split from _bind_methods and called by it. Methods are bound first and the properties after
// them, which name their setter and getter as strings.
void Viewport::_bind_render_settings() {
    ClassDB::bind_method("set_use_arvr", &Viewport::set_use_arvr);
    ClassDB::bind_method("use_arvr", &Viewport::use_arvr);
    ClassDB::bind_method("set_transparent_background", &Viewport::set_transparent_background);
    ClassDB::bind_method("has_transparent_background", &Viewport::has_transparent_background);
    ClassDB::bind_method("set_msaa", &Viewport::set_msaa);
    ClassDB::bind_method("get_msaa", &Viewport::get_msaa);
    ClassDB::bind_method("set_use_fxaa", &Viewport::set_use_fxaa);
    ClassDB::bind_method("get_use_fxaa", &Viewport::get_use_fxaa);
    ClassDB::bind_method("set_use_debanding", &Viewport::set_use_debanding);
    ClassDB::bind_method("get_use_debanding", &Viewport::get_use_debanding);
    ClassDB::bind_method("set_sharpen_intensity", &Viewport::set_sharpen_intensity);
    ClassDB::bind_method("get_sharpen_intensity", &Viewport::get_sharpen_intensity);
    ClassDB::bind_method("set_hdr", &Viewport::set_hdr);
    ClassDB::bind_method("get_hdr", &Viewport::get_hdr);
    ClassDB::bind_method("set_use_32_bpc_depth", &Viewport::set_use_32_bpc_depth);
    ClassDB::bind_method("get_use_32_bpc_depth", &Viewport::get_use_32_bpc_depth);
    ClassDB::bind_method("set_disable_3d", &Viewport::set_disable_3d);
    ClassDB::bind_method("is_3d_disabled", &Viewport::is_3d_disabled);
    ClassDB::bind_method("set_keep_3d_linear", &Viewport::set_keep_3d_linear);
    ClassDB::bind_method("get_keep_3d_linear", &Viewport::get_keep_3d_linear);
    ClassDB::bind_method("set_usage", &Viewport::set_usage);
    ClassDB::bind_method("get_usage", &Viewport::get_usage);
    ClassDB::bind_method("set_use_render_direct_to_screen", &Viewport::set_use_render_direct_to_screen);
    ClassDB::bind_method("is_using_render_direct_to_screen", &Viewport::is_using_render_direct_to_screen);
    ClassDB::bind_method("set_debug_draw", &Viewport::set_debug_draw);
    ClassDB::bind_method("get_debug_draw", &Viewport::get_debug_draw);
    ClassDB::bind_method("set_vflip", &Viewport::set_vflip);
    ClassDB::bind_method("get_vflip", &Viewport::get_vflip);
    ClassDB::bind_method("set_clear_mode", &Viewport::set_clear_mode);
    ClassDB::bind_method("get_clear_mode", &Viewport::get_clear_mode);
    ClassDB::bind_method("set_update_mode", &Viewport::set_update_mode);
    ClassDB::bind_method("get_update_mode", &Viewport::get_update_mode);
    ClassDB::bind_method("set_shadow_atlas_size", &Viewport::set_shadow_atlas_size);
    ClassDB::bind_method("get_shadow_atlas_size", &Viewport::get_shadow_atlas_size);
    ClassDB::bind_method("set_shadow_atlas_quadrant_subdiv", &Viewport::set_shadow_atlas_quadrant_subdiv);
    ClassDB::bind_method("get_shadow_atlas_quadrant_subdiv", &Viewport::get_shadow_atlas_quadrant_subdiv);
    ClassDB::bind_method("set_attach_to_screen_rect", &Viewport::set_attach_to_screen_rect);
    ClassDB::bind_method("get_render_info", &Viewport::get_render_info);

    const StringName vp = "Viewport";
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "arvr"), "set_use_arvr", "use_arvr");
    ClassDB::add_property(vp, PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "size_override_stretch"), "set_size_override_stretch",
                          "is_size_override_stretch_enabled");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "own_world"), "set_use_own_world", "is_using_own_world");
    ClassDB::add_property(vp, PropertyInfo(Variant::OBJECT, "world", PROPERTY_HINT_RESOURCE_TYPE, "World"),
                          "set_world", "get_world");
    ClassDB::add_property(vp, PropertyInfo(Variant::OBJECT, "world_2d", PROPERTY_HINT_RESOURCE_TYPE, "World2D", 0),
                          "set_world_2d", "get_world_2d");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "transparent_bg"), "set_transparent_background",
                          "has_transparent_background");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "handle_input_locally"), "set_handle_input_locally",
                          "is_handling_input_locally");
    ClassDB::add_property_group(vp, "Rendering", "");
    // The position of a label in the hint is the value stored for it, so the labels must follow
    // the order of the enum. The same holds for the other enum hints below.
    ClassDB::add_property(vp,
                          PropertyInfo(Variant::INT, "msaa", PROPERTY_HINT_ENUM,
                                       "Disabled,2x,4x,8x,16x,AndroidVR 2x,AndroidVR 4x"),
                          "set_msaa", "get_msaa");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "fxaa"), "set_use_fxaa", "get_use_fxaa");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "debanding"), "set_use_debanding", "get_use_debanding");
    ClassDB::add_property(vp, PropertyInfo(Variant::REAL, "sharpen_intensity", PROPERTY_HINT_RANGE, "0,1"),
                          "set_sharpen_intensity", "get_sharpen_intensity");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "hdr"), "set_hdr", "get_hdr");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "use_32_bpc_depth"), "set_use_32_bpc_depth",
                          "get_use_32_bpc_depth");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "disable_3d"), "set_disable_3d", "is_3d_disabled");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "keep_3d_linear"), "set_keep_3d_linear",
                          "get_keep_3d_linear");
    ClassDB::add_property(vp,
                          PropertyInfo(Variant::INT, "usage", PROPERTY_HINT_ENUM,
                                       "2D,2D Without Sampling,3D,3D Without Effects"),
                          "set_usage", "get_usage");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "render_direct_to_screen"),
                          "set_use_render_direct_to_screen", "is_using_render_direct_to_screen");
    ClassDB::add_property(vp,
                          PropertyInfo(Variant::INT, "debug_draw", PROPERTY_HINT_ENUM,
                                       "Disabled,Unshaded,Overdraw,Wireframe"),
                          "set_debug_draw", "get_debug_draw");
    ClassDB::add_property_group(vp, "Render Target", "render_target_");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "render_target_v_flip"), "set_vflip", "get_vflip");
    ClassDB::add_property(vp,
                          PropertyInfo(Variant::INT, "render_target_clear_mode", PROPERTY_HINT_ENUM,
                                       "Always,Never,Next Frame"),
                          "set_clear_mode", "get_clear_mode");
    ClassDB::add_property(vp,
                          PropertyInfo(Variant::INT, "render_target_update_mode", PROPERTY_HINT_ENUM,
                                       "Disabled,Once,When Visible,Always"),
                          "set_update_mode", "get_update_mode");
    ClassDB::add_property_group(vp, "Audio Listener", "audio_listener_");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "audio_listener_enable_2d"), "set_as_audio_listener_2d",
                          "is_audio_listener_2d");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "audio_listener_enable_3d"), "set_as_audio_listener",
                          "is_audio_listener");
    ClassDB::add_property_group(vp, "Physics", "physics_");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "physics_object_picking"), "set_physics_object_picking",
                          "get_physics_object_picking");
    ClassDB::add_property_group(vp, "GUI", "gui_");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "gui_disable_input"), "set_disable_input",
                          "is_input_disabled");
    ClassDB::add_property(vp, PropertyInfo(Variant::BOOL, "gui_snap_controls_to_pixels"),
                          "set_snap_controls_to_pixels", "is_snap_controls_to_pixels_enabled");
    ClassDB::add_property_group(vp, "Shadow Atlas", "shadow_atlas_");
    ClassDB::add_property(vp, PropertyInfo(Variant::INT, "shadow_atlas_size", PROPERTY_HINT_RANGE, "0,16384,256"),
                          "set_shadow_atlas_size", "get_shadow_atlas_size");
    const char *quadrant_hint = "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows";
    for (int i = 0; i < 4; i++) {
        // Four properties share one setter and getter. The trailing index is passed as the
        // quadrant, so "shadow_atlas_quad_2" calls the setter with quadrant 2.
        ClassDB::add_property(vp, PropertyInfo(Variant::INT, "shadow_atlas_quad_" + itos(i), PROPERTY_HINT_ENUM, quadrant_hint),
                                "set_shadow_atlas_quadrant_subdiv", "get_shadow_atlas_quadrant_subdiv", i);
    }
    ClassDB::add_property(vp, PropertyInfo(Variant::TRANSFORM2D, "canvas_transform", PROPERTY_HINT_NONE, "", 0),
                          "set_canvas_transform", "get_canvas_transform");
    ClassDB::add_property(vp,
                          PropertyInfo(Variant::TRANSFORM2D, "global_canvas_transform", PROPERTY_HINT_NONE, "", 0),
                          "set_global_canvas_transform", "get_global_canvas_transform");
    ClassDB::add_property_group(vp, "", "");

    // The names scripts use for the enum values. SHADOW_ATLAS_QUADRANT_SUBDIV_MAX is the bound for
    // the checks, not a choice: the setter refuses it.
    const struct {
        const char *name;
        int value;
    } constants[] = {
        {"UPDATE_DISABLED", UPDATE_DISABLED},
        {"UPDATE_ONCE", UPDATE_ONCE},
        {"UPDATE_WHEN_VISIBLE", UPDATE_WHEN_VISIBLE},
        {"UPDATE_ALWAYS", UPDATE_ALWAYS},
        {"SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED", SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED},
        {"SHADOW_ATLAS_QUADRANT_SUBDIV_1", SHADOW_ATLAS_QUADRANT_SUBDIV_1},
        {"SHADOW_ATLAS_QUADRANT_SUBDIV_4", SHADOW_ATLAS_QUADRANT_SUBDIV_4},
        {"SHADOW_ATLAS_QUADRANT_SUBDIV_16", SHADOW_ATLAS_QUADRANT_SUBDIV_16},
        {"SHADOW_ATLAS_QUADRANT_SUBDIV_64", SHADOW_ATLAS_QUADRANT_SUBDIV_64},
        {"SHADOW_ATLAS_QUADRANT_SUBDIV_256", SHADOW_ATLAS_QUADRANT_SUBDIV_256},
        {"SHADOW_ATLAS_QUADRANT_SUBDIV_1024", SHADOW_ATLAS_QUADRANT_SUBDIV_1024},
        {"SHADOW_ATLAS_QUADRANT_SUBDIV_MAX", SHADOW_ATLAS_QUADRANT_SUBDIV_MAX},
        {"RENDER_INFO_OBJECTS_IN_FRAME", RENDER_INFO_OBJECTS_IN_FRAME},
        {"RENDER_INFO_VERTICES_IN_FRAME", RENDER_INFO_VERTICES_IN_FRAME},
        {"RENDER_INFO_MATERIAL_CHANGES_IN_FRAME", RENDER_INFO_MATERIAL_CHANGES_IN_FRAME},
        {"RENDER_INFO_SHADER_CHANGES_IN_FRAME", RENDER_INFO_SHADER_CHANGES_IN_FRAME},
        {"RENDER_INFO_SURFACE_CHANGES_IN_FRAME", RENDER_INFO_SURFACE_CHANGES_IN_FRAME},
        {"RENDER_INFO_DRAW_CALLS_IN_FRAME", RENDER_INFO_DRAW_CALLS_IN_FRAME},
        {"RENDER_INFO_2D_ITEMS_IN_FRAME", RENDER_INFO_2D_ITEMS_IN_FRAME},
        {"RENDER_INFO_2D_DRAW_CALLS_IN_FRAME", RENDER_INFO_2D_DRAW_CALLS_IN_FRAME},
        {"RENDER_INFO_MAX", RENDER_INFO_MAX},
        {"DEBUG_DRAW_DISABLED", DEBUG_DRAW_DISABLED},
        {"DEBUG_DRAW_UNSHADED", DEBUG_DRAW_UNSHADED},
        {"DEBUG_DRAW_OVERDRAW", DEBUG_DRAW_OVERDRAW},
        {"DEBUG_DRAW_WIREFRAME", DEBUG_DRAW_WIREFRAME},
        {"MSAA_DISABLED", MSAA_DISABLED},
        {"MSAA_2X", MSAA_2X},
        {"MSAA_4X", MSAA_4X},
        {"MSAA_8X", MSAA_8X},
        {"MSAA_16X", MSAA_16X},
        {"USAGE_2D", USAGE_2D},
        {"USAGE_2D_NO_SAMPLING", USAGE_2D_NO_SAMPLING},
        {"USAGE_3D", USAGE_3D},
        {"USAGE_3D_NO_EFFECTS", USAGE_3D_NO_EFFECTS},
        {"CLEAR_MODE_ALWAYS", CLEAR_MODE_ALWAYS},
        {"CLEAR_MODE_NEVER", CLEAR_MODE_NEVER},
        {"CLEAR_MODE_ONLY_NEXT_FRAME", CLEAR_MODE_ONLY_NEXT_FRAME},
    };
    for (const auto &c : constants) {
        ClassDB::bind_integer_constant(vp, StringName(), c.name, c.value);
    }
}

// -- GUI -------------------------------------------------------------------------------------------

namespace {

// Canvas order: by canvas layer number, then by tree order; the topmost control comes last.
struct CanvasOrder {
    bool operator()(const Control *p_a, const Control *p_b) const {
        // A control that lies on no canvas layer counts as layer 0.
        const int layer_a = p_a->get_canvas_layer() ? p_a->get_canvas_layer()->get_layer() : 0;
        const int layer_b = p_b->get_canvas_layer() ? p_b->get_canvas_layer()->get_layer() : 0;
        if (layer_a != layer_b) {
            return layer_a < layer_b;
        }
        // Turned round to give a "less than": p_a sorts first when p_b comes later in the tree. A
        // control compared with itself must give false, as sorting requires.
        return p_b->is_greater_than(p_a);
    }
};

// Sends p_what to p_node and every node below it, nested viewports and what they hold excepted.
void _notify_viewport_tree(Node *p_node, int p_what) {
    Vector<ObjectID> stack; // by id: a notification may free nodes further down
    stack.push_back(p_node->get_instance_id());
    while (!stack.empty()) {
        Node *node = Object::cast_to<Node>(ObjectDB::get_instance(stack[stack.size() - 1]));
        stack.remove(stack.size() - 1);
        if (!node) {
            continue;
        }
        const ObjectID id = node->get_instance_id();
        node->notification(p_what);
        if (!is_alive(node, id)) {
            continue;
        }
        // Children go on in reverse so that they are visited in tree order. They are read after
        // the notification, so nodes it added are reached and nodes it removed are not.
        for (int i = node->get_child_count() - 1; i >= 0; i--) {
            Node *child = node->get_child(i);
            if (!Object::cast_to<Viewport>(child)) {
                stack.push_back(child->get_instance_id());
            }
        }
    }
}

} // namespace

// Offers the drag data to a control and then to its parents until one accepts. A control that
// stops the mouse ends the search, as does a toplevel item. With p_check_only nothing is dropped,
// which is how the cursor shape is chosen during a drag.
bool Viewport::_gui_try_drop(Control *p_control, const Point2 &p_pos, bool p_check_only) {
    CanvasItem *item = p_control;
    Point2 pos = p_pos;
    while (item) {
        if (Control *control = Object::cast_to<Control>(item)) {
            if (control->can_drop_data(pos, gui.drag_data)) {
                if (!p_check_only) {
                    control->drop_data(pos, gui.drag_data);
                }
                return true;
            }
            if (control->get_mouse_filter() == Control::MOUSE_FILTER_STOP) {
                return false;
            }
        }
        // The position moves into the parent's coordinates along with the walk. A control placed
        // at (20, 10) that is asked about (5, 5) leads to (25, 15) in its parent.
        pos = item->get_transform().xform(pos);
        if (item->is_set_as_toplevel()) {
            return false;
        }
        item = Object::cast_to<CanvasItem>(item->get_parent());
    }
    return false;
}

// Finishes a drag: the drop is tried while the data still exists, then the preview and data go,
// and last the tree is told. Handlers of the end notification thus find no drag running and can
// still ask whether it succeeded. Without a target the drag counts as unsuccessful.
void Viewport::_gui_end_drag(Control *p_target, const Point2 &p_pos) {
    gui.drag_successful = false;
    if (p_target) {
        const ObjectID self_id = get_instance_id();
        gui.drag_successful = _gui_try_drop(p_target, gui.owner_inverse_xform.xform(p_pos), false);
        if (!is_alive(this, self_id)) {
            return;
        }
    }
    _gui_free_drag_preview();
    gui.drag_data = Variant();
    gui.dragging = false;
    _notify_viewport_tree(this, Control::NOTIFICATION_DRAG_END);
}

// Starts a drag from code, without the pointer travel that _gui_input_event waits for. The state
// is set before the notification, so handlers can read the drag data.
void Viewport::_gui_force_drag(Control *p_base, const Variant &p_data, Control *p_preview) {
    gui.dragging = true;
    gui.drag_data = p_data;
    gui.mouse_owner = nullptr; // the held buttons stay counted
    if (p_preview) {
        _gui_set_drag_preview(p_base, p_preview);
    }
    _notify_viewport_tree(this, Control::NOTIFICATION_DRAG_BEGIN);
}

void Viewport::_gui_free_drag_preview() {
    if (Control *preview = _gui_get_drag_preview()) {
        // Cleared before the delete, so code run while the preview is destroyed does not find it
        // through the id.
        gui.preview_id = 0;
        memdelete(preview);
    }
}

// The preview is held by id, not by pointer, as a script can free it at any time. If that
// happened, the id is cleared, so the error is printed once and not on each motion.
Control *Viewport::_gui_get_drag_preview() {
    if (!gui.preview_id) {
        return nullptr;
    }
    Control *preview = Object::cast_to<Control>(ObjectDB::get_instance(gui.preview_id));
    if (!preview) {
        gui.preview_id = 0;
        ERR_FAIL_V_MSG(nullptr, "Don't free the control set as drag preview.");
    }
    return preview;
}

bool Viewport::_gui_is_in_drag_preview(const Control *p_control) {
    Control *preview = _gui_get_drag_preview();
    return preview && (p_control == preview || preview->is_a_parent_of(p_control));
}

// Takes over a control that has no parent yet and shows it at the pointer. An earlier preview is
// freed first. From then on the viewport deletes the control when the drag ends.
void Viewport::_gui_set_drag_preview(Control *p_base, Control *p_control) {
    ERR_FAIL_NULL(p_control);
    ERR_FAIL_COND(!Object::cast_to<Control>((Object *)p_control));
    ERR_FAIL_COND(p_control->is_inside_tree());
    ERR_FAIL_COND(p_control->get_parent() != nullptr);
    _gui_free_drag_preview();
    // Toplevel, so its position does not depend on the control it hangs under and motions can set
    // it from the pointer directly.
    p_control->set_as_toplevel(true);
    p_control->set_position(gui.last_pointer_pos);
    // The preview hangs below the root of the base's GUI branch, drawn over it.
    Control *root = nullptr;
    Control *last = nullptr;
    // Climbs from the base to the first control that is a GUI root, is on the modal stack, or is a
    // toplevel control with no canvas parent. If it reaches the end without one, the last control
    // it passed serves as the root.
    for (CanvasItem *item = p_base; item; item = Object::cast_to<CanvasItem>(item->get_parent())) {
        if (Control *c = Object::cast_to<Control>(item)) {
            last = c;
            const bool modal = gui.modal_stack.find(c) != nullptr;
            const bool top_root = c->is_set_as_toplevel() && c->is_inside_tree() && !c->get_parent_item();
            if (c->_is_gui_root() || modal || top_root) {
                root = c;
                break;
            }
        }
        if (item->is_set_as_toplevel()) {
            break;
        }
    }
    if (!root) {
        root = last;
    }
    ERR_FAIL_NULL(root);
    const ObjectID preview_id = p_control->get_instance_id();
    root->add_child(p_control);
    if (!ObjectDB::get_instance(preview_id)) {
        return; // its own code freed it on entering the tree
    }
    // Moved behind its siblings in order, which draws it on top of them. The id is stored after
    // this, once the control is known to have survived.
    p_control->raise();
    gui.preview_id = preview_id;
}

void Viewport::_sort_in_canvas_order(List<Control *> &r_list) {
    r_list.sort_custom<CanvasOrder>(); // tree order is unique: no ties to keep stable
}

// Puts a control on the modal stack and returns its list element, which the control hands back to
// _gui_remove_from_modal_stack. The current focus owner is noted by id, so it can be given back
// later even if it was freed in between.
List<Control *>::Element *Viewport::_gui_show_modal(Control *p_control) {
    List<Control *>::Element *entry = gui.modal_stack.push_back(p_control);
    p_control->_set_modal_previous_focus_owner(gui.focus_owner ? gui.focus_owner->get_instance_id() : 0);
    // A press held outside the new modal control ends now; one inside it goes on.
    if (gui.mouse_owner && !p_control->is_a_parent_of(gui.mouse_owner) && !gui.grab_click_target) {
        _gui_release_mouse_owner();
    }
    return entry;
}

// Outside means neither the top modal control nor a descendant of it. With no modal control open
// nothing is outside. Lower modal controls count as outside while another lies above them.
bool Viewport::_gui_is_outside_modal(const Control *p_control) const {
    if (gui.modal_stack.empty()) {
        return false;
    }
    const Control *top = gui.modal_stack.back()->get();
    return p_control != top && !top->is_a_parent_of(p_control);
}

// Lets an open menu follow the pointer along a row of menu buttons: it closes the open one and
// opens the one under the pointer. It returns the new button, or null when nothing switched. The
// modal stack must not be empty, which callers ensure through _gui_is_outside_modal.
Control *Viewport::_gui_switch_menu(Control *p_over) {
    // The open menu and the button that owns it, above any submenus.
    PopupMenu *popup = Object::cast_to<PopupMenu>(gui.modal_stack.back()->get());
    if (!popup) {
        return nullptr;
    }
    MenuButton *open = Object::cast_to<MenuButton>(popup->get_parent());
    // A submenu's parent is another popup, so this climbs until a menu button is found. Popups
    // that do not hang under a menu button end the climb with open still null.
    while (!open) {
        PopupMenu *parent = Object::cast_to<PopupMenu>(popup->get_parent());
        if (!parent) {
            break;
        }
        popup = parent;
        open = Object::cast_to<MenuButton>(popup->get_parent());
    }
    MenuButton *target = Object::cast_to<MenuButton>(p_over);
    // Both buttons have to allow switching, and a disabled button under the pointer leaves the
    // open menu alone.
    if (!open || !target || !open->is_switch_on_hover() || !target->is_switch_on_hover() || target->is_disabled()) {
        return nullptr;
    }
    const Node *open_parent = open->get_parent();
    const Node *target_parent = target->get_parent();
    // Limits switching to related buttons: the pointed one must lie below the open button's
    // parent, or the open popup below the pointed button's parent. Two unrelated menu bars do not
    // affect each other.
    if (!(open_parent && open_parent->is_a_parent_of(target)) &&
        !(target_parent && target_parent->is_a_parent_of(popup))) {
        return nullptr;
    }
    // Closing reports to the open button, and opening runs script: look the target up again.
    const ObjectID target_id = target->get_instance_id();
    popup->notification(Control::NOTIFICATION_MODAL_CLOSE);
    popup->_modal_stack_remove();
    popup->hide();
    if (!is_alive(target, target_id)) {
        return nullptr;
    }
    target->pressed();
    return is_alive(target, target_id) ? target : nullptr;
}

// Settles what a press does to open modal controls before it is routed. It closes those the press
// lies outside of, from the top down, and returns true when the press is used up by that. A true
// result can also mean the viewport was freed, so the caller just returns.
bool Viewport::_gui_modal_click_consumes(const Vector2 &p_pos, int p_button) {
    if (gui.modal_stack.empty()) {
        return false;
    }
    const ObjectID self_id = get_instance_id();
    // The stack may be in the order of opening; sorting puts the topmost drawn control last, where
    // back() looks.
    _sort_in_canvas_order(gui.modal_stack);
    bool consumed = false;
    while (!gui.modal_stack.empty()) {
        Control *top = gui.modal_stack.back()->get();
        if (top->has_point(top->get_global_transform_with_canvas().affine_inverse().xform(p_pos))) {
            break; // inside the top modal control: routed as usual
        }
        // Three cases swallow the press without closing anything: an exclusive modal control, one
        // that became modal in this same frame, so the click that opened it does not close it, and
        // the wheel.
        if (top->is_modal_exclusive() || top->get_modal_frame() == Control::modal_frame_now() ||
            is_wheel_button(p_button)) {
            set_input_as_handled();
            return true;
        }
        const ObjectID top_id = top->get_instance_id();
        // Read before the close notification, which may free the control.
        const bool passes_on = top->get_pass_on_modal_close_click();
        top->notification(Control::NOTIFICATION_MODAL_CLOSE);
        if (!is_alive(this, self_id)) {
            return true;
        }
        if (is_alive(top, top_id)) {
            top->_modal_stack_remove();
            top->hide();
        }
        // One closed control that does not pass clicks on is enough to use up the press. With two
        // popups open and the click outside both, the upper passing on and the lower not, both
        // close and the control beneath gets no press.
        if (!passes_on) {
            consumed = true;
        }
        // A script that showed it again keeps it on top: closing it once is all this click does.
        if (is_alive(top, top_id) && !gui.modal_stack.empty() && gui.modal_stack.back()->get() == top) {
            break;
        }
    }
    if (consumed && is_inside_tree()) {
        set_input_as_handled();
    }
    return consumed;
}

// Finds the topmost control under a point: visible subwindows first, then root controls, each list
// from its end, where sorting puts the topmost. It also fills gui.owner_inverse_xform for the
// control it finds, which the press path uses right after to make positions local.
Control *Viewport::_gui_control_at_point(const Vector2 &p_point) {
    // Sorting waits until a lookup needs it. Code that adds to these lists just sets the flag, so
    // many additions cost one sort.
    if (gui.subwindows_unsorted) {
        _sort_in_canvas_order(gui.modal_stack);
        _sort_in_canvas_order(gui.visible_subwindows);
        gui.subwindows_unsorted = false;
    }
    if (gui.roots_unsorted) {
        _sort_in_canvas_order(gui.root_controls);
        gui.roots_unsorted = false;
    }
    const List<Control *> *lists[2] = {&gui.visible_subwindows, &gui.root_controls};
    for (const List<Control *> *list : lists) {
        for (const List<Control *>::Element *e = list->back(); e; e = e->prev()) {
            Control *c = e->get();
            if (!c->is_visible_in_tree() || !c->is_visible()) {
                continue;
            }
            CanvasItem *parent_item = c->get_parent_item();
            // The base is the transform the control's own one is applied on: the canvas for a
            // toplevel or parentless control, otherwise the parent item's full transform.
            const Transform2D base = (c->is_set_as_toplevel() || !parent_item)
                                             ? c->get_canvas_transform()
                                             : parent_item->get_global_transform_with_canvas();
            Control *hit = Control::_gui_find_control_at_pos(c, p_point, base, gui.owner_inverse_xform);
            if (hit) {
                return hit;
            }
        }
    }
    return nullptr;
}

// Sets two flags with different reach: key_accepted stops the walk up the parents inside this
// viewport, and the handled flag stops the stages after the GUI.
void Viewport::_gui_accept_event() {
    gui.key_accepted = true;
    if (is_inside_tree()) {
        set_input_as_handled();
    }
}

Control *Viewport::get_modal_stack_top() const {
    return gui.modal_stack.empty() ? nullptr : gui.modal_stack.back()->get();
}

// Delivers a pointer event to a control and then to its parents. Each control that does not ignore
// the mouse gets the signal first and its input method second. The walk ends when the event is
// accepted, at a control that stops the mouse, at a toplevel item, or when a handler freed the
// control or took it out of the tree.
void Viewport::_gui_deliver_input(Control *p_control, const Ref<InputEvent> &p_event) {
    // Wheel and pan events go on past controls that stop the mouse, so a scroll container gets
    // them even when the pointer is over a button inside it.
    const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());
    const bool unstoppable = (mb && is_wheel_button(mb->get_button_index())) ||
                             Object::cast_to<InputEventPanGesture>(p_event.ptr());
    Ref<InputEvent> ev = p_event;
    CanvasItem *item = p_control;
    while (item) {
        if (Control *control = Object::cast_to<Control>(item)) {
            const ObjectID id = control->get_instance_id();
            const bool ignores = control->get_mouse_filter() == Control::MOUSE_FILTER_IGNORE;
            if (!ignores) {
                (void)control->emit_signal(SceneStringNames::get_singleton()->gui_input, Variant(ev.ptr()));
                if (!is_alive(control, id)) {
                    return;
                }
                if (gui.key_accepted || !control->is_inside_tree()) {
                    return;
                }
                const Variant arg(ev.ptr());
                const Variant *args[1] = {&arg};
                // Calls the method at each level of the control's script and class chain, not just
                // the most derived one.
                control->call_multilevel(SceneStringNames::get_singleton()->_gui_input, args, 1);
                if (!is_alive(control, id)) {
                    return;
                }
                if (!control->is_inside_tree() || control->is_set_as_toplevel() || gui.key_accepted) {
                    return;
                }
            } else if (control->is_set_as_toplevel()) {
                return;
            }
            if (!unstoppable && control->get_mouse_filter() == Control::MOUSE_FILTER_STOP) {
                return;
            }
        }
        if (item->is_set_as_toplevel()) {
            return;
        }
        // The original event is left alone: a converted one replaces the local reference. An event
        // at (5, 5) in a child placed at (20, 10) reaches the parent at (25, 15).
        ev = ev->xformed_by(item->get_transform()); // now in the parent's coordinates
        item = Object::cast_to<CanvasItem>(item->get_parent());
    }
}

// Delivers and marks the event handled. A control that cannot process gets nothing, but the event
// is still used up, so a click on a paused button does not fall through to the game. Returns false
// when a handler freed the viewport.
bool Viewport::_gui_deliver_handled(Control *p_over, const Ref<InputEvent> &p_event) {
    const ObjectID self_id = get_instance_id();
    if (p_over->can_process()) {
        _gui_deliver_input(p_over, p_event);
        if (!is_alive(this, self_id)) {
            return false;
        }
    }
    if (is_inside_tree()) {
        set_input_as_handled();
    }
    return true;
}

// The owner's inverse was stored when it was found, and it keeps using that one while the press
// lasts. Other controls have theirs worked out from where they are now.
Transform2D Viewport::_gui_localizer(const Control *p_over) const {
    return p_over == gui.mouse_owner ? gui.owner_inverse_xform
                                     : p_over->get_global_transform_with_canvas().affine_inverse();
}

// Counts a release the GUI was not shown. If the bit stayed set, the next press would join a
// sequence that is already over and go to the old owner.
void Viewport::_gui_cleanup_internal_state(const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND(p_event.is_null());
    const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());
    if (mb && !mb->is_pressed()) {
        gui.owner_buttons &= ~button_bit(mb->get_button_index());
    }
}

// Ends a held press early by sending the owner a release for each button it holds. Used when the
// window loses focus, input is disabled, the owner is hidden, or a modal control opens elsewhere.
// Without the releases a button would stay drawn as pressed.
void Viewport::_gui_release_mouse_owner() {
    Control *owner = gui.mouse_owner;
    const uint32_t buttons = gui.owner_buttons;
    // Cleared before the releases go out, so a handler that hides the control or opens a popup
    // does not start this a second time.
    gui.mouse_owner = nullptr;
    gui.owner_buttons = 0;
    if (!owner) {
        return;
    }
    const ObjectID id = owner->get_instance_id();
    for (int button = BUTTON_LEFT; button <= BUTTON_MIDDLE; button++) {
        if (!(buttons & button_bit(button)) || !is_alive(owner, id)) {
            continue;
        }
        Ref<InputEventMouseButton> release;
        release.instance();
        release->set_button_index(button);
        release->set_pressed(false);
        release->set_position(owner->get_local_mouse_position());
        release->set_global_position(owner->get_local_mouse_position());
        const Variant arg(release.ptr());
        const Variant *args[1] = {&arg};
        owner->call_multilevel(SceneStringNames::get_singleton()->_gui_input, args, 1);
    }
}

// Moves the hover from one control to another: exit for the old, tooltip gone, enter for the new.
// Controls that hear of it include the parents, through _gui_notify_chain.
void Viewport::_gui_hover_changed(Control *p_over) {
    if (p_over == gui.hover_control) {
        return;
    }
    if (gui.hover_control) {
        Control *old = gui.hover_control;
        gui.hover_control = nullptr;
        _gui_notify_chain(old, Control::NOTIFICATION_MOUSE_EXIT);
    }
    _gui_clear_tooltip();
    if (p_over) {
        const ObjectID id = p_over->get_instance_id();
        _gui_notify_chain(p_over, Control::NOTIFICATION_MOUSE_ENTER);
        // An enter handler may free the control it was called for; the hover is then recorded as
        // nothing.
        if (!is_alive(p_over, id)) {
            p_over = nullptr;
        }
    }
    gui.hover_control = p_over;
}

// Moves a held press to another control. The work is put off to the message queue, so the input
// handler that asked for it can finish first.
void Viewport::_gui_grab_click_focus(Control *p_control) {
    gui.grab_click_target = p_control;
    (void)MessageQueue::get_singleton()->push_call(this, "_post_gui_grab_click_focus");
}

// Makes the old owner believe the buttons went up and the new one that they went down, for those
// of the first three buttons that are held. The real buttons do not change, so later motions and
// releases go to the new owner.
void Viewport::_post_gui_grab_click_focus() {
    Control *target = gui.grab_click_target;
    gui.grab_click_target = nullptr;
    // The press may have ended, or the target may already own it, by the time the queue gets here.
    if (!target || !gui.mouse_owner || gui.mouse_owner == target) {
        return;
    }
    Control *old = gui.mouse_owner;
    const ObjectID old_id = old->get_instance_id();
    const ObjectID target_id = target->get_instance_id();
    // Copied, because the release handlers below can lead to code that changes the member.
    const uint32_t buttons = gui.owner_buttons;
    for (int button = BUTTON_LEFT; button <= BUTTON_MIDDLE; button++) {
        if (!(buttons & button_bit(button)) || !is_alive(old, old_id)) {
            continue;
        }
        Ref<InputEventMouseButton> release;
        release.instance();
        release->set_button_index(button);
        release->set_pressed(false);
        release->set_position(old->get_global_transform_with_canvas().affine_inverse().xform(gui.last_pointer_pos));
        const Variant arg(release.ptr());
        const Variant *args[1] = {&arg};
        old->call_multilevel(SceneStringNames::get_singleton()->_gui_input, args, 1);
    }
    if (!is_alive(target, target_id) || !target->is_inside_tree()) {
        return;
    }
    gui.mouse_owner = target;
    gui.owner_inverse_xform = target->get_global_transform_with_canvas().affine_inverse();
    for (int button = BUTTON_LEFT; button <= BUTTON_MIDDLE; button++) {
        if (!(buttons & button_bit(button))) {
            continue;
        }
        Ref<InputEventMouseButton> press;
        press.instance();
        press->set_button_index(button);
        press->set_pressed(true);
        press->set_position(gui.owner_inverse_xform.xform(gui.last_pointer_pos));
        (void)MessageQueue::get_singleton()->push_call(target, SceneStringNames::get_singleton()->_gui_input,
                                                       Variant(press.ptr()));
    }
}

// Gives the focus to a control. The viewport must be in the tree and the control not null.
// Listeners of "gui_focus_changed" run before the control hears that it gained the focus.
void Viewport::_gui_focus_control(Control *p_control) {
    if (gui.focus_owner == p_control) {
        return;
    }
    // One focus across the whole tree.
    get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, "_viewports", "_gui_remove_focus");
    gui.focus_owner = p_control;
    const ObjectID id = p_control->get_instance_id();
    (void)emit_signal("gui_focus_changed", p_control);
    if (!is_alive(p_control, id)) {
        return;
    }
    p_control->notification(Control::NOTIFICATION_FOCUS_ENTER);
    if (is_alive(p_control, id)) {
        p_control->update();
    }
}

// Routes one event through the GUI by its type. Mouse buttons form a sequence: the first press
// picks an owner, and further presses, motions and releases go to it until the last button is up.
// Touches, gestures and screen drags go to the control under them, and what is left goes to the
// focus owner if it can be an action. A branch that returns without marking the event leaves it
// for unhandled input.
void Viewport::_gui_input_event(Ref<InputEvent> p_event) {
    ERR_FAIL_COND(p_event.is_null());
    const ObjectID self_id = get_instance_id();

    if (InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        gui.key_accepted = false;
        const Point2 mpos = mb->get_position();
        gui.last_pointer_pos = mpos; // a press without a motion before it is where the mouse is
        const int button = mb->get_button_index();
        if (mb->is_pressed()) {
            // With left held and right pressed the mask goes from 1 to 3, and no new lookup is
            // made. The second press goes to the first owner even if the pointer is now over
            // something else.
            if (gui.owner_buttons != 0) {
                gui.owner_buttons |= button_bit(button); // joins the running sequence
            } else {
                if (_gui_modal_click_consumes(mpos, button)) {
                    return;
                }
                if (!is_alive(this, self_id) || !is_inside_tree()) {
                    return;
                }
                // last_mouse_owner stays set after the sequence ends, because the release of a
                // touch may arrive after the mouse owner is cleared.
                gui.mouse_owner = gui.last_mouse_owner = _gui_control_at_point(mpos);
                if (!gui.mouse_owner) {
                    gui.owner_buttons = 0;
                    // A press on no control is not marked as handled and so goes on to unhandled
                    // input and picking.
                    return;
                }
                gui.owner_buttons = button_bit(button);
                if (button == BUTTON_LEFT) {
                    // A new left press may start a new drag: the travel counts from zero, and the
                    // question whether this press becomes a drag is open again.
                    gui.drag_travel = Vector2();
                    gui.drag_resolved = false;
                }
            }
            // Transforming by the identity gives a copy. The event itself may still be read by
            // others and must keep its viewport position.
            Ref<InputEventMouseButton> copy = mb->xformed_by(Transform2D());
            copy->set_global_position(mpos);
            copy->set_position(gui.owner_inverse_xform.xform(mpos));

            if (button == BUTTON_LEFT && gui.mouse_owner) {
                // The focus goes to the nearest control, from the owner upwards, that accepts it.
                // The search does not pass a control that stops the mouse, so clicking such a
                // control leaves the focus where it is.
                CanvasItem *item = gui.mouse_owner;
                while (item) {
                    if (Control *c = Object::cast_to<Control>(item)) {
                        if (c->get_focus_mode() != Control::FOCUS_NONE) {
                            // The focus is not grabbed again by its present owner, which would
                            // have it lose and regain it. The search still ends here.
                            if (c != gui.focus_owner) {
                                c->grab_focus();
                                if (!is_alive(this, self_id)) {
                                    return;
                                }
                            }
                            break;
                        }
                        if (c->get_mouse_filter() == Control::MOUSE_FILTER_STOP) {
                            break;
                        }
                    }
                    if (item->is_set_as_toplevel()) {
                        break;
                    }
                    item = Object::cast_to<CanvasItem>(item->get_parent());
                }
            }
            // mouse_owner is read again, as the focus change may have run code that removed or hid
            // it.
            if (gui.mouse_owner && gui.mouse_owner->can_process()) {
                _gui_deliver_input(gui.mouse_owner, copy);
                if (!is_alive(this, self_id)) {
                    return;
                }
            }
            if (is_inside_tree()) {
                set_input_as_handled();
            }
            if (button == BUTTON_LEFT && gui.drag_data.get_type() != Variant::NIL) {
                _gui_end_drag(gui.mouse_owner, mpos); // a forced drag ends at the next left press
                if (!is_alive(this, self_id)) {
                    return;
                }
            }
            _gui_clear_tooltip();
            return;
        }

        // The drop happens before the release is routed, with the hovered control as the target,
        // since a drag has no mouse owner.
        if (button == BUTTON_LEFT && gui.drag_data.get_type() != Variant::NIL) {
            _gui_end_drag(gui.hover_control, mpos);
            if (!is_alive(this, self_id) || !is_inside_tree()) {
                return;
            }
        }
        // Counted even when no control owns the sequence, so that the next press starts a fresh
        // one.
        gui.owner_buttons &= ~button_bit(button);
        if (!gui.mouse_owner) {
            return; // a release nobody owns stays unhandled
        }
        Ref<InputEventMouseButton> copy = mb->xformed_by(Transform2D());
        copy->set_global_position(mpos);
        copy->set_position(gui.owner_inverse_xform.xform(mpos));
        Control *owner = gui.mouse_owner;
        if (gui.owner_buttons == 0) {
            gui.mouse_owner = nullptr; // what the owner does on release already sees no owner
        }
        if (owner->can_process()) {
            _gui_deliver_input(owner, copy);
            if (!is_alive(this, self_id) || !is_inside_tree()) {
                return;
            }
        }
        // While other buttons are still held the owner stays the one under the mouse, wherever the
        // pointer is. After the last one is up the control really there is looked up.
        Control *over = gui.mouse_owner ? gui.mouse_owner : _gui_control_at_point(mpos);
        if (gui.owner_buttons == 0) {
            _gui_hover_changed(over);
        } else {
            // The sequence goes on, so the hover is recorded without enter and exit notifications.
            gui.hover_control = over;
        }
        if (is_inside_tree()) {
            set_input_as_handled();
        }
        return;
    }

    if (InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
        gui.key_accepted = false;
        const Point2 mpos = mm->get_position();
        gui.last_pointer_pos = mpos;
        // Asks once for each left press whether it becomes a drag, and does so after the pointer
        // has travelled far enough.
        if (!gui.drag_resolved && gui.mouse_owner && (mm->get_button_mask() & BUTTON_MASK_LEFT)) {
            gui.drag_travel += mm->get_relative();
            // The steps are added up and the length of the sum is compared. Two motions of (6, 0)
            // make 12 and start a drag, while (6, 8) makes exactly 10 and does not. Moving away
            // and back cancels out.
            if (gui.drag_travel.length() > 10) {
                CanvasItem *item = gui.mouse_owner;
                while (item) {
                    if (Control *control = Object::cast_to<Control>(item)) {
                        // Set before the request, so code run by get_drag_data already finds a
                        // drag under way. It is taken back below if the control has no data.
                        gui.dragging = true;
                        // Asks about the place where the press began and not where the pointer is
                        // now. At a local position of (50, 20) after a travel of (12, 0) the
                        // control is asked about (38, 20).
                        const Point2 pos =
                                control->get_global_transform_with_canvas().affine_inverse().xform(mpos) -
                                gui.drag_travel;
                        gui.drag_data = control->get_drag_data(pos);
                        if (!is_alive(this, self_id)) {
                            return;
                        }
                        if (gui.drag_data.get_type() != Variant::NIL) {
                            // The drag replaces the press: without an owner the following motions
                            // look up the control under the pointer, which is what finds drop
                            // targets.
                            gui.mouse_owner = nullptr;
                            gui.owner_buttons = 0;
                            break;
                        }
                        if (_gui_get_drag_preview()) {
                            ERR_PRINT("Don't set a drag preview and return null data. Preview was deleted and drag request ignored.");
                            _gui_free_drag_preview();
                        }
                        gui.dragging = false;
                        if (control->get_mouse_filter() == Control::MOUSE_FILTER_STOP) {
                            break;
                        }
                    }
                    if (item->is_set_as_toplevel()) {
                        break;
                    }
                    // A control without data passes the question on to its parent, so a label
                    // inside a draggable panel can start the panel's drag.
                    item = Object::cast_to<CanvasItem>(item->get_parent());
                }
                // Set whatever the answer was, so a press that yields no data does not ask again
                // on each further motion.
                gui.drag_resolved = true;
                if (gui.drag_data.get_type() != Variant::NIL) {
                    _notify_viewport_tree(this, Control::NOTIFICATION_DRAG_BEGIN);
                    if (!is_alive(this, self_id) || !is_inside_tree()) {
                        return;
                    }
                }
            }
        }
        Control *over = gui.mouse_owner ? gui.mouse_owner : _gui_control_at_point(mpos);
        // During a drag this limit is lifted, so data can be dropped on controls outside the modal
        // one.
        if (over && gui.drag_data.get_type() == Variant::NIL && _gui_is_outside_modal(over)) {
            // Nothing outside the top modal control is hovered, unless the open menu moves there.
            over = _gui_switch_menu(over);
            if (!is_alive(this, self_id) || !is_inside_tree()) {
                return;
            }
        }
        _gui_hover_changed(over);
        // Read back because the enter notifications may have freed the control, which leaves the
        // hover null.
        over = gui.hover_control;
        if (Control *preview = _gui_get_drag_preview()) {
            preview->set_position(mpos);
        }
        if (!over) {
            if (OS::get_singleton() && Input::get_singleton()) {
                OS::get_singleton()->set_cursor_shape(Input::get_singleton()->get_default_cursor_shape());
            }
            return; // motion over nothing stays unhandled
        }
        const ObjectID over_id = over->get_instance_id();
        const Transform2D localizer = over->get_global_transform_with_canvas().affine_inverse();
        const Vector2 pos = localizer.xform(mpos);
        Ref<InputEventMouseMotion> copy = mm->xformed_by(Transform2D());
        copy->set_global_position(mpos);
        // Speed and movement are directions, so they are turned and scaled but not shifted by the
        // control's position. Only the position uses the full transform.
        copy->set_speed(localizer.basis_xform(mm->get_speed()));
        copy->set_relative(localizer.basis_xform(mm->get_relative()));
        // A tooltip belongs to a resting or idly moving pointer, not to a press or a drag.
        if (copy->get_button_mask() == 0) {
            _gui_tooltip_check(over, mpos);
            if (!is_alive(this, self_id) || !is_inside_tree() || !is_alive(over, over_id)) {
                return;
            }
        }
        copy->set_position(pos);

        // Looks for a cursor shape from the hovered control upwards. The first shape other than
        // the arrow wins; a control that stops the mouse or is toplevel ends the search with
        // whatever it gave.
        Control *c = over;
        Vector2 cp = pos;
        Control::CursorShape shape = Control::CURSOR_ARROW;
        while (c) {
            shape = c->get_cursor_shape(cp);
            cp = c->get_transform().xform(cp);
            if (shape != Control::CURSOR_ARROW || c->get_mouse_filter() == Control::MOUSE_FILTER_STOP ||
                c->is_set_as_toplevel()) {
                break;
            }
            c = c->get_parent_control();
        }
        if (OS::get_singleton()) {
            OS::get_singleton()->set_cursor_shape(shape);
        }
        if (over->can_process()) {
            _gui_deliver_input(over, copy);
            if (!is_alive(this, self_id)) {
                return;
            }
        }
        if (is_inside_tree()) {
            set_input_as_handled();
        }
        // Comes after delivery, so the drop cursor overrides the shape chosen above while data is
        // being dragged.
        if (gui.drag_data.get_type() != Variant::NIL && is_alive(over, over_id)) {
            const bool can_drop = _gui_try_drop(over, pos, true);
            if (is_alive(this, self_id) && OS::get_singleton()) {
                OS::get_singleton()->set_cursor_shape(can_drop ? Control::CURSOR_CAN_DROP : Control::CURSOR_FORBIDDEN);
            }
        }
        return;
    }

    // Touches work beside the emulated mouse and do not set an owner of their own.
    if (InputEventScreenTouch *touch = Object::cast_to<InputEventScreenTouch>(p_event.ptr())) {
        const Vector2 pos = touch->get_position();
        if (touch->is_pressed()) {
            if (Control *over = _gui_control_at_point(pos)) {
                if (_gui_is_outside_modal(over)) {
                    // A touch outside the top modal control is not delivered and not marked as
                    // handled.
                    return;
                }
                Ref<InputEventScreenTouch> copy = touch->xformed_by(Transform2D());
                copy->set_position(_gui_localizer(over).xform(pos));
                _gui_deliver_handled(over, copy);
                return;
            }
        } else if (touch->get_index() == 0 && gui.last_mouse_owner) {
            Ref<InputEventScreenTouch> copy = touch->xformed_by(Transform2D());
            copy->set_position(gui.owner_inverse_xform.xform(pos));
            _gui_deliver_handled(gui.last_mouse_owner, copy);
            return;
        }
    }

    if (InputEventGesture *gesture = Object::cast_to<InputEventGesture>(p_event.ptr())) {
        gui.key_accepted = false;
        _gui_clear_tooltip();
        const Vector2 pos = gesture->get_position();
        if (Control *over = _gui_control_at_point(pos)) {
            // Gestures reach controls outside the modal stack too.
            Ref<InputEventGesture> copy = gesture->xformed_by(Transform2D());
            copy->set_position(_gui_localizer(over).xform(pos));
            _gui_deliver_handled(over, copy);
            return;
        }
    }

    if (InputEventScreenDrag *drag = Object::cast_to<InputEventScreenDrag>(p_event.ptr())) {
        // A held press takes the drag even when the finger is over another control, in the same
        // way as mouse motion.
        Control *over = gui.mouse_owner ? gui.mouse_owner : _gui_control_at_point(drag->get_position());
        if (over) {
            if (_gui_is_outside_modal(over)) {
                return;
            }
            const Transform2D localizer = over->get_global_transform_with_canvas().affine_inverse();
            Ref<InputEventScreenDrag> copy = drag->xformed_by(Transform2D());
            copy->set_position(localizer.xform(drag->get_position()));
            copy->set_speed(localizer.basis_xform(drag->get_speed()));
            copy->set_relative(localizer.basis_xform(drag->get_relative()));
            _gui_deliver_handled(over, copy);
            return;
        }
    }

    // From here on just the kinds of event that can stand for an action matter, such as keys and
    // joypad input.
    if (!p_event->is_action_type()) {
        return;
    }
    _gui_route_focus_keys(p_event);
}

// Handles keys and other action events in three steps. The focus owner may accept the event; if it
// does not, a press of "ui_cancel" closes the top modal control; if that does not apply, the event
// may move the focus. Releases take the first step alone.
void Viewport::_gui_route_focus_keys(const Ref<InputEvent> &p_event) {
    const ObjectID self_id = get_instance_id();
    // A control that is no longer visible should not receive typing, so it gives up the focus
    // first.
    if (gui.focus_owner && !gui.focus_owner->is_visible_in_tree()) {
        gui.focus_owner->release_focus();
    }
    if (gui.focus_owner) {
        gui.key_accepted = false;
        Control *receiver = gui.focus_owner;
        const ObjectID receiver_id = receiver->get_instance_id();
        if (receiver->can_process()) {
            const Variant arg(p_event.ptr());
            const Variant *args[1] = {&arg};
            receiver->call_multilevel(SceneStringNames::get_singleton()->_gui_input, args, 1);
            if (!is_alive(this, self_id)) {
                return;
            }
            // Only the control that got the event signals it: a key that moved the focus must not
            // reach the new owner a second time.
            if (gui.focus_owner == receiver && is_alive(receiver, receiver_id)) {
                (void)receiver->emit_signal(SceneStringNames::get_singleton()->gui_input, Variant(p_event.ptr()));
                if (!is_alive(this, self_id)) {
                    return;
                }
            }
        }
        // An accepted event stops here, which lets a text field use arrow keys without the focus
        // moving away.
        if (gui.key_accepted) {
            if (is_inside_tree()) {
                set_input_as_handled();
            }
            return;
        }
    }
    if (!p_event->is_pressed()) {
        return;
    }
    if (!gui.modal_stack.empty() && InputMap::get_singleton() && InputMap::get_singleton()->has_action("ui_cancel") &&
        p_event->is_action("ui_cancel")) {
        _sort_in_canvas_order(gui.modal_stack);
        Control *top = gui.modal_stack.back()->get();
        // An exclusive modal control is not closed by cancel, and the event goes on to focus
        // navigation.
        if (!top->is_modal_exclusive()) {
            const ObjectID top_id = top->get_instance_id();
            top->notification(Control::NOTIFICATION_MODAL_CLOSE);
            if (!is_alive(this, self_id)) {
                return;
            }
            // The close handler may have freed the control or removed it from the stack, so it is
            // checked before the cleanup.
            if (is_alive(top, top_id)) {
                top->_modal_stack_remove();
                top->hide();
            }
            if (is_alive(this, self_id) && is_inside_tree()) {
                set_input_as_handled();
            }
            return;
        }
    }

    // Focus navigation. A project without the action has nothing bound to it.
    Control *from = gui.focus_owner;
    // Navigation moves from somewhere: with no focus owner these keys do nothing here.
    if (!from) {
        return;
    }
    const InputEventJoypadMotion *stick = Object::cast_to<InputEventJoypadMotion>(p_event.ptr());
    auto matches = [&](const char *p_action, bool p_exact) {
        if (!InputMap::get_singleton() || !InputMap::get_singleton()->has_action(p_action)) {
            return false;
        }
        if (stick) {
            // A stick held in one direction moves the focus once.
            return p_event->is_action_pressed(p_action, false, false) && Input::get_singleton() &&
                   Input::get_singleton()->is_action_just_pressed(p_action);
        }
        return p_event->is_action_pressed(p_action, true, p_exact);
    };
    // The checks run in order and a later match replaces an earlier one, so at most one move is
    // made for an event.
    Control *next = nullptr;
    if (matches("ui_focus_next", true)) {
        next = from->find_next_valid_focus();
    }
    if (matches("ui_focus_prev", true)) {
        next = from->find_prev_valid_focus();
    }
    const InputEventKey *k = Object::cast_to<InputEventKey>(p_event.ptr());
    // A key held with a modifier does not count as a direction, which leaves combinations such as
    // Ctrl with an arrow to others. Events that are not keys pass.
    if (!k || !(k->get_control() || k->get_alt() || k->get_shift() || k->get_metakey())) {
        const struct {
            const char *action;
            Margin margin;
        } directions[4] = {{"ui_up", MARGIN_TOP}, {"ui_left", MARGIN_LEFT}, {"ui_right", MARGIN_RIGHT},
                           {"ui_down", MARGIN_BOTTOM}};
        for (const auto &d : directions) {
            if (matches(d.action, false)) {
                next = from->_get_focus_neighbour(d.margin);
            }
        }
    }
    if (next) {
        next->grab_focus();
        if (is_alive(this, self_id) && is_inside_tree()) {
            set_input_as_handled();
        }
    }
}

List<Control *>::Element *Viewport::_gui_add_root_control(Control *p_control) {
    // Flags the list for sorting at the next lookup. The returned element is the control's ticket
    // for _gui_remove_root_control.
    gui.roots_unsorted = true;
    return gui.root_controls.push_back(p_control);
}

void Viewport::_gui_remove_root_control(List<Control *>::Element *p_element) {
    gui.root_controls.erase(p_element);
}

// Tracks a subwindow in two lists: all those known, and the visible ones that are searched for the
// pointer. The signal keeps the second list right when the visibility changes later.
List<Control *>::Element *Viewport::_gui_add_subwindow_control(Control *p_control) {
    (void)p_control->connect("visibility_changed", this, "_subwindow_visibility_changed");
    // Added to the visible list right away, as no signal comes for a control that is already
    // visible.
    if (p_control->is_visible_in_tree()) {
        gui.subwindows_unsorted = true;
        gui.visible_subwindows.push_back(p_control);
    }
    return gui.subwindow_controls.push_back(p_control);
}

void Viewport::_gui_remove_subwindow_control(List<Control *>::Element *p_element) {
    Control *control = p_element->get();
    control->disconnect("visibility_changed", this, "_subwindow_visibility_changed");
    // A hidden subwindow is not in the visible list; erasing it there would report a miss.
    if (List<Control *>::Element *visible = gui.visible_subwindows.find(control)) {
        gui.visible_subwindows.erase(visible);
    }
    // Last, because erasing the element ends the use of p_element, and the control had to be read
    // from it before.
    gui.subwindow_controls.erase(p_element);
}

void Viewport::_subwindow_visibility_changed() {
    // The signal carries no sender: rebuild the visible list from the known one, in its order.
    gui.visible_subwindows.clear();
    for (List<Control *>::Element *e = gui.subwindow_controls.front(); e; e = e->next()) {
        if (e->get()->is_visible_in_tree()) {
            gui.visible_subwindows.push_back(e->get());
        }
    }
    gui.subwindows_unsorted = true;
}

void Viewport::_gui_remove_from_modal_stack(List<Control *>::Element *p_element) {
    gui.modal_stack.erase(p_element);
}

// -- Tooltips ---------------------------------------------------------------------------------------

String Viewport::find_tooltip(Control *p_control, const Vector2 &p_pos, Control **r_owner) {
    String tooltip;
    Vector2 pos = p_pos;
    for (Control *c = p_control; c; c = c->get_parent_control()) {
        tooltip = c->get_tooltip(pos);
        if (r_owner) {
            *r_owner = c;
        }
        if (!tooltip.empty() || c->get_mouse_filter() == Control::MOUSE_FILTER_STOP || c->is_set_as_toplevel()) {
            break;
        }
        pos = c->get_transform().xform(pos);
    }
    return tooltip;
}

// Dropping the reference alone need not end a timer that something else still holds. Disconnecting
// makes sure its timeout no longer reaches this viewport.
void Viewport::_gui_stop_tooltip_countdown() {
    if (gui.tooltip_countdown.is_null()) {
        return;
    }
    List<Object::ConnectionRecord> connections;
    gui.tooltip_countdown->get_all_signal_connections(&connections);
    for (List<Object::ConnectionRecord>::Element *E = connections.front(); E; E = E->next()) {
        gui.tooltip_countdown->disconnect(E->get().signal, E->get().target, E->get().method);
    }
    gui.tooltip_countdown.unref();
}

// Cancels a pending tooltip and removes a shown one. It does nothing harmful when there is
// neither, so callers need not check.
void Viewport::_gui_clear_tooltip() {
    gui.tooltip_source = nullptr;
    _gui_stop_tooltip_countdown();
    if (gui.tooltip_node) {
        Control *popup = gui.tooltip_node;
        // The pointers go before the popup does, so its exit from the tree, which leads to
        // _gui_remove_control, finds nothing left to clear.
        gui.tooltip_node = nullptr;
        gui.tooltip_text_node = nullptr;
        popup->queue_free();
    }
}

// Called for each motion with no button held. It keeps a popup whose text is still right, removes
// one with nothing to show, and otherwise starts the countdown again, so a tooltip appears once
// the pointer has rested for the whole delay.
void Viewport::_gui_tooltip_check(Control *p_over, const Vector2 &p_mpos) {
    if (_gui_is_outside_modal(p_over)) {
        if (gui.tooltip_node) {
            _gui_clear_tooltip();
        }
        return;
    }
    if (gui.tooltip_node) {
        if (!gui.tooltip_source) {
            _gui_clear_tooltip();
        } else {
            const Vector2 pos = gui.tooltip_source->get_global_transform().affine_inverse().xform(p_mpos);
            const String tooltip = find_tooltip(p_over, pos);
            if (tooltip.empty()) {
                _gui_clear_tooltip();
            } else {
                // A popup from a script has no label of the viewport's own, so it is asked by
                // method name for the text it shows.
                const String shown = gui.tooltip_text_node ? gui.tooltip_text_node->get_text()
                                                           : gui.tooltip_node->call("get_tooltip_text").operator String();
                if (shown == tooltip) {
                    return; // already showing this text: let it stay
                }
            }
        }
    }
    if (!p_over->can_process()) {
        return;
    }
    // The old timer must be disconnected before a new one is made, or both would fire.
    _gui_stop_tooltip_countdown();
    // Source and anchor are kept for the timeout, which carries no arguments and uses them to find
    // the text and the place.
    gui.tooltip_source = p_over;
    gui.tooltip_anchor = p_mpos;
    // Counts while paused, as the pointer still rests there.
    gui.tooltip_countdown = get_tree()->create_timer(gui.tooltip_delay_sec, true);
    (void)gui.tooltip_countdown->connect("timeout", this, "_gui_show_tooltip");
}

// Runs when the countdown ends. It looks the text up again, since it may have changed in the
// meantime, then builds the popup, adds it to the control that supplied the text, and places it
// near the anchor.
void Viewport::_gui_show_tooltip() {
    if (!gui.tooltip_source) {
        return;
    }
    Control *owner = nullptr;
    const Vector2 pos = gui.tooltip_source->get_global_transform().affine_inverse().xform(gui.tooltip_anchor);
    const String tooltip = find_tooltip(gui.tooltip_source, pos, &owner).strip_edges();
    if (tooltip.empty()) {
        return; // a popup already shown stays
    }
    if (gui.tooltip_node) {
        // Cleared first: the popup's exit from the tree must not cancel this tooltip.
        Control *old = gui.tooltip_node;
        gui.tooltip_node = nullptr;
        gui.tooltip_text_node = nullptr;
        memdelete(old);
    }
    if (!owner) {
        return;
    }
    const ObjectID self_id = get_instance_id();
    const ObjectID owner_id = owner->get_instance_id();
    // Runs the control's own code, which can free it, the viewport or take it out of the tree, so
    // these are tested before the popup is attached.
    Control *popup = owner->make_custom_tooltip(tooltip);
    if (!is_alive(this, self_id) || !is_alive(owner, owner_id) || !owner->is_inside_tree()) {
        return;
    }
    Label *label = nullptr;
    if (!popup) {
        popup = memnew(TooltipPanel);
        label = memnew(TooltipLabel);
        popup->add_child(label);
        Ref<StyleBox> style = label->get_stylebox("panel", "TooltipPanel");
        // Insets the label by the panel style's margins. The right and bottom edges are anchored
        // to the end, so their margins are negative: with a margin of 4 the label runs from 4 to 4
        // short of the panel's width. Without a style the label fills the panel.
        const float margins[4] = {style.is_valid() ? style->get_margin(MARGIN_LEFT) : 0,
                                  style.is_valid() ? style->get_margin(MARGIN_TOP) : 0,
                                  style.is_valid() ? style->get_margin(MARGIN_RIGHT) : 0,
                                  style.is_valid() ? style->get_margin(MARGIN_BOTTOM) : 0};
        label->set_anchor_and_margin(MARGIN_LEFT, Control::ANCHOR_BEGIN, margins[MARGIN_LEFT]);
        label->set_anchor_and_margin(MARGIN_TOP, Control::ANCHOR_BEGIN, margins[MARGIN_TOP]);
        label->set_anchor_and_margin(MARGIN_RIGHT, Control::ANCHOR_END, -margins[MARGIN_RIGHT]);
        label->set_anchor_and_margin(MARGIN_BOTTOM, Control::ANCHOR_END, -margins[MARGIN_BOTTOM]);
        label->set_text(tooltip);
    }
    // Recorded before the popup enters the tree, so that if its own code removes it,
    // _gui_remove_control recognises it and clears the state.
    gui.tooltip_node = popup;
    gui.tooltip_text_node = label;
    const ObjectID popup_id = popup->get_instance_id();
    owner->add_child(popup);
    // Entering the tree runs the popup's own code, which may free it or this viewport.
    if (!is_alive(this, self_id)) {
        return;
    }
    // The second test catches a popup that is alive but was replaced or dismissed while it entered
    // the tree.
    if (!is_alive(popup, popup_id) || gui.tooltip_node != popup) {
        return;
    }
    popup->_set_owned_by_parent(true); // left out when the owner is duplicated or replaced
    popup->set_as_toplevel(true);
    if (gui.tooltip_source) {
        // Toplevel controls do not inherit their parent's transform, so the source's scale is
        // copied to keep the text in proportion to it.
        popup->set_scale(gui.tooltip_source->get_global_transform().get_scale());
    }

    ProjectSettings *settings = ProjectSettings::get_singleton();
    const char *offset_setting = "display/mouse_cursor/tooltip_position_offset";
    const Vector2 offset = settings && settings->has_setting(offset_setting)
                                   ? settings->get_setting(offset_setting).operator Vector2()
                                   : Vector2(10, 10);
    // The offset, (10, 10) unless the project sets another, keeps the popup clear of the pointer.
    Rect2 r(gui.tooltip_anchor + offset, popup->get_minimum_size());
    const Size2 vr = popup->get_viewport_rect().size;
    const Vector2 scale = popup->get_scale();
    // Kept inside the viewport; one wider than it keeps its negative position.
    if (r.size.x * scale.x + r.position.x > vr.x) {
        // Moved back so that its far edge touches the viewport's edge. In a view 800 wide, with
        // the anchor at 780, an offset of 10 and a popup 100 wide at scale 1, the position 790
        // becomes 700.
        r.position.x = vr.x - r.size.x * scale.x;
    } else if (r.position.x < 0) {
        r.position.x = 0;
    }
    if (r.size.y * scale.y + r.position.y > vr.y) {
        r.position.y = vr.y - r.size.y * scale.y;
    } else if (r.position.y < 0) {
        r.position.y = 0;
    }
    // Placed after it is in the tree, since both the minimum size and the viewport rectangle are
    // read from the popup there.
    popup->set_global_position(r.position);
    popup->set_size(r.size);
    popup->raise();
    popup->show();
}

// Hidden and toplevel children take no room. Children of (80, 20) and (60, 30) give (80, 30), as
// the two axes are taken apart; a style that needs (8, 8) then makes (88, 38). With no children
// the style's own minimum remains.
Size2 TooltipPanel::get_minimum_size() const {
    Size2 size;
    for (int i = 0; i < get_child_count(); i++) {
        const Control *c = Object::cast_to<Control>(get_child(i));
        if (!c || !c->is_visible() || c->is_set_as_toplevel()) {
            continue;
        }
        const Size2 child = c->get_combined_minimum_size();
        size.x = MAX(size.x, child.x);
        size.y = MAX(size.y, child.y);
    }
    Ref<StyleBox> style = get_stylebox("panel");
    if (style.is_valid()) {
        size += style->get_minimum_size();
    }
    return size;
}

// Takes the focus away from this viewport's owner, if there is one. The member is cleared before
// the notification, so a handler that asks finds no focus, and one that grabs it anew is not
// undone afterwards.
void Viewport::_gui_remove_focus() {
    Control *focus = gui.focus_owner;
    if (!focus) {
        return;
    }
    gui.focus_owner = nullptr;
    focus->notification(Control::NOTIFICATION_FOCUS_EXIT, true);
}

// Forgets a control that is going away. The members are raw pointers, so one missed here would be
// used after the control is freed. No release or exit notification is sent, unlike in
// _gui_hide_control.
void Viewport::_gui_remove_control(Control *p_control) {
    if (gui.mouse_owner == p_control) {
        gui.mouse_owner = nullptr;
        gui.owner_buttons = 0;
    }
    if (gui.last_mouse_owner == p_control) {
        gui.last_mouse_owner = nullptr;
    }
    if (gui.focus_owner == p_control) {
        gui.focus_owner = nullptr;
    }
    if (gui.hover_control == p_control) {
        gui.hover_control = nullptr;
    }
    if (gui.tooltip_source == p_control) {
        gui.tooltip_source = nullptr;
    }
    if (gui.tooltip_node == p_control) {
        _gui_clear_tooltip();
    }
}

// For a control that is hidden but still alive: it hears its held buttons go up and its focus
// leave, so it does not come back looking pressed or focused. The tooltip goes with its source.
void Viewport::_gui_hide_control(Control *p_control) {
    if (gui.mouse_owner == p_control) {
        _gui_release_mouse_owner(); // the owner hears its held buttons go up
    }
    if (gui.focus_owner == p_control) {
        _gui_remove_focus();
    }
    if (gui.hover_control == p_control) {
        gui.hover_control = nullptr;
    }
    if (gui.tooltip_source == p_control) {
        _gui_clear_tooltip();
    }
}
