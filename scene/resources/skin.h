#ifndef VEXEL_SKIN_H
#define VEXEL_SKIN_H

// Skin: the binds between a mesh's bone indices and a skeleton: each bind is a bone index, an
// optional bone name and the bone's bind pose. Stored as "bind_count" and "bind/<i>/bone",
// "bind/<i>/name", "bind/<i>/pose".

#include "core/io/resource.h"
#include "core/math/transform.h"

class Skin : public Resource {
    VXCLASS(Skin, Resource);

    struct Bind {
        int bone = -1;
        StringName name;
        Transform pose;
    };

    Vector<Bind> binds;

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

public:
    // Bind counts from stored files are bounded: a skeleton has no more bones than this.
    static constexpr int MAX_BINDS = 65536;

    void set_bind_count(int p_size);
    int get_bind_count() const { return binds.size(); }
    void add_bind(int p_bone, const Transform &p_pose);
    void add_named_bind(const String &p_name, const Transform &p_pose);
    void set_bind_bone(int p_index, int p_bone);
    int get_bind_bone(int p_index) const;
    void set_bind_name(int p_index, const StringName &p_name);
    StringName get_bind_name(int p_index) const;
    void set_bind_pose(int p_index, const Transform &p_pose);
    Transform get_bind_pose(int p_index) const;
    void clear_binds();
};

#endif // VEXEL_SKIN_H
