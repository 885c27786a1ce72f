#ifndef VEXEL_WEBM_READER_H
#define VEXEL_WEBM_READER_H

// The container side of WebM playback: MkvReader reads the file through FileAccess (so videos in
// packs and under res:// work), WebmFrameReader walks the Matroska elements with libwebm's
// element parser and hands out the compressed frames of one video and one audio track, one frame
// a call, in file order. Nothing here is visible to scripts.
//
// The parser runs forward only. Opening reads the headers up to the first cluster; after that the
// reader takes one cluster at a time: the parser indexes its blocks of the two chosen tracks
// (times, key flags, frame positions and sizes, never the frame bytes), and read_frame reads each
// frame's bytes at its position when it is asked for. The index of one cluster is reused for the
// next, so a long file costs no more memory than its largest cluster.

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/file_access.h"
#include "core/string/ustring.h"
#include "core/templates/local_vector.h"

namespace webm {
class WebmParser;
} // namespace webm

// Reads the file at any position. The file is owned; it is null when the open failed, and then
// every operation fails.
class MkvReader {
    FileAccessRef file;

public:
    // Reports "Failed loading resource: '<path>'." when the file cannot be opened.
    explicit MkvReader(const String &p_path);
    MkvReader(const MkvReader &) = delete;
    MkvReader &operator=(const MkvReader &) = delete;

    // 0 when exactly p_length bytes at p_position were read into p_buffer, else -1.
    int Read(long long p_position, long p_length, unsigned char *p_buffer);
    // 0 with the file's length in each given out-value (all of it counts as available); -1 without
    // a file.
    int Length(long long *r_total, long long *r_available);
};

// One compressed frame of one track, reused from frame to frame. All zero when new.
struct WebmPacket {
    int64_t size = 0;        // bytes of the current frame; 0: holds no frame
    int64_t capacity = 0;    // bytes allocated in data; grows to the largest frame seen, never shrinks
    uint8_t *data = nullptr; // malloc'd block of capacity bytes
    double time = 0;         // seconds from the segment start; -1e-9 when the file gives no usable time
    bool key = false;        // the frame's block is marked as a key frame

    WebmPacket() = default;
    WebmPacket(const WebmPacket &) = delete;
    WebmPacket &operator=(const WebmPacket &) = delete;
    ~WebmPacket();

    bool is_valid() const { return size > 0; }
};

class WebmFrameReader {
public:
    enum VideoCodec : int32_t {
        VIDEO_CODEC_NONE = 0,
        VIDEO_CODEC_VP8 = 1,
        VIDEO_CODEC_VP9 = 2,
    };
    enum AudioCodec : int32_t {
        AUDIO_CODEC_NONE = 0,
        AUDIO_CODEC_VORBIS = 1,
        AUDIO_CODEC_OPUS = 2,
    };

    // What the file's track list says of one track with a codec ID.
    struct Track {
        uint64_t number = 0; // Matroska track number; 0 never matches a block
        uint64_t type = 0;   // 1 video, 2 audio
        std::string codec_id;
        LocalVector<uint8_t> codec_private;
        uint64_t pixel_width = 0;
        uint64_t pixel_height = 0;
        uint64_t channels = 1;
        double sampling_frequency = 8000;
    };

    // One block of a chosen track in the cluster being read.
    struct BlockIndex {
        uint64_t track_number = 0;
        int64_t time_ns = -1; // (cluster time + block time) x timecode scale; -1 when unknown
        bool key = false;
        uint32_t first_frame = 0; // into the frame index
        uint32_t frame_count = 0; // frames wholly inside the file
    };
    struct FrameIndex {
        uint64_t position = 0;
        uint64_t size = 0;
    };

    class Parsing; // the parser's callback: fills the fields below

private:
    MkvReader *reader = nullptr;         // owned
    webm::WebmParser *segment = nullptr; // owned; null until made
    Parsing *parsing = nullptr;          // owned; the parser's callback and input

    // The cluster being read: its blocks of the chosen tracks, and where reading stands in them.
    LocalVector<BlockIndex> cluster_blocks;
    LocalVector<FrameIndex> cluster_frames;
    uint32_t block_index = 0;      // the block being read
    int32_t block_frame_index = 0; // next frame of that block

    LocalVector<Track *> tracks; // owned, in the file's order
    const Track *video_track = nullptr;
    VideoCodec video_codec = VIDEO_CODEC_NONE;
    const Track *audio_track = nullptr;
    AudioCodec audio_codec = AUDIO_CODEC_NONE;
    bool opened = false;
    bool end_of_stream = false;
    bool parse_finished = false; // the parser ended (completed, cut short or refused): no next cluster

    uint64_t timecode_scale = 1000000; // ns per timecode unit
    bool has_duration = false;
    double duration = 0; // in timecode units

    void choose_tracks(int p_video_index, int p_audio_index);
    bool load_next_cluster();

public:
    // Takes ownership of p_reader. The indices count the tracks of each kind that have a codec ID.
    WebmFrameReader(MkvReader *p_reader, int p_video_index, int p_audio_index);
    WebmFrameReader(const WebmFrameReader &) = delete;
    WebmFrameReader &operator=(const WebmFrameReader &) = delete;
    ~WebmFrameReader();

    bool is_open() const { return opened; }
    // Fills at most one of the packets (either may be null) with the next frame of its track and
    // answers whether one was filled. Both packets' sizes are 0 afterwards when it answers false:
    // at the end of the data, after a read error, or when neither packet was wanted.
    bool read_frame(WebmPacket *r_video, WebmPacket *r_audio);
    bool is_end_of_stream() const { return end_of_stream; }

    int64_t get_width() const;
    int64_t get_height() const;
    // Seconds; -1e-9 when the file gives no duration.
    double get_length() const;
    int get_channels() const;
    double get_sample_rate() const;
    VideoCodec get_video_codec() const { return video_codec; }
    AudioCodec get_audio_codec() const { return audio_codec; }
    // The audio track's codec private bytes (null and 0 without an audio track).
    const uint8_t *get_codec_private(int64_t *r_size) const;
};

#endif // VEXEL_WEBM_READER_H
