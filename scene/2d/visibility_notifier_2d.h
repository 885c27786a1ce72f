#ifndef VEXEL_VISIBILITY_NOTIFIER_2D_H
#define VEXEL_VISIBILITY_NOTIFIER_2D_H

// VisibilityNotifier2D: watches a rectangle in its own coordinates and reports through signals when
// it comes into and leaves the visible rectangle of each viewport showing its 2D world, and when
// it first comes on screen and leaves it altogether. It registers the rectangle's global bounds
// with its world's notifier index, which calls _enter_viewport and _exit_viewport.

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

#endif // VEXEL_VISIBILITY_NOTIFIER_2D_H
