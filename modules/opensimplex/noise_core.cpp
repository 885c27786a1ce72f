#include "modules/opensimplex/noise_core.h"

#include <cmath>

namespace {

// Gradients: the 8 directions of the square's edges and diagonals, the 12 edge middles of the
// cube, and the 32 edge middles of the tesseract; all components are -1, 0 or 1.
const int8_t gradients_2d[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};

const int8_t gradients_3d[12][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
                                    {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};

const int8_t gradients_4d[32][4] = {
    {0, 1, 1, 1}, {0, 1, 1, -1}, {0, 1, -1, 1}, {0, 1, -1, -1}, {0, -1, 1, 1}, {0, -1, 1, -1}, {0, -1, -1, 1},
    {0, -1, -1, -1}, {1, 0, 1, 1}, {1, 0, 1, -1}, {1, 0, -1, 1}, {1, 0, -1, -1}, {-1, 0, 1, 1}, {-1, 0, 1, -1},
    {-1, 0, -1, 1}, {-1, 0, -1, -1}, {1, 1, 0, 1}, {1, 1, 0, -1}, {1, -1, 0, 1}, {1, -1, 0, -1}, {-1, 1, 0, 1},
    {-1, 1, 0, -1}, {-1, -1, 0, 1}, {-1, -1, 0, -1}, {1, 1, 1, 0}, {1, 1, -1, 0}, {1, -1, 1, 0}, {1, -1, -1, 0},
    {-1, 1, 1, 0}, {-1, 1, -1, 0}, {-1, -1, 1, 0}, {-1, -1, -1, 0}};

// Output scales that bring the largest sums to about 1 in each dimension.
const double scales[5] = {0, 0, 70.0, 76.0, 62.0};

uint64_t next_random(uint64_t &r_state) {
    // splitmix64: every seed, 0 included, gives a well-mixed sequence.
    uint64_t z = (r_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Simplex noise in N dimensions: skew the point onto the integer lattice, find the simplex that
// holds it by ranking the offsets inside its cube, and sum each corner's falloff-weighted gradient.
template <int N> double simplex(const NoiseCore::Context &p_context, const double *p_point) {
    const double root = std::sqrt(double(N + 1));
    const double skew = (root - 1.0) / N;
    const double unskew = (1.0 - 1.0 / root) / N;

    double sum = 0.0;
    for (int i = 0; i < N; i++) {
        // Past 2^52 the lattice cell is no longer exact (and past the 64-bit range it has no
        // integer at all): such points, and non-finite ones, read 0.
        if (!(std::fabs(p_point[i]) < 4503599627370496.0)) {
            return 0.0;
        }
        sum += p_point[i];
    }
    const double s = sum * skew;
    int64_t cell[N];
    double cell_sum = 0.0;
    for (int i = 0; i < N; i++) {
        cell[i] = (int64_t)std::floor(p_point[i] + s);
        cell_sum += (double)cell[i];
    }
    const double t = cell_sum * unskew;
    double offset[N];
    for (int i = 0; i < N; i++) {
        offset[i] = p_point[i] - ((double)cell[i] - t);
    }
    // rank[i]: how many components are larger than component i (ties broken by index), so the
    // corner k steps along the k largest components.
    int rank[N];
    for (int i = 0; i < N; i++) {
        rank[i] = 0;
    }
    for (int i = 0; i < N; i++) {
        for (int j = i + 1; j < N; j++) {
            if (offset[i] >= offset[j]) {
                rank[j]++;
            } else {
                rank[i]++;
            }
        }
    }

    double value = 0.0;
    for (int k = 0; k <= N; k++) {
        double d[N];
        double distance = 0.0;
        unsigned hash = 0;
        for (int i = 0; i < N; i++) {
            const int step = rank[i] < k ? 1 : 0;
            d[i] = offset[i] - step + k * unskew;
            distance += d[i] * d[i];
            hash = p_context.perm[(hash + (unsigned)((cell[i] + step) & 255)) & 255];
        }
        double falloff = 0.5 - distance;
        if (falloff <= 0.0) {
            continue;
        }
        falloff *= falloff;
        double dot = 0.0;
        if (N == 2) {
            const int8_t *g = gradients_2d[hash & 7];
            dot = g[0] * d[0] + g[1] * d[1];
        } else if (N == 3) {
            const int8_t *g = gradients_3d[hash % 12];
            dot = g[0] * d[0] + g[1] * d[1] + g[2] * d[2];
        } else {
            const int8_t *g = gradients_4d[hash & 31];
            for (int i = 0; i < N; i++) {
                dot += g[i] * d[i];
            }
        }
        value += falloff * falloff * dot;
    }
    return value * scales[N];
}

} // namespace

void NoiseCore::seed(Context &r_context, int64_t p_seed) {
    uint64_t state = (uint64_t)p_seed;
    uint8_t values[256];
    for (int i = 0; i < 256; i++) {
        values[i] = (uint8_t)i;
    }
    for (int i = 255; i > 0; i--) {
        const int j = (int)(next_random(state) % (uint64_t)(i + 1));
        const uint8_t swap = values[i];
        values[i] = values[j];
        values[j] = swap;
    }
    for (int i = 0; i < 512; i++) {
        r_context.perm[i] = values[i & 255];
    }
}

double NoiseCore::noise_2d(const Context &p_context, double p_x, double p_y) {
    const double point[2] = {p_x, p_y};
    return simplex<2>(p_context, point);
}

double NoiseCore::noise_3d(const Context &p_context, double p_x, double p_y, double p_z) {
    const double point[3] = {p_x, p_y, p_z};
    return simplex<3>(p_context, point);
}

double NoiseCore::noise_4d(const Context &p_context, double p_x, double p_y, double p_z, double p_w) {
    const double point[4] = {p_x, p_y, p_z, p_w};
    return simplex<4>(p_context, point);
}
