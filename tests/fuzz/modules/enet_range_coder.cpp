// Fuzzes ENet's range coder. The first byte chooses how the rest is cut into gather buffers and how
// tight the output areas are; the rest is decoded as a compressed datagram into areas of several
// exact sizes (nothing may be read or written outside them), then compressed and decoded back,
// which must give the input again. Every area is a heap block of its exact size, so the
// sanitizers see a single byte past either end.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modules/enet/enet_range_coder.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void fail(const char *p_what) {
    fprintf(stderr, "enet_range_coder: %s\n", p_what);
    abort();
}

// p_limit bytes of output at most, into a block of exactly that size.
size_t decompress_into(ENetRangeCoder *p_coder, const Bytes &p_in, size_t p_limit, Bytes &r_out) {
    uint8_t *out = static_cast<uint8_t *>(malloc(p_limit ? p_limit : 1));
    const size_t size = enet_range_coder_decompress(p_coder, p_in.data(), p_in.size(), out, p_limit);
    if (size > p_limit) {
        fail("decompression claims more than its output area");
    }
    r_out.assign(out, out + size);
    free(out);
    return size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    // One coder for the whole run, as a host keeps one: each call must start from a clean model.
    static bool ready = fuzz_set_up_core();
    (void)ready;
    static ENetRangeCoder *coder = enet_range_coder_create();
    if (p_size < 1) {
        return 0;
    }
    const uint8_t control = p_data[0];
    const Bytes input(p_data + 1, p_data + p_size); // its own block: no reads past its end go unseen

    // Arbitrary bytes as compressed data, into a tiny area, one the size of the input and ENet's
    // whole receive area.
    Bytes out;
    for (size_t limit : {size_t(control & 7), input.size(), size_t(4096)}) {
        decompress_into(coder, input, limit, out);
    }
    if (input.empty()) {
        return 0;
    }

    // The input in up to four gather buffers, each its own block.
    std::vector<Bytes> pieces;
    const size_t cuts = (control >> 3) & 3;
    size_t at = 0;
    for (size_t i = 0; i < cuts && at < input.size(); ++i) {
        const size_t length = (input.size() - at) * ((control >> (5 + (i & 1))) & 1 ? 1 : 2) / 3;
        pieces.emplace_back(input.begin() + long(at), input.begin() + long(at + length));
        at += length;
    }
    pieces.emplace_back(input.begin() + long(at), input.end());
    std::vector<ENetBuffer> buffers(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        buffers[i].data = pieces[i].data();
        buffers[i].dataLength = pieces[i].size();
    }

    // ENet offers exactly the input's size; a tighter area must end the coding, never overrun it.
    const size_t out_limit = (control & 0x80) ? input.size() / 2 : input.size();
    uint8_t *compressed = static_cast<uint8_t *>(malloc(out_limit ? out_limit : 1));
    const size_t compressed_size =
            enet_range_coder_compress(coder, buffers.data(), buffers.size(), input.size(), compressed, out_limit);
    if (compressed_size > out_limit) {
        fail("compression claims more than its output area");
    }
    const Bytes packed(compressed, compressed + compressed_size);
    free(compressed);
    if (compressed_size == 0) {
        return 0; // did not fit: ENet sends the datagram as it is
    }
    if (decompress_into(coder, packed, input.size(), out) != input.size() || out != input) {
        fail("a compressed datagram does not decode to its input");
    }
    // One byte less room than the data needs is refused, not overrun.
    if (decompress_into(coder, packed, input.size() - 1, out) != 0) {
        fail("decompression into too small an area did not fail");
    }
    return 0;
}
