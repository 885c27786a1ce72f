/*
 * Draws a mesh through the node's server instance and, when a skin is bound and software skinning
 * is in use, deforms it on the CPU. Changes of mesh, skin or skeleton path lead to
 * _initialize_skinning, which decides whether the instance shows the mesh itself or a private
 * copy. For the copy, the skeleton's "skeleton_updated" signal drives _update_skinning, which
 * rewrites the vertices from saved source bytes. Per-surface materials are indexed by the source
 * mesh and translated for the copy. The rest merges several meshes into this node and builds debug
 * lines or collision bodies from its mesh.
 */
#include "scene/3d/mesh_instance.h"

#include "core/object/class_db.h"
#include "core/string/core_string_names.h"
#include "core/string/print_string.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/material.h"
#include "servers/visual_server.h"

namespace {

// The hint of a node path whose hint string names the class the path is meant to reach.
constexpr PropertyHint NODE_PATH_TYPES_HINT = PropertyHint(37);

} // namespace

int MeshInstance::software_skinning_forced = -1;
// Shared by all instances: each flag is cleared at its first warning, so the message appears once
// per run and not once per merge.
bool MeshInstance::warn_no_vertices = true;
bool MeshInstance::warn_index_out_of_range = true;

// A negative override, the starting value -1, leaves the choice to _is_software_skinning_enabled.
// Zero forces the software path off, and a positive number forces it on.
bool MeshInstance::_software_skinning_in_use() {
    return software_skinning_forced < 0 ? _is_software_skinning_enabled() : software_skinning_forced != 0;
}

MeshInstance::~MeshInstance() {
    _clear_software_skinning();
}

// Moves the node to another mesh in a fixed order: leave the old mesh's signal, leave the
// skeleton's signal, drop the software copy, then take the new mesh and set up skinning again.
// Setting the same mesh returns at once and keeps the blend shape weights, which a real change
// throws away. A null mesh clears the instance's base and stops there, leaving the material list
// as it was.
void MeshInstance::set_mesh(const Ref<Mesh> &p_mesh) {
    if (mesh == p_mesh) {
        return;
    }
    // Every check that can stop the change comes before the first disconnection, so that a refused
    // change leaves the old mesh connected as it was.
    const bool skeleton_connected =
            skin_ref.is_valid() && mesh.is_valid() && _software_skinning_in_use() && is_visible_in_tree();
    // The signal is connected just while these conditions hold, so a hidden node or one without a
    // skin has nothing to undo. Without the skeleton node the connection could not be removed,
    // which is why the change is refused here.
    if (skeleton_connected) {
        ERR_FAIL_COND(!skin_ref->get_skeleton_node());
    }
    if (mesh.is_valid()) {
        mesh->disconnect(CoreStringNames::get_singleton()->changed, this, "_mesh_changed");
    }
    if (skeleton_connected) {
        _connect_skeleton_updated(false);
    }
    // The copy was built from the old mesh's surfaces, so it has to go before the mesh is
    // replaced.
    _clear_software_skinning();
    mesh = p_mesh;
    blend_shape_tracks.clear();
    if (mesh.is_null()) {
        set_base(RID());
        return;
    }
    for (int i = 0; i < mesh->get_blend_shape_count(); i++) {
        BlendShapeTrack track;
        track.idx = i;
        // The key doubles as the property name that _set and _get look up, for example
        // "blend_shapes/smile", and idx is the number the server knows the shape by. If two shapes
        // have the same name, they share one key and the later index replaces the earlier one.
        blend_shape_tracks["blend_shapes/" + String(mesh->get_blend_shape_name(i))] = track;
    }
    (void)mesh->connect(CoreStringNames::get_singleton()->changed, this, "_mesh_changed");
    (void)materials.resize(mesh->get_surface_count());
    // No reset is asked for because the copy is already gone, and no attachment because the skin
    // reference is still the same one.
    _initialize_skinning(false, false);
}

// Runs on the mesh's "changed" signal. The material list follows the new surface count. A software
// copy is rebuilt, because its saved bytes and formats describe the surfaces as they were; without
// a copy the instance uses the mesh directly and needs nothing more.
void MeshInstance::_mesh_changed() {
    ERR_FAIL_COND(mesh.is_null());
    (void)materials.resize(mesh->get_surface_count());
    if (software_skinning) {
        _initialize_skinning(true, true);
    }
}

// Two references are kept: skin is what the caller set, while skin_internal is what gets
// registered and may later be replaced by a skin the skeleton makes. Outside the tree the path
// cannot be resolved, so registration waits for NOTIFICATION_ENTER_TREE.
void MeshInstance::set_skin(const Ref<Skin> &p_skin) {
    skin_internal = p_skin;
    skin = p_skin;
    if (is_inside_tree()) {
        _resolve_skeleton_path();
    }
}

void MeshInstance::set_skeleton_path(const NodePath &p_skeleton) {
    skeleton_path = p_skeleton;
    if (is_inside_tree()) {
        _resolve_skeleton_path();
    }
}

// Can be called repeatedly with the same argument: the present state is asked first, so the signal
// is not connected twice, nor disconnected when it was not connected. Without a skin reference or
// a skeleton node it does nothing.
void MeshInstance::_connect_skeleton_updated(bool p_connect) {
    Skeleton *skeleton = skin_ref.is_valid() ? skin_ref->get_skeleton_node() : nullptr;
    if (!skeleton) {
        return;
    }
    const bool connected = skeleton->is_connected("skeleton_updated", this, "_update_skinning");
    if (p_connect && !connected) {
        (void)skeleton->connect("skeleton_updated", this, "_update_skinning");
    } else if (!p_connect && connected) {
        skeleton->disconnect("skeleton_updated", this, "_update_skinning");
    }
}

// Turns the path into a skin reference and switches over to it. An empty path, or one that does
// not lead to a Skeleton, gives a null reference, and _initialize_skinning then ends skinning and
// detaches the skeleton. The new skin is registered before the old reference is let go.
void MeshInstance::_resolve_skeleton_path() {
    Ref<SkinReference> new_skin_reference;
    if (!skeleton_path.is_empty()) {
        Skeleton *skeleton = Object::cast_to<Skeleton>(get_node_or_null(skeleton_path));
        if (skeleton) {
            new_skin_reference = skeleton->register_skin(skin_internal);
            if (skin_internal.is_null() && new_skin_reference.is_valid()) {
                // The skeleton made a skin for this node; get_skin still answers the one set.
                skin_internal = new_skin_reference->get_skin();
            }
        }
    }
    // Must come before skin_ref is replaced, since _connect_skeleton_updated finds the skeleton
    // through it. Afterwards the old skeleton could no longer be reached and would go on driving
    // this node.
    if (skin_ref.is_valid() && mesh.is_valid() && _software_skinning_in_use() && is_visible_in_tree()) {
        ERR_FAIL_COND(!skin_ref->get_skeleton_node());
        _connect_skeleton_updated(false);
    }
    skin_ref = new_skin_reference;
    // The last pass used the old skeleton's bones, so its result no longer counts. With the flag
    // cleared, _initialize_skinning runs no pass of its own and waits for the new skeleton's
    // signal.
    skinning_flags &= ~uint32_t(SKINNING_BONES_READY);
    _initialize_skinning(false, true);
}

// Brings the instance in line with the mesh, the skin and the skinning mode. There are three
// cases: a software copy, skinning by the server, and no skin. p_force_reset discards an existing
// copy so that it is built again; p_call_attach_skeleton also sends the server the skeleton, or an
// empty RID where it must not deform anything. Without a mesh it does nothing.
void MeshInstance::_initialize_skinning(bool p_force_reset, bool p_call_attach_skeleton) {
    if (mesh.is_null()) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    bool update_base = false;
    if (skin_ref.is_valid() && _software_skinning_in_use()) {
        // A hidden node stays unconnected, so skeleton updates cost it nothing.
        // NOTIFICATION_VISIBILITY_CHANGED makes the connection when the node is shown.
        if (is_visible_in_tree()) {
            ERR_FAIL_COND(!skin_ref->get_skeleton_node());
            _connect_skeleton_updated(true);
        }
        if (p_force_reset) {
            _clear_software_skinning();
        }
        if (!software_skinning) {
            _build_software_skinning();
            update_base = true;
        }
        if (p_call_attach_skeleton) {
            // The copy's vertices arrive already deformed, so the server's skeleton is detached;
            // otherwise the bones would be applied a second time.
            vs->instance_attach_skeleton(get_instance(), RID());
        }
        // A fresh copy holds the mesh's undeformed vertices. If a pass has succeeded before, the
        // bones are known to be usable and the pose is put back at once, instead of showing the
        // rest shape until the skeleton's next signal. Before the first pass the signal is
        // awaited.
        if (is_visible_in_tree() && (skinning_flags & SKINNING_BONES_READY)) {
            _update_skinning();
        }
    } else if (skin_ref.is_valid()) {
        ERR_FAIL_COND(!skin_ref->get_skeleton_node());
        _connect_skeleton_updated(false);
        if (p_call_attach_skeleton) {
            vs->instance_attach_skeleton(get_instance(), skin_ref->get_skeleton());
        }
        // Noted before the copy is freed, since the pointer is null afterwards. It forces the base
        // to be set again when the instance moves from the copy back to the mesh.
        update_base = software_skinning != nullptr;
        _clear_software_skinning();
    } else {
        if (p_call_attach_skeleton) {
            vs->instance_attach_skeleton(get_instance(), RID());
        }
        update_base = software_skinning != nullptr;
        _clear_software_skinning();
    }

    // The base is sent if a copy was built or dropped, or if the mesh to draw differs from the
    // present base. Otherwise the call ends here and spares the server a repeated base and
    // material update.
    const RID render_mesh = software_skinning ? software_skinning->software_skinning_mesh->get_rid() : mesh->get_rid();
    if (!update_base && render_mesh == get_base()) {
        return;
    }
    set_base(render_mesh);
    _send_surface_materials();
}

// Sends the node's surface materials after a change of base. When the mesh is drawn directly the
// indices are the same on both sides, and the loop stops at the shorter of the two lists.
void MeshInstance::_send_surface_materials() {
    VisualServer *vs = VisualServer::get_singleton();
    if (!software_skinning) {
        for (int i = 0; i < mesh->get_surface_count() && i < materials.size(); i++) {
            if (materials[i].is_valid()) {
                vs->instance_set_surface_material(get_instance(), i, materials[i]->get_rid());
            }
        }
        return;
    }
    // The copy may lack surfaces of the mesh, so every copy surface is sent, cleared ones too: a
    // material left on the instance from an earlier copy would sit on another source surface.
    for (uint32_t i = 0; i < software_skinning->surface_data.size(); i++) {
        // With three source surfaces of which the second was left out, the copy has surfaces 0 and
        // 1, and surface 1 has source_surface 2. It therefore gets materials[2], not materials[1].
        // A source outside the list, or an unset material, sends an empty RID.
        const int source = software_skinning->surface_data[i].source_surface;
        const RID material = source >= 0 && source < materials.size() && materials[source].is_valid()
                                     ? materials[source]->get_rid()
                                     : RID();
        vs->instance_set_surface_material(get_instance(), int(i), material);
    }
}

// The index counts the source mesh's surfaces, and set_mesh or _mesh_changed sizes the list, so a
// mesh must be set first. With a software copy a rebuild is needed even for one material, because
// the material decides whether the pass also handles tangents and corrects normals.
void MeshInstance::set_surface_material(int p_surface, const Ref<Material> &p_material) {
    ERR_FAIL_INDEX(p_surface, materials.size());
    materials.write[p_surface] = p_material;
    if (software_skinning) {
        // The rebuild sends the materials to the copy's surfaces, which need not have these indices.
        _initialize_skinning(true, true);
        return;
    }
    VisualServer::get_singleton()->instance_set_surface_material(
            get_instance(), p_surface, p_material.is_valid() ? p_material->get_rid() : RID());
}

Ref<Material> MeshInstance::get_surface_material(int p_surface) const {
    ERR_FAIL_INDEX_V(p_surface, materials.size(), Ref<Material>());
    return materials[p_surface];
}

// Three levels, the first set one wins: the override for the whole node, then the node's material
// for this surface, then the one stored in the mesh. The software skinning build and the merge
// code both ask here, so they see the material that is really in effect.
Ref<Material> MeshInstance::get_active_material(int p_surface) const {
    if (get_material_override().is_valid()) {
        return get_material_override();
    }
    const Ref<Material> surface_material = get_surface_material(p_surface);
    if (surface_material.is_valid()) {
        return surface_material;
    }
    if (mesh.is_valid()) {
        return mesh->surface_get_material(p_surface);
    }
    return Ref<Material>();
}

void MeshInstance::set_software_skinning_transform_normals(bool p_enabled) {
    if (p_enabled == is_software_skinning_transform_normals_enabled()) {
        return;
    }
    if (p_enabled) {
        skinning_flags |= SKINNING_TRANSFORM_NORMALS;
    } else {
        skinning_flags &= ~uint32_t(SKINNING_TRANSFORM_NORMALS);
    }
    // The choice is built into the copy: it decides which arrays are saved, which formats are left
    // uncompressed and which surfaces are accepted. Changing the flag alone would leave a copy
    // with the wrong layout.
    if (software_skinning) {
        _initialize_skinning(true, true);
    }
}

// An override comes first in get_active_material, which the build of the copy consults, so a new
// one can change how normals and tangents are skinned.
void MeshInstance::set_material_override(const Ref<Material> &p_material) {
    if (p_material == get_material_override()) {
        return;
    }
    GeometryInstance::set_material_override(p_material);
    if (software_skinning) {
        _initialize_skinning(true, true);
    }
}

// No rebuild here, unlike for the override: get_active_material does not look at the overlay, so
// the copy does not depend on it.
void MeshInstance::set_material_overlay(const Ref<Material> &p_material) {
    if (p_material == get_material_overlay()) {
        return;
    }
    GeometryInstance::set_material_overlay(p_material);
}

AABB MeshInstance::get_aabb() const {
    return mesh.is_valid() ? mesh->get_aabb() : AABB();
}

// Answers only when solid or enclosing faces are asked for; other flags, or no mesh, give an empty
// list.
PoolVector<Face3> MeshInstance::get_faces(uint32_t p_usage_flags) const {
    if (!(p_usage_flags & (FACES_SOLID | FACES_ENCLOSING)) || mesh.is_null()) {
        return PoolVector<Face3>();
    }
    const PoolVector<Vector3> vertices = mesh->get_faces();
    PoolVector<Face3> faces;
    // The mesh returns a flat list with three vertices to a triangle. Six vertices make two faces,
    // and face 1 takes entries 3, 4 and 5. The division drops an incomplete triangle at the end.
    if (faces.resize(vertices.size() / 3) != OK) {
        return PoolVector<Face3>();
    }
    PoolVector<Vector3>::Read r = vertices.read();
    PoolVector<Face3>::Write w = faces.write();
    for (int i = 0; i < faces.size(); i++) {
        w[i] = Face3(r[i * 3 + 0], r[i * 3 + 1], r[i * 3 + 2]);
    }
    return faces;
}

// Handles the properties that depend on the mesh: blend shape weights and "material/N". Both need
// the mesh to be set beforehand, since set_mesh creates the tracks and sizes the material list;
// until then such a name is reported as not handled.
bool MeshInstance::_set(const StringName &p_name, const Variant &p_value) {
    if (!get_instance().is_valid()) {
        return false;
    }
    Map<StringName, BlendShapeTrack>::Element *track = blend_shape_tracks.find(p_name);
    if (track) {
        track->value().value = p_value;
        // The weight is kept in the track for _get and sent under the shape's number, since the
        // server does not know the property name.
        VisualServer::get_singleton()->instance_set_blend_shape_weight(get_instance(), track->value().idx,
                                                                       track->value().value);
        return true;
    }
    const String name = p_name;
    if (name.begins_with("material/")) {
        // The part after the slash is the surface number: "material/2" gives 2. A number outside
        // the list returns false, so set_surface_material does not have to report it as an error.
        const int index = name.get_slicec('/', 1).to_int();
        if (index >= materials.size() || index < 0) {
            return false;
        }
        set_surface_material(index, Ref<Material>(p_value));
        return true;
    }
    return false;
}

// Mirrors _set: the same names are recognised in the same order, and anything else returns false.
bool MeshInstance::_get(const StringName &p_name, Variant &r_ret) const {
    if (!get_instance().is_valid()) {
        return false;
    }
    const Map<StringName, BlendShapeTrack>::Element *track = blend_shape_tracks.find(p_name);
    if (track) {
        r_ret = track->value().value;
        return true;
    }
    const String name = p_name;
    if (name.begins_with("material/")) {
        const int index = name.get_slicec('/', 1).to_int();
        if (index >= materials.size() || index < 0) {
            return false;
        }
        r_ret = Variant(materials[index].ptr());
        return true;
    }
    return false;
}

void MeshInstance::_get_property_list(List<PropertyInfo> *p_list) const {
    // Names are collected and sorted as text, so the order shown does not depend on how the map
    // orders its keys. Materials follow, one for each surface of the mesh.
    Vector<String> names;
    for (const Map<StringName, BlendShapeTrack>::Element *e = blend_shape_tracks.front(); e; e = e->next()) {
        names.push_back(String(e->key()));
    }
    names.sort();
    for (int i = 0; i < names.size(); i++) {
        p_list->push_back(PropertyInfo(Variant::REAL, names[i], PROPERTY_HINT_RANGE, "-1,1,0.00001"));
    }
    if (mesh.is_valid()) {
        for (int i = 0; i < mesh->get_surface_count(); i++) {
            p_list->push_back(PropertyInfo(Variant::OBJECT, vformat("%s/%d", "material", i),
                                           PROPERTY_HINT_RESOURCE_TYPE, "ShaderMaterial,SpatialMaterial"));
        }
    }
}

void MeshInstance::_notification(int p_what) {
    // A node path can be resolved only inside the tree, so a skin or path set earlier takes effect
    // here.
    if (p_what == NOTIFICATION_ENTER_TREE) {
        _resolve_skeleton_path();
        return;
    }
    if (p_what != NOTIFICATION_VISIBILITY_CHANGED || skin_ref.is_null() || mesh.is_null() ||
        !_software_skinning_in_use()) {
        return;
    }
    ERR_FAIL_COND(!skin_ref->get_skeleton_node());
    // Connects when the node becomes visible and disconnects when it is hidden, so hidden meshes
    // are not skinned. No pass runs here; the vertices change with the skeleton's next update.
    _connect_skeleton_updated(is_visible_in_tree());
}

// -- Software skinning -------------------------------------------------------------------------------

void MeshInstance::_clear_software_skinning() {
    if (!software_skinning) {
        return;
    }
    memdelete(software_skinning); // each record closes its write access before its buffers go
    software_skinning = nullptr;
}

void MeshInstance::_build_software_skinning() {
    // Building over an existing copy would lose the pointer to it, so callers clear it first.
    ERR_FAIL_COND(software_skinning);
    // Reported but not fatal: the copy is still built, and its surfaces are added with an empty
    // blend shape list.
    if (mesh->get_blend_shape_count() > 0) {
        ERR_PRINT("Blend shapes are not supported for software skinning.");
    }
    VisualServer *vs = VisualServer::get_singleton();
    SoftwareSkinning *state = memnew(SoftwareSkinning);
    state->software_skinning_mesh.instance();
    const Ref<ArrayMesh> &copy = state->software_skinning_mesh;
    const RID mesh_rid = copy->get_rid();
    state->surface_data.reserve(uint32_t(MAX(mesh->get_surface_count(), 0)));

    for (int surface_index = 0; surface_index < mesh->get_surface_count(); surface_index++) {
        // A surface that cannot be skinned is left out of the copy and the others go on. It needs
        // triangles as well as positions, bones and weights, since the pass reads all three
        // arrays.
        ERR_CONTINUE(Mesh::PRIMITIVE_TRIANGLES != mesh->surface_get_primitive_type(surface_index));
        uint32_t format = mesh->surface_get_format(surface_index);
        ERR_CONTINUE(0 == (format & Mesh::ARRAY_FORMAT_VERTEX));
        ERR_CONTINUE(0 == (format & Mesh::ARRAY_FORMAT_BONES));
        ERR_CONTINUE(0 == (format & Mesh::ARRAY_FORMAT_WEIGHTS));

        SkinnedSurface record;
        record.source_surface = surface_index;
        Array write_arrays = mesh->surface_get_arrays(surface_index);
        // The surface is split in two. read_arrays holds what the pass takes in: positions, bones,
        // weights and, if wanted, normals and tangents. write_arrays holds what is drawn, with
        // colours, texture coordinates and indices still in it.
        Array read_arrays;
        ERR_CONTINUE(read_arrays.resize(Mesh::ARRAY_MAX) != OK);
        read_arrays[Mesh::ARRAY_VERTEX] = write_arrays[Mesh::ARRAY_VERTEX];
        read_arrays[Mesh::ARRAY_BONES] = write_arrays[Mesh::ARRAY_BONES];
        read_arrays[Mesh::ARRAY_WEIGHTS] = write_arrays[Mesh::ARRAY_WEIGHTS];
        // Without bones and weights the drawn surface is an ordinary one, which the server has no
        // reason to skin again.
        write_arrays[Mesh::ARRAY_BONES] = Variant();
        write_arrays[Mesh::ARRAY_WEIGHTS] = Variant();

        const bool transform_normals = skinning_flags & SKINNING_TRANSFORM_NORMALS;
        if (transform_normals) {
            // Once normals are to be transformed, a surface without them is left out of the copy
            // altogether, not just skinned without normals.
            ERR_CONTINUE(0 == (format & Mesh::ARRAY_FORMAT_NORMAL));
            read_arrays[Mesh::ARRAY_NORMAL] = write_arrays[Mesh::ARRAY_NORMAL];
            // Only spatial materials say what they need here: the headless storage reports neither
            // tangents nor correct normals for shader materials.
            const Ref<SpatialMaterial> material = get_active_material(surface_index);
            if (material.is_valid()) {
                record.skins_tangents = material->get_feature(SpatialMaterial::FEATURE_NORMAL_MAPPING);
                record.corrects_normals = material->get_flag(SpatialMaterial::FLAG_ENSURE_CORRECT_NORMALS);
            }
            if (record.skins_tangents) {
                ERR_CONTINUE(0 == (format & Mesh::ARRAY_FORMAT_TANGENT));
                read_arrays[Mesh::ARRAY_TANGENT] = write_arrays[Mesh::ARRAY_TANGENT];
            }
        }

        // The pass reads and writes plain floats at fixed offsets.
        format &= ~uint32_t(Mesh::ARRAY_COMPRESS_VERTEX | Mesh::ARRAY_COMPRESS_WEIGHTS |
                            Mesh::ARRAY_FLAG_USE_16_BIT_BONES);
        if (transform_normals) {
            // The octahedral form packs normals (and tangents) into 16-bit pairs whatever their
            // own compression bits say; the pass reads and writes three floats.
            format &= ~uint32_t(Mesh::ARRAY_COMPRESS_NORMAL | Mesh::ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION);
        }
        // Tangents lose their compression only when the pass writes them; otherwise they stay in
        // the packed form of the source.
        if (record.skins_tangents) {
            format &= ~uint32_t(Mesh::ARRAY_COMPRESS_TANGENT);
        }
        // The pass walks the vertices with a single stride, so a vertex's position, normal and
        // tangent have to lie together in one block.
        format |= Mesh::ARRAY_FLAG_KEEP_INTERLEAVED;

        // Surfaces left out above shift the copy's indices: the copy's own index is used from here.
        const int copy_surface = copy->get_surface_count();
        copy->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, read_arrays, Array(), format);
        ERR_CONTINUE(copy->get_surface_count() != copy_surface + 1);
        // The server has now packed the input arrays; the bytes and the format that describes them
        // are saved before the surface is removed. This surface is never drawn, it serves to get
        // the layout.
        record.source_bytes = vs->mesh_surface_get_array(mesh_rid, copy_surface);
        record.format_read = copy->surface_get_format(copy_surface);
        // Frees the index so that the drawn surface lands on the same one. If copy_surface is 1,
        // the input surface sat at 1 for a moment and the drawn one takes its place; surface_data
        // thereby stays parallel to the copy's surfaces.
        copy->surface_remove(copy_surface);

        copy->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, write_arrays, Array(), format);
        ERR_CONTINUE(copy->get_surface_count() != copy_surface + 1);
        copy->surface_set_material(copy_surface, mesh->surface_get_material(surface_index));
        record.write_bytes = vs->mesh_surface_get_array(mesh_rid, copy_surface);
        // The write access stays open as long as the record lives, so each pass writes straight
        // into the buffer that it then sends to the server.
        record.write_access = record.write_bytes.write();
        state->surface_data.push_back(record);
    }
    // Published only after the loop, so that the other methods do not see a half-built copy.
    software_skinning = state;
}

namespace {

// Copying the bytes works at any address, where reading through a float pointer would require
// alignment.
float read_float(const uint8_t *p_at) {
    float value;
    memcpy(&value, p_at, sizeof(value));
    return value;
}

Vector3 read_vector3(const uint8_t *p_at) {
    return Vector3(read_float(p_at), read_float(p_at + 4), read_float(p_at + 8));
}

// The components are narrowed to 32-bit floats first, so exactly 12 bytes are written whatever the
// width of Vector3's own type.
void write_vector3(uint8_t *p_at, const Vector3 &p_value) {
    const float values[3] = {float(p_value.x), float(p_value.y), float(p_value.z)};
    memcpy(p_at, values, sizeof(values));
}

// The inverse transpose of p_basis, which keeps normals perpendicular to transformed faces. A
// singular basis (a zero weight sum, a zero scale) has none; its cofactor matrix, the inverse
// transpose times the determinant, still points normals the right way (or makes them zero), where
// the inverse would make them NaN.
Basis normal_basis_of(const Basis &p_basis) {
    if (p_basis.determinant() != 0) {
        return p_basis.inverse().transposed();
    }
    // The rows of the cofactor matrix are cross products of the basis rows. For a scale of (2, 3,
    // 0) the first two come out as zero and the third is (2, 0, 0) x (0, 3, 0) = (0, 0, 6). A
    // normal along z stays along z and the others become zero, which fits a mesh flattened onto
    // the xy plane.
    const Vector3 *rows = p_basis.elements;
    const Vector3 c0 = rows[1].cross(rows[2]);
    const Vector3 c1 = rows[2].cross(rows[0]);
    const Vector3 c2 = rows[0].cross(rows[1]);
    return Basis(c0.x, c0.y, c0.z, c1.x, c1.y, c1.z, c2.x, c2.y, c2.z);
}

// Whether p_count vertices of stride p_stride, each reaching p_reach bytes past its base, fit in
// p_size bytes.
bool layout_fits(uint64_t p_count, uint64_t p_stride, uint64_t p_reach, uint64_t p_size) {
    // The last vertex needs just its reach, not a whole stride. Three vertices of stride 32 and
    // reach 28 need 2 * 32 + 28 = 92 bytes, so 96 are enough. Zero vertices are answered first,
    // because p_count - 1 would wrap around. The 64-bit types keep the product from overflowing.
    return p_count == 0 || (p_count - 1) * p_stride + p_reach <= p_size;
}

} // namespace

// One skinning pass over the copy. It runs on the skeleton's signal or directly from
// _initialize_skinning, so it checks its whole setup before it touches a buffer. Then it reads the
// bones once, deforms the vertices of each surface, uploads them and finally sets the new bounds.
void MeshInstance::_update_skinning() {
    ERR_FAIL_COND(!_software_skinning_in_use());
    ERR_FAIL_COND(!is_visible());
    ERR_FAIL_COND(!software_skinning);
    Ref<Mesh> software_skinning_mesh = software_skinning->software_skinning_mesh;
    ERR_FAIL_COND(!software_skinning_mesh.is_valid());
    const RID mesh_rid = software_skinning_mesh->get_rid();
    ERR_FAIL_COND(!mesh_rid.is_valid());
    ERR_FAIL_COND(!mesh.is_valid());
    const RID source_mesh_rid = mesh->get_rid();
    ERR_FAIL_COND(!source_mesh_rid.is_valid());
    ERR_FAIL_COND(skin_ref.is_null());
    const RID skeleton = skin_ref->get_skeleton();
    ERR_FAIL_COND(!skeleton.is_valid());

    VisualServer *vs = VisualServer::get_singleton();
    const int num_bones = vs->skeleton_get_bone_count(skeleton);
    ERR_FAIL_COND(num_bones <= 0);
    LocalVector<Transform> bones; // one block per pass, nothing per vertex
    bones.resize(uint32_t(num_bones));
    for (int bone = 0; bone < num_bones; bone++) {
        bones[bone] = vs->skeleton_bone_get_transform(skeleton, bone);
    }

    // The largest finite float. The box starts inside out, with its minimum above and its maximum
    // below every finite position, so the first vertex sets both ends.
    const float largest = 3.4028235e38f;
    Vector3 aabb_min(largest, largest, largest);
    Vector3 aabb_max(-largest, -largest, -largest);
    const bool transform_normals = skinning_flags & SKINNING_TRANSFORM_NORMALS;

    for (int surface_index = 0; surface_index < software_skinning_mesh->get_surface_count(); surface_index++) {
        ERR_CONTINUE((uint32_t)surface_index >= software_skinning->surface_data.size());
        // The loop counts the copy's surfaces. The record supplies the matching surface of the
        // source mesh, whose number is higher when earlier surfaces were left out.
        SkinnedSurface &data = software_skinning->surface_data[surface_index];
        const int source_surface = data.source_surface;

        const uint32_t format_write = software_skinning_mesh->surface_get_format(surface_index);
        const int vertex_count_write = software_skinning_mesh->surface_get_array_len(surface_index);
        const int index_count_write = software_skinning_mesh->surface_get_array_index_len(surface_index);
        uint32_t array_offsets_write[Mesh::ARRAY_MAX];
        uint32_t array_strides_write[Mesh::ARRAY_MAX];
        // The two layouts are worked out separately because they hold different arrays: the input
        // has bones and weights, the output has texture coordinates and the like. Their strides
        // and offsets therefore differ in general.
        vs->mesh_surface_make_offsets_from_format(format_write, vertex_count_write, index_count_write,
                                                  array_offsets_write, array_strides_write);
        // Only a layout with normals has a normal stride to agree with.
        ERR_FAIL_COND((format_write & Mesh::ARRAY_FORMAT_NORMAL) &&
                      array_strides_write[Mesh::ARRAY_VERTEX] != array_strides_write[Mesh::ARRAY_NORMAL]);
        const uint32_t stride_write = array_strides_write[Mesh::ARRAY_VERTEX];
        const uint32_t offset_vertices_write = array_offsets_write[Mesh::ARRAY_VERTEX];
        const uint32_t offset_normals_write = array_offsets_write[Mesh::ARRAY_NORMAL];
        const uint32_t offset_tangents_write = array_offsets_write[Mesh::ARRAY_TANGENT];

        const uint32_t format_read = data.format_read;
        ERR_CONTINUE(0 == (format_read & Mesh::ARRAY_FORMAT_BONES));
        ERR_CONTINUE(0 == (format_read & Mesh::ARRAY_FORMAT_WEIGHTS));

        const int vertex_count = mesh->surface_get_array_len(source_surface);
        const int index_count = mesh->surface_get_array_index_len(source_surface);
        // Input and output are walked with the same vertex number, so their counts must agree. A
        // source mesh that has changed its vertex count since the build is caught here.
        ERR_CONTINUE(vertex_count != vertex_count_write);

        uint32_t array_offsets[Mesh::ARRAY_MAX];
        uint32_t array_strides[Mesh::ARRAY_MAX];
        vs->mesh_surface_make_offsets_from_format(format_read, vertex_count, index_count, array_offsets,
                                                  array_strides);
        ERR_FAIL_COND((format_read & Mesh::ARRAY_FORMAT_NORMAL) &&
                      array_strides[Mesh::ARRAY_VERTEX] != array_strides[Mesh::ARRAY_NORMAL]);
        const uint32_t stride = array_strides[Mesh::ARRAY_VERTEX];
        const uint32_t offset_vertices = array_offsets[Mesh::ARRAY_VERTEX];
        const uint32_t offset_normals = array_offsets[Mesh::ARRAY_NORMAL];
        const uint32_t offset_tangents = array_offsets[Mesh::ARRAY_TANGENT];
        const uint32_t offset_bones = array_offsets[Mesh::ARRAY_BONES];
        const uint32_t offset_weights = array_offsets[Mesh::ARRAY_WEIGHTS];

        // Nothing is read or written outside the two buffers, whatever layout the server reports.
        const bool normals = transform_normals && (format_read & Mesh::ARRAY_FORMAT_NORMAL) &&
                             (format_write & Mesh::ARRAY_FORMAT_NORMAL);
        const bool tangents = normals && data.skins_tangents && (format_read & Mesh::ARRAY_FORMAT_TANGENT) &&
                              (format_write & Mesh::ARRAY_FORMAT_TANGENT);
        // The furthest byte the loop touches from a vertex's start: 12 for a position, 4 for the
        // bone indices and 16 for four weights. With positions at 0, bones at 12 and weights at
        // 16, that is max(12, 16, 32) = 32.
        uint32_t reach = MAX(offset_vertices + 12, MAX(offset_bones + 4, offset_weights + 16));
        uint32_t reach_write = offset_vertices_write + 12;
        if (normals) {
            reach = MAX(reach, offset_normals + 12);
            reach_write = MAX(reach_write, offset_normals_write + 12);
        }
        if (tangents) {
            reach = MAX(reach, offset_tangents + 12);
            reach_write = MAX(reach_write, offset_tangents_write + 12);
        }
        ERR_CONTINUE(!layout_fits(uint64_t(MAX(vertex_count, 0)), stride, reach, uint64_t(data.source_bytes.size())));
        ERR_CONTINUE(!layout_fits(uint64_t(MAX(vertex_count, 0)), stride_write, reach_write,
                                  uint64_t(data.write_bytes.size())));

        PoolVector<uint8_t>::Read read = data.source_bytes.read();
        const uint8_t *source = read.ptr();
        uint8_t *target = data.write_access.ptr();
        for (int vertex = 0; vertex < vertex_count; vertex++) {
            const uint8_t *in = source + uint64_t(vertex) * stride;
            uint8_t *out = target + uint64_t(vertex) * stride_write;

            // An influence naming a bone the skeleton lacks adds nothing.
            Transform transform;
            // The sum must start from zero. A default Transform is the identity, which would count
            // as one more bone of full weight.
            transform.basis = Basis(0, 0, 0, 0, 0, 0, 0, 0, 0);
            transform.origin = Vector3();
            for (int influence = 0; influence < 4; influence++) {
                // One byte per index, so at most 255. The build cleared the flag for 16-bit bones
                // to make this hold.
                const int bone = in[offset_bones + influence];
                const float weight = read_float(in + offset_weights + influence * 4);
                if (bone >= num_bones) {
                    continue;
                }
                const Transform &pose = bones[bone];
                // Adds the bone's matrix in proportion to its weight. Two unrotated bones with
                // weights 0.75 and 0.25 and origins (4, 0, 0) and (0, 0, 0) give the identity
                // basis and the origin (3, 0, 0). The weights are used as they come and are not
                // normalised.
                for (int row = 0; row < 3; row++) {
                    transform.basis.elements[row] += pose.basis.elements[row] * weight;
                }
                transform.origin += pose.origin * weight;
            }

            // The input is the saved source position, not the result of the last pass, so
            // deformations do not pile up from frame to frame.
            const Vector3 position = transform.xform(read_vector3(in + offset_vertices));
            write_vector3(out + offset_vertices_write, position);
            if (normals) {
                // The blended basis itself keeps normals perpendicular for rotations and uniform
                // scales. The costlier inverse transpose is taken just for materials that ask for
                // correct normals under uneven scaling.
                const Basis normal_basis = data.corrects_normals ? normal_basis_of(transform.basis) : transform.basis;
                write_vector3(out + offset_normals_write, normal_basis.xform(read_vector3(in + offset_normals)));
                if (tangents) {
                    // Three of the tangent's four floats are written. The fourth, its sign, keeps
                    // the value it had when the surface was built.
                    write_vector3(out + offset_tangents_write,
                                  normal_basis.xform(read_vector3(in + offset_tangents)));
                }
            }
            aabb_min.x = MIN(aabb_min.x, position.x);
            aabb_min.y = MIN(aabb_min.y, position.y);
            aabb_min.z = MIN(aabb_min.z, position.z);
            aabb_max.x = MAX(aabb_max.x, position.x);
            aabb_max.y = MAX(aabb_max.y, position.y);
            aabb_max.z = MAX(aabb_max.z, position.z);
        }
        // The whole buffer is uploaded from offset 0, including the colours and texture
        // coordinates that the pass left as they were.
        vs->mesh_surface_update_region(mesh_rid, surface_index, 0, data.write_bytes);
    }

    // One box spans all surfaces of the copy. The corners are turned into a position and a size,
    // so a minimum of -1 and a maximum of 3 give the size 4.
    vs->mesh_set_custom_aabb(mesh_rid, AABB(aabb_min, aabb_max - aabb_min));
    // Set only at the end of a completed pass; from now on _initialize_skinning may run one itself
    // after a rebuild.
    skinning_flags |= SKINNING_BONES_READY;
}

// -- Merging ------------------------------------------------------------------------------------------

bool MeshInstance::is_mergeable_with(Node *p_other) const {
    const MeshInstance *other = Object::cast_to<MeshInstance>(p_other);
    return other && _is_mergeable_with(*other);
}

// Two instances fit together if one merged node could stand for both: equal node-wide settings,
// the same number of surfaces and, surface by surface, the same active material and vertex format.
// Equal formats also mean that _merge_into_mesh_data finds the same attributes in both.
bool MeshInstance::_is_mergeable_with(const MeshInstance &p_other) const {
    if (!get_mesh().is_valid() || !p_other.get_mesh().is_valid()) {
        return false;
    }
    if (!get_allow_merging() || !p_other.get_allow_merging()) {
        return false;
    }
    if (get_material_overlay() != p_other.get_material_overlay() ||
        get_material_override() != p_other.get_material_override()) {
        return false;
    }
    if (get_cast_shadows_setting() != p_other.get_cast_shadows_setting() ||
        get_flag(FLAG_USE_BAKED_LIGHT) != p_other.get_flag(FLAG_USE_BAKED_LIGHT)) {
        return false;
    }
    if (is_visible() != p_other.is_visible()) {
        return false;
    }
    const Ref<Mesh> other_mesh = p_other.get_mesh();
    if (mesh->get_surface_count() != other_mesh->get_surface_count()) {
        return false;
    }
    for (int i = 0; i < mesh->get_surface_count(); i++) {
        if (get_active_material(i) != p_other.get_active_material(i) ||
            mesh->surface_get_format(i) != other_mesh->surface_get_format(i)) {
            return false;
        }
    }
    return true;
}

// Works in two ways. Without r_output it is a test that stops at the first bad triangle and
// returns false. With r_output it appends the good triangles and returns true even if some were
// dropped. Fewer than three indices return true and add nothing, and one or two left over at the
// end are ignored.
bool MeshInstance::filter_valid_triangles(const LocalVector<int> &p_indices, const PoolVector<Vector3> &p_vertices,
                                          LocalVector<int> *r_output) {
    const uint32_t count = p_indices.size();
    if (count < 3) {
        return true;
    }
    const uint32_t vertex_count = uint32_t(MAX(p_vertices.size(), 0));
    PoolVector<Vector3>::Read vertices = p_vertices.read();
    for (uint32_t t = 0; t < count / 3; t++) {
        const int i0 = p_indices[t * 3];
        const int i1 = p_indices[t * 3 + 1];
        const int i2 = p_indices[t * 3 + 2];
        // A triangle that uses a vertex twice has no area, whatever the positions are.
        bool valid = i0 != i1 && i1 != i2 && i0 != i2;
        // A corner outside the vertices is never read: the triangle counts as invalid.
        if (valid && (uint32_t(i0) >= vertex_count || uint32_t(i1) >= vertex_count || uint32_t(i2) >= vertex_count)) {
            valid = false;
        }
        if (valid) {
            const Vector3 p0 = vertices[i0];
            // The edges are scaled up so that small but real triangles pass the fixed limit below.
            // With two perpendicular edges of 0.001, the scaled ones are 1.024 long and the
            // squared cross product is about 1.1. Unscaled it would be 0.000000000001 and the
            // triangle would be taken for empty.
            const Vector3 e1 = (vertices[i1] - p0) * 1024;
            const Vector3 e2 = (vertices[i2] - p0) * 1024;
            const Vector3 c(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            if (c.x * c.x + c.y * c.y + c.z * c.z <= 0.00001f) {
                print_verbose("\t\tdetected zero area triangle, ignoring");
                valid = false;
            }
        }
        if (valid && r_output) {
            r_output->push_back(i0);
            r_output->push_back(i1);
            r_output->push_back(i2);
        }
        if (!valid && !r_output) {
            return false;
        }
    }
    return true;
}

// Sorts out the script's list before the merge. Entries of another type and this node itself are
// reported and skipped, and the rest go on. The order counts: the first one left decides the
// surfaces, the materials and the settings of the result. If none is left, the call fails.
bool MeshInstance::merge_meshes(const Vector<Variant> &p_list, bool p_use_global_space, bool p_check_compatibility) {
    Vector<MeshInstance *> mis;
    for (int i = 0; i < p_list.size(); i++) {
        MeshInstance *mi = Object::cast_to<MeshInstance>(p_list[i].operator Object *());
        if (!mi) {
            ERR_PRINT("Only MeshInstances can be merged.");
            continue;
        }
        if (mi == this) {
            ERR_PRINT("Destination MeshInstance cannot be a source.");
            continue;
        }
        mis.push_back(mi);
    }
    ERR_FAIL_COND_V_MSG(!mis.size(), false, "Array contains no MeshInstances");
    return _merge_meshes(mis, p_use_global_space, p_check_compatibility);
}

// Appends one surface of one source to the growing arrays, moved into the destination's space. A
// source with too few surfaces, or with no vertices in this one, adds nothing.
void MeshInstance::_merge_into_mesh_data(const MeshInstance &p_mi, const Transform &p_dest_tr_inv, int p_surface_id,
                                         PoolVector<Vector3> &r_verts, PoolVector<Vector3> &r_norms,
                                         PoolVector<real_t> &r_tangents, PoolVector<Color> &r_colors,
                                         PoolVector<Vector2> &r_uvs, PoolVector<Vector2> &r_uv2s,
                                         LocalVector<int> &r_inds) {
    print_verbose("\t\t\tmesh data from " + String(p_mi.get_name()));
    const Ref<Mesh> rmesh = p_mi.get_mesh();
    if (rmesh.is_null() || p_surface_id >= rmesh->get_surface_count()) {
        return; // a source without a mesh adds nothing
    }
    const Array arrays = rmesh->surface_get_arrays(p_surface_id);
    const PoolVector<Vector3> verts = arrays[Mesh::ARRAY_VERTEX];
    if (!verts.size()) {
        return;
    }
    const PoolVector<Vector3> normals = arrays[Mesh::ARRAY_NORMAL];
    const PoolVector<real_t> tangents = arrays[Mesh::ARRAY_TANGENT];
    const PoolVector<Color> colors = arrays[Mesh::ARRAY_COLOR];
    const PoolVector<Vector2> uvs = arrays[Mesh::ARRAY_TEX_UV];
    const PoolVector<Vector2> uv2s = arrays[Mesh::ARRAY_TEX_UV2];
    const PoolVector<int> source_indices = arrays[Mesh::ARRAY_INDEX];

    // The first source with vertices decides which attributes the surface has. The arrays run
    // parallel to the vertices, so a source without normals after one with normals would shift
    // those of later sources onto the wrong vertices; such a source is left out whole. These
    // checks come before the first append, so nothing is half added.
    if (r_verts.size()) {
        if ((normals.size() != 0) != (r_norms.size() != 0)) {
            ERR_FAIL_MSG("Attribute mismatch with first Mesh (Normals), ignoring surface.");
        }
        if ((tangents.size() != 0) != (r_tangents.size() != 0)) {
            ERR_FAIL_MSG("Attribute mismatch with first Mesh (Tangents), ignoring surface.");
        }
        if ((colors.size() != 0) != (r_colors.size() != 0)) {
            ERR_FAIL_MSG("Attribute mismatch with first Mesh (Colors), ignoring surface.");
        }
        if ((uvs.size() != 0) != (r_uvs.size() != 0)) {
            ERR_FAIL_MSG("Attribute mismatch with first Mesh (UVs), ignoring surface.");
        }
        if ((uv2s.size() != 0) != (r_uv2s.size() != 0)) {
            ERR_FAIL_MSG("Attribute mismatch with first Mesh (UV2s), ignoring surface.");
        }
    }

    LocalVector<int> indices;
    const int num_inds_before = source_indices.size();
    if (source_indices.size()) {
        indices.resize(uint32_t(source_indices.size()));
        PoolVector<int>::Read r = source_indices.read();
        for (int i = 0; i < source_indices.size(); i++) {
            indices[i] = r[i];
        }
    } else {
        print_verbose("\t\t\t\tindices are blank, creating...");
        // A surface without indices lists its triangles vertex by vertex, so the index is simply
        // the position: 0, 1, 2 and so on.
        indices.resize(uint32_t(verts.size()));
        for (int i = 0; i < verts.size(); i++) {
            indices[i] = i;
        }
    }
    // The first call just tests, so a clean surface is not copied. If a bad triangle turns up, a
    // second call gathers the good ones. Their vertices all stay, so the remaining indices remain
    // correct.
    if (!filter_valid_triangles(indices, verts, nullptr)) {
        LocalVector<int> valid;
        (void)filter_valid_triangles(indices, verts, &valid);
        indices = valid;
        print_verbose("\tignoring INVALID TRIANGLES (duplicate indices or zero area triangle) detected in " +
                      String(p_mi.get_name()) + ", num inds before / after " + itos(num_inds_before) + " / " +
                      itos(indices.size()));
    }

    // Taken before the vertices are appended: it is the offset for this source's indices. If 24
    // vertices are there already, the source's index 5 becomes 29.
    const int first_vert = r_verts.size();
    // Read from right to left: from the source's own space to global space, then to the
    // destination's. With an identity inverse the result stays in global space.
    const Transform tr = p_dest_tr_inv * p_mi.get_global_transform();
    // An uneven scale would tilt normals if they were moved by the plain basis.
    const Basis normal_basis = normal_basis_of(tr.basis);
    {
        PoolVector<Vector3>::Read r = verts.read();
        for (int i = 0; i < verts.size(); i++) {
            (void)r_verts.push_back(tr.xform(r[i]));
        }
    }
    if (normals.size()) {
        PoolVector<Vector3>::Read r = normals.read();
        // Scaling changes the length as well as the direction, so the results are brought back to
        // unit length.
        for (int i = 0; i < normals.size(); i++) {
            (void)r_norms.push_back(normal_basis.xform(r[i]).normalized());
        }
    }
    if (tangents.size()) {
        PoolVector<real_t>::Read r = tangents.read();
        // Four floats belong to a tangent. The first three are turned like the normal, and the
        // fourth, the sign for the binormal, is copied. The bound i + 3 leaves out an incomplete
        // group at the end.
        for (int i = 0; i + 3 < tangents.size(); i += 4) {
            const Vector3 t = normal_basis.xform(Vector3(r[i], r[i + 1], r[i + 2])).normalized();
            (void)r_tangents.push_back(t.x);
            (void)r_tangents.push_back(t.y);
            (void)r_tangents.push_back(t.z);
            (void)r_tangents.push_back(r[i + 3]);
        }
    }
    (void)r_colors.append_array(colors);
    (void)r_uvs.append_array(uvs);
    (void)r_uv2s.append_array(uv2s);
    for (uint32_t i = 0; i < indices.size(); i++) {
        r_inds.push_back(indices[i] + first_vert);
    }
}

// Merges surface by surface: surface s of the result gathers surface s of the accepted sources.
// The first source is the template for the number of surfaces, the materials and the node
// settings. This node changes only after all surfaces have been gathered, so a failure on the way
// leaves its old mesh in place.
bool MeshInstance::_merge_meshes(const Vector<MeshInstance *> &p_list, bool p_use_global_space,
                                 bool p_check_compatibility) {
    if (p_list.empty()) {
        return false;
    }
    const MeshInstance &first = *p_list[0];
    // A first source without a mesh gives nothing to merge into.
    ERR_FAIL_COND_V(first.get_mesh().is_null(), false);

    // Every source is compared with the first one and not with the others. The list stays empty
    // when no check is asked for, which is why it is read only behind p_check_compatibility.
    Vector<bool> compat;
    if (p_check_compatibility) {
        (void)compat.resize(p_list.size());
        compat.write[0] = true;
        for (int n = 1; n < p_list.size(); n++) {
            compat.write[n] = first._is_mergeable_with(*p_list[n]);
            if (!compat[n]) {
                WARN_PRINT("MeshInstance " + String(p_list[n]->get_name()) + " is incompatible for merging with " +
                           String(first.get_name()) + ", ignoring.");
            }
        }
    }

    Ref<ArrayMesh> new_mesh;
    new_mesh.instance();

    // Starts as the identity, which means global space. It is replaced only when local space is
    // wanted and the node is in the tree, where its global transform is known.
    Transform dest_tr_inv;
    if (!p_use_global_space) {
        if (is_inside_tree()) {
            dest_tr_inv = get_global_transform().affine_inverse();
        } else {
            WARN_PRINT("MeshInstance must be inside tree to merge using local space, falling back to global space.");
        }
    }

    // Surface s of the first source becomes the next surface of the new mesh; a surface that
    // gathers no vertex adds none, so the two indices can differ.
    Vector<int> source_surfaces;
    // Surfaces beyond the first source's count are not merged. Without the compatibility check a
    // source with fewer surfaces can occur; it then adds nothing to the later ones.
    const int surface_count = first.get_mesh()->get_surface_count();
    for (int s = 0; s < surface_count; s++) {
        PoolVector<Vector3> verts;
        PoolVector<Vector3> normals;
        PoolVector<real_t> tangents;
        PoolVector<Color> colors;
        PoolVector<Vector2> uvs;
        PoolVector<Vector2> uv2s;
        LocalVector<int> inds;
        for (int n = 0; n < p_list.size(); n++) {
            if (p_check_compatibility && !compat[n]) {
                continue;
            }
            _merge_into_mesh_data(*p_list[n], dest_tr_inv, s, verts, normals, tangents, colors, uvs, uv2s, inds);
        }

        const bool no_vertices = !verts.size();
        if (no_vertices && warn_no_vertices) {
            warn_no_vertices = false;
            WARN_PRINT("No vertices for surface");
        }
        for (uint32_t i = 0; i < inds.size(); i++) {
            // The unsigned cast catches negative indices together with those that are too large.
            // One bad index ends the whole merge, not just this surface.
            if (uint32_t(inds[i]) >= uint32_t(verts.size())) {
                if (warn_index_out_of_range) {
                    warn_index_out_of_range = false;
                    WARN_PRINT("Mesh index out of range, invalid mesh, aborting");
                }
                return false;
            }
        }
        if (no_vertices) {
            continue; // the mesh takes no surface without vertices
        }

        Array arr;
        (void)arr.resize(Mesh::ARRAY_MAX);
        arr[Mesh::ARRAY_VERTEX] = verts;
        // An attribute array is set only if it was gathered, so the new surface's format holds
        // just what the sources had.
        if (normals.size()) {
            arr[Mesh::ARRAY_NORMAL] = normals;
        }
        if (tangents.size()) {
            arr[Mesh::ARRAY_TANGENT] = tangents;
        }
        if (colors.size()) {
            arr[Mesh::ARRAY_COLOR] = colors;
        }
        if (uvs.size()) {
            arr[Mesh::ARRAY_TEX_UV] = uvs;
        }
        if (uv2s.size()) {
            arr[Mesh::ARRAY_TEX_UV2] = uv2s;
        }
        PoolVector<int> indices;
        (void)indices.resize(int(inds.size()));
        {
            PoolVector<int>::Write w = indices.write();
            for (uint32_t i = 0; i < inds.size(); i++) {
                w[i] = inds[i];
            }
        }
        arr[Mesh::ARRAY_INDEX] = indices;

        const int before = new_mesh->get_surface_count();
        new_mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arr, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);
        // The mesh can refuse a surface. The source number is noted only if the count really went
        // up, so that the materials below do not slip to a neighbouring surface.
        if (new_mesh->get_surface_count() == before + 1) {
            source_surfaces.push_back(s);
        }
    }

    // Comes first because it sizes the material list that set_surface_material checks its index
    // against. The first source is a different node, since merge_meshes drops this one, so its
    // materials can still be read afterwards.
    set_mesh(new_mesh);
    // Each material goes to the surface that holds its source surface.
    for (int i = 0; i < source_surfaces.size(); i++) {
        set_surface_material(i, first.get_active_material(source_surfaces[i]));
    }
    set_material_overlay(first.get_material_overlay());
    set_material_override(first.get_material_override());
    set_cast_shadows_setting(first.get_cast_shadows_setting());
    set_flag(FLAG_USE_BAKED_LIGHT, first.get_flag(FLAG_USE_BAKED_LIGHT));
    return true;
}

// -- Debug tangents -----------------------------------------------------------------------------------

void MeshInstance::create_debug_tangents() {
    if (mesh.is_null()) {
        return;
    }
    // One line mesh is built for all surfaces. A vertex adds three segments, so six points and six
    // colours: 100 vertices give 600 of each. Surfaces without normals or tangents are passed
    // over, and if nothing is gathered no child is added.
    PoolVector<Vector3> lines;
    PoolVector<Color> colors;
    for (int i = 0; i < mesh->get_surface_count(); i++) {
        const Array arrays = mesh->surface_get_arrays(i);
        const PoolVector<Vector3> verts = arrays[Mesh::ARRAY_VERTEX];
        const PoolVector<Vector3> norms = arrays[Mesh::ARRAY_NORMAL];
        const PoolVector<real_t> tangents = arrays[Mesh::ARRAY_TANGENT];
        if (norms.size() == 0 || tangents.size() == 0) {
            continue;
        }
        PoolVector<Vector3>::Read v = verts.read();
        PoolVector<Vector3>::Read n = norms.read();
        PoolVector<real_t>::Read t = tangents.read();
        // The mesh gives one normal and four tangent floats per vertex; a short array ends early.
        const int count = MIN(verts.size(), MIN(norms.size(), tangents.size() / 4));
        for (int j = 0; j < count; j++) {
            const Vector3 vertex = v[j];
            const Vector3 normal = n[j];
            const Vector3 tangent(t[j * 4], t[j * 4 + 1], t[j * 4 + 2]);
            // Rebuilds the third axis from the other two. For the normal (0, 0, 1) and the tangent
            // (1, 0, 0) the cross product is (0, 1, 0), and a fourth float of -1 turns it to (0,
            // -1, 0), as for mirrored texture coordinates.
            const Vector3 binormal = normal.cross(tangent).normalized() * t[j * 4 + 3];
            const struct {
                Vector3 direction;
                // Normals are drawn in blue, tangents in red and binormals in green, as segments
                // of 0.04 times the vector's length.
                Color color;
            } segments[3] = {{normal, Color(0, 0, 1, 1)}, {tangent, Color(1, 0, 0, 1)}, {binormal, Color(0, 1, 0, 1)}};
            for (const auto &segment : segments) {
                (void)lines.push_back(vertex);
                (void)colors.push_back(segment.color);
                (void)lines.push_back(vertex + segment.direction * 0.04f);
                (void)colors.push_back(segment.color);
            }
        }
    }
    if (lines.size() == 0) {
        return;
    }
    Ref<SpatialMaterial> material;
    material.instance();
    material->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
    material->set_flag(SpatialMaterial::FLAG_SRGB_VERTEX_COLOR, true);
    // The colours are in the vertices, so the material must take its albedo from them; unshaded,
    // they look the same in any light.
    material->set_flag(SpatialMaterial::FLAG_ALBEDO_FROM_VERTEX_COLOR, true);

    Array arrays;
    (void)arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = lines;
    arrays[Mesh::ARRAY_COLOR] = colors;
    Ref<ArrayMesh> lines_mesh;
    lines_mesh.instance();
    lines_mesh->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, arrays, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);
    lines_mesh->surface_set_material(0, material);

    MeshInstance *child = memnew(MeshInstance);
    child->set_mesh(lines_mesh);
    child->set_name("DebugTangents");
    // From here the tree owns the child. It gets no owner, unlike the collision bodies below, and
    // calling the method again adds another child.
    add_child(child);
}

// -- Collision bodies from the mesh ------------------------------------------------------------------

namespace {

// A static body holding one collision shape node per shape; null when there is no shape at all.
StaticBody *body_for(const Vector<Ref<Shape>> &p_shapes) {
    if (p_shapes.empty()) {
        return nullptr;
    }
    // The shapes are all checked before the first node is created, so a null one rejects the list
    // without leaving a half-built body behind.
    for (int i = 0; i < p_shapes.size(); i++) {
        if (p_shapes[i].is_null()) {
            return nullptr;
        }
    }
    StaticBody *body = memnew(StaticBody);
    for (int i = 0; i < p_shapes.size(); i++) {
        CollisionShape *shape = memnew(CollisionShape);
        shape->set_shape(p_shapes[i]);
        body->add_child(shape);
    }
    return body;
}

Vector<Ref<Shape>> one_shape(const Ref<Shape> &p_shape) {
    Vector<Ref<Shape>> shapes;
    shapes.push_back(p_shape);
    return shapes;
}

} // namespace

void MeshInstance::_add_collision_body(Node *p_body) {
    // A node named "Wall" gets a body named "Wall_col".
    p_body->set_name(String(get_name()) + "_col");
    add_child(p_body);
    Node *scene_owner = get_owner();
    if (!scene_owner) {
        return;
    }
    // The body and its shape nodes get the owner of this node, so that they belong to the same
    // scene. This follows add_child, when the body is already below that owner. Without an owner,
    // the body is still added.
    p_body->set_owner(scene_owner);
    for (int i = 0; i < p_body->get_child_count(); i++) {
        p_body->get_child(i)->set_owner(scene_owner);
    }
}

// One shape made from the mesh's triangles. If there is no mesh or no shape comes of it, an error
// is reported and the node stays as it was.
void MeshInstance::create_trimesh_collision() {
    StaticBody *static_body = mesh.is_valid() ? body_for(one_shape(mesh->create_trimesh_shape())) : nullptr;
    ERR_FAIL_COND(!static_body);
    _add_collision_body(static_body);
}

// Both options go on to the mesh unchanged; a script that leaves them out gets true for the first
// and false for the second, as bound below.
void MeshInstance::create_convex_collision(bool p_clean, bool p_simplify) {
    StaticBody *static_body =
            mesh.is_valid() ? body_for(one_shape(mesh->create_convex_shape(p_clean, p_simplify))) : nullptr;
    ERR_FAIL_COND(!static_body);
    _add_collision_body(static_body);
}

// Each part of the decomposition becomes a shape node, and all of them sit under one body. An
// empty result, or a null shape among the parts, adds nothing.
void MeshInstance::create_multiple_convex_collisions() {
    StaticBody *static_body = mesh.is_valid() ? body_for(mesh->convex_decompose(-1)) : nullptr;
    ERR_FAIL_COND(!static_body);
    _add_collision_body(static_body);
}

void MeshInstance::_bind_methods() {
    ClassDB::bind_method("set_mesh", &MeshInstance::set_mesh);
    ClassDB::bind_method("get_mesh", &MeshInstance::get_mesh);
    ClassDB::bind_method("create_trimesh_collision", &MeshInstance::create_trimesh_collision);
    ClassDB::bind_method("create_convex_collision", &MeshInstance::create_convex_collision, true, false);
    ClassDB::bind_method("create_multiple_convex_collisions", &MeshInstance::create_multiple_convex_collisions);
    ClassDB::bind_method("set_skeleton_path", &MeshInstance::set_skeleton_path);
    ClassDB::bind_method("get_skeleton_path", &MeshInstance::get_skeleton_path);
    ClassDB::bind_method("set_skin", &MeshInstance::set_skin);
    ClassDB::bind_method("get_skin", &MeshInstance::get_skin);
    ClassDB::bind_method("get_surface_material_count", &MeshInstance::get_surface_material_count);
    ClassDB::bind_method("set_surface_material", &MeshInstance::set_surface_material);
    ClassDB::bind_method("get_surface_material", &MeshInstance::get_surface_material);
    ClassDB::bind_method("get_active_material", &MeshInstance::get_active_material);
    ClassDB::bind_method("set_software_skinning_transform_normals",
                         &MeshInstance::set_software_skinning_transform_normals);
    ClassDB::bind_method("is_software_skinning_transform_normals_enabled",
                         &MeshInstance::is_software_skinning_transform_normals_enabled);
    // These two are not meant for callers: the signal connections name them as text, so they must
    // be bound under exactly these names.
    ClassDB::bind_method("_mesh_changed", &MeshInstance::_mesh_changed);
    ClassDB::bind_method("_update_skinning", &MeshInstance::_update_skinning);
    ClassDB::bind_method("create_debug_tangents", &MeshInstance::create_debug_tangents);
    ClassDB::bind_method("is_mergeable_with", &MeshInstance::is_mergeable_with);
    // The defaults merge into this node's local space and skip sources that do not match the
    // first.
    ClassDB::bind_method("merge_meshes", &MeshInstance::merge_meshes, Array(), false, true);

    const StringName mesh_class = "MeshInstance";
    for (const char *name : {"create_trimesh_collision", "create_multiple_convex_collisions", "create_convex_collision",
                             "merge_meshes"}) {
        ClassDB::set_method_flags(mesh_class, name, METHOD_FLAGS_DEFAULT);
    }
    // The editor flag is added to the default ones, which sets this method apart from the four
    // above.
    ClassDB::set_method_flags(mesh_class, "create_debug_tangents", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDITOR);
    ClassDB::add_property(mesh_class, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"),
                          "set_mesh", "get_mesh");
    ClassDB::add_property(mesh_class, PropertyInfo(Variant::OBJECT, "skin", PROPERTY_HINT_RESOURCE_TYPE, "Skin"),
                          "set_skin", "get_skin");
    ClassDB::add_property(mesh_class,
                          PropertyInfo(Variant::NODE_PATH, "skeleton", NODE_PATH_TYPES_HINT, "Skeleton"),
                          "set_skeleton_path", "get_skeleton_path");
    ClassDB::add_property_group(mesh_class, "Software Skinning", "software_skinning");
    ClassDB::add_property(mesh_class, PropertyInfo(Variant::BOOL, "software_skinning_transform_normals"),
                          "set_software_skinning_transform_normals",
                          "is_software_skinning_transform_normals_enabled");
}
