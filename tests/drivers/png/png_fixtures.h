/*
 * make_png builds a file from header fields and raw scanlines, sending each chunk through
 * put_chunk, which adds the length and CRC. The values are not checked against each other, so a
 * test can pass a false size or too few rows and still get correct framing and checksums. to_pool
 * and to_std copy between the vectors that tests compare and the PoolVector that Image uses.
 */
#ifndef VEXEL_TESTS_PNG_FIXTURES_H
#define VEXEL_TESTS_PNG_FIXTURES_H

// Hand-made PNG files for the decoder tests: layouts the encoder never writes (1-bit grey, 16-bit,
// palettes) and headers that lie about the size.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/image.h"

namespace png_fixtures {

inline void put_be32(std::vector<uint8_t> &r_out, uint32_t p_value) {
    // Most significant byte first, as PNG requires: 65536 is written as 0, 1, 0, 0.
    for (int shift = 24; shift >= 0; shift -= 8) {
        r_out.push_back(uint8_t(p_value >> shift));
    }
}

inline void put_chunk(std::vector<uint8_t> &r_out, const char *p_type, const std::vector<uint8_t> &p_body) {
    put_be32(r_out, uint32_t(p_body.size()));
    // The CRC covers the type and the body but not the length, so those two are joined before it
    // is computed. Exactly four characters of p_type are read.
    std::vector<uint8_t> typed(p_type, p_type + 4);
    typed.insert(typed.end(), p_body.begin(), p_body.end());
    r_out.insert(r_out.end(), typed.begin(), typed.end());
    put_be32(r_out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

struct Chunk {
    const char *type;
    std::vector<uint8_t> body;
};

// p_rows: the scanlines, each with its filter byte, compressed whole into one IDAT. p_extra:
// chunks between IHDR and IDAT (PLTE, tRNS).
inline std::vector<uint8_t> make_png(uint32_t p_width, uint32_t p_height, uint8_t p_bit_depth, uint8_t p_colour_type,
                                     const std::vector<uint8_t> &p_rows, const std::vector<Chunk> &p_extra = {}) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, p_width);
    put_be32(ihdr, p_height);
    // The three zeros are the compression method, the filter method and no interlacing.
    ihdr.insert(ihdr.end(), {p_bit_depth, p_colour_type, 0, 0, 0});
    put_chunk(out, "IHDR", ihdr);
    for (const Chunk &chunk : p_extra) {
        put_chunk(out, chunk.type, chunk.body);
    }
    // compressBound gives the worst-case size, and compress replaces it with the real one. Without
    // the resize below, IDAT would carry unused bytes after the zlib stream.
    uLongf packed_size = compressBound(uLong(p_rows.size()));
    std::vector<uint8_t> packed(packed_size);
    compress(packed.data(), &packed_size, p_rows.data(), uLong(p_rows.size()));
    packed.resize(packed_size);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

inline PoolVector<uint8_t> to_pool(const std::vector<uint8_t> &p_bytes) {
    PoolVector<uint8_t> out;
    (void)out.resize(int(p_bytes.size()));
    PoolVector<uint8_t>::Write w = out.write();
    for (size_t i = 0; i < p_bytes.size(); i++) {
        w[int(i)] = p_bytes[i];
    }
    return out;
}

inline std::vector<uint8_t> to_std(const PoolVector<uint8_t> &p_bytes) {
    std::vector<uint8_t> out(size_t(p_bytes.size()));
    PoolVector<uint8_t>::Read r = p_bytes.read();
    for (size_t i = 0; i < out.size(); i++) {
        out[i] = r[int(i)];
    }
    return out;
}

} // namespace png_fixtures

#endif // VEXEL_TESTS_PNG_FIXTURES_H
