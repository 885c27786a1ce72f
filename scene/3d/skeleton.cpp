#include "scene/3d/skeleton.h"

#include "servers/visual_server.h"

// -- SkinReference ---------------------------------------------------------------------------------

void SkinReference::_skin_changed() {
    skeleton_version = 0; // resolved again at the skeleton's next update
}

SkinReference::~SkinReference() {
    if (skeleton_node) {
        skeleton_node->skin_references.erase(this);
    }
    if (skeleton.is_valid()) {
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

// -- Skeleton --------------------------------------------------------------------------------------

Skeleton::~Skeleton() {
    // The references outlive their skeleton; they keep their server skeleton until they go.
    for (Set<SkinReference *>::Element *E = skin_references.front(); E; E = E->next()) {
        E->get()->skeleton_node = nullptr;
    }
}

Ref<SkinReference> Skeleton::register_skin(const Ref<Skin> &p_skin) {
    for (Set<SkinReference *>::Element *E = skin_references.front(); E; E = E->next()) {
        if (p_skin.is_valid() && E->get()->skin == p_skin) {
            return Ref<SkinReference>(E->get());
        }
    }

    Ref<Skin> skin = p_skin;
    if (skin.is_null()) {
        // Bones have no parents here, so each bone's rest is already in skeleton space.
        skin.instance();
        skin->set_bind_count(bones.size());
        for (int i = 0; i < bones.size(); i++) {
            skin->set_bind_pose(i, bones[i].rest);
        }
        for (int i = 0; i < bones.size(); i++) {
            skin->set_bind_bone(i, i);
            skin->set_bind_pose(i, skin->get_bind_pose(i).affine_inverse());
        }
    }
    ERR_FAIL_COND_V(skin.is_null(), Ref<SkinReference>());

    Ref<SkinReference> skin_ref;
    skin_ref.instance();
    skin_ref->skeleton_node = this;
    skin_ref->bind_count = 0;
    if (VisualServer *vs = VisualServer::get_singleton()) {
        skin_ref->skeleton = vs->skeleton_create();
    }
    skin_ref->skin = skin;
    skin_references.insert(skin_ref.ptr());
    (void)skin->connect("changed", skin_ref.ptr(), "_skin_changed"); // a failed connection is reported by it
    return skin_ref;
}

void Skeleton::add_bone(const String &p_name) {
    Bone bone;
    bone.name = p_name;
    bones.push_back(bone);
}

int Skeleton::find_bone(const String &p_name) const {
    if (p_name.empty()) {
        return -1;
    }
    for (int i = 0; i < bones.size(); i++) {
        if (bones[i].name == p_name) {
            return i;
        }
    }
    return -1;
}

String Skeleton::get_bone_name(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), String());
    return bones[p_bone].name;
}

void Skeleton::set_bone_rest(int p_bone, const Transform &p_rest) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    bones.write[p_bone].rest = p_rest;
}

Transform Skeleton::get_bone_rest(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
    return bones[p_bone].rest;
}

void Skeleton::set_bone_pose(int p_bone, const Transform &p_pose) {
    ERR_FAIL_INDEX(p_bone, bones.size());
    bones.write[p_bone].pose = p_pose;
}

Transform Skeleton::get_bone_pose(int p_bone) const {
    ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
    return bones[p_bone].pose;
}

void Skeleton::_bind_methods() {
    ClassDB::bind_method("add_bone", &Skeleton::add_bone);
    ClassDB::bind_method("find_bone", &Skeleton::find_bone);
    ClassDB::bind_method("get_bone_count", &Skeleton::get_bone_count);
    ClassDB::bind_method("get_bone_name", &Skeleton::get_bone_name);
    ClassDB::bind_method("set_bone_rest", &Skeleton::set_bone_rest);
    ClassDB::bind_method("get_bone_rest", &Skeleton::get_bone_rest);
    ClassDB::bind_method("set_bone_pose", &Skeleton::set_bone_pose);
    ClassDB::bind_method("get_bone_pose", &Skeleton::get_bone_pose);
    ClassDB::bind_method("register_skin", &Skeleton::register_skin);
}
