/*
 * Finds the frames of a WebM file's chosen tracks and reads them one at a time, with libwebm doing
 * the parsing. The constructor feeds the parser up to the first cluster, where the Parsing
 * callback pauses it, and then picks the tracks. From then on read_frame walks an index of blocks
 * and frames and, when it runs out, has load_next_cluster feed the parser through one more cluster
 * to refill it. The index holds positions and sizes; the frame bytes are fetched later through the
 * same MkvReader that the parser uses. The parser keeps its own position, so the two kinds of
 * reading can alternate freely.
 */
#include "modules/webm/webm_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include "core/error/error_macros.h"
#include "core/os/memory.h"

namespace {

// Statuses of our own (positive codes are the caller's, never parsing errors): the callback stops
// the parser with PAUSE where reading should wait, and resumes it later with the same call.
constexpr int32_t STATUS_PAUSE = 1;
constexpr int32_t STATUS_SEGMENT_ENDED = 2;
constexpr int32_t STATUS_CUT_SHORT = 3; // an element runs past the end of the file

constexpr uint64_t TRACK_TYPE_VIDEO = 1;
constexpr uint64_t TRACK_TYPE_AUDIO = 2;

// a + b <= limit, without wrapping.
bool fits(uint64_t p_start, uint64_t p_size, uint64_t p_limit) {
    // The subtraction is reached only when p_start is within the limit, so it cannot go below
    // zero. With start 10, limit 100 and a size near the 64-bit maximum, a plain sum would wrap to
    // a small number and pass; here the size is compared with 90 and fails.
    return p_start <= p_limit && p_size <= p_limit - p_start;
}

// The parser's view of the file: a forward position over MkvReader.
class ParserInput : public webm::Reader {
    MkvReader *reader;
    uint64_t length;
    // Kept apart from the file's own position, which read_frame moves between feeds.
    uint64_t position = 0;

public:
    ParserInput(MkvReader *p_reader, uint64_t p_length) : reader(p_reader), length(p_length) {}

    // A request that crosses the end is shortened: at position 90 of 100, asking for 20 gives 10
    // bytes and kOkPartial, and the next call gives kEndOfFile. A failed read is also reported as
    // the end of the file and leaves the position where it was.
    webm::Status Read(std::size_t p_count, std::uint8_t *p_buffer, std::uint64_t *r_read) override {
        *r_read = 0;
        if (position >= length) {
            return webm::Status(webm::Status::kEndOfFile);
        }
        const uint64_t count = MIN(uint64_t(p_count), length - position);
        if (reader->Read((long long)position, (long)count, p_buffer) != 0) {
            return webm::Status(webm::Status::kEndOfFile);
        }
        position += count;
        *r_read = count;
        return webm::Status(count == p_count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    // Moves the position without touching the file, so passing over frame data or unused elements
    // costs no reading.
    webm::Status Skip(std::uint64_t p_count, std::uint64_t *r_skipped) override {
        *r_skipped = 0;
        if (position >= length) {
            return webm::Status(webm::Status::kEndOfFile);
        }
        const uint64_t count = MIN(p_count, length - position);
        position += count;
        *r_skipped = count;
        return webm::Status(count == p_count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }

    std::uint64_t Position() const override { return position; }
};

} // namespace

// -- MkvReader -------------------------------------------------------------------------------------

MkvReader::MkvReader(const String &p_path) {
    // If this fails, file stays null and both Read and Length answer -1, which makes
    // WebmFrameReader give up before it creates a parser.
    file = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_MSG(!file, "Failed loading resource: '" + p_path + "'.");
}

// Returns 0 when p_length bytes were read in full and -1 otherwise; a short read counts as a
// failure, though part of the buffer may have been written.
int MkvReader::Read(long long p_position, long p_length, unsigned char *p_buffer) {
    if (!file || p_position < 0 || p_length < 0) {
        return -1;
    }
    // Reads that follow one another skip the seek; it is needed when the parser and read_frame
    // take turns on the file.
    if (file->get_position() != uint64_t(p_position)) {
        file->seek(uint64_t(p_position));
    }
    return file->get_buffer(p_buffer, uint64_t(p_length)) == uint64_t(p_length) ? 0 : -1;
}

// Either pointer may be null. The whole file counts as available, so both results are the same
// number.
int MkvReader::Length(long long *r_total, long long *r_available) {
    if (!file) {
        return -1;
    }
    const long long length = (long long)file->get_len();
    if (r_total) {
        *r_total = length;
    }
    if (r_available) {
        *r_available = length;
    }
    return 0;
}

// -- WebmPacket ------------------------------------------------------------------------------------

WebmPacket::~WebmPacket() {
    // Pairs with the realloc in read_frame, so the buffer must not come from another allocator. A
    // packet that was never filled holds null, which free accepts.
    free(data);
}

// -- The parser's callback -------------------------------------------------------------------------

class WebmFrameReader::Parsing : public webm::Callback {
public:
    // The same callbacks serve both phases: in the first, info and tracks are stored and a cluster
    // pauses the parser; in the second, late info and tracks are ignored and clusters are indexed.
    enum Phase {
        PHASE_HEADERS,  // up to the first cluster: the EBML header, info and tracks
        PHASE_CLUSTERS, // one cluster a feed
    };

    // Not owned. The callbacks write straight into its tracks, its timing fields and its cluster
    // lists.
    WebmFrameReader *owner;
    ParserInput input;
    uint64_t file_length;
    Phase phase = PHASE_HEADERS;
    bool started = false; // the first element began
    bool seen_ebml = false;
    bool seen_segment = false;
    bool cluster_end_paused = false; // OnClusterEnd answered PAUSE; its repeat goes on
    bool cluster_time_known = false;
    uint64_t cluster_time = 0;
    bool indexing_block = false; // the frames that follow belong to an indexed block
    int64_t group_block = -1;    // index of the block of the open block group, or -1

    Parsing(WebmFrameReader *p_owner, MkvReader *p_reader, uint64_t p_length)
        : owner(p_owner), input(p_reader, p_length), file_length(p_length) {}

    webm::Status OnElementBegin(const webm::ElementMetadata &p_metadata, webm::Action *r_action) override {
        *r_action = webm::Action::kRead;
        // The very first element must be an EBML header at byte 0, so a file of another kind is
        // refused before more of it is parsed.
        if (!started) {
            started = true;
            if (p_metadata.id != webm::Id::kEbml || p_metadata.position != 0) {
                return webm::Status(webm::Status::kInvalidElementId); // not an EBML file
            }
        }
        switch (p_metadata.id) {
        // Nothing of these is used: cues serve seeking, which WebM playback does not do.
        case webm::Id::kCues:
        case webm::Id::kChapters:
        case webm::Id::kTags:
        case webm::Id::kSeekHead:
            *r_action = webm::Action::kSkip;
            return webm::Status(webm::Status::kOkCompleted);
        // Containers whose bodies are never held in memory; the last of them may be cut short.
        case webm::Id::kSegment:
        case webm::Id::kCluster:
        case webm::Id::kBlockGroup:
        case webm::Id::kBlock:
        case webm::Id::kSimpleBlock:
            return webm::Status(webm::Status::kOkCompleted);
        default:
            break;
        }
        // The parser allocates what an element's size says: the size must fit in the file.
        if (p_metadata.size != webm::kUnknownElementSize && p_metadata.position != webm::kUnknownElementPosition &&
            !fits(p_metadata.position, uint64_t(p_metadata.header_size) + p_metadata.size, file_length)) {
            // In a file of 1000 bytes, an element at 900 with a 2-byte header and a stated size of
            // 200 ends here. The status is positive, so load_next_cluster treats it as the end of
            // the video and prints no error.
            return webm::Status(STATUS_CUT_SHORT);
        }
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnEbml(const webm::ElementMetadata &, const webm::Ebml &) override {
        seen_ebml = true;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSegmentBegin(const webm::ElementMetadata &, webm::Action *r_action) override {
        *r_action = webm::Action::kRead;
        seen_segment = true;
        return webm::Status(webm::Status::kOkCompleted);
    }

    // Only the first segment plays: its tracks say what the blocks hold.
    webm::Status OnSegmentEnd(const webm::ElementMetadata &) override { return webm::Status(STATUS_SEGMENT_ENDED); }

    // An absent value is replaced by libwebm's default, which for the scale is 1,000,000 ns, or 1
    // ms a unit. The duration's presence is kept separately because its default could not be told
    // from a real value. Ignoring later info keeps the scale constant while blocks are being
    // timed.
    webm::Status OnInfo(const webm::ElementMetadata &, const webm::Info &p_info) override {
        if (phase != PHASE_HEADERS) {
            return webm::Status(webm::Status::kOkCompleted);
        }
        owner->timecode_scale = p_info.timecode_scale.value();
        owner->has_duration = p_info.duration.is_present();
        owner->duration = p_info.duration.value();
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnTrackEntry(const webm::ElementMetadata &, const webm::TrackEntry &p_entry) override {
        // Tracks that come after the first cluster are too late to be chosen.
        if (phase != PHASE_HEADERS || !p_entry.codec_id.is_present()) {
            return webm::Status(webm::Status::kOkCompleted);
        }
        Track *track = memnew(Track);
        // Listed as soon as it exists, so the destructor frees it even when this callback returns
        // an error further down.
        owner->tracks.push_back(track);
        track->number = p_entry.track_number.value();
        track->type = uint64_t(p_entry.track_type.value());
        track->codec_id = p_entry.codec_id.value();
        const std::vector<std::uint8_t> &codec_private = p_entry.codec_private.value();
        if (codec_private.size() > std::numeric_limits<uint32_t>::max()) {
            return webm::Status(webm::Status::kNotEnoughMemory);
        }
        track->codec_private.resize(uint32_t(codec_private.size()));
        // The copy is skipped for empty data, where either pointer may be null.
        if (!codec_private.empty()) {
            memcpy(track->codec_private.ptr(), codec_private.data(), codec_private.size());
        }
        // Filled in whatever the track's type: an audio track gets libwebm's default picture size
        // and a video track its default sound values. The getters read them only from a track
        // chosen for the matching type.
        track->pixel_width = p_entry.video.value().pixel_width.value();
        track->pixel_height = p_entry.video.value().pixel_height.value();
        track->channels = p_entry.audio.value().channels.value();
        track->sampling_frequency = p_entry.audio.value().sampling_frequency.value();
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnClusterBegin(const webm::ElementMetadata &, const webm::Cluster &p_cluster,
                                webm::Action *r_action) override {
        *r_action = webm::Action::kRead;
        // Stopping here leaves the cluster unopened. The next feed repeats this callback, and
        // load_next_cluster changes the phase beforehand; otherwise the parser would pause at the
        // same place again.
        if (phase == PHASE_HEADERS) {
            return webm::Status(STATUS_PAUSE); // the headers are in; called again once reading starts
        }
        // The timecode has to come before the cluster's first block to be present here; without it
        // the blocks are indexed with a time of -1.
        cluster_time_known = p_cluster.timecode.is_present();
        cluster_time = p_cluster.timecode.value();
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnClusterEnd(const webm::ElementMetadata &, const webm::Cluster &) override {
        // The parser repeats a callback that paused it, so the flag tells the two calls apart: the
        // first stops with the index complete, the second clears the flag and lets parsing move
        // on. Without it the parser would stay at this cluster's end.
        if (!cluster_end_paused) {
            cluster_end_paused = true;
            return webm::Status(STATUS_PAUSE); // this cluster's index is whole
        }
        cluster_end_paused = false;
        return webm::Status(webm::Status::kOkCompleted);
    }

    // libwebm's block time: (cluster time + relative time) x scale in ns; -1 when it has none.
    int64_t block_time_ns(int16_t p_relative) const {
        const uint64_t max = uint64_t(std::numeric_limits<int64_t>::max());
        if (!cluster_time_known || cluster_time > max || owner->timecode_scale > max) {
            return -1;
        }
        int64_t units = 0;
        int64_t ns = 0;
        // The relative time is signed and may point before the cluster: cluster time 5000,
        // relative -20 and scale 1,000,000 give 4,980,000,000 ns. Both builtins return true on
        // overflow, which makes the time unknown rather than wrapped.
        if (__builtin_add_overflow(int64_t(cluster_time), int64_t(p_relative), &units) ||
            __builtin_mul_overflow(units, int64_t(owner->timecode_scale), &ns)) {
            return -1;
        }
        return ns;
    }

    // Serves simple and grouped blocks alike. A block of a track that was not chosen is skipped
    // whole and leaves no entry in the index; a wanted one is added with no frames yet, and
    // OnFrame counts them in.
    void begin_block(const webm::Block &p_block, bool p_key, webm::Action *r_action) {
        const bool wanted = (owner->video_track && p_block.track_number == owner->video_track->number) ||
                            (owner->audio_track && p_block.track_number == owner->audio_track->number);
        indexing_block = wanted;
        *r_action = wanted ? webm::Action::kRead : webm::Action::kSkip;
        if (!wanted) {
            return;
        }
        BlockIndex block;
        block.track_number = p_block.track_number;
        block.time_ns = block_time_ns(p_block.timecode);
        block.key = p_key;
        // A block's frames are a contiguous run in cluster_frames. If 3 frames are already there
        // and this block laces 2, it owns entries 3 and 4.
        block.first_frame = owner->cluster_frames.size();
        owner->cluster_blocks.push_back(block);
    }

    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata &, const webm::SimpleBlock &p_block,
                                    webm::Action *r_action) override {
        begin_block(p_block, p_block.is_key_frame, r_action);
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnBlockGroupBegin(const webm::ElementMetadata &, webm::Action *r_action) override {
        *r_action = webm::Action::kRead;
        group_block = -1;
        return webm::Status(webm::Status::kOkCompleted);
    }

    // A grouped block is a key frame unless the group refers to other frames; the references are
    // known only when the group ends.
    webm::Status OnBlockBegin(const webm::ElementMetadata &, const webm::Block &p_block,
                              webm::Action *r_action) override {
        begin_block(p_block, true, r_action);
        // begin_block appends, so the block just indexed is the last one. For an unwanted block
        // this stays -1, and the end of the group then changes nothing.
        group_block = indexing_block ? int64_t(owner->cluster_blocks.size()) - 1 : -1;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnBlockGroupEnd(const webm::ElementMetadata &, const webm::BlockGroup &p_group) override {
        if (group_block >= 0 && !p_group.references.empty()) {
            owner->cluster_blocks[uint32_t(group_block)].key = false;
        }
        // Back to -1 marks the group as complete; load_next_cluster takes any other value for a
        // group that was broken off.
        group_block = -1;
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnFrame(const webm::FrameMetadata &p_metadata, webm::Reader *p_reader,
                         std::uint64_t *r_bytes_remaining) override {
        // A frame cut off by the end of the file is left out.
        if (indexing_block && !owner->cluster_blocks.empty() &&
            fits(p_metadata.position, p_metadata.size, file_length) &&
            owner->cluster_frames.size() < std::numeric_limits<uint32_t>::max()) {
            // Just the place and size are noted, so a cluster's frames take little memory however
            // large they are.
            FrameIndex frame;
            frame.position = p_metadata.position;
            frame.size = p_metadata.size;
            owner->cluster_frames.push_back(frame);
            owner->cluster_blocks[owner->cluster_blocks.size() - 1].frame_count++;
        }
        // Moves the parser past the frame's bytes, which read_frame fetches when the frame is
        // asked for. This also happens for a frame that was left out of the index.
        return Skip(p_reader, r_bytes_remaining);
    }
};

// -- WebmFrameReader -------------------------------------------------------------------------------

WebmFrameReader::WebmFrameReader(MkvReader *p_reader, int p_video_index, int p_audio_index) : reader(p_reader) {
    long long length = 0;
    if (!reader || reader->Length(&length, nullptr) != 0) {
        return;
    }
    parsing = memnew(Parsing(this, reader, uint64_t(length)));
    segment = memnew(webm::WebmParser);
    const webm::Status status = segment->Feed(parsing, &parsing->input);
    if (status.code != STATUS_PAUSE) {
        parse_finished = true; // no cluster: nothing to play, or refused
        // A segment that ends properly without a cluster still goes on to the track choice; it can
        // open, and its first read_frame then reports the end. Other statuses leave the reader not
        // open.
        if (!status.completed_ok() && status.code != STATUS_SEGMENT_ENDED) {
            return;
        }
    }
    if (!parsing->seen_ebml || !parsing->seen_segment) {
        return;
    }
    choose_tracks(p_video_index, p_audio_index);
    // One playable track is enough, so a file with sound alone opens as well.
    opened = video_track || audio_track;
}

WebmFrameReader::~WebmFrameReader() {
    // The parser first, then what it reads.
    if (segment) {
        memdelete(segment);
    }
    if (parsing) {
        memdelete(parsing);
    }
    for (uint32_t i = 0; i < tracks.size(); i++) {
        memdelete(tracks[i]);
    }
    if (reader) {
        memdelete(reader);
    }
}

// Goes through the tracks in file order with separate counts for video and audio. A playable track
// replaces the earlier choice until the count reaches the requested index: of three VP9 tracks,
// index 1 settles on the second, while index 7 is never reached and leaves the third.
void WebmFrameReader::choose_tracks(int p_video_index, int p_audio_index) {
    int video_count = -1;
    int audio_count = -1;
    for (uint32_t i = 0; i < tracks.size(); i++) {
        const Track *track = tracks[i];
        if ((!video_track || video_count != p_video_index) && track->type == TRACK_TYPE_VIDEO) {
            if (track->codec_id == "V_VP8") {
                video_codec = VIDEO_CODEC_VP8;
                video_track = track;
            } else if (track->codec_id == "V_VP9") {
                video_codec = VIDEO_CODEC_VP9;
                video_track = track;
            }
            // Counted even when the codec is not playable, so the index refers to the file's video
            // tracks as a whole. The audio count below works the same way.
            video_count++;
            continue;
        }
        if ((!audio_track || audio_count != p_audio_index) && track->type == TRACK_TYPE_AUDIO) {
            if (track->codec_id == "A_VORBIS") {
                audio_codec = AUDIO_CODEC_VORBIS;
                audio_track = track;
            } else if (track->codec_id == "A_OPUS") {
                audio_codec = AUDIO_CODEC_OPUS;
                audio_track = track;
            }
            audio_count++;
        }
    }
}

// Replaces the index with that of the next cluster, so references into the old lists are invalid
// afterwards. True can come with an empty index, when a cluster holds no wanted block; read_frame
// then simply asks again. After the parser has stopped for good, further calls return false
// without feeding it.
bool WebmFrameReader::load_next_cluster() {
    cluster_blocks.clear();
    cluster_frames.clear();
    block_index = 0;
    block_frame_index = 0;
    if (parse_finished) {
        return false;
    }
    // Must precede the feed: the first one repeats the OnClusterBegin that paused in the
    // constructor, and that call must now go through.
    parsing->phase = Parsing::PHASE_CLUSTERS;
    const webm::Status status = segment->Feed(parsing, &parsing->input);
    if (status.code == STATUS_PAUSE) {
        return true;
    }
    parse_finished = true;
    // A block group that did not end is not whole: its block goes.
    if (parsing->group_block >= 0) {
        // The frames go first, because the cut point is read from the block that the next
        // statement removes.
        cluster_frames.resize(cluster_blocks[uint32_t(parsing->group_block)].first_frame);
        cluster_blocks.resize(uint32_t(parsing->group_block));
        parsing->group_block = -1;
    }
    // A file cut short plays up to the cut; broken data plays up to the break, and says so.
    if (status.is_parsing_error()) {
        ERR_PRINT("Malformed WebM data before byte " + itos(int64_t(parsing->input.Position())) +
                  "; the video ends there.");
    }
    // The last cluster may have been broken off with usable blocks in it. They are still
    // delivered, and the following call ends the stream.
    return !cluster_blocks.empty();
}

// Fills one of the two packets and sets the other's size to 0, which is how the caller learns
// which track the frame belongs to. A null packet means that its track is not wanted, and that
// track's blocks are passed over and not kept for later. False means the end, a failed allocation
// or a failed read.
bool WebmFrameReader::read_frame(WebmPacket *r_video, WebmPacket *r_audio) {
    const uint64_t wanted_video = r_video && video_track ? video_track->number : 0;
    const uint64_t wanted_audio = r_audio && audio_track ? audio_track->number : 0;
    if (r_video) {
        r_video->size = 0;
    }
    if (r_audio) {
        r_audio->size = 0;
    }
    if ((wanted_video == 0 && wanted_audio == 0) || end_of_stream || !opened) {
        return false;
    }
    // The next frame of a wanted track, cluster after cluster.
    for (;;) {
        if (block_index >= cluster_blocks.size()) {
            if (!load_next_cluster()) {
                end_of_stream = true;
                return false;
            }
            continue;
        }
        const BlockIndex &block = cluster_blocks[block_index];
        // Passes over blocks whose frames are used up, blocks that got no frames and blocks of a
        // track not asked for. The frame counter restarts with the next block.
        if (uint32_t(block_frame_index) >= block.frame_count ||
            (block.track_number != wanted_video && block.track_number != wanted_audio)) {
            block_index++;
            block_frame_index = 0;
            continue;
        }
        break;
    }
    const BlockIndex &block = cluster_blocks[block_index];
    WebmPacket *packet = block.track_number == wanted_video ? r_video : r_audio;
    const FrameIndex &frame = cluster_frames[block.first_frame + uint32_t(block_frame_index)];
    // Advanced before the frame is allocated and read, so that after a failure the next call goes
    // on to the following frame and does not retry this one.
    block_frame_index++;

    // The frame lies inside the file (checked while indexing), so its size is bounded by it.
    const int64_t size = int64_t(frame.size);
    // The buffer grows and is kept, so a reused packet soon stops allocating. If realloc fails,
    // the old buffer and its capacity remain valid and the size is still 0.
    if (size > packet->capacity) {
        uint8_t *grown = (uint8_t *)realloc(packet->data, size_t(size));
        if (!grown) {
            return false;
        }
        packet->data = grown;
        packet->capacity = size;
    }
    packet->size = size;
    packet->key = block.key;
    // Frames laced into one block share its time. A block without a time has -1 ns, which becomes
    // -1e-9 seconds.
    packet->time = double(block.time_ns) / 1e9;
    if (reader->Read((long long)frame.position, (long)size, packet->data) != 0) {
        packet->size = 0;
        return false;
    }
    return true;
}

// Limits the unsigned size from the file to the signed maximum, so a huge value cannot turn
// negative. Without a video track the result is 0.
int64_t WebmFrameReader::get_width() const {
    return video_track ? int64_t(MIN(video_track->pixel_width, uint64_t(std::numeric_limits<int64_t>::max()))) : 0;
}

int64_t WebmFrameReader::get_height() const {
    return video_track ? int64_t(MIN(video_track->pixel_height, uint64_t(std::numeric_limits<int64_t>::max()))) : 0;
}

double WebmFrameReader::get_length() const {
    // libwebm's duration: the info's duration x scale, truncated to whole ns; -1 ns without one.
    int64_t ns = -1;
    if (has_duration) {
        const double value = duration * double(timecode_scale);
        // Converting a double outside the int64 range is undefined, so the bounds stay just inside
        // it, and infinity and NaN are rejected. A duration of 12345.6 at scale 1,000,000 gives
        // 12,345,600,000 ns, returned as 12.3456 seconds.
        if (std::isfinite(value) && value >= -9.2e18 && value <= 9.2e18) {
            ns = int64_t(value);
        }
    }
    return double(ns) / 1e9;
}

// Limited to the int maximum before narrowing, so an absurd count in the file stays positive and
// is left for the decoders to refuse.
int WebmFrameReader::get_channels() const {
    return audio_track ? int(MIN(audio_track->channels, uint64_t(std::numeric_limits<int>::max()))) : 0;
}

double WebmFrameReader::get_sample_rate() const {
    return audio_track ? audio_track->sampling_frequency : 0;
}

// Covers the audio track alone. The pointer refers to the track's own storage, so it must not be
// freed and lasts as long as this reader.
const uint8_t *WebmFrameReader::get_codec_private(int64_t *r_size) const {
    if (!audio_track || audio_track->codec_private.empty()) {
        *r_size = 0;
        return nullptr;
    }
    *r_size = int64_t(audio_track->codec_private.size());
    return audio_track->codec_private.ptr();
}
