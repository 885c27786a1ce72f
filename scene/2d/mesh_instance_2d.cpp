/*
 * Turns a stored mesh or multimesh into one draw command each time the canvas item is told to
 * draw. The setters only swap references and call update(), and the draw notification reads
 * whatever is stored by then. Both classes follow this same path; the multimesh one also ties the
 * resource's change signal to its own update(), so that connection has to move along with the
 * reference.
 */
#include "scene/2d/mesh_instance_2d.h"

#include "core/string/core_string_names.h"

// -- MeshInstance2D --------------------------------------------------------------------------------

void MeshInstance2D::_notification(int p_what) {
    // Without a mesh no command is issued. The default transform and opaque white add no offset or
    // tint of their own.
    if (p_what == NOTIFICATION_DRAW && mesh.is_valid()) {
        draw_mesh(mesh, texture, normal_map, Transform2D(), Color(1, 1, 1, 1));
    }
}

void MeshInstance2D::set_mesh(const Ref<Mesh> &p_mesh) {
    mesh = p_mesh;
    update();
}

void MeshInstance2D::set_texture(const Ref<Texture> &p_texture) {
    // Stopping here on the same texture also keeps a "texture_changed" receiver that sets the same
    // texture again from looping.
    if (p_texture == texture) {
        return;
    }
    texture = p_texture;
    update();
    (void)emit_signal("texture_changed");
}

void MeshInstance2D::set_normal_map(const Ref<Texture> &p_normal_map) {
    // Unlike set_texture there is no equality test and no signal, so setting the same map again
    // still redraws.
    normal_map = p_normal_map;
    update();
}

void MeshInstance2D::_bind_methods() {
    ClassDB::bind_method("set_mesh", &MeshInstance2D::set_mesh);
    ClassDB::bind_method("get_mesh", &MeshInstance2D::get_mesh);
    ClassDB::bind_method("set_texture", &MeshInstance2D::set_texture);
    ClassDB::bind_method("get_texture", &MeshInstance2D::get_texture);
    ClassDB::bind_method("set_normal_map", &MeshInstance2D::set_normal_map);
    ClassDB::bind_method("get_normal_map", &MeshInstance2D::get_normal_map);

    const StringName cls = "MeshInstance2D";
    ClassDB::add_signal(cls, MethodInfo("texture_changed"));
    // Accessors are named by strings here, so renaming one means changing its binding above as
    // well.
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh",
                          "get_mesh");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_normal_map", "get_normal_map");
}

// -- MultiMeshInstance2D ---------------------------------------------------------------------------

void MultiMeshInstance2D::_notification(int p_what) {
    if (p_what == NOTIFICATION_DRAW && multimesh.is_valid()) {
        draw_multimesh(multimesh, texture, normal_map);
    }
}

void MultiMeshInstance2D::set_multimesh(const Ref<MultiMesh> &p_multimesh) {
    const StringName &changed = CoreStringNames::get_singleton()->changed;
    // The old multimesh is disconnected while the reference to it is still held; once it is
    // replaced, this node could not reach it to stop its signals. Setting the same multimesh again
    // disconnects and reconnects it, which leaves a single connection.
    if (multimesh.is_valid()) {
        multimesh->disconnect(changed, this, "update");
    }
    multimesh = p_multimesh;
    // Null is accepted: nothing is watched then, and the redraw below issues no command.
    if (multimesh.is_valid()) {
        (void)multimesh->connect(changed, this, "update");
    }
    update();
}

void MultiMeshInstance2D::set_texture(const Ref<Texture> &p_texture) {
    if (p_texture == texture) {
        return;
    }
    texture = p_texture;
    update();
    (void)emit_signal("texture_changed");
}

void MultiMeshInstance2D::set_normal_map(const Ref<Texture> &p_normal_map) {
    normal_map = p_normal_map;
    update();
}

void MultiMeshInstance2D::_bind_methods() {
    ClassDB::bind_method("set_multimesh", &MultiMeshInstance2D::set_multimesh);
    ClassDB::bind_method("get_multimesh", &MultiMeshInstance2D::get_multimesh);
    ClassDB::bind_method("set_texture", &MultiMeshInstance2D::set_texture);
    ClassDB::bind_method("get_texture", &MultiMeshInstance2D::get_texture);
    ClassDB::bind_method("set_normal_map", &MultiMeshInstance2D::set_normal_map);
    ClassDB::bind_method("get_normal_map", &MultiMeshInstance2D::get_normal_map);

    const StringName cls = "MultiMeshInstance2D";
    // The name must match the string that set_texture emits.
    ClassDB::add_signal(cls, MethodInfo("texture_changed"));
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "multimesh", PROPERTY_HINT_RESOURCE_TYPE, "MultiMesh"),
                          "set_multimesh", "get_multimesh");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_normal_map", "get_normal_map");
}
