#ifndef VEXEL_TILE_MAP_H
#define VEXEL_TILE_MAP_H

// TileMap: a sparse grid of cells, each naming a tile of a TileSet (mirrored, transposed, or one
// subtile of an autotile or atlas tile), laid out square, isometric or by a custom cell transform,
// with every other row or column optionally shifted by half a cell.
//
// Cells are grouped into quadrants of cell_quadrant_size cells a side; each quadrant owns its
// server objects: canvas items (one per run of cells with the same material and z index), one
// static or kinematic physics body (or a shape owner of the parent collision object) and light
// occluders. A cell edit marks its quadrant dirty; the dirty quadrants are rebuilt by one deferred
// call per frame, so any number of edits costs one rebuild.
//
// Stored in scenes as "format" and "tile_data" (three 32-bit words a cell); a stored array of the
// wrong length is refused whole.
//
// Main thread only.

#include "core/templates/map.h"
#include "core/templates/self_list.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/tile_set.h"

class CollisionObject2D;

class TileMap : public Node2D {
    VXCLASS(TileMap, Node2D);

public:
    // Layouts are stored unchecked (any other value lays cells out by the identity), so any int is
    // a valid value: the fixed underlying types make it so.
    enum Mode : int {
        MODE_SQUARE,
        MODE_ISOMETRIC,
        MODE_CUSTOM,
    };

    enum HalfOffset : int {
        HALF_OFFSET_X,
        HALF_OFFSET_Y,
        HALF_OFFSET_DISABLED,
        HALF_OFFSET_NEGATIVE_X,
        HALF_OFFSET_NEGATIVE_Y,
    };

    enum TileOrigin : int {
        TILE_ORIGIN_TOP_LEFT,
        TILE_ORIGIN_CENTER,
        TILE_ORIGIN_BOTTOM_LEFT,
    };

    enum {
        INVALID_CELL = -1,
    };

    // A cell or quadrant coordinate: two 16-bit ints, ordered by y, then x (rows top to bottom).
    struct CellKey {
        int16_t x = 0;
        int16_t y = 0;
        bool operator<(const CellKey &p_other) const {
            return y < p_other.y || (y == p_other.y && x < p_other.x);
        }
        bool operator==(const CellKey &p_other) const { return x == p_other.x && y == p_other.y; }
        CellKey() {}
        CellKey(int p_x, int p_y) : x(int16_t(p_x)), y(int16_t(p_y)) {}
    };

    // One used cell, 64 bits.
    struct TileCell {
        int32_t id : 24; // read back sign-extended
        uint32_t flip_h : 1;
        uint32_t flip_v : 1;
        uint32_t transpose : 1;
        int16_t autotile_coord_x;
        int16_t autotile_coord_y;
        TileCell() : id(0), flip_h(0), flip_v(0), transpose(0), autotile_coord_x(0), autotile_coord_y(0) {}
    };

private:
    enum DataFormat {
        FORMAT_1,
        FORMAT_2,
    };

    struct Quadrant {
        Vector2 origin; // node-local; canvas items sit there, the body at the node's transform times it
        Vector<RID> canvas_items; // in creation order
        RID body; // own body; empty while the shapes go to the collision parent
        int shape_owner = -1; // in the collision parent; -1 when there is none
        SelfList<Quadrant> dirty_link;
        struct NavRegion {
            RID region; // on the 2D navigation server; empty when the server made none
            Transform2D xform; // relative to the node, before the transform to the navigation map
        };
        Map<CellKey, NavRegion> nav_regions; // one per cell whose tile has a navigation polygon
        Map<CellKey, RID> occluders; // canvas light occluders, one per cell that has a polygon
        Map<CellKey, Transform2D> occluder_xforms; // of each occluder, relative to the node
        Vector<CellKey> cells; // sorted, without duplicates
        Quadrant() : dirty_link(this) {}
    };

    Ref<TileSet> tile_set;
    Size2i cell_size = Size2i(64, 64);
    int quadrant_size = 16;
    Mode mode = MODE_SQUARE;
    Transform2D custom_transform = Transform2D(64, 0, 0, 64, 0, 0);
    HalfOffset half_offset = HALF_OFFSET_DISABLED;
    TileOrigin tile_origin = TILE_ORIGIN_TOP_LEFT;
    bool y_sort_mode = false;
    int format = FORMAT_1; // layout of the next "tile_data" to be read

    Map<CellKey, TileCell> tile_map;
    Map<CellKey, Quadrant *> quadrant_map; // owned
    SelfList<Quadrant>::List dirty_quadrant_list; // new entries go to the front
    Quadrant *last_quadrant = nullptr; // of the last lookup; null once that quadrant is freed
    CellKey last_quadrant_key;

    Rect2 used_size_cache;
    bool used_size_cache_dirty = true;
    bool pending_update = false;
    bool quadrant_order_dirty = false;

    CollisionObject2D *collision_parent = nullptr;
    Node2D *navigation_node = nullptr; // the nearest Navigation2D at or above, while inside the tree
    bool use_parent = false;
    bool use_kinematic = false;
    float friction = 1.0f;
    float bounce = 0.0f;
    uint32_t collision_layer = 1;
    uint32_t collision_mask = 1;
    int occluder_light_mask = 1;
    bool clip_uv = false;
    bool compatibility_mode = false;
    bool centered_textures = false;
    bool show_collision = false; // stored; nothing is drawn by it in this build
    bool bake_navigation = false; // quadrants build navigation regions
    uint32_t navigation_layers = 1;
    static constexpr float draw_size_pad = 0.00001f; // added to every drawn tile's size, so neighbours leave no seam

    int _get_quadrant_size() const { return y_sort_mode ? 1 : quadrant_size; }
    CellKey _quadrant_key(const CellKey &p_cell) const;
    Quadrant *_find_quadrant(const CellKey &p_key);
    Quadrant *_create_quadrant(const CellKey &p_key);
    void _erase_quadrant(const CellKey &p_key);
    void _make_quadrant_dirty(Quadrant *p_quadrant, bool p_schedule = true);
    void _release_quadrant(Quadrant *p_quadrant);
    void _rebuild_quadrant(Quadrant *p_quadrant, const Vector2 &p_draw_offset);
    void _rebuild_cell(Quadrant *p_quadrant, const CellKey &p_key, const Vector2 &p_draw_offset, int &r_shape_index,
                       RID &r_prev_item, Ref<ShaderMaterial> &r_prev_material, int &r_prev_z);
    void _add_shape(int &r_shape_index, Quadrant *p_quadrant, const Ref<Shape2D> &p_shape,
                    const TileSet::ShapeData &p_shape_data, const Transform2D &p_xform, const Vector2 &p_metadata);
    void _fix_cell_transform(Transform2D &r_xform, const TileCell &p_cell, const Vector2 &p_offset,
                             const Size2 &p_size) const;
    void _mark_all_quadrants_dirty();
    void _update_item_material_state();
    void _set_celld(const Vector2 &p_pos, const Dictionary &p_data);
    void _update_bitmask_rect(float p_from_x, float p_to_x, float p_from_y, float p_to_y);
    void _update_quadrant_space(RID p_space);
    void _clear_quadrant_nav_regions(Quadrant *p_quadrant);
    // Regions are placed relative to the Navigation2D node, or in the world without one.
    Transform2D _navigation_relative_transform() const;
    RID _navigation_map() const;
    void _update_quadrant_transform();
    Vector2 _map_to_world(int p_x, int p_y, bool p_ignore_half_offset = false) const;
    static void _insert_sorted(Vector<CellKey> &r_cells, const CellKey &p_key);
    static void _erase_sorted(Vector<CellKey> &r_cells, const CellKey &p_key);

    void _set_old_cell_size(int p_size) { set_cell_size(Size2(p_size, p_size)); }
    int _get_old_cell_size() const { return cell_size.x; }

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    void _notification(int p_what);
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

public:
    void set_light_mask(int p_light_mask) override;
    void set_material(const Ref<Resource> &p_material) override;
    void set_use_parent_material(bool p_use_parent_material) override;
    String get_configuration_warning() const override;

    void set_tileset(const Ref<TileSet> &p_tileset);
    Ref<TileSet> get_tileset() const { return tile_set; }

    void set_mode(Mode p_mode);
    Mode get_mode() const { return mode; }
    void set_half_offset(HalfOffset p_half_offset);
    HalfOffset get_half_offset() const { return half_offset; }
    void set_tile_origin(TileOrigin p_tile_origin);
    TileOrigin get_tile_origin() const { return tile_origin; }
    void set_cell_size(const Size2 &p_size);
    Size2 get_cell_size() const { return Size2(cell_size.x, cell_size.y); }
    void set_custom_transform(const Transform2D &p_xform);
    Transform2D get_custom_transform() const { return custom_transform; }
    void set_quadrant_size(int p_size);
    int get_quadrant_size() const { return quadrant_size; }
    void set_y_sort_mode(bool p_enable);
    bool is_y_sort_mode_enabled() const { return y_sort_mode; }

    // Autotile and atlas subtiles are chosen only when asked: an autotile by which of its eight
    // neighbours are bound to it, an atlas tile by weighted chance. Area: the 3 x 3 block around
    // a cell; region: the rectangle grown by one cell a side, or every used cell when end is not
    // past start.
    void update_cell_bitmask(int p_x, int p_y);
    void update_bitmask_area(const Vector2 &p_pos);
    void update_bitmask_region(const Vector2 &p_start = Vector2(), const Vector2 &p_end = Vector2());

    void set_cell(int p_x, int p_y, int p_tile, bool p_flip_x = false, bool p_flip_y = false,
                  bool p_transpose = false, const Vector2 &p_autotile_coord = Vector2());
    void set_cellv(const Vector2 &p_pos, int p_tile, bool p_flip_x = false, bool p_flip_y = false,
                   bool p_transpose = false, const Vector2 &p_autotile_coord = Vector2());
    int get_cell(int p_x, int p_y) const;
    int get_cellv(const Vector2 &p_pos) const;
    bool is_cell_x_flipped(int p_x, int p_y) const;
    bool is_cell_y_flipped(int p_x, int p_y) const;
    bool is_cell_transposed(int p_x, int p_y) const;
    Vector2 get_cell_autotile_coord(int p_x, int p_y) const;
    void clear();
    Array get_used_cells() const;
    Array get_used_cells_by_id(int p_id) const;
    Rect2 get_used_rect(); // refreshes its cache
    void fix_invalid_tiles();

    // The cell transform of the layout, and the offset that keeps drawn cells right of and below
    // the origin.
    Transform2D get_cell_transform() const;
    Vector2 get_cell_draw_offset() const;
    Vector2 map_to_world(const Vector2 &p_pos, bool p_ignore_half_offset = false) const;
    // The cell holding a node-local position; (0, 0) with a report when the cell transform cannot be
    // inverted.
    Vector2 world_to_map(const Vector2 &p_pos) const;

    void _set_tile_data(const PoolVector<int> &p_data);
    PoolVector<int> _get_tile_data() const;

    void set_collision_use_parent(bool p_use_parent);
    bool get_collision_use_parent() const { return use_parent; }
    void set_collision_use_kinematic(bool p_use_kinematic);
    bool get_collision_use_kinematic() const { return use_kinematic; }
    void set_show_collision(bool p_value);
    bool is_show_collision_enabled() const { return show_collision; }
    void set_bake_navigation(bool p_bake);
    bool is_baking_navigation() { return bake_navigation; }
    void set_navigation_layers(uint32_t p_layers);
    uint32_t get_navigation_layers() { return navigation_layers; }
    void set_collision_layer_bit(int p_bit, bool p_value);
    bool get_collision_layer_bit(int p_bit) const;
    void set_collision_mask_bit(int p_bit, bool p_value);
    bool get_collision_mask_bit(int p_bit) const;
    void set_collision_layer(uint32_t p_layer);
    uint32_t get_collision_layer() const { return collision_layer; }
    void set_collision_mask(uint32_t p_mask);
    uint32_t get_collision_mask() const { return collision_mask; }
    void set_collision_friction(float p_friction);
    float get_collision_friction() const { return friction; }
    void set_collision_bounce(float p_bounce);
    float get_collision_bounce() const { return bounce; }
    void set_occluder_light_mask(int p_mask);
    int get_occluder_light_mask() const { return occluder_light_mask; }
    void set_clip_uv(bool p_enable);
    bool get_clip_uv() const { return clip_uv; }
    void set_compatibility_mode(bool p_enable);
    bool is_compatibility_mode_enabled() const { return compatibility_mode; }
    void set_centered_textures(bool p_enable);
    bool is_centered_textures_enabled() const { return centered_textures; }

    // Rebuilds every dirty quadrant now; the deferred call that cell edits queue runs this.
    void update_dirty_quadrants();
    void _recreate_quadrants();
    void _clear_quadrants();

    // Introspection for tests and tools: quadrants, their canvas items and bodies.
    int get_quadrant_count() const { return quadrant_map.size(); }
    bool is_update_pending() const { return pending_update; }
    Vector<RID> get_quadrant_canvas_items(const Vector2 &p_quadrant) const;
    RID get_quadrant_body(const Vector2 &p_quadrant) const;
    int get_quadrant_occluder_count(const Vector2 &p_quadrant) const;
    // The node-relative transforms of a quadrant's navigation regions, in cell order.
    Vector<Transform2D> get_quadrant_navigation_transforms(const Vector2 &p_quadrant) const;

    TileMap();
    ~TileMap() override;
};

VARIANT_ENUM_CAST(TileMap::Mode);
VARIANT_ENUM_CAST(TileMap::HalfOffset);
VARIANT_ENUM_CAST(TileMap::TileOrigin);

#endif // VEXEL_TILE_MAP_H
