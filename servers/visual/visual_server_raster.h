/*
 * Gives callers one flat interface for textures, meshes, cameras, viewports, canvases and the
 * rest, while the work is done behind the pointers in VisualComponents. A typical setter adds to
 * the shared redraw counter and passes its arguments on unchanged; a query goes straight through.
 * Objects are named by RID: a create call returns one, later calls configure it, and free takes it
 * back whatever its kind. Construction has to come first, because the forwards use the component
 * pointers without testing them. The few instance members kept here hold the frame callbacks, the
 * black bars, the test cube and the attached callback queue.
 */
#ifndef VEXEL_VISUAL_SERVER_RASTER_H
#define VEXEL_VISUAL_SERVER_RASTER_H

// VisualServerRaster: the visual server over a rasterizer back end. It owns the rasterizer (made
// through the platform's creation hook) and three components, published in VisualComponents:
// VisualServerCanvas (2D), VisualServerViewport (viewports and the per-frame drawing) and
// VisualServerScene (3D). Every operation hands its arguments to the component of its family and
// hands the result back; resource operations go to the rasterizer's storage, environments to its
// scene renderer.
//
// Redraw rule: an operation that returns nothing counts one high-priority redraw request before it
// forwards, even when the component then rejects the call; operations that return a value count
// nothing. draw() clears both counters right after "frame_pre_draw"; has_changed() reads them.

#include "core/templates/list.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "servers/visual/visual_server_viewport.h"
#include "servers/visual_server.h"

// Most methods are one-line forwards defined in the class body, which is why the component headers
// are included above: the compiler needs the full component types to resolve the calls. When
// adding a setter, bump redraw_requests[1] first and then forward; when adding a query, forward
// alone. A setter without the bump would change state that has_changed does not report.
class VisualServerRaster : public VisualServer {
    // Names the class and its direct base, so both arguments have to follow if the class is
    // renamed or given another parent.
    VXCLASS(VisualServerRaster, VisualServer);

public:
    // Low-priority (0) and high-priority (1) redraw requests since the last draw.
    static int redraw_requests[2];

    // Kept for inspection by the scene layer's tests.
    typedef VisualServerCanvas::Canvas Canvas;
    // These aliases let outside code name the component records through this class. Item, Instance
    // and Camera have no alias, so the inspection methods at the end spell them out in full.
    typedef VisualServerViewport::Viewport Viewport;
    // The nested type is CanvasData inside Viewport, but it is exported here as CanvasEntry; a
    // search for one name will not find the uses of the other.
    typedef VisualServerViewport::Viewport::CanvasData CanvasEntry;
    typedef VisualServerScene::Scenario Scenario;

private:
    // One pending call asked for through request_frame_drawn_callback. It stores the target's
    // ObjectID and not its Object pointer, so an object deleted between the request and the frame
    // does not leave a dangling pointer in the queue.
    struct FrameDrawnRequest {
        ObjectID object_id = 0;
        // The method name and userdata are kept by value, so the request does not depend on the
        // caller's own variables, which may be gone by the time the frame is drawn.
        StringName method;
        Variant userdata;
    };

    // A default RID refers to nothing, so until the cube is first asked for there is no mesh
    // behind this member and nothing to release.
    RID test_cube;                           // made by the first get_test_cube; freed by finish
    // The index order matches the parameter order of black_bars_set_margins, so index 0 belongs to
    // p_left and index 3 to p_bottom. The zeros mean that no side has a bar until margins are set.
    int black_bar_margins[4] = {0, 0, 0, 0}; // left, top, right, bottom
    // black_bars_set_images takes its RIDs in the same left, top, right, bottom order as the
    // margins, so one index can serve both arrays. The entries start as empty RIDs.
    RID black_bar_images[4];
    List<FrameDrawnRequest> frame_drawn_requests; // in arrival order
    // Stays null until callback_queue_attach is called, and get_callback_queue hands it out as it
    // is. Whoever attaches the queue must keep it alive for as long as this server may use it.
    VisualServerCallbacks *callbacks = nullptr;   // not owned

public:
    // Textures

    RID texture_create() override { return VisualComponents::storage->texture_create(); }
    // Size, format and type arrive here and not in texture_create, so a new texture needs this
    // second call before it has a shape. The default for p_flags, like other defaults on these
    // overrides, is picked by the static type of the caller's pointer: a call through VisualServer
    // uses the default declared there, so the two declarations must agree.
    void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, Image::Format p_format,
                          TextureType p_type, uint32_t p_flags = TEXTURE_FLAGS_DEFAULT) override;
    // The image arrives as a Ref, a counted handle, so passing it through this layer copies no
    // pixels. Leaving out p_layer addresses layer 0, the first one.
    void texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer = 0) override {
        // The count goes up before the work is handed on, here and in the setters below. If the
        // storage turns the call down, the cost is one needless redraw; a change that went
        // uncounted could leave an old picture on screen.
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_data(p_texture, p_image, p_layer);
    }
    // The integers come as source position, source size, target position, mip and layer. They
    // share one type, so the compiler cannot notice a swapped pair. Copying a 32 by 32 block from
    // (16, 0) to (64, 64) in mip 0 of layer 0 is passed as 16, 0, 32, 32, 64, 64, 0, 0.
    void texture_set_data_partial(RID p_texture, const Ref<Image> &p_image, int p_src_x, int p_src_y, int p_src_w,
                                  int p_src_h, int p_dst_x, int p_dst_y, int p_dst_mip, int p_layer = 0) override {
        // A partial upload adds the same 1 as a whole image. Ten small patches to one texture
        // therefore count 10, although one draw will show them together.
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_data_partial(p_texture, p_image, p_src_x, p_src_y, p_src_w, p_src_h,
                                                            p_dst_x, p_dst_y, p_dst_mip, p_layer);
    }
    // Returns a Ref, so the image stays alive for as long as the caller holds the handle. Being a
    // query, it leaves the counters alone and can be used without causing a redraw.
    Ref<Image> texture_get_data(RID p_texture, int p_layer = 0) const override {
        return VisualComponents::storage->texture_get_data(p_texture, p_layer);
    }
    // The flag word goes to the storage as given; nothing here merges it with the flags already
    // set. To change one bit, start from texture_get_flags, alter that bit and pass the whole
    // word.
    void texture_set_flags(RID p_texture, uint32_t p_flags) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_flags(p_texture, p_flags);
    }
    uint32_t texture_get_flags(RID p_texture) const override {
        return VisualComponents::storage->texture_get_flags(p_texture);
    }
    Image::Format texture_get_format(RID p_texture) const override;
    TextureType texture_get_type(RID p_texture) const override;
    uint32_t texture_get_texid(RID p_texture) const override {
        return VisualComponents::storage->texture_get_texid(p_texture);
    }
    // Width, height and depth come back unsigned, while texture_allocate and
    // texture_set_size_override take signed ints. Comparing the two kinds converts the signed
    // side, so an int of -1 compares as 4294967295 where int has 32 bits.
    uint32_t texture_get_width(RID p_texture) const override {
        return VisualComponents::storage->texture_get_width(p_texture);
    }
    uint32_t texture_get_height(RID p_texture) const override {
        return VisualComponents::storage->texture_get_height(p_texture);
    }
    uint32_t texture_get_depth(RID p_texture) const override {
        return VisualComponents::storage->texture_get_depth(p_texture);
    }
    void texture_set_size_override(RID p_texture, int p_width, int p_height, int p_depth) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_size_override(p_texture, p_width, p_height, p_depth);
    }
    // Counted because the method returns nothing: the rule goes by the return type, not by whether
    // the call alters the texture.
    void texture_bind(RID p_texture, uint32_t p_texture_no) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_bind(p_texture, p_texture_no);
    }
    void texture_set_path(RID p_texture, const String &p_path) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_path(p_texture, p_path);
    }
    String texture_get_path(RID p_texture) const override {
        return VisualComponents::storage->texture_get_path(p_texture);
    }
    // Takes no RID, so it is a switch on the storage as a whole and not a property of one texture.
    // Uploads made after it are affected according to its state at that time, so the order of this
    // call and texture_set_data matters.
    void texture_set_shrink_all_x2_on_set_data(bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_shrink_all_x2_on_set_data(p_enable);
    }
    // The a, b and c variants have the same signature and differ just in the storage function they
    // reach. A copied variant needs both names changed, or two slots would silently share one
    // target.
    void texture_set_reserved_a(RID p_texture) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_reserved_a(p_texture);
    }
    void texture_set_reserved_b(RID p_texture) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_reserved_b(p_texture);
    }
    void texture_set_reserved_c(RID p_texture) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_reserved_c(p_texture);
    }
    // Answers through the list that the caller supplies and not through a return value, so it is
    // counted like a setter. Code that polls it each frame therefore keeps a redraw request
    // pending.
    void texture_debug_usage(List<TextureInfo> *r_info) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_debug_usage(r_info);
    }
    // Another storage-wide switch without an RID; its one bool speaks for textures in general.
    void textures_keep_original(bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->textures_keep_original(p_enable);
    }
    // The proxy comes first and the texture it stands for second. Both are RIDs, so reversed
    // arguments compile and reach the storage the wrong way round.
    void texture_set_proxy(RID p_proxy, RID p_base) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_proxy(p_proxy, p_base);
    }
    void texture_set_animated_redraw(RID p_texture, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->texture_set_animated_redraw(p_texture, p_enable);
    }

    // Skies

    RID sky_create() override { return VisualComponents::storage->sky_create(); }
    // The cube map is given by the RID of a texture, so that texture has to be created before the
    // sky can refer to it. The radiance size travels in the same call: changing it alone means
    // passing the cube map again.
    void sky_set_texture(RID p_sky, RID p_cube_map, int p_radiance_size) override {
        redraw_requests[1]++;
        VisualComponents::storage->sky_set_texture(p_sky, p_cube_map, p_radiance_size);
    }

    // Shaders

    RID shader_create() override { return VisualComponents::storage->shader_create(); }
    // shader_create takes no source, so a shader gets its code here. The same call replaces the
    // code later, and the RID stays the same for the materials that refer to it.
    void shader_set_code(RID p_shader, const String &p_code) override {
        redraw_requests[1]++;
        VisualComponents::storage->shader_set_code(p_shader, p_code);
    }
    String shader_get_code(RID p_shader) const override { return VisualComponents::storage->shader_get_code(p_shader); }
    // The result is written to p_param_list, so the method returns nothing, yet it is const and
    // does not count a redraw. It is a query in effect: listing parameters gives the screen
    // nothing new to show.
    void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_param_list) const override {
        VisualComponents::storage->shader_get_param_list(p_shader, p_param_list);
    }
    // Sets the texture kept on the shader under a parameter name, in contrast to
    // material_set_param, which sets a value on one material. The name is passed on without a
    // check that the code declares it.
    void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) override {
        redraw_requests[1]++;
        VisualComponents::storage->shader_set_default_texture_param(p_shader, p_name, p_texture);
    }
    RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) const override {
        return VisualComponents::storage->shader_get_default_texture_param(p_shader, p_name);
    }
    void shader_insert_custom_define(RID p_shader, const String &p_define) override {
        redraw_requests[1]++;
        VisualComponents::storage->shader_insert_custom_define(p_shader, p_define);
    }
    // Like shader_get_param_list, a const query that fills the caller's vector and adds nothing to
    // the redraw count, although its return type is void.
    void shader_list_custom_defines(RID p_shader, Vector<String> *r_defines) const override {
        VisualComponents::storage->shader_list_custom_defines(p_shader, r_defines);
    }
    // Defines are found by their text, as there is no index or handle, so pass the same string
    // that was given to shader_insert_custom_define.
    void shader_erase_custom_define(RID p_shader, const String &p_define) override {
        redraw_requests[1]++;
        VisualComponents::storage->shader_erase_custom_define(p_shader, p_define);
    }
    // Has no RID and so applies to the storage's shader handling as a whole. A caller that forbids
    // hiding for a while must call again with false, because no count of nested requests is kept
    // here.
    void set_shader_async_hidden_forbidden(bool p_forbidden) override {
        redraw_requests[1]++;
        VisualComponents::storage->set_shader_async_hidden_forbidden(p_forbidden);
    }

    // Materials

    RID material_create() override { return VisualComponents::storage->material_create(); }
    // Joins two separately created objects. Several materials can name one shader, each with its
    // own parameter values, so changing the shader's code reaches them without another call here.
    void material_set_shader(RID p_material, RID p_shader) override {
        redraw_requests[1]++;
        VisualComponents::storage->material_set_shader(p_material, p_shader);
    }
    RID material_get_shader(RID p_material) const override {
        return VisualComponents::storage->material_get_shader(p_material);
    }
    // The value is a Variant, so one method serves numbers, colours, vectors and texture RIDs
    // alike. The type is not compared here with what the shader expects, and three parameters set
    // in a row count 3 requests.
    void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) override {
        redraw_requests[1]++;
        VisualComponents::storage->material_set_param(p_material, p_param, p_value);
    }
    Variant material_get_param(RID p_material, const StringName &p_param) const override {
        return VisualComponents::storage->material_get_param(p_material, p_param);
    }
    // Asks for the default behind a parameter, whereas material_get_param asks for the value on
    // the material. Comparing the two is how a caller can tell whether a parameter differs from
    // its default.
    Variant material_get_param_default(RID p_material, const StringName &p_param) const override {
        return VisualComponents::storage->material_get_param_default(p_material, p_param);
    }
    // The priority is signed and is passed on without a range check at this level, so a caller
    // with a computed value should limit it first.
    void material_set_render_priority(RID p_material, int p_priority) override {
        redraw_requests[1]++;
        VisualComponents::storage->material_set_render_priority(p_material, p_priority);
    }
    void material_set_line_width(RID p_material, float p_width) override {
        redraw_requests[1]++;
        VisualComponents::storage->material_set_line_width(p_material, p_width);
    }
    // Builds a chain one link at a time. To draw A, then B, then C, call it with (A, B) and then
    // (B, C), which counts two requests. A chain that leads back to its start is not looked for
    // here, so callers must keep it open-ended.
    void material_set_next_pass(RID p_material, RID p_next_material) override {
        redraw_requests[1]++;
        VisualComponents::storage->material_set_next_pass(p_material, p_next_material);
    }

    // Meshes

    RID mesh_create() override { return VisualComponents::storage->mesh_create(); }
    // Vertex and index data are raw bytes, which is why the counts are separate arguments: 96
    // bytes holding 3 vertices need p_vertex_count 3, not 96. p_format describes how to read the
    // bytes and has to match how they were packed. The two default vectors are temporaries that
    // live until the call returns.
    void mesh_add_surface(RID p_mesh, uint32_t p_format, PrimitiveType p_primitive, const PoolVector<uint8_t> &p_array,
                          int p_vertex_count, const PoolVector<uint8_t> &p_index_array, int p_index_count,
                          const AABB &p_aabb,
                          const Vector<PoolVector<uint8_t>> &p_blend_shapes = Vector<PoolVector<uint8_t>>(),
                          const Vector<AABB> &p_bone_aabbs = Vector<AABB>()) override;
    // The count belongs to the mesh, while p_blend_shapes in mesh_add_surface holds data for one
    // surface. The two describe the same shapes from different sides, so keep them in step when
    // building a mesh by hand.
    void mesh_set_blend_shape_count(RID p_mesh, int p_amount) override {
        redraw_requests[1]++;
        VisualComponents::storage->mesh_set_blend_shape_count(p_mesh, p_amount);
    }
    int mesh_get_blend_shape_count(RID p_mesh) const override {
        return VisualComponents::storage->mesh_get_blend_shape_count(p_mesh);
    }
    void mesh_set_blend_shape_mode(RID p_mesh, BlendShapeMode p_mode) override;
    BlendShapeMode mesh_get_blend_shape_mode(RID p_mesh) const override;
    // There is no length argument: the extent of the write is the size of p_data itself. Neither
    // the offset nor the end of the range is compared with the surface's size at this level.
    void mesh_surface_update_region(RID p_mesh, int p_surface, int p_offset,
                                    const PoolVector<uint8_t> &p_data) override {
        redraw_requests[1]++;
        VisualComponents::storage->mesh_surface_update_region(p_mesh, p_surface, p_offset, p_data);
    }
    // The material belongs to the surface of the mesh, so instances that share the mesh share it
    // too. To change one instance alone, use instance_set_surface_material.
    void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material) override {
        redraw_requests[1]++;
        VisualComponents::storage->mesh_surface_set_material(p_mesh, p_surface, p_material);
    }
    RID mesh_surface_get_material(RID p_mesh, int p_surface) const override {
        return VisualComponents::storage->mesh_surface_get_material(p_mesh, p_surface);
    }
    // Fetches the length alone, which is cheaper for a caller than taking the array from
    // mesh_surface_get_array just to learn its size. The index length has its own query below.
    int mesh_surface_get_array_len(RID p_mesh, int p_surface) const override {
        return VisualComponents::storage->mesh_surface_get_array_len(p_mesh, p_surface);
    }
    int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const override {
        return VisualComponents::storage->mesh_surface_get_array_index_len(p_mesh, p_surface);
    }
    // Returns the same kind of raw bytes that mesh_add_surface takes. To make sense of them a
    // caller also needs mesh_surface_get_format and the array length, since the byte count alone
    // does not reveal the number of vertices.
    PoolVector<uint8_t> mesh_surface_get_array(RID p_mesh, int p_surface) const override {
        return VisualComponents::storage->mesh_surface_get_array(p_mesh, p_surface);
    }
    PoolVector<uint8_t> mesh_surface_get_index_array(RID p_mesh, int p_surface) const override {
        return VisualComponents::storage->mesh_surface_get_index_array(p_mesh, p_surface);
    }
    uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const override {
        return VisualComponents::storage->mesh_surface_get_format(p_mesh, p_surface);
    }
    PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const override;
    AABB mesh_surface_get_aabb(RID p_mesh, int p_surface) const override {
        return VisualComponents::storage->mesh_surface_get_aabb(p_mesh, p_surface);
    }
    // The outer vector has one entry for each blend shape and the inner one holds its bytes. It is
    // the same type as p_blend_shapes in mesh_add_surface, so a surface can be read here and added
    // to another mesh.
    Vector<PoolVector<uint8_t>> mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const override {
        return VisualComponents::storage->mesh_surface_get_blend_shapes(p_mesh, p_surface);
    }
    // Has the type of p_bone_aabbs in mesh_add_surface and is its counterpart when a surface is
    // copied, although one name speaks of bones and the other of the skeleton.
    Vector<AABB> mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const override {
        return VisualComponents::storage->mesh_surface_get_skeleton_aabb(p_mesh, p_surface);
    }
    // Surfaces are named by position, not by RID. An index remembered from before a removal should
    // be checked again with mesh_get_surface_count before it is reused.
    void mesh_remove_surface(RID p_mesh, int p_index) override {
        redraw_requests[1]++;
        VisualComponents::storage->mesh_remove_surface(p_mesh, p_index);
    }
    int mesh_get_surface_count(RID p_mesh) const override {
        return VisualComponents::storage->mesh_get_surface_count(p_mesh);
    }
    // Sets a box for the mesh as a whole, separate from the box that each surface receives in
    // mesh_add_surface and reports through mesh_surface_get_aabb.
    void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override {
        redraw_requests[1]++;
        VisualComponents::storage->mesh_set_custom_aabb(p_mesh, p_aabb);
    }
    AABB mesh_get_custom_aabb(RID p_mesh) const override {
        return VisualComponents::storage->mesh_get_custom_aabb(p_mesh);
    }
    // Takes the surfaces off in one call and counts 1, where removing three surfaces one by one
    // would count 3. The RID stays valid, so the mesh can be filled again; free is what gives it
    // up.
    void mesh_clear(RID p_mesh) override {
        redraw_requests[1]++;
        VisualComponents::storage->mesh_clear(p_mesh);
    }

    // Multimeshes

    RID multimesh_create() override { return VisualComponents::storage->multimesh_create(); }
    // The instance count and the three formats are fixed together, so changing one of them means
    // allocating again with the others repeated. Allocate before setting single instances, because
    // the index in those calls refers to this count.
    void multimesh_allocate(RID p_multimesh, int p_instances, MultimeshTransformFormat p_transform_format,
                            MultimeshColorFormat p_color_format,
                            MultimeshCustomDataFormat p_data_format = MULTIMESH_CUSTOM_DATA_NONE) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_allocate(p_multimesh, p_instances, p_transform_format, p_color_format,
                                                      p_data_format);
    }
    int multimesh_get_instance_count(RID p_multimesh) const override {
        return VisualComponents::storage->multimesh_get_instance_count(p_multimesh);
    }
    void multimesh_set_mesh(RID p_multimesh, RID p_mesh) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_set_mesh(p_multimesh, p_mesh);
    }
    // Each instance set this way is one request: moving 1000 instances adds 1000 to the counter,
    // while a single multimesh_set_as_bulk_array adds 1. For wide updates the bulk call also saves
    // 999 virtual calls.
    void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_instance_set_transform(p_multimesh, p_index, p_transform);
    }
    // The 2D counterpart takes a Transform2D. Which of the two fits depends on the transform
    // format chosen in multimesh_allocate, and that choice is not compared here.
    void multimesh_instance_set_transform_2d(RID p_multimesh, int p_index, const Transform2D &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_instance_set_transform_2d(p_multimesh, p_index, p_transform);
    }
    void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_instance_set_color(p_multimesh, p_index, p_color);
    }
    // The custom data travels in a Color because that is a handy group of four floats. The values
    // need not be a colour, and what they mean is up to the shader that reads them.
    void multimesh_instance_set_custom_data(RID p_multimesh, int p_index, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_instance_set_custom_data(p_multimesh, p_index, p_color);
    }
    RID multimesh_get_mesh(RID p_multimesh) const override {
        return VisualComponents::storage->multimesh_get_mesh(p_multimesh);
    }
    // This box is for the multimesh as a whole, whereas multimesh_instance_get_transform answers
    // for one index.
    AABB multimesh_get_aabb(RID p_multimesh) const override {
        return VisualComponents::storage->multimesh_get_aabb(p_multimesh);
    }
    Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) const override {
        return VisualComponents::storage->multimesh_instance_get_transform(p_multimesh, p_index);
    }
    Transform2D multimesh_instance_get_transform_2d(RID p_multimesh, int p_index) const override {
        return VisualComponents::storage->multimesh_instance_get_transform_2d(p_multimesh, p_index);
    }
    Color multimesh_instance_get_color(RID p_multimesh, int p_index) const override {
        return VisualComponents::storage->multimesh_instance_get_color(p_multimesh, p_index);
    }
    Color multimesh_instance_get_custom_data(RID p_multimesh, int p_index) const override {
        return VisualComponents::storage->multimesh_instance_get_custom_data(p_multimesh, p_index);
    }
    // The array is a flat run of floats with no count or format beside it, so its layout must
    // follow what multimesh_allocate was given. An array packed for another format has the right
    // type and still compiles.
    void multimesh_set_as_bulk_array(RID p_multimesh, const PoolVector<float> &p_array) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_set_as_bulk_array(p_multimesh, p_array);
    }
    // The current values come first and the previous ones second. Both are float arrays, so a swap
    // compiles and would make the motion between the two states run backwards.
    void multimesh_set_as_bulk_array_interpolated(RID p_multimesh, const PoolVector<float> &p_array,
                                       const PoolVector<float> &p_array_previous) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_set_as_bulk_array_interpolated(p_multimesh, p_array, p_array_previous);
    }
    void multimesh_set_interpolated(RID p_multimesh, bool p_enabled) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_set_interpolated(p_multimesh, p_enabled);
    }
    // The quality is a plain int and not an enum, so the compiler accepts numbers that name no
    // level, and no range test follows here.
    void multimesh_set_physics_interpolation_quality(RID p_multimesh, int p_quality) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_set_physics_interpolation_quality(p_multimesh, p_quality);
    }
    void multimesh_instance_reset_physics_interpolation(RID p_multimesh, int p_index) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_instance_reset_physics_interpolation(p_multimesh, p_index);
    }
    // Changes how many instances are shown without allocating again, so the data set for the
    // others need not be sent anew when the number grows back. The value is signed and reaches the
    // storage unclamped.
    void multimesh_set_visible_instances(RID p_multimesh, int p_visible) override {
        redraw_requests[1]++;
        VisualComponents::storage->multimesh_set_visible_instances(p_multimesh, p_visible);
    }
    int multimesh_get_visible_instances(RID p_multimesh) const override {
        return VisualComponents::storage->multimesh_get_visible_instances(p_multimesh);
    }

    // Immediate geometry

    RID immediate_create() override { return VisualComponents::storage->immediate_create(); }
    // Opens a run of immediate geometry that immediate_end closes, with the vertices sent in
    // between. One bare triangle is begin, three vertices and end: 5 calls and so 5 redraw
    // requests. Without p_texture an empty RID is passed.
    void immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture = RID()) override {
        redraw_requests[1]++;
        VisualComponents::storage->immediate_begin(p_immediate, p_primitive, p_texture);
    }
    void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) override {
        redraw_requests[1]++;
        VisualComponents::storage->immediate_vertex(p_immediate, p_vertex);
    }
    // Normals, tangents, colours and uvs carry no vertex index. What ties them to a vertex is the
    // order in which the calls arrive, so these calls must not be regrouped by kind.
    void immediate_normal(RID p_immediate, const Vector3 &p_normal) override {
        redraw_requests[1]++;
        VisualComponents::storage->immediate_normal(p_immediate, p_normal);
    }
    // A tangent is passed as a Plane because it needs four numbers: three for the direction and a
    // fourth, usually the sign that tells which way the binormal points.
    void immediate_tangent(RID p_immediate, const Plane &p_tangent) override {
        redraw_requests[1]++;
        VisualComponents::storage->immediate_tangent(p_immediate, p_tangent);
    }
    void immediate_color(RID p_immediate, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::storage->immediate_color(p_immediate, p_color);
    }
    void immediate_uv(RID p_immediate, const Vector2 &p_uv) override {
        redraw_requests[1]++;
        VisualComponents::storage->immediate_uv(p_immediate, p_uv);
    }
    void immediate_uv2(RID p_immediate, const Vector2 &p_uv2) override {
        redraw_requests[1]++;
        VisualComponents::storage->immediate_uv2(p_immediate, p_uv2);
    }
    void immediate_end(RID p_immediate) override {
        redraw_requests[1]++;
        VisualComponents::storage->immediate_end(p_immediate);
    }
    // Empties the object but keeps its RID. Geometry that changes each frame is rebuilt with clear
    // followed by a new begin and end; without the clear, the earlier runs would not have been
    // asked to go.
    void immediate_clear(RID p_immediate) override {
        redraw_requests[1]++;
        VisualComponents::storage->immediate_clear(p_immediate);
    }
    void immediate_set_material(RID p_immediate, RID p_material) override {
        redraw_requests[1]++;
        VisualComponents::storage->immediate_set_material(p_immediate, p_material);
    }
    RID immediate_get_material(RID p_immediate) const override {
        return VisualComponents::storage->immediate_get_material(p_immediate);
    }

    // Skeletons

    RID skeleton_create() override { return VisualComponents::storage->skeleton_create(); }
    // Fixes the bone count and whether the bones are 2D in one step. It comes before the per-bone
    // calls, whose index is meaningful just for the allocated count: with 20 bones, indices run
    // from 0 to 19.
    void skeleton_allocate(RID p_skeleton, int p_bones, bool p_2d_skeleton = false) override {
        redraw_requests[1]++;
        VisualComponents::storage->skeleton_allocate(p_skeleton, p_bones, p_2d_skeleton);
    }
    int skeleton_get_bone_count(RID p_skeleton) const override {
        return VisualComponents::storage->skeleton_get_bone_count(p_skeleton);
    }
    void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::storage->skeleton_bone_set_transform(p_skeleton, p_bone, p_transform);
    }
    Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) const override {
        return VisualComponents::storage->skeleton_bone_get_transform(p_skeleton, p_bone);
    }
    // Use this form for a skeleton allocated with p_2d_skeleton true and the plain one otherwise.
    // Both take the same kind of RID, so the compiler does not catch a mismatch.
    void skeleton_bone_set_transform_2d(RID p_skeleton, int p_bone, const Transform2D &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::storage->skeleton_bone_set_transform_2d(p_skeleton, p_bone, p_transform);
    }
    Transform2D skeleton_bone_get_transform_2d(RID p_skeleton, int p_bone) const override {
        return VisualComponents::storage->skeleton_bone_get_transform_2d(p_skeleton, p_bone);
    }
    // Takes no bone index: the transform is for the whole 2D skeleton, and there is no 3D
    // counterpart in this interface.
    void skeleton_set_global_transform_2d(RID p_skeleton, const Transform2D &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::storage->skeleton_set_global_transform_2d(p_skeleton, p_transform);
    }

    // Lights

    RID directional_light_create() override;
    RID omni_light_create() override;
    RID spot_light_create() override;
    void light_set_color(RID p_light, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_set_color(p_light, p_color);
    }
    // One method covers the float settings of a light, chosen by p_param. A new float setting
    // therefore needs a new LightParam value and not a new method here.
    void light_set_param(RID p_light, LightParam p_param, float p_value) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_set_param(p_light, p_param, p_value);
    }
    void light_set_shadow(RID p_light, bool p_enabled) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_set_shadow(p_light, p_enabled);
    }
    // The colour is kept apart from the switch in light_set_shadow, so shadows can be turned off
    // and on again without sending the colour a second time.
    void light_set_shadow_color(RID p_light, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_set_shadow_color(p_light, p_color);
    }
    void light_set_projector(RID p_light, RID p_texture) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_set_projector(p_light, p_texture);
    }
    void light_set_negative(RID p_light, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_set_negative(p_light, p_enable);
    }
    // A mask with one bit to a layer, passed as a whole word. A mask of 5, for example, has bits 0
    // and 2 set, so to add bit 1 the caller passes 7.
    void light_set_cull_mask(RID p_light, uint32_t p_mask) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_set_cull_mask(p_light, p_mask);
    }
    void light_set_reverse_cull_face_mode(RID p_light, bool p_enabled) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_set_reverse_cull_face_mode(p_light, p_enabled);
    }
    void light_set_use_gi(RID p_light, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_set_use_gi(p_light, p_enable);
    }
    void light_set_bake_mode(RID p_light, LightBakeMode p_bake_mode) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_set_bake_mode(p_light, p_bake_mode);
    }
    // Takes the general light RID although it concerns omni lights alone. Mode and detail are
    // separate calls, so changing both counts 2 and briefly leaves the new mode with the old
    // detail.
    void light_omni_set_shadow_mode(RID p_light, LightOmniShadowMode p_mode) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_omni_set_shadow_mode(p_light, p_mode);
    }
    void light_omni_set_shadow_detail(RID p_light, LightOmniShadowDetail p_detail) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_omni_set_shadow_detail(p_light, p_detail);
    }
    void light_directional_set_shadow_mode(RID p_light, LightDirectionalShadowMode p_mode) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_directional_set_shadow_mode(p_light, p_mode);
    }
    void light_directional_set_blend_splits(RID p_light, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_directional_set_blend_splits(p_light, p_enable);
    }
    // One of three settings for directional shadows, next to the shadow mode and the blending of
    // splits. They are independent calls, so set the ones that belong together before the next
    // draw.
    void light_directional_set_shadow_depth_range_mode(RID p_light,
                                                       LightDirectionalShadowDepthRangeMode p_range_mode) override {
        redraw_requests[1]++;
        VisualComponents::storage->light_directional_set_shadow_depth_range_mode(p_light, p_range_mode);
    }

    // Reflection probes

    RID reflection_probe_create() override { return VisualComponents::storage->reflection_probe_create(); }
    // The update mode decides how often the probe is refreshed, which is separate from the redraw
    // counter: the count brings about a draw, and the mode is for the back end to apply.
    void reflection_probe_set_update_mode(RID p_probe, ReflectionProbeUpdateMode p_mode) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_update_mode(p_probe, p_mode);
    }
    void reflection_probe_set_intensity(RID p_probe, float p_intensity) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_intensity(p_probe, p_intensity);
    }
    // Colour, energy and probe contribution of the interior ambient are three calls, hence three
    // requests. Since they are sent one by one, finish the group before drawing, or a frame can
    // show the new colour with the old energy.
    void reflection_probe_set_interior_ambient(RID p_probe, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_interior_ambient(p_probe, p_color);
    }
    void reflection_probe_set_interior_ambient_energy(RID p_probe, float p_energy) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_interior_ambient_energy(p_probe, p_energy);
    }
    void reflection_probe_set_interior_ambient_probe_contribution(RID p_probe, float p_contrib) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_interior_ambient_probe_contribution(p_probe, p_contrib);
    }
    void reflection_probe_set_max_distance(RID p_probe, float p_distance) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_max_distance(p_probe, p_distance);
    }
    // Extents and origin offset are both Vector3 in calls with the same signature, so mind which
    // one is meant: the first sizes the probe and the second moves its origin.
    void reflection_probe_set_extents(RID p_probe, const Vector3 &p_extents) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_extents(p_probe, p_extents);
    }
    void reflection_probe_set_origin_offset(RID p_probe, const Vector3 &p_offset) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_origin_offset(p_probe, p_offset);
    }
    void reflection_probe_set_as_interior(RID p_probe, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_as_interior(p_probe, p_enable);
    }
    void reflection_probe_set_enable_box_projection(RID p_probe, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_enable_box_projection(p_probe, p_enable);
    }
    void reflection_probe_set_enable_shadows(RID p_probe, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_enable_shadows(p_probe, p_enable);
    }
    // The parameter is named p_layers but is the same sort of bit mask as p_mask in
    // light_set_cull_mask.
    void reflection_probe_set_cull_mask(RID p_probe, uint32_t p_layers) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_cull_mask(p_probe, p_layers);
    }
    void reflection_probe_set_reserved(RID p_probe, int p_value) override {
        redraw_requests[1]++;
        VisualComponents::storage->reflection_probe_set_reserved(p_probe, p_value);
    }

    // GI probes

    RID gi_probe_create() override { return VisualComponents::storage->gi_probe_create(); }
    // Bounds, cell size and the cell transform describe one grid in three separate calls. They
    // have to agree with each other and with the dynamic data, and that agreement is not verified
    // at this level.
    void gi_probe_set_bounds(RID p_probe, const AABB &p_bounds) override {
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_bounds(p_probe, p_bounds);
    }
    AABB gi_probe_get_bounds(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_get_bounds(p_probe);
    }
    void gi_probe_set_cell_size(RID p_probe, float p_size) override {
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_cell_size(p_probe, p_size);
    }
    float gi_probe_get_cell_size(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_get_cell_size(p_probe);
    }
    void gi_probe_set_to_cell_xform(RID p_probe, const Transform &p_xform) override {
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_to_cell_xform(p_probe, p_xform);
    }
    Transform gi_probe_get_to_cell_xform(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_get_to_cell_xform(p_probe);
    }
    // The data is a flat array of ints, unlike the bytes used for a lightmap capture's octree, so
    // the two kinds of baked data cannot be exchanged.
    void gi_probe_set_dynamic_data(RID p_probe, const PoolVector<int> &p_data) override {
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_dynamic_data(p_probe, p_data);
    }
    PoolVector<int> gi_probe_get_dynamic_data(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_get_dynamic_data(p_probe);
    }
    // Differs from its neighbours in checking its argument here. ERR_FAIL_COND reports an error
    // and returns, so 0 and negative ranges never reach the storage, and the smallest range let
    // through is 1.
    void gi_probe_set_dynamic_range(RID p_probe, int p_range) override {
        // Baked energies are divided by the range.
        ERR_FAIL_COND(p_range < 1);
        // Comes after the test, so a refused range counts no redraw: passing 0 leaves the counter
        // as it was, passing 4 adds 1. This is the exception to the rule that even a rejected call
        // is counted.
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_dynamic_range(p_probe, p_range);
    }
    int gi_probe_get_dynamic_range(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_get_dynamic_range(p_probe);
    }
    // The float is called p_range here and in the bias, normal bias and propagation setters, but
    // it holds the value named by the method. Unlike the dynamic range it has no lower limit here,
    // so 0 is passed on.
    void gi_probe_set_energy(RID p_probe, float p_range) override {
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_energy(p_probe, p_range);
    }
    float gi_probe_get_energy(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_get_energy(p_probe);
    }
    void gi_probe_set_bias(RID p_probe, float p_range) override {
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_bias(p_probe, p_range);
    }
    float gi_probe_get_bias(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_get_bias(p_probe);
    }
    void gi_probe_set_normal_bias(RID p_probe, float p_range) override {
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_normal_bias(p_probe, p_range);
    }
    float gi_probe_get_normal_bias(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_get_normal_bias(p_probe);
    }
    void gi_probe_set_propagation(RID p_probe, float p_range) override {
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_propagation(p_probe, p_range);
    }
    float gi_probe_get_propagation(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_get_propagation(p_probe);
    }
    void gi_probe_set_interior(RID p_probe, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_interior(p_probe, p_enable);
    }
    bool gi_probe_is_interior(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_is_interior(p_probe);
    }
    // Paired with gi_probe_is_compressed; the getter's name does not mirror the setter's, which
    // matters when searching for both.
    void gi_probe_set_compress(RID p_probe, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->gi_probe_set_compress(p_probe, p_enable);
    }
    bool gi_probe_is_compressed(RID p_probe) const override {
        return VisualComponents::storage->gi_probe_is_compressed(p_probe);
    }

    // Lightmap captures

    RID lightmap_capture_create() override { return VisualComponents::storage->lightmap_capture_create(); }
    void lightmap_capture_set_bounds(RID p_capture, const AABB &p_bounds) override {
        redraw_requests[1]++;
        VisualComponents::storage->lightmap_capture_set_bounds(p_capture, p_bounds);
    }
    AABB lightmap_capture_get_bounds(RID p_capture) const override {
        return VisualComponents::storage->lightmap_capture_get_bounds(p_capture);
    }
    // The octree is an opaque byte array to this class. Its cell transform and subdivision are
    // sent by the two calls below, so a new bake takes three calls and counts 3; make them
    // together, or a draw in between would read new cells with old settings.
    void lightmap_capture_set_octree(RID p_capture, const PoolVector<uint8_t> &p_octree) override {
        redraw_requests[1]++;
        VisualComponents::storage->lightmap_capture_set_octree(p_capture, p_octree);
    }
    void lightmap_capture_set_octree_cell_transform(RID p_capture, const Transform &p_xform) override {
        redraw_requests[1]++;
        VisualComponents::storage->lightmap_capture_set_octree_cell_transform(p_capture, p_xform);
    }
    Transform lightmap_capture_get_octree_cell_transform(RID p_capture) const override {
        return VisualComponents::storage->lightmap_capture_get_octree_cell_transform(p_capture);
    }
    // The subdivision is a plain int with no lower limit tested here. It must be the one the
    // octree bytes were made with.
    void lightmap_capture_set_octree_cell_subdiv(RID p_capture, int p_subdiv) override {
        redraw_requests[1]++;
        VisualComponents::storage->lightmap_capture_set_octree_cell_subdiv(p_capture, p_subdiv);
    }
    int lightmap_capture_get_octree_cell_subdiv(RID p_capture) const override {
        return VisualComponents::storage->lightmap_capture_get_octree_cell_subdiv(p_capture);
    }
    // Returns the octree bytes alone. To copy a capture, also read the cell transform,
    // subdivision, bounds, energy and interior flag through their own getters.
    PoolVector<uint8_t> lightmap_capture_get_octree(RID p_capture) const override {
        return VisualComponents::storage->lightmap_capture_get_octree(p_capture);
    }
    void lightmap_capture_set_energy(RID p_capture, float p_energy) override {
        redraw_requests[1]++;
        VisualComponents::storage->lightmap_capture_set_energy(p_capture, p_energy);
    }
    float lightmap_capture_get_energy(RID p_capture) const override {
        return VisualComponents::storage->lightmap_capture_get_energy(p_capture);
    }
    void lightmap_capture_set_interior(RID p_capture, bool p_interior) override {
        redraw_requests[1]++;
        VisualComponents::storage->lightmap_capture_set_interior(p_capture, p_interior);
    }
    bool lightmap_capture_is_interior(RID p_capture) const override {
        return VisualComponents::storage->lightmap_capture_is_interior(p_capture);
    }

    // Particles

    RID particles_create() override { return VisualComponents::storage->particles_create(); }
    void particles_set_emitting(RID p_particles, bool p_emitting) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_emitting(p_particles, p_emitting);
    }
    // Not const, unlike most getters here. An override must match the constness of the base
    // method, so adding const in this class alone would stop it from overriding. It counts no
    // redraw, so polling the emitter does not keep the screen busy.
    bool particles_get_emitting(RID p_particles) override {
        return VisualComponents::storage->particles_get_emitting(p_particles);
    }
    // The amount, like the times and ratios below, goes to the storage unchecked. Limit computed
    // values before calling, for instance when an amount is scaled down and could round to 0.
    void particles_set_amount(RID p_particles, int p_amount) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_amount(p_particles, p_amount);
    }
    void particles_set_lifetime(RID p_particles, float p_lifetime) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_lifetime(p_particles, p_lifetime);
    }
    void particles_set_one_shot(RID p_particles, bool p_one_shot) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_one_shot(p_particles, p_one_shot);
    }
    void particles_set_pre_process_time(RID p_particles, float p_time) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_pre_process_time(p_particles, p_time);
    }
    // Explosiveness and randomness are both floats named p_ratio in identical signatures. They are
    // not clamped to a range here, so a value of 1.5 is forwarded as 1.5.
    void particles_set_explosiveness_ratio(RID p_particles, float p_ratio) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_explosiveness_ratio(p_particles, p_ratio);
    }
    void particles_set_randomness_ratio(RID p_particles, float p_ratio) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_randomness_ratio(p_particles, p_ratio);
    }
    void particles_set_custom_aabb(RID p_particles, const AABB &p_aabb) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_custom_aabb(p_particles, p_aabb);
    }
    void particles_set_speed_scale(RID p_particles, float p_scale) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_speed_scale(p_particles, p_scale);
    }
    void particles_set_use_local_coordinates(RID p_particles, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_use_local_coordinates(p_particles, p_enable);
    }
    void particles_set_process_material(RID p_particles, RID p_material) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_process_material(p_particles, p_material);
    }
    // The rate is an int in frames per second, not a step in seconds: for a step of 0.05 s pass
    // 20.
    void particles_set_fixed_fps(RID p_particles, int p_fps) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_fixed_fps(p_particles, p_fps);
    }
    void particles_set_fractional_delta(RID p_particles, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_fractional_delta(p_particles, p_enable);
    }
    // Another query without const. It reports on the particles' state and leaves the counters
    // alone, so it can be asked often.
    bool particles_is_inactive(RID p_particles) override {
        return VisualComponents::storage->particles_is_inactive(p_particles);
    }
    // Asks for processing and counts a redraw in the same call, which makes it useful for
    // particles that would otherwise wait for some other change to cause a draw.
    void particles_request_process(RID p_particles) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_request_process(p_particles);
    }
    void particles_restart(RID p_particles) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_restart(p_particles);
    }
    void particles_set_draw_order(RID p_particles, ParticlesDrawOrder p_order) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_draw_order(p_particles, p_order);
    }
    // Sets how many draw passes there are; the meshes follow one by one through
    // particles_set_draw_pass_mesh. With a count of 2, the passes are 0 and 1, and a full setup
    // counts 3 requests.
    void particles_set_draw_passes(RID p_particles, int p_count) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_draw_passes(p_particles, p_count);
    }
    void particles_set_draw_pass_mesh(RID p_particles, int p_pass, RID p_mesh) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_draw_pass_mesh(p_particles, p_pass, p_mesh);
    }
    // Asks for the box as it is now, in contrast to particles_set_custom_aabb, which supplies one
    // from outside.
    AABB particles_get_current_aabb(RID p_particles) override {
        return VisualComponents::storage->particles_get_current_aabb(p_particles);
    }
    void particles_set_emission_transform(RID p_particles, const Transform &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::storage->particles_set_emission_transform(p_particles, p_transform);
    }

    // Cameras

    RID camera_create() override { return VisualComponents::scene->camera_create(); }
    // The angle is vertical, in degrees, and is forwarded without conversion, so a caller holding
    // radians converts first: about 1.0472 rad is passed as 60. Near and far follow in that order
    // and are not compared here.
    void camera_set_perspective(RID p_camera, float p_fovy_degrees, float p_z_near, float p_z_far) override {
        redraw_requests[1]++;
        VisualComponents::scene->camera_set_perspective(p_camera, p_fovy_degrees, p_z_near, p_z_far);
    }
    // Has the same parameter types as camera_set_perspective, an RID and three floats, so calling
    // the wrong one compiles. Here the first float is a size and not an angle.
    void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) override {
        redraw_requests[1]++;
        VisualComponents::scene->camera_set_orthogonal(p_camera, p_size, p_z_near, p_z_far);
    }
    void camera_set_frustum(RID p_camera, float p_size, Vector2 p_offset, float p_z_near, float p_z_far) override {
        redraw_requests[1]++;
        VisualComponents::scene->camera_set_frustum(p_camera, p_size, p_offset, p_z_near, p_z_far);
    }
    void camera_set_transform(RID p_camera, const Transform &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::scene->camera_set_transform(p_camera, p_transform);
    }
    void camera_set_interpolated(RID p_camera, bool p_interpolated) override {
        redraw_requests[1]++;
        VisualComponents::scene->camera_set_interpolated(p_camera, p_interpolated);
    }
    // Takes no transform, so the jump itself is a separate camera_set_transform call. Resetting is
    // meant for a camera that is placed anew and should not glide from its old position.
    void camera_reset_physics_interpolation(RID p_camera) override {
        redraw_requests[1]++;
        VisualComponents::scene->camera_reset_physics_interpolation(p_camera);
    }
    void camera_set_cull_mask(RID p_camera, uint32_t p_layers) override {
        redraw_requests[1]++;
        VisualComponents::scene->camera_set_cull_mask(p_camera, p_layers);
    }
    // The environment comes from the scene renderer and the camera from the scene component; this
    // call is where the two meet. It passes just the RID, so later changes to the environment need
    // no new call on the camera.
    void camera_set_environment(RID p_camera, RID p_env) override {
        redraw_requests[1]++;
        VisualComponents::scene->camera_set_environment(p_camera, p_env);
    }
    void camera_set_use_vertical_aspect(RID p_camera, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::scene->camera_set_use_vertical_aspect(p_camera, p_enable);
    }

    // Viewports

    RID viewport_create() override { return VisualComponents::viewport->viewport_create(); }
    void viewport_set_use_arvr(RID p_viewport, bool p_use_arvr) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_use_arvr(p_viewport, p_use_arvr);
    }
    void viewport_set_size(RID p_viewport, int p_width, int p_height) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_size(p_viewport, p_width, p_height);
    }
    void viewport_set_active(RID p_viewport, bool p_active) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_active(p_viewport, p_active);
    }
    // The child comes first and the parent second. Both are viewport RIDs, so a reversed pair
    // compiles and asks for the opposite nesting.
    void viewport_set_parent_viewport(RID p_viewport, RID p_parent_viewport) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_parent_viewport(p_viewport, p_parent_viewport);
    }
    // Called with the viewport alone, it passes an empty Rect2 and screen 0. viewport_detach is
    // the counterpart and needs no screen number.
    void viewport_attach_to_screen(RID p_viewport, const Rect2 &p_rect = Rect2(), int p_screen = 0) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_attach_to_screen(p_viewport, p_rect, p_screen);
    }
    void viewport_set_render_direct_to_screen(RID p_viewport, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_render_direct_to_screen(p_viewport, p_enable);
    }
    void viewport_detach(RID p_viewport) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_detach(p_viewport);
    }
    // The update mode is for the viewport component to apply while drawing. Changing it counts a
    // redraw here whatever the new mode is.
    void viewport_set_update_mode(RID p_viewport, ViewportUpdateMode p_mode) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_update_mode(p_viewport, p_mode);
    }
    void viewport_set_vflip(RID p_viewport, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_vflip(p_viewport, p_enable);
    }
    void viewport_set_clear_mode(RID p_viewport, ViewportClearMode p_clear_mode) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_clear_mode(p_viewport, p_clear_mode);
    }
    RID viewport_get_texture(RID p_viewport) const override {
        return VisualComponents::viewport->viewport_get_texture(p_viewport);
    }
    // True takes something away here, as it does in the hide and disable methods below, whereas
    // the p_enable and p_active flags elsewhere turn something on. To show the scenario again pass
    // false.
    void viewport_set_hide_scenario(RID p_viewport, bool p_hide) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_hide_scenario(p_viewport, p_hide);
    }
    void viewport_set_hide_canvas(RID p_viewport, bool p_hide) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_hide_canvas(p_viewport, p_hide);
    }
    void viewport_set_disable_environment(RID p_viewport, bool p_disable) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_disable_environment(p_viewport, p_disable);
    }
    void viewport_set_disable_3d(RID p_viewport, bool p_disable) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_disable_3d(p_viewport, p_disable);
    }
    void viewport_set_keep_3d_linear(RID p_viewport, bool p_keep_3d_linear) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_keep_3d_linear(p_viewport, p_keep_3d_linear);
    }
    // Camera and scenario are single links on a viewport, with no remove method to match. Canvases
    // are attached and removed by RID, so a viewport can hold several of them.
    void viewport_attach_camera(RID p_viewport, RID p_camera) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_attach_camera(p_viewport, p_camera);
    }
    void viewport_set_scenario(RID p_viewport, RID p_scenario) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_scenario(p_viewport, p_scenario);
    }
    // The later per-canvas settings, transform and stacking, name the viewport and this canvas
    // together, so attach first: until then there is no pairing for them to describe.
    void viewport_attach_canvas(RID p_viewport, RID p_canvas) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_attach_canvas(p_viewport, p_canvas);
    }
    void viewport_remove_canvas(RID p_viewport, RID p_canvas) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_remove_canvas(p_viewport, p_canvas);
    }
    // The transform belongs to the pair of viewport and canvas, so one canvas can sit at different
    // places in two viewports. viewport_set_global_canvas_transform takes no canvas and speaks for
    // the viewport as a whole.
    void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_canvas_transform(p_viewport, p_canvas, p_offset);
    }
    void viewport_set_transparent_background(RID p_viewport, bool p_enabled) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_transparent_background(p_viewport, p_enabled);
    }
    void viewport_set_global_canvas_transform(RID p_viewport, const Transform2D &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_global_canvas_transform(p_viewport, p_transform);
    }
    // Layer and sublayer are adjacent ints: the layer is the coarse order and the sublayer settles
    // the order within it, so (1, 0) belongs above (0, 5).
    void viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_canvas_stacking(p_viewport, p_canvas, p_layer, p_sublayer);
    }
    void viewport_set_shadow_atlas_size(RID p_viewport, int p_size) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_shadow_atlas_size(p_viewport, p_size);
    }
    // The quadrant is an index and the subdivision a number, both int, so a swap compiles. An
    // atlas has four quadrants, 0 to 3; setting them all takes four calls on top of the one for
    // the size.
    void viewport_set_shadow_atlas_quadrant_subdivision(RID p_viewport, int p_quadrant, int p_subdiv) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_shadow_atlas_quadrant_subdivision(p_viewport, p_quadrant, p_subdiv);
    }
    void viewport_set_msaa(RID p_viewport, ViewportMSAA p_msaa) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_msaa(p_viewport, p_msaa);
    }
    void viewport_set_use_fxaa(RID p_viewport, bool p_fxaa) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_use_fxaa(p_viewport, p_fxaa);
    }
    void viewport_set_use_debanding(RID p_viewport, bool p_debanding) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_use_debanding(p_viewport, p_debanding);
    }
    void viewport_set_sharpen_intensity(RID p_viewport, float p_intensity) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_sharpen_intensity(p_viewport, p_intensity);
    }
    void viewport_set_hdr(RID p_viewport, bool p_enabled) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_hdr(p_viewport, p_enabled);
    }
    // Separate from viewport_set_hdr, which has the same signature: this one concerns the depth
    // buffer and the other the colour range, and neither call implies the other here.
    void viewport_set_use_32_bpc_depth(RID p_viewport, bool p_enabled) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_use_32_bpc_depth(p_viewport, p_enabled);
    }
    void viewport_set_usage(RID p_viewport, ViewportUsage p_usage) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_usage(p_viewport, p_usage);
    }
    // Returns a figure and so counts nothing, which lets a statistics display read it each frame
    // without causing draws. It is not const, in line with the base declaration it overrides.
    int viewport_get_render_info(RID p_viewport, ViewportRenderInfo p_info) override {
        return VisualComponents::viewport->viewport_get_render_info(p_viewport, p_info);
    }
    void viewport_set_debug_draw(RID p_viewport, ViewportDebugDraw p_draw) override {
        redraw_requests[1]++;
        VisualComponents::viewport->viewport_set_debug_draw(p_viewport, p_draw);
    }

    // Environments

    RID environment_create() override { return VisualComponents::scene_renderer->environment_create(); }
    // Environment setters go to the scene renderer and not to the storage that holds skies and
    // textures. The background mode and what it shows are separate: choosing a sky takes this call
    // and environment_set_sky, in all 2 requests.
    void environment_set_background(RID p_env, EnvironmentBG p_bg) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_background(p_env, p_bg);
    }
    void environment_set_sky(RID p_env, RID p_sky) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_sky(p_env, p_sky);
    }
    // The value is named p_scale, but the method it reaches treats it as the field of view for the
    // sky, so pass an angle and not a factor.
    void environment_set_sky_custom_fov(RID p_env, float p_scale) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_sky_custom_fov(p_env, p_scale);
    }
    // Takes a Basis and not a Transform: a sky can be turned, but a position would mean nothing
    // for it.
    void environment_set_sky_orientation(RID p_env, const Basis &p_orientation) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_sky_orientation(p_env, p_orientation);
    }
    void environment_set_bg_color(RID p_env, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_bg_color(p_env, p_color);
    }
    void environment_set_bg_energy(RID p_env, float p_energy) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_bg_energy(p_env, p_energy);
    }
    void environment_set_canvas_max_layer(RID p_env, int p_max_layer) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_canvas_max_layer(p_env, p_max_layer);
    }
    // Energy defaults to 1 and the sky's share to 0, so a call with just a colour asks for that
    // colour at normal strength with nothing from the sky. Omitted values are sent as these
    // defaults and do not keep what was set before.
    void environment_set_ambient_light(RID p_env, const Color &p_color, float p_energy = 1.0f,
                                       float p_sky_contribution = 0.0f) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_ambient_light(p_env, p_color, p_energy, p_sky_contribution);
    }
    void environment_set_camera_feed_id(RID p_env, int p_camera_feed_id) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_camera_feed_id(p_env, p_camera_feed_id);
    }
    // The near and far versions have the same parameter list, so a copied call compiles with the
    // wrong one. Using both blurs means two calls, each with its own p_enable, distance and
    // quality.
    void environment_set_dof_blur_near(RID p_env, bool p_enable, float p_distance, float p_transition, float p_amount,
                                       EnvironmentDOFBlurQuality p_quality) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_dof_blur_near(p_env, p_enable, p_distance, p_transition,
                                                                        p_amount, p_quality);
    }
    void environment_set_dof_blur_far(RID p_env, bool p_enable, float p_distance, float p_transition, float p_amount,
                                      EnvironmentDOFBlurQuality p_quality) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_dof_blur_far(p_env, p_enable, p_distance, p_transition,
                                                                       p_amount, p_quality);
    }
    // Sends the complete glow setup in one call. There are no setters for single values, so
    // changing the intensity means repeating the other ten settings. p_level_flags is a bit mask
    // and not a level number: 6 has bits 1 and 2 set and so selects two levels.
    void environment_set_glow(RID p_env, bool p_enable, int p_level_flags, float p_intensity, float p_strength,
                              float p_bloom_threshold, EnvironmentGlowBlendMode p_blend_mode,
                              float p_hdr_bleed_threshold, float p_hdr_bleed_scale, float p_hdr_luminance_cap,
                              bool p_bicubic_upscale, bool p_high_quality) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_glow(
            p_env, p_enable, p_level_flags, p_intensity, p_strength, p_bloom_threshold, p_blend_mode,
            p_hdr_bleed_threshold, p_hdr_bleed_scale, p_hdr_luminance_cap, p_bicubic_upscale, p_high_quality);
    }
    // After the mapper come exposure and white, then the auto-exposure switch and its four floats:
    // minimum, maximum, speed and grey. With so many neighbouring floats, a shifted argument
    // compiles, so check the order against this list.
    void environment_set_tonemap(RID p_env, EnvironmentToneMapper p_tone_mapper, float p_exposure, float p_white,
                                 bool p_auto_exposure, float p_min_luminance, float p_max_luminance,
                                 float p_auto_exp_speed, float p_auto_exp_grey) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_tonemap(p_env, p_tone_mapper, p_exposure, p_white,
                                                                  p_auto_exposure, p_min_luminance, p_max_luminance,
                                                                  p_auto_exp_speed, p_auto_exp_grey);
    }
    // Brightness, contrast and saturation are three floats in a row and easy to exchange
    // unnoticed. The ramp is an RID without a default, so a caller without one passes RID().
    void environment_set_adjustment(RID p_env, bool p_enable, float p_brightness, float p_contrast, float p_saturation,
                                    RID p_ramp) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_adjustment(p_env, p_enable, p_brightness, p_contrast,
                                                                     p_saturation, p_ramp);
    }
    // p_max_steps is a whole number of steps, while the fades and the depth tolerance are floats.
    // An int passed for a float converts silently, so a shifted argument may go unnoticed.
    void environment_set_ssr(RID p_env, bool p_enable, int p_max_steps, float p_fade_in, float p_fade_out,
                             float p_depth_tolerance, bool p_roughness) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_ssr(p_env, p_enable, p_max_steps, p_fade_in, p_fade_out,
                                                              p_depth_tolerance, p_roughness);
    }
    // Radius and intensity come in two pairs, first p_radius with p_intensity and then p_radius2
    // with p_intensity2. They are interleaved, so do not group the two radii together when
    // calling.
    void environment_set_ssao(RID p_env, bool p_enable, float p_radius, float p_intensity, float p_radius2,
                              float p_intensity2, float p_bias, float p_light_affect, float p_ao_channel_affect,
                              const Color &p_color, EnvironmentSSAOQuality p_quality, EnvironmentSSAOBlur p_blur,
                              float p_bilateral_sharpness) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_ssao(
            p_env, p_enable, p_radius, p_intensity, p_radius2, p_intensity2, p_bias, p_light_affect,
            p_ao_channel_affect, p_color, p_quality, p_blur, p_bilateral_sharpness);
    }
    // Sets the colours and the main switch. Depth fog and height fog have calls and p_enable flags
    // of their own, so a full fog setup takes three calls and counts 3 requests.
    void environment_set_fog(RID p_env, bool p_enable, const Color &p_color, const Color &p_sun_color,
                             float p_sun_amount) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_fog(p_env, p_enable, p_color, p_sun_color, p_sun_amount);
    }
    // p_transmit is a bool between two floats, the depth curve and the transmit curve. A bool
    // converts to float and back without an error, so a swapped pair would still compile.
    void environment_set_fog_depth(RID p_env, bool p_enable, float p_depth_begin, float p_depth_end,
                                   float p_depth_curve, bool p_transmit, float p_transmit_curve) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_fog_depth(p_env, p_enable, p_depth_begin, p_depth_end,
                                                                    p_depth_curve, p_transmit, p_transmit_curve);
    }
    void environment_set_fog_height(RID p_env, bool p_enable, float p_min_height, float p_max_height,
                                    float p_height_curve) override {
        redraw_requests[1]++;
        VisualComponents::scene_renderer->environment_set_fog_height(p_env, p_enable, p_min_height, p_max_height,
                                                                     p_height_curve);
    }
    // Takes no RID: it is the switch for interpolation as a whole, while camera_set_interpolated,
    // instance_set_interpolated and multimesh_set_interpolated decide for single objects.
    void set_physics_interpolation_enabled(bool p_enabled) override;

    // Scenarios

    RID scenario_create() override { return VisualComponents::scene->scenario_create(); }
    void scenario_set_debug(RID p_scenario, ScenarioDebugMode p_debug_mode) override {
        redraw_requests[1]++;
        VisualComponents::scene->scenario_set_debug(p_scenario, p_debug_mode);
    }
    // A scenario can be given an environment here and a fallback below through calls of the same
    // shape. The names set them apart: the fallback is for when no other environment applies.
    void scenario_set_environment(RID p_scenario, RID p_environment) override {
        redraw_requests[1]++;
        VisualComponents::scene->scenario_set_environment(p_scenario, p_environment);
    }
    // Size and subdivision are set together, so changing one means repeating the other. Both are
    // ints, with the size first.
    void scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) override {
        redraw_requests[1]++;
        VisualComponents::scene->scenario_set_reflection_atlas_size(p_scenario, p_size, p_subdiv);
    }
    void scenario_set_fallback_environment(RID p_scenario, RID p_environment) override {
        redraw_requests[1]++;
        VisualComponents::scene->scenario_set_fallback_environment(p_scenario, p_environment);
    }

    // Instances

    RID instance_create() override { return VisualComponents::scene->instance_create(); }
    // The base is the thing being shown, such as a mesh or light from the storage, and the
    // instance is one placement of it. A usual setup is base, scenario and transform: three calls,
    // 3 requests, shown by one draw.
    void instance_set_base(RID p_instance, RID p_base) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_base(p_instance, p_base);
    }
    // An instance belongs to one scenario, the 3D world that viewport_set_scenario connects to a
    // viewport. Instance and viewport must name the same scenario for the instance to appear
    // there.
    void instance_set_scenario(RID p_instance, RID p_scenario) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_scenario(p_instance, p_scenario);
    }
    void instance_set_layer_mask(RID p_instance, uint32_t p_mask) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_layer_mask(p_instance, p_mask);
    }
    // The transform is taken by reference and forwarded at once. A scene that moves 200 instances
    // in a frame adds 200 to the counter, yet draw clears it in one go.
    void instance_set_transform(RID p_instance, const Transform &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_transform(p_instance, p_transform);
    }
    void instance_set_interpolated(RID p_instance, bool p_interpolated) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_interpolated(p_instance, p_interpolated);
    }
    // Says nothing about where the instance is; the new place comes from instance_set_transform.
    // It serves for jumps, where blending from the old place to the new one would show a false
    // movement.
    void instance_reset_physics_interpolation(RID p_instance) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_reset_physics_interpolation(p_instance);
    }
    // Ties a scene object's id to the instance. The instances_cull methods answer with ObjectIDs
    // and not RIDs, so this id is what lets a caller get from a culling result back to its own
    // object.
    void instance_attach_object_instance_id(RID p_instance, ObjectID p_id) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_attach_object_instance_id(p_instance, p_id);
    }
    void instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_blend_shape_weight(p_instance, p_shape, p_weight);
    }
    // Acts on one surface of one instance and leaves the shared mesh alone.
    // instance_geometry_set_material_override below has no surface index and speaks for the whole
    // instance.
    void instance_set_surface_material(RID p_instance, int p_surface, RID p_material) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_surface_material(p_instance, p_surface, p_material);
    }
    void instance_set_visible(RID p_instance, bool p_visible) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_visible(p_instance, p_visible);
    }
    // The default rectangle starts at (0, 0) with size (1, 1), the full uv range, so without it
    // the whole lightmap is used. An instance that owns the upper left quarter of an atlas would
    // pass (0, 0, 0.5, 0.5).
    void instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap, int p_lightmap_slice = -1,
                                   const Rect2 &p_lightmap_uv_rect = Rect2(0, 0, 1, 1)) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_use_lightmap(p_instance, p_lightmap_instance, p_lightmap,
                                                           p_lightmap_slice, p_lightmap_uv_rect);
    }
    // The box is taken by value here, unlike other setters with an AABB. The signature has to
    // equal the base's; turning it into a reference in this class alone would no longer override
    // and would fail to compile.
    void instance_set_custom_aabb(RID p_instance, AABB p_aabb) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_custom_aabb(p_instance, p_aabb);
    }
    void instance_attach_skeleton(RID p_instance, RID p_skeleton) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_attach_skeleton(p_instance, p_skeleton);
    }
    void instance_set_exterior(RID p_instance, bool p_enabled) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_exterior(p_instance, p_enabled);
    }
    // real_t is the engine's configurable float type, so its width can depend on the build. Keep
    // it in the signature: writing float would stop matching the base in a build where real_t is
    // double.
    void instance_set_extra_visibility_margin(RID p_instance, real_t p_margin) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_extra_visibility_margin(p_instance, p_margin);
    }
    // The mode crosses this interface as a plain int, so the compiler does not check that it names
    // a real mode.
    void instance_set_portal_mode(RID p_instance, int p_mode) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_set_portal_mode(p_instance, p_mode);
    }

    // Rooms, portals and occluders

    RID ghost_create() override { return VisualComponents::scene->ghost_create(); }
    // Scenario, object id and box are given together when a ghost enters a scenario. While it
    // moves there, ghost_update needs just the new box.
    void ghost_set_scenario(RID p_ghost, RID p_scenario, ObjectID p_id, const AABB &p_aabb) override {
        redraw_requests[1]++;
        VisualComponents::scene->ghost_set_scenario(p_ghost, p_scenario, p_id, p_aabb);
    }
    void ghost_update(RID p_ghost, const AABB &p_aabb) override {
        redraw_requests[1]++;
        VisualComponents::scene->ghost_update(p_ghost, p_aabb);
    }
    RID portal_create() override { return VisualComponents::scene->portal_create(); }
    void portal_set_scenario(RID p_portal, RID p_scenario) override {
        redraw_requests[1]++;
        VisualComponents::scene->portal_set_scenario(p_portal, p_scenario);
    }
    void portal_set_geometry(RID p_portal, const Vector<Vector3> &p_points, real_t p_margin) override {
        redraw_requests[1]++;
        VisualComponents::scene->portal_set_geometry(p_portal, p_points, p_margin);
    }
    // The direction is from p_room_from to p_room_to. With p_two_way false the order of the rooms
    // matters; with true the link serves both directions. The rooms are RIDs of one type, so a
    // swap is not caught.
    void portal_link(RID p_portal, RID p_room_from, RID p_room_to, bool p_two_way) override {
        redraw_requests[1]++;
        VisualComponents::scene->portal_link(p_portal, p_room_from, p_room_to, p_two_way);
    }
    void portal_set_active(RID p_portal, bool p_active) override {
        redraw_requests[1]++;
        VisualComponents::scene->portal_set_active(p_portal, p_active);
    }
    RID roomgroup_create() override { return VisualComponents::scene->roomgroup_create(); }
    // Carries the ObjectID of the scene's own object along with the RID, so that the two sides can
    // be matched later. Rooms are then joined to the group one at a time.
    void roomgroup_prepare(RID p_roomgroup, ObjectID p_roomgroup_object_id) override {
        redraw_requests[1]++;
        VisualComponents::scene->roomgroup_prepare(p_roomgroup, p_roomgroup_object_id);
    }
    void roomgroup_set_scenario(RID p_roomgroup, RID p_scenario) override {
        redraw_requests[1]++;
        VisualComponents::scene->roomgroup_set_scenario(p_roomgroup, p_scenario);
    }
    void roomgroup_add_room(RID p_roomgroup, RID p_room) override {
        redraw_requests[1]++;
        VisualComponents::scene->roomgroup_add_room(p_roomgroup, p_room);
    }
    RID occluder_instance_create() override { return VisualComponents::scene->occluder_instance_create(); }
    // Occluders come in two parts. The instance has the scenario, transform and active state; the
    // resource has the shape. occluder_instance_link_resource joins them, so a change of shape
    // goes to the resource and a move to the instance.
    void occluder_instance_set_scenario(RID p_occluder_instance, RID p_scenario) override {
        redraw_requests[1]++;
        VisualComponents::scene->occluder_instance_set_scenario(p_occluder_instance, p_scenario);
    }
    void occluder_instance_link_resource(RID p_occluder_instance, RID p_occluder_resource) override {
        redraw_requests[1]++;
        VisualComponents::scene->occluder_instance_link_resource(p_occluder_instance, p_occluder_resource);
    }
    void occluder_instance_set_transform(RID p_occluder_instance, const Transform &p_xform) override {
        redraw_requests[1]++;
        VisualComponents::scene->occluder_instance_set_transform(p_occluder_instance, p_xform);
    }
    void occluder_instance_set_active(RID p_occluder_instance, bool p_active) override {
        redraw_requests[1]++;
        VisualComponents::scene->occluder_instance_set_active(p_occluder_instance, p_active);
    }
    RID occluder_resource_create() override { return VisualComponents::scene->occluder_resource_create(); }
    // Sets the kind of occluder and so precedes the matching data call, either spheres or mesh.
    // The kind is a plain int, and the pairing of kind and data is not checked here.
    void occluder_resource_prepare(RID p_occluder_resource, int p_type) override {
        redraw_requests[1]++;
        VisualComponents::scene->occluder_resource_prepare(p_occluder_resource, p_type);
    }
    // Spheres are passed as Planes because a Plane also holds four numbers, enough for a centre
    // and a radius. They are not planes in the geometric sense, so they should not be normalised
    // on the way.
    void occluder_resource_spheres_update(RID p_occluder_resource, const Vector<Plane> &p_spheres) override {
        redraw_requests[1]++;
        VisualComponents::scene->occluder_resource_spheres_update(p_occluder_resource, p_spheres);
    }
    void occluder_resource_mesh_update(RID p_occluder_resource, const OccluderMeshData &p_mesh_data) override {
        redraw_requests[1]++;
        VisualComponents::scene->occluder_resource_mesh_update(p_occluder_resource, p_mesh_data);
    }
    // Takes no scenario, so it switches occlusion culling for the scene component as a whole.
    void set_use_occlusion_culling(bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::scene->set_use_occlusion_culling(p_enable);
    }
    // Returns mesh data by value and is const, so a debug view can fetch it without counting a
    // redraw.
    Geometry::MeshData occlusion_debug_polygons(RID p_scenario) const override {
        return VisualComponents::scene->occlusion_debug_polygons(p_scenario);
    }
    RID room_create() override { return VisualComponents::scene->room_create(); }
    void room_set_scenario(RID p_room, RID p_scenario) override {
        redraw_requests[1]++;
        VisualComponents::scene->room_set_scenario(p_room, p_scenario);
    }
    // Adds an instance by RID, with its box and points supplied by the caller. Moving the instance
    // later does not resend them through this class.
    void room_add_instance(RID p_room, RID p_instance, const AABB &p_aabb,
                           const Vector<Vector3> &p_object_pts) override {
        redraw_requests[1]++;
        VisualComponents::scene->room_add_instance(p_room, p_instance, p_aabb, p_object_pts);
    }
    // Names the ghost by ObjectID, not by an RID as room_add_instance does, so the RID from
    // ghost_create is not what belongs here.
    void room_add_ghost(RID p_room, ObjectID p_object_id, const AABB &p_aabb) override {
        redraw_requests[1]++;
        VisualComponents::scene->room_add_ghost(p_room, p_object_id, p_aabb);
    }
    // Describes one room in three ways: bounding planes, a box and the corner points. They are
    // forwarded as they come, so the caller must derive them from the same shape.
    void room_set_bound(RID p_room, ObjectID p_room_object_id, const Vector<Plane> &p_convex, const AABB &p_aabb,
                        const Vector<Vector3> &p_verts) override {
        redraw_requests[1]++;
        VisualComponents::scene->room_set_bound(p_room, p_room_object_id, p_convex, p_aabb, p_verts);
    }
    void room_prepare(RID p_room, int32_t p_priority) override {
        redraw_requests[1]++;
        VisualComponents::scene->room_prepare(p_room, p_priority);
    }
    void rooms_and_portals_clear(RID p_scenario) override {
        redraw_requests[1]++;
        VisualComponents::scene->rooms_and_portals_clear(p_scenario);
    }
    // p_reason is text for people and has no effect on which rooms are named; it is taken by value
    // to match the base. rooms_and_portals_clear takes no reason.
    void rooms_unload(RID p_scenario, String p_reason) override {
        redraw_requests[1]++;
        VisualComponents::scene->rooms_unload(p_scenario, p_reason);
    }
    // Rooms and portals are set up first and finalized after, since this call works on a scenario
    // as a whole. Four bools stand in a row before the file name and two after it, so a swapped
    // pair compiles; follow the order generate, cull, secondary, signals, file, simple, log.
    void rooms_finalize(RID p_scenario, bool p_generate_pvs, bool p_cull_using_pvs, bool p_use_secondary_pvs,
                        bool p_use_signals, String p_pvs_filename, bool p_use_simple_pvs,
                        bool p_log_pvs_generation) override {
        redraw_requests[1]++;
        VisualComponents::scene->rooms_finalize(p_scenario, p_generate_pvs, p_cull_using_pvs, p_use_secondary_pvs,
                                                p_use_signals, p_pvs_filename, p_use_simple_pvs, p_log_pvs_generation);
    }
    // The convex is passed as a pointer, which allows for a call without one, and it goes on as
    // given. It is not dereferenced here. The point and the planes are sent again whenever the
    // overriding camera moves.
    void rooms_override_camera(RID p_scenario, bool p_override, const Vector3 &p_point,
                               const Vector<Plane> *p_convex) override {
        redraw_requests[1]++;
        VisualComponents::scene->rooms_override_camera(p_scenario, p_override, p_point, p_convex);
    }
    // Turns the rooms of a scenario on or off without unloading them; rooms_is_loaded answers the
    // separate question of whether there is anything loaded.
    void rooms_set_active(RID p_scenario, bool p_active) override {
        redraw_requests[1]++;
        VisualComponents::scene->rooms_set_active(p_scenario, p_active);
    }
    void rooms_set_params(RID p_scenario, int p_portal_depth_limit, real_t p_roaming_expansion_margin) override {
        redraw_requests[1]++;
        VisualComponents::scene->rooms_set_params(p_scenario, p_portal_depth_limit, p_roaming_expansion_margin);
    }
    void rooms_set_debug_feature(RID p_scenario, int p_feature, bool p_active) override {
        redraw_requests[1]++;
        VisualComponents::scene->rooms_set_debug_feature(p_scenario, p_feature, p_active);
    }
    // Counted like other calls that return nothing. Code that reports camera positions each frame
    // therefore leaves a request pending each frame, and the server will look changed even in a
    // still scene.
    void rooms_update_gameplay_monitor(RID p_scenario, const Vector<Vector3> &p_camera_positions) override {
        redraw_requests[1]++;
        VisualComponents::scene->rooms_update_gameplay_monitor(p_scenario, p_camera_positions);
    }
    bool rooms_is_loaded(RID p_scenario) const override { return VisualComponents::scene->rooms_is_loaded(p_scenario); }
    // Keeps a borrowed pointer for later use. The queue must therefore outlive this server or be
    // replaced by another attach before it is destroyed.
    void callback_queue_attach(VisualServerCallbacks *p_callbacks) override;
    // The three culling queries return the ObjectIDs given through
    // instance_attach_object_instance_id and are const, so picking objects causes no redraw.
    // Without p_scenario an empty RID is passed on.
    Vector<ObjectID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario = RID()) const override {
        return VisualComponents::scene->instances_cull_aabb(p_aabb, p_scenario);
    }
    // The second argument is an end point and not a direction. To look 10 units along -z from (2,
    // 0, 0), pass (2, 0, -10).
    Vector<ObjectID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to,
                                        RID p_scenario = RID()) const override {
        return VisualComponents::scene->instances_cull_ray(p_from, p_to, p_scenario);
    }
    Vector<ObjectID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario = RID()) const override {
        return VisualComponents::scene->instances_cull_convex(p_convex, p_scenario);
    }

    // Instance geometry settings

    void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flags, bool p_enabled) override {
        // Sets one flag to one state, so turning on two flags takes two calls. The other flags
        // need not be repeated, unlike with the mask setters.
        redraw_requests[1]++;
        VisualComponents::scene->instance_geometry_set_flag(p_instance, p_flags, p_enabled);
    }
    void instance_geometry_set_cast_shadows_setting(RID p_instance, ShadowCastingSetting p_shadow_setting) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_geometry_set_cast_shadows_setting(p_instance, p_shadow_setting);
    }
    // An override stands in for the instance's materials, whereas the overlay below is drawn on
    // top of them. The signatures are equal, so the names are the one thing that tells the calls
    // apart.
    void instance_geometry_set_material_override(RID p_instance, RID p_material) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_geometry_set_material_override(p_instance, p_material);
    }
    void instance_geometry_set_material_overlay(RID p_instance, RID p_material) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_geometry_set_material_overlay(p_instance, p_material);
    }
    // The order is minimum, maximum and then their margins, not each limit beside its own margin.
    // A range from 10 to 50 with margins 1 and 5 is passed as 10, 50, 1, 5.
    void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin,
                                          float p_max_margin) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_geometry_set_draw_range(p_instance, p_min, p_max, p_min_margin, p_max_margin);
    }
    // The first RID is the instance that becomes the detail level and the second is the one it
    // serves. Both are instance RIDs, so the order has to be minded by the caller.
    void instance_geometry_set_as_instance_lod(RID p_instance, RID p_as_lod_of_instance) override {
        redraw_requests[1]++;
        VisualComponents::scene->instance_geometry_set_as_instance_lod(p_instance, p_as_lod_of_instance);
    }

    // Canvases

    RID canvas_create() override { return VisualComponents::canvas->canvas_create(); }
    // The mirroring is stored for an item within a canvas, so both RIDs are needed; it is a Point2
    // and so has its own distance for each axis.
    void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_set_item_mirroring(p_canvas, p_item, p_mirroring);
    }
    void canvas_set_modulate(RID p_canvas, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_set_modulate(p_canvas, p_color);
    }
    void canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_set_parent(p_canvas, p_parent, p_scale);
    }
    // Takes no canvas, so it disables the scaling for canvases in general and not for one of them.
    // The flag is negative: pass false to bring scaling back.
    void canvas_set_scale_disabled(bool p_disabled) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_set_scale_disabled(p_disabled);
    }

    // Canvas items

    RID canvas_item_create() override { return VisualComponents::canvas->canvas_item_create(); }
    void canvas_item_set_parent(RID p_item, RID p_parent) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_parent(p_item, p_parent);
    }
    void canvas_item_set_visible(RID p_item, bool p_visible) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_visible(p_item, p_visible);
    }
    // The mask is a signed int here, while layer masks in the 3D part are uint32_t. Setting the
    // top bit makes the value negative, though the bits stay the same in the conversion.
    void canvas_item_set_light_mask(RID p_item, int p_mask) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_light_mask(p_item, p_mask);
    }
    void canvas_item_set_update_when_visible(RID p_item, bool p_update) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_update_when_visible(p_item, p_update);
    }
    // Sets the transform of the item itself. canvas_item_add_set_transform, in contrast, belongs
    // with the drawing commands and goes in among them, so the two are not interchangeable.
    void canvas_item_set_transform(RID p_item, const Transform2D &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_transform(p_item, p_transform);
    }
    void canvas_item_set_clip(RID p_item, bool p_clip) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_clip(p_item, p_clip);
    }
    void canvas_item_set_distance_field_mode(RID p_item, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_distance_field_mode(p_item, p_enable);
    }
    // The bool says whether the rectangle is to be used, so turning the custom rectangle off needs
    // no rectangle: the default Rect2() fills the place.
    void canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect = Rect2()) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_custom_rect(p_item, p_custom_rect, p_rect);
    }
    // Modulate and self modulate take the same arguments. The first is meant to carry on to child
    // items and the second to stay with the item itself.
    void canvas_item_set_modulate(RID p_item, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_modulate(p_item, p_color);
    }
    void canvas_item_set_self_modulate(RID p_item, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_self_modulate(p_item, p_color);
    }
    void canvas_item_set_draw_behind_parent(RID p_item, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_draw_behind_parent(p_item, p_enable);
    }
    // The canvas_item_add methods each contribute a drawing command, and canvas_item_clear takes
    // them away. Redrawing an item that consists of three lines is clear plus three adds, so 4
    // requests for a single draw.
    void canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color,
                              float p_width = 1.0f, bool p_antialiased = false) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_line(p_item, p_from, p_to, p_color, p_width, p_antialiased);
    }
    // Polyline and multiline have identical parameter lists but read the points differently: a
    // polyline joins neighbours, a multiline takes points in pairs. Four points make 3 segments in
    // the first and 2 in the second.
    void canvas_item_add_polyline(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                  float p_width = 1.0f, bool p_antialiased = false) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_polyline(p_item, p_points, p_colors, p_width, p_antialiased);
    }
    void canvas_item_add_multiline(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                   float p_width = 1.0f, bool p_antialiased = false) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_multiline(p_item, p_points, p_colors, p_width, p_antialiased);
    }
    void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_rect(p_item, p_rect, p_color);
    }
    void canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_circle(p_item, p_pos, p_radius, p_color);
    }
    // The default Color(1, 1, 1) is opaque white, which leaves the texture's colours as they are
    // when multiplied. Normal map and transpose come after it, so giving a normal map means
    // writing out the earlier defaults.
    void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile = false,
                                      const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
                                      RID p_normal_map = RID()) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_texture_rect(p_item, p_rect, p_texture, p_tile, p_modulate,
                                                               p_transpose, p_normal_map);
    }
    // The source rectangle stands where canvas_item_add_texture_rect has p_tile, so the two calls
    // are not extensions of each other. Uv clipping is on unless the last argument turns it off.
    void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect,
                                             const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
                                             RID p_normal_map = RID(), bool p_clip_uv = true) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_texture_rect_region(p_item, p_rect, p_texture, p_src_rect, p_modulate,
                                                                      p_transpose, p_normal_map, p_clip_uv);
    }
    // Here the texture follows both rectangles, not the first one as in the region call, and the
    // two rectangles share a type: target first, source second. The margins are given as a top
    // left and a bottom right pair, and both axes stretch by default.
    void canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture,
                                    const Vector2 &p_topleft, const Vector2 &p_bottomright,
                                    NinePatchAxisMode p_x_axis_mode = NINE_PATCH_STRETCH,
                                    NinePatchAxisMode p_y_axis_mode = NINE_PATCH_STRETCH, bool p_draw_center = true,
                                    const Color &p_modulate = Color(1, 1, 1), RID p_normal_map = RID()) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_nine_patch(p_item, p_rect, p_source, p_texture, p_topleft,
                                                             p_bottomright, p_x_axis_mode, p_y_axis_mode, p_draw_center,
                                                             p_modulate, p_normal_map);
    }
    // Uvs and texture have no defaults here, unlike in the polygon call, so an untextured
    // primitive passes an empty vector and RID(). p_width sits before the normal map.
    void canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                   const Vector<Point2> &p_uvs, RID p_texture, float p_width = 1.0f,
                                   RID p_normal_map = RID()) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_primitive(p_item, p_points, p_colors, p_uvs, p_texture, p_width,
                                                            p_normal_map);
    }
    // Points alone are not enough, since colours are required too; uvs, texture and normal map may
    // be left out. The lengths of the vectors are not compared at this level.
    void canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                 const Vector<Point2> &p_uvs = Vector<Point2>(), RID p_texture = RID(),
                                 RID p_normal_map = RID(), bool p_antialiased = false) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_polygon(p_item, p_points, p_colors, p_uvs, p_texture, p_normal_map,
                                                          p_antialiased);
    }
    // Bones and weights come between the uvs and the texture, so a textured array without a
    // skeleton passes two empty vectors to reach p_texture. The count is signed, and its default
    // of -1 is forwarded as it is, not replaced by the length of p_indices.
    void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points,
                                        const Vector<Color> &p_colors, const Vector<Point2> &p_uvs = Vector<Point2>(),
                                        const Vector<int> &p_bones = Vector<int>(),
                                        const Vector<float> &p_weights = Vector<float>(), RID p_texture = RID(),
                                        int p_count = -1, RID p_normal_map = RID(), bool p_antialiased = false,
                                        bool p_antialiasing_use_indices = false) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_triangle_array(p_item, p_indices, p_points, p_colors, p_uvs, p_bones,
                                                                 p_weights, p_texture, p_count, p_normal_map,
                                                                 p_antialiased, p_antialiasing_use_indices);
    }
    // The mesh RID is a reference here and a value in the multimesh call below. The difference
    // comes from the base declarations and must be kept for the overrides to match.
    void canvas_item_add_mesh(RID p_item, const RID &p_mesh, const Transform2D &p_transform = Transform2D(),
                              const Color &p_modulate = Color(1, 1, 1), RID p_texture = RID(),
                              RID p_normal_map = RID()) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_mesh(p_item, p_mesh, p_transform, p_modulate, p_texture,
                                                       p_normal_map);
    }
    void canvas_item_add_multimesh(RID p_item, RID p_mesh, RID p_texture = RID(), RID p_normal_map = RID()) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_multimesh(p_item, p_mesh, p_texture, p_normal_map);
    }
    // Texture and normal map have no defaults here, so a caller without them has to pass RID() for
    // each.
    void canvas_item_add_particles(RID p_item, RID p_particles, RID p_texture, RID p_normal_map) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_particles(p_item, p_particles, p_texture, p_normal_map);
    }
    void canvas_item_add_set_transform(RID p_item, const Transform2D &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_set_transform(p_item, p_transform);
    }
    // Belongs to the add methods, so its place among the item's commands matters: pass true before
    // the commands that should ignore the clip and false after them.
    void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_add_clip_ignore(p_item, p_ignore);
    }
    void canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_sort_children_by_y(p_item, p_enable);
    }
    // The index is forwarded without a range check. Whether it counts from the parent or stands
    // alone is a separate setting, made by the call below, so changing both counts 2.
    void canvas_item_set_z_index(RID p_item, int p_z) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_z_index(p_item, p_z);
    }
    void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_z_as_relative_to_parent(p_item, p_enable);
    }
    // The rectangle has no default here, unlike in canvas_item_set_custom_rect, so it has to be
    // supplied even when p_enable is false.
    void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_copy_to_backbuffer(p_item, p_enable, p_rect);
    }
    void canvas_item_attach_skeleton(RID p_item, RID p_skeleton) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_attach_skeleton(p_item, p_skeleton);
    }
    // Removes what the add methods contributed while the item's RID stays usable. Call it before
    // drawing the item anew, or the new commands would join the old ones.
    void canvas_item_clear(RID p_item) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_clear(p_item);
    }
    void canvas_item_set_draw_index(RID p_item, int p_index) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_draw_index(p_item, p_index);
    }
    void canvas_item_set_material(RID p_item, RID p_material) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_material(p_item, p_material);
    }
    // Works beside canvas_item_set_material: that call names a material for the item, this one
    // lets the item take its parent's.
    void canvas_item_set_use_parent_material(RID p_item, bool p_enable) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_item_set_use_parent_material(p_item, p_enable);
    }

    // Canvas lights and light occluders

    RID canvas_light_create() override { return VisualComponents::canvas->canvas_light_create(); }
    // The light comes first and the canvas second. Creating a light does not place it, so this
    // call is what connects it to the canvas it should shine on.
    void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_attach_to_canvas(p_light, p_canvas);
    }
    void canvas_light_set_enabled(RID p_light, bool p_enabled) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_enabled(p_light, p_enabled);
    }
    // Scale is a setting of its own next to the transform, so a light can be resized without
    // rebuilding its matrix. If both change, make both calls before the next draw.
    void canvas_light_set_scale(RID p_light, float p_scale) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_scale(p_light, p_scale);
    }
    void canvas_light_set_transform(RID p_light, const Transform2D &p_transform) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_transform(p_light, p_transform);
    }
    void canvas_light_set_texture(RID p_light, RID p_texture) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_texture(p_light, p_texture);
    }
    void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_texture_offset(p_light, p_offset);
    }
    void canvas_light_set_color(RID p_light, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_color(p_light, p_color);
    }
    void canvas_light_set_height(RID p_light, float p_height) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_height(p_light, p_height);
    }
    void canvas_light_set_energy(RID p_light, float p_energy) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_energy(p_light, p_energy);
    }
    // Minimum and maximum are passed in that order and are not swapped or compared here, so a
    // reversed range travels on as given. The layer range below follows the same pattern.
    void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_z_range(p_light, p_min_z, p_max_z);
    }
    void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_layer_range(p_light, p_min_layer, p_max_layer);
    }
    // Two masks with the same signature: this one chooses the items that are lit, the one below
    // the items that take part in shadows. An item can be in one and not in the other.
    void canvas_light_set_item_cull_mask(RID p_light, int p_mask) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_item_cull_mask(p_light, p_mask);
    }
    void canvas_light_set_item_shadow_cull_mask(RID p_light, int p_mask) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_item_shadow_cull_mask(p_light, p_mask);
    }
    void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_mode(p_light, p_mode);
    }
    // Shadows are set up through separate calls for the switch, buffer size, gradient length,
    // filter, colour and smoothing. A complete setup counts 6 requests, but the counter is cleared
    // by a single draw.
    void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_shadow_enabled(p_light, p_enabled);
    }
    void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_shadow_buffer_size(p_light, p_size);
    }
    void canvas_light_set_shadow_gradient_length(RID p_light, float p_length) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_shadow_gradient_length(p_light, p_length);
    }
    void canvas_light_set_shadow_filter(RID p_light, CanvasLightShadowFilter p_filter) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_shadow_filter(p_light, p_filter);
    }
    void canvas_light_set_shadow_color(RID p_light, const Color &p_color) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_shadow_color(p_light, p_color);
    }
    void canvas_light_set_shadow_smooth(RID p_light, float p_smooth) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_set_shadow_smooth(p_light, p_smooth);
    }
    RID canvas_light_occluder_create() override { return VisualComponents::canvas->canvas_light_occluder_create(); }
    void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_occluder_attach_to_canvas(p_occluder, p_canvas);
    }
    void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_occluder_set_enabled(p_occluder, p_enabled);
    }
    // The outline is an object of its own, made by canvas_occluder_polygon_create, and the
    // occluder just refers to it. Several occluders can name one polygon, each with its own
    // transform, and reshaping the polygon needs no new call here.
    void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_occluder_set_polygon(p_occluder, p_polygon);
    }
    void canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_xform) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_occluder_set_transform(p_occluder, p_xform);
    }
    // A signed int mask, like that of canvas_item_set_light_mask; the bits and not the numeric
    // size are what count.
    void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_light_occluder_set_light_mask(p_occluder, p_mask);
    }

    // Canvas occluder polygons

    RID canvas_occluder_polygon_create() override { return VisualComponents::canvas->canvas_occluder_polygon_create(); }
    // With p_closed the last point is joined back to the first, so a four-point shape has 4 edges
    // closed and 3 open.
    void canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const PoolVector<Vector2> &p_shape,
                                           bool p_closed) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_occluder_polygon_set_shape(p_occluder_polygon, p_shape, p_closed);
    }
    // Takes points without a closed flag, because the lines are given by pairs of points: four
    // points are 2 separate lines and not one outline.
    void canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon,
                                                    const PoolVector<Vector2> &p_shape) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_occluder_polygon_set_shape_as_lines(p_occluder_polygon, p_shape);
    }
    void canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon, CanvasOccluderPolygonCullMode p_mode) override {
        redraw_requests[1]++;
        VisualComponents::canvas->canvas_occluder_polygon_set_cull_mode(p_occluder_polygon, p_mode);
    }

    // Global operations

    void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) override;
    void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) override;
    // The single way to give up an object of whatever kind, since an RID does not show its kind in
    // its type. Inside this class the name hides the C library's free, which would have to be
    // written as ::free.
    void free(RID p_rid) override;
    // Takes the target as an Object pointer, while the queued request has room for its id alone.
    // The callback is for one frame; a caller that wants another asks again.
    void request_frame_drawn_callback(Object *p_where, const StringName &p_method, const Variant &p_userdata) override;
    // Non-const and the point at which gathered requests are used up: whatever was counted since
    // the previous draw is covered by this one. The step is a double with a default of 0, so a
    // caller that wants animation to advance must pass the elapsed time.
    void draw(bool p_swap_buffers = true, double p_frame_step = 0.0) override;
    void sync() override;
    // Reads the counters without clearing them, which is why it can be const. Asking twice gives
    // the same answer unless a setter or a draw comes in between.
    bool has_changed(ChangedPriority p_priority = CHANGED_PRIORITY_ANY) const override;
    void init() override;
    // Pairs with init and is where server resources such as the test cube go. Release them while
    // the components still exist, so this comes before the destructor.
    void finish() override;
    // The tick belongs to the fixed physics step and interpolation_frame to the rendered frame.
    // The two rates differ: at 60 ticks and 144 frames a second, more than one frame falls between
    // most ticks.
    void interpolation_tick() override;
    void interpolation_frame(bool p_will_draw) override;
    // Returns 64 bits, unlike the int of viewport_get_render_info, and covers the server as a
    // whole instead of one viewport.
    uint64_t get_render_info(RenderInfo p_info) override;
    String get_video_adapter_name() const override;
    String get_video_adapter_vendor() const override;
    // Not const because the first call stores the new mesh in test_cube; later calls can hand out
    // that same RID. Callers share the cube and should not free it.
    RID get_test_cube() override;
    // The image is a Ref and may be shared with the caller. p_scale and p_use_filter are both
    // bools at the end of the list, with scale first.
    void set_boot_image(const Ref<Image> &p_image, const Color &p_color, bool p_scale,
                        bool p_use_filter = true) override;
    void set_default_clear_color(const Color &p_color) override;
    void set_shader_time_scale(float p_scale) override;
    bool has_feature(Features p_feature) const override;
    bool has_os_feature(const String &p_feature) const override;
    void set_debug_generate_wireframes(bool p_generate) override;
    void forward_use_vsync(bool p_enable) override;
    bool is_low_end() const override;
    // Inspection for the scene layer and tests; null for an RID of another kind.
    const Canvas *get_canvas_record(RID p_canvas) const;
    // These lookups return const pointers into the component's own records. They are for reading,
    // and they should not be kept once the RID may have been freed.
    const Viewport *get_viewport_record(RID p_viewport) const;
    const Scenario *get_scenario_record(RID p_scenario) const;
    const VisualServerCanvas::Item *get_canvas_item_record(RID p_item) const;
    const VisualServerScene::Instance *get_instance_record(RID p_instance) const;
    const VisualServerScene::Camera *get_camera_record(RID p_camera) const;
    // Const for the server, yet the returned pointer allows changes to the queue. Test it for
    // null, since no queue may be attached, and do not delete it.
    VisualServerCallbacks *get_callback_queue() const { return callbacks; }

    // Builds the components and the back end, in that order.
    VisualServerRaster();
    // Overrides a virtual destructor, so deleting the server through a VisualServer pointer runs
    // this one too. The forwards above reach their components through the shared VisualComponents
    // pointers, so make no further calls once it has begun.
    ~VisualServerRaster() override;
};

#endif // VEXEL_VISUAL_SERVER_RASTER_H
