#ifndef VEXEL_MINIMP3_EX_H
#define VEXEL_MINIMP3_EX_H

// The whole-file MP3 decoder the MP3 stream is written against: open over a caller-owned memory
// image (not copied), hand out interleaved float samples, seek to an exact sample. This build
// carries it as a thin layer over libmpg123, which finds and decodes the frames; the file is read
// through mpg123's replaceable reader straight from the caller's bytes.

#include <cstddef>
#include <cstdint>

struct mpg123_handle_struct;

typedef float mp3d_sample_t;

enum {
    MP3D_SEEK_TO_SAMPLE = 1, // index every frame at open, so seeks land on an exact sample
    MP3D_E_PARAM = -1,       // a null record or null bytes
    MP3D_E_MEMORY = -2,      // the decoder could not be set up
    MP3D_E_DECODE = -4,      // not decodable as MP3
    MP3DEC_EX_PCM_SAMPLES = 4608, // decoded samples held between reads (two full stereo frames)
};

struct mp3dec_frame_info_t {
    int frame_bytes = 0;
    int channels = 0;
    int hz = 0;
    int layer = 0;
    int bitrate_kbps = 0;
};

struct mp3dec_file_info_t {
    int channels = 0;
    int hz = 0; // 0 when no frame was found
    int layer = 0;
    int avg_bitrate_kbps = 0;
};

// One decoder. Plain data until opened; mp3dec_ex_close releases what the open made. The record
// itself belongs to the caller (it may sit in any block, it holds no pointer into itself).
struct mp3dec_ex_t {
    const uint8_t *file_buf = nullptr; // the caller's bytes
    size_t file_size = 0;
    size_t read_position = 0; // of mpg123's reader in file_buf
    mpg123_handle_struct *handle = nullptr;
    uint64_t samples = 0; // decoded samples over all channels
    mp3dec_file_info_t info;
    mp3d_sample_t pcm[MP3DEC_EX_PCM_SAMPLES];
    size_t pcm_count = 0;    // samples decoded into pcm
    size_t pcm_position = 0; // next sample of pcm handed out
    bool ended = false;      // nothing more can be decoded
    bool foreign_format = false; // the frames decoding now are not of the stream's rate and channels
};

// 0 on success, an MP3D_E_* code otherwise (the record is left closed).
int mp3dec_ex_open_buf(mp3dec_ex_t *dec, const uint8_t *buf, size_t buf_size, int flags);
// Up to max_samples interleaved samples from the current position; 0 at the end of the data.
// *buf points into the record and stays valid until the next call. Frames of another rate or
// channel count (a damaged frame read as a header) are skipped: decoding goes on after them.
size_t mp3dec_ex_read_frame(mp3dec_ex_t *dec, mp3d_sample_t **buf, mp3dec_frame_info_t *frame_info,
                            size_t max_samples);
// position counts samples over all channels. 0 on success.
int mp3dec_ex_seek(mp3dec_ex_t *dec, uint64_t position);
void mp3dec_ex_close(mp3dec_ex_t *dec);

#endif // VEXEL_MINIMP3_EX_H
