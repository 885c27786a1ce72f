#ifndef VEXEL_MESH_INSTANCE_2D_H
#define VEXEL_MESH_INSTANCE_2D_H

// MeshInstance2D draws one mesh on its canvas item, MultiMeshInstance2D one multimesh; each passes
// an optional texture and normal map with the draw command and owns no server object of its own.
// A multimesh instance redraws whenever its multimesh changes; a mesh instance does not watch its
// mesh.

#include "scene/2d/node_2d.h"
#include "scene/resources/mesh.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/texture.h"

class MeshInstance2D : public Node2D {
    VXCLASS(MeshInstance2D, Node2D);

    Ref<Mesh> mesh;
    Ref<Texture> texture;
    Ref<Texture> normal_map;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Redraws even when the mesh is the same one.
    void set_mesh(const Ref<Mesh> &p_mesh);
    Ref<Mesh> get_mesh() const { return mesh; }
    // A different texture redraws and emits "texture_changed".
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_normal_map(const Ref<Texture> &p_normal_map);
    Ref<Texture> get_normal_map() const { return normal_map; }
};

class MultiMeshInstance2D : public Node2D {
    VXCLASS(MultiMeshInstance2D, Node2D);

    Ref<MultiMesh> multimesh;
    Ref<Texture> texture;
    Ref<Texture> normal_map;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Watches the multimesh's "changed" signal while it is set.
    void set_multimesh(const Ref<MultiMesh> &p_multimesh);
    Ref<MultiMesh> get_multimesh() const { return multimesh; }
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_normal_map(const Ref<Texture> &p_normal_map);
    Ref<Texture> get_normal_map() const { return normal_map; }
};

#endif // VEXEL_MESH_INSTANCE_2D_H
