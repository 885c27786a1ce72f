// ENet's adaptive range coder: an order-2 model of byte contexts with escapes over a 32-bit range
// coder. The model restarts for every datagram inside a fixed table, so calls allocate nothing and
// every datagram decodes on its own. Peers must agree bit for bit: nothing here is tunable.

#include "modules/enet/enet_range_coder.h"

#include <cstring>
#include <new>

namespace {

// After each coded step the range is at least RANGE_BOTTOM (65536), and a total is rescaled once
// it passes RESCALE_TOTAL (65280), so dividing the range by a total leaves at least 1. One step
// adds at most 7 to a total, which keeps it inside 16 bits.
enum : uint32_t {
    RANGE_TOP = 1u << 24,
    RANGE_BOTTOM = 1u << 16,
    ROOT_SYMBOL_INCREMENT = 3,
    ROOT_SYMBOL_MINIMUM = 1,
    ROOT_ESCAPE_START = 1,
    HIGHEST_ORDER = 2,
    CONTEXT_SYMBOL_INCREMENT = 2,
    CONTEXT_ESCAPE_INCREMENT = 5,
    TABLE_SIZE = 4096,
    RESCALE_TOTAL = 0xFF00,
    // The count tested is the one from before the update: 251 grows to 253 and stays, while 253
    // grows to 255, the most a byte holds, and is halved in the same step.
    RESCALE_CONTEXT_COUNT = 0xFF - 2 * CONTEXT_SYMBOL_INCREMENT, // 251
    RESCALE_ROOT_COUNT = 0xFF - 2 * ROOT_SYMBOL_INCREMENT + 1,   // 250
};

// An entry is a byte's node in the search tree of one context, and also the context for whatever
// follows that byte there. Child and tree links are forward distances, since a child is created
// after its owner, so 0 can mean none. The parent is an absolute index, where 0 is the root
// context.
struct Symbol {
    uint8_t value;
    uint8_t count;
    uint16_t under;   // this entry's count plus its left subtree's
    uint16_t left;    // forward distance to the left child; 0 none
    uint16_t right;   // the same for the right child
    uint16_t symbols; // as a context: forward distance to its tree's root; 0 none
    uint16_t escapes; // as a context
    uint16_t total;   // as a context
    uint16_t parent;  // as a context: index of the same byte one order lower
};
static_assert(sizeof(Symbol) == 16, "16-byte entries");

} // namespace

// Entry 0 is the root context. The decoder's tree searches repeat the count updates of lookup by
// hand, so a change to those updates must be made in enet_range_coder_decompress too, or the two
// models part.
struct ENetRangeCoder {
    Symbol symbols[TABLE_SIZE];
    uint32_t next = 0; // next free entry

    uint16_t create(uint8_t p_value, uint32_t p_increment) {
        uint16_t index = uint16_t(next++);
        Symbol &s = symbols[index];
        memset(&s, 0, sizeof(s));
        s.value = p_value;
        s.count = uint8_t(p_increment);
        s.under = uint16_t(p_increment);
        return index;
    }

    // Only the root is cleared; older entries become unreachable, and create clears each one when
    // it is handed out again. The total starts at 1 + 256 * 1 = 257, so a byte can be coded before
    // it is in the tree.
    void new_root() {
        Symbol &root = symbols[0];
        memset(&root, 0, sizeof(root));
        root.escapes = ROOT_ESCAPE_START;
        root.total = uint16_t(ROOT_ESCAPE_START + 256 * ROOT_SYMBOL_MINIMUM);
        next = 1;
    }

    // Looks p_value up in context p_context, adding it when missing; r_low and r_count are its
    // cumulative range before the update.
    uint16_t lookup(uint16_t p_context, uint8_t p_value, uint32_t p_increment, uint32_t p_minimum, uint32_t &r_low,
                    uint32_t &r_count) {
        // Each byte below p_value owns p_minimum slots, in the tree or not. The minimum is 0
        // outside the root, so a missing byte comes back there with r_count 0, which the callers
        // treat as an escape.
        r_low = p_value * p_minimum;
        r_count = p_minimum;
        Symbol &context = symbols[p_context];
        if (context.symbols == 0) {
            uint16_t created = create(p_value, p_increment);
            symbols[p_context].symbols = uint16_t(created - p_context);
            return created;
        }
        uint16_t node = uint16_t(p_context + context.symbols);
        for (;;) {
            Symbol &s = symbols[node];
            if (p_value < s.value) {
                // The byte will be counted somewhere in the left subtree, so under grows on the
                // way down, whether the byte is found there or added.
                s.under = uint16_t(s.under + p_increment);
                if (s.left) {
                    node = uint16_t(node + s.left);
                    continue;
                }
                uint16_t created = create(p_value, p_increment);
                symbols[node].left = uint16_t(created - node);
                return created;
            }
            if (p_value > s.value) {
                r_low += s.under;
                if (s.right) {
                    node = uint16_t(node + s.right);
                    continue;
                }
                uint16_t created = create(p_value, p_increment);
                symbols[node].right = uint16_t(created - node);
                return created;
            }
            r_count += s.count;
            r_low += uint32_t(s.under - s.count);
            s.under = uint16_t(s.under + p_increment);
            s.count = uint8_t(s.count + p_increment);
            return node;
        }
    }

    // After each byte: keep the context at the highest order, and start over when the table fills
    // (both directions after the same byte).
    void advance(uint16_t &r_predicted, uint32_t &r_order) {
        // The entry found in an order-2 context would be a context of order 3. Its parent, the
        // same byte's entry in the order-1 context, is the order-2 context for the next byte.
        if (r_order >= HIGHEST_ORDER) {
            r_predicted = symbols[r_predicted].parent;
        } else {
            ++r_order;
        }
        // One byte creates at most three entries, one in each order. With next at 4093 the last of
        // them lands at 4095; from 4094 on the model must restart first.
        if (next >= TABLE_SIZE - HIGHEST_ORDER) {
            new_root();
            r_predicted = 0;
            r_order = 0;
        }
    }

    // Returns the sum of the halved counts and rebuilds under from the bottom up. Left children
    // are done by recursion because under includes them; right children only add to the total, so
    // the loop walks them.
    uint16_t rescale_tree(uint16_t p_node) {
        uint16_t total = 0;
        for (;;) {
            Symbol &s = symbols[p_node];
            // Halving rounds up, so a count of 1 stays 1 and no known byte falls to 0, which would
            // read as missing; 255 becomes 128.
            s.count = uint8_t(s.count - (s.count >> 1));
            s.under = s.count;
            if (s.left) {
                s.under = uint16_t(s.under + rescale_tree(uint16_t(p_node + s.left)));
            }
            total = uint16_t(total + s.under);
            if (!s.right) {
                return total;
            }
            p_node = uint16_t(p_node + s.right);
        }
    }

    // The total is summed again instead of halved, because the counts round up one by one and the
    // root's 256 minimum slots do not shrink. Both directions must call this at the same point,
    // after the byte is coded and counted.
    void rescale(uint16_t p_context, uint32_t p_minimum) {
        Symbol &context = symbols[p_context];
        uint16_t total = context.symbols ? rescale_tree(uint16_t(p_context + context.symbols)) : 0;
        context.escapes = uint16_t(context.escapes - (context.escapes >> 1));
        context.total = uint16_t(total + context.escapes + 256 * p_minimum);
    }
};

namespace {

// Holds the interval from low to low + range and writes its top byte once that is settled. When
// the output is full, further bytes are dropped and full stays set, so callers can test it after
// several calls.
struct Encoder {
    uint32_t low = 0;
    uint32_t range = ~0u;
    uint8_t *out;
    uint8_t *out_end;
    bool full = false;

    void put(uint8_t p_byte) {
        if (out >= out_end) {
            full = true;
            return;
        }
        *out++ = p_byte;
    }
    // Cuts the interval into p_total slots and keeps the p_count slots from p_low on. A datagram
    // that begins with 'a' (97) starts with encode(98, 1, 257): one escape slot and 97 lower bytes
    // come first.
    void encode(uint32_t p_low, uint32_t p_count, uint32_t p_total) {
        range /= p_total;
        low += p_low * range;
        range *= p_count;
        for (;;) {
            if ((low ^ (low + range)) >= RANGE_TOP) {
                if (range >= RANGE_BOTTOM) {
                    break;
                }
                // The ends differ in their top byte, yet the range is too small to go on. Cutting
                // it at the next multiple of 65536 means no carry can reach bytes already written.
                // With low 0x12FFFF00 and range 0x400 the range becomes 0x100, 0x12 is written,
                // and the range grows to 0x10000.
                range = -low & (RANGE_BOTTOM - 1);
            }
            put(uint8_t(low >> 24));
            range <<= 8;
            low <<= 8;
        }
    }
    void flush() {
        // Trailing zero bytes are left out because Decoder::next supplies zeros past the end. The
        // decoder's code then equals low, so after the last byte it reads slot 0, an escape in
        // each context it tries, down to the root. That ends the data without a stored length.
        while (low) {
            put(uint8_t(low >> 24));
            low <<= 8;
        }
    }
};

struct Decoder {
    uint32_t low = 0;
    uint32_t range = ~0u;
    uint32_t code = 0;
    const uint8_t *in;
    const uint8_t *in_end;

    uint8_t next() { return in < in_end ? *in++ : 0; }
    // Takes no total, unlike Encoder::encode: the caller has already divided range by it to find
    // the slot. The rest must match the encoder step for step, so that both shift at the same
    // moments.
    void decode(uint32_t p_low, uint32_t p_count) {
        low += p_low * range;
        range *= p_count;
        for (;;) {
            if ((low ^ (low + range)) >= RANGE_TOP) {
                if (range >= RANGE_BOTTOM) {
                    break;
                }
                range = -low & (RANGE_BOTTOM - 1);
            }
            code = (code << 8) | next();
            range <<= 8;
            low <<= 8;
        }
    }
};

} // namespace

ENetRangeCoder *enet_range_coder_create() {
    // The table is left unfilled here, as both directions call new_root before reading it. The
    // memory comes from enet_malloc, so it must go back through enet_range_coder_destroy and not
    // through delete.
    void *memory = enet_malloc(sizeof(ENetRangeCoder));
    return new (memory) ENetRangeCoder;
}

void enet_range_coder_destroy(void *p_context) {
    ENetRangeCoder *coder = static_cast<ENetRangeCoder *>(p_context);
    if (coder == nullptr) {
        return;
    }
    coder->~ENetRangeCoder();
    enet_free(coder);
}

// Codes all buffers as one stream, trying contexts from the highest order down and ending at the
// root, which can code any byte. p_in_limit is only compared with zero; the lengths come from the
// buffers.
size_t enet_range_coder_compress(void *p_context, const ENetBuffer *p_buffers, size_t p_buffer_count, size_t p_in_limit,
                                 uint8_t *p_out, size_t p_out_limit) {
    ENetRangeCoder *coder = static_cast<ENetRangeCoder *>(p_context);
    if (coder == nullptr || p_buffer_count == 0 || p_in_limit == 0) {
        return 0;
    }
    Encoder encoder;
    encoder.out = p_out;
    encoder.out_end = p_out + p_out_limit;
    coder->new_root();
    uint16_t predicted = 0;
    uint32_t order = 0;

    for (size_t b = 0; b < p_buffer_count; ++b) {
        const uint8_t *data = static_cast<const uint8_t *>(p_buffers[b].data);
        for (size_t i = 0; i < p_buffers[b].dataLength; ++i) {
            uint8_t value = data[i];
            // Points at the field that receives the next entry: first predicted, then the parent
            // of the entry just found or created. This chains the byte's entries from high order
            // to low. The pointer stays valid because the table never moves.
            uint16_t *link = &predicted;
            bool done = false;
            for (uint16_t context = predicted; context != 0; context = coder->symbols[context].parent) {
                uint32_t low, count;
                uint16_t entry = coder->lookup(context, value, CONTEXT_SYMBOL_INCREMENT, 0, low, count);
                *link = entry;
                link = &coder->symbols[entry].parent;
                Symbol &k = coder->symbols[context];
                uint32_t total = k.total;
                if (count > 0) {
                    encoder.encode(k.escapes + low, count, total);
                } else {
                    // A fresh context holds nothing, so no escape is coded and the decoder skips
                    // it by the same test. After its first byte it has 5 escapes in a total of 7,
                    // and an unknown byte then costs an escape.
                    if (k.escapes > 0 && k.escapes < total) {
                        encoder.encode(0, k.escapes, total);
                    }
                    k.escapes = uint16_t(k.escapes + CONTEXT_ESCAPE_INCREMENT);
                    k.total = uint16_t(k.total + CONTEXT_ESCAPE_INCREMENT);
                }
                k.total = uint16_t(k.total + CONTEXT_SYMBOL_INCREMENT);
                if (count > RESCALE_CONTEXT_COUNT || k.total > RESCALE_TOTAL) {
                    coder->rescale(context, 0);
                }
                // A known byte already has its chain of parents, so the lower orders are neither
                // linked nor updated.
                if (count > 0) {
                    done = true;
                    break;
                }
            }
            if (!done) {
                uint32_t low, count;
                uint16_t entry = coder->lookup(0, value, ROOT_SYMBOL_INCREMENT, ROOT_SYMBOL_MINIMUM, low, count);
                *link = entry;
                Symbol &root = coder->symbols[0];
                encoder.encode(root.escapes + low, count, root.total);
                root.total = uint16_t(root.total + ROOT_SYMBOL_INCREMENT);
                if (count > RESCALE_ROOT_COUNT || root.total > RESCALE_TOTAL) {
                    coder->rescale(0, ROOT_SYMBOL_MINIMUM);
                }
            }
            if (encoder.full) {
                return 0;
            }
            coder->advance(predicted, order);
        }
    }
    encoder.flush();
    if (encoder.full) {
        return 0;
    }
    return size_t(encoder.out - p_out);
}

size_t enet_range_coder_decompress(void *p_context, const uint8_t *p_in, size_t p_in_limit, uint8_t *p_out,
                                   size_t p_out_limit) {
    ENetRangeCoder *coder = static_cast<ENetRangeCoder *>(p_context);
    if (coder == nullptr || p_in_limit == 0) {
        return 0;
    }
    Decoder decoder;
    decoder.in = p_in;
    decoder.in_end = p_in + p_in_limit;
    for (int i = 0; i < 4; ++i) {
        decoder.code = (decoder.code << 8) | decoder.next();
    }
    uint8_t *out = p_out;
    uint8_t *out_end = p_out + p_out_limit;
    coder->new_root();
    uint16_t predicted = 0;
    uint32_t order = 0;

    for (;;) {
        uint16_t deciding = 0;
        uint16_t found = 0; // the byte's entry in the deciding context
        uint8_t value = 0;
        bool decided = false;

        for (uint16_t context = predicted; context != 0; context = coder->symbols[context].parent) {
            Symbol &k = coder->symbols[context];
            if (k.escapes == 0 || k.escapes >= k.total) {
                continue;
            }
            decoder.range /= k.total;
            uint32_t code = (decoder.code - decoder.low) / decoder.range;
            if (code < k.escapes) {
                decoder.decode(0, k.escapes);
                continue;
            }
            code -= k.escapes;
            if (k.symbols == 0) {
                return 0;
            }
            uint16_t node = uint16_t(context + k.symbols);
            uint32_t low = 0;
            uint32_t count = 0;
            for (;;) {
                Symbol &s = coder->symbols[node];
                // The node owns the slots from upper - s.count to upper - 1. A context that saw
                // 'a' and then 'b' has 10 escapes and a total of 14: slot 13 becomes 3, passes 'a'
                // (upper 2) and falls in 'b' (2 to 3), so decode(12, 2) follows.
                uint32_t upper = low + s.under;
                if (code >= upper) {
                    low += s.under;
                    if (!s.right) {
                        return 0;
                    }
                    node = uint16_t(node + s.right);
                } else if (code < upper - s.count) {
                    s.under = uint16_t(s.under + CONTEXT_SYMBOL_INCREMENT);
                    if (!s.left) {
                        return 0;
                    }
                    node = uint16_t(node + s.left);
                } else {
                    value = s.value;
                    count = s.count;
                    low = upper - s.count;
                    s.under = uint16_t(s.under + CONTEXT_SYMBOL_INCREMENT);
                    s.count = uint8_t(s.count + CONTEXT_SYMBOL_INCREMENT);
                    break;
                }
            }
            decoder.decode(k.escapes + low, count);
            k.total = uint16_t(k.total + CONTEXT_SYMBOL_INCREMENT);
            if (count > RESCALE_CONTEXT_COUNT || k.total > RESCALE_TOTAL) {
                coder->rescale(context, 0);
            }
            deciding = context;
            found = node;
            decided = true;
            break;
        }

        if (!decided) {
            Symbol &root = coder->symbols[0];
            decoder.range /= root.total;
            uint32_t code = (decoder.code - decoder.low) / decoder.range;
            if (code < root.escapes) {
                return size_t(out - p_out); // the root's escape ends the data
            }
            code -= root.escapes;
            uint32_t low = 0;
            uint32_t count = 1;
            if (root.symbols == 0) {
                value = uint8_t(code);
                found = coder->create(value, ROOT_SYMBOL_INCREMENT);
                coder->symbols[0].symbols = found;
                low = code;
            } else {
                uint16_t node = root.symbols;
                for (;;) {
                    Symbol &s = coder->symbols[node];
                    // In the root each byte owns one slot besides its count, so s.value + 1 slots
                    // are added up to this byte. With only 'a' in the tree (count 3), upper is 3 +
                    // 97 + 1 = 101 and 'a' owns slots 97 to 100.
                    uint32_t upper = low + s.under + s.value + 1;
                    uint32_t width = uint32_t(s.count) + 1;
                    if (code >= upper) {
                        low += s.under;
                        if (s.right) {
                            node = uint16_t(node + s.right);
                            continue;
                        }
                        // Unseen bytes above this one own one slot each, so the distance past
                        // upper names the byte: in that tree slot 105 gives 97 + 1 + 4 = 102. The
                        // left side below counts down in the same way.
                        value = uint8_t(s.value + 1 + (code - upper));
                        found = coder->create(value, ROOT_SYMBOL_INCREMENT);
                        coder->symbols[node].right = uint16_t(found - node);
                        low = code;
                        break;
                    }
                    if (code < upper - width) {
                        s.under = uint16_t(s.under + ROOT_SYMBOL_INCREMENT);
                        if (s.left) {
                            node = uint16_t(node + s.left);
                            continue;
                        }
                        value = uint8_t(s.value - 1 - (upper - width - code - 1));
                        found = coder->create(value, ROOT_SYMBOL_INCREMENT);
                        coder->symbols[node].left = uint16_t(found - node);
                        low = code;
                        break;
                    }
                    value = s.value;
                    count = 1 + s.count;
                    low = upper - width;
                    s.under = uint16_t(s.under + ROOT_SYMBOL_INCREMENT);
                    s.count = uint8_t(s.count + ROOT_SYMBOL_INCREMENT);
                    found = node;
                    break;
                }
            }
            Symbol &root_again = coder->symbols[0];
            decoder.decode(root_again.escapes + low, count);
            root_again.total = uint16_t(root_again.total + ROOT_SYMBOL_INCREMENT);
            if (count > RESCALE_ROOT_COUNT || root_again.total > RESCALE_TOTAL) {
                coder->rescale(0, ROOT_SYMBOL_MINIMUM);
            }
            deciding = 0;
        }

        // Teach the byte to the contexts that escaped or were skipped.
        uint16_t *link = &predicted;
        // These contexts had to wait until the byte was known. Entries are created in another
        // order than in the encoder, but equally many for each byte, so advance restarts both
        // models together.
        for (uint16_t context = predicted; context != deciding; context = coder->symbols[context].parent) {
            uint32_t low, count;
            uint16_t entry = coder->lookup(context, value, CONTEXT_SYMBOL_INCREMENT, 0, low, count);
            *link = entry;
            link = &coder->symbols[entry].parent;
            Symbol &k = coder->symbols[context];
            if (count == 0) {
                k.escapes = uint16_t(k.escapes + CONTEXT_ESCAPE_INCREMENT);
                k.total = uint16_t(k.total + CONTEXT_ESCAPE_INCREMENT);
            }
            k.total = uint16_t(k.total + CONTEXT_SYMBOL_INCREMENT);
            if (count > RESCALE_CONTEXT_COUNT || k.total > RESCALE_TOTAL) {
                coder->rescale(context, 0);
            }
        }
        *link = found;

        // Tested only once another byte is decoded, so data that exactly fills p_out still reaches
        // its end and returns its length.
        if (out >= out_end) {
            return 0;
        }
        *out++ = value;

        coder->advance(predicted, order);
    }
}
