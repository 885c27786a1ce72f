/*
 * Turns SVG text into a flat list of filled and stroked shapes and paints that list into RGBA8
 * pixels. The parser is a forgiving tag scanner with a stack of inherited styles; drawing elements
 * become point lists, already transformed to document pixels, through a PathBuilder. Gradient
 * references are settled once the whole text is read. Rasterizer then scales the points into edges
 * and fills them row by row from averaged sub-scanlines, a stroke being filled as a union of
 * polygons. Its working lists are reused from fill to fill, so one Rasterizer cannot serve two
 * renders at once.
 */
#include "modules/svg/svg_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/os/memory.h"

// Sections: 1. numbers, lengths and colours; 2. transforms; 3. paths into points; 4. the element
// walk; 5. the rasteriser.

namespace svg {

namespace {

// -- 1. Numbers, lengths and colours -----------------------------------------------------------------

bool is_space(char c) {
    // A comma counts as space, so "1,2" and "1 2" read the same.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',';
}

// Stops at the terminating zero, so a caller may test the returned character without a length
// check.
const char *skip_space(const char *s) {
    while (*s && is_space(*s)) {
        s++;
    }
    return s;
}

// One number in SVG's grammar ("1.5.5" is two numbers, "1e-3" one); false when none starts here.
bool parse_number(const char *&s, float &r_value) {
    // Leading separators stay consumed even when no number follows; only the sign and the point
    // are given back.
    s = skip_space(s);
    const char *start = s;
    if (*s == '+' || *s == '-') {
        s++;
    }
    // A sign or a point alone is no number: one digit is needed on either side of the point, so
    // ".5" and "5." both pass.
    bool digits = false;
    while (*s >= '0' && *s <= '9') {
        s++;
        digits = true;
    }
    if (*s == '.') {
        s++;
        while (*s >= '0' && *s <= '9') {
            s++;
            digits = true;
        }
    }
    if (!digits) {
        s = start;
        return false;
    }
    // The exponent is taken only when a digit follows it, so in "2em" the e is left for
    // parse_length to read as part of a unit.
    if ((*s == 'e' || *s == 'E') && ((s[1] >= '0' && s[1] <= '9') || ((s[1] == '-' || s[1] == '+') && s[2] >= '0' && s[2] <= '9'))) {
        // Two characters are the e and either the sign or the first digit; the loop takes whatever
        // digits remain.
        s += 2;
        while (*s >= '0' && *s <= '9') {
            s++;
        }
    }
    // strtof sees a copy of just the scanned characters, so forms outside the grammar, such as
    // hexadecimal, are not taken: "0x10" gives 0 and leaves "x10".
    r_value = strtof(std::string(start, s).c_str(), nullptr);
    // "1e99" is past the float range and becomes 0, but still counts as a number read; callers
    // therefore get finite values.
    if (!std::isfinite(r_value)) {
        r_value = 0.0f;
    }
    return true;
}

// A length in pixels; p_percent_of is what 100% stands for.
float parse_length(const std::string &p_text, float p_dpi, float p_percent_of) {
    // Reads the number, then picks the unit by the characters after it. At 96 dpi 72pt, 25.4mm and
    // 1in all give 96 pixels; em and ex are fixed at 16 and 8 pixels whatever the font. Text
    // without a number gives 0, and an unknown unit is read as pixels.
    const char *s = p_text.c_str();
    float value = 0.0f;
    if (!parse_number(s, value)) {
        return 0.0f;
    }
    s = skip_space(s);
    if (!strncmp(s, "px", 2)) {
        return value;
    }
    if (!strncmp(s, "pt", 2)) {
        return value * p_dpi / 72.0f;
    }
    if (!strncmp(s, "pc", 2)) {
        return value * p_dpi / 6.0f;
    }
    if (!strncmp(s, "mm", 2)) {
        return value * p_dpi / 25.4f;
    }
    if (!strncmp(s, "cm", 2)) {
        return value * p_dpi / 2.54f;
    }
    if (!strncmp(s, "in", 2)) {
        return value * p_dpi;
    }
    if (!strncmp(s, "em", 2)) {
        return value * 16.0f;
    }
    if (!strncmp(s, "ex", 2)) {
        return value * 8.0f;
    }
    if (*s == '%') {
        return value * p_percent_of / 100.0f;
    }
    return value;
}

struct NamedColour {
    const char *name;
    uint32_t rgb; // 0xRRGGBB
};

// Red is in the high byte here, the reverse of the order _fill reads, so entries go through
// rgba_of before use.
const NamedColour named_colours[] = {
        {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000}, {"green", 0x008000}, {"blue", 0x0000FF},
        {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF}, {"aqua", 0x00FFFF}, {"magenta", 0xFF00FF}, {"fuchsia", 0xFF00FF},
        {"gray", 0x808080}, {"grey", 0x808080}, {"silver", 0xC0C0C0}, {"maroon", 0x800000}, {"olive", 0x808000},
        {"lime", 0x00FF00}, {"teal", 0x008080}, {"navy", 0x000080}, {"purple", 0x800080}, {"orange", 0xFFA500},
        {"brown", 0xA52A2A}, {"pink", 0xFFC0CB}, {"gold", 0xFFD700}, {"indigo", 0x4B0082}, {"violet", 0xEE82EE},
        {"darkgray", 0xA9A9A9}, {"darkgrey", 0xA9A9A9}, {"lightgray", 0xD3D3D3}, {"lightgrey", 0xD3D3D3},
        {"darkred", 0x8B0000}, {"darkgreen", 0x006400}, {"darkblue", 0x00008B}, {"lightblue", 0xADD8E6},
        {"skyblue", 0x87CEEB}, {"tomato", 0xFF6347}, {"coral", 0xFF7F50}, {"salmon", 0xFA8072}, {"khaki", 0xF0E68C},
        {"beige", 0xF5F5DC}, {"tan", 0xD2B48C}, {"crimson", 0xDC143C}, {"turquoise", 0x40E0D0},
        {"steelblue", 0x4682B4}, {"slategray", 0x708090}, {"whitesmoke", 0xF5F5F5}, {"dimgray", 0x696969},
};

// Swaps red and blue and sets alpha to 255, which puts red in the lowest byte: orange 0xFFA500
// becomes 0xFF00A5FF.
uint32_t rgba_of(uint32_t p_rgb) {
    return 0xFF000000 | (p_rgb >> 16 & 0xFF) | (p_rgb & 0xFF00) | (p_rgb & 0xFF) << 16;
}

// -1 marks a character that is no hex digit; parse_paint tests for it before shifting the value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Strips blanks from both ends but leaves commas, unlike skip_space. Text of blanks alone gives an
// empty string, as a and b meet.
std::string trimmed(const std::string &p_text) {
    size_t a = 0, b = p_text.size();
    while (a < b && (p_text[a] == ' ' || p_text[a] == '\t' || p_text[a] == '\n' || p_text[a] == '\r')) {
        a++;
    }
    while (b > a && (p_text[b - 1] == ' ' || p_text[b - 1] == '\t' || p_text[b - 1] == '\n' || p_text[b - 1] == '\r')) {
        b--;
    }
    return p_text.substr(a, b - a);
}

// A paint; url(#id) paints keep their id in r_url for the gradients read later.
Paint parse_paint(const std::string &p_text, std::string *r_url) {
    // The forms are told apart by how the text begins, and names are tried last. Once none is
    // cleared, an early return leaves the default colour, so a paint that cannot be read still
    // draws.
    const std::string text = trimmed(p_text);
    Paint paint;
    if (text.empty() || text == "none" || text == "transparent") {
        return paint;
    }
    paint.none = false;
    if (text.compare(0, 4, "url(") == 0) {
        // The id lies between # and the closing bracket: url(#a) gives a. A malformed reference
        // leaves r_url as the caller set it, so there is nothing to resolve later.
        const size_t hash = text.find('#');
        const size_t close = text.find(')');
        if (r_url && hash != std::string::npos && close != std::string::npos && close > hash) {
            *r_url = text.substr(hash + 1, close - hash - 1);
        }
        return paint; // black until the gradient is known
    }
    if (text[0] == '#') {
        int digits[6];
        // Six slots bound the loop; longer text is read only this far and matches neither length
        // below.
        const size_t count = text.size() - 1;
        for (size_t i = 0; i < count && i < 6; i++) {
            digits[i] = hex_digit(text[i + 1]);
            if (digits[i] < 0) {
                return paint;
            }
        }
        // A short digit counts twice: f times 17 is 255, the same as ff, so #f80 equals #ff8800.
        if (count == 3) {
            paint.rgba = rgba_of(uint32_t(digits[0] * 17) << 16 | uint32_t(digits[1] * 17) << 8 | uint32_t(digits[2] * 17));
        } else if (count == 6) {
            paint.rgba = rgba_of(uint32_t(digits[0] << 20 | digits[1] << 16 | digits[2] << 12 | digits[3] << 8 |
                                          digits[4] << 4 | digits[5]));
        }
        return paint;
    }
    if (text.compare(0, 4, "rgb(") == 0 || text.compare(0, 5, "rgba(") == 0) {
        // Starting after the bracket serves both prefixes. parse_number skips the commas; a
        // missing channel stops the loop and leaves that one and the rest at 0.
        const char *s = text.c_str() + text.find('(') + 1;
        uint32_t channels[3] = {0, 0, 0};
        for (uint32_t &channel : channels) {
            float value = 0.0f;
            if (!parse_number(s, value)) {
                break;
            }
            // 50% becomes 127.5, which the cast below cuts to 127.
            if (*s == '%') {
                value = value * 255.0f / 100.0f;
                s++;
            }
            // Clamping comes before the cast, because converting a negative float to an unsigned
            // integer is undefined.
            channel = uint32_t(std::min(255.0f, std::max(0.0f, value)));
        }
        paint.rgba = rgba_of(channels[0] << 16 | channels[1] << 8 | channels[2]);
        return paint;
    }
    for (const NamedColour &named : named_colours) {
        if (text == named.name) {
            paint.rgba = rgba_of(named.rgb);
            return paint;
        }
    }
    return paint; // currentColor and unknown names: black
}

// -- 2. Transforms -------------------------------------------------------------------------------------

struct Transform {
    float m[6] = {1, 0, 0, 1, 0, 0}; // x' = a x + c y + e, y' = b x + d y + f

    void apply(float x, float y, float &r_x, float &r_y) const {
        r_x = m[0] * x + m[2] * y + m[4];
        r_y = m[1] * x + m[3] * y + m[5];
    }
    // This transform after p_first (points go through p_first, then this).
    Transform times(const Transform &p_inner) const {
        // The columns of p_inner go through this matrix, and only the last one also picks up this
        // transform's translation. With a move by 10 as this and a doubling as p_inner, x = 1
        // gives 12.
        Transform t;
        const float *a = m, *b = p_inner.m;
        t.m[0] = a[0] * b[0] + a[2] * b[1];
        t.m[1] = a[1] * b[0] + a[3] * b[1];
        t.m[2] = a[0] * b[2] + a[2] * b[3];
        t.m[3] = a[1] * b[2] + a[3] * b[3];
        t.m[4] = a[0] * b[4] + a[2] * b[5] + a[4];
        t.m[5] = a[1] * b[4] + a[3] * b[5] + a[5];
        return t;
    }
    // The square root of the area factor, a single number for stroke widths: scaling by 1 and 4
    // gives 2. A mirror has a negative determinant, hence the absolute value.
    float scale() const { return std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2])); }
};

// Reads name(arguments) items from left to right and multiplies each onto the right of the result,
// so the last item written acts on the points first. An unknown name or too few arguments leaves t
// the identity, and the item changes nothing.
Transform parse_transform(const std::string &p_text) {
    Transform result;
    const char *s = p_text.c_str();
    while (*s) {
        s = skip_space(s);
        const char *name = s;
        while (*s && *s != '(') {
            s++;
        }
        if (!*s) {
            break;
        }
        const std::string kind = trimmed(std::string(name, s));
        s++;
        float args[6] = {0, 0, 0, 0, 0, 0};
        int count = 0;
        // At most six numbers fit; the loop after this one skips anything else up to the closing
        // bracket.
        while (count < 6 && parse_number(s, args[count])) {
            count++;
        }
        while (*s && *s != ')') {
            s++;
        }
        if (*s) {
            s++;
        }
        Transform t;
        if (kind == "matrix" && count == 6) {
            memcpy(t.m, args, sizeof(t.m));
        } else if (kind == "translate" && count >= 1) {
            t.m[4] = args[0];
            t.m[5] = count > 1 ? args[1] : 0.0f;
        } else if (kind == "scale" && count >= 1) {
            t.m[0] = args[0];
            // A single factor scales both axes, whereas a missing second number of translate means
            // 0.
            t.m[3] = count > 1 ? args[1] : args[0];
        } else if (kind == "rotate" && count >= 1) {
            const float a = args[0] * float(M_PI) / 180.0f;
            Transform r;
            r.m[0] = std::cos(a);
            r.m[1] = std::sin(a);
            r.m[2] = -std::sin(a);
            r.m[3] = std::cos(a);
            // Turning about a point: back moves that point to the origin, r turns, and to moves it
            // back. Under times the rightmost transform acts first.
            if (count >= 3) {
                Transform to, back;
                to.m[4] = args[1];
                to.m[5] = args[2];
                back.m[4] = -args[1];
                back.m[5] = -args[2];
                t = to.times(r.times(back));
            } else {
                t = r;
            }
        } else if (kind == "skewX" && count >= 1) {
            t.m[2] = std::tan(args[0] * float(M_PI) / 180.0f);
        } else if (kind == "skewY" && count >= 1) {
            t.m[1] = std::tan(args[0] * float(M_PI) / 180.0f);
        }
        result = result.times(t);
    }
    return result;
}

// -- 3. Paths into points --------------------------------------------------------------------------

const float FLATNESS = 0.05f; // document pixels a curve may stray from its chords
// Halving ten times makes at most 1024 chords a curve. It also ends the recursion when coordinates
// overflow, since the flatness test may then never pass.
const int MAX_SUBDIVISION = 10;

// Collects subpaths as flat x, y lists. Points are transformed as they enter, so paths holds
// document pixels while callers go on in the element's own units. paths and closed grow together,
// one flag for each list, and a subpath reaches them only through finish.
struct PathBuilder {
    Transform transform;
    std::vector<std::vector<float>> paths;
    std::vector<bool> closed;
    std::vector<float> current;

    // A new subpath starts by putting away the current one as open; one that should be closed must
    // have been finished before this call.
    void move_to(float x, float y) {
        finish(false);
        line_to(x, y);
    }
    void line_to(float x, float y) {
        float tx, ty;
        transform.apply(x, y, tx, ty);
        current.push_back(tx);
        current.push_back(ty);
    }
    void cubic(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, int depth = 0) {
        // Flat enough when the control points lie near the chord, in document units.
        float ax, ay, bx, by, cx, cy, dx, dy;
        transform.apply(x0, y0, ax, ay);
        transform.apply(x1, y1, bx, by);
        transform.apply(x2, y2, cx, cy);
        transform.apply(x3, y3, dx, dy);
        // These are three times each control point's offset from its third of the chord. For a
        // chord from (0, 0) to (3, 0) with the second control point at (2, 0), a first one at (1,
        // 0.05) gives uy = 0.15 and flat = 0.0225, under the limit of 0.04; at (1, 0.1) flat is
        // 0.09 and the curve is split.
        const float ux = 3 * bx - 2 * ax - dx, uy = 3 * by - 2 * ay - dy;
        const float vx = 3 * cx - 2 * dx - ax, vy = 3 * cy - 2 * dy - ay;
        const float flat = std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy);
        if (depth >= MAX_SUBDIVISION || flat <= 16 * FLATNESS * FLATNESS) {
            // Only the end is added: the start is already the last point, put there by the caller
            // or by the previous half.
            line_to(x3, y3);
            return;
        }
        // Midpoints of midpoints cut the curve in its middle into two cubics that meet at (xm,
        // ym). The halves stay in the element's units, as line_to does the transforming.
        const float x01 = (x0 + x1) / 2, y01 = (y0 + y1) / 2, x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
        const float x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
        const float xa = (x01 + x12) / 2, ya = (y01 + y12) / 2, xb = (x12 + x23) / 2, yb = (y12 + y23) / 2;
        const float xm = (xa + xb) / 2, ym = (ya + yb) / 2;
        cubic(x0, y0, x01, y01, xa, ya, xm, ym, depth + 1);
        cubic(xm, ym, xb, yb, x23, y23, x3, y3, depth + 1);
    }
    void finish(bool p_closed) {
        // Fewer than two points draw nothing and are dropped. This also discards the lone start
        // point parse_path adds after a Z when no drawing follows it.
        if (current.size() >= 4) {
            paths.push_back(current);
            closed.push_back(p_closed);
        }
        current.clear();
    }
};

// The SVG arc from (x1, y1) to (x2, y2) as cubic pieces of at most 90 degrees.
void arc_to(PathBuilder &p, float x1, float y1, float rx, float ry, float angle, bool large, bool sweep, float x2,
            float y2) {
    // Ends that coincide fix no ellipse, so nothing is drawn.
    if ((x1 == x2 && y1 == y2)) {
        return;
    }
    // The sign of a radius carries no meaning. One near 0 would be divided by further down, so the
    // arc becomes a straight line instead.
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx < 1e-6f || ry < 1e-6f) {
        p.line_to(x2, y2);
        return;
    }
    const double phi = angle * M_PI / 180.0;
    const double cs = std::cos(phi), sn = std::sin(phi);
    const double dx = (x1 - x2) / 2.0, dy = (y1 - y2) / 2.0;
    // Half the chord, turned into the ellipse's own axes with the chord's middle at the origin;
    // the other end is then (-x1p, -y1p).
    const double x1p = cs * dx + sn * dy, y1p = -sn * dx + cs * dy;
    double rxd = rx, ryd = ry;
    const double lambda = (x1p * x1p) / (rxd * rxd) + (y1p * y1p) / (ryd * ryd);
    // Radii too small to span the ends grow until they just do: ends 10 apart with both radii 2
    // give lambda 6.25, so the radii become 5.
    if (lambda > 1) {
        rxd *= std::sqrt(lambda);
        ryd *= std::sqrt(lambda);
    }
    double num = rxd * rxd * ryd * ryd - rxd * rxd * y1p * y1p - ryd * ryd * x1p * x1p;
    const double den = rxd * rxd * y1p * y1p + ryd * ryd * x1p * x1p;
    // After such growth num is 0 in exact arithmetic, but rounding can leave it just below, and
    // the square root would give NaN.
    num = num < 0 ? 0 : num;
    double coef = den > 0 ? std::sqrt(num / den) : 0;
    // Two ellipses of this size pass through both ends; the flags choose between their centres
    // through the sign.
    if (large == sweep) {
        coef = -coef;
    }
    const double cxp = coef * rxd * y1p / ryd, cyp = -coef * ryd * x1p / rxd;
    const double cx = cs * cxp - sn * cyp + (x1 + x2) / 2.0, cy = sn * cxp + cs * cyp + (y1 + y2) / 2.0;
    const auto angle_of = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1p - cxp) / rxd, uy = (y1p - cyp) / ryd, vx = (-x1p - cxp) / rxd, vy = (-y1p - cyp) / ryd;
    // Angles are measured on the unit circle, after taking off the centre and dividing by the
    // radii.
    const double theta = angle_of(1, 0, ux, uy);
    double delta = angle_of(ux, uy, vx, vy);
    // atan2 gives the short way round, but the sweep flag fixes the direction: -90 degrees with
    // sweep set becomes 270.
    if (!sweep && delta > 0) {
        delta -= 2 * M_PI;
    } else if (sweep && delta < 0) {
        delta += 2 * M_PI;
    }
    // The small allowance keeps a quarter turn that rounds to just above 90 degrees in one piece
    // instead of two.
    const int pieces = std::max(1, int(std::ceil(std::fabs(delta) / (M_PI / 2) - 1e-6)));
    const double step = delta / pieces;
    // Control point distance for a unit circle piece of this angle; a quarter turn gives 0.5523,
    // the constant of ellipse_path. A negative step makes it negative, which points the tangents
    // backwards along with the arc.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a0 = theta;
    float px = x1, py = y1;
    for (int i = 0; i < pieces; i++) {
        const double a1 = a0 + step;
        const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        // Maps a unit circle point to the path: scaled by the radii, turned by phi, moved to the
        // centre.
        const auto point = [&](double ex, double ey, float &r_x, float &r_y) {
            r_x = float(cx + cs * rxd * ex - sn * ryd * ey);
            r_y = float(cy + sn * rxd * ex + cs * ryd * ey);
        };
        float q1x, q1y, q2x, q2y, q3x, q3y;
        point(c0 - k * s0, s0 + k * c0, q1x, q1y);
        point(c1 + k * s1, s1 - k * c1, q2x, q2y);
        point(c1, s1, q3x, q3y);
        // The last piece ends on the exact target, so rounding leaves no gap to the position
        // parse_path continues from.
        if (i == pieces - 1) {
            q3x = x2;
            q3y = y2;
        }
        p.cubic(px, py, q1x, q1y, q2x, q2y, q3x, q3y);
        px = q3x;
        py = q3y;
        a0 = a1;
    }
}

// Walks the path data with one pen position, in the element's units. Each turn reads a command
// letter, or repeats the last command when a number follows it, then takes that command's numbers
// and passes the piece to the builder. The first read that fails ends the path, and what was built
// before it is kept.
void parse_path(PathBuilder &p, const char *s) {
    float x = 0, y = 0, start_x = 0, start_y = 0;
    float last_cx = 0, last_cy = 0; // the previous curve's second control point, for S and T
    char command = 0, previous = 0;
    while (*s) {
        s = skip_space(s);
        if (!*s) {
            break;
        }
        // The zero was ruled out just above; strchr would also match its own terminator.
        if (strchr("MmLlHhVvCcSsQqTtAaZz", *s)) {
            command = *s++;
        } else if (!command || command == 'z' || command == 'Z' ||
                   !((*s >= '0' && *s <= '9') || *s == '-' || *s == '+' || *s == '.')) {
            s++; // nothing to repeat: skip what is not a command
            continue;
        }
        // Lower-case letters sort after the upper-case ones; for them the pen position is the
        // origin of the coordinates read.
        const bool rel = command >= 'a';
        const float ox = rel ? x : 0, oy = rel ? y : 0;
        float a[7];
        // Stops at the first missing number, so a may be half filled; the cases use it only when
        // this returns true.
        const auto numbers = [&](int n) {
            for (int i = 0; i < n; i++) {
                if (!parse_number(s, a[i])) {
                    return false;
                }
            }
            return true;
        };
        // A flag is one character and not a number, since flags may run together with what
        // follows: "0110" is the flags 0 and 1, then the number 10.
        const auto flag = [&](float &r_flag) {
            s = skip_space(s);
            if (*s != '0' && *s != '1') {
                return false;
            }
            r_flag = float(*s++ - '0');
            return true;
        };
        bool ok = true;
        switch (command) {
            case 'M':
            case 'm':
                if ((ok = numbers(2))) {
                    x = ox + a[0];
                    y = oy + a[1];
                    p.move_to(x, y);
                    // Z returns to this point, and a subpath that follows a Z without its own M
                    // begins here.
                    start_x = x;
                    start_y = y;
                    command = rel ? 'l' : 'L'; // further pairs are lines
                }
                break;
            case 'L':
            case 'l':
                if ((ok = numbers(2))) {
                    x = ox + a[0];
                    y = oy + a[1];
                    p.line_to(x, y);
                }
                break;
            case 'H':
            case 'h':
                if ((ok = numbers(1))) {
                    x = ox + a[0];
                    p.line_to(x, y);
                }
                break;
            case 'V':
            case 'v':
                if ((ok = numbers(1))) {
                    y = oy + a[0];
                    p.line_to(x, y);
                }
                break;
            case 'C':
            case 'c':
                if ((ok = numbers(6))) {
                    p.cubic(x, y, ox + a[0], oy + a[1], ox + a[2], oy + a[3], ox + a[4], oy + a[5]);
                    // Kept in absolute coordinates, so a following S can mirror it whatever the
                    // case of either letter.
                    last_cx = ox + a[2];
                    last_cy = oy + a[3];
                    x = ox + a[4];
                    y = oy + a[5];
                }
                break;
            case 'S':
            case 's':
                if ((ok = numbers(4))) {
                    // Only another cubic leaves a control point worth mirroring; after anything
                    // else the first control point falls on the pen position.
                    const bool follows = previous && strchr("CcSs", previous) != nullptr;
                    // Point reflection about the pen: the pen at 10 and the last control point at
                    // 8 give 12.
                    const float c1x = follows ? 2 * x - last_cx : x, c1y = follows ? 2 * y - last_cy : y;
                    p.cubic(x, y, c1x, c1y, ox + a[0], oy + a[1], ox + a[2], oy + a[3]);
                    last_cx = ox + a[0];
                    last_cy = oy + a[1];
                    x = ox + a[2];
                    y = oy + a[3];
                }
                break;
            case 'Q':
            case 'q':
            case 'T':
            case 't': {
                const bool smooth = command == 'T' || command == 't';
                if ((ok = numbers(smooth ? 2 : 4))) {
                    float qx, qy, ex, ey;
                    if (smooth) {
                        // last_cx must hold a quadratic control point here, which is why only Q
                        // and T count as predecessors.
                        const bool follows = previous && strchr("QqTt", previous) != nullptr;
                        qx = follows ? 2 * x - last_cx : x;
                        qy = follows ? 2 * y - last_cy : y;
                        ex = ox + a[0];
                        ey = oy + a[1];
                    } else {
                        qx = ox + a[0];
                        qy = oy + a[1];
                        ex = ox + a[2];
                        ey = oy + a[3];
                    }
                    // The same curve as a cubic: its control points lie two thirds of the way from
                    // each end to the quadratic one. With x = 0, qx = 3 and ex = 6 they are 2 and
                    // 4.
                    p.cubic(x, y, x + 2.0f / 3 * (qx - x), y + 2.0f / 3 * (qy - y), ex + 2.0f / 3 * (qx - ex),
                            ey + 2.0f / 3 * (qy - ey), ex, ey);
                    last_cx = qx;
                    last_cy = qy;
                    x = ex;
                    y = ey;
                }
            } break;
            case 'A':
            case 'a':
                // The order matters: radii and angle are numbers, then come the two one-character
                // flags, and && stops reading at the first that fails.
                ok = numbers(3) && flag(a[3]) && flag(a[4]) && numbers(0);
                if (ok) {
                    float ex, ey;
                    ok = parse_number(s, ex) && parse_number(s, ey);
                    if (ok) {
                        arc_to(p, x, y, a[0], a[1], a[2], a[3] != 0, a[4] != 0, ox + ex, oy + ey);
                        x = ox + ex;
                        y = oy + ey;
                    }
                }
                break;
            case 'Z':
            case 'z':
                // Stored as closed, so the stroke joins the last point to the first instead of
                // capping both.
                p.finish(true);
                x = start_x;
                y = start_y;
                p.line_to(x, y); // a command after Z starts from the subpath's start
                break;
        }
        if (!ok) {
            break; // a malformed path ends where it went wrong, as SVG renders it
        }
        previous = command;
    }
    // An open last subpath has no further command to store it, and after a failed read this keeps
    // the part already built.
    p.finish(false);
}

void ellipse_path(PathBuilder &p, float cx, float cy, float rx, float ry) {
    // The quarter-turn control distance as a share of the radius. Four such curves run from the
    // rightmost point round to it again; _element has already turned away radii of 0 or less.
    const float k = 0.5522847f;
    p.move_to(cx + rx, cy);
    p.cubic(cx + rx, cy, cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
    p.cubic(cx, cy + ry, cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
    p.cubic(cx - rx, cy, cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
    p.cubic(cx, cy - ry, cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
    p.finish(true);
}

// -- 4. The element walk -----------------------------------------------------------------------------

struct Style {
    // From the element's units to document pixels, with the root's viewBox scaling and the
    // parents' transforms multiplied in.
    Transform transform;
    Paint fill;
    Paint stroke;
    // Gradient ids from url(#id) paints, empty for plain colours; children inherit them together
    // with the paint.
    std::string fill_url, stroke_url;
    float opacity = 1.0f;
    float fill_opacity = 1.0f;
    float stroke_opacity = 1.0f;
    float stroke_width = 1.0f;
    bool even_odd = false;
    bool visible = true;
    bool round_joins = false;
    // 0 ends flush with the last point, 1 is round, 2 square; stroke_outline tests these values.
    int cap = 0;

    Style() { fill.none = false; } // fill defaults to black, stroke to none
};

struct Attribute {
    std::string name, value;
};

// A shape waiting for its gradient colour. It is named by index, which stays right however much
// the shape list grows.
struct PendingShape {
    size_t index;
    std::string fill_url, stroke_url;
};

float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Takes the leading number and ignores what follows it; 0 when there is none.
float number_of(const std::string &p_text) {
    const char *s = p_text.c_str();
    float value = 0.0f;
    return parse_number(s, value) ? value : 0.0f;
}

// Changes one field of a style that already holds the parent's values, which is why "inherit"
// simply returns. Attributes and style declarations both come through here; a name not listed,
// such as x or id, is ignored.
void apply_property(Style &r_style, const std::string &p_name, const std::string &p_value, float p_dpi) {
    const std::string value = trimmed(p_value);
    if (value == "inherit") {
        return;
    }
    if (p_name == "fill") {
        // The old id goes first: otherwise a plain colour under a parent with a gradient would be
        // replaced by that gradient in _resolve_gradients.
        r_style.fill_url.clear();
        r_style.fill = parse_paint(value, &r_style.fill_url);
    } else if (p_name == "stroke") {
        r_style.stroke_url.clear();
        r_style.stroke = parse_paint(value, &r_style.stroke_url);
    } else if (p_name == "stroke-width") {
        r_style.stroke_width = std::max(0.0f, parse_length(value, p_dpi, 1.0f));
    } else if (p_name == "opacity") {
        // Multiplied, since the parent's value is already in the field: a half-opaque shape in a
        // half-opaque group gets 0.25.
        r_style.opacity *= clamp01(number_of(value));
    } else if (p_name == "fill-opacity") {
        // Replaced, not multiplied: an inherited value gives way to the element's own.
        r_style.fill_opacity = clamp01(number_of(value));
    } else if (p_name == "stroke-opacity") {
        r_style.stroke_opacity = clamp01(number_of(value));
    } else if (p_name == "fill-rule") {
        r_style.even_odd = value == "evenodd";
    } else if (p_name == "stroke-linejoin") {
        r_style.round_joins = value == "round";
    } else if (p_name == "stroke-linecap") {
        r_style.cap = value == "round" ? 1 : (value == "square" ? 2 : 0);
    } else if (p_name == "display") {
        r_style.visible = r_style.visible && value != "none";
    } else if (p_name == "visibility") {
        r_style.visible = value == "visible";
    }
}

// Splits the text at semicolons and each declaration at its first colon. A piece without a colon
// is passed over, and the last one needs no semicolon: "fill:red;stroke-width:2" makes two calls
// to apply_property.
void apply_style_attribute(Style &r_style, const std::string &p_text, float p_dpi) {
    size_t start = 0;
    while (start < p_text.size()) {
        size_t end = p_text.find(';', start);
        if (end == std::string::npos) {
            end = p_text.size();
        }
        const std::string declaration = p_text.substr(start, end - start);
        const size_t colon = declaration.find(':');
        if (colon != std::string::npos) {
            apply_property(r_style, trimmed(declaration.substr(0, colon)), declaration.substr(colon + 1), p_dpi);
        }
        start = end + 1;
    }
}

// Null when absent, which lets callers tell a missing attribute from one set to 0. The pointer
// belongs to a string in the vector and lives no longer than it does; of duplicates the first
// counts.
const char *find_attribute(const std::vector<Attribute> &p_attributes, const char *p_name) {
    for (const Attribute &attribute : p_attributes) {
        if (attribute.name == p_name) {
            return attribute.value.c_str();
        }
    }
    return nullptr;
}

float attribute_length(const std::vector<Attribute> &p_attributes, const char *p_name, float p_dpi, float p_percent_of) {
    const char *value = find_attribute(p_attributes, p_name);
    return value ? parse_length(value, p_dpi, p_percent_of) : 0.0f;
}

// Reads numbers until something else turns up. A leftover single number is dropped so that the
// list holds whole x, y pairs. viewBox is read with this too, and _root then asks for exactly four
// numbers.
std::vector<float> parse_points(const char *s) {
    std::vector<float> points;
    float value = 0.0f;
    while (parse_number(s, value)) {
        points.push_back(value);
    }
    if (points.size() & 1) {
        points.pop_back();
    }
    return points;
}

// Walks the text once, keeping for the open elements styles copied from their parents, and adds
// shapes to the document in drawing order. run drives it: a start tag goes through _push and
// _element, and its _pop comes at the end tag, or at once if the tag closes itself. It writes into
// a document that parse hands out, and does not free it.
class Parser {
    Document *document;
    float dpi;
    // Not empty at any time: the constructor adds a base style and _pop leaves it in place.
    std::vector<Style> styles;
    int overflow = 0;     // levels past MAX_DEPTH, which share the last kept style
    int hidden_depth = 0; // levels inside defs and other non-drawing containers
    bool in_gradient = false;
    std::string gradient_id;
    std::vector<std::pair<std::string, uint32_t>> gradients; // id, first stop colour
    // Shapes that named a gradient; their colours are filled in after the text has been read.
    std::vector<PendingShape> pending;
    bool root_seen = false;
    // The viewBox as left, top, width and height; meaningful only when has_view is set.
    float view[4] = {0, 0, 0, 0};
    bool has_view = false;

    // Takes the drawing's size from the first svg element and builds the map from viewBox units to
    // pixels. It runs before that element's own attributes are applied, so the viewBox map is the
    // outermost transform.
    void _root(const std::vector<Attribute> &p_attributes, Style &r_style) {
        root_seen = true;
        if (const char *box = find_attribute(p_attributes, "viewBox")) {
            const std::vector<float> numbers = parse_points(box);
            // A side of 0 would be divided by further down, so such a box counts as none.
            if (numbers.size() == 4 && numbers[2] > 0 && numbers[3] > 0) {
                memcpy(view, numbers.data(), sizeof(view));
                has_view = true;
            }
        }
        // A percentage is taken of the viewBox side, so 100% with a box 24 wide gives 24. Without
        // a box it gives 0, and _size_from_shapes measures the drawing instead.
        document->width = attribute_length(p_attributes, "width", dpi, has_view ? view[2] : 0.0f);
        document->height = attribute_length(p_attributes, "height", dpi, has_view ? view[3] : 0.0f);
        if (!find_attribute(p_attributes, "width") && has_view) {
            document->width = view[2];
        }
        if (!find_attribute(p_attributes, "height") && has_view) {
            document->height = view[3];
        }
        if (!has_view || document->width <= 0 || document->height <= 0) {
            return;
        }
        float sx = document->width / view[2];
        float sy = document->height / view[3];
        const char *aspect = find_attribute(p_attributes, "preserveAspectRatio");
        float tx = -view[0] * sx, ty = -view[1] * sy;
        if (!aspect || strncmp(skip_space(aspect), "none", 4) != 0) {
            // xMidYMid meet: the smaller scale, centred.
            const float s = std::min(sx, sy);
            // A 100 x 50 box at the origin in 200 x 200 pixels: the scales are 2 and 4, s is 2, tx
            // is 0 and ty is (200 - 100) / 2 = 50, which leaves equal bands above and below.
            tx = (document->width - view[2] * s) / 2 - view[0] * s;
            ty = (document->height - view[3] * s) / 2 - view[1] * s;
            sx = sy = s;
        }
        Transform t;
        t.m[0] = sx;
        t.m[3] = sy;
        t.m[4] = tx;
        t.m[5] = ty;
        r_style.transform = r_style.transform.times(t);
    }

    // Turns a finished path and its style into a shape. Invisible styles, hidden containers and
    // builders without a stored subpath add nothing. Shapes are painted in the order they are
    // added, so the order of these calls is the drawing's stacking.
    void _add_shape(const Style &p_style, PathBuilder &p_builder, bool p_fillable) {
        if (!p_style.visible || hidden_depth > 0 || p_builder.paths.empty()) {
            return;
        }
        Shape shape;
        // A line has no inside: its fill is switched off even though its style carries one, black
        // by default.
        shape.fill = p_fillable ? p_style.fill : Paint();
        shape.stroke = p_style.stroke;
        if (shape.fill.none && shape.stroke.none && p_style.fill_url.empty() && p_style.stroke_url.empty()) {
            return;
        }
        // A paint that is none gets no points. A gradient paint is not none, so its points are
        // already there when the colour arrives.
        if (!shape.fill.none) {
            shape.fill_paths = p_builder.paths;
        }
        if (!shape.stroke.none) {
            shape.stroke_paths = p_builder.paths;
            shape.stroke_closed = p_builder.closed;
        }
        shape.opacity = p_style.opacity;
        shape.fill_opacity = p_style.fill_opacity;
        shape.stroke_opacity = p_style.stroke_opacity;
        // The points were transformed already, the width was not. One factor serves both axes, so
        // under uneven scaling the stroke keeps an even width.
        shape.stroke_width = p_style.stroke_width * p_style.transform.scale();
        shape.even_odd = p_style.even_odd;
        shape.round_joins = p_style.round_joins;
        shape.cap = p_style.cap;
        document->shapes.push_back(shape);
        if (!p_style.fill_url.empty() || !p_style.stroke_url.empty()) {
            // Done after push_back, so the index is that of the shape just added.
            pending.push_back({document->shapes.size() - 1, p_fillable ? p_style.fill_url : "", p_style.stroke_url});
        }
    }

    // Applies the attributes to r_style, the element's own entry on the stack, so that children
    // inherit them, then reads a gradient or builds a path. Names without a branch, such as g,
    // only affect the style.
    void _element(const std::string &p_name, const std::vector<Attribute> &p_attributes, Style &r_style) {
        if (p_name == "svg" && !root_seen) {
            _root(p_attributes, r_style);
        }
        for (const Attribute &attribute : p_attributes) {
            if (attribute.name == "transform") {
                // On the right of the parent's transform: a point goes through the element's own
                // transform first.
                r_style.transform = r_style.transform.times(parse_transform(attribute.value));
            } else if (attribute.name == "style") {
                apply_style_attribute(r_style, attribute.value, dpi);
            } else {
                apply_property(r_style, attribute.name, attribute.value, dpi);
            }
        }
        if (p_name == "linearGradient" || p_name == "radialGradient") {
            const char *id = find_attribute(p_attributes, "id");
            // Nothing can refer to a gradient without an id, so the stops of such a gradient are
            // passed over.
            in_gradient = id != nullptr;
            gradient_id = id ? id : "";
            return;
        }
        if (p_name == "stop" && in_gradient) {
            // A fresh style rather than the inherited one; its fill is black when no stop-color is
            // given.
            Style stop;
            if (const char *colour = find_attribute(p_attributes, "stop-color")) {
                stop.fill = parse_paint(colour, nullptr);
            }
            float opacity = 1.0f;
            if (const char *value = find_attribute(p_attributes, "stop-opacity")) {
                opacity = clamp01(number_of(value));
            }
            // Read last, so values in the style text win over the separate attributes.
            if (const char *style = find_attribute(p_attributes, "style")) {
                const std::string text = style;
                const size_t at = text.find("stop-color:");
                if (at != std::string::npos) {
                    // 11 is the length of "stop-color:". With no semicolon find gives npos, the
                    // count stays huge, and substr stops at the end of the text.
                    stop.fill = parse_paint(text.substr(at + 11, text.find(';', at) - at - 11), nullptr);
                }
                const size_t op = text.find("stop-opacity:");
                if (op != std::string::npos) {
                    opacity = clamp01(number_of(text.substr(op + 13)));
                }
            }
            // Rounded to a byte: 0.5 gives 128. It replaces the alpha of the parsed colour, and
            // _fill multiplies it into the coverage.
            const uint32_t alpha = uint32_t(opacity * 255.0f + 0.5f);
            gradients.push_back({gradient_id, (stop.fill.rgba & 0x00FFFFFF) | alpha << 24});
            in_gradient = false; // the first stop stands for the gradient
            return;
        }
        PathBuilder builder;
        builder.transform = r_style.transform;
        // What 100% stands for along each axis: the viewBox if there is one, as the coordinates
        // are then in its units.
        const float vw = has_view ? view[2] : document->width, vh = has_view ? view[3] : document->height;
        if (p_name == "path") {
            if (const char *d = find_attribute(p_attributes, "d")) {
                parse_path(builder, d);
            }
            _add_shape(r_style, builder, true);
        } else if (p_name == "rect") {
            const float x = attribute_length(p_attributes, "x", dpi, vw), y = attribute_length(p_attributes, "y", dpi, vh);
            const float w = attribute_length(p_attributes, "width", dpi, vw);
            const float h = attribute_length(p_attributes, "height", dpi, vh);
            float rx = attribute_length(p_attributes, "rx", dpi, vw), ry = attribute_length(p_attributes, "ry", dpi, vh);
            // One corner radius given alone stands for both.
            if (!find_attribute(p_attributes, "rx")) {
                rx = ry;
            }
            if (!find_attribute(p_attributes, "ry")) {
                ry = rx;
            }
            // Half a side is the limit, where neighbouring corners meet; larger radii would make
            // the outline cross itself. A rectangle 10 wide with rx 8 gets 5.
            rx = std::min(std::fabs(rx), w / 2);
            ry = std::min(std::fabs(ry), h / 2);
            if (w <= 0 || h <= 0) {
                return;
            }
            if (rx <= 0 || ry <= 0) {
                builder.move_to(x, y);
                builder.line_to(x + w, y);
                builder.line_to(x + w, y + h);
                builder.line_to(x, y + h);
            } else {
                // Control points are measured from the corner here, hence one minus the constant
                // of ellipse_path.
                const float k = 1 - 0.5522847f;
                builder.move_to(x + rx, y);
                builder.line_to(x + w - rx, y);
                builder.cubic(x + w - rx, y, x + w - rx * k, y, x + w, y + ry * k, x + w, y + ry);
                builder.line_to(x + w, y + h - ry);
                builder.cubic(x + w, y + h - ry, x + w, y + h - ry * k, x + w - rx * k, y + h, x + w - rx, y + h);
                builder.line_to(x + rx, y + h);
                builder.cubic(x + rx, y + h, x + rx * k, y + h, x, y + h - ry * k, x, y + h - ry);
                builder.line_to(x, y + ry);
                builder.cubic(x, y + ry, x, y + ry * k, x + rx * k, y, x + rx, y);
            }
            builder.finish(true);
            _add_shape(r_style, builder, true);
        } else if (p_name == "circle" || p_name == "ellipse") {
            const float cx = attribute_length(p_attributes, "cx", dpi, vw);
            const float cy = attribute_length(p_attributes, "cy", dpi, vh);
            float rx, ry;
            if (p_name == "circle") {
                // For a radius, 100% is the root mean square of the two sides: 300 x 400 gives
                // about 353.6.
                rx = ry = attribute_length(p_attributes, "r", dpi, std::sqrt((vw * vw + vh * vh) / 2));
            } else {
                rx = attribute_length(p_attributes, "rx", dpi, vw);
                ry = attribute_length(p_attributes, "ry", dpi, vh);
            }
            if (rx <= 0 || ry <= 0) {
                return;
            }
            ellipse_path(builder, cx, cy, rx, ry);
            _add_shape(r_style, builder, true);
        } else if (p_name == "line") {
            builder.move_to(attribute_length(p_attributes, "x1", dpi, vw), attribute_length(p_attributes, "y1", dpi, vh));
            builder.line_to(attribute_length(p_attributes, "x2", dpi, vw), attribute_length(p_attributes, "y2", dpi, vh));
            builder.finish(false);
            _add_shape(r_style, builder, false);
        } else if (p_name == "polyline" || p_name == "polygon") {
            const char *text = find_attribute(p_attributes, "points");
            const std::vector<float> points = parse_points(text ? text : "");
            // Written as i + 1 < size, which stays correct for an empty list, where size - 1 would
            // wrap round.
            for (size_t i = 0; i + 1 < points.size(); i += 2) {
                if (i == 0) {
                    builder.move_to(points[0], points[1]);
                } else {
                    builder.line_to(points[i], points[i + 1]);
                }
            }
            // The flag matters to the stroke alone, which then joins last point to first; a fill
            // is closed in _add_polygon either way.
            builder.finish(p_name == "polygon");
            _add_shape(r_style, builder, true);
        }
    }

    // Past MAX_DEPTH the levels are only counted, which bounds the stack for deeply nested text
    // and still gives each _pop a _push to undo.
    void _push() {
        if (styles.size() >= size_t(MAX_DEPTH)) {
            overflow++;
            return;
        }
        styles.push_back(styles.back()); // children start from their parent's style
    }
    // The counted levels were entered last, so they are unwound first.
    void _pop() {
        if (overflow > 0) {
            overflow--;
        } else if (styles.size() > 1) {
            styles.pop_back();
        }
    }
    // The content of these is still read, so gradients inside defs are found, but _add_shape
    // refuses the shapes.
    static bool _is_container_hidden(const std::string &p_name) {
        return p_name == "defs" || p_name == "clipPath" || p_name == "mask" || p_name == "symbol" ||
               p_name == "pattern" || p_name == "marker" || p_name == "title" || p_name == "desc" ||
               p_name == "metadata";
    }

public:
    Parser(Document *p_document, float p_dpi) : document(p_document), dpi(p_dpi) { styles.push_back(Style()); }

    // A forgiving scan instead of a full XML parse: text between tags is skipped, comments, CDATA
    // and declarations are jumped over, and text that ends inside one of them ends the walk
    // without an error.
    void run(const char *s) {
        std::vector<bool> hiding; // per open element: whether it started a hidden container
        while (*s) {
            if (*s != '<') {
                s++;
                continue;
            }
            if (!strncmp(s, "<!--", 4)) {
                // Comments are handled before the general "<!" case because they may contain a >
                // of their own; the same holds for CDATA.
                const char *end = strstr(s + 4, "-->");
                s = end ? end + 3 : s + strlen(s);
                continue;
            }
            if (!strncmp(s, "<![CDATA[", 9)) {
                const char *end = strstr(s + 9, "]]>");
                s = end ? end + 3 : s + strlen(s);
                continue;
            }
            if (s[1] == '?' || s[1] == '!') {
                const char *end = strchr(s, '>');
                s = end ? end + 1 : s + strlen(s);
                continue;
            }
            if (s[1] == '/') {
                const char *end = strchr(s, '>');
                s = end ? end + 1 : s + strlen(s);
                // End tags are matched by count and not by name. One that comes with nothing open
                // is ignored, which keeps hidden_depth and the style stack balanced.
                if (!hiding.empty()) {
                    if (hiding.back()) {
                        hidden_depth--;
                    }
                    hiding.pop_back();
                    _pop();
                }
                in_gradient = false;
                continue;
            }
            // A start tag: the name, then attributes up to ">" or "/>".
            s++;
            const char *name_start = s;
            while (*s && !is_space(*s) && *s != '>' && *s != '/') {
                s++;
            }
            std::string name(name_start, s);
            const size_t colon = name.find(':');
            if (colon != std::string::npos) {
                name = name.substr(colon + 1); // "svg:path" is a path
            }
            std::vector<Attribute> attributes;
            bool self_closing = false;
            while (*s) {
                s = skip_space(s);
                if (!*s) {
                    break; // the text ends inside the tag
                }
                if (*s == '>') {
                    s++;
                    break;
                }
                if (*s == '/' && s[1] == '>') {
                    self_closing = true;
                    s += 2;
                    break;
                }
                const char *attribute_start = s;
                while (*s && *s != '=' && !is_space(*s) && *s != '>' && *s != '/') {
                    s++;
                }
                Attribute attribute;
                attribute.name.assign(attribute_start, s);
                s = skip_space(s);
                // An attribute without = has no value and is dropped.
                if (*s != '=') {
                    // Nothing was consumed, as with a lone /. Without this step the loop would
                    // meet the same character for ever.
                    if (s == attribute_start) {
                        s++; // a stray character
                    }
                    continue;
                }
                s = skip_space(s + 1);
                if (*s == '"' || *s == '\'') {
                    const char quote = *s++;
                    const char *value_start = s;
                    // Only the quote that opened the value ends it, so > and the other kind of
                    // quote may appear inside.
                    while (*s && *s != quote) {
                        s++;
                    }
                    attribute.value.assign(value_start, s);
                    if (*s) {
                        s++;
                    }
                }
                attributes.push_back(attribute);
            }
            // The copy must be pushed before _element, which writes into styles.back(); otherwise
            // the element's attributes would leak into its siblings.
            _push();
            const bool hides = _is_container_hidden(name);
            _element(name, attributes, styles.back());
            if (hides) {
                // Raised once the container itself has been handled, so it covers just what lies
                // inside.
                hidden_depth++;
            }
            if (self_closing) {
                if (hides) {
                    hidden_depth--;
                }
                _pop();
                in_gradient = false;
            } else {
                // A tag that closed itself gets no entry, since no end tag will come to take it
                // off.
                hiding.push_back(hides);
            }
        }
        // Gradients wait for the end of the text, because a shape may name one that is defined
        // further down.
        _resolve_gradients();
        _size_from_shapes();
    }

    // Looks up each waiting id among the gradients read. Of duplicates the last one wins, as the
    // loop goes on after a match; an id that is not found leaves the paint as parse_paint made it.
    void _resolve_gradients() {
        for (const PendingShape &shape : pending) {
            Shape &target = document->shapes[shape.index];
            for (const auto &gradient : gradients) {
                if (!shape.fill_url.empty() && gradient.first == shape.fill_url) {
                    target.fill.rgba = gradient.second;
                    target.fill.none = false;
                }
                if (!shape.stroke_url.empty() && gradient.first == shape.stroke_url) {
                    target.stroke.rgba = gradient.second;
                    target.stroke.none = false;
                }
            }
        }
    }

    // Without width, height or viewBox the drawing is as large as what it draws.
    void _size_from_shapes() {
        // There is nothing to measure when both sides are known, and text without an svg element
        // keeps the size it has.
        if (!root_seen || (document->width > 0 && document->height > 0)) {
            return;
        }
        // Starting from 0 measures from the origin to the furthest point, so a drawing that spans
        // 10 to 30 is 30 wide.
        float max_x = 0, max_y = 0;
        for (const Shape &shape : document->shapes) {
            for (const auto *paths : {&shape.fill_paths, &shape.stroke_paths}) {
                for (const std::vector<float> &path : *paths) {
                    for (size_t i = 0; i + 1 < path.size(); i += 2) {
                        max_x = std::max(max_x, path[i]);
                        max_y = std::max(max_y, path[i + 1]);
                    }
                }
            }
        }
        // A side that was given stays; only a missing one is replaced.
        if (document->width <= 0) {
            document->width = max_x;
        }
        if (document->height <= 0) {
            document->height = max_y;
        }
    }
};

// -- 5. The rasteriser -------------------------------------------------------------------------------

const int SUBSAMPLES = 5; // sub-scanlines a pixel row

// Polygons that outline a stroke, each turning the same way, so a non-zero fill unites them.
void stroke_outline(const std::vector<float> &p_path, bool p_closed, float p_half_width, bool p_round_joins, int p_cap,
                    std::vector<std::vector<float>> &r_polygons) {
    // The path needs at least one point, or count - 1 below would wrap round; PathBuilder::finish
    // stores only lists of two points or more.
    const size_t count = p_path.size() / 2;
    // Takes the polygon by value because it may reverse it. The sum is twice the signed area; a
    // negative one means the opposite turning direction, and the points are then swapped end for
    // end. Pieces that turned in different directions would cancel in the winding count and leave
    // holes where they overlap.
    const auto add = [&](std::vector<float> polygon) {
        float area = 0;
        const size_t n = polygon.size() / 2;
        for (size_t i = 0; i < n; i++) {
            const size_t j = (i + 1) % n;
            area += polygon[2 * i] * polygon[2 * j + 1] - polygon[2 * j] * polygon[2 * i + 1];
        }
        if (area < 0) {
            for (size_t i = 0; i < n / 2; i++) {
                std::swap(polygon[2 * i], polygon[2 * (n - 1 - i)]);
                std::swap(polygon[2 * i + 1], polygon[2 * (n - 1 - i) + 1]);
            }
        }
        r_polygons.push_back(std::move(polygon));
    };
    const auto disc = [&](float cx, float cy) {
        // Wider strokes get more sides, between 8 and 64: a half width of 10 gives 20.
        const int sides = int(std::max(8.0f, std::min(64.0f, p_half_width * 2)));
        std::vector<float> polygon;
        for (int i = 0; i < sides; i++) {
            const float a = 2 * float(M_PI) * i / sides;
            polygon.push_back(cx + std::cos(a) * p_half_width);
            polygon.push_back(cy + std::sin(a) * p_half_width);
        }
        add(polygon);
    };
    // A closed path has one segment more, from the last point back to the first; the index modulo
    // count supplies it.
    const size_t segments = p_closed ? count : count - 1;
    for (size_t i = 0; i < segments; i++) {
        float x0 = p_path[2 * i], y0 = p_path[2 * i + 1];
        float x1 = p_path[2 * ((i + 1) % count)], y1 = p_path[2 * ((i + 1) % count) + 1];
        float dx = x1 - x0, dy = y1 - y0;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Repeated points give no direction, and normalising would divide by 0.
        if (length < 1e-6f) {
            continue;
        }
        dx /= length;
        dy /= length;
        // A square cap lengthens the first and the last segment by half the width; a closed path
        // has no ends to lengthen.
        if (!p_closed && p_cap == 2) {
            if (i == 0) {
                x0 -= dx * p_half_width;
                y0 -= dy * p_half_width;
            }
            if (i == segments - 1) {
                x1 += dx * p_half_width;
                y1 += dy * p_half_width;
            }
        }
        // The segment's normal at half the stroke width; the four corners lie on both sides of the
        // line.
        const float nx = -dy * p_half_width, ny = dx * p_half_width;
        add({x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny});
    }
    // Joins are drawn round; a mitre would need the angle's limit, and a gap would show instead.
    (void)p_round_joins;
    for (size_t i = 0; i < count; i++) {
        const bool end = !p_closed && (i == 0 || i == count - 1);
        // At an end of an open path a disc is drawn only for round caps; at the other points it
        // fills the wedge between two segments.
        if (end ? p_cap == 1 : count > 2 || p_closed) {
            disc(p_path[2 * i], p_path[2 * i + 1]);
        }
    }
}

} // namespace

// Returns a document even for null or unreadable text, which then just has no shapes. The caller
// owns it and hands it back to delete_document.
Document *parse(const char *p_text, float p_dpi) {
    Document *document = memnew(Document);
    if (p_text) {
        Parser parser(document, p_dpi);
        parser.run(p_text);
    }
    return document;
}

// Counterpart of the memnew in parse; null is allowed.
void delete_document(Document *p_document) {
    if (p_document) {
        memdelete(p_document);
    }
}

// Adds one polygon's sides to the edge list in target pixels, closing it from the last point to
// the first. Each edge is turned to run downwards, and dir keeps its original direction for the
// winding count.
void Rasterizer::_add_polygon(const std::vector<float> &p_points, float p_tx, float p_ty, float p_scale) {
    const size_t count = p_points.size() / 2;
    for (size_t i = 0; i < count; i++) {
        const size_t j = (i + 1) % count;
        Edge edge;
        edge.x0 = p_points[2 * i] * p_scale + p_tx;
        edge.y0 = p_points[2 * i + 1] * p_scale + p_ty;
        edge.x1 = p_points[2 * j] * p_scale + p_tx;
        edge.y1 = p_points[2 * j + 1] * p_scale + p_ty;
        edge.dir = 1;
        // A level edge crosses no sub-scanline, and dropping it keeps _fill from dividing by a
        // height of 0. The sum is not finite if any of the four coordinates is infinite or NaN.
        if (edge.y0 == edge.y1 || !std::isfinite(edge.x0 + edge.y0 + edge.x1 + edge.y1)) {
            continue;
        }
        if (edge.y0 > edge.y1) {
            std::swap(edge.x0, edge.x1);
            std::swap(edge.y0, edge.y1);
            edge.dir = -1;
        }
        edges.push_back(edge);
    }
}

// Fills what the edge list encloses with one colour. For each pixel row it takes five
// sub-scanlines, finds where the edges cross them, adds the inside spans to coverage as fractions
// of pixels, and blends the row once. The list is sorted in place and not emptied, so the caller
// clears and refills it for each fill.
void Rasterizer::_fill(uint8_t *p_dst, int p_width, int p_height, int p_stride, bool p_even_odd, uint32_t p_rgba,
                       float p_alpha) {
    if (edges.empty() || p_alpha <= 0) {
        return;
    }
    // Sorted by top, so each edge enters the active list once as the rows advance, and the first
    // one gives min_y.
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.y0 < b.y0; });
    float min_y = edges.front().y0, max_y = edges.front().y1;
    for (const Edge &edge : edges) {
        max_y = std::max(max_y, edge.y1);
    }
    // Clamped as floats: far-off shapes have coordinates no int holds.
    const int first_row = int(std::max(0.0f, std::min(float(p_height), std::floor(min_y))));
    // For a shape above the image this is -1 or 0, and for one below it first_row is p_height;
    // either way nothing is painted.
    const int last_row = int(std::max(-1.0f, std::min(float(p_height - 1), std::ceil(max_y))));
    coverage.assign(size_t(p_width) + 1, 0.0f);
    const float colour[3] = {float(p_rgba & 0xFF), float(p_rgba >> 8 & 0xFF), float(p_rgba >> 16 & 0xFF)};
    const float paint_alpha = float(p_rgba >> 24) / 255.0f * p_alpha;
    active.clear();
    size_t next_edge = 0;
    for (int row = first_row; row <= last_row; row++) {
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        // An empty range to begin with; it grows to the pixels that spans touched, so blending
        // skips the rest of the row.
        int touched_min = p_width, touched_max = -1;
        for (int sub = 0; sub < SUBSAMPLES; sub++) {
            // Samples sit in the middle of each fifth: 0.1, 0.3, 0.5, 0.7 and 0.9 into the row.
            const float sy = row + (sub + 0.5f) / SUBSAMPLES;
            crossings.clear();
            // Edges start in order of their tops: take in those that began, drop those that ended.
            while (next_edge < edges.size() && edges[next_edge].y0 <= sy) {
                // These are indices into edges, which hold because the list is not sorted again or
                // changed during the fill.
                active.push_back(next_edge++);
            }
            // Surviving entries move to the front in place, and the resize cuts off the ended
            // ones.
            size_t kept = 0;
            for (size_t a = 0; a < active.size(); a++) {
                const Edge &edge = edges[active[a]];
                // An edge covers its top but not its bottom, so a corner shared by two edges that
                // follow each other downwards is counted once and the winding stays right.
                if (sy >= edge.y1) {
                    continue;
                }
                active[kept++] = active[a];
                if (sy < edge.y0) {
                    continue;
                }
                // The share of the way down the edge, from 0 at its top; x follows by
                // interpolation.
                const float t = (sy - edge.y0) / (edge.y1 - edge.y0);
                crossings.push_back({edge.x0 + t * (edge.x1 - edge.x0), edge.dir});
            }
            active.resize(kept);
            const size_t n = crossings.size();
            if (n < 2) {
                continue;
            }
            // Crossings by x. Crossings at the same x bound empty spans, so their order changes
            // nothing. A long path can cross a line thousands of times: only a few are sorted by
            // insertion, whose cost grows with the square of their number.
            if (n <= 16) {
                for (size_t i = 1; i < n; i++) {
                    const Crossing c = crossings[i];
                    size_t j = i;
                    while (j > 0 && crossings[j - 1].x > c.x) {
                        crossings[j] = crossings[j - 1];
                        j--;
                    }
                    crossings[j] = c;
                }
            } else {
                std::sort(crossings.begin(), crossings.end(),
                          [](const Crossing &a, const Crossing &b) { return a.x < b.x; });
            }
            int winding = 0;
            // Directions are summed from left to right, and the span up to the next crossing is
            // inside when the sum is not 0, or is odd under even-odd. Two nested outlines in the
            // same direction sum to 2 in the middle: filled under non-zero, a hole under even-odd.
            for (size_t i = 0; i + 1 < n; i++) {
                winding += crossings[i].dir;
                const bool inside = p_even_odd ? (winding & 1) != 0 : winding != 0;
                if (!inside) {
                    continue;
                }
                // Only the span is clipped, after its winding was counted, so a shape that starts
                // left of the image still fills from column 0.
                const float xa = std::max(0.0f, crossings[i].x);
                const float xb = std::min(float(p_width), crossings[i + 1].x);
                if (xb <= xa) {
                    continue;
                }
                // Pixels at the ends count by the width covered. A span from 2.25 to 4.5 adds 0.15
                // to pixel 2, 0.2 to pixel 3 and 0.1 to pixel 4.
                const int ia = int(xa), ib = int(xb);
                const float weight = 1.0f / SUBSAMPLES;
                touched_min = std::min(touched_min, ia);
                touched_max = std::max(touched_max, std::min(ib, p_width - 1));
                if (ia == ib) {
                    coverage[ia] += (xb - xa) * weight;
                    continue;
                }
                coverage[ia] += (ia + 1 - xa) * weight;
                for (int x = ia + 1; x < ib; x++) {
                    coverage[x] += weight;
                }
                // A span that reaches the right border has ib equal to p_width, one past the last
                // pixel, and nothing is left to add.
                if (ib < p_width) {
                    coverage[ib] += (xb - ib) * weight;
                }
            }
        }
        uint8_t *line = p_dst + size_t(row) * p_stride;
        for (int x = touched_min; x <= touched_max; x++) {
            // Adding up the fractions in floats can end slightly above 1, hence the limit.
            const float a = std::min(1.0f, coverage[x]) * paint_alpha;
            if (a <= 0.0f) {
                continue;
            }
            uint8_t *px = line + size_t(x) * 4;
            // Straight alpha, source over.
            const float da = px[3] / 255.0f;
            // a is above 0 here, so out_a is too and can be divided by. White at alpha 0.5 over
            // opaque black gives 127.5, stored as 128.
            const float out_a = a + da * (1 - a);
            for (int k = 0; k < 3; k++) {
                px[k] = uint8_t(std::min(255.0f, (colour[k] * a + px[k] * da * (1 - a)) / out_a + 0.5f));
            }
            px[3] = uint8_t(std::min(255.0f, out_a * 255.0f + 0.5f));
        }
    }
}

// Clears the target and paints the shapes in document order, each one's stroke over its fill.
// Scale and offset are applied only as edges are made, so the document is left unchanged and can
// be rendered again at another size.
void Rasterizer::rasterize(const Document &p_document, float p_tx, float p_ty, float p_scale, uint8_t *p_dst,
                           int p_width, int p_height, int p_stride) {
    for (int y = 0; y < p_height; y++) {
        // Clears just the pixels of the row; when the stride is larger, the bytes beyond them are
        // left alone.
        memset(p_dst + size_t(y) * p_stride, 0, size_t(p_width) * 4);
    }
    for (const Shape &shape : p_document.shapes) {
        if (!shape.fill.none && !shape.fill_paths.empty()) {
            // The subpaths of a shape go into one fill together, because a hole comes from the
            // winding of one outline against another.
            edges.clear();
            for (const std::vector<float> &path : shape.fill_paths) {
                _add_polygon(path, p_tx, p_ty, p_scale);
            }
            _fill(p_dst, p_width, p_height, p_stride, shape.even_odd, shape.fill.rgba, shape.opacity * shape.fill_opacity);
        }
        if (!shape.stroke.none && shape.stroke_width > 0) {
            // The outline is built in document units, where stroke_width is measured, and scaled
            // with the rest in _add_polygon.
            edges.clear();
            std::vector<std::vector<float>> outline;
            for (size_t i = 0; i < shape.stroke_paths.size(); i++) {
                stroke_outline(shape.stroke_paths[i], i < shape.stroke_closed.size() && shape.stroke_closed[i],
                               shape.stroke_width / 2, shape.round_joins, shape.cap, outline);
            }
            for (const std::vector<float> &polygon : outline) {
                _add_polygon(polygon, p_tx, p_ty, p_scale);
            }
            // Non-zero whatever the shape's own rule: the outline pieces overlap at joins, and
            // even-odd would punch holes there.
            _fill(p_dst, p_width, p_height, p_stride, false, shape.stroke.rgba, shape.opacity * shape.stroke_opacity);
        }
    }
}

} // namespace svg
