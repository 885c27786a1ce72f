#include "scene/3d/skeleton.h"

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
}
