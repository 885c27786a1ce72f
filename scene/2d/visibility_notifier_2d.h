#ifndef VEXEL_VISIBILITY_NOTIFIER_2D_H
#define VEXEL_VISIBILITY_NOTIFIER_2D_H

// VisibilityNotifier2D: watches a rectangle in its own coordinates and reports through signals when
// it comes into and leaves the visible rectangle of each viewport showing its 2D world, and when
// it first comes on screen and leaves it altogether. It registers the rectangle's global bounds
// with its world's notifier index, which calls _enter_viewport and _exit_viewport.

#include "core/templates/map.h"
#include "core/templates/set.h"
#include "scene/2d/node_2d.h"

class Viewport;

class VisibilityNotifier2D : public Node2D {
    VXCLASS(VisibilityNotifier2D, Node2D);

    Rect2 rect = Rect2(-10, -10, 20, 20);
    Set<Viewport *> viewports; // the viewports that currently see it
    Ref<World2D> registered_world; // the world whose index holds it while inside the tree

    Rect2 _get_global_rect() const;

protected:
    void _notification(int p_what);
    static void _bind_methods();
    virtual void _handle_screen_enter() {}
    virtual void _handle_screen_exit() {}

public:
    void set_rect(const Rect2 &p_rect);
    Rect2 get_rect() const { return rect; }
    bool is_on_screen() const { return !viewports.empty(); }

    // Called by the notifier index.
    void _enter_viewport(Viewport *p_viewport);
    void _exit_viewport(Viewport *p_viewport);

    VisibilityNotifier2D();
};

// VisibilityEnabler2D: while off screen, keeps chosen nodes of its scene idle. On entering the tree
// it gathers the animation players, rigid and character bodies, particle emitters and animated
// sprites of its scene (not those inside scenes instanced in it) and switches them off; coming on
// screen switches them on again, leaving the screen off. It can also stop its parent's processing.
class VisibilityEnabler2D : public VisibilityNotifier2D {
    VXCLASS(VisibilityEnabler2D, VisibilityNotifier2D);

public:
    enum Enabler : int {
        ENABLER_PAUSE_ANIMATIONS,
        ENABLER_FREEZE_BODIES,
        ENABLER_PAUSE_PARTICLES,
        ENABLER_PARENT_PROCESS,
        ENABLER_PARENT_PHYSICS_PROCESS,
        ENABLER_PAUSE_ANIMATED_SPRITES,
        ENABLER_MAX,
    };

private:
    bool enabler[ENABLER_MAX] = {true, true, true, false, false, true};
    Map<Node *, Variant> nodes; // the watched nodes; each one's "tree_exiting" calls _node_removed
    bool on_screen = false; // between a screen-enter and the next screen-exit

    void _gather_nodes(Node *p_start);
    void _change_node_state(Node *p_node, bool p_enabled);
    void _change_all(bool p_enabled);

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void _handle_screen_enter() override;
    void _handle_screen_exit() override;

public:
    void set_enabler(Enabler p_enabler, bool p_enable);
    bool is_enabler_enabled(Enabler p_enabler) const;
    // A watched node leaving the tree: switched on again while off screen, then forgotten.
    void _node_removed(Node *p_node);

    bool is_watching(Node *p_node) const { return nodes.has(p_node); }
    int get_watched_count() const { return nodes.size(); }
};

VARIANT_ENUM_CAST(VisibilityEnabler2D::Enabler)

#endif // VEXEL_VISIBILITY_NOTIFIER_2D_H
