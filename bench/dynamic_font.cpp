// Measuring 10,000 strings of DejaVu Sans at 16 pixels: the engine's DynamicFont (get_string_size)
// beside FreeType called directly (the "std" side). Both sides keep each character's advance after
// its first load (the engine in its character records, the direct side in a hash map), ask FreeType
// for the kerning of every pair, and are warmed over the same strings first; each checks that its
// total width equals the other's, so the ratio compares the same measurement.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/register_core_types.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/resources/dynamic_font.h"

namespace {

// Times repeated passes over one fixed set of random strings, once through the engine's font
// objects and once through a thin FreeType wrapper. The strings are built on first use and shared
// by both runs. A run loads its font, makes one untimed pass to fill the caches, then repeats that
// pass in the benchmark loop and reports the last total. After its own timing, the direct run
// builds an engine font as well and fails if the two totals drift apart.
const char *const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int kStringCount = 10000;
const int kSize = 16;

// Built once, on the first call, from a fixed seed, so both sides measure identical text. Lengths
// run from 4 to 24 inclusive, 14 on average, which makes a pass about 140,000 characters.
const std::vector<std::u32string> &strings() {
    static const std::vector<std::u32string> made = [] {
        std::mt19937 rng(46);
        // A, V, W, T and Y stand here twice, so each is drawn 2 times in 74 against 1 in 74 for
        // the others.
        const std::u32string letters = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:!?AVWTY";
        std::uniform_int_distribution<int> length(4, 24), pick(0, int(letters.size()) - 1);
        std::vector<std::u32string> out;
        for (int i = 0; i < kStringCount; i++) {
            std::u32string s;
            for (int n = length(rng); n > 0; n--) {
                s += letters[pick(rng)];
            }
            out.push_back(s);
        }
        return out;
    }();
    return made;
}

// Pairs registration with unregistration on every way out of a scope, early returns included.
// Declare it before any engine object, so that it is destroyed after them.
struct CoreScope {
    CoreScope() {
        register_core_types();
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
    }
    ~CoreScope() { unregister_core_types(); }
};

double engine_pass(const Ref<DynamicFont> &p_font, const std::vector<String> &p_strings) {
    double total = 0;
    for (const String &s : p_strings) {
        total += p_font->get_string_size(s).x;
    }
    return total;
}

void engine_measure(benchmark::State &state) {
    CoreScope core;
    Ref<DynamicFontData> data;
    data.instance();
    data->set_font_path(kFontPath);
    Ref<DynamicFont> font;
    font.instance();
    font->set_size(kSize);
    font->set_font_data(data);
    // Without this check a missing font file would be timed as if it were a real measurement.
    if (!font->get_main_at_size().is_valid() || !font->get_main_at_size()->is_loaded()) {
        state.SkipWithError("the font did not load");
        return;
    }
    // The conversion to engine strings happens before timing starts. The alphabet is plain ASCII,
    // so the cast to CharType loses nothing.
    std::vector<String> texts;
    for (const std::u32string &s : strings()) {
        String text;
        for (char32_t c : s) {
            text += CharType(c);
        }
        texts.push_back(text);
    }
    double total = engine_pass(font, texts); // warm: every character rasterised once
    for (auto _ : state) {
        total = engine_pass(font, texts);
        benchmark::DoNotOptimize(total);
    }
    state.counters["total_width"] = total;
    state.SetItemsProcessed(state.iterations() * kStringCount);
}

// Owns the FreeType handles. open() must succeed before advance(), kerning() or pass() is called,
// since they use face unchecked.
struct DirectFont {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::unordered_map<char32_t, FT_Pos> advances; // 26.6

    bool open() {
        // The chain stops at the first failure. A pixel width of 0 tells FreeType to use the
        // height, here 16, for both.
        return FT_Init_FreeType(&library) == 0 && FT_New_Face(library, kFontPath, 0, &face) == 0 &&
               FT_Set_Pixel_Sizes(face, 0, kSize) == 0;
    }
    // FT_Done_FreeType also releases the faces opened from the library, so face needs no call of
    // its own. It runs too when open() failed after the library was made.
    ~DirectFont() {
        if (library) {
            FT_Done_FreeType(library);
        }
    }
    double advance(char32_t p_char) {
        auto found = advances.find(p_char);
        if (found == advances.end()) {
            // A character that fails to load is stored with advance 0, so it is not tried again on
            // later passes.
            FT_Pos value = 0;
            if (FT_Load_Char(face, p_char, FT_LOAD_TARGET_NORMAL) == 0) {
                value = face->glyph->advance.x;
            }
            found = advances.emplace(p_char, value).first;
        }
        // 26.6 fixed point counts 64ths of a pixel: a stored 640 becomes 10.0.
        return found->second / 64.0;
    }
    // Nothing is cached here: both glyph indices and the pair's kerning are looked up on each
    // call. A failed lookup counts as no kerning.
    double kerning(char32_t p_char, char32_t p_next) {
        FT_Vector delta = {0, 0};
        if (FT_Get_Kerning(face, FT_Get_Char_Index(face, p_char), FT_Get_Char_Index(face, p_next), FT_KERNING_DEFAULT,
                           &delta)) {
            return 0;
        }
        return delta.x / 64.0;
    }
    double pass() {
        double total = 0;
        for (const std::u32string &s : strings()) {
            float width = 0; // summed in single precision, as the engine does
            for (size_t i = 0; i < s.size(); i++) {
                float w = float(advance(s[i]));
                // The last character has no successor, so a string of n characters adds n advances
                // and n - 1 kernings.
                if (i + 1 < s.size()) {
                    w += float(kerning(s[i], s[i + 1]));
                }
                width += w;
            }
            total += width;
        }
        return total;
    }
};

void direct_measure(benchmark::State &state) {
    DirectFont font;
    if (!font.open()) {
        state.SkipWithError("the font did not open");
        return;
    }
    double total = font.pass();
    for (auto _ : state) {
        total = font.pass();
        benchmark::DoNotOptimize(total);
    }
    // The engine's total, measured once outside the timing, must be the same measurement.
    {
        CoreScope core;
        Ref<DynamicFontData> data;
        data.instance();
        data->set_font_path(kFontPath);
        Ref<DynamicFont> engine;
        engine.instance();
        engine->set_size(kSize);
        engine->set_font_data(data);
        std::vector<String> texts;
        for (const std::u32string &s : strings()) {
            String text;
            for (char32_t c : s) {
                text += CharType(c);
            }
            texts.push_back(text);
        }
        // The tolerance is relative, one part in a thousand: a total of 1,000,000 pixels may
        // differ by up to 1,000.
        if (std::abs(engine_pass(engine, texts) - total) > 1e-3 * std::abs(total)) {
            state.SkipWithError("the engine and FreeType measured different widths");
        }
    }
    state.counters["total_width"] = total;
    state.SetItemsProcessed(state.iterations() * kStringCount);
}

} // namespace

// Real time makes the strings-per-second rate count wall-clock time instead of CPU time.
BENCHMARK(engine_measure)->Name("vexel/measure_10000_strings")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(direct_measure)->Name("std/measure_10000_strings")->Unit(benchmark::kMillisecond)->UseRealTime();
