/*
 * Turns a texture or a bare image into PNG bytes and puts them in a file or hands them back as an
 * array. save only checks the texture and passes its image on to save_image, which encodes
 * everything in memory before it opens a file, so an image that cannot be encoded touches nothing
 * on disk. The bytes then go through SafeSave, whose commit comes last.
 */
#include "drivers/png/resource_saver_png.h"

#include "core/image.h"
#include "core/io/safe_save.h"
#include "drivers/png/png_driver_common.h"
#include "scene/resources/texture.h"

Error ResourceSaverPNG::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
    (void)p_flags;
    Ref<ImageTexture> texture = p_resource;
    ERR_FAIL_COND_V_MSG(!texture.is_valid(), ERR_INVALID_PARAMETER, "Can't save invalid texture as PNG.");
    ERR_FAIL_COND_V_MSG(!texture->get_width(), ERR_INVALID_PARAMETER, "Can't save empty texture as PNG.");
    return save_image(p_path, texture->get_data());
}

Error ResourceSaverPNG::save_image(const String &p_path, const Ref<Image> &p_img) {
    PoolVector<uint8_t> buffer;
    Error err = image_to_png(p_img, buffer);
    ERR_FAIL_COND_V_MSG(err, err, "Can't convert image to PNG.");

    // Written beside the target and renamed over it: a failed save keeps the old file whole.
    SafeSave safe_save(p_path);
    FileAccessRef file = safe_save.open(&err);
    if (!file) {
        // An open that fails without setting err would pass the check below and reach the null
        // file.
        if (err == OK) {
            err = ERR_FILE_CANT_OPEN;
        }
        ERR_FAIL_COND_V_MSG(err, err, vformat("Can't save PNG at path: '%s'.", p_path));
    }

    {
        const PoolVector<uint8_t>::Read reader = buffer.read();
        file->store_buffer(reader.ptr(), uint64_t(buffer.size()));
    }
    // Closing writes what is still buffered, so it is checked too.
    file->close();
    const Error write_err = file->get_error();
    // ERR_FILE_EOF is no write failure; any other error returns before commit.
    if (write_err != OK && write_err != ERR_FILE_EOF) {
        return ERR_CANT_CREATE;
    }
    // The file is released before commit puts it in the target's place.
    file.reset();
    return safe_save.commit();
}

PoolVector<uint8_t> ResourceSaverPNG::save_image_to_buffer(const Ref<Image> &p_img) {
    PoolVector<uint8_t> buffer;
    const Error err = image_to_png(p_img, buffer);
    // A failed conversion can leave the array grown, so a fresh empty one is returned.
    ERR_FAIL_COND_V_MSG(err, PoolVector<uint8_t>(), "Can't convert image to PNG.");
    return buffer;
}

bool ResourceSaverPNG::recognize(const Ref<Resource> &p_resource) const {
    return p_resource.is_valid() && p_resource->is_class("ImageTexture");
}

void ResourceSaverPNG::get_recognized_extensions(const Ref<Resource> &p_resource,
                                                 List<String> *p_extensions) const {
    if (Object::cast_to<ImageTexture>(p_resource.ptr())) {
        p_extensions->push_back("png");
    }
}

ResourceSaverPNG::ResourceSaverPNG() {
    // Both hooks are static functions, so they keep working after this object is gone.
    Image::_save_png_func = &save_image;
    Image::_save_png_buffer_func = &save_image_to_buffer;
}
