/*
 * Plays an in-memory MP3 by pulling decoded frames through the mp3dec_ex calls. set_data
 * test-opens the bytes, then stores a copy with the channel count, rate and length;
 * instance_playback gives each playback its own decoder over that shared copy. A playback stays
 * silent until start activates it, after which _mix_internal fills buffers and loops or stops at
 * the end of the data. Rate, length and loop settings are read from the stream while playing, so a
 * playback holds a reference to it.
 */
#include "modules/minimp3/audio_stream_mp3.h"

#include <new>

#include "core/object/class_db.h"
#include "modules/minimp3/minimp3_ex.h"
#include "servers/audio_server.h"

namespace {

// A decoder record opened for a moment, closed on every path.
struct ScopedDecoder {
    // Closing also suits a record whose open failed: its handle is null by then, so only the
    // fields are reset.
    mp3dec_ex_t record;
    ~ScopedDecoder() { mp3dec_ex_close(&record); }
};

} // namespace

void AudioStreamPlaybackMP3::start(float p_from_pos) {
    active = true;
    // Needs active set first, since seek returns at once on an inactive playback.
    seek(p_from_pos);
    loops = 0;
    _prime_resampler();
}

float AudioStreamPlaybackMP3::get_playback_position() const {
    return float(frames_mixed) / mp3_stream->sample_rate;
}

void AudioStreamPlaybackMP3::seek(float p_time) {
    if (!active) {
        return;
    }
    if (p_time >= mp3_stream->get_length()) {
        p_time = 0;
    }
    // The decoder counts samples over all channels: frame 44100 of a stereo file becomes position
    // 88200.
    frames_mixed = audio_stream_frame_of(p_time, mp3_stream->sample_rate);
    (void)mp3dec_ex_seek(mp3d, uint64_t(frames_mixed) * uint64_t(mp3_stream->channels));
}

void AudioStreamPlaybackMP3::_mix_internal(AudioFrame *p_buffer, int p_frames) {
    ERR_FAIL_COND(!active);

    int todo = p_frames;
    // A wrap after which the decoder hands out nothing ends the playback instead of seeking again
    // for ever.
    bool wrapped_without_frames = false;
    const size_t frame_samples = size_t(mp3_stream->channels);
    while (todo > 0 && active) {
        mp3d_sample_t *samples = nullptr;
        // Asking for one sample per channel yields one frame at a time.
        const size_t count = mp3dec_ex_read_frame(mp3d, &samples, nullptr, frame_samples);
        if (count > 0) {
            // In mono, count is 1 and both sides get the same sample; in stereo, samples[1] is the
            // right side.
            p_buffer[p_frames - todo] = AudioFrame(samples[0], samples[count - 1]);
            frames_mixed++;
            todo--;
            wrapped_without_frames = false;
            continue;
        }
        // The data has ended.
        if (mp3_stream->loop && mp3_stream->length > 0 && !wrapped_without_frames) {
            // An offset at or past the length makes seek go to 0, so the loop then restarts the
            // whole file.
            seek(mp3_stream->loop_offset);
            loops++;
            wrapped_without_frames = true;
            continue;
        }
        // Silences the unfilled tail: with 512 frames asked and 100 still to do, indices 412 to
        // 511 become zero.
        for (int i = p_frames - todo; i < p_frames; i++) {
            p_buffer[i] = AudioFrame(0, 0);
        }
        active = false;
    }
}

float AudioStreamPlaybackMP3::get_stream_sampling_rate() {
    return mp3_stream->sample_rate;
}

AudioStreamPlaybackMP3::~AudioStreamPlaybackMP3() {
    if (mp3d) {
        // The record was built by placement new, so it is closed, destroyed by hand and only then
        // is its block given back. The data member outlives this body, keeping the bytes valid
        // through the close.
        mp3dec_ex_close(mp3d);
        mp3d->~mp3dec_ex_t();
        if (AudioServer *server = AudioServer::get_singleton()) {
            server->audio_data_free(mp3d);
        }
    }
}

Ref<AudioStreamPlayback> AudioStreamMP3::instance_playback() {
    Ref<AudioStreamMP3> mp3s;
    ERR_FAIL_COND_V_MSG(data == nullptr, mp3s,
                        "This AudioStreamMP3 does not have an audio file assigned to it. AudioStreamMP3 should not be "
                        "created from the inspector or with `.new()`. Instead, load an audio file.");
    AudioServer *server = AudioServer::get_singleton();
    ERR_FAIL_NULL_V(server, Ref<AudioStreamPlayback>());

    Ref<AudioStreamPlaybackMP3> mp3s_playback;
    mp3s_playback.instance();
    mp3s_playback->mp3_stream = Ref<AudioStreamMP3>(this);
    mp3s_playback->data = data;
    void *record = server->audio_data_alloc(uint32_t(sizeof(mp3dec_ex_t)));
    // A failed allocation leaves mp3d null, which mp3dec_ex_open_buf reports as MP3D_E_PARAM, so
    // the errorcode check covers it too.
    mp3s_playback->mp3d = record ? new (record) mp3dec_ex_t() : nullptr;
    const int errorcode =
            mp3dec_ex_open_buf(mp3s_playback->mp3d, mp3s_playback->data.ptr(), mp3s_playback->data.size(),
                               MP3D_SEEK_TO_SAMPLE);
    mp3s_playback->frames_mixed = 0;
    mp3s_playback->active = false;
    mp3s_playback->loops = 0;
    ERR_FAIL_COND_V(errorcode, Ref<AudioStreamPlaybackMP3>());
    return mp3s_playback;
}

void AudioStreamMP3::set_data(const PoolVector<uint8_t> &p_data) {
    const int len = p_data.size();
    PoolVector<uint8_t>::Read r = p_data.read();
    const uint8_t *bytes = len > 0 ? r.ptr() : nullptr;

    ScopedDecoder scoped;
    mp3dec_ex_t &mp3d = scoped.record;
    const int err = mp3dec_ex_open_buf(&mp3d, bytes, size_t(len), MP3D_SEEK_TO_SAMPLE);
    // Empty input arrives as null bytes and gives an error, while data without a readable format
    // can open with 0 and a rate of 0; hence both tests.
    ERR_FAIL_COND_MSG(err || mp3d.info.hz == 0,
                      "Failed to decode mp3 file. Make sure it is a valid mp3 audio file.");

    // Copied before any field changes, so running out of memory leaves the previous file and its
    // figures intact.
    AudioDataShare copy = AudioDataShare::copy_of(bytes, uint32_t(len));
    ERR_FAIL_COND_MSG(copy.is_null(), "Out of memory holding the MP3 data.");
    channels = mp3d.info.channels;
    sample_rate = float(mp3d.info.hz);
    // 176400 samples in stereo at 44100 Hz give 2 seconds.
    length = float(mp3d.samples) / (float(channels) * sample_rate);
    // Playbacks opened on the old bytes keep them until they go.
    data = std::move(copy);
}

PoolVector<uint8_t> AudioStreamMP3::get_data() const {
    return data.to_pool_vector();
}

void AudioStreamMP3::_bind_methods() {
    ClassDB::bind_method("set_data", &AudioStreamMP3::set_data);
    ClassDB::bind_method("get_data", &AudioStreamMP3::get_data);
    ClassDB::bind_method("set_loop", &AudioStreamMP3::set_loop);
    ClassDB::bind_method("has_loop", &AudioStreamMP3::has_loop);
    ClassDB::bind_method("set_loop_offset", &AudioStreamMP3::set_loop_offset);
    ClassDB::bind_method("get_loop_offset", &AudioStreamMP3::get_loop_offset);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_BYTE_ARRAY, "data", PROPERTY_HINT_NONE, "",
                                            PROPERTY_USAGE_NOEDITOR),
                          "set_data", "get_data");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "loop_offset"), "set_loop_offset", "get_loop_offset");
}
