#ifndef VEXEL_AUDIO_STREAM_PLAYER_H
#define VEXEL_AUDIO_STREAM_PLAYER_H

// AudioStreamPlayer: a node that plays one AudioStream, without position, into a named bus.
//
// The main thread asks for play, seek, stop and pause through a few atomic words; the audio
// server's mixing thread (the mix callback, under the server lock) acts on them: it starts, stops
// and mixes the playback and adds the frames into the bus. The only main-thread writes to the
// playback or the buffers happen in set_stream, under the same lock. Level changes ramp linearly
// across the next chunk, and stops, restarts and stream changes fade the old sound out instead of
// cutting it, so no step is heard.

#include <atomic>

#include "scene/main/node.h"
#include "servers/audio/audio_stream.h"

class AudioStreamPlayer : public Node {
    VXCLASS(AudioStreamPlayer, Node);

public:
    enum MixTarget : int {
        MIX_TARGET_STEREO,
        MIX_TARGET_SURROUND,
        MIX_TARGET_CENTER,
    };

    enum {
        FADE_OUT_FRAMES = 512,  // tail of a replaced playback
        FADE_CHUNK_FRAMES = 128, // fade of a stop, a restart or a pause
    };

private:
    Ref<AudioStreamPlayback> stream_playback;
    Ref<AudioStream> stream;
    Vector<AudioFrame> mix_buffer;
    Vector<AudioFrame> fade_out_buffer;
    std::atomic<bool> fade_out_pending{false};

    std::atomic<float> seek_request{-1.0f}; // negative: none
    std::atomic<bool> active{false};
    std::atomic<bool> stop_request{false};
    std::atomic<bool> stop_before_seek{false};

    float last_mix_volume_db = 0.0f; // mixing thread, and set_stream under the lock
    float pitch_scale = 1.0f;        // above 0
    float volume_db = 0.0f;
    bool autoplay = false;
    std::atomic<bool> stream_paused{false};
    std::atomic<bool> pause_fade_pending{false};
    StringName bus;
    MixTarget mix_target = MIX_TARGET_STEREO;

    static void _mix_audios(void *p_self) { static_cast<AudioStreamPlayer *>(p_self)->_mix_audio(); }
    void _mix_audio();
    void _mix_chunk(bool p_fade_out);
    void _add_to_bus(const AudioFrame *p_frames, int p_count);
    void _set_playing(bool p_enable);
    bool _is_active() const { return active.load(); }
    void _bus_layout_changed() {}

protected:
    void _validate_property(PropertyInfo &r_property) const override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_stream(Ref<AudioStream> p_stream);
    Ref<AudioStream> get_stream() const { return stream; }

    void set_volume_db(float p_volume) { volume_db = p_volume; }
    float get_volume_db() const { return volume_db; }
    void set_pitch_scale(float p_pitch_scale);
    float get_pitch_scale() const { return pitch_scale; }

    void play(float p_from_pos = 0.0f);
    void seek(float p_seconds);
    void stop();
    bool is_playing() const;
    float get_playback_position();

    void set_bus(const StringName &p_bus);
    StringName get_bus() const;

    void set_autoplay(bool p_enable) { autoplay = p_enable; }
    bool is_autoplay_enabled() { return autoplay; }

    void set_mix_target(MixTarget p_target) { mix_target = p_target; }
    MixTarget get_mix_target() const { return mix_target; }

    void set_stream_paused(bool p_pause);
    bool get_stream_paused() const { return stream_paused.load(); }

    Ref<AudioStreamPlayback> get_stream_playback() { return stream_playback; }

    AudioStreamPlayer();
    ~AudioStreamPlayer() override;
};

VARIANT_ENUM_CAST(AudioStreamPlayer::MixTarget)

#endif // VEXEL_AUDIO_STREAM_PLAYER_H
