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

// What the three players share: the bus property and the decibel conversion.
namespace audio_player {

// Stores the bus name under the audio server lock (the mix reads it).
void set_bus(StringName &r_bus, const StringName &p_bus);
// The stored name while a bus has it, otherwise "Master".
StringName get_bus(const StringName &p_bus);
// Fills the "bus" property's choices with the current bus names.
void validate_bus_property(PropertyInfo &r_property);

} // namespace audio_player

// The stream, playback and start/stop/pause protocol of the positional players (2D and 3D). The
// main thread asks through `setplay`; the node's next physics step hands that to `seek_request`
// and fills the output records, then sets `output_ready`; the mix callback starts the playback,
// mixes, uses the records and clears `output_ready`. `active` ends when a mix finds the playback
// stopped, and the physics step after that emits "finished".
struct AudioPositionalPlayback {
    enum {
        MAX_OUTPUTS = 8,
        FADE_CHUNK_FRAMES = 128, // the last chunk before a pause
    };

    Ref<AudioStreamPlayback> stream_playback;
    Ref<AudioStream> stream;
    Vector<AudioFrame> mix_buffer; // sized by set_stream, under the lock
    std::atomic<float> setplay{-1.0f};      // start position asked by play; negative: none
    std::atomic<float> seek_request{-1.0f}; // start position for the next mix; negative: none
    std::atomic<bool> active{false};
    std::atomic<bool> output_ready{false};
    std::atomic<int> output_count{0};
    std::atomic<int> prev_output_count{0};
    std::atomic<bool> stream_paused{false};
    std::atomic<bool> fade_in_pending{false};
    std::atomic<bool> fade_out_pending{false};

    // Stream replacement: a new playback is made before the lock; the old one is dropped and the
    // player is left idle; a stream that makes no playback leaves the player empty.
    void set_stream(const Ref<AudioStream> &p_stream);
    void play(Node *p_node, float p_from_pos);
    void stop(Node *p_node);
    void seek(float p_seconds);
    bool is_playing() const;
    float get_playback_position() const;
    void set_stream_paused(bool p_pause);
    // NOTIFICATION_PAUSED and NOTIFICATION_UNPAUSED.
    void on_paused(const Node *p_node);
    void on_unpaused();
    // The end of every physics step: a pending play becomes active; an ended one says "finished".
    void finish_physics_step(Node *p_node);

    // Mixing thread. Starts a pending seek and answers the chunk length, 0 when nothing is to be
    // mixed; r_started tells whether the playback has just been started.
    int begin_mix(bool &r_started);
    // After the records are used: the previous records count, the end of the playback, the flags.
    void end_mix();
};

// Matching of the current output records with the previous mix's, by listener (the viewport). On
// return p_prev[i] is the previous record of p_outputs[i], or a copy of it when the listener is
// new; the result says whether it was found.
template <class Record>
bool audio_match_previous_output(Record *p_outputs, Record *p_prev, int p_index, std::atomic<int> &r_prev_count) {
    const int prev_count = r_prev_count.load();
    for (int j = p_index; j < prev_count; j++) {
        if (p_prev[j].viewport != p_outputs[p_index].viewport) {
            continue;
        }
        if (j != p_index) {
            const Record swap = p_prev[j];
            p_prev[j] = p_prev[p_index];
            p_prev[p_index] = swap;
        }
        return true;
    }
    if (prev_count < AudioPositionalPlayback::MAX_OUTPUTS) {
        p_prev[prev_count] = p_prev[p_index];
        r_prev_count.store(prev_count + 1);
    }
    p_prev[p_index] = p_outputs[p_index];
    return false;
}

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
