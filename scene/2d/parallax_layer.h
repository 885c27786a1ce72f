#ifndef VEXEL_PARALLAX_LAYER_H
#define VEXEL_PARALLAX_LAYER_H

// ParallaxLayer: a Node2D child of a ParallaxBackground that the background moves by its scroll
// offset times motion_scale, plus motion_offset, scales by the zoom factor, and (when mirroring)
// wraps into one mirroring interval; the visual server repeats its canvas item at that spacing.
//
// Its authored position and scale are taken on entering the tree and given back on leaving it;
// in between the background overwrites both on every scroll change. Under any other parent the
// layer only stores its values.

#include "scene/2d/node_2d.h"

class ParallaxLayer : public Node2D {
    VXCLASS(ParallaxLayer, Node2D);

    Point2 rest_position; // the authored position, taken on entering the tree
    Size2 rest_scale; // the authored scale, taken on entering the tree
    Point2 motion_scale = Point2(1, 1); // 0: ignores the scroll; 1: follows it fully
    Point2 motion_offset;
    Size2 motion_mirroring; // spacing per axis; 0 = none; never negative
    Point2 camera_screen_offset; // the background's camera screen offset last handed down

    void _send_mirroring();
    void _reapply();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_motion_scale(const Point2 &p_scale);
    Point2 get_motion_scale() const { return motion_scale; }
    void set_motion_offset(const Point2 &p_offset);
    Point2 get_motion_offset() const { return motion_offset; }
    // Negative components become 0.
    void set_mirroring(const Size2 &p_mirroring);
    Size2 get_mirroring() const { return motion_mirroring; }

    // Places and scales the layer for the background's offset p_offset and zoom p_scale (outside
    // the tree: only the screen offset is kept).
    void apply_parallax(const Point2 &p_offset, float p_scale, const Point2 &p_screen_offset);

    String get_configuration_warning() const override;

    ParallaxLayer() {}
};

#endif // VEXEL_PARALLAX_LAYER_H
