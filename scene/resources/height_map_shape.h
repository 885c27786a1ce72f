#ifndef VEXEL_HEIGHT_MAP_SHAPE_H
#define VEXEL_HEIGHT_MAP_SHAPE_H

// HeightMapShape: a terrain grid of map_width × map_depth height samples, one unit apart and
// centred on the local origin, sent to the server as {"width", "depth", "heights", "min_height",
// "max_height"}. Sample (x, z) is map_data[z * map_width + x].

#include "core/variant/variant.h"
#include "scene/resources/shape.h"

class HeightMapShape : public Shape {
    VXCLASS(HeightMapShape, Shape);

    int map_width = 2;
    int map_depth = 2;
    PoolRealArray map_data; // always exactly map_width * map_depth samples
    // Extremes of the last accepted set_map_data only: a resize pads with zeros but keeps them.
    real_t min_height = 0.0;
    real_t max_height = 0.0;

    // Resizes map_data to p_width * p_depth (zero-padded, flat indices kept) and takes the new
    // size; refused with a report, nothing changed, past MAX_CELLS.
    bool _resize_grid(int p_width, int p_depth);

protected:
    static void _bind_methods();

public:
    // The most samples a grid may hold: its debug lines (about six points per sample) and the
    // server's 32-bit sample count must stay addressable.
    static constexpr int64_t MAX_CELLS = INT32_MAX / 6;

    void set_map_width(int p_new);
    int get_map_width() const { return map_width; }
    void set_map_depth(int p_new);
    int get_map_depth() const { return map_depth; }
    void set_map_data(PoolRealArray p_new);
    PoolRealArray get_map_data() const { return map_data; }

    void _update_shape() override;
    Vector<Vector3> get_debug_mesh_lines() const override;
    real_t get_enclosing_radius() const override;

    HeightMapShape();
};

#endif // VEXEL_HEIGHT_MAP_SHAPE_H
