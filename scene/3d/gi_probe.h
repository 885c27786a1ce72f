#ifndef VEXEL_GI_PROBE_H
#define VEXEL_GI_PROBE_H

// GIProbeData holds a baked GI probe: it owns one server GI probe and keeps nothing itself, so
// every property reads back what the visual server holds. GIProbe is the box-shaped node that
// shows a GIProbeData by making the data's probe the base of its instance; its lighting settings
// are copied into the data when baked, and most of them are also forwarded to attached data.

#include "core/io/resource.h"
#include "core/templates/list.h"
#include "scene/3d/visual_instance.h"
#include "scene/3d/voxel_light_baker.h"

class GIProbeData : public Resource {
    VXCLASS(GIProbeData, Resource);

    RID probe;

protected:
    static void _bind_methods();

public:
    void set_bounds(const AABB &p_bounds);
    AABB get_bounds() const;
    void set_cell_size(float p_size);
    float get_cell_size() const;
    void set_to_cell_xform(const Transform &p_xform);
    Transform get_to_cell_xform() const;
    void set_dynamic_data(const PoolVector<int> &p_data);
    PoolVector<int> get_dynamic_data() const;
    void set_dynamic_range(int p_range);
    int get_dynamic_range() const;
    void set_energy(float p_energy);
    float get_energy() const;
    void set_bias(float p_bias);
    float get_bias() const;
    void set_normal_bias(float p_bias);
    float get_normal_bias() const;
    void set_propagation(float p_propagation);
    float get_propagation() const;
    void set_interior(bool p_enable);
    bool is_interior() const;
    void set_compress(bool p_enable);
    bool is_compressed() const;

    RID get_rid() const override { return probe; }

    GIProbeData();
    ~GIProbeData() override;
};

class GIProbe : public VisualInstance {
    VXCLASS(GIProbe, VisualInstance);

public:
    enum Subdiv : int {
        SUBDIV_64,
        SUBDIV_128,
        SUBDIV_256,
        SUBDIV_512,
        SUBDIV_MAX,
    };

private:
    Ref<GIProbeData> probe_data;
    RID gi_probe;
    Subdiv subdiv = SUBDIV_128;
    Vector3 extents = Vector3(10, 10, 10);
    int dynamic_range = 4;
    float energy = 1.0f;
    float bias = 1.5f;
    float normal_bias = 0.0f;
    float propagation = 0.7f;
    bool interior = false;
    bool compress = false;

    // One mesh to bake, in the probe's local space.
    struct ProbeMesh {
        Ref<Material> override_material;
        Vector<Ref<Material>> instance_materials; // per surface, may hold empty entries
        Ref<Mesh> mesh;
        Transform local_xform;
    };

    RID _data_probe() const;
    // Depth first, the node before its children: visible baked-light meshes inside the box.
    void _find_meshes(Node *p_at_node, List<ProbeMesh> &r_meshes);
    void _create_debug_view(const VoxelLightBaker &p_baker);

protected:
    static void _bind_methods();

public:
    void set_probe_data(const Ref<GIProbeData> &p_data);
    Ref<GIProbeData> get_probe_data() const { return probe_data; }
    void set_subdiv(Subdiv p_subdiv);
    Subdiv get_subdiv() const { return subdiv; }
    void set_extents(const Vector3 &p_extents);
    Vector3 get_extents() const { return extents; }
    void set_dynamic_range(int p_range);
    int get_dynamic_range() const { return dynamic_range; }
    void set_energy(float p_energy);
    float get_energy() const { return energy; }
    void set_bias(float p_bias);
    float get_bias() const { return bias; }
    void set_normal_bias(float p_bias);
    float get_normal_bias() const { return normal_bias; }
    void set_propagation(float p_propagation);
    float get_propagation() const { return propagation; }
    void set_interior(bool p_enable);
    bool is_interior() const { return interior; }
    void set_compress(bool p_enable);
    bool is_compressed() const { return compress; }

    void bake(Node *p_from_node = nullptr, bool p_create_visual_debug = false);
    void debug_bake();

    // The voxel pass of bake: the meshes below p_from_node (else the parent) plotted into r_baker
    // and finished. False, with a report, when there is nothing to start from or the box is empty.
    bool bake_cells(Node *p_from_node, VoxelLightBaker &r_baker);
    // The baked octree as the data's "dynamic_data" words: a 16-word header, then 12 words a cell.
    static PoolVector<int> pack_octree(const VoxelLightBaker &p_baker);

    String get_configuration_warning() const override;
    AABB get_aabb() const override;
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

    GIProbe();
    ~GIProbe() override;
};

VARIANT_ENUM_CAST(GIProbe::Subdiv);

#endif // VEXEL_GI_PROBE_H
