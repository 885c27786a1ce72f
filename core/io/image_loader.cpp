/*
 * Chooses a decoder for an image file from one static list of loaders, in two ways.
 * ImageLoader::load_image goes by the path's extension and moves on to the next matching loader
 * while the answer is ERR_FILE_UNRECOGNIZED. ResourceFormatLoaderImage::load goes by an extension
 * name stored in the file, checks the header before trusting its length, and hands the rest to a
 * single decoder. Both walk raw pointers, so a loader must be removed from the list before it is
 * destroyed.
 */
#include "core/io/image_loader.h"

#include <cstring>

#include "core/io/file_access.h"

Vector<ImageFormatLoader *> ImageLoader::loaders;

bool ImageFormatLoader::recognize(const String &p_extension) const {
    List<String> extensions;
    get_recognized_extensions(&extensions);
    for (const List<String>::Element *e = extensions.front(); e; e = e->next()) {
        if (e->get() == p_extension) {
            return true;
        }
    }
    return false;
}

Error ImageLoader::load_image(const String &p_path, Ref<Image> p_image) {
    ERR_FAIL_COND_V_MSG(p_image.is_null(), ERR_INVALID_PARAMETER, "It's not a reference to a valid Image object.");

    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f) {
        ERR_PRINT("Error opening file '" + p_path + "'.");
        // The fallback keeps a failed open from being returned as OK when the file layer set no
        // error.
        return err != OK ? err : ERR_FILE_CANT_OPEN;
    }

    // recognize compares exactly, so "Photo.PNG" must become "png" here to match.
    const String extension = p_path.get_extension().to_lower();
    for (int i = 0; i < loaders.size(); i++) {
        if (!loaders[i]->recognize(extension)) {
            continue;
        }
        err = loaders[i]->load_image(p_image, f.ptr(), false, 1.0);
        if (err != OK) {
            ERR_PRINT("Error loading image: " + p_path);
        }
        // An unrecognised file goes on to the next loader, with the same file object.
        if (err != ERR_FILE_UNRECOGNIZED) {
            return err;
        }
    }
    // Reached when no loader lists the extension, or when each one that does declined the file.
    return ERR_FILE_UNRECOGNIZED;
}

void ImageLoader::add_image_format_loader(ImageFormatLoader *p_loader) {
    // The loops over the list dereference its entries without a null test.
    ERR_FAIL_NULL(p_loader);
    (void)loaders.push_back(p_loader);
}

void ImageLoader::remove_image_format_loader(ImageFormatLoader *p_loader) {
    loaders.erase(p_loader);
}

void ImageLoader::get_recognized_extensions(List<String> *p_extensions) {
    for (int i = 0; i < loaders.size(); i++) {
        loaders[i]->get_recognized_extensions(p_extensions);
    }
}

// -- ResourceFormatLoaderImage ---------------------------------------------------------------------

namespace {

const uint8_t IMAGE_FILE_MAGIC[4] = {'V', 'X', 'I', 'M'};

} // namespace

Ref<Resource> ResourceFormatLoaderImage::load(const String &p_path, const String &p_original_path, Error *r_error) {
    (void)p_original_path;
    Error open_error = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &open_error);
    if (!f) {
        if (r_error) {
            *r_error = ERR_CANT_OPEN;
        }
        return Ref<Resource>();
    }
    if (r_error) {
        *r_error = ERR_FILE_UNRECOGNIZED;
    }

    uint8_t magic[4] = {0, 0, 0, 0};
    const uint64_t file_length = f->get_len();
    // The tests run left to right: a file under 4 bytes is refused before the read, and a short
    // read before the comparison.
    if (file_length < 4 || f->get_buffer(magic, 4) != 4 || memcmp(magic, IMAGE_FILE_MAGIC, 4) != 0) {
        ERR_PRINT("Method failed. Returning: RES()");
        return Ref<Resource>();
    }

    // The extension's length comes from the file: it must fit in what follows it.
    if (file_length < 8) {
        if (r_error) {
            *r_error = ERR_FILE_CORRUPT;
        }
        ERR_FAIL_V_MSG(Ref<Resource>(), "The image file '" + p_path + "' ends before its format name.");
    }
    const uint32_t extension_length = f->get_32();
    if (uint64_t(extension_length) > file_length - 8) {
        if (r_error) {
            *r_error = ERR_FILE_CORRUPT;
        }
        ERR_FAIL_V_MSG(Ref<Resource>(), "The format name of the image file '" + p_path + "' (" +
                                            itos(extension_length) + " bytes) runs past the end of the file.");
    }
    // get_32 moved the position to 8, but get_pascal_string reads the length itself, so step back
    // to it. With "png" the decoder then starts at 4 + 4 + 3 = 11.
    f->seek(4);
    const String extension = f->get_pascal_string();

    ImageFormatLoader *decoder = nullptr;
    // The break leaves just the inner loop; the !decoder test ends the outer one, so the earliest
    // registered match wins.
    for (int i = 0; i < ImageLoader::loaders.size() && !decoder; i++) {
        List<String> extensions;
        ImageLoader::loaders[i]->get_recognized_extensions(&extensions);
        for (const List<String>::Element *e = extensions.front(); e; e = e->next()) {
            if (e->get() == extension) {
                decoder = ImageLoader::loaders[i];
                break;
            }
        }
    }
    if (!decoder) {
        ERR_PRINT("Method failed. Returning: RES()");
        return Ref<Resource>();
    }

    Ref<Image> image;
    image.instance();
    const Error err = decoder->load_image(image, f.ptr(), false, 1.0);
    f->close();
    // Replaces the ERR_FILE_UNRECOGNIZED preset above, with OK on success.
    if (r_error) {
        *r_error = err;
    }
    if (err != OK) {
        return Ref<Resource>();
    }
    return image;
}

void ResourceFormatLoaderImage::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("image");
}

bool ResourceFormatLoaderImage::handles_type(const String &p_type) const {
    return p_type == "Image";
}

String ResourceFormatLoaderImage::get_resource_type(const String &p_path) const {
    return p_path.get_extension().to_lower() == "image" ? "Image" : String();
}
