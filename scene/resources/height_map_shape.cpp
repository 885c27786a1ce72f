/*
 * Holds a grid of terrain heights and passes it to the physics server as one dictionary. The size
 * setters go through _resize_grid, which keeps the sample count equal to width times depth, and
 * set_map_data replaces the samples without changing the size. Each accepted change sends the
 * whole grid again and then notifies the owners. The debug lines and the enclosing radius are
 * computed from the same fields on request.
 */
#include "scene/resources/height_map_shape.h"

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"
#include "core/variant/dictionary.h"
#include "servers/physics_server.h"

HeightMapShape::HeightMapShape() :
        Shape(PhysicsServer::get_singleton()->shape_create(PhysicsServer::SHAPE_HEIGHTMAP)) {
    // The default 2 x 2 grid needs four samples, which are zeroed explicitly before the first
    // upload.
    ERR_FAIL_COND(map_data.resize(map_width * map_depth) != OK);
    {
        // The write access ends with this block, before _update_shape puts the array into the
        // dictionary.
        PoolRealArray::Write w = map_data.write();
        for (int i = 0; i < map_data.size(); i++) {
            w[i] = 0.0;
        }
    }
    _update_shape();
}

void HeightMapShape::_update_shape() {
    Dictionary d;
    d["width"] = map_width;
    d["depth"] = map_depth;
    d["heights"] = map_data;
    d["min_height"] = min_height;
    d["max_height"] = max_height;
    PhysicsServer::get_singleton()->shape_set_data(get_rid(), d);
    Shape::_update_shape();
}

bool HeightMapShape::_resize_grid(int p_width, int p_depth) {
    // In 64 bits: a wrapped 32-bit product would leave fewer samples than the grid that the
    // server and the debug lines read.
    const int64_t new_size = (int64_t)p_width * (int64_t)p_depth;
    // Callers have already refused sizes of zero or less, so the product is positive here. 46341 x
    // 46341 is 2147488281, just past the 32-bit range, and is refused like any count above
    // MAX_CELLS.
    ERR_FAIL_COND_V_MSG(new_size > MAX_CELLS, false,
                        "Height map of " + itos(p_width) + " x " + itos(p_depth) + " samples is larger than " +
                                itos(MAX_CELLS) + ".");
    const int old_size = map_data.size();
    ERR_FAIL_COND_V(map_data.resize((int)new_size) != OK, false);
    if (new_size > old_size) {
        PoolRealArray::Write w = map_data.write();
        for (int i = old_size; i < (int)new_size; i++) {
            w[i] = 0.0;
        }
    }
    // Taken only after the resize succeeded, so a failure leaves size and samples in agreement.
    // Samples are not moved to their old coordinates: widening 2 x 2 to 3 x 2 turns index 2 from
    // sample (0, 1) into sample (2, 0).
    map_width = p_width;
    map_depth = p_depth;
    return true;
}

void HeightMapShape::set_map_width(int p_new) {
    // Sizes of zero or less are ignored without a report, and the current size causes no upload.
    if (p_new <= 0 || p_new == map_width) {
        return;
    }
    if (!_resize_grid(p_new, map_depth)) {
        return;
    }
    _update_shape();
    notify_change_to_owners();
}

void HeightMapShape::set_map_depth(int p_new) {
    if (p_new <= 0 || p_new == map_depth) {
        return;
    }
    if (!_resize_grid(map_width, p_new)) {
        return;
    }
    _update_shape();
    notify_change_to_owners();
}

void HeightMapShape::set_map_data(PoolRealArray p_new) {
    const int size = map_data.size(); // map_width * map_depth, kept so by _resize_grid
    // An array of any other length is ignored silently, so the width and depth have to be set
    // first.
    if (p_new.size() != size) {
        return;
    }
    {
        PoolRealArray::Write w = map_data.write();
        PoolRealArray::Read r = p_new.read();
        for (int i = 0; i < size; i++) {
            const real_t h = r[i];
            w[i] = h;
            // The first sample seeds both extremes; starting from 0 would give an all-negative map
            // a maximum of 0.
            if (i == 0) {
                min_height = h;
                max_height = h;
            } else {
                if (h < min_height) {
                    min_height = h;
                }
                if (h > max_height) {
                    max_height = h;
                }
            }
        }
    }
    _update_shape();
    notify_change_to_owners();
}

Vector<Vector3> HeightMapShape::get_debug_mesh_lines() const {
    Vector<Vector3> points;
    if (map_width <= 0 || map_depth <= 0) {
        return points;
    }
    const int w = map_width;
    const int d = map_depth;
    // Counts d rows of w - 1 segments, w columns of d - 1 and one diagonal per cell, two points
    // each. A 3 x 2 grid needs 2 * (4 + 3 + 2) = 18, and the loop below must write exactly that
    // many.
    ERR_FAIL_COND_V(points.resize(2 * (d * (w - 1) + w * (d - 1) + (w - 1) * (d - 1))) != OK, Vector<Vector3>());
    PoolRealArray::Read r = map_data.read();
    // Centres the grid: three samples start at -1, two at -0.5.
    const real_t start_x = -(w - 1) * 0.5f;
    const real_t start_z = -(d - 1) * 0.5f;
    int n = 0;
    for (int z = 0; z < d; z++) {
        const real_t pz = start_z + z;
        for (int x = 0; x < w; x++) {
            const real_t px = start_x + x;
            const real_t h = r[z * w + x];
            if (x < w - 1) {
                points.write[n++] = Vector3(px, h, pz);
                points.write[n++] = Vector3(px + 1, r[z * w + x + 1], pz);
            }
            if (z < d - 1) {
                points.write[n++] = Vector3(px, h, pz);
                points.write[n++] = Vector3(px, r[(z + 1) * w + x], pz + 1);
            }
            if (x < w - 1 && z < d - 1) {
                // The cell's diagonal runs from its (x + 1, z) corner to its (x, z + 1) corner.
                points.write[n++] = Vector3(px + 1, r[z * w + x + 1], pz);
                points.write[n++] = Vector3(px, r[(z + 1) * w + x], pz + 1);
            }
        }
    }
    return points;
}

real_t HeightMapShape::get_enclosing_radius() const {
    // Length of the box diagonal, not half of it: a flat 2 x 2 grid gives about 2.83.
    return Vector3((real_t)map_width, max_height - min_height, (real_t)map_depth).length();
}

void HeightMapShape::_bind_methods() {
    ClassDB::bind_method("set_map_width", &HeightMapShape::set_map_width);
    ClassDB::bind_method("get_map_width", &HeightMapShape::get_map_width);
    ClassDB::bind_method("set_map_depth", &HeightMapShape::set_map_depth);
    ClassDB::bind_method("get_map_depth", &HeightMapShape::get_map_depth);
    ClassDB::bind_method("set_map_data", &HeightMapShape::set_map_data);
    ClassDB::bind_method("get_map_data", &HeightMapShape::get_map_data);
    const StringName height_map = "HeightMapShape";
    ClassDB::add_property(height_map,
                          PropertyInfo(Variant::INT, "map_width", PROPERTY_HINT_RANGE, "0.001,100,0.001,or_greater"),
                          "set_map_width", "get_map_width");
    ClassDB::add_property(height_map,
                          PropertyInfo(Variant::INT, "map_depth", PROPERTY_HINT_RANGE, "0.001,100,0.001,or_greater"),
                          "set_map_depth", "get_map_depth");
    // Registered after the sizes, on which set_map_data depends to accept an array.
    ClassDB::add_property(height_map, PropertyInfo(Variant::POOL_REAL_ARRAY, "map_data"), "set_map_data",
                          "get_map_data");
}
