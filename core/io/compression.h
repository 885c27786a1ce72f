#ifndef VEXEL_COMPRESSION_H
#define VEXEL_COMPRESSION_H

// One-shot compression of whole byte buffers: FastLZ, zlib (zlib and gzip wrappers) and Zstandard.
// Keeps no state between calls; any thread may call it. The level settings are written once during
// start-up, before any compression runs, and only read afterwards.
//
// Failure values differ by mode and callers rely on them: deflate and gzip give -1 with a report;
// Zstandard gives zstd's negative error code without one; FastLZ compression cannot fail and its
// decompression reports corrupt data as 0. An invalid mode gives -1 with a report.

#include "core/templates/pool_vector.h"
#include "core/typedefs.h"

class Compression {
public:
    // Stored in compressed-file headers: never renumber.
    enum Mode : int32_t {
        MODE_FASTLZ = 0,  // one FastLZ block
        MODE_DEFLATE = 1, // zlib stream (zlib header, Adler-32 trailer)
        MODE_ZSTD = 2,    // one Zstandard frame
        MODE_GZIP = 3,    // gzip stream (gzip header, CRC-32 trailer)
    };

    static int zlib_level;                   // -1 (zlib's default) .. 9; "compression/formats/zlib/compression_level"
    static int gzip_level;                   // -1 .. 9; "compression/formats/gzip/compression_level"
    static int zstd_level;                   // 1 .. 22; "compression/formats/zstd/compression_level"
    static bool zstd_long_distance_matching; // "compression/formats/zstd/long_distance_matching"
    static int zstd_window_log_size; // 10 .. 30, 0 for zstd's default; "compression/formats/zstd/window_log_size"

    // Compresses p_src_size bytes into p_dst, which must hold get_max_compressed_buffer_size bytes
    // (there is no capacity check). Returns the compressed length or a negative value.
    static int compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode);

    // Largest output of compress for that size and mode, or -1.
    static int get_max_compressed_buffer_size(int p_src_size, Mode p_mode);

    // Decompresses into at most p_dst_max_size bytes. Returns the decompressed length or the mode's
    // failure value (see above); output that does not fit is a failure, never truncated. A caller
    // decoding a peer's bytes passes p_report_corrupt false and paces its own report of a corrupt
    // deflate or gzip stream (the failure value is the same).
    static int decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode,
                          bool p_report_corrupt = true);

    // Decompresses a deflate or gzip stream of unknown output size into p_dst_vect, growing it in
    // 16 KiB steps. A negative p_max_dst_size means no limit; output beyond the limit fails the
    // call rather than being cut. Bytes after the end of the stream are ignored. Returns 0 (Z_OK)
    // with the whole output in p_dst_vect, or a negative zlib code with p_dst_vect emptied.
    static int decompress_dynamic(PoolVector<uint8_t> *p_dst_vect, int p_max_dst_size, const uint8_t *p_src,
                                  int p_src_size, Mode p_mode);
};

#endif // VEXEL_COMPRESSION_H
