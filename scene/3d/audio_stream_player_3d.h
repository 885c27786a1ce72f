#ifndef VEXEL_AUDIO_STREAM_PLAYER_3D_H
#define VEXEL_AUDIO_STREAM_PLAYER_3D_H

// AudioStreamPlayer3D: plays one AudioStream at a point of a 3D world. Each physics step works out,
// for every camera of the world whose viewport listens (at most eight), a level from the distance
// by one of four attenuation models, a gain per speaker of the current layout from the direction
// of the sound as the listener sees it, a high shelf that dulls distant or off-axis sound, a
// Doppler pitch factor, and, inside a 3D area that says so, another bus and a reverb send. The
// mixing thread mixes the stream once per period, filters and scales it per listener and speaker
// pair, and adds it into the buses; levels and filter coefficients ramp from one mix to the next.

#include "scene/3d/spatial.h"
#include "scene/3d/spatial_velocity_tracker.h"
#include "scene/audio/audio_stream_player.h"
#include "servers/audio/effects/audio_biquad_filter.h"
#include "servers/audio_server.h"

class Viewport;

class AudioStreamPlayer3D : public Spatial {
    VXCLASS(AudioStreamPlayer3D, Spatial);

public:
    enum AttenuationModel : int {
        ATTENUATION_INVERSE_DISTANCE,
        ATTENUATION_INVERSE_SQUARE_DISTANCE,
        ATTENUATION_LOGARITHMIC,
        ATTENUATION_DISABLED,
    };

    enum OutOfRangeMode : int {
        OUT_OF_RANGE_MIX,
        OUT_OF_RANGE_PAUSE,
    };

    enum DopplerTracking : int {
        DOPPLER_TRACKING_DISABLED,
        DOPPLER_TRACKING_IDLE_STEP,
        DOPPLER_TRACKING_PHYSICS_STEP,
    };

    enum {
        MAX_OUTPUTS = AudioPositionalPlayback::MAX_OUTPUTS,
        MAX_PAIRS = 4,       // speaker pairs of 7.1
        AREA_QUERY_MAX = 32, // results of the point query for audio areas
    };

    // One listener's copy of the sound.
    struct Output {
        AudioBiquadFilter filter; // set before each use
        // Two per speaker pair (2k left, 2k + 1 right); their history carries over between mixes.
        AudioBiquadFilter::Processor filter_process[MAX_PAIRS * 2];
        AudioFrame vol[MAX_PAIRS]; // linear gain per speaker pair
        float filter_gain = 0.0f;  // linear gain of the high shelf
        float pitch_scale = 0.0f;  // the Doppler factor
        int bus_index = -1;
        int reverb_bus_index = -1; // -1: no reverb send
        AudioFrame reverb_vol[MAX_PAIRS];
        Viewport *viewport = nullptr; // the listener; identity only, never dereferenced by the mix
    };

    // Gains per speaker for a source direction (unit vector or zero), by the speaker mode; the
    // speakers' own directions are those of a 7.1 layout seen from the listener (-Z ahead).
    static void compute_speaker_gains(AudioDriver::SpeakerMode p_mode, const Vector3 &p_source, AudioFrame r_vol[MAX_PAIRS]);

private:
    AudioPositionalPlayback playback;
    Output outputs[MAX_OUTPUTS];      // written by the physics step while output_ready is clear
    Output prev_outputs[MAX_OUTPUTS]; // the mixing thread's; holds the filters' history

    AttenuationModel attenuation_model = ATTENUATION_INVERSE_DISTANCE;
    float unit_db = 0.0f;
    float unit_size = 1.0f; // where the inverse models give 0 dB
    float max_db = 3.0f;    // cap on the level
    float pitch_scale = 1.0f;
    bool autoplay = false;
    StringName bus;
    uint32_t area_mask = 1;
    bool emission_angle_enabled = false;
    float emission_angle = 45.0f; // degrees, 0 to 90
    float emission_angle_filter_attenuation_db = -12.0f;
    float attenuation_filter_cutoff_hz = 5000.0f;
    float attenuation_filter_db = -24.0f;
    float max_distance = 0.0f; // 0: no limit
    Ref<SpatialVelocityTracker> velocity_tracker;
    DopplerTracking doppler_tracking = DOPPLER_TRACKING_DISABLED;
    OutOfRangeMode out_of_range_mode = OUT_OF_RANGE_MIX;

    static void _mix_audios(void *p_self) { static_cast<AudioStreamPlayer3D *>(p_self)->_mix_audio(); }
    void _mix_audio();
    void _update_outputs();
    float _get_attenuation_db(float p_distance) const;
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

    void set_unit_db(float p_volume) { unit_db = p_volume; }
    float get_unit_db() const { return unit_db; }
    void set_unit_size(float p_volume) { unit_size = p_volume; }
    float get_unit_size() const { return unit_size; }
    void set_max_db(float p_boost) { max_db = p_boost; }
    float get_max_db() const { return max_db; }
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

    void set_max_distance(float p_metres);
    float get_max_distance() const { return max_distance; }
    void set_area_mask(uint32_t p_mask) { area_mask = p_mask; }
    uint32_t get_area_mask() const { return area_mask; }
    void set_emission_angle(float p_angle);
    float get_emission_angle() const { return emission_angle; }
    void set_emission_angle_enabled(bool p_enable) { emission_angle_enabled = p_enable; }
    bool is_emission_angle_enabled() const { return emission_angle_enabled; }
    void set_emission_angle_filter_attenuation_db(float p_db) { emission_angle_filter_attenuation_db = p_db; }
    float get_emission_angle_filter_attenuation_db() const { return emission_angle_filter_attenuation_db; }
    void set_attenuation_filter_cutoff_hz(float p_hz) { attenuation_filter_cutoff_hz = p_hz; }
    float get_attenuation_filter_cutoff_hz() const { return attenuation_filter_cutoff_hz; }
    void set_attenuation_filter_db(float p_db) { attenuation_filter_db = p_db; }
    float get_attenuation_filter_db() const { return attenuation_filter_db; }
    void set_attenuation_model(AttenuationModel p_model);
    AttenuationModel get_attenuation_model() const { return attenuation_model; }
    void set_out_of_range_mode(OutOfRangeMode p_mode);
    OutOfRangeMode get_out_of_range_mode() const { return out_of_range_mode; }
    void set_doppler_tracking(DopplerTracking p_tracking);
    DopplerTracking get_doppler_tracking() const { return doppler_tracking; }

    void set_stream_paused(bool p_pause) { playback.set_stream_paused(p_pause); }
    bool get_stream_paused() const { return playback.stream_paused.load(); }
    Ref<AudioStreamPlayback> get_stream_playback() { return playback.stream_playback; }

    // The level in dB at a distance, by the attenuation model, unit size, unit level and cap.
    float get_attenuation_db(float p_distance) const { return _get_attenuation_db(p_distance); }
    // The records of the last physics step (tests, tools): valid while is_output_ready().
    int get_output_count() const { return playback.output_count.load(); }
    const Output &get_output(int p_index) const { return outputs[CLAMP(p_index, 0, MAX_OUTPUTS - 1)]; }
    bool is_output_ready() const { return playback.output_ready.load(); }
    Ref<SpatialVelocityTracker> get_velocity_tracker() const { return velocity_tracker; }

    AudioStreamPlayer3D();
    ~AudioStreamPlayer3D() override;
};

VARIANT_ENUM_CAST(AudioStreamPlayer3D::AttenuationModel)
VARIANT_ENUM_CAST(AudioStreamPlayer3D::OutOfRangeMode)
VARIANT_ENUM_CAST(AudioStreamPlayer3D::DopplerTracking)

#endif // VEXEL_AUDIO_STREAM_PLAYER_3D_H
