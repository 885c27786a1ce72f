#ifndef VEXEL_TEXTURE_LOADER_DDS_H
#define VEXEL_TEXTURE_LOADER_DDS_H

// ".dds" files into ImageTextures: the top-level 2D surface and its mipmaps, kept block-compressed
// (DXT1/3/5 as FORMAT_DXT*, ATI1/ATI2/A2XY as FORMAT_RGTC_*) or converted to 8-bit channels
// (BGRA8, BGR8, RGBA8, RGB8, BGR5A1, BGR565, BGR10A2, luminance, luminance-alpha). Depth, cube
// maps, extended headers and palette-indexed files are not read. Sides outside 1..16384, a mipmap
// count past the full chain, and pixel data past the end of the file are refused as corrupt.

#include "core/io/resource_loader.h"

class ResourceFormatDDS : public ResourceFormatLoader {
    VXCLASS(ResourceFormatDDS, ResourceFormatLoader);

public:
    // r_error: ERR_CANT_OPEN until the file is open, then ERR_FILE_CORRUPT, OK with the texture.
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

#endif // VEXEL_TEXTURE_LOADER_DDS_H
