#include "core/io/image_loader.h"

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
        return err != OK ? err : ERR_FILE_CANT_OPEN;
    }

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
    return ERR_FILE_UNRECOGNIZED;
}

void ImageLoader::add_image_format_loader(ImageFormatLoader *p_loader) {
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
