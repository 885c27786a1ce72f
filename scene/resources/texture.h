#ifndef VEXEL_TEXTURE_H
#define VEXEL_TEXTURE_H

// Texture: the abstract two-dimensional image that nodes, controls, styles, fonts and materials
// draw with: a visual-server texture named by an RID, a width, a height and a word of sampling
// flags that is handed to the server unchanged. Every texture is stored under the class name
// "Texture" when another file refers to it.
//
// ImageTexture: filled at run time from an Image, also stored inside resource files (its "image"
// property carries the pixels). StreamTexture: an imported ".stex" file, read once and then kept
// only on the server; ResourceFormatLoaderStreamTexture loads such files by path.
//
// Both concrete textures own their server texture from construction to destruction and answer
// opaque-pixel tests from a BitMap built lazily from the server's copy of the image.
//
// Textures that own no pixels forward to what they refer to: AtlasTexture (a region of another
// texture), MeshTexture (a 2D mesh drawn as an image), LargeTexture (pieces at offsets),
// ProxyTexture (a server proxy pointed at a base), ExternalTexture (filled from outside),
// CameraTexture (a camera feed's plane) and AnimatedTexture (frames switched by time). Since their
// queries follow those references, a reference that would lead back to the texture itself is
// refused wherever one is set.
//
// Contents: Texture; ImageTexture; StreamTexture and its file reader; the stream-texture loader;
// the forwarding textures.

#include "core/image.h"
#include "core/io/resource.h"
#include "core/io/resource_loader.h"
#include "core/math/color.h"
#include "core/math/rect2.h"
#include "core/os/rw_lock.h"
#include "scene/resources/bit_map.h"
#include "servers/camera_server.h"

class Mesh;

class Texture : public Resource {
    VXCLASS(Texture, Resource);

protected:
    static void _bind_methods();

public:
    enum Flags : uint32_t {
        FLAG_MIPMAPS = 1,
        FLAG_REPEAT = 2,
        FLAG_FILTER = 4,
        FLAG_ANISOTROPIC_FILTER = 8,
        FLAG_CONVERT_TO_LINEAR = 16,
        FLAG_MIRRORED_REPEAT = 32,
        FLAG_VIDEO_SURFACE = 2048, // bit 11: the bits between are not texture flags
        FLAGS_DEFAULT = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER,
    };

    virtual int get_width() const = 0;
    virtual int get_height() const = 0;
    virtual Vector2 get_size() const;
    // Pixel coordinates in the texture's size; true unless a texture knows better.
    virtual bool is_pixel_opaque(int p_x, int p_y) const;
    virtual bool has_alpha() const = 0;
    virtual void set_flags(uint32_t p_flags) = 0;
    virtual uint32_t get_flags() const = 0;

    // Each appends one command to the canvas item and keeps nothing; a null normal map sends the
    // empty RID.
    virtual void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1),
                      bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const;
    virtual void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1),
                           bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const;
    virtual void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                                  const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
                                  const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const;
    // Turns a draw request into one on the texture that really holds the pixels; false: draw
    // nothing. The base hands both rectangles back unchanged.
    virtual bool get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const;
    // Null for a texture that keeps no image.
    virtual Ref<Image> get_data() const { return Ref<Image>(); }

    String get_save_class() const override { return "Texture"; }

    // True when p_texture is p_target or one of the textures it refers to, followed to any depth,
    // is. Walked with an explicit stack: the chain comes from files and scripts.
    static bool reaches(const Texture *p_texture, const Texture *p_target);

protected:
    // The textures this one forwards its queries or draws to.
    virtual void _get_referenced_textures(Vector<const Texture *> *r_textures) const { (void)r_textures; }
};

class ImageTexture : public Texture {
    VXCLASS(ImageTexture, Texture);

public:
    enum Storage : int {
        STORAGE_RAW,
        STORAGE_COMPRESS_LOSSY,
        STORAGE_COMPRESS_LOSSLESS,
    };

private:
    RID texture;                              // owned: created with the object, freed with it; none without a server
    Image::Format format = Image::FORMAT_L8;  // of the last allocation
    uint32_t flags = FLAGS_DEFAULT;
    int width = 0;                            // 0 until allocated
    int height = 0;
    Storage storage = STORAGE_RAW;            // stored and reported only: nothing compresses by it
    float lossy_storage_quality = 0.7f;       // 0 to 1
    mutable Ref<BitMap> alpha_cache;          // built by the first is_pixel_opaque; dropped on new data
    bool image_stored = false;                // the server holds pixels for this texture
    // Sub-resource id of the image last given (0: none). The server keeps a copy, and the copy is
    // what the saver sees, so it takes this id for the saved file to stay the same.
    int image_subindex = 0;

protected:
    static void _bind_methods();
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    // The dictionary form of older files.
    void _set_data(const Dictionary &p_data);

public:
    // Allocates the server texture without pixels.
    void create(int p_width, int p_height, Image::Format p_format, uint32_t p_flags = FLAGS_DEFAULT);
    void create_from_image(const Ref<Image> &p_image, uint32_t p_flags = FLAGS_DEFAULT);
    Image::Format get_format() const { return format; }
    // Replaces the pixels; the image is expected to match the last allocation.
    void set_data(const Ref<Image> &p_image);

    void set_storage(Storage p_storage) { storage = p_storage; }
    Storage get_storage() const { return storage; }
    void set_lossy_storage_quality(float p_quality) { lossy_storage_quality = p_quality; }
    float get_lossy_storage_quality() const { return lossy_storage_quality; }
    // A 0 component keeps the current width or height. Emits nothing.
    void set_size_override(const Size2 &p_size);

    int get_width() const override { return width; }
    int get_height() const override { return height; }
    bool is_pixel_opaque(int p_x, int p_y) const override;
    bool has_alpha() const override;
    void set_flags(uint32_t p_flags) override;
    uint32_t get_flags() const override { return flags; }
    void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
              const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
    void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1),
                   bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
    void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                          const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
                          const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const override;
    Ref<Image> get_data() const override;

    // Fills the texture from an image file through the image loaders, with the default flags;
    // on failure the loader's error, the texture unchanged. Kept for old scripts: warns once.
    Error load(const String &p_path);
    // Reads the resource's own file again into the server texture; size, format, flags unchanged.
    void _reload_hook(const RID &p_hook);
    // Reads the (remapped) resource file again as an image, keeping the flags; a file that does
    // not decode falls back to the resource's own reload.
    void reload_from_path() override;

    RID get_rid() const override { return texture; }
    void set_path(const String &p_path, bool p_take_over = false) override;
    String get_base_extension() const override { return "tex"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("tex", "ImageTexture"); }

    ImageTexture();
    ~ImageTexture() override;
};

class StreamTexture : public Texture {
    VXCLASS(StreamTexture, Texture);

public:
    // The data format word of a ".stex" file.
    enum DataFormat : uint32_t {
        FORMAT_MASK_IMAGE_FORMAT = 0xFFFFF,   // the Image::Format of raw data
        FORMAT_BIT_LOSSLESS = 1 << 20,        // a list of PNG records
        FORMAT_BIT_LOSSY = 1 << 21,           // a list of WebP records (when not lossless)
        FORMAT_BIT_HAS_MIPMAPS = 1 << 23,     // raw data holds the whole chain
    };

private:
    String path_to_file;                      // of the last successful load
    RID texture;                              // owned
    Image::Format format = Image::FORMAT_MAX; // FORMAT_MAX: nothing loaded yet
    uint32_t flags = 0;
    int width = 0;                            // the file's custom size where it gives one
    int height = 0;
    mutable Ref<BitMap> alpha_cache;

    // Reads the file into r_image; nothing of the texture changes.
    Error _load_data(const String &p_path, int &r_width, int &r_height, int &r_custom_width, int &r_custom_height,
                     uint32_t &r_flags, Ref<Image> &r_image) const;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    // Reads a ".stex" file and hands its image to the server; on failure only the alpha cache
    // changes.
    Error load(const String &p_path);
    String get_load_path() const { return path_to_file; }

    int get_width() const override { return width; }
    int get_height() const override { return height; }
    bool is_pixel_opaque(int p_x, int p_y) const override;
    bool has_alpha() const override { return false; }
    void set_flags(uint32_t p_flags) override;
    uint32_t get_flags() const override { return flags; }
    void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
              const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
    void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1),
                   bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
    void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                          const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
                          const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const override;
    Ref<Image> get_data() const override;

    RID get_rid() const override { return texture; }
    void set_path(const String &p_path, bool p_take_over = false) override;
    void reload_from_path() override;

    StreamTexture();
    ~StreamTexture() override;
};

class ResourceFormatLoaderStreamTexture : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderStreamTexture, ResourceFormatLoader);

public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

// -- Forwarding textures --------------------------------------------------------------------------

// Shows one region of the atlas, placed at the margin's offset inside a size grown by the margin's
// size. A region width or height of 0 stands for the atlas's.
class AtlasTexture : public Texture {
    VXCLASS(AtlasTexture, Texture);

    Ref<Texture> atlas;
    Rect2 region;
    Rect2 margin;
    bool filter_clip = false; // stored only

protected:
    static void _bind_methods();
    void _get_referenced_textures(Vector<const Texture *> *r_textures) const override;

public:
    void set_atlas(const Ref<Texture> &p_atlas);
    Ref<Texture> get_atlas() const { return atlas; }
    void set_region(const Rect2 &p_region);
    Rect2 get_region() const { return region; }
    void set_margin(const Rect2 &p_margin);
    Rect2 get_margin() const { return margin; }
    void set_filter_clip(bool p_enable);
    bool has_filter_clip() const { return filter_clip; }

    int get_width() const override;
    int get_height() const override;
    RID get_rid() const override;
    bool has_alpha() const override;
    void set_flags(uint32_t p_flags) override;
    uint32_t get_flags() const override;
    bool is_pixel_opaque(int p_x, int p_y) const override;
    void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
              const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
    void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1),
                   bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
    void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                          const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
                          const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const override;
    bool get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const override;
    Ref<Image> get_data() const override;

    String get_base_extension() const override { return "atlastex"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("atlastex", "AtlasTexture"); }
};

// Draws a 2D mesh with the base texture as if it were an image of image_size.
class MeshTexture : public Texture {
    VXCLASS(MeshTexture, Texture);

    Ref<Texture> base_texture;
    Ref<Mesh> mesh;
    int width = 0;
    int height = 0;

    void _draw_scaled(RID p_canvas_item, const Rect2 &p_rect, const Color &p_modulate, bool p_transpose,
                      const Ref<Texture> &p_normal_map) const;

protected:
    static void _bind_methods();
    void _get_referenced_textures(Vector<const Texture *> *r_textures) const override;

public:
    void set_mesh(const Ref<Mesh> &p_mesh);
    Ref<Mesh> get_mesh() const;
    void set_image_size(const Size2 &p_size);
    Size2 get_image_size() const { return Size2(width, height); }
    void set_base_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_base_texture() const { return base_texture; }

    int get_width() const override { return width; }
    int get_height() const override { return height; }
    RID get_rid() const override { return RID(); }
    bool has_alpha() const override { return false; }
    void set_flags(uint32_t p_flags) override { (void)p_flags; }
    uint32_t get_flags() const override { return 0; }
    void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
              const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
    void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1),
                   bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
    void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                          const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
                          const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const override;

    String get_base_extension() const override { return "meshtex"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("meshtex", "MeshTexture"); }

    MeshTexture();
    ~MeshTexture() override;
};

// One big texture made of pieces at offsets; its size is its own, independent of the pieces.
class LargeTexture : public Texture {
    VXCLASS(LargeTexture, Texture);

    struct Piece {
        Point2 offset;
        Ref<Texture> texture;
    };
    Vector<Piece> pieces;
    int width = 0;
    int height = 0;

protected:
    static void _bind_methods();
    void _get_referenced_textures(Vector<const Texture *> *r_textures) const override;

public:
    int add_piece(const Point2 &p_offset, const Ref<Texture> &p_texture);
    void set_piece_offset(int p_idx, const Point2 &p_offset);
    void set_piece_texture(int p_idx, const Ref<Texture> &p_texture);
    void set_size(const Size2 &p_size);
    void clear();
    int get_piece_count() const { return pieces.size(); }
    Point2 get_piece_offset(int p_idx) const;
    Ref<Texture> get_piece_texture(int p_idx) const;
    // The stored form: offset, texture for each piece, then the size.
    void _set_data(const Array &p_array);
    Array _get_data() const;

    int get_width() const override { return width; }
    int get_height() const override { return height; }
    RID get_rid() const override { return RID(); }
    bool has_alpha() const override;
    void set_flags(uint32_t p_flags) override;
    uint32_t get_flags() const override;
    bool is_pixel_opaque(int p_x, int p_y) const override;
    void draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
              const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
    void draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate = Color(1, 1, 1),
                   bool p_transpose = false, const Ref<Texture> &p_normal_map = Ref<Texture>()) const override;
    void draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                          const Color &p_modulate = Color(1, 1, 1), bool p_transpose = false,
                          const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true) const override;

    String get_base_extension() const override { return "largetex"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("largetex", "LargeTexture"); }
};

// Owns a server texture that proxies the base; users keep the proxy while the base is swapped.
class ProxyTexture : public Texture {
    VXCLASS(ProxyTexture, Texture);

    RID proxy;
    Ref<Texture> base;

protected:
    static void _bind_methods();
    void _get_referenced_textures(Vector<const Texture *> *r_textures) const override;

public:
    void set_base(const Ref<Texture> &p_texture);
    Ref<Texture> get_base() const { return base; }

    int get_width() const override;
    int get_height() const override;
    RID get_rid() const override { return proxy; }
    bool has_alpha() const override;
    void set_flags(uint32_t p_flags) override { (void)p_flags; }
    uint32_t get_flags() const override;

    ProxyTexture();
    ~ProxyTexture() override;
};

// A server texture of the external kind, filled by an outside producer; only its size is kept.
class ExternalTexture : public Texture {
    VXCLASS(ExternalTexture, Texture);

    RID texture;
    Size2 size = Size2(1, 1);

protected:
    static void _bind_methods();

public:
    void set_size(const Size2 &p_size);
    uint32_t get_external_texture_id();

    int get_width() const override { return int(size.width); }
    int get_height() const override { return int(size.height); }
    Vector2 get_size() const override { return size; }
    RID get_rid() const override { return texture; }
    bool has_alpha() const override { return true; }
    void set_flags(uint32_t p_flags) override { (void)p_flags; }
    uint32_t get_flags() const override { return FLAG_VIDEO_SURFACE; }

    ExternalTexture();
    ~ExternalTexture() override;
};

// One image plane of a camera feed, looked up by the feed's id on every query.
class CameraTexture : public Texture {
    VXCLASS(CameraTexture, Texture);

    int camera_feed_id = 0;
    CameraServer::FeedImage which_feed = CameraServer::FEED_RGBA_IMAGE;

protected:
    static void _bind_methods();

public:
    void set_camera_feed_id(int p_id) { camera_feed_id = p_id; }
    int get_camera_feed_id() const { return camera_feed_id; }
    void set_which_feed(CameraServer::FeedImage p_which) { which_feed = p_which; }
    CameraServer::FeedImage get_which_feed() const { return which_feed; }
    void set_camera_active(bool p_active);
    bool get_camera_active() const;

    int get_width() const override;
    int get_height() const override;
    RID get_rid() const override;
    bool has_alpha() const override { return false; }
    void set_flags(uint32_t p_flags) override { (void)p_flags; }
    uint32_t get_flags() const override { return 0; }
};

// Plays up to MAX_FRAMES textures in turn through a server proxy, advanced by real time once per
// drawn frame ("frame_pre_draw"). Slots at and beyond the frame count keep their contents hidden.
class AnimatedTexture : public Texture {
    VXCLASS(AnimatedTexture, Texture);

public:
    static constexpr int MAX_FRAMES = 256;

private:
    struct Frame {
        Ref<Texture> texture;
        float delay_sec = 0.0f;
    };

    RWLock rw_lock; // over everything below but proxy
    RID proxy;
    Frame frames[MAX_FRAMES];
    int frame_count = 1;
    int current_frame = 0;
    bool pause = false;
    bool oneshot = false;
    float fps = 4.0f;
    float time = 0.0f;
    uint64_t prev_ticks = 0; // 0: the clock has not started

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;
    void _get_referenced_textures(Vector<const Texture *> *r_textures) const override;

public:
    void set_frames(int p_frames);
    int get_frames() const;
    void set_current_frame(int p_frame);
    int get_current_frame() const;
    void set_pause(bool p_pause);
    bool get_pause() const;
    void set_oneshot(bool p_oneshot);
    bool get_oneshot() const;
    void set_fps(float p_fps);
    float get_fps() const;
    void set_frame_texture(int p_frame, const Ref<Texture> &p_texture);
    Ref<Texture> get_frame_texture(int p_frame) const;
    void set_frame_delay(int p_frame, float p_delay_sec);
    float get_frame_delay(int p_frame) const;
    // The clock: steps the frames by the time since the last call and points the proxy at the
    // current frame's texture.
    void _update_proxy();
    // What _update_proxy does once it has read the clock (exposed for tests).
    void _advance(float p_elapsed);
    float get_accumulated_time() const;

    int get_width() const override;
    int get_height() const override;
    RID get_rid() const override { return proxy; }
    bool is_pixel_opaque(int p_x, int p_y) const override;
    bool has_alpha() const override;
    void set_flags(uint32_t p_flags) override { (void)p_flags; }
    uint32_t get_flags() const override;
    Ref<Image> get_data() const override;

    AnimatedTexture();
    ~AnimatedTexture() override;
};

// -- Cube maps and layered textures ---------------------------------------------------------------

// Six faces of one cube texture on the visual server; the first face fixes size and format.
class CubeMap : public Resource {
    VXCLASS(CubeMap, Resource);

public:
    enum Storage : int {
        STORAGE_RAW,
        STORAGE_COMPRESS_LOSSY,
        STORAGE_COMPRESS_LOSSLESS,
    };
    enum Side : int {
        SIDE_LEFT,
        SIDE_RIGHT,
        SIDE_BOTTOM,
        SIDE_TOP,
        SIDE_FRONT,
        SIDE_BACK,
    };
    enum Flags : uint32_t {
        FLAG_MIPMAPS = 1,
        FLAG_REPEAT = 2,
        FLAG_FILTER = 4,
        FLAGS_DEFAULT = 7,
    };

private:
    bool valid[6] = {};
    RID cubemap;
    uint32_t flags = FLAGS_DEFAULT;
    int width = 0;
    int height = 0;
    Image::Format format = Image::FORMAT_MAX; // of the first face
    Storage storage = STORAGE_RAW;            // stored only
    float lossy_storage_quality = 0.7f;       // stored only

    bool _has_face() const;

protected:
    static void _bind_methods();
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    void set_side(Side p_side, const Ref<Image> &p_image);
    Ref<Image> get_side(Side p_side) const;
    void set_flags(uint32_t p_flags);
    uint32_t get_flags() const { return flags; }
    int get_width() const { return width; }
    int get_height() const { return height; }
    void set_storage(Storage p_storage) { storage = p_storage; }
    Storage get_storage() const { return storage; }
    void set_lossy_storage_quality(float p_quality) { lossy_storage_quality = p_quality; }
    float get_lossy_storage_quality() const { return lossy_storage_quality; }

    RID get_rid() const override { return cubemap; }
    void set_path(const String &p_path, bool p_take_over = false) override;
    String get_base_extension() const override { return "cubemap"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("cubemap", "CubeMap"); }

    CubeMap();
    ~CubeMap() override;
};

// A stack of equally sized images held by the server as one texture: a 3D texture or an array.
class TextureLayered : public Resource {
    VXCLASS(TextureLayered, Resource);

public:
    enum Flags : uint32_t {
        FLAG_MIPMAPS = 1,
        FLAG_REPEAT = 2,
        FLAG_FILTER = 4,
        FLAG_ANISOTROPIC_FILTER = 8,
        FLAGS_DEFAULT_TEXTURE_ARRAY = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER,
        FLAGS_DEFAULT_TEXTURE_3D = FLAG_FILTER,
    };

private:
    bool is_3d;
    RID texture;
    Image::Format format = Image::FORMAT_MAX;
    uint32_t flags;
    int width = 0;
    int height = 0;
    int depth = 0;

protected:
    static void _bind_methods();

public:
    void create(uint32_t p_width, uint32_t p_height, uint32_t p_depth, Image::Format p_format,
                uint32_t p_flags = FLAGS_DEFAULT_TEXTURE_ARRAY);
    // Layer and format are checked here: the server would write outside its texture otherwise.
    void set_layer_data(const Ref<Image> &p_image, int p_layer);
    Ref<Image> get_layer_data(int p_layer) const;
    void set_data_partial(const Ref<Image> &p_image, int p_x_ofs, int p_y_ofs, int p_layer, int p_mipmap = 0);
    void set_flags(uint32_t p_flags);
    uint32_t get_flags() const { return flags; }
    Image::Format get_format() const { return format; }
    uint32_t get_width() const { return uint32_t(width); }
    uint32_t get_height() const { return uint32_t(height); }
    uint32_t get_depth() const { return uint32_t(depth); }
    void _set_data(const Dictionary &p_data);
    Dictionary _get_data() const;
    // Reads a ".tex3d" or ".texarr" file into this texture.
    Error load(const String &p_path);

    RID get_rid() const override { return texture; }
    void set_path(const String &p_path, bool p_take_over = false) override;
    void reload_from_path() override;

    explicit TextureLayered(bool p_3d = false);
    ~TextureLayered() override;
};

class Texture3D : public TextureLayered {
    VXCLASS(Texture3D, TextureLayered);

protected:
    static void _bind_methods();

public:
    // Each kind binds create with its own default flags.
    void create(uint32_t p_width, uint32_t p_height, uint32_t p_depth, Image::Format p_format,
                uint32_t p_flags = FLAGS_DEFAULT_TEXTURE_3D) {
        TextureLayered::create(p_width, p_height, p_depth, p_format, p_flags);
    }
    Texture3D() : TextureLayered(true) {}
};

class TextureArray : public TextureLayered {
    VXCLASS(TextureArray, TextureLayered);

protected:
    static void _bind_methods();

public:
    void create(uint32_t p_width, uint32_t p_height, uint32_t p_depth, Image::Format p_format,
                uint32_t p_flags = FLAGS_DEFAULT_TEXTURE_ARRAY) {
        TextureLayered::create(p_width, p_height, p_depth, p_format, p_flags);
    }
    TextureArray() : TextureLayered(false) {}
};

class ResourceFormatLoaderTextureLayered : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderTextureLayered, ResourceFormatLoader);

public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

VARIANT_ENUM_CAST(ImageTexture::Storage);
VARIANT_ENUM_CAST(CubeMap::Storage);
VARIANT_ENUM_CAST(CubeMap::Side);

#endif // VEXEL_TEXTURE_H
