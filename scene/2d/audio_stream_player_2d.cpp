/*
 * Renders one positional sound in two halves that share the outputs array. On a physics tick
 * `_update_outputs` works out a gain pair and a bus for each listening viewport in range and then
 * raises output_ready; while that flag is still up, later ticks leave the records alone. The mix
 * callback reads those records, ramps each listener from its level in prev_outputs to the new one,
 * and adds the result into the bus buffers. The callback is registered on entering the tree and
 * removed on leaving it, because it holds a raw pointer to the node.
 */
#include "scene/2d/audio_stream_player_2d.h"

#include <cmath>

#include "core/object/class_db.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/listener_2d.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"

// `begin_mix` gives the number of frames to produce; at 0 there is nothing to mix and `end_mix` is
// not called either. Otherwise the stream is rendered once into a scratch buffer, which is then
// scaled separately for each listener.
void AudioStreamPlayer2D::_mix_audio() {
    bool started = false;
    const int count = playback.begin_mix(started);
    if (count == 0) {
        return;
    }
    AudioFrame *buffer = playback.mix_buffer.ptrw();
    // Rendered once and before the listener loop, so the stream advances by the same amount with
    // no listener, one or eight.
    playback.stream_playback->mix(buffer, pitch_scale, count);

    AudioServer *server = AudioServer::get_singleton();
    const int pairs = server->get_channel_count();
    // Both fade flags and the count are read once, so one mix treats its listeners alike even if
    // the main thread changes them meanwhile.
    const bool fade_in = playback.fade_in_pending.load();
    const bool fade_out = playback.fade_out_pending.load();
    const int output_count = playback.output_count.load();
    for (int i = 0; i < output_count; i++) {
        (void)audio_match_previous_output(outputs, prev_outputs, i, playback.prev_output_count);
        // The call above must come first: prev_outputs[i] is taken below as the level this
        // listener's ramp starts from.
        const Output &current = outputs[i];
        // A bus removed since the physics step: this listener's copy waits for the next step.
        bool buses_exist = current.bus_index >= 0;
        // Every channel pair is checked before anything is written, so a listener's copy goes to
        // the whole bus or is skipped entirely. A negative index skips the lookups.
        for (int k = 0; buses_exist && k < pairs; k++) {
            buses_exist = server->thread_channel_mix_buffer_exists(current.bus_index, k);
        }
        if (!buses_exist) {
            continue;
        }
        // A fade replaces one end of the ramp with silence: fading in starts at 0, fading out ends
        // at 0, and with both flags set the whole mix is silent.
        const AudioFrame from = fade_in ? AudioFrame(0, 0) : prev_outputs[i].vol;
        const AudioFrame to = fade_out ? AudioFrame(0, 0) : current.vol;
        // The step is added after each frame, so the target is reached at the start of the next
        // mix. From 0 to 1 over 4 frames the gains are 0, 0.25, 0.5 and 0.75.
        const AudioFrame step((to.l - from.l) / float(count), (to.r - from.r) / float(count));
        for (int k = 0; k < pairs; k++) {
            AudioFrame *target = server->thread_get_channel_mix_buffer(current.bus_index, k);
            // Each channel pair restarts the ramp, so the pairs stay at equal levels frame by
            // frame.
            AudioFrame vol = from;
            for (int j = 0; j < count; j++) {
                // Added, not assigned: the bus buffer may already hold other sounds and this
                // sound's copies for other listeners.
                target[j] += AudioFrame(buffer[j].l * vol.l, buffer[j].r * vol.r);
                vol += step;
            }
        }
        // Becomes the start of the next ramp. A listener skipped above keeps its older record.
        prev_outputs[i] = current;
    }
    playback.end_mix();
}

void AudioStreamPlayer2D::_update_outputs() {
    const Ref<World2D> world_2d = get_world_2d();
    const Vector2 global_pos = get_global_position();
    // Looked up by name on each update, so a bus that moved to another index is found again. This
    // is the fallback when no area diverts the sound.
    int bus_index = AudioServer::get_singleton()->thread_bus_index_by_name(bus);

    // The first audio-bus area under the sound diverts it.
    if (Physics2DDirectSpaceState *space_state = world_2d->get_direct_space_state()) {
        Physics2DDirectSpaceState::ShapeResult results[AREA_QUERY_MAX];
        // The query returns at most AREA_QUERY_MAX hits, so an overriding area beyond the first 32
        // has no effect.
        const int found = space_state->intersect_point(global_pos, results, AREA_QUERY_MAX, Set<RID>(), area_mask,
                                                       false, true);
        for (int i = 0; i < found; i++) {
            // The first overriding area in result order wins; the area's priority is not
            // consulted. Hits that are not areas fail the cast.
            Area2D *area = Object::cast_to<Area2D>(results[i].collider);
            if (!area || !area->is_overriding_audio_bus()) {
                continue;
            }
            bus_index = AudioServer::get_singleton()->thread_bus_index_by_name(area->get_audio_bus_name());
            break;
        }
    }

    const float multiplier = audio_db_to_linear(volume_db);
    int count = 0;
    const Vector<Viewport *> viewports = world_2d->get_notifier_index()->get_viewports();
    // A slot is used up only when a listener passes both tests below, so viewports that don't
    // listen or are too far away don't count towards MAX_OUTPUTS.
    for (int v = 0; v < viewports.size() && count < MAX_OUTPUTS; v++) {
        Viewport *viewport = viewports[v];
        if (!viewport->is_audio_listener_2d()) {
            continue;
        }
        const Vector2 screen_size = viewport->get_visible_rect().size;
        Vector2 listener_pos;
        float relative_x = 0.0f;
        // A Listener2D sets both the distance and the side, with the side measured in world units.
        // Without one, the ear is the world point at the middle of the screen, and the side is
        // measured in screen pixels.
        if (const Listener2D *listener = viewport->get_listener_2d()) {
            listener_pos = listener->get_global_position();
            relative_x = global_pos.x - listener_pos.x;
        } else {
            const Transform2D to_screen = viewport->get_global_canvas_transform() * viewport->get_canvas_transform();
            listener_pos = to_screen.affine_inverse().xform(screen_size * 0.5f);
            relative_x = to_screen.xform(global_pos).x - screen_size.x * 0.5f;
        }
        const float dist = global_pos.distance_to(listener_pos);
        // Also keeps the base of the power below between 0 and 1; a negative base with a
        // fractional exponent would give NaN.
        if (dist > max_distance) {
            continue; // out of hearing
        }
        // At 500 of 2000 pixels the base is 0.75: attenuation 1 gives a gain of 0.75, attenuation
        // 2 gives 0.5625, each then times the volume. `set_max_distance` keeps the divisor above
        // 0.
        const float gain = std::pow(1.0f - dist / max_distance, attenuation) * multiplier;
        // Without a width the side is undefined: such a listener hears the sound in the middle.
        const double pan = screen_size.x > 0.0f ? (screen_size.x * 0.5 + double(relative_x)) / screen_size.x : 0.5;
        float left = gain;
        float right = gain;
        // Pan runs from 0 at the left edge to 1 at the right. On a screen 800 wide, a sound 200
        // right of the middle has pan 0.75 and splits the gain into 0.25 left and 0.75 right.
        // Beyond an edge the near side keeps the full gain, which is also its value at the edge,
        // so crossing it makes no jump.
        if (pan < 0.0) {
            right = 0.0f;
        } else if (pan > 1.0) {
            left = 0.0f;
        } else {
            left = float(gain * (1.0 - pan));
            right = float(gain * pan);
        }
        Output &output = outputs[count++];
        output.vol = AudioFrame(left, right);
        output.bus_index = bus_index;
        output.viewport = viewport;
    }
    // Stored after the records, and the flag last, so a thread that sees output_ready set finds
    // the records and their count finished. The flag is raised with a count of 0 too, when nobody
    // is in range.
    playback.output_count.store(count);
    playback.output_ready.store(true);
}

void AudioStreamPlayer2D::set_pitch_scale(float p_pitch_scale) {
    // Zero or a negative scale is refused and the earlier one stays.
    ERR_FAIL_COND(p_pitch_scale <= 0.0);
    pitch_scale = p_pitch_scale;
}

void AudioStreamPlayer2D::set_max_distance(float p_pixels) {
    // Must stay above 0, because the falloff divides by it.
    ERR_FAIL_COND(p_pixels <= 0.0);
    max_distance = p_pixels;
}

// Setter behind the "playing" property; switching it on passes position 0, so it starts from the
// beginning.
void AudioStreamPlayer2D::_set_playing(bool p_enable) {
    if (p_enable) {
        play(0.0f);
    } else {
        stop();
    }
}

void AudioStreamPlayer2D::_validate_property(PropertyInfo &r_property) const {
    audio_player::validate_bus_property(r_property);
}

void AudioStreamPlayer2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            if (AudioServer *server = AudioServer::get_singleton()) {
                server->add_mix_callback(_mix_audios, this);
            }
            // Autoplay comes after the callback is registered, and applies again on each entry
            // into the tree.
            if (autoplay) {
                play(0.0f);
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            if (AudioServer *server = AudioServer::get_singleton()) {
                server->remove_mix_callback(_mix_audios, this);
            }
            break;
        case NOTIFICATION_PAUSED:
            playback.on_paused(this);
            break;
        case NOTIFICATION_UNPAUSED:
            playback.on_unpaused();
            break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
            const Ref<World2D> world_2d = get_world_2d();
            ERR_FAIL_COND(world_2d.is_null());
            // Records not yet taken are left as they are, since the mixing thread may be reading
            // them.
            if (!playback.output_ready.load()) {
                _update_outputs();
            }
            playback.finish_physics_step(this); // may emit "finished": nothing after it
        } break;
        default:
            break;
    }
}

void AudioStreamPlayer2D::_bind_methods() {
    ClassDB::bind_method("set_stream", &AudioStreamPlayer2D::set_stream);
    ClassDB::bind_method("get_stream", &AudioStreamPlayer2D::get_stream);
    ClassDB::bind_method("set_volume_db", &AudioStreamPlayer2D::set_volume_db);
    ClassDB::bind_method("get_volume_db", &AudioStreamPlayer2D::get_volume_db);
    ClassDB::bind_method("set_pitch_scale", &AudioStreamPlayer2D::set_pitch_scale);
    ClassDB::bind_method("get_pitch_scale", &AudioStreamPlayer2D::get_pitch_scale);
    ClassDB::bind_method("play", &AudioStreamPlayer2D::play, 0.0);
    ClassDB::bind_method("seek", &AudioStreamPlayer2D::seek);
    ClassDB::bind_method("stop", &AudioStreamPlayer2D::stop);
    ClassDB::bind_method("is_playing", &AudioStreamPlayer2D::is_playing);
    ClassDB::bind_method("get_playback_position", &AudioStreamPlayer2D::get_playback_position);
    ClassDB::bind_method("set_bus", &AudioStreamPlayer2D::set_bus);
    ClassDB::bind_method("get_bus", &AudioStreamPlayer2D::get_bus);
    ClassDB::bind_method("set_autoplay", &AudioStreamPlayer2D::set_autoplay);
    ClassDB::bind_method("is_autoplay_enabled", &AudioStreamPlayer2D::is_autoplay_enabled);
    ClassDB::bind_method("_set_playing", &AudioStreamPlayer2D::_set_playing);
    ClassDB::bind_method("_is_active", &AudioStreamPlayer2D::_is_active);
    ClassDB::bind_method("set_max_distance", &AudioStreamPlayer2D::set_max_distance);
    ClassDB::bind_method("get_max_distance", &AudioStreamPlayer2D::get_max_distance);
    ClassDB::bind_method("set_attenuation", &AudioStreamPlayer2D::set_attenuation);
    ClassDB::bind_method("get_attenuation", &AudioStreamPlayer2D::get_attenuation);
    ClassDB::bind_method("set_area_mask", &AudioStreamPlayer2D::set_area_mask);
    ClassDB::bind_method("get_area_mask", &AudioStreamPlayer2D::get_area_mask);
    ClassDB::bind_method("set_stream_paused", &AudioStreamPlayer2D::set_stream_paused);
    ClassDB::bind_method("get_stream_paused", &AudioStreamPlayer2D::get_stream_paused);
    ClassDB::bind_method("get_stream_playback", &AudioStreamPlayer2D::get_stream_playback);
    // Bound so that the constructor can connect the signal to it by name.
    ClassDB::bind_method("_bus_layout_changed", &AudioStreamPlayer2D::_bus_layout_changed);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"),
                          "set_stream", "get_stream");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "volume_db", PROPERTY_HINT_RANGE, "-80,24"),
                          "set_volume_db", "get_volume_db");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "pitch_scale", PROPERTY_HINT_RANGE, "0.01,4,0.01,or_greater"),
                          "set_pitch_scale", "get_pitch_scale");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "playing", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
                          "_set_playing", "is_playing");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "is_autoplay_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream_paused"), "set_stream_paused",
                          "get_stream_paused");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "max_distance", PROPERTY_HINT_EXP_RANGE, "1,4096,1,or_greater"),
                          "set_max_distance", "get_max_distance");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "attenuation", PROPERTY_HINT_EXP_EASING, "attenuation"),
                          "set_attenuation", "get_attenuation");
    // The list of choices is empty here; `_validate_property` handles it when the property is
    // queried.
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bus", PROPERTY_HINT_ENUM, ""), "set_bus", "get_bus");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "area_mask", PROPERTY_HINT_LAYERS_2D_PHYSICS),
                          "set_area_mask", "get_area_mask");

    ClassDB::add_signal(cls, MethodInfo("finished"));
}

// The handler's body is empty: a changed layout takes effect through the name lookup in
// `_update_outputs`.
AudioStreamPlayer2D::AudioStreamPlayer2D() {
    if (AudioServer *server = AudioServer::get_singleton()) {
        (void)server->connect("bus_layout_changed", this, "_bus_layout_changed");
    }
}

AudioStreamPlayer2D::~AudioStreamPlayer2D() {}
