#include "modules/minimp3/minimp3_ex.h"

#include <sys/types.h>

#include <cstdio>

#include <cstring>
#include <mpg123.h>

namespace {

mpg123_ssize_t read_from_memory(void *p_handle, void *p_out, size_t p_bytes) {
    mp3dec_ex_t *dec = static_cast<mp3dec_ex_t *>(p_handle);
    const size_t left = dec->file_size - dec->read_position;
    const size_t count = p_bytes < left ? p_bytes : left;
    if (count > 0) {
        memcpy(p_out, dec->file_buf + dec->read_position, count);
        dec->read_position += count;
    }
    return mpg123_ssize_t(count);
}

off_t seek_in_memory(void *p_handle, off_t p_offset, int p_whence) {
    mp3dec_ex_t *dec = static_cast<mp3dec_ex_t *>(p_handle);
    off_t base = 0;
    switch (p_whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = off_t(dec->read_position);
            break;
        case SEEK_END:
            base = off_t(dec->file_size);
            break;
        default:
            return -1;
    }
    // Offsets from the decoder stay inside the file; anything else is refused, not wrapped.
    if ((p_offset < 0 && -p_offset > base) || (p_offset > 0 && p_offset > off_t(dec->file_size) - base)) {
        return -1;
    }
    dec->read_position = size_t(base + p_offset);
    return off_t(dec->read_position);
}

} // namespace

int mp3dec_ex_open_buf(mp3dec_ex_t *dec, const uint8_t *buf, size_t buf_size, int flags) {
    (void)flags; // mpg123's scan below always gives exact sample seeking
    if (!dec || !buf) {
        return MP3D_E_PARAM;
    }
    *dec = mp3dec_ex_t();
    dec->file_buf = buf;
    dec->file_size = buf_size;

    int error = MPG123_OK;
    mpg123_handle *handle = mpg123_new(nullptr, &error);
    if (!handle) {
        return MP3D_E_MEMORY;
    }
    dec->handle = handle;
    // Floats only, in whatever rate and channel count the file has; no prints.
    // Damaged bytes of any length are searched through for the next frame (-1: no limit), so a
    // stream goes on after them, and its scanned length counts the frames behind them.
    bool set_up = mpg123_param(handle, MPG123_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_GAPLESS, 0.0) ==
                          MPG123_OK &&
                  mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0.0) == MPG123_OK &&
                  mpg123_format_none(handle) == MPG123_OK;
    const long *rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; set_up && i < rate_count; i++) {
        set_up = mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK;
    }
    set_up = set_up && mpg123_replace_reader_handle(handle, read_from_memory, seek_in_memory, nullptr) == MPG123_OK;
    if (!set_up) {
        mp3dec_ex_close(dec);
        return MP3D_E_MEMORY;
    }
    if (mpg123_open_handle(handle, dec) != MPG123_OK) {
        mp3dec_ex_close(dec);
        return MP3D_E_DECODE;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // No frame at all leaves the rate 0, which the caller takes as "not MP3".
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2) {
        return 0;
    }
    if (mpg123_scan(handle) != MPG123_OK) {
        mp3dec_ex_close(dec);
        return MP3D_E_DECODE;
    }
    const off_t frames = mpg123_length(handle);
    mpg123_frameinfo frame_info;
    if (mpg123_info(handle, &frame_info) == MPG123_OK) {
        dec->info.layer = frame_info.layer;
        dec->info.avg_bitrate_kbps = frame_info.bitrate;
    }
    dec->info.hz = int(rate);
    dec->info.channels = channels;
    dec->samples = frames > 0 ? uint64_t(frames) * uint64_t(channels) : 0;
    return 0;
}

size_t mp3dec_ex_read_frame(mp3dec_ex_t *dec, mp3d_sample_t **buf, mp3dec_frame_info_t *frame_info,
                            size_t max_samples) {
    if (!dec || !dec->handle || !buf || dec->info.hz == 0) {
        return 0;
    }
    while (dec->pcm_position >= dec->pcm_count) {
        if (dec->ended) {
            return 0;
        }
        size_t bytes = 0;
        const int result = mpg123_read(dec->handle, dec->pcm, sizeof(dec->pcm), &bytes);
        dec->pcm_count = bytes / sizeof(mp3d_sample_t);
        dec->pcm_position = 0;
        if (result == MPG123_NEW_FORMAT) {
            // Damaged bytes can read as the header of a frame of another rate or channel count:
            // its samples would change the stream under its reader. They are dropped until the
            // stream's own format comes back, as the next sound frame brings it.
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            dec->foreign_format = mpg123_getformat(dec->handle, &rate, &channels, &encoding) != MPG123_OK ||
                                  rate != dec->info.hz || channels != dec->info.channels;
            dec->pcm_count = 0;
            continue;
        }
        if (dec->foreign_format) {
            dec->pcm_count = 0;
        }
        if (result != MPG123_OK) {
            dec->ended = true; // the end, or nothing more that decodes
        }
    }
    size_t count = dec->pcm_count - dec->pcm_position;
    if (count > max_samples) {
        count = max_samples;
    }
    *buf = dec->pcm + dec->pcm_position;
    dec->pcm_position += count;
    if (frame_info) {
        frame_info->channels = dec->info.channels;
        frame_info->hz = dec->info.hz;
        frame_info->layer = dec->info.layer;
        frame_info->bitrate_kbps = dec->info.avg_bitrate_kbps;
    }
    return count;
}

int mp3dec_ex_seek(mp3dec_ex_t *dec, uint64_t position) {
    if (!dec || !dec->handle || dec->info.channels < 1) {
        return MP3D_E_PARAM;
    }
    uint64_t frame = position / uint64_t(dec->info.channels);
    const uint64_t last = dec->samples / uint64_t(dec->info.channels);
    if (frame > last) {
        frame = last; // past the end: the end, never a negative offset
    }
    dec->pcm_count = 0;
    dec->pcm_position = 0;
    dec->ended = false;
    const off_t reached = mpg123_seek(dec->handle, off_t(frame), SEEK_SET);
    return reached < 0 ? MP3D_E_DECODE : 0;
}

void mp3dec_ex_close(mp3dec_ex_t *dec) {
    if (!dec) {
        return;
    }
    if (dec->handle) {
        mpg123_close(dec->handle);
        mpg123_delete(dec->handle);
    }
    *dec = mp3dec_ex_t();
}
