#ifndef VEXEL_RESOURCE_SAVER_PNG_H
#define VEXEL_RESOURCE_SAVER_PNG_H

// Saves ImageTexture resources as `.png` files, and backs Image's save-as-PNG and PNG-to-bytes
// operations (constructing it installs those two hooks, which nothing clears). A save replaces
// the file only once the whole new one is written: a failure leaves the old file as it was.

#include "core/io/resource_saver.h"

class Image;

class ResourceSaverPNG : public ResourceFormatSaver {
    VXCLASS(ResourceSaverPNG, ResourceFormatSaver);

public:
    static Error save_image(const String &p_path, const Ref<Image> &p_img);
    // A whole PNG file, or empty after a report.
    static PoolVector<uint8_t> save_image_to_buffer(const Ref<Image> &p_img);

    // p_flags mean nothing here.
    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
    bool recognize(const Ref<Resource> &p_resource) const override;
    void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;

    ResourceSaverPNG();
};

#endif // VEXEL_RESOURCE_SAVER_PNG_H
