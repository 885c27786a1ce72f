/*
 * Gives image files a placeholder in place of decoded content. One table of extensions drives both
 * what the loader announces and which paths are given a resource type, while load builds its
 * texture from a zeroed buffer by way of an Image. The path takes no part in load, so a new
 * extension needs a change to the table alone.
 */
#include "platform/headless/resource_format_dummy_texture.h"

#include "core/image.h"
#include "core/object/class_db.h"
#include "scene/resources/texture.h"

namespace {

// Entries are lower case and have no dot, because get_resource_type lowers the path's extension
// before it compares: "a/B.PNG" gives "png" and matches.
const char *const CLAIMED_EXTENSIONS[] = {"bmp", "dds", "exr", "jpeg", "jpg", "hdr",
                                          "pkm", "png", "pvr", "svg", "tga", "webp"};

constexpr int PLACEHOLDER_SIZE = 8;

} // namespace

Ref<Resource> ResourceFormatDummyTexture::load(const String &p_path, const String &p_original_path, Error *r_error) {
    (void)p_path, (void)p_original_path;
    // RGB8 takes three bytes a pixel, so the buffer is 8 * 8 * 3 = 192 bytes.
    PoolVector<uint8_t> pixels;
    // The placeholder's pixels mean nothing: zeroed so that every load gives the same texture.
    if (pixels.resize(PLACEHOLDER_SIZE * PLACEHOLDER_SIZE * 3) == OK) {
        PoolVector<uint8_t>::Write w = pixels.write();
        memset(w.ptr(), 0, pixels.size());
    }
    Ref<Image> image;
    image.instance();
    image->create(PLACEHOLDER_SIZE, PLACEHOLDER_SIZE, false, Image::FORMAT_RGB8, pixels);

    Ref<ImageTexture> texture;
    texture.instance();
    texture->create_from_image(image, Texture::FLAGS_DEFAULT);
    if (r_error) {
        *r_error = OK;
    }
    return texture;
}

void ResourceFormatDummyTexture::get_recognized_extensions(List<String> *p_extensions) const {
    for (const char *extension : CLAIMED_EXTENSIONS) {
        p_extensions->push_back(extension);
    }
}

bool ResourceFormatDummyTexture::handles_type(const String &p_type) const {
    return ClassDB::is_parent_class(p_type, "Texture");
}

String ResourceFormatDummyTexture::get_resource_type(const String &p_path) const {
    const String extension = p_path.get_extension().to_lower();
    for (const char *claimed : CLAIMED_EXTENSIONS) {
        if (extension == claimed) {
            return "ImageTexture";
        }
    }
    return String();
}
