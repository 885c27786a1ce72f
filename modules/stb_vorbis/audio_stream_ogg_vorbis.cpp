#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"

#include <cmath>
#include <cstring>

#include "core/object/class_db.h"
#include "core/templates/local_vector.h"
#include "core/variant/variant.h"
#include "servers/audio_server.h"

// The packaged library holds the decoder; the header alone declares it.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace {

// A scratch block of the general allocator, freed on every path.
struct ScratchBlock {
    void *ptr = nullptr;
    explicit ScratchBlock(size_t p_bytes) : ptr(Memory::alloc_static(p_bytes)) {}
    ~ScratchBlock() {
        if (ptr) {
            Memory::free_static(ptr);
        }
    }
    ScratchBlock(const ScratchBlock &) = delete;
    ScratchBlock &operator=(const ScratchBlock &) = delete;
};

uint32_t read_u32(const uint8_t *p_at) {
    return uint32_t(p_at[0]) | (uint32_t(p_at[1]) << 8) | (uint32_t(p_at[2]) << 16) | (uint32_t(p_at[3]) << 24);
}

uint64_t round_to_8(uint64_t p_bytes) {
    return (p_bytes + 7) & ~uint64_t(7);
}

// stb_vorbis trusts the comment header: a vendor length or comment count that runs past the packet
// makes it write outside its memory block, and a comment list it finds no room for makes its
// clean-up read through a null list. So the header is checked here first, and r_room is the part of
// the block its strings and list take (stb_vorbis rounds each piece up to 8 bytes): smaller blocks
// cannot open the file, and are not tried. False for a header that is not whole.
bool check_comment_header(const uint8_t *p_data, size_t p_size, uint64_t &r_room) {
    LocalVector<uint8_t> packet; // the second packet, gathered across pages
    int packet_index = 0;
    size_t pos = 0;
    bool whole = false;
    while (!whole) {
        if (p_size - pos < 27 || memcmp(p_data + pos, "OggS", 4) != 0) {
            return false;
        }
        const size_t segments = p_data[pos + 26];
        if (p_size - pos - 27 < segments) {
            return false;
        }
        const uint8_t *lacing = p_data + pos + 27;
        size_t body = pos + 27 + segments;
        for (size_t i = 0; i < segments && !whole; i++) {
            if (p_size - body < lacing[i]) {
                return false;
            }
            if (packet_index == 1) {
                for (size_t b = 0; b < lacing[i]; b++) {
                    packet.push_back(p_data[body + b]);
                }
            }
            body += lacing[i];
            if (lacing[i] < 255) {
                packet_index++;
                whole = packet_index == 2;
            }
        }
        pos = body;
    }

    const uint8_t *c = packet.ptr();
    const size_t n = packet.size();
    if (n < 11 || c[0] != 3 || memcmp(c + 1, "vorbis", 6) != 0) {
        return false;
    }
    size_t at = 7;
    const uint32_t vendor_length = read_u32(c + at);
    at += 4;
    if (n - at < vendor_length || n - at - vendor_length < 4) {
        return false;
    }
    at += vendor_length;
    const uint32_t comment_count = read_u32(c + at);
    at += 4;
    if (comment_count > (n - at) / 4) {
        return false;
    }
    uint64_t room = round_to_8(uint64_t(vendor_length) + 1) + round_to_8(uint64_t(comment_count) * 8);
    for (uint32_t i = 0; i < comment_count; i++) {
        if (n - at < 4) {
            return false;
        }
        const uint32_t length = read_u32(c + at);
        at += 4;
        if (n - at < length) {
            return false;
        }
        at += length;
        room += round_to_8(uint64_t(length) + 1);
    }
    r_room = room;
    return true;
}

} // namespace

void AudioStreamPlaybackOGGVorbis::start(float p_from_pos) {
    active = true;
    seek(p_from_pos);
    loops = 0;
    _prime_resampler();
}

float AudioStreamPlaybackOGGVorbis::get_playback_position() const {
    return float(frames_mixed) / vorbis_stream->sample_rate;
}

void AudioStreamPlaybackOGGVorbis::seek(float p_time) {
    if (!active) {
        return;
    }
    if (p_time >= vorbis_stream->get_length()) {
        p_time = 0;
    }
    frames_mixed = audio_stream_frame_of(p_time, vorbis_stream->sample_rate);
    (void)stb_vorbis_seek(ogg_stream, frames_mixed);
}

void AudioStreamPlaybackOGGVorbis::_mix_internal(AudioFrame *p_buffer, int p_frames) {
    ERR_FAIL_COND(!active);

    int todo = p_frames;
    int first = 0;
    // A wrap after which the decoder delivers nothing (damaged data past the loop point) ends the
    // playback instead of seeking again for ever.
    bool wrapped_without_frames = false;
    while (todo > 0 && active) {
        float *out = reinterpret_cast<float *>(p_buffer + first);
        const int mixed = stb_vorbis_get_samples_float_interleaved(ogg_stream, 2, out, todo * 2);
        if (vorbis_stream->channels == 1 && mixed > 0) {
            for (int i = first; i < first + mixed; i++) {
                p_buffer[i].r = p_buffer[i].l;
            }
        }
        // Damaged data can decode to infinities and NaN (a codebook value past the float range):
        // those samples are silence, never a NaN in the bus.
        for (int i = first; i < first + mixed; i++) {
            if (!std::isfinite(p_buffer[i].l)) {
                p_buffer[i].l = 0.0f;
            }
            if (!std::isfinite(p_buffer[i].r)) {
                p_buffer[i].r = 0.0f;
            }
        }
        todo -= mixed;
        frames_mixed += uint32_t(mixed);
        if (mixed > 0) {
            wrapped_without_frames = false;
        }
        if (todo <= 0) {
            break;
        }
        // The data has ended.
        const bool has_frames = mixed > 0 || stb_vorbis_stream_length_in_samples(ogg_stream) > 0;
        if (vorbis_stream->loop && has_frames && !wrapped_without_frames) {
            seek(vorbis_stream->loop_offset);
            loops++;
            first = p_frames - todo;
            wrapped_without_frames = true;
            continue;
        }
        for (int i = p_frames - todo; i < p_frames; i++) {
            p_buffer[i] = AudioFrame(0, 0);
        }
        active = false;
    }
}

float AudioStreamPlaybackOGGVorbis::get_stream_sampling_rate() {
    return vorbis_stream->sample_rate;
}

AudioStreamPlaybackOGGVorbis::~AudioStreamPlaybackOGGVorbis() {
    if (alloc_buffer) {
        if (ogg_stream) {
            stb_vorbis_close(ogg_stream);
        }
        if (AudioServer *server = AudioServer::get_singleton()) {
            server->audio_data_free(alloc_buffer);
        }
    }
}

Ref<AudioStreamPlayback> AudioStreamOGGVorbis::instance_playback() {
    Ref<AudioStreamPlaybackOGGVorbis> ovs;
    ERR_FAIL_COND_V_MSG(data == nullptr, ovs,
                        "This AudioStreamOGGVorbis does not have an audio file assigned to it. AudioStreamOGGVorbis "
                        "should not be created from the inspector or with `.new()`. Instead, load an audio file.");
    AudioServer *server = AudioServer::get_singleton();
    ERR_FAIL_NULL_V(server, ovs);

    ovs.instance();
    ovs->vorbis_stream = Ref<AudioStreamOGGVorbis>(this);
    ovs->data = data;
    ovs->alloc_buffer = server->audio_data_alloc(uint32_t(decode_mem_size));
    ovs->frames_mixed = 0;
    ovs->loops = 0;
    ovs->active = false;
    // Without its own block the decoder would fall back on the general heap: not opened at all.
    if (ovs->alloc_buffer) {
        stb_vorbis_alloc alloc;
        alloc.alloc_buffer = static_cast<char *>(ovs->alloc_buffer);
        alloc.alloc_buffer_length_in_bytes = decode_mem_size;
        int error = 0;
        ovs->ogg_stream = stb_vorbis_open_memory(ovs->data.ptr(), int(ovs->data.size()), &error, &alloc);
        if (!ovs->ogg_stream) {
            server->audio_data_free(ovs->alloc_buffer);
            ovs->alloc_buffer = nullptr;
        }
    }
    ERR_FAIL_COND_V(!ovs->ogg_stream, Ref<AudioStreamPlaybackOGGVorbis>());
    return ovs;
}

void AudioStreamOGGVorbis::set_data(const PoolVector<uint8_t> &p_data) {
    const int len = p_data.size();
    PoolVector<uint8_t>::Read r = p_data.read();
    const unsigned char *bytes = len > 0 ? r.ptr() : nullptr;

    int alloc_try = FIRST_TEST_MEM;
    uint64_t comment_room = 0;
    if (bytes && !check_comment_header(bytes, size_t(len), comment_room)) {
        bytes = nullptr; // refused below like any data the decoder cannot open
    }
    while (alloc_try < MAX_TEST_MEM && uint64_t(alloc_try) < comment_room) {
        alloc_try *= 2;
    }
    while (alloc_try < MAX_TEST_MEM) {
        ScratchBlock scratch{size_t(alloc_try)};
        ERR_FAIL_NULL_MSG(scratch.ptr, "Out of memory measuring the Ogg Vorbis decoder.");
        stb_vorbis_alloc alloc;
        alloc.alloc_buffer = static_cast<char *>(scratch.ptr);
        alloc.alloc_buffer_length_in_bytes = alloc_try;

        int error = 0;
        stb_vorbis *ogg_stream = bytes ? stb_vorbis_open_memory(bytes, len, &error, &alloc) : nullptr;
        if (!ogg_stream && error == VORBIS_outofmem) {
            alloc_try *= 2;
            continue;
        }
        ERR_FAIL_COND_MSG(!ogg_stream,
                          "OGG Vorbis decoding failed. Check that your data is a valid OGG Vorbis audio stream.");

        const stb_vorbis_info info = stb_vorbis_get_info(ogg_stream);
        const unsigned int total_frames = stb_vorbis_stream_length_in_samples(ogg_stream);
        // Headers alone open (a file cut short): data the decoder gets no sound from is refused,
        // rather than taken as a stream of length 0 that plays silence.
        int frame_channels = 0;
        float **frame = nullptr;
        const int first_frames = stb_vorbis_get_frame_float(ogg_stream, &frame_channels, &frame);
        stb_vorbis_close(ogg_stream);
        ERR_FAIL_COND_MSG(first_frames <= 0, "OGG Vorbis data holds no audio packet the decoder can read.");
        AudioDataShare copy = AudioDataShare::copy_of(bytes, uint32_t(len));
        ERR_FAIL_COND_MSG(copy.is_null(), "Out of memory holding the Ogg Vorbis data.");

        channels = info.channels;
        sample_rate = float(info.sample_rate);
        decode_mem_size = alloc_try;
        length = float(total_frames) / sample_rate;
        // Playbacks opened on the old bytes keep them until they go.
        data = std::move(copy);
        return;
    }
    ERR_FAIL_COND_MSG(alloc_try == MAX_TEST_MEM,
                      vformat("Couldn't set vorbis data even with an alloc buffer of %d bytes, report bug.",
                              int(MAX_TEST_MEM)));
}

PoolVector<uint8_t> AudioStreamOGGVorbis::get_data() const {
    return data.to_pool_vector();
}

void AudioStreamOGGVorbis::_bind_methods() {
    ClassDB::bind_method("set_data", &AudioStreamOGGVorbis::set_data);
    ClassDB::bind_method("get_data", &AudioStreamOGGVorbis::get_data);
    ClassDB::bind_method("set_loop", &AudioStreamOGGVorbis::set_loop);
    ClassDB::bind_method("has_loop", &AudioStreamOGGVorbis::has_loop);
    ClassDB::bind_method("set_loop_offset", &AudioStreamOGGVorbis::set_loop_offset);
    ClassDB::bind_method("get_loop_offset", &AudioStreamOGGVorbis::get_loop_offset);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_BYTE_ARRAY, "data", PROPERTY_HINT_NONE, "",
                                            PROPERTY_USAGE_NOEDITOR),
                          "set_data", "get_data");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "loop_offset"), "set_loop_offset", "get_loop_offset");
}
