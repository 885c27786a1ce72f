#ifndef VEXEL_RING_BUFFER_H
#define VEXEL_RING_BUFFER_H

// A ring of 2^n elements with a read and a write position, both kept masked. Equal positions mean
// empty, so the ring holds at most size - 1 elements. Used as the byte queue of packet peers.

#include <cstring>
#include <type_traits>

#include "core/templates/vector.h"

template <typename T> class RingBuffer {
    Vector<T> data;
    int read_pos = 0;
    int write_pos = 0;
    int size_mask = 0; // size - 1

    static void copy(T *p_dst, const T *p_src, int p_count) {
        if constexpr (std::is_trivially_copyable<T>::value) {
            memcpy(p_dst, p_src, sizeof(T) * (size_t)p_count);
        } else {
            for (int i = 0; i < p_count; i++) {
                p_dst[i] = p_src[i];
            }
        }
    }

    inline int inc(int &p_var, int p_size) const {
        int ret = p_var;
        p_var += p_size;
        p_var = p_var & size_mask;
        return ret;
    }

public:
    // Copies up to p_size elements from the read position without consuming them; the count copied.
    int peek(T *p_buf, int p_offset, int p_size) const {
        if (p_offset < 0 || p_size < 0) {
            return 0;
        }
        const int left = data_left();
        if (p_offset >= left) {
            return 0;
        }
        int to_read = MIN(p_size, left - p_offset);
        int pos = (read_pos + p_offset) & size_mask;
        int dst = 0;
        const T *src = data.ptr();
        while (to_read > 0) {
            const int end = MIN(pos + to_read, data.size());
            const int n = end - pos;
            copy(p_buf + dst, src + pos, n);
            to_read -= n;
            dst += n;
            pos = 0;
        }
        return dst;
    }

    // Takes up to p_size elements; the count taken. A null p_buf only discards them.
    int read(T *p_buf, int p_size) {
        const int n = p_buf ? peek(p_buf, 0, p_size) : MIN(MAX(p_size, 0), data_left());
        inc(read_pos, n);
        return n;
    }

    int discard(int p_n) {
        return read(nullptr, p_n);
    }

    // Writes up to p_size elements (as many as there is space for); the count written.
    int write(const T *p_buf, int p_size) {
        int to_write = MIN(MAX(p_size, 0), space_left());
        const int written = to_write;
        int src = 0;
        T *dst = data.ptrw();
        while (to_write > 0) {
            const int end = MIN(write_pos + to_write, data.size());
            const int n = end - write_pos;
            copy(dst + write_pos, p_buf + src, n);
            to_write -= n;
            src += n;
            inc(write_pos, n);
        }
        return written;
    }

    inline int space_left() const {
        const int left = read_pos - write_pos;
        if (left < 0) {
            return data.size() + left - 1;
        }
        if (left == 0) {
            return data.size() - 1;
        }
        return left - 1;
    }

    inline int data_left() const {
        return data.size() - space_left() - 1;
    }

    inline int size() const { return data.size(); }

    inline void clear() {
        read_pos = 0;
        write_pos = 0;
    }

    // Drops everything unread.
    void advance_read_to_write() { read_pos = write_pos; }

    // Size becomes 2^p_power, keeping the content when growing.
    void resize(int p_power) {
        const int old_size = data.size();
        const int new_size = 1 << p_power;
        const int mask = new_size - 1;
        (void)data.resize(new_size);
        if (old_size < new_size && read_pos > write_pos) {
            T *d = data.ptrw();
            for (int i = 0; i < write_pos; i++) {
                d[(old_size + i) & mask] = d[i];
            }
            write_pos = (old_size + write_pos) & mask;
        } else {
            read_pos = read_pos & mask;
            write_pos = write_pos & mask;
        }
        size_mask = mask;
    }

    RingBuffer(int p_power = 0) { resize(p_power); }
};

#endif // VEXEL_RING_BUFFER_H
