#ifndef VEXEL_VIEWPORT_CONTAINER_H
#define VEXEL_VIEWPORT_CONTAINER_H

// ViewportContainer: shows each child Viewport's texture in its own rectangle and forwards the
// input it receives to them, mapped into each viewport's pixels. With stretch on, the viewports
// take the container's size divided by the shrink factor and are drawn scaled up over it. Child
// viewports render only while the container is visible. Children that are not viewports are
// ignored.

#include "scene/gui/container.h"

class Viewport;

class ViewportContainer : public Container {
    VXCLASS(ViewportContainer, Container);

    bool stretch = false;
    int shrink = 1; // divisor of the container's size while stretching; never below 1

    void _size_viewports();
    // Gives a copy of p_event in the viewports' pixels to every child viewport that takes input.
    void _forward(const Ref<InputEvent> &p_event, bool p_unhandled);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    ViewportContainer();

    void _input(const Ref<InputEvent> &p_event);
    void _unhandled_input(const Ref<InputEvent> &p_event);

    void set_stretch(bool p_enable);
    bool is_stretch_enabled() const { return stretch; }
    // Refuses values below 1 with an error.
    void set_stretch_shrink(int p_shrink);
    int get_stretch_shrink() const { return shrink; }

    Size2 get_minimum_size() const override;
};

#endif // VEXEL_VIEWPORT_CONTAINER_H
