/*
 * Ties a node to a bone of its parent skeleton while the node is in the tree. Entering binds,
 * leaving unbinds, and a new bone name does both in turn, with `bound` recording whether there is
 * anything to undo. For the editor, the skeleton's bone names become the choices for the property.
 */
#include "scene/3d/bone_attachment.h"

#include "scene/3d/skeleton.h"

void BoneAttachment::_check_bind() {
    Skeleton *skeleton = Object::cast_to<Skeleton>(get_parent());
    if (!skeleton) {
        return;
    }
    const int bone = skeleton->find_bone(bone_name);
    if (bone == -1) {
        return;
    }
    skeleton->bind_child_node_to_bone(bone, this);
    set_transform(skeleton->get_bone_global_pose(bone));
    // Reached only when both the skeleton and the bone were found, so a failed lookup leaves
    // nothing to undo.
    bound = true;
}

void BoneAttachment::_check_unbind() {
    if (!bound) {
        return;
    }
    if (Skeleton *skeleton = Object::cast_to<Skeleton>(get_parent())) {
        const int bone = skeleton->find_bone(bone_name);
        if (bone != -1) {
            skeleton->unbind_child_node_from_bone(bone, this);
        }
    }
    bound = false;
}

void BoneAttachment::set_bone_name(const String &p_name) {
    if (is_inside_tree()) {
        // Must come before the assignment, because _check_unbind looks up the bone to release by
        // the old name.
        _check_unbind();
    }
    bone_name = p_name;
    if (is_inside_tree()) {
        _check_bind();
    }
}

void BoneAttachment::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "bone_name") {
        return;
    }
    Skeleton *skeleton = Object::cast_to<Skeleton>(get_parent());
    if (!skeleton) {
        r_property.hint = PROPERTY_HINT_NONE;
        r_property.hint_string = "";
        return;
    }
    // The enum hint takes comma-separated names: bones hip and knee give "hip,knee".
    String names;
    for (int i = 0; i < skeleton->get_bone_count(); i++) {
        if (i > 0) {
            names += ",";
        }
        names += skeleton->get_bone_name(i);
    }
    r_property.hint = PROPERTY_HINT_ENUM;
    r_property.hint_string = names;
}

void BoneAttachment::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            _check_bind();
            break;
        case NOTIFICATION_EXIT_TREE:
            _check_unbind();
            break;
        default:
            break;
    }
}

void BoneAttachment::_bind_methods() {
    ClassDB::bind_method("set_bone_name", &BoneAttachment::set_bone_name);
    ClassDB::bind_method("get_bone_name", &BoneAttachment::get_bone_name);
    ClassDB::add_property("BoneAttachment", PropertyInfo(Variant::STRING, "bone_name"), "set_bone_name",
                          "get_bone_name");
}
