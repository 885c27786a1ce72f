// SVG rendering of one long path: a scribble of N points across a 256 x 256 drawing, filled, read
// through the SVG loader as Image.load reaches it. The time per point must stay flat as N grows
// (the complexity fit is printed): each scanline crosses a number of edges that grows with N, and
// ordering those crossings must not cost their square.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/image.h"
#include "core/register_core_types.h"
#include "modules/svg/image_loader_svg.h"

namespace {

struct CoreScope {
    CoreScope() { register_core_types(); }
    ~CoreScope() { unregister_core_types(); }
};

void core() {
    static CoreScope scope;
}

// p_points pseudo-random points, the same for every run.
std::string scribble(int p_points) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256"><path fill="#204080" d="M)";
    uint32_t seed = 12345;
    char number[32];
    for (int i = 0; i < p_points; i++) {
        seed = seed * 1664525u + 1013904223u;
        const float x = float(seed >> 8) / float(1 << 24) * 256.0f;
        seed = seed * 1664525u + 1013904223u;
        const float y = float(seed >> 8) / float(1 << 24) * 256.0f;
        snprintf(number, sizeof(number), "%s%.2f %.2f", i ? " " : "", double(x), double(y));
        svg += number;
    }
    svg += R"(Z"/></svg>)";
    return svg;
}

void vexel_svg_scribble(benchmark::State &p_state) {
    core();
    const std::string svg = scribble(int(p_state.range(0)));
    for (auto _ : p_state) {
        Ref<Image> image;
        image.instance();
        if (ImageLoaderSVG::_create_image(image, svg.c_str(), 1.0f) != OK) {
            p_state.SkipWithError("the drawing did not load");
            return;
        }
        benchmark::DoNotOptimize(image->get_data().size());
    }
    p_state.SetComplexityN(p_state.range(0));
}

} // namespace

BENCHMARK(vexel_svg_scribble)
        ->Name("vexel/svg_scribble")
        ->RangeMultiplier(2)
        ->Range(3125, 200000)
        ->Complexity(benchmark::oN)
        ->Unit(benchmark::kMillisecond);
