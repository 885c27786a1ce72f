#ifndef VEXEL_BACK_BUFFER_COPY_H
#define VEXEL_BACK_BUFFER_COPY_H

// BackBufferCopy: asks the visual server to copy what is drawn so far into the back buffer before
// its canvas item is drawn: a rectangle around the node or the whole viewport. The request goes
// out at construction and whenever the mode or the rectangle changes; it draws nothing itself.

#include "scene/2d/node_2d.h"

class BackBufferCopy : public Node2D {
    VXCLASS(BackBufferCopy, Node2D);

public:
    enum CopyMode : int {
        COPY_MODE_DISABLED,
        COPY_MODE_RECT,
        COPY_MODE_VIEWPORT,
    };

private:
    Rect2 rect = Rect2(-100, -100, 200, 200);
    CopyMode copy_mode = COPY_MODE_RECT;

    void _update_copy_mode();

protected:
    static void _bind_methods();

public:
    void set_rect(const Rect2 &p_rect);
    Rect2 get_rect() const { return rect; }
    // Any value is stored; one outside the modes sends nothing, so the last request stays.
    void set_copy_mode(CopyMode p_mode);
    CopyMode get_copy_mode() const { return copy_mode; }

    Rect2 get_child_anchor_rect() const override { return rect; }

    BackBufferCopy();
};

VARIANT_ENUM_CAST(BackBufferCopy::CopyMode)

#endif // VEXEL_BACK_BUFFER_COPY_H
