/*
 * Moves pixels between WebP bytes and Image in both directions through libwebp. The file loader
 * gathers the rest of its file into one buffer and passes it to webp_load_image_from_buffer, which
 * the in-memory hook uses too; the block unpacker takes the same steps behind its tag. Each
 * decoding path reads the features, checks the sides and only then sizes the pixel vector. Both
 * packers encode a converted copy, put the tag in front of libwebp's output and then release that
 * output.
 */
#include "modules/webp/image_loader_webp.h"

#include <cstring>

#include <webp/decode.h>
#include <webp/encode.h>

#include "core/config/project_settings.h"
#include "core/io/file_access.h"
#include "core/math/math_funcs.h"
#include "core/templates/pool_vector.h"

namespace {

// _tagged_block writes this array, but _webp_lossy_unpack compares the four letters one by one, so
// a change here must be made there too.
const uint8_t BLOCK_TAG[4] = {'W', 'E', 'B', 'P'};

// Decodes straight into the vector that becomes the image's data. False when libwebp refuses.
bool _decode_into(const uint8_t *p_buffer, size_t p_length, const WebPBitstreamFeatures &p_features,
                  PoolVector<uint8_t> &r_pixels) {
    // Rows are packed without padding: 100 x 50 with alpha has a stride of 400 and takes 20000
    // bytes. Even 16383 x 16383 with alpha comes to 1073610756 bytes, which still fits the int
    // given to resize.
    const int channels = p_features.has_alpha ? 4 : 3;
    const int64_t stride = int64_t(p_features.width) * channels;
    if (r_pixels.resize(int(stride * p_features.height)) != OK) {
        return false;
    }
    // The write access ends with this function, so callers hand r_pixels to Image::create only
    // after it is gone.
    PoolVector<uint8_t>::Write w = r_pixels.write();
    if (!w.ptr()) {
        return false;
    }
    const size_t size = size_t(r_pixels.size());
    // On success the decoders return the output pointer they were given, and null when the data is
    // bad or the buffer too small, so only the null test below matters.
    const uint8_t *out = p_features.has_alpha
                                 ? WebPDecodeRGBAInto(p_buffer, p_length, w.ptr(), size, int(stride))
                                 : WebPDecodeRGBInto(p_buffer, p_length, w.ptr(), size, int(stride));
    return out != nullptr;
}

// libwebp takes sides up to 16383; anything else in the features is no image this engine holds.
bool _sides_fit(const WebPBitstreamFeatures &p_features) {
    // Must run before _decode_into, which multiplies the sides without checking them.
    return p_features.width > 0 && p_features.height > 0 && p_features.width <= Image::MAX_WIDTH &&
           p_features.height <= Image::MAX_HEIGHT;
}

// The copy the packers encode: RGBA8 when the image has any alpha, otherwise RGB8.
Ref<Image> _pack_source(const Ref<Image> &p_image) {
    // convert changes an image in place, so it works on a duplicate and the caller's image stays
    // as it is. With just two possible results, the packers can tell the layout by testing for
    // FORMAT_RGB8 alone.
    Ref<Image> img = p_image->duplicate();
    if (img->detect_alpha() != Image::ALPHA_NONE) {
        img->convert(Image::FORMAT_RGBA8);
    } else {
        img->convert(Image::FORMAT_RGB8);
    }
    return img;
}

// Copies the encoder's bytes behind the tag, so the caller can free p_bytes right after; 1000
// encoded bytes make a block of 1004. A failed resize gives an empty vector.
PoolVector<uint8_t> _tagged_block(const uint8_t *p_bytes, size_t p_size) {
    PoolVector<uint8_t> block;
    if (block.resize(int(p_size + 4)) != OK) {
        return PoolVector<uint8_t>();
    }
    PoolVector<uint8_t>::Write w = block.write();
    memcpy(w.ptr(), BLOCK_TAG, 4);
    memcpy(w.ptr() + 4, p_bytes, p_size);
    return block;
}

} // namespace

Error webp_load_image_from_buffer(Image *p_image, const uint8_t *p_buffer, int p_buffer_len) {
    ERR_FAIL_NULL_V(p_image, ERR_INVALID_PARAMETER);
    // The features come from the headers alone: a file cut short after them passes this check and
    // fails in the decoder.
    WebPBitstreamFeatures features;
    if (!p_buffer || p_buffer_len <= 0 || WebPGetFeatures(p_buffer, size_t(p_buffer_len), &features) != VP8_STATUS_OK) {
        ERR_FAIL_V(ERR_FILE_CORRUPT);
    }
    ERR_FAIL_COND_V(!_sides_fit(features), ERR_FILE_CORRUPT);
    PoolVector<uint8_t> pixels;
    // An animated file also gets this far and is refused here, since these decoders take still
    // images only. p_image is first touched after this step, which is why a failure leaves it
    // unchanged.
    const bool errdec = !_decode_into(p_buffer, size_t(p_buffer_len), features, pixels);
    ERR_FAIL_COND_V_MSG(errdec, ERR_FILE_CORRUPT, "Failed decoding WebP image.");
    p_image->create(features.width, features.height, false,
                    features.has_alpha ? Image::FORMAT_RGBA8 : Image::FORMAT_RGB8, pixels);
    return OK;
}

// Reads to the end of the file, closes it and decodes. The checks that return before the read
// leave the file open.
Error ImageLoaderWEBP::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
    (void)p_force_linear;
    (void)p_scale;
    ERR_FAIL_NULL_V(p_file, ERR_INVALID_PARAMETER);
    // From the current position: a ".image" file hands over its file after its own header.
    const uint64_t start = p_file->get_position();
    const uint64_t end = p_file->get_len();
    // With a header of 20 bytes already read from a file of 1020, 1000 remain. A position at or
    // past the end gives 0 rather than wrapping around, and is refused next.
    const int64_t src_image_len = start < end ? int64_t(end - start) : 0;
    ERR_FAIL_COND_V(src_image_len == 0, ERR_FILE_CORRUPT);
    ERR_FAIL_COND_V(src_image_len > INT32_MAX, ERR_FILE_CORRUPT); // more than a pool array holds
    PoolVector<uint8_t> src_image;
    ERR_FAIL_COND_V(src_image.resize(int(src_image_len)) != OK, ERR_OUT_OF_MEMORY);
    {
        // The inner scope ends the write access before the read access below is taken.
        PoolVector<uint8_t>::Write w = src_image.write();
        const uint64_t got = p_file->get_buffer(w.ptr(), uint64_t(src_image_len));
        p_file->close();
        // A short read is not an error in itself: with 900 of 1000 bytes read, the last 100 are
        // zeroed and the decoder judges the result.
        if (got < uint64_t(src_image_len)) {
            memset(w.ptr() + got, 0, size_t(uint64_t(src_image_len) - got));
        }
    }
    const PoolVector<uint8_t>::Read r = src_image.read();
    return webp_load_image_from_buffer(p_image.ptr(), r.ptr(), int(src_image_len));
}

void ImageLoaderWEBP::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("webp");
}

// Serves as Image's hook for WebP bytes in memory. A failure gives null, never a half-made image.
static Ref<Image> _webp_mem_loader_func(const uint8_t *p_webp, int p_size) {
    Ref<Image> img;
    img.instance();
    const Error err = webp_load_image_from_buffer(img.ptr(), p_webp, p_size);
    ERR_FAIL_COND_V(err, Ref<Image>());
    return img;
}

// Takes the blocks of both packers, since the WebP stream itself says whether it is lossy or
// lossless.
Ref<Image> _webp_lossy_unpack(const PoolVector<uint8_t> &p_buffer) {
    const int size = p_buffer.size() - 4;
    // Must come before the tag is read: a block of 4 bytes has a tag but no data, and a shorter
    // one would be indexed past its end.
    ERR_FAIL_COND_V(size <= 0, Ref<Image>());
    const PoolVector<uint8_t>::Read r = p_buffer.read();
    ERR_FAIL_COND_V(r[0] != 'W' || r[1] != 'E' || r[2] != 'B' || r[3] != 'P', Ref<Image>());
    WebPBitstreamFeatures features;
    // The tag is not part of the WebP file, which starts at byte 4; pointer and size both leave it
    // out.
    if (WebPGetFeatures(&r[4], size_t(size), &features) != VP8_STATUS_OK) {
        ERR_FAIL_V_MSG(Ref<Image>(), "Error unpacking WEBP image.");
    }
    ERR_FAIL_COND_V_MSG(!_sides_fit(features), Ref<Image>(), "Error unpacking WEBP image.");
    PoolVector<uint8_t> pixels;
    const bool errdec = !_decode_into(&r[4], size_t(size), features, pixels);
    ERR_FAIL_COND_V_MSG(errdec, Ref<Image>(), "Failed decoding WebP image.");
    Ref<Image> img;
    img.instance();
    img->create(features.width, features.height, false, features.has_alpha ? Image::FORMAT_RGBA8 : Image::FORMAT_RGB8,
                pixels);
    return img;
}

PoolVector<uint8_t> _webp_lossy_pack(const Ref<Image> &p_image, float p_quality) {
    ERR_FAIL_COND_V(p_image.is_null() || p_image->empty(), PoolVector<uint8_t>());
    // A block-compressed image has no rows to hand to the encoder, and conversion refuses it.
    ERR_FAIL_COND_V_MSG(p_image->is_compressed(), PoolVector<uint8_t>(), "Cannot pack a block-compressed image as WebP.");
    const Ref<Image> img = _pack_source(p_image);
    // libwebp counts quality from 0 to 100: 0.7 becomes 70, while 1.5 becomes 150 and is clamped
    // to 100.
    const float quality = CLAMP(p_quality * 100.0f, 0.0f, 100.0f);
    const PoolVector<uint8_t> pixels = img->get_data();
    const PoolVector<uint8_t>::Read r = pixels.read();
    // libwebp allocates the output and stores its address here; it has to be released with
    // WebPFree once copied.
    uint8_t *dst = nullptr;
    const int width = img->get_width();
    const int height = img->get_height();
    const size_t dst_size = img->get_format() == Image::FORMAT_RGB8
                                    ? WebPEncodeRGB(r.ptr(), width, height, 3 * width, quality, &dst)
                                    : WebPEncodeRGBA(r.ptr(), width, height, 4 * width, quality, &dst);
    // Freed before the check below, because that macro returns from the function.
    if (dst_size == 0) {
        WebPFree(dst);
    }
    ERR_FAIL_COND_V(dst_size == 0, PoolVector<uint8_t>());
    PoolVector<uint8_t> block = _tagged_block(dst, dst_size);
    WebPFree(dst);
    return block;
}

// Sets up config, picture and memory writer by hand, because libwebp's one-call lossless encoders
// take neither an effort level nor the exact flag.
PoolVector<uint8_t> _webp_lossless_pack(const Ref<Image> &p_image) {
    ERR_FAIL_COND_V(p_image.is_null() || p_image->empty(), PoolVector<uint8_t>());
    ERR_FAIL_COND_V_MSG(p_image->is_compressed(), PoolVector<uint8_t>(), "Cannot pack a block-compressed image as WebP.");
    // The visual server defines the setting (default 2); without it, its default holds.
    static const char *level_setting = "rendering/misc/lossless_compression/webp_compression_level";
    int compression_level = 2;
    if (ProjectSettings::get_singleton() && ProjectSettings::get_singleton()->has_setting(level_setting)) {
        compression_level = int(GLOBAL_GET(level_setting));
    }
    const Ref<Image> img = _pack_source(p_image);

    WebPConfig config;
    WebPPicture pic;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&pic)) {
        ERR_FAIL_V(PoolVector<uint8_t>());
    }
    WebPMemoryWriter wrt;
    // WebPConfigInit has filled in the defaults, so these fields must be set after it. The preset
    // below derives method and quality from the level and leaves exact alone.
    config.lossless = 1;
    config.exact = 1; // colours under fully transparent pixels survive
    (void)WebPConfigLosslessPreset(&config, CLAMP(compression_level, 0, 9));
    // Makes the import keep the samples as ARGB; otherwise it would convert them to YUV and lose
    // colour before the lossless encoder saw them.
    pic.use_argb = 1;
    pic.width = img->get_width();
    pic.height = img->get_height();
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &wrt;
    // Until this call wrt holds undefined values. It must come before WebPEncode, which appends
    // its output to wrt through writer and custom_ptr.
    WebPMemoryWriterInit(&wrt);

    const PoolVector<uint8_t> pixels = img->get_data();
    const PoolVector<uint8_t>::Read r = pixels.read();
    const bool is_rgb = img->get_format() == Image::FORMAT_RGB8;
    // The import copies the samples into memory that the picture owns, so WebPPictureFree is
    // needed whether or not the encoding works.
    bool success_import = is_rgb ? WebPPictureImportRGB(&pic, r.ptr(), 3 * pic.width) != 0
                                 : WebPPictureImportRGBA(&pic, r.ptr(), 4 * pic.width) != 0;
    bool success_encode = false;
    if (success_import) {
        success_encode = WebPEncode(&config, &pic) != 0;
    }
    // The encoded bytes lie in wrt, not in the picture, so the picture can go before the outcome
    // is looked at.
    WebPPictureFree(&pic);
    if (!success_import || !success_encode) {
        WebPMemoryWriterClear(&wrt);
        ERR_FAIL_V_MSG(PoolVector<uint8_t>(), "WebP packing failed.");
    }
    PoolVector<uint8_t> block = _tagged_block(wrt.mem, wrt.size);
    WebPMemoryWriterClear(&wrt);
    return block;
}

// The hooks are static members of Image pointing at free functions, so they do not depend on this
// object staying alive.
ImageLoaderWEBP::ImageLoaderWEBP() {
    Image::_webp_mem_loader_func = _webp_mem_loader_func;
    Image::_lossy_unpack_func = _webp_lossy_unpack;
}
