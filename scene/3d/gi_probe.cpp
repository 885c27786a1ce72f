/*
 * Bakes the meshes around a probe into a voxel octree and keeps the result in a resource that the
 * probe's server instance uses as its base. A bake gathers the meshes that touch the probe's box,
 * plots them into a VoxelLightBaker, packs the finished cells into an integer array and writes it,
 * with the node's settings, to the server probe owned by GIProbeData. The accessors of that
 * resource read and write the server directly, while GIProbe keeps its own settings so that they
 * exist before the first bake. A debug bake shares the route up to the finished cells, then builds
 * coloured cubes instead.
 */
#include "scene/3d/gi_probe.h"

#include "core/object/class_db.h"
#include "core/os/os.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/resources/multimesh.h"

namespace {

// Looked up at every call, so nothing here holds on to a server pointer. Callers use the result
// unchecked: the visual server has to exist before the first GIProbeData or GIProbe is constructed
// and until the last one is destroyed.
VisualServer *vs() {
    return VisualServer::get_singleton();
}

} // namespace

// -- GIProbeData ----------------------------------------------------------------------------------

GIProbeData::GIProbeData() {
    // One server probe serves the object for its whole life. Later bakes rewrite its contents and
    // keep the RID, so an instance that has it as its base stays connected.
    probe = vs()->gi_probe_create();
}

GIProbeData::~GIProbeData() {
    if (probe.is_valid()) {
        vs()->free(probe);
    }
}

void GIProbeData::set_bounds(const AABB &p_bounds) {
    vs()->gi_probe_set_bounds(probe, p_bounds);
}

// Reads back from the server, as the other getters of this class do, so values that GIProbe writes
// straight to the RID are seen here as well.
AABB GIProbeData::get_bounds() const {
    return vs()->gi_probe_get_bounds(probe);
}

void GIProbeData::set_cell_size(float p_size) {
    vs()->gi_probe_set_cell_size(probe, p_size);
}

float GIProbeData::get_cell_size() const {
    return vs()->gi_probe_get_cell_size(probe);
}

void GIProbeData::set_to_cell_xform(const Transform &p_xform) {
    vs()->gi_probe_set_to_cell_xform(probe, p_xform);
}

Transform GIProbeData::get_to_cell_xform() const {
    return vs()->gi_probe_get_to_cell_xform(probe);
}

// Takes the layout that GIProbe::pack_octree builds: 16 header words, then 12 words for each cell.
void GIProbeData::set_dynamic_data(const PoolVector<int> &p_data) {
    vs()->gi_probe_set_dynamic_data(probe, p_data);
}

PoolVector<int> GIProbeData::get_dynamic_data() const {
    return vs()->gi_probe_get_dynamic_data(probe);
}

void GIProbeData::set_dynamic_range(int p_range) {
    vs()->gi_probe_set_dynamic_range(probe, p_range);
}

int GIProbeData::get_dynamic_range() const {
    return vs()->gi_probe_get_dynamic_range(probe);
}

void GIProbeData::set_energy(float p_energy) {
    vs()->gi_probe_set_energy(probe, p_energy);
}

float GIProbeData::get_energy() const {
    return vs()->gi_probe_get_energy(probe);
}

void GIProbeData::set_bias(float p_bias) {
    vs()->gi_probe_set_bias(probe, p_bias);
}

float GIProbeData::get_bias() const {
    return vs()->gi_probe_get_bias(probe);
}

void GIProbeData::set_normal_bias(float p_bias) {
    vs()->gi_probe_set_normal_bias(probe, p_bias);
}

float GIProbeData::get_normal_bias() const {
    return vs()->gi_probe_get_normal_bias(probe);
}

void GIProbeData::set_propagation(float p_propagation) {
    vs()->gi_probe_set_propagation(probe, p_propagation);
}

float GIProbeData::get_propagation() const {
    return vs()->gi_probe_get_propagation(probe);
}

void GIProbeData::set_interior(bool p_enable) {
    vs()->gi_probe_set_interior(probe, p_enable);
}

bool GIProbeData::is_interior() const {
    return vs()->gi_probe_is_interior(probe);
}

void GIProbeData::set_compress(bool p_enable) {
    vs()->gi_probe_set_compress(probe, p_enable);
}

bool GIProbeData::is_compressed() const {
    return vs()->gi_probe_is_compressed(probe);
}

void GIProbeData::_bind_methods() {
    ClassDB::bind_method("set_bounds", &GIProbeData::set_bounds);
    ClassDB::bind_method("get_bounds", &GIProbeData::get_bounds);
    ClassDB::bind_method("set_cell_size", &GIProbeData::set_cell_size);
    ClassDB::bind_method("get_cell_size", &GIProbeData::get_cell_size);
    ClassDB::bind_method("set_to_cell_xform", &GIProbeData::set_to_cell_xform);
    ClassDB::bind_method("get_to_cell_xform", &GIProbeData::get_to_cell_xform);
    ClassDB::bind_method("set_dynamic_data", &GIProbeData::set_dynamic_data);
    ClassDB::bind_method("get_dynamic_data", &GIProbeData::get_dynamic_data);
    ClassDB::bind_method("set_dynamic_range", &GIProbeData::set_dynamic_range);
    ClassDB::bind_method("get_dynamic_range", &GIProbeData::get_dynamic_range);
    ClassDB::bind_method("set_energy", &GIProbeData::set_energy);
    ClassDB::bind_method("get_energy", &GIProbeData::get_energy);
    ClassDB::bind_method("set_bias", &GIProbeData::set_bias);
    ClassDB::bind_method("get_bias", &GIProbeData::get_bias);
    ClassDB::bind_method("set_normal_bias", &GIProbeData::set_normal_bias);
    ClassDB::bind_method("get_normal_bias", &GIProbeData::get_normal_bias);
    ClassDB::bind_method("set_propagation", &GIProbeData::set_propagation);
    ClassDB::bind_method("get_propagation", &GIProbeData::get_propagation);
    ClassDB::bind_method("set_interior", &GIProbeData::set_interior);
    ClassDB::bind_method("is_interior", &GIProbeData::is_interior);
    ClassDB::bind_method("set_compress", &GIProbeData::set_compress);
    ClassDB::bind_method("is_compressed", &GIProbeData::is_compressed);

    const StringName cls = "GIProbeData";
    // These properties carry a bake's result through saving and loading without appearing in the
    // editor. Their names are part of the stored form, so renaming one cuts it off from data saved
    // earlier.
    const auto stored = [&](Variant::Type p_type, const char *p_name, const char *p_setter, const char *p_getter) {
        ClassDB::add_property(cls, PropertyInfo(p_type, p_name, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
                              p_setter, p_getter);
    };
    stored(Variant::AABB, "bounds", "set_bounds", "get_bounds");
    stored(Variant::REAL, "cell_size", "set_cell_size", "get_cell_size");
    stored(Variant::TRANSFORM, "to_cell_xform", "set_to_cell_xform", "get_to_cell_xform");
    stored(Variant::POOL_INT_ARRAY, "dynamic_data", "set_dynamic_data", "get_dynamic_data");
    stored(Variant::INT, "dynamic_range", "set_dynamic_range", "get_dynamic_range");
    stored(Variant::REAL, "energy", "set_energy", "get_energy");
    stored(Variant::REAL, "bias", "set_bias", "get_bias");
    stored(Variant::REAL, "normal_bias", "set_normal_bias", "get_normal_bias");
    stored(Variant::REAL, "propagation", "set_propagation", "get_propagation");
    stored(Variant::BOOL, "interior", "set_interior", "is_interior");
    stored(Variant::BOOL, "compress", "set_compress", "is_compressed");
}

// -- GIProbe --------------------------------------------------------------------------------------

GIProbe::GIProbe() {
    gi_probe = vs()->gi_probe_create();
    set_disable_scale(true);
}

GIProbe::~GIProbe() {
    // This probe belongs to the node. The one inside probe_data is a different object, which
    // ~GIProbeData frees once the last reference to the resource is gone.
    if (gi_probe.is_valid()) {
        vs()->free(gi_probe);
    }
    probe_data.unref();
}

// Gives an empty RID when no data is attached. The setters below test for data first, so they
// never pass that empty RID to the server.
RID GIProbe::_data_probe() const {
    return probe_data.is_valid() ? probe_data->get_rid() : RID();
}

void GIProbe::set_probe_data(const Ref<GIProbeData> &p_data) {
    // The instance is switched before the old reference is dropped. Assigning first could release
    // the last reference to the old data, whose destructor frees its server probe while the
    // instance still has it as its base. Null data clears the base.
    vs()->instance_set_base(get_instance(), p_data.is_valid() ? p_data->get_rid() : RID());
    probe_data = p_data;
}

void GIProbe::set_subdiv(Subdiv p_subdiv) {
    // The value later indexes the table in bake_cells, so anything outside the enumeration is
    // refused and the old setting stays. A new value takes effect at the next bake.
    ERR_FAIL_INDEX(p_subdiv, SUBDIV_MAX);
    subdiv = p_subdiv;
}

void GIProbe::set_extents(const Vector3 &p_extents) {
    // Half the size of the box, which is centred on the node: extents of (10, 5, 10) cover -10 to
    // 10, -5 to 5 and -10 to 10. Any value is stored here; bake_cells refuses an axis that is not
    // above zero.
    extents = p_extents;
}

void GIProbe::set_dynamic_range(int p_range) {
    // The bake divides every cell's energy by it.
    ERR_FAIL_COND(p_range < 1);
    // Kept in the node only: unlike the settings below, a new range reaches attached data at the
    // next bake.
    dynamic_range = p_range;
}

void GIProbe::set_energy(float p_energy) {
    // The node's copy is what bake() writes out when the data object is created later; the
    // forwarding lets a change reach existing data without a new bake. Data is a shared resource,
    // so another probe that uses the same object is affected too. The five setters that follow
    // work the same way.
    energy = p_energy;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_energy(_data_probe(), p_energy);
    }
}

void GIProbe::set_bias(float p_bias) {
    bias = p_bias;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_bias(_data_probe(), p_bias);
    }
}

void GIProbe::set_normal_bias(float p_bias) {
    normal_bias = p_bias;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_normal_bias(_data_probe(), p_bias);
    }
}

void GIProbe::set_propagation(float p_propagation) {
    propagation = p_propagation;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_propagation(_data_probe(), p_propagation);
    }
}

void GIProbe::set_interior(bool p_enable) {
    interior = p_enable;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_interior(_data_probe(), p_enable);
    }
}

void GIProbe::set_compress(bool p_enable) {
    compress = p_enable;
    if (probe_data.is_valid()) {
        vs()->gi_probe_set_compress(_data_probe(), p_enable);
    }
}

namespace {

// A channel byte: below 0 gives 0, above 255 gives 255, otherwise truncated (NaN gives 0).
uint32_t channel_byte(double p_value) {
    // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
    // caught too. Both tests have to come before the cast, since converting NaN or an out-of-range
    // value to an integer is undefined. In range the fraction is dropped: 127.5 gives 127.
    if (!(p_value >= 0)) {
        return 0;
    }
    if (p_value > 255) {
        return 255;
    }
    return (uint32_t)p_value;
}

// Coverage in 16 bits; a negative (or NaN) product saturates like a large one.
uint32_t coverage_word(float p_alpha) {
    const double scaled = p_alpha * 65535.0;
    // An alpha of 0.5 scales to 32767.5 and gives 32767, while -0.1 gives 65535. The result never
    // needs more than 16 bits, so pack_octree can put the cell's level in the bits above it.
    if (!(scaled >= 0) || scaled > 65535) {
        return 65535;
    }
    return (uint32_t)scaled;
}

} // namespace

// Walks the tree below and including p_at_node, and appends an entry for each visible mesh whose
// bounds touch the probe's box. Entries come from two independent sources: mesh instances flagged
// for baked light, and spatial nodes that offer a get_meshes method. Transforms are stored
// relative to the probe, because the baker's grid is laid out in that space.
void GIProbe::_find_meshes(Node *p_at_node, List<ProbeMesh> &r_meshes) {
    const Transform to_probe = get_global_transform().affine_inverse();
    const AABB box(-extents, extents * 2);

    MeshInstance *mesh_instance = Object::cast_to<MeshInstance>(p_at_node);
    if (mesh_instance && mesh_instance->get_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT) &&
        mesh_instance->is_visible_in_tree()) {
        const Ref<Mesh> mesh = mesh_instance->get_mesh();
        if (mesh.is_valid()) {
            const Transform xf = to_probe * mesh_instance->get_global_transform();
            // The test uses the mesh's bounds after they are carried into probe space. For a
            // rotated mesh those bounds are larger than the mesh itself, so a mesh just outside
            // the box can be collected as well, but one that reaches inside is not missed.
            if (box.intersects(xf.xform(mesh->get_aabb()))) {
                ProbeMesh entry;
                entry.local_xform = xf;
                entry.mesh = mesh;
                // One entry is pushed for every surface, so that a material's position in the list
                // is its surface index.
                for (int i = 0; i < mesh->get_surface_count(); i++) {
                    entry.instance_materials.push_back(mesh_instance->get_surface_material(i));
                }
                entry.override_material = mesh_instance->get_material_override();
                r_meshes.push_back(entry);
            }
        }
    }

    Spatial *spatial = Object::cast_to<Spatial>(p_at_node);
    // Any spatial node can supply meshes this way without being a MeshInstance. These entries
    // carry no instance or override materials, and the baked-light flag is not consulted for them.
    if (spatial && spatial->is_visible_in_tree() && spatial->has_method("get_meshes")) {
        const Array meshes = spatial->call("get_meshes");
        // Read in pairs (transform, mesh); an unpaired last entry is ignored.
        for (int i = 0; i + 1 < meshes.size(); i += 2) {
            const Ref<Mesh> mesh(meshes[i + 1]);
            if (mesh.is_null()) {
                continue;
            }
            const Transform local = meshes[i];
            // Read from right to left: mesh to node, node to world, world to probe.
            const Transform xf = to_probe * (spatial->get_global_transform() * local);
            if (!box.intersects(xf.xform(mesh->get_aabb()))) {
                continue;
            }
            ProbeMesh entry;
            entry.local_xform = xf;
            entry.mesh = mesh;
            r_meshes.push_back(entry);
        }
    }

    // Children are visited even when this node is hidden or contributes nothing. Each one makes
    // its own visibility test, and nodes that are not spatial still lead to meshes further down.
    for (int i = 0; i < p_at_node->get_child_count(); i++) {
        _find_meshes(p_at_node->get_child(i), r_meshes);
    }
}

// Flattens the baker's cells into one integer array: a header of 16 words, then 12 words for each
// cell in the baker's order. Keeping that order matters because the child entries are copied as
// they are. With 3 cells the array has 16 + 36 = 52 words, and cell 2 starts at word 40.
PoolVector<int> GIProbe::pack_octree(const VoxelLightBaker &p_baker) {
    const LocalVector<VoxelLightBaker::Cell> &cells = p_baker.get_cells();
    PoolVector<int> data;
    ERR_FAIL_COND_V_MSG(data.resize(16 + 12 * (int)cells.size()) != OK, data, "Out of memory packing a GI probe.");
    PoolVector<int>::Write w = data.write();
    // Only words 1 to 6 receive values below; clearing the whole header gives the others a defined
    // content.
    for (int i = 0; i < 16; i++) {
        w[i] = 0;
    }
    w[1] = p_baker.get_subdivision();
    w[2] = p_baker.get_axis_cell_count(0);
    w[3] = p_baker.get_axis_cell_count(1);
    w[4] = p_baker.get_axis_cell_count(2);
    w[5] = (int)cells.size();
    w[6] = p_baker.get_leaf_count();

    for (uint32_t i = 0; i < cells.size(); i++) {
        const VoxelLightBaker::Cell &cell = cells[i];
        // The words are filled through an unsigned pointer, so a channel shifted into the top byte
        // causes no signed overflow. Read back as an int, such a word may be negative.
        uint32_t *out = (uint32_t *)&w[16 + i * 12];
        for (int k = 0; k < 8; k++) {
            out[k] = cell.children[k];
        }
        out[8] = channel_byte(cell.albedo[0] * 255.0) << 16 | channel_byte(cell.albedo[1] * 255.0) << 8 |
                 channel_byte(cell.albedo[2] * 255.0);

        Vector3 emission(cell.emission[0], cell.emission[1], cell.emission[2]);
        // Emission is split into a direction-like colour of length 1 and a separate strength, so
        // that bright values still fit in bytes. The strength reaches 255 at a length of 8 and
        // stays there beyond it. For (4, 0, 0) the colour is (1, 0, 0) and the strength 0.5 * 255
        // = 127.5, cut to 127, which packs as 0xFF00007F. A length of zero skips the division and
        // gives a word of 0.
        const float length = emission.length();
        float intensity = 0;
        if (length > 0) {
            emission /= length;
            intensity = length * 0.125f > 1.0f ? 255.0f : (0.125f * length) * 255.0f;
        }
        out[9] = channel_byte(emission.x * 255.0f) << 24 | channel_byte(emission.y * 255.0f) << 16 |
                 channel_byte(emission.z * 255.0f) << 8 | channel_byte(intensity);

        // Each component is moved from -1 .. 1 to 0 .. 255, with 0 landing on 127. The normal (0,
        // 1, 0) becomes 0x7FFF7F.
        out[10] = channel_byte((cell.normal[0] * 0.5f + 0.5f) * 255.0) << 16 |
                  channel_byte((cell.normal[1] * 0.5f + 0.5f) * 255.0) << 8 |
                  channel_byte((cell.normal[2] * 0.5f + 0.5f) * 255.0);

        // Level 3 with an alpha of 0.5 gives 0x37FFF: the level in the upper half, 0x7FFF in the
        // lower.
        out[11] = uint32_t(cell.level) << 16 | coverage_word(cell.alpha);
    }
    return data;
}

// Adds a child node that shows the baked cells as cubes, one multimesh instance for each leaf. The
// cube mesh is built by hand with corners at -1 and 1, and the baker then fills in the instances.
// Every call adds a new child; views from earlier calls are left in place.
void GIProbe::_create_debug_view(const VoxelLightBaker &p_baker) {
    Ref<MultiMesh> multimesh;
    multimesh.instance();
    multimesh->set_transform_format(MultiMesh::TRANSFORM_3D);
    multimesh->set_color_format(MultiMesh::COLOR_8BIT);
    multimesh->set_instance_count(p_baker.get_leaf_count());

    PoolVector<Vector3> vertices;
    PoolVector<Color> colors;
    for (int face = 0; face < 6; face++) {
        // Axis a is the one the face is perpendicular to; b and c span the face. Faces 0 to 2 lie
        // on the positive side and 3 to 5 on the negative. Face 4 has a = 1, b = 2, c = 0, so it
        // is the y = -1 side and its first corner is (-1, -1, 1). The back table runs the other
        // way round, which keeps the winding clockwise seen from outside on both sides.
        const int a = face % 3, b = (face + 1) % 3, c = (face + 2) % 3;
        static const real_t corners_front[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
        static const real_t corners_back[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
        Vector3 q[4];
        for (int k = 0; k < 4; k++) {
            q[k][a] = face < 3 ? 1 : -1;
            q[k][b] = face < 3 ? corners_front[k][0] : corners_back[k][0];
            q[k][c] = face < 3 ? corners_front[k][1] : corners_back[k][1];
        }
        // Two triangles that share the diagonal from corner 0 to corner 2. The mesh has no index
        // array, so those corners are repeated: 6 faces give 36 vertices.
        for (int k : {0, 1, 2, 2, 3, 0}) {
            (void)vertices.push_back(q[k]);
            (void)colors.push_back(Color(1, 1, 1, 1));
        }
    }
    Array arrays;
    (void)arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    arrays[Mesh::ARRAY_COLOR] = colors;
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);

    Ref<SpatialMaterial> material;
    material.instance();
    // Unshaded with the albedo taken from the vertex colour, so that scene lighting does not alter
    // the colours shown for the cells.
    material->set_flag(SpatialMaterial::FLAG_SRGB_VERTEX_COLOR, true);
    material->set_flag(SpatialMaterial::FLAG_ALBEDO_FROM_VERTEX_COLOR, true);
    material->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
    material->set_albedo(Color(1, 1, 1, 1));
    mesh->surface_set_material(0, material);
    multimesh->set_mesh(mesh);

    int counter = 0;
    p_baker.write_debug_instances(0, 0, p_baker.get_cube_bounds(), multimesh, counter);

    MultiMeshInstance *view = memnew(MultiMeshInstance);
    view->set_multimesh(multimesh);
    add_child(view);
    view->set_owner(get_owner());
}

// Runs the part that real and debug bakes share and leaves the finished cells in r_baker. A null
// start node means the probe's parent; with no parent either, the bake fails. On false nothing has
// been plotted, and the caller must not use the baker's contents.
bool GIProbe::bake_cells(Node *p_from_node, VoxelLightBaker &r_baker) {
    if (!p_from_node) {
        p_from_node = get_parent();
    }
    ERR_FAIL_NULL_V(p_from_node, false);
    // The baker fits its cell grid by halving the longest axis down to each other one; an empty
    // or NaN axis would never stop that (written so that NaN fails too).
    ERR_FAIL_COND_V_MSG(!(extents.x > 0 && extents.y > 0 && extents.z > 0), false,
                        "GI probe extents must be greater than zero on every axis.");

    // Indexed by the Subdiv value. Each entry is one more than the exponent of the size in the
    // constant's name: SUBDIV_128 is 2 to the power 7 and selects 8.
    static const int SUBDIVISIONS[SUBDIV_MAX] = {7, 8, 9, 10};
    // The grid has to be set up before the first mesh is plotted and closed by end_bake before
    // cells are read. The box is the same one _find_meshes tests against, in probe space.
    r_baker.begin_bake(SUBDIVISIONS[subdiv], AABB(-extents, extents * 2));
    List<ProbeMesh> meshes;
    _find_meshes(p_from_node, meshes);
    for (const List<ProbeMesh>::Element *E = meshes.front(); E; E = E->next()) {
        const ProbeMesh &entry = E->get();
        r_baker.plot_mesh(entry.local_xform, entry.mesh, entry.instance_materials, entry.override_material);
    }
    r_baker.end_bake();
    // Finding no meshes is not a failure: the baker is still closed and the caller goes on with
    // whatever cells it holds.
    return true;
}

// Replaces the probe's data with a fresh bake, or only builds the cube view when
// p_create_visual_debug is set. If bake_cells refuses, the existing data is left as it was.
void GIProbe::bake(Node *p_from_node, bool p_create_visual_debug) {
    VoxelLightBaker baker;
    if (!bake_cells(p_from_node, baker)) {
        return;
    }
    const AABB box(-extents, extents * 2);

    // Leaves before any data is written, so a debug bake never changes the stored result.
    if (p_create_visual_debug) {
        _create_debug_view(baker);
        return;
    }

    const PoolVector<int> data = pack_octree(baker);
    // Existing data is rewritten in place, so every user of that resource sees the new bake. A new
    // object is made only for a probe that has none.
    Ref<GIProbeData> probe = probe_data;
    if (probe.is_null()) {
        probe.instance();
    }
    const RID rid = probe->get_rid();
    vs()->gi_probe_set_bounds(rid, box);
    vs()->gi_probe_set_cell_size(rid, baker.get_cell_size());
    vs()->gi_probe_set_dynamic_data(rid, data);
    vs()->gi_probe_set_dynamic_range(rid, dynamic_range);
    // The settings are written along with the cells because a newly created data object has not
    // received them: the setters forward only to data that is already attached.
    vs()->gi_probe_set_energy(rid, energy);
    vs()->gi_probe_set_bias(rid, bias);
    vs()->gi_probe_set_normal_bias(rid, normal_bias);
    vs()->gi_probe_set_propagation(rid, propagation);
    vs()->gi_probe_set_interior(rid, interior);
    vs()->gi_probe_set_compress(rid, compress);
    vs()->gi_probe_set_to_cell_xform(rid, baker.get_cell_space_transform());
    // Attached last, so new data becomes the instance's base only when it is completely filled in.
    set_probe_data(probe);
}

String GIProbe::get_configuration_warning() const {
    String warning = VisualInstance::get_configuration_warning();
    // Puts a blank line between messages, but none in front of the first, so the inherited warning
    // and each one added here read as separate paragraphs.
    const auto append = [&warning](const String &p_text) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
        warning += p_text;
    };
    // The null test lets the warning be asked for when no OS singleton exists.
    if (OS::get_singleton() && OS::get_singleton()->get_current_video_driver() == 1) { // GLES2
        append("GIProbes are not supported by the GLES2 video driver.\nUse a BakedLightmap instead.");
    }
    if (compress) {
        append("The GIProbe Compress property has been deprecated due to known bugs and no longer has any "
               "effect.\nTo remove this warning, disable the GIProbe's Compress property.");
    }
    return warning;
}

// Bakes from the parent, since the start node is null, and adds the cube view without touching the
// stored data.
void GIProbe::debug_bake() {
    bake(nullptr, true);
}

AABB GIProbe::get_aabb() const {
    // The same box the bake covers, in the node's own space.
    return AABB(-extents, extents * 2);
}

PoolVector<Face3> GIProbe::get_faces(uint32_t) const {
    return PoolVector<Face3>();
}

void GIProbe::_bind_methods() {
    ClassDB::bind_method("set_probe_data", &GIProbe::set_probe_data);
    ClassDB::bind_method("get_probe_data", &GIProbe::get_probe_data);
    ClassDB::bind_method("set_subdiv", &GIProbe::set_subdiv);
    ClassDB::bind_method("get_subdiv", &GIProbe::get_subdiv);
    ClassDB::bind_method("set_extents", &GIProbe::set_extents);
    ClassDB::bind_method("get_extents", &GIProbe::get_extents);
    ClassDB::bind_method("set_dynamic_range", &GIProbe::set_dynamic_range);
    ClassDB::bind_method("get_dynamic_range", &GIProbe::get_dynamic_range);
    ClassDB::bind_method("set_energy", &GIProbe::set_energy);
    ClassDB::bind_method("get_energy", &GIProbe::get_energy);
    ClassDB::bind_method("set_bias", &GIProbe::set_bias);
    ClassDB::bind_method("get_bias", &GIProbe::get_bias);
    ClassDB::bind_method("set_normal_bias", &GIProbe::set_normal_bias);
    ClassDB::bind_method("get_normal_bias", &GIProbe::get_normal_bias);
    ClassDB::bind_method("set_propagation", &GIProbe::set_propagation);
    ClassDB::bind_method("get_propagation", &GIProbe::get_propagation);
    ClassDB::bind_method("set_interior", &GIProbe::set_interior);
    ClassDB::bind_method("is_interior", &GIProbe::is_interior);
    ClassDB::bind_method("set_compress", &GIProbe::set_compress);
    ClassDB::bind_method("is_compressed", &GIProbe::is_compressed);
    // The defaults fill both parameters: a script that calls bake() with no arguments starts at
    // the parent and writes real data.
    ClassDB::bind_method("bake", &GIProbe::bake, Variant(), false);
    ClassDB::bind_method("debug_bake", &GIProbe::debug_bake);
    ClassDB::set_method_flags("GIProbe", "debug_bake", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDITOR);

    const StringName cls = "GIProbe";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "subdiv", PROPERTY_HINT_ENUM, "64,128,256,512"), "set_subdiv",
                          "get_subdiv");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "extents"), "set_extents", "get_extents");
    // The upper limit of 16 binds only the editor; the setter itself refuses values below 1 and
    // accepts larger ones.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "dynamic_range", PROPERTY_HINT_RANGE, "1,16,1"),
                          "set_dynamic_range", "get_dynamic_range");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "energy", PROPERTY_HINT_RANGE, "0,16,0.01,or_greater"),
                          "set_energy", "get_energy");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "propagation", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_propagation", "get_propagation");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bias", PROPERTY_HINT_RANGE, "0,4,0.001"), "set_bias",
                          "get_bias");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "normal_bias", PROPERTY_HINT_RANGE, "0,4,0.001"),
                          "set_normal_bias", "get_normal_bias");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "interior"), "set_interior", "is_interior");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "compress"), "set_compress", "is_compressed");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "data", PROPERTY_HINT_RESOURCE_TYPE, "GIProbeData",
                                       PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_DO_NOT_SHARE_ON_DUPLICATE),
                          "set_probe_data", "get_probe_data");

    static const char *const SUBDIV_NAMES[SUBDIV_MAX + 1] = {"SUBDIV_64", "SUBDIV_128", "SUBDIV_256", "SUBDIV_512",
                                                             "SUBDIV_MAX"};
    // The bound is inclusive because the name table has one entry more than there are sizes: the
    // last turn registers SUBDIV_MAX itself. The names must keep the enumeration's order, since
    // the index is the value bound.
    for (int i = 0; i <= SUBDIV_MAX; i++) {
        ClassDB::bind_integer_constant(cls, "Subdiv", SUBDIV_NAMES[i], i);
    }
}
