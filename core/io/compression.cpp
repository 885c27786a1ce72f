#include "core/io/compression.h"

#include <climits>

#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY // ZSTD_getFrameHeader, to check frame windows before decoding
#include <zstd.h>
#include <zstd_errors.h>

#include "core/io/fastlz_codec.h"
#include "core/os/memory.h"

int Compression::zlib_level = -1;
int Compression::gzip_level = -1;
int Compression::zstd_level = 3;
bool Compression::zstd_long_distance_matching = false;
int Compression::zstd_window_log_size = 27;

namespace {

// FastLZ blocks shorter than this are padded (compress) or decoded into scratch (decompress).
constexpr int FASTLZ_MIN_BLOCK = 16;

// zlib's allocations go through the engine's counted allocator, zero-filled.
voidpf zlib_alloc(voidpf p_opaque, uInt p_items, uInt p_size) {
    (void)p_opaque;
    const size_t bytes = (size_t)p_items * (size_t)p_size;
    void *mem = Memory::alloc_static(bytes);
    if (mem) {
        memset(mem, 0, bytes);
    }
    return mem;
}

void zlib_free(voidpf p_opaque, voidpf p_address) {
    (void)p_opaque;
    Memory::free_static(p_address);
}

void zlib_prepare(z_stream &r_strm) {
    r_strm.zalloc = zlib_alloc;
    r_strm.zfree = zlib_free;
    r_strm.opaque = Z_NULL;
}

int zlib_window_bits(Compression::Mode p_mode) {
    return p_mode == Compression::MODE_DEFLATE ? 15 : 15 + 16;
}

// zstd returns a size_t that is either a length or an error code; both fold into an int the way
// callers expect (error codes come out negative).
int zstd_result(size_t p_result) {
    if (ZSTD_isError(p_result)) {
        return -(int)ZSTD_getErrorCode(p_result);
    }
    return (int)p_result;
}

constexpr int ZSTD_DEFAULT_WINDOW_LOG = 27;

// The one-shot decoder has the whole output buffer and so never asks how large a frame's window
// is. The window limit is enforced here instead, as the streaming decoder would: every frame's
// declared window must be within 2^p_window_log. Frames that cannot be parsed are left to the
// decoder to reject.
bool zstd_windows_fit(const uint8_t *p_src, size_t p_size, int p_window_log) {
    const unsigned long long limit = 1ull << p_window_log;
    size_t pos = 0;
    while (pos < p_size) {
        ZSTD_frameHeader header;
        if (ZSTD_getFrameHeader(&header, p_src + pos, p_size - pos) != 0) {
            return true;
        }
        if (header.frameType == ZSTD_frame && header.windowSize > limit) {
            return false;
        }
        const size_t frame_size = ZSTD_findFrameCompressedSize(p_src + pos, p_size - pos);
        if (ZSTD_isError(frame_size) || frame_size == 0) {
            return true;
        }
        pos += frame_size;
    }
    return true;
}

// Near 2 GiB of input the bound no longer fits the 32-bit result: no buffer can be promised then.
int bound_or_fail(int64_t p_bound) {
    return p_bound > INT_MAX ? -1 : (int)p_bound;
}

} // namespace

int Compression::compress(uint8_t *p_dst, const uint8_t *p_src, int p_src_size, Mode p_mode) {
    switch (p_mode) {
    case MODE_FASTLZ: {
        if (p_src_size < FASTLZ_MIN_BLOCK) {
            uint8_t src[FASTLZ_MIN_BLOCK] = {};
            if (p_src_size > 0) {
                memcpy(src, p_src, p_src_size);
            }
            return fastlz_compress_level(1, src, FASTLZ_MIN_BLOCK, p_dst);
        }
        return fastlz_compress(p_src, p_src_size, p_dst);
    }
    case MODE_DEFLATE:
    case MODE_GZIP: {
        const int level = p_mode == MODE_DEFLATE ? zlib_level : gzip_level;
        z_stream strm;
        zlib_prepare(strm);
        int err = deflateInit2(&strm, level, Z_DEFLATED, zlib_window_bits(p_mode), 8, Z_DEFAULT_STRATEGY);
        if (err != Z_OK) {
            return -1;
        }
        const uLong capacity = deflateBound(&strm, (uLong)p_src_size);
        strm.avail_in = (uInt)p_src_size;
        strm.next_in = (Bytef *)p_src;
        strm.avail_out = (uInt)capacity;
        strm.next_out = p_dst;
        err = deflate(&strm, Z_FINISH);
        const int written = (int)(capacity - strm.avail_out);
        deflateEnd(&strm);
        // Within the bound the stream always ends; anything else is an incomplete stream.
        ERR_FAIL_COND_V(err != Z_STREAM_END, -1);
        return written;
    }
    case MODE_ZSTD: {
        ZSTD_CCtx *cctx = ZSTD_createCCtx();
        ERR_FAIL_NULL_V(cctx, -(int)ZSTD_error_memory_allocation);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, zstd_level);
        if (zstd_long_distance_matching) {
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, zstd_window_log_size);
        }
        // The one-shot call derives every parameter from the level it is given, so frames do not
        // depend on the long-distance settings above.
        const int max_dst_size = get_max_compressed_buffer_size(p_src_size, MODE_ZSTD);
        const size_t capacity = max_dst_size < 0 ? ZSTD_compressBound((size_t)p_src_size) : (size_t)max_dst_size;
        const size_t ret = ZSTD_compressCCtx(cctx, p_dst, capacity, p_src, (size_t)p_src_size, zstd_level);
        ZSTD_freeCCtx(cctx);
        return zstd_result(ret);
    }
    }

    ERR_FAIL_V(-1);
}

int Compression::get_max_compressed_buffer_size(int p_src_size, Mode p_mode) {
    switch (p_mode) {
    case MODE_FASTLZ: {
        int64_t ss = (int64_t)p_src_size + (int64_t)p_src_size * 6 / 100;
        if (ss < 66) {
            ss = 66;
        }
        return bound_or_fail(ss);
    }
    case MODE_DEFLATE:
    case MODE_GZIP: {
        z_stream strm;
        zlib_prepare(strm);
        int err =
            deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, zlib_window_bits(p_mode), 8, Z_DEFAULT_STRATEGY);
        if (err != Z_OK) {
            return -1;
        }
        const uLong aout = deflateBound(&strm, (uLong)p_src_size);
        deflateEnd(&strm);
        return bound_or_fail((int64_t)aout);
    }
    case MODE_ZSTD: {
        int64_t bound = (int64_t)p_src_size + (p_src_size >> 8);
        if (p_src_size < 131072) {
            bound += (131072 - p_src_size) >> 11;
        }
        return bound_or_fail(bound);
    }
    }

    ERR_FAIL_V(-1);
}

namespace {
// One decompression context per thread, made on first use and reset for each call: making one
// costs more than decoding a small block (the compressed file decodes 4 KiB at a time).
struct ZstdDecoder {
    ZSTD_DCtx *dctx = nullptr;
    ~ZstdDecoder() {
        if (dctx) {
            ZSTD_freeDCtx(dctx);
        }
    }
};
thread_local ZstdDecoder zstd_decoder;
} // namespace

int Compression::decompress(uint8_t *p_dst, int p_dst_max_size, const uint8_t *p_src, int p_src_size, Mode p_mode,
                            bool p_report_corrupt) {
    switch (p_mode) {
    case MODE_FASTLZ: {
        if (p_dst_max_size >= FASTLZ_MIN_BLOCK) {
            return fastlz_decompress(p_src, p_src_size, p_dst, p_dst_max_size);
        }
        // Short sources were compressed as 16 padded bytes: decode those and keep the front.
        // A failed decode, or one shorter than asked for, is corrupt data, never a full result.
        uint8_t dst[FASTLZ_MIN_BLOCK] = {};
        const int decoded = fastlz_decompress(p_src, p_src_size, dst, FASTLZ_MIN_BLOCK);
        if (decoded == 0 || decoded < p_dst_max_size) {
            return 0;
        }
        if (p_dst_max_size > 0) {
            memcpy(p_dst, dst, p_dst_max_size);
        }
        return p_dst_max_size;
    }
    case MODE_DEFLATE:
    case MODE_GZIP: {
        z_stream strm;
        zlib_prepare(strm);
        strm.avail_in = 0;
        strm.next_in = Z_NULL;
        int err = inflateInit2(&strm, zlib_window_bits(p_mode));
        ERR_FAIL_COND_V(err != 0, -1); // 0 is Z_OK

        strm.avail_in = (uInt)p_src_size;
        strm.next_in = (Bytef *)p_src;
        strm.avail_out = (uInt)p_dst_max_size;
        strm.next_out = p_dst;
        err = inflate(&strm, Z_FINISH);
        const int total = (int)strm.total_out;
        inflateEnd(&strm);
        if (err != 1 && !p_report_corrupt) {
            return -1; // the caller reports
        }
        ERR_FAIL_COND_V(err != 1, -1); // 1 is Z_STREAM_END: truncated, corrupt or too large otherwise
        return total;
    }
    case MODE_ZSTD: {
        ZSTD_DCtx *dctx = zstd_decoder.dctx;
        if (dctx) {
            ZSTD_DCtx_reset(dctx, ZSTD_reset_session_and_parameters);
        } else {
            dctx = ZSTD_createDCtx();
            ERR_FAIL_NULL_V(dctx, -(int)ZSTD_error_memory_allocation);
            zstd_decoder.dctx = dctx;
        }
        int window_log = ZSTD_DEFAULT_WINDOW_LOG;
        if (zstd_long_distance_matching) {
            const size_t set = ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, zstd_window_log_size);
            if (!ZSTD_isError(set) && zstd_window_log_size != 0) {
                window_log = zstd_window_log_size;
            }
        }
        if (!zstd_windows_fit(p_src, (size_t)p_src_size, window_log)) {
            return -(int)ZSTD_error_frameParameter_windowTooLarge;
        }
        const size_t ret = ZSTD_decompressDCtx(dctx, p_dst, (size_t)p_dst_max_size, p_src, (size_t)p_src_size);
        return zstd_result(ret);
    }
    }

    ERR_FAIL_V(-1);
}

int Compression::decompress_dynamic(PoolVector<uint8_t> *p_dst_vect, int p_max_dst_size, const uint8_t *p_src,
                                    int p_src_size, Mode p_mode) {
    constexpr int CHUNK = 16384;

    ERR_FAIL_NULL_V(p_dst_vect, (-1));
    ERR_FAIL_COND_V(p_src_size <= 0, (-3)); // Z_DATA_ERROR

    // Only the zlib-based modes have an end marker to grow towards.
    const int window_bits = p_mode == MODE_DEFLATE ? 15 : 15 + 16;
    ERR_FAIL_COND_V(p_mode != MODE_DEFLATE && p_mode != MODE_GZIP, (-1)); // Z_ERRNO

    z_stream strm;
    strm.zalloc = Z_NULL;
    strm.zfree = Z_NULL;
    strm.opaque = Z_NULL;
    strm.avail_in = 0;
    strm.next_in = Z_NULL;
    int err = inflateInit2(&strm, window_bits);
    ERR_FAIL_COND_V(err != 0, -1); // 0 is Z_OK

    strm.avail_in = (uInt)p_src_size;
    strm.next_in = (Bytef *)p_src;
    (void)p_dst_vect->resize(0); // emptying frees and never fails

    int ret = Z_OK;
    while (true) {
        // Grow from what was really written, so the output never has a gap.
        const uLong out_mark = strm.total_out;
        if (out_mark > (uLong)(INT_MAX - CHUNK)) {
            ret = Z_BUF_ERROR; // larger than any byte array can be
            break;
        }
        if (p_dst_vect->resize((int)out_mark + CHUNK) != OK) {
            ret = Z_MEM_ERROR;
            break;
        }
        {
            PoolVector<uint8_t>::Write w = p_dst_vect->write();
            if (!w.ptr()) {
                ret = Z_MEM_ERROR;
                break;
            }
            strm.next_out = w.ptr() + out_mark;
            strm.avail_out = CHUNK;
            // At least one call per chunk: with no input left and no stream end, inflate answers
            // Z_BUF_ERROR, which ends a truncated stream instead of growing for ever.
            do {
                ret = inflate(&strm, Z_SYNC_FLUSH);
                if (ret == Z_NEED_DICT || ret == Z_STREAM_ERROR || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR ||
                    ret == Z_BUF_ERROR) {
                    if (strm.msg) {
                        WARN_PRINT(strm.msg);
                    }
                    break;
                }
            } while (ret != Z_STREAM_END && strm.avail_out > 0 && strm.avail_in > 0);
        }
        if (ret != Z_OK && ret != Z_STREAM_END) {
            break;
        }
        if (p_max_dst_size >= 0 && strm.total_out > (uLong)p_max_dst_size) {
            ret = Z_BUF_ERROR; // over the limit: rejected, never cut
            break;
        }
        if (ret == Z_STREAM_END) {
            break; // anything after the end of the stream is not ours to read
        }
    }

    if (ret != Z_STREAM_END) {
        inflateEnd(&strm);
        (void)p_dst_vect->resize(0); // emptying frees and never fails
        return ret < 0 ? ret : Z_DATA_ERROR; // Z_NEED_DICT is positive, and a failure here
    }

    if (p_dst_vect->size() > (int)strm.total_out) {
        (void)p_dst_vect->resize((int)strm.total_out); // a private buffer shrinks in place
    }
    inflateEnd(&strm);
    return Z_OK;
}
