#ifndef VEXEL_CANVAS_MODULATE_H
#define VEXEL_CANVAS_MODULATE_H

// CanvasModulate: tints the whole canvas it is drawn in. While visible in the tree its colour is
// the canvas's modulate colour at the visual server, and it is a member of the group
// "_canvas_modulate_<canvas id>", which the configuration warning counts. Hidden, it leaves the
// canvas white.

#include "scene/2d/node_2d.h"

class CanvasModulate : public Node2D {
    VXCLASS(CanvasModulate, Node2D);

    Color color = Color(1, 1, 1, 1);

    StringName _group_name() const;
    // Sends the colour (or white) to the canvas and joins (or leaves) the group.
    void _apply(bool p_active);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Stored; sent to the canvas only while the node is visible in the tree.
    void set_color(const Color &p_color);
    Color get_color() const { return color; }

    String get_configuration_warning() const override;
};

#endif // VEXEL_CANVAS_MODULATE_H
