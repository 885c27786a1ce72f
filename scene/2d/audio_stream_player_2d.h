#ifndef VEXEL_AUDIO_STREAM_PLAYER_2D_H
#define VEXEL_AUDIO_STREAM_PLAYER_2D_H

// AudioStreamPlayer2D: plays one AudioStream at a point of a 2D world. Each physics step works out,
// for every viewport of the world that listens to 2D sound (at most eight), how loud the sound is
// there (falling off with distance up to max_distance) and how it pans between left and right;
// the audio server's mixing thread mixes the stream once and adds it, scaled per listener, into
// the bus, which a 2D area overriding the audio bus may replace. Levels ramp from one mix to the
// next, so a moving sound never steps.

#include "scene/2d/node_2d.h"
#include "scene/audio/audio_stream_player.h"

class Viewport;

class AudioStreamPlayer2D : public Node2D {
    VXCLASS(AudioStreamPlayer2D, Node2D);

public:
    enum {
        MAX_OUTPUTS = AudioPositionalPlayback::MAX_OUTPUTS,
        AREA_QUERY_MAX = 32, // results of the point query for audio-bus areas
    };

    // One listener's copy of the sound.
    struct Output {
        AudioFrame vol;               // linear gain of the left and right channel
        int bus_index = 0;            // the bus this listener's copy goes to
        Viewport *viewport = nullptr; // the listener; identity only, never dereferenced by the mix
    };

private:
    AudioPositionalPlayback playback;
    Output outputs[MAX_OUTPUTS];      // written by the physics step while output_ready is clear
    Output prev_outputs[MAX_OUTPUTS]; // the mixing thread's

    float volume_db = 0.0f;
    float pitch_scale = 1.0f; // above 0
    bool autoplay = false;
    StringName bus;
    uint32_t area_mask = 1;
    float max_distance = 2000.0f; // pixels, above 0
    float attenuation = 1.0f;     // exponent of the distance falloff

    static void _mix_audios(void *p_self) { static_cast<AudioStreamPlayer2D *>(p_self)->_mix_audio(); }
    void _mix_audio();
    void _update_outputs();
    void _set_playing(bool p_enable);
    bool _is_active() const { return playback.active.load(); }
    void _bus_layout_changed() {}

protected:
    void _validate_property(PropertyInfo &r_property) const override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_stream(Ref<AudioStream> p_stream) { playback.set_stream(p_stream); }
    Ref<AudioStream> get_stream() const { return playback.stream; }

    void set_volume_db(float p_volume) { volume_db = p_volume; }
    float get_volume_db() const { return volume_db; }
    void set_pitch_scale(float p_pitch_scale);
    float get_pitch_scale() const { return pitch_scale; }

    void play(float p_from_pos = 0.0f) { playback.play(this, p_from_pos); }
    void seek(float p_seconds) { playback.seek(p_seconds); }
    void stop() { playback.stop(this); }
    bool is_playing() const { return playback.is_playing(); }
    float get_playback_position() { return playback.get_playback_position(); }

    void set_bus(const StringName &p_bus) { audio_player::set_bus(bus, p_bus); }
    StringName get_bus() const { return audio_player::get_bus(bus); }

    void set_autoplay(bool p_enable) { autoplay = p_enable; }
    bool is_autoplay_enabled() { return autoplay; }

    void set_max_distance(float p_pixels);
    float get_max_distance() const { return max_distance; }
    void set_attenuation(float p_curve) { attenuation = p_curve; }
    float get_attenuation() const { return attenuation; }
    void set_area_mask(uint32_t p_mask) { area_mask = p_mask; }
    uint32_t get_area_mask() const { return area_mask; }

    void set_stream_paused(bool p_pause) { playback.set_stream_paused(p_pause); }
    bool get_stream_paused() const { return playback.stream_paused.load(); }

    Ref<AudioStreamPlayback> get_stream_playback() { return playback.stream_playback; }

    // The records of the last physics step (tests, tools): valid while is_output_ready().
    int get_output_count() const { return playback.output_count.load(); }
    const Output &get_output(int p_index) const { return outputs[CLAMP(p_index, 0, MAX_OUTPUTS - 1)]; }
    bool is_output_ready() const { return playback.output_ready.load(); }

    AudioStreamPlayer2D();
    ~AudioStreamPlayer2D() override;
};

#endif // VEXEL_AUDIO_STREAM_PLAYER_2D_H
