/*
 * Declares the abstract interface for rendering objects, plus a small queue for notifications the
 * renderer owes to scene objects. Work goes through handles: a create call returns an RID, setters
 * fill in the record behind it, further calls link records together (mesh to instance, instance to
 * scenario, scenario and camera to viewport), and free gives the handle back. Most storage is left
 * to a subclass through pure virtuals, while the base class carries operations such as surface
 * layout, packing and the shared test textures. A frame is produced by draw, with has_changed
 * telling whether anything was altered since the last one. VisualServerCallbacks stands apart:
 * other threads push messages into it, the main thread flushes it, and the server reaches it
 * through callback_queue_attach.
 */
#ifndef VEXEL_VISUAL_SERVER_H
#define VEXEL_VISUAL_SERVER_H

// VisualServer: the interface through which everything that shows something (nodes, resources,
// scripts, the main loop) creates and drives rendering objects. Objects live inside the server and
// are named outside by RIDs; free() releases a handle of any kind. The headless build draws nothing,
// but every call is made and every record kept (servers/visual/visual_server_raster.h).
//
// One instance per process, created by the platform layer before any scene type is registered; the
// constructor makes it the singleton and defines the "rendering/..." project settings. Main thread
// only, except VisualServerCallbacks.
//
// Sections (in declaration order; the order of the virtual operations is part of the interface):
//   enumerations and constants; textures; skies; shaders; materials; meshes (with the surface
//   packing that the interface itself implements); multimeshes; immediate geometry; skeletons;
//   lights; reflection probes; GI probes; lightmap captures; particles; cameras; viewports;
//   environments; scenarios; instances; rooms, portals and occluders; instance geometry; canvases;
//   canvas items; canvas lights and occluders; occluder polygons; global operations.

#include "core/image.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/color.h"
#include "core/math/geometry.h"
#include "core/math/plane.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/object/object.h"
#include "core/object/object_id.h"
#include "core/os/mutex.h"
#include "core/templates/list.h"
#include "core/templates/pool_vector.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"
#include "core/variant/array.h"
#include "core/variant/type_info.h"

// Notifications the visual server owes to objects, delivered on the main thread between frames.
class VisualServerCallbacks {
public:
    // One queued delivery. The target is kept as an ObjectID and not as a pointer, because the
    // object may be freed between the push and the flush; an id can be looked up again and found
    // gone, where a stale pointer could not be told from a good one.
    struct Message {
        ObjectID object_id = 0;
        // The number to send, used as it stands when type keeps its default of -1.
        int notification = 0;
        // -1: send the notification. 0 to 3: a gameplay message of the rooms system, delivered as
        // the enter (45) or exit (46) notification, or the signal "gameplay_entered" or
        // "gameplay_exited"; any other value is dropped.
        int type = -1;
    };

private:
    Mutex mutex; // guards messages
    // Entries wait here from a push on whatever thread until the flush on the main thread. Touch
    // the list with the mutex held; flush sends without the lock, so a receiver may push a new
    // message from inside its notification handler.
    List<Message> messages;

public:
    // Any thread.
    void push_message(ObjectID p_object_id, int p_notification);
    // Appends the gameplay messages (their type set) under one lock, so that a flush never sees
    // half a batch.
    void push_gameplay_messages(const Message *p_messages, int p_count);
    // Delivers each notification to its object when that still exists, then empties the list.
    // The notifications are sent without the lock held.
    void flush();
};

// Abstract class: a concrete server has to override the pure virtuals before it can be
// constructed. The virtuals without "= 0" have an implementation in the base, so a subclass may
// inherit them or replace them with a faster one. A virtual inserted in the middle shifts the
// slots after it, so code compiled against the old order would call the wrong operation until it
// is rebuilt.
class VisualServer : public Object {
    VXCLASS(VisualServer, Object);

    static VisualServer *singleton; // the live server; null while there is none

    bool render_loop_enabled = true; // "--disable-render-loop" clears it
    // This handle is shared by its callers, so it is not theirs to free: the cached value would go
    // on naming a record that no longer exists. The same holds for white_texture.
    RID test_texture;                // made on first get_test_texture, then kept
    RID white_texture;               // made on first get_white_texture, then kept

protected:
    // Registers the operations for scripts. Operations that answer through a List pointer or a
    // Vector have a companion ending in _bind further down, which answers with an Array.
    static void _bind_methods();

    // Packs the arrays of one surface into p_vertex_array / p_index_array with the layout given by
    // p_offsets and p_strides; grows r_aabb and r_bone_aabb. The buffers are sized by the caller.
    Error _surface_set_data(const Array &p_arrays, uint32_t p_format, const uint32_t *p_offsets,
                            const uint32_t *p_strides, PoolVector<uint8_t> &r_vertex_array, int p_vertex_count,
                            PoolVector<uint8_t> &r_index_array, int p_index_count, AABB &r_aabb,
                            Vector<AABB> &r_bone_aabb);
    // The arrays of one packed surface read back (the inverse of _surface_set_data).
    Array _get_array_from_surface(uint32_t p_format, const PoolVector<uint8_t> &p_vertex_data, int p_vertex_count,
                                  const PoolVector<uint8_t> &p_index_data, int p_index_count) const;

public:
    // Returns the stored pointer and creates nothing, so the result is null before the platform
    // layer has built the server and after it is destroyed. Code that can run at either end of the
    // process has to test it.
    static VisualServer *get_singleton() { return singleton; }

    // -- Enumerations and constants -----------------------------------------------------------------
    enum {
        // Negative, so it cannot be confused with an index count of 0.
        NO_INDEX_ARRAY = -1,
        ARRAY_WEIGHTS_SIZE = 4,
        // Taken as inclusive bounds, -4096 to 4096 gives 8193 distinct values and not 8192,
        // because 0 counts too. A table with one entry per z would use z - CANVAS_ITEM_Z_MIN as
        // its index: -4096 lands on 0, 0 on 4096 and 4096 on 8192.
        CANVAS_ITEM_Z_MIN = -4096,
        CANVAS_ITEM_Z_MAX = 4096,
        MAX_GLOW_LEVELS = 7,
        MAX_CURSORS = 8,
        // The two priority limits are exactly the range of a signed 8-bit integer, 256 values with
        // 0 a little above the middle.
        MATERIAL_RENDER_PRIORITY_MIN = -128,
        MATERIAL_RENDER_PRIORITY_MAX = 127,
    };

    // No values are written, so the faces count from 0 (left) to 5 (back) in declaration order.
    // Like the other enumerations here it reaches scripts as an integer, so inserting or moving an
    // entry would change the meaning of numbers that scripts already hold.
    enum CubeMapFace : int {
        CUBEMAP_LEFT,
        CUBEMAP_RIGHT,
        CUBEMAP_BOTTOM,
        CUBEMAP_TOP,
        CUBEMAP_FRONT,
        CUBEMAP_BACK,
    };
    // The values are explicit and 1 is not used, so a loop from 0 to 4 would pass through a number
    // that names no type. Compare against the names and do not treat the value as a dense index.
    enum TextureType : int {
        TEXTURE_TYPE_2D = 0,
        TEXTURE_TYPE_CUBEMAP = 2,
        TEXTURE_TYPE_2D_ARRAY = 3,
        TEXTURE_TYPE_3D = 4,
    };
    // Bits to be combined with OR into the uint32_t flags of the texture calls. The defined bits
    // run from 1 to 32 and then jump to 2048; 64 to 1024 have no name here.
    enum TextureFlags : int {
        TEXTURE_FLAG_MIPMAPS = 1,
        TEXTURE_FLAG_REPEAT = 2,
        TEXTURE_FLAG_FILTER = 4,
        TEXTURE_FLAG_ANISOTROPIC_FILTER = 8,
        TEXTURE_FLAG_CONVERT_TO_LINEAR = 16,
        TEXTURE_FLAG_MIRRORED_REPEAT = 32,
        TEXTURE_FLAG_USED_FOR_STREAMING = 2048,
        // 2 | 1 | 4 = 7: repeat, mipmaps and filter. Anisotropic filtering, conversion to linear,
        // mirrored repeat and streaming have to be asked for.
        TEXTURE_FLAGS_DEFAULT = TEXTURE_FLAG_REPEAT | TEXTURE_FLAG_MIPMAPS | TEXTURE_FLAG_FILTER,
    };
    // SHADER_MAX is 3, the number of modes. It serves as an array size or loop limit and is not a
    // mode itself.
    enum ShaderMode : int {
        SHADER_SPATIAL,
        SHADER_CANVAS_ITEM,
        SHADER_PARTICLES,
        SHADER_MAX,
    };
    // These numbers have two jobs: they are the slot of each array in the ARRAY_MAX-sized Array of
    // a surface, and the bit position from which ArrayFormat derives its flags. Moving an entry
    // therefore changes the format word as well as the array order, and surfaces stored under the
    // old numbering would be read wrongly.
    enum ArrayType : int {
        ARRAY_VERTEX = 0,
        ARRAY_NORMAL = 1,
        ARRAY_TANGENT = 2,
        ARRAY_COLOR = 3,
        ARRAY_TEX_UV = 4,
        ARRAY_TEX_UV2 = 5,
        ARRAY_BONES = 6,
        ARRAY_WEIGHTS = 7,
        ARRAY_INDEX = 8,
        ARRAY_MAX = 9,
    };
    // One format word has three zones: bits 0 to 8 say which arrays are present, bits 9 to 17 say
    // which of them are stored compressed, and bits 18 to 21 hold layout flags. A surface with
    // positions, normals and indices has the presence part 1 + 2 + 256 = 259.
    enum ArrayFormat : int {
        ARRAY_FORMAT_VERTEX = 1 << ARRAY_VERTEX,
        ARRAY_FORMAT_NORMAL = 1 << ARRAY_NORMAL,
        ARRAY_FORMAT_TANGENT = 1 << ARRAY_TANGENT,
        ARRAY_FORMAT_COLOR = 1 << ARRAY_COLOR,
        ARRAY_FORMAT_TEX_UV = 1 << ARRAY_TEX_UV,
        ARRAY_FORMAT_TEX_UV2 = 1 << ARRAY_TEX_UV2,
        ARRAY_FORMAT_BONES = 1 << ARRAY_BONES,
        ARRAY_FORMAT_WEIGHTS = 1 << ARRAY_WEIGHTS,
        ARRAY_FORMAT_INDEX = 1 << ARRAY_INDEX,

        // 9, the distance between a presence bit and its compression bit. It is a shift amount and
        // not a flag: combined into a format by mistake, 9 would read as 1 | 8, that is, vertex
        // plus color.
        ARRAY_COMPRESS_BASE = (ARRAY_INDEX + 1),
        // 1 << (0 + 9) = 512. The same rule gives the whole zone, so shifting a presence bit left
        // by ARRAY_COMPRESS_BASE yields its compression bit: ARRAY_FORMAT_NORMAL is 2, and 2 << 9
        // = 1024 is ARRAY_COMPRESS_NORMAL.
        ARRAY_COMPRESS_VERTEX = 1 << (ARRAY_VERTEX + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_NORMAL = 1 << (ARRAY_NORMAL + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_TANGENT = 1 << (ARRAY_TANGENT + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_COLOR = 1 << (ARRAY_COLOR + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_TEX_UV = 1 << (ARRAY_TEX_UV + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_TEX_UV2 = 1 << (ARRAY_TEX_UV2 + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_BONES = 1 << (ARRAY_BONES + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_WEIGHTS = 1 << (ARRAY_WEIGHTS + ARRAY_COMPRESS_BASE),
        // The top of the compression zone, 1 << 17 = 131072. The layout flags below are shifts of
        // this value, so they move along if the number of array types changes.
        ARRAY_COMPRESS_INDEX = 1 << (ARRAY_INDEX + ARRAY_COMPRESS_BASE),

        // 131072 << 1 = 262144, the first bit above the compression zone. Being derived, the flag
        // cannot collide with a compression bit as long as ARRAY_INDEX stays the last array type.
        ARRAY_FLAG_USE_2D_VERTICES = ARRAY_COMPRESS_INDEX << 1,
        ARRAY_FLAG_USE_16_BIT_BONES = ARRAY_COMPRESS_INDEX << 2,
        ARRAY_FLAG_KEEP_INTERLEAVED = ARRAY_COMPRESS_INDEX << 3,
        // Bit 21, value 2097152, the highest in use. The enum's underlying type is int, so bits 22
        // to 30 are left for new flags before the sign bit is reached.
        ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION = ARRAY_COMPRESS_INDEX << 4,

        // Adds up to 2194432 (0x217C00). Positions, bones and indices are left out, so those
        // arrays are not compressed unless the caller adds their bits. The low nine bits are zero:
        // the value says how arrays are to be stored, not which arrays a surface has.
        ARRAY_COMPRESS_DEFAULT = ARRAY_COMPRESS_NORMAL | ARRAY_COMPRESS_TANGENT | ARRAY_COMPRESS_COLOR |
                                 ARRAY_COMPRESS_TEX_UV | ARRAY_COMPRESS_TEX_UV2 | ARRAY_COMPRESS_WEIGHTS |
                                 ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION,
    };
    // The type decides how a run of vertices is cut up. Five points make two whole segments as
    // PRIMITIVE_LINES, four as a strip and five as a loop, which adds the closing one. Six points
    // make two triangles as PRIMITIVE_TRIANGLES but four as a strip or a fan, since each vertex
    // after the second adds one. PRIMITIVE_MAX is the count of types.
    enum PrimitiveType : int {
        PRIMITIVE_POINTS = 0,
        PRIMITIVE_LINES = 1,
        PRIMITIVE_LINE_STRIP = 2,
        PRIMITIVE_LINE_LOOP = 3,
        PRIMITIVE_TRIANGLES = 4,
        PRIMITIVE_TRIANGLE_STRIP = 5,
        PRIMITIVE_TRIANGLE_FAN = 6,
        PRIMITIVE_MAX = 7,
    };
    enum BlendShapeMode : int {
        BLEND_SHAPE_MODE_NORMALIZED,
        BLEND_SHAPE_MODE_RELATIVE,
    };
    // Chosen in multimesh_allocate for the multimesh as a whole. The interface has no setter for
    // it, so changing the format means allocating again. It also tells which of the two instance
    // transform setters fits.
    enum MultimeshTransformFormat : int {
        MULTIMESH_TRANSFORM_2D,
        MULTIMESH_TRANSFORM_3D,
    };
    // With four channels, 8 bits each come to 4 bytes per instance and floats to 16. The price of
    // the small form is precision: an 8-bit channel moves in steps of 1/255, so 0.5 has no exact
    // value and falls between 127/255 and 128/255. The custom data formats offer the same choice.
    enum MultimeshColorFormat : int {
        MULTIMESH_COLOR_NONE,
        MULTIMESH_COLOR_8BIT,
        MULTIMESH_COLOR_FLOAT,
    };
    enum MultimeshCustomDataFormat : int {
        MULTIMESH_CUSTOM_DATA_NONE,
        MULTIMESH_CUSTOM_DATA_8BIT,
        MULTIMESH_CUSTOM_DATA_FLOAT,
    };
    // A light gets its kind from the create function that made it (directional, omni or spot).
    // There is no setter for it, so changing the kind means making a new light.
    enum LightType : int {
        LIGHT_DIRECTIONAL,
        LIGHT_OMNI,
        LIGHT_SPOT,
    };
    // Selects the float that light_set_param writes. The numbering is dense from 0 to 15 and
    // LIGHT_PARAM_MAX is 16, so it can size an array with one float per parameter.
    enum LightParam : int {
        LIGHT_PARAM_ENERGY,
        LIGHT_PARAM_INDIRECT_ENERGY,
        LIGHT_PARAM_SIZE,
        LIGHT_PARAM_SPECULAR,
        LIGHT_PARAM_RANGE,
        LIGHT_PARAM_ATTENUATION,
        LIGHT_PARAM_SPOT_ANGLE,
        LIGHT_PARAM_SPOT_ATTENUATION,
        LIGHT_PARAM_CONTACT_SHADOW_SIZE,
        LIGHT_PARAM_SHADOW_MAX_DISTANCE,
        // Three offsets suffice because n shadow splits have n - 1 borders between them: two
        // splits need one offset, four splits need all three.
        LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET,
        LIGHT_PARAM_SHADOW_SPLIT_2_OFFSET,
        LIGHT_PARAM_SHADOW_SPLIT_3_OFFSET,
        LIGHT_PARAM_SHADOW_NORMAL_BIAS,
        LIGHT_PARAM_SHADOW_BIAS,
        LIGHT_PARAM_SHADOW_BIAS_SPLIT_SCALE,
        LIGHT_PARAM_MAX,
    };
    enum LightBakeMode : int {
        LIGHT_BAKE_DISABLED,
        LIGHT_BAKE_INDIRECT,
        LIGHT_BAKE_ALL,
    };
    // The choice is between quality and cost: a dual paraboloid covers the sphere around the light
    // with two halves, a cube with six faces.
    enum LightOmniShadowMode : int {
        LIGHT_OMNI_SHADOW_DUAL_PARABOLOID,
        LIGHT_OMNI_SHADOW_CUBE,
    };
    enum LightOmniShadowDetail : int {
        LIGHT_OMNI_SHADOW_DETAIL_VERTICAL,
        LIGHT_OMNI_SHADOW_DETAIL_HORIZONTAL,
    };
    // The values are 0, 1 and 2, not numbers of splits. The split count is 1 << value: orthogonal
    // gives 1, two splits come from value 1, and four splits from value 2.
    enum LightDirectionalShadowMode : int {
        LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL,
        LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS,
        LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS,
    };
    enum LightDirectionalShadowDepthRangeMode : int {
        LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_STABLE,
        LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_OPTIMIZED,
    };
    enum ReflectionProbeUpdateMode : int {
        REFLECTION_PROBE_UPDATE_ONCE,
        REFLECTION_PROBE_UPDATE_ALWAYS,
    };
    enum ParticlesDrawOrder : int {
        PARTICLES_DRAW_ORDER_INDEX,
        PARTICLES_DRAW_ORDER_LIFETIME,
        PARTICLES_DRAW_ORDER_VIEW_DEPTH,
    };
    enum ViewportUpdateMode : int {
        VIEWPORT_UPDATE_DISABLED,
        VIEWPORT_UPDATE_ONCE,
        VIEWPORT_UPDATE_WHEN_VISIBLE,
        VIEWPORT_UPDATE_ALWAYS,
    };
    enum ViewportClearMode : int {
        VIEWPORT_CLEAR_ALWAYS,
        VIEWPORT_CLEAR_NEVER,
        VIEWPORT_CLEAR_ONLY_NEXT_FRAME,
    };
    // The value is not the sample count. From 0 to 4 the count is 1 << value, so VIEWPORT_MSAA_4X
    // is 2 and VIEWPORT_MSAA_16X is 4. The rule ends there: VIEWPORT_MSAA_EXT_2X is 5, and 1 << 5
    // would wrongly give 32.
    enum ViewportMSAA : int {
        VIEWPORT_MSAA_DISABLED,
        VIEWPORT_MSAA_2X,
        VIEWPORT_MSAA_4X,
        VIEWPORT_MSAA_8X,
        VIEWPORT_MSAA_16X,
        VIEWPORT_MSAA_EXT_2X,
        VIEWPORT_MSAA_EXT_4X,
    };
    enum ViewportUsage : int {
        VIEWPORT_USAGE_2D,
        VIEWPORT_USAGE_2D_NO_SAMPLING,
        VIEWPORT_USAGE_3D,
        VIEWPORT_USAGE_3D_NO_EFFECTS,
    };
    // Selects a counter for one viewport, through viewport_get_render_info. The numbering differs
    // from RenderInfo, which has shader compiles in the middle: surface changes are 4 here and 5
    // there. Passing a value of one enumeration as the other would read a neighbouring counter.
    enum ViewportRenderInfo : int {
        VIEWPORT_RENDER_INFO_OBJECTS_IN_FRAME,
        VIEWPORT_RENDER_INFO_VERTICES_IN_FRAME,
        VIEWPORT_RENDER_INFO_MATERIAL_CHANGES_IN_FRAME,
        VIEWPORT_RENDER_INFO_SHADER_CHANGES_IN_FRAME,
        VIEWPORT_RENDER_INFO_SURFACE_CHANGES_IN_FRAME,
        VIEWPORT_RENDER_INFO_DRAW_CALLS_IN_FRAME,
        VIEWPORT_RENDER_INFO_2D_ITEMS_IN_FRAME,
        VIEWPORT_RENDER_INFO_2D_DRAW_CALLS_IN_FRAME,
        VIEWPORT_RENDER_INFO_MAX,
    };
    enum ViewportDebugDraw : int {
        VIEWPORT_DEBUG_DRAW_DISABLED,
        VIEWPORT_DEBUG_DRAW_UNSHADED,
        VIEWPORT_DEBUG_DRAW_OVERDRAW,
        VIEWPORT_DEBUG_DRAW_WIREFRAME,
    };
    // ENV_BG_MAX is 7, the number of background modes, and is not itself a background.
    enum EnvironmentBG : int {
        ENV_BG_CLEAR_COLOR,
        ENV_BG_COLOR,
        ENV_BG_SKY,
        ENV_BG_COLOR_SKY,
        ENV_BG_CANVAS,
        ENV_BG_KEEP,
        ENV_BG_CAMERA_FEED,
        ENV_BG_MAX,
    };
    enum EnvironmentDOFBlurQuality : int {
        ENV_DOF_BLUR_QUALITY_LOW,
        ENV_DOF_BLUR_QUALITY_MEDIUM,
        ENV_DOF_BLUR_QUALITY_HIGH,
    };
    enum EnvironmentGlowBlendMode : int {
        GLOW_BLEND_MODE_ADDITIVE,
        GLOW_BLEND_MODE_SCREEN,
        GLOW_BLEND_MODE_SOFTLIGHT,
        GLOW_BLEND_MODE_REPLACE,
    };
    enum EnvironmentToneMapper : int {
        ENV_TONE_MAPPER_LINEAR,
        ENV_TONE_MAPPER_REINHARD,
        ENV_TONE_MAPPER_FILMIC,
        ENV_TONE_MAPPER_ACES,
        ENV_TONE_MAPPER_ACES_FITTED,
    };
    enum EnvironmentSSAOQuality : int {
        ENV_SSAO_QUALITY_LOW,
        ENV_SSAO_QUALITY_MEDIUM,
        ENV_SSAO_QUALITY_HIGH,
    };
    // The value equals the side of the blur kernel: 1 for 1x1, 2 for 2x2, 3 for 3x3, with 0 for no
    // blur.
    enum EnvironmentSSAOBlur : int {
        ENV_SSAO_BLUR_DISABLED,
        ENV_SSAO_BLUR_1x1,
        ENV_SSAO_BLUR_2x2,
        ENV_SSAO_BLUR_3x3,
    };
    enum ScenarioDebugMode : int {
        SCENARIO_DEBUG_DISABLED,
        SCENARIO_DEBUG_WIREFRAME,
        SCENARIO_DEBUG_OVERDRAW,
        SCENARIO_DEBUG_SHADELESS,
    };
    // Types count from 0, where INSTANCE_NONE is the type with nothing to show. The last
    // enumerator is a bit set sharing the enum, so an InstanceType variable should not be assumed
    // to hold a type without knowing where it came from. To test for geometry, shift first:
    // particles give (1 << 4) & 30 = 16, a light gives (1 << 5) & 30 = 0.
    enum InstanceType : int {
        INSTANCE_NONE,
        INSTANCE_MESH,
        INSTANCE_MULTIMESH,
        INSTANCE_IMMEDIATE,
        INSTANCE_PARTICLES,
        INSTANCE_LIGHT,
        INSTANCE_REFLECTION_PROBE,
        INSTANCE_GI_PROBE,
        INSTANCE_LIGHTMAP_CAPTURE,
        // 9, the number of types. The mask after it has its own value, 2 + 4 + 8 + 16 = 30, so a
        // type added before this line changes INSTANCE_MAX, while the mask has to be extended by
        // hand if the new type is geometry.
        INSTANCE_MAX,
        // The bit set (1 << type) of the four geometry types.
        INSTANCE_GEOMETRY_MASK =
            (1 << INSTANCE_MESH) | (1 << INSTANCE_MULTIMESH) | (1 << INSTANCE_IMMEDIATE) | (1 << INSTANCE_PARTICLES),
    };
    // Despite the name these are selectors and not bits: the values are 0 and 1, and
    // instance_geometry_set_flag takes one per call with its own on or off. Combining them with OR
    // gives 0 | 1 = 1, which names the second flag and loses the first.
    enum InstanceFlags : int {
        INSTANCE_FLAG_USE_BAKED_LIGHT,
        INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE,
        INSTANCE_FLAG_MAX,
    };
    // Off is 0 and on is 1, the same as false and true converted to int. The two further modes
    // have no boolean equivalent, so the setting has to travel as this enum and not as a bool.
    enum ShadowCastingSetting : int {
        SHADOW_CASTING_SETTING_OFF,
        SHADOW_CASTING_SETTING_ON,
        SHADOW_CASTING_SETTING_DOUBLE_SIDED,
        SHADOW_CASTING_SETTING_SHADOWS_ONLY,
    };
    enum NinePatchAxisMode : int {
        NINE_PATCH_STRETCH,
        NINE_PATCH_TILE,
        NINE_PATCH_TILE_FIT,
    };
    enum CanvasLightMode : int {
        CANVAS_LIGHT_MODE_ADD,
        CANVAS_LIGHT_MODE_SUB,
        CANVAS_LIGHT_MODE_MIX,
        CANVAS_LIGHT_MODE_MASK,
    };
    // The number in a name is not its value: CANVAS_LIGHT_FILTER_PCF3 is 1 and
    // CANVAS_LIGHT_FILTER_PCF13 is 5. Pass the names, not the sizes.
    enum CanvasLightShadowFilter : int {
        CANVAS_LIGHT_FILTER_NONE,
        CANVAS_LIGHT_FILTER_PCF3,
        CANVAS_LIGHT_FILTER_PCF5,
        CANVAS_LIGHT_FILTER_PCF7,
        CANVAS_LIGHT_FILTER_PCF9,
        CANVAS_LIGHT_FILTER_PCF13,
    };
    // Clockwise and counter-clockwise refer to the order in which the outline's points are given,
    // so reversing the points of a shape swaps the effect of the two modes.
    enum CanvasOccluderPolygonCullMode : int {
        CANVAS_OCCLUDER_POLYGON_CULL_DISABLED,
        CANVAS_OCCLUDER_POLYGON_CULL_CLOCKWISE,
        CANVAS_OCCLUDER_POLYGON_CULL_COUNTER_CLOCKWISE,
    };
    // The first nine entries, 0 to 8, count work in a frame; the last four, 9 to 12, concern
    // memory. There is no closing MAX entry, so INFO_VERTEX_MEM_USED marks the end of the range.
    enum RenderInfo : int {
        INFO_OBJECTS_IN_FRAME,
        INFO_VERTICES_IN_FRAME,
        INFO_MATERIAL_CHANGES_IN_FRAME,
        INFO_SHADER_CHANGES_IN_FRAME,
        INFO_SHADER_COMPILES_IN_FRAME,
        INFO_SURFACE_CHANGES_IN_FRAME,
        INFO_DRAW_CALLS_IN_FRAME,
        INFO_2D_ITEMS_IN_FRAME,
        INFO_2D_DRAW_CALLS_IN_FRAME,
        INFO_USAGE_VIDEO_MEM_TOTAL,
        INFO_VIDEO_MEM_USED,
        INFO_TEXTURE_MEM_USED,
        INFO_VERTEX_MEM_USED,
    };
    enum Features : int {
        FEATURE_SHADERS,
        FEATURE_MULTITHREADED,
    };
    // The values are ordered so that a change can be compared with a threshold. Asking has_changed
    // for CHANGED_PRIORITY_HIGH leaves low changes out, asking for LOW accepts both, and ANY,
    // being 0, is the widest question and the default.
    enum ChangedPriority : int {
        CHANGED_PRIORITY_ANY = 0,
        CHANGED_PRIORITY_LOW = 1,
        CHANGED_PRIORITY_HIGH = 2,
    };

    // One row of the texture usage report.
    struct TextureInfo {
        // A bare handle, which does not keep the texture alive. A row held for later use may name
        // a texture that has been freed since.
        RID texture;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t depth = 0;
        Image::Format format = Image::FORMAT_L8;
        // Signed 32-bit on the usual platforms, so a single row can express at most 2147483647
        // bytes, just under 2 GiB.
        int bytes = 0;
        String path;
    };

    // One row of the remote debugger's video memory report.
    struct ResourceUsageEntry {
        // Copied out as plain text together with the format and type, so that a row can be shown
        // without asking the server again.
        String path;
        String format; // "64x32 RGBA8"; a depth other than 0 joins as "64x32x4 RGBA8"
        String type;   // "Texture"
        RID id;
        // As a measure of scale, a 64x32 RGBA8 image without mipmaps takes 64 * 32 * 4 = 8192
        // bytes.
        int vram = 0; // bytes
    };

    // -- Textures -----------------------------------------------------------------------------------
    virtual RID texture_create() = 0;
    // Gives a handle from texture_create its size, format, type and flags. It belongs before the
    // first upload, since until then the record has no dimensions or format for the pixels to
    // match. texture_create_from_image makes the whole sequence in one call for the simple case.
    virtual void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, Image::Format p_format,
                                  TextureType p_type, uint32_t p_flags = TEXTURE_FLAGS_DEFAULT) = 0;
    // The last argument picks the layer for textures that have several; a plain 2D texture uses
    // the default 0. A texture with layers takes one call per layer, with one image each.
    virtual void texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer = 0) = 0;
    // Source x, y, width, height; destination x, y; a mipmap level the headless storage ignores; layer.
    virtual void texture_set_data_partial(RID p_texture, const Ref<Image> &p_image, int p_src_x, int p_src_y,
                                          int p_src_w, int p_src_h, int p_dst_x, int p_dst_y, int p_dst_mip,
                                          int p_layer = 0) = 0;
    virtual Ref<Image> texture_get_data(RID p_texture, int p_layer = 0) const = 0;
    // Takes a whole set of flags, as there is no call that switches a single one. To change one
    // bit, start from texture_get_flags: clearing repeat on a default texture is 7 & ~2 = 5.
    virtual void texture_set_flags(RID p_texture, uint32_t p_flags) = 0;
    virtual uint32_t texture_get_flags(RID p_texture) const = 0;
    virtual Image::Format texture_get_format(RID p_texture) const = 0;
    virtual TextureType texture_get_type(RID p_texture) const = 0;
    virtual uint32_t texture_get_texid(RID p_texture) const = 0;
    // The size getters return unsigned values although texture_allocate takes int. Mixing the two
    // in a comparison converts the int, so -1 would become 4294967295 and count as larger than the
    // texture.
    virtual uint32_t texture_get_width(RID p_texture) const = 0;
    virtual uint32_t texture_get_height(RID p_texture) const = 0;
    virtual uint32_t texture_get_depth(RID p_texture) const = 0;
    virtual void texture_set_size_override(RID p_texture, int p_width, int p_height, int p_depth) = 0;
    virtual void texture_bind(RID p_texture, uint32_t p_texture_no) = 0;
    // The path is a label carried along with the record; it comes out again in the path fields of
    // the usage rows, where it lets a reader connect memory with a resource.
    virtual void texture_set_path(RID p_texture, const String &p_path) = 0;
    virtual String texture_get_path(RID p_texture) const = 0;
    // Takes no texture handle, so it is a switch for the server as a whole. Code that turns it on
    // for a group of uploads has to turn it off again, or later uploads elsewhere are affected
    // too.
    virtual void texture_set_shrink_all_x2_on_set_data(bool p_enable) = 0;
    // Reserved slots: nothing calls them and the headless storage ignores them.
    virtual void texture_set_reserved_a(RID p_texture) = 0;
    virtual void texture_set_reserved_b(RID p_texture) = 0;
    virtual void texture_set_reserved_c(RID p_texture) = 0;
    // Answers through a list owned by the caller. Scripts cannot pass such a pointer and use
    // _texture_debug_usage_bind; fill_texture_usage gives the rows in the debugger's form.
    virtual void texture_debug_usage(List<TextureInfo> *r_info) = 0;
    virtual void textures_keep_original(bool p_enable) = 0;
    // The proxy comes first and the texture it refers to second. Both are RIDs, so swapped
    // arguments compile without a warning.
    virtual void texture_set_proxy(RID p_proxy, RID p_base) = 0;
    virtual void texture_set_animated_redraw(RID p_texture, bool p_enable) = 0;

    // -- Skies --------------------------------------------------------------------------------------
    virtual RID sky_create() = 0;
    virtual void sky_set_texture(RID p_sky, RID p_cube_map, int p_radiance_size) = 0;

    // -- Shaders ------------------------------------------------------------------------------------
    virtual RID shader_create() = 0;
    // Neither this call nor shader_create takes a ShaderMode, and no other call sets one, so the
    // kind of shader has to be found from the code itself.
    virtual void shader_set_code(RID p_shader, const String &p_code) = 0;
    virtual String shader_get_code(RID p_shader) const = 0;
    // Writes into the caller's list. The script form is _shader_get_param_list_bind, which returns
    // an Array.
    virtual void shader_get_param_list(RID p_shader, List<PropertyInfo> *p_param_list) const = 0;
    // The default is stored with the shader under the parameter's name and not with a material, so
    // a change here concerns the materials that share this shader. A material's own value goes
    // through material_set_param.
    virtual void shader_set_default_texture_param(RID p_shader, const StringName &p_name, RID p_texture) = 0;
    virtual RID shader_get_default_texture_param(RID p_shader, const StringName &p_name) const = 0;
    // The text of the define is its own key: no handle or index comes back. To remove it later,
    // shader_erase_custom_define has to be given the same string.
    virtual void shader_insert_custom_define(RID p_shader, const String &p_define) = 0;
    virtual void shader_list_custom_defines(RID p_shader, Vector<String> *r_defines) const = 0;
    virtual void shader_erase_custom_define(RID p_shader, const String &p_define) = 0;
    virtual void set_shader_async_hidden_forbidden(bool p_forbidden) = 0;

    // -- Materials ----------------------------------------------------------------------------------
    virtual RID material_create() = 0;
    virtual void material_set_shader(RID p_material, RID p_shader) = 0;
    virtual RID material_get_shader(RID p_material) const = 0;
    virtual void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) = 0;
    virtual Variant material_get_param(RID p_material, const StringName &p_param) const = 0;
    // Asked of a material although defaults are declared in shader code, so the answer depends on
    // the shader that material_set_shader linked to it.
    virtual Variant material_get_param_default(RID p_material, const StringName &p_param) const = 0;
    // The argument is a plain int, wider than the allowed range; valid priorities lie between
    // MATERIAL_RENDER_PRIORITY_MIN and MATERIAL_RENDER_PRIORITY_MAX, -128 to 127.
    virtual void material_set_render_priority(RID p_material, int p_priority) = 0;
    virtual void material_set_line_width(RID p_material, float p_width) = 0;
    // Sets a single link from one material to the next. Three passes A, B, C take two calls, A to
    // B and B to C. Callers should not link a chain back to an earlier material, because such a
    // chain has no last pass.
    virtual void material_set_next_pass(RID p_material, RID p_next_material) = 0;

    // -- Meshes -------------------------------------------------------------------------------------
    virtual RID mesh_create() = 0;
    // Byte offset and stride of array p_array_index (0..8) in a surface of this format; 0, reported,
    // for an index out of range.
    virtual uint32_t mesh_surface_get_format_offset(uint32_t p_format, int p_vertex_len, int p_index_len,
                                                    int p_array_index) const;
    // Offset and stride are used together: element i of an array starts at offset + i * stride.
    // Ask for both with the same format and lengths, since a pair taken from two different layouts
    // points into the wrong place.
    virtual uint32_t mesh_surface_get_format_stride(uint32_t p_format, int p_vertex_len, int p_index_len,
                                                    int p_array_index) const;
    // Fills r_offsets and r_strides (ARRAY_MAX entries each) with the layout of a surface.
    virtual void mesh_surface_make_offsets_from_format(uint32_t p_format, int p_vertex_len, int p_index_len,
                                                       uint32_t *r_offsets, uint32_t *r_strides) const;
    // Validates and packs p_arrays (ARRAY_MAX slots) and adds the surface; a malformed array is
    // reported and adds nothing.
    virtual void mesh_add_surface_from_arrays(RID p_mesh, PrimitiveType p_primitive, const Array &p_arrays,
                                              const Array &p_blend_shapes = Array(),
                                              uint32_t p_compress_format = ARRAY_COMPRESS_DEFAULT);
    // The packed form, for data already in the server's byte layout; mesh_add_surface_from_arrays
    // is the way in for readable arrays. The bytes do not describe themselves, so the format word,
    // the vertex count and the index count have to match the way the buffers were written, or
    // positions and indices are read from the wrong offsets.
    virtual void mesh_add_surface(RID p_mesh, uint32_t p_format, PrimitiveType p_primitive,
                                  const PoolVector<uint8_t> &p_array, int p_vertex_count,
                                  const PoolVector<uint8_t> &p_index_array, int p_index_count, const AABB &p_aabb,
                                  const Vector<PoolVector<uint8_t>> &p_blend_shapes = Vector<PoolVector<uint8_t>>(),
                                  const Vector<AABB> &p_bone_aabbs = Vector<AABB>()) = 0;
    virtual void mesh_set_blend_shape_count(RID p_mesh, int p_amount) = 0;
    virtual int mesh_get_blend_shape_count(RID p_mesh) const = 0;
    virtual void mesh_set_blend_shape_mode(RID p_mesh, BlendShapeMode p_mode) = 0;
    virtual BlendShapeMode mesh_get_blend_shape_mode(RID p_mesh) const = 0;
    // p_offset counts bytes, as the data does. With an array offset of 12 and a stride of 16,
    // element 10 starts at 12 + 10 * 16 = 172. The new bytes have to be packed the way the surface
    // already is, because its format is not passed and does not change.
    virtual void mesh_surface_update_region(RID p_mesh, int p_surface, int p_offset,
                                            const PoolVector<uint8_t> &p_data) = 0;
    virtual void mesh_surface_set_material(RID p_mesh, int p_surface, RID p_material) = 0;
    virtual RID mesh_surface_get_material(RID p_mesh, int p_surface) const = 0;
    // A count of vertices, not bytes; mesh_surface_get_array returns the bytes. The next getter
    // does the same for indices. Both counts are needed to unpack a surface, because the packed
    // data has no end marks.
    virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) const = 0;
    virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const = 0;
    virtual PoolVector<uint8_t> mesh_surface_get_array(RID p_mesh, int p_surface) const = 0;
    virtual PoolVector<uint8_t> mesh_surface_get_index_array(RID p_mesh, int p_surface) const = 0;
    // Not pure, since the answer can be built from the other getters: format, packed bytes and the
    // two counts are just what _get_array_from_surface takes. Arrays that were stored compressed
    // come back with the precision of the stored form, so values may differ slightly from those
    // handed in.
    virtual Array mesh_surface_get_arrays(RID p_mesh, int p_surface) const;
    // The readable counterpart of mesh_surface_get_blend_shapes, which gives the packed bytes.
    virtual Array mesh_surface_get_blend_shape_arrays(RID p_mesh, int p_surface) const;
    // The same word as ArrayFormat, so presence is tested by masking: (format &
    // ARRAY_FORMAT_INDEX) is 256 for an indexed surface and 0 otherwise.
    virtual uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const = 0;
    virtual PrimitiveType mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const = 0;
    virtual AABB mesh_surface_get_aabb(RID p_mesh, int p_surface) const = 0;
    virtual Vector<PoolVector<uint8_t>> mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const = 0;
    // The boxes kept per bone, as gathered in r_bone_aabb when a surface is packed. Scripts get
    // them through _mesh_surface_get_skeleton_aabb_bind.
    virtual Vector<AABB> mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const = 0;
    virtual void mesh_remove_surface(RID p_mesh, int p_index) = 0;
    virtual int mesh_get_surface_count(RID p_mesh) const = 0;
    virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) = 0;
    virtual AABB mesh_get_custom_aabb(RID p_mesh) const = 0;
    virtual void mesh_clear(RID p_mesh) = 0;

    // -- Multimeshes --------------------------------------------------------------------------------
    virtual RID multimesh_create() = 0;
    // Fixes the number of instances and the layout of one instance. The length of a bulk array
    // follows from these choices, instances times floats per instance, so an array prepared for
    // another format or count no longer fits after a new allocation.
    virtual void multimesh_allocate(RID p_multimesh, int p_instances, MultimeshTransformFormat p_transform_format,
                                    MultimeshColorFormat p_color_format,
                                    MultimeshCustomDataFormat p_data_format = MULTIMESH_CUSTOM_DATA_NONE) = 0;
    virtual int multimesh_get_instance_count(RID p_multimesh) const = 0;
    virtual void multimesh_set_mesh(RID p_multimesh, RID p_mesh) = 0;
    virtual void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) = 0;
    // The counterpart for multimeshes allocated with MULTIMESH_TRANSFORM_2D; the setter above it
    // belongs to the 3D format.
    virtual void multimesh_instance_set_transform_2d(RID p_multimesh, int p_index, const Transform2D &p_transform) = 0;
    virtual void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) = 0;
    // Color serves here as a container for four floats. The numbers need not be a colour; their
    // meaning is up to the shader that reads them.
    virtual void multimesh_instance_set_custom_data(RID p_multimesh, int p_index, const Color &p_color) = 0;
    virtual RID multimesh_get_mesh(RID p_multimesh) const = 0;
    virtual AABB multimesh_get_aabb(RID p_multimesh) const = 0;
    virtual Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) const = 0;
    virtual Transform2D multimesh_instance_get_transform_2d(RID p_multimesh, int p_index) const = 0;
    virtual Color multimesh_instance_get_color(RID p_multimesh, int p_index) const = 0;
    virtual Color multimesh_instance_get_custom_data(RID p_multimesh, int p_index) const = 0;
    // Replaces the instance data in one call where the single setters would need one call per
    // instance and value, which matters with thousands of instances. The floats have to be laid
    // out as chosen in multimesh_allocate.
    virtual void multimesh_set_as_bulk_array(RID p_multimesh, const PoolVector<float> &p_array) = 0;
    // Current and previous instance buffers, for physics interpolation.
    virtual void multimesh_set_as_bulk_array_interpolated(RID p_multimesh, const PoolVector<float> &p_array,
                                               const PoolVector<float> &p_array_previous) = 0;
    virtual void multimesh_set_interpolated(RID p_multimesh, bool p_enabled) = 0;
    virtual void multimesh_set_physics_interpolation_quality(RID p_multimesh, int p_quality) = 0;
    // Needed after an instance is moved by a jump. Interpolation draws between the previous and
    // the current position: after a jump from x = 0 to x = 100, a frame halfway between two ticks
    // would show it at 50, where it never was.
    virtual void multimesh_instance_reset_physics_interpolation(RID p_multimesh, int p_index) = 0;
    virtual void multimesh_set_visible_instances(RID p_multimesh, int p_visible) = 0;
    virtual int multimesh_get_visible_instances(RID p_multimesh) const = 0;

    // -- Immediate geometry -------------------------------------------------------------------------
    virtual RID immediate_create() = 0;
    // Opens a run of vertices that immediate_end closes. p_primitive tells how the run is cut up,
    // so the number of vertices has to suit it: triangles take multiples of three.
    virtual void immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture = RID()) = 0;
    virtual void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) = 0;
    // immediate_vertex with z 0.
    virtual void immediate_vertex_2d(RID p_immediate, const Vector2 &p_vertex);
    // immediate_vertex carries a position alone, so the normal, tangent, colour and texture
    // coordinates arrive through these separate calls.
    virtual void immediate_normal(RID p_immediate, const Vector3 &p_normal) = 0;
    // Plane is used as four numbers: the normal's x, y and z hold the tangent's direction and d
    // holds the fourth component.
    virtual void immediate_tangent(RID p_immediate, const Plane &p_tangent) = 0;
    virtual void immediate_color(RID p_immediate, const Color &p_color) = 0;
    virtual void immediate_uv(RID p_immediate, const Vector2 &p_uv) = 0;
    virtual void immediate_uv2(RID p_immediate, const Vector2 &p_uv2) = 0;
    virtual void immediate_end(RID p_immediate) = 0;
    virtual void immediate_clear(RID p_immediate) = 0;
    virtual void immediate_set_material(RID p_immediate, RID p_material) = 0;
    virtual RID immediate_get_material(RID p_immediate) const = 0;

    // -- Skeletons ----------------------------------------------------------------------------------
    virtual RID skeleton_create() = 0;
    // Sets the number of bones and whether the skeleton is 2D. Valid bone indices then run from 0
    // to p_bones - 1, and the flag decides whether the plain or the _2d pair of bone transform
    // calls is the right one.
    virtual void skeleton_allocate(RID p_skeleton, int p_bones, bool p_2d_skeleton = false) = 0;
    virtual int skeleton_get_bone_count(RID p_skeleton) const = 0;
    virtual void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) = 0;
    virtual Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) const = 0;
    virtual void skeleton_bone_set_transform_2d(RID p_skeleton, int p_bone, const Transform2D &p_transform) = 0;
    virtual Transform2D skeleton_bone_get_transform_2d(RID p_skeleton, int p_bone) const = 0;
    virtual void skeleton_set_global_transform_2d(RID p_skeleton, const Transform2D &p_transform) = 0;

    // -- Lights -------------------------------------------------------------------------------------
    virtual RID directional_light_create() = 0;
    virtual RID omni_light_create() = 0;
    virtual RID spot_light_create() = 0;
    virtual void light_set_color(RID p_light, const Color &p_color) = 0;
    virtual void light_set_param(RID p_light, LightParam p_param, float p_value) = 0;
    virtual void light_set_shadow(RID p_light, bool p_enabled) = 0;
    virtual void light_set_shadow_color(RID p_light, const Color &p_color) = 0;
    virtual void light_set_projector(RID p_light, RID p_texture) = 0;
    virtual void light_set_negative(RID p_light, bool p_enable) = 0;
    // A bit set of layers, to be held against the mask from instance_set_layer_mask. A light with
    // mask 6 (layers 1 and 2, counted from 0) and an instance with mask 4 share a layer, since 6 &
    // 4 = 4; an instance with mask 1 shares none, since 6 & 1 = 0.
    virtual void light_set_cull_mask(RID p_light, uint32_t p_mask) = 0;
    virtual void light_set_reverse_cull_face_mode(RID p_light, bool p_enabled) = 0;
    virtual void light_set_use_gi(RID p_light, bool p_enable) = 0;
    virtual void light_set_bake_mode(RID p_light, LightBakeMode p_bake_mode) = 0;
    // Meant for lights from omni_light_create. A light handle is a plain RID whatever its kind, so
    // the compiler cannot object to a directional light here; the same goes for the
    // light_directional_ setters.
    virtual void light_omni_set_shadow_mode(RID p_light, LightOmniShadowMode p_mode) = 0;
    virtual void light_omni_set_shadow_detail(RID p_light, LightOmniShadowDetail p_detail) = 0;
    virtual void light_directional_set_shadow_mode(RID p_light, LightDirectionalShadowMode p_mode) = 0;
    virtual void light_directional_set_blend_splits(RID p_light, bool p_enable) = 0;
    virtual void light_directional_set_shadow_depth_range_mode(RID p_light,
                                                               LightDirectionalShadowDepthRangeMode p_range_mode) = 0;

    // -- Reflection probes --------------------------------------------------------------------------
    virtual RID reflection_probe_create() = 0;
    virtual void reflection_probe_set_update_mode(RID p_probe, ReflectionProbeUpdateMode p_mode) = 0;
    virtual void reflection_probe_set_intensity(RID p_probe, float p_intensity) = 0;
    virtual void reflection_probe_set_interior_ambient(RID p_probe, const Color &p_color) = 0;
    virtual void reflection_probe_set_interior_ambient_energy(RID p_probe, float p_energy) = 0;
    virtual void reflection_probe_set_interior_ambient_probe_contribution(RID p_probe, float p_contrib) = 0;
    virtual void reflection_probe_set_max_distance(RID p_probe, float p_distance) = 0;
    virtual void reflection_probe_set_extents(RID p_probe, const Vector3 &p_extents) = 0;
    virtual void reflection_probe_set_origin_offset(RID p_probe, const Vector3 &p_offset) = 0;
    virtual void reflection_probe_set_as_interior(RID p_probe, bool p_enable) = 0;
    virtual void reflection_probe_set_enable_box_projection(RID p_probe, bool p_enable) = 0;
    virtual void reflection_probe_set_enable_shadows(RID p_probe, bool p_enable) = 0;
    virtual void reflection_probe_set_cull_mask(RID p_probe, uint32_t p_layers) = 0;
    // Reserved slot: nothing calls it and the headless storage ignores it.
    virtual void reflection_probe_set_reserved(RID p_probe, int p_value) = 0;

    // -- GI probes ----------------------------------------------------------------------------------
    virtual RID gi_probe_create() = 0;
    virtual void gi_probe_set_bounds(RID p_probe, const AABB &p_bounds) = 0;
    virtual AABB gi_probe_get_bounds(RID p_probe) const = 0;
    virtual void gi_probe_set_cell_size(RID p_probe, float p_size) = 0;
    virtual float gi_probe_get_cell_size(RID p_probe) const = 0;
    virtual void gi_probe_set_to_cell_xform(RID p_probe, const Transform &p_xform) = 0;
    virtual Transform gi_probe_get_to_cell_xform(RID p_probe) const = 0;
    // A flat list of ints whose meaning rests on the bounds, cell size and cell transform set by
    // the neighbouring calls. When the data is replaced, those have to be brought into line with
    // it.
    virtual void gi_probe_set_dynamic_data(RID p_probe, const PoolVector<int> &p_data) = 0;
    virtual PoolVector<int> gi_probe_get_dynamic_data(RID p_probe) const = 0;
    virtual void gi_probe_set_dynamic_range(RID p_probe, int p_range) = 0;
    virtual int gi_probe_get_dynamic_range(RID p_probe) const = 0;
    // The parameter is called p_range, but the value set here is the energy; the same name recurs
    // in the setters for bias, normal bias and propagation. The range proper is set by
    // gi_probe_set_dynamic_range and is an int.
    virtual void gi_probe_set_energy(RID p_probe, float p_range) = 0;
    virtual float gi_probe_get_energy(RID p_probe) const = 0;
    virtual void gi_probe_set_bias(RID p_probe, float p_range) = 0;
    virtual float gi_probe_get_bias(RID p_probe) const = 0;
    virtual void gi_probe_set_normal_bias(RID p_probe, float p_range) = 0;
    virtual float gi_probe_get_normal_bias(RID p_probe) const = 0;
    virtual void gi_probe_set_propagation(RID p_probe, float p_range) = 0;
    virtual float gi_probe_get_propagation(RID p_probe) const = 0;
    virtual void gi_probe_set_interior(RID p_probe, bool p_enable) = 0;
    virtual bool gi_probe_is_interior(RID p_probe) const = 0;
    virtual void gi_probe_set_compress(RID p_probe, bool p_enable) = 0;
    virtual bool gi_probe_is_compressed(RID p_probe) const = 0;

    // -- Lightmap captures --------------------------------------------------------------------------
    virtual RID lightmap_capture_create() = 0;
    virtual void lightmap_capture_set_bounds(RID p_capture, const AABB &p_bounds) = 0;
    virtual AABB lightmap_capture_get_bounds(RID p_capture) const = 0;
    // The tree arrives as raw bytes and is placed in the world by the cell transform and the
    // subdivision, which have their own setters. The three calls belong together: new bytes with
    // an old transform would look up light in the wrong cells.
    virtual void lightmap_capture_set_octree(RID p_capture, const PoolVector<uint8_t> &p_octree) = 0;
    virtual void lightmap_capture_set_octree_cell_transform(RID p_capture, const Transform &p_xform) = 0;
    virtual Transform lightmap_capture_get_octree_cell_transform(RID p_capture) const = 0;
    virtual void lightmap_capture_set_octree_cell_subdiv(RID p_capture, int p_subdiv) = 0;
    virtual int lightmap_capture_get_octree_cell_subdiv(RID p_capture) const = 0;
    virtual PoolVector<uint8_t> lightmap_capture_get_octree(RID p_capture) const = 0;
    virtual void lightmap_capture_set_energy(RID p_capture, float p_energy) = 0;
    virtual float lightmap_capture_get_energy(RID p_capture) const = 0;
    virtual void lightmap_capture_set_interior(RID p_capture, bool p_interior) = 0;
    virtual bool lightmap_capture_is_interior(RID p_capture) const = 0;

    // -- Particles ----------------------------------------------------------------------------------
    virtual RID particles_create() = 0;
    virtual void particles_set_emitting(RID p_particles, bool p_emitting) = 0;
    // Not const, unlike the skeleton or multimesh getters, so it cannot be called through a const
    // server, and an implementation is free to bring its state up to date first.
    // particles_is_inactive and particles_get_current_aabb are declared the same way.
    virtual bool particles_get_emitting(RID p_particles) = 0;
    virtual void particles_set_amount(RID p_particles, int p_amount) = 0;
    virtual void particles_set_lifetime(RID p_particles, float p_lifetime) = 0;
    virtual void particles_set_one_shot(RID p_particles, bool p_one_shot) = 0;
    virtual void particles_set_pre_process_time(RID p_particles, float p_time) = 0;
    virtual void particles_set_explosiveness_ratio(RID p_particles, float p_ratio) = 0;
    virtual void particles_set_randomness_ratio(RID p_particles, float p_ratio) = 0;
    virtual void particles_set_custom_aabb(RID p_particles, const AABB &p_aabb) = 0;
    virtual void particles_set_speed_scale(RID p_particles, float p_scale) = 0;
    virtual void particles_set_use_local_coordinates(RID p_particles, bool p_enable) = 0;
    virtual void particles_set_process_material(RID p_particles, RID p_material) = 0;
    virtual void particles_set_fixed_fps(RID p_particles, int p_fps) = 0;
    virtual void particles_set_fractional_delta(RID p_particles, bool p_enable) = 0;
    virtual bool particles_is_inactive(RID p_particles) = 0;
    virtual void particles_request_process(RID p_particles) = 0;
    virtual void particles_restart(RID p_particles) = 0;
    virtual void particles_set_draw_order(RID p_particles, ParticlesDrawOrder p_order) = 0;
    // Sets how many meshes are drawn per particle. Call it before particles_set_draw_pass_mesh,
    // whose pass index runs from 0 to this count less one.
    virtual void particles_set_draw_passes(RID p_particles, int p_count) = 0;
    virtual void particles_set_draw_pass_mesh(RID p_particles, int p_pass, RID p_mesh) = 0;
    virtual AABB particles_get_current_aabb(RID p_particles) = 0;
    virtual void particles_set_emission_transform(RID p_particles, const Transform &p_transform) = 0;

    // -- Cameras ------------------------------------------------------------------------------------
    virtual RID camera_create() = 0;
    // Field of view in degrees; near and far distances.
    virtual void camera_set_perspective(RID p_camera, float p_fovy_degrees, float p_z_near, float p_z_far) = 0;
    // p_size is a length in world units, where the perspective form takes an angle. An orthogonal
    // projection needs near and far to differ; a perspective one also needs near to be above 0,
    // because it divides by depth.
    virtual void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) = 0;
    // A perspective view whose centre can be moved aside by p_offset, which gives an asymmetric
    // view volume. With a zero offset the volume is symmetric about the view axis.
    virtual void camera_set_frustum(RID p_camera, float p_size, Vector2 p_offset, float p_z_near, float p_z_far) = 0;
    virtual void camera_set_transform(RID p_camera, const Transform &p_transform) = 0;
    virtual void camera_set_interpolated(RID p_camera, bool p_interpolated) = 0;
    virtual void camera_reset_physics_interpolation(RID p_camera) = 0;
    virtual void camera_set_cull_mask(RID p_camera, uint32_t p_layers) = 0;
    // Environments can also be attached to a scenario, with scenario_set_environment and
    // scenario_set_fallback_environment. The camera's one belongs to the viewpoint, so two cameras
    // may look at one scenario through different environments.
    virtual void camera_set_environment(RID p_camera, RID p_env) = 0;
    virtual void camera_set_use_vertical_aspect(RID p_camera, bool p_enable) = 0;

    // -- Viewports ----------------------------------------------------------------------------------
    virtual RID viewport_create() = 0;
    virtual void viewport_set_use_arvr(RID p_viewport, bool p_use_arvr) = 0;
    virtual void viewport_set_size(RID p_viewport, int p_width, int p_height) = 0;
    virtual void viewport_set_active(RID p_viewport, bool p_active) = 0;
    // The child comes first and the parent second. Both are RIDs, so the wrong order compiles.
    virtual void viewport_set_parent_viewport(RID p_viewport, RID p_parent_viewport) = 0;
    virtual void viewport_attach_to_screen(RID p_viewport, const Rect2 &p_rect = Rect2(), int p_screen = 0) = 0;
    virtual void viewport_set_render_direct_to_screen(RID p_viewport, bool p_enable) = 0;
    virtual void viewport_detach(RID p_viewport) = 0;
    virtual void viewport_set_update_mode(RID p_viewport, ViewportUpdateMode p_mode) = 0;
    virtual void viewport_set_vflip(RID p_viewport, bool p_enable) = 0;
    virtual void viewport_set_clear_mode(RID p_viewport, ViewportClearMode p_clear_mode) = 0;
    // Returns a texture handle, so what a viewport has drawn can be used wherever a texture is
    // taken, for example in canvas_item_add_texture_rect or material_set_param. This is how one
    // view is shown inside another.
    virtual RID viewport_get_texture(RID p_viewport) const = 0;
    virtual void viewport_set_hide_scenario(RID p_viewport, bool p_hide) = 0;
    virtual void viewport_set_hide_canvas(RID p_viewport, bool p_hide) = 0;
    virtual void viewport_set_disable_environment(RID p_viewport, bool p_disable) = 0;
    virtual void viewport_set_disable_3d(RID p_viewport, bool p_disable) = 0;
    virtual void viewport_set_keep_3d_linear(RID p_viewport, bool p_keep_3d_linear) = 0;
    // The camera says from where to look, and viewport_set_scenario says at which world. They are
    // independent links, and a 3D view needs both.
    virtual void viewport_attach_camera(RID p_viewport, RID p_camera) = 0;
    virtual void viewport_set_scenario(RID p_viewport, RID p_scenario) = 0;
    // Attaches with an identity transform, layer 0, sublayer 0.
    virtual void viewport_attach_canvas(RID p_viewport, RID p_canvas) = 0;
    virtual void viewport_remove_canvas(RID p_viewport, RID p_canvas) = 0;
    // Belongs to the pair of viewport and canvas, not to the canvas alone, so one canvas can
    // appear in two viewports at different places. Despite its name p_offset is a full transform
    // and may rotate and scale. viewport_set_global_canvas_transform names no canvas and so
    // concerns the viewport's canvases together.
    virtual void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset) = 0;
    virtual void viewport_set_transparent_background(RID p_viewport, bool p_enabled) = 0;
    virtual void viewport_set_global_canvas_transform(RID p_viewport, const Transform2D &p_transform) = 0;
    // p_sublayer: the canvas layer node passes its index among its siblings.
    virtual void viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer) = 0;
    virtual void viewport_set_shadow_atlas_size(RID p_viewport, int p_size) = 0;
    // The atlas has four quadrants, so p_quadrant counts from 0 to 3. Each can be divided
    // differently, which takes one call per quadrant.
    virtual void viewport_set_shadow_atlas_quadrant_subdivision(RID p_viewport, int p_quadrant, int p_subdiv) = 0;
    // Pass the enumerator and not a number of samples: VIEWPORT_MSAA_4X has the value 2, while a 4
    // cast to the enum would ask for 16 samples.
    virtual void viewport_set_msaa(RID p_viewport, ViewportMSAA p_msaa) = 0;
    virtual void viewport_set_use_fxaa(RID p_viewport, bool p_fxaa) = 0;
    virtual void viewport_set_use_debanding(RID p_viewport, bool p_debanding) = 0;
    virtual void viewport_set_sharpen_intensity(RID p_viewport, float p_intensity) = 0;
    virtual void viewport_set_hdr(RID p_viewport, bool p_enabled) = 0;
    virtual void viewport_set_use_32_bpc_depth(RID p_viewport, bool p_enabled) = 0;
    virtual void viewport_set_usage(RID p_viewport, ViewportUsage p_usage) = 0;
    // Not const, and returns an int where the server-wide get_render_info returns 64 bits. p_info
    // counts by ViewportRenderInfo, whose numbers differ from RenderInfo.
    virtual int viewport_get_render_info(RID p_viewport, ViewportRenderInfo p_info) = 0;
    virtual void viewport_set_debug_draw(RID p_viewport, ViewportDebugDraw p_draw) = 0;

    // -- Environments -------------------------------------------------------------------------------
    virtual RID environment_create() = 0;
    virtual void environment_set_background(RID p_env, EnvironmentBG p_bg) = 0;
    virtual void environment_set_sky(RID p_env, RID p_sky) = 0;
    virtual void environment_set_sky_custom_fov(RID p_env, float p_scale) = 0;
    virtual void environment_set_sky_orientation(RID p_env, const Basis &p_orientation) = 0;
    virtual void environment_set_bg_color(RID p_env, const Color &p_color) = 0;
    virtual void environment_set_bg_energy(RID p_env, float p_energy) = 0;
    virtual void environment_set_canvas_max_layer(RID p_env, int p_max_layer) = 0;
    // With the defaults the colour is taken at energy 1 and the sky adds nothing, so the ambient
    // light is the given colour alone.
    virtual void environment_set_ambient_light(RID p_env, const Color &p_color, float p_energy = 1.0f,
                                               float p_sky_contribution = 0.0f) = 0;
    virtual void environment_set_camera_feed_id(RID p_env, int p_camera_feed_id) = 0;
    // Like the glow, tone mapping, reflection and occlusion calls below, this one sets an effect
    // as a whole. There is no setter for a single value, so a caller that changes the distance has
    // to pass the other values again and therefore needs to remember them.
    virtual void environment_set_dof_blur_near(RID p_env, bool p_enable, float p_distance, float p_transition,
                                               float p_amount, EnvironmentDOFBlurQuality p_quality) = 0;
    virtual void environment_set_dof_blur_far(RID p_env, bool p_enable, float p_distance, float p_transition,
                                              float p_amount, EnvironmentDOFBlurQuality p_quality) = 0;
    // Several neighbouring parameters are floats, so two of them exchanged still compile. Check
    // the order against this declaration when editing a call: intensity, strength and bloom
    // threshold come before the blend mode, the three HDR values after it.
    virtual void environment_set_glow(RID p_env, bool p_enable, int p_level_flags, float p_intensity, float p_strength,
                                      float p_bloom_threshold, EnvironmentGlowBlendMode p_blend_mode,
                                      float p_hdr_bleed_threshold, float p_hdr_bleed_scale, float p_hdr_luminance_cap,
                                      bool p_bicubic_upscale, bool p_high_quality) = 0;
    virtual void environment_set_tonemap(RID p_env, EnvironmentToneMapper p_tone_mapper, float p_exposure,
                                         float p_white, bool p_auto_exposure, float p_min_luminance,
                                         float p_max_luminance, float p_auto_exp_speed, float p_auto_exp_grey) = 0;
    virtual void environment_set_adjustment(RID p_env, bool p_enable, float p_brightness, float p_contrast,
                                            float p_saturation, RID p_ramp) = 0;
    virtual void environment_set_ssr(RID p_env, bool p_enable, int p_max_steps, float p_fade_in, float p_fade_out,
                                     float p_depth_tolerance, bool p_roughness) = 0;
    // The values come in two pairs: p_radius goes with p_intensity and p_radius2 with
    // p_intensity2.
    virtual void environment_set_ssao(RID p_env, bool p_enable, float p_radius, float p_intensity, float p_radius2,
                                      float p_intensity2, float p_bias, float p_light_affect, float p_ao_channel_affect,
                                      const Color &p_color, EnvironmentSSAOQuality p_quality,
                                      EnvironmentSSAOBlur p_blur, float p_bilateral_sharpness) = 0;
    // Fog is spread over three calls, each with its own enable flag: this one for the colours,
    // environment_set_fog_depth for fade by distance and environment_set_fog_height for fade by
    // height.
    virtual void environment_set_fog(RID p_env, bool p_enable, const Color &p_color, const Color &p_sun_color,
                                     float p_sun_amount) = 0;
    virtual void environment_set_fog_depth(RID p_env, bool p_enable, float p_depth_begin, float p_depth_end,
                                           float p_depth_curve, bool p_transmit, float p_transmit_curve) = 0;
    virtual void environment_set_fog_height(RID p_env, bool p_enable, float p_min_height, float p_max_height,
                                            float p_height_curve) = 0;
    // Takes no environment handle and applies to the server as a whole. It sits among the
    // environment calls, and its place in the order of virtuals has to be kept.
    virtual void set_physics_interpolation_enabled(bool p_enabled) = 0;

    // -- Scenarios ----------------------------------------------------------------------------------
    virtual RID scenario_create() = 0;
    virtual void scenario_set_debug(RID p_scenario, ScenarioDebugMode p_debug_mode) = 0;
    virtual void scenario_set_environment(RID p_scenario, RID p_environment) = 0;
    virtual void scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) = 0;
    virtual void scenario_set_fallback_environment(RID p_scenario, RID p_environment) = 0;

    // -- Instances ----------------------------------------------------------------------------------
    // instance_create, then its base, its scenario and the global portal mode.
    virtual RID instance_create2(RID p_base, RID p_scenario);
    virtual RID instance_create() = 0;
    // The base may be a mesh, multimesh, immediate geometry, particle system, light, probe or
    // capture, as InstanceType lists. The kind is not passed, so the server has to find it from
    // the handle. A base can be shared: many instances of one mesh have their own transforms and
    // refer to a single record.
    virtual void instance_set_base(RID p_instance, RID p_base) = 0;
    virtual void instance_set_scenario(RID p_instance, RID p_scenario) = 0;
    // One bit per layer, 32 in all, to be held against the cull masks of cameras, lights and
    // reflection probes.
    virtual void instance_set_layer_mask(RID p_instance, uint32_t p_mask) = 0;
    virtual void instance_set_transform(RID p_instance, const Transform &p_transform) = 0;
    virtual void instance_set_interpolated(RID p_instance, bool p_interpolated) = 0;
    // For instances that were moved by a jump and should not be drawn sliding from the old place
    // to the new one; call it after setting the new transform, so that there is a final position
    // to start again from.
    virtual void instance_reset_physics_interpolation(RID p_instance) = 0;
    // Ties the instance to the scene object behind it. The instances_cull_ calls answer with
    // ObjectIDs and not with instance handles, so this is the id by which a hit can be traced back
    // to a node.
    virtual void instance_attach_object_instance_id(RID p_instance, ObjectID p_id) = 0;
    virtual void instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight) = 0;
    virtual void instance_set_surface_material(RID p_instance, int p_surface, RID p_material) = 0;
    virtual void instance_set_visible(RID p_instance, bool p_visible) = 0;
    // p_lightmap_slice -1: none.
    virtual void instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap,
                                           int p_lightmap_slice = -1,
                                           const Rect2 &p_lightmap_uv_rect = Rect2(0, 0, 1, 1)) = 0;
    virtual void instance_set_custom_aabb(RID p_instance, AABB p_aabb) = 0;
    virtual void instance_attach_skeleton(RID p_instance, RID p_skeleton) = 0;
    virtual void instance_set_exterior(RID p_instance, bool p_enabled) = 0;
    virtual void instance_set_extra_visibility_margin(RID p_instance, real_t p_margin) = 0;
    // 0 static, 1 dynamic, 2 roaming, 3 global, 4 ignore.
    virtual void instance_set_portal_mode(RID p_instance, int p_mode) = 0;

    // -- Rooms, portals and occluders ---------------------------------------------------------------
    virtual RID ghost_create() = 0;
    // A ghost has an object id and a box but no base to draw, so it lets the rooms system follow
    // an object that has no visible instance. When the object moves, ghost_update needs the new
    // box alone.
    virtual void ghost_set_scenario(RID p_ghost, RID p_scenario, ObjectID p_id, const AABB &p_aabb) = 0;
    virtual void ghost_update(RID p_ghost, const AABB &p_aabb) = 0;
    virtual RID portal_create() = 0;
    virtual void portal_set_scenario(RID p_portal, RID p_scenario) = 0;
    // The outline in world space and its margin.
    virtual void portal_set_geometry(RID p_portal, const Vector<Vector3> &p_points, real_t p_margin) = 0;
    // The order of the rooms matters when p_two_way is false: the link then leads from p_room_from
    // to p_room_to and not back.
    virtual void portal_link(RID p_portal, RID p_room_from, RID p_room_to, bool p_two_way) = 0;
    virtual void portal_set_active(RID p_portal, bool p_active) = 0;
    virtual RID roomgroup_create() = 0;
    virtual void roomgroup_prepare(RID p_roomgroup, ObjectID p_roomgroup_object_id) = 0;
    virtual void roomgroup_set_scenario(RID p_roomgroup, RID p_scenario) = 0;
    virtual void roomgroup_add_room(RID p_roomgroup, RID p_room) = 0;
    virtual RID occluder_instance_create() = 0;
    virtual void occluder_instance_set_scenario(RID p_occluder_instance, RID p_scenario) = 0;
    // Shape and placement are kept apart: the resource holds the spheres or polygons, while the
    // instance holds scenario, transform and active state. One resource can serve many instances,
    // and updating it concerns each of them.
    virtual void occluder_instance_link_resource(RID p_occluder_instance, RID p_occluder_resource) = 0;
    virtual void occluder_instance_set_transform(RID p_occluder_instance, const Transform &p_xform) = 0;
    virtual void occluder_instance_set_active(RID p_occluder_instance, bool p_active) = 0;
    virtual RID occluder_resource_create() = 0;
    // p_type: 1 spheres, 2 polygons.
    virtual void occluder_resource_prepare(RID p_occluder_resource, int p_type) = 0;
    // A sphere needs four numbers, a centre and a radius, and Plane carries four: the normal's x,
    // y, z and d. The resource has to be prepared as type 1 beforehand.
    virtual void occluder_resource_spheres_update(RID p_occluder_resource, const Vector<Plane> &p_spheres) = 0;
    // An occluder made of flat faces: each face an outline of vertex indices with its plane, its
    // two-way flag and its holes, all indexing one shared vertex list.
    struct OccluderMeshData {
        struct Hole {
            Vector<uint32_t> indices;
        };
        // A wall with one window uses eight vertices: the outline has the indices 0 to 3 and its
        // single hole 4 to 7. The corners of the hole belong in holes and not in the outline,
        // which describes the outer border alone.
        struct Face {
            Plane plane;
            bool two_way = false;
            Vector<uint32_t> indices;
            Vector<Hole> holes;
        };
        Vector<Face> faces;
        // Shared so that corners are stored once: a box has 8 vertices, while its 6 faces together
        // hold 24 indices. An index has to be below the size of this vector, and removing a vertex
        // would shift the meaning of the indices after it.
        Vector<Vector3> vertices;
    };
    // The polygon counterpart of occluder_resource_spheres_update, for a resource prepared as type
    // 2.
    virtual void occluder_resource_mesh_update(RID p_occluder_resource, const OccluderMeshData &p_mesh_data) = 0;
    // A server-wide switch, with no scenario in the call; single occluders are turned on and off
    // with occluder_instance_set_active.
    virtual void set_use_occlusion_culling(bool p_enable) = 0;
    virtual Geometry::MeshData occlusion_debug_polygons(RID p_scenario) const = 0;
    virtual RID room_create() = 0;
    virtual void room_set_scenario(RID p_room, RID p_scenario) = 0;
    virtual void room_add_instance(RID p_room, RID p_instance, const AABB &p_aabb,
                                   const Vector<Vector3> &p_object_pts) = 0;
    virtual void room_add_ghost(RID p_room, ObjectID p_object_id, const AABB &p_aabb) = 0;
    // The same bound in three forms: planes for testing whether a point is inside, a box for quick
    // rejection, and corner points. They have to describe one shape; a box-shaped room has 6
    // planes and 8 points. The object id names the room's node as the receiver of messages.
    virtual void room_set_bound(RID p_room, ObjectID p_room_object_id, const Vector<Plane> &p_convex,
                                const AABB &p_aabb, const Vector<Vector3> &p_verts) = 0;
    virtual void room_prepare(RID p_room, int32_t p_priority) = 0;
    virtual void rooms_and_portals_clear(RID p_scenario) = 0;
    virtual void rooms_unload(RID p_scenario, String p_reason) = 0;
    // Comes last in building a rooms system, once rooms, portals and their links are in place,
    // because the visibility data is worked out from them. Several flags concern that data: one
    // asks for it to be generated, others for how it is used in culling. With neighbouring bools
    // the compiler cannot catch a wrong order.
    virtual void rooms_finalize(RID p_scenario, bool p_generate_pvs, bool p_cull_using_pvs, bool p_use_secondary_pvs,
                                bool p_use_signals, String p_pvs_filename, bool p_use_simple_pvs,
                                bool p_log_pvs_generation) = 0;
    virtual void rooms_override_camera(RID p_scenario, bool p_override, const Vector3 &p_point,
                                       const Vector<Plane> *p_convex) = 0;
    virtual void rooms_set_active(RID p_scenario, bool p_active) = 0;
    virtual void rooms_set_params(RID p_scenario, int p_portal_depth_limit, real_t p_roaming_expansion_margin) = 0;
    virtual void rooms_set_debug_feature(RID p_scenario, int p_feature, bool p_active) = 0;
    // Takes a list because there may be more than one viewpoint, such as several players. Objects
    // that enter or leave the watched area are told through the messages of type 0 to 3 in
    // VisualServerCallbacks.
    virtual void rooms_update_gameplay_monitor(RID p_scenario, const Vector<Vector3> &p_camera_positions) = 0;
    // False, reported, when no scenario has that handle.
    virtual bool rooms_is_loaded(RID p_scenario) const = 0;
    // The queue whose notifications the main loop delivers; not owned, may be null.
    virtual void callback_queue_attach(VisualServerCallbacks *p_callbacks) = 0;
    virtual Vector<ObjectID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario = RID()) const = 0;
    // p_to is the end point and not a direction, so the length of the search is part of the call:
    // from (0, 0, 0) to (0, 0, -10) reaches 10 units. For a ray given as origin and direction,
    // pass origin + direction * length.
    virtual Vector<ObjectID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to,
                                                RID p_scenario = RID()) const = 0;
    // The region is given by its bounding planes, six for a box or for a camera's view volume. The
    // answer holds the ids given through instance_attach_object_instance_id.
    virtual Vector<ObjectID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario = RID()) const = 0;

    // -- Instance geometry settings -----------------------------------------------------------------
    virtual void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flags, bool p_enabled) = 0;
    virtual void instance_geometry_set_cast_shadows_setting(RID p_instance, ShadowCastingSetting p_shadow_setting) = 0;
    // Applies to the instance as a whole, where instance_set_surface_material names a single
    // surface. The overlay set by the next call is a separate handle, so both can be present
    // together.
    virtual void instance_geometry_set_material_override(RID p_instance, RID p_material) = 0;
    virtual void instance_geometry_set_material_overlay(RID p_instance, RID p_material) = 0;
    // The order is the two distances first and then their margins, so a limit does not stand next
    // to its own margin.
    virtual void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin,
                                                  float p_max_margin) = 0;
    // Both arguments are instances: the first is the one being set up, the second the one it is a
    // level of detail for.
    virtual void instance_geometry_set_as_instance_lod(RID p_instance, RID p_as_lod_of_instance) = 0;

    // -- Canvases -----------------------------------------------------------------------------------
    // A canvas: modulate white, no parent, parent scale 1.
    virtual RID canvas_create() = 0;
    virtual void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) = 0;
    // Modulation multiplies, so white leaves the colours alone and 0.5 in a channel halves it.
    virtual void canvas_set_modulate(RID p_canvas, const Color &p_color) = 0;
    virtual void canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) = 0;
    // Stores its value in the canvas component; nothing reads it.
    // A canvas's parent scale is ignored while set.
    virtual void canvas_set_scale_disabled(bool p_disabled) = 0;

    // -- Canvas items -------------------------------------------------------------------------------
    virtual RID canvas_item_create() = 0;
    // p_parent: a canvas, a canvas item, or the empty RID.
    virtual void canvas_item_set_parent(RID p_item, RID p_parent) = 0;
    // A visibility switch on the record; the drawing commands stay, so showing the item again
    // needs no redraw from the caller.
    virtual void canvas_item_set_visible(RID p_item, bool p_visible) = 0;
    virtual void canvas_item_set_light_mask(RID p_item, int p_mask) = 0;
    virtual void canvas_item_set_update_when_visible(RID p_item, bool p_update) = 0;
    virtual void canvas_item_set_transform(RID p_item, const Transform2D &p_transform) = 0;
    virtual void canvas_item_set_clip(RID p_item, bool p_clip) = 0;
    virtual void canvas_item_set_distance_field_mode(RID p_item, bool p_enable) = 0;
    // The flag switches the custom rectangle on or off, and p_rect matters in the first case,
    // which is why it can be left out when turning it off.
    virtual void canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect = Rect2()) = 0;
    virtual void canvas_item_set_modulate(RID p_item, const Color &p_color) = 0;
    // Kept apart from canvas_item_set_modulate as a colour of the item itself, so either one can
    // be changed without the other.
    virtual void canvas_item_set_self_modulate(RID p_item, const Color &p_color) = 0;
    virtual void canvas_item_set_draw_behind_parent(RID p_item, bool p_enable) = 0;
    // The canvas_item_add_ calls append drawing commands to the item, and the commands stay there
    // for later frames. To draw something new, call canvas_item_clear first; without it the old
    // commands remain and the list grows with each redraw.
    virtual void canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color,
                                      float p_width = 1.0f, bool p_antialiased = false) = 0;
    virtual void canvas_item_add_polyline(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                          float p_width = 1.0f, bool p_antialiased = false) = 0;
    // Points are taken in pairs, one separate segment per pair, while canvas_item_add_polyline
    // joins each point to the next. Four points give two segments here and three there.
    virtual void canvas_item_add_multiline(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                           float p_width = 1.0f, bool p_antialiased = false) = 0;
    virtual void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) = 0;
    virtual void canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) = 0;
    virtual void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile = false,
                                              const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
                                              RID p_normal_map = RID()) = 0;
    virtual void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture,
                                                     const Rect2 &p_src_rect, const Color &p_modulate = Color(1, 1, 1),
                                                     bool p_transpose = false, RID p_normal_map = RID(),
                                                     bool p_clip_uv = true) = 0;
    // p_topleft and p_bottomright are the widths of the borders that keep their size, while the
    // middle takes up the rest. A 90x90 rectangle with borders of 10 on each side leaves a 70x70
    // centre, which p_draw_center can leave out. The axis modes say how the parts between the
    // corners are filled, stretched by default.
    virtual void canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture,
                                            const Vector2 &p_topleft, const Vector2 &p_bottomright,
                                            NinePatchAxisMode p_x_axis_mode = NINE_PATCH_STRETCH,
                                            NinePatchAxisMode p_y_axis_mode = NINE_PATCH_STRETCH,
                                            bool p_draw_center = true, const Color &p_modulate = Color(1, 1, 1),
                                            RID p_normal_map = RID()) = 0;
    virtual void canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                           const Vector<Point2> &p_uvs, RID p_texture, float p_width = 1.0f,
                                           RID p_normal_map = RID()) = 0;
    // Colours and texture coordinates go with the points by position, so entry i of one belongs to
    // entry i of the other. The coordinates may be left out for a polygon without a texture.
    virtual void canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                         const Vector<Point2> &p_uvs = Vector<Point2>(), RID p_texture = RID(),
                                         RID p_normal_map = RID(), bool p_antialiased = false) = 0;
    // p_count -1: every index.
    virtual void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices,
                                                const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                                const Vector<Point2> &p_uvs = Vector<Point2>(),
                                                const Vector<int> &p_bones = Vector<int>(),
                                                const Vector<float> &p_weights = Vector<float>(), RID p_texture = RID(),
                                                int p_count = -1, RID p_normal_map = RID(), bool p_antialiased = false,
                                                bool p_antialiasing_use_indices = false) = 0;
    virtual void canvas_item_add_mesh(RID p_item, const RID &p_mesh, const Transform2D &p_transform = Transform2D(),
                                      const Color &p_modulate = Color(1, 1, 1), RID p_texture = RID(),
                                      RID p_normal_map = RID()) = 0;
    // The handle is that of a multimesh, although the parameter is called p_mesh.
    virtual void canvas_item_add_multimesh(RID p_item, RID p_mesh, RID p_texture = RID(), RID p_normal_map = RID()) = 0;
    virtual void canvas_item_add_particles(RID p_item, RID p_particles, RID p_texture, RID p_normal_map) = 0;
    // A command in the item's list and not a property: it affects the commands added after it and
    // goes when the list is cleared. canvas_item_set_transform, in contrast, places the item as a
    // whole.
    virtual void canvas_item_add_set_transform(RID p_item, const Transform2D &p_transform) = 0;
    virtual void canvas_item_add_clip_ignore(RID p_item, bool p_ignore) = 0;
    virtual void canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) = 0;
    // The valid range is CANVAS_ITEM_Z_MIN to CANVAS_ITEM_Z_MAX, -4096 to 4096.
    virtual void canvas_item_set_z_index(RID p_item, int p_z) = 0;
    // Decides how z is read: with a parent at 5 and a child at 2, the child counts as 7 when
    // relative and as 2 when not.
    virtual void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) = 0;
    virtual void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) = 0;
    virtual void canvas_item_attach_skeleton(RID p_item, RID p_skeleton) = 0;
    virtual void canvas_item_clear(RID p_item) = 0;
    virtual void canvas_item_set_draw_index(RID p_item, int p_index) = 0;
    virtual void canvas_item_set_material(RID p_item, RID p_material) = 0;
    virtual void canvas_item_set_use_parent_material(RID p_item, bool p_enable) = 0;

    // -- Canvas lights and light occluders ----------------------------------------------------------
    virtual RID canvas_light_create() = 0;
    virtual void canvas_light_attach_to_canvas(RID p_light, RID p_canvas) = 0;
    virtual void canvas_light_set_enabled(RID p_light, bool p_enabled) = 0;
    virtual void canvas_light_set_scale(RID p_light, float p_scale) = 0;
    virtual void canvas_light_set_transform(RID p_light, const Transform2D &p_transform) = 0;
    virtual void canvas_light_set_texture(RID p_light, RID p_texture) = 0;
    virtual void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) = 0;
    virtual void canvas_light_set_color(RID p_light, const Color &p_color) = 0;
    virtual void canvas_light_set_height(RID p_light, float p_height) = 0;
    virtual void canvas_light_set_energy(RID p_light, float p_energy) = 0;
    // The lower bound comes first. To cover the whole range of items pass CANVAS_ITEM_Z_MIN and
    // CANVAS_ITEM_Z_MAX; z here is that of canvas_item_set_z_index.
    virtual void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) = 0;
    // Layers are those given to viewport_set_canvas_stacking, a different scale from z: z orders
    // items within a canvas, the layer orders the canvases.
    virtual void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) = 0;
    // Chooses the items to be lit, against the mask from canvas_item_set_light_mask. The next call
    // has a mask of its own for shadows, so an object can receive light without casting a shadow.
    virtual void canvas_light_set_item_cull_mask(RID p_light, int p_mask) = 0;
    virtual void canvas_light_set_item_shadow_cull_mask(RID p_light, int p_mask) = 0;
    virtual void canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) = 0;
    virtual void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) = 0;
    virtual void canvas_light_set_shadow_buffer_size(RID p_light, int p_size) = 0;
    virtual void canvas_light_set_shadow_gradient_length(RID p_light, float p_length) = 0;
    virtual void canvas_light_set_shadow_filter(RID p_light, CanvasLightShadowFilter p_filter) = 0;
    virtual void canvas_light_set_shadow_color(RID p_light, const Color &p_color) = 0;
    virtual void canvas_light_set_shadow_smooth(RID p_light, float p_smooth) = 0;
    virtual RID canvas_light_occluder_create() = 0;
    virtual void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) = 0;
    virtual void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) = 0;
    // The outline is a separate record, so several occluders can share one polygon and differ in
    // transform, light mask and canvas.
    virtual void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) = 0;
    virtual void canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_xform) = 0;
    virtual void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) = 0;

    // -- Canvas occluder polygons -------------------------------------------------------------------
    virtual RID canvas_occluder_polygon_create() = 0;
    // p_closed adds the edge from the last point back to the first: four points make four edges
    // when closed and three when open.
    virtual void canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const PoolVector<Vector2> &p_shape,
                                                   bool p_closed) = 0;
    // Takes the points in pairs, one edge per pair, so four points make two unconnected edges. The
    // number of points should be even.
    virtual void canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon,
                                                            const PoolVector<Vector2> &p_shape) = 0;
    virtual void canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon,
                                                       CanvasOccluderPolygonCullMode p_mode) = 0;

    // -- Global operations --------------------------------------------------------------------------
    virtual void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) = 0;
    // One image per margin, in the same order as black_bars_set_margins: left, top, right, bottom.
    virtual void black_bars_set_images(RID p_left, RID p_top, RID p_right, RID p_bottom) = 0;
    // Frees whatever record p_rid names, asking each owner in turn; bound as "free_rid".
    virtual void free(RID p_rid) = 0;
    // Calls p_where's p_method with p_userdata once, after the next frame is drawn.
    virtual void request_frame_drawn_callback(Object *p_where, const StringName &p_method,
                                              const Variant &p_userdata) = 0;
    // One frame; bound as "draw" and "force_draw". p_frame_step: seconds since the previous frame.
    virtual void draw(bool p_swap_buffers = true, double p_frame_step = 0.0) = 0;
    // Bound as "sync" and "force_sync".
    virtual void sync() = 0;
    // Whether anything changed at p_priority or above since the last draw.
    virtual bool has_changed(ChangedPriority p_priority = CHANGED_PRIORITY_ANY) const = 0;
    // Start-up is split in two: the constructor sets up the singleton and the project settings,
    // and init prepares the server for work. It comes before the first draw, and finish is its
    // counterpart before the server is destroyed.
    virtual void init() = 0;
    virtual void finish() = 0;
    // Called on every physics step and on every idle frame while physics interpolation is on.
    virtual void interpolation_tick() = 0;
    // Unlike the tick this belongs to the idle frame, and the flag tells whether a draw follows,
    // so an implementation can save the work of interpolating for a frame that nobody sees.
    virtual void interpolation_frame(bool p_will_draw) = 0;
    // 64 bits wide because the memory entries can pass the 32-bit limit: 4 GiB is 4294967296
    // bytes, one more than a uint32_t holds.
    virtual uint64_t get_render_info(RenderInfo p_info) = 0;
    virtual String get_video_adapter_name() const = 0;
    virtual String get_video_adapter_vendor() const = 0;
    virtual RID get_test_cube() = 0;
    // A 256x256 test pattern and a 4x4 white texture, made on first request and kept.
    virtual RID get_test_texture();
    virtual RID get_white_texture();
    // A sphere of p_lats latitude bands and p_lons longitude segments.
    virtual RID make_sphere_mesh(int p_lats, int p_lons, float p_radius);
    virtual void mesh_add_convex_surface(RID p_mesh, const Geometry::MeshData &p_mesh_data);
    // Starts from planes alone, so the corners have to be worked out from their intersections
    // before there is a surface to store. Six planes of a box lead to eight corners. The planes
    // have to close off a finite volume.
    virtual void mesh_add_convex_surface_from_planes(RID p_mesh, const Vector<Plane> &p_planes);
    virtual void set_boot_image(const Ref<Image> &p_image, const Color &p_color, bool p_scale,
                                bool p_use_filter = true) = 0;
    virtual void set_default_clear_color(const Color &p_color) = 0;
    virtual void set_shader_time_scale(float p_scale) = 0;
    virtual bool has_feature(Features p_feature) const = 0;
    // Asks by name about the platform, where has_feature takes an enumerator and asks about the
    // renderer.
    virtual bool has_os_feature(const String &p_feature) const = 0;
    virtual void set_debug_generate_wireframes(bool p_generate) = 0;
    // Hands the vsync switch to the OS layer.
    virtual void forward_use_vsync(bool p_enable) = 0;
    virtual bool is_low_end() const = 0;

    // -- Not virtual --------------------------------------------------------------------------------
    // A texture sized for p_image with the image uploaded. An empty handle for a null image; a
    // texture the server could not make is returned unfilled.
    RID texture_create_from_image(const Ref<Image> &p_image, uint32_t p_flags = TEXTURE_FLAGS_DEFAULT);
    // Appends one row per texture the server reports, in its order.
    void fill_texture_usage(List<ResourceUsageEntry> *r_usage);
    // The remote debugger's resource-usage hook: the singleton's rows, none without a server.
    static void _debugger_get_resource_usage(List<ResourceUsageEntry> *r_usage);
    // Octahedral encoding of a unit direction into [-1, 1]^2.
    static Vector2 norm_to_oct(const Vector3 &p_vector);

    // Script forms of the list operations: the same queries, answered as Arrays.
    Array _texture_debug_usage_bind();
    // Exists because scripts cannot supply a List pointer to be filled; the entries come back as
    // an Array.
    Array _shader_get_param_list_bind(RID p_shader) const;
    Array _mesh_surface_get_skeleton_aabb_bind(RID p_mesh, int p_surface) const;
    Array _instances_cull_aabb_bind(const AABB &p_aabb, RID p_scenario) const;
    Array _instances_cull_ray_bind(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const;
    // Takes the planes as an Array too, since a script has no Vector<Plane> to pass. The elements
    // have to be Plane values.
    Array _instances_cull_convex_bind(const Array &p_convex, RID p_scenario) const;

    // Tells the main loop whether to draw by itself. The flag has no effect on draw, which can
    // still be called directly while the loop's drawing is off.
    bool is_render_loop_enabled() const { return render_loop_enabled; }
    void set_render_loop_enabled(bool p_enabled) { render_loop_enabled = p_enabled; }

    // Becomes the singleton and defines the rendering project settings.
    VisualServer();
    // Virtual through Object, so deleting the server by a base pointer runs the subclass's cleanup
    // as well. Afterwards get_singleton gives null, and whoever still holds RIDs has no server
    // left to free them with.
    ~VisualServer() override;
};

// Enumerations scripts pass as integers.
VARIANT_ENUM_CAST(VisualServer::CubeMapFace)
VARIANT_ENUM_CAST(VisualServer::TextureType)
VARIANT_ENUM_CAST(VisualServer::TextureFlags)
VARIANT_ENUM_CAST(VisualServer::ShaderMode)
VARIANT_ENUM_CAST(VisualServer::ArrayType)
VARIANT_ENUM_CAST(VisualServer::ArrayFormat)
VARIANT_ENUM_CAST(VisualServer::PrimitiveType)
VARIANT_ENUM_CAST(VisualServer::BlendShapeMode)
VARIANT_ENUM_CAST(VisualServer::MultimeshTransformFormat)
VARIANT_ENUM_CAST(VisualServer::MultimeshColorFormat)
VARIANT_ENUM_CAST(VisualServer::MultimeshCustomDataFormat)
VARIANT_ENUM_CAST(VisualServer::LightType)
VARIANT_ENUM_CAST(VisualServer::LightParam)
VARIANT_ENUM_CAST(VisualServer::LightBakeMode)
VARIANT_ENUM_CAST(VisualServer::LightOmniShadowMode)
VARIANT_ENUM_CAST(VisualServer::LightOmniShadowDetail)
VARIANT_ENUM_CAST(VisualServer::LightDirectionalShadowMode)
VARIANT_ENUM_CAST(VisualServer::LightDirectionalShadowDepthRangeMode)
VARIANT_ENUM_CAST(VisualServer::ReflectionProbeUpdateMode)
VARIANT_ENUM_CAST(VisualServer::ParticlesDrawOrder)
VARIANT_ENUM_CAST(VisualServer::ViewportUpdateMode)
VARIANT_ENUM_CAST(VisualServer::ViewportClearMode)
VARIANT_ENUM_CAST(VisualServer::ViewportMSAA)
VARIANT_ENUM_CAST(VisualServer::ViewportUsage)
VARIANT_ENUM_CAST(VisualServer::ViewportRenderInfo)
VARIANT_ENUM_CAST(VisualServer::ViewportDebugDraw)
VARIANT_ENUM_CAST(VisualServer::EnvironmentBG)
VARIANT_ENUM_CAST(VisualServer::EnvironmentDOFBlurQuality)
VARIANT_ENUM_CAST(VisualServer::EnvironmentGlowBlendMode)
VARIANT_ENUM_CAST(VisualServer::EnvironmentToneMapper)
VARIANT_ENUM_CAST(VisualServer::EnvironmentSSAOQuality)
VARIANT_ENUM_CAST(VisualServer::EnvironmentSSAOBlur)
VARIANT_ENUM_CAST(VisualServer::ScenarioDebugMode)
VARIANT_ENUM_CAST(VisualServer::InstanceType)
VARIANT_ENUM_CAST(VisualServer::InstanceFlags)
VARIANT_ENUM_CAST(VisualServer::ShadowCastingSetting)
VARIANT_ENUM_CAST(VisualServer::NinePatchAxisMode)
VARIANT_ENUM_CAST(VisualServer::CanvasLightMode)
VARIANT_ENUM_CAST(VisualServer::CanvasLightShadowFilter)
VARIANT_ENUM_CAST(VisualServer::CanvasOccluderPolygonCullMode)
VARIANT_ENUM_CAST(VisualServer::RenderInfo)
VARIANT_ENUM_CAST(VisualServer::Features)
VARIANT_ENUM_CAST(VisualServer::ChangedPriority)

#endif // VEXEL_VISUAL_SERVER_H
