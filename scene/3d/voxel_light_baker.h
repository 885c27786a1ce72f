#ifndef VEXEL_VOXEL_LIGHT_BAKER_H
#define VEXEL_VOXEL_LIGHT_BAKER_H

// VoxelLightBaker: turns the triangles of meshes into a sparse voxel octree of surface colour,
// emission and normal, for one GI probe bake. A plain value made fresh for each bake:
// begin_bake, then plot_mesh once per mesh, then end_bake, then read the cells. Main thread only.
//
// Cells live in one flat array addressed by index (0 is the root); plotting only appends, so an
// index stays valid while the array grows. A cell of level L covers a cube of side
// (cube bounds size) / 2^L; the leaves sit at level subdivision - 1.

#include "core/math/aabb.h"
#include "core/math/transform.h"
#include "core/math/vector2.h"
#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"

class Image;
class MultiMesh;

class VoxelLightBaker {
public:
    static constexpr uint32_t EMPTY_CHILD = 0xFFFFFFFF;

    struct Cell {
        uint32_t children[8] = {EMPTY_CHILD, EMPTY_CHILD, EMPTY_CHILD, EMPTY_CHILD,
                                EMPTY_CHILD, EMPTY_CHILD, EMPTY_CHILD, EMPTY_CHILD};
        float albedo[3] = {0, 0, 0};   // a sum while plotting, the average after end_bake
        float emission[3] = {0, 0, 0}; // likewise
        float normal[3] = {0, 0, 0};   // likewise; unit length or zero after end_bake
        float alpha = 0;               // coverage: a sum of sample weights, 1 for a finished leaf
        int level = 0;                 // 0 for the root
    };

    // The light record of one cell (same index): its position in leaf cells, the root at the origin,
    // and the next leaf of the leaf list (-1 ends it).
    struct LightCell {
        int32_t x = 0;
        int32_t y = 0;
        int32_t z = 0;
        int32_t next_leaf = 0;
    };

    // The colour tables of one material, texture_size x texture_size entries in rows.
    struct MaterialTables {
        Ref<Material> material; // keeps the key alive for the whole bake
        Vector<Color> albedo;
        Vector<Color> emission;
    };

private:
    LocalVector<Cell> cells;
    int subdivision = 0;
    AABB bounds;      // as requested
    AABB cube_bounds; // bounds with every axis as long as the longest one
    int axis_cell_count[3] = {0, 0, 0};
    Transform cell_space_transform;
    float cell_size = 0;
    int leaf_count = 0;            // counted by end_bake
    uint32_t plotted_cell_count = 0; // cells that the debug walk may visit
    int color_scan_width = 4;      // samples per row and column of one triangle in one leaf
    int texture_size = 128;        // side of each colour table
    Map<const Material *, MaterialTables> material_tables; // emptied by begin_bake
    LocalVector<LightCell> light_cells; // one per cell after init_light_cells
    int32_t first_leaf = -1;            // head of the leaf list; -1 while empty

    friend struct VoxelLightBakerTestAccess;

    const MaterialTables &_get_material_tables(const Ref<Material> &p_material);
    void _plot_face(uint32_t p_cell, int p_level, int p_x, int p_y, int p_z, const Vector3 *p_vertices,
                    const Vector3 *p_normals, const Vector2 *p_uvs, const MaterialTables &p_tables,
                    const AABB &p_box);
    void _plot_leaf(uint32_t p_cell, const Vector3 *p_vertices, const Vector3 *p_normals, const Vector2 *p_uvs,
                    const MaterialTables &p_tables, const AABB &p_box);
    void _normalize(uint32_t p_cell, int p_level);
    void _assign_cell_positions(uint32_t p_cell, int p_level, int p_x, int p_y, int p_z);

public:
    // Starts a bake of p_subdivision levels (1 to 16) over p_bounds. An axis of zero size (or one far
    // shorter than the longest) gets one cell, never none.
    void begin_bake(int p_subdivision, const AABB &p_bounds);
    // Plots every triangle surface of p_mesh, moved into the bake space by p_xform. Materials:
    // p_override when set, else p_materials[surface] when set, else the mesh's own.
    void plot_mesh(const Transform &p_xform, const Ref<Mesh> &p_mesh, const Vector<Ref<Material>> &p_materials,
                   const Ref<Material> &p_override);
    // Turns the sums into averages; read the cells only after it.
    void end_bake();
    // Gives every cell a light record with its position and threads the leaves into one list, the
    // leaf reached last (depth first, octants in order) at its head.
    void init_light_cells();
    const LocalVector<LightCell> &get_light_cells() const { return light_cells; }
    int32_t get_first_leaf() const { return first_leaf; }

    // p_image resampled to texture_size x texture_size, colour multiplied by p_multiply and offset by
    // p_add (alpha taken from the image alone); every entry p_add when there is no image data. The
    // caller's image is left as it was.
    Vector<Color> sample_texture(const Ref<Image> &p_image, const Color &p_multiply, const Color &p_add) const;

    // One multimesh instance per finished leaf below p_cell, in depth-first octant order, starting at
    // r_counter: a cube scaled to the leaf's box, coloured by its albedo.
    void write_debug_instances(uint32_t p_cell, int p_level, const AABB &p_box, const Ref<MultiMesh> &p_multimesh,
                               int &r_counter) const;

    const LocalVector<Cell> &get_cells() const { return cells; }
    int get_subdivision() const { return subdivision; }
    int get_axis_cell_count(int p_axis) const { return axis_cell_count[p_axis]; }
    int get_leaf_count() const { return leaf_count; }
    float get_cell_size() const { return cell_size; }
    Transform get_cell_space_transform() const { return cell_space_transform; }
    AABB get_cube_bounds() const { return cube_bounds; }
    void set_texture_size(int p_size);

    // The separating-axis triangle/box test; a triangle that only touches the box overlaps it.
    static bool triangle_box_overlap(const Vector3 &p_center, const Vector3 &p_half_extents,
                                     const Vector3 *p_triangle);
};

#endif // VEXEL_VOXEL_LIGHT_BAKER_H
