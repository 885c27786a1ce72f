/*
 * Builds the engine's parametric solids and flat shapes as single-surface meshes held by the
 * visual server. A setter stores its value and asks the base class for a rebuild; until the first
 * build that request does nothing, and the first getter that needs geometry builds it. _update
 * calls the subclass's _create_mesh_array, measures the result, flips it if asked and replaces the
 * surface of one server mesh. The generators share MeshArrays, which gathers vertices and indices,
 * and a vertex limit checked before they allocate. A refused build returns no vertices, and
 * _update then stops before touching the server.
 */
#include "scene/resources/primitive_meshes.h"

#include "core/object/class_db.h"

#include <cmath>

// The server mesh is created once and refilled by each build, so the RID handed out by get_rid
// stays the same when settings change. It holds no surface until _update first succeeds.
PrimitiveMesh::PrimitiveMesh() {
    mesh = VisualServer::get_singleton()->mesh_create();
}

PrimitiveMesh::~PrimitiveMesh() {
    VisualServer::get_singleton()->free(mesh);
}

// Rebuilds the whole surface from the current settings. It is const because the const getters call
// it on first use, so the members it writes are caches of those settings rather than settings
// themselves.
void PrimitiveMesh::_update() const {
    Array arr;
    // The generators assign to fixed slots of this array, so it must have its full length before
    // _create_mesh_array runs. Slots that a generator leaves alone stay nil.
    ERR_FAIL_COND(arr.resize(ARRAY_MAX) != OK);
    _create_mesh_array(arr);

    PoolVector<Vector3> points = arr[ARRAY_VERTEX];
    aabb = AABB();
    const int pc = points.size();
    // A generator that refuses its settings leaves the vertex slot nil, which reads as an empty
    // pool here. Returning now keeps the server's surface and leaves pending_request as it was, so
    // a mesh not yet built tries again at the next getter.
    ERR_FAIL_COND(pc == 0);
    {
        PoolVector<Vector3>::Read r = points.read();
        for (int i = 0; i < pc; i++) {
            if (i == 0) {
                // The box starts at the first vertex with zero size. Expanding a default box
                // instead would pull in the origin: a shape lying between x = 10 and x = 12 would
                // get a box from 0 to 12.
                aabb.position = r[i];
            } else {
                aabb.expand_to(r[i]);
            }
        }
    }

    // Turning a surface inside out takes two changes that must go together: the normals are
    // negated for lighting, and the winding is reversed for face culling. Arrays that lack normals
    // or indices are passed on as they are.
    if (flip_faces) {
        PoolVector<Vector3> normals = arr[ARRAY_NORMAL];
        PoolVector<int> indices = arr[ARRAY_INDEX];
        if (normals.size() && indices.size()) {
            {
                // The inner blocks end each Write accessor before its pool is put back into arr.
                PoolVector<Vector3>::Write w = normals.write();
                for (int i = 0; i < normals.size(); i++) {
                    w[i] = -w[i];
                }
            }
            {
                PoolVector<int>::Write w = indices.write();
                // Exchanging two corners of a triangle reverses its winding: 0, 1, 2 becomes 1, 0,
                // 2. The bound i + 2 keeps an incomplete last triple from being read past the end.
                for (int i = 0; i + 2 < indices.size(); i += 3) {
                    SWAP(w[i], w[i + 1]);
                }
            }
            // normals and indices are local pools, so the edited versions have to be stored back
            // for the server call below to see them.
            arr[ARRAY_NORMAL] = normals;
            arr[ARRAY_INDEX] = indices;
        }
    }

    VisualServer *vs = VisualServer::get_singleton();
    // The getters and set_material address surface 0, so the old surface has to go before the new
    // one is added.
    clear_server_mesh(mesh);
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PrimitiveType(primitive_type), arr, Array(),
                                     ARRAY_COMPRESS_DEFAULT);
    // The new surface needs its material set again after every build. A null material becomes an
    // empty RID.
    vs->mesh_surface_set_material(mesh, 0, material.is_null() ? RID() : material->get_rid());

    // This is cleared before emit_changed, so a listener that answers the signal by calling a
    // getter reads the finished mesh instead of starting another build.
    pending_request = false;
    clear_cache();
    const_cast<PrimitiveMesh *>(this)->emit_changed();
}

// Called by the setters that alter geometry. While no build has succeeded yet it does nothing, so
// setting five properties on a new mesh costs one build at first use; after that, each such setter
// rebuilds at once.
void PrimitiveMesh::_request_update() {
    if (pending_request) {
        return;
    }
    _update();
}

// The answer is fixed, but the build still runs first, so that a caller who goes on to the server
// mesh finds the surface it was told about.
int PrimitiveMesh::get_surface_count() const {
    if (pending_request) {
        _update();
    }
    return 1;
}

// The index is checked before the build, so a bad index costs no work. Only 0 is valid; anything
// else reports an error and returns -1.
int PrimitiveMesh::surface_get_array_len(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, 1, -1);
    if (pending_request) {
        _update();
    }
    return VisualServer::get_singleton()->mesh_surface_get_array_len(mesh, 0);
}

int PrimitiveMesh::surface_get_array_index_len(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, 1, -1);
    if (pending_request) {
        _update();
    }
    return VisualServer::get_singleton()->mesh_surface_get_array_index_len(mesh, 0);
}

Array PrimitiveMesh::surface_get_arrays(int p_surface) const {
    ERR_FAIL_INDEX_V(p_surface, 1, Array());
    if (pending_request) {
        _update();
    }
    return VisualServer::get_singleton()->mesh_surface_get_arrays(mesh, 0);
}

// Primitives have no blend shapes, so the result is empty for the valid index too.
Array PrimitiveMesh::surface_get_blend_shape_arrays(int p_surface) const {
    ERR_FAIL_INDEX_V(p_surface, 1, Array());
    if (pending_request) {
        _update();
    }
    return Array();
}

uint32_t PrimitiveMesh::surface_get_format(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, 1, 0);
    if (pending_request) {
        _update();
    }
    return VisualServer::get_singleton()->mesh_surface_get_format(mesh, 0);
}

void PrimitiveMesh::surface_set_material(int p_idx, const Ref<Material> &p_material) {
    ERR_FAIL_INDEX(p_idx, 1);
    set_material(p_material);
}

// The material is kept on this object as well as on the server, so reading it needs no build.
Ref<Material> PrimitiveMesh::surface_get_material(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, 1, Ref<Material>());
    return material;
}

AABB PrimitiveMesh::get_aabb() const {
    if (pending_request) {
        _update();
    }
    return aabb;
}

// The renderer draws from this RID without coming back through the getters, so the surface has to
// be built before the RID is handed out.
RID PrimitiveMesh::get_rid() const {
    if (pending_request) {
        _update();
    }
    return mesh;
}

// A material change leaves the geometry alone: once a surface exists, only its material is
// replaced on the server. Before the first build the value is just stored, and no changed signal
// is sent from here.
void PrimitiveMesh::set_material(const Ref<Material> &p_material) {
    material = p_material;
    if (pending_request) {
        return; // the first build applies it
    }
    VisualServer::get_singleton()->mesh_surface_set_material(mesh, 0,
                                                             material.is_null() ? RID() : material->get_rid());
    emit_changed();
}

// This needs no pending check, because the server mesh exists from the constructor on, with or
// without a surface. The measured box in aabb is kept separately and is not altered.
void PrimitiveMesh::set_custom_aabb(const AABB &p_custom) {
    custom_aabb = p_custom;
    VisualServer::get_singleton()->mesh_set_custom_aabb(mesh, custom_aabb);
    emit_changed();
}

void PrimitiveMesh::set_flip_faces(bool p_enable) {
    flip_faces = p_enable;
    _request_update();
}

void PrimitiveMesh::_bind_methods() {
    ClassDB::bind_method("_update", &PrimitiveMesh::_update);
    ClassDB::bind_method("set_material", &PrimitiveMesh::set_material);
    ClassDB::bind_method("get_material", &PrimitiveMesh::get_material);
    ClassDB::bind_method("get_mesh_arrays", &PrimitiveMesh::get_mesh_arrays);
    ClassDB::bind_method("set_custom_aabb", &PrimitiveMesh::set_custom_aabb);
    ClassDB::bind_method("get_custom_aabb", &PrimitiveMesh::get_custom_aabb);
    ClassDB::bind_method("set_flip_faces", &PrimitiveMesh::set_flip_faces);
    ClassDB::bind_method("get_flip_faces", &PrimitiveMesh::get_flip_faces);

    const StringName primitive = "PrimitiveMesh";
    ClassDB::add_property(primitive,
                          PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE,
                                       "SpatialMaterial,ShaderMaterial"),
                          "set_material", "get_material");
    ClassDB::add_property(primitive, PropertyInfo(Variant::AABB, "custom_aabb"), "set_custom_aabb", "get_custom_aabb");
    ClassDB::add_property(primitive, PropertyInfo(Variant::BOOL, "flip_faces"), "set_flip_faces", "get_flip_faces");
}

// -- Generators ------------------------------------------------------------------------------------
//
// Every generator appends its sections' vertices row after row; t is the first vertex of the
// current row and p that of the previous row. Winding is clockwise seen from the normal's side.

namespace {

// One third and two thirds as single-precision values: the atlas offsets of the tile grid.
const float THIRD = 0.33333334f;
const float TWO_THIRDS = 0.6666667f;

// The vertex pools run in parallel: entry n of points, normals and uvs belongs to vertex n, and
// tangents holds four numbers for each vertex. add is the one place that appends to them, which
// keeps them in step, and count() is therefore the index the next vertex will get.
struct MeshArrays {
    PoolVector<Vector3> points;
    PoolVector<Vector3> normals;
    PoolVector<real_t> tangents;
    PoolVector<Vector2> uvs;
    PoolVector<int> indices;

    int count() const { return points.size(); }
    void add(const Vector3 &p_point, const Vector3 &p_normal, const Vector3 &p_tangent, const Vector2 &p_uv) {
        points.push_back(p_point);
        normals.push_back(p_normal);
        tangents.push_back(p_tangent.x);
        tangents.push_back(p_tangent.y);
        tangents.push_back(p_tangent.z);
        // The fourth tangent component gives the sign of the binormal; it is 1 for every primitive
        // built here.
        tangents.push_back(1.0);
        uvs.push_back(p_uv);
    }
    void triangle(int p_a, int p_b, int p_c) {
        indices.push_back(p_a);
        indices.push_back(p_b);
        indices.push_back(p_c);
    }
    // One vertex per row and column.
    void row_rule(int p_prev, int p_this, int p_i) {
        // Fills the cell between columns p_i - 1 and p_i of two neighbouring rows with two
        // triangles. With the rows starting at 0 and 3 and p_i = 1 these are 0, 1, 3 and 1, 4, 3.
        // p_i must be at least 1 and there must be a previous row, which is why callers test i > 0
        // && j > 0.
        triangle(p_prev + p_i - 1, p_prev + p_i, p_this + p_i - 1);
        triangle(p_prev + p_i, p_this + p_i, p_this + p_i - 1);
    }
    // Two vertices per row and column, face A then face B.
    void paired_row_rule(int p_prev, int p_this, int p_i) {
        // Face A sits at even offsets in a row and face B at odd ones, so a neighbouring column is
        // two indices away. With rows of two columns starting at 0 and 4 and p_i = 1, face A gets
        // 0, 2, 4 and 2, 6, 4, and face B gets 1, 3, 5 and 3, 7, 5. Both vertices of column p_i
        // must have been added before the call.
        const int k = 2 * p_i;
        triangle(p_prev + k - 2, p_prev + k, p_this + k - 2);
        triangle(p_prev + k, p_this + k, p_this + k - 2);
        triangle(p_prev + k - 1, p_prev + k + 1, p_this + k - 1);
        triangle(p_prev + k + 1, p_this + k + 1, p_this + k - 1);
    }
    // Hands the gathered pools to the caller's array. With p_indexed false the index slot stays
    // nil, and the vertices are then taken three at a time as triangles.
    void store(Array &p_arr, bool p_indexed = true) const {
        p_arr[Mesh::ARRAY_VERTEX] = points;
        p_arr[Mesh::ARRAY_NORMAL] = normals;
        p_arr[Mesh::ARRAY_TANGENT] = tangents;
        p_arr[Mesh::ARRAY_TEX_UV] = uvs;
        if (p_indexed) {
            p_arr[Mesh::ARRAY_INDEX] = indices;
        }
    }
};

// Trigonometry in double precision, stored as single.
float dsin(double p_angle) {
    return (float)std::sin(p_angle);
}
float dcos(double p_angle) {
    return (float)std::cos(p_angle);
}

// Divides by the length; a zero vector stays zero.
Vector3 normalised(const Vector3 &p_v) {
    // The exact comparison with zero is enough, since its purpose is to prevent a division by zero
    // that would put NaN into the normals.
    const real_t len = p_v.length();
    return len == 0 ? Vector3() : p_v / len;
}

// The setters use this as a floor for counts. It keeps divisors such as the segment count, or
// subdivisions plus one, above zero; the generators do not clamp, so whoever calls them directly
// must pass valid counts.
int at_least(int p_value, int p_min) {
    return p_value < p_min ? p_min : p_value;
}

// The most vertices one primitive builds (a grid of 2048 x 2048). Counts come from files and
// scripts: settings beyond this (a sphere of 100000 x 100000 segments) are refused with a report
// before anything is allocated, and the mesh keeps the surface it had.
const int64_t MAX_VERTICES = int64_t(1) << 22;

// Rows times columns of a section, computed in 64 bits from factors capped just above the limit,
// so that no product or sum of them overflows and a count above the limit stays above it.
int64_t grid(int64_t p_rows, int64_t p_columns) {
    // The cap is 4194305. A count of 2147483647 plus 2 is cut to that, and multiplied by at least
    // one row it is still over the limit. Two capped factors give about 1.8e13, far inside 64 bits
    // even after the callers add and double such products.
    return MIN(p_rows, MAX_VERTICES + 1) * MIN(p_columns, MAX_VERTICES + 1);
}

String too_many_vertices() {
    return vformat("These settings would build more than %d vertices, the most a primitive mesh builds.",
                   MAX_VERTICES);
}

} // namespace

// -- CubeMesh --------------------------------------------------------------------------------------

void CubeMesh::generate_mesh_array(Array &p_arr, const Vector3 &p_size, int p_subdivide_w, int p_subdivide_h,
                                   int p_subdivide_d) {
    // A side with n subdivisions has n + 2 lines of vertices, the two edges included. The widening
    // to 64 bits comes before the addition, because adding 2 to the largest int would overflow.
    const int64_t w = int64_t(p_subdivide_w) + 2, h = int64_t(p_subdivide_h) + 2, d = int64_t(p_subdivide_d) + 2;
    // Each product is one face, doubled for the face opposite. Without subdivisions that is 2 * (4
    // + 4 + 4) = 24 vertices: corners are repeated on each face they touch, since each face needs
    // its own normal and UVs. Returning here leaves p_arr without vertices, which _update
    // recognises.
    ERR_FAIL_COND_MSG(2 * (grid(h, w) + grid(h, d) + grid(d, w)) > MAX_VERTICES, too_many_vertices());
    MeshArrays m;
    const Vector3 start = p_size * -0.5;
    const float x0 = start.x, y0 = start.y, z0 = start.z;
    // Subdivisions cut a side into one more piece than their number: a width of 2 with one
    // subdivision gives two steps of 1.
    const float step_x = p_size.x / (p_subdivide_w + 1.0f);
    const float step_y = p_size.y / (p_subdivide_h + 1.0f);
    const float step_z = p_size.z / (p_subdivide_d + 1.0f);

    // Front and back: rows along y, columns along x.
    int prev = 0;
    int row = m.count();
    float y = y0;
    for (int j = 0; j <= p_subdivide_h + 1; j++) {
        float x = x0;
        for (int i = 0; i <= p_subdivide_w + 1; i++) {
            // The UVs form an atlas of three columns and two rows, so a tile is 1/3 wide and 1/2
            // high. The upper row holds front, right and back; the lower row holds left, top and
            // bottom.
            const float u = i / (3.0f * (p_subdivide_w + 1.0f));
            const float v = j / (2.0f * (p_subdivide_h + 1.0f));
            // y0 is the negative half height, so -y starts at the top edge and moves down with
            // each row. The back face runs through x in the opposite direction, which makes its
            // columns go left to right for someone facing it; the same index rule then gives the
            // right winding on both faces.
            m.add(Vector3(x, -y, -z0), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector2(u, v));
            m.add(Vector3(-x, -y, z0), Vector3(0, 0, -1), Vector3(-1, 0, 0), Vector2(u + TWO_THIRDS, v));
            // The first row and first column have no cell behind them. From the second on, the
            // cell is closed as soon as its last corner has been added.
            if (i > 0 && j > 0) {
                m.paired_row_rule(prev, row, i);
            }
            x += step_x;
        }
        y += step_y;
        // At this point count() is the index of the next row's first vertex, so the two row starts
        // move on together.
        prev = row;
        row = m.count();
    }

    // Right and left: rows along y, columns along z.
    y = y0;
    // row already points at this section's first vertex. prev still refers to the last row of the
    // section before, but it is not used while j is 0, so no triangles join the two sections.
    for (int j = 0; j <= p_subdivide_h + 1; j++) {
        float z = z0;
        for (int i = 0; i <= p_subdivide_d + 1; i++) {
            const float u = i / (3.0f * (p_subdivide_d + 1.0f));
            const float v = j / (2.0f * (p_subdivide_h + 1.0f));
            // Both faces start at the edge that is on the left for someone facing them: the front
            // edge on the right side and the back edge on the left side. The tangent points the
            // way the columns run, which is also the way u grows.
            m.add(Vector3(-x0, -y, -z), Vector3(1, 0, 0), Vector3(0, 0, -1), Vector2(u + THIRD, v));
            m.add(Vector3(x0, -y, z), Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector2(u, v + 0.5f));
            if (i > 0 && j > 0) {
                m.paired_row_rule(prev, row, i);
            }
            z += step_z;
        }
        y += step_y;
        prev = row;
        row = m.count();
    }

    // Top and bottom: rows along z, columns along x.
    float z = z0;
    // Both faces start their rows at the front edge. The top runs through x from right to left and
    // the bottom from left to right, so that each is clockwise when seen from outside.
    for (int j = 0; j <= p_subdivide_d + 1; j++) {
        float x = x0;
        for (int i = 0; i <= p_subdivide_w + 1; i++) {
            const float u = i / (3.0f * (p_subdivide_w + 1.0f));
            const float v = j / (2.0f * (p_subdivide_d + 1.0f));
            m.add(Vector3(-x, -y0, -z), Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector2(u + THIRD, v + 0.5f));
            m.add(Vector3(x, y0, -z), Vector3(0, -1, 0), Vector3(1, 0, 0), Vector2(u + TWO_THIRDS, v + 0.5f));
            if (i > 0 && j > 0) {
                m.paired_row_rule(prev, row, i);
            }
            x += step_x;
        }
        z += step_z;
        prev = row;
        row = m.count();
    }
    m.store(p_arr);
}

// The hook that _update calls. It only passes the stored settings on, so the generator itself
// depends on its arguments and not on this object's fields.
void CubeMesh::_create_mesh_array(Array &p_arr) const {
    generate_mesh_array(p_arr, size, subdivide_w, subdivide_h, subdivide_d);
}

void CubeMesh::set_size(const Vector3 &p_size) {
    size = p_size;
    _request_update();
}

// Negative numbers are stored as 0. At -1 the step size in the generator would divide by zero.
void CubeMesh::set_subdivide_width(int p_divisions) {
    subdivide_w = at_least(p_divisions, 0);
    _request_update();
}

void CubeMesh::set_subdivide_height(int p_divisions) {
    subdivide_h = at_least(p_divisions, 0);
    _request_update();
}

void CubeMesh::set_subdivide_depth(int p_divisions) {
    subdivide_d = at_least(p_divisions, 0);
    _request_update();
}

// Expands to two arguments of PropertyInfo, the hint type and its text. The range guides the
// editor only; values set from scripts are limited by the setters and by the vertex limit.
#define SUBDIVISION_HINT PROPERTY_HINT_RANGE, "0,100,1,or_greater"

void CubeMesh::_bind_methods() {
    ClassDB::bind_method("set_size", &CubeMesh::set_size);
    ClassDB::bind_method("get_size", &CubeMesh::get_size);
    ClassDB::bind_method("set_subdivide_width", &CubeMesh::set_subdivide_width);
    ClassDB::bind_method("get_subdivide_width", &CubeMesh::get_subdivide_width);
    ClassDB::bind_method("set_subdivide_height", &CubeMesh::set_subdivide_height);
    ClassDB::bind_method("get_subdivide_height", &CubeMesh::get_subdivide_height);
    ClassDB::bind_method("set_subdivide_depth", &CubeMesh::set_subdivide_depth);
    ClassDB::bind_method("get_subdivide_depth", &CubeMesh::get_subdivide_depth);

    const StringName cube = "CubeMesh";
    // Properties refer to their setter and getter by name, so these strings must match the ones
    // bound above.
    ClassDB::add_property(cube, PropertyInfo(Variant::VECTOR3, "size"), "set_size", "get_size");
    ClassDB::add_property(cube, PropertyInfo(Variant::INT, "subdivide_width", SUBDIVISION_HINT), "set_subdivide_width",
                          "get_subdivide_width");
    ClassDB::add_property(cube, PropertyInfo(Variant::INT, "subdivide_height", SUBDIVISION_HINT),
                          "set_subdivide_height", "get_subdivide_height");
    ClassDB::add_property(cube, PropertyInfo(Variant::INT, "subdivide_depth", SUBDIVISION_HINT), "set_subdivide_depth",
                          "get_subdivide_depth");
}

// -- SphereMesh ------------------------------------------------------------------------------------

void SphereMesh::generate_mesh_array(Array &p_arr, float p_radius, float p_height, int p_radial_segments, int p_rings,
                                     bool p_is_hemisphere) {
    // Rows are the rings plus the two poles. Columns are the segments plus one, because the seam
    // is built twice, with u = 0 and with u = 1, so that the texture does not run backwards over
    // the last segment. One ring and four segments give 3 * 5 = 15 vertices.
    ERR_FAIL_COND_MSG(grid(int64_t(p_rings) + 2, int64_t(p_radial_segments) + 1) > MAX_VERTICES, too_many_vertices());
    MeshArrays m;
    // k is the vertical half axis. A hemisphere shows only its upper half, so there the full
    // height becomes the half axis.
    const float k = p_is_hemisphere ? p_height : p_height * 0.5f;
    int prev = 0;
    int row = 0;
    for (int j = 0; j <= p_rings + 1; j++) {
        const float v = j / (p_rings + 1.0f);
        // v runs from the top pole to the bottom pole; w is the row's share of the full radius and
        // y its height. With one ring v is 0, 0.5 and 1, so w is 0, 1 and 0, and y goes from k
        // through about 0 to -k.
        const float w = dsin(Math_PI * v);
        const float y = k * dcos(Math_PI * v);
        for (int i = 0; i <= p_radial_segments; i++) {
            const float u = i / (float)p_radial_segments;
            // The seam lies on +Z, where u = 0 gives x = 0 and z = 1. A quarter turn further, u =
            // 0.25, is on +X.
            const float x = dsin(Math_TAU * u);
            const float z = dcos(Math_TAU * u);
            // w keeps shrinking after the equator, so the folded rows close in on the centre and
            // fill the base. The number of rows does not change, and the index rule stays the
            // same.
            if (p_is_hemisphere && y < 0.0f) {
                // The lower rows fold into a flat disc on the XZ plane.
                m.add(Vector3(x * p_radius * w, 0, z * p_radius * w), Vector3(0, -1, 0), Vector3(z, 0, -x),
                      Vector2(u, v));
            } else {
                // A flat ellipsoid (k == 0) has no defined normal; its vertical part is taken as zero.
                const float ny = k == 0.0f ? 0.0f : (y / k) * p_radius;
                // The normal of an ellipsoid is not the direction from its centre: each axis is
                // weighted by the other's half length, so the horizontal part is scaled by k and
                // the vertical part by the radius. When both are equal, this is the plain
                // direction of the point.
                m.add(Vector3(x * p_radius * w, y, z * p_radius * w), normalised(Vector3(x * w * k, ny, z * w * k)),
                      Vector3(z, 0, -x), Vector2(u, v));
            }
            if (i > 0 && j > 0) {
                // All vertices of a pole row share one position, so one of the two triangles in
                // each cell next to a pole has no area. They are kept so that every row follows
                // the same rule.
                m.row_rule(prev, row, i);
            }
        }
        prev = row;
        row = m.count();
    }
    m.store(p_arr);
}

void SphereMesh::_create_mesh_array(Array &p_arr) const {
    generate_mesh_array(p_arr, radius, height, radial_segments, rings, is_hemisphere);
}

void SphereMesh::set_radius(float p_radius) {
    radius = p_radius;
    _request_update();
}

void SphereMesh::set_height(float p_height) {
    height = p_height;
    _request_update();
}

// Values below 4 are stored as 4, so the getter may return another number than the one that was
// set.
void SphereMesh::set_radial_segments(int p_segments) {
    radial_segments = at_least(p_segments, 4);
    _request_update();
}

// At least one ring is needed: with none, only the two pole rows would be left, both with a radius
// of about zero, and there would be no surface between them.
void SphereMesh::set_rings(int p_rings) {
    rings = at_least(p_rings, 1);
    _request_update();
}

void SphereMesh::set_is_hemisphere(bool p_is_hemisphere) {
    is_hemisphere = p_is_hemisphere;
    _request_update();
}

// The lower bound of 0.001 applies to the editor only; the radius and height setters store what
// they are given.
#define EXTENT_HINT PROPERTY_HINT_RANGE, "0.001,100.0,0.001,or_greater"
#define SEGMENTS_HINT PROPERTY_HINT_RANGE, "1,100,1,or_greater"

void SphereMesh::_bind_methods() {
    ClassDB::bind_method("set_radius", &SphereMesh::set_radius);
    ClassDB::bind_method("get_radius", &SphereMesh::get_radius);
    ClassDB::bind_method("set_height", &SphereMesh::set_height);
    ClassDB::bind_method("get_height", &SphereMesh::get_height);
    ClassDB::bind_method("set_radial_segments", &SphereMesh::set_radial_segments);
    ClassDB::bind_method("get_radial_segments", &SphereMesh::get_radial_segments);
    ClassDB::bind_method("set_rings", &SphereMesh::set_rings);
    ClassDB::bind_method("get_rings", &SphereMesh::get_rings);
    ClassDB::bind_method("set_is_hemisphere", &SphereMesh::set_is_hemisphere);
    ClassDB::bind_method("get_is_hemisphere", &SphereMesh::get_is_hemisphere);

    const StringName sphere = "SphereMesh";
    ClassDB::add_property(sphere, PropertyInfo(Variant::REAL, "radius", EXTENT_HINT), "set_radius", "get_radius");
    ClassDB::add_property(sphere, PropertyInfo(Variant::REAL, "height", EXTENT_HINT), "set_height", "get_height");
    ClassDB::add_property(sphere, PropertyInfo(Variant::INT, "radial_segments", SEGMENTS_HINT), "set_radial_segments",
                          "get_radial_segments");
    ClassDB::add_property(sphere, PropertyInfo(Variant::INT, "rings", SEGMENTS_HINT), "set_rings", "get_rings");
    ClassDB::add_property(sphere, PropertyInfo(Variant::BOOL, "is_hemisphere"), "set_is_hemisphere",
                          "get_is_hemisphere");
}

// -- CapsuleMesh -----------------------------------------------------------------------------------

void CapsuleMesh::generate_mesh_array(Array &p_arr, float p_radius, float p_mid_height, int p_radial_segments,
                                      int p_rings) {
    // Three sections of equal size: one ring and four segments give 3 * 15 = 45 vertices.
    ERR_FAIL_COND_MSG(3 * grid(int64_t(p_rings) + 2, int64_t(p_radial_segments) + 1) > MAX_VERTICES,
                      too_many_vertices());
    MeshArrays m;
    // The capsule lies along the Z axis. The caps are moved out by half the middle's length, one
    // in each direction.
    const float half = p_mid_height * 0.5f;
    // Sections: top hemisphere, middle, bottom hemisphere; each starts its own rows.
    for (int section = 0; section < 3; section++) {
        // prev and row restart at the current count, so no triangles connect two sections. No gap
        // results, because the last row of one section and the first of the next lie on the same
        // circle.
        int prev = m.count();
        int row = m.count();
        for (int j = 0; j <= p_rings + 1; j++) {
            float v = j / (p_rings + 1.0f);
            // The angle is a quarter turn times v: 0 to 90 degrees for the top cap and, with 1
            // added, 90 to 180 degrees for the bottom one. The middle section uses v simply as a
            // fraction of its length.
            if (section == 2) {
                v += 1.0f;
            }
            const float w = dsin(Math_PI * 0.5 * v);
            const float cap_z = p_radius * dcos(Math_PI * 0.5 * v);
            for (int i = 0; i <= p_radial_segments; i++) {
                const float u = i / (float)p_radial_segments;
                const float x = dsin(Math_TAU * u);
                // This is the circle in the XY plane, starting at -Y. The tangent (-y, x) is the
                // direction of travel along it: at u = 0 the point is (0, -1) and the tangent (1,
                // 0).
                const float y = -dcos(Math_TAU * u);
                const Vector3 tangent(-y, x, 0);
                if (section == 0) {
                    // The normal is taken from cap_z without the shift by half, so it points away
                    // from the hemisphere's own centre rather than the capsule's. Each section
                    // takes one third of v in the texture.
                    m.add(Vector3(x * p_radius * w, y * p_radius * w, cap_z + half),
                          normalised(Vector3(x * p_radius * w, y * p_radius * w, cap_z)), tangent, Vector2(u, v / 3.0f));
                } else if (section == 1) {
                    m.add(Vector3(x * p_radius, y * p_radius, half - v * p_mid_height), Vector3(x, y, 0), tangent,
                          Vector2(u, v / 3.0f + THIRD));
                } else {
                    // The 1 added to v for the angle is taken off again here, so that the
                    // texture's last third starts at 2/3.
                    m.add(Vector3(x * p_radius * w, y * p_radius * w, cap_z - half),
                          normalised(Vector3(x * p_radius * w, y * p_radius * w, cap_z)), tangent,
                          Vector2(u, (v - 1.0f) / 3.0f + TWO_THIRDS));
                }
                if (i > 0 && j > 0) {
                    m.row_rule(prev, row, i);
                }
            }
            prev = row;
            row = m.count();
        }
    }
    m.store(p_arr);
}

void CapsuleMesh::_create_mesh_array(Array &p_arr) const {
    generate_mesh_array(p_arr, radius, mid_height, radial_segments, rings);
}

void CapsuleMesh::set_radius(float p_radius) {
    radius = p_radius;
    _request_update();
}

// This is the length of the straight part only; the whole capsule measures mid_height plus twice
// the radius.
void CapsuleMesh::set_mid_height(float p_mid_height) {
    mid_height = p_mid_height;
    _request_update();
}

void CapsuleMesh::set_radial_segments(int p_segments) {
    radial_segments = at_least(p_segments, 4);
    _request_update();
}

void CapsuleMesh::set_rings(int p_rings) {
    rings = at_least(p_rings, 1);
    _request_update();
}

void CapsuleMesh::_bind_methods() {
    ClassDB::bind_method("set_radius", &CapsuleMesh::set_radius);
    ClassDB::bind_method("get_radius", &CapsuleMesh::get_radius);
    ClassDB::bind_method("set_mid_height", &CapsuleMesh::set_mid_height);
    ClassDB::bind_method("get_mid_height", &CapsuleMesh::get_mid_height);
    ClassDB::bind_method("set_radial_segments", &CapsuleMesh::set_radial_segments);
    ClassDB::bind_method("get_radial_segments", &CapsuleMesh::get_radial_segments);
    ClassDB::bind_method("set_rings", &CapsuleMesh::set_rings);
    ClassDB::bind_method("get_rings", &CapsuleMesh::get_rings);

    const StringName capsule = "CapsuleMesh";
    ClassDB::add_property(capsule, PropertyInfo(Variant::REAL, "radius", EXTENT_HINT), "set_radius", "get_radius");
    ClassDB::add_property(capsule, PropertyInfo(Variant::REAL, "mid_height", EXTENT_HINT), "set_mid_height",
                          "get_mid_height");
    ClassDB::add_property(capsule, PropertyInfo(Variant::INT, "radial_segments", SEGMENTS_HINT),
                          "set_radial_segments", "get_radial_segments");
    ClassDB::add_property(capsule, PropertyInfo(Variant::INT, "rings", SEGMENTS_HINT), "set_rings", "get_rings");
}

// -- PlaneMesh -------------------------------------------------------------------------------------

void PlaneMesh::_create_mesh_array(Array &p_arr) const {
    // Rows run along z and columns along x, each with the two outer edges added to its
    // subdivisions.
    ERR_FAIL_COND_MSG(grid(int64_t(subdivide_d) + 2, int64_t(subdivide_w) + 2) > MAX_VERTICES, too_many_vertices());
    MeshArrays m;
    const float x0 = size.x * -0.5f;
    // The size is two-dimensional, so its y component is the extent along the Z axis.
    const float z0 = size.y * -0.5f;
    int prev = 0;
    int row = 0;
    float z = z0;
    for (int j = 0; j <= subdivide_d + 1; j++) {
        float x = x0;
        for (int i = 0; i <= subdivide_w + 1; i++) {
            // The position starts at +X and +Z and moves towards the negative sides, so that the
            // shared index rule is clockwise when seen from above. u and v count down along with
            // it, which keeps u growing towards +X, the direction of the tangent.
            const float u = 1.0f - i / (subdivide_w + 1.0f);
            const float v = 1.0f - j / (subdivide_d + 1.0f);
            m.add(Vector3(-x, 0, -z) + center_offset, Vector3(0, 1, 0), Vector3(1, 0, 0), Vector2(u, v));
            if (i > 0 && j > 0) {
                m.row_rule(prev, row, i);
            }
            x += size.x / (subdivide_w + 1.0f);
        }
        z += size.y / (subdivide_d + 1.0f);
        prev = row;
        row = m.count();
    }
    m.store(p_arr);
}

void PlaneMesh::set_size(const Size2 &p_size) {
    size = p_size;
    _request_update();
}

void PlaneMesh::set_subdivide_width(int p_divisions) {
    subdivide_w = at_least(p_divisions, 0);
    _request_update();
}

void PlaneMesh::set_subdivide_depth(int p_divisions) {
    subdivide_d = at_least(p_divisions, 0);
    _request_update();
}

// The offset is added to each vertex, so it moves the geometry within the mesh's own space and the
// bounding box with it.
void PlaneMesh::set_center_offset(const Vector3 &p_offset) {
    center_offset = p_offset;
    _request_update();
}

void PlaneMesh::_bind_methods() {
    ClassDB::bind_method("set_size", &PlaneMesh::set_size);
    ClassDB::bind_method("get_size", &PlaneMesh::get_size);
    ClassDB::bind_method("set_subdivide_width", &PlaneMesh::set_subdivide_width);
    ClassDB::bind_method("get_subdivide_width", &PlaneMesh::get_subdivide_width);
    ClassDB::bind_method("set_subdivide_depth", &PlaneMesh::set_subdivide_depth);
    ClassDB::bind_method("get_subdivide_depth", &PlaneMesh::get_subdivide_depth);
    ClassDB::bind_method("set_center_offset", &PlaneMesh::set_center_offset);
    ClassDB::bind_method("get_center_offset", &PlaneMesh::get_center_offset);

    const StringName plane = "PlaneMesh";
    ClassDB::add_property(plane, PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
    ClassDB::add_property(plane, PropertyInfo(Variant::INT, "subdivide_width", SUBDIVISION_HINT),
                          "set_subdivide_width", "get_subdivide_width");
    ClassDB::add_property(plane, PropertyInfo(Variant::INT, "subdivide_depth", SUBDIVISION_HINT),
                          "set_subdivide_depth", "get_subdivide_depth");
    ClassDB::add_property(plane, PropertyInfo(Variant::VECTOR3, "center_offset"), "set_center_offset",
                          "get_center_offset");
}

// -- CylinderMesh ----------------------------------------------------------------------------------

void CylinderMesh::generate_mesh_array(Array &p_arr, float p_top_radius, float p_bottom_radius, float p_height,
                                       int p_radial_segments, int p_rings) {
    // The side's rows, then a centre and a rim for each cap.
    const int64_t caps = (int64_t(p_top_radius > 0.0f) + int64_t(p_bottom_radius > 0.0f)) *
                         (MIN(int64_t(p_radial_segments), MAX_VERTICES) + 2);
    // A cap needs its centre plus one more rim vertex than there are segments, hence segments + 2.
    // With four segments, no rings and both caps this is 2 * 5 + 2 * 6 = 22 vertices.
    ERR_FAIL_COND_MSG(grid(int64_t(p_rings) + 2, int64_t(p_radial_segments) + 1) + caps > MAX_VERTICES,
                      too_many_vertices());
    MeshArrays m;
    const float half = p_height * 0.5f;
    int prev = 0;
    int row = 0;
    for (int j = 0; j <= p_rings + 1; j++) {
        const float v = j / (p_rings + 1.0f);
        // The radius changes evenly from top to bottom: from 0 to 1 it is 0.5 halfway down. A
        // radius of 0 at one end makes a cone.
        const float radius = p_top_radius + (p_bottom_radius - p_top_radius) * v;
        const float y = half - v * p_height;
        for (int i = 0; i <= p_radial_segments; i++) {
            const float u = i / (float)p_radial_segments;
            const float x = dsin(Math_TAU * u);
            const float z = dcos(Math_TAU * u);
            // The side's normal stays horizontal, even for a cone.
            m.add(Vector3(x * radius, y, z * radius), Vector3(x, 0, z), Vector3(z, 0, -x), Vector2(u, v * 0.5f));
            if (i > 0 && j > 0) {
                m.row_rule(prev, row, i);
            }
        }
        prev = row;
        row = m.count();
    }

    // An end with no radius gets no cap, which must agree with the caps counted for the limit
    // above. The rim repeats the side's edge vertices because the cap needs vertical normals and
    // its own UVs.
    if (p_top_radius > 0.0f) {
        const int centre = m.count();
        // The side takes the upper half of the texture. The caps are circles of radius 0.25 in the
        // lower half, the top one centred at (0.25, 0.75) and the bottom one at (0.75, 0.75).
        m.add(Vector3(0, half, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector2(0.25f, 0.75f));
        for (int i = 0; i <= p_radial_segments; i++) {
            const float u = i / (float)p_radial_segments;
            const float x = dsin(Math_TAU * u);
            const float z = dcos(Math_TAU * u);
            m.add(Vector3(x * p_top_radius, half, z * p_top_radius), Vector3(0, 1, 0), Vector3(1, 0, 0),
                  Vector2((x + 1.0f) * 0.25f, 0.5f + (z + 1.0f) * 0.25f));
            // Rim vertex i has the index centre + 1 + i and its predecessor centre + i. The rim
            // runs anticlockwise when seen from above, so the newer vertex is named first to get a
            // clockwise triangle.
            if (i > 0) {
                m.triangle(centre, centre + 1 + i, centre + i);
            }
        }
    }

    if (p_bottom_radius > 0.0f) {
        const int centre = m.count();
        m.add(Vector3(0, -half, 0), Vector3(0, -1, 0), Vector3(1, 0, 0), Vector2(0.75f, 0.75f));
        for (int i = 0; i <= p_radial_segments; i++) {
            const float u = i / (float)p_radial_segments;
            const float x = dsin(Math_TAU * u);
            const float z = dcos(Math_TAU * u);
            m.add(Vector3(x * p_bottom_radius, -half, z * p_bottom_radius), Vector3(0, -1, 0), Vector3(1, 0, 0),
                  Vector2(0.5f + (x + 1.0f) * 0.25f, 1.0f - (z + 1.0f) * 0.25f));
            if (i > 0) {
                // The order is the reverse of the top cap's, because this one is seen from below.
                m.triangle(centre, centre + i, centre + 1 + i);
            }
        }
    }
    m.store(p_arr);
}

void CylinderMesh::_create_mesh_array(Array &p_arr) const {
    generate_mesh_array(p_arr, top_radius, bottom_radius, height, radial_segments, rings);
}

void CylinderMesh::set_top_radius(float p_radius) {
    top_radius = p_radius;
    _request_update();
}

void CylinderMesh::set_bottom_radius(float p_radius) {
    bottom_radius = p_radius;
    _request_update();
}

void CylinderMesh::set_height(float p_height) {
    height = p_height;
    _request_update();
}

void CylinderMesh::set_radial_segments(int p_segments) {
    radial_segments = at_least(p_segments, 4);
    _request_update();
}

// Zero rings are allowed here, unlike on a sphere: the top and bottom rows alone already form a
// complete side.
void CylinderMesh::set_rings(int p_rings) {
    rings = at_least(p_rings, 0);
    _request_update();
}

void CylinderMesh::_bind_methods() {
    ClassDB::bind_method("set_top_radius", &CylinderMesh::set_top_radius);
    ClassDB::bind_method("get_top_radius", &CylinderMesh::get_top_radius);
    ClassDB::bind_method("set_bottom_radius", &CylinderMesh::set_bottom_radius);
    ClassDB::bind_method("get_bottom_radius", &CylinderMesh::get_bottom_radius);
    ClassDB::bind_method("set_height", &CylinderMesh::set_height);
    ClassDB::bind_method("get_height", &CylinderMesh::get_height);
    ClassDB::bind_method("set_radial_segments", &CylinderMesh::set_radial_segments);
    ClassDB::bind_method("get_radial_segments", &CylinderMesh::get_radial_segments);
    ClassDB::bind_method("set_rings", &CylinderMesh::set_rings);
    ClassDB::bind_method("get_rings", &CylinderMesh::get_rings);

    const StringName cylinder = "CylinderMesh";
    ClassDB::add_property(cylinder,
                          PropertyInfo(Variant::REAL, "top_radius", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"),
                          "set_top_radius", "get_top_radius");
    ClassDB::add_property(cylinder,
                          PropertyInfo(Variant::REAL, "bottom_radius", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"),
                          "set_bottom_radius", "get_bottom_radius");
    ClassDB::add_property(cylinder,
                          PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "0.001,100,0.001,or_greater"),
                          "set_height", "get_height");
    ClassDB::add_property(cylinder, PropertyInfo(Variant::INT, "radial_segments", SEGMENTS_HINT),
                          "set_radial_segments", "get_radial_segments");
    ClassDB::add_property(cylinder, PropertyInfo(Variant::INT, "rings", PROPERTY_HINT_RANGE, "0,100,1,or_greater"),
                          "set_rings", "get_rings");
}

// -- QuadMesh --------------------------------------------------------------------------------------

QuadMesh::QuadMesh() {
    // The vertex list below is made of separate triangles, three vertices for each, and depends on
    // this primitive type.
    primitive_type = PRIMITIVE_TRIANGLES;
}

void QuadMesh::_create_mesh_array(Array &p_arr) const {
    MeshArrays m;
    const float hx = size.x * 0.5f;
    const float hy = size.y * 0.5f;
    // The corners go clockwise as seen from +Z, starting at the lower left. Since v grows
    // downwards in the texture, the lower corners have v = 1.
    const Vector3 corners[4] = {Vector3(-hx, -hy, 0), Vector3(-hx, hy, 0), Vector3(hx, hy, 0), Vector3(hx, -hy, 0)};
    const Vector2 uvs[4] = {Vector2(0, 1), Vector2(0, 0), Vector2(1, 0), Vector2(1, 1)};
    // Two triangles share the diagonal from corner 0 to corner 2, and those two corners are
    // written twice. The count is thus fixed at six, and no vertex limit is needed.
    for (int corner : {0, 1, 2, 0, 2, 3}) {
        m.add(corners[corner] + center_offset, Vector3(0, 0, 1), Vector3(1, 0, 0), uvs[corner]);
    }
    m.store(p_arr, false);
}

void QuadMesh::set_size(const Size2 &p_size) {
    size = p_size;
    _request_update();
}

void QuadMesh::set_center_offset(const Vector3 &p_offset) {
    center_offset = p_offset;
    _request_update();
}

void QuadMesh::_bind_methods() {
    ClassDB::bind_method("set_size", &QuadMesh::set_size);
    ClassDB::bind_method("get_size", &QuadMesh::get_size);
    ClassDB::bind_method("set_center_offset", &QuadMesh::set_center_offset);
    ClassDB::bind_method("get_center_offset", &QuadMesh::get_center_offset);

    const StringName quad = "QuadMesh";
    ClassDB::add_property(quad, PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
    ClassDB::add_property(quad, PropertyInfo(Variant::VECTOR3, "center_offset"), "set_center_offset",
                          "get_center_offset");
}

// -- PrismMesh -------------------------------------------------------------------------------------

void PrismMesh::_create_mesh_array(Array &p_arr) const {
    // The prism has a front, a back, two slopes and a bottom, but no top face, so the last product
    // is counted once. Without subdivisions that is 2 * (4 + 4) + 4 = 20 vertices.
    const int64_t w = int64_t(subdivide_w) + 2, h = int64_t(subdivide_h) + 2, d = int64_t(subdivide_d) + 2;
    ERR_FAIL_COND_MSG(2 * (grid(h, w) + grid(h, d)) + grid(d, w) > MAX_VERTICES, too_many_vertices());
    MeshArrays m;
    // This places the ridge across the width: 0 puts it above the left edge, 0.5 in the middle and
    // 1 above the right edge. Values outside 0 to 1 make it overhang the base.
    const float a = left_to_right;
    const Vector3 start = size * -0.5;
    const float x0 = start.x, y0 = start.y, z0 = start.z;
    const float step_y = size.y / (subdivide_h + 1.0f);
    const float step_z = size.z / (subdivide_d + 1.0f);

    // Front and back: each row narrows towards the ridge (scale 0 on the top row).
    int prev = 0;
    int row = 0;
    float y = y0;
    for (int j = 0; j <= subdivide_h + 1; j++) {
        // scale is the row's share of the full width. With a height of 2 and one subdivision, y is
        // -1, 0 and 1, and scale is 0, 0.5 and 1, going from the ridge to the base.
        const float scale = (y - y0) / size.y;
        const float width = size.x * scale;
        // The left end of the row. With a width of 2 and a = 0.5 it is 0 at the ridge, -0.5
        // halfway down and -1 at the base, where scale is 1 and the shift disappears.
        const float xs = x0 + (1.0f - scale) * size.x * a;
        // These shift the row inside its texture tile just as xs shifts it in space, so the image
        // is cut by the slopes and not squeezed. The back is seen from the other side, so it uses
        // 1 - a.
        const float fa = (1.0f - scale) * THIRD * a;
        const float fb = (1.0f - scale) * THIRD * (1.0f - a);
        const float v = j / (2.0f * (subdivide_h + 1.0f));
        float x = 0;
        for (int i = 0; i <= subdivide_w + 1; i++) {
            const float u = (i / (3.0f * (subdivide_w + 1.0f))) * scale;
            m.add(Vector3(xs + x, -y, -z0), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector2(fa + u, v));
            m.add(Vector3(xs + width - x, -y, z0), Vector3(0, 0, -1), Vector3(-1, 0, 0),
                  Vector2(TWO_THIRDS + fb + u, v));
            if (i > 0 && j == 1) {
                // Row 0 is a single point (the ridge): one triangle per face and column.
                const int k = 2 * i;
                // This is the second triangle of the paired rule for each face; the first would
                // have two corners on the ridge point and no area. For the first column, with the
                // rows at 0 and 4, the result is 2, 6, 4 and 3, 7, 5.
                m.triangle(prev + k, row + k, row + k - 2);
                m.triangle(prev + k + 1, row + k + 1, row + k - 1);
            } else if (i > 0 && j > 1) {
                m.paired_row_rule(prev, row, i);
            }
            // The columns are spaced by the row's own width, so each row has the same number of
            // vertices however narrow it is.
            x += scale * size.x / (subdivide_w + 1.0f);
        }
        y += step_y;
        prev = row;
        row = m.count();
    }

    // Right and left slopes.
    const Vector3 normal_left = normalised(Vector3(-size.y, size.x * a, 0));
    const Vector3 normal_right = normalised(Vector3(size.y, size.x * (1.0f - a), 0));
    y = y0;
    for (int j = 0; j <= subdivide_h + 1; j++) {
        const float scale = (y - y0) / size.y;
        // xl and xr are the two ends of the same rows as on the front face, so the slopes meet its
        // edges.
        const float xl = x0 + size.x * (1.0f - scale) * a;
        const float xr = xl + size.x * scale;
        const float v = j / (2.0f * (subdivide_h + 1.0f));
        float z = z0;
        for (int i = 0; i <= subdivide_d + 1; i++) {
            const float u = i / (3.0f * (subdivide_d + 1.0f));
            m.add(Vector3(xr, -y, -z), normal_right, Vector3(0, 0, -1), Vector2(THIRD + u, v));
            m.add(Vector3(xl, -y, z), normal_left, Vector3(0, 0, 1), Vector2(u, 0.5f + v));
            // The ridge is a full line along z here, not a single point, so the top row needs no
            // special case.
            if (i > 0 && j > 0) {
                m.paired_row_rule(prev, row, i);
            }
            z += step_z;
        }
        y += step_y;
        prev = row;
        row = m.count();
    }

    // Bottom.
    float z = z0;
    // Only one face is built in this section, so there is one vertex per column and the plain row
    // rule applies.
    for (int j = 0; j <= subdivide_d + 1; j++) {
        float x = x0;
        for (int i = 0; i <= subdivide_w + 1; i++) {
            const float u = i / (3.0f * (subdivide_w + 1.0f));
            const float v = j / (2.0f * (subdivide_d + 1.0f));
            m.add(Vector3(x, y0, -z), Vector3(0, -1, 0), Vector3(1, 0, 0), Vector2(TWO_THIRDS + u, 0.5f + v));
            if (i > 0 && j > 0) {
                m.row_rule(prev, row, i);
            }
            x += size.x / (subdivide_w + 1.0f);
        }
        z += step_z;
        prev = row;
        row = m.count();
    }
    m.store(p_arr);
}

// The value is not clamped here; the range from -2 to 2 in the property hint concerns the editor
// alone.
void PrismMesh::set_left_to_right(float p_left_to_right) {
    left_to_right = p_left_to_right;
    _request_update();
}

void PrismMesh::set_size(const Vector3 &p_size) {
    size = p_size;
    _request_update();
}

void PrismMesh::set_subdivide_width(int p_divisions) {
    subdivide_w = at_least(p_divisions, 0);
    _request_update();
}

void PrismMesh::set_subdivide_height(int p_divisions) {
    subdivide_h = at_least(p_divisions, 0);
    _request_update();
}

void PrismMesh::set_subdivide_depth(int p_divisions) {
    subdivide_d = at_least(p_divisions, 0);
    _request_update();
}

void PrismMesh::_bind_methods() {
    ClassDB::bind_method("set_left_to_right", &PrismMesh::set_left_to_right);
    ClassDB::bind_method("get_left_to_right", &PrismMesh::get_left_to_right);
    ClassDB::bind_method("set_size", &PrismMesh::set_size);
    ClassDB::bind_method("get_size", &PrismMesh::get_size);
    ClassDB::bind_method("set_subdivide_width", &PrismMesh::set_subdivide_width);
    ClassDB::bind_method("get_subdivide_width", &PrismMesh::get_subdivide_width);
    ClassDB::bind_method("set_subdivide_height", &PrismMesh::set_subdivide_height);
    ClassDB::bind_method("get_subdivide_height", &PrismMesh::get_subdivide_height);
    ClassDB::bind_method("set_subdivide_depth", &PrismMesh::set_subdivide_depth);
    ClassDB::bind_method("get_subdivide_depth", &PrismMesh::get_subdivide_depth);

    const StringName prism = "PrismMesh";
    ClassDB::add_property(prism, PropertyInfo(Variant::REAL, "left_to_right", PROPERTY_HINT_RANGE, "-2.0,2.0,0.1"),
                          "set_left_to_right", "get_left_to_right");
    ClassDB::add_property(prism, PropertyInfo(Variant::VECTOR3, "size"), "set_size", "get_size");
    ClassDB::add_property(prism, PropertyInfo(Variant::INT, "subdivide_width", SUBDIVISION_HINT),
                          "set_subdivide_width", "get_subdivide_width");
    ClassDB::add_property(prism, PropertyInfo(Variant::INT, "subdivide_height", SUBDIVISION_HINT),
                          "set_subdivide_height", "get_subdivide_height");
    ClassDB::add_property(prism, PropertyInfo(Variant::INT, "subdivide_depth", SUBDIVISION_HINT),
                          "set_subdivide_depth", "get_subdivide_depth");
}

// -- PointMesh -------------------------------------------------------------------------------------

PointMesh::PointMesh() {
    // The single vertex forms no triangle, so it has to be drawn as a point.
    primitive_type = PRIMITIVE_POINTS;
}

// One vertex at the origin is the whole shape. Only the vertex slot is filled, so the flip step in
// _update finds no normals and leaves the arrays alone.
void PointMesh::_create_mesh_array(Array &p_arr) const {
    PoolVector<Vector3> points;
    points.push_back(Vector3());
    p_arr[ARRAY_VERTEX] = points;
}
