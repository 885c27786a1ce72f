/*
 * Feeds small SVG drawings to the loader and compares the resulting image with sizes and RGBA
 * values worked out by hand. Some tests go through load(), which takes the file's bytes and leaves
 * its result in the fixture's image; those on limits and malformed text call _create_image with a
 * C string and a scale, after putting a fresh image in place. Drawings are rendered at twice the
 * final size and then halved, so the size limits apply to the doubled size and partly covered
 * pixels come from the halving.
 */
#include "modules/svg/image_loader_svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/modules/image_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace image_test;

// Copies the characters without a terminating zero, so load() gets just what a file would hold.
std::vector<uint8_t> text(const std::string &p_svg) {
    return std::vector<uint8_t>(p_svg.begin(), p_svg.end());
}

// Expects four bytes per pixel, rows stored top down without padding: in a 100-wide image, pixel
// (10, 10) starts at byte (10 × 100 + 10) × 4 = 4040. Coordinates are not checked, so callers
// assert or know the size first.
std::vector<uint8_t> pixel(const Ref<Image> &p_image, int p_x, int p_y) {
    const std::vector<uint8_t> px = pixels_of(p_image);
    const size_t at = (size_t(p_y) * p_image->get_width() + p_x) * 4;
    return std::vector<uint8_t>(px.begin() + at, px.begin() + at + 4);
}

const std::vector<uint8_t> RED = {255, 0, 0, 255};
// Compared as a whole, so a transparent pixel must also have zero colour bytes, not just zero
// alpha.
const std::vector<uint8_t> CLEAR = {0, 0, 0, 0};

class ImageLoaderSVGTest : public ImageLoaderTest<ImageLoaderSVG> {};

TEST_F(ImageLoaderSVGTest, TheDrawingsSizeTimesTheScaleGivesTheImage) {
    const std::string svg = R"svg(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">
  <!-- the left half red, the right half empty -->
  <rect x="0" y="0" width="50" height="50" fill="#f00"/>
</svg>)svg";
    ASSERT_EQ(load(text(svg)), OK);
    EXPECT_EQ(image->get_width(), 100);
    EXPECT_EQ(image->get_height(), 50);
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
    EXPECT_FALSE(image->has_mipmaps());
    EXPECT_EQ(pixel(image, 10, 10), RED);
    // Columns 49 and 50 are the two sides of the rectangle's edge at x = 50. The edge falls on a
    // whole pixel, so neither column is blended and exact comparison works.
    EXPECT_EQ(pixel(image, 49, 49), RED);
    EXPECT_EQ(pixel(image, 50, 0), CLEAR); // transparent stays transparent
    EXPECT_EQ(pixel(image, 99, 49), CLEAR);

    ASSERT_EQ(load(text(svg), false, 0.5f), OK);
    EXPECT_EQ(image->get_width(), 50);
    EXPECT_EQ(image->get_height(), 25);
}

TEST_F(ImageLoaderSVGTest, RendersBeyondTheLimitAreRefusedAndLeaveTheImageAlone) {
    const std::string svg = R"svg(<svg width="100" height="50"><rect width="100" height="50"/></svg>)svg";
    image.instance();
    // A 3x3 image serves as a marker: if its width is still 3 after a refusal, the call returned
    // before replacing it.
    image->create(3, 3, false, Image::FORMAT_L8);
    ReportCounter reports;
    // 100 × 82 = 8200, doubled for the render to 16400, which is past the limit although the final
    // image would fit.
    EXPECT_EQ(ImageLoaderSVG::_create_image(image, svg.c_str(), 82.0f), ERR_PARAMETER_RANGE_ERROR); // 16400 wide
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"w > Image::MAX_WIDTH\" is true. Returned: ERR_PARAMETER_RANGE_ERROR");
    EXPECT_EQ(reports.last().message,
              "Can't create image from SVG with scale 82, the resulting image size exceeds max width.");
    EXPECT_EQ(image->get_width(), 3);

    // 8193 doubled is 16386, just too tall. The 8192 below doubles to exactly 16384 and passes,
    // because the check is a strict greater-than. That accepted call replaces the 3x3 marker, so
    // it has to come last.
    const std::string tall = R"svg(<svg width="1" height="8193"></svg>)svg";
    EXPECT_EQ(ImageLoaderSVG::_create_image(image, tall.c_str(), 1.0f), ERR_PARAMETER_RANGE_ERROR);
    EXPECT_EQ(reports.last().message,
              "Can't create image from SVG with scale 1, the resulting image size exceeds max height.");
    const std::string wide_enough = R"svg(<svg width="8192" height="1"></svg>)svg";
    EXPECT_EQ(ImageLoaderSVG::_create_image(image, wide_enough.c_str(), 1.0f), OK); // rendered 16384 wide
    EXPECT_EQ(image->get_width(), 8192);
}

TEST_F(ImageLoaderSVGTest, SizesAndScalesThatAreNoPositiveNumbersAreRefused) {
    struct Case {
        const char *name;
        const char *svg;
        float scale;
        Error error;
    };
    // The first three fail on the drawing itself and give ERR_FILE_CORRUPT; the others have a
    // valid 10x10 drawing and fail on the scale. At 0.01 the side is 0.1 pixels, 0.2 when doubled.
    const Case cases[] = {
            {"not SVG text", "hello", 1.0f, ERR_FILE_CORRUPT},
            {"an empty file", "", 1.0f, ERR_FILE_CORRUPT},
            {"a negative width", R"svg(<svg width="-10" height="10"/>)svg", 1.0f, ERR_FILE_CORRUPT},
            {"a negative scale", R"svg(<svg width="10" height="10"/>)svg", -2.0f, ERR_PARAMETER_RANGE_ERROR},
            {"not a number", R"svg(<svg width="10" height="10"/>)svg", NAN, ERR_PARAMETER_RANGE_ERROR},
            {"an infinite scale", R"svg(<svg width="10" height="10"/>)svg", INFINITY, ERR_PARAMETER_RANGE_ERROR},
            {"a render below two pixels", R"svg(<svg width="10" height="10"/>)svg", 0.01f, ERR_PARAMETER_RANGE_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        image.instance();
        image->create(3, 3, false, Image::FORMAT_L8);
        // Made anew for each case, so the count of one below belongs to this case alone.
        ReportCounter reports;
        EXPECT_EQ(ImageLoaderSVG::_create_image(image, c.svg, c.scale), c.error);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(image->get_width(), 3);
    }
}

TEST_F(ImageLoaderSVGTest, ShapesPathsStrokesAndTheViewBox) {
    // A 10-unit view box drawn 40 pixels wide: the path's square has an even-odd hole, the circle is
    // blue at half opacity, the line a green stroke.
    const std::string svg = R"svg(<svg width="40" height="40" viewBox="0 0 10 10">
  <g transform="translate(0,0)" fill="red">
    <path fill-rule="evenodd" d="M0 0 H5 V5 H0 Z M1 1 h3 v3 h-3 z"/>
  </g>
  <circle cx="7.5" cy="2.5" r="2" style="fill:#0000ff;opacity:0.5"/>
  <line x1="0" y1="8" x2="10" y2="8" stroke="lime" stroke-width="1"/>
  <defs><rect width="10" height="10" fill="black"/></defs>
</svg>)svg";
    ASSERT_EQ(load(text(svg)), OK);
    ASSERT_EQ(image->get_width(), 40);
    // One unit is 4 pixels, so the frame, one unit thick, covers pixels 0 to 3, and pixel 10 is at
    // about 2.6 units, inside the hole from 1 to 4. Both squares run in the same direction, so a
    // nonzero fill rule would paint the hole red.
    EXPECT_EQ(pixel(image, 2, 2), RED);        // the square's frame
    EXPECT_EQ(pixel(image, 10, 10), CLEAR);    // its hole
    // The circle's centre, (7.5, 2.5) × 4. Half opacity gives 127.5, hence the tolerance on alpha;
    // blue itself must stay at 255.
    const std::vector<uint8_t> blue = pixel(image, 30, 10);
    EXPECT_EQ(blue[2], 255);
    EXPECT_NEAR(blue[3], 128, 2);
    // The stroke covers 7.5 to 8.5 units, which is rows 30 to 33. At row 36 a black rectangle
    // drawn from defs would show as opaque black.
    EXPECT_EQ(pixel(image, 20, 32), (std::vector<uint8_t>{0, 255, 0, 255})); // on the line
    EXPECT_EQ(pixel(image, 20, 36), CLEAR);                                  // off it, nothing from defs
}

TEST_F(ImageLoaderSVGTest, CurvesAndArcs) {
    // A filled semicircle by an arc, and a quadratic bump: points inside are red, outside clear.
    const std::string svg = R"svg(<svg width="20" height="20">
  <path d="M0,10 A10,10 0 0,1 20,10 Z" fill="rgb(255,0,0)"/>
  <path d="M0 20 Q10 10 20 20" fill="#ff0000"/>
</svg>)svg";
    ASSERT_EQ(load(text(svg)), OK);
    EXPECT_EQ(pixel(image, 10, 5), RED);
    EXPECT_EQ(pixel(image, 1, 1), CLEAR); // outside the circle's corner
    EXPECT_EQ(pixel(image, 10, 18), RED); // under the bump's peak (y 15)
    // Between the two shapes: the semicircle ends at y 10 and the bump rises no higher than (20 +
    // 2 × 10 + 20) / 4 = 15.
    EXPECT_EQ(pixel(image, 10, 12), CLEAR);
}

TEST_F(ImageLoaderSVGTest, AnEdgeKeepsItsColourAndOnlyItsAlphaFades) {
    // Red on nothing: a pixel the circle covers in part is red with less alpha, not a darker red
    // (halving the render must not count the clear pixels' black into the colour).
    const std::string svg = R"svg(<svg width="32" height="32"><circle cx="16" cy="16" r="11" fill="#f00"/></svg>)svg";
    ASSERT_EQ(load(text(svg)), OK);
    int edges = 0;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            const std::vector<uint8_t> px = pixel(image, x, y);
            if (px[3] == 0) {
                EXPECT_EQ(px, CLEAR) << x << ", " << y;
                continue;
            }
            // Adds one for a partly covered pixel; fully opaque ones add nothing.
            edges += px[3] < 255;
            EXPECT_EQ(px[0], 255) << x << ", " << y << " alpha " << int(px[3]);
            EXPECT_EQ(px[1], 0);
            EXPECT_EQ(px[2], 0);
        }
    }
    // Without this count, an empty image or one with hard edges would pass the loop above.
    EXPECT_GT(edges, 40); // about the circle's circumference, 69 pixels
}

TEST_F(ImageLoaderSVGTest, ALongPathWithManyCrossingsOnEachLine) {
    // 200 columns one pixel wide, a pixel apart, as one path of 100,400 points (each column's
    // sides cut into 250 steps): every scanline crosses 400 edges.
    std::string d;
    char point[48];
    // Each column goes down its left side, across the bottom at y 16, and back up its right side.
    // That makes 1 + 250 + 250 + 1 = 502 points, the last one added after the loops at y 0, where
    // Z closes the outline.
    for (int column = 0; column < 200; column++) {
        const int left = 2 * column, right = left + 1;
        snprintf(point, sizeof(point), "M%d 0", left);
        d += point;
        for (int step = 1; step <= 250; step++) {
            snprintf(point, sizeof(point), " L%d %g", left, 16.0 * step / 250);
            d += point;
        }
        for (int step = 250; step > 0; step--) {
            snprintf(point, sizeof(point), " L%d %g", right, 16.0 * step / 250);
            d += point;
        }
        d += " L" + std::to_string(right) + " 0Z";
    }
    const std::string svg = "<svg width=\"400\" height=\"16\"><path fill=\"#f00\" d=\"" + d + "\"/></svg>";
    ASSERT_EQ(load(text(svg)), OK);
    ASSERT_EQ(image->get_width(), 400);
    for (int y : {0, 7, 15}) {
        for (int x = 0; x < 400; x++) {
            // Column k covers x from 2k to 2k + 1, so even pixels are red and odd ones clear. An
            // edge lost or paired wrongly on a row would shift or invert the pattern from there
            // on.
            EXPECT_EQ(pixel(image, x, y), x % 2 ? CLEAR : RED) << x << ", " << y;
        }
    }
}

TEST_F(ImageLoaderSVGTest, TextEndingInsideATagStopsThere) {
    // Found by fuzzing: a start tag cut off after white space read past the end of the text.
    for (const char *svg : {"<svg width=\"4\" height=\"4\" ", "<sLLLL\n", "<svg width=\"4\" height=\"4\"><path d=\"M0 0 L4 "}) {
        SCOPED_TRACE(svg);
        // This local hides the text() helper inside the loop.
        const std::string text = svg;
        std::vector<char> heap(text.begin(), text.end()); // on the heap, so the sanitizer sees its end
        // The call gets no length, so this zero is what marks the end of the text.
        heap.push_back('\0');
        image.instance();
        const Error err = ImageLoaderSVG::_create_image(image, heap.data(), 1.0f);
        // Either result will do, since a cut drawing may still have a usable size; what matters is
        // that parsing ends within the buffer.
        EXPECT_TRUE(err == OK || err == ERR_FILE_CORRUPT);
    }
}

TEST_F(ImageLoaderSVGTest, DeepNestingIsBounded) {
    std::string svg = R"svg(<svg width="4" height="4">)svg";
    for (int i = 0; i < 3000; i++) {
        svg += "<g>";
    }
    // The rectangle sits inside the innermost group and has its own fill, so the red pixel below
    // shows that the shape was reached and drawn despite 3000 open groups.
    svg += R"svg(<rect width="4" height="4" fill="red"/>)svg";
    for (int i = 0; i < 3000; i++) {
        svg += "</g>";
    }
    svg += "</svg>";
    ASSERT_EQ(load(text(svg)), OK);
    EXPECT_EQ(pixel(image, 1, 1), RED);
}

} // namespace
