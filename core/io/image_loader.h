#ifndef VEXEL_IMAGE_LOADER_H
#define VEXEL_IMAGE_LOADER_H

// The registry of image file decoders. Each format loader names the lower-case extensions it
// reads; ImageLoader::load_image offers a file to the matching ones in registration order.
// Loaders are added at start-up and removed at shut-down only, so lookups take no lock; the
// registry does not own them.

#include "core/image.h"
#include "core/io/resource_loader.h"
#include "core/templates/list.h"
#include "core/templates/vector.h"

class FileAccess;

class ImageFormatLoader {
public:
    // Decodes the open file from its current position into p_image. ERR_FILE_UNRECOGNIZED lets the
    // next loader for the extension try; ERR_FILE_CORRUPT means damaged data.
    virtual Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) = 0;
    virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
    // p_extension lower-case, without the dot.
    bool recognize(const String &p_extension) const;
    virtual ~ImageFormatLoader() {}
};

class ImageLoader {
    friend class ResourceFormatLoaderImage;
    static Vector<ImageFormatLoader *> loaders;

public:
    static Error load_image(const String &p_path, Ref<Image> p_image);
    static void add_image_format_loader(ImageFormatLoader *p_loader);
    static void remove_image_format_loader(ImageFormatLoader *p_loader);
    static void get_recognized_extensions(List<String> *p_extensions);
};

// Loads ".image" files as Image resources. The file is the four bytes "VXIM", the source file's
// extension as a length-prefixed UTF-8 string (32-bit little-endian length), then the source image
// file unchanged; the image format loader that lists that extension, compared case-sensitively,
// decodes the rest. A file that cannot be opened gives ERR_CANT_OPEN without a report; a bad magic
// or an extension no loader lists gives ERR_FILE_UNRECOGNIZED, a length past the end of the file
// ERR_FILE_CORRUPT, both reported; a decoder's own error is passed through.
class ResourceFormatLoaderImage : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderImage, ResourceFormatLoader);

public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

#endif // VEXEL_IMAGE_LOADER_H
