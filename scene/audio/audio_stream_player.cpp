/*
 * Plays audio streams from scene nodes: the node's side leaves requests in shared flags and
 * positions, and the mixing side acts on them at its next chunk. A negative position means that no
 * request waits. Swapping a stream or bus name touches data the mix also uses, so those writes
 * hold the audio server's lock. AudioStreamPlayer ramps and adds its own sound to a bus, while
 * AudioPositionalPlayback keeps only the play state and brackets a mix with begin_mix and end_mix.
 * The end of a sound is noticed in a process step, which then emits "finished".
 */
#include "scene/audio/audio_stream_player.h"

#include "core/object/class_db.h"
#include "servers/audio_server.h"

// Writes the caller's field in place. Mixing looks the bus up by this name, so the assignment
// happens under the lock; with no server there is no mix to exclude and the name is simply stored.
void audio_player::set_bus(StringName &r_bus, const StringName &p_bus) {
    AudioServer *server = AudioServer::get_singleton();
    if (server) {
        server->lock();
    }
    r_bus = p_bus;
    if (server) {
        server->unlock();
    }
}

// Checks the stored name against the current bus layout and answers "Master" when no bus has it or
// there is no server. The stored name itself is untouched, so it is reported again once a bus of
// that name exists.
StringName audio_player::get_bus(const StringName &p_bus) {
    const AudioServer *server = AudioServer::get_singleton();
    if (server) {
        const String name = p_bus;
        for (int i = 0; i < server->get_bus_count(); i++) {
            if (server->get_bus_name(i) == name) {
                return p_bus;
            }
        }
    }
    return "Master";
}

// The list of buses can change at run time, so the choices are filled in whenever the property is
// queried instead of being fixed at binding.
void audio_player::validate_bus_property(PropertyInfo &r_property) {
    if (r_property.name == "bus") {
        const AudioServer *server = AudioServer::get_singleton();
        r_property.hint_string = server ? server->get_bus_name_list() : String();
    }
}

// -- Positional players -------------------------------------------------------------------------------

void AudioPositionalPlayback::set_stream(const Ref<AudioStream> &p_stream) {
    // The new playback is created before the lock is taken, which keeps the time the mix is held
    // up short.
    Ref<AudioStreamPlayback> new_playback;
    if (p_stream.is_valid()) {
        new_playback = p_stream->instance_playback();
    }
    AudioServer *server = AudioServer::get_singleton();
    if (server) {
        server->lock();
        (void)mix_buffer.resize(server->get_mix_buffer_frames());
    }
    // Old playback, active flag and pending seek go together: a seek meant for the old stream must
    // not start the new one.
    if (stream_playback.is_valid()) {
        stream_playback.unref();
        stream.unref();
        active.store(false);
        seek_request.store(-1.0f);
    }
    if (new_playback.is_valid()) {
        stream = p_stream;
        stream_playback = new_playback;
    }
    if (server) {
        server->unlock();
    }
    // A stream that could not supply a playback is not kept, so stream and stream_playback are
    // either both set or both null.
    if (p_stream.is_valid() && new_playback.is_null()) {
        stream.unref();
    }
}

// Only records the start position; finish_physics_step turns it into a real start. The is_playing
// test has to come before setplay is written, since a waiting setplay already counts as playing.
void AudioPositionalPlayback::play(Node *p_node, float p_from_pos) {
    if (!is_playing()) {
        // A fresh start keeps no record of an earlier play: its first chunk is at full level.
        prev_output_count.store(0);
    }
    if (stream_playback.is_null()) {
        return;
    }
    setplay.store(p_from_pos);
    // Output worked out for an earlier play must not be used for this one.
    output_ready.store(false);
    p_node->set_physics_process_internal(true);
}

// Also withdraws a play that has not reached its physics step yet. Physics processing is switched
// off here and no "finished" is emitted by this method.
void AudioPositionalPlayback::stop(Node *p_node) {
    if (stream_playback.is_null()) {
        return;
    }
    active.store(false);
    p_node->set_physics_process_internal(false);
    setplay.store(-1.0f);
}

void AudioPositionalPlayback::seek(float p_seconds) {
    if (stream_playback.is_valid()) {
        seek_request.store(p_seconds);
    }
}

// Between play and the next finish_physics_step active may still be false, so a waiting setplay
// counts too; otherwise a caller would see "not playing" right after play.
bool AudioPositionalPlayback::is_playing() const {
    return stream_playback.is_valid() && (active.load() || setplay.load() >= 0);
}

float AudioPositionalPlayback::get_playback_position() const {
    if (stream_playback.is_null()) {
        return 0.0f;
    }
    // A seek not yet taken by the mix is reported as the position, so a caller reads back what it
    // has just asked for.
    const float pending = seek_request.load();
    if (pending >= 0) {
        return pending;
    }
    return stream_playback->get_playback_position();
}

// Exactly one of the two fades is requested per change. Setting the same state again returns
// early, so it cannot trigger a second fade.
void AudioPositionalPlayback::set_stream_paused(bool p_pause) {
    if (p_pause == stream_paused.load()) {
        return;
    }
    stream_paused.store(p_pause);
    fade_out_pending.store(p_pause);
    fade_in_pending.store(!p_pause);
}

// Acts only if the node may not process during the pause; a node allowed to run keeps sounding,
// and one already paused gets no second fade-out.
void AudioPositionalPlayback::on_paused(const Node *p_node) {
    if (!p_node->can_process() && !stream_paused.load()) {
        stream_paused.store(true);
        fade_out_pending.store(true);
        fade_in_pending.store(false);
    }
}

void AudioPositionalPlayback::on_unpaused() {
    if (stream_paused.load()) {
        stream_paused.store(false);
        fade_in_pending.store(true);
        fade_out_pending.store(false);
    }
}

void AudioPositionalPlayback::finish_physics_step(Node *p_node) {
    // Hands the start over in a fixed order. With setplay at 2.0, seek_request becomes 2.0, then
    // active turns true, then setplay returns to -1. A mix that sees active therefore finds the
    // position, and is_playing stays true throughout.
    const float start = setplay.load();
    if (start >= 0) {
        seek_request.store(start);
        active.store(true);
        setplay.store(-1.0f);
    }
    // active was cleared by end_mix when the playback ran out. Processing is switched off before
    // the signal, so a handler that calls play can switch it on again without having that undone.
    if (!active.load()) {
        p_node->set_physics_process_internal(false);
        (void)p_node->emit_signal("finished");
    }
}

// Returns how many frames to mix, 0 meaning nothing to do. A paused playback still gets one chunk
// while its fade-out is pending. r_started tells the caller that the playback was started anew for
// this chunk.
int AudioPositionalPlayback::begin_mix(bool &r_started) {
    r_started = false;
    if (stream_playback.is_null() || !active.load() || (stream_paused.load() && !fade_out_pending.load())) {
        return 0;
    }
    const float start = seek_request.load();
    if (start >= 0) {
        stream_playback->start(start);
        seek_request.store(-1.0f);
        r_started = true;
    }
    int count = mix_buffer.size();
    // A fade-out needs only a short chunk, so the stream advances no further than that before it
    // falls silent.
    if (fade_out_pending.load() && count > FADE_CHUNK_FRAMES) {
        count = FADE_CHUNK_FRAMES;
    }
    return count;
}

// Closes a chunk opened by begin_mix and uses stream_playback unchecked, so call it only after
// begin_mix returned a non-zero count. Clearing fade_out_pending is what makes the next begin_mix
// of a paused playback return 0.
void AudioPositionalPlayback::end_mix() {
    prev_output_count.store(output_count.load());
    if (!stream_playback->is_playing()) {
        active.store(false);
    }
    output_ready.store(false);
    fade_in_pending.store(false);
    fade_out_pending.store(false);
}

// -- AudioStreamPlayer --------------------------------------------------------------------------------

void AudioStreamPlayer::_mix_chunk(bool p_fade_out) {
    int count = mix_buffer.size();
    if (p_fade_out && count > FADE_CHUNK_FRAMES) {
        count = FADE_CHUNK_FRAMES;
    }
    // An empty buffer would make the step below divide by zero.
    if (count == 0) {
        return;
    }
    AudioFrame *buffer = mix_buffer.ptrw();
    stream_playback->mix(buffer, pitch_scale, count);

    const float target_db = p_fade_out ? -80.0f : volume_db;
    float gain = audio_db_to_linear(last_mix_volume_db);
    const float step = (audio_db_to_linear(target_db) - gain) / float(count);
    for (int i = 0; i < count; i++) {
        buffer[i] = buffer[i] * gain;
        gain += step;
    }
    // The next chunk starts from this level. After a fade-out it is -80 dB, so a sound resumed
    // from pause rises again by itself.
    last_mix_volume_db = target_db;
    _add_to_bus(buffer, count);
}

void AudioStreamPlayer::_add_to_bus(const AudioFrame *p_frames, int p_count) {
    AudioServer *server = AudioServer::get_singleton();
    const int bus_index = server->thread_bus_index_by_name(bus);

    // Filled from index 0 without gaps, because the loop below stops at the first null. With three
    // channels, entries 0 to 2 are set and entry 3 ends the loop.
    AudioFrame *targets[4] = {nullptr, nullptr, nullptr, nullptr};
    // With stereo speakers there is only the first channel to feed, so mix_target has no effect.
    if (server->get_speaker_mode() == AudioDriver::SPEAKER_MODE_STEREO) {
        targets[0] = server->thread_get_channel_mix_buffer(bus_index, 0);
    } else {
        switch (mix_target) {
            case MIX_TARGET_STEREO:
                targets[0] = server->thread_get_channel_mix_buffer(bus_index, 0);
                break;
            case MIX_TARGET_SURROUND: {
                const int channels = MIN(server->get_channel_count(), 4);
                for (int k = 0; k < channels; k++) {
                    targets[k] = server->thread_get_channel_mix_buffer(bus_index, k);
                }
            } break;
            case MIX_TARGET_CENTER:
                targets[0] = server->thread_get_channel_mix_buffer(bus_index, 1);
                break;
        }
    }
    for (AudioFrame *target : targets) {
        if (!target) {
            break;
        }
        for (int i = 0; i < p_count; i++) {
            // Adds rather than assigns: other sounds share the same bus buffer.
            target[i] += p_frames[i];
        }
    }
}

// The order of the steps matters: leftover tail, pause, stop, start, then the regular chunk. Each
// request is cleared once it has been carried out.
void AudioStreamPlayer::_mix_audio() {
    // Comes before the active test because set_stream clears active right after storing the tail,
    // which would otherwise never be heard.
    if (fade_out_pending.load()) {
        _add_to_bus(fade_out_buffer.ptr(), fade_out_buffer.size());
        fade_out_pending.store(false);
    }
    if (stream_playback.is_null() || !active.load()) {
        return;
    }
    // One fading chunk goes out after a pause, then nothing is mixed and the playback stays where
    // it is. Stop and seek requests wait until the pause ends.
    if (stream_paused.load()) {
        if (pause_fade_pending.load() && stream_playback->is_playing()) {
            _mix_chunk(true);
            pause_fade_pending.store(false);
        }
        return;
    }
    if (stop_request.load()) {
        _mix_chunk(true);
        stream_playback->stop();
        stop_request.store(false);
    }
    const float seek_to = seek_request.load();
    // stop_before_seek tells which request came last. After stop and then play(3.0) within one mix
    // interval it is false, so the old sound fades, stops, and the playback starts at 3.0. When it
    // is true, the waiting position is not taken in this mix.
    if (seek_to >= 0 && !stop_before_seek.load()) {
        if (stream_playback->is_playing()) {
            _mix_chunk(true); // the old position fades under the new start
        }
        stream_playback->start(seek_to);
        seek_request.store(-1.0f);
        // The fade above left the level at -80 dB; resetting it lets the new start begin at full
        // volume instead of ramping up.
        last_mix_volume_db = volume_db;
    }
    stop_before_seek.store(false);
    _mix_chunk(false);
}

// Replaces the stream and leaves the player inactive, so the new one sounds only after play. The
// old sound's last frames are rendered here, while its playback still exists, and _mix_audio sends
// them out later.
void AudioStreamPlayer::set_stream(Ref<AudioStream> p_stream) {
    Ref<AudioStreamPlayback> new_playback;
    if (p_stream.is_valid()) {
        new_playback = p_stream->instance_playback();
    }

    AudioServer *server = AudioServer::get_singleton();
    if (server) {
        server->lock();
    }
    if (active.load() && stream_playback.is_valid() && !stream_paused.load()) {
        // The tail of the old sound, ramped to silence, goes out with the next mix.
        AudioFrame *tail = fade_out_buffer.ptrw();
        stream_playback->mix(tail, pitch_scale, FADE_OUT_FRAMES);
        float gain = audio_db_to_linear(last_mix_volume_db);
        // 0.0001 is the linear value of -80 dB, the same floor that _mix_chunk fades to.
        const float step = (0.0001f - gain) / float(FADE_OUT_FRAMES);
        for (int i = 0; i < FADE_OUT_FRAMES; i++) {
            tail[i] = tail[i] * gain;
            gain += step;
        }
        fade_out_pending.store(true);
    }
    if (server) {
        (void)mix_buffer.resize(server->get_mix_buffer_frames());
    }
    if (stream_playback.is_valid()) {
        stream_playback.unref();
        stream.unref();
        // Requests made for the old stream are dropped with it.
        active.store(false);
        seek_request.store(-1.0f);
        stop_request.store(false);
    }
    if (new_playback.is_valid()) {
        stream = p_stream;
        stream_playback = new_playback;
    }
    if (server) {
        server->unlock();
    }
    if (p_stream.is_valid() && new_playback.is_null()) {
        stream.unref();
    }
}

// Zero and negative scales are refused with an error, and the previous value stays in force.
void AudioStreamPlayer::set_pitch_scale(float p_pitch_scale) {
    ERR_FAIL_COND(p_pitch_scale <= 0.0);
    pitch_scale = p_pitch_scale;
}

// The position is stored before active is set; the other way round, the mix or the process step
// could see an active player with nothing to start, and the latter would report it finished.
// Called during playback, it restarts the sound at the new position.
void AudioStreamPlayer::play(float p_from_pos) {
    if (stream_playback.is_null()) {
        return;
    }
    seek_request.store(p_from_pos);
    stop_before_seek.store(false);
    active.store(true);
    set_process_internal(true);
}

void AudioStreamPlayer::seek(float p_seconds) {
    if (stream_playback.is_valid()) {
        seek_request.store(p_seconds);
    }
}

// Leaves active set so that the mix can still fade the sound out. The process step clears it, and
// emits "finished", once the playback no longer plays.
void AudioStreamPlayer::stop() {
    if (stream_playback.is_valid() && active.load()) {
        stop_request.store(true);
        stop_before_seek.store(true);
    }
}

// Turns false as soon as a stop is requested, although the fading chunk may still be to come.
bool AudioStreamPlayer::is_playing() const {
    return stream_playback.is_valid() && active.load() && !stop_request.load();
}

float AudioStreamPlayer::get_playback_position() {
    if (stream_playback.is_null()) {
        return 0.0f;
    }
    const float pending = seek_request.load();
    if (pending >= 0) {
        return pending;
    }
    return stream_playback->get_playback_position();
}

void AudioStreamPlayer::_set_playing(bool p_enable) {
    if (p_enable) {
        play(0.0f);
    } else {
        stop();
    }
}

void AudioStreamPlayer::set_bus(const StringName &p_bus) {
    audio_player::set_bus(bus, p_bus);
}

StringName AudioStreamPlayer::get_bus() const {
    return audio_player::get_bus(bus);
}

void AudioStreamPlayer::set_stream_paused(bool p_pause) {
    if (p_pause != stream_paused.load()) {
        stream_paused.store(p_pause);
        pause_fade_pending.store(p_pause);
    }
}

void AudioStreamPlayer::_validate_property(PropertyInfo &r_property) const {
    audio_player::validate_bus_property(r_property);
}

void AudioStreamPlayer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            if (AudioServer *server = AudioServer::get_singleton()) {
                // Registered before autoplay, and removed on leaving the tree so that the server
                // does not keep calling with this object's pointer.
                server->add_mix_callback(_mix_audios, this);
            }
            if (autoplay) {
                play(0.0f);
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            if (AudioServer *server = AudioServer::get_singleton()) {
                server->remove_mix_callback(_mix_audios, this);
            }
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
            // The playback's end is seen here, on the main thread, where the signal may go out. A
            // pending position that is no number starts nothing, so it counts as none.
            if (!active.load() ||
                (!(seek_request.load() >= 0) && (stream_playback.is_null() || !stream_playback->is_playing()))) {
                // State is settled before the signal goes out: a handler may call play, which sets
                // active and processing again, and clearing them afterwards would cancel that new
                // play.
                active.store(false);
                set_process_internal(false);
                (void)emit_signal("finished");
            }
            break;
        case NOTIFICATION_PAUSED:
            if (!can_process() && !stream_paused.load()) {
                stream_paused.store(true);
                pause_fade_pending.store(true);
            }
            break;
        case NOTIFICATION_UNPAUSED:
            if (stream_paused.load()) {
                stream_paused.store(false);
                // If the pause ends before a mix saw it, the fade is dropped and the sound goes on
                // without a dip.
                pause_fade_pending.store(false);
            }
            break;
        default:
            break;
    }
}

void AudioStreamPlayer::_bind_methods() {
    ClassDB::bind_method("set_stream", &AudioStreamPlayer::set_stream);
    ClassDB::bind_method("get_stream", &AudioStreamPlayer::get_stream);
    ClassDB::bind_method("set_volume_db", &AudioStreamPlayer::set_volume_db);
    ClassDB::bind_method("get_volume_db", &AudioStreamPlayer::get_volume_db);
    ClassDB::bind_method("set_pitch_scale", &AudioStreamPlayer::set_pitch_scale);
    ClassDB::bind_method("get_pitch_scale", &AudioStreamPlayer::get_pitch_scale);
    ClassDB::bind_method("play", &AudioStreamPlayer::play, 0.0);
    ClassDB::bind_method("seek", &AudioStreamPlayer::seek);
    ClassDB::bind_method("stop", &AudioStreamPlayer::stop);
    ClassDB::bind_method("is_playing", &AudioStreamPlayer::is_playing);
    ClassDB::bind_method("get_playback_position", &AudioStreamPlayer::get_playback_position);
    ClassDB::bind_method("set_bus", &AudioStreamPlayer::set_bus);
    ClassDB::bind_method("get_bus", &AudioStreamPlayer::get_bus);
    ClassDB::bind_method("set_autoplay", &AudioStreamPlayer::set_autoplay);
    ClassDB::bind_method("is_autoplay_enabled", &AudioStreamPlayer::is_autoplay_enabled);
    ClassDB::bind_method("set_mix_target", &AudioStreamPlayer::set_mix_target);
    ClassDB::bind_method("get_mix_target", &AudioStreamPlayer::get_mix_target);
    ClassDB::bind_method("_set_playing", &AudioStreamPlayer::_set_playing);
    ClassDB::bind_method("_is_active", &AudioStreamPlayer::_is_active);
    // Bound because the constructor connects to the server's signal by this method name.
    ClassDB::bind_method("_bus_layout_changed", &AudioStreamPlayer::_bus_layout_changed);
    ClassDB::bind_method("set_stream_paused", &AudioStreamPlayer::set_stream_paused);
    ClassDB::bind_method("get_stream_paused", &AudioStreamPlayer::get_stream_paused);
    ClassDB::bind_method("get_stream_playback", &AudioStreamPlayer::get_stream_playback);

    const StringName cls = "AudioStreamPlayer";
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"),
                          "set_stream", "get_stream");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "volume_db", PROPERTY_HINT_RANGE, "-80,24"),
                          "set_volume_db", "get_volume_db");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "pitch_scale", PROPERTY_HINT_RANGE, "0.01,4,0.01,or_greater"),
                          "set_pitch_scale", "get_pitch_scale");
    // Editor usage only: the play state can be toggled in the inspector but is not saved with the
    // scene.
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "playing", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
                          "_set_playing", "is_playing");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "is_autoplay_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream_paused"), "set_stream_paused",
                          "get_stream_paused");
    // The names in the hint stand for 0, 1 and 2, so their order has to follow the MixTarget
    // values.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "mix_target", PROPERTY_HINT_ENUM, "Stereo,Surround,Center"),
                          "set_mix_target", "get_mix_target");
    // The hint is left empty here and filled in by _validate_property.
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bus", PROPERTY_HINT_ENUM, ""), "set_bus", "get_bus");

    ClassDB::add_signal(cls, MethodInfo("finished"));

    ClassDB::bind_integer_constant(cls, "MixTarget", "MIX_TARGET_STEREO", MIX_TARGET_STEREO);
    ClassDB::bind_integer_constant(cls, "MixTarget", "MIX_TARGET_SURROUND", MIX_TARGET_SURROUND);
    ClassDB::bind_integer_constant(cls, "MixTarget", "MIX_TARGET_CENTER", MIX_TARGET_CENTER);
}

// The tail buffer gets its fixed size once, because set_stream writes FADE_OUT_FRAMES frames into
// it without checking.
AudioStreamPlayer::AudioStreamPlayer() {
    (void)fade_out_buffer.resize(FADE_OUT_FRAMES);
    if (AudioServer *server = AudioServer::get_singleton()) {
        (void)server->connect("bus_layout_changed", this, "_bus_layout_changed");
    }
}

AudioStreamPlayer::~AudioStreamPlayer() {}
