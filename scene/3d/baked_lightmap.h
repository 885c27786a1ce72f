#ifndef VEXEL_BAKED_LIGHTMAP_H
#define VEXEL_BAKED_LIGHTMAP_H

// BakedLightmapData: the stored result of a lightmap bake. It owns one lightmap capture of the
// visual server (bounds, octree, cell transform and subdivision, energy, interior flag; the octree
// lives only in the server) and lists its users: each lit instance, by path from the BakedLightmap
// node, with the lightmap texture (or atlas slice) and UV rectangle it takes.
//
// BakedLightmap: the box-shaped node that carries the bake settings and applies a data resource:
// the data's capture becomes its instance's base, and while the node is in the tree every user's
// instance is told its lightmap. No lightmapper exists in this build, so bake() checks its root and
// save path and then answers BAKE_ERROR_NO_LIGHTMAPPER.

#include "core/image.h"
#include "core/io/resource.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/sky.h"
#include "scene/resources/texture.h"

class BakedLightmapData : public Resource {
    VXCLASS(BakedLightmapData, Resource);

    struct User {
        NodePath path;
        Ref<Texture> lightmap;               // set when slice is -1
        Ref<TextureLayered> layered_lightmap; // set otherwise
        int lightmap_slice = -1;
        Rect2 lightmap_uv_rect = Rect2(0, 0, 1, 1);
        int instance_index = -1; // -1: the node at path is lit itself
    };

    RID capture;
    AABB bounds;
    float energy = 1.0f;
    bool interior = false;
    int cell_subdiv = 1;
    Transform cell_space_transform;
    Vector<User> users;

protected:
    static void _bind_methods();

public:
    // Reads the stored user array (five entries a user, or the older three); appends.
    void _set_user_data(const Array &p_data);
    Array _get_user_data() const;

    void set_bounds(const AABB &p_bounds);
    AABB get_bounds() const { return bounds; }
    void set_cell_space_transform(const Transform &p_xform);
    Transform get_cell_space_transform() const { return cell_space_transform; }
    void set_cell_subdiv(int p_cell_subdiv);
    int get_cell_subdiv() const { return cell_subdiv; }
    // Forwarded to the capture; nothing is kept here.
    void set_octree(const PoolVector<uint8_t> &p_octree);
    PoolVector<uint8_t> get_octree() const;
    void set_energy(float p_energy);
    float get_energy() const { return energy; }
    void set_interior(bool p_interior);
    bool is_interior() const { return interior; }

    // p_lightmap: a Texture when p_lightmap_slice is -1, else a TextureLayered; refused otherwise.
    void add_user(const NodePath &p_path, const Ref<Resource> &p_lightmap, int p_lightmap_slice,
                  const Rect2 &p_lightmap_uv_rect, int p_instance);
    int get_user_count() const { return users.size(); }
    // Out-of-range indices report and answer the fallback (empty path, null, -1, Rect2(0, 0, 1, 1)).
    NodePath get_user_path(int p_user) const;
    Ref<Resource> get_user_lightmap(int p_user) const;
    int get_user_lightmap_slice(int p_user) const;
    Rect2 get_user_lightmap_uv_rect(int p_user) const;
    int get_user_instance(int p_user) const;
    void clear_users();
    // Drops the users and replaces the capture; the stored settings stay but are not resent.
    void clear_data();

    RID get_rid() const override { return capture; }
    String get_base_extension() const override { return "lmbake"; }
    static void register_custom_data_to_otdb() {
        ClassDB::add_resource_base_extension("lmbake", "BakedLightmapData");
    }

    BakedLightmapData();
    ~BakedLightmapData() override;
};

class Light;

class BakedLightmap : public VisualInstance {
    VXCLASS(BakedLightmap, VisualInstance);

public:
    // A mesh to be lit, as the scene gathering of a bake found it; every transform is in this
    // node's space.
    struct FoundMesh {
        Transform transform;
        NodePath node_path;  // from this node to the node that supplied the mesh
        int32_t pair_index = -1; // -1 for a MeshInstance, else the pair's number in "get_bake_meshes"
        Ref<Mesh> mesh;
        int32_t lightmap_scale = 1; // texels per unit factor: 1, 2, 4 or 8
        Vector<Ref<Material>> surface_materials; // one per surface
        bool casts_shadows = true;
        bool bakes_lightmap = true;
    };
    struct FoundLight {
        Light *light = nullptr;
        Transform transform;
    };

    enum BakeQuality : int {
        BAKE_QUALITY_LOW,
        BAKE_QUALITY_MEDIUM,
        BAKE_QUALITY_HIGH,
        BAKE_QUALITY_ULTRA,
    };
    enum BakeError : int {
        BAKE_ERROR_OK,
        BAKE_ERROR_NO_SAVE_PATH,
        BAKE_ERROR_NO_MESHES,
        BAKE_ERROR_CANT_CREATE_IMAGE,
        BAKE_ERROR_LIGHTMAP_SIZE,
        BAKE_ERROR_INVALID_MESH,
        BAKE_ERROR_USER_ABORTED,
        BAKE_ERROR_NO_LIGHTMAPPER,
        BAKE_ERROR_NO_ROOT,
    };
    enum EnvironmentMode : int {
        ENVIRONMENT_MODE_DISABLED,
        ENVIRONMENT_MODE_SCENE,
        ENVIRONMENT_MODE_CUSTOM_SKY,
        ENVIRONMENT_MODE_CUSTOM_COLOR,
    };

private:
    Vector3 extents = Vector3(10, 10, 10);
    float default_texels_per_unit = 16.0f;
    float bias = 0.005f;
    BakeQuality bake_quality = BAKE_QUALITY_MEDIUM;
    bool generate_atlas = true;
    int max_atlas_size = 4096;
    bool capture_enabled = true;
    int bounces = 3;
    float bounce_indirect_energy = 1.0f;
    bool use_denoiser = true;
    bool use_hdr = true;
    bool use_color = true;
    EnvironmentMode environment_mode = ENVIRONMENT_MODE_DISABLED;
    Ref<Sky> environment_custom_sky;
    Vector3 environment_custom_sky_rotation_degrees;
    Color environment_custom_color = Color(0.2f, 0.7f, 1.0f, 1.0f);
    float environment_custom_energy = 1.0f;
    Color environment_min_light = Color(0, 0, 0, 1);
    BakeQuality capture_quality = BAKE_QUALITY_MEDIUM;
    float capture_propagation = 1.0f;
    float capture_cell_size = 0.5f;
    String image_path; // the old save-path fallback of bake; neither stored nor shown
    Ref<BakedLightmapData> light_data;
    // What the last bake gathered, kept until the next one.
    Vector<FoundMesh> found_meshes;
    Vector<FoundLight> found_lights;

    // Resolves user p_user from this node. A user lit itself: the node as a VisualInstance (null when
    // it is none). A user that is one mesh of a node: null, and r_instance the instance its
    // "get_bake_mesh_instance" names (an empty RID skips the user).
    VisualInstance *_user_target(int p_user, RID &r_instance) const;
    void _assign_lightmaps();
    void _clear_lightmaps();
    // The lit meshes and baked lights below p_from (itself included), descending only into
    // children that have an owner, meshes only where they reach this node's box.
    void _find_meshes_and_lights(Node *p_from, Vector<FoundMesh> &r_meshes, Vector<FoundLight> &r_lights) const;

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    void set_light_data(const Ref<BakedLightmapData> &p_data);
    Ref<BakedLightmapData> get_light_data() const { return light_data; }
    void set_bake_quality(BakeQuality p_quality) { bake_quality = p_quality; }
    BakeQuality get_bake_quality() const { return bake_quality; }
    void set_bounces(int p_bounces);
    int get_bounces() const { return bounces; }
    void set_bounce_indirect_energy(float p_energy);
    float get_bounce_indirect_energy() const { return bounce_indirect_energy; }
    void set_bias(float p_bias);
    float get_bias() const { return bias; }
    void set_environment_mode(EnvironmentMode p_mode) { environment_mode = p_mode; }
    EnvironmentMode get_environment_mode() const { return environment_mode; }
    void set_environment_custom_sky(const Ref<Sky> &p_sky) { environment_custom_sky = p_sky; }
    Ref<Sky> get_environment_custom_sky() const { return environment_custom_sky; }
    void set_environment_custom_sky_rotation_degrees(const Vector3 &p_rotation) {
        environment_custom_sky_rotation_degrees = p_rotation;
    }
    Vector3 get_environment_custom_sky_rotation_degrees() const { return environment_custom_sky_rotation_degrees; }
    void set_environment_custom_color(const Color &p_color) { environment_custom_color = p_color; }
    Color get_environment_custom_color() const { return environment_custom_color; }
    void set_environment_custom_energy(float p_energy) { environment_custom_energy = p_energy; }
    float get_environment_custom_energy() const { return environment_custom_energy; }
    void set_environment_min_light(const Color &p_color) { environment_min_light = p_color; }
    Color get_environment_min_light() const { return environment_min_light; }
    void set_use_denoiser(bool p_enable) { use_denoiser = p_enable; }
    bool is_using_denoiser() const { return use_denoiser; }
    void set_use_hdr(bool p_enable) { use_hdr = p_enable; }
    bool is_using_hdr() const { return use_hdr; }
    void set_use_color(bool p_enable) { use_color = p_enable; }
    bool is_using_color() const { return use_color; }
    void set_generate_atlas(bool p_enable) { generate_atlas = p_enable; }
    bool is_generate_atlas_enabled() const { return generate_atlas; }
    void set_max_atlas_size(int p_size);
    int get_max_atlas_size() const { return max_atlas_size; }
    void set_capture_quality(BakeQuality p_quality) { capture_quality = p_quality; }
    BakeQuality get_capture_quality() const { return capture_quality; }
    void set_extents(const Vector3 &p_extents) { extents = p_extents; }
    Vector3 get_extents() const { return extents; }
    // Negative values are stored as 0.
    void set_default_texels_per_unit(float p_texels);
    float get_default_texels_per_unit() const { return default_texels_per_unit; }
    void set_capture_propagation(float p_propagation) { capture_propagation = p_propagation; }
    float get_capture_propagation() const { return capture_propagation; }
    void set_capture_enabled(bool p_enable) { capture_enabled = p_enable; }
    bool get_capture_enabled() const { return capture_enabled; }
    // Values below 0.1 are stored as 0.1.
    void set_capture_cell_size(float p_size);
    float get_capture_cell_size() const { return capture_cell_size; }
    void set_image_path(const String &p_path) { image_path = p_path; }
    String get_image_path() const { return image_path; }

    // Checks the root and the save path (p_data_save_path, else the data's own file, else the old
    // image_path folder) and gathers the meshes and lights from p_from_node (else the parent);
    // with no lightmapper in this build it then answers BAKE_ERROR_NO_LIGHTMAPPER.
    BakeError bake(Node *p_from_node = nullptr, const String &p_data_save_path = "");
    const Vector<FoundMesh> &get_found_meshes() const { return found_meshes; }
    const Vector<FoundLight> &get_found_lights() const { return found_lights; }

    // Writes one lightmap of a bake: r_base_path gets the extension (".exr" with use_hdr, else
    // ".png"); every pixel is raised to environment_min_light, made grey (its largest channel in
    // red) for HDR without colour and, with p_use_srgb, encoded as sRGB; without colour the image
    // becomes RH (HDR) or L8. PNG goes through the installed saver; HDR has no writer here and
    // answers ERR_UNAVAILABLE after the pixels are done.
    Error save_lightmap_image(String &r_base_path, const Ref<Image> &p_image, bool p_use_srgb);

    AABB get_aabb() const override;
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

    BakedLightmap();
    ~BakedLightmap() override;
};

VARIANT_ENUM_CAST(BakedLightmap::BakeQuality);
VARIANT_ENUM_CAST(BakedLightmap::BakeError);
VARIANT_ENUM_CAST(BakedLightmap::EnvironmentMode);

#endif // VEXEL_BAKED_LIGHTMAP_H
