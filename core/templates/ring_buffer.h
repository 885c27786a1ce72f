#ifndef VEXEL_RING_BUFFER_H
#define VEXEL_RING_BUFFER_H

// A ring of 2^n elements with a read and a write position, both kept masked. Equal positions mean
// empty, so the ring holds at most size - 1 elements. Used as the byte queue of packet peers and as
// the frame queue between the audio mixing thread and scripts.
//
// One writer and one reader may use it from two threads without a lock: the writer moves only
// `write_index` (write, space_left), the reader only `read_index` (read, peek, discard, data_left,
// advance_read_to_write). Elements are stored before the new write index is published (release)
// and copied out before the new read index is published, so each side sees only whole elements.
// clear() and resize() move both indexes and need both sides idle.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/error/error_macros.h"
#include "core/templates/vector.h"

// Exponent for RingBuffer::resize that gives room for p_count elements: 2^result is the smallest
// power of two strictly greater than p_count, looking at bits 30..0 only (0 gives 0, 11025 gives 14,
// 16384 gives 15; 1073741824 and up give 31, beyond what resize takes).
inline int capacity_shift(int p_count) {
    const uint32_t bits = (uint32_t)p_count & 0x7fffffffu;
    for (int i = 30; i >= 0; i--) {
        if (bits & (1u << i)) {
            return i + 1;
        }
    }
    return 0;
}

template <typename T> class RingBuffer {
    Vector<T> data; // size is the capacity, a power of two, at least 1
    std::atomic<int32_t> read_index{0}; // next slot to read, 0..capacity-1; moved by the reader only
    std::atomic<int32_t> write_index{0}; // next slot to write, 0..capacity-1; moved by the writer only
    int32_t mask = 0; // capacity - 1

    static void copy(T *p_dst, const T *p_src, int p_count) {
        if constexpr (std::is_trivially_copyable<T>::value) {
            memcpy(p_dst, p_src, sizeof(T) * (size_t)p_count);
        } else {
            for (int i = 0; i < p_count; i++) {
                p_dst[i] = p_src[i];
            }
        }
    }

    static int unread(int32_t p_read, int32_t p_write, int p_capacity) {
        return p_write >= p_read ? p_write - p_read : p_capacity - (p_read - p_write);
    }

    // Copies up to p_size unread elements from p_offset on, given the read position the caller owns.
    int _peek(int32_t p_read, T *p_buf, int p_offset, int p_size) const {
        if (p_offset < 0 || p_size <= 0) {
            return 0;
        }
        const int left = unread(p_read, write_index.load(std::memory_order_acquire), data.size());
        if (p_offset >= left) {
            return 0;
        }
        int to_read = MIN(p_size, left - p_offset);
        int pos = (p_read + p_offset) & mask;
        int dst = 0;
        const T *src = data.ptr();
        while (to_read > 0) { // at most two runs: up to the end of the storage, then from slot 0
            const int n = MIN(to_read, data.size() - pos);
            copy(p_buf + dst, src + pos, n);
            to_read -= n;
            dst += n;
            pos = 0;
        }
        return dst;
    }

public:
    // Copies up to p_size elements from p_offset past the read position without consuming them;
    // the count copied.
    int peek(T *p_buf, int p_offset, int p_size) const {
        return _peek(read_index.load(std::memory_order_relaxed), p_buf, p_offset, p_size);
    }

    // Takes up to p_size elements; the count taken. A null p_buf only discards them.
    int read(T *p_buf, int p_size) {
        const int32_t r = read_index.load(std::memory_order_relaxed);
        int n;
        if (p_buf) {
            n = _peek(r, p_buf, 0, p_size);
        } else {
            // Each index is read once: MIN would read the moving one twice.
            const int left = unread(r, write_index.load(std::memory_order_acquire), data.size());
            n = MIN(MAX(p_size, 0), left);
        }
        read_index.store((r + n) & mask, std::memory_order_release);
        return n;
    }

    // Drops up to p_n unread elements without copying them; the count dropped.
    int discard(int p_n) {
        return read(nullptr, p_n);
    }

    // Writes up to p_size elements (as many as there is space for); the count written.
    int write(const T *p_buf, int p_size) {
        const int32_t w = write_index.load(std::memory_order_relaxed);
        const int space = space_left(); // once: the reader may free more meanwhile
        int to_write = MIN(MAX(p_size, 0), space);
        if (to_write == 0) {
            return 0;
        }
        const int written = to_write;
        int src = 0;
        int pos = w;
        T *dst = data.ptrw(); // unshares the storage on first write
        while (to_write > 0) {
            const int n = MIN(to_write, data.size() - pos);
            copy(dst + pos, p_buf + src, n);
            to_write -= n;
            src += n;
            pos = 0;
        }
        write_index.store((w + written) & mask, std::memory_order_release);
        return written;
    }

    // Elements that can still be written. Writer side.
    inline int space_left() const {
        const int d = read_index.load(std::memory_order_acquire) - write_index.load(std::memory_order_relaxed);
        if (d < 0) {
            return data.size() + d - 1;
        }
        if (d == 0) {
            return data.size() - 1;
        }
        return d - 1;
    }

    // Unread elements. Reader side.
    inline int data_left() const {
        return unread(read_index.load(std::memory_order_relaxed), write_index.load(std::memory_order_acquire), data.size());
    }

    inline int size() const { return data.size(); }

    // Empties the ring; the elements are left as they are. Both sides idle.
    inline void clear() {
        read_index.store(0, std::memory_order_relaxed);
        write_index.store(0, std::memory_order_relaxed);
    }

    // Drops everything unread. Reader side.
    void advance_read_to_write() { read_index.store(write_index.load(std::memory_order_acquire), std::memory_order_release); }

    // Capacity becomes 2^p_power (0..30), keeping the unread content and its order when growing.
    // Both sides idle.
    void resize(int p_power) {
        ERR_FAIL_COND(p_power < 0 || p_power > 30);
        const int old_size = data.size();
        const int new_size = 1 << p_power;
        const int32_t new_mask = new_size - 1;
        ERR_FAIL_COND(data.resize(new_size) != OK);
        int32_t r = read_index.load(std::memory_order_relaxed);
        int32_t w = write_index.load(std::memory_order_relaxed);
        if (old_size < new_size && r > w) {
            T *d = data.ptrw();
            for (int i = 0; i < w; i++) {
                d[(old_size + i) & new_mask] = d[i];
            }
            w = (old_size + w) & new_mask;
        } else {
            r &= new_mask;
            w &= new_mask;
        }
        read_index.store(r, std::memory_order_relaxed);
        write_index.store(w, std::memory_order_relaxed);
        mask = new_mask;
    }

    explicit RingBuffer(int p_power = 0) { resize(p_power); }
    RingBuffer(const RingBuffer &) = delete;
    RingBuffer &operator=(const RingBuffer &) = delete;
};

#endif // VEXEL_RING_BUFFER_H
