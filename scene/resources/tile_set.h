#ifndef VEXEL_TILE_SET_H
#define VEXEL_TILE_SET_H

// TileSet: the tiles a TileMap paints, one record per integer id (any int, negative included):
// name, texture, normal map, offsets, region (whole pixels), material, modulate, collision shapes,
// light occluder, navigation polygon, z index and, for autotiles and atlas tiles, a grid of
// subtiles with neighbour flags, priorities, z indices, occluders and navigation polygons.
//
// It has no fixed properties: every field is the dynamic property "<id>/<key>" (for example
// "12/texture" or "3/autotile/spacing"); writing one for an unknown id creates the tile, which is
// how a stored set loads. Changes are announced through "changed" where each setter says so.
//
// Main thread only.

#include "core/io/resource.h"
#include "core/math/transform_2d.h"
#include "core/templates/map.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/resources/material.h"
#include "scene/resources/shape_2d.h"
#include "scene/resources/texture.h"

class Node;

class TileSet : public Resource {
    VXCLASS(TileSet, Resource);

public:
    struct ShapeData {
        Ref<Shape2D> shape;
        Transform2D shape_transform;
        Vector2 autotile_coord;
        bool one_way_collision = false;
        float one_way_collision_margin = 1.0f;
    };

    // Stored unchecked, so any int is a valid value: the fixed underlying type makes it so.
    enum BitmaskMode : int {
        BITMASK_2X2,
        BITMASK_3X3_MINIMAL,
        BITMASK_3X3,
    };

    enum AutotileBindings {
        BIND_TOPLEFT = 1,
        BIND_TOP = 2,
        BIND_TOPRIGHT = 4,
        BIND_LEFT = 8,
        BIND_CENTER = 16,
        BIND_RIGHT = 32,
        BIND_BOTTOMLEFT = 64,
        BIND_BOTTOM = 128,
        BIND_BOTTOMRIGHT = 256,
        // Ignore bits of the edges and the centre, added to every stored word in 2x2 mode.
        BIND_IGNORE_2X2 = (BIND_TOP | BIND_LEFT | BIND_CENTER | BIND_RIGHT | BIND_BOTTOM) << 16,
    };

    enum TileMode : int {
        SINGLE_TILE,
        AUTO_TILE,
        ATLAS_TILE,
    };

    // Subtile coordinates order by x, then y.
    struct SubtileCompare {
        bool operator()(const Vector2 &p_a, const Vector2 &p_b) const {
            return p_a.x < p_b.x || (p_a.x == p_b.x && p_a.y < p_b.y);
        }
    };

    struct AutotileData {
        BitmaskMode bitmask_mode = BITMASK_2X2;
        Size2 size = Size2(64, 64); // both components above 0
        int spacing = 0; // never negative
        Vector2 icon_coord;
        Map<Vector2, uint32_t, SubtileCompare> flags; // never 0: high 16 bits are ignore bits
        Map<Vector2, Ref<OccluderPolygon2D>, SubtileCompare> occluder_map; // never null
        Map<Vector2, Ref<NavigationPolygon>, SubtileCompare> navpoly_map; // never null
        Map<Vector2, int, SubtileCompare> priority_map; // absent: 1
        Map<Vector2, int, SubtileCompare> z_index_map; // absent: 0
    };

private:
    struct TileData {
        String name;
        Ref<Texture> texture;
        Ref<Texture> normal_map;
        Vector2 offset;
        int region[4] = {0, 0, 0, 0}; // x, y, width, height in whole pixels
        Vector<ShapeData> shapes_data;
        Vector2 occluder_offset;
        Ref<OccluderPolygon2D> occluder;
        Vector2 navigation_polygon_offset;
        Ref<NavigationPolygon> navigation_polygon;
        Ref<ShaderMaterial> material;
        TileMode tile_mode = SINGLE_TILE;
        Color modulate = Color(1, 1, 1);
        AutotileData autotile_data;
        int z_index = 0;
    };

    Map<int, TileData> tile_map;

    // Grows the tile's shape list to hold p_shape_id; false (reported) for an absent tile or a
    // negative index.
    bool _grow_shapes(int p_id, int p_shape_id);
    void _decompose_convex_shape(const Ref<Shape2D> &p_shape);
    // The subtile grid of an atlas tile: columns and rows, bounded by the region's whole pixels.
    void _atlas_grid(int p_id, int &r_columns, int &r_rows) const;

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

public:
    void create_tile(int p_id);
    bool has_tile(int p_id) const { return tile_map.has(p_id); }
    void remove_tile(int p_id);
    void clear();
    int get_last_unused_tile_id() const;
    int find_tile_by_name(const String &p_name) const;
    Array get_tiles_ids() const;
    void get_tile_list(List<int> *r_tiles) const;

    void tile_set_name(int p_id, const String &p_name);
    String tile_get_name(int p_id) const;
    void tile_set_texture(int p_id, const Ref<Texture> &p_texture);
    Ref<Texture> tile_get_texture(int p_id) const;
    void tile_set_normal_map(int p_id, const Ref<Texture> &p_normal_map);
    Ref<Texture> tile_get_normal_map(int p_id) const;
    void tile_set_texture_offset(int p_id, const Vector2 &p_offset);
    Vector2 tile_get_texture_offset(int p_id) const;
    void tile_set_region(int p_id, const Rect2 &p_region);
    Rect2 tile_get_region(int p_id) const;
    void tile_set_tile_mode(int p_id, TileMode p_tile_mode);
    TileMode tile_get_tile_mode(int p_id) const;
    void tile_set_material(int p_id, const Ref<ShaderMaterial> &p_material);
    Ref<ShaderMaterial> tile_get_material(int p_id) const;
    void tile_set_modulate(int p_id, const Color &p_modulate);
    Color tile_get_modulate(int p_id) const;
    void tile_set_light_occluder(int p_id, const Ref<OccluderPolygon2D> &p_light_occluder);
    Ref<OccluderPolygon2D> tile_get_light_occluder(int p_id) const;
    void tile_set_occluder_offset(int p_id, const Vector2 &p_offset);
    Vector2 tile_get_occluder_offset(int p_id) const;
    void tile_set_navigation_polygon(int p_id, const Ref<NavigationPolygon> &p_navigation_polygon);
    Ref<NavigationPolygon> tile_get_navigation_polygon(int p_id) const;
    void tile_set_navigation_polygon_offset(int p_id, const Vector2 &p_offset);
    Vector2 tile_get_navigation_polygon_offset(int p_id) const;
    void tile_set_z_index(int p_id, int p_z_index);
    int tile_get_z_index(int p_id) const;

    int tile_get_shape_count(int p_id) const;
    void tile_add_shape(int p_id, const Ref<Shape2D> &p_shape, const Transform2D &p_transform,
                        bool p_one_way = false, const Vector2 &p_autotile_coord = Vector2());
    void tile_set_shape(int p_id, int p_shape_id, const Ref<Shape2D> &p_shape);
    Ref<Shape2D> tile_get_shape(int p_id, int p_shape_id) const;
    void tile_set_shape_transform(int p_id, int p_shape_id, const Transform2D &p_offset);
    Transform2D tile_get_shape_transform(int p_id, int p_shape_id) const;
    void tile_set_shape_offset(int p_id, int p_shape_id, const Vector2 &p_offset);
    Vector2 tile_get_shape_offset(int p_id, int p_shape_id) const;
    void tile_set_shape_one_way(int p_id, int p_shape_id, bool p_one_way);
    bool tile_get_shape_one_way(int p_id, int p_shape_id) const;
    void tile_set_shape_one_way_margin(int p_id, int p_shape_id, float p_margin);
    float tile_get_shape_one_way_margin(int p_id, int p_shape_id) const;
    // A copy of the tile's shape list, for the tile map.
    Vector<ShapeData> tile_get_shapes(int p_id) const;
    void _tile_set_shapes(int p_id, const Array &p_shapes);
    Array _tile_get_shapes(int p_id) const;

    void autotile_set_bitmask_mode(int p_id, BitmaskMode p_mode);
    BitmaskMode autotile_get_bitmask_mode(int p_id) const;
    void autotile_set_size(int p_id, const Size2 &p_size);
    Size2 autotile_get_size(int p_id) const;
    void autotile_set_spacing(int p_id, int p_spacing);
    int autotile_get_spacing(int p_id) const;
    void autotile_set_icon_coordinate(int p_id, const Vector2 &p_coord);
    Vector2 autotile_get_icon_coordinate(int p_id) const;
    void autotile_set_bitmask(int p_id, const Vector2 &p_coord, uint32_t p_flag);
    uint32_t autotile_get_bitmask(int p_id, const Vector2 &p_coord) const;
    void autotile_clear_bitmask_map(int p_id);
    void autotile_set_subtile_priority(int p_id, const Vector2 &p_coord, int p_priority);
    int autotile_get_subtile_priority(int p_id, const Vector2 &p_coord) const;
    void autotile_set_z_index(int p_id, const Vector2 &p_coord, int p_z_index);
    int autotile_get_z_index(int p_id, const Vector2 &p_coord) const;
    void autotile_set_light_occluder(int p_id, const Ref<OccluderPolygon2D> &p_light_occluder,
                                     const Vector2 &p_coord);
    Ref<OccluderPolygon2D> autotile_get_light_occluder(int p_id, const Vector2 &p_coord) const;
    void autotile_set_navigation_polygon(int p_id, const Ref<NavigationPolygon> &p_navigation_polygon,
                                         const Vector2 &p_coord);
    Ref<NavigationPolygon> autotile_get_navigation_polygon(int p_id, const Vector2 &p_coord) const;

    // The neighbour-flags table of a tile, for editors and the tile map.
    const Map<Vector2, uint32_t, SubtileCompare> &autotile_get_bitmask_map(int p_id);

    bool is_tile_bound(int p_drawn_id, int p_neighbor_id);
    Vector2 autotile_get_subtile_for_bitmask(int p_id, uint16_t p_bitmask, const Node *p_tilemap_node = nullptr,
                                             const Vector2 &p_tile_location = Vector2());
    Vector2 atlastile_get_subtile_by_priority(int p_id, const Node *p_tilemap_node = nullptr,
                                              const Vector2 &p_tile_location = Vector2());
};

VARIANT_ENUM_CAST(TileSet::TileMode);
VARIANT_ENUM_CAST(TileSet::BitmaskMode);

#endif // VEXEL_TILE_SET_H
