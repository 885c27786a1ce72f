/*
 * Turns the rests, poses and overrides of a bone hierarchy into skeleton-space transforms and
 * hands them to bound nodes and to the server skeletons of registered skins. Most edits mark the
 * skeleton dirty, which queues one update notification; reading a global pose runs the update at
 * once if it is still due. The update depends on process_order, rebuilt on demand so that parents
 * come before children, and on version, which changes when bones are added or cleared and makes
 * skins resolve their binds again. The physical bone functions use the same hierarchy to find
 * physical ancestors and to choose which bodies simulate.
 */
#include "scene/3d/skeleton.h"

// Sections: SkinReference; bones and their fields; process order; the update; bone properties;
// skins; physical bones; bindings; software skinning.

#include <mutex>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/templates/local_vector.h"
#include "scene/3d/physics_body.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// -- SkinReference ---------------------------------------------------------------------------------

void SkinReference::_skin_changed() {
    // The pointer is null once the skeleton has been destroyed, since a reference may live longer
    // than its skeleton.
    if (skeleton_node) {
        skeleton_node->_make_dirty();
    }
    skeleton_version = 0; // resolved again at the skeleton's next update
}

SkinReference::~SkinReference() {
    // The skeleton holds bare pointers to its references, so this one must leave the set before it
    // goes; the next update would otherwise follow a dangling pointer.
    if (skeleton_node) {
        skeleton_node->skin_references.erase(this);
    }
    if (skeleton.is_valid()) {
        // The server is looked up again here because it may already be gone when the last
        // reference is dropped.
        if (VisualServer *vs = VisualServer::get_singleton()) {
            vs->free(skeleton);
        }
    }
    skin_bone_indices.clear();
    skin.unref();
}

void SkinReference::_bind_methods() {
    ClassDB::bind_method("_skin_changed", &SkinReference::_skin_changed);
    ClassDB::bind_method("get_skeleton", &SkinReference::get_skeleton);
    ClassDB::bind_method("get_skin", &SkinReference::get_skin);
}

// -- Bones and their fields ------------------------------------------------------------------------

Skeleton::~Skeleton() {
    // The references outlive their skeleton; they keep their server skeleton until they go.
    for (Set<SkinReference *>::Element *E = skin_references.front(); E; E = E->next()) {
        // Clearing the back pointer stops the reference's destructor from erasing itself from a
        // set that no longer exists.
        E->get()->skeleton_node = nullptr;
    }
}

void Skeleton::_make_dirty() {
    // Many edits in a row thus queue a single message; the update clears the flag and the next
    // edit queues again.
    if (dirty) {
        return;
    }
    // Dirty even when the queue refuses the message (it reports that itself): the getters still
    // run the update.
    dirty = true;
    if (MessageQueue *queue = MessageQueue::get_singleton()) {
        (void)queue->push_notification(get_instance_id(), NOTIFICATION_UPDATE_SKELETON);
    }
}

void Skeleton::add_bone(const String &p_name) {
    ERR_FAIL_COND(p_name == "" || p_name.find(":") != -1 || p_name.find("/") != -1);
    for (int i = 0; i < bones.size(); i++) {
        // Names have to be unique because find_bone and the named skin binds both settle on the
        // first match.
        ERR_FAIL_COND(bones[i].name == p_name);
    }
    Bone bone;
    bone.name = p_name;
    bones.push_back(bone);
    // The new bone has no place in process_order yet, and the higher version makes skins look up
    // their binds again, since a name that was missing may now exist.
    process_order_dirty = true;
    version++;
    _make_dirty();
}

int Skeleton::find_bone(const String &p_name) const {
    for (int i = 0; i < bones.size(); i++) {
        if (bones[i].name == p_name) {
            return i;
        }
    }
    return -1;
}

String Skeleton::get_bone_name(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), "");
    return bones[p_bone].name;
}

void Skeleton::set_bone_name(int p_bone, const String &p_name) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    for (int i = 0; i < bones.size(); i++) {
        // The bone is not compared with itself, so setting the name it already has succeeds.
        if (i == p_bone) {
            continue;
        }
        ERR_FAIL_COND(bones[i].name == p_name);
    }
    bones.write[p_bone].name = p_name;
}

int Skeleton::get_bone_parent(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), -1);
    return bones[p_bone].parent;
}

void Skeleton::set_bone_parent(int p_bone, int p_parent) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    // Only the lower bound is tested. A parent index that does not exist yet is accepted, so a
    // bone can name a parent added after it; if the order is rebuilt before that bone exists, the
    // parent is reset to -1 there.
    ERR_FAIL_COND(p_parent != -1 && (p_parent < 0));
    ERR_FAIL_COND(p_bone == p_parent);
    bones.write[p_bone].parent = p_parent;
    process_order_dirty = true;
    _make_dirty();
}

void Skeleton::unparent_bone_and_rest(int p_bone) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    _update_process_order(); // repairs bad parents and breaks cycles, so the walk ends
    const int bone_count = bones.size();
    int parent = bones[p_bone].parent;
    // Bounded all the same: one step per bone at most.
    for (int steps = 0; parent >= 0 && parent < bone_count && steps < bone_count; steps++) {
        // Each step puts the next ancestor's rest in front. For a chain A, B, C, unparenting C
        // gives B.rest * C.rest and then A.rest * B.rest * C.rest, which is C's rest in skeleton
        // space, so the bone keeps its rest position as a root.
        bones.write[p_bone].rest = bones[parent].rest * bones[p_bone].rest;
        parent = bones[parent].parent;
    }
    bones.write[p_bone].parent = -1;
    process_order_dirty = true;
    _make_dirty();
}

Transform Skeleton::get_bone_rest(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
    return bones[p_bone].rest;
}

void Skeleton::set_bone_rest(int p_bone, const Transform &p_rest) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    bones.write[p_bone].rest = p_rest;
    _make_dirty();
}

bool Skeleton::is_bone_rest_disabled(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), false);
    return bones[p_bone].disable_rest;
}

void Skeleton::set_bone_disable_rest(int p_bone, bool p_disable) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    bones.write[p_bone].disable_rest = p_disable;
}

bool Skeleton::is_bone_enabled(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), false);
    return bones[p_bone].enabled;
}

void Skeleton::set_bone_enabled(int p_bone, bool p_enabled) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    bones.write[p_bone].enabled = p_enabled;
    _make_dirty();
}

Transform Skeleton::get_bone_pose(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
    return bones[p_bone].pose;
}

void Skeleton::set_bone_pose(int p_bone, const Transform &p_pose) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    bones.write[p_bone].pose = p_pose;
    if (is_inside_tree()) {
        _make_dirty();
    }
}

Transform Skeleton::get_bone_custom_pose(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
    return bones[p_bone].custom_pose;
}

void Skeleton::set_bone_custom_pose(int p_bone, const Transform &p_pose) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    Bone &bone = bones.write[p_bone];
    bone.custom_pose = p_pose;
    // Any of the twelve numbers off the identity turns it on; a NaN compares unequal, so it does too.
    const Transform identity;
    // The flag spares the update a multiplication for bones without a custom pose; setting the
    // identity again switches it off.
    bool differs = false;
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            differs = differs || !(p_pose.basis[row][column] == identity.basis[row][column]);
        }
        differs = differs || !(p_pose.origin[row] == 0);
    }
    bone.custom_pose_enable = differs;
    _make_dirty();
}

void Skeleton::set_bone_global_pose_override(int p_bone, const Transform &p_pose, float p_amount,
                                             bool p_persistent) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    Bone &bone = bones.write[p_bone];
    bone.global_pose_override_amount = p_amount;
    bone.global_pose_override = p_pose;
    // An override that is not persistent lasts for one update: the update blends it in and then
    // sets its amount to 0, so the following one yields the plain pose again.
    bone.global_pose_override_reset = !p_persistent;
    _make_dirty();
}

void Skeleton::clear_bones_global_pose_override() {
    for (int i = 0; i < bones.size(); i++) {
        bones.write[i].global_pose_override_amount = 0;
        bones.write[i].global_pose_override_reset = true;
    }
    _make_dirty();
}

Transform Skeleton::get_bone_global_pose(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
    // Runs a due update on the spot so the caller sees the effect of its own edits. When called
    // from inside an update the nested notification returns at once, and the value computed so far
    // is what comes back.
    if (dirty) {
        const_cast<Skeleton *>(this)->notification(NOTIFICATION_UPDATE_SKELETON);
    }
    return bones[p_bone].pose_global;
}

Transform Skeleton::get_bone_global_pose_no_override(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
    if (dirty) {
        const_cast<Skeleton *>(this)->notification(NOTIFICATION_UPDATE_SKELETON);
    }
    // This chain leaves out the overrides of the bone and of its ancestors alike, so it shows
    // where the bone would be without them.
    return bones[p_bone].pose_global_no_override;
}

void Skeleton::localize_rests() {
    _update_process_order();
    // Goes from the last bone in the order to the first, so a child is converted while its
    // parent's rest is still in skeleton space. With a parent at x = 2 and a child at x = 5 the
    // child becomes 3; converting the parent first would spoil that subtraction for deeper chains.
    for (int i = bones.size() - 1; i >= 0; i--) {
        const int bone = process_order[i];
        const int parent = bones[bone].parent;
        if (parent >= 0) {
            set_bone_rest(bone, bones[parent].rest.affine_inverse() * bones[bone].rest);
        }
    }
}

void Skeleton::clear_bones() {
    bones.clear();
    process_order_dirty = true;
    // Besides making skins resolve again, the new version tells an update in progress that the
    // records it was walking are gone.
    version++;
    _make_dirty();
}

void Skeleton::bind_child_node_to_bone(int p_bone, Node *p_node) {
    ERR_FAIL_NULL(p_node);
    ERR_FAIL_INDEX(p_bone, bones.size());
    // The ID is stored and not the pointer, so a node freed later is found missing instead of
    // being dereferenced. Binding the same node twice has no further effect.
    const ObjectID id = p_node->get_instance_id();
    List<ObjectID> &bound = bones.write[p_bone].nodes_bound;
    if (bound.find(id)) {
        return;
    }
    bound.push_back(id);
}

void Skeleton::unbind_child_node_from_bone(int p_bone, Node *p_node) {
    ERR_FAIL_NULL(p_node);
    ERR_FAIL_INDEX(p_bone, bones.size());
    // A list with nodes but without this one reports the failed removal itself.
    (void)bones.write[p_bone].nodes_bound.erase(p_node->get_instance_id());
    // Tells a running update that its copied list of bound nodes may be out of date. It is raised
    // even if nothing was removed, which costs no more than an extra lookup there.
    unbind_count++;
}

Array Skeleton::get_bound_child_nodes_to_bone(int p_bone) const {
    Array bound;
    ERR_FAIL_INDEX_V(p_bone, bones.size(), bound);
    for (const List<ObjectID>::Element *E = bones[p_bone].nodes_bound.front(); E; E = E->next()) {
        Object *obj = ObjectDB::get_instance(E->get());
        // A node freed without being unbound is reported and left out, so the array can be shorter
        // than the stored list.
        ERR_CONTINUE(!obj);
        (void)bound.push_back(Object::cast_to<Node>(obj)); // fails only on memory exhaustion
    }
    return bound;
}

// -- Process order ---------------------------------------------------------------------------------

// Parents before children in O(n): bad parents are repaired, each cycle is broken at the bone that
// closes it (that bone becomes a root, with an error), then the roots and their descendants are
// laid out breadth first from child lists built by counting.
void Skeleton::_update_process_order() {
    if (!process_order_dirty) {
        return;
    }
    // The repairs below write the parent fields directly; going through set_bone_parent would
    // raise this flag again and queue another update.
    process_order_dirty = false;
    const int bone_count = bones.size();
    Bone *bonesptr = bones.ptrw();
    process_order.resize(bone_count);
    if (bone_count == 0) {
        return;
    }

    for (int i = 0; i < bone_count; i++) {
        // Only indices past the end need repair here, because set_bone_parent refuses negative
        // values other than -1.
        if (bonesptr[i].parent >= bone_count) {
            ERR_PRINT("Bone " + itos(i) + " has invalid parent: " + itos(bonesptr[i].parent));
            bonesptr[i].parent = -1;
        }
    }

    // 0: not seen, 1 + i: on the walk that started at bone i, -1: known to reach a root.
    LocalVector<int> mark;
    mark.resize(bone_count);
    int *marks = mark.ptr();
    for (int i = 0; i < bone_count; i++) {
        marks[i] = 0;
    }
    // A walk climbs until it meets a root or a bone that was already marked, so a bone is marked
    // once over all walks. If bone 0 has parent 1, 1 has parent 2 and 2 has parent 0, the walk
    // from 0 marks all three, finds its own mark again from bone 2 and makes bone 2 a root.
    for (int start = 0; start < bone_count; start++) {
        int bone = start;
        while (bone >= 0 && marks[bone] == 0) {
            marks[bone] = 1 + start;
            const int parent = bonesptr[bone].parent;
            if (parent >= 0 && marks[parent] == 1 + start) {
                ERR_PRINT("Skeleton parenthood graph is cyclic");
                bonesptr[bone].parent = -1;
                break;
            }
            bone = parent;
        }
        // Follows the same path with the repaired parents, so it ends at the new root or at a bone
        // settled by an earlier walk.
        for (bone = start; bone >= 0 && marks[bone] == 1 + start; bone = bonesptr[bone].parent) {
            marks[bone] = -1;
        }
    }

    // Child lists by counting: the children of p are child[start[p]] .. child[start[p + 1] - 1],
    // and slot bone_count lists the roots.
    LocalVector<int> starts;
    // One slot per bone, one for the roots and one more for the end of the last list.
    starts.resize(bone_count + 2);
    int *start = starts.ptr();
    for (int i = 0; i < bone_count + 2; i++) {
        start[i] = 0;
    }
    for (int i = 0; i < bone_count; i++) {
        const int parent = bonesptr[i].parent;
        // Counting one slot further on lets the running sum below turn the counts into list
        // starts. Parents -1, 0, 0 give the counts 0, 2, 0, 0, 1 and the sums 0, 2, 2, 2, 3: bone
        // 0 owns slots 0 and 1, and the root list is slot 2.
        start[(parent < 0 ? bone_count : parent) + 1]++;
    }
    for (int i = 0; i < bone_count + 1; i++) {
        start[i + 1] += start[i];
    }
    // Filling the lists moves the cursors forward, while the untouched starts are still needed to
    // read the lists back.
    LocalVector<int> cursors = starts;
    int *cursor = cursors.ptr();
    LocalVector<int> children;
    children.resize(bone_count);
    int *child = children.ptr();
    for (int i = 0; i < bone_count; i++) {
        const int parent = bonesptr[i].parent;
        child[cursor[parent < 0 ? bone_count : parent]++] = i;
    }

    // Breadth first from the roots, each list in index order.
    int *order = process_order.ptr();
    // The output array doubles as the queue: read follows behind written, and the children of the
    // bone just read are appended at the end. In the example of parents -1, 0, 0 the result is 0,
    // 1, 2.
    int written = 0;
    for (int k = start[bone_count]; k < start[bone_count + 1]; k++) {
        order[written++] = child[k];
    }
    for (int read = 0; read < written; read++) {
        const int parent = order[read];
        for (int k = start[parent]; k < start[parent + 1]; k++) {
            order[written++] = child[k];
        }
    }
    // Holds because the walks above left no cycle, so each bone is reached from some root.
    DEV_ASSERT(written == bone_count);
}

// -- The update ------------------------------------------------------------------------------------

void Skeleton::_notification(int p_what) {
    if (p_what != NOTIFICATION_UPDATE_SKELETON) {
        return;
    }
    // A bound node's handler that reads a global pose from inside the update gets the poses as
    // this update has them so far, instead of starting the update again (and again, for ever).
    if (updating) {
        return;
    }
    updating = true;
    const int len = bones.size();
    _update_process_order();
    Bone *bonesptr = bones.ptrw();
    const int *order = process_order.ptr();
    // Copied into a local so that, after a handler has run, the skeleton's existence can be tested
    // without reading one of its members.
    const ObjectID self = get_instance_id();
    const uint64_t walked_version = version;
    LocalVector<ObjectID> bound; // the bone's bound nodes: their handlers may change the list

    for (int i = 0; i < len; i++) {
        Bone &b = bonesptr[order[i]];
        const int parent = b.parent;
        Transform local;
        // A disabled bone keeps the identity here: its pose and custom pose are ignored, while its
        // rest still counts unless that is disabled too.
        if (b.enabled) {
            local = b.custom_pose_enable ? b.custom_pose * b.pose : b.pose;
        }
        // The rest is left out of the chain, so the pose is taken directly relative to the parent.
        // A bone that is also disabled simply sits at its parent.
        if (b.disable_rest) {
            if (b.enabled) {
                b.pose_global = parent >= 0 ? bonesptr[parent].pose_global * local : local;
                b.pose_global_no_override =
                        parent >= 0 ? bonesptr[parent].pose_global_no_override * local : local;
            } else {
                b.pose_global = parent >= 0 ? bonesptr[parent].pose_global : Transform();
                b.pose_global_no_override = parent >= 0 ? bonesptr[parent].pose_global_no_override : Transform();
            }
        } else {
            const Transform chain = b.enabled ? b.rest * local : b.rest;
            // The parent comes earlier in the order, so both of its results are final. Its
            // pose_global already includes its override, which is how an override carries down to
            // the descendants; the second chain stays free of it.
            b.pose_global = parent >= 0 ? bonesptr[parent].pose_global * chain : chain;
            b.pose_global_no_override = parent >= 0 ? bonesptr[parent].pose_global_no_override * chain : chain;
        }

        // The override is a skeleton-space transform, so it is blended in after the parent chain
        // has been applied. At an amount of 0.5 the result lies halfway between the computed pose
        // and the override; tiny amounts skip the interpolation.
        if (double(b.global_pose_override_amount) >= 0.00001) {
            b.pose_global = b.pose_global.interpolate_with(b.global_pose_override, b.global_pose_override_amount);
        }
        if (b.global_pose_override_reset) {
            b.global_pose_override_amount = 0.0;
        }
        if (b.nodes_bound.empty()) {
            continue;
        }

        // Moving a node runs its handlers, which may free this skeleton, add or clear bones (moving
        // or freeing the records walked here) or unbind nodes: look everything up again after each.
        const int bone = order[i];
        // Copied now, because the reference b may no longer point at a live record after the first
        // handler has run.
        const Transform pose = b.pose_global;
        bound.clear();
        for (const List<ObjectID>::Element *E = b.nodes_bound.front(); E; E = E->next()) {
            bound.push_back(E->get());
        }
        const uint64_t unbinds_before = unbind_count;
        for (uint32_t k = 0; k < bound.size(); k++) {
            // The list is searched only if some unbinding happened since the copy was made.
            // Indexing by bone is valid here because a changed version would already have ended
            // the update.
            if (unbind_count != unbinds_before && !bones[bone].nodes_bound.find(bound[k])) {
                continue; // unbound by a handler of this update
            }
            Object *obj = ObjectDB::get_instance(bound[k]);
            ERR_CONTINUE(!obj);
            Spatial *sp = Object::cast_to<Spatial>(obj);
            ERR_CONTINUE(!sp);
            // The pose is in skeleton space but is set as the node's local transform, so the node
            // lands on the bone when it is a direct child of the skeleton.
            sp->set_transform(pose);
            if (ObjectDB::get_instance(self) != this) {
                return; // freed by the handler: nothing here is ours any more
            }
            if (version != walked_version) {
                // The bones this update walked are gone; the next update walks the new ones.
                updating = false;
                // _make_dirty does nothing while the flag is set, so it must be cleared first for
                // the new message to be queued.
                dirty = false;
                _make_dirty();
                return;
            }
        }
        // The raw pointers are fetched again because a handler may have caused either array to
        // move even though the set of bones is the same.
        bonesptr = bones.ptrw();
        order = process_order.ptr();
    }

    VisualServer *vs = VisualServer::get_singleton();
    // Without a visual server the loop does not start; the poses are still computed and the signal
    // is still sent.
    for (Set<SkinReference *>::Element *E = skin_references.front(); vs && E; E = E->next()) {
        SkinReference *skin_ref = E->get();
        Skin *skin = skin_ref->skin.ptr();
        const uint32_t bind_count = skin->get_bind_count();
        // A new reference starts with a count of 0, so its first update with binds allocates here.
        // The count is stored last: if the resize fails, the skin is skipped and the next update
        // tries again.
        if (skin_ref->bind_count != bind_count) {
            ERR_CONTINUE(skin_ref->skin_bone_indices.resize(bind_count) != OK); // out of memory
            vs->skeleton_allocate(skin_ref->skeleton, bind_count, false);
            skin_ref->bind_count = bind_count;
        }
        uint32_t *bone_indices = skin_ref->skin_bone_indices.ptrw();
        // Looking up names means searching the bones for each bind, so the indices are kept until
        // the version changes or the skin reports a change.
        if (skin_ref->skeleton_version != version) {
            for (uint32_t i = 0; i < bind_count; i++) {
                const StringName bind_name = skin->get_bind_name(i);
                // A name takes precedence over a bone index when a bind has both.
                if (bind_name != StringName()) {
                    bool found = false;
                    for (int j = 0; j < len; j++) {
                        if (bonesptr[j].name == String(bind_name)) {
                            bone_indices[i] = j;
                            found = true;
                            break;
                        }
                    }
                    if (!found) {
                        ERR_PRINT("Skin bind #" + itos(i) + " contains named bind '" + String(bind_name) +
                                  "' but Skeleton has no bone by that name.");
                        // An unresolved bind follows bone 0, so the server still gets a transform
                        // for it. Since the version is stored afterwards, the error appears once
                        // per resolution and not on each update.
                        bone_indices[i] = 0;
                    }
                } else if (skin->get_bind_bone(i) >= 0) {
                    const int bind_index = skin->get_bind_bone(i);
                    if (bind_index >= len) {
                        ERR_PRINT("Skin bind #" + itos(i) + " contains bone index bind: " + itos(bind_index) +
                                  " , which is greater than the skeleton bone count: " + itos(len) + ".");
                        bone_indices[i] = 0;
                    } else {
                        bone_indices[i] = bind_index;
                    }
                } else {
                    ERR_PRINT("Skin bind #" + itos(i) + " does not contain a name nor a bone index.");
                    bone_indices[i] = 0;
                }
            }
            skin_ref->skeleton_version = version;
        }
        for (uint32_t i = 0; i < bind_count; i++) {
            const uint32_t bone_index = bone_indices[i];
            // Catches the fallback index 0 on a skeleton that has no bones, where no pose exists
            // to read.
            ERR_CONTINUE(bone_index >= (uint32_t)len);
            // The bind pose is applied first and takes a vertex from skeleton space into the
            // bone's space; the global pose then brings it back out. With a bind pose made from
            // the rests and the bone at rest, the two cancel to the identity and the mesh keeps
            // its shape.
            vs->skeleton_bone_set_transform(skin_ref->skeleton, i,
                                            bonesptr[bone_index].pose_global * skin->get_bind_pose(i));
        }
    }

    // Both flags are cleared before the signal, so a receiver that edits a bone queues a new
    // update and one that reads a global pose gets the finished values.
    updating = false;
    dirty = false;
    (void)emit_signal("skeleton_updated"); // failed targets are reported by the emission
}

// -- Bone properties -------------------------------------------------------------------------------

bool Skeleton::_set(const StringName &p_path, const Variant &p_value) {
    const String path = p_path;
    if (!path.begins_with("bones/")) {
        return false;
    }
    const int which = path.get_slicec('/', 1).to_int();
    const String what = path.get_slicec('/', 2);
    // Writing the name of the index just past the end creates that bone. The property list puts
    // the name first for each bone, so restoring properties in that order adds the bones one by
    // one before their other fields are set.
    if (which == bones.size() && what == "name") {
        add_bone(p_value);
        return true;
    }
    ERR_FAIL_INDEX_V(which, bones.size(), false);

    if (what == "parent") {
        set_bone_parent(which, p_value);
    } else if (what == "rest") {
        set_bone_rest(which, p_value);
    } else if (what == "enabled") {
        set_bone_enabled(which, p_value);
    } else if (what == "pose") {
        set_bone_pose(which, p_value);
    } else if (what == "bound_children") {
        // The paths can be resolved only inside the tree; outside it the value is accepted but
        // ignored.
        if (is_inside_tree()) {
            const Array children = p_value;
            // The new list replaces the old one and is not merged with it. Empty paths and paths
            // without a node are reported and skipped.
            bones.write[which].nodes_bound.clear();
            for (int i = 0; i < children.size(); i++) {
                const NodePath npath = children[i];
                ERR_CONTINUE(npath.operator String() == "");
                Node *node = get_node(npath);
                ERR_CONTINUE(!node);
                bind_child_node_to_bone(which, node);
            }
        }
    } else {
        return false;
    }
    return true;
}

bool Skeleton::_get(const StringName &p_path, Variant &r_ret) const {
    const String path = p_path;
    if (!path.begins_with("bones/")) {
        return false;
    }
    const int which = path.get_slicec('/', 1).to_int();
    const String what = path.get_slicec('/', 2);
    ERR_FAIL_INDEX_V(which, bones.size(), false);

    if (what == "name") {
        r_ret = get_bone_name(which);
    } else if (what == "parent") {
        r_ret = get_bone_parent(which);
    } else if (what == "rest") {
        r_ret = get_bone_rest(which);
    } else if (what == "enabled") {
        r_ret = is_bone_enabled(which);
    } else if (what == "pose") {
        r_ret = get_bone_pose(which);
    } else if (what == "bound_children") {
        Array children;
        for (const List<ObjectID>::Element *E = bones[which].nodes_bound.front(); E; E = E->next()) {
            Object *obj = ObjectDB::get_instance(E->get());
            ERR_CONTINUE(!obj);
            Node *node = Object::cast_to<Node>(obj);
            ERR_CONTINUE(!node);
            (void)children.push_back(get_path_to(node)); // fails only on memory exhaustion
        }
        r_ret = children;
    } else {
        return false;
    }
    return true;
}

void Skeleton::_get_property_list(List<PropertyInfo> *p_list) const {
    for (int i = 0; i < bones.size(); i++) {
        const String prep = vformat("%s/%d/", "bones", i);
        p_list->push_back(PropertyInfo(Variant::STRING, prep + "name"));
        // The range runs from -1, meaning a root, to the last bone index.
        p_list->push_back(PropertyInfo(Variant::INT, prep + "parent", PROPERTY_HINT_RANGE,
                                       "-1," + itos(bones.size() - 1) + ",1"));
        p_list->push_back(PropertyInfo(Variant::TRANSFORM, prep + "rest"));
        p_list->push_back(PropertyInfo(Variant::BOOL, prep + "enabled"));
        // The pose carries the editor usage only, while the other fields keep the default usage.
        p_list->push_back(
                PropertyInfo(Variant::TRANSFORM, prep + "pose", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
        p_list->push_back(PropertyInfo(Variant::ARRAY, prep + "bound_children"));
    }
}

// -- Skins -----------------------------------------------------------------------------------------

Ref<SkinReference> Skeleton::register_skin(const Ref<Skin> &p_skin) {
    for (Set<SkinReference *>::Element *E = skin_references.front(); E; E = E->next()) {
        // Registering the same skin again shares one reference and one server skeleton. A null
        // skin matches nothing, so such a call builds a new skin from the current rests.
        if (p_skin.is_valid() && E->get()->skin == p_skin) {
            return Ref<SkinReference>(E->get());
        }
    }

    Ref<Skin> skin = p_skin;
    if (skin.is_null()) {
        // Binds hold the skeleton-space rests, composed parents first, then their inverses.
        skin.instance();
        skin->set_bind_count(bones.size());
        _update_process_order();
        for (int i = 0; i < bones.size(); i++) {
            const int bone = process_order[i];
            const int parent = bones[bone].parent;
            skin->set_bind_pose(bone, parent >= 0 ? skin->get_bind_pose(parent) * bones[bone].rest
                                                  : bones[bone].rest);
        }
        // Inverting has to wait for a second pass, because children are composed from their
        // parent's bind pose before it is inverted. With a root rest at x = 1 and a child rest at
        // x = 2, the child's composed bind is 3 and its inverse -3.
        for (int i = 0; i < bones.size(); i++) {
            skin->set_bind_bone(i, i);
            skin->set_bind_pose(i, skin->get_bind_pose(i).affine_inverse());
        }
    }
    ERR_FAIL_COND_V(skin.is_null(), Ref<SkinReference>());

    Ref<SkinReference> skin_ref;
    skin_ref.instance();
    skin_ref->skeleton_node = this;
    // A count of 0 makes the next update allocate the server skeleton once the skin has binds.
    skin_ref->bind_count = 0;
    if (VisualServer *vs = VisualServer::get_singleton()) {
        skin_ref->skeleton = vs->skeleton_create();
    }
    skin_ref->skin = skin;
    // The set stores a bare pointer and does not keep the reference alive. The caller must hold
    // the returned reference; when the last one is dropped, the destructor takes it out of the
    // set.
    skin_references.insert(skin_ref.ptr());
    (void)skin->connect("changed", skin_ref.ptr(), "_skin_changed"); // a failed connection is reported by it
    _make_dirty();
    return skin_ref;
}

// -- Physical bones --------------------------------------------------------------------------------

void Skeleton::bind_physical_bone_to_bone(int p_bone, PhysicalBone *p_physical_bone) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    // A bone takes one physical bone at a time; the present one has to be unbound before another
    // can be bound.
    ERR_FAIL_COND(bones[p_bone].physical_bone);
    bones.write[p_bone].physical_bone = p_physical_bone;
    _rebuild_physical_bones_cache();
}

void Skeleton::unbind_physical_bone_from_bone(int p_bone) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    bones.write[p_bone].physical_bone = nullptr;
    _rebuild_physical_bones_cache();
}

PhysicalBone *Skeleton::get_physical_bone(int p_bone) const {
    // An index out of range yields null without an error, unlike the other lookups by bone.
    return p_bone >= 0 && p_bone < bones.size() ? bones[p_bone].physical_bone : nullptr;
}

PhysicalBone *Skeleton::get_physical_bone_parent(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), nullptr);
    // An empty cache leads to a fresh search, which returns null if no ancestor has a physical
    // bone.
    if (bones[p_bone].cache_parent_physical_bone) {
        return bones[p_bone].cache_parent_physical_bone;
    }
    return _get_physical_bone_parent(p_bone);
}

PhysicalBone *Skeleton::_get_physical_bone_parent(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), nullptr);
    return _find_parent_physical_bone(p_bone);
}

PhysicalBone *Skeleton::_find_parent_physical_bone(int p_bone) const {
    const int bone_count = bones.size();
    int parent = bones[p_bone].parent;
    // A parent past the end (not yet repaired) ends the walk; a cycle ends it after bone_count steps.
    for (int steps = 0; parent >= 0 && parent < bone_count && steps < bone_count; steps++) {
        const Bone &bone = bones[parent];
        // The nearest ancestor wins: its own physical bone comes before the one it has cached from
        // further up. If bone 0 has a physical bone and 1, 2 and 3 hang below it in a chain
        // without one, the search from 3 ends at bone 2, whose cache already names it.
        if (bone.physical_bone) {
            return bone.physical_bone;
        }
        if (bone.cache_parent_physical_bone) {
            return bone.cache_parent_physical_bone;
        }
        parent = bone.parent;
    }
    return nullptr;
}

// Parents first, so each search meets the fresh caches of its ancestors (in index order a child
// listed before its parent would copy the parent's stale cache, a pointer to a bone that may be
// gone).
void Skeleton::_rebuild_physical_bones_cache() {
    _update_process_order();
    const int bone_count = bones.size();
    for (int i = 0; i < bone_count; i++) {
        const int bone = process_order[i];
        PhysicalBone *parent_physical_bone = _find_parent_physical_bone(bone);
        // Bones whose physical ancestor stayed the same are passed over, so their physical bones
        // get no needless callback.
        if (parent_physical_bone == bones[bone].cache_parent_physical_bone) {
            continue;
        }
        // Stored before the callback, so that a physical bone asking for its parent from there
        // gets the new one.
        bones.write[bone].cache_parent_physical_bone = parent_physical_bone;
        if (bones[bone].physical_bone) {
            bones[bone].physical_bone->_on_bone_parent_changed();
        }
    }
}

// Post order with the children taken from the last to the first, as an explicit walk: the
// reversed pre-order that takes them from the first to the last. The skeleton itself is left out.
template <class F> void Skeleton::_visit_subtree(Node *p_node, const F &p_visit) {
    LocalVector<ObjectID> preorder;
    LocalVector<Node *> stack;
    stack.push_back(p_node);
    while (!stack.empty()) {
        Node *node = stack[stack.size() - 1];
        stack.resize(stack.size() - 1);
        if (node != this) {
            // IDs are collected before the first visit because a visitor may free nodes; one that
            // is gone by its turn is skipped below.
            preorder.push_back(node->get_instance_id());
        }
        // Pushed from last to first so that the first child is popped next. For children A and B,
        // with A1 below A, the list is A, A1, B and the visits run B, A1, A.
        for (int i = node->get_child_count() - 1; i >= 0; i--) {
            stack.push_back(node->get_child(i));
        }
    }
    for (int i = int(preorder.size()) - 1; i >= 0; i--) {
        if (Node *node = Object::cast_to<Node>(ObjectDB::get_instance(preorder[i]))) {
            p_visit(node);
        }
    }
}

void Skeleton::physical_bones_stop_simulation() {
    // The walk covers the whole subtree at any depth, so physical bones below other nodes are
    // reached too.
    _visit_subtree(this, [](Node *p_node) {
        PhysicalBone *physical_bone = Object::cast_to<PhysicalBone>(p_node);
        if (!physical_bone) {
            return;
        }
        physical_bone->set_simulate_physics(false);
        physical_bone->set_static_body(false);
    });
}

bool Skeleton::_is_bone_or_descendant(int p_ancestor, int p_bone) const {
    if (p_bone == p_ancestor) {
        return true;
    }
    const int bone_count = bones.size();
    int parent = get_bone_parent(p_bone);
    // Climbs one parent at a time: with ancestor 1 and the chain 3, 2, 1, the test from bone 3
    // succeeds on the second step. The step count bounds the walk by the number of bones.
    for (int steps = 0; parent >= 0 && steps < bone_count; steps++) {
        if (parent == p_ancestor) {
            return true;
        }
        parent = get_bone_parent(parent);
    }
    return false;
}

void Skeleton::physical_bones_start_simulation(const Array &p_bones) {
    _update_process_order(); // no bad parent nor cycle for the ancestor test below
    Vector<int> sim_bones;
    if (p_bones.empty()) {
        // An empty list stands for bone 0, so that bone and its descendants simulate.
        sim_bones.push_back(0);
    } else {
        for (int i = p_bones.size() - 1; i >= 0; i--) {
            // Entries that are not strings and names without a bone are dropped. If nothing
            // remains, no bone counts as simulated and the physical bones all become static.
            if (p_bones[i].get_type() != Variant::STRING) {
                continue;
            }
            const int bone = find_bone(p_bones[i]);
            if (bone != -1) {
                sim_bones.push_back(bone);
            }
        }
    }

    _visit_subtree(this, [&](Node *p_node) {
        PhysicalBone *physical_bone = Object::cast_to<PhysicalBone>(p_node);
        if (!physical_bone) {
            return;
        }
        const int bone = physical_bone->get_bone_id();
        bool simulated = false;
        for (int i = sim_bones.size() - 1; i >= 0 && !simulated; i--) {
            // Naming a bone selects its whole branch, and one matching entry is enough to end the
            // search.
            simulated = _is_bone_or_descendant(sim_bones[i], bone);
        }
        // Physics is switched on for bones outside the chosen branches as well; those are made
        // static bodies instead of being left out.
        physical_bone->set_simulate_physics(true);
        physical_bone->set_static_body(!simulated);
    });
}

void Skeleton::physical_bones_add_collision_exception(RID p_exception) {
    _visit_subtree(this, [p_exception](Node *p_node) {
        // Takes in collision objects of other kinds below the skeleton, not just physical bones.
        if (CollisionObject *object = Object::cast_to<CollisionObject>(p_node)) {
            PhysicsServer::get_singleton()->body_add_collision_exception(object->get_rid(), p_exception);
        }
    });
}

void Skeleton::physical_bones_remove_collision_exception(RID p_exception) {
    _visit_subtree(this, [p_exception](Node *p_node) {
        if (CollisionObject *object = Object::cast_to<CollisionObject>(p_node)) {
            PhysicsServer::get_singleton()->body_remove_collision_exception(object->get_rid(), p_exception);
        }
    });
}

// -- Bindings --------------------------------------------------------------------------------------

void Skeleton::_bind_methods() {
    ClassDB::bind_method("add_bone", &Skeleton::add_bone);
    ClassDB::bind_method("find_bone", &Skeleton::find_bone);
    ClassDB::bind_method("get_bone_name", &Skeleton::get_bone_name);
    ClassDB::bind_method("set_bone_name", &Skeleton::set_bone_name);
    ClassDB::bind_method("get_bone_parent", &Skeleton::get_bone_parent);
    ClassDB::bind_method("set_bone_parent", &Skeleton::set_bone_parent);
    ClassDB::bind_method("get_bone_count", &Skeleton::get_bone_count);
    ClassDB::bind_method("unparent_bone_and_rest", &Skeleton::unparent_bone_and_rest);
    ClassDB::bind_method("get_bone_rest", &Skeleton::get_bone_rest);
    ClassDB::bind_method("set_bone_rest", &Skeleton::set_bone_rest);
    ClassDB::bind_method("register_skin", &Skeleton::register_skin);
    ClassDB::bind_method("localize_rests", &Skeleton::localize_rests);
    ClassDB::bind_method("set_bone_disable_rest", &Skeleton::set_bone_disable_rest);
    ClassDB::bind_method("is_bone_rest_disabled", &Skeleton::is_bone_rest_disabled);
    ClassDB::bind_method("bind_child_node_to_bone", &Skeleton::bind_child_node_to_bone);
    ClassDB::bind_method("unbind_child_node_from_bone", &Skeleton::unbind_child_node_from_bone);
    ClassDB::bind_method("get_bound_child_nodes_to_bone", &Skeleton::get_bound_child_nodes_to_bone);
    ClassDB::bind_method("clear_bones", &Skeleton::clear_bones);
    ClassDB::bind_method("get_bone_pose", &Skeleton::get_bone_pose);
    ClassDB::bind_method("set_bone_pose", &Skeleton::set_bone_pose);
    ClassDB::bind_method("clear_bones_global_pose_override", &Skeleton::clear_bones_global_pose_override);
    // The last argument is the default for persistence, so a call without it gives an override
    // that lasts one update.
    ClassDB::bind_method("set_bone_global_pose_override", &Skeleton::set_bone_global_pose_override, false);
    ClassDB::bind_method("get_bone_global_pose", &Skeleton::get_bone_global_pose);
    ClassDB::bind_method("get_bone_global_pose_no_override", &Skeleton::get_bone_global_pose_no_override);
    ClassDB::bind_method("get_bone_custom_pose", &Skeleton::get_bone_custom_pose);
    ClassDB::bind_method("set_bone_custom_pose", &Skeleton::set_bone_custom_pose);
    ClassDB::bind_method("physical_bones_stop_simulation", &Skeleton::physical_bones_stop_simulation);
    // The empty array is the default argument, so a call without bones simulates from bone 0
    // downwards.
    ClassDB::bind_method("physical_bones_start_simulation", &Skeleton::physical_bones_start_simulation, Array());
    ClassDB::bind_method("physical_bones_add_collision_exception",
                         &Skeleton::physical_bones_add_collision_exception);
    ClassDB::bind_method("physical_bones_remove_collision_exception",
                         &Skeleton::physical_bones_remove_collision_exception);

    const StringName skeleton = "Skeleton";
    ClassDB::add_signal(skeleton, MethodInfo("skeleton_updated"));
    ClassDB::bind_integer_constant(skeleton, StringName(), "NOTIFICATION_UPDATE_SKELETON",
                                   NOTIFICATION_UPDATE_SKELETON);
}

// -- Software skinning -----------------------------------------------------------------------------

bool software_skinning_decision(bool p_force, bool p_fallback_allowed, bool p_renderer_needs_fallback) {
    // Forcing wins over the other two inputs; otherwise the fallback has to be both allowed and
    // needed.
    if (p_force) {
        return true;
    }
    return p_fallback_allowed && p_renderer_needs_fallback;
}

bool _is_software_skinning_enabled() {
    static bool enabled = false;
    static std::once_flag once;
    // The settings are read on the first call and the answer is kept for the rest of the run, so
    // later changes to them have no effect. Threads that arrive during that first call wait until
    // the answer is ready.
    std::call_once(once, [] {
        const bool force = GLOBAL_GET("rendering/quality/skinning/force_software_skinning");
        const bool fallback = GLOBAL_GET("rendering/quality/skinning/software_skinning_fallback");
        VisualServer *vs = VisualServer::get_singleton();
        // The renderer is asked only when its answer matters.
        enabled = software_skinning_decision(force, fallback,
                                             !force && fallback && vs && vs->has_os_feature("skinning_fallback"));
    });
    return enabled;
}
