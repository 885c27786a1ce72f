/*
 * Turns triangle meshes into a sparse octree whose leaves hold averaged albedo, emission and
 * normal. begin_bake lays out the grid and the root cell, each plot_mesh call sends its triangles
 * down from the root and adds weighted samples to the leaves they touch, and end_bake turns those
 * sums into averages and fills in coverage for the parents. The passes share the cells array, in
 * which children are named by index, and material tables cached until the next begin_bake.
 * init_light_cells then gives the cells grid positions and chains the leaves, and
 * write_debug_instances draws the leaves as coloured boxes.
 */
#include "scene/3d/voxel_light_baker.h"

#include <cmath>

#include "core/image.h"
#include "core/math/face3.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/texture.h"

// -- Triangle/box overlap ---------------------------------------------------------------------------

namespace {

// The box is centred on the origin; p_vertex is a point of the plane.
bool plane_box_overlap(const Vector3 &p_normal, const Vector3 &p_vertex, const Vector3 &p_half) {
    // With the plane's point as origin, vmin is the box corner furthest against the normal and
    // vmax the one furthest along it. The plane misses the box only when both lie on one side. For
    // normal (0,1,0), a point at y = 3 and half size 1, they are at -4 and -2: both behind, so no
    // overlap.
    Vector3 vmin, vmax;
    for (int q = 0; q < 3; q++) {
        const real_t v = p_vertex[q];
        if (p_normal[q] > 0) {
            vmin[q] = -p_half[q] - v;
            vmax[q] = p_half[q] - v;
        } else {
            vmin[q] = p_half[q] - v;
            vmax[q] = -p_half[q] - v;
        }
    }
    if (p_normal.dot(vmin) > 0) {
        return false;
    }
    return p_normal.dot(vmax) >= 0;
}

} // namespace

// Separating axis test over 13 axes: nine edge cross products, three box axes and the triangle's
// normal. One axis with a gap proves there is no overlap. The comparisons are strict, so a
// triangle that only touches a face of the box counts as overlapping, and a triangle on the border
// of two cells reaches both.
bool VoxelLightBaker::triangle_box_overlap(const Vector3 &p_center, const Vector3 &p_half_extents,
                                           const Vector3 *p_triangle) {
    // Moving the triangle so that the box is centred on the origin lets the box project to a plain
    // -radius..radius on every axis.
    const Vector3 v[3] = {p_triangle[0] - p_center, p_triangle[1] - p_center, p_triangle[2] - p_center};
    const Vector3 edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};

    // The nine cross products of the box axes with the edges.
    for (const Vector3 &edge : edges) {
        for (int a = 0; a < 3; a++) {
            Vector3 unit;
            unit[a] = 1;
            // An edge parallel to the box axis gives a zero vector; all projections and the radius
            // are then 0, so this axis can never report a gap.
            const Vector3 axis = unit.cross(edge);
            const real_t p0 = axis.dot(v[0]), p1 = axis.dot(v[1]), p2 = axis.dot(v[2]);
            const real_t lo = MIN(p0, MIN(p1, p2));
            const real_t hi = MAX(p0, MAX(p1, p2));
            const real_t radius = p_half_extents.x * Math::abs(axis.x) + p_half_extents.y * Math::abs(axis.y) +
                                  p_half_extents.z * Math::abs(axis.z);
            if (lo > radius || hi < -radius) {
                return false;
            }
        }
    }
    // The box's own axes against the triangle's extent.
    for (int a = 0; a < 3; a++) {
        const real_t lo = MIN(v[0][a], MIN(v[1][a], v[2][a]));
        const real_t hi = MAX(v[0][a], MAX(v[1][a], v[2][a]));
        if (lo > p_half_extents[a] || hi < -p_half_extents[a]) {
            return false;
        }
    }
    // The triangle's plane against the box.
    return plane_box_overlap(edges[0].cross(edges[1]), v[0], p_half_extents);
}

// -- Set-up -----------------------------------------------------------------------------------------

void VoxelLightBaker::set_texture_size(int p_size) {
    // Set the size before the first plot_mesh of a bake: cached tables keep the size they were
    // built with, while _plot_leaf indexes them by the current texture_size.
    ERR_FAIL_COND(p_size < 1);
    texture_size = p_size;
}

// Starts a bake and drops the cells and tables of the one before. The octree needs a cube, so
// cube_bounds grows the shorter axes to the longest one, from the same corner, while
// axis_cell_count records how many cells of each axis are really used.
void VoxelLightBaker::begin_bake(int p_subdivision, const AABB &p_bounds) {
    // The longest axis gets 2^(subdivision - 1) leaf cells: 7 gives 64, and the upper limit of 16
    // gives 32768.
    ERR_FAIL_COND(p_subdivision < 1 || p_subdivision > 16);
    bounds = p_bounds;
    subdivision = p_subdivision;
    cells.clear();
    // The root is always cell 0; plotting, normalising and position assignment all start there.
    cells.resize(1);
    material_tables.clear();
    leaf_count = 0;
    plotted_cell_count = 1;

    cube_bounds = bounds;
    int longest = 0;
    if (bounds.size.y > bounds.size[longest]) {
        longest = 1;
    }
    if (bounds.size.z > bounds.size[longest]) {
        longest = 2;
    }
    const real_t longest_size = bounds.size[longest];
    axis_cell_count[longest] = 1 << (subdivision - 1);
    for (int i = 0; i < 3; i++) {
        if (i == longest) {
            continue;
        }
        // Halves the axis while half the length still covers the bounds, so the count stays a
        // power of two. With sizes 10, 5 and 2 and 64 cells on the longest axis, 5 gets 32 cells,
        // and 2 gets 16, which span 2.5.
        int count = axis_cell_count[longest];
        double length = longest_size;
        // Stops at one cell: an axis far thinner than the longest still holds its geometry.
        while (count > 1 && length / 2.0 >= (double)bounds.size[i]) {
            length /= 2.0;
            count >>= 1;
        }
        axis_cell_count[i] = count;
        cube_bounds.size[i] = longest_size;
    }

    // Maps the cube to 0..1 and then to cell units. With a longest side of 10 and 64 cells, a
    // point 2.5 from the cube's corner lands at 16.
    Transform to_bounds;
    to_bounds.basis.scale(Vector3(longest_size, longest_size, longest_size));
    to_bounds.origin = cube_bounds.position;
    Transform to_grid;
    const real_t grid = axis_cell_count[longest];
    to_grid.basis.scale(Vector3(grid, grid, grid));
    cell_space_transform = to_grid * to_bounds.affine_inverse();
    cell_size = longest_size / axis_cell_count[longest];
}

// -- Material tables ----------------------------------------------------------------------------------

Vector<Color> VoxelLightBaker::sample_texture(const Ref<Image> &p_image, const Color &p_multiply,
                                              const Color &p_add) const {
    Vector<Color> result;
    const int count = texture_size * texture_size;
    if (result.resize(count) != OK) {
        return result;
    }
    Color *out = result.ptrw();
    // Without an image p_multiply plays no part and the table is filled with p_add, so callers
    // pass a plain colour as p_add.
    if (p_image.is_null() || p_image->is_empty()) {
        for (int i = 0; i < count; i++) {
            out[i] = p_add;
        }
        return result;
    }

    // The work is done on a copy, because decompressing, converting and resizing would otherwise
    // alter the texture's own image.
    Ref<Image> image = p_image->duplicate();
    if (image->is_compressed()) {
        (void)image->decompress();
    }
    image->convert(Image::FORMAT_RGBA8);
    image->resize(texture_size, texture_size, Image::INTERPOLATE_CUBIC);
    const PoolVector<uint8_t> data = image->get_data();
    if (data.size() < count * 4) {
        // A conversion that failed leaves too few bytes: the plain colour then stands in.
        for (int i = 0; i < count; i++) {
            out[i] = p_add;
        }
        return result;
    }
    // Each texel becomes texel * p_multiply + p_add for the colour channels, without clamping, so
    // emission with a high energy may exceed 1. Alpha is taken from the image unchanged.
    PoolVector<uint8_t>::Read r = data.read();
    for (int i = 0; i < count; i++) {
        const uint8_t *px = &r[i * 4];
        out[i].r = float(px[0] / 255.0 * p_multiply.r + p_add.r);
        out[i].g = float(px[1] / 255.0 * p_multiply.g + p_add.g);
        out[i].b = float(px[2] / 255.0 * p_multiply.b + p_add.b);
        out[i].a = float(px[3] / 255.0);
    }
    return result;
}

// Returns the tables for a material, building them on first use, so surfaces that share a material
// sample its textures once per bake. A null material is a valid key too and gets the fallback
// tables: white albedo and no emission.
const VoxelLightBaker::MaterialTables &VoxelLightBaker::_get_material_tables(const Ref<Material> &p_material) {
    if (Map<const Material *, MaterialTables>::Element *E = material_tables.find(p_material.ptr())) {
        return E->get();
    }
    const Color black(0, 0, 0, 1);
    const Color white(1, 1, 1, 1);
    MaterialTables tables;
    // The reference held here keeps the material alive while its address serves as the map key, so
    // a new material cannot turn up at the same address and receive these tables.
    tables.material = p_material;
    Ref<SpatialMaterial> spatial = p_material;
    if (spatial.is_valid()) {
        const Ref<Texture> albedo_texture = spatial->get_texture(SpatialMaterial::TEXTURE_ALBEDO);
        if (albedo_texture.is_valid()) {
            tables.albedo = sample_texture(albedo_texture->get_data(), spatial->get_albedo(), black);
        } else {
            tables.albedo = sample_texture(Ref<Image>(), white, spatial->get_albedo());
        }

        if (!spatial->get_feature(SpatialMaterial::FEATURE_EMISSION)) {
            tables.emission = sample_texture(Ref<Image>(), black, black);
        } else {
            const Color emission = spatial->get_emission();
            const float energy = spatial->get_emission_energy();
            const Ref<Texture> emission_texture = spatial->get_texture(SpatialMaterial::TEXTURE_EMISSION);
            const Ref<Image> image = emission_texture.is_valid() ? emission_texture->get_data() : Ref<Image>();
            // Energy scales both terms when adding, but enters only once when multiplying. With
            // texel 0.5, emission 0.2 and energy 2, adding gives 0.5 * 2 + 0.2 * 2 = 1.4, and
            // multiplying gives 0.5 * 0.4 = 0.2.
            if (spatial->get_emission_operator() == SpatialMaterial::EMISSION_OP_ADD) {
                tables.emission = sample_texture(image, white * energy, emission * energy);
            } else {
                tables.emission = sample_texture(image, emission * energy, black);
            }
        }
    } else {
        tables.albedo = sample_texture(Ref<Image>(), black, white);
        tables.emission = sample_texture(Ref<Image>(), black, black);
    }
    return material_tables.insert(p_material.ptr(), tables)->get();
}

// -- Plotting -------------------------------------------------------------------------------------------

void VoxelLightBaker::plot_mesh(const Transform &p_xform, const Ref<Mesh> &p_mesh,
                                const Vector<Ref<Material>> &p_materials, const Ref<Material> &p_override) {
    ERR_FAIL_COND(p_mesh.is_null());
    ERR_FAIL_COND_MSG(cells.size() == 0, "begin_bake must come first.");
    const Vector3 bounds_center = bounds.position + bounds.size * 0.5;
    const Vector3 bounds_half = bounds.size * 0.5;

    for (int surface = 0; surface < p_mesh->get_surface_count(); surface++) {
        if (p_mesh->surface_get_primitive_type(surface) != Mesh::PRIMITIVE_TRIANGLES) {
            continue;
        }
        // The override wins over p_materials, which wins over the mesh's own material. A short
        // list or a null entry in p_materials falls through to the mesh.
        Ref<Material> source = p_override;
        if (source.is_null()) {
            if (surface < p_materials.size() && p_materials[surface].is_valid()) {
                source = p_materials[surface];
            } else {
                source = p_mesh->surface_get_material(surface);
            }
        }
        const MaterialTables &tables = _get_material_tables(source);

        const Array arrays = p_mesh->surface_get_arrays(surface);
        if (arrays.size() != Mesh::ARRAY_MAX) {
            continue;
        }
        const PoolVector<Vector3> vertices = arrays[Mesh::ARRAY_VERTEX];
        const PoolVector<Vector2> uvs = arrays[Mesh::ARRAY_TEX_UV];
        const PoolVector<Vector3> normals = arrays[Mesh::ARRAY_NORMAL];
        const PoolVector<int> indices = arrays[Mesh::ARRAY_INDEX];
        const int vertex_count = vertices.size();
        // Without indices, each three consecutive vertices form a face; leftover indices or
        // vertices that do not fill a triangle are dropped by the division.
        const int face_count = indices.size() > 0 ? indices.size() / 3 : vertex_count / 3;

        PoolVector<Vector3>::Read vr = vertices.read();
        PoolVector<Vector2>::Read ur = uvs.read();
        PoolVector<Vector3>::Read nr = normals.read();
        PoolVector<int>::Read ir = indices.read();
        for (int face = 0; face < face_count; face++) {
            Vector3 positions[3];
            Vector3 face_normals[3];
            Vector2 face_uvs[3];
            bool usable = true;
            for (int k = 0; k < 3; k++) {
                const int v = indices.size() > 0 ? ir[face * 3 + k] : face * 3 + k;
                // An index past the arrays it names makes the face unusable; it is skipped.
                if (v < 0 || v >= vertex_count || (uvs.size() && v >= uvs.size()) ||
                    (normals.size() && v >= normals.size())) {
                    usable = false;
                    break;
                }
                positions[k] = p_xform.xform(vr[v]);
                face_uvs[k] = uvs.size() ? ur[v] : Vector2();
                face_normals[k] = normals.size() ? nr[v] : Vector3();
            }
            // The test uses the requested bounds, but descent starts from the larger cube.
            // Triangles are not clipped, so one that crosses the bounds can also fill grid cells
            // just outside them.
            if (!usable || !triangle_box_overlap(bounds_center, bounds_half, positions)) {
                continue;
            }
            _plot_face(0, 0, 0, 0, 0, positions, face_normals, face_uvs, tables, cube_bounds);
        }
    }
    plotted_cell_count = cells.size();
}

// Descends into the children the triangle overlaps, creating missing ones, until it reaches the
// leaf level. p_x, p_y and p_z are the cell's lowest corner in leaf units and p_box is the same
// cell in the space of the vertices; both must be narrowed together.
void VoxelLightBaker::_plot_face(uint32_t p_cell, int p_level, int p_x, int p_y, int p_z,
                                 const Vector3 *p_vertices, const Vector3 *p_normals, const Vector2 *p_uvs,
                                 const MaterialTables &p_tables, const AABB &p_box) {
    if (p_level == subdivision - 1) {
        _plot_leaf(p_cell, p_vertices, p_normals, p_uvs, p_tables, p_box);
        return;
    }
    // Width of a child in leaf cells. With subdivision 7 it is 32 below the root and 1 just above
    // the leaves.
    const int half = (1 << (subdivision - 1)) >> (p_level + 1);
    // Bit 0 of the child index selects the upper half in x, bit 1 in y and bit 2 in z, so child 5
    // is upper in x and z. write_debug_instances and _assign_cell_positions rely on the same
    // order.
    for (int i = 0; i < 8; i++) {
        AABB child_box = p_box;
        child_box.size *= 0.5;
        int x = p_x, y = p_y, z = p_z;
        if (i & 1) {
            child_box.position.x += child_box.size.x;
            x += half;
        }
        if (i & 2) {
            child_box.position.y += child_box.size.y;
            y += half;
        }
        if (i & 4) {
            child_box.position.z += child_box.size.z;
            z += half;
        }
        // Cells beyond the bounds on the shorter axes are never made.
        if (x >= axis_cell_count[0] || y >= axis_cell_count[1] || z >= axis_cell_count[2]) {
            continue;
        }
        const Vector3 half_size = child_box.size * 0.5;
        if (!triangle_box_overlap(child_box.position + half_size, half_size, p_vertices)) {
            continue;
        }
        if (cells[p_cell].children[i] == EMPTY_CHILD) {
            // The new cell's index is the size before the push. Cells are reached by index
            // throughout, as push_back may move the array and leave a reference into it dangling.
            const uint32_t child = cells.size();
            cells[p_cell].children[i] = child;
            Cell cell;
            cell.level = p_level + 1;
            cells.push_back(cell);
        }
        _plot_face(cells[p_cell].children[i], p_level + 1, x, y, z, p_vertices, p_normals, p_uvs, p_tables,
                   child_box);
    }
}

namespace {

// UV and normal at a point of the triangle: a corner's own values within 1e-10 (squared) of it,
// else barycentric blends.
void lookup_vertex(const Vector3 &p_point, const Vector3 *p_vertices, const Vector3 *p_normals,
                   const Vector2 *p_uvs, Vector2 &r_uv, Vector3 &r_normal) {
    // The corner check also spares points on a corner from rounding in the blend.
    for (int k = 0; k < 3; k++) {
        if (p_point.distance_squared_to(p_vertices[k]) < 1e-10) {
            r_uv = p_uvs[k];
            r_normal = p_normals[k];
            return;
        }
    }
    const Vector3 e = p_vertices[1] - p_vertices[0];
    const Vector3 f = p_vertices[2] - p_vertices[0];
    const Vector3 d = p_point - p_vertices[0];
    const real_t dee = e.dot(e), def = e.dot(f), dff = f.dot(f), dde = d.dot(e), ddf = d.dot(f);
    const real_t den = dee * dff - def * def;
    // A triangle with no area has no barycentric weights, so the first corner stands for it.
    if (den == 0) {
        r_uv = p_uvs[0];
        r_normal = p_normals[0];
        return;
    }
    // wq and wr are the weights of corners 1 and 2, solved from the two edge equations; wp is what
    // remains for corner 0, so the three sum to 1.
    const real_t wq = (dff * dde - def * ddf) / den;
    const real_t wr = (dee * ddf - def * dde) / den;
    const real_t wp = 1.0f - wq - wr;
    r_uv = p_uvs[0] * wp + p_uvs[1] * wq + p_uvs[2] * wr;
    r_normal = (p_normals[0] * wp + p_normals[1] * wq + p_normals[2] * wr).normalized();
}

// Turns a texture coordinate into a table row or column, repeating the texture outside 0..1. With
// size 128, -0.25 wraps to 0.75 and gives 96.
int table_coordinate(real_t p_value, int p_size) {
    real_t wrapped = Math::fmod(p_value, (real_t)1.0);
    if (wrapped < 0) {
        wrapped += 1;
    }
    const real_t scaled = wrapped * p_size;
    if (!(scaled >= 0)) {
        return 0; // NaN
    }
    // A tiny negative value can round to exactly 1 after wrapping, which would give p_size; the
    // clamp brings it back to the last entry.
    return CLAMP((int)MIN(scaled, (real_t)p_size), 0, p_size - 1);
}

} // namespace

// Samples the triangle over a w by w grid of columns through the cell and adds the result to the
// leaf. The columns run along the axis closest to the face normal, where the triangle shows its
// largest area and the samples spread best.
void VoxelLightBaker::_plot_leaf(uint32_t p_cell, const Vector3 *p_vertices, const Vector3 *p_normals,
                                 const Vector2 *p_uvs, const MaterialTables &p_tables, const AABB &p_box) {
    const Face3 face(p_vertices[0], p_vertices[1], p_vertices[2]);
    const Plane plane = face.get_plane();
    const Vector3 face_normal = plane.normal;

    int axis = 0;
    // Starting below zero ensures that an axis is taken even when the normal has no length.
    real_t best = -1;
    for (int a = 0; a < 3; a++) {
        const real_t dot = Math::abs(face_normal[a]);
        if (dot > best) {
            best = dot;
            axis = a;
        }
    }
    const int axis_b = (axis + 1) % 3;
    const int axis_c = (axis + 2) % 3;
    Vector3 unit_a, unit_b, unit_c;
    unit_a[axis] = 1;
    unit_b[axis_b] = 1;
    unit_c[axis_c] = 1;
    const int w = color_scan_width;
    const Vector3 t1 = unit_b * p_box.size[axis_b] / w;
    const Vector3 t2 = unit_c * p_box.size[axis_c] / w;
    const Vector3 depth = unit_a * p_box.size[axis];

    Vector3 albedo, emission, normal;
    int count = 0;
    const Color *albedo_table = p_tables.albedo.ptr();
    const Color *emission_table = p_tables.emission.ptr();
    for (int i = 0; i < w; i++) {
        for (int j = 0; j < w; j++) {
            // The column is one grid square wide and as deep as the cell. Columns the triangle
            // does not enter add nothing, so count measures coverage.
            const Vector3 from = p_box.position + t1 * i + t2 * j;
            const Vector3 to = from + t1 + t2 + depth;
            const Vector3 half = (to - from) * 0.5;
            if (!triangle_box_overlap(from + half, half, p_vertices)) {
                continue;
            }
            // The segment follows the middle of the column, from one cell depth below the cell up
            // to its far face, and is turned to start on the side the face normal points to.
            Vector3 ray_from = from + (t1 + t2) * 0.5 - depth;
            Vector3 ray_to = ray_from + depth * 2;
            if (face_normal.dot(ray_from - ray_to) < 0) {
                SWAP(ray_from, ray_to);
            }
            Vector3 hit;
            // The triangle can clip a column whose centre line misses the plane. The segment end
            // nearer the plane is then projected onto it.
            if (!plane.intersects_segment(ray_from, ray_to, &hit)) {
                if (Math::abs(plane.distance_to(ray_from)) < Math::abs(plane.distance_to(ray_to))) {
                    hit = plane.project(ray_from);
                } else {
                    hit = plane.project(ray_to);
                }
            }
            // The plane reaches beyond the triangle, so the hit is pulled back to the nearest
            // point of the face before UVs are blended.
            hit = face.get_closest_point_to(hit);

            Vector2 uv;
            Vector3 sample_normal;
            lookup_vertex(hit, p_vertices, p_normals, p_uvs, uv, sample_normal);
            // Meshes without normals supply zero vectors, and opposed normals can cancel out; the
            // flat face normal replaces both.
            if (sample_normal == Vector3()) {
                sample_normal = face_normal;
            }
            const int index =
                table_coordinate(uv.y, texture_size) * texture_size + table_coordinate(uv.x, texture_size);
            albedo += Vector3(albedo_table[index].r, albedo_table[index].g, albedo_table[index].b);
            emission += Vector3(emission_table[index].r, emission_table[index].g, emission_table[index].b);
            normal += sample_normal;
            count++;
        }
    }

    // Sums are divided by all columns, not just those hit, which weights each triangle by its
    // coverage. With w = 4 and 6 hits, alpha is 6 / 16 = 0.375; dividing by alpha in _normalize
    // gives back the mean of the 6 samples.
    const float k = float(1.0 / (w * w));
    float alpha;
    if (count > 0) {
        albedo *= k;
        emission *= k;
        normal *= k;
        alpha = count * k;
    } else {
        // No sample met the triangle: its point nearest the cell's centre stands for it.
        const Vector3 point = face.get_closest_point_to(p_box.position + p_box.size * 0.5);
        Vector2 uv;
        Vector3 sample_normal;
        lookup_vertex(point, p_vertices, p_normals, p_uvs, uv, sample_normal);
        const int index =
            table_coordinate(uv.y, texture_size) * texture_size + table_coordinate(uv.x, texture_size);
        // The single point weighs as much as one column, so a sliver still marks its cell and
        // leaves it an alpha above zero for _normalize to divide by.
        albedo = Vector3(albedo_table[index].r, albedo_table[index].g, albedo_table[index].b) * k;
        emission = Vector3(emission_table[index].r, emission_table[index].g, emission_table[index].b) * k;
        normal = sample_normal * k;
        alpha = k;
    }

    // Added rather than assigned, since several triangles may share a leaf.
    Cell &cell = cells[p_cell];
    for (int c = 0; c < 3; c++) {
        cell.albedo[c] += albedo[c];
        cell.emission[c] += emission[c];
        cell.normal[c] += normal[c];
    }
    cell.alpha += alpha;
}

// -- Completion ---------------------------------------------------------------------------------------

void VoxelLightBaker::end_bake() {
    ERR_FAIL_COND_MSG(cells.size() == 0, "begin_bake must come first.");
    leaf_count = 0;
    _normalize(0, 0);
    plotted_cell_count = cells.size();
}

// Works depth first, because a parent's alpha needs the finished alpha of its children. No cells
// are added here, so the reference stays valid across the recursion.
void VoxelLightBaker::_normalize(uint32_t p_cell, int p_level) {
    Cell &cell = cells[p_cell];
    if (p_level == subdivision - 1) {
        leaf_count++;
        const float alpha = cell.alpha;
        Vector3 normal;
        for (int c = 0; c < 3; c++) {
            cell.albedo[c] /= alpha;
            cell.emission[c] /= alpha;
            normal[c] = cell.normal[c] / alpha;
        }
        // Normals from opposite faces, such as the two sides of a thin wall, can nearly cancel.
        // The remainder has no useful direction, so zero is stored instead of a normalised
        // remnant.
        if ((double)normal.length() < 0.01) {
            normal = Vector3();
        } else {
            normal.normalize();
        }
        for (int c = 0; c < 3; c++) {
            cell.normal[c] = normal[c];
        }
        // A leaf counts as full once anything touched it; partial coverage served only as the
        // weight for the averages.
        cell.alpha = 1;
        return;
    }
    // Only leaves carry colours and normals after this pass; a parent keeps just its alpha. Two
    // leaves under one parent give it 2 / 8 = 0.25, and if that is an only child, the next parent
    // gets 0.03125.
    for (int c = 0; c < 3; c++) {
        cell.albedo[c] = 0;
        cell.emission[c] = 0;
        cell.normal[c] = 0;
    }
    float alpha_sum = 0;
    for (int i = 0; i < 8; i++) {
        const uint32_t child = cells[p_cell].children[i];
        if (child == EMPTY_CHILD) {
            continue;
        }
        _normalize(child, p_level + 1);
        alpha_sum += cells[child].alpha;
    }
    // Divided by 8 whatever the number of children: the fraction of the volume covered.
    cells[p_cell].alpha = alpha_sum * 0.125f;
}

// -- Debug view ---------------------------------------------------------------------------------------

void VoxelLightBaker::write_debug_instances(uint32_t p_cell, int p_level, const AABB &p_box,
                                            const Ref<MultiMesh> &p_multimesh, int &r_counter) const {
    // Start with cell 0, level 0 and the cube's box, after end_bake, so that the colours are
    // averages. The multimesh needs room for one instance per leaf, counted on from r_counter.
    ERR_FAIL_COND(p_multimesh.is_null());
    if (p_level + 1 == subdivision) {
        Transform xform;
        // Scaling by half the size about the centre makes a mesh that spans -1 to 1 fill the cell
        // exactly.
        xform.basis.scale(p_box.size * 0.5);
        xform.origin = p_box.position + p_box.size * 0.5;
        p_multimesh->set_instance_transform(r_counter, xform);
        const Cell &cell = cells[p_cell];
        p_multimesh->set_instance_color(r_counter, Color(cell.albedo[0], cell.albedo[1], cell.albedo[2], 1));
        r_counter++;
        return;
    }
    for (int i = 0; i < 8; i++) {
        const uint32_t child = cells[p_cell].children[i];
        // Only cells counted by the last begin_bake, plot_mesh or end_bake are drawn; children
        // with later indices are passed over.
        if (child == EMPTY_CHILD || child >= plotted_cell_count) {
            continue;
        }
        AABB child_box = p_box;
        child_box.size *= 0.5;
        if (i & 1) {
            child_box.position.x += child_box.size.x;
        }
        if (i & 2) {
            child_box.position.y += child_box.size.y;
        }
        if (i & 4) {
            child_box.position.z += child_box.size.z;
        }
        write_debug_instances(child, p_level + 1, child_box, p_multimesh, r_counter);
    }
}

// Matches light_cells to cells by index. Only added entries are reset; existing ones keep their
// values apart from the position and leaf link that are written again below.
void VoxelLightBaker::init_light_cells() {
    const uint32_t old_size = light_cells.size();
    light_cells.resize(cells.size());
    for (uint32_t i = old_size; i < light_cells.size(); i++) {
        light_cells[i] = LightCell();
    }
    // -1 ends the leaf chain, so it must be set before the walk: the first leaf visited takes it
    // as its next_leaf.
    first_leaf = -1;
    if (cells.size()) {
        _assign_cell_positions(0, 0, 0, 0, 0);
    }
}

// Recomputes each cell's lowest corner in leaf units, since cells do not store it. With
// subdivision 4, child 3 of the root is at (4, 4, 0), and that cell's child 4 is at (4, 4, 2).
void VoxelLightBaker::_assign_cell_positions(uint32_t p_cell, int p_level, int p_x, int p_y, int p_z) {
    // The recursion is as deep as the levels (at most 16).
    ERR_FAIL_UNSIGNED_INDEX(p_cell, light_cells.size());
    LightCell &light = light_cells[p_cell];
    light.x = p_x;
    light.y = p_y;
    light.z = p_z;
    if (p_level == subdivision - 1) {
        // Each leaf is put at the head of the chain, so it runs in reverse order of the visit:
        // leaves 5, 9 and 12 end as 12, 9, 5, -1.
        light.next_leaf = first_leaf;
        first_leaf = int32_t(p_cell);
        return;
    }
    // Must stay the same as the step in _plot_face, or positions would no longer agree with the
    // cells the triangles were plotted into.
    const int half = (1 << (subdivision - 1)) >> (p_level + 1);
    for (int i = 0; i < 8; i++) {
        const uint32_t child = cells[p_cell].children[i];
        if (child == EMPTY_CHILD) {
            continue;
        }
        _assign_cell_positions(child, p_level + 1, p_x + (i & 1 ? half : 0), p_y + (i & 2 ? half : 0),
                               p_z + (i & 4 ? half : 0));
    }
}
