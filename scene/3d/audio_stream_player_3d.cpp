/*
 * Plays one stream to several listening viewports at once, each with its own panning, loudness,
 * filter and reverb send. The work has two halves: during the physics step _update_outputs() turns
 * positions, areas and velocities into a list of outputs, and _mix_audio() reads that list to add
 * samples to the audio buses. They share outputs, output_count and output_ready, and the physics
 * step writes a new list only while output_ready is false. _mix_audio() also keeps prev_outputs,
 * the values of the block before, so that levels and filters can glide instead of jumping. The
 * node is registered with the mixer only between entering and leaving the tree.
 */
#include "scene/3d/audio_stream_player_3d.h"

#include <cmath>

#include "core/object/class_db.h"
#include "scene/3d/area.h"
#include "scene/3d/camera.h"
#include "scene/3d/listener.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "servers/audio_server.h"
#include "servers/physics_server.h"

namespace {

constexpr float SQRT_HALF = 0.70710677f;
// The exponent of the panning curve: higher values concentrate a sound on the speakers nearest to
// its direction.
constexpr float SPEAKER_TIGHTNESS = 4.0f;
constexpr float SOUND_SPEED = 343.0f; // units per second, for the Doppler factor

struct Speaker {
    Vector3 direction;
    float effective_number_of_speakers = 0.0f;
    float squared_gain = 0.0f;
};

// Directions in the listener's space, with -Z ahead and +X to the right. The order is a contract:
// speaker_count() takes a prefix of this table, and compute_speaker_gains() sorts its volumes into
// stereo pairs by these indices.
const Vector3 speaker_directions[7] = {
        Vector3(-SQRT_HALF, 0, -SQRT_HALF), // front left
        Vector3(SQRT_HALF, 0, -SQRT_HALF),  // front right
        Vector3(0, 0, -1),                  // center
        Vector3(-SQRT_HALF, 0, SQRT_HALF),  // rear left
        Vector3(SQRT_HALF, 0, SQRT_HALF),   // rear right
        Vector3(-1, 0, 0),                  // side left
        Vector3(1, 0, 0),                   // side right
};

// Counts only the speakers that have a direction; the low-frequency channel is left out and gets
// its gain separately.
int speaker_count(AudioDriver::SpeakerMode p_mode) {
    switch (p_mode) {
        case AudioDriver::SPEAKER_SURROUND_31:
            return 3;
        case AudioDriver::SPEAKER_SURROUND_51:
            return 5;
        case AudioDriver::SPEAKER_SURROUND_71:
            return 7;
        default:
            return 2;
    }
}

AudioFrame scaled(const AudioFrame &p_frame, const AudioFrame &p_gain) {
    return AudioFrame(p_frame.l * p_gain.l, p_frame.r * p_gain.r);
}

// The change per frame that leads from p_from to p_to in p_count frames, so p_count must not be
// zero. Going from 0 to 1 in 512 frames gives 1/512; the last frame is still one step short, and
// the next block starts exactly at the target.
AudioFrame ramp_step(const AudioFrame &p_from, const AudioFrame &p_to, int p_count) {
    return AudioFrame((p_to.l - p_from.l) / float(p_count), (p_to.r - p_from.r) / float(p_count));
}

} // namespace

// Spreads a sound over the speakers by direction alone; distance is applied by the caller.
// p_source is a unit vector in listener space, or zero for a sound at the listener's position, in
// which case each dot product is 0 and no direction is favoured.
void AudioStreamPlayer3D::compute_speaker_gains(AudioDriver::SpeakerMode p_mode, const Vector3 &p_source,
                                                AudioFrame r_vol[MAX_PAIRS]) {
    const int count = speaker_count(p_mode);
    // Built speaker by speaker: the speakers after the one being filled still have no direction,
    // so each of them counts 0.5 towards its effective number.
    Speaker speakers[7];
    for (int i = 0; i < count; i++) {
        Speaker &speaker = speakers[i];
        speaker.direction = speaker_directions[i];
        speaker.squared_gain = 0.0f;
        speaker.effective_number_of_speakers = 0.0f;
        for (int j = 0; j < count; j++) {
            speaker.effective_number_of_speakers += 0.5f * (1.0f + speaker.direction.dot(speakers[j].direction));
        }
    }
    float sum_squared = 0.0f;
    for (int i = 0; i < count; i++) {
        Speaker &speaker = speakers[i];
        // In stereo both effective numbers are 1 + 0.5 = 1.5. A sound exactly at the front left
        // has dot products 1 and 0, giving 0.5 * 16 / 1.5 = 5.33 on the left and 0.5 * 1 / 1.5 =
        // 0.33 on the right. A speaker directly opposite the sound gets 0.
        const float gain = 0.5f * std::pow(1.0f + speaker.direction.dot(p_source), SPEAKER_TIGHTNESS) /
                           speaker.effective_number_of_speakers;
        speaker.squared_gain = gain * gain;
        sum_squared += speaker.squared_gain;
    }
    float volume[7] = {};
    for (int i = 0; i < count; i++) {
        // Scales the gains so that their squares add up to 1, which keeps the total power equal in
        // every direction. The stereo example above becomes about 0.998 and 0.062, and a sound
        // straight ahead gives 0.707 on both sides.
        volume[i] = sum_squared > 0.0f ? std::sqrt(speakers[i].squared_gain / sum_squared) : 0.0f;
    }
    for (int k = 0; k < MAX_PAIRS; k++) {
        r_vol[k] = AudioFrame(0, 0);
    }
    // Each larger layout adds its own pair and falls through to the smaller ones, so the order of
    // the cases matters. Pairs that the mode does not have keep the zeros written above.
    switch (p_mode) {
        case AudioDriver::SPEAKER_SURROUND_71:
            r_vol[3] = AudioFrame(volume[5], volume[6]);
            [[fallthrough]];
        case AudioDriver::SPEAKER_SURROUND_51:
            r_vol[2] = AudioFrame(volume[3], volume[4]);
            [[fallthrough]];
        case AudioDriver::SPEAKER_SURROUND_31:
            r_vol[1] = AudioFrame(volume[2], 1.0f); // the low-frequency slot at full gain
            [[fallthrough]];
        default:
            r_vol[0] = AudioFrame(volume[0], volume[1]);
    }
}

// Gives the level in decibels for a distance: unit_size is where the models reach about 0 dB, then
// unit_db is added, and max_db caps the sum.
float AudioStreamPlayer3D::_get_attenuation_db(float p_distance) const {
    float att = 0.0f;
    switch (attenuation_model) {
        case ATTENUATION_INVERSE_DISTANCE: {
            const float x = p_distance / unit_size;
            // The small addend keeps the logarithm finite at distance 0, where the result is about
            // 100 dB and max_db takes over. At twice unit_size this model gives about -6 dB.
            att = float(8.685889638065037 * std::log(1.0 / (double(x) + 0.00001)));
        } break;
        case ATTENUATION_INVERSE_SQUARE_DISTANCE: {
            float x = p_distance / unit_size;
            // Squaring the ratio doubles the decibels: twice unit_size gives about -12 dB.
            x *= x;
            att = float(8.685889638065037 * std::log(1.0 / (double(x) + 0.00001)));
        } break;
        case ATTENUATION_LOGARITHMIC:
            // std::log is the natural logarithm, so this model falls faster than the two above:
            // twice unit_size gives about -13.9 dB.
            att = float(-20.0 * std::log(double(p_distance / unit_size) + 0.00001));
            break;
        case ATTENUATION_DISABLED:
            break;
        default:
            // An unknown model reports the error but still yields a level, the same as with
            // attenuation disabled.
            ERR_PRINT("Unknown attenuation type");
            break;
    }
    att += unit_db;
    return att > max_db ? max_db : att;
}

void AudioStreamPlayer3D::_mix_audio() {
    bool started = false;
    const int count = playback.begin_mix(started);
    // Leaving early on an empty block also protects ramp_step(), which divides by count.
    if (count == 0) {
        return;
    }
    AudioServer *server = AudioServer::get_singleton();
    const int output_count = playback.output_count.load();
    AudioFrame *buffer = playback.mix_buffer.ptrw();
    // With no output and OUT_OF_RANGE_PAUSE the stream is not mixed, so it does not advance. With
    // OUT_OF_RANGE_MIX it runs on at its normal rate into a buffer that no bus receives, and is at
    // the right position when a listener returns.
    if (output_count > 0 || out_of_range_mode == OUT_OF_RANGE_MIX) {
        float rate = 1.0f;
        if (output_count > 0) {
            float sum = 0.0f;
            for (int i = 0; i < output_count; i++) {
                // The stream is decoded once for all outputs, so they cannot have separate Doppler
                // rates and share the mean: 0.9 for one listener and 1.1 for another play at 1.0.
                sum += outputs[i].pitch_scale;
            }
            rate = sum / float(output_count);
        }
        playback.stream_playback->mix(buffer, pitch_scale * rate, count);
    }

    const int pairs = server->get_channel_count();
    const float mix_rate = server->get_mix_rate();
    const bool fade_in = playback.fade_in_pending.load();
    const bool fade_out = playback.fade_out_pending.load();
    for (int i = 0; i < output_count; i++) {
        const bool found = audio_match_previous_output(outputs, prev_outputs, i, playback.prev_output_count);
        // Filter history can be carried on only if this output also existed in the previous block
        // and the sound did not just start; otherwise the filters begin from silence.
        const bool interpolate = found && !started;
        Output &current = outputs[i];
        const Output &previous = prev_outputs[i];
        for (int k = 0; k < pairs && k < MAX_PAIRS; k++) {
            // An output without a valid bus adds nothing, neither the direct sound nor the reverb,
            // but it is still recorded as the previous output below.
            if (current.bus_index < 0) {
                break;
            }
            if (!server->thread_channel_mix_buffer_exists(current.bus_index, k)) {
                continue; // the bus lost this pair since the physics step
            }
            // The pause fades replace one end of the ordinary volume ramp: a fade-in starts from
            // silence and a fade-out ends in it, each within this single block.
            const AudioFrame from = fade_in ? AudioFrame(0, 0) : previous.vol[k];
            const AudioFrame to = fade_out ? AudioFrame(0, 0) : current.vol[k];
            const AudioFrame step = ramp_step(from, to, count);

            // The high shelf lowers the part above the cutoff by filter_gain, which
            // _update_outputs() derives from distance and emission angle. A gain of 1 leaves the
            // sound as it is.
            current.filter.set_mode(AudioBiquadFilter::BIQUAD_HIGHSHELF);
            current.filter.set_sampling_rate(mix_rate);
            current.filter.set_cutoff(attenuation_filter_cutoff_hz);
            current.filter.set_resonance(1.0f);
            current.filter.set_stages(1);
            current.filter.set_gain(current.filter_gain);
            // Every pair needs two processors, one per side, because each keeps the history of its
            // own signal; pair 3 uses numbers 6 and 7.
            AudioBiquadFilter::Processor &left = current.filter_process[2 * k];
            AudioBiquadFilter::Processor &right = current.filter_process[2 * k + 1];
            if (interpolate) {
                // Copying brings over the filter's history from the last block. The copies are
                // then bound to the current filter, and passing count spreads the change of
                // coefficients over the block, which is why the loop below uses
                // process_one_ramped() for them.
                left = previous.filter_process[2 * k];
                right = previous.filter_process[2 * k + 1];
                left.set_filter(&current.filter);
                right.set_filter(&current.filter);
                left.update_coefficients(count);
                right.update_coefficients(count);
            } else {
                left.set_filter(&current.filter);
                right.set_filter(&current.filter);
                // With no history to continue, the old state is cleared and the new coefficients
                // apply from the first frame.
                left.clear();
                right.clear();
                left.update_coefficients();
                right.update_coefficients();
            }

            AudioFrame *target = server->thread_get_channel_mix_buffer(current.bus_index, k);
            AudioFrame vol = from;
            for (int j = 0; j < count; j++) {
                AudioFrame frame = scaled(buffer[j], vol);
                if (interpolate) {
                    frame.l = left.process_one_ramped(frame.l);
                    frame.r = right.process_one_ramped(frame.r);
                } else {
                    frame.l = left.process_one(frame.l);
                    frame.r = right.process_one(frame.r);
                }
                // Samples are added, not assigned, since other players and other outputs of this
                // one may already have written to the same bus.
                target[j] += frame;
                vol += step;
            }

            // The reverb send: unfiltered, and without the pause fades.
            if (current.reverb_bus_index < 0 ||
                !server->thread_channel_mix_buffer_exists(current.reverb_bus_index, k)) {
                continue;
            }
            AudioFrame send = current.reverb_vol[k];
            AudioFrame send_step;
            // The previous level is a valid starting point only on the same reverb bus. After a
            // change of bus the send begins directly at its new level.
            if (current.reverb_bus_index == previous.reverb_bus_index) {
                send = previous.reverb_vol[k];
                send_step = ramp_step(send, current.reverb_vol[k], count);
            }
            AudioFrame *reverb = server->thread_get_channel_mix_buffer(current.reverb_bus_index, k);
            for (int j = 0; j < count; j++) {
                reverb[j] += scaled(buffer[j], send);
                send += send_step;
            }
        }
        // Copies the whole output, filter processors included, after all pairs are done. The next
        // block takes its starting volumes and filter history from here.
        prev_outputs[i] = current;
    }
    playback.end_mix();
}

// Builds one output for each camera whose viewport is an audio listener, up to MAX_OUTPUTS. It
// dereferences the world without a check, so the caller has to rule out a null one.
void AudioStreamPlayer3D::_update_outputs() {
    const Ref<World> world = get_world();
    const Vector3 source_velocity =
            doppler_tracking != DOPPLER_TRACKING_DISABLED ? velocity_tracker->get_tracked_linear_velocity() : Vector3();
    const Transform global_transform = get_global_transform();
    const Vector3 global_pos = global_transform.origin;
    AudioServer *server = AudioServer::get_singleton();
    const int default_bus = server->thread_bus_index_by_name(bus);

    // The first area under the sound that overrides the bus or sends to a reverb bus.
    PhysicsDirectSpaceState *space_state = world->get_direct_space_state();
    Area *area = nullptr;
    if (space_state) {
        PhysicsDirectSpaceState::ShapeResult results[AREA_QUERY_MAX];
        const int found = space_state->intersect_point(global_pos, results, AREA_QUERY_MAX, Set<RID>(), area_mask,
                                                       false, true);
        // The search stops at the first suitable area in the order the physics query returns them;
        // when areas overlap, distance plays no part in the choice.
        for (int i = 0; i < found && !area; i++) {
            Area *candidate = Object::cast_to<Area>(results[i].collider);
            if (candidate && (candidate->is_overriding_audio_bus() || candidate->is_using_reverb_bus())) {
                area = candidate;
            }
        }
    }
    const bool uniform_reverb = area && area->is_using_reverb_bus() && area->get_reverb_uniformity() > 0;

    const AudioDriver::SpeakerMode speaker_mode = server->get_speaker_mode();
    const int channel_count = server->get_channel_count();
    const int n_pairs = MIN(int(speaker_mode) + 1, int(MAX_PAIRS));
    int count = 0;
    const Vector<Camera *> cameras = world->get_notifier_index()->get_cameras();
    for (int c = 0; c < cameras.size() && count < MAX_OUTPUTS; c++) {
        Camera *camera = cameras[c];
        Viewport *viewport = camera->get_viewport();
        if (!viewport || !viewport->is_audio_listener()) {
            continue;
        }
        Listener *listener = viewport->get_listener();
        // A Listener in the viewport takes the place of the camera as the point of hearing.
        const Transform hearing = listener ? listener->get_global_transform() : camera->get_global_transform();
        // Orthonormalizing first takes any scale out of the listener's transform, which would
        // otherwise distort both the distance and the direction.
        const Vector3 local = hearing.orthonormalized().affine_inverse().xform(global_pos);
        const float dist = local.length();

        Vector3 area_local;
        if (uniform_reverb && space_state) {
            // For a uniform reverb the sound seems to come from the area itself, so what counts is
            // the point of the area closest to the listener, not the position of the player.
            const Vector3 closest = space_state->get_closest_point_to_object_volume(area->get_rid(), hearing.origin);
            area_local = hearing.affine_inverse().xform(closest);
        }
        if (max_distance > 0 && uniform_reverb && area_local.length() > max_distance) {
            continue;
        }

        float multiplier = audio_db_to_linear(_get_attenuation_db(dist));
        if (max_distance > 0) {
            // On top of the attenuation model the level falls linearly to zero at max_distance:
            // with a limit of 100, a distance of 25 leaves 0.75 of it and 100 or more leaves 0. A
            // limit of 0 switches this off.
            multiplier = float(double(multiplier) * MAX(0.0, 1.0 - double(dist) / double(max_distance)));
        }

        Output output;
        output.bus_index = default_bus;
        output.reverb_bus_index = -1;
        output.viewport = viewport;

        // The quieter the sound, the more its treble is cut: a multiplier of 0.25 with
        // attenuation_filter_db at -24 gives -18 dB. MIN keeps sounds louder than 1 at 0 dB, where
        // the sign would otherwise turn and boost the treble.
        float filter_db = (1.0f - MIN(1.0f, multiplier)) * attenuation_filter_db;
        if (emission_angle_enabled) {
            const Vector3 to_source = global_pos - hearing.origin;
            const Vector3 toward = to_source.length() > 0 ? to_source.normalized() : Vector3();
            // Compares the direction from listener to source with the source's own Z axis. The
            // angle is 0 when the listener lies along the source's -Z, so the emission cone opens
            // that way.
            const float c_angle = toward.dot(global_transform.basis.get_axis(2).normalized());
            // Rounding can push the dot product slightly past 1, for which acos has no result,
            // hence the clamp. The factor converts radians to degrees, the unit of emission_angle.
            const float angle = std::acos(CLAMP(c_angle, -1.0f, 1.0f)) * 57.29578f;
            if (angle > emission_angle) {
                filter_db += emission_angle_filter_attenuation_db;
            }
        }
        output.filter_gain = audio_db_to_linear(filter_db);

        // At distance 0 there is no direction to normalize; the zero vector is what
        // compute_speaker_gains() expects in that case.
        const Vector3 direction = dist > 0 ? local / dist : Vector3();
        compute_speaker_gains(speaker_mode, direction, output.vol);
        for (int k = 0; k < channel_count && k < MAX_PAIRS; k++) {
            output.vol[k] = output.vol[k] * multiplier;
        }

        if (area) {
            if (area->is_overriding_audio_bus()) {
                // The area's bus replaces the player's bus for the direct sound. An area found
                // only because of its reverb leaves the player's bus in place.
                output.bus_index = server->thread_bus_index_by_name(area->get_audio_bus());
            }
            if (area->is_using_reverb_bus()) {
                output.reverb_bus_index = server->thread_bus_index_by_name(area->get_reverb_bus());
                const float uniformity = area->get_reverb_uniformity();
                const float send = area->get_reverb_amount();
                for (int i = 0; i < n_pairs; i++) {
                    // Without uniformity the reverb simply follows the panned direct sound, scaled
                    // by the area's send amount.
                    if (uniformity <= 0) {
                        output.reverb_vol[i] = output.vol[i] * send;
                        continue;
                    }
                    // The level by distance to the area, computed with the same attenuation model
                    // as the direct sound. At 1 or above the reverb is spread evenly; below that
                    // it leans towards the area's direction.
                    const float a = audio_db_to_linear(_get_attenuation_db(area_local.length()));
                    const float center = speaker_mode == AudioDriver::SPEAKER_MODE_STEREO ? 0.5f
                                         : speaker_mode == AudioDriver::SPEAKER_SURROUND_31 ? 0.25f
                                                                                            : 0.16666f;
                    AudioFrame pairs[MAX_PAIRS];
                    if (a < 1.0f) {
                        Vector3 flat = area_local;
                        // Height is dropped so that panning depends on the horizontal direction
                        // alone. An area point straight above or below leaves a zero vector, and
                        // the shares computed from it are then all 0.5.
                        flat.y = 0;
                        const Vector3 r = flat.length() > 0 ? flat.normalized() : Vector3();
                        // Runs from 0 for fully left to 1 for fully right, with 0.5 straight ahead
                        // or behind.
                        const float side = r.x * 0.5f + 0.5f;
                        const float xl = Vector3(-SQRT_HALF, 0, -SQRT_HALF).dot(r) * 0.5f + 0.5f;
                        const float xr = Vector3(SQRT_HALF, 0, -SQRT_HALF).dot(r) * 0.5f + 0.5f;
                        pairs[0] = AudioFrame(1.0f - side, side);
                        if (channel_count >= 3) {
                            pairs[1] = AudioFrame(xl, xr);
                            // Rear left lies diagonally opposite front right and rear right
                            // opposite front left, so the rear shares are the complements of the
                            // crossed front ones.
                            pairs[2] = AudioFrame(1.0f - xr, 1.0f - xl);
                        }
                        if (channel_count >= 4) {
                            pairs[3] = AudioFrame(1.0f - side, side);
                        }
                        const AudioFrame toward(center, center);
                        // The nearer the area, the more the pan gives way to an even spread. In
                        // stereo, shares of (0.25, 0.75) with a = 0.5 move halfway to (0.5, 0.5)
                        // and become (0.375, 0.625).
                        pairs[i] = pairs[i] + (toward - pairs[i]) * a;
                    } else {
                        pairs[i] = AudioFrame(center, center);
                    }
                    // Uniformity blends between the direct sound's panning at 0 and the area's at
                    // 1, and the send amount scales the result. The shares (0.375, 0.625) with a =
                    // 0.5, uniformity 1 and a send of 0.5 end up as about (0.094, 0.156).
                    output.reverb_vol[i] = (output.vol[i] + (pairs[i] * a - output.vol[i]) * uniformity) * send;
                }
            }
        }

        output.pitch_scale = 1.0f;
        if (doppler_tracking != DOPPLER_TRACKING_DISABLED) {
            // Only a camera supplies a velocity; a Listener is treated as standing still.
            const Vector3 listener_velocity = listener ? Vector3() : camera->get_doppler_tracked_velocity();
            // The transposed orthonormal basis is the inverse rotation, which brings the velocity
            // into the listener's space, where direction is also expressed.
            const Vector3 relative = hearing.basis.orthonormalized().transposed().xform(source_velocity - listener_velocity);
            if (relative != Vector3()) {
                const float approach = direction.dot(relative.normalized());
                // direction points from the listener to the source, so a positive approach means
                // moving apart and lowers the pitch: receding at 34.3 units per second gives 343 /
                // 377.3 = 0.91, and coming closer at that speed gives 343 / 308.7 = 1.11.
                output.pitch_scale = CLAMP(SOUND_SPEED / (SOUND_SPEED + relative.length() * approach), 0.125f, 8.0f);
            }
        }

        if (!(area && area->is_using_reverb_bus())) {
            for (int i = 0; i < n_pairs; i++) {
                output.reverb_vol[i] = AudioFrame(0, 0);
            }
        }
        outputs[count++] = output;
    }
    playback.output_count.store(count);
    // The flag is stored last, after the entries and the count it stands for. Setting it earlier
    // would announce a list that is still being written.
    playback.output_ready.store(true);
}

void AudioStreamPlayer3D::set_pitch_scale(float p_pitch_scale) {
    // The scale multiplies the rate at which the stream is read, so zero and negative values are
    // refused and the old value stays.
    ERR_FAIL_COND(p_pitch_scale <= 0.0);
    pitch_scale = p_pitch_scale;
}

void AudioStreamPlayer3D::set_max_distance(float p_metres) {
    // Zero is allowed and means that there is no limit.
    ERR_FAIL_COND(p_metres < 0.0);
    max_distance = p_metres;
}

void AudioStreamPlayer3D::set_emission_angle(float p_angle) {
    ERR_FAIL_COND(p_angle < 0 || p_angle > 90);
    emission_angle = p_angle;
}

void AudioStreamPlayer3D::set_attenuation_model(AttenuationModel p_model) {
    // The limit must grow together with the enumeration, the hint string and the constants in
    // _bind_methods().
    ERR_FAIL_INDEX((int)p_model, 4);
    attenuation_model = p_model;
}

void AudioStreamPlayer3D::set_out_of_range_mode(OutOfRangeMode p_mode) {
    ERR_FAIL_INDEX((int)p_mode, 2);
    out_of_range_mode = p_mode;
}

void AudioStreamPlayer3D::set_doppler_tracking(DopplerTracking p_tracking) {
    // Setting the same mode again must not reach the reset below, which would throw away the
    // tracked motion.
    if (doppler_tracking == p_tracking) {
        return;
    }
    doppler_tracking = p_tracking;
    if (doppler_tracking == DOPPLER_TRACKING_DISABLED) {
        set_notify_transform(false);
        return;
    }
    // The tracker is fed by NOTIFICATION_TRANSFORM_CHANGED, and that notification has to be
    // requested.
    set_notify_transform(true);
    velocity_tracker->set_track_physics_step(doppler_tracking == DOPPLER_TRACKING_PHYSICS_STEP);
    if (is_inside_tree()) {
        // Starts from the current position, so that movement made while tracking was off does not
        // show up as a burst of speed. Outside the tree this is left to NOTIFICATION_ENTER_TREE.
        velocity_tracker->reset(get_global_transform().origin);
    }
}

void AudioStreamPlayer3D::_set_playing(bool p_enable) {
    if (p_enable) {
        play(0.0f);
    } else {
        stop();
    }
}

void AudioStreamPlayer3D::_validate_property(PropertyInfo &r_property) const {
    audio_player::validate_bus_property(r_property);
}

void AudioStreamPlayer3D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // Being added to the tree at a new place is not motion, so the tracker starts over
            // from here.
            velocity_tracker->reset(get_global_transform().origin);
            if (AudioServer *server = AudioServer::get_singleton()) {
                server->add_mix_callback(_mix_audios, this);
            }
            if (autoplay) {
                play(0.0f);
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            if (AudioServer *server = AudioServer::get_singleton()) {
                // Has to name the same function and object as the registration, so that the mixer
                // stops calling into a node that has left the tree.
                server->remove_mix_callback(_mix_audios, this);
            }
            break;
        case NOTIFICATION_PAUSED:
            playback.on_paused(this);
            break;
        case NOTIFICATION_UNPAUSED:
            playback.on_unpaused();
            break;
        case NOTIFICATION_TRANSFORM_CHANGED:
            if (doppler_tracking != DOPPLER_TRACKING_DISABLED) {
                velocity_tracker->update_position(get_global_transform().origin);
            }
            break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
            const Ref<World> world = get_world();
            // This check must stay ahead of _update_outputs(), which uses the world without
            // testing it.
            ERR_FAIL_COND(world.is_null());
            if (!playback.output_ready.load()) {
                _update_outputs();
            }
            playback.finish_physics_step(this); // may emit "finished": nothing after it
        } break;
        default:
            break;
    }
}

void AudioStreamPlayer3D::_bind_methods() {
    ClassDB::bind_method("set_stream", &AudioStreamPlayer3D::set_stream);
    ClassDB::bind_method("get_stream", &AudioStreamPlayer3D::get_stream);
    ClassDB::bind_method("set_unit_db", &AudioStreamPlayer3D::set_unit_db);
    ClassDB::bind_method("get_unit_db", &AudioStreamPlayer3D::get_unit_db);
    ClassDB::bind_method("set_unit_size", &AudioStreamPlayer3D::set_unit_size);
    ClassDB::bind_method("get_unit_size", &AudioStreamPlayer3D::get_unit_size);
    ClassDB::bind_method("set_max_db", &AudioStreamPlayer3D::set_max_db);
    ClassDB::bind_method("get_max_db", &AudioStreamPlayer3D::get_max_db);
    ClassDB::bind_method("set_pitch_scale", &AudioStreamPlayer3D::set_pitch_scale);
    ClassDB::bind_method("get_pitch_scale", &AudioStreamPlayer3D::get_pitch_scale);
    ClassDB::bind_method("play", &AudioStreamPlayer3D::play, 0.0);
    ClassDB::bind_method("seek", &AudioStreamPlayer3D::seek);
    ClassDB::bind_method("stop", &AudioStreamPlayer3D::stop);
    ClassDB::bind_method("is_playing", &AudioStreamPlayer3D::is_playing);
    ClassDB::bind_method("get_playback_position", &AudioStreamPlayer3D::get_playback_position);
    ClassDB::bind_method("set_bus", &AudioStreamPlayer3D::set_bus);
    ClassDB::bind_method("get_bus", &AudioStreamPlayer3D::get_bus);
    ClassDB::bind_method("set_autoplay", &AudioStreamPlayer3D::set_autoplay);
    ClassDB::bind_method("is_autoplay_enabled", &AudioStreamPlayer3D::is_autoplay_enabled);
    // The underscored methods are bound because they are reached by name: _set_playing as a
    // property setter and _bus_layout_changed as the target of the server's signal.
    ClassDB::bind_method("_set_playing", &AudioStreamPlayer3D::_set_playing);
    ClassDB::bind_method("_is_active", &AudioStreamPlayer3D::_is_active);
    ClassDB::bind_method("set_max_distance", &AudioStreamPlayer3D::set_max_distance);
    ClassDB::bind_method("get_max_distance", &AudioStreamPlayer3D::get_max_distance);
    ClassDB::bind_method("set_area_mask", &AudioStreamPlayer3D::set_area_mask);
    ClassDB::bind_method("get_area_mask", &AudioStreamPlayer3D::get_area_mask);
    ClassDB::bind_method("set_emission_angle", &AudioStreamPlayer3D::set_emission_angle);
    ClassDB::bind_method("get_emission_angle", &AudioStreamPlayer3D::get_emission_angle);
    ClassDB::bind_method("set_emission_angle_enabled", &AudioStreamPlayer3D::set_emission_angle_enabled);
    ClassDB::bind_method("is_emission_angle_enabled", &AudioStreamPlayer3D::is_emission_angle_enabled);
    ClassDB::bind_method("set_emission_angle_filter_attenuation_db",
                         &AudioStreamPlayer3D::set_emission_angle_filter_attenuation_db);
    ClassDB::bind_method("get_emission_angle_filter_attenuation_db",
                         &AudioStreamPlayer3D::get_emission_angle_filter_attenuation_db);
    ClassDB::bind_method("set_attenuation_filter_cutoff_hz", &AudioStreamPlayer3D::set_attenuation_filter_cutoff_hz);
    ClassDB::bind_method("get_attenuation_filter_cutoff_hz", &AudioStreamPlayer3D::get_attenuation_filter_cutoff_hz);
    ClassDB::bind_method("set_attenuation_filter_db", &AudioStreamPlayer3D::set_attenuation_filter_db);
    ClassDB::bind_method("get_attenuation_filter_db", &AudioStreamPlayer3D::get_attenuation_filter_db);
    ClassDB::bind_method("set_attenuation_model", &AudioStreamPlayer3D::set_attenuation_model);
    ClassDB::bind_method("get_attenuation_model", &AudioStreamPlayer3D::get_attenuation_model);
    ClassDB::bind_method("set_out_of_range_mode", &AudioStreamPlayer3D::set_out_of_range_mode);
    ClassDB::bind_method("get_out_of_range_mode", &AudioStreamPlayer3D::get_out_of_range_mode);
    ClassDB::bind_method("set_doppler_tracking", &AudioStreamPlayer3D::set_doppler_tracking);
    ClassDB::bind_method("get_doppler_tracking", &AudioStreamPlayer3D::get_doppler_tracking);
    ClassDB::bind_method("set_stream_paused", &AudioStreamPlayer3D::set_stream_paused);
    ClassDB::bind_method("get_stream_paused", &AudioStreamPlayer3D::get_stream_paused);
    ClassDB::bind_method("get_stream_playback", &AudioStreamPlayer3D::get_stream_playback);
    ClassDB::bind_method("_bus_layout_changed", &AudioStreamPlayer3D::_bus_layout_changed);

    const StringName cls = get_class_static();
    // Shortens the registration of float properties with a range. The ranges guide the editor
    // only; what a script may set is decided by the setters.
    const auto real = [&cls](const char *p_name, const char *p_range, const char *p_set, const char *p_get) {
        ClassDB::add_property(cls, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, p_range), p_set, p_get);
    };
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "stream", PROPERTY_HINT_RESOURCE_TYPE, "AudioStream"),
                          "set_stream", "get_stream");
    // The names in the hint are matched to values by position, so their order has to follow the
    // enumeration.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "attenuation_model", PROPERTY_HINT_ENUM,
                                       "Inverse,InverseSquare,Logarithmic,Disabled"),
                          "set_attenuation_model", "get_attenuation_model");
    real("unit_db", "-80,80", "set_unit_db", "get_unit_db");
    real("unit_size", "0.1,100,0.1", "set_unit_size", "get_unit_size");
    real("max_db", "-24,6", "set_max_db", "get_max_db");
    real("pitch_scale", "0.01,4,0.01,or_greater", "set_pitch_scale", "get_pitch_scale");
    // Has editor usage only, so the running state is shown and can be toggled there but is not
    // saved with the scene; autoplay is the setting that is kept.
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "playing", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR),
                          "_set_playing", "is_playing");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "autoplay"), "set_autoplay", "is_autoplay_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "stream_paused"), "set_stream_paused",
                          "get_stream_paused");
    real("max_distance", "0,4096,0.01,or_greater", "set_max_distance", "get_max_distance");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "out_of_range_mode", PROPERTY_HINT_ENUM, "Mix,Pause"),
                          "set_out_of_range_mode", "get_out_of_range_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "bus", PROPERTY_HINT_ENUM, ""), "set_bus", "get_bus");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "area_mask", PROPERTY_HINT_LAYERS_2D_PHYSICS),
                          "set_area_mask", "get_area_mask");
    // The prefix collects the properties whose names begin with it, so a renamed property can drop
    // out of its group.
    ClassDB::add_property_group(cls, "Emission Angle", "emission_angle");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "emission_angle_enabled"), "set_emission_angle_enabled",
                          "is_emission_angle_enabled");
    real("emission_angle_degrees", "0.1,90,0.1", "set_emission_angle", "get_emission_angle");
    real("emission_angle_filter_attenuation_db", "-80,0,0.1", "set_emission_angle_filter_attenuation_db",
         "get_emission_angle_filter_attenuation_db");
    ClassDB::add_property_group(cls, "Attenuation Filter", "attenuation_filter_");
    real("attenuation_filter_cutoff_hz", "1,20500,1", "set_attenuation_filter_cutoff_hz",
         "get_attenuation_filter_cutoff_hz");
    real("attenuation_filter_db", "-80,0,0.1", "set_attenuation_filter_db", "get_attenuation_filter_db");
    ClassDB::add_property_group(cls, "Doppler", "doppler_");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "doppler_tracking", PROPERTY_HINT_ENUM, "Disabled,Idle,Physics"),
                          "set_doppler_tracking", "get_doppler_tracking");

    ClassDB::add_signal(cls, MethodInfo("finished"));

    ClassDB::bind_integer_constant(cls, "AttenuationModel", "ATTENUATION_INVERSE_DISTANCE", ATTENUATION_INVERSE_DISTANCE);
    ClassDB::bind_integer_constant(cls, "AttenuationModel", "ATTENUATION_INVERSE_SQUARE_DISTANCE",
                                   ATTENUATION_INVERSE_SQUARE_DISTANCE);
    ClassDB::bind_integer_constant(cls, "AttenuationModel", "ATTENUATION_LOGARITHMIC", ATTENUATION_LOGARITHMIC);
    ClassDB::bind_integer_constant(cls, "AttenuationModel", "ATTENUATION_DISABLED", ATTENUATION_DISABLED);
    ClassDB::bind_integer_constant(cls, "OutOfRangeMode", "OUT_OF_RANGE_MIX", OUT_OF_RANGE_MIX);
    ClassDB::bind_integer_constant(cls, "OutOfRangeMode", "OUT_OF_RANGE_PAUSE", OUT_OF_RANGE_PAUSE);
    ClassDB::bind_integer_constant(cls, "DopplerTracking", "DOPPLER_TRACKING_DISABLED", DOPPLER_TRACKING_DISABLED);
    ClassDB::bind_integer_constant(cls, "DopplerTracking", "DOPPLER_TRACKING_IDLE_STEP", DOPPLER_TRACKING_IDLE_STEP);
    ClassDB::bind_integer_constant(cls, "DopplerTracking", "DOPPLER_TRACKING_PHYSICS_STEP",
                                   DOPPLER_TRACKING_PHYSICS_STEP);
}

AudioStreamPlayer3D::AudioStreamPlayer3D() {
    // Must exist before anything else runs, because the Doppler setter and the tree notifications
    // use the tracker without a null check.
    velocity_tracker.instance();
    if (AudioServer *server = AudioServer::get_singleton()) {
        (void)server->connect("bus_layout_changed", this, "_bus_layout_changed");
    }
    set_disable_scale(true);
}

AudioStreamPlayer3D::~AudioStreamPlayer3D() {}
