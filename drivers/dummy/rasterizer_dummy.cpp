#include "drivers/dummy/rasterizer_dummy.h"

#include "core/error/error_macros.h"
#include "core/os/memory.h"

// -- Textures ---------------------------------------------------------------------------------------

RID RasterizerStorageDummy::texture_create() {
    return texture_owner.make(memnew(DummyTexture));
}

void RasterizerStorageDummy::texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, int p_format,
                                              int p_type, uint32_t p_flags) {
    (void)p_depth, (void)p_type;
    DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND(!t);
    t->width = p_width;
    t->height = p_height;
    t->flags = p_flags;
    t->format = p_format;
    t->image.unref();
    if (p_width > 0 && p_height > 0 && p_format >= 0 && p_format < Image::FORMAT_MAX) {
        t->image.instance();
        t->image->create(p_width, p_height, false, Image::Format(p_format));
    }
}

void RasterizerStorageDummy::texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer) {
    (void)p_layer;
    DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND(!t);
    ERR_FAIL_COND(p_image.is_null() || p_image->is_empty());
    t->width = p_image->get_width();
    t->height = p_image->get_height();
    t->format = p_image->get_format();
    Ref<Image> kept;
    kept.instance();
    kept->create(t->width, t->height, p_image->has_mipmaps(), p_image->get_format(), p_image->get_data());
    t->image = kept;
}

Ref<Image> RasterizerStorageDummy::texture_get_data(RID p_texture, int p_layer) const {
    (void)p_layer;
    const DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND_V(!t, Ref<Image>());
    return t->image;
}

void RasterizerStorageDummy::texture_set_flags(RID p_texture, uint32_t p_flags) {
    DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND(!t);
    t->flags = p_flags;
}

uint32_t RasterizerStorageDummy::texture_get_flags(RID p_texture) const {
    const DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND_V(!t, 0);
    return t->flags;
}

int RasterizerStorageDummy::texture_get_format(RID p_texture) const {
    const DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND_V(!t, 4); // FORMAT_RGB8
    return t->format;
}

void RasterizerStorageDummy::texture_set_path(RID p_texture, const String &p_path) {
    DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND(!t);
    t->path = p_path;
}

String RasterizerStorageDummy::texture_get_path(RID p_texture) const {
    const DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND_V(!t, String());
    return t->path;
}

// -- Meshes -----------------------------------------------------------------------------------------

RID RasterizerStorageDummy::mesh_create() {
    return mesh_owner.make(memnew(DummyMesh));
}

void RasterizerStorageDummy::mesh_add_surface(RID p_mesh, uint32_t p_format, int p_primitive,
                                              const PoolVector<uint8_t> &p_array, int p_vertex_count,
                                              const PoolVector<uint8_t> &p_index_array, int p_index_count,
                                              const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes,
                                              const Vector<AABB> &p_bone_aabbs) {
    DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND(!m);
    DummySurface surface;
    surface.format = p_format;
    surface.primitive = p_primitive;
    surface.array = p_array;
    surface.vertex_count = p_vertex_count;
    surface.index_array = p_index_array;
    surface.index_count = p_index_count;
    surface.aabb = p_aabb;
    surface.blend_shapes = p_blend_shapes;
    surface.bone_aabbs = p_bone_aabbs;
    m->surfaces.push_back(surface); // a list that cannot grow reports it and keeps its surfaces
}

void RasterizerStorageDummy::mesh_set_blend_shape_count(RID p_mesh, int p_amount) {
    DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND(!m);
    m->blend_shape_count = p_amount;
}

int RasterizerStorageDummy::mesh_get_blend_shape_count(RID p_mesh) const {
    const DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND_V(!m, 0);
    return m->blend_shape_count;
}

void RasterizerStorageDummy::mesh_set_blend_shape_mode(RID p_mesh, int p_mode) {
    DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND(!m);
    m->blend_shape_mode = p_mode;
}

int RasterizerStorageDummy::mesh_get_blend_shape_mode(RID p_mesh) const {
    const DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND_V(!m, 0);
    return m->blend_shape_mode;
}

void RasterizerStorageDummy::mesh_set_blend_shape_values(RID p_mesh, const PoolVector<float> &p_values) {
    DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND(!m);
    m->blend_shape_values = p_values;
}

PoolVector<float> RasterizerStorageDummy::mesh_get_blend_shape_values(RID p_mesh) const {
    const DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND_V(!m, PoolVector<float>());
    return m->blend_shape_values;
}

// A surface getter's checks, each reported under the getter's own name.
#define DUMMY_SURFACE_OR_RETURN(m_fallback)                                                                            \
    const DummyMesh *m = mesh_owner.get(p_mesh);                                                                       \
    ERR_FAIL_COND_V(!m, m_fallback);                                                                                   \
    ERR_FAIL_INDEX_V(p_surface, m->surfaces.size(), m_fallback);                                                       \
    const DummySurface &surface = m->surfaces[p_surface]

int RasterizerStorageDummy::mesh_surface_get_array_len(RID p_mesh, int p_surface) const {
    DUMMY_SURFACE_OR_RETURN(0);
    return surface.vertex_count;
}

int RasterizerStorageDummy::mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const {
    DUMMY_SURFACE_OR_RETURN(0);
    return surface.index_count;
}

PoolVector<uint8_t> RasterizerStorageDummy::mesh_surface_get_array(RID p_mesh, int p_surface) const {
    DUMMY_SURFACE_OR_RETURN(PoolVector<uint8_t>());
    return surface.array;
}

PoolVector<uint8_t> RasterizerStorageDummy::mesh_surface_get_index_array(RID p_mesh, int p_surface) const {
    DUMMY_SURFACE_OR_RETURN(PoolVector<uint8_t>());
    return surface.index_array;
}

uint32_t RasterizerStorageDummy::mesh_surface_get_format(RID p_mesh, int p_surface) const {
    DUMMY_SURFACE_OR_RETURN(0);
    return surface.format;
}

int RasterizerStorageDummy::mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const {
    DUMMY_SURFACE_OR_RETURN(0); // PRIMITIVE_POINTS
    return surface.primitive;
}

AABB RasterizerStorageDummy::mesh_surface_get_aabb(RID p_mesh, int p_surface) const {
    DUMMY_SURFACE_OR_RETURN(AABB());
    return surface.aabb;
}

Vector<PoolVector<uint8_t>> RasterizerStorageDummy::mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const {
    DUMMY_SURFACE_OR_RETURN(Vector<PoolVector<uint8_t>>());
    return surface.blend_shapes;
}

Vector<AABB> RasterizerStorageDummy::mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const {
    DUMMY_SURFACE_OR_RETURN(Vector<AABB>());
    return surface.bone_aabbs;
}

void RasterizerStorageDummy::mesh_remove_surface(RID p_mesh, int p_index) {
    DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND(!m);
    ERR_FAIL_COND(p_index >= m->surfaces.size());
    ERR_FAIL_INDEX(p_index, m->surfaces.size());
    m->surfaces.remove(p_index);
}

#undef DUMMY_SURFACE_OR_RETURN

void RasterizerStorageDummy::mesh_clear(RID p_mesh) {
    DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND(!m);
    m->surfaces.clear();
}

int RasterizerStorageDummy::mesh_get_surface_count(RID p_mesh) const {
    const DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND_V(!m, 0);
    return m->surfaces.size();
}

// -- Lightmap captures ------------------------------------------------------------------------------

RID RasterizerStorageDummy::lightmap_capture_create() {
    return lightmap_capture_data_owner.make(memnew(LightmapCapture));
}

PoolVector<uint8_t> RasterizerStorageDummy::lightmap_capture_get_octree(RID p_capture) const {
    const LightmapCapture *capture = lightmap_capture_data_owner.get(p_capture);
    ERR_FAIL_COND_V(!capture, PoolVector<uint8_t>());
    return PoolVector<uint8_t>();
}

const PoolVector<RasterizerStorage::LightmapCaptureOctree> *
RasterizerStorageDummy::lightmap_capture_get_octree_ptr(RID p_capture) const {
    const LightmapCapture *capture = lightmap_capture_data_owner.get(p_capture);
    ERR_FAIL_COND_V(!capture, nullptr);
    return &capture->octree;
}

// -- Records ----------------------------------------------------------------------------------------

int RasterizerStorageDummy::get_base_type(RID p_rid) const {
    if (mesh_owner.owns(p_rid)) {
        return 1; // INSTANCE_MESH
    }
    if (lightmap_capture_data_owner.owns(p_rid)) {
        return 8; // INSTANCE_LIGHTMAP_CAPTURE
    }
    return 0; // INSTANCE_NONE
}

bool RasterizerStorageDummy::free(RID p_rid) {
    if (p_rid.is_null()) {
        return false;
    }
    return texture_owner.free(p_rid) || mesh_owner.free(p_rid) || lightmap_capture_data_owner.free(p_rid) ||
           free_base_record(p_rid);
}

Rasterizer *RasterizerDummy::_create_current() {
    return memnew(RasterizerDummy);
}
