// hq2x doubling of an Image: every source pixel becomes a 2x2 block chosen from its 3x3 window.
//
// The window around source pixel w5 is named in reading order, w1 w2 w3 / w4 w5 w6 / w7 w8 w9,
// edges clamped. Each neighbour that differs from w5 in the colour test sets its bit of an 8-bit
// pattern (w1 = 1, w2 = 2, w3 = 4, w4 = 8, w6 = 16, w7 = 32, w8 = 64, w9 = 128). The rule table,
// which maps onto itself under rotation, is kept for the top-left output pixel only: the other
// three read it with the window rotated so that their corner comes to the top left.

#include "core/image.h"

#include <cmath>

namespace {

// -- Colour test ------------------------------------------------------------------------------------

// A pixel word is R in bits 0-7, G 8-15, B 16-23, A 24-31 (the RGBA8 bytes read little-endian).
// The comparison word is A << 24 + Y << 16 + (U + 128) << 8 + (V + 128), added up, so a U or V of
// 128 carries into the field above. The formulas take bits 16-23 first, as the published test does.
inline uint32_t comparison_word(uint32_t p_pixel) {
    const double first = double((p_pixel >> 16) & 0xFF);
    const double second = double((p_pixel >> 8) & 0xFF);
    const double third = double(p_pixel & 0xFF);
    const long y = lrintf(float((0.299 * first + 0.587 * second) + 0.114 * third));
    const long u = lrintf(float((-0.169 * first - 0.331 * second) + 0.5 * third));
    const long v = lrintf(float((0.5 * first - 0.419 * second) - 0.081 * third));
    return (p_pixel & 0xFF000000u) + (uint32_t(y) << 16) + (uint32_t(u + 128) << 8) + uint32_t(v + 128);
}

inline int field_distance(uint32_t p_a, uint32_t p_b, int p_shift) {
    const int a = int((p_a >> p_shift) & 0xFF);
    const int b = int((p_b >> p_shift) & 0xFF);
    return a > b ? a - b : b - a;
}

// Limits of Y, U, V and alpha: the published 0x300000, 0x700, 0x6, plus 0x50000000 for alpha.
inline bool words_differ(uint32_t p_a, uint32_t p_b) {
    return field_distance(p_a, p_b, 16) > 48 || field_distance(p_a, p_b, 8) > 7 || field_distance(p_a, p_b, 0) > 6 ||
           field_distance(p_a, p_b, 24) > 80;
}

inline bool pixels_differ(uint32_t p_a, uint32_t p_b) {
    return p_a != p_b && words_differ(comparison_word(p_a), comparison_word(p_b));
}

// -- Rules ------------------------------------------------------------------------------------------

// The twelve blends, by their published numbers, for the top-left pixel: c is the corner (w1), e1
// the first edge (w4), e2 the second edge (w2). Weights of w5, c, e1, e2 and the power of two
// they add up to.
enum Rule : uint8_t {
    RULE_0,
    RULE_10,
    RULE_11,
    RULE_12,
    RULE_20,
    RULE_21,
    RULE_22,
    RULE_60,
    RULE_61,
    RULE_70,
    RULE_90,
    RULE_100,
};

struct RuleWeights {
    uint32_t centre, corner, edge1, edge2, shift;
};

const RuleWeights rule_weights[] = {
    {1, 0, 0, 0, 0},  // 0: w5
    {3, 1, 0, 0, 2},  // 10
    {3, 0, 1, 0, 2},  // 11
    {3, 0, 0, 1, 2},  // 12
    {2, 0, 1, 1, 2},  // 20
    {2, 1, 0, 1, 2},  // 21
    {2, 1, 1, 0, 2},  // 22
    {5, 0, 1, 2, 3},  // 60
    {5, 0, 2, 1, 3},  // 61
    {6, 0, 1, 1, 3},  // 70
    {2, 0, 3, 3, 3},  // 90
    {14, 0, 1, 1, 4}, // 100
};

// Two channels per register: red and blue under 0x00FF00FF, green under 0x0000FF00, alpha moved
// down eight bits. The largest sum, 16 x 255, cannot carry into the next channel.
inline uint32_t blend(Rule p_rule, uint32_t p_w5, uint32_t p_corner, uint32_t p_e1, uint32_t p_e2) {
    const RuleWeights &k = rule_weights[p_rule];
    if (p_rule == RULE_0) {
        return p_w5;
    }
    const auto sum = [&](uint32_t p_mask, uint32_t p_down) {
        return k.centre * ((p_w5 >> p_down) & p_mask) + k.corner * ((p_corner >> p_down) & p_mask) +
               k.edge1 * ((p_e1 >> p_down) & p_mask) + k.edge2 * ((p_e2 >> p_down) & p_mask);
    };
    const uint32_t red_blue = (sum(0x00FF00FFu, 0) >> k.shift) & 0x00FF00FFu;
    const uint32_t green = (sum(0x0000FF00u, 0) >> k.shift) & 0x0000FF00u;
    const uint32_t alpha = ((sum(0x00FF0000u, 8) >> k.shift) & 0x00FF0000u) << 8;
    return red_blue | green | alpha;
}

// An entry of the table: a rule, or a test between two edge neighbours and the rule for each
// outcome. The pair is named from the output pixel's point of view: its own two edges (w4, w2),
// the next pair clockwise (w2, w6), or the previous one (w8, w4). The last two are the tests that
// one pixel shares with its neighbour.
enum TestPair : uint8_t {
    PAIR_NONE,
    PAIR_OWN,
    PAIR_NEXT,
    PAIR_PREV,
};

struct Entry {
    TestPair pair;
    Rule differ; // the rule when there is no test, or the pair differs
    Rule alike;
};

constexpr Rule rule_of(int p_number) {
    return p_number == 0    ? RULE_0
           : p_number == 10 ? RULE_10
           : p_number == 11 ? RULE_11
           : p_number == 12 ? RULE_12
           : p_number == 20 ? RULE_20
           : p_number == 21 ? RULE_21
           : p_number == 22 ? RULE_22
           : p_number == 60 ? RULE_60
           : p_number == 61 ? RULE_61
           : p_number == 70 ? RULE_70
           : p_number == 90 ? RULE_90
                            : RULE_100;
}
constexpr Entry R(int p_rule) {
    return Entry{PAIR_NONE, rule_of(p_rule), rule_of(p_rule)};
}
constexpr Entry T(TestPair p_pair, int p_differ, int p_alike) {
    return Entry{p_pair, rule_of(p_differ), rule_of(p_alike)};
}
constexpr TestPair OWN = PAIR_OWN;
constexpr TestPair NEXT = PAIR_NEXT;
constexpr TestPair PREV = PAIR_PREV;

// The published table, top-left output pixel, indexed by the pattern.
const Entry top_left_rules[256] = {
    /*   0 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /*   8 */ R(21), R(12), T(OWN, 10, 20), T(OWN, 0, 20), R(21), R(12), T(OWN, 10, 90), T(OWN, 0, 90),
    /*  16 */ R(20), R(20), R(22), T(NEXT, 11, 60), R(20), R(20), R(22), T(NEXT, 11, 60),
    /*  24 */ R(21), R(12), T(OWN, 0, 20), T(OWN, 0, 20), R(21), R(12), R(10), T(OWN, 0, 20),
    /*  32 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /*  40 */ R(21), R(12), T(OWN, 10, 90), T(OWN, 0, 90), R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 100),
    /*  48 */ R(20), R(20), R(22), T(NEXT, 11, 60), R(20), R(20), R(22), T(NEXT, 11, 60),
    /*  56 */ R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 20), R(21), R(12), R(10), T(OWN, 0, 100),
    /*  64 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /*  72 */ R(21), T(PREV, 12, 61), T(OWN, 0, 20), T(OWN, 0, 20), R(21), T(PREV, 12, 61), T(OWN, 10, 70), T(OWN, 0, 20),
    /*  80 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /*  88 */ R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 20), R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 20),
    /*  96 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /* 104 */ R(21), T(PREV, 12, 61), R(10), T(OWN, 0, 20), R(21), T(PREV, 12, 61), R(10), T(OWN, 0, 100),
    /* 112 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), T(NEXT, 11, 60),
    /* 120 */ R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 20), R(21), T(PREV, 12, 61), R(10), T(OWN, 0, 100),
    /* 128 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /* 136 */ R(21), R(12), T(OWN, 10, 20), T(OWN, 0, 20), R(21), R(12), T(OWN, 10, 90), T(OWN, 0, 90),
    /* 144 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /* 152 */ R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 20), R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 20),
    /* 160 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /* 168 */ R(21), R(12), T(OWN, 10, 90), T(OWN, 0, 90), R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 100),
    /* 176 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /* 184 */ R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 90), R(21), R(12), R(10), T(OWN, 0, 100),
    /* 192 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /* 200 */ R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 20), R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 90),
    /* 208 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /* 216 */ R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 20), R(21), R(12), R(10), T(OWN, 0, 20),
    /* 224 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /* 232 */ R(21), R(12), T(OWN, 10, 70), T(OWN, 0, 20), R(21), R(12), R(10), T(OWN, 0, 100),
    /* 240 */ R(20), R(20), R(22), R(11), R(20), R(20), R(22), R(11),
    /* 248 */ R(21), R(12), R(10), T(OWN, 0, 20), R(21), R(12), R(10), T(OWN, 0, 100),
};

// The window as seen from one output pixel, rotated so that pixel's corner is w1: entry i - 1
// names the source position (1 to 9) that plays wi. Top-left, top-right, bottom-left,
// bottom-right.
const uint8_t quadrant_view[4][9] = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9},
    {3, 6, 9, 2, 5, 8, 1, 4, 7},
    {7, 4, 1, 8, 5, 2, 9, 6, 3},
    {9, 8, 7, 6, 5, 4, 3, 2, 1},
};

const uint8_t pattern_bit[10] = {0, 1, 2, 4, 8, 0, 16, 32, 64, 128};

// The pattern of each source pattern as the quadrant sees it.
struct RotatedPatterns {
    uint8_t of[4][256];
    RotatedPatterns() {
        for (int q = 0; q < 4; q++) {
            for (int p = 0; p < 256; p++) {
                uint8_t r = 0;
                for (int i = 1; i <= 9; i++) {
                    if (i != 5 && (p & pattern_bit[quadrant_view[q][i - 1]])) {
                        r |= pattern_bit[i];
                    }
                }
                of[q][p] = r;
            }
        }
    }
};

const RotatedPatterns rotated_patterns;

// One source pixel: p_w holds w1..w9 at indices 1..9; p_out gets the top-left, top-right,
// bottom-left and bottom-right results.
inline void double_pixel(const uint32_t *p_w, uint32_t p_out[4]) {
    const uint32_t w5 = p_w[5];
    uint32_t w5_word = 0;
    bool w5_converted = false;
    uint8_t pattern = 0;
    for (int i = 1; i <= 9; i++) {
        if (i == 5 || p_w[i] == w5) {
            continue; // equal words are alike without converting anything
        }
        if (!w5_converted) {
            w5_word = comparison_word(w5);
            w5_converted = true;
        }
        if (words_differ(w5_word, comparison_word(p_w[i]))) {
            pattern |= pattern_bit[i];
        }
    }
    for (int q = 0; q < 4; q++) {
        const uint8_t *view = quadrant_view[q];
        const Entry &entry = top_left_rules[rotated_patterns.of[q][pattern]];
        Rule rule = entry.differ;
        if (entry.pair != PAIR_NONE) {
            // Own pair (w4, w2), next (w2, w6), previous (w8, w4), in the quadrant's view.
            static const uint8_t pair_slots[4][2] = {{0, 0}, {4, 2}, {2, 6}, {8, 4}};
            const uint32_t a = p_w[view[pair_slots[entry.pair][0] - 1]];
            const uint32_t b = p_w[view[pair_slots[entry.pair][1] - 1]];
            if (!pixels_differ(a, b)) {
                rule = entry.alike;
            }
        }
        p_out[q] = blend(rule, w5, p_w[view[0]], p_w[view[3]], p_w[view[1]]);
    }
}

inline uint32_t load_word(const uint8_t *p_pixel) {
    return uint32_t(p_pixel[0]) | (uint32_t(p_pixel[1]) << 8) | (uint32_t(p_pixel[2]) << 16) |
           (uint32_t(p_pixel[3]) << 24);
}

inline void store_word(uint8_t *p_pixel, uint32_t p_word) {
    p_pixel[0] = uint8_t(p_word);
    p_pixel[1] = uint8_t(p_word >> 8);
    p_pixel[2] = uint8_t(p_word >> 16);
    p_pixel[3] = uint8_t(p_word >> 24);
}

void hq2x_rgba8(const uint8_t *p_src, int p_width, int p_height, uint8_t *p_dst) {
    const size_t src_pitch = size_t(p_width) * 4;
    const size_t dst_pitch = size_t(p_width) * 8;
    uint32_t w[10];
    uint32_t out[4];
    for (int y = 0; y < p_height; y++) {
        const uint8_t *rows[3] = {
            p_src + size_t(y > 0 ? y - 1 : 0) * src_pitch,
            p_src + size_t(y) * src_pitch,
            p_src + size_t(y < p_height - 1 ? y + 1 : y) * src_pitch,
        };
        uint8_t *top = p_dst + size_t(2 * y) * dst_pitch;
        uint8_t *bottom = top + dst_pitch;
        for (int x = 0; x < p_width; x++) {
            const size_t columns[3] = {
                size_t(x > 0 ? x - 1 : 0) * 4,
                size_t(x) * 4,
                size_t(x < p_width - 1 ? x + 1 : x) * 4,
            };
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) {
                    w[1 + r * 3 + c] = load_word(rows[r] + columns[c]);
                }
            }
            double_pixel(w, out);
            store_word(top + size_t(x) * 8, out[0]);
            store_word(top + size_t(x) * 8 + 4, out[1]);
            store_word(bottom + size_t(x) * 8, out[2]);
            store_word(bottom + size_t(x) * 8 + 4, out[3]);
        }
    }
}

} // namespace

void Image::expand_x2_hq2x() {
    ERR_FAIL_COND(!_can_modify(format));
    ERR_FAIL_COND_MSG(write_lock.ptr(), "Cannot modify image when it is locked.");
    // The doubled size must still be a valid image; counted in 64 bits so that no size wraps.
    ERR_FAIL_COND_MSG(int64_t(width) * 2 > MAX_WIDTH || int64_t(height) * 2 > MAX_HEIGHT,
                      "Cannot double the image: the result would be larger than " + itos(MAX_WIDTH) + "x" +
                          itos(MAX_HEIGHT) + " pixels.");
    // The output is allocated first, so that a failure leaves the image as it came.
    PoolVector<uint8_t> dest;
    const int64_t new_size = int64_t(width) * int64_t(height) * 16;
    ERR_FAIL_COND_MSG(dest.resize(int(new_size)) != OK || int64_t(dest.size()) != new_size,
                      "Could not allocate the doubled image.");

    const bool had_mipmaps = mipmaps;
    if (had_mipmaps) {
        clear_mipmaps();
    }
    const Format current = format;
    if (current != FORMAT_RGBA8) {
        convert(FORMAT_RGBA8);
        if (format != FORMAT_RGBA8 && data.size() > 0) {
            if (had_mipmaps) {
                (void)generate_mipmaps();
            }
            ERR_FAIL_MSG("Could not convert the image to RGBA8 for doubling.");
        }
    }
    {
        PoolVector<uint8_t>::Read r = data.read();
        ERR_FAIL_COND(!r.ptr());
        PoolVector<uint8_t>::Write w = dest.write();
        hq2x_rgba8(r.ptr(), width, height, w.ptr());
    }
    width *= 2;
    height *= 2;
    data = dest;

    if (current != FORMAT_RGBA8) {
        convert(current);
    }
    if (had_mipmaps) {
        (void)generate_mipmaps(); // refused for the packed 16-bit formats, which then have none
    }
}
