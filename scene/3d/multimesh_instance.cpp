/*
 * Shows a multimesh by making its server object the base of the instance, and copies the node's
 * interpolation state onto that object. The copy is pushed, not polled: assigning a multimesh,
 * entering the tree and a change of the node's interpolation each resend it through one helper.
 */
#include "scene/3d/multimesh_instance.h"

#include "core/object/class_db.h"
#include "scene/main/scene_tree.h"
#include "servers/visual_server.h"

void MultiMeshInstance::_refresh_multimesh_interpolation() {
    // Skipping the send outside the tree loses nothing: entering the tree sends the state, so a
    // multimesh can be assigned before the node is added.
    if (!is_inside_tree() || multimesh.is_null()) {
        return;
    }
    VisualServer::get_singleton()->multimesh_set_interpolated(multimesh->get_rid(),
                                                               is_physics_interpolated_and_enabled());
}

void MultiMeshInstance::set_multimesh(const Ref<MultiMesh> &p_multimesh) {
    multimesh = p_multimesh;
    if (multimesh.is_null()) {
        // The empty RID detaches the previous multimesh from the instance.
        set_base(RID());
        return;
    }
    set_base(multimesh->get_rid());
    _refresh_multimesh_interpolation();
}

void MultiMeshInstance::_notification(int p_what) {
    if (p_what == NOTIFICATION_ENTER_TREE) {
        _refresh_multimesh_interpolation();
    }
}

void MultiMeshInstance::on_physics_interpolated_changed() {
    GeometryInstance::on_physics_interpolated_changed();
    _refresh_multimesh_interpolation();
}

AABB MultiMeshInstance::get_aabb() const {
    return multimesh.is_valid() ? multimesh->get_aabb() : AABB();
}

PoolVector<Face3> MultiMeshInstance::get_faces(uint32_t p_usage_flags) const {
    (void)p_usage_flags;
    return PoolVector<Face3>();
}

void MultiMeshInstance::_bind_methods() {
    ClassDB::bind_method("set_multimesh", &MultiMeshInstance::set_multimesh);
    ClassDB::bind_method("get_multimesh", &MultiMeshInstance::get_multimesh);
    ClassDB::add_property("MultiMeshInstance",
                          PropertyInfo(Variant::OBJECT, "multimesh", PROPERTY_HINT_RESOURCE_TYPE, "MultiMesh"),
                          "set_multimesh", "get_multimesh");
}
