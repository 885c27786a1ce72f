/*
 * Derives triangle lists, collision shapes and outlines from mesh surfaces, and keeps an editable
 * mesh whose vertex data lives in the visual server. Mesh works only through surface queries,
 * which ArrayMesh answers by asking the server. ArrayMesh itself keeps a small record per surface
 * (box, name, material, 2D flag) at the same index as the server's surface, so both lists have to
 * grow and shrink together. The triangle mesh is built on first use and shared until clear_cache
 * drops it. Blend shapes have to be declared before the first surface, because later additions are
 * refused.
 */
#include "scene/resources/mesh.h"

#include "core/math/convex_hull.h"
#include "core/object/class_db.h"
#include "core/templates/map.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/surface_tool.h"

// -- Mesh -------------------------------------------------------------------------------------------

bool Mesh::surface_is_soft_body_compatible(int p_surface) const {
    // Masking three bits and comparing with one of them tests two things at once: the
    // keep-interleaved flag must be set, and the vertex and normal compression flags must both be
    // clear. Bits outside the mask have no effect, so compressed colours do not matter, while
    // compressed normals alone are enough to give false.
    const uint32_t format = surface_get_format(p_surface);
    return (format & (ARRAY_FLAG_KEEP_INTERLEAVED | ARRAY_COMPRESS_VERTEX | ARRAY_COMPRESS_NORMAL)) ==
           ARRAY_FLAG_KEEP_INTERLEAVED;
}

// Works in two passes: the first counts the corners of all triangle surfaces, the second fills one
// array of exactly that size, from which the TriangleMesh is created. The member is a mutable
// cache, so this const method can fill it, and later callers receive the same object rather than a
// copy. A null result means there was nothing usable to build from.
Ref<TriangleMesh> Mesh::generate_triangle_mesh() const {
    if (triangle_mesh.is_valid()) {
        return triangle_mesh;
    }
    // The sum is 64-bit so that adding several large int counts cannot wrap before the range test
    // further down sees the total.
    int64_t corners = 0;
    for (int i = 0; i < get_surface_count(); i++) {
        if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES) {
            continue;
        }
        // An indexed surface gives one corner per index, any other one per vertex. A quad with 4
        // vertices and 6 indices counts 6; a plain triangle beside it adds 3, which makes 9
        // corners or 3 triangles.
        const int count =
            (surface_get_format(i) & ARRAY_FORMAT_INDEX) ? surface_get_array_index_len(i) : surface_get_array_len(i);
        // ArrayMesh reports an index it does not hold as -1, so a negative count has to stop the
        // build instead of quietly lowering the sum.
        ERR_FAIL_COND_V(count < 0, Ref<TriangleMesh>());
        corners += count;
    }
    // The cache is still null at this point, so the caller gets a null ref and the next call
    // counts again. The upper limit is the largest int, because the total is cast to int for the
    // resize below.
    if (corners <= 0 || corners % 3 != 0 || corners > 0x7fffffff) {
        return triangle_mesh;
    }

    PoolVector<Vector3> faces;
    ERR_FAIL_COND_V(faces.resize(int(corners)) != OK, Ref<TriangleMesh>());
    {
        // The enclosing block ends the write access before the array is handed to the triangle
        // mesh.
        PoolVector<Vector3>::Write w = faces.write();
        int64_t at = 0;
        for (int i = 0; i < get_surface_count(); i++) {
            if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES) {
                continue;
            }
            const Array a = surface_get_arrays(i);
            ERR_FAIL_COND_V(a.empty(), Ref<TriangleMesh>());
            // Each surface gives the corners it was counted with, never more: arrays longer than their
            // counts would push the next surface's corners out of place.
            const PoolVector<Vector3> vertices = a[ARRAY_VERTEX];
            PoolVector<Vector3>::Read vr = vertices.read();
            const int vertex_count = MIN(vertices.size(), surface_get_array_len(i));
            if (surface_get_format(i) & ARRAY_FORMAT_INDEX) {
                const PoolVector<int> indices = a[ARRAY_INDEX];
                PoolVector<int>::Read ir = indices.read();
                const int index_count = MIN(indices.size(), surface_get_array_index_len(i));
                // The position runs on across surfaces instead of restarting, and the test against
                // the total keeps every write inside the array sized in the first pass.
                for (int j = 0; j < index_count && at < corners; j++) {
                    // An index the surface does not hold reads as the origin rather than past the array.
                    const int index = ir[j];
                    w[at++] = (index >= 0 && index < vertex_count) ? vr[index] : Vector3();
                }
            } else {
                for (int j = 0; j < vertex_count && at < corners; j++) {
                    w[at++] = vr[j];
                }
            }
        }
        // Fewer corners than counted would leave the last triangles made of unset entries.
        ERR_FAIL_COND_V_MSG(at != corners, Ref<TriangleMesh>(),
                            "A triangle surface holds fewer corners than its count says.");
    }
    // Only a completely filled array gets this far, so a build that failed earlier leaves no
    // half-made object in the cache.
    triangle_mesh.instance();
    triangle_mesh->create(faces);
    return triangle_mesh;
}

// Expands the indexed triangle mesh into a plain list with three points per triangle. Triangle i
// takes entries 3i to 3i + 2, so triangle 2 fills 6, 7 and 8, and a vertex shared by several
// triangles is written once for each of them. Without a triangle mesh the list is empty.
PoolVector<Vector3> Mesh::get_faces() const {
    Ref<TriangleMesh> tm = generate_triangle_mesh();
    if (tm.is_null()) {
        return PoolVector<Vector3>();
    }
    const PoolVector<TriangleMesh::Triangle> triangles = tm->get_triangles();
    const PoolVector<Vector3> vertices = tm->get_vertices();
    PoolVector<Vector3> faces;
    ERR_FAIL_COND_V(faces.resize(triangles.size() * 3) != OK, PoolVector<Vector3>());
    PoolVector<Vector3>::Write w = faces.write();
    PoolVector<TriangleMesh::Triangle>::Read tr = triangles.read();
    PoolVector<Vector3>::Read vr = vertices.read();
    for (int i = 0; i < triangles.size(); i++) {
        for (int j = 0; j < 3; j++) {
            w[i * 3 + j] = vr[tr[i].indices[j]];
        }
    }
    return faces;
}

// A mesh without faces gives a null ref, not an empty shape, so callers have to test the result
// before using it.
Ref<Shape> Mesh::create_trimesh_shape() const {
    const PoolVector<Vector3> faces = get_faces();
    if (faces.size() == 0) {
        return Ref<Shape>();
    }
    Ref<ConcavePolygonShape> shape;
    shape.instance();
    shape->set_faces(faces);
    return shape;
}

// Hook for a decomposition routine supplied from elsewhere. It starts out null, and as long as
// nothing assigns it convex_decompose reports an error and returns no shapes.
Mesh::ConvexDecompositionFunc Mesh::convex_decomposition_function = nullptr;

// Passes the cached triangle mesh to the hook and wraps each point set that comes back in a shape
// of its own. An empty vector stands for every kind of failure as well as for a decomposition that
// found no hulls, so callers can judge only by the size.
Vector<Ref<Shape>> Mesh::convex_decompose(int p_max_convex_hulls) const {
    ERR_FAIL_COND_V(!convex_decomposition_function, Vector<Ref<Shape>>());
    const Ref<TriangleMesh> tm = generate_triangle_mesh();
    ERR_FAIL_COND_V(!tm.is_valid(), Vector<Ref<Shape>>());

    const PoolVector<TriangleMesh::Triangle> triangles = tm->get_triangles();
    const PoolVector<Vector3> vertices = tm->get_vertices();
    Vector<uint32_t> indices;
    ERR_FAIL_COND_V(indices.resize(triangles.size() * 3) != OK, Vector<Ref<Shape>>());
    {
        PoolVector<TriangleMesh::Triangle>::Read tr = triangles.read();
        for (int i = 0; i < triangles.size(); i++) {
            for (int j = 0; j < 3; j++) {
                // Flattens the triangles to three indices each: corner j of triangle i lands at 3i
                // + j, so the last corner of triangle 1 is entry 5.
                indices.write[i * 3 + j] = uint32_t(tr[i].indices[j]);
            }
        }
    }
    PoolVector<Vector3>::Read vr = vertices.read();
    // The points are passed as a flat run of real_t, three to a vertex, but the two sizes count
    // vertices and triangles, not numbers or indices. The read accessor has to outlive the call,
    // since it holds the access behind the pointer.
    const Vector<PoolVector<Vector3>> decomposed =
        convex_decomposition_function((const real_t *)vr.ptr(), vertices.size(), indices.ptr(), triangles.size(),
                                      p_max_convex_hulls, nullptr);

    Vector<Ref<Shape>> ret;
    for (int i = 0; i < decomposed.size(); i++) {
        Ref<ConvexPolygonShape> shape;
        shape.instance();
        shape->set_points(decomposed[i]);
        ERR_FAIL_COND_V(ret.push_back(shape), Vector<Ref<Shape>>());
    }
    return ret;
}

// Tries up to three ways of getting one convex shape: a decomposition limited to a single hull,
// then a computed hull of all vertices, then the raw vertices themselves. Each failure of the
// first two prints an error and drops to the next way, so a caller may receive a heavier shape
// than it asked for.
Ref<Shape> Mesh::create_convex_shape(bool p_clean, bool p_simplify) const {
    if (p_simplify) {
        const Vector<Ref<Shape>> decomposed = convex_decompose(1);
        // Exactly one shape counts as success. An empty result, for example when no decomposition
        // hook is set, leads on to the steps below rather than ending the call.
        if (decomposed.size() == 1) {
            return decomposed[0];
        }
        ERR_PRINT("Convex shape simplification failed, falling back to simpler process.");
    }

    PoolVector<Vector3> vertices;
    // Unlike the triangle mesh, this gathers vertices from surfaces of every primitive type, so
    // points and lines also shape the hull. Indices are ignored because a convex hull depends on
    // positions alone.
    for (int i = 0; i < get_surface_count(); i++) {
        const Array a = surface_get_arrays(i);
        ERR_FAIL_COND_V(a.empty(), Ref<ConvexPolygonShape>());
        const PoolVector<Vector3> v = a[ARRAY_VERTEX];
        vertices.append_array(v);
    }

    Ref<ConvexPolygonShape> shape;
    shape.instance();
    // Computing the hull discards points that cannot affect the shape: from the eight corners of a
    // cube and its centre, only the corners are needed. The result replaces the gathered vertices
    // only if the computation succeeds.
    if (p_clean) {
        Geometry::MeshData md;
        Vector<Vector3> points;
        ERR_FAIL_COND_V(points.resize(vertices.size()) != OK, Ref<ConvexPolygonShape>());
        PoolVector<Vector3>::Read r = vertices.read();
        for (int i = 0; i < vertices.size(); i++) {
            points.write[i] = r[i];
        }
        // Read access ends before the array is replaced below, and the write access to the hull
        // likewise ends before that array is assigned.
        r.release();
        if (ConvexHullComputer::convex_hull(points, md) == OK) {
            PoolVector<Vector3> hull;
            ERR_FAIL_COND_V(hull.resize(md.vertices.size()) != OK, Ref<ConvexPolygonShape>());
            PoolVector<Vector3>::Write w = hull.write();
            for (int i = 0; i < md.vertices.size(); i++) {
                w[i] = md.vertices[i];
            }
            w.release();
            vertices = hull;
        } else {
            ERR_PRINT("Convex shape cleaning failed, falling back to simpler process.");
        }
    }
    shape->set_points(vertices);
    return shape;
}

namespace {

// Merges slot p_slot of p_from into p_into (both of pool type T); nil as soon as either is nil or
// empty.
template <class T>
void merge_slot(Array &p_into, const Array &p_from, int p_slot) {
    // Both sides are read out as typed arrays, joined, and stored back, with the new surface's
    // elements after the existing ones. That order is what lets the caller renumber indices with a
    // simple offset. A slot set to nil here stays out of the result, because the caller skips
    // slots that are nil on either side.
    const T into = p_into[p_slot];
    const T from = p_from[p_slot];
    if (into.size() == 0 || from.size() == 0) {
        p_into[p_slot] = Variant();
        return;
    }
    T merged = into;
    merged.append_array(from);
    p_into[p_slot] = merged;
}

} // namespace

// Merges the triangle surfaces into one set of arrays, pushes each vertex along an averaged face
// normal by p_margin, then reverses the winding and stores the result as a one-surface mesh. A
// negative margin moves the vertices the other way. Null comes back when surface 0 is not made of
// triangles or the merged data does not form whole triangles.
Ref<Mesh> Mesh::create_outline(float p_margin) const {
    Array arrays;
    int index_accum = 0;
    for (int i = 0; i < get_surface_count(); i++) {
        if (surface_get_primitive_type(i) != PRIMITIVE_TRIANGLES) {
            continue;
        }
        const Array a = surface_get_arrays(i);
        ERR_FAIL_COND_V(a.empty(), Ref<ArrayMesh>());

        // Surface 0 is taken over whole, and its vertex count becomes the offset for the indices
        // of the next merged surface.
        if (i == 0) {
            arrays = a;
            const PoolVector<Vector3> v = a[ARRAY_VERTEX];
            index_accum += v.size();
            continue;
        }
        // Only surface 0 seeds the merge; without it there is nothing to merge into.
        if (arrays.size() != ARRAY_MAX) {
            continue;
        }
        int vcount = 0;
        for (int j = 0; j < arrays.size(); j++) {
            if (arrays[j].get_type() == Variant::NIL || a[j].get_type() == Variant::NIL) {
                arrays[j] = Variant(); // an attribute one side lacks is dropped for both
                continue;
            }
            switch (j) {
                case ARRAY_VERTEX:
                case ARRAY_NORMAL: {
                    if (j == ARRAY_VERTEX) {
                        // The vertex slot comes before the index slot in this loop, so this
                        // surface's vertex count is known by the time the index case adds it to
                        // the offset.
                        vcount = PoolVector<Vector3>(a[j]).size();
                    }
                    merge_slot<PoolVector<Vector3>>(arrays, a, j);
                } break;
                case ARRAY_TEX_UV:
                case ARRAY_TEX_UV2:
                    merge_slot<PoolVector<Vector2>>(arrays, a, j);
                    break;
                case ARRAY_TANGENT:
                case ARRAY_BONES:
                case ARRAY_WEIGHTS:
                    merge_slot<PoolVector<real_t>>(arrays, a, j);
                    break;
                case ARRAY_COLOR:
                    merge_slot<PoolVector<Color>>(arrays, a, j);
                    break;
                case ARRAY_INDEX: {
                    PoolVector<int> src = a[j];
                    // With an empty index list on either side the slot is dropped, before any
                    // shifting is done.
                    if (src.size() == 0 || PoolVector<int>(arrays[j]).size() == 0) {
                        arrays[j] = Variant();
                        break;
                    }
                    {
                        // Indices count from the start of their own surface, so they are moved
                        // past the vertices already merged. If surface 0 holds 4 vertices, index 2
                        // of the next surface becomes 6.
                        PoolVector<int>::Write w = src.write();
                        for (int k = 0; k < src.size(); k++) {
                            w[k] += index_accum;
                        }
                    }
                    // Arrays share their contents when assigned, so the shifted indices go into a
                    // duplicate and the surface's own array keeps its original values.
                    Array shifted = a.duplicate();
                    shifted[j] = src;
                    merge_slot<PoolVector<int>>(arrays, shifted, j);
                    // The offset grows only after this surface's indices have used it. Indexed
                    // surfaces of 4, 3 and 5 vertices are therefore shifted by 0, 4 and 7.
                    index_accum += vcount;
                } break;
                default:
                    break;
            }
        }
    }

    // The array is still empty if surface 0 was skipped or the mesh has no surfaces at all.
    ERR_FAIL_COND_V(arrays.size() != ARRAY_MAX, Ref<ArrayMesh>());

    PoolVector<int> indices = arrays[ARRAY_INDEX];
    PoolVector<Vector3> vertices = arrays[ARRAY_VERTEX];
    const int vc = vertices.size();
    ERR_FAIL_COND_V(!vc, Ref<ArrayMesh>());
    const bool has_indices = indices.size() > 0;
    int i_count = vc;
    if (has_indices) {
        ERR_FAIL_COND_V(indices.size() % 3 != 0, Ref<ArrayMesh>());
        i_count = indices.size();
        PoolVector<int>::Read ir = indices.read();
        // The normal pass below uses these values directly as positions in the vertex array, so
        // each one is checked here first.
        for (int k = 0; k < i_count; k++) {
            ERR_FAIL_INDEX_V(ir[k], vc, Ref<ArrayMesh>());
        }
    } else {
        // Without indices the vertices must be whole triangles.
        ERR_FAIL_COND_V(vc % 3 != 0, Ref<ArrayMesh>());
    }

    // Accumulated normals by exact position, so every copy of a corner moves alike.
    Map<Vector3, Vector3> normal_accum;
    {
        PoolVector<Vector3>::Read r = vertices.read();
        PoolVector<int>::Read ir = indices.read();
        for (int k = 0; k < i_count; k += 3) {
            Vector3 t[3];
            for (int c = 0; c < 3; c++) {
                t[c] = has_indices ? r[ir[k + c]] : r[k + c];
            }
            // With this order of the cross product, a triangle that runs clockwise as seen by the
            // viewer has its normal pointing at the viewer. For (0,0,0), (1,0,0), (0,1,0), which
            // is counter-clockwise seen from +z, the result is (0,0,-1). Swapping the operands
            // would turn the outline inwards for a positive margin.
            const Vector3 n = (t[0] - t[2]).cross(t[0] - t[1]).normalized();
            for (int c = 0; c < 3; c++) {
                Map<Vector3, Vector3>::Element *E = normal_accum.find(t[c]);
                if (!E) {
                    ERR_FAIL_COND_V(!normal_accum.insert(t[c], n), Ref<ArrayMesh>());
                    continue;
                }
                // A face adds to the corner's normal only as far as it points in a new direction.
                // A second coplanar triangle has d = 1 and adds nothing, so splitting a flat side
                // into more triangles does not pull the corner towards it. At a cube corner each
                // new side has d = 0 and is added in full, which gives (1,1,1) before normalizing.
                const float d = n.dot(E->value());
                if (d < 1.0f) {
                    E->value() += n * (1.0f - d);
                }
            }
        }
    }
    // The sums have varying lengths, and the margin is a distance only if each direction has
    // length one. Normalizing has to wait until all triangles are in, since the weighting above
    // works on the running sum.
    for (Map<Vector3, Vector3>::Element *E = normal_accum.front(); E; E = E->next()) {
        E->value().normalize();
    }

    {
        PoolVector<Vector3>::Write w = vertices.write();
        for (int k = 0; k < vc; k++) {
            // The lookup uses the vertex's position before it is moved, which is the key it was
            // stored under. A vertex that no triangle uses has no entry; it is reported and stays
            // where it is.
            const Map<Vector3, Vector3>::Element *E = normal_accum.find(w[k]);
            ERR_CONTINUE(!E);
            w[k] += E->value() * p_margin;
        }
    }
    arrays[ARRAY_VERTEX] = vertices;

    // Exchanging two corners of each triangle, so that (0,1,2) becomes (0,2,1), turns its front
    // face to the other side while the vertices stay in place.
    if (has_indices) {
        PoolVector<int>::Write w = indices.write();
        for (int k = 0; k < i_count; k += 3) {
            SWAP(w[k + 1], w[k + 2]);
        }
    } else {
        // Unindexed triangles get an index list that is already reversed: the triangle starting at
        // vertex 3 becomes 3, 5, 4. This avoids reordering every attribute array to change the
        // winding.
        ERR_FAIL_COND_V(indices.resize(vc) != OK, Ref<ArrayMesh>());
        PoolVector<int>::Write w = indices.write();
        for (int k = 0; k < vc; k += 3) {
            w[k] = k;
            w[k + 1] = k + 2;
            w[k + 2] = k + 1;
        }
    }
    arrays[ARRAY_INDEX] = indices;

    Ref<ArrayMesh> newmesh;
    newmesh.instance();
    newmesh->add_surface_from_arrays(PRIMITIVE_TRIANGLES, arrays);
    return newmesh;
}

// Drops only this object's references. A triangle mesh that a caller still holds stays alive, but
// no longer follows this mesh.
void Mesh::clear_cache() const {
    triangle_mesh.unref();
    debug_lines.clear();
}

// Empties the server's mesh while keeping its RID, so whatever refers to that RID remains attached
// to the same mesh. ArrayMesh's own records are not touched, so its callers clear those
// themselves.
void Mesh::clear_server_mesh(RID p_mesh) {
    VisualServer *vs = VisualServer::get_singleton();
    vs->mesh_clear(p_mesh);
    // Any surfaces still reported after the clear are removed from the last to the first, because
    // removing a lower one would shift the indices of those above it.
    for (int count = vs->mesh_get_surface_count(p_mesh); count > 0; count--) {
        vs->mesh_remove_surface(p_mesh, count - 1);
    }
}

void Mesh::_bind_methods() {
    ClassDB::bind_method("set_lightmap_size_hint", &Mesh::set_lightmap_size_hint);
    ClassDB::bind_method("get_lightmap_size_hint", &Mesh::get_lightmap_size_hint);
    ClassDB::bind_method("get_aabb", &Mesh::get_aabb);
    ClassDB::bind_method("get_surface_count", &Mesh::get_surface_count);
    ClassDB::bind_method("surface_get_arrays", &Mesh::surface_get_arrays);
    ClassDB::bind_method("surface_get_blend_shape_arrays", &Mesh::surface_get_blend_shape_arrays);
    ClassDB::bind_method("surface_set_material", &Mesh::surface_set_material);
    ClassDB::bind_method("surface_get_material", &Mesh::surface_get_material);
    ClassDB::bind_method("create_trimesh_shape", &Mesh::create_trimesh_shape);
    // The property refers to its setter and getter by name, so both are bound before it is added.
    ClassDB::add_property("Mesh", PropertyInfo(Variant::VECTOR2, "lightmap_size_hint"), "set_lightmap_size_hint",
                          "get_lightmap_size_hint");

    const StringName mesh = "Mesh";
    struct Constant {
        const char *name;
        int64_t value;
    };
    // A table keeps each script-visible name next to its value, and the loop below registers all
    // the entries in the same way. A new constant needs only a new row.
    static const Constant constants[] = {
        {"PRIMITIVE_POINTS", PRIMITIVE_POINTS},
        {"PRIMITIVE_LINES", PRIMITIVE_LINES},
        {"PRIMITIVE_LINE_STRIP", PRIMITIVE_LINE_STRIP},
        {"PRIMITIVE_LINE_LOOP", PRIMITIVE_LINE_LOOP},
        {"PRIMITIVE_TRIANGLES", PRIMITIVE_TRIANGLES},
        {"PRIMITIVE_TRIANGLE_STRIP", PRIMITIVE_TRIANGLE_STRIP},
        {"PRIMITIVE_TRIANGLE_FAN", PRIMITIVE_TRIANGLE_FAN},
        {"BLEND_SHAPE_MODE_NORMALIZED", BLEND_SHAPE_MODE_NORMALIZED},
        {"BLEND_SHAPE_MODE_RELATIVE", BLEND_SHAPE_MODE_RELATIVE},
        {"ARRAY_FORMAT_VERTEX", ARRAY_FORMAT_VERTEX},
        {"ARRAY_FORMAT_NORMAL", ARRAY_FORMAT_NORMAL},
        {"ARRAY_FORMAT_TANGENT", ARRAY_FORMAT_TANGENT},
        {"ARRAY_FORMAT_COLOR", ARRAY_FORMAT_COLOR},
        {"ARRAY_FORMAT_TEX_UV", ARRAY_FORMAT_TEX_UV},
        {"ARRAY_FORMAT_TEX_UV2", ARRAY_FORMAT_TEX_UV2},
        {"ARRAY_FORMAT_BONES", ARRAY_FORMAT_BONES},
        {"ARRAY_FORMAT_WEIGHTS", ARRAY_FORMAT_WEIGHTS},
        {"ARRAY_FORMAT_INDEX", ARRAY_FORMAT_INDEX},
        {"ARRAY_COMPRESS_BASE", ARRAY_COMPRESS_BASE},
        {"ARRAY_COMPRESS_VERTEX", ARRAY_COMPRESS_VERTEX},
        {"ARRAY_COMPRESS_NORMAL", ARRAY_COMPRESS_NORMAL},
        {"ARRAY_COMPRESS_TANGENT", ARRAY_COMPRESS_TANGENT},
        {"ARRAY_COMPRESS_COLOR", ARRAY_COMPRESS_COLOR},
        {"ARRAY_COMPRESS_TEX_UV", ARRAY_COMPRESS_TEX_UV},
        {"ARRAY_COMPRESS_TEX_UV2", ARRAY_COMPRESS_TEX_UV2},
        {"ARRAY_COMPRESS_BONES", ARRAY_COMPRESS_BONES},
        {"ARRAY_COMPRESS_WEIGHTS", ARRAY_COMPRESS_WEIGHTS},
        {"ARRAY_COMPRESS_INDEX", ARRAY_COMPRESS_INDEX},
        {"ARRAY_FLAG_USE_2D_VERTICES", ARRAY_FLAG_USE_2D_VERTICES},
        {"ARRAY_FLAG_USE_16_BIT_BONES", ARRAY_FLAG_USE_16_BIT_BONES},
        {"ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION", ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION},
        {"ARRAY_COMPRESS_DEFAULT", ARRAY_COMPRESS_DEFAULT},
        {"ARRAY_VERTEX", ARRAY_VERTEX},
        {"ARRAY_NORMAL", ARRAY_NORMAL},
        {"ARRAY_TANGENT", ARRAY_TANGENT},
        {"ARRAY_COLOR", ARRAY_COLOR},
        {"ARRAY_TEX_UV", ARRAY_TEX_UV},
        {"ARRAY_TEX_UV2", ARRAY_TEX_UV2},
        {"ARRAY_BONES", ARRAY_BONES},
        {"ARRAY_WEIGHTS", ARRAY_WEIGHTS},
        {"ARRAY_INDEX", ARRAY_INDEX},
        {"ARRAY_MAX", ARRAY_MAX},
    };
    for (const Constant &c : constants) {
        ClassDB::bind_integer_constant(mesh, StringName(), c.name, c.value);
    }
}

// -- ArrayMesh --------------------------------------------------------------------------------------

ArrayMesh::ArrayMesh() {
    // The server mesh is created with the object and freed in the destructor, so the RID stays the
    // same for the object's whole life, even when every surface is replaced.
    mesh = VisualServer::get_singleton()->mesh_create();
}

ArrayMesh::~ArrayMesh() {
    VisualServer::get_singleton()->free(mesh);
}

namespace {

// The first point places the box and the others stretch it. Starting from the default box instead
// would pull the origin in: points between x = 5 and x = 6 would give a box from 0 to 6. No points
// give a default box.
AABB bounds_of(const Vector<Vector3> &p_points) {
    AABB box;
    for (int i = 0; i < p_points.size(); i++) {
        if (i == 0) {
            box.position = p_points[i];
        } else {
            box.expand_to(p_points[i]);
        }
    }
    return box;
}

// The vertex array as points: 2D vertices get z = 0, anything else becomes the origin.
Vector<Vector3> vertices_of(const Variant &p_vertices) {
    // Pools of Vector3 are copied directly. Other array types go through a generic Array and are
    // sorted out element by element, which also covers pools of Vector2. A value that is no array
    // gives an empty list.
    Vector<Vector3> points;
    if (p_vertices.get_type() == Variant::POOL_VECTOR3_ARRAY) {
        const PoolVector<Vector3> pool = p_vertices;
        PoolVector<Vector3>::Read r = pool.read();
        ERR_FAIL_COND_V(points.resize(pool.size()) != OK, Vector<Vector3>());
        for (int i = 0; i < pool.size(); i++) {
            points.write[i] = r[i];
        }
        return points;
    }
    // Relies on the array types forming one unbroken range in the Variant type enum, from ARRAY to
    // POOL_COLOR_ARRAY.
    if (p_vertices.get_type() < Variant::ARRAY || p_vertices.get_type() > Variant::POOL_COLOR_ARRAY) {
        return points;
    }
    const Array array = p_vertices;
    ERR_FAIL_COND_V(points.resize(array.size()) != OK, Vector<Vector3>());
    for (int i = 0; i < array.size(); i++) {
        const Variant &v = array[i];
        if (v.get_type() == Variant::VECTOR3) {
            points.write[i] = v;
        } else if (v.get_type() == Variant::VECTOR2) {
            const Vector2 v2 = v;
            points.write[i] = Vector3(v2.x, v2.y, 0);
        }
    }
    return points;
}

} // namespace

// Rebuilds the overall box from the surface records. The first surface's box is copied rather than
// merged, since merging into the default box would always include the origin. Starting afresh each
// time lets the box shrink when a surface is removed, and no surfaces leave a default box.
void ArrayMesh::_recompute_aabb() {
    aabb = AABB();
    for (int i = 0; i < surfaces.size(); i++) {
        if (i == 0) {
            aabb = surfaces[i].aabb;
        } else {
            aabb.merge_with(surfaces[i].aabb);
        }
    }
}

// Hands the arrays to the server first and adds a local record only once the server has visibly
// taken them. p_arrays needs one slot for each array type, with nil in those not used. Nothing is
// returned, so callers such as _set compare the surface count before and after to learn whether it
// worked.
void ArrayMesh::add_surface_from_arrays(PrimitiveType p_primitive, const Array &p_arrays, const Array &p_blend_shapes,
                                        uint32_t p_flags) {
    ERR_FAIL_COND(p_arrays.size() != ARRAY_MAX);
    VisualServer *vs = VisualServer::get_singleton();
    // The count taken before the call is the only evidence used to tell an accepted surface from a
    // refused one: it has to be exactly one higher afterwards.
    const int count_before = vs->mesh_get_surface_count(mesh);
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PrimitiveType(p_primitive), p_arrays, p_blend_shapes,
                                     p_flags);

    const Vector<Vector3> vertices = vertices_of(p_arrays[ARRAY_VERTEX]);
    const int len = vertices.size();
    ERR_FAIL_COND(len == 0);
    // A surface the server refused gets no record here either, so the indices stay in step.
    ERR_FAIL_COND_MSG(vs->mesh_get_surface_count(mesh) != count_before + 1,
                      "The visual server refused the surface; the mesh is left as it was.");

    Surface surface;
    surface.aabb = bounds_of(vertices);
    // Taken from the type of the vertex array, because the record's box is three-dimensional
    // either way. The property list uses the flag to choose which material types to offer.
    surface.is_2d = p_arrays[ARRAY_VERTEX].get_type() == Variant::POOL_VECTOR2_ARRAY;
    ERR_FAIL_COND(surfaces.push_back(surface) != OK);
    _recompute_aabb();
    clear_cache();
    emit_changed();
}

// The server surface and the local record go at the same index, which moves later surfaces down by
// one in both lists. An index held for a later surface is therefore out of date afterwards.
void ArrayMesh::surface_remove(int p_idx) {
    ERR_FAIL_INDEX(p_idx, surfaces.size());
    VisualServer::get_singleton()->mesh_remove_surface(mesh, p_idx);
    surfaces.remove(p_idx);
    clear_cache();
    _recompute_aabb();
    emit_changed();
}

// Takes out the surfaces but leaves the blend shape names, so new surfaces can be added with the
// same set of shapes.
void ArrayMesh::clear_surfaces() {
    if (!mesh.is_valid()) {
        return;
    }
    clear_server_mesh(mesh);
    surfaces.clear();
    aabb = AABB();
    // What was derived from the old surfaces goes with them: faces and shapes made afterwards see
    // the new geometry.
    clear_cache();
}

void ArrayMesh::surface_update_region(int p_surface, int p_offset, const PoolVector<uint8_t> &p_data) {
    ERR_FAIL_INDEX(p_surface, surfaces.size());
    VisualServer::get_singleton()->mesh_surface_update_region(mesh, p_surface, p_offset, p_data);
    emit_changed();
}

// Names are stored as given with no check for duplicates; surface_find_by_name returns the first
// match.
void ArrayMesh::surface_set_name(int p_idx, const String &p_name) {
    ERR_FAIL_INDEX(p_idx, surfaces.size());
    surfaces.write[p_idx].name = p_name;
    emit_changed();
}

String ArrayMesh::surface_get_name(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, surfaces.size(), String());
    return surfaces[p_idx].name;
}

int ArrayMesh::surface_find_by_name(const String &p_name) const {
    for (int i = 0; i < surfaces.size(); i++) {
        if (surfaces[i].name == p_name) {
            return i;
        }
    }
    return -1;
}

// The -1 for a bad index can be told apart from a real length of 0, and generate_triangle_mesh
// depends on that to stop.
int ArrayMesh::surface_get_array_len(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, surfaces.size(), -1);
    return VisualServer::get_singleton()->mesh_surface_get_array_len(mesh, p_idx);
}

// Gives the number of indices, not of vertices, and uses the same -1 for a bad index.
int ArrayMesh::surface_get_array_index_len(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, surfaces.size(), -1);
    return VisualServer::get_singleton()->mesh_surface_get_array_index_len(mesh, p_idx);
}

Array ArrayMesh::surface_get_arrays(int p_surface) const {
    ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
    return VisualServer::get_singleton()->mesh_surface_get_arrays(mesh, p_surface);
}

Array ArrayMesh::surface_get_blend_shape_arrays(int p_surface) const {
    ERR_FAIL_INDEX_V(p_surface, surfaces.size(), Array());
    return VisualServer::get_singleton()->mesh_surface_get_blend_shape_arrays(mesh, p_surface);
}

// A bad index gives 0, which reads as a format with no arrays and no flags.
uint32_t ArrayMesh::surface_get_format(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, surfaces.size(), 0);
    return VisualServer::get_singleton()->mesh_surface_get_format(mesh, p_idx);
}

// A bad index is answered with a type other than triangles, so code that walks only triangle
// surfaces passes over it.
Mesh::PrimitiveType ArrayMesh::surface_get_primitive_type(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, surfaces.size(), PRIMITIVE_LINES);
    return PrimitiveType(VisualServer::get_singleton()->mesh_surface_get_primitive_type(mesh, p_idx));
}

// Setting the material that is already there does nothing, which spares listeners a needless
// change signal. The record keeps the reference while the server is given just the RID, so the
// record is what surface_get_material and saving read from.
void ArrayMesh::surface_set_material(int p_idx, const Ref<Material> &p_material) {
    ERR_FAIL_INDEX(p_idx, surfaces.size());
    if (surfaces[p_idx].material == p_material) {
        return;
    }
    surfaces.write[p_idx].material = p_material;
    // A null material is passed on as an empty RID, which clears the server's material for this
    // surface.
    VisualServer::get_singleton()->mesh_surface_set_material(mesh, p_idx,
                                                             p_material.is_null() ? RID() : p_material->get_rid());
    emit_changed();
}

Ref<Material> ArrayMesh::surface_get_material(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, surfaces.size(), Ref<Material>());
    return surfaces[p_idx].material;
}

// Returns the name itself if it is free, otherwise the name with the lowest free number from 2
// upwards. With "Smile" and "Smile 2" present, another "Smile" becomes "Smile 3". p_except names
// an entry to leave out of the comparison; -1 matches no index, so every entry counts.
StringName ArrayMesh::_unique_blend_shape_name(const StringName &p_name, int p_except) const {
    auto taken = [&](const StringName &p_candidate) {
        for (int i = 0; i < blend_shapes.size(); i++) {
            if (i != p_except && blend_shapes[i] == p_candidate) {
                return true;
            }
        }
        return false;
    };
    if (!taken(p_name)) {
        return p_name;
    }
    // The loop has no upper bound but does end: the list is finite, so some number is always free.
    for (int64_t n = 2;; n++) {
        const StringName candidate = String(p_name) + " " + itos(n);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

// Each surface carries data for every blend shape, so the number of shapes is fixed once a surface
// exists. The server is told the new count at once, before any surface can arrive.
void ArrayMesh::add_blend_shape(const StringName &p_name) {
    ERR_FAIL_COND_MSG(surfaces.size(), "Can't add a shape key count if surfaces are already created.");
    ERR_FAIL_COND(blend_shapes.push_back(_unique_blend_shape_name(p_name, -1)) != OK);
    VisualServer::get_singleton()->mesh_set_blend_shape_count(mesh, blend_shapes.size());
}

StringName ArrayMesh::get_blend_shape_name(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, blend_shapes.size(), StringName());
    return blend_shapes[p_index];
}

// Keeps the wanted name if nobody has it or if this entry is its first holder; otherwise a
// numbered one is chosen. With shapes "A" and "B", renaming entry 1 to "A" gives "A 2", while
// renaming entry 0 to "A" leaves it as it is.
void ArrayMesh::set_blend_shape_name(int p_index, const StringName &p_name) {
    ERR_FAIL_INDEX(p_index, blend_shapes.size());
    // The entry being renamed counts too, unless it is the first holder of the name.
    int first_holder = -1;
    for (int i = 0; i < blend_shapes.size() && first_holder < 0; i++) {
        if (blend_shapes[i] == p_name) {
            first_holder = i;
        }
    }
    StringName name = p_name;
    if (first_holder >= 0 && first_holder != p_index) {
        name = _unique_blend_shape_name(p_name, -1);
    }
    blend_shapes.write[p_index] = name;
}

// Refused while surfaces exist, so callers that reset the whole mesh have to empty the surface
// list first.
void ArrayMesh::clear_blend_shapes() {
    ERR_FAIL_COND_MSG(surfaces.size(), "Can't set shape key count if surfaces are already created.");
    blend_shapes.clear();
}

void ArrayMesh::set_blend_shape_mode(BlendShapeMode p_mode) {
    // Using the last mode plus one as the size turns the index check into a range check on the
    // enum, which matters because _set casts a stored integer to it unchecked.
    ERR_FAIL_INDEX(p_mode, BLEND_SHAPE_MODE_RELATIVE + 1);
    blend_shape_mode = p_mode;
    VisualServer::get_singleton()->mesh_set_blend_shape_mode(mesh, VisualServer::BlendShapeMode(p_mode));
}

// The custom box is kept apart from the box computed from the surfaces, so adding or removing
// surfaces does not alter it.
void ArrayMesh::set_custom_aabb(const AABB &p_custom) {
    custom_aabb = p_custom;
    VisualServer::get_singleton()->mesh_set_custom_aabb(mesh, custom_aabb);
    emit_changed();
}

// Rebuilds every surface with generated tangents. All surfaces are first read into tools, then
// committed to a throwaway mesh as a test, and only then are the old ones removed and the tools
// committed again to this mesh. A failure in the first two stages returns before anything here has
// changed.
void ArrayMesh::regen_normalmaps() {
    if (surfaces.empty()) {
        return;
    }
    const Ref<ArrayMesh> self(this);
    Vector<Ref<SurfaceTool>> tools;
    for (int i = 0; i < surfaces.size(); i++) {
        Ref<SurfaceTool> st;
        st.instance();
        st->create_from(self, i);
        st->generate_tangents();
        ERR_FAIL_COND(tools.push_back(st));
    }
    // Every new surface must commit before the old ones go: a trial mesh takes them first.
    Ref<ArrayMesh> trial;
    trial.instance();
    for (int i = 0; i < tools.size(); i++) {
        tools.write[i]->commit(trial);
        // A commit is judged by its effect: after tool i the trial mesh must hold i + 1 surfaces.
        ERR_FAIL_COND_MSG(trial->get_surface_count() != i + 1,
                          vformat("Surface %d could not be rebuilt with tangents; the mesh is left as it was.", i));
    }
    // Taking surface 0 repeatedly works because the remaining ones move down after each removal.
    while (get_surface_count()) {
        surface_remove(0);
    }
    for (int i = 0; i < tools.size(); i++) {
        tools.write[i]->commit(self);
    }
}

namespace {

Error lightmap_unwrap_cached(const Transform &p_base_transform, float p_texel_size) {
    (void)p_base_transform;
    (void)p_texel_size;
    const void *array_mesh_lightmap_unwrap_callback = nullptr; // no unwrapper in this build
    ERR_FAIL_COND_V(!array_mesh_lightmap_unwrap_callback, ERR_UNCONFIGURED);
    return OK;
}

} // namespace

Error ArrayMesh::lightmap_unwrap(const Transform &p_base_transform, float p_texel_size) {
    return lightmap_unwrap_cached(p_base_transform, p_texel_size);
}

// The records are emptied before the blend shapes, because clear_blend_shapes refuses to act while
// any surface is listed. The base class reloads last, when the mesh is empty again and stored
// surfaces can be accepted from index 0.
void ArrayMesh::reload_from_path() {
    clear_server_mesh(mesh);
    surfaces.clear();
    clear_blend_shapes();
    clear_cache();
    Resource::reload_from_path();
}

// -- ArrayMesh: stored form -------------------------------------------------------------------------

namespace {

// The byte counts the server's packing gives a surface of this format and these counts, or false
// when the format cannot describe one (no vertices, indices announced without any).
bool packed_sizes(uint32_t p_format, int p_vertex_count, int p_index_count, int64_t &r_array_bytes,
                  int64_t &r_index_bytes) {
    // These tests run before the server is asked for a layout, so its calculation only ever gets a
    // vertex format and a positive vertex count.
    if (!(p_format & Mesh::ARRAY_FORMAT_VERTEX) || p_vertex_count <= 0 || p_index_count < 0) {
        return false;
    }
    const bool indexed = p_format & Mesh::ARRAY_FORMAT_INDEX;
    // The index flag and the index count have to agree: a flag without indices is as wrong as
    // indices without the flag.
    if (indexed != (p_index_count > 0)) {
        return false;
    }
    uint32_t offsets[Mesh::ARRAY_MAX];
    uint32_t strides[Mesh::ARRAY_MAX];
    VisualServer::get_singleton()->mesh_surface_make_offsets_from_format(p_format, p_vertex_count, p_index_count,
                                                                         offsets, strides);
    // Interleaved, every slot shares the vertex stride; in split streams the positions come first
    // in a block of their own and the other slots share a second stride after it.
    int64_t per_vertex = strides[Mesh::ARRAY_VERTEX];
    for (int i = Mesh::ARRAY_VERTEX + 1; i < Mesh::ARRAY_INDEX; i++) {
        if ((p_format & (1u << i)) && strides[i] != strides[Mesh::ARRAY_VERTEX]) {
            per_vertex += strides[i];
            break;
        }
    }
    // The factor is 64-bit, so the product cannot wrap at int range: 100 million vertices of 32
    // bytes need 3.2 billion bytes, which no int holds.
    r_array_bytes = per_vertex * p_vertex_count;
    // The index slot's offset entry is used as the size of one index in bytes. If it is 2, then 36
    // indices need 72 bytes.
    r_index_bytes = indexed ? int64_t(p_index_count) * offsets[Mesh::ARRAY_INDEX] : 0;
    return per_vertex > 0;
}

// An editor-facing entry "surface_<n>/<what>": surface n - 1 and what is asked of it; false
// without a "/".
bool editor_entry(const String &p_name, int &r_index, String &r_what) {
    // Expects the caller to have checked for the "surface_" prefix, whose eight characters are
    // skipped below without a look.
    const int sl = p_name.find("/");
    if (sl == -1) {
        return false;
    }
    // Editor names count from 1 and surfaces from 0. For "surface_3/name" the slash is at 9, so
    // one character is taken from position 8, giving 3 and then index 2. "surface_0/name" gives
    // -1, which the surface accessors reject through their index check.
    r_index = p_name.substr(8, sl - 8).to_int() - 1;
    r_what = p_name.get_slicec('/', 1);
    return true;
}

} // namespace

// Restores a surface from packed buffers in the form _get writes. All entries are read and
// compared with each other before the server is called, so a rejected dictionary leaves the mesh
// unchanged. False tells _set to stop before it applies a material or name to a surface that was
// not added.
bool ArrayMesh::_add_stored_surface(const Dictionary &d) {
    const PoolVector<uint8_t> array_data = d.get("array_data", Variant());
    const PoolVector<uint8_t> array_index_data = d.has("array_index_data") ? PoolVector<uint8_t>(d.get("array_index_data", Variant()))
                                                                           : PoolVector<uint8_t>();
    ERR_FAIL_COND_V(!d.has("format"), false);
    const uint32_t format = d.get("format", Variant());
    const uint32_t primitive = d.get("primitive", Variant());
    ERR_FAIL_COND_V(!d.has("vertex_count"), false);
    const int64_t vertex_count = d.get("vertex_count", Variant());
    // Index data and its count may be absent, which stands for an unindexed surface; both then
    // come out as zero in the size checks.
    const int64_t index_count = d.has("index_count") ? int64_t(d.get("index_count", Variant())) : 0;
    Vector<PoolVector<uint8_t>> blend_shape_data;
    if (d.has("blend_shape_data")) {
        const Array blend_shapes_stored = d.get("blend_shape_data", Variant());
        for (int i = 0; i < blend_shapes_stored.size(); i++) {
            ERR_FAIL_COND_V(blend_shape_data.push_back(blend_shapes_stored[i]) != OK, false);
        }
    }
    ERR_FAIL_COND_V(!d.has("aabb"), false);
    const AABB surface_aabb = d.get("aabb", Variant());
    Vector<AABB> bone_aabb;
    if (d.has("skeleton_aabb")) {
        const Array bones = d.get("skeleton_aabb", Variant());
        ERR_FAIL_COND_V(bone_aabb.resize(bones.size()) != OK, false);
        for (int i = 0; i < bones.size(); i++) {
            bone_aabb.write[i] = bones[i];
        }
    }

    // The buffers come from a file: they must be what their format and counts say before the server
    // takes them as they are.
    ERR_FAIL_COND_V_MSG(primitive >= uint32_t(PRIMITIVE_MAX), false,
                        vformat("Stored surface has an unknown primitive type (%d).", primitive));
    ERR_FAIL_COND_V_MSG(vertex_count > 0x7fffffff || index_count > 0x7fffffff, false,
                        "Stored surface counts are out of range.");
    int64_t array_bytes = 0;
    int64_t index_bytes = 0;
    ERR_FAIL_COND_V_MSG(!packed_sizes(format, int(vertex_count), int(index_count), array_bytes, index_bytes), false,
                        vformat("Stored surface of format %d cannot hold %d vertices and %d indices.", format,
                                vertex_count, index_count));
    // The size has to match exactly. A shorter buffer would be read past its end, and a longer one
    // would show that the format or count does not belong to this data.
    ERR_FAIL_COND_V_MSG(array_data.size() != array_bytes, false,
                        vformat("Stored surface vertex data is %d bytes; its format and count need %d.",
                                array_data.size(), array_bytes));
    ERR_FAIL_COND_V_MSG(array_index_data.size() != index_bytes, false,
                        vformat("Stored surface index data is %d bytes; its format and count need %d.",
                                array_index_data.size(), index_bytes));
    // Each blend shape is a full copy of the vertex data in the same layout, so it has to be
    // exactly as large as the base buffer.
    for (int i = 0; i < blend_shape_data.size(); i++) {
        ERR_FAIL_COND_V_MSG(blend_shape_data[i].size() != array_bytes, false,
                            vformat("Stored blend shape %d is %d bytes; the surface's format needs %d.", i,
                                    blend_shape_data[i].size(), array_bytes));
    }

    VisualServer *vs = VisualServer::get_singleton();
    const int count_before = vs->mesh_get_surface_count(mesh);
    vs->mesh_add_surface(mesh, format, VisualServer::PrimitiveType(primitive), array_data, int(vertex_count),
                         array_index_data, int(index_count), surface_aabb, blend_shape_data, bone_aabb);
    ERR_FAIL_COND_V_MSG(vs->mesh_get_surface_count(mesh) != count_before + 1, false,
                        "The visual server refused the stored surface.");

    Surface surface;
    surface.aabb = surface_aabb;
    // The packed bytes have no array type to look at, so here the format flag tells whether the
    // surface is 2D.
    surface.is_2d = format & ARRAY_FLAG_USE_2D_VERTICES;
    ERR_FAIL_COND_V(surfaces.push_back(surface) != OK, false);
    _recompute_aabb();
    return true;
}

// Accepts three families of names: the blend shape settings, the editor's "surface_<n>/..."
// entries that change an existing surface, and "surfaces/<i>" entries that each append a whole
// one. The two surface prefixes differ in their eighth character, so neither test catches the
// other's names.
bool ArrayMesh::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    if (name == "blend_shape/names") {
        const PoolVector<String> names = p_value;
        // Names go through add_blend_shape one at a time, so duplicates are renumbered and the
        // server's count is updated with each. They are added to whatever shapes already exist.
        for (int i = 0; i < names.size(); i++) {
            add_blend_shape(names[i]);
        }
        return true;
    }
    if (name == "blend_shape/mode") {
        set_blend_shape_mode(BlendShapeMode(int(p_value)));
        return true;
    }
    if (name.begins_with("surface_")) {
        int idx = 0;
        String what;
        if (!editor_entry(name, idx, what)) {
            return false;
        }
        if (what == "material") {
            surface_set_material(idx, Ref<Material>(p_value));
        } else if (what == "name") {
            surface_set_name(idx, p_value);
        }
        return true;
    }
    if (!name.begins_with("surfaces")) {
        return false;
    }

    const int idx = name.get_slicec('/', 1).to_int();
    // With two surfaces present only "surfaces/2" is accepted. This also means an existing surface
    // cannot be overwritten by this route.
    if (idx != surfaces.size()) {
        return false; // surfaces are only appended, in order
    }
    const Dictionary d = p_value;
    ERR_FAIL_COND_V(!d.has("primitive"), false);
    // Two stored forms are understood: plain arrays, which the server packs anew with default
    // compression, and packed buffers taken as they are. _get writes the packed form only.
    if (d.has("arrays")) {
        ERR_FAIL_COND_V(!d.has("morph_arrays"), false);
        const int count_before = surfaces.size();
        add_surface_from_arrays(PrimitiveType(int(d.get("primitive", Variant()))), d.get("arrays", Variant()), d.get("morph_arrays", Variant()),
                                ARRAY_COMPRESS_DEFAULT);
        // add_surface_from_arrays returns nothing, so the record count shows whether there is now
        // a surface for the material and name below to go to.
        if (surfaces.size() != count_before + 1) {
            return false;
        }
    } else if (d.has("array_data")) {
        if (!_add_stored_surface(d)) {
            return false;
        }
    } else {
        ERR_FAIL_V(false);
    }
    // The new surface sits at idx, since idx was equal to the surface count before it was added.
    if (d.has("material")) {
        surface_set_material(idx, Ref<Material>(d.get("material", Variant())));
    }
    if (d.has("name")) {
        surface_set_name(idx, d.get("name", Variant()));
    }
    return true;
}

// Mirrors _set, so that a value read here can be given back to it under the same name. While
// _hides_surface_properties is true nothing is offered at all, in step with _get_property_list.
bool ArrayMesh::_get(const StringName &p_name, Variant &r_ret) const {
    if (_hides_surface_properties()) {
        return false;
    }
    const String name = p_name;
    if (name == "blend_shape/names") {
        PoolVector<String> names;
        for (int i = 0; i < blend_shapes.size(); i++) {
            names.push_back(blend_shapes[i]);
        }
        r_ret = names;
        return true;
    }
    if (name == "blend_shape/mode") {
        r_ret = int(get_blend_shape_mode());
        return true;
    }
    if (name.begins_with("surface_")) {
        int idx = 0;
        String what;
        if (!editor_entry(name, idx, what)) {
            return false;
        }
        if (what == "material") {
            r_ret = Variant(surface_get_material(idx).ptr());
        } else if (what == "name") {
            r_ret = surface_get_name(idx);
        }
        return true;
    }
    if (!name.begins_with("surfaces")) {
        return false;
    }

    const int idx = name.get_slicec('/', 1).to_int();
    ERR_FAIL_INDEX_V(idx, surfaces.size(), false);

    VisualServer *vs = VisualServer::get_singleton();
    Dictionary d;
    // The keys have to match those _add_stored_surface looks up, since that method is what reads
    // this dictionary back. The buffers, counts and format are all taken from the server, so they
    // describe the same packed data.
    d["array_data"] = vs->mesh_surface_get_array(mesh, idx);
    d["vertex_count"] = vs->mesh_surface_get_array_len(mesh, idx);
    d["array_index_data"] = vs->mesh_surface_get_index_array(mesh, idx);
    d["index_count"] = vs->mesh_surface_get_array_index_len(mesh, idx);
    d["primitive"] = int(vs->mesh_surface_get_primitive_type(mesh, idx));
    d["format"] = vs->mesh_surface_get_format(mesh, idx);
    d["aabb"] = vs->mesh_surface_get_aabb(mesh, idx);

    const Vector<AABB> skel_aabb = vs->mesh_surface_get_skeleton_aabb(mesh, idx);
    Array bone_aabb;
    for (int i = 0; i < skel_aabb.size(); i++) {
        ERR_FAIL_COND_V(bone_aabb.push_back(skel_aabb[i]) != OK, false);
    }
    d["skeleton_aabb"] = bone_aabb;

    const Vector<PoolVector<uint8_t>> blend_shape_data = vs->mesh_surface_get_blend_shapes(mesh, idx);
    Array blend_shapes_stored;
    for (int i = 0; i < blend_shape_data.size(); i++) {
        ERR_FAIL_COND_V(blend_shapes_stored.push_back(blend_shape_data[i]) != OK, false);
    }
    d["blend_shape_data"] = blend_shapes_stored;

    // A missing material or an empty name is left out of the dictionary, and _set then leaves the
    // new surface with its defaults.
    if (surfaces[idx].material.is_valid()) {
        d["material"] = Variant(surfaces[idx].material.ptr());
    }
    if (!surfaces[idx].name.empty()) {
        d["name"] = surfaces[idx].name;
    }
    r_ret = d;
    return true;
}

// Lists each surface twice: once as a complete dictionary for storage, and once as separate name
// and material entries for the editor. The editor entries are not stored, as the dictionary
// already contains both values.
void ArrayMesh::_get_property_list(List<PropertyInfo> *p_list) const {
    if (_hides_surface_properties()) {
        return;
    }
    const uint32_t stored = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
    if (blend_shapes.size()) {
        // Blend shape names come ahead of the surfaces. Applied in this order they arrive while
        // the mesh is still empty, which add_blend_shape insists on.
        p_list->push_back(PropertyInfo(Variant::POOL_STRING_ARRAY, "blend_shape/names", PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(PropertyInfo(Variant::INT, "blend_shape/mode", PROPERTY_HINT_ENUM, "Normalized,Relative"));
    }
    for (int i = 0; i < surfaces.size(); i++) {
        // Storage names count from 0 and editor names from 1, so "surfaces/0" and "surface_1/name"
        // mean the same surface. editor_entry undoes the difference.
        p_list->push_back(PropertyInfo(Variant::DICTIONARY, "surfaces/" + itos(i), PROPERTY_HINT_NONE, "", stored));
        p_list->push_back(PropertyInfo(Variant::STRING, "surface_" + itos(i + 1) + "/name", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_EDITOR));
        p_list->push_back(PropertyInfo(Variant::OBJECT, "surface_" + itos(i + 1) + "/material",
                                       PROPERTY_HINT_RESOURCE_TYPE,
                                       surfaces[i].is_2d ? "ShaderMaterial,CanvasItemMaterial"
                                                         : "ShaderMaterial,SpatialMaterial",
                                       PROPERTY_USAGE_EDITOR));
    }
}

// The two trailing values given for add_surface_from_arrays let scripts leave out blend shapes and
// flags; flags then mean default compression.
void ArrayMesh::_bind_methods() {
    ClassDB::bind_method("add_blend_shape", &ArrayMesh::add_blend_shape);
    ClassDB::bind_method("get_blend_shape_count", &ArrayMesh::get_blend_shape_count);
    ClassDB::bind_method("get_blend_shape_name", &ArrayMesh::get_blend_shape_name);
    ClassDB::bind_method("set_blend_shape_name", &ArrayMesh::set_blend_shape_name);
    ClassDB::bind_method("clear_blend_shapes", &ArrayMesh::clear_blend_shapes);
    ClassDB::bind_method("set_blend_shape_mode", &ArrayMesh::set_blend_shape_mode);
    ClassDB::bind_method("get_blend_shape_mode", &ArrayMesh::get_blend_shape_mode);
    ClassDB::bind_method("add_surface_from_arrays", &ArrayMesh::add_surface_from_arrays, Array(),
                         uint32_t(ARRAY_COMPRESS_DEFAULT));
    ClassDB::bind_method("clear_surfaces", &ArrayMesh::clear_surfaces);
    ClassDB::bind_method("surface_remove", &ArrayMesh::surface_remove);
    ClassDB::bind_method("surface_update_region", &ArrayMesh::surface_update_region);
    ClassDB::bind_method("surface_get_array_len", &ArrayMesh::surface_get_array_len);
    ClassDB::bind_method("surface_get_array_index_len", &ArrayMesh::surface_get_array_index_len);
    ClassDB::bind_method("surface_get_format", &ArrayMesh::surface_get_format);
    ClassDB::bind_method("surface_get_primitive_type", &ArrayMesh::surface_get_primitive_type);
    ClassDB::bind_method("surface_find_by_name", &ArrayMesh::surface_find_by_name);
    ClassDB::bind_method("surface_set_name", &ArrayMesh::surface_set_name);
    ClassDB::bind_method("surface_get_name", &ArrayMesh::surface_get_name);
    // The rows declared by Mesh are filed under Mesh (create_trimesh_shape is bound there already).
    ClassDB::bind_method("create_convex_shape", &Mesh::create_convex_shape, true, false);
    ClassDB::bind_method("create_outline", &Mesh::create_outline);
    ClassDB::bind_method("regen_normalmaps", &ArrayMesh::regen_normalmaps);
    // Flags are attached by method name, so the method has to be bound first. The editor flag is
    // added to the default ones rather than replacing them.
    ClassDB::set_method_flags("ArrayMesh", "regen_normalmaps", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDITOR);
    ClassDB::bind_method("lightmap_unwrap", &ArrayMesh::lightmap_unwrap);
    ClassDB::set_method_flags("ArrayMesh", "lightmap_unwrap", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDITOR);
    ClassDB::bind_method("get_faces", &Mesh::get_faces);
    ClassDB::bind_method("generate_triangle_mesh", &Mesh::generate_triangle_mesh);
    ClassDB::bind_method("set_custom_aabb", &ArrayMesh::set_custom_aabb);
    ClassDB::bind_method("get_custom_aabb", &ArrayMesh::get_custom_aabb);

    const StringName array_mesh = "ArrayMesh";
    ClassDB::add_property(array_mesh,
                          PropertyInfo(Variant::INT, "blend_shape_mode", PROPERTY_HINT_ENUM, "Normalized,Relative",
                                       PROPERTY_USAGE_NOEDITOR),
                          "set_blend_shape_mode", "get_blend_shape_mode");
    ClassDB::add_property(array_mesh, PropertyInfo(Variant::AABB, "custom_aabb"), "set_custom_aabb", "get_custom_aabb");

    struct Constant {
        const char *name;
        int64_t value;
    };
    // Many of these names are also registered under Mesh; this table files them under ArrayMesh as
    // well, so a change to a shared constant concerns both tables.
    static const Constant constants[] = {
        {"NO_INDEX_ARRAY", NO_INDEX_ARRAY},
        {"ARRAY_WEIGHTS_SIZE", ARRAY_WEIGHTS_SIZE},
        {"ARRAY_VERTEX", ARRAY_VERTEX},
        {"ARRAY_NORMAL", ARRAY_NORMAL},
        {"ARRAY_TANGENT", ARRAY_TANGENT},
        {"ARRAY_COLOR", ARRAY_COLOR},
        {"ARRAY_TEX_UV", ARRAY_TEX_UV},
        {"ARRAY_TEX_UV2", ARRAY_TEX_UV2},
        {"ARRAY_BONES", ARRAY_BONES},
        {"ARRAY_WEIGHTS", ARRAY_WEIGHTS},
        {"ARRAY_INDEX", ARRAY_INDEX},
        {"ARRAY_MAX", ARRAY_MAX},
        {"ARRAY_FORMAT_VERTEX", ARRAY_FORMAT_VERTEX},
        {"ARRAY_FORMAT_NORMAL", ARRAY_FORMAT_NORMAL},
        {"ARRAY_FORMAT_TANGENT", ARRAY_FORMAT_TANGENT},
        {"ARRAY_FORMAT_COLOR", ARRAY_FORMAT_COLOR},
        {"ARRAY_FORMAT_TEX_UV", ARRAY_FORMAT_TEX_UV},
        {"ARRAY_FORMAT_TEX_UV2", ARRAY_FORMAT_TEX_UV2},
        {"ARRAY_FORMAT_BONES", ARRAY_FORMAT_BONES},
        {"ARRAY_FORMAT_WEIGHTS", ARRAY_FORMAT_WEIGHTS},
        {"ARRAY_FORMAT_INDEX", ARRAY_FORMAT_INDEX},
    };
    for (const Constant &c : constants) {
        ClassDB::bind_integer_constant(array_mesh, StringName(), c.name, c.value);
    }
}
