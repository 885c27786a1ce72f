// Arbitrary bytes as a legacy PVR file, then as PVRTC and S3TC blocks: the first byte picks the
// block format, the next two the sides (powers of two and others, up to 64), the rest are blocks
// (padded with zeros to the size rule), decoded through Image.decompress. Top levels smaller than
// the decoder's block grid must be refused, not read past.
#include <cstring>

#include "modules/pvr/texture_loader_pvr.h"
#include "modules/squish/image_compress_squish.h"
#include "tests/fuzz/modules/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const std::string path = fuzz_set_up_scratch_file("pvr");
    static const bool hooks = [] {
        Image::_image_decompress_bc_func = image_decompress_squish;
        return true;
    }();
    (void)hooks;
    if (fuzz_write_scratch_file(path, p_data, p_size)) {
        Ref<ResourceFormatPVR> loader; // installs the PVRTC decompression hook
        loader.instance();
        Error err = OK;
        (void)loader->load(String::utf8(path.c_str()), "", &err);
    }
    if (p_size < 3) {
        return 0;
    }
    static const Image::Format formats[] = {Image::FORMAT_PVRTC2, Image::FORMAT_PVRTC2A, Image::FORMAT_PVRTC4,
                                            Image::FORMAT_PVRTC4A, Image::FORMAT_DXT1, Image::FORMAT_DXT3,
                                            Image::FORMAT_DXT5, Image::FORMAT_RGTC_R, Image::FORMAT_RGTC_RG};
    const Image::Format format = formats[p_data[0] % 9];
    const bool mipmaps = (p_data[0] & 0x80) != 0;
    const int width = 1 + p_data[1] % 64;
    const int height = 1 + p_data[2] % 64;
    int levels = 0;
    const int64_t size = Image::_get_dst_image_size(width, height, format, levels, mipmaps ? -1 : 0);
    PoolVector<uint8_t> data;
    if (data.resize(int(size)) != OK) {
        return 0;
    }
    {
        PoolVector<uint8_t>::Write w = data.write();
        memset(w.ptr(), 0, size_t(size));
        memcpy(w.ptr(), p_data + 3, MIN(size_t(size), p_size - 3));
    }
    Ref<Image> image;
    image.instance();
    image->create(width, height, mipmaps, format, data);
    (void)image->decompress();
    fuzz_check_image(image);
    return 0;
}
