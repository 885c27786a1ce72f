/*
 * Compresses greedily in one pass and decodes with every length checked. The compressor hashes
 * each three-byte sequence to find its latest earlier position, and when a usable match turns up
 * it first emits the pending literals, then the match. The decoder reads one control byte at a
 * time and either copies literals from the block or repeats bytes already decoded. Neither side
 * keeps state between calls.
 */
#include "core/io/fastlz_codec.h"

namespace {

constexpr int HASH_LOG = 13;
constexpr int HASH_SIZE = 1 << HASH_LOG;

constexpr int MIN_MATCH = 3;
constexpr int MAX_LITERAL_RUN = 32;
constexpr int MAX_LEVEL1_MATCH = 264; // 7 + 2 + 255
constexpr int MAX_LEVEL1_DISTANCE = 8192;
constexpr int MAX_LEVEL2_NEAR_DISTANCE = 8191; // one more is the far escape
constexpr int MAX_LEVEL2_DISTANCE = 8192 + 65535;
constexpr int MIN_LEVEL2_FAR_MATCH = 5; // a far match costs four bytes: shorter ones would grow the block

inline uint32_t read24(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
}

inline uint32_t hash24(uint32_t p_value) {
    // Keeps the top 13 bits of the 32-bit product, so the result always indexes within HASH_SIZE.
    return (p_value * 2654435761u) >> (32 - HASH_LOG);
}

uint8_t *emit_literals(const uint8_t *p_src, int p_count, uint8_t *op) {
    while (p_count > 0) {
        // run - 1 is at most 31, which leaves the top three bits zero, the mark of a literal run.
        // Seventy bytes become runs of 32, 32 and 6 with control bytes 31, 31 and 5.
        int run = p_count < MAX_LITERAL_RUN ? p_count : MAX_LITERAL_RUN;
        *op++ = (uint8_t)(run - 1);
        memcpy(op, p_src, run);
        op += run;
        p_src += run;
        p_count -= run;
    }
    return op;
}

uint8_t *emit_match(int p_level, int p_distance, int p_length, uint8_t *op) {
    const int code = p_length - 2; // 1 .. 6 fits the opcode, 7 means "extended"
    const bool far = p_level == 2 && p_distance > MAX_LEVEL2_NEAR_DISTANCE;
    // Distance 300 with length 5 gives ofs 299 and code 3, so the bytes are 97 and 43. At level 2
    // the largest near distance, 8,191, encodes as 31 and 254, which leaves the pair 31 and 255
    // free for the far escape.
    const int ofs = far ? 0 : p_distance - 1;
    const uint8_t high = far ? 31 : (uint8_t)(ofs >> 8);

    if (code < 7) {
        *op++ = (uint8_t)((code << 5) | high);
    } else {
        *op++ = (uint8_t)((7 << 5) | high);
        int rest = p_length - 9;
        if (p_level == 2) {
            // The byte after this loop is written even when it is 0, because the decoder adds
            // bytes until one is below 255. Length 600 gives 255, 255, 81.
            while (rest >= 255) {
                *op++ = 255;
                rest -= 255;
            }
        }
        *op++ = (uint8_t)rest;
    }
    if (far) {
        // Distance 10,000 leaves 1,808, stored as 7 and 16.
        const int far_ofs = p_distance - (MAX_LEVEL2_NEAR_DISTANCE + 1);
        *op++ = 255;
        *op++ = (uint8_t)(far_ofs >> 8);
        *op++ = (uint8_t)(far_ofs & 255);
    } else {
        *op++ = (uint8_t)(ofs & 255);
    }
    return op;
}

} // namespace

int fastlz_compress_level(int p_level, const void *p_input, int p_length, void *p_output) {
    if ((p_level != 1 && p_level != 2) || p_length <= 0) {
        return 0;
    }
    const uint8_t *in = static_cast<const uint8_t *>(p_input);
    uint8_t *out = static_cast<uint8_t *>(p_output);
    uint8_t *op = out;

    const int max_distance = p_level == 1 ? MAX_LEVEL1_DISTANCE : MAX_LEVEL2_DISTANCE;

    int table[HASH_SIZE]; // last position seen with each hash, -1 for none
    for (int i = 0; i < HASH_SIZE; i++) {
        table[i] = -1;
    }

    int ip = 0;
    int anchor = 0; // first byte not yet emitted
    // Stops where three bytes can no longer be read; inputs shorter than that go out as literals.
    while (ip <= p_length - MIN_MATCH) {
        const uint32_t seq = read24(in + ip);
        const uint32_t h = hash24(seq);
        const int ref = table[h];
        // Replaced even when no match follows, so the table holds the most recent position for the
        // hash.
        table[h] = ip;

        const int distance = ip - ref;
        // Different sequences can share a hash, so the bytes themselves are compared; the test for
        // -1 comes first to keep that read inside the input.
        if (ref < 0 || distance > max_distance || read24(in + ref) != seq) {
            ip++;
            continue;
        }

        int max_length = p_length - ip;
        if (p_level == 1 && max_length > MAX_LEVEL1_MATCH) {
            max_length = MAX_LEVEL1_MATCH;
        }
        int length = MIN_MATCH;
        // The reference may run into the bytes being matched. Ten equal bytes become one literal
        // and a match of length 9 at distance 1.
        while (length < max_length && in[ref + length] == in[ip + length]) {
            length++;
        }
        if (p_level == 2 && distance > MAX_LEVEL2_NEAR_DISTANCE && length < MIN_LEVEL2_FAR_MATCH) {
            ip++;
            continue;
        }

        // A match needs distance >= 1, so the block always opens with a literal run.
        op = emit_literals(in + anchor, ip - anchor, op);
        op = emit_match(p_level, distance, length, op);
        ip += length;
        anchor = ip;
        // Seed the table with the match's last position so runs keep matching.
        if (ip <= p_length - MIN_MATCH && ip >= 1) {
            table[hash24(read24(in + ip - 1))] = ip - 1;
        }
    }
    op = emit_literals(in + anchor, p_length - anchor, op);

    // The first control byte is a literal run with its top bits clear, so the level fits there:
    // level 2 adds 32.
    out[0] |= (uint8_t)((p_level - 1) << 5);
    return (int)(op - out);
}

int fastlz_compress(const void *p_input, int p_length, void *p_output) {
    return fastlz_compress_level(p_length < 65536 ? 1 : 2, p_input, p_length, p_output);
}

int fastlz_decompress(const void *p_input, int p_length, void *p_output, int p_maxout) {
    if (p_length <= 0 || p_maxout < 0) {
        return 0;
    }
    const uint8_t *in = static_cast<const uint8_t *>(p_input);
    uint8_t *out = static_cast<uint8_t *>(p_output);
    const int level = (in[0] >> 5) + 1;
    if (level != 1 && level != 2) {
        return 0;
    }

    // 64-bit positions keep the bounds sums below from overflowing.
    int64_t ip = 0;
    int64_t op = 0;
    // Masking off the level bits makes the first instruction a literal run whatever they hold.
    uint32_t ctrl = in[ip++] & 31;
    while (true) {
        if (ctrl >= 32) {
            int64_t length = (ctrl >> 5) - 1;
            int64_t distance = (int64_t)(ctrl & 31) << 8;
            if (length == 6) {
                if (level == 1) {
                    if (ip >= p_length) {
                        return 0;
                    }
                    length += in[ip++];
                } else {
                    uint8_t code;
                    do {
                        if (ip >= p_length) {
                            return 0;
                        }
                        code = in[ip++];
                        length += code;
                    } while (code == 255);
                }
            }
            if (ip >= p_length) {
                return 0;
            }
            const uint8_t low = in[ip++];
            distance += low + 1;
            // At level 1 the same pair is an ordinary distance, 31 * 256 + 255 + 1 = 8,192.
            if (level == 2 && low == 255 && (ctrl & 31) == 31) {
                if (ip + 2 > p_length) {
                    return 0;
                }
                distance = (((int64_t)in[ip] << 8) | in[ip + 1]) + MAX_LEVEL2_NEAR_DISTANCE + 1;
                ip += 2;
            }
            length += 3;
            // Distance is at least 1 here, so this test keeps the source within bytes already
            // decoded.
            if (distance > op || op + length > p_maxout) {
                return 0;
            }
            // Byte by byte: the source may overlap the bytes being written (runs).
            const uint8_t *ref = out + op - distance;
            uint8_t *dst = out + op;
            for (int64_t i = 0; i < length; i++) {
                dst[i] = ref[i];
            }
            op += length;
        } else {
            const int64_t run = (int64_t)ctrl + 1;
            if (ip + run > p_length || op + run > p_maxout) {
                return 0;
            }
            memcpy(out + op, in + ip, run);
            ip += run;
            op += run;
        }
        // A block may end only between instructions; running out inside one returns 0 above.
        if (ip >= p_length) {
            break;
        }
        ctrl = in[ip++];
    }
    return (int)op;
}
