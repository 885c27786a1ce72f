/*
 * Implements the texture resources that scenes draw with. Some own a texture on the visual server,
 * made in the constructor and freed in the destructor, with storage allocated before image data is
 * uploaded; others stand on further textures and answer size, alpha and flags through them. Draw
 * calls end as canvas commands on the server, directly or by way of the texture underneath.
 * Setters that store a reference to another texture first ask Texture::reaches whether it leads
 * back to the holder, because the forwarding calls would otherwise recurse without end. The
 * loaders near the end of each file-backed class create a fresh resource, let it check and unpack
 * the file, and hand it out only on success.
 */
#include "scene/resources/texture.h"

#include "core/io/file_access.h"
#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "scene/resources/mesh.h"
#include "servers/camera/camera_feed.h"
#include "servers/visual_server.h"

namespace {

constexpr VisualServer::TextureType TEXTURE_TYPE_2D = VisualServer::TEXTURE_TYPE_2D;

// The visual server, for a texture it made; null when there is none.
VisualServer *server_for(RID p_texture) {
    // A texture created while no server existed keeps an invalid RID, so this one test covers both
    // that case and a server that is gone by now. Callers write their server work inside an if on
    // the result and carry on with their own bookkeeping either way.
    return p_texture.is_valid() ? VisualServer::get_singleton() : nullptr;
}

// An empty RID stands for having no normal map, which lets the draw calls pass the result on
// without a branch of their own.
RID normal_map_rid(const Ref<Texture> &p_normal_map) {
    return p_normal_map.is_valid() ? p_normal_map->get_rid() : RID();
}

// The draw commands of a texture that keeps its own size: nothing while it has none.
void draw_sized(int p_width, int p_height, RID p_texture, RID p_canvas_item, const Point2 &p_pos,
                const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) {
    // The bitwise OR is zero only when both sizes are zero, which is the state before any image or
    // size was given. A texture of 64 by 0 gives 64 and still sends its command.
    if ((p_width | p_height) == 0) {
        return;
    }
    // The rectangle is built from the size the resource reports, not from the stored pixels, so a
    // size override changes how large the texture appears when drawn at a position.
    VisualServer::get_singleton()->canvas_item_add_texture_rect(p_canvas_item, Rect2(p_pos, Size2(p_width, p_height)),
                                                                p_texture, false, p_modulate, p_transpose,
                                                                normal_map_rid(p_normal_map));
}

// The texture's own size serves here only as the test for being set up; the area covered is the
// caller's rectangle, stretched or tiled as asked.
void draw_rect_sized(int p_width, int p_height, RID p_texture, RID p_canvas_item, const Rect2 &p_rect, bool p_tile,
                     const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) {
    if ((p_width | p_height) == 0) {
        return;
    }
    VisualServer::get_singleton()->canvas_item_add_texture_rect(p_canvas_item, p_rect, p_texture, p_tile, p_modulate,
                                                                p_transpose, normal_map_rid(p_normal_map));
}

// Draws the part p_src_rect of the texture into p_rect. As in the two helpers above, the size
// arguments only decide whether anything is sent, and p_clip_uv is handed through for the server
// to act on.
void draw_rect_region_sized(int p_width, int p_height, RID p_texture, RID p_canvas_item, const Rect2 &p_rect,
                            const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose,
                            const Ref<Texture> &p_normal_map, bool p_clip_uv) {
    if ((p_width | p_height) == 0) {
        return;
    }
    VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, p_rect, p_texture, p_src_rect,
                                                                       p_modulate, p_transpose,
                                                                       normal_map_rid(p_normal_map), p_clip_uv);
}

// The opaque-pixel test both concrete textures share: the mask is built from the server's copy of
// the image (a compressed one decompressed on a duplicate first), coordinates are scaled by the
// mask's size over the texture's in integer arithmetic and clamped into the mask.
bool alpha_cache_test(Ref<BitMap> &r_cache, const Ref<Image> &p_image_if_needed, int p_x, int p_y, int p_width,
                      int p_height) {
    // The mask is built on the first test and then kept in the owner's field, so repeated tests do
    // not fetch the image again. The owner has to drop it whenever its pixels change. Without an
    // image nothing is cached and the pixel counts as opaque, so a later call can still build the
    // mask.
    if (r_cache.is_null()) {
        if (p_image_if_needed.is_null()) {
            return true;
        }
        Ref<Image> img = p_image_if_needed;
        if (img->is_compressed()) {
            // Decompression rewrites the image it is called on, so it runs on a copy and the image
            // that was passed in keeps its format.
            img = img->duplicate();
            (void)img->decompress(); // a refused decompression leaves a mask of no bits
        }
        r_cache.instance();
        r_cache->create_from_image_alpha(img, 0.1f);
    }
    const Vector2 size = r_cache->get_size();
    const int cw = truncate_to<int>(size.width);
    const int ch = truncate_to<int>(size.height);
    // An empty mask has no bit to read, and a zero texture size would divide by zero just below.
    // Both cases answer opaque, the same as having no image.
    if (cw == 0 || ch == 0 || p_width == 0 || p_height == 0) {
        return true;
    }
    // A texture can report another size than its image has, so the coordinate is rescaled. With a
    // mask 100 wide and a reported width of 200, x = 150 gives 150 * 100 / 200 = 75. The product
    // is taken in 64 bits because two large ints can pass 32. An x of 200 gives 100 and is clamped
    // to 99, the last column; a negative x is clamped to 0.
    int64_t mx = int64_t(p_x) * cw / p_width;
    int64_t my = int64_t(p_y) * ch / p_height;
    mx = CLAMP(mx, int64_t(0), int64_t(cw - 1));
    my = CLAMP(my, int64_t(0), int64_t(ch - 1));
    return r_cache->get_bit(Vector2(mx, my));
}

} // namespace

// -- Texture ----------------------------------------------------------------------------------------

Vector2 Texture::get_size() const {
    return Vector2(get_width(), get_height());
}

// The base class has no pixels to look at, so any position counts as opaque, even one outside the
// texture. Classes that can reach an image, or another texture, replace this answer.
bool Texture::is_pixel_opaque(int p_x, int p_y) const {
    (void)p_x;
    (void)p_y;
    return true;
}

// Goes through get_size() and get_rid(), so a class that supplies those two can be drawn without
// drawing code of its own. No size test is made here, in contrast with the helpers used by the
// image and stream textures.
void Texture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose,
                   const Ref<Texture> &p_normal_map) const {
    VisualServer::get_singleton()->canvas_item_add_texture_rect(p_canvas_item, Rect2(p_pos, get_size()), get_rid(),
                                                                false, p_modulate, p_transpose,
                                                                normal_map_rid(p_normal_map));
}

void Texture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose,
                        const Ref<Texture> &p_normal_map) const {
    VisualServer::get_singleton()->canvas_item_add_texture_rect(p_canvas_item, p_rect, get_rid(), p_tile, p_modulate,
                                                                p_transpose, normal_map_rid(p_normal_map));
}

void Texture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                               const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map,
                               bool p_clip_uv) const {
    VisualServer::get_singleton()->canvas_item_add_texture_rect_region(p_canvas_item, p_rect, get_rid(), p_src_rect,
                                                                       p_modulate, p_transpose,
                                                                       normal_map_rid(p_normal_map), p_clip_uv);
}

// Maps a target and a source rectangle to the ones to use on the underlying texture. A plain
// texture needs no change and always succeeds; AtlasTexture replaces this to shift and clip them,
// and returns false when nothing of the source is left. Callers should therefore look at the
// result before they use the rectangles.
bool Texture::get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const {
    r_rect = p_rect;
    r_src_rect = p_src_rect;
    return true;
}

// The values after each method pointer are the defaults of its last parameters, in order. For draw
// they fill p_modulate, p_transpose and p_normal_map; draw_rect_region has a fourth one for
// p_clip_uv. Adding or reordering parameters means changing these lists too.
void Texture::_bind_methods() {
    ClassDB::bind_method("get_width", &Texture::get_width);
    ClassDB::bind_method("get_height", &Texture::get_height);
    ClassDB::bind_method("get_size", &Texture::get_size);
    ClassDB::bind_method("has_alpha", &Texture::has_alpha);
    ClassDB::bind_method("set_flags", &Texture::set_flags);
    ClassDB::bind_method("get_flags", &Texture::get_flags);
    ClassDB::bind_method("draw", &Texture::draw, Color(1, 1, 1), false, Variant());
    ClassDB::bind_method("draw_rect", &Texture::draw_rect, Color(1, 1, 1), false, Variant());
    ClassDB::bind_method("draw_rect_region", &Texture::draw_rect_region, Color(1, 1, 1), false, Variant(), true);
    ClassDB::bind_method("get_data", &Texture::get_data);

    const StringName texture = "Texture";
    ClassDB::add_property_group(texture, "Flags", "");
    // The hint gives one name per flag bit, so the order of the names has to follow the bit values
    // of the FLAG_ constants bound further down.
    ClassDB::add_property(texture,
                          PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS,
                                       "Mipmaps,Repeat,Filter,Anisotropic Filter,Convert to Linear,Mirrored Repeat,Video "
                                       "Surface"),
                          "set_flags", "get_flags");
    ClassDB::add_property_group(texture, "", "");

    ClassDB::bind_integer_constant(texture, StringName(), "FLAGS_DEFAULT", FLAGS_DEFAULT);
    ClassDB::bind_integer_constant(texture, StringName(), "FLAG_MIPMAPS", FLAG_MIPMAPS);
    ClassDB::bind_integer_constant(texture, StringName(), "FLAG_REPEAT", FLAG_REPEAT);
    ClassDB::bind_integer_constant(texture, StringName(), "FLAG_FILTER", FLAG_FILTER);
    ClassDB::bind_integer_constant(texture, StringName(), "FLAG_ANISOTROPIC_FILTER", FLAG_ANISOTROPIC_FILTER);
    ClassDB::bind_integer_constant(texture, StringName(), "FLAG_CONVERT_TO_LINEAR", FLAG_CONVERT_TO_LINEAR);
    ClassDB::bind_integer_constant(texture, StringName(), "FLAG_MIRRORED_REPEAT", FLAG_MIRRORED_REPEAT);
    ClassDB::bind_integer_constant(texture, StringName(), "FLAG_VIDEO_SURFACE", FLAG_VIDEO_SURFACE);
}

// -- ImageTexture -----------------------------------------------------------------------------------

// Without a visual server (tools and tests that load resources only) an image texture keeps its
// bookkeeping and has no server texture; every call that would reach the server is skipped.
ImageTexture::ImageTexture() {
    if (VisualServer *vs = VisualServer::get_singleton()) {
        texture = vs->texture_create();
    }
}

ImageTexture::~ImageTexture() {
    // There is nothing to free when the constructor found no server, nor when the server has
    // already gone away; server_for covers both.
    if (VisualServer *vs = server_for(texture)) {
        vs->free(texture);
    }
}

// Reserves storage of the given size and format without uploading pixels, which set_data can do
// afterwards. The size, format and flags are recorded even without a server, so the getters still
// answer.
void ImageTexture::create(int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
    flags = p_flags;
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_allocate(texture, p_width, p_height, 0, p_format, TEXTURE_TYPE_2D, p_flags);
    }
    format = p_format;
    width = p_width;
    height = p_height;
    emit_changed();
}

void ImageTexture::create_from_image(const Ref<Image> &p_image, uint32_t p_flags) {
    // The image is checked before any field is touched, so a refused one leaves the texture
    // exactly as it was.
    if (unlikely(p_image.is_null() || p_image->is_empty())) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                         "Condition \"p_image.is_null() || p_image->empty()\" is true.", "Invalid image");
        return;
    }
    flags = p_flags;
    width = p_image->get_width();
    height = p_image->get_height();
    format = p_image->get_format();
    if (VisualServer *vs = server_for(texture)) {
        // Allocation fixes the size, format and flags on the server, and the upload then fills
        // that storage. The two calls cannot be swapped, since the data would have no matching
        // storage to go to.
        vs->texture_allocate(texture, width, height, 0, format, TEXTURE_TYPE_2D, flags);
        vs->texture_set_data(texture, p_image, 0);
    }
    emit_changed();
    // The opacity mask was made from the previous pixels. Dropping it makes the next
    // is_pixel_opaque call build one from the new image.
    alpha_cache.unref();
    image_stored = true;
    // Remembered so that _get can put it back on the image it reads from the server.
    image_subindex = p_image->get_subindex();
}

// Replaces the pixels inside the storage that is already allocated. Width, height and format are
// left alone, so this is meant for an image that matches them; create_from_image is the call for a
// different size or format.
void ImageTexture::set_data(const Ref<Image> &p_image) {
    ERR_FAIL_COND_MSG(p_image.is_null(), "Invalid image");
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_data(texture, p_image, 0);
    }
    emit_changed();
    alpha_cache.unref();
    image_stored = true;
    image_subindex = p_image->get_subindex();
}

void ImageTexture::set_flags(uint32_t p_flags) {
    // Setting the same flags again is a no-op and raises no change signal.
    if (flags == p_flags) {
        return;
    }
    flags = p_flags;
    // With no size yet there is no storage to apply the flags to. The value is kept all the same,
    // and assigning the "image" property later passes it on to create_from_image.
    if (width == 0 || height == 0) {
        return; // not allocated on the server yet
    }
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_flags(texture, p_flags);
    }
    emit_changed();
}

// Changes the size the texture claims to have, not its pixels. A component of zero keeps the
// current one: on a 256 by 128 texture, (0, 64) gives 256 by 64. Fractions are cut off, and
// infinite or NaN values are refused up front because they have no int to become.
void ImageTexture::set_size_override(const Size2 &p_size) {
    ERR_FAIL_COND(!is_finite_vector(p_size));
    if (p_size.x != 0) {
        width = truncate_to<int>(p_size.x);
    }
    if (p_size.y != 0) {
        height = truncate_to<int>(p_size.y);
    }
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_size_override(texture, width, height, 0);
    }
}

// Answers from the recorded format alone: only the two formats named here count as having alpha.
// The pixels are not inspected, so an RGBA8 image that is opaque throughout still reports alpha.
bool ImageTexture::has_alpha() const {
    return format == Image::FORMAT_LA8 || format == Image::FORMAT_RGBA8;
}

bool ImageTexture::is_pixel_opaque(int p_x, int p_y) const {
    // Fetching the image reads it back from the server, so that is done only while there is no
    // mask. Once a mask exists, a null image is passed and not looked at.
    return alpha_cache_test(alpha_cache, alpha_cache.is_null() ? get_data() : Ref<Image>(), p_x, p_y, width, height);
}

Ref<Image> ImageTexture::get_data() const {
    VisualServer *vs = server_for(texture);
    // Storage that was only reserved with create holds no image worth returning. The flag is set
    // by the calls that upload one, so until then the answer is null and the server is not asked.
    if (!image_stored || !vs) {
        return Ref<Image>();
    }
    return vs->texture_get_data(texture, 0);
}

void ImageTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose,
                 const Ref<Texture> &p_normal_map) const {
    draw_sized(width, height, texture, p_canvas_item, p_pos, p_modulate, p_transpose, p_normal_map);
}

void ImageTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate,
                      bool p_transpose, const Ref<Texture> &p_normal_map) const {
    draw_rect_sized(width, height, texture, p_canvas_item, p_rect, p_tile, p_modulate, p_transpose, p_normal_map);
}

void ImageTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                             const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map,
                             bool p_clip_uv) const {
    draw_rect_region_sized(width, height, texture, p_canvas_item, p_rect, p_src_rect, p_modulate, p_transpose,
                           p_normal_map, p_clip_uv);
}

Error ImageTexture::load(const String &p_path) {
    WARN_PRINT_ONCE("This method has been deprecated and will be removed in the future.");
    Ref<Image> image;
    image.instance();
    const Error err = image->load(p_path);
    // Only a successful load replaces the current content. The new content always gets
    // FLAGS_DEFAULT, so flags set earlier do not survive this call, in contrast with
    // reload_from_path.
    if (err == OK) {
        create_from_image(image, FLAGS_DEFAULT);
    }
    return err;
}

// Uploads the file again into the storage that already exists, keeping size, format and flags. The
// RID argument is not used. reload_from_path is the heavier variant, which allocates again from
// the image.
void ImageTexture::_reload_hook(const RID &) {
    const String path = get_path();
    if (!path.is_resource_file()) {
        return;
    }
    Ref<Image> image;
    image.instance();
    const Error err = ImageLoader::load_image(path, image);
    if (unlikely(err != OK)) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"err != OK\" is true.",
                         "Cannot load image from path '" + path + "'.");
        return;
    }
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_data(texture, image, 0);
    }
    // The new pixels make the old mask stale. It is dropped before the signal, so a listener that
    // tests a pixel gets an answer from the new image.
    alpha_cache.unref();
    emit_changed();
}

void ImageTexture::reload_from_path() {
    const String path = ResourceLoader::_path_remap(get_path());
    if (!path.is_resource_file()) {
        return;
    }
    // The image file does not carry the texture flags. They are saved here and passed back in, so
    // that a reload does not change filtering or repeat.
    const uint32_t kept_flags = get_flags();
    Ref<Image> image;
    image.instance();
    // Reading the path as a plain image is tried first. If that fails, the generic resource reload
    // below gets its turn, and the change signal is raised by hand after it.
    if (ImageLoader::load_image(path, image) == OK) {
        create_from_image(image, kept_flags);
        return;
    }
    Resource::reload_from_path();
    emit_changed();
}

// The server gets the path as well as the resource. The base class call has to stay, since it is
// what records the path and handles p_take_over.
void ImageTexture::set_path(const String &p_path, bool p_take_over) {
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_path(texture, p_path);
    }
    Resource::set_path(p_path, p_take_over);
}

// Returns true when the name belongs to this class, even if the value was refused, as for a size
// that is not finite; false lets the lookup go on elsewhere. The "image" branch reads the current
// flags, so flags assigned beforehand take effect when the storage is allocated.
bool ImageTexture::_set(const StringName &p_name, const Variant &p_value) {
    if (p_name == "image") {
        create_from_image(Ref<Image>(p_value), flags);
    } else if (p_name == "flags") {
        if (width == 0 || height == 0) {
            flags = p_value;
        } else {
            set_flags(p_value);
        }
    } else if (p_name == "size") {
        // Here a zero is taken literally, whereas set_size_override reads it as "keep the current
        // one".
        const Size2 size = p_value;
        ERR_FAIL_COND_V(!is_finite_vector(size), true);
        width = truncate_to<int>(size.width);
        height = truncate_to<int>(size.height);
        if (VisualServer *vs = server_for(texture)) {
            vs->texture_set_size_override(texture, width, height, 0);
        }
    } else if (p_name == "_data") {
        _set_data(p_value);
    } else {
        return false;
    }
    return true;
}

bool ImageTexture::_get(const StringName &p_name, Variant &r_ret) const {
    if (p_name == "image_data") {
        return true; // accepted, left untouched
    }
    if (p_name == "image") {
        const Ref<Image> image = get_data();
        // An image read back from the server can come without its subindex. The one remembered at
        // upload time is put back, but only over a zero, so a value already present is kept.
        if (image.is_valid() && image->get_subindex() == 0) {
            image->set_subindex(image_subindex);
        }
        r_ret = Variant(image.ptr());
    } else if (p_name == "flags") {
        r_ret = flags;
    } else if (p_name == "size") {
        r_ret = Size2(width, height);
    } else {
        return false;
    }
    return true;
}

// The order of the entries matters when values are assigned in turn. Flags come before the image,
// because creating the texture uses them; the size comes last, because creating from an image sets
// width and height to the image's own and would undo an override.
void ImageTexture::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS,
                                   "Mipmaps,Repeat,Filter,Anisotropic,sRGB,Mirrored Repeat"));
    p_list->push_back(PropertyInfo(Variant::OBJECT, "image", PROPERTY_HINT_RESOURCE_TYPE, "Image",
                                   PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_RESOURCE_NOT_PERSISTENT));
    p_list->push_back(PropertyInfo(Variant::VECTOR2, "size", PROPERTY_HINT_NONE, ""));
}

// Restores a texture from one dictionary. The image goes first, as it sets the size and allocates
// storage, and the size override goes last so that it is not overwritten. Without a valid image
// nothing is changed.
void ImageTexture::_set_data(const Dictionary &p_data) {
    Ref<Image> img(p_data.get("image", Variant()));
    ERR_FAIL_COND(!img.is_valid());
    create_from_image(img, uint32_t(p_data.get("flags", Variant())));
    set_storage(Storage(int(p_data.get("storage", Variant()))));
    set_lossy_storage_quality(p_data.get("lossy_quality", Variant()));
    set_size_override(p_data.get("size", Variant()));
}

void ImageTexture::_bind_methods() {
    ClassDB::bind_method("create", &ImageTexture::create, uint32_t(FLAGS_DEFAULT));
    ClassDB::bind_method("create_from_image", &ImageTexture::create_from_image, uint32_t(FLAGS_DEFAULT));
    ClassDB::bind_method("get_format", &ImageTexture::get_format);
    ClassDB::bind_method("load", &ImageTexture::load);
    ClassDB::bind_method("set_data", &ImageTexture::set_data);
    ClassDB::bind_method("set_storage", &ImageTexture::set_storage);
    ClassDB::bind_method("get_storage", &ImageTexture::get_storage);
    ClassDB::bind_method("set_lossy_storage_quality", &ImageTexture::set_lossy_storage_quality);
    ClassDB::bind_method("get_lossy_storage_quality", &ImageTexture::get_lossy_storage_quality);
    ClassDB::bind_method("set_size_override", &ImageTexture::set_size_override);
    ClassDB::bind_method("_reload_hook", &ImageTexture::_reload_hook);

    const StringName image_texture = "ImageTexture";
    ClassDB::add_property(image_texture,
                          PropertyInfo(Variant::INT, "storage", PROPERTY_HINT_ENUM,
                                       "Uncompressed,Compress Lossy,Compress Lossless"),
                          "set_storage", "get_storage");
    ClassDB::add_property(image_texture,
                          PropertyInfo(Variant::REAL, "lossy_quality", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"),
                          "set_lossy_storage_quality", "get_lossy_storage_quality");

    ClassDB::bind_integer_constant(image_texture, StringName(), "STORAGE_RAW", STORAGE_RAW);
    ClassDB::bind_integer_constant(image_texture, StringName(), "STORAGE_COMPRESS_LOSSY", STORAGE_COMPRESS_LOSSY);
    ClassDB::bind_integer_constant(image_texture, StringName(), "STORAGE_COMPRESS_LOSSLESS", STORAGE_COMPRESS_LOSSLESS);
}

// -- StreamTexture ----------------------------------------------------------------------------------

// A record that gives no image (none there, no unpacker installed, or a failed unpack), reported
// as the engine has always worded it.
#define FAIL_NO_IMAGE()                                                                                                \
    do {                                                                                                               \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,                                                             \
                         "Condition \"img.is_null() || img->empty()\" is true. Returned: ERR_FILE_CORRUPT");           \
        return ERR_FILE_CORRUPT;                                                                                       \
    } while (0)

StreamTexture::StreamTexture() {
    if (VisualServer *vs = VisualServer::get_singleton()) {
        texture = vs->texture_create(); // none without a server, as for image textures
    }
}

StreamTexture::~StreamTexture() {
    if (VisualServer *vs = server_for(texture)) {
        vs->free(texture);
    }
}

// Reads a file made of a 4-byte mark, four 16-bit sizes, 32-bit flags and a 32-bit data format, 20
// bytes in all, followed by the image data. The size and flag outputs are written before the data
// has been checked, so on an error the caller must ignore them; load passes locals for that
// reason. r_image is assigned only on success.
Error StreamTexture::_load_data(const String &p_path, int &r_width, int &r_height, int &r_custom_width,
                                int &r_custom_height, uint32_t &r_flags, Ref<Image> &r_image) const {
    Ref<Image> image;
    image.instance();
    ERR_FAIL_COND_V(image.is_null(), ERR_INVALID_PARAMETER);

    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_V_MSG(!f, ERR_CANT_OPEN, vformat("Unable to open file: %s.", p_path));

    // Zeroed first, so that a file shorter than four bytes leaves zeros that cannot match the
    // mark.
    uint8_t header[4] = {};
    (void)f->get_buffer(header, 4);
    ERR_FAIL_COND_V(header[0] != 'V' || header[1] != 'X' || header[2] != 'S' || header[3] != 'T', ERR_FILE_CORRUPT);

    // Each axis is stored as the real size followed by the custom one: width, custom width,
    // height, custom height. Reading them in another order would mix up the axes.
    r_width = f->get_16();
    r_custom_width = f->get_16();
    r_height = f->get_16();
    r_custom_height = f->get_16();
    r_flags = f->get_32();
    const uint32_t data_format = f->get_32();
    // Every size below is checked against what the file still holds before anything is allocated.
    const uint64_t file_length = f->get_len();

    // Two layouts follow the header. With either of these bits set there is a count and then
    // separately packed images, one per mipmap level; otherwise the raw bytes of the whole image
    // come next. If both bits are set, the lossless unpacker is used.
    if (data_format & (FORMAT_BIT_LOSSLESS | FORMAT_BIT_LOSSY)) {
        const uint32_t mipmaps = f->get_32();
        Ref<Image> img;
        if (mipmaps == 0) {
            FAIL_NO_IMAGE();
        }
        // Each record starts with a 4-byte length, so a count needing more than the remaining
        // bytes cannot be true. The product is taken in 64 bits: a count of 0x40000000 times 4
        // would wrap to 0 in 32 bits and pass.
        ERR_FAIL_COND_V_MSG(uint64_t(mipmaps) * 4 > file_length - f->get_position(), ERR_FILE_CORRUPT,
                            vformat("%s: holds more mipmap records than the file can.", p_path));

        Vector<Ref<Image>> mipmap_images;
        uint64_t total_size = 0;
        for (uint32_t i = 0; i < mipmaps; i++) {
            const uint32_t size = f->get_32();
            // Tested before the buffer is sized. With 1000 bytes left, a record claiming 5000 is
            // refused here instead of causing a large allocation and a short read.
            ERR_FAIL_COND_V_MSG(size > file_length - f->get_position(), ERR_FILE_CORRUPT,
                                vformat("%s: a mipmap record runs past the end of the file.", p_path));
            PoolVector<uint8_t> pv;
            ERR_FAIL_COND_V(pv.resize(int(size)) != OK, ERR_OUT_OF_MEMORY);
            {
                // The inner scope ends the write access to the pool array before the array is
                // handed to an unpacker that reads it.
                PoolVector<uint8_t>::Write w = pv.write();
                (void)f->get_buffer(w.ptr(), size);
            }
            if (data_format & FORMAT_BIT_LOSSLESS) {
                // The unpackers are function pointers installed elsewhere. A build or tool without
                // one gets a null image here and takes the same error path as data that cannot be
                // unpacked.
                img = Image::_lossless_unpack_func ? Image::_lossless_unpack_func(pv) : Ref<Image>();
            } else {
                img = Image::_lossy_unpack_func ? Image::_lossy_unpack_func(pv) : Ref<Image>();
            }
            if (img.is_null() || img->is_empty()) {
                FAIL_NO_IMAGE();
            }
            // The levels are joined into a single buffer below, which has one format for all of
            // it. The first level decides that format, and later ones are converted to it before
            // their size is counted.
            if (i != 0) {
                img->convert(mipmap_images[0]->get_format());
            }
            // The sum is tested after each level, so it never strays far past the limit, and the
            // casts to int further down cannot overflow. The limit is the largest value an int
            // holds.
            total_size += img->get_data().size();
            ERR_FAIL_COND_V_MSG(total_size > uint64_t(0x7fffffff), ERR_FILE_CORRUPT,
                                vformat("%s: its mipmaps add up to more than an image can hold.", p_path));
            ERR_FAIL_COND_V(mipmap_images.push_back(img) != OK, ERR_OUT_OF_MEMORY);
        }
        f->close();

        // One image needs no joining and is handed on as the unpacker made it, so its own size and
        // format count and not the width and height in the header.
        if (mipmap_images.size() == 1) {
            r_image = mipmap_images[0];
            return OK;
        }
        PoolVector<uint8_t> img_data;
        ERR_FAIL_COND_V(img_data.resize(int(total_size)) != OK, ERR_OUT_OF_MEMORY);
        {
            PoolVector<uint8_t>::Write w = img_data.write();
            int64_t offset = 0;
            // Copies the levels end to end, largest first as stored. For RGBA8 levels of 64, 32
            // and 16 pixels square, the copies start at 0, 16384 and 20480. The buffer has exactly
            // the summed size, so the last copy ends at its end.
            for (int i = 0; i < mipmap_images.size(); i++) {
                const PoolVector<uint8_t> id = mipmap_images[i]->get_data();
                PoolVector<uint8_t>::Read r = id.read();
                memcpy(&w[offset], r.ptr(), id.size());
                offset += id.size();
            }
        }
        image->create(r_width, r_height, true, mipmap_images[0]->get_format(), img_data);
        // A joined chain that is not the size of a full one is refused here, not handed on empty.
        ERR_FAIL_COND_V_MSG(image->is_empty(), ERR_FILE_CORRUPT,
                            vformat("%s: its mipmaps do not make up a full chain.", p_path));
        r_image = image;
        return OK;
    }

    // The low part of the word names the pixel format and a separate bit tells whether mipmaps
    // follow. The number is tested before it is turned into the enum, since the size calculation
    // depends on the format being a known one.
    const uint32_t format_number = data_format & FORMAT_MASK_IMAGE_FORMAT;
    const bool has_mipmaps = data_format & FORMAT_BIT_HAS_MIPMAPS;
    ERR_FAIL_COND_V_MSG(format_number >= Image::FORMAT_MAX, ERR_FILE_CORRUPT,
                        vformat("%s: holds an unknown image format (%d).", p_path, format_number));
    const Image::Format format_of_data = Image::Format(format_number);
    int mipmap_count = 0;
    // The size is derived from the header and not stored in the file. The last argument is -1 for
    // the full chain and 0 for the base level alone: 4 by 4 in RGBA8 takes 64 bytes without
    // mipmaps and 64 + 16 + 4 = 84 with them.
    const int64_t size =
        Image::_get_dst_image_size(r_width, r_height, format_of_data, mipmap_count, has_mipmaps ? -1 : 0);
    if (has_mipmaps && size == 0) {
        ERR_FAIL_V(ERR_FILE_CORRUPT);
    }
    // Keeps the buffer no larger than the data that is really there, so a small file with a header
    // claiming huge sizes fails before memory is taken.
    ERR_FAIL_COND_V_MSG(uint64_t(size) > file_length - f->get_position(), ERR_FILE_CORRUPT,
                        vformat("%s: holds less image data than its size and format need.", p_path));
    PoolVector<uint8_t> img_data;
    ERR_FAIL_COND_V(img_data.resize(int(size)) != OK, ERR_OUT_OF_MEMORY);
    {
        PoolVector<uint8_t>::Write w = img_data.write();
        (void)f->get_buffer(w.ptr(), uint64_t(size));
    }
    f->close();
    image->create(r_width, r_height, has_mipmaps, format_of_data, img_data);
    ERR_FAIL_COND_V_MSG(image->is_empty(), ERR_FILE_CORRUPT,
                        vformat("%s: holds image data that does not match its size.", p_path));
    r_image = image;
    return OK;
}

Error StreamTexture::load(const String &p_path) {
    // Dropped even if the load then fails. That costs no more than rebuilding it at the next
    // opacity test, because the old pixels are still on the server.
    alpha_cache.unref();
    int stored_width = 0, stored_height = 0, custom_width = 0, custom_height = 0;
    uint32_t file_flags = 0;
    Ref<Image> image;
    // Everything is read into locals first. A file that cannot be used returns from here with
    // size, flags, path and server texture as they were, so a failed reload keeps the old picture.
    const Error err = _load_data(p_path, stored_width, stored_height, custom_width, custom_height, file_flags, image);
    if (err != OK) {
        return err;
    }

    if (VisualServer *vs = server_for(texture)) {
        // A resource that has a path gave it to the server in set_path already. Only one without a
        // path is labelled with the file it was loaded from.
        if (get_path().empty()) {
            vs->texture_set_path(texture, p_path);
        }
        // The storage takes the size of the decoded image, which is what the upload must match.
        // The custom size comes afterwards as an override, so it alters how large the texture is
        // taken to be and not the pixels.
        vs->texture_allocate(texture, image->get_width(), image->get_height(), 0, image->get_format(),
                             TEXTURE_TYPE_2D, file_flags);
        vs->texture_set_data(texture, image, 0);
        if (custom_width || custom_height) {
            vs->texture_set_size_override(texture, custom_width, custom_height, 0);
        }
    }
    // The custom size wins on each axis where it is not zero. A 300 by 200 image with a custom
    // size of 150 by 100 reports and draws at 150 by 100 while the server keeps all the pixels.
    width = custom_width ? custom_width : stored_width;
    height = custom_height ? custom_height : stored_height;
    flags = file_flags;
    path_to_file = p_path;
    format = image->get_format();
    emit_changed();
    return OK;
}

// In contrast with ImageTexture, neither an unchanged value nor a missing size is treated
// specially: the flags go to the server and the signal is raised on each call.
void StreamTexture::set_flags(uint32_t p_flags) {
    flags = p_flags;
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_flags(texture, flags);
    }
    emit_changed();
}

bool StreamTexture::is_pixel_opaque(int p_x, int p_y) const {
    return alpha_cache_test(alpha_cache, alpha_cache.is_null() ? get_data() : Ref<Image>(), p_x, p_y, width, height);
}

Ref<Image> StreamTexture::get_data() const {
    VisualServer *vs = server_for(texture);
    return vs ? vs->texture_get_data(texture, 0) : Ref<Image>();
}

void StreamTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose,
                 const Ref<Texture> &p_normal_map) const {
    draw_sized(width, height, texture, p_canvas_item, p_pos, p_modulate, p_transpose, p_normal_map);
}

void StreamTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate,
                      bool p_transpose, const Ref<Texture> &p_normal_map) const {
    draw_rect_sized(width, height, texture, p_canvas_item, p_rect, p_tile, p_modulate, p_transpose, p_normal_map);
}

void StreamTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                             const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map,
                             bool p_clip_uv) const {
    draw_rect_region_sized(width, height, texture, p_canvas_item, p_rect, p_src_rect, p_modulate, p_transpose,
                           p_normal_map, p_clip_uv);
}

void StreamTexture::set_path(const String &p_path, bool p_take_over) {
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_path(texture, p_path);
    }
    Resource::set_path(p_path, p_take_over);
}

void StreamTexture::reload_from_path() {
    String path = get_path();
    if (!path.is_resource_file()) {
        return;
    }
    // The resource path names the source asset, while the data to read is the imported file. The
    // two remaps lead from one to the other, and the result is tested again because a remap may
    // give something that is not a file path.
    path = ResourceLoader::import_remap(ResourceLoader::path_remap(path));
    if (!path.is_resource_file()) {
        return;
    }
    (void)load(path);
}

// The flags come from the loaded file, so the property is kept for storage but not offered for
// editing.
void StreamTexture::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name == "flags") {
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
}

void StreamTexture::_bind_methods() {
    ClassDB::bind_method("load", &StreamTexture::load);
    ClassDB::bind_method("get_load_path", &StreamTexture::get_load_path);
    // The setter of this property is load itself, so assigning load_path reads the file at once.
    // The Error it returns is not seen on this route.
    ClassDB::add_property("StreamTexture", PropertyInfo(Variant::STRING, "load_path", PROPERTY_HINT_FILE, "*.stex"),
                          "load", "get_load_path");
}

// -- ResourceFormatLoaderStreamTexture -------------------------------------------------------------

Ref<Resource> ResourceFormatLoaderStreamTexture::load(const String &p_path, const String &p_original_path,
                                                      Error *r_error) {
    (void)p_original_path;
    Ref<StreamTexture> st;
    st.instance();
    const Error err = st->load(p_path);
    // The result is reported through r_error when the caller gave one. On failure the half-made
    // texture is released with its reference and a null one is returned, so no unloaded texture
    // gets out.
    if (r_error) {
        *r_error = err;
    }
    if (err != OK) {
        return Ref<Resource>();
    }
    return st;
}

void ResourceFormatLoaderStreamTexture::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("stex");
}

bool ResourceFormatLoaderStreamTexture::handles_type(const String &p_type) const {
    return p_type == "StreamTexture";
}

String ResourceFormatLoaderStreamTexture::get_resource_type(const String &p_path) const {
    // Lower-casing the extension makes "icon.STEX" match as well.
    if (p_path.get_extension().to_lower() == "stex") {
        return "StreamTexture";
    }
    return "";
}

// -- Reference chains ------------------------------------------------------------------------------

bool Texture::reaches(const Texture *p_texture, const Texture *p_target) {
    // Null on either side reaches nothing, which is what lets the setters accept a null texture to
    // clear a reference.
    if (!p_texture || !p_target) {
        return false;
    }
    // Every way in refuses a loop, so the graph is acyclic; the visited list keeps a shared
    // texture reached along many paths from being walked more than once.
    Vector<const Texture *> stack;
    // A depth-first walk with a stack of its own. The starting texture is compared too, so a
    // texture reaches itself and the setters refuse that case. For example, giving an atlas a
    // proxy whose base is that same atlas takes the proxy off the stack, pushes the atlas, finds
    // the target and returns true.
    Vector<const Texture *> visited;
    (void)stack.push_back(p_texture);
    while (!stack.empty()) {
        const Texture *t = stack[stack.size() - 1];
        stack.remove(stack.size() - 1);
        if (t == p_target) {
            return true;
        }
        if (visited.find(t) >= 0) {
            continue;
        }
        (void)visited.push_back(t);
        // Each class adds the textures it holds. A class that refers to others without overriding
        // this would be a dead end for the walk, and loops through it would go unnoticed.
        t->_get_referenced_textures(&stack);
    }
    return false;
}

namespace {

// Null references are left out, so the walk can use each entry without a test. The pointers own
// nothing; they rely on the texture that listed them still holding its references.
void push_texture(Vector<const Texture *> *r_textures, const Ref<Texture> &p_texture) {
    if (p_texture.is_valid()) {
        (void)r_textures->push_back(p_texture.ptr());
    }
}

// Strict overlap of two rectangles, x first (the order the draws test in).
bool overlaps_strictly(const Rect2 &p_a, const Rect2 &p_b) {
    // Rectangles that only share an edge do not overlap: one covering 0 to 10 and one starting at
    // 10 fail the first test, as 10 >= 10. One of zero size lying strictly inside another does
    // count as overlapping, so callers cannot take a true result to mean there is area to draw.
    return !(p_a.position.x >= p_b.position.x + p_b.size.x || p_b.position.x >= p_a.position.x + p_a.size.x ||
             p_a.position.y >= p_b.position.y + p_b.size.y || p_b.position.y >= p_a.position.y + p_a.size.y);
}

} // namespace

// -- AtlasTexture -----------------------------------------------------------------------------------

void AtlasTexture::set_atlas(const Ref<Texture> &p_atlas) {
    ERR_FAIL_COND(p_atlas == this);
    // Runs before the assignment, so a refused atlas leaves the old one in place. A null atlas
    // passes and clears the reference.
    ERR_FAIL_COND_MSG(Texture::reaches(p_atlas.ptr(), this), "The atlas refers back to this texture.");
    if (atlas == p_atlas) {
        return;
    }
    atlas = p_atlas;
    emit_changed();
}

void AtlasTexture::set_region(const Rect2 &p_region) {
    if (region == p_region) {
        return;
    }
    region = p_region;
    emit_changed();
}

void AtlasTexture::set_margin(const Rect2 &p_margin) {
    if (margin == p_margin) {
        return;
    }
    margin = p_margin;
    emit_changed();
}

void AtlasTexture::set_filter_clip(bool p_enable) {
    filter_clip = p_enable;
    emit_changed();
}

void AtlasTexture::_get_referenced_textures(Vector<const Texture *> *r_textures) const {
    push_texture(r_textures, atlas);
}

// A region width of zero means the full width of the atlas, and the margin is then not added. With
// a region 32 wide and a margin width of 8 the result is 40. Without an atlas or a region the size
// is 1, so users of the size do not meet a zero.
int AtlasTexture::get_width() const {
    if (region.size.width != 0) { // a NaN counts as given
        return truncate_to<int>(region.size.width + margin.size.width);
    }
    return atlas.is_valid() ? atlas->get_width() : 1;
}

int AtlasTexture::get_height() const {
    if (region.size.height != 0) {
        return truncate_to<int>(region.size.height + margin.size.height);
    }
    return atlas.is_valid() ? atlas->get_height() : 1;
}

RID AtlasTexture::get_rid() const {
    return atlas.is_valid() ? atlas->get_rid() : RID();
}

bool AtlasTexture::has_alpha() const {
    return atlas.is_valid() && atlas->has_alpha();
}

void AtlasTexture::set_flags(uint32_t p_flags) {
    if (atlas.is_valid()) {
        atlas->set_flags(p_flags);
    }
}

uint32_t AtlasTexture::get_flags() const {
    return atlas.is_valid() ? atlas->get_flags() : 0;
}

// Moves the point from this texture into the atlas by adding the region's corner and taking off
// the margin's. With the region at x = 64 and a margin offset of 4, x = 10 is tested at 70 in the
// atlas. Points that fall outside the atlas count as transparent, while a missing atlas counts as
// opaque.
bool AtlasTexture::is_pixel_opaque(int p_x, int p_y) const {
    if (atlas.is_null()) {
        return true;
    }
    const int ax = truncate_to<int>(real_t(p_x) + region.position.x - margin.position.x);
    if (ax < 0) {
        return false;
    }
    const int ay = truncate_to<int>(real_t(p_y) + region.position.y - margin.position.y);
    if (ax >= atlas->get_width() || ay < 0 || ay >= atlas->get_height()) {
        return false;
    }
    return atlas->is_pixel_opaque(ax, ay);
}

void AtlasTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose,
                        const Ref<Texture> &p_normal_map) const {
    if (atlas.is_null()) {
        return;
    }
    // Works on a copy, so that a zero axis can be filled in from the atlas without changing the
    // stored region, where zero keeps its meaning of "all of it".
    Rect2 rc = region;
    if (rc.size.width == 0) {
        rc.size.width = atlas->get_width();
    }
    if (rc.size.height == 0) {
        rc.size.height = atlas->get_height();
    }
    // The margin's position shifts the picture; its size only enlarges what get_width and
    // get_height report. The empty border is thus left undrawn, which is what makes a trimmed
    // sprite sit where the untrimmed one did.
    atlas->draw_rect_region(p_canvas_item, Rect2(p_pos + margin.position, rc.size), rc, p_modulate, p_transpose,
                            p_normal_map, true);
}

void AtlasTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate,
                             bool p_transpose, const Ref<Texture> &p_normal_map) const {
    (void)p_tile; // an atlas region never tiles
    if (atlas.is_null()) {
        return;
    }
    Rect2 rc = region;
    if (rc.size.width == 0) {
        rc.size.width = atlas->get_width();
    }
    if (rc.size.height == 0) {
        rc.size.height = atlas->get_height();
    }
    // The target rectangle stands for the region with its margin, so the scale is taken over both.
    // With a region 32 wide, a margin 8 wide at offset 4 and a target 80 wide, the scale is 80 /
    // 40 = 2: the picture starts 8 in and is 64 wide, leaving 8 on each side.
    const real_t sx = p_rect.size.width / (region.size.width + margin.size.width);
    const real_t sy = p_rect.size.height / (region.size.height + margin.size.height);
    const Rect2 dst(p_rect.position.x + margin.position.x * sx, p_rect.position.y + margin.position.y * sy,
                    rc.size.width * sx, rc.size.height * sy);
    atlas->draw_rect_region(p_canvas_item, dst, rc, p_modulate, p_transpose, p_normal_map, true);
}

void AtlasTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                                    const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map,
                                    bool p_clip_uv) const {
    (void)p_clip_uv; // the atlas always clips to its region
    if (atlas.is_null()) {
        return;
    }
    Rect2 rect;
    Rect2 src;
    (void)get_rect_region(p_rect, p_src_rect, rect, src); // false leaves both empty
    atlas->draw_rect_region(p_canvas_item, rect, src, p_modulate, p_transpose, p_normal_map, true);
}

// Turns a request in this texture's coordinates into one in the atlas's, clipped to the region,
// and shrinks the target to match. With the region at x = 100, 32 wide, and no margin, a source
// from -8 to 8 drawn 32 wide has scale 2; the source becomes 92 to 108, is clipped to 100 to 108,
// and lands 16 in and 16 wide.
bool AtlasTexture::get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect,
                                   Rect2 &r_src_rect) const {
    if (atlas.is_null()) {
        return false;
    }
    Rect2 src = p_src_rect;
    // A source with no size at all stands for the whole region.
    if (src.size.width == 0 && src.size.height == 0) {
        src.size = region.size;
    }
    // The scale is taken before clipping. Taken afterwards, the part that is left would be
    // stretched over the whole target instead of keeping its place and size.
    const real_t sx = p_rect.size.width / src.size.width;
    const real_t sy = p_rect.size.height / src.size.height;
    src.position.x += region.position.x - margin.position.x;
    src.position.y += region.position.y - margin.position.y;
    if (!overlaps_strictly(region, src)) {
        return false;
    }
    // The common part of source and region, in atlas coordinates. The overlap test above makes
    // sure that the right and bottom edges do not fall before the left and top ones for ordinary
    // sizes.
    Rect2 c;
    c.position.x = MAX(src.position.x, region.position.x);
    c.position.y = MAX(src.position.y, region.position.y);
    c.size.width = MIN(src.position.x + src.size.width, region.position.x + region.size.width) - c.position.x;
    c.size.height = MIN(src.position.y + src.size.height, region.position.y + region.size.height) - c.position.y;
    if (c.size.width == 0 && c.size.height == 0) {
        return false;
    }
    // How far the clipped part starts inside the requested source; times the scale, this becomes
    // the shift of the target.
    real_t ox = c.position.x - src.position.x;
    real_t oy = c.position.y - src.position.y;
    // A negative scale mirrors the picture, so the border on the far side must come first. The
    // added term is the far margin less the near one. With a margin width of 10 at offset 2, a
    // source starting at the texture's edge has ox = 2, which becomes -(2 + 10 - 4) = -8; times a
    // scale of -1 this shifts the target by 8, the far margin.
    if (sx < 0) {
        ox = -(ox + (margin.size.width - margin.position.x - margin.position.x));
    }
    if (sy < 0) {
        oy = -(oy + (margin.size.height - margin.position.y - margin.position.y));
    }
    r_rect = Rect2(p_rect.position.x + ox * sx, p_rect.position.y + oy * sy, c.size.width * sx, c.size.height * sy);
    r_src_rect = c;
    return true;
}

// Cuts the region out of the atlas's image. The margin is not part of the result, so the image can
// be smaller than the size this texture reports.
Ref<Image> AtlasTexture::get_data() const {
    if (atlas.is_null() || atlas->get_data().is_null()) {
        return Ref<Image>();
    }
    return atlas->get_data()->get_rect(region);
}

void AtlasTexture::_bind_methods() {
    ClassDB::bind_method("set_atlas", &AtlasTexture::set_atlas);
    ClassDB::bind_method("get_atlas", &AtlasTexture::get_atlas);
    ClassDB::bind_method("set_region", &AtlasTexture::set_region);
    ClassDB::bind_method("get_region", &AtlasTexture::get_region);
    ClassDB::bind_method("set_margin", &AtlasTexture::set_margin);
    ClassDB::bind_method("get_margin", &AtlasTexture::get_margin);
    ClassDB::bind_method("set_filter_clip", &AtlasTexture::set_filter_clip);
    ClassDB::bind_method("has_filter_clip", &AtlasTexture::has_filter_clip);

    const StringName cls = "AtlasTexture";
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "atlas", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_atlas", "get_atlas");
    ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "region"), "set_region", "get_region");
    ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "margin"), "set_margin", "get_margin");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "filter_clip"), "set_filter_clip", "has_filter_clip");
}

// -- MeshTexture ------------------------------------------------------------------------------------

MeshTexture::MeshTexture() {}

MeshTexture::~MeshTexture() {}

void MeshTexture::set_mesh(const Ref<Mesh> &p_mesh) {
    mesh = p_mesh;
}

Ref<Mesh> MeshTexture::get_mesh() const {
    return mesh;
}

void MeshTexture::set_image_size(const Size2 &p_size) {
    width = truncate_to<int>(p_size.width);
    height = truncate_to<int>(p_size.height);
}

void MeshTexture::set_base_texture(const Ref<Texture> &p_texture) {
    ERR_FAIL_COND_MSG(Texture::reaches(p_texture.ptr(), this), "The base texture refers back to this texture.");
    base_texture = p_texture;
}

void MeshTexture::_get_referenced_textures(Vector<const Texture *> *r_textures) const {
    push_texture(r_textures, base_texture);
}

// Draws the mesh at its own scale with only its origin moved, so the image size has no influence
// here; it matters once a target rectangle is given.
void MeshTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose,
                       const Ref<Texture> &p_normal_map) const {
    (void)p_transpose;
    if (mesh.is_null() || base_texture.is_null()) {
        return;
    }
    Transform2D xform;
    xform.set_origin(p_pos);
    VisualServer::get_singleton()->canvas_item_add_mesh(p_canvas_item, mesh->get_rid(), xform, p_modulate,
                                                        base_texture->get_rid(), normal_map_rid(p_normal_map));
}

void MeshTexture::_draw_scaled(RID p_canvas_item, const Rect2 &p_rect, const Color &p_modulate, bool p_transpose,
                               const Ref<Texture> &p_normal_map) const {
    // A zero image size would scale by infinity: such a texture shows nothing.
    if (mesh.is_null() || base_texture.is_null() || width == 0 || height == 0) {
        return;
    }
    // A negative target size gives a negative scale and so mirrors the mesh, and the origin is
    // moved to bring it back into place. With an image width of 100 and a target width of -100,
    // the scale is -1 and the origin goes 100 to the right, so vertices from 0 to 100 cover the
    // 100 units after the position, in reverse.
    Vector2 origin = p_rect.position;
    if (p_rect.size.x < 0) {
        origin.x += width;
    }
    if (p_rect.size.y < 0) {
        origin.y += height;
    }
    Transform2D xform;
    xform.set_origin(origin);
    // The image size says how many units of the mesh fill the target. An image size of 100 by 50
    // drawn into 200 by 100 scales both axes by 2. The mesh's real bounds are not consulted.
    xform.elements[0] = Vector2(p_rect.size.x / real_t(width), 0);
    xform.elements[1] = Vector2(0, p_rect.size.y / real_t(height));
    if (p_transpose) {
        SWAP(xform.elements[0][1], xform.elements[1][0]);
        SWAP(xform.elements[0][0], xform.elements[1][1]);
    }
    VisualServer::get_singleton()->canvas_item_add_mesh(p_canvas_item, mesh->get_rid(), xform, p_modulate,
                                                        base_texture->get_rid(), normal_map_rid(p_normal_map));
}

void MeshTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate,
                            bool p_transpose, const Ref<Texture> &p_normal_map) const {
    (void)p_tile;
    _draw_scaled(p_canvas_item, p_rect, p_modulate, p_transpose, p_normal_map);
}

// The source rectangle and the clipping choice are not used: the whole mesh is scaled into the
// target, just as in draw_rect.
void MeshTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                                   const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map,
                                   bool p_clip_uv) const {
    (void)p_src_rect;
    (void)p_clip_uv;
    _draw_scaled(p_canvas_item, p_rect, p_modulate, p_transpose, p_normal_map);
}

void MeshTexture::_bind_methods() {
    ClassDB::bind_method("set_mesh", &MeshTexture::set_mesh);
    ClassDB::bind_method("get_mesh", &MeshTexture::get_mesh);
    ClassDB::bind_method("set_image_size", &MeshTexture::set_image_size);
    ClassDB::bind_method("get_image_size", &MeshTexture::get_image_size);
    ClassDB::bind_method("set_base_texture", &MeshTexture::set_base_texture);
    ClassDB::bind_method("get_base_texture", &MeshTexture::get_base_texture);

    const StringName cls = "MeshTexture";
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"), "set_mesh",
                          "get_mesh");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "base_texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_base_texture", "get_base_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "image_size", PROPERTY_HINT_RANGE, "0,16384,1"),
                          "set_image_size", "get_image_size");
}

// -- LargeTexture -----------------------------------------------------------------------------------

int LargeTexture::add_piece(const Point2 &p_offset, const Ref<Texture> &p_texture) {
    // Refusing null here and in set_piece_texture keeps every stored piece pointing at a texture,
    // and the drawing, flag and alpha loops below depend on that. The result is the index of the
    // new piece, or -1 when it was refused.
    ERR_FAIL_COND_V(p_texture.is_null(), -1);
    ERR_FAIL_COND_V_MSG(Texture::reaches(p_texture.ptr(), this), -1, "The piece refers back to this texture.");
    Piece piece;
    piece.offset = p_offset;
    piece.texture = p_texture;
    (void)pieces.push_back(piece);
    return pieces.size() - 1;
}

void LargeTexture::set_piece_offset(int p_idx, const Point2 &p_offset) {
    ERR_FAIL_INDEX(p_idx, pieces.size());
    pieces.write[p_idx].offset = p_offset;
}

void LargeTexture::set_piece_texture(int p_idx, const Ref<Texture> &p_texture) {
    ERR_FAIL_COND(p_texture == this);
    ERR_FAIL_COND(p_texture.is_null());
    // All the checks come before the write, so a refused texture leaves the piece unchanged.
    ERR_FAIL_INDEX(p_idx, pieces.size());
    ERR_FAIL_COND_MSG(Texture::reaches(p_texture.ptr(), this), "The piece refers back to this texture.");
    pieces.write[p_idx].texture = p_texture;
}

// The size is stated by the caller and not worked out from the pieces. draw_rect uses it as the
// extent that fills the target, so pieces reaching beyond it are drawn beyond the target.
void LargeTexture::set_size(const Size2 &p_size) {
    width = truncate_to<int>(p_size.width);
    height = truncate_to<int>(p_size.height);
}

void LargeTexture::clear() {
    pieces.clear();
    width = 0;
    height = 0;
}

Point2 LargeTexture::get_piece_offset(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, pieces.size(), Point2());
    return pieces[p_idx].offset;
}

Ref<Texture> LargeTexture::get_piece_texture(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, pieces.size(), Ref<Texture>());
    return pieces[p_idx].texture;
}

// The array holds an offset and a texture for each piece and then the total size, so its length is
// odd: two pieces make five elements. The length is tested before clear(), so a malformed array
// does not cost the existing pieces.
void LargeTexture::_set_data(const Array &p_array) {
    ERR_FAIL_COND(p_array.size() < 1);
    ERR_FAIL_COND(!(p_array.size() & 1));
    clear();
    for (int i = 0; i < p_array.size() - 1; i += 2) {
        const Variant &offset = p_array[i];
        Point2 ofs;
        // A three-component vector is accepted as well, with z ignored. Any other type leaves the
        // offset at its default.
        if (offset.get_type() == Variant::VECTOR2) {
            ofs = offset;
        } else if (offset.get_type() == Variant::VECTOR3) {
            const Vector3 v = offset;
            ofs = Point2(v.x, v.y);
        }
        // The element is converted to an object only when it holds one, and the cast then yields
        // null for objects that are not textures. Such a pair adds no piece, so the pieces after
        // it get lower indices than they had in the array.
        Object *obj = p_array[i + 1].get_type() == Variant::OBJECT ? static_cast<Object *>(p_array[i + 1]) : nullptr;
        Ref<Texture> tex;
        if (Texture *t = Object::cast_to<Texture>(obj)) {
            tex = Ref<Texture>(t);
        }
        (void)add_piece(ofs, tex); // a null texture reports and adds no piece
    }
    const Variant &last = p_array[p_array.size() - 1];
    Size2 size;
    if (last.get_type() == Variant::VECTOR2) {
        size = last;
    } else if (last.get_type() == Variant::VECTOR3) {
        const Vector3 v = last;
        size = Size2(v.x, v.y);
    }
    // Comes last because clear() above set the size to zero.
    set_size(size);
}

// Writes the layout that _set_data reads: offset and texture by turns, then the size as the
// closing element. A change to one needs the same change in the other.
Array LargeTexture::_get_data() const {
    Array data;
    for (int i = 0; i < pieces.size(); i++) {
        (void)data.push_back(pieces[i].offset);
        (void)data.push_back(Variant(pieces[i].texture.ptr()));
    }
    (void)data.push_back(Size2(width, height));
    return data;
}

void LargeTexture::_get_referenced_textures(Vector<const Texture *> *r_textures) const {
    for (int i = 0; i < pieces.size(); i++) {
        push_texture(r_textures, pieces[i].texture);
    }
}

bool LargeTexture::has_alpha() const {
    for (int i = 0; i < pieces.size(); i++) {
        if (pieces[i].texture->has_alpha()) {
            return true;
        }
    }
    return false;
}

void LargeTexture::set_flags(uint32_t p_flags) {
    for (int i = 0; i < pieces.size(); i++) {
        pieces[i].texture->set_flags(p_flags);
    }
}

uint32_t LargeTexture::get_flags() const {
    // The first piece answers for all of them, which holds as long as the flags are set through
    // this class, since set_flags gives every piece the same value.
    return pieces.empty() ? 0 : pieces[0].texture->get_flags();
}

bool LargeTexture::is_pixel_opaque(int p_x, int p_y) const {
    const real_t x = real_t(p_x);
    const real_t y = real_t(p_y);
    for (int i = 0; i < pieces.size(); i++) {
        const Piece &piece = pieces[i];
        if (piece.texture.is_null()) {
            continue;
        }
        const Size2 ps = piece.texture->get_size();
        // The near edges belong to the piece and the far ones do not, so pieces laid side by side
        // do not both claim the seam: one 64 wide at offset 0 takes 63, and x = 64 goes to its
        // neighbour. Where pieces overlap, the earliest in the list answers, and a point on no
        // piece is reported as opaque.
        if (piece.offset.x <= x && x < piece.offset.x + ps.x && piece.offset.y <= y && y < piece.offset.y + ps.y) {
            return piece.texture->is_pixel_opaque(truncate_to<int>(x - piece.offset.x),
                                                  truncate_to<int>(y - piece.offset.y));
        }
    }
    return true;
}

void LargeTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose,
                        const Ref<Texture> &p_normal_map) const {
    for (int i = 0; i < pieces.size(); i++) {
        pieces[i].texture->draw(p_canvas_item, p_pos + pieces[i].offset, p_modulate, p_transpose, p_normal_map);
    }
}

void LargeTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate,
                             bool p_transpose, const Ref<Texture> &p_normal_map) const {
    (void)p_tile;
    if (width == 0 || height == 0) {
        return;
    }
    // Offsets and piece sizes are scaled alike, which keeps the pieces joined. With a width of 200
    // drawn 100 wide the factor is 0.5, so a piece at 100 that is 50 wide lands 50 in and 25 wide.
    const real_t sx = p_rect.size.x / real_t(width);
    const real_t sy = p_rect.size.y / real_t(height);
    for (int i = 0; i < pieces.size(); i++) {
        const Size2 ps = pieces[i].texture->get_size();
        const Rect2 dst(p_rect.position.x + pieces[i].offset.x * sx, p_rect.position.y + pieces[i].offset.y * sy,
                        ps.x * sx, ps.y * sy);
        pieces[i].texture->draw_rect(p_canvas_item, dst, false, p_modulate, p_transpose, p_normal_map);
    }
}

void LargeTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect,
                                    const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map,
                                    bool p_clip_uv) const {
    (void)p_clip_uv;
    // The scale divides by the source size, so a source with no extent on either axis ends the
    // call with nothing drawn.
    if (p_src_rect.size.x == 0 || p_src_rect.size.y == 0) {
        return;
    }
    const real_t sx = p_rect.size.x / p_src_rect.size.x;
    const real_t sy = p_rect.size.y / p_src_rect.size.y;
    for (int i = 0; i < pieces.size(); i++) {
        const Size2 ps = pieces[i].texture->get_size();
        const Rect2 pr(pieces[i].offset, ps);
        // The source is tested against the piece, source first, as the stored form expects.
        if (!overlaps_strictly(p_src_rect, pr)) {
            continue;
        }
        // The common part is found in the coordinates of the whole texture. The source is then
        // made relative to the piece, and the target relative to the requested source. With a
        // piece at x = 64, 64 wide, and a source from 32 to 96 drawn 128 wide, the common part is
        // 64 to 96: the piece is read from 0 to 32 and drawn 64 in, 64 wide.
        Rect2 c;
        c.position.x = MAX(pr.position.x, p_src_rect.position.x);
        c.position.y = MAX(pr.position.y, p_src_rect.position.y);
        c.size.x = MIN(pr.position.x + pr.size.x, p_src_rect.position.x + p_src_rect.size.x) - c.position.x;
        c.size.y = MIN(pr.position.y + pr.size.y, p_src_rect.position.y + p_src_rect.size.y) - c.position.y;
        const Rect2 src(c.position - pr.position, c.size);
        const Rect2 dst(p_rect.position.x + (c.position.x - p_src_rect.position.x) * sx,
                        p_rect.position.y + (c.position.y - p_src_rect.position.y) * sy, c.size.x * sx,
                        c.size.y * sy);
        pieces[i].texture->draw_rect_region(p_canvas_item, dst, src, p_modulate, p_transpose, p_normal_map, false);
    }
}

void LargeTexture::_bind_methods() {
    ClassDB::bind_method("add_piece", &LargeTexture::add_piece);
    ClassDB::bind_method("set_piece_offset", &LargeTexture::set_piece_offset);
    ClassDB::bind_method("set_piece_texture", &LargeTexture::set_piece_texture);
    ClassDB::bind_method("set_size", &LargeTexture::set_size);
    ClassDB::bind_method("clear", &LargeTexture::clear);
    ClassDB::bind_method("get_piece_count", &LargeTexture::get_piece_count);
    ClassDB::bind_method("get_piece_offset", &LargeTexture::get_piece_offset);
    ClassDB::bind_method("get_piece_texture", &LargeTexture::get_piece_texture);
    ClassDB::bind_method("_set_data", &LargeTexture::_set_data);
    ClassDB::bind_method("_get_data", &LargeTexture::_get_data);

    // One property carries offsets, textures and size together, because the number of pieces
    // varies and the size must be restored after them.
    ClassDB::add_property("LargeTexture",
                          PropertyInfo(Variant::ARRAY, "_data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_NETWORK | PROPERTY_USAGE_INTERNAL),
                          "_set_data", "_get_data");
}

// -- ProxyTexture -----------------------------------------------------------------------------------

ProxyTexture::ProxyTexture() {
    if (VisualServer *vs = VisualServer::get_singleton()) {
        proxy = vs->texture_create();
    }
}

ProxyTexture::~ProxyTexture() {
    if (VisualServer *vs = server_for(proxy)) {
        vs->free(proxy);
    }
}

void ProxyTexture::set_base(const Ref<Texture> &p_texture) {
    ERR_FAIL_COND(p_texture == this);
    ERR_FAIL_COND_MSG(Texture::reaches(p_texture.ptr(), this), "The base refers back to this texture.");
    base = p_texture;
    if (VisualServer *vs = server_for(proxy)) {
        // The server texture made in the constructor stays the same and is pointed at the new
        // base, so whatever already uses it follows the change. A null base sends an empty RID,
        // which detaches the old one.
        vs->texture_set_proxy(proxy, base.is_valid() ? base->get_rid() : RID());
    }
}

void ProxyTexture::_get_referenced_textures(Vector<const Texture *> *r_textures) const {
    push_texture(r_textures, base);
}

int ProxyTexture::get_width() const {
    // Without a base the size is 1 by 1 and not zero, as for an atlas texture that has no atlas.
    return base.is_valid() ? base->get_width() : 1;
}

int ProxyTexture::get_height() const {
    return base.is_valid() ? base->get_height() : 1;
}

bool ProxyTexture::has_alpha() const {
    return base.is_valid() && base->has_alpha();
}

uint32_t ProxyTexture::get_flags() const {
    return base.is_valid() ? base->get_flags() : 0;
}

void ProxyTexture::_bind_methods() {
    ClassDB::bind_method("set_base", &ProxyTexture::set_base);
    ClassDB::bind_method("get_base", &ProxyTexture::get_base);
    ClassDB::add_property("ProxyTexture",
                          PropertyInfo(Variant::OBJECT, "base", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_base",
                          "get_base");
}

// -- ExternalTexture --------------------------------------------------------------------------------

ExternalTexture::ExternalTexture() {
    if (VisualServer *vs = VisualServer::get_singleton()) {
        texture = vs->texture_create();
        // Type 1 is the external kind, which no script constant names.
        vs->texture_allocate(texture, 1, 1, 0, Image::FORMAT_RGBA8, VisualServer::TextureType(1),
                             FLAG_VIDEO_SURFACE);
    }
    emit_changed();
}

ExternalTexture::~ExternalTexture() {
    if (VisualServer *vs = server_for(texture)) {
        vs->free(texture);
    }
}

void ExternalTexture::set_size(const Size2 &p_size) {
    // Written as a negated test so that a NaN, for which every comparison is false, is refused
    // along with zero and negative sizes.
    if (!(p_size.x > 0 && p_size.y > 0)) {
        return;
    }
    size = p_size;
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_size_override(texture, truncate_to<int>(p_size.x), truncate_to<int>(p_size.y), 0);
    }
}

uint32_t ExternalTexture::get_external_texture_id() {
    VisualServer *vs = server_for(texture);
    // The id belongs to the server's texture and is asked for on each call; 0 is returned when
    // there is no server texture.
    return vs ? vs->texture_get_texid(texture) : 0;
}

void ExternalTexture::_bind_methods() {
    ClassDB::bind_method("set_size", &ExternalTexture::set_size);
    ClassDB::bind_method("get_external_texture_id", &ExternalTexture::get_external_texture_id);
    ClassDB::add_property("ExternalTexture", PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
}

// -- CameraTexture ----------------------------------------------------------------------------------

namespace {

// The feed is looked up by id on every use and no reference to it is stored. A feed that appears
// or goes away later is therefore noticed at the next call, and a null result is an ordinary case
// that each caller handles.
Ref<CameraFeed> feed_of(int p_id) {
    CameraServer *cs = CameraServer::get_singleton();
    return cs ? cs->find_feed_by_id(p_id) : Ref<CameraFeed>();
}

} // namespace

int CameraTexture::get_width() const {
    Ref<CameraFeed> feed = feed_of(camera_feed_id);
    // No feed gives a size of zero, in contrast with the 1 that proxy and atlas textures fall back
    // to.
    return feed.is_valid() ? feed->get_allocated_width() : 0;
}

int CameraTexture::get_height() const {
    Ref<CameraFeed> feed = feed_of(camera_feed_id);
    return feed.is_valid() ? feed->get_allocated_height() : 0;
}

RID CameraTexture::get_rid() const {
    Ref<CameraFeed> feed = feed_of(camera_feed_id);
    // A feed holds two planes; any other value shows none.
    if (feed.is_null() || which_feed < 0 || which_feed >= CameraServer::FEED_IMAGES) {
        return RID();
    }
    return feed->get_texture_rid(which_feed);
}

void CameraTexture::set_camera_active(bool p_active) {
    Ref<CameraFeed> feed = feed_of(camera_feed_id);
    // Without a matching feed the request is dropped and not remembered, so it has to be made
    // again once the feed exists.
    if (feed.is_valid()) {
        feed->set_active(p_active);
    }
}

bool CameraTexture::get_camera_active() const {
    Ref<CameraFeed> feed = feed_of(camera_feed_id);
    return feed.is_valid() && feed->is_active();
}

void CameraTexture::_bind_methods() {
    ClassDB::bind_method("set_camera_feed_id", &CameraTexture::set_camera_feed_id);
    ClassDB::bind_method("get_camera_feed_id", &CameraTexture::get_camera_feed_id);
    ClassDB::bind_method("set_which_feed", &CameraTexture::set_which_feed);
    ClassDB::bind_method("get_which_feed", &CameraTexture::get_which_feed);
    ClassDB::bind_method("set_camera_active", &CameraTexture::set_camera_active);
    ClassDB::bind_method("get_camera_active", &CameraTexture::get_camera_active);

    const StringName cls = "CameraTexture";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "camera_feed_id"), "set_camera_feed_id",
                          "get_camera_feed_id");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "which_feed"), "set_which_feed", "get_which_feed");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "camera_is_active"), "set_camera_active",
                          "get_camera_active");
}

// -- AnimatedTexture --------------------------------------------------------------------------------

AnimatedTexture::AnimatedTexture() {
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs) {
        return;
    }
    proxy = vs->texture_create();
    // The server is told that this texture changes over time, and its signal before each frame
    // then drives _update_proxy. The signal finds the method by name, so the binding in
    // _bind_methods is needed for the animation to run. Without a server neither happens, and time
    // stands still.
    vs->texture_set_animated_redraw(proxy, true);
    (void)vs->connect("frame_pre_draw", this, "_update_proxy");
}

AnimatedTexture::~AnimatedTexture() {
    if (VisualServer *vs = server_for(proxy)) {
        vs->free(proxy);
    }
}

void AnimatedTexture::set_frames(int p_frames) {
    // This check needs only a constant and so can run before the lock is taken. set_current_frame
    // compares with frame_count, which another thread may change, and so checks while holding it.
    ERR_FAIL_COND(p_frames < 1 || p_frames > MAX_FRAMES);
    RWLockWrite lock(rw_lock);
    frame_count = p_frames;
}

int AnimatedTexture::get_frames() const {
    RWLockRead lock(rw_lock);
    return frame_count;
}

void AnimatedTexture::set_current_frame(int p_frame) {
    RWLockWrite lock(rw_lock);
    ERR_FAIL_COND(p_frame < 0 || p_frame >= frame_count);
    current_frame = p_frame;
}

int AnimatedTexture::get_current_frame() const {
    RWLockRead lock(rw_lock);
    return current_frame;
}

void AnimatedTexture::set_pause(bool p_pause) {
    RWLockWrite lock(rw_lock);
    pause = p_pause;
}

bool AnimatedTexture::get_pause() const {
    RWLockRead lock(rw_lock);
    return pause;
}

void AnimatedTexture::set_oneshot(bool p_oneshot) {
    RWLockWrite lock(rw_lock);
    oneshot = p_oneshot;
}

bool AnimatedTexture::get_oneshot() const {
    RWLockRead lock(rw_lock);
    return oneshot;
}

void AnimatedTexture::set_fps(float p_fps) {
    ERR_FAIL_COND(p_fps < 0 || p_fps >= 1000);
    RWLockWrite lock(rw_lock);
    fps = p_fps;
}

float AnimatedTexture::get_fps() const {
    RWLockRead lock(rw_lock);
    return fps;
}

void AnimatedTexture::set_frame_texture(int p_frame, const Ref<Texture> &p_texture) {
    ERR_FAIL_COND(p_texture == this);
    // Any slot up to MAX_FRAMES may be filled, whatever the current frame count is, so textures
    // and delays can be set before the count is raised.
    ERR_FAIL_INDEX(p_frame, MAX_FRAMES);
    // The walk takes the read locks of the textures it meets: it must run before this one's
    // write lock is held.
    ERR_FAIL_COND_MSG(Texture::reaches(p_texture.ptr(), this), "The frame refers back to this texture.");
    RWLockWrite lock(rw_lock);
    frames[p_frame].texture = p_texture;
}

Ref<Texture> AnimatedTexture::get_frame_texture(int p_frame) const {
    ERR_FAIL_INDEX_V(p_frame, MAX_FRAMES, Ref<Texture>());
    RWLockRead lock(rw_lock);
    return frames[p_frame].texture;
}

void AnimatedTexture::set_frame_delay(int p_frame, float p_delay_sec) {
    ERR_FAIL_INDEX(p_frame, MAX_FRAMES);
    RWLockWrite lock(rw_lock);
    frames[p_frame].delay_sec = p_delay_sec;
}

float AnimatedTexture::get_frame_delay(int p_frame) const {
    ERR_FAIL_INDEX_V(p_frame, MAX_FRAMES, 0.0f);
    RWLockRead lock(rw_lock);
    return frames[p_frame].delay_sec;
}

float AnimatedTexture::get_accumulated_time() const {
    RWLockRead lock(rw_lock);
    return time;
}

void AnimatedTexture::_get_referenced_textures(Vector<const Texture *> *r_textures) const {
    RWLockRead lock(rw_lock);
    // Lists all the slots and not just those below the frame count. A loop hidden in an unused
    // slot would otherwise become live as soon as the count was raised.
    for (int i = 0; i < MAX_FRAMES; i++) {
        push_texture(r_textures, frames[i].texture);
    }
}

void AnimatedTexture::_update_proxy() {
    const uint64_t now = OS::get_singleton()->get_ticks_usec();
    float elapsed = 0.0f;
    {
        RWLockWrite lock(rw_lock);
        // The first call has no earlier time to compare with and passes 0, so the time since the
        // program started is not taken for animation time. The division is done in double and
        // narrowed afterwards: 16667 microseconds become about 0.0167 seconds.
        if (prev_ticks != 0) {
            elapsed = float(double(now - prev_ticks) / 1000000.0);
        }
        prev_ticks = now;
    }
    // Called after the inner scope has released the lock, because _advance takes the write lock
    // itself.
    _advance(elapsed);
}

void AnimatedTexture::_advance(float p_elapsed) {
    RWLockWrite lock(rw_lock);
    // Time stands still while paused: adding it would replay the whole pause as a burst of frame
    // steps on resuming.
    if (!pause) {
        time += p_elapsed;
    }
    // A frame stays for its own delay plus one period of the frame rate. With 4 fps and a delay of
    // 0.5 it lasts 0.75 seconds, so an accumulated time of 1.0 moves on by one frame and leaves
    // 0.25. A rate of 0 adds nothing, and the delays alone decide.
    const float limit = fps == 0 ? 0.0f : 1.0f / fps;
    if (frame_count != 0 && !pause) {
        int steps = 0;
        // current_frame can lie beyond a count lowered since: it is a valid slot all the same.
        while (time > frames[current_frame].delay_sec + limit) {
            // The duration is taken before current_frame moves on, since what has to be subtracted
            // is the time of the frame that just ended.
            const float duration = frames[current_frame].delay_sec + limit;
            current_frame++;
            if (current_frame >= frame_count) {
                // Past the end, a one-shot animation stays on its last frame and any other starts
                // again at 0. This also brings a frame beyond a lowered count back into range.
                current_frame = oneshot ? frame_count - 1 : 0;
            }
            time -= duration;
            // At most frame_count steps are made per call. This ends the loop when delays and
            // period are all zero, and it bounds the work after a long stall: with three frames of
            // 0.1 seconds and a time of 1.0, three steps are made and the remaining 0.7 is left
            // for the next calls.
            if (++steps >= frame_count) {
                break;
            }
        }
    }
    const Ref<Texture> &shown = frames[current_frame].texture;
    // An empty slot does not touch the proxy, so the texture shown before stays visible during
    // that frame.
    if (shown.is_valid()) {
        if (VisualServer *vs = server_for(proxy)) {
            vs->texture_set_proxy(proxy, shown->get_rid());
        }
    }
}

int AnimatedTexture::get_width() const {
    // The read lock is held until the frame's texture has answered, so neither the current frame
    // nor the texture in its slot can be exchanged in between. The size can thus differ from one
    // frame to the next, and an empty slot reports 1.
    RWLockRead lock(rw_lock);
    const Ref<Texture> &t = frames[current_frame].texture;
    return t.is_valid() ? t->get_width() : 1;
}

int AnimatedTexture::get_height() const {
    RWLockRead lock(rw_lock);
    const Ref<Texture> &t = frames[current_frame].texture;
    return t.is_valid() ? t->get_height() : 1;
}

bool AnimatedTexture::is_pixel_opaque(int p_x, int p_y) const {
    RWLockRead lock(rw_lock);
    const Ref<Texture> &t = frames[current_frame].texture;
    return t.is_valid() ? t->is_pixel_opaque(p_x, p_y) : true;
}

bool AnimatedTexture::has_alpha() const {
    RWLockRead lock(rw_lock);
    const Ref<Texture> &t = frames[current_frame].texture;
    return t.is_valid() && t->has_alpha();
}

uint32_t AnimatedTexture::get_flags() const {
    RWLockRead lock(rw_lock);
    const Ref<Texture> &t = frames[current_frame].texture;
    return t.is_valid() ? t->get_flags() : 0;
}

Ref<Image> AnimatedTexture::get_data() const {
    RWLockRead lock(rw_lock);
    const Ref<Texture> &t = frames[current_frame].texture;
    return t.is_valid() ? t->get_data() : Ref<Image>();
}

void AnimatedTexture::_validate_property(PropertyInfo &r_property) const {
    const String name = r_property.name;
    if (!name.begins_with("frame_")) {
        return;
    }
    // Takes the number out of names such as "frame_3/texture": the part before the slash is
    // "frame_3", and its second piece at the underscore is "3". Slots at or beyond the frame count
    // get a usage of 0, which leaves them out of both the editor and saved files. The "frames"
    // property has no underscore and was let through above.
    const int frame = name.get_slicec('/', 0).get_slicec('_', 1).to_int();
    if (frame >= get_frames()) {
        r_property.usage = 0;
    }
}

void AnimatedTexture::_bind_methods() {
    ClassDB::bind_method("set_frames", &AnimatedTexture::set_frames);
    ClassDB::bind_method("get_frames", &AnimatedTexture::get_frames);
    ClassDB::bind_method("set_current_frame", &AnimatedTexture::set_current_frame);
    ClassDB::bind_method("get_current_frame", &AnimatedTexture::get_current_frame);
    ClassDB::bind_method("set_pause", &AnimatedTexture::set_pause);
    ClassDB::bind_method("get_pause", &AnimatedTexture::get_pause);
    ClassDB::bind_method("set_oneshot", &AnimatedTexture::set_oneshot);
    ClassDB::bind_method("get_oneshot", &AnimatedTexture::get_oneshot);
    ClassDB::bind_method("set_fps", &AnimatedTexture::set_fps);
    ClassDB::bind_method("get_fps", &AnimatedTexture::get_fps);
    ClassDB::bind_method("set_frame_texture", &AnimatedTexture::set_frame_texture);
    ClassDB::bind_method("get_frame_texture", &AnimatedTexture::get_frame_texture);
    ClassDB::bind_method("set_frame_delay", &AnimatedTexture::set_frame_delay);
    ClassDB::bind_method("get_frame_delay", &AnimatedTexture::get_frame_delay);
    ClassDB::bind_method("_update_proxy", &AnimatedTexture::_update_proxy);

    const StringName cls = "AnimatedTexture";
    // Bit 16 is an editor hint ("update all on change") that nothing here reads; kept for files.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "frames", PROPERTY_HINT_RANGE, "1," + itos(MAX_FRAMES),
                                       PROPERTY_USAGE_DEFAULT | (1 << 16)),
                          "set_frames", "get_frames");
    // With a usage of 0 the current frame can be reached from scripts but is neither saved nor
    // shown in the editor.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "current_frame", PROPERTY_HINT_NONE, "", 0),
                          "set_current_frame", "get_current_frame");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pause"), "set_pause", "get_pause");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "oneshot"), "set_oneshot", "get_oneshot");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "fps", PROPERTY_HINT_RANGE, "0,1024,0.1"), "set_fps",
                          "get_fps");
    // Each slot gets a texture and a delay property that share their accessors; the index i given
    // at the end is passed to them as the frame number. All the slots are registered, and
    // _validate_property hides the ones not in use.
    for (int i = 0; i < MAX_FRAMES; i++) {
        ClassDB::add_property(cls,
                              PropertyInfo(Variant::OBJECT, "frame_" + itos(i) + "/texture",
                                           PROPERTY_HINT_RESOURCE_TYPE, "Texture",
                                           PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNAL),
                              "set_frame_texture", "get_frame_texture", i);
        ClassDB::add_property(cls,
                              PropertyInfo(Variant::REAL, "frame_" + itos(i) + "/delay_sec", PROPERTY_HINT_RANGE,
                                           "0.0,16.0,0.01", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNAL),
                              "set_frame_delay", "get_frame_delay", i);
    }
    ClassDB::bind_integer_constant(cls, StringName(), "MAX_FRAMES", MAX_FRAMES);
}

// -- CubeMap ----------------------------------------------------------------------------------------

namespace {

// The position in this table is the Side value: _set and _get turn the index straight into a Side.
// The order must follow that enum, and the names are property names, so changing them would break
// what was stored under them.
const char *const cube_side_names[6] = {"side/left", "side/right", "side/bottom", "side/top", "side/front", "side/back"};

} // namespace

CubeMap::CubeMap() {
    if (VisualServer *vs = VisualServer::get_singleton()) {
        cubemap = vs->texture_create();
    }
}

CubeMap::~CubeMap() {
    if (VisualServer *vs = server_for(cubemap)) {
        vs->free(cubemap);
    }
}

// Tells whether some face has been set, which here also means that the size and format are settled
// and the server storage has been allocated.
bool CubeMap::_has_face() const {
    for (bool v : valid) {
        if (v) {
            return true;
        }
    }
    return false;
}

void CubeMap::set_side(Side p_side, const Ref<Image> &p_image) {
    ERR_FAIL_COND(p_image.is_null());
    if (unlikely(p_image->is_empty())) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_image->empty()\" is true.");
        return;
    }
    ERR_FAIL_INDEX(p_side, 6);
    // The first face decides the size and format for all six and triggers the allocation, using
    // the flags stored so far. Later faces only have to match it. The sides can come in any order.
    if (!_has_face()) {
        width = p_image->get_width();
        height = p_image->get_height();
        format = p_image->get_format();
        if (VisualServer *vs = server_for(cubemap)) {
            vs->texture_allocate(cubemap, width, height, 0, format, VisualServer::TEXTURE_TYPE_CUBEMAP, flags);
        }
    } else {
        // The server allocated every face from the first one: a face of another size or format
        // would be written outside it.
        ERR_FAIL_COND_MSG(p_image->get_width() != width || p_image->get_height() != height,
                          vformat("Face size (%dx%d) differs from the cube map's (%dx%d).", p_image->get_width(),
                                  p_image->get_height(), width, height));
        ERR_FAIL_COND_MSG(p_image->get_format() != format, "Face format differs from the cube map's.");
    }
    if (VisualServer *vs = server_for(cubemap)) {
        vs->texture_set_data(cubemap, p_image, p_side);
    }
    // Marked only after all the checks, so a refused face does not count as present; get_side and
    // _has_face rely on this.
    valid[p_side] = true;
}

Ref<Image> CubeMap::get_side(Side p_side) const {
    ERR_FAIL_INDEX_V(p_side, 6, Ref<Image>());
    // A side that was not set gives null without asking the server, even though storage for it may
    // exist because another side was set.
    if (!valid[p_side]) {
        return Ref<Image>();
    }
    VisualServer *vs = server_for(cubemap);
    return vs ? vs->texture_get_data(cubemap, p_side) : Ref<Image>();
}

void CubeMap::set_flags(uint32_t p_flags) {
    flags = p_flags;
    // Before the first face there is no storage on the server. The flags are just remembered, and
    // set_side passes them on when it allocates.
    if (_has_face()) {
        if (VisualServer *vs = server_for(cubemap)) {
            vs->texture_set_flags(cubemap, flags);
        }
    }
}

void CubeMap::set_path(const String &p_path, bool p_take_over) {
    if (VisualServer *vs = server_for(cubemap)) {
        vs->texture_set_path(cubemap, p_path);
    }
    Resource::set_path(p_path, p_take_over);
}

bool CubeMap::_set(const StringName &p_name, const Variant &p_value) {
    for (int i = 0; i < 6; i++) {
        if (p_name == cube_side_names[i]) {
            // The name decides the outcome: true is returned even when set_side refuses the image
            // and only reports it.
            set_side(Side(i), Ref<Image>(p_value));
            return true;
        }
    }
    if (p_name == "storage") {
        storage = Storage(int(p_value));
        return true;
    }
    if (p_name == "lossy_quality") {
        lossy_storage_quality = p_value;
        return true;
    }
    return false;
}

bool CubeMap::_get(const StringName &p_name, Variant &r_ret) const {
    for (int i = 0; i < 6; i++) {
        if (p_name == cube_side_names[i]) {
            r_ret = Variant(get_side(Side(i)).ptr());
            return true;
        }
    }
    if (p_name == "storage") {
        r_ret = int(storage);
        return true;
    }
    if (p_name == "lossy_quality") {
        r_ret = lossy_storage_quality;
        return true;
    }
    return false;
}

void CubeMap::_get_property_list(List<PropertyInfo> *p_list) const {
    for (const char *name : cube_side_names) {
        p_list->push_back(PropertyInfo(Variant::OBJECT, name, PROPERTY_HINT_RESOURCE_TYPE, "Image"));
    }
}

void CubeMap::_bind_methods() {
    ClassDB::bind_method("get_width", &CubeMap::get_width);
    ClassDB::bind_method("get_height", &CubeMap::get_height);
    ClassDB::bind_method("set_flags", &CubeMap::set_flags);
    ClassDB::bind_method("get_flags", &CubeMap::get_flags);
    ClassDB::bind_method("set_side", &CubeMap::set_side);
    ClassDB::bind_method("get_side", &CubeMap::get_side);
    ClassDB::bind_method("set_storage", &CubeMap::set_storage);
    ClassDB::bind_method("get_storage", &CubeMap::get_storage);
    ClassDB::bind_method("set_lossy_storage_quality", &CubeMap::set_lossy_storage_quality);
    ClassDB::bind_method("get_lossy_storage_quality", &CubeMap::get_lossy_storage_quality);

    const StringName cls = "CubeMap";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS, "Mipmaps,Repeat,Filter"),
                          "set_flags", "get_flags");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "storage_mode", PROPERTY_HINT_ENUM,
                                       "Raw,Lossy Compressed,Lossless Compressed"),
                          "set_storage", "get_storage");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "lossy_storage_quality"), "set_lossy_storage_quality",
                          "get_lossy_storage_quality");

    ClassDB::bind_integer_constant(cls, "Storage", "STORAGE_RAW", STORAGE_RAW);
    ClassDB::bind_integer_constant(cls, "Storage", "STORAGE_COMPRESS_LOSSY", STORAGE_COMPRESS_LOSSY);
    ClassDB::bind_integer_constant(cls, "Storage", "STORAGE_COMPRESS_LOSSLESS", STORAGE_COMPRESS_LOSSLESS);
    ClassDB::bind_integer_constant(cls, "Side", "SIDE_LEFT", SIDE_LEFT);
    ClassDB::bind_integer_constant(cls, "Side", "SIDE_RIGHT", SIDE_RIGHT);
    ClassDB::bind_integer_constant(cls, "Side", "SIDE_BOTTOM", SIDE_BOTTOM);
    ClassDB::bind_integer_constant(cls, "Side", "SIDE_TOP", SIDE_TOP);
    ClassDB::bind_integer_constant(cls, "Side", "SIDE_FRONT", SIDE_FRONT);
    ClassDB::bind_integer_constant(cls, "Side", "SIDE_BACK", SIDE_BACK);
    ClassDB::bind_integer_constant(cls, "Flags", "FLAG_MIPMAPS", FLAG_MIPMAPS);
    ClassDB::bind_integer_constant(cls, "Flags", "FLAG_REPEAT", FLAG_REPEAT);
    ClassDB::bind_integer_constant(cls, "Flags", "FLAG_FILTER", FLAG_FILTER);
    ClassDB::bind_integer_constant(cls, "Flags", "FLAGS_DEFAULT", FLAGS_DEFAULT);
}

// -- TextureLayered ---------------------------------------------------------------------------------

TextureLayered::TextureLayered(bool p_3d)
    : is_3d(p_3d), flags(p_3d ? FLAGS_DEFAULT_TEXTURE_3D : FLAGS_DEFAULT_TEXTURE_ARRAY) {
    if (VisualServer *vs = VisualServer::get_singleton()) {
        texture = vs->texture_create();
    }
}

TextureLayered::~TextureLayered() {
    if (VisualServer *vs = server_for(texture)) {
        vs->free(texture);
    }
}

void TextureLayered::create(uint32_t p_width, uint32_t p_height, uint32_t p_depth, Image::Format p_format,
                            uint32_t p_flags) {
    // The kind fixed in the constructor chooses between a volume and an array of 2D layers on the
    // server. Only storage is made here; set_layer_data fills it later and checks each image
    // against the size, depth and format recorded below, so this call has to come first.
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_allocate(texture, int(p_width), int(p_height), int(p_depth), p_format,
                             is_3d ? VisualServer::TEXTURE_TYPE_3D : VisualServer::TEXTURE_TYPE_2D_ARRAY, p_flags);
    }
    width = int(p_width);
    height = int(p_height);
    depth = int(p_depth);
    format = p_format;
    flags = p_flags;
}

void TextureLayered::set_layer_data(const Ref<Image> &p_image, int p_layer) {
    // With a valid RID the visual server was there at creation, which is why the singleton can be
    // used directly at the end.
    ERR_FAIL_COND(!texture.is_valid());
    ERR_FAIL_COND(!p_image.is_valid());
    // An image smaller than the layer is accepted and only a larger one refused. The format has to
    // match exactly, since the storage has a single format for all its layers.
    ERR_FAIL_COND_MSG(p_image->get_width() > width || p_image->get_height() > height,
                      vformat("Image size(%dx%d) is bigger than texture size (%dx%d).", p_image->get_width(),
                              p_image->get_height(), width, height));
    ERR_FAIL_INDEX(p_layer, depth);
    ERR_FAIL_COND(p_image->get_format() != format);
    VisualServer::get_singleton()->texture_set_data(texture, p_image, p_layer);
}

Ref<Image> TextureLayered::get_layer_data(int p_layer) const {
    ERR_FAIL_COND_V(!texture.is_valid(), Ref<Image>());
    return VisualServer::get_singleton()->texture_get_data(texture, p_layer);
}

void TextureLayered::set_data_partial(const Ref<Image> &p_image, int p_x_ofs, int p_y_ofs, int p_layer,
                                      int p_mipmap) {
    ERR_FAIL_COND(!texture.is_valid());
    ERR_FAIL_COND(!p_image.is_valid());
    ERR_FAIL_INDEX(p_layer, depth);
    ERR_FAIL_COND(p_image->get_format() != format);
    // The size calculation is called just for its side result, the number of mipmap levels below
    // the base. Without the mipmap flag this stays 0, and the index check then allows level 0
    // alone.
    int levels = 0;
    if (flags & FLAG_MIPMAPS) {
        (void)Image::_get_dst_image_size(width, height, format, levels);
    }
    ERR_FAIL_INDEX(p_mipmap, levels + 1);
    // Each level halves both axes, but neither goes below 1. For 256 by 64, level 2 is 64 by 16
    // and level 7 is 2 by 1, since 64 >> 7 would be 0.
    const int64_t level_width = MAX(int64_t(width) >> p_mipmap, int64_t(1));
    const int64_t level_height = MAX(int64_t(height) >> p_mipmap, int64_t(1));
    // The sums are taken in 64 bits, so a large offset plus the image size cannot wrap round to a
    // small number and pass the test.
    ERR_FAIL_COND_MSG(p_x_ofs < 0 || p_y_ofs < 0 || int64_t(p_x_ofs) + p_image->get_width() > level_width ||
                              int64_t(p_y_ofs) + p_image->get_height() > level_height,
                      "The image at that offset does not fit the mipmap level.");
    // The source rectangle is the whole image; the offsets that follow it are the place inside the
    // chosen level of the layer.
    VisualServer::get_singleton()->texture_set_data_partial(texture, p_image, 0, 0, p_image->get_width(),
                                                            p_image->get_height(), p_x_ofs, p_y_ofs, p_mipmap,
                                                            p_layer);
}

void TextureLayered::set_flags(uint32_t p_flags) {
    flags = p_flags;
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_flags(texture, flags);
    }
}

Dictionary TextureLayered::_get_data() const {
    Dictionary d;
    d["width"] = width;
    d["height"] = height;
    d["depth"] = depth;
    // The unsigned 32-bit flags are widened so that their top bit is not taken for a sign.
    d["flags"] = int64_t(flags);
    d["format"] = int(format);
    Array layers;
    for (int i = 0; i < depth; i++) {
        (void)layers.push_back(Variant(get_layer_data(i).ptr()));
    }
    d["layers"] = layers;
    return d;
}

void TextureLayered::_set_data(const Dictionary &p_data) {
    ERR_FAIL_COND(!p_data.has("width"));
    ERR_FAIL_COND(!p_data.has("height"));
    ERR_FAIL_COND(!p_data.has("depth"));
    ERR_FAIL_COND(!p_data.has("format"));
    ERR_FAIL_COND(!p_data.has("flags"));
    ERR_FAIL_COND(!p_data.has("layers"));
    const int w = p_data.get("width", 0);
    const int h = p_data.get("height", 0);
    const int d = p_data.get("depth", 0);
    const int fmt = p_data.get("format", 0);
    const int64_t flg = p_data.get("flags", 0);
    const Array layers = p_data.get("layers", Array());
    // An array's size cannot be negative, so this also refuses a negative depth before it is cast
    // to unsigned below.
    ERR_FAIL_COND(layers.size() != d);
    // A stored format outside the table would index the image format tables.
    ERR_FAIL_COND(fmt < 0 || fmt >= Image::FORMAT_MAX);
    create(uint32_t(w), uint32_t(h), uint32_t(d), Image::Format(fmt), uint32_t(flg));
    for (int i = 0; i < layers.size(); i++) {
        Ref<Image> img(layers[i]);
        // A layer that does not fit is reported and skipped while the others are still loaded, so
        // each good layer keeps its index. The size must be equal here, which is stricter than in
        // set_layer_data.
        ERR_CONTINUE(!img.is_valid());
        ERR_CONTINUE(img->get_format() != format);
        ERR_CONTINUE(img->get_width() != w);
        ERR_CONTINUE(img->get_height() != h);
        set_layer_data(img, i);
    }
}

Error TextureLayered::load(const String &p_path) {
    Error error = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &error);
    ERR_FAIL_COND_V(error, error);

    // One byte longer than what is read: the last one stays zero and ends the text when the bytes
    // are shown in the error message below.
    uint8_t header[5] = {};
    (void)f->get_buffer(header, 4);
    if (header[0] == 'V' && header[1] == 'X' && header[2] == '3' && header[3] == 'T') {
        // The mark must agree with the class of this object, because the constructor has already
        // fixed whether the server texture is a volume or an array.
        if (!Object::cast_to<Texture3D>(this)) {
            ERR_FAIL_V(ERR_INVALID_DATA);
        }
    } else if (header[0] == 'V' && header[1] == 'X' && header[2] == 'A' && header[3] == 'T') {
        if (!Object::cast_to<TextureArray>(this)) {
            ERR_FAIL_V(ERR_INVALID_DATA);
        }
    } else {
        ERR_FAIL_V_MSG(ERR_INVALID_DATA,
                       "Unrecognized layered texture file format: " + String((const char *)header));
    }

    const uint32_t tw = f->get_32();
    const uint32_t th = f->get_32();
    const uint32_t td = f->get_32();
    const uint32_t tflags = f->get_32();
    const uint32_t tformat = f->get_32();
    const uint32_t compression = f->get_32();
    ERR_FAIL_COND_V_MSG(f->eof_reached(), ERR_FILE_CORRUPT, vformat("%s: the header is cut short.", p_path));

    // The header is checked before anything is allocated: the format indexes the image tables and
    // the sizes size the server texture.
    ERR_FAIL_COND_V_MSG(tformat >= uint32_t(Image::FORMAT_MAX), ERR_FILE_CORRUPT,
                        vformat("%s: unknown image format %d.", p_path, int64_t(tformat)));
    ERR_FAIL_COND_V_MSG(tw < 1 || tw > uint32_t(Image::MAX_WIDTH) || th < 1 || th > uint32_t(Image::MAX_HEIGHT),
                        ERR_FILE_CORRUPT,
                        vformat("%s: layer size %dx%d is outside 1..16384.", p_path, int64_t(tw), int64_t(th)));
    const Image::Format fmt = Image::Format(tformat);
    const bool mipmaps = tflags & FLAG_MIPMAPS;
    int levels = 0;
    // Two sizes are needed. raw_size is what an unpacked layer takes in the file, with mipmaps
    // only if the flag says so; chain_size always covers the full chain, for joining separately
    // packed levels. For 4 by 4 in RGBA8 without the flag they are 64 and 84.
    const int64_t raw_size = Image::_get_dst_image_size(int(tw), int(th), fmt, levels, mipmaps ? -1 : 0);
    const int64_t chain_size = Image::_get_dst_image_size(int(tw), int(th), fmt, levels);
    // A layer buffer is one pool array: the widest formats at the largest sizes cannot be one.
    ERR_FAIL_COND_V_MSG(raw_size > INT32_MAX || chain_size > INT32_MAX, ERR_FILE_CORRUPT,
                        vformat("%s: a layer of %dx%d in this format is larger than an image can hold.", p_path,
                                int64_t(tw), int64_t(th)));
    const uint64_t remaining = f->get_len() - f->get_position();
    // A zero compression field means that each layer starts with a 32-bit mipmap count, so 4 bytes
    // is the least it can take; any other value means raw layers of a known size. With 100 bytes
    // left and raw layers of 64, 100 / 64 is 1, so a depth of 2 is refused.
    const uint64_t least_per_layer = compression == 0 ? 4 : uint64_t(raw_size);
    // Compared by division: the product of a 32-bit count and a layer size can pass 64 bits.
    ERR_FAIL_COND_V_MSG(least_per_layer > 0 && uint64_t(td) > remaining / least_per_layer, ERR_FILE_CORRUPT,
                        vformat("%s: holds fewer bytes than %d layers need.", p_path, int64_t(td)));

    // Has to come before the loop, since set_layer_data checks against the size, depth and format
    // recorded here. A failure further down returns with the new storage in place and only the
    // earlier layers filled, so a caller must not use the texture after an error.
    create(tw, th, td, fmt, tflags);

    for (uint32_t layer = 0; layer < td; layer++) {
        Ref<Image> image;
        image.instance();
        if (compression != 0) {
            PoolVector<uint8_t> bytes;
            ERR_FAIL_COND_V(bytes.resize(int(raw_size)) != OK, ERR_OUT_OF_MEMORY);
            uint64_t got = 0;
            {
                PoolVector<uint8_t>::Write w = bytes.write();
                got = f->get_buffer(w.ptr(), uint64_t(raw_size));
            }
            // A buffer that was only partly filled is refused, so leftover memory is not uploaded
            // as pixels.
            if (got != uint64_t(raw_size)) {
                ERR_FAIL_V(ERR_FILE_CORRUPT);
            }
            image->create(int(tw), int(th), mipmaps, fmt, bytes);
        } else {
            const int32_t mip_count = int32_t(f->get_32());
            // The count is read as signed, so it is tested for being positive before it is
            // widened; a negative one cast to unsigned would become huge.
            ERR_FAIL_COND_V_MSG(mip_count > 0 && uint64_t(mip_count) * 4 > f->get_len() - f->get_position(),
                                ERR_FILE_CORRUPT, vformat("%s: holds more mipmap records than the file can.", p_path));
            Vector<Ref<Image>> images;
            for (int32_t i = 0; i < mip_count; i++) {
                const uint32_t size = f->get_32();
                ERR_FAIL_COND_V_MSG(size > f->get_len() - f->get_position(), ERR_FILE_CORRUPT,
                                    vformat("%s: a mipmap record runs past the end of the file.", p_path));
                PoolVector<uint8_t> pv;
                ERR_FAIL_COND_V(pv.resize(int(size)) != OK, ERR_OUT_OF_MEMORY);
                {
                    PoolVector<uint8_t>::Write w = pv.write();
                    (void)f->get_buffer(w.ptr(), size);
                }
                Ref<Image> img = Image::_lossless_unpack_func ? Image::_lossless_unpack_func(pv) : Ref<Image>();
                // The levels have to be in the file's format already. There is no conversion here,
                // in contrast with StreamTexture, because the server storage was allocated in that
                // format.
                if (img.is_null() || img->is_empty() || img->get_format() != fmt) {
                    ERR_FAIL_V(ERR_FILE_CORRUPT);
                }
                ERR_FAIL_COND_V(images.push_back(img) != OK, ERR_OUT_OF_MEMORY);
            }
            // A single image is used as it came from the unpacker; set_layer_data still checks its
            // size and format.
            if (images.size() == 1) {
                image = images[0];
            } else {
                // The buffer is sized for the full chain and not for the sum of the levels read,
                // because the image made from it must hold every level down to the smallest.
                PoolVector<uint8_t> chain;
                ERR_FAIL_COND_V(chain.resize(int(chain_size)) != OK, ERR_OUT_OF_MEMORY);
                {
                    PoolVector<uint8_t>::Write w = chain.write();
                    int64_t ofs = 0;
                    for (int i = 0; i < images.size(); i++) {
                        const PoolVector<uint8_t> data = images[i]->get_data();
                        // Levels beyond the chain's room are dropped rather than written past it.
                        const int64_t n = MIN(int64_t(data.size()), chain_size - ofs);
                        if (n <= 0) {
                            break;
                        }
                        PoolVector<uint8_t>::Read r = data.read();
                        memcpy(w.ptr() + ofs, r.ptr(), size_t(n));
                        ofs += n;
                    }
                }
                image->create(int(tw), int(th), true, fmt, chain);
                if (image->is_empty()) {
                    ERR_FAIL_V(ERR_FILE_CORRUPT);
                }
            }
        }
        set_layer_data(image, int(layer));
    }
    return OK;
}

void TextureLayered::set_path(const String &p_path, bool p_take_over) {
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_path(texture, p_path);
    }
    Resource::set_path(p_path, p_take_over);
}

void TextureLayered::reload_from_path() {
    String path = get_path();
    // A "::" in the path marks a resource kept inside another file, which cannot be read from a
    // file of its own. The test is repeated after the remaps, since they may lead somewhere else.
    if (!path.begins_with("res://") || path.find("::") != -1) {
        return;
    }
    path = ResourceLoader::import_remap(ResourceLoader::path_remap(path));
    if (path.begins_with("res://") && path.find("::") == -1) {
        (void)load(path);
    }
}

void TextureLayered::_bind_methods() {
    ClassDB::bind_method("set_flags", &TextureLayered::set_flags);
    ClassDB::bind_method("get_flags", &TextureLayered::get_flags);
    ClassDB::bind_method("get_format", &TextureLayered::get_format);
    ClassDB::bind_method("get_width", &TextureLayered::get_width);
    ClassDB::bind_method("get_height", &TextureLayered::get_height);
    ClassDB::bind_method("get_depth", &TextureLayered::get_depth);
    ClassDB::bind_method("set_layer_data", &TextureLayered::set_layer_data);
    ClassDB::bind_method("get_layer_data", &TextureLayered::get_layer_data);
    ClassDB::bind_method("set_data_partial", &TextureLayered::set_data_partial, 0);
    ClassDB::bind_method("_set_data", &TextureLayered::_set_data);
    ClassDB::bind_method("_get_data", &TextureLayered::_get_data);

    const StringName cls = "TextureLayered";
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS,
                                       "Mipmaps,Repeat,Filter,Anisotropic Filter"),
                          "set_flags", "get_flags");
    ClassDB::add_property(cls, PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "",
                                            PROPERTY_USAGE_NOEDITOR),
                          "_set_data", "_get_data");

    ClassDB::bind_integer_constant(cls, StringName(), "FLAGS_DEFAULT_TEXTURE_ARRAY", FLAGS_DEFAULT_TEXTURE_ARRAY);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAGS_DEFAULT_TEXTURE_3D", FLAGS_DEFAULT_TEXTURE_3D);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_MIPMAPS", FLAG_MIPMAPS);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_REPEAT", FLAG_REPEAT);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_FILTER", FLAG_FILTER);
    ClassDB::bind_integer_constant(cls, StringName(), "FLAG_ANISOTROPIC_FILTER", FLAG_ANISOTROPIC_FILTER);
}

// create is bound in each concrete class and not in the shared base, because the default for its
// flags differs between a volume and an array.
void Texture3D::_bind_methods() {
    ClassDB::bind_method("create", &Texture3D::create, uint32_t(FLAGS_DEFAULT_TEXTURE_3D));
}

void TextureArray::_bind_methods() {
    ClassDB::bind_method("create", &TextureArray::create, uint32_t(FLAGS_DEFAULT_TEXTURE_ARRAY));
}

// -- ResourceFormatLoaderTextureLayered -------------------------------------------------------------

Ref<Resource> ResourceFormatLoaderTextureLayered::load(const String &p_path, const String &p_original_path,
                                                       Error *r_error) {
    (void)p_original_path;
    // Set to an error beforehand, so that the return for an unknown extension further down does
    // not leave the caller's value untouched.
    if (r_error) {
        *r_error = ERR_CANT_OPEN;
    }
    Ref<TextureLayered> tex;
    // The class has to be chosen from the extension, as an object is needed before the file can be
    // opened. TextureLayered::load then compares the mark in the file with that class, so a file
    // with the wrong extension is refused there.
    if (p_path.ends_with("tex3d")) {
        tex = Ref<TextureLayered>(memnew(Texture3D));
    } else if (p_path.ends_with("texarr")) {
        tex = Ref<TextureLayered>(memnew(TextureArray));
    } else {
        ERR_FAIL_V_MSG(Ref<Resource>(), "Unrecognized layered texture extension.");
    }
    const Error err = tex->load(p_path);
    if (r_error) {
        *r_error = err;
    }
    // Returning null drops the last reference to the new texture, which takes any partly filled
    // storage with it.
    if (err != OK) {
        return Ref<Resource>();
    }
    return tex;
}

void ResourceFormatLoaderTextureLayered::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("tex3d");
    p_extensions->push_back("texarr");
}

bool ResourceFormatLoaderTextureLayered::handles_type(const String &p_type) const {
    return p_type == "Texture3D" || p_type == "TextureArray";
}

String ResourceFormatLoaderTextureLayered::get_resource_type(const String &p_path) const {
    const String ext = p_path.get_extension().to_lower();
    if (ext == "tex3d") {
        return "Texture3D";
    }
    if (ext == "texarr") {
        return "TextureArray";
    }
    return "";
}
