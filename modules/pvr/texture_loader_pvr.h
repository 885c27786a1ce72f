#ifndef VEXEL_TEXTURE_LOADER_PVR_H
#define VEXEL_TEXTURE_LOADER_PVR_H

// ".pvr" files of the 52-byte legacy header into ImageTextures, their data taken over unchanged
// (PVRTC 2 and 4 bpp, DXT, ETC, RGB8, RGBA8, L8, LA8). The module also decodes PVRTC blocks into
// RGBA8: constructing the loader installs Image's PVRTC decompression hook.

#include "core/io/resource_loader.h"

class Image;

class ResourceFormatPVR : public ResourceFormatLoader {
    VXCLASS(ResourceFormatPVR, ResourceFormatLoader);

public:
    // r_error: ERR_CANT_OPEN until the file is open, then ERR_FILE_CORRUPT, OK with the texture.
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;

    ResourceFormatPVR();
};

// PVRTC decoding. Blocks are 8 bytes (modulation word, then colour word), 4x4 pixels at 4 bpp and
// 8x4 at 2 bpp, at least 2x2 of them, stored in twiddled order.
namespace pvrtc {

// Twiddled index of block (p_x, p_y) of a p_width x p_height block grid (both powers of two;
// otherwise reported and 0).
uint32_t twiddle_uv(uint32_t p_height, uint32_t p_width, uint32_t p_y, uint32_t p_x);
// Decodes p_width x p_height pixels (R, G, B, A bytes) from p_blocks, which must hold
// max(2, p_width / xbs) x max(2, p_height / 4) blocks.
void decompress_pvrtc(const uint8_t *p_blocks, bool p_2bit, int p_width, int p_height, uint8_t *p_dst);

} // namespace pvrtc

// The decompression hook: the top level of a PVRTC image into RGBA8, mipmaps rebuilt when it had
// them. Any other format, or a top level smaller than its blocks, is reported and left unchanged.
void _pvrtc_decompress(Image *p_img);

#endif // VEXEL_TEXTURE_LOADER_PVR_H
