#include "modules/svg/image_loader_svg.h"

#include <cmath>
#include <memory>

#include "core/io/file_access.h"
#include "core/os/mutex.h"
#include "core/templates/pool_vector.h"
#include "modules/svg/svg_rasterizer.h"

namespace {

// One rasteriser for the process keeps its scratch memory between renders; renders take turns.
svg::Rasterizer &_rasterizer() {
    static svg::Rasterizer rasterizer;
    return rasterizer;
}
Mutex rasterizer_mutex;

struct DocumentDeleter {
    void operator()(svg::Document *p_document) const { svg::delete_document(p_document); }
};

// Halves a render of straight (not premultiplied) R, G, B, A bytes, each pixel the mean of a 2 x 2
// block. The colours are weighted by their alpha: a plain mean would count the black of the
// transparent pixels beside an edge, darkening the edge's colour by its coverage a second time.
// The alpha, and the colour of a block that is all opaque, are the plain rounded means; a pixel
// whose alpha rounds to 0 is all zeros.
void halve_straight_alpha(const uint8_t *p_src, int p_width, int p_height, uint8_t *p_dst) {
    const int dst_width = p_width / 2;
    const int dst_height = p_height / 2;
    const size_t stride = size_t(p_width) * 4;
    for (int y = 0; y < dst_height; y++) {
        const uint8_t *top = p_src + size_t(2 * y) * stride;
        for (int x = 0; x < dst_width; x++) {
            const uint8_t *block[4] = {top + size_t(x) * 8, top + size_t(x) * 8 + 4, top + stride + size_t(x) * 8,
                                       top + stride + size_t(x) * 8 + 4};
            uint32_t alpha_sum = 0;
            uint32_t weighted[3] = {0, 0, 0};
            for (const uint8_t *px : block) {
                alpha_sum += px[3];
                for (int c = 0; c < 3; c++) {
                    weighted[c] += uint32_t(px[c]) * px[3];
                }
            }
            uint8_t *out = p_dst + (size_t(y) * dst_width + x) * 4;
            out[3] = uint8_t((alpha_sum + 2) >> 2);
            for (int c = 0; c < 3; c++) {
                out[c] = out[3] ? uint8_t((weighted[c] + alpha_sum / 2) / alpha_sum) : 0; // clear stays 0, 0, 0, 0
            }
        }
    }
}

} // namespace

Error ImageLoaderSVG::_create_image(Ref<Image> p_image, const char *p_buffer, float p_scale) {
    ERR_FAIL_COND_V(p_image.is_null(), ERR_INVALID_PARAMETER);
    const std::unique_ptr<svg::Document, DocumentDeleter> svg_image(svg::parse(p_buffer, 96.0f));
    if (!svg_image) {
        ERR_PRINT("SVG Corrupted");
        return ERR_FILE_CORRUPT;
    }
    const float upsample = 2.0f;
    const float rasterizer_scale = p_scale * upsample;
    // Sizes are checked as floats, before anything is converted to int or allocated.
    ERR_FAIL_COND_V_MSG(!std::isfinite(p_scale) || p_scale <= 0.0f, ERR_PARAMETER_RANGE_ERROR,
                        vformat("Can't create image from SVG with scale %s, the scale must be a positive number.",
                                String::num(p_scale)));
    const float width = svg_image->width;
    const float height = svg_image->height;
    ERR_FAIL_COND_V_MSG(!std::isfinite(width) || !std::isfinite(height) || width <= 0.0f || height <= 0.0f,
                        ERR_FILE_CORRUPT, "The SVG drawing has no usable size.");
    // Both factors are finite: the product is a number, at worst an infinite one.
    const float w = width * rasterizer_scale;
    const float h = height * rasterizer_scale;
    ERR_FAIL_COND_V_MSG(w > Image::MAX_WIDTH, ERR_PARAMETER_RANGE_ERROR,
                        vformat("Can't create image from SVG with scale %s, the resulting image size exceeds max width.",
                                String::num(p_scale)));
    ERR_FAIL_COND_V_MSG(h > Image::MAX_HEIGHT, ERR_PARAMETER_RANGE_ERROR,
                        vformat("Can't create image from SVG with scale %s, the resulting image size exceeds max height.",
                                String::num(p_scale)));
    const int render_width = int(w);
    const int render_height = int(h);
    // The render is halved afterwards: it needs two pixels a side to leave one.
    ERR_FAIL_COND_V_MSG(render_width < 2 || render_height < 2, ERR_PARAMETER_RANGE_ERROR,
                        vformat("Can't create image from SVG with scale %s, the resulting image is empty.",
                                String::num(p_scale)));

    PoolVector<uint8_t> dst_image;
    ERR_FAIL_COND_V(dst_image.resize(render_width * render_height * 4) != OK, ERR_OUT_OF_MEMORY);
    {
        PoolVector<uint8_t>::Write dw = dst_image.write();
        MutexLock lock(rasterizer_mutex);
        _rasterizer().rasterize(*svg_image, 0, 0, rasterizer_scale, dw.ptr(), render_width, render_height,
                                render_width * 4);
    }
    // The render is at twice the size, for the edges' sake; halving it gives the image.
    PoolVector<uint8_t> halved;
    ERR_FAIL_COND_V(halved.resize((render_width / 2) * (render_height / 2) * 4) != OK, ERR_OUT_OF_MEMORY);
    {
        PoolVector<uint8_t>::Read r = dst_image.read();
        PoolVector<uint8_t>::Write w = halved.write();
        halve_straight_alpha(r.ptr(), render_width, render_height, w.ptr());
    }
    Ref<Image> rendered;
    rendered.instance();
    rendered->create(render_width / 2, render_height / 2, false, Image::FORMAT_RGBA8, halved);
    p_image->copy_internals_from(rendered);
    return OK;
}

Error ImageLoaderSVG::load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) {
    (void)p_force_linear;
    ERR_FAIL_NULL_V(p_file, ERR_INVALID_PARAMETER);
    // From the current position: a ".image" file hands over its file after its own header.
    const uint64_t start = p_file->get_position();
    const uint64_t end = p_file->get_len();
    const uint64_t size = start < end ? end - start : 0;
    ERR_FAIL_COND_V(size >= uint64_t(INT32_MAX), ERR_FILE_CORRUPT); // more than a pool array holds
    PoolVector<uint8_t> src_image;
    ERR_FAIL_COND_V(src_image.resize(int(size + 1)) != OK, ERR_OUT_OF_MEMORY);
    PoolVector<uint8_t>::Write src_w = src_image.write();
    const uint64_t got = size ? p_file->get_buffer(src_w.ptr(), size) : 0;
    src_w[int(got)] = '\0'; // the text ends where the file does
    return _create_image(p_image, (const char *)src_w.ptr(), p_scale);
}

void ImageLoaderSVG::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("svg");
}
