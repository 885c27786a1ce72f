#include "scene/resources/texture.h"

#include "core/io/file_access.h"
#include "core/io/image_loader.h"
#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "servers/visual_server.h"

namespace {

constexpr VisualServer::TextureType TEXTURE_TYPE_2D = VisualServer::TEXTURE_TYPE_2D;

// The visual server, for a texture it made; null when there is none.
VisualServer *server_for(RID p_texture) {
    return p_texture.is_valid() ? VisualServer::get_singleton() : nullptr;
}

RID normal_map_rid(const Ref<Texture> &p_normal_map) {
    return p_normal_map.is_valid() ? p_normal_map->get_rid() : RID();
}

// The draw commands of a texture that keeps its own size: nothing while it has none.
void draw_sized(int p_width, int p_height, RID p_texture, RID p_canvas_item, const Point2 &p_pos,
                const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) {
    if ((p_width | p_height) == 0) {
        return;
    }
    VisualServer::get_singleton()->canvas_item_add_texture_rect(p_canvas_item, Rect2(p_pos, Size2(p_width, p_height)),
                                                                p_texture, false, p_modulate, p_transpose,
                                                                normal_map_rid(p_normal_map));
}

void draw_rect_sized(int p_width, int p_height, RID p_texture, RID p_canvas_item, const Rect2 &p_rect, bool p_tile,
                     const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) {
    if ((p_width | p_height) == 0) {
        return;
    }
    VisualServer::get_singleton()->canvas_item_add_texture_rect(p_canvas_item, p_rect, p_texture, p_tile, p_modulate,
                                                                p_transpose, normal_map_rid(p_normal_map));
}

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
    if (r_cache.is_null()) {
        if (p_image_if_needed.is_null()) {
            return true;
        }
        Ref<Image> img = p_image_if_needed;
        if (img->is_compressed()) {
            img = img->duplicate();
            (void)img->decompress(); // a refused decompression leaves a mask of no bits
        }
        r_cache.instance();
        r_cache->create_from_image_alpha(img, 0.1f);
    }
    const Vector2 size = r_cache->get_size();
    const int cw = int(size.width);
    const int ch = int(size.height);
    if (cw == 0 || ch == 0 || p_width == 0 || p_height == 0) {
        return true;
    }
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

bool Texture::is_pixel_opaque(int p_x, int p_y) const {
    (void)p_x;
    (void)p_y;
    return true;
}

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

bool Texture::get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const {
    r_rect = p_rect;
    r_src_rect = p_src_rect;
    return true;
}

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
    if (VisualServer *vs = server_for(texture)) {
        vs->free(texture);
    }
}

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
        vs->texture_allocate(texture, width, height, 0, format, TEXTURE_TYPE_2D, flags);
        vs->texture_set_data(texture, p_image, 0);
    }
    emit_changed();
    alpha_cache.unref();
    image_stored = true;
}

void ImageTexture::set_data(const Ref<Image> &p_image) {
    ERR_FAIL_COND_MSG(p_image.is_null(), "Invalid image");
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_data(texture, p_image, 0);
    }
    emit_changed();
    alpha_cache.unref();
    image_stored = true;
}

void ImageTexture::set_flags(uint32_t p_flags) {
    if (flags == p_flags) {
        return;
    }
    flags = p_flags;
    if (width == 0 || height == 0) {
        return; // not allocated on the server yet
    }
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_flags(texture, p_flags);
    }
    emit_changed();
}

void ImageTexture::set_size_override(const Size2 &p_size) {
    if (p_size.x != 0) {
        width = int(p_size.x);
    }
    if (p_size.y != 0) {
        height = int(p_size.y);
    }
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_size_override(texture, width, height, 0);
    }
}

bool ImageTexture::has_alpha() const {
    return format == Image::FORMAT_LA8 || format == Image::FORMAT_RGBA8;
}

bool ImageTexture::is_pixel_opaque(int p_x, int p_y) const {
    return alpha_cache_test(alpha_cache, alpha_cache.is_null() ? get_data() : Ref<Image>(), p_x, p_y, width, height);
}

Ref<Image> ImageTexture::get_data() const {
    VisualServer *vs = server_for(texture);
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
    if (err == OK) {
        create_from_image(image, FLAGS_DEFAULT);
    }
    return err;
}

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
    alpha_cache.unref();
    emit_changed();
}

void ImageTexture::reload_from_path() {
    const String path = ResourceLoader::_path_remap(get_path());
    if (!path.is_resource_file()) {
        return;
    }
    const uint32_t kept_flags = get_flags();
    Ref<Image> image;
    image.instance();
    if (ImageLoader::load_image(path, image) == OK) {
        create_from_image(image, kept_flags);
        return;
    }
    Resource::reload_from_path();
    emit_changed();
}

void ImageTexture::set_path(const String &p_path, bool p_take_over) {
    if (VisualServer *vs = server_for(texture)) {
        vs->texture_set_path(texture, p_path);
    }
    Resource::set_path(p_path, p_take_over);
}

bool ImageTexture::_set(const StringName &p_name, const Variant &p_value) {
    if (p_name == "image") {
        create_from_image(Ref<Image>(p_value), flags);
    } else if (p_name == "flags") {
        if (width * height == 0) {
            flags = p_value;
        } else {
            set_flags(p_value);
        }
    } else if (p_name == "size") {
        const Size2 size = p_value;
        width = int(size.width);
        height = int(size.height);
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
        r_ret = Variant(get_data().ptr());
    } else if (p_name == "flags") {
        r_ret = flags;
    } else if (p_name == "size") {
        r_ret = Size2(width, height);
    } else {
        return false;
    }
    return true;
}

void ImageTexture::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS,
                                   "Mipmaps,Repeat,Filter,Anisotropic,sRGB,Mirrored Repeat"));
    p_list->push_back(PropertyInfo(Variant::OBJECT, "image", PROPERTY_HINT_RESOURCE_TYPE, "Image",
                                   PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_RESOURCE_NOT_PERSISTENT));
    p_list->push_back(PropertyInfo(Variant::VECTOR2, "size", PROPERTY_HINT_NONE, ""));
}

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

Error StreamTexture::_load_data(const String &p_path, int &r_width, int &r_height, int &r_custom_width,
                                int &r_custom_height, uint32_t &r_flags, Ref<Image> &r_image) const {
    Ref<Image> image;
    image.instance();
    ERR_FAIL_COND_V(image.is_null(), ERR_INVALID_PARAMETER);

    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_V_MSG(!f, ERR_CANT_OPEN, vformat("Unable to open file: %s.", p_path));

    uint8_t header[4] = {};
    (void)f->get_buffer(header, 4);
    ERR_FAIL_COND_V(header[0] != 'V' || header[1] != 'X' || header[2] != 'S' || header[3] != 'T', ERR_FILE_CORRUPT);

    r_width = f->get_16();
    r_custom_width = f->get_16();
    r_height = f->get_16();
    r_custom_height = f->get_16();
    r_flags = f->get_32();
    const uint32_t data_format = f->get_32();
    // Every size below is checked against what the file still holds before anything is allocated.
    const uint64_t file_length = f->get_len();

    if (data_format & (FORMAT_BIT_LOSSLESS | FORMAT_BIT_LOSSY)) {
        const uint32_t mipmaps = f->get_32();
        Ref<Image> img;
        if (mipmaps == 0) {
            FAIL_NO_IMAGE();
        }
        ERR_FAIL_COND_V_MSG(uint64_t(mipmaps) * 4 > file_length - f->get_position(), ERR_FILE_CORRUPT,
                            vformat("%s: holds more mipmap records than the file can.", p_path));

        Vector<Ref<Image>> mipmap_images;
        uint64_t total_size = 0;
        for (uint32_t i = 0; i < mipmaps; i++) {
            const uint32_t size = f->get_32();
            ERR_FAIL_COND_V_MSG(size > file_length - f->get_position(), ERR_FILE_CORRUPT,
                                vformat("%s: a mipmap record runs past the end of the file.", p_path));
            PoolVector<uint8_t> pv;
            ERR_FAIL_COND_V(pv.resize(int(size)) != OK, ERR_OUT_OF_MEMORY);
            {
                PoolVector<uint8_t>::Write w = pv.write();
                (void)f->get_buffer(w.ptr(), size);
            }
            if (data_format & FORMAT_BIT_LOSSLESS) {
                img = Image::_lossless_unpack_func ? Image::_lossless_unpack_func(pv) : Ref<Image>();
            } else {
                img = Image::_lossy_unpack_func ? Image::_lossy_unpack_func(pv) : Ref<Image>();
            }
            if (img.is_null() || img->is_empty()) {
                FAIL_NO_IMAGE();
            }
            if (i != 0) {
                img->convert(mipmap_images[0]->get_format());
            }
            total_size += img->get_data().size();
            ERR_FAIL_COND_V_MSG(total_size > uint64_t(0x7fffffff), ERR_FILE_CORRUPT,
                                vformat("%s: its mipmaps add up to more than an image can hold.", p_path));
            ERR_FAIL_COND_V(mipmap_images.push_back(img) != OK, ERR_OUT_OF_MEMORY);
        }
        f->close();

        if (mipmap_images.size() == 1) {
            r_image = mipmap_images[0];
            return OK;
        }
        PoolVector<uint8_t> img_data;
        ERR_FAIL_COND_V(img_data.resize(int(total_size)) != OK, ERR_OUT_OF_MEMORY);
        {
            PoolVector<uint8_t>::Write w = img_data.write();
            int64_t offset = 0;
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

    const uint32_t format_number = data_format & FORMAT_MASK_IMAGE_FORMAT;
    const bool has_mipmaps = data_format & FORMAT_BIT_HAS_MIPMAPS;
    ERR_FAIL_COND_V_MSG(format_number >= Image::FORMAT_MAX, ERR_FILE_CORRUPT,
                        vformat("%s: holds an unknown image format (%d).", p_path, format_number));
    const Image::Format format_of_data = Image::Format(format_number);
    int mipmap_count = 0;
    const int64_t size =
        Image::_get_dst_image_size(r_width, r_height, format_of_data, mipmap_count, has_mipmaps ? -1 : 0);
    if (has_mipmaps && size == 0) {
        ERR_FAIL_V(ERR_FILE_CORRUPT);
    }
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
    alpha_cache.unref();
    int stored_width = 0, stored_height = 0, custom_width = 0, custom_height = 0;
    uint32_t file_flags = 0;
    Ref<Image> image;
    const Error err = _load_data(p_path, stored_width, stored_height, custom_width, custom_height, file_flags, image);
    if (err != OK) {
        return err;
    }

    if (VisualServer *vs = server_for(texture)) {
        if (get_path().empty()) {
            vs->texture_set_path(texture, p_path);
        }
        vs->texture_allocate(texture, image->get_width(), image->get_height(), 0, image->get_format(),
                             TEXTURE_TYPE_2D, file_flags);
        vs->texture_set_data(texture, image, 0);
        if (custom_width || custom_height) {
            vs->texture_set_size_override(texture, custom_width, custom_height, 0);
        }
    }
    width = custom_width ? custom_width : stored_width;
    height = custom_height ? custom_height : stored_height;
    flags = file_flags;
    path_to_file = p_path;
    format = image->get_format();
    emit_changed();
    return OK;
}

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
    path = ResourceLoader::import_remap(ResourceLoader::path_remap(path));
    if (!path.is_resource_file()) {
        return;
    }
    (void)load(path);
}

void StreamTexture::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name == "flags") {
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
}

void StreamTexture::_bind_methods() {
    ClassDB::bind_method("load", &StreamTexture::load);
    ClassDB::bind_method("get_load_path", &StreamTexture::get_load_path);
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
    if (p_path.get_extension().to_lower() == "stex") {
        return "StreamTexture";
    }
    return "";
}
