#include "scene/3d/mesh_instance.h"

#include "core/object/class_db.h"
#include "core/string/core_string_names.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "servers/visual_server.h"

namespace {

// The hint of a node path whose hint string names the class the path is meant to reach.
constexpr PropertyHint NODE_PATH_TYPES_HINT = PropertyHint(37);

} // namespace

void MeshInstance::set_mesh(const Ref<Mesh> &p_mesh) {
    if (mesh == p_mesh) {
        return;
    }
    // Every check that can stop the change comes before the first disconnection, so that a refused
    // change leaves the old mesh connected as it was. Skeletons do not register skins yet, so no
    // registration exists, and nothing here can refuse.
    if (mesh.is_valid()) {
        mesh->disconnect(CoreStringNames::get_singleton()->changed, this, "_mesh_changed");
    }
    mesh = p_mesh;
    blend_shape_tracks.clear();
    if (mesh.is_null()) {
        set_base(RID());
        return;
    }
    for (int i = 0; i < mesh->get_blend_shape_count(); i++) {
        BlendShapeTrack track;
        track.idx = i;
        blend_shape_tracks["blend_shapes/" + String(mesh->get_blend_shape_name(i))] = track;
    }
    (void)mesh->connect(CoreStringNames::get_singleton()->changed, this, "_mesh_changed");
    (void)materials.resize(mesh->get_surface_count());
    _initialize_skinning(false, false);
}

void MeshInstance::_mesh_changed() {
    ERR_FAIL_COND(mesh.is_null());
    (void)materials.resize(mesh->get_surface_count());
}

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

void MeshInstance::_resolve_skeleton_path() {
    // Skeletons do not register skins yet: a path never yields a registration, so the instance is
    // detached from any skeleton and draws the mesh unskinned.
    skinning_flags &= ~uint32_t(SKINNING_BONES_READY);
    _initialize_skinning(false, true);
}

void MeshInstance::_initialize_skinning(bool p_force_reset, bool p_call_attach_skeleton) {
    (void)p_force_reset;
    if (mesh.is_null()) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    if (p_call_attach_skeleton) {
        vs->instance_attach_skeleton(get_instance(), RID());
    }
    const RID render_mesh = mesh->get_rid();
    if (render_mesh == get_base()) {
        return;
    }
    set_base(render_mesh);
    for (int i = 0; i < mesh->get_surface_count() && i < materials.size(); i++) {
        if (materials[i].is_valid()) {
            vs->instance_set_surface_material(get_instance(), i, materials[i]->get_rid());
        }
    }
}

void MeshInstance::set_surface_material(int p_surface, const Ref<Material> &p_material) {
    ERR_FAIL_INDEX(p_surface, materials.size());
    materials.write[p_surface] = p_material;
    VisualServer::get_singleton()->instance_set_surface_material(
        get_instance(), p_surface, p_material.is_valid() ? p_material->get_rid() : RID());
}

Ref<Material> MeshInstance::get_surface_material(int p_surface) const {
    ERR_FAIL_INDEX_V(p_surface, materials.size(), Ref<Material>());
    return materials[p_surface];
}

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
}

void MeshInstance::set_material_override(const Ref<Material> &p_material) {
    if (p_material == get_material_override()) {
        return;
    }
    GeometryInstance::set_material_override(p_material);
}

void MeshInstance::set_material_overlay(const Ref<Material> &p_material) {
    if (p_material == get_material_overlay()) {
        return;
    }
    GeometryInstance::set_material_overlay(p_material);
}

AABB MeshInstance::get_aabb() const {
    return mesh.is_valid() ? mesh->get_aabb() : AABB();
}

PoolVector<Face3> MeshInstance::get_faces(uint32_t p_usage_flags) const {
    if (!(p_usage_flags & (FACES_SOLID | FACES_ENCLOSING)) || mesh.is_null()) {
        return PoolVector<Face3>();
    }
    const PoolVector<Vector3> vertices = mesh->get_faces();
    PoolVector<Face3> faces;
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

bool MeshInstance::_set(const StringName &p_name, const Variant &p_value) {
    if (!get_instance().is_valid()) {
        return false;
    }
    Map<StringName, BlendShapeTrack>::Element *track = blend_shape_tracks.find(p_name);
    if (track) {
        track->value().value = p_value;
        VisualServer::get_singleton()->instance_set_blend_shape_weight(get_instance(), track->value().idx,
                                                                       track->value().value);
        return true;
    }
    const String name = p_name;
    if (name.begins_with("material/")) {
        const int index = name.get_slicec('/', 1).to_int();
        if (index >= materials.size() || index < 0) {
            return false;
        }
        set_surface_material(index, Ref<Material>(p_value));
        return true;
    }
    return false;
}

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
    if (p_what == NOTIFICATION_ENTER_TREE) {
        _resolve_skeleton_path();
    }
}

// -- Collision bodies from the mesh ------------------------------------------------------------------

namespace {

// A static body holding one collision shape node per shape; null when there is no shape at all.
StaticBody *body_for(const Vector<Ref<Shape>> &p_shapes) {
    if (p_shapes.empty()) {
        return nullptr;
    }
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
    p_body->set_name(String(get_name()) + "_col");
    add_child(p_body);
    Node *scene_owner = get_owner();
    if (!scene_owner) {
        return;
    }
    p_body->set_owner(scene_owner);
    for (int i = 0; i < p_body->get_child_count(); i++) {
        p_body->get_child(i)->set_owner(scene_owner);
    }
}

void MeshInstance::create_trimesh_collision() {
    StaticBody *static_body = mesh.is_valid() ? body_for(one_shape(mesh->create_trimesh_shape())) : nullptr;
    ERR_FAIL_COND(!static_body);
    _add_collision_body(static_body);
}

void MeshInstance::create_convex_collision(bool p_clean, bool p_simplify) {
    StaticBody *static_body =
            mesh.is_valid() ? body_for(one_shape(mesh->create_convex_shape(p_clean, p_simplify))) : nullptr;
    ERR_FAIL_COND(!static_body);
    _add_collision_body(static_body);
}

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
    ClassDB::bind_method("_mesh_changed", &MeshInstance::_mesh_changed);

    const StringName mesh_class = "MeshInstance";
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
