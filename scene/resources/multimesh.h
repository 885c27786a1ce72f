#ifndef VEXEL_MULTIMESH_H
#define VEXEL_MULTIMESH_H

// MultiMesh: one mesh drawn many times, each instance with its own transform and, by format, its
// own colour and custom data. A thin front for a visual-server multimesh: the per-instance data
// lives in the server only, and every per-instance getter asks it. The formats reach the server
// with the next set_instance_count, so they may change only while there are no instances; the
// stored form lists the formats, then the count, the mesh and the per-instance arrays, in the
// order a load must restore them.

#include "scene/resources/mesh.h"

class MultiMesh : public Resource {
    VXCLASS(MultiMesh, Resource);

public:
    enum TransformFormat : int {
        TRANSFORM_2D = VisualServer::MULTIMESH_TRANSFORM_2D,
        TRANSFORM_3D = VisualServer::MULTIMESH_TRANSFORM_3D,
    };
    enum ColorFormat : int {
        COLOR_NONE = VisualServer::MULTIMESH_COLOR_NONE,
        COLOR_8BIT = VisualServer::MULTIMESH_COLOR_8BIT,
        COLOR_FLOAT = VisualServer::MULTIMESH_COLOR_FLOAT,
    };
    enum CustomDataFormat : int {
        CUSTOM_DATA_NONE = VisualServer::MULTIMESH_CUSTOM_DATA_NONE,
        CUSTOM_DATA_8BIT = VisualServer::MULTIMESH_CUSTOM_DATA_8BIT,
        CUSTOM_DATA_FLOAT = VisualServer::MULTIMESH_CUSTOM_DATA_FLOAT,
    };
    enum PhysicsInterpolationQuality : int {
        INTERP_QUALITY_FAST,
        INTERP_QUALITY_HIGH,
    };

private:
    Ref<Mesh> mesh;
    RID multimesh; // owned
    TransformFormat transform_format = TRANSFORM_2D;
    ColorFormat color_format = COLOR_NONE;
    CustomDataFormat custom_data_format = CUSTOM_DATA_NONE;
    int instance_count = 0;
    int visible_instance_count = -1; // -1: every instance
    PhysicsInterpolationQuality physics_interpolation_quality = INTERP_QUALITY_FAST;

protected:
    static void _bind_methods();

    // The stored form: checked against the instance count before the server sees an entry.
    void _set_transform_array(const PoolVector<Vector3> &p_array);
    PoolVector<Vector3> _get_transform_array() const;
    void _set_transform_2d_array(const PoolVector<Vector2> &p_array);
    PoolVector<Vector2> _get_transform_2d_array() const;
    void _set_color_array(const PoolVector<Color> &p_array);
    PoolVector<Color> _get_color_array() const;
    void _set_custom_data_array(const PoolVector<Color> &p_array);
    PoolVector<Color> _get_custom_data_array() const;

public:
    void set_mesh(const Ref<Mesh> &p_mesh);
    Ref<Mesh> get_mesh() const { return mesh; }
    // The three formats are refused while instances exist, and outside their enumerations.
    void set_color_format(ColorFormat p_color_format);
    ColorFormat get_color_format() const { return color_format; }
    void set_custom_data_format(CustomDataFormat p_custom_data_format);
    CustomDataFormat get_custom_data_format() const { return custom_data_format; }
    void set_transform_format(TransformFormat p_transform_format);
    TransformFormat get_transform_format() const { return transform_format; }

    void set_instance_count(int p_count);
    int get_instance_count() const { return instance_count; }
    void set_visible_instance_count(int p_count);
    int get_visible_instance_count() const { return visible_instance_count; }
    void set_physics_interpolation_quality(PhysicsInterpolationQuality p_quality);
    PhysicsInterpolationQuality get_physics_interpolation_quality() const { return physics_interpolation_quality; }

    // Instance indices go to the server unchecked: it validates them.
    void set_instance_transform(int p_instance, const Transform &p_transform);
    void set_instance_transform_2d(int p_instance, const Transform2D &p_transform);
    Transform get_instance_transform(int p_instance) const;
    Transform2D get_instance_transform_2d(int p_instance) const;
    void set_instance_color(int p_instance, const Color &p_color);
    Color get_instance_color(int p_instance) const;
    void set_instance_custom_data(int p_instance, const Color &p_custom_data);
    Color get_instance_custom_data(int p_instance) const;
    void reset_instance_physics_interpolation(int p_instance);

    void set_as_bulk_array(const PoolVector<float> &p_array);
    void set_as_bulk_array_interpolated(const PoolVector<float> &p_array_curr, const PoolVector<float> &p_array_prev);

    virtual AABB get_aabb() const;

    RID get_rid() const override { return multimesh; }
    String get_base_extension() const override { return "multimesh"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("multimesh", "MultiMesh"); }

    MultiMesh();
    ~MultiMesh() override;
};

VARIANT_ENUM_CAST(MultiMesh::TransformFormat);
VARIANT_ENUM_CAST(MultiMesh::ColorFormat);
VARIANT_ENUM_CAST(MultiMesh::CustomDataFormat);
VARIANT_ENUM_CAST(MultiMesh::PhysicsInterpolationQuality);

#endif // VEXEL_MULTIMESH_H
