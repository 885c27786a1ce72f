#ifndef VEXEL_MESH_LIBRARY_H
#define VEXEL_MESH_LIBRARY_H

// MeshLibrary: placeable pieces of level geometry under non-negative ids, each a name, a mesh with
// its transform, collision shapes with theirs, a navigation mesh with its transform and a preview.
// Stored as "item/<id>/<key>" properties through the dynamic property hooks; ids are kept in
// ascending order and freed ids below the greatest are not reused.

#include "core/templates/map.h"
#include "scene/resources/mesh.h"
#include "scene/resources/navigation_mesh.h"
#include "scene/resources/shape.h"
#include "scene/resources/texture.h"

class MeshLibrary : public Resource {
    VXCLASS(MeshLibrary, Resource);

public:
    struct ShapeData {
        Ref<Shape> shape;
        Transform local_transform;
    };

private:
    struct Item {
        String name;
        Ref<Mesh> mesh;
        Vector<ShapeData> shapes;
        Ref<Texture> preview;
        Transform navmesh_transform;
        Transform mesh_transform;
        Ref<NavigationMesh> navmesh;
    };

    Map<int, Item> item_map;

    void _set_item_shapes(int p_item, const Array &p_shapes);
    Array _get_item_shapes(int p_item) const;

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

public:
    void create_item(int p_item);
    void set_item_name(int p_item, const String &p_name);
    void set_item_mesh(int p_item, const Ref<Mesh> &p_mesh);
    void set_item_mesh_transform(int p_item, const Transform &p_transform);
    void set_item_navmesh(int p_item, const Ref<NavigationMesh> &p_navmesh);
    void set_item_navmesh_transform(int p_item, const Transform &p_transform);
    void set_item_shapes(int p_item, const Vector<ShapeData> &p_shapes);
    void set_item_preview(int p_item, const Ref<Texture> &p_preview);
    String get_item_name(int p_item) const;
    Ref<Mesh> get_item_mesh(int p_item) const;
    Transform get_item_mesh_transform(int p_item) const;
    Ref<NavigationMesh> get_item_navmesh(int p_item) const;
    Transform get_item_navmesh_transform(int p_item) const;
    Vector<ShapeData> get_item_shapes(int p_item) const;
    Ref<Texture> get_item_preview(int p_item) const;

    void remove_item(int p_item);
    bool has_item(int p_item) const { return item_map.has(p_item); }
    // The first id in ascending order whose item has this name; -1 when none.
    int find_item_by_name(const String &p_name) const;
    void clear();

    Vector<int> get_item_list() const;
    // The greatest id plus 1; 0 for an empty library.
    int get_last_unused_item_id() const;

    String get_base_extension() const override { return "meshlib"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("meshlib", "MeshLibrary"); }
};

#endif // VEXEL_MESH_LIBRARY_H
