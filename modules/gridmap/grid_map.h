#ifndef VEXEL_GRID_MAP_H
#define VEXEL_GRID_MAP_H

// GridMap: items of a MeshLibrary placed on the cells of an integer 3D grid, each cell one item id
// and one of the 24 orthogonal orientations.
//
// Cells are grouped into cubic octants of octant_size cells a side; each octant owns its server
// objects: one static physics body holding the collision shapes of all its cells, one multimesh
// instance per item drawn in it, and one navigation region per cell whose item has a navigation
// mesh (while bake_navigation is on and the map is in a world). A cell edit marks its octant dirty
// and queues one deferred _update_octants_callback, so any number of edits before a flush costs
// one update, and only dirty octants are rebuilt. Layout setters rebuild every octant.
//
// Coordinates fit 16 bits (-32768..32767), item ids 16 bits (0..65535) and orientations 0..23:
// anything else is refused with an error rather than stored where another cell would read it.
//
// Stored in scenes as "data" ({"cells": PoolIntArray}, three ints a cell in key order) and, once
// merged meshes were made, "baked_meshes". Main thread only.

#include "core/math/transform.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "scene/3d/spatial.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/physics_material.h"
#include "servers/physics_server.h" // the variant cast of Vector3::Axis

class Navigation;

class GridMap : public Spatial {
    VXCLASS(GridMap, Spatial);

public:
    enum {
        INVALID_CELL_ITEM = -1,
    };

    // Limits of what a cell holds; outside them set_cell_item refuses.
    static constexpr int MIN_CELL_COORD = -32768;
    static constexpr int MAX_CELL_COORD = 32767;
    static constexpr int MAX_CELL_ITEM = 65535;

    // A cell or an octant: x, y, z as 16-bit two's complement in bits 0-15, 16-31 and 32-47 of one
    // word, bits 48-63 zero. Ordered as unsigned words: z, then y, then x, each as an unsigned
    // 16-bit number, so negative coordinates sort after every non-negative one. The stored "cells"
    // format rests on this layout.
    struct CellKey {
        uint64_t key = 0;

        CellKey() {}
        CellKey(int p_x, int p_y, int p_z)
            : key(uint64_t(uint16_t(p_x)) | (uint64_t(uint16_t(p_y)) << 16) | (uint64_t(uint16_t(p_z)) << 32)) {}
        static CellKey from_key(uint64_t p_key) {
            CellKey k;
            k.key = p_key & 0xFFFFFFFFFFFFull;
            return k;
        }
        int x() const { return int16_t(uint16_t(key & 0xFFFF)); }
        int y() const { return int16_t(uint16_t((key >> 16) & 0xFFFF)); }
        int z() const { return int16_t(uint16_t((key >> 32) & 0xFFFF)); }
        bool operator<(const CellKey &p_other) const { return key < p_other.key; }
        bool operator==(const CellKey &p_other) const { return key == p_other.key; }
    };
    typedef CellKey OctantKey; // the octant's coordinates: each cell coordinate / octant_size

    // One cell: item id in bits 0-15, orientation index in bits 16-20, bits 21-31 zero.
    struct Cell {
        uint32_t word = 0;

        Cell() {}
        Cell(int p_item, int p_orientation)
            : word((uint32_t(p_item) & 0xFFFF) | ((uint32_t(p_orientation) & 0x1F) << 16)) {}
        int item() const { return int(word & 0xFFFF); }
        int orientation() const { return int((word >> 16) & 0x1F); }
    };

private:
    struct Octant {
        struct MultimeshEntry {
            RID instance;  // visual instance showing the multimesh
            RID multimesh; // one transform per cell of the item, in cell-key order
        };
        struct NavRegionEntry {
            RID region;          // empty while navigation is not baked or the map is outside a world
            Transform transform; // of the item's navigation mesh relative to the grid map
        };

        bool dirty = true;                  // its server objects no longer match its cells
        Set<CellKey> cells;                 // the keys of cell_map that fall in this octant
        RID static_body;                    // lives as long as the octant; an update only replaces its shapes
        Vector<MultimeshEntry> multimeshes; // ascending item id
        Map<CellKey, NavRegionEntry> navigation_regions;
    };

    struct BakedMesh {
        Ref<Mesh> mesh;
        RID instance; // owned; freed when the entry is dropped
    };

    uint32_t collision_layer = 1;
    uint32_t collision_mask = 1;
    Ref<PhysicsMaterial> physics_material;
    bool bake_navigation = false;
    uint32_t navigation_layers = 1;

    Vector3 cell_size = Vector3(2, 2, 2);
    int octant_size = 8; // may be negative; never 0
    bool center_x = true;
    bool center_y = true;
    bool center_z = true;
    float cell_scale = 1.0f;

    bool clip = false;
    bool clip_above = true;
    int clip_floor = 0;
    Vector3::Axis clip_axis = Vector3::AXIS_Z;

    Ref<MeshLibrary> mesh_library;
    bool use_in_baked_light = false;

    Map<OctantKey, Octant *> octant_map; // owned
    Map<CellKey, Cell> cell_map;         // the authoritative contents
    Vector<BakedMesh> baked_meshes;

    bool update_pending = false;               // a deferred _update_octants_callback is queued
    bool rebuilding = false;                   // inside _rebuild_octants: placing cells keeps the baked meshes
    Navigation *navigation_ancestor = nullptr; // set while in a world, when there is one
    Transform last_global_transform;           // last applied to the octants

    OctantKey _octant_key_of(int p_x, int p_y, int p_z) const;
    // An orientation of 24 to 31 names no rotation: reported by the basis, built unrotated.
    Transform _cell_transform(const CellKey &p_key, const Cell &p_cell) const;
    RID _navigation_map() const;
    RID _make_navigation_region(const Ref<NavigationMesh> &p_navmesh, const Transform &p_transform) const;

    bool _octant_update(const OctantKey &p_key);
    void _octant_enter_world(const OctantKey &p_key);
    void _octant_exit_world(const OctantKey &p_key);
    void _octant_transform(const OctantKey &p_key);
    void _octant_clean_up(const OctantKey &p_key);
    void _free_regions_and_multimeshes(Octant *p_octant);
    void _apply_visibility();

    void _rebuild_octants();
    void _clear_cells_and_octants();
    void _request_octant_update();
    void _reapply_collision_filters();

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_collision_layer(uint32_t p_layer);
    uint32_t get_collision_layer() const { return collision_layer; }
    void set_collision_mask(uint32_t p_mask);
    uint32_t get_collision_mask() const { return collision_mask; }
    void set_collision_layer_bit(int p_bit, bool p_value);
    bool get_collision_layer_bit(int p_bit) const;
    void set_collision_mask_bit(int p_bit, bool p_value);
    bool get_collision_mask_bit(int p_bit) const;

    void set_physics_material(Ref<PhysicsMaterial> p_material);
    Ref<PhysicsMaterial> get_physics_material() const { return physics_material; }
    void set_bake_navigation(bool p_bake);
    bool is_baking_navigation() { return bake_navigation; }
    void set_navigation_layers(uint32_t p_layers);
    uint32_t get_navigation_layers() { return navigation_layers; }

    // The grid map registers as an owner of the library, whose changes then rebuild every octant.
    void set_mesh_library(const Ref<MeshLibrary> &p_library);
    Ref<MeshLibrary> get_mesh_library() const { return mesh_library; }

    // Refused when a component is below 0.001; emits "cell_size_changed" after the rebuild.
    void set_cell_size(const Vector3 &p_size);
    Vector3 get_cell_size() const { return cell_size; }
    void set_cell_scale(float p_scale);
    float get_cell_scale() const { return cell_scale; }
    // Refused when 0; negative sizes are kept (octant coordinates then change sign).
    void set_octant_size(int p_size);
    int get_octant_size() const { return octant_size; }
    void set_center_x(bool p_enable);
    bool get_center_x() const { return center_x; }
    void set_center_y(bool p_enable);
    bool get_center_y() const { return center_y; }
    void set_center_z(bool p_enable);
    bool get_center_z() const { return center_z; }

    // A negative item erases the cell. Coordinates outside -32768..32767, items above 65535 and
    // orientations outside 0..23 are refused with an error and change nothing. Any call drops the
    // baked meshes first.
    void set_cell_item(int p_x, int p_y, int p_z, int p_item, int p_orientation = 0);
    // INVALID_CELL_ITEM (-1) for an empty cell or refused coordinates.
    int get_cell_item(int p_x, int p_y, int p_z) const;
    int get_cell_item_orientation(int p_x, int p_y, int p_z) const;

    // The cell containing p_position (local space); no centring offset is taken off.
    Vector3 world_to_map(const Vector3 &p_position) const;
    // The local origin of a cell: its coordinates times the cell size, plus half a cell on each
    // centred axis.
    Vector3 map_to_world(int p_x, int p_y, int p_z) const;

    void _update_octants_callback();
    void resource_changed(const Ref<Resource> &p_resource);

    // Rebuilds every octant at once unless the settings stay as they are.
    void set_clip(bool p_enabled, bool p_clip_above = true, int p_floor = 0, Vector3::Axis p_axis = Vector3::AXIS_X);

    void clear();

    Array get_used_cells() const;
    Array get_used_cells_by_item(int p_item) const;

    // Transform, mesh, transform, mesh... of every cell whose item has a mesh, in cell order.
    Array get_meshes() const;
    // Mesh, identity transform, ... of the baked meshes, baking first when there are none; empty
    // unless use_in_baked_light is set.
    Array get_bake_meshes();
    RID get_bake_mesh_instance(int p_idx);
    void clear_baked_meshes();
    // Merges every octant's cells into one mesh (one surface per material) with its own instance;
    // appends to the baked meshes already there.
    void make_baked_meshes(bool p_gen_lightmap_uv = false, float p_lightmap_uv_texel_size = 0.1f);

    void set_use_in_baked_light(bool p_use);
    bool get_use_in_baked_light() const { return use_in_baked_light; }

    // What an octant holds on the servers, for tests and tools. A copy: valid until the next
    // update or rebuild.
    struct OctantInfo {
        OctantKey key;
        bool dirty = false;
        int cell_count = 0;
        RID static_body;
        Vector<RID> multimeshes; // ascending item id
        Vector<RID> instances;   // the instance of each multimesh
        Vector<RID> regions;     // the navigation regions made, in cell order (empty RIDs left out)
        int navigation_entries = 0;
    };
    // The octants in key order.
    Vector<OctantInfo> get_octants() const;
    bool is_update_pending() const { return update_pending; }

    GridMap();
    ~GridMap() override;
};

#endif // VEXEL_GRID_MAP_H
