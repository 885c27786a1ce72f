/*
 * Keeps a flat, sorted list of the bones under a skeleton and gives the visual server one matrix
 * for each. Bones add and remove themselves as they enter and leave the tree, and report changes
 * of rest, sibling order or pose. A report sets one of two pending flags and defers one call, so a
 * burst of changes costs a single pass. Setup sorts and numbers the bones and stores their inverse
 * rests; the transform pass then multiplies poses down the list, relying on parents coming first.
 */
#include "scene/2d/skeleton_2d.h"

#include "core/object/class_db.h"
#include "servers/visual_server.h"

// -- Bone2D ----------------------------------------------------------------------------------------

Bone2D::Bone2D() {
    // Local changes are enough, because the skeleton builds its matrices from each bone's local
    // transform.
    set_notify_local_transform(true);
}

void Bone2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            Node *parent = get_parent();
            // Null for a bone directly under the skeleton, which makes it a root with parent index
            // -1.
            bone_parent = Object::cast_to<Bone2D>(parent);
            skeleton = nullptr;
            // Up through the chain of bones: the first node that is not a bone decides.
            for (Node *n = parent; n; n = n->get_parent()) {
                if (Skeleton2D *found = Object::cast_to<Skeleton2D>(n)) {
                    skeleton = found;
                    Skeleton2D::SkeletonBone record;
                    record.node = this;
                    found->bones.push_back(record);
                    found->_request_bone_setup();
                    break;
                }
                // In a chain of skeleton, bone A, bone B, the search from B steps over A and finds
                // the skeleton. A plain node between A and B ends it here and leaves B without
                // one.
                if (!Object::cast_to<Bone2D>(n)) {
                    break;
                }
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            if (skeleton) {
                for (int i = 0; i < skeleton->bones.size(); i++) {
                    // Found by pointer, since index_in_skeleton may be out of date until a pending
                    // setup has run.
                    if (skeleton->bones[i].node == this) {
                        skeleton->bones.remove(i);
                        break;
                    }
                }
                skeleton->_request_bone_setup();
                skeleton = nullptr;
            }
            bone_parent = nullptr;
        } break;
        // Sibling order decides the numbering, so a move among siblings needs a full setup.
        case NOTIFICATION_MOVED_IN_PARENT: {
            if (skeleton) {
                skeleton->_request_bone_setup();
            }
        } break;
        case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
            if (skeleton) {
                // A new pose leaves order and rests alone, so the lighter pass is enough.
                skeleton->_request_transform_update();
            }
        } break;
        default:
            break;
    }
}

void Bone2D::set_rest(const Transform2D &p_rest) {
    rest = p_rest;
    if (skeleton) {
        // The rest also enters the skeleton rest of the bones below this one, so the inverse rests
        // are all rebuilt.
        skeleton->_request_bone_setup();
    }
}

void Bone2D::apply_rest() {
    set_transform(rest);
}

Transform2D Bone2D::get_skeleton_rest() const {
    if (bone_parent) {
        // Multiplies the rests from the topmost bone down: a parent rest moved by (10, 0) and a
        // child rest moved by (5, 0) give (15, 0) for the child.
        return bone_parent->get_skeleton_rest() * rest;
    }
    return rest;
}

int Bone2D::get_index_in_skeleton() const {
    ERR_FAIL_COND_V(!skeleton, -1);
    // Runs a pending setup first, so the index returned fits the current bones.
    skeleton->_update_bone_setup();
    return index_in_skeleton;
}

String Bone2D::get_configuration_warning() const {
    // Both explanations are empty in this build: only their separators remain.
    String warning = Node2D::get_configuration_warning();
    if (!skeleton && !warning.empty()) {
        warning += "\n\n";
    }
    if (rest == Transform2D(0, 0, 0, 0, 0, 0) && !warning.empty()) {
        warning += "\n\n";
    }
    return warning;
}

void Bone2D::_bind_methods() {
    ClassDB::bind_method("set_rest", &Bone2D::set_rest);
    ClassDB::bind_method("get_rest", &Bone2D::get_rest);
    ClassDB::bind_method("apply_rest", &Bone2D::apply_rest);
    ClassDB::bind_method("get_skeleton_rest", &Bone2D::get_skeleton_rest);
    ClassDB::bind_method("get_index_in_skeleton", &Bone2D::get_index_in_skeleton);
    ClassDB::bind_method("set_default_length", &Bone2D::set_default_length);
    ClassDB::bind_method("get_default_length", &Bone2D::get_default_length);

    const StringName cls = "Bone2D";
    ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "rest"), "set_rest", "get_rest");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "default_length", PROPERTY_HINT_RANGE, "1,1024,1"),
                          "set_default_length", "get_default_length");
}

// -- Skeleton2D ------------------------------------------------------------------------------------

Skeleton2D::Skeleton2D() {
    // Without a server the RID stays invalid, which the destructor checks before freeing it.
    if (VisualServer *vs = VisualServer::get_singleton()) {
        skeleton = vs->skeleton_create();
    }
    set_notify_transform(true);
}

Skeleton2D::~Skeleton2D() {
    VisualServer *vs = VisualServer::get_singleton();
    if (vs && skeleton.is_valid()) {
        vs->free(skeleton);
    }
}

void Skeleton2D::_request_bone_setup() {
    if (setup_pending) {
        return;
    }
    setup_pending = true;
    // Outside the tree the flag alone is kept, and the ready notification does the work later.
    if (is_inside_tree()) {
        call_deferred("_update_bone_setup");
    }
}

void Skeleton2D::_request_transform_update() {
    if (transform_pending) {
        return;
    }
    transform_pending = true;
    if (is_inside_tree()) {
        call_deferred("_update_transform");
    }
}

void Skeleton2D::_update_bone_setup() {
    // A direct call may have done the setup before the deferred one arrives, which then ends here.
    if (!setup_pending) {
        return;
    }
    // Must be cleared before _update_transform is called below, which would otherwise call back
    // into this method without end. It also lets a request made by a signal listener schedule a
    // new pass.
    setup_pending = false;
    VisualServer *vs = VisualServer::get_singleton();
    if (vs) {
        vs->skeleton_allocate(skeleton, bones.size(), true);
    }
    bones.sort(); // parents before their children, siblings in child order
    for (int i = 0; i < bones.size(); i++) {
        SkeletonBone &record = bones.write[i];
        Bone2D *bone = record.node;
        record.inverse_rest = bone->get_skeleton_rest().affine_inverse();
        bone->index_in_skeleton = i;
        // The parent's index is already the new one, because the sort placed the parent earlier in
        // this loop.
        record.parent_index = bone->bone_parent ? bone->bone_parent->index_in_skeleton : -1;
    }
    // Forced even if no bone moved, since the numbering and the inverse rests may have changed.
    transform_pending = true;
    _update_transform();
    (void)emit_signal("bone_setup_changed");
}

void Skeleton2D::_update_transform() {
    if (setup_pending) {
        _update_bone_setup(); // ends with this update
        return;
    }
    if (!transform_pending) {
        return;
    }
    transform_pending = false;
    for (int i = 0; i < bones.size(); i++) {
        SkeletonBone &record = bones.write[i];
        // The parent's accumulated matrix must already be computed in this pass, so a bone listed
        // before its parent is reported and skipped.
        ERR_CONTINUE(bones[i].parent_index >= i);
        if (record.parent_index < 0) {
            record.accumulated = record.node->get_transform();
        } else {
            record.accumulated = bones[record.parent_index].accumulated * record.node->get_transform();
        }
    }
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs) {
        return;
    }
    for (int i = 0; i < bones.size(); i++) {
        // The inverse rest leaves only the movement away from the rest: a root bone resting at
        // (10, 0) and now at (12, 0) sends a shift of (2, 0), and one at its rest sends the
        // identity.
        vs->skeleton_bone_set_transform_2d(skeleton, i, bones[i].accumulated * bones[i].inverse_rest);
    }
}

int Skeleton2D::get_bone_count() {
    ERR_FAIL_COND_V(!is_inside_tree(), 0);
    _update_bone_setup();
    return bones.size();
}

// Reads the list as it stands; get_bone_count runs a pending setup, so call it first where the
// order matters.
Bone2D *Skeleton2D::get_bone(int p_idx) {
    ERR_FAIL_COND_V(!is_inside_tree(), nullptr);
    ERR_FAIL_INDEX_V(p_idx, bones.size(), nullptr);
    return bones[p_idx].node;
}

void Skeleton2D::_notification(int p_what) {
    switch (p_what) {
        // Children become ready before their parent, so the bones below have registered by now.
        // Setup includes the transform pass, which leaves the second test for changes of pose
        // alone.
        case NOTIFICATION_READY: {
            if (setup_pending) {
                _update_bone_setup();
            }
            if (transform_pending) {
                _update_transform();
            }
            request_ready(); // so that re-entering the tree sets the bones up again
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            if (VisualServer *vs = VisualServer::get_singleton()) {
                // Sent apart from the bone matrices, so moving the whole skeleton does not
                // recompute them.
                vs->skeleton_set_global_transform_2d(skeleton, get_global_transform());
            }
        } break;
        default:
            break;
    }
}

void Skeleton2D::_bind_methods() {
    // These two are bound because call_deferred finds them by name; the strings must stay the same
    // in both places.
    ClassDB::bind_method("_update_bone_setup", &Skeleton2D::_update_bone_setup);
    ClassDB::bind_method("_update_transform", &Skeleton2D::_update_transform);
    ClassDB::bind_method("get_bone_count", &Skeleton2D::get_bone_count);
    ClassDB::bind_method("get_bone", &Skeleton2D::get_bone);
    ClassDB::bind_method("get_skeleton", &Skeleton2D::get_skeleton);
    ClassDB::add_signal("Skeleton2D", MethodInfo("bone_setup_changed"));
}
