/*
 * Keeps textures, meshes, multimeshes, skeletons and lightmap captures as plain records in memory
 * and answers queries from them, with no graphics call. Each create call puts a record into the
 * owner for its kind and returns a RID; later calls look the record up by that RID, and setters
 * and getters given an unknown one report an error and change nothing or return a fallback.
 * Textures, multimeshes and skeletons get their layer, instance or bone counts from an allocate
 * call, and later indices are checked against those counts. Records that scene instances depend on
 * also list those instances, and free tells them before it drops the record.
 */
#include "drivers/dummy/rasterizer_dummy.h"

#include <cstring>

#include "core/error/error_macros.h"
#include "core/os/memory.h"

// -- Textures ---------------------------------------------------------------------------------------

RID RasterizerStorageDummy::texture_create() {
    // The record now belongs to the owner; free, given the returned RID, is what releases it.
    return texture_owner.make(memnew(DummyTexture));
}

void RasterizerStorageDummy::texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, int p_format,
                                              int p_type, uint32_t p_flags) {
    DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND(!t);
    // A cubemap has six faces whatever depth is passed. Other types get one layer per unit of
    // depth and at least one, so depth 0 gives one layer and depth 4 gives four.
    const int layer_count = p_type == VisualServer::TEXTURE_TYPE_CUBEMAP ? 6 : MAX(1, p_depth);
    Vector<Ref<Image>> layers;
    // The new list is sized before the record is touched, so a failed resize leaves the texture
    // exactly as it was. On success the old layers are replaced, so images set earlier are gone.
    ERR_FAIL_COND(layers.resize(layer_count) != OK);
    t->width = p_width;
    t->height = p_height;
    t->flags = p_flags;
    t->format = p_format;
    t->layer_count = layer_count;
    t->layers = layers;
}

void RasterizerStorageDummy::texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer) {
    DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND(!t);
    ERR_FAIL_COND(p_image.is_null() || p_image->is_empty());
    ERR_FAIL_INDEX(p_layer, t->layer_count);
    if (t->layers.size() < t->layer_count) {
        ERR_FAIL_COND(t->layers.resize(t->layer_count) != OK); // written before any allocation
    }
    // Size and format are kept once per texture, not per layer, so they follow the image set last,
    // whatever was allocated. A blank layer made later by texture_get_data takes these values.
    t->width = p_image->get_width();
    t->height = p_image->get_height();
    t->format = p_image->get_format();
    // A new Image is built from the pixels instead of keeping the caller's handle, so a later
    // change to the caller's Image object does not replace what the texture holds.
    Ref<Image> kept;
    kept.instance();
    kept->create(t->width, t->height, p_image->has_mipmaps(), p_image->get_format(), p_image->get_data());
    t->layers.write[p_layer] = kept;
}

// Returns the stored handle itself, not a copy, so a change made through the returned Image shows
// up in the texture.
Ref<Image> RasterizerStorageDummy::texture_get_data(RID p_texture, int p_layer) const {
    const DummyTexture *t = texture_owner.get(p_texture);
    ERR_FAIL_COND_V(!t, Ref<Image>());
    ERR_FAIL_INDEX_V(p_layer, t->layer_count, Ref<Image>());
    if (p_layer < t->layers.size() && t->layers[p_layer].is_valid()) {
        return t->layers[p_layer];
    }
    // Allocation stores size and format unchecked, so they are tested here, before the cast to
    // Image::Format and before an image is created from them.
    if (t->width <= 0 || t->height <= 0 || t->format < 0 || t->format >= Image::FORMAT_MAX ||
        p_layer >= t->layers.size()) {
        return Ref<Image>(); // nothing allocated yet
    }
    // A layer that was allocated but never written is made on first request and stored, so
    // repeated calls return the same Image. It has no mipmaps, since the record does not keep
    // whether any were asked for.
    Ref<Image> blank;
    blank.instance();
    blank->create(t->width, t->height, false, Image::Format(t->format));
    t->layers.write[p_layer] = blank;
    return blank;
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
    // The fallback is a real format value, so a caller cannot tell an unknown RID from an RGB8
    // texture by the result alone.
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

// Everything is stored as given. The two counts are not checked against the byte arrays, and the
// length getters below return these counts.
void RasterizerStorageDummy::mesh_add_surface(RID p_mesh, uint32_t p_format, int p_primitive,
                                              const PoolVector<uint8_t> &p_array, int p_vertex_count,
                                              const PoolVector<uint8_t> &p_index_array, int p_index_count,
                                              const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes,
                                              const Vector<AABB> &p_bone_aabbs) {
    DummyMesh *m = mesh_owner.get(p_mesh);
    ERR_FAIL_COND(!m);
    // Filled in completely before it joins the list, so the mesh never holds a half-set surface.
    // Its index is its place in the list, the first being 0.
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

// Kept apart from the blend shape arrays of each surface: setting it neither resizes nor checks
// those.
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

// The list may have any length; it is not compared with the blend shape count.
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

// Gives the number of vertices, not the size of the byte array. As in the getters below, a bad
// mesh RID and a bad surface index return the same fallback, here 0, which an existing surface
// without vertices gives as well.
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

// The fallback is itself a valid primitive type, so only the printed error separates a failed
// lookup from a surface made of points.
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

// Drops the surfaces only: blend shape count, mode and values stay, and so does the list of
// dependent instances. The RID remains usable for new surfaces.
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
    // Points into the record itself, so it must not be used after the capture is freed.
    return &capture->octree;
}

// -- Records ----------------------------------------------------------------------------------------

// -- Multimeshes ------------------------------------------------------------------------------------

namespace {

// Floats of one instance in the bulk array: the transform, then colour and custom data.
int instance_stride(int p_transform_format, int p_color_format, int p_custom_data_format) {
    // An extra slot takes no float when absent, one when its four channels are packed as bytes and
    // four when they are floats. A 3D transform with 8-bit colour and float custom data thus takes
    // 12 + 1 + 4 = 17 floats, and a bare 2D one takes 8.
    auto extra = [](int p_format) { return p_format == 1 ? 1 : (p_format == 2 ? 4 : 0); };
    return (p_transform_format ? 12 : 8) + extra(p_color_format) + extra(p_custom_data_format);
}

// What an 8-bit slot gives back for a colour: each channel rounded to a byte.
Color through_bytes(const Color &p_color) {
    // Clamped as a float first: a huge or NaN channel never reaches an int conversion.
    auto byte = [](float p_v) {
        const float scaled = p_v * 255.0f;
        // The negated test also catches NaN, for which every comparison is false, and turns it
        // into 0. Of the rest, 0.25 scales to 63.75, rounds to 64 and comes back as 64 / 255,
        // about 0.251.
        if (!(scaled > 0.0f)) {
            return 0.0f;
        }
        return scaled >= 255.0f ? 1.0f : Math::round(scaled) / 255.0f;
    };
    return Color(byte(p_color.r), byte(p_color.g), byte(p_color.b), byte(p_color.a));
}

// A colour slot of the bulk array: one float holding RGBA bytes bit for bit, or four floats.
Color read_color_slot(const float *p_at, int p_format) {
    if (p_format == 2) {
        return Color(p_at[0], p_at[1], p_at[2], p_at[3]);
    }
    // The float is only a carrier for 32 bits, so it is copied as bytes and never converted as a
    // number; many colours spell a NaN. Red is the highest byte: 0xff800040 gives red 1, green 128
    // / 255, blue 0 and alpha 64 / 255.
    uint32_t bits;
    memcpy(&bits, p_at, sizeof(bits));
    return Color(((bits >> 24) & 0xff) / 255.0f, ((bits >> 16) & 0xff) / 255.0f, ((bits >> 8) & 0xff) / 255.0f,
                 (bits & 0xff) / 255.0f);
}

} // namespace

// Instances are stored sparsely: an entry appears when something is first written to it, so a
// large multimesh costs nothing until then. Callers check p_index against instance_count first;
// this method does not.
RasterizerStorageDummy::DummyInstance *RasterizerStorageDummy::DummyMultiMesh::write(int p_index) {
    if (DummyInstance *found = instances.getptr(p_index)) {
        return found;
    }
    return &instances.set(p_index, DummyInstance())->value();
}

// Returns a copy and never adds an entry. That matters to _multimesh_get_aabb, which takes the
// number of entries as the number of instances written so far.
RasterizerStorageDummy::DummyInstance RasterizerStorageDummy::DummyMultiMesh::read(int p_index) const {
    const DummyInstance *found = instances.getptr(p_index);
    return found ? *found : DummyInstance();
}

RID RasterizerStorageDummy::_multimesh_create() {
    return multimesh_owner.make(memnew(DummyMultiMesh));
}

void RasterizerStorageDummy::_multimesh_allocate(RID p_multimesh, int p_instances,
                                                VisualServer::MultimeshTransformFormat p_transform,
                                                VisualServer::MultimeshColorFormat p_color,
                                                VisualServer::MultimeshCustomDataFormat p_data) {
    DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND(!m);
    // All arguments are checked before the first field changes, so a refused call leaves the
    // earlier allocation whole.
    ERR_FAIL_COND(p_instances < 0);
    ERR_FAIL_INDEX(int(p_transform), 2);
    ERR_FAIL_INDEX(int(p_color), 3);
    ERR_FAIL_INDEX(int(p_data), 3);
    m->transform_format = p_transform;
    m->color_format = p_color;
    m->custom_data_format = p_data;
    m->instance_count = p_instances;
    // Clearing puts every instance back to the defaults, even if count and formats are the same as
    // before. The mesh and the visible count are not touched.
    m->instances.clear();
}

int RasterizerStorageDummy::_multimesh_get_instance_count(RID p_multimesh) const {
    const DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND_V(!m, 0);
    return m->instance_count;
}

void RasterizerStorageDummy::_multimesh_set_mesh(RID p_multimesh, RID p_mesh) {
    DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND(!m);
    // Only the RID is kept, with no check that it names a mesh. _multimesh_get_aabb looks it up at
    // each call and gives an empty box if the mesh is not found.
    m->mesh = p_mesh;
}

void RasterizerStorageDummy::_multimesh_instance_set_transform(RID p_multimesh, int p_index,
                                                              const Transform &p_transform) {
    DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND(!m);
    // A multimesh takes either 3D or 2D transforms, fixed when it is allocated; the 2D setter
    // refuses in the same way for the other format.
    ERR_FAIL_COND(m->transform_format != VisualServer::MULTIMESH_TRANSFORM_3D);
    ERR_FAIL_INDEX(p_index, m->instance_count);
    m->write(p_index)->transform = p_transform;
}

void RasterizerStorageDummy::_multimesh_instance_set_transform_2d(RID p_multimesh, int p_index,
                                                                 const Transform2D &p_transform) {
    DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND(!m);
    ERR_FAIL_COND(m->transform_format != VisualServer::MULTIMESH_TRANSFORM_2D);
    ERR_FAIL_INDEX(p_index, m->instance_count);
    m->write(p_index)->transform_2d = p_transform;
}

void RasterizerStorageDummy::_multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) {
    DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND(!m);
    ERR_FAIL_COND(m->color_format == VisualServer::MULTIMESH_COLOR_NONE);
    ERR_FAIL_INDEX(p_index, m->instance_count);
    // The loss of an 8-bit slot is applied on writing, so the getter returns the rounded colour
    // and not the exact one passed in.
    m->write(p_index)->color = m->color_format == VisualServer::MULTIMESH_COLOR_8BIT ? through_bytes(p_color) : p_color;
}

void RasterizerStorageDummy::_multimesh_instance_set_custom_data(RID p_multimesh, int p_index, const Color &p_color) {
    DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND(!m);
    ERR_FAIL_COND(m->custom_data_format == VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
    ERR_FAIL_INDEX(p_index, m->instance_count);
    m->write(p_index)->custom_data =
        m->custom_data_format == VisualServer::MULTIMESH_CUSTOM_DATA_8BIT ? through_bytes(p_color) : p_color;
}

RID RasterizerStorageDummy::_multimesh_get_mesh(RID p_multimesh) const {
    const DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND_V(!m, RID());
    return m->mesh;
}

// Covers all allocated instances, whatever the visible count is. The box is computed anew at each
// call, so changes to surfaces or transforms need no notice. A 2D multimesh, an empty one, or one
// whose mesh is missing or has no surfaces gives an empty box.
AABB RasterizerStorageDummy::_multimesh_get_aabb(RID p_multimesh) const {
    const DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND_V(!m, AABB());
    const DummyMesh *mesh = mesh_owner.get(m->mesh);
    if (!mesh || mesh->surfaces.empty() || !m->transform_format || m->instance_count == 0) {
        return AABB();
    }
    // Starts from the first surface rather than from an empty AABB, which would pull the origin
    // into the result.
    AABB mesh_aabb = mesh->surfaces[0].aabb;
    for (int i = 1; i < mesh->surfaces.size(); i++) {
        mesh_aabb.merge_with(mesh->surfaces[i].aabb);
    }
    // Instances never set stand at the identity: one box covers them all.
    bool any = int(m->instances.size()) < m->instance_count;
    AABB box = mesh_aabb;
    for (const int *k = m->instances.next(nullptr); k; k = m->instances.next(k)) {
        // An entry may exist only because a colour or custom data was set; its transform is then
        // still the default one and places the box at the identity.
        const AABB placed = m->instances.getptr(*k)->transform.xform(mesh_aabb);
        if (any) {
            box.merge_with(placed);
        } else {
            box = placed;
            any = true;
        }
    }
    return box;
}

// The format is not checked: on a 2D multimesh no 3D transform can have been written, so this
// returns the default one.
Transform RasterizerStorageDummy::_multimesh_instance_get_transform(RID p_multimesh, int p_index) const {
    const DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND_V(!m, Transform());
    ERR_FAIL_INDEX_V(p_index, m->instance_count, Transform());
    return m->read(p_index).transform;
}

Transform2D RasterizerStorageDummy::_multimesh_instance_get_transform_2d(RID p_multimesh, int p_index) const {
    const DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND_V(!m, Transform2D());
    ERR_FAIL_INDEX_V(p_index, m->instance_count, Transform2D());
    return m->read(p_index).transform_2d;
}

// Without a colour format the setter refuses every write, so the value read is the one a new
// DummyInstance starts with.
Color RasterizerStorageDummy::_multimesh_instance_get_color(RID p_multimesh, int p_index) const {
    const DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND_V(!m, Color());
    ERR_FAIL_INDEX_V(p_index, m->instance_count, Color());
    return m->read(p_index).color;
}

Color RasterizerStorageDummy::_multimesh_instance_get_custom_data(RID p_multimesh, int p_index) const {
    const DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND_V(!m, Color());
    ERR_FAIL_INDEX_V(p_index, m->instance_count, Color());
    return m->read(p_index).custom_data;
}

// Replaces the data of all instances at once. The array must hold exactly instance_count strides
// in the layout fixed by _multimesh_allocate; otherwise nothing is written.
void RasterizerStorageDummy::_multimesh_set_as_bulk_array(RID p_multimesh, const PoolVector<float> &p_array) {
    DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND(!m);
    const int stride = instance_stride(m->transform_format, m->color_format, m->custom_data_format);
    const int count = m->instance_count;
    // Multiplied in 64 bits, because a large count times a stride of up to 20 could overflow an
    // int and match a wrong size.
    ERR_FAIL_COND(int64_t(p_array.size()) != int64_t(count) * stride);
    PoolVector<float>::Read r = p_array.read();
    for (int i = 0; i < count; i++) {
        const float *at = r.ptr() + int64_t(i) * stride;
        // Makes an entry for each instance, so after a bulk write _multimesh_get_aabb counts none
        // as unset.
        DummyInstance *instance = m->write(i);
        if (m->transform_format) {
            Transform t;
            // Each row holds three basis values and then that row's part of the origin. An
            // unrotated instance at (5, 6, 7) reads 1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7.
            for (int row = 0; row < 3; row++) {
                t.basis[row] = Vector3(at[row * 4 + 0], at[row * 4 + 1], at[row * 4 + 2]);
                t.origin[row] = at[row * 4 + 3];
            }
            instance->transform = t;
            at += 12;
        } else {
            // Rows of the 2D basis with the origin in the fourth slot, as the 3D layout has them.
            Transform2D t;
            // Transform2D keeps columns while the array keeps rows, so each vector takes one value
            // from each row. An unrotated instance at (5, 6) reads 1, 0, 0, 5, 0, 1, 0, 6; slots 2
            // and 6 are skipped.
            t.elements[0] = Vector2(at[0], at[4]);
            t.elements[1] = Vector2(at[1], at[5]);
            t.elements[2] = Vector2(at[3], at[7]);
            instance->transform_2d = t;
            at += 8;
        }
        if (m->color_format) {
            instance->color = read_color_slot(at, m->color_format);
            // Moves past the colour so that custom data is read from the right place. Nothing
            // follows custom data, and the next round works out its start from the stride again.
            at += m->color_format == VisualServer::MULTIMESH_COLOR_8BIT ? 1 : 4;
        }
        if (m->custom_data_format) {
            instance->custom_data = read_color_slot(at, m->custom_data_format);
        }
    }
}

void RasterizerStorageDummy::_multimesh_set_visible_instances(RID p_multimesh, int p_visible) {
    DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND(!m);
    // The lowest value accepted is -1, which is also what the getter returns for an unknown RID.
    // There is no upper check against instance_count.
    ERR_FAIL_COND(p_visible < -1);
    m->visible_instances = p_visible;
}

int RasterizerStorageDummy::_multimesh_get_visible_instances(RID p_multimesh) const {
    const DummyMultiMesh *m = multimesh_owner.get(p_multimesh);
    ERR_FAIL_COND_V(!m, -1);
    return m->visible_instances;
}

int RasterizerStorageDummy::get_base_type(RID p_rid) const {
    if (mesh_owner.owns(p_rid)) {
        return 1; // INSTANCE_MESH
    }
    if (multimesh_owner.owns(p_rid)) {
        return 2; // INSTANCE_MULTIMESH
    }
    if (lightmap_capture_data_owner.owns(p_rid)) {
        return 8; // INSTANCE_LIGHTMAP_CAPTURE
    }
    // Textures and skeletons end here as well, since their owners are not asked.
    return 0; // INSTANCE_NONE
}

RID RasterizerStorageDummy::skeleton_create() {
    return skeleton_owner.make(memnew(DummySkeleton));
}

void RasterizerStorageDummy::skeleton_allocate(RID p_skeleton, int p_bones, bool p_2d_skeleton) {
    DummySkeleton *s = skeleton_owner.get(p_skeleton);
    ERR_FAIL_COND(!s);
    ERR_FAIL_COND(p_bones < 0);
    // Both lists are sized before either is stored, so a failure leaves the old bones in place.
    // New lists are used instead of resizing the old ones, so no earlier bone transform carries
    // over.
    Vector<Transform> bones;
    ERR_FAIL_COND(bones.resize(p_bones) != OK);
    Vector<Transform2D> bones_2d;
    ERR_FAIL_COND(bones_2d.resize(p_bones) != OK);
    s->bones = bones;
    s->bones_2d = bones_2d;
    // Both lists have p_bones entries whatever the flag says, so skeleton_get_bone_count can rely
    // on the 3D list alone. The flag only opens or closes the 2D bone calls.
    s->is_2d = p_2d_skeleton;
}

int RasterizerStorageDummy::skeleton_get_bone_count(RID p_skeleton) const {
    const DummySkeleton *s = skeleton_owner.get(p_skeleton);
    ERR_FAIL_COND_V(!s, 0);
    return s->bones.size();
}

void RasterizerStorageDummy::skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) {
    DummySkeleton *s = skeleton_owner.get(p_skeleton);
    ERR_FAIL_COND(!s);
    ERR_FAIL_INDEX(p_bone, s->bones.size());
    s->bones.write[p_bone] = p_transform;
}

Transform RasterizerStorageDummy::skeleton_bone_get_transform(RID p_skeleton, int p_bone) const {
    const DummySkeleton *s = skeleton_owner.get(p_skeleton);
    ERR_FAIL_COND_V(!s, Transform());
    ERR_FAIL_INDEX_V(p_bone, s->bones.size(), Transform());
    return s->bones[p_bone];
}

void RasterizerStorageDummy::skeleton_bone_set_transform_2d(RID p_skeleton, int p_bone,
                                                            const Transform2D &p_transform) {
    DummySkeleton *s = skeleton_owner.get(p_skeleton);
    ERR_FAIL_COND(!s);
    ERR_FAIL_COND(!s->is_2d);
    ERR_FAIL_INDEX(p_bone, s->bones_2d.size());
    s->bones_2d.write[p_bone] = p_transform;
}

Transform2D RasterizerStorageDummy::skeleton_bone_get_transform_2d(RID p_skeleton, int p_bone) const {
    const DummySkeleton *s = skeleton_owner.get(p_skeleton);
    ERR_FAIL_COND_V(!s, Transform2D());
    ERR_FAIL_COND_V(!s->is_2d, Transform2D());
    ERR_FAIL_INDEX_V(p_bone, s->bones_2d.size(), Transform2D());
    return s->bones_2d[p_bone];
}

void RasterizerStorageDummy::skeleton_set_global_transform_2d(RID p_skeleton, const Transform2D &p_transform) {
    DummySkeleton *s = skeleton_owner.get(p_skeleton);
    ERR_FAIL_COND(!s); // kept whether or not bones were allocated yet: a 2D skeleton may move first
    s->global_transform_2d = p_transform;
}

Transform2D RasterizerStorageDummy::skeleton_get_global_transform_2d(RID p_skeleton) const {
    const DummySkeleton *s = skeleton_owner.get(p_skeleton);
    ERR_FAIL_COND_V(!s, Transform2D());
    return s->global_transform_2d;
}

// Finds the instance list of anything that can be an instance's base. The pointer leads into the
// record and ends with it. Skeletons are left out because an instance attaches to them separately,
// through instance_add_skeleton.
RasterizerStorageDummy::Users *RasterizerStorageDummy::_base_users(RID p_rid) {
    if (DummyMesh *mesh = mesh_owner.get(p_rid)) {
        return &mesh->users;
    }
    if (DummyMultiMesh *multimesh = multimesh_owner.get(p_rid)) {
        return &multimesh->users;
    }
    if (LightmapCapture *capture = lightmap_capture_data_owner.get(p_rid)) {
        return &capture->users;
    }
    return nullptr;
}

// An unknown RID is passed over without an error, unlike in the setters above. p_instance must be
// a RasterizerScene::InstanceBase pointer turned into void *, because tell_users casts it straight
// back to that type.
void RasterizerStorageDummy::instance_add_dependency(RID p_base, void *p_instance) {
    if (Users *users = _base_users(p_base)) {
        users->insert(p_instance);
    }
}

// Also called with a base that is already gone, in which case there is no list left and nothing to
// do.
void RasterizerStorageDummy::instance_remove_dependency(RID p_base, void *p_instance) {
    if (Users *users = _base_users(p_base)) {
        users->erase(p_instance);
    }
}

void RasterizerStorageDummy::instance_add_skeleton(RID p_skeleton, void *p_instance) {
    if (DummySkeleton *skeleton = skeleton_owner.get(p_skeleton)) {
        skeleton->users.insert(p_instance);
    }
}

void RasterizerStorageDummy::instance_remove_skeleton(RID p_skeleton, void *p_instance) {
    if (DummySkeleton *skeleton = skeleton_owner.get(p_skeleton)) {
        skeleton->users.erase(p_instance);
    }
}

int RasterizerStorageDummy::get_dependency_count(RID p_rid) {
    if (Users *users = _base_users(p_rid)) {
        return users->size();
    }
    if (DummySkeleton *skeleton = skeleton_owner.get(p_rid)) {
        return skeleton->users.size();
    }
    return 0;
}

namespace {

// Tells every user until none is left: each told instance takes itself off the list (the first is
// taken off here should it not), so one that a call frees or adds is handled too.
template <class F> void tell_users(RasterizerStorageDummy::Users &r_users, F p_tell) {
    while (!r_users.empty()) {
        // Taken afresh in each round, with no iterator kept, because the call below may change the
        // list. The pointer is copied first since the instance may no longer exist afterwards; the
        // erase uses it only as a key.
        void *first = r_users.front()->get();
        p_tell(static_cast<RasterizerScene::InstanceBase *>(first));
        r_users.erase(first);
    }
}

} // namespace

bool RasterizerStorageDummy::free(RID p_rid) {
    if (p_rid.is_null()) {
        return false;
    }
    // Instances are told while the record still exists, so a lookup of this RID during the call
    // still finds the list to leave. Freeing first would destroy the list being walked.
    if (Users *users = _base_users(p_rid)) {
        tell_users(*users, [](RasterizerScene::InstanceBase *p_instance) { p_instance->notify_base_removed(); });
    } else if (DummySkeleton *skeleton = skeleton_owner.get(p_rid)) {
        tell_users(skeleton->users,
                   [](RasterizerScene::InstanceBase *p_instance) { p_instance->notify_skeleton_removed(); });
    }
    // Stops at the first owner that releases the RID; free_base_record is asked only when none of
    // them did. The result says whether anything was freed.
    return texture_owner.free(p_rid) || mesh_owner.free(p_rid) || multimesh_owner.free(p_rid) ||
           skeleton_owner.free(p_rid) || lightmap_capture_data_owner.free(p_rid) ||
           free_base_record(p_rid);
}

Rasterizer *RasterizerDummy::_create_current() {
    // Makes a new object at each call and keeps no reference to it, so releasing it falls to the
    // caller.
    return memnew(RasterizerDummy);
}
