/*
 * Builds, reads and rewrites one mesh surface, held as a list of whole vertex records plus an
 * optional list of indices into it. When assembling, begin() comes first; the attribute calls then
 * set current values and add_vertex() copies them into a new record. The bits in format say which
 * channels the surface carries, and commit_to_arrays() uses them to split the records into one
 * array per channel. index(), _deindex() and the normal and tangent generators rewrite the same
 * lists in place. Surfaces read from a mesh land in those lists too, so they can be rewritten and
 * committed like assembled ones.
 */
#include "scene/resources/surface_tool.h"

// Sections: vertex identity; assembly (begin, attributes, vertices, fans, indices); output
// (commit_to_arrays, commit); rewriting (index, deindex, normals, tangents); reading meshes;
// bindings.

#include <cstring>

#include "core/math/tangent_space.h"
#include "core/object/class_db.h"
#include "core/templates/hash_map.h"
#include "core/templates/sort_array.h"

// -- Vertex identity --------------------------------------------------------------------------------

bool SurfaceTool::Vertex::operator==(const Vertex &p_vertex) const {
    if (vertex != p_vertex.vertex || uv != p_vertex.uv || uv2 != p_vertex.uv2 || normal != p_vertex.normal ||
        binormal != p_vertex.binormal || color != p_vertex.color) {
        return false;
    }
    // The sizes are settled first so that one counter can walk both lists below without running
    // past the shorter one.
    if (bones.size() != p_vertex.bones.size() || weights.size() != p_vertex.weights.size()) {
        return false;
    }
    for (int i = 0; i < bones.size(); i++) {
        if (bones[i] != p_vertex.bones[i]) {
            return false;
        }
    }
    for (int i = 0; i < weights.size(); i++) {
        if (weights[i] != p_vertex.weights[i]) {
            return false;
        }
    }
    return true;
}

namespace {

// djb2 (h = h * 33 + b for each byte), eight bytes a step: h * 33^8 plus each byte times its power
// of 33 is the same sum modulo 2^32, with the multiplications no longer waiting on each other.
_FORCE_INLINE_ uint32_t djb2_bytes(const void *p_data, size_t p_len, uint32_t p_hash) {
    const uint8_t *b = static_cast<const uint8_t *>(p_data);
    // From p7 on the powers exceed 32 bits and wrap. That is well defined for unsigned values and
    // leaves the sum modulo 2^32 unchanged.
    constexpr uint32_t p1 = 33, p2 = p1 * 33, p3 = p2 * 33, p4 = p3 * 33, p5 = p4 * 33, p6 = p5 * 33, p7 = p6 * 33,
                       p8 = p7 * 33;
    size_t i = 0;
    // Two bytes show the identity: (h * 33 + b0) * 33 + b1 equals h * 33^2 + b0 * 33 + b1. The
    // tail loop takes the last zero to seven bytes, and a length of zero returns p_hash without
    // reading p_data, which is what an empty bone or weight list needs.
    for (; i + 8 <= p_len; i += 8) {
        p_hash = p_hash * p8 + b[i] * p7 + b[i + 1] * p6 + b[i + 2] * p5 + b[i + 3] * p4 + b[i + 4] * p3 +
                 b[i + 5] * p2 + b[i + 6] * p1 + b[i + 7];
    }
    for (; i < p_len; i++) {
        p_hash = p_hash * 33 + b[i];
    }
    return p_hash;
}

} // namespace

// Each call continues from the hash of the one before. Splitting a run of bytes between calls does
// not change the result, so both branches below give the same value for the same fields.
uint32_t SurfaceTool::VertexHasher::hash(const Vertex &p_vtx) {
    // Field by field in a fixed order; normal, binormal, tangent, uv and uv2 lie in that order
    // in the record, so they are hashed as one run of bytes when nothing pads them apart (the
    // compiler decides the test).
    uint32_t h = djb2_bytes(&p_vtx.vertex, sizeof(real_t) * 3, 5381);
    const uint8_t *run = reinterpret_cast<const uint8_t *>(&p_vtx.normal);
    // The 13 reals are 3 + 3 + 3 for normal, binormal and tangent and 2 + 2 for the two uvs. A
    // field added among them makes the distance differ and sends the hash to the field-by-field
    // branch.
    if (reinterpret_cast<const uint8_t *>(&p_vtx.uv2) + sizeof(Vector2) - run == sizeof(real_t) * 13) {
        h = djb2_bytes(run, sizeof(real_t) * 13, h);
    } else {
        h = djb2_bytes(&p_vtx.normal, sizeof(real_t) * 3, h);
        h = djb2_bytes(&p_vtx.binormal, sizeof(real_t) * 3, h);
        h = djb2_bytes(&p_vtx.tangent, sizeof(real_t) * 3, h);
        h = djb2_bytes(&p_vtx.uv, sizeof(real_t) * 2, h);
        h = djb2_bytes(&p_vtx.uv2, sizeof(real_t) * 2, h);
    }
    h = djb2_bytes(&p_vtx.color, sizeof(float) * 4, h);
    // List lengths are not hashed themselves; operator== tells apart lists whose bytes merely run
    // together alike.
    h = djb2_bytes(p_vtx.bones.ptr(), p_vtx.bones.size() * sizeof(int), h);
    return djb2_bytes(p_vtx.weights.ptr(), p_vtx.weights.size() * sizeof(real_t), h);
}

namespace {

// A zero vector stays zero.
Vector3 safe_normalized(const Vector3 &p_v) {
    return p_v.normalized();
}

// Keeps a bone number beside its weight, so that sorting by weight cannot separate the two.
struct BoneWeight {
    int bone = 0;
    real_t weight = 0;
};

// Heaviest first: the influences a vertex keeps are those that move it most.
struct HeavierFirst {
    // The comparison has to stay strict: a sort needs an element not to come before its equal.
    // Influences of equal weight therefore have no promised order.
    bool operator()(const BoneWeight &p_a, const BoneWeight &p_b) const { return p_a.weight > p_b.weight; }
};

} // namespace

// -- Assembly ---------------------------------------------------------------------------------------

void SurfaceTool::clear() {
    // With begun false, the attribute, vertex and index calls refuse to work until begin() is
    // called again.
    begun = false;
    primitive = Mesh::PRIMITIVE_LINES;
    // The current color, normal, tangent and uvs are not reset here. Dropping their format bits is
    // what keeps values left from an earlier surface out of the committed arrays.
    format = 0;
    last_bones.clear();
    last_weights.clear();
    index_array.clear();
    vertex_array.clear();
    smooth_groups.clear();
    material.unref();
}

// The order matters: clear() sets the primitive back to lines and begun to false, so both are
// assigned after it.
void SurfaceTool::begin(Mesh::PrimitiveType p_primitive) {
    clear();
    primitive = p_primitive;
    begun = true;
    first = true;
}

// Sets the color that later add_vertex() calls copy, until it is replaced. A channel must be
// introduced before the first vertex: once a vertex exists, the call is refused unless the format
// already has the color bit, because a committed channel holds a value for every vertex. The other
// attribute calls follow the same rule with their own bit.
void SurfaceTool::add_color(Color p_color) {
    ERR_FAIL_COND(!begun);
    ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_COLOR));
    format |= Mesh::ARRAY_FORMAT_COLOR;
    last_color = p_color;
}

void SurfaceTool::add_normal(const Vector3 &p_normal) {
    ERR_FAIL_COND(!begun);
    ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_NORMAL));
    format |= Mesh::ARRAY_FORMAT_NORMAL;
    last_normal = p_normal;
}

// The plane packs two things: its normal is the tangent direction, and its d is the factor
// add_vertex() applies to the binormal, so its sign picks the side the binormal lies on.
void SurfaceTool::add_tangent(const Plane &p_tangent) {
    ERR_FAIL_COND(!begun);
    ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_TANGENT));
    format |= Mesh::ARRAY_FORMAT_TANGENT;
    last_tangent = p_tangent;
}

void SurfaceTool::add_uv(const Vector2 &p_uv) {
    ERR_FAIL_COND(!begun);
    ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_TEX_UV));
    format |= Mesh::ARRAY_FORMAT_TEX_UV;
    last_uv = p_uv;
}

void SurfaceTool::add_uv2(const Vector2 &p_uv2) {
    ERR_FAIL_COND(!begun);
    ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_TEX_UV2));
    format |= Mesh::ARRAY_FORMAT_TEX_UV2;
    last_uv2 = p_uv2;
}

// The count is not checked here. add_vertex() compares it with the number of weights, so bones and
// weights may be set in either order.
void SurfaceTool::add_bones(const Vector<int> &p_bones) {
    ERR_FAIL_COND(!begun);
    ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_BONES));
    format |= Mesh::ARRAY_FORMAT_BONES;
    last_bones = p_bones;
}

void SurfaceTool::add_weights(const Vector<real_t> &p_weights) {
    ERR_FAIL_COND(!begun);
    ERR_FAIL_COND(!first && !(format & Mesh::ARRAY_FORMAT_WEIGHTS));
    format |= Mesh::ARRAY_FORMAT_WEIGHTS;
    last_weights = p_weights;
}

// Records the current attributes together with this position, so attributes must be set before the
// vertex they belong to. The record is pushed last, and a failed check on the way leaves the list,
// the format and the first flag as they were.
void SurfaceTool::add_vertex(const Vector3 &p_vertex) {
    ERR_FAIL_COND(!begun);

    Vertex vtx;
    vtx.vertex = p_vertex;
    vtx.color = last_color;
    vtx.normal = last_normal;
    vtx.tangent = last_tangent.normal;
    vtx.uv = last_uv;
    vtx.uv2 = last_uv2;
    vtx.bones = last_bones;
    vtx.weights = last_weights;
    // For normal (0, 0, 1) and tangent (1, 0, 0) the cross product is (0, 1, 0); a d of -1 turns
    // the binormal to (0, -1, 0). commit_to_arrays() later recovers that sign from the record. A
    // tangent parallel to the normal gives a zero binormal.
    vtx.binormal = safe_normalized(last_normal.cross(last_tangent.normal)) * last_tangent.d;

    // Brings both lists to the fixed length that the committed arrays use. Either bit is enough to
    // enter, so supplying bones without as many weights fails here. The changes are made on the
    // vertex's own lists; last_bones and last_weights keep what the caller gave for the next
    // vertex.
    if (format & (Mesh::ARRAY_FORMAT_BONES | Mesh::ARRAY_FORMAT_WEIGHTS)) {
        ERR_FAIL_COND(vtx.weights.size() != vtx.bones.size());
        const int count = vtx.bones.size();
        if (count < Mesh::ARRAY_WEIGHTS_SIZE) {
            for (int i = count; i < Mesh::ARRAY_WEIGHTS_SIZE; i++) {
                // push_back() returns true on failure, hence the bare condition. A padded
                // influence names bone 0 with weight 0, so it adds no movement.
                ERR_FAIL_COND(vtx.bones.push_back(0));
                ERR_FAIL_COND(vtx.weights.push_back(0));
            }
        } else if (count > Mesh::ARRAY_WEIGHTS_SIZE) {
            Vector<BoneWeight> pairs;
            ERR_FAIL_COND(pairs.resize(count) != OK);
            for (int i = 0; i < count; i++) {
                pairs.write[i].bone = vtx.bones[i];
                pairs.write[i].weight = vtx.weights[i];
            }
            pairs.sort_custom<HeavierFirst>();
            // Dropping influences loses part of the total weight, so the kept ones are scaled to
            // sum to 1 again. With four kept from 0.4, 0.3, 0.2, 0.05 and 0.05 the total is 0.95,
            // and 0.4 becomes about 0.42. Lists that were not too long are never rescaled.
            real_t total = 0;
            for (int i = 0; i < Mesh::ARRAY_WEIGHTS_SIZE; i++) {
                total += pairs[i].weight;
            }
            ERR_FAIL_COND(vtx.bones.resize(Mesh::ARRAY_WEIGHTS_SIZE) != OK);
            ERR_FAIL_COND(vtx.weights.resize(Mesh::ARRAY_WEIGHTS_SIZE) != OK);
            for (int i = 0; i < Mesh::ARRAY_WEIGHTS_SIZE; i++) {
                vtx.bones.write[i] = pairs[i].bone;
                // When the kept weights do not add up to more than zero, zeros are stored instead
                // of dividing by that total.
                vtx.weights.write[i] = total > 0 ? pairs[i].weight / total : 0;
            }
        }
    }

    vertex_array.push_back(std::move(vtx));
    format |= Mesh::ARRAY_FORMAT_VERTEX;
    first = false;
}

// Marks the position from which the smoothing setting applies. The key counts indices once there
// are any, and vertices otherwise; both match generate_normals(), which works on the expanded list
// with one record per index. After six plain vertices the key is 6, the start of the third
// triangle. Keys are looked up there only at multiples of three, so a mark belongs between whole
// triangles.
void SurfaceTool::add_smooth_group(bool p_smooth) {
    ERR_FAIL_COND(!begun);
    const int key = index_array.size() ? int(index_array.size()) : int(vertex_array.size());
    smooth_groups.insert(key, p_smooth);
}

// Turns a fan of n points into n - 2 separate triangles that all start at point 0. Five points
// give (0, 1, 2), (0, 2, 3) and (0, 3, 4), which is nine new records; shared points are repeated,
// and index() can merge them afterwards.
void SurfaceTool::add_triangle_fan(const Vector<Vector3> &p_vertices, const Vector<Vector2> &p_uvs,
                                   const Vector<Color> &p_colors, const Vector<Vector2> &p_uv2s,
                                   const Vector<Vector3> &p_normals, const Vector<Plane> &p_tangents) {
    ERR_FAIL_COND(!begun);
    ERR_FAIL_COND(primitive != Mesh::PRIMITIVE_TRIANGLES);
    ERR_FAIL_COND(p_vertices.size() < 3);

    // The attribute arrays may be shorter than the vertices. A point past the end of one keeps the
    // value set last: with two colors for four points, point 2 takes color 1 in the first triangle
    // and color 0 in the second, where it follows point 0. A channel that earlier vertices lack is
    // refused by its add call, but the vertex is still added.
    auto add_point = [&](int p_n) {
        if (p_colors.size() > p_n) {
            add_color(p_colors[p_n]);
        }
        if (p_uvs.size() > p_n) {
            add_uv(p_uvs[p_n]);
        }
        if (p_uv2s.size() > p_n) {
            add_uv2(p_uv2s[p_n]);
        }
        if (p_normals.size() > p_n) {
            add_normal(p_normals[p_n]);
        }
        if (p_tangents.size() > p_n) {
            add_tangent(p_tangents[p_n]);
        }
        add_vertex(p_vertices[p_n]);
    };

    for (int i = 0; i < p_vertices.size() - 2; i++) {
        add_point(0);
        add_point(i + 1);
        add_point(i + 2);
    }
}

// The form that is bound for scripts: it takes the tangents as an untyped Array, converts the
// elements to Plane one by one and passes everything else through unchanged.
void SurfaceTool::_add_triangle_fan_bound(const Vector<Vector3> &p_vertices, const Vector<Vector2> &p_uvs,
                                          const Vector<Color> &p_colors, const Vector<Vector2> &p_uv2s,
                                          const Vector<Vector3> &p_normals, const Array &p_tangents) {
    Vector<Plane> tangents;
    ERR_FAIL_COND(tangents.resize(p_tangents.size()) != OK);
    for (int i = 0; i < p_tangents.size(); i++) {
        tangents.write[i] = p_tangents[i];
    }
    add_triangle_fan(p_vertices, p_uvs, p_colors, p_uv2s, p_normals, tangents);
}

// Only negative values are refused here. The upper end is left open because the vertex named may
// be added later; _deindex() checks the full range.
void SurfaceTool::add_index(int p_index) {
    ERR_FAIL_COND(!begun);
    ERR_FAIL_COND(p_index < 0);
    format |= Mesh::ARRAY_FORMAT_INDEX;
    index_array.push_back(p_index);
}

// -- Output -----------------------------------------------------------------------------------------

Array SurfaceTool::commit_to_arrays() {
    const int varr_len = int(vertex_array.size());
    Array a;
    ERR_FAIL_COND_V(a.resize(Mesh::ARRAY_MAX) != OK, Array());

    for (int i = 0; i < Mesh::ARRAY_MAX; i++) {
        // Channel i belongs to bit i of the format. Slots whose bit is clear keep the empty value
        // from the resize, so the result still has ARRAY_MAX entries and readers can address it by
        // channel.
        if (!(format & (1u << i))) {
            continue;
        }
        switch (i) {
        case Mesh::ARRAY_VERTEX:
        case Mesh::ARRAY_NORMAL: {
            PoolVector<Vector3> array;
            ERR_FAIL_COND_V(array.resize(varr_len) != OK, Array());
            PoolVector<Vector3>::Write w = array.write();
            for (int idx = 0; idx < varr_len; idx++) {
                w[idx] = i == Mesh::ARRAY_VERTEX ? vertex_array[idx].vertex : vertex_array[idx].normal;
            }
            // Write access is given up before the array is stored, because a pool array stays
            // locked while a Write to it is alive.
            w.release();
            a[i] = array;
        } break;
        case Mesh::ARRAY_TEX_UV:
        case Mesh::ARRAY_TEX_UV2: {
            PoolVector<Vector2> array;
            ERR_FAIL_COND_V(array.resize(varr_len) != OK, Array());
            PoolVector<Vector2>::Write w = array.write();
            for (int idx = 0; idx < varr_len; idx++) {
                w[idx] = i == Mesh::ARRAY_TEX_UV ? vertex_array[idx].uv : vertex_array[idx].uv2;
            }
            w.release();
            a[i] = array;
        } break;
        case Mesh::ARRAY_TANGENT: {
            PoolVector<real_t> array;
            ERR_FAIL_COND_V(array.resize(varr_len * 4) != OK, Array());
            PoolVector<real_t>::Write w = array.write();
            for (int idx = 0; idx < varr_len; idx++) {
                const Vertex &v = vertex_array[idx];
                w[idx * 4 + 0] = v.tangent.x;
                w[idx * 4 + 1] = v.tangent.y;
                w[idx * 4 + 2] = v.tangent.z;
                // The record stores a full binormal, but the array has room for a sign only.
                // Normal (0, 0, 1), tangent (1, 0, 0) and binormal (0, -1, 0) give a dot product
                // of -1 and so a fourth value of -1. A zero binormal gives 0, which counts as 1.
                const real_t d = v.binormal.dot(v.normal.cross(v.tangent));
                w[idx * 4 + 3] = d < 0 ? -1 : 1;
            }
            w.release();
            a[i] = array;
        } break;
        case Mesh::ARRAY_COLOR: {
            PoolVector<Color> array;
            ERR_FAIL_COND_V(array.resize(varr_len) != OK, Array());
            PoolVector<Color>::Write w = array.write();
            for (int idx = 0; idx < varr_len; idx++) {
                w[idx] = vertex_array[idx].color;
            }
            w.release();
            a[i] = array;
        } break;
        case Mesh::ARRAY_BONES: {
            PoolVector<int> array;
            ERR_FAIL_COND_V(array.resize(varr_len * 4) != OK, Array());
            PoolVector<int>::Write w = array.write();
            for (int idx = 0; idx < varr_len; idx++) {
                const Vertex &v = vertex_array[idx];
                for (int j = 0; j < 4; j++) {
                    w[idx * 4 + j] = 0; // what a vertex without four influences leaves
                }
                // Continues with the next vertex after reporting. Records can lack bones even
                // though the format has the bit: append_from() joins the formats of surfaces, and
                // those read without bones have an empty list.
                ERR_CONTINUE(v.bones.size() != 4);
                for (int j = 0; j < 4; j++) {
                    w[idx * 4 + j] = v.bones[j];
                }
            }
            w.release();
            a[i] = array;
        } break;
        case Mesh::ARRAY_WEIGHTS: {
            PoolVector<real_t> array;
            ERR_FAIL_COND_V(array.resize(varr_len * 4) != OK, Array());
            PoolVector<real_t>::Write w = array.write();
            for (int idx = 0; idx < varr_len; idx++) {
                const Vertex &v = vertex_array[idx];
                for (int j = 0; j < 4; j++) {
                    w[idx * 4 + j] = 0;
                }
                ERR_CONTINUE(v.weights.size() != 4);
                for (int j = 0; j < 4; j++) {
                    w[idx * 4 + j] = v.weights[j];
                }
            }
            w.release();
            a[i] = array;
        } break;
        case Mesh::ARRAY_INDEX: {
            // Inside this switch the macro continues the outer loop over channels, so an index bit
            // without indices is reported and its slot stays empty.
            ERR_CONTINUE(index_array.size() == 0);
            PoolVector<int> array;
            ERR_FAIL_COND_V(array.resize(int(index_array.size())) != OK, Array());
            PoolVector<int>::Write w = array.write();
            memcpy(w.ptr(), index_array.ptr(), sizeof(int) * index_array.size());
            w.release();
            a[i] = array;
        } break;
        default:
            break;
        }
    }
    return a;
}

// Adds the surface to the given mesh itself, not to a copy, or to a new mesh when none is given.
// With no vertices the mesh comes back without a new surface. The tool keeps its lists, so the
// same surface can be committed again.
Ref<ArrayMesh> SurfaceTool::commit(const Ref<ArrayMesh> &p_existing, uint32_t p_flags) {
    Ref<ArrayMesh> mesh = p_existing;
    if (mesh.is_null()) {
        mesh.instance();
    }
    if (vertex_array.empty()) {
        return mesh;
    }
    // Read before the surface is added: the old count is the number the new surface gets, and the
    // material is set by that number.
    const int surface = mesh->get_surface_count();
    mesh->add_surface_from_arrays(primitive, commit_to_arrays(), Array(), p_flags);
    if (material.is_valid()) {
        mesh->surface_set_material(surface, material);
    }
    return mesh;
}

// -- Rewriting --------------------------------------------------------------------------------------

void SurfaceTool::index() {
    if (index_array.size()) {
        return; // already indexed
    }
    // An open-addressed table of numbers into the new list, with each distinct vertex's hash kept
    // beside it: records are compared only on equal hashes and never copied into the table.
    const uint32_t n = vertex_array.size();
    uint32_t capacity = 16;
    // The table grows to a power of two at least twice the vertex count, so 100 vertices get 256
    // slots. A power of two lets the mask stand in for a modulo, and the free half guarantees that
    // probing meets an empty slot and ends. The second test stops the shift before the bit falls
    // off the top.
    while (capacity < n * 2u && capacity < (1u << 31)) {
        capacity <<= 1;
    }
    const uint32_t mask = capacity - 1;
    LocalVector<int> slots;
    slots.resize(capacity);
    memset(slots.ptr(), 0xff, sizeof(int) * capacity); // -1: empty
    LocalVector<uint32_t> hashes;
    LocalVector<Vertex> new_vertices;
    index_array.reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        const Vertex &v = vertex_array[i];
        const uint32_t h = VertexHasher::hash(v);
        uint32_t at = h & mask;
        int number = -1;
        // Linear probing: a taken slot with another vertex moves the search one place on, wrapping
        // at the end of the table.
        while (slots[at] != -1) {
            const int candidate = slots[at];
            if (hashes[candidate] == h && new_vertices[candidate] == v) {
                number = candidate;
                break;
            }
            at = (at + 1) & mask;
        }
        // Still -1 means the search stopped on an empty slot, and that slot takes the new vertex.
        // Numbers follow first appearance: records A B C C B D become the list A B C D with
        // indices 0 1 2 2 1 3.
        if (number == -1) {
            number = int(new_vertices.size());
            slots[at] = number;
            hashes.push_back(h);
            new_vertices.push_back(v);
        }
        index_array.push_back(number);
    }
    // The old list is replaced only after the loop, since v refers into it on each pass.
    vertex_array = std::move(new_vertices);
    format |= Mesh::ARRAY_FORMAT_INDEX;
}

// Expands the surface to one record per index, and returns false only when an index is out of
// range. Without indices there is nothing to do, and that counts as success.
bool SurfaceTool::_deindex() {
    if (index_array.size() == 0) {
        return true;
    }
    // Every index is checked before anything moves: a list that names a missing vertex leaves the
    // tool as it was, rather than a truncated vertex list that the old indices still name.
    struct Sized {
        int n;
        int size() const { return n; }
    } varr{int(vertex_array.size())};
    struct IndexRef {
        int value;
        int get() const { return value; }
    };
    for (uint32_t i = 0; i < index_array.size(); i++) {
        const IndexRef ref{index_array[i]};
        // ERR_FAIL_INDEX_V prints the text of its arguments, so these small wrappers determine how
        // the two values are named in the error message.
        const IndexRef *E = &ref;
        ERR_FAIL_INDEX_V(E->get(), varr.size(), false);
    }

    LocalVector<Vertex> expanded;
    expanded.reserve(index_array.size());
    for (uint32_t i = 0; i < index_array.size(); i++) {
        // Vertices A B C D with indices 0 1 2 2 1 3 become A B C C B D. A vertex that no index
        // names is dropped.
        expanded.push_back(vertex_array[index_array[i]]);
    }
    vertex_array = std::move(expanded);
    // The bit has to go together with the list, or commit_to_arrays() would report an index
    // channel without indices.
    format &= ~uint32_t(Mesh::ARRAY_FORMAT_INDEX);
    index_array.clear();
    return true;
}

// The bound form gives no result; a failure shows only as the error reported by _deindex().
void SurfaceTool::deindex() {
    (void)_deindex();
}

// Gives the corners of a flat group their face normal, and those of a smooth group the normalized
// sum of the face normals around them. It works on expanded triangles and restores indexing at the
// end if the surface had it. Smoothing is flat until a mark at position 0 or later turns it on.
void SurfaceTool::generate_normals(bool p_flip) {
    ERR_FAIL_COND(primitive != Mesh::PRIMITIVE_TRIANGLES);

    // Has to be read before _deindex() empties the index list.
    const bool was_indexed = index_array.size() > 0;
    if (!_deindex()) {
        return; // the tool is as it was; no normals over a broken list
    }

    // Sums are keyed by the whole record, not by position alone. Two corners at the same place
    // with different uvs or colors therefore get separate sums, and a seam stays visible in the
    // normals.
    HashMap<Vertex, Vector3, VertexHasher> vertex_hash;
    bool smooth = false;
    if (const Map<int, bool>::Element *mark = smooth_groups.find(0)) {
        smooth = mark->value();
    }

    const uint32_t n = vertex_array.size();
    uint32_t group_start = 0;
    int count = 0;
    uint32_t at = 0;
    while (at < n) {
        Vertex *v[3] = {&vertex_array[at], nullptr, nullptr};
        v[1] = at + 1 < n ? &vertex_array[at + 1] : nullptr;
        // The list must consist of whole triangles. With seven records the third pass starts at
        // record 6, finds no partner and ends the method with an error.
        ERR_FAIL_COND(!v[1]);
        v[2] = at + 2 < n ? &vertex_array[at + 2] : nullptr;
        ERR_FAIL_COND(!v[2]);
        const uint32_t next = at + 3;

        Vector3 normal;
        if (!p_flip) {
            // For corners (0, 0, 0), (1, 0, 0), (0, 1, 0) this gives (0, 0, -1), and the flipped
            // form gives (0, 0, 1). Normalizing here lets small and large faces count equally in a
            // smooth sum; a triangle without area contributes zero.
            normal = safe_normalized((v[0]->vertex - v[2]->vertex).cross(v[0]->vertex - v[1]->vertex));
        } else {
            normal = safe_normalized((v[2]->vertex - v[0]->vertex).cross(v[2]->vertex - v[1]->vertex));
        }

        // Smooth corners only add to their sum and keep their old normal for now. The normal is
        // part of the key, so writing it early would make the lookup at the end of the group miss.
        if (smooth) {
            for (int i = 0; i < 3; i++) {
                Vector3 *sum = vertex_hash.getptr(*v[i]);
                if (sum) {
                    *sum += normal;
                } else {
                    vertex_hash.set(*v[i], normal);
                }
            }
        } else {
            for (int i = 0; i < 3; i++) {
                v[i]->normal = normal;
            }
        }
        count += 3;

        const Map<int, bool>::Element *mark = smooth_groups.find(count);
        // A group ends at any mark, even one that repeats the current setting, and at the end of
        // the list. With true at 0 and false at 6, the first two triangles are averaged among
        // themselves and the third is flat.
        if (mark || next >= n) {
            if (!vertex_hash.empty()) {
                for (uint32_t i = group_start; i < next; i++) {
                    // The lookup uses the record as it was when the sum was made; its normal is
                    // replaced only afterwards. Flat groups never fill the table and skip this
                    // loop.
                    const Vector3 *sum = vertex_hash.getptr(vertex_array[i]);
                    if (sum) {
                        vertex_array[i].normal = safe_normalized(*sum);
                    }
                }
            }
            group_start = next;
            // Emptying the table keeps faces on either side of a mark from sharing normals.
            vertex_hash.clear();
            if (next < n && mark) {
                smooth = mark->value();
            }
        }
        at = next;
    }

    format |= Mesh::ARRAY_FORMAT_NORMAL;
    if (was_indexed) {
        index();
        // The marks do not survive this call on an indexed surface, so a second call without new
        // marks produces flat normals.
        smooth_groups.clear();
    }
}

namespace {

// The generator's view of the tool: the records in list order and the index list (empty when the
// surface has none). Corner c of face f is record 3f + c, or the index entry there; an index that
// names no record reads as zeros and is never written.
struct TangentContext {
    // Both lists are borrowed from the tool and must outlive the generator call. Records are
    // written through the first; the second is only read.
    LocalVector<SurfaceTool::Vertex> *vertices;
    const LocalVector<int> *indices;

    static TangentContext &of(void *p_user_data) { return *static_cast<TangentContext *>(p_user_data); }

    SurfaceTool::Vertex *record(int p_face, int p_corner) const {
        // Computed in 64 bits so that a large face number times three cannot overflow an int.
        int64_t k = int64_t(p_face) * 3 + p_corner;
        if (indices->size() > 0) {
            k = (*indices)[uint32_t(k)];
        }
        return (k >= 0 && k < int64_t(vertices->size())) ? &(*vertices)[uint32_t(k)] : nullptr;
    }

    static int face_count(void *p_user_data) {
        const TangentContext &ctx = of(p_user_data);
        // The division drops an incomplete last triangle, which the generator then never visits.
        return int((ctx.indices->size() > 0 ? ctx.indices->size() : ctx.vertices->size()) / 3);
    }
    static int vertices_of_face(void *, int) { return 3; }
    static void position(void *p_user_data, Vector3 &r_position, int p_face, int p_corner) {
        const SurfaceTool::Vertex *v = of(p_user_data).record(p_face, p_corner);
        r_position = v ? v->vertex : Vector3();
    }
    static void normal(void *p_user_data, Vector3 &r_normal, int p_face, int p_corner) {
        const SurfaceTool::Vertex *v = of(p_user_data).record(p_face, p_corner);
        r_normal = v ? v->normal : Vector3();
    }
    static void tex_coord(void *p_user_data, Vector2 &r_uv, int p_face, int p_corner) {
        const SurfaceTool::Vertex *v = of(p_user_data).record(p_face, p_corner);
        r_uv = v ? v->uv : Vector2();
    }
    static void set_tangent(void *p_user_data, const Vector3 &p_tangent, const Vector3 &p_bitangent, real_t, real_t,
                            bool, int p_face, int p_corner) {
        // Corners that share an index share a record, so the last one written decides its tangent.
        SurfaceTool::Vertex *v = of(p_user_data).record(p_face, p_corner);
        if (v) {
            v->tangent = p_tangent;
            // commit_to_arrays() derives the fourth tangent value from this binormal, so losing
            // the minus would flip that sign.
            v->binormal = -p_bitangent;
        }
    }
};

} // namespace

// Needs uvs and normals already in the surface, so on a surface without normals generate_normals()
// comes first. The index list stays as it is.
void SurfaceTool::generate_tangents() {
    ERR_FAIL_COND(!(format & Mesh::ARRAY_FORMAT_TEX_UV));
    ERR_FAIL_COND(!(format & Mesh::ARRAY_FORMAT_NORMAL));

    // Cleared first, so that records the generator does not write end up with zeros instead of
    // tangents from before.
    for (uint32_t i = 0; i < vertex_array.size(); i++) {
        vertex_array[i].binormal = Vector3();
        vertex_array[i].tangent = Vector3();
    }
    TangentSpaceCallbacks callbacks;
    callbacks.get_face_count = &TangentContext::face_count;
    callbacks.get_vertex_count_of_face = &TangentContext::vertices_of_face;
    callbacks.get_position = &TangentContext::position;
    callbacks.get_normal = &TangentContext::normal;
    callbacks.get_tex_coord = &TangentContext::tex_coord;
    callbacks.set_tangent = &TangentContext::set_tangent;
    TangentContext context{&vertex_array, &index_array};
    const bool res = generate_tangent_space(callbacks, &context);
    ERR_FAIL_COND(!res);
    // Set only after success, since this bit is what makes commit_to_arrays() write the channel.
    format |= Mesh::ARRAY_FORMAT_TANGENT;
}

// -- Reading meshes ---------------------------------------------------------------------------------

void SurfaceTool::_read_surface_arrays(const Array &p_arrays, LocalVector<Vertex> &r_vertices,
                                       LocalVector<int> &r_indices, uint32_t &r_format) {
    // A missing channel converts to an empty array, so a size of zero below means that the surface
    // does not have it.
    const PoolVector<Vector3> varr = p_arrays[Mesh::ARRAY_VERTEX];
    const PoolVector<Vector3> narr = p_arrays[Mesh::ARRAY_NORMAL];
    const PoolVector<real_t> tarr = p_arrays[Mesh::ARRAY_TANGENT];
    const PoolVector<Color> carr = p_arrays[Mesh::ARRAY_COLOR];
    const PoolVector<Vector2> uvarr = p_arrays[Mesh::ARRAY_TEX_UV];
    const PoolVector<Vector2> uv2arr = p_arrays[Mesh::ARRAY_TEX_UV2];
    const PoolVector<int> barr = p_arrays[Mesh::ARRAY_BONES];
    const PoolVector<real_t> warr = p_arrays[Mesh::ARRAY_WEIGHTS];

    const int vc = varr.size();
    // Without vertices all three outputs stay as the caller passed them, and any indices are
    // ignored.
    if (vc == 0) {
        return;
    }

    // An attribute shorter than the vertices need is left out (reported), never read past.
    auto usable = [vc](int p_size, int p_per_vertex, const char *p_what) {
        if (p_size == 0) {
            return false;
        }
        // The product is formed in 64 bits, so a large vertex count times four cannot wrap and
        // pass the test.
        ERR_FAIL_COND_V_MSG(int64_t(p_size) < int64_t(vc) * p_per_vertex, false,
                            vformat("The %s array holds %d values; %d vertices need %d. It is left out.", p_what,
                                    p_size, vc, int64_t(vc) * p_per_vertex));
        return true;
    };

    uint32_t lformat = Mesh::ARRAY_FORMAT_VERTEX;
    if (usable(narr.size(), 1, "normal")) {
        lformat |= Mesh::ARRAY_FORMAT_NORMAL;
    }
    if (usable(tarr.size(), 4, "tangent")) {
        lformat |= Mesh::ARRAY_FORMAT_TANGENT;
    }
    if (usable(carr.size(), 1, "color")) {
        lformat |= Mesh::ARRAY_FORMAT_COLOR;
    }
    if (usable(uvarr.size(), 1, "UV")) {
        lformat |= Mesh::ARRAY_FORMAT_TEX_UV;
    }
    if (usable(uv2arr.size(), 1, "UV2")) {
        lformat |= Mesh::ARRAY_FORMAT_TEX_UV2;
    }
    if (usable(barr.size(), 4, "bone")) {
        lformat |= Mesh::ARRAY_FORMAT_BONES;
    }
    if (usable(warr.size(), 4, "weight")) {
        lformat |= Mesh::ARRAY_FORMAT_WEIGHTS;
    }
    // Assigned, not merged: a caller that wants to add to an existing format reads into a separate
    // variable, as append_from() does.
    r_format = lformat;

    PoolVector<Vector3>::Read rv = varr.read();
    PoolVector<Vector3>::Read rn = narr.read();
    PoolVector<real_t>::Read rt = tarr.read();
    PoolVector<Color>::Read rc = carr.read();
    PoolVector<Vector2>::Read ruv = uvarr.read();
    PoolVector<Vector2>::Read ruv2 = uv2arr.read();
    PoolVector<int>::Read rb = barr.read();
    PoolVector<real_t>::Read rw = warr.read();

    r_vertices.reserve(r_vertices.size() + vc);
    for (int i = 0; i < vc; i++) {
        Vertex v;
        v.vertex = rv[i];
        if (lformat & Mesh::ARRAY_FORMAT_NORMAL) {
            v.normal = rn[i];
        }
        if (lformat & Mesh::ARRAY_FORMAT_TANGENT) {
            const Plane p(rt[i * 4 + 0], rt[i * 4 + 1], rt[i * 4 + 2], rt[i * 4 + 3]);
            v.tangent = p.normal;
            // Rebuilds the binormal as add_vertex() does, with the fourth value as its factor. It
            // uses v.normal, so the normal has to be filled in before this block.
            v.binormal = safe_normalized(v.normal.cross(v.tangent)) * p.d;
        }
        if (lformat & Mesh::ARRAY_FORMAT_COLOR) {
            v.color = rc[i];
        }
        if (lformat & Mesh::ARRAY_FORMAT_TEX_UV) {
            v.uv = ruv[i];
        }
        if (lformat & Mesh::ARRAY_FORMAT_TEX_UV2) {
            v.uv2 = ruv2[i];
        }
        if (lformat & Mesh::ARRAY_FORMAT_BONES) {
            ERR_FAIL_COND(v.bones.resize(4) != OK);
            for (int b = 0; b < 4; b++) {
                v.bones.write[b] = rb[i * 4 + b];
            }
        }
        if (lformat & Mesh::ARRAY_FORMAT_WEIGHTS) {
            ERR_FAIL_COND(v.weights.resize(4) != OK);
            for (int b = 0; b < 4; b++) {
                v.weights.write[b] = rw[i * 4 + b];
            }
        }
        r_vertices.push_back(v);
    }

    const PoolVector<int> idx = p_arrays[Mesh::ARRAY_INDEX];
    const int is = idx.size();
    if (is) {
        // The indices are copied without a range check; _deindex() does that before it uses them.
        r_format |= Mesh::ARRAY_FORMAT_INDEX;
        PoolVector<int>::Read ri = idx.read();
        r_indices.reserve(r_indices.size() + is);
        for (int i = 0; i < is; i++) {
            r_indices.push_back(ri[i]);
        }
    }
}

void SurfaceTool::_create_list(const Ref<Mesh> &p_existing, int p_surface, LocalVector<Vertex> &r_vertices,
                               LocalVector<int> &r_indices, uint32_t &r_format) {
    ERR_FAIL_COND_MSG(p_existing.is_null(),
                      "First argument in SurfaceTool::_create_list() must be a valid object of type Mesh");
    const Array arr = p_existing->surface_get_arrays(p_surface);
    // Channels are read at fixed positions, so an array of any other size is turned away before it
    // is indexed.
    ERR_FAIL_COND(arr.size() != VisualServer::ARRAY_MAX);
    _read_surface_arrays(arr, r_vertices, r_indices, r_format);
}

// Replaces the content of the tool with one surface. The null check precedes clear(), so that
// failure loses nothing. Because begun stays false, the result can be rewritten, appended to with
// append_from() and committed, but add_vertex() refuses to extend it.
void SurfaceTool::create_from(const Ref<Mesh> &p_existing, int p_surface) {
    ERR_FAIL_COND_MSG(p_existing.is_null(),
                      "First argument in SurfaceTool::create_from() must be a valid object of type Mesh");
    clear();
    primitive = p_existing->surface_get_primitive_type(p_surface);
    _create_list(p_existing, p_surface, vertex_array, index_array, format);
    material = p_existing->surface_get_material(p_surface);
}

// Loads the arrays of one blend shape, found by name, as if they were a surface; the first match
// wins. The tool is cleared before the search, so an unknown name leaves it empty. The material is
// not taken over.
void SurfaceTool::create_from_blend_shape(const Ref<Mesh> &p_existing, int p_surface,
                                          const String &p_blend_shape_name) {
    ERR_FAIL_COND_MSG(p_existing.is_null(),
                      "First argument in SurfaceTool::create_from_blend_shape() must be a valid object of type Mesh");
    clear();
    primitive = p_existing->surface_get_primitive_type(p_surface);
    const Array arr = p_existing->surface_get_blend_shape_arrays(p_surface);
    int shape_idx = -1;
    for (int i = 0; i < p_existing->get_blend_shape_count(); i++) {
        if (String(p_existing->get_blend_shape_name(i)) == p_blend_shape_name) {
            shape_idx = i;
            break;
        }
    }
    ERR_FAIL_COND(shape_idx == -1);
    // The shape number comes from the mesh's list of names and is used on the surface's list of
    // arrays, so it is checked against that list as well.
    ERR_FAIL_COND(shape_idx >= arr.size());
    const Array mesh = arr[shape_idx];
    ERR_FAIL_COND(mesh.size() != VisualServer::ARRAY_MAX);
    _read_surface_arrays(mesh, vertex_array, index_array, format);
}

// Adds a transformed copy of a surface and does not need begin(). An empty tool takes over the
// primitive of the source, while one with vertices keeps its own.
void SurfaceTool::append_from(const Ref<Mesh> &p_existing, int p_surface, const Transform &p_xform) {
    ERR_FAIL_COND_MSG(p_existing.is_null(),
                      "First argument in SurfaceTool::append_from() must be a valid object of type Mesh");
    if (vertex_array.empty()) {
        primitive = p_existing->surface_get_primitive_type(p_surface);
        format = 0;
    }

    uint32_t nformat = 0;
    LocalVector<Vertex> nvertices;
    LocalVector<int> nindices;
    _create_list(p_existing, p_surface, nvertices, nindices, nformat);
    // The result carries each channel that either part has. Vertices from a part without a channel
    // contribute whatever their records hold there.
    format |= nformat;
    // Taken before the new vertices go in, because it shifts their indices: with four vertices
    // present, an incoming index 2 becomes 6.
    const int vfrom = int(vertex_array.size());

    vertex_array.reserve(vertex_array.size() + nvertices.size());
    for (uint32_t i = 0; i < nvertices.size(); i++) {
        Vertex v = nvertices[i];
        v.vertex = p_xform.xform(v.vertex);
        if (nformat & Mesh::ARRAY_FORMAT_NORMAL) {
            // Directions pass through the basis alone, so the translation that moves positions
            // does not bend them. They are not normalized again, so a scale in the basis changes
            // their length.
            v.normal = p_xform.basis.xform(v.normal);
        }
        if (nformat & Mesh::ARRAY_FORMAT_TANGENT) {
            v.tangent = p_xform.basis.xform(v.tangent);
            v.binormal = p_xform.basis.xform(v.binormal);
        }
        vertex_array.push_back(v);
    }
    for (uint32_t i = 0; i < nindices.size(); i++) {
        index_array.push_back(vfrom + nindices[i]);
    }
    // Only a warning: the appended data stays in place.
    if (index_array.size() % 3) {
        WARN_PRINT("SurfaceTool: Index array not a multiple of 3.");
    }
}

// -- Bindings ---------------------------------------------------------------------------------------

void SurfaceTool::_bind_methods() {
    ClassDB::bind_method("begin", &SurfaceTool::begin);
    ClassDB::bind_method("add_vertex", &SurfaceTool::add_vertex);
    ClassDB::bind_method("add_color", &SurfaceTool::add_color);
    ClassDB::bind_method("add_normal", &SurfaceTool::add_normal);
    ClassDB::bind_method("add_tangent", &SurfaceTool::add_tangent);
    ClassDB::bind_method("add_uv", &SurfaceTool::add_uv);
    ClassDB::bind_method("add_uv2", &SurfaceTool::add_uv2);
    ClassDB::bind_method("add_bones", &SurfaceTool::add_bones);
    ClassDB::bind_method("add_weights", &SurfaceTool::add_weights);
    ClassDB::bind_method("add_smooth_group", &SurfaceTool::add_smooth_group);
    // Scripts get the Array form under the public name. The five defaults fill the last parameters
    // in order, so they must follow any change to the signature; an empty array means that the
    // channel is not set.
    ClassDB::bind_method("add_triangle_fan", &SurfaceTool::_add_triangle_fan_bound, Vector<Vector2>(), Vector<Color>(),
                         Vector<Vector2>(), Vector<Vector3>(), Array());
    ClassDB::bind_method("add_index", &SurfaceTool::add_index);
    ClassDB::bind_method("index", &SurfaceTool::index);
    ClassDB::bind_method("deindex", &SurfaceTool::deindex);
    ClassDB::bind_method("generate_normals", &SurfaceTool::generate_normals, false);
    ClassDB::bind_method("generate_tangents", &SurfaceTool::generate_tangents);
    ClassDB::bind_method("set_material", &SurfaceTool::set_material);
    ClassDB::bind_method("clear", &SurfaceTool::clear);
    ClassDB::bind_method("create_from", &SurfaceTool::create_from);
    ClassDB::bind_method("create_from_blend_shape", &SurfaceTool::create_from_blend_shape);
    ClassDB::bind_method("append_from", &SurfaceTool::append_from);
    // The empty Variant stands for no existing mesh, which makes commit() create one.
    ClassDB::bind_method("commit", &SurfaceTool::commit, Variant(), uint32_t(Mesh::ARRAY_COMPRESS_DEFAULT));
    ClassDB::bind_method("commit_to_arrays", &SurfaceTool::commit_to_arrays);
}
