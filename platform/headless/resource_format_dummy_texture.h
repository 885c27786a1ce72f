#ifndef VEXEL_RESOURCE_FORMAT_DUMMY_TEXTURE_H
#define VEXEL_RESOURCE_FORMAT_DUMMY_TEXTURE_H

// The headless build draws nothing, so image files a project refers to as textures are never
// decoded: this loader claims the common image extensions and answers every load, without opening
// the file (which an export for a server may not even contain), with a new 8x8 RGB8 ImageTexture.
// The headless OS registers it last, after every other loader, and removes it at finalisation.

#include "core/io/resource_loader.h"

class ResourceFormatDummyTexture : public ResourceFormatLoader {
    VXCLASS(ResourceFormatDummyTexture, ResourceFormatLoader);

public:
    // Never fails: *r_error (when given) is OK, whether or not the file exists.
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    // "Texture" and the classes derived from it.
    bool handles_type(const String &p_type) const override;
    // "ImageTexture" for a claimed extension (in any case), else empty.
    String get_resource_type(const String &p_path) const override;
};

#endif // VEXEL_RESOURCE_FORMAT_DUMMY_TEXTURE_H
