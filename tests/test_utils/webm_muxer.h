/*
 * Turns a plain description of tracks, clusters and blocks into the bytes of a file, with no state
 * kept between calls. A caller fills a WebmMuxFile and hands it to mux_webm, which works from the
 * inside out: a child's body is built in its own buffer, then element() wraps it with ID and
 * length and appends it to its parent. Elements therefore appear in the order of the calls and of
 * the vectors. Values are not checked against each other, so a block may name a track that the
 * list lacks.
 */
#ifndef VEXEL_TESTS_WEBM_MUXER_H
#define VEXEL_TESTS_WEBM_MUXER_H

// Writes small WebM (Matroska) files in memory from a description: the EBML header, the segment
// info, the track list and clusters of simple or grouped blocks, laced or not. Sizes are written
// as 8-byte numbers, so every element's place is easy to work out; nothing is optimised. The
// frames are whatever the test gives (encoded by webm_encoders.h, or plain bytes).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The type decides which fields reach the file: width and height only for 1, channels and rate
// only for 2. Another type gets neither a video nor an audio element.
struct WebmMuxTrack {
    uint64_t number = 1;
    uint64_t type = 1; // 1 video, 2 audio
    // When false, the codec element is left out altogether, which differs from an empty codec_id,
    // written with length 0.
    bool has_codec_id = true;
    std::string codec_id = "V_VP8";
    std::vector<uint8_t> codec_private;
    uint64_t width = 32;
    uint64_t height = 32;
    uint64_t channels = 2;
    double rate = 48000;
};

struct WebmMuxBlock {
    uint64_t track = 1;
    // Signed, so a block can lie before its cluster's time: cluster 5000 with -40 here means 4960.
    int16_t timecode = 0; // relative to the cluster
    bool key = true;
    bool in_group = false;                    // a BlockGroup instead of a SimpleBlock
    bool has_reference = false;               // with a ReferenceBlock (grouped blocks only)
    std::vector<std::vector<uint8_t>> frames; // more than one: Xiph-laced
};

struct WebmMuxCluster {
    bool has_timecode = true;
    uint64_t timecode = 0;
    std::vector<WebmMuxBlock> blocks;
};

struct WebmMuxFile {
    // Nanoseconds per timecode unit. With the default a unit is 1 ms, so the default duration of
    // 1000 is one second.
    uint64_t timecode_scale = 1000000;
    bool has_duration = true;
    double duration = 1000; // in timecode units
    std::vector<WebmMuxTrack> tracks;
    std::vector<WebmMuxCluster> clusters;
};

namespace webm_mux_detail {

using Bytes = std::vector<uint8_t>;

// Matroska IDs already contain their length marker, so they go out as they are, high byte first
// and without leading zeros: 0x4286 becomes 42 86.
inline void put_id(Bytes &r_out, uint32_t p_id) {
    int bytes = p_id > 0xFFFFFF ? 4 : p_id > 0xFFFF ? 3 : p_id > 0xFF ? 2 : 1;
    for (int i = bytes - 1; i >= 0; i--) {
        r_out.push_back(uint8_t(p_id >> (8 * i)));
    }
}

inline void put_size(Bytes &r_out, uint64_t p_size) {
    // The leading 0x01 marks an 8-byte length, leaving seven bytes (56 bits) for the value: 300
    // becomes 01 00 00 00 00 00 01 2C.
    r_out.push_back(0x01);
    for (int i = 6; i >= 0; i--) {
        r_out.push_back(uint8_t(p_size >> (8 * i)));
    }
}

inline void element(Bytes &r_out, uint32_t p_id, const Bytes &p_body) {
    put_id(r_out, p_id);
    put_size(r_out, p_body.size());
    r_out.insert(r_out.end(), p_body.begin(), p_body.end());
}

inline void uint_element(Bytes &r_out, uint32_t p_id, uint64_t p_value) {
    Bytes body;
    for (int i = 7; i >= 0; i--) {
        body.push_back(uint8_t(p_value >> (8 * i)));
    }
    element(r_out, p_id, body);
}

inline void float_element(Bytes &r_out, uint32_t p_id, double p_value) {
    uint64_t bits;
    // Copying the bits into an integer lets the shifts below write big-endian order on any host:
    // 1000.0 gives 40 8F 40 and five zero bytes.
    memcpy(&bits, &p_value, 8);
    Bytes body;
    for (int i = 7; i >= 0; i--) {
        body.push_back(uint8_t(bits >> (8 * i)));
    }
    element(r_out, p_id, body);
}

inline void string_element(Bytes &r_out, uint32_t p_id, const std::string &p_value) {
    element(r_out, p_id, Bytes(p_value.begin(), p_value.end()));
}

inline Bytes block_body(const WebmMuxBlock &p_block, bool p_simple) {
    Bytes body;
    body.push_back(uint8_t(0x80 | p_block.track)); // track numbers below 127
    // The cast to unsigned keeps the two's complement pattern of negative times: -2 is written as
    // FF FE.
    body.push_back(uint8_t(uint16_t(p_block.timecode) >> 8));
    body.push_back(uint8_t(uint16_t(p_block.timecode)));
    // Only a SimpleBlock has a keyframe bit. In a group, key is ignored and the absence of a
    // ReferenceBlock marks a keyframe.
    uint8_t flags = (p_simple && p_block.key) ? 0x80 : 0;
    if (p_block.frames.size() > 1) {
        flags |= 0x02; // Xiph lacing
    }
    body.push_back(flags);
    if (p_block.frames.size() > 1) {
        // The count is stored less one in a single byte, so a lace holds at most 256 frames.
        body.push_back(uint8_t(p_block.frames.size() - 1));
        // The last frame's size is not written, because a reader gets it from what remains of the
        // block.
        for (size_t i = 0; i + 1 < p_block.frames.size(); i++) {
            size_t size = p_block.frames[i].size();
            // A size is a run of 255s ended by a smaller byte: 600 gives 255 255 90. An exact 255
            // needs the closing 0, hence >= and not >.
            while (size >= 255) {
                body.push_back(255);
                size -= 255;
            }
            body.push_back(uint8_t(size));
        }
    }
    for (const Bytes &frame : p_block.frames) {
        body.insert(body.end(), frame.begin(), frame.end());
    }
    return body;
}

} // namespace webm_mux_detail

inline std::vector<uint8_t> mux_webm(const WebmMuxFile &p_file) {
    using namespace webm_mux_detail;
    Bytes out;
    Bytes ebml;
    uint_element(ebml, 0x4286, 1); // EBMLVersion
    uint_element(ebml, 0x42F7, 1); // EBMLReadVersion
    uint_element(ebml, 0x42F2, 4); // EBMLMaxIDLength
    uint_element(ebml, 0x42F3, 8); // EBMLMaxSizeLength
    string_element(ebml, 0x4282, "webm");
    uint_element(ebml, 0x4287, 4); // DocTypeVersion
    uint_element(ebml, 0x4285, 2); // DocTypeReadVersion
    element(out, 0x1A45DFA3, ebml);

    Bytes segment;
    Bytes info;
    uint_element(info, 0x2AD7B1, p_file.timecode_scale);
    if (p_file.has_duration) {
        float_element(info, 0x4489, p_file.duration);
    }
    element(segment, 0x1549A966, info);

    Bytes tracks;
    for (const WebmMuxTrack &track : p_file.tracks) {
        Bytes entry;
        uint_element(entry, 0xD7, track.number);
        uint_element(entry, 0x73C5, track.number); // TrackUID
        uint_element(entry, 0x83, track.type);
        if (track.has_codec_id) {
            string_element(entry, 0x86, track.codec_id);
        }
        if (!track.codec_private.empty()) {
            element(entry, 0x63A2, track.codec_private);
        }
        if (track.type == 1) {
            Bytes video;
            uint_element(video, 0xB0, track.width);
            uint_element(video, 0xBA, track.height);
            element(entry, 0xE0, video);
        } else if (track.type == 2) {
            Bytes audio;
            float_element(audio, 0xB5, track.rate);
            uint_element(audio, 0x9F, track.channels);
            element(entry, 0xE1, audio);
        }
        element(tracks, 0xAE, entry);
    }
    element(segment, 0x1654AE6B, tracks);

    for (const WebmMuxCluster &cluster : p_file.clusters) {
        Bytes body;
        if (cluster.has_timecode) {
            uint_element(body, 0xE7, cluster.timecode);
        }
        for (const WebmMuxBlock &block : cluster.blocks) {
            if (!block.in_group) {
                element(body, 0xA3, block_body(block, true));
                continue;
            }
            Bytes group;
            element(group, 0xA1, block_body(block, false));
            if (block.has_reference) {
                Bytes reference = {0xFF, 0xD8}; // -40 timecode units back (signed)
                element(group, 0xFB, reference);
            }
            element(body, 0xA0, group);
        }
        element(segment, 0x1F43B675, body);
    }
    // The segment's length is written before its content, so it can only be wrapped once the last
    // cluster is in.
    element(out, 0x18538067, segment);
    return out;
}

#endif // VEXEL_TESTS_WEBM_MUXER_H
