#include "scene/resources/mesh_data_tool.h"

#include "core/object/class_db.h"
#include "core/templates/map.h"

MeshDataTool::MeshDataTool() {
    clear();
}

void MeshDataTool::clear() {
    vertices.clear();
    edges.clear();
    faces.clear();
    material.unref();
    format = 0;
}

namespace {

// An ordered vertex pair, the key of the edge map.
struct EdgeKey {
    int a = 0;
    int b = 0;
    bool operator<(const EdgeKey &p_other) const { return a == p_other.a ? b < p_other.b : a < p_other.a; }
};

// An optional attribute array that is present (not empty) must hold p_per_vertex values for each
// vertex; one that falls short is refused before anything is read from it.
bool short_attribute(int p_size, int p_vcount, int p_per_vertex) {
    return p_size > 0 && int64_t(p_size) < int64_t(p_vcount) * p_per_vertex;
}

} // namespace

Error MeshDataTool::create_from_surface(const Ref<ArrayMesh> &p_mesh, int p_surface) {
    ERR_FAIL_COND_V(p_mesh.is_null(), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(p_mesh->surface_get_primitive_type(p_surface) != Mesh::PRIMITIVE_TRIANGLES, ERR_INVALID_PARAMETER);

    const Array arrays = p_mesh->surface_get_arrays(p_surface);
    ERR_FAIL_COND_V(arrays.empty(), ERR_INVALID_PARAMETER);

    const PoolVector<Vector3> varray = arrays[Mesh::ARRAY_VERTEX];
    const int vcount = varray.size();
    ERR_FAIL_COND_V(vcount == 0, ERR_INVALID_PARAMETER);

    PoolVector<int> indices;
    if (arrays[Mesh::ARRAY_INDEX].get_type() != Variant::NIL) {
        indices = arrays[Mesh::ARRAY_INDEX];
    } else {
        ERR_FAIL_COND_V(indices.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
        PoolVector<int>::Write w = indices.write();
        for (int i = 0; i < vcount; i++) {
            w[i] = i;
        }
    }
    const int icount = indices.size();
    ERR_FAIL_COND_V(icount == 0, ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(icount % 3, ERR_INVALID_PARAMETER);
    PoolVector<int>::Read r = indices.read();
    for (int i = 0; i < icount; i++) {
        ERR_FAIL_INDEX_V(r[i], vcount, ERR_INVALID_PARAMETER);
    }

    const PoolVector<Vector3> narray = arrays[Mesh::ARRAY_NORMAL];
    const PoolVector<real_t> tarray = arrays[Mesh::ARRAY_TANGENT];
    const PoolVector<Vector2> uvarray = arrays[Mesh::ARRAY_TEX_UV];
    const PoolVector<Vector2> uv2array = arrays[Mesh::ARRAY_TEX_UV2];
    const PoolVector<Color> carray = arrays[Mesh::ARRAY_COLOR];
    const PoolVector<int> barray = arrays[Mesh::ARRAY_BONES];
    const PoolVector<real_t> warray = arrays[Mesh::ARRAY_WEIGHTS];
    ERR_FAIL_COND_V_MSG(short_attribute(narray.size(), vcount, 1) || short_attribute(tarray.size(), vcount, 4) ||
                            short_attribute(uvarray.size(), vcount, 1) || short_attribute(uv2array.size(), vcount, 1) ||
                            short_attribute(carray.size(), vcount, 1) || short_attribute(barray.size(), vcount, 4) ||
                            short_attribute(warray.size(), vcount, 4),
                        ERR_INVALID_PARAMETER,
                        "An attribute array of the surface holds fewer values than its vertices need.");

    clear();
    format = int(p_mesh->surface_get_format(p_surface));
    material = p_mesh->surface_get_material(p_surface);

    PoolVector<Vector3>::Read vr = varray.read();
    PoolVector<Vector3>::Read nr = narray.read();
    PoolVector<real_t>::Read tr = tarray.read();
    PoolVector<Vector2>::Read uvr = uvarray.read();
    PoolVector<Vector2>::Read uv2r = uv2array.read();
    PoolVector<Color>::Read cr = carray.read();
    PoolVector<int>::Read br = barray.read();
    PoolVector<real_t>::Read wr = warray.read();

    ERR_FAIL_COND_V(vertices.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
    for (int i = 0; i < vcount; i++) {
        Vertex v;
        v.vertex = vr[i];
        if (narray.size()) {
            v.normal = nr[i];
        }
        if (tarray.size()) {
            v.tangent = Plane(tr[i * 4 + 0], tr[i * 4 + 1], tr[i * 4 + 2], tr[i * 4 + 3]);
        }
        if (uvarray.size()) {
            v.uv = uvr[i];
        }
        if (uv2array.size()) {
            v.uv2 = uv2r[i];
        }
        if (carray.size()) {
            v.color = cr[i];
        }
        if (warray.size()) {
            for (int j = 0; j < 4; j++) {
                (void)v.weights.push_back(wr[i * 4 + j]);
            }
        }
        if (barray.size()) {
            for (int j = 0; j < 4; j++) {
                (void)v.bones.push_back(br[i * 4 + j]);
            }
        }
        vertices.write[i] = v;
    }

    Map<EdgeKey, int> edge_indices;
    for (int i = 0; i < icount; i += 3) {
        const int f = faces.size();
        Face face;
        for (int j = 0; j < 3; j++) {
            face.v[j] = r[i + j];
            const int from = r[i + j];
            const int to = r[i + (j + 1) % 3];
            const EdgeKey key{MIN(from, to), MAX(from, to)};
            int edge;
            if (const Map<EdgeKey, int>::Element *found = edge_indices.find(key)) {
                edge = found->value();
            } else {
                edge = edges.size();
                ERR_FAIL_COND_V(!edge_indices.insert(key, edge), ERR_OUT_OF_MEMORY);
                Edge e;
                e.vertex[0] = key.a;
                e.vertex[1] = key.b;
                ERR_FAIL_COND_V(edges.push_back(e), ERR_OUT_OF_MEMORY);
                (void)vertices.write[from].edges.push_back(edge);
                (void)vertices.write[to].edges.push_back(edge);
            }
            face.edges[j] = edge;
            (void)edges.write[edge].faces.push_back(f);
            (void)vertices.write[from].faces.push_back(f);
        }
        ERR_FAIL_COND_V(faces.push_back(face), ERR_OUT_OF_MEMORY);
    }
    return OK;
}

Error MeshDataTool::commit_to_surface(const Ref<ArrayMesh> &p_mesh) {
    ERR_FAIL_COND_V(p_mesh.is_null(), ERR_INVALID_PARAMETER);
    Array arr;
    ERR_FAIL_COND_V(arr.resize(Mesh::ARRAY_MAX) != OK, ERR_OUT_OF_MEMORY);

    const int vcount = vertices.size();
    PoolVector<Vector3> v, n;
    PoolVector<real_t> t, w;
    PoolVector<Vector2> u, u2;
    PoolVector<Color> c;
    PoolVector<int> b;
    ERR_FAIL_COND_V(v.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
    if (format & Mesh::ARRAY_FORMAT_NORMAL) {
        ERR_FAIL_COND_V(n.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
    }
    if (format & Mesh::ARRAY_FORMAT_TANGENT) {
        ERR_FAIL_COND_V(t.resize(vcount * 4) != OK, ERR_OUT_OF_MEMORY);
    }
    if (format & Mesh::ARRAY_FORMAT_TEX_UV) {
        ERR_FAIL_COND_V(u.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
    }
    if (format & Mesh::ARRAY_FORMAT_TEX_UV2) {
        ERR_FAIL_COND_V(u2.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
    }
    if (format & Mesh::ARRAY_FORMAT_COLOR) {
        ERR_FAIL_COND_V(c.resize(vcount) != OK, ERR_OUT_OF_MEMORY);
    }
    if (format & Mesh::ARRAY_FORMAT_BONES) {
        ERR_FAIL_COND_V(b.resize(vcount * 4) != OK, ERR_OUT_OF_MEMORY);
    }
    if (format & Mesh::ARRAY_FORMAT_WEIGHTS) {
        ERR_FAIL_COND_V(w.resize(vcount * 4) != OK, ERR_OUT_OF_MEMORY);
    }

    {
        PoolVector<Vector3>::Write vw = v.write();
        PoolVector<Vector3>::Write nw = n.write();
        PoolVector<real_t>::Write tw = t.write();
        PoolVector<Vector2>::Write uw = u.write();
        PoolVector<Vector2>::Write u2w = u2.write();
        PoolVector<Color>::Write cw = c.write();
        PoolVector<int>::Write bw = b.write();
        PoolVector<real_t>::Write ww = w.write();
        for (int i = 0; i < vcount; i++) {
            const Vertex &vtx = vertices[i];
            vw[i] = vtx.vertex;
            if (n.size()) {
                nw[i] = vtx.normal;
            }
            if (t.size()) {
                tw[i * 4 + 0] = vtx.tangent.normal.x;
                tw[i * 4 + 1] = vtx.tangent.normal.y;
                tw[i * 4 + 2] = vtx.tangent.normal.z;
                tw[i * 4 + 3] = vtx.tangent.d;
            }
            if (u.size()) {
                uw[i] = vtx.uv;
            }
            if (u2.size()) {
                u2w[i] = vtx.uv2;
            }
            if (c.size()) {
                cw[i] = vtx.color;
            }
            // A vertex without its four influences (bones set on another vertex only) writes zeros.
            if (b.size()) {
                for (int j = 0; j < 4; j++) {
                    bw[i * 4 + j] = vtx.bones.size() == 4 ? vtx.bones[j] : 0;
                }
            }
            if (w.size()) {
                for (int j = 0; j < 4; j++) {
                    ww[i * 4 + j] = vtx.weights.size() == 4 ? vtx.weights[j] : 0;
                }
            }
        }
    }

    PoolVector<int> index;
    ERR_FAIL_COND_V(index.resize(faces.size() * 3) != OK, ERR_OUT_OF_MEMORY);
    {
        PoolVector<int>::Write iw = index.write();
        for (int i = 0; i < faces.size(); i++) {
            for (int j = 0; j < 3; j++) {
                iw[i * 3 + j] = faces[i].v[j];
            }
        }
    }

    arr[Mesh::ARRAY_VERTEX] = v;
    arr[Mesh::ARRAY_INDEX] = index;
    if (n.size()) {
        arr[Mesh::ARRAY_NORMAL] = n;
    }
    if (c.size()) {
        arr[Mesh::ARRAY_COLOR] = c;
    }
    if (u.size()) {
        arr[Mesh::ARRAY_TEX_UV] = u;
    }
    if (u2.size()) {
        arr[Mesh::ARRAY_TEX_UV2] = u2;
    }
    if (t.size()) {
        arr[Mesh::ARRAY_TANGENT] = t;
    }
    if (b.size()) {
        arr[Mesh::ARRAY_BONES] = b;
    }
    if (w.size()) {
        arr[Mesh::ARRAY_WEIGHTS] = w;
    }

    const int surface = p_mesh->get_surface_count();
    p_mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arr, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);
    p_mesh->surface_set_material(surface, material);
    return OK;
}

// -- Accessors ----------------------------------------------------------------------------------------

void MeshDataTool::set_vertex(int p_idx, const Vector3 &p_vertex) {
    ERR_FAIL_INDEX(p_idx, vertices.size());
    vertices.write[p_idx].vertex = p_vertex;
}

Vector3 MeshDataTool::get_vertex(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector3());
    return vertices[p_idx].vertex;
}

void MeshDataTool::set_vertex_normal(int p_idx, const Vector3 &p_normal) {
    ERR_FAIL_INDEX(p_idx, vertices.size());
    vertices.write[p_idx].normal = p_normal;
    format |= Mesh::ARRAY_FORMAT_NORMAL;
}

Vector3 MeshDataTool::get_vertex_normal(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector3());
    return vertices[p_idx].normal;
}

void MeshDataTool::set_vertex_tangent(int p_idx, const Plane &p_tangent) {
    ERR_FAIL_INDEX(p_idx, vertices.size());
    vertices.write[p_idx].tangent = p_tangent;
    format |= Mesh::ARRAY_FORMAT_TANGENT;
}

Plane MeshDataTool::get_vertex_tangent(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Plane());
    return vertices[p_idx].tangent;
}

void MeshDataTool::set_vertex_uv(int p_idx, const Vector2 &p_uv) {
    ERR_FAIL_INDEX(p_idx, vertices.size());
    vertices.write[p_idx].uv = p_uv;
    format |= Mesh::ARRAY_FORMAT_TEX_UV;
}

Vector2 MeshDataTool::get_vertex_uv(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector2());
    return vertices[p_idx].uv;
}

void MeshDataTool::set_vertex_uv2(int p_idx, const Vector2 &p_uv2) {
    ERR_FAIL_INDEX(p_idx, vertices.size());
    vertices.write[p_idx].uv2 = p_uv2;
    format |= Mesh::ARRAY_FORMAT_TEX_UV2;
}

Vector2 MeshDataTool::get_vertex_uv2(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector2());
    return vertices[p_idx].uv2;
}

void MeshDataTool::set_vertex_color(int p_idx, const Color &p_color) {
    ERR_FAIL_INDEX(p_idx, vertices.size());
    vertices.write[p_idx].color = p_color;
    format |= Mesh::ARRAY_FORMAT_COLOR;
}

Color MeshDataTool::get_vertex_color(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Color(0, 0, 0, 1));
    return vertices[p_idx].color;
}

void MeshDataTool::set_vertex_bones(int p_idx, const Vector<int> &p_bones) {
    ERR_FAIL_INDEX(p_idx, vertices.size());
    ERR_FAIL_COND(p_bones.size() != 4);
    vertices.write[p_idx].bones = p_bones;
    format |= Mesh::ARRAY_FORMAT_BONES;
}

Vector<int> MeshDataTool::get_vertex_bones(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector<int>());
    return vertices[p_idx].bones;
}

void MeshDataTool::set_vertex_weights(int p_idx, const Vector<real_t> &p_weights) {
    ERR_FAIL_INDEX(p_idx, vertices.size());
    ERR_FAIL_COND(p_weights.size() != 4);
    vertices.write[p_idx].weights = p_weights;
    format |= Mesh::ARRAY_FORMAT_WEIGHTS;
}

Vector<real_t> MeshDataTool::get_vertex_weights(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector<real_t>());
    return vertices[p_idx].weights;
}

void MeshDataTool::set_vertex_meta(int p_idx, const Variant &p_meta) {
    ERR_FAIL_INDEX(p_idx, vertices.size());
    vertices.write[p_idx].meta = p_meta;
}

Variant MeshDataTool::get_vertex_meta(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Variant());
    return vertices[p_idx].meta;
}

Vector<int> MeshDataTool::get_vertex_edges(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector<int>());
    return vertices[p_idx].edges;
}

Vector<int> MeshDataTool::get_vertex_faces(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, vertices.size(), Vector<int>());
    return vertices[p_idx].faces;
}

int MeshDataTool::get_edge_vertex(int p_edge, int p_vertex) const {
    ERR_FAIL_INDEX_V(p_edge, edges.size(), -1);
    ERR_FAIL_INDEX_V(p_vertex, 2, -1);
    return edges[p_edge].vertex[p_vertex];
}

Vector<int> MeshDataTool::get_edge_faces(int p_edge) const {
    ERR_FAIL_INDEX_V(p_edge, edges.size(), Vector<int>());
    return edges[p_edge].faces;
}

void MeshDataTool::set_edge_meta(int p_idx, const Variant &p_meta) {
    ERR_FAIL_INDEX(p_idx, edges.size());
    edges.write[p_idx].meta = p_meta;
}

Variant MeshDataTool::get_edge_meta(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, edges.size(), Variant());
    return edges[p_idx].meta;
}

int MeshDataTool::get_face_vertex(int p_face, int p_vertex) const {
    ERR_FAIL_INDEX_V(p_face, faces.size(), -1);
    ERR_FAIL_INDEX_V(p_vertex, 3, -1);
    return faces[p_face].v[p_vertex];
}

int MeshDataTool::get_face_edge(int p_face, int p_vertex) const {
    ERR_FAIL_INDEX_V(p_face, faces.size(), -1);
    ERR_FAIL_INDEX_V(p_vertex, 3, -1);
    return faces[p_face].edges[p_vertex];
}

void MeshDataTool::set_face_meta(int p_face, const Variant &p_meta) {
    ERR_FAIL_INDEX(p_face, faces.size());
    faces.write[p_face].meta = p_meta;
}

Variant MeshDataTool::get_face_meta(int p_face) const {
    ERR_FAIL_INDEX_V(p_face, faces.size(), Variant());
    return faces[p_face].meta;
}

Vector3 MeshDataTool::get_face_normal(int p_face) const {
    ERR_FAIL_INDEX_V(p_face, faces.size(), Vector3());
    const Face &f = faces[p_face];
    const Vector3 v0 = vertices[f.v[0]].vertex;
    const Vector3 v1 = vertices[f.v[1]].vertex;
    const Vector3 v2 = vertices[f.v[2]].vertex;
    const Vector3 n = (v0 - v2).cross(v0 - v1);
    if (n.length_squared() == 0) {
        return Vector3();
    }
    return n / n.length();
}

void MeshDataTool::_bind_methods() {
    ClassDB::bind_method("clear", &MeshDataTool::clear);
    ClassDB::bind_method("create_from_surface", &MeshDataTool::create_from_surface);
    ClassDB::bind_method("commit_to_surface", &MeshDataTool::commit_to_surface);
    ClassDB::bind_method("get_format", &MeshDataTool::get_format);
    ClassDB::bind_method("get_vertex_count", &MeshDataTool::get_vertex_count);
    ClassDB::bind_method("get_edge_count", &MeshDataTool::get_edge_count);
    ClassDB::bind_method("get_face_count", &MeshDataTool::get_face_count);
    ClassDB::bind_method("set_vertex", &MeshDataTool::set_vertex);
    ClassDB::bind_method("get_vertex", &MeshDataTool::get_vertex);
    ClassDB::bind_method("set_vertex_normal", &MeshDataTool::set_vertex_normal);
    ClassDB::bind_method("get_vertex_normal", &MeshDataTool::get_vertex_normal);
    ClassDB::bind_method("set_vertex_tangent", &MeshDataTool::set_vertex_tangent);
    ClassDB::bind_method("get_vertex_tangent", &MeshDataTool::get_vertex_tangent);
    ClassDB::bind_method("set_vertex_uv", &MeshDataTool::set_vertex_uv);
    ClassDB::bind_method("get_vertex_uv", &MeshDataTool::get_vertex_uv);
    ClassDB::bind_method("set_vertex_uv2", &MeshDataTool::set_vertex_uv2);
    ClassDB::bind_method("get_vertex_uv2", &MeshDataTool::get_vertex_uv2);
    ClassDB::bind_method("set_vertex_color", &MeshDataTool::set_vertex_color);
    ClassDB::bind_method("get_vertex_color", &MeshDataTool::get_vertex_color);
    ClassDB::bind_method("set_vertex_bones", &MeshDataTool::set_vertex_bones);
    ClassDB::bind_method("get_vertex_bones", &MeshDataTool::get_vertex_bones);
    ClassDB::bind_method("set_vertex_weights", &MeshDataTool::set_vertex_weights);
    ClassDB::bind_method("get_vertex_weights", &MeshDataTool::get_vertex_weights);
    ClassDB::bind_method("set_vertex_meta", &MeshDataTool::set_vertex_meta);
    ClassDB::bind_method("get_vertex_meta", &MeshDataTool::get_vertex_meta);
    ClassDB::bind_method("get_vertex_edges", &MeshDataTool::get_vertex_edges);
    ClassDB::bind_method("get_vertex_faces", &MeshDataTool::get_vertex_faces);
    ClassDB::bind_method("get_edge_vertex", &MeshDataTool::get_edge_vertex);
    ClassDB::bind_method("get_edge_faces", &MeshDataTool::get_edge_faces);
    ClassDB::bind_method("set_edge_meta", &MeshDataTool::set_edge_meta);
    ClassDB::bind_method("get_edge_meta", &MeshDataTool::get_edge_meta);
    ClassDB::bind_method("get_face_vertex", &MeshDataTool::get_face_vertex);
    ClassDB::bind_method("get_face_edge", &MeshDataTool::get_face_edge);
    ClassDB::bind_method("set_face_meta", &MeshDataTool::set_face_meta);
    ClassDB::bind_method("get_face_meta", &MeshDataTool::get_face_meta);
    ClassDB::bind_method("get_face_normal", &MeshDataTool::get_face_normal);
    ClassDB::bind_method("set_material", &MeshDataTool::set_material);
    ClassDB::bind_method("get_material", &MeshDataTool::get_material);
}
