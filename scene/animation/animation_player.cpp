/*
 * Plays named animations on the nodes reached from a root node: a step moves the cursor of the
 * current animation and those of the animations fading out, samples their tracks and writes the
 * mixed result. play sets the current cursor and may push the previous one onto the blend list;
 * notifications and seek then run _animation_process, which gathers samples in cache entries
 * shared between animations and has _animation_update_transforms write them out. accum_pass tells
 * samples of this step from older ones, and cache_generation tells a running step that its entry
 * pointers are gone. Setters, called methods and signal handlers can free the player, clear the
 * caches or change the library, so pointers and the player itself are checked again after such
 * calls.
 */
#include "scene/animation/animation_player.h"

#include "core/math/math_funcs.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "servers/audio/audio_stream.h"

// After a call out of a processing step: when the player was freed, return false at once (every
// caller then returns without touching it); when the caches changed, stop this animation.
#define RETURN_IF_CALL_OUT_CHANGED()                                                                                   \
    do {                                                                                                               \
        if (Object::_is_freed(this, self_id, removals)) {                                                              \
            return false;                                                                                              \
        }                                                                                                              \
        if (cache_generation != generation) {                                                                          \
            return true;                                                                                               \
        }                                                                                                              \
    } while (0)

namespace {

// Into [0, p_length): the floating remainder, moved up by the length when its sign differs;
// -0 becomes 0.
float wrap_position(float p_position, float p_length) {
    // The remainder keeps the sign of the position: for -0.25 in a length of 2 it is -0.25, and
    // adding the length gives 1.75, which is how backward play re-enters a loop from its end.
    float value = Math::fmod(p_position, p_length);
    if ((value < 0 && p_length > 0) || (value > 0 && p_length < 0)) {
        value += p_length;
    }
    value += 0.0f;
    return value;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// 1. Node caches
// ---------------------------------------------------------------------------------------------------

void AnimationPlayer::_ensure_node_caches(AnimationEntry *p_anim) {
    // Resolves the track paths of one animation into pointers, so that processing need not walk
    // the tree again. A node_cache as long as the track list counts as built; clear_caches empties
    // it, which makes the next step resolve the paths anew.
    Ref<Animation> animation = p_anim->animation; // held: a resolving getter may change the library
    if (p_anim->node_cache.size() == animation->get_track_count()) {
        return;
    }
    Node *parent = get_node(root);
    ERR_FAIL_COND(!parent);

    // clear_caches raises this number, so comparing it after a call out shows whether the vectors
    // and entries filled below still exist.
    const uint64_t generation = cache_generation;
    const int track_count = animation->get_track_count();
    // track_targets is resized first because the size of node_cache is what marks the caches as
    // built. When this resize fails, node_cache still has the wrong size and the next step tries
    // again.
    ERR_FAIL_COND(p_anim->track_targets.resize(track_count) != OK);
    ERR_FAIL_COND(p_anim->node_cache.resize(track_count) != OK);
    for (int i = 0; i < track_count; i++) {
        // Null is the state of a track that does not resolve. The processing loop skips such a
        // track, so the error below is reported once per cache build and not on each step.
        p_anim->node_cache.write[i] = nullptr;
        p_anim->track_targets.write[i] = TrackTarget();
        const NodePath path = animation->track_get_path(i);
        Variant resource_value;
        Vector<StringName> leftover_path;
        Node *child = parent->get_node_and_resource(path, resource_value, leftover_path);
        if (cache_generation != generation) {
            return; // a property read during the walk cleared the caches, this animation's included
        }
        ERR_CONTINUE_MSG(!child, "On Animation: '" + p_anim->name + "', couldn't resolve track:  '" + String(path) +
                                     "'.");
        Ref<Resource> resource(resource_value);

        NodeCacheKey key;
        // A path that leads into a resource is keyed by the resource and not by the node. Tracks
        // that reach one shared resource through different nodes therefore use one entry, whose
        // node is the one resolved last.
        key.object_id = resource.is_valid() ? resource->get_instance_id() : child->get_instance_id();
        Skeleton *skeleton = Object::cast_to<Skeleton>(child);
        if (path.get_subname_count() == 1 && skeleton) {
            key.bone_idx = skeleton->find_bone(String(path.get_subname(0)));
            if (key.bone_idx == -1) {
                continue; // a single sub-name on a skeleton names a bone; it has none of that name
            }
        }

        // Several tracks can drive one node, so the connection is made for the first of them. It
        // is one-shot: once the node has left the tree, a later cache build connects it again.
        if (!child->is_connected("tree_exiting", this, "_node_removed")) {
            // Cannot fail: the signal exists and the pair is not connected.
            (void)child->connect("tree_exiting", this, "_node_removed", varray(child), CONNECT_ONESHOT);
        }

        // The entry is looked up by object, not by animation. The current animation and those
        // fading out thus find the same entry for a node, and this is what lets their samples mix.
        Map<NodeCacheKey, NodeCacheEntry>::Element *E = node_cache_map.find(key);
        if (!E) {
            E = node_cache_map.insert(key, NodeCacheEntry());
            ERR_CONTINUE(!E);
        }
        NodeCacheEntry *nc = &E->get();
        // This is a pointer into node_cache_map. It lasts as long as the map's element, so
        // whatever clears the map has to empty node_cache and track_targets too, as clear_caches
        // does.
        p_anim->node_cache.write[i] = nc;
        nc->node = child;
        nc->resource = resource;
        // Sub-names left over after the walk are relative to the resource when the path led into
        // one, otherwise to the node. The target's object has to match that choice.
        Object *object = resource.is_valid() ? (Object *)resource.ptr() : (Object *)child;

        switch (animation->track_get_type(i)) {
            case Animation::TYPE_TRANSFORM: {
                nc->spatial = Object::cast_to<Spatial>(child);
                nc->skeleton = skeleton;
                // The key's bone index is valid here, because a single sub-name that matches no
                // bone has already left the loop.
                if (nc->skeleton) {
                    if (path.get_subname_count() == 1) {
                        nc->bone_idx = key.bone_idx;
                    } else {
                        nc->skeleton = nullptr; // animated as a plain Spatial
                    }
                }
            } break;
            case Animation::TYPE_VALUE: {
                const StringName concatenated = path.get_concatenated_subnames();
                // Targets are kept per joined sub-names inside the shared entry, so two animations
                // that drive the same property add to one value_accum instead of overwriting each
                // other.
                Map<StringName, PropertyTarget>::Element *F = nc->property_targets.find(concatenated);
                if (!F) {
                    PropertyTarget pa;
                    pa.subpath = leftover_path;
                    pa.object = object;
                    F = nc->property_targets.insert(concatenated, pa);
                }
                // The pointer is null only when the insertion failed. Processing then reports the
                // track and goes on with the next one.
                p_anim->track_targets.write[i].property = F ? &F->get() : nullptr;
            } break;
            case Animation::TYPE_BEZIER: {
                if (leftover_path.size() == 0) {
                    break; // no property to drive
                }
                const StringName concatenated = path.get_concatenated_subnames();
                Map<StringName, BezierTarget>::Element *F = nc->bezier_targets.find(concatenated);
                if (!F) {
                    BezierTarget ba;
                    ba.bezier_property = leftover_path;
                    ba.object = object;
                    F = nc->bezier_targets.insert(concatenated, ba);
                }
                p_anim->track_targets.write[i].bezier = F ? &F->get() : nullptr;
            } break;
            default:
                break; // method, audio and animation tracks use the entry alone
        }
    }
}

// Drops the resolved pointers of the whole library. The generation rises first, so a step that is
// running when this is called sees the change as soon as its call out returns. The media are
// stopped before the map is cleared, because playing_media points into its entries.
void AnimationPlayer::clear_caches() {
    cache_generation++;
    _stop_playing_media();
    node_cache_map.clear();
    for (Map<StringName, AnimationEntry>::Element *E = animation_set.front(); E; E = E->next()) {
        E->get().node_cache.clear();
        E->get().track_targets.clear();
    }
    // The update lists hold pointers to the entries and targets just destroyed. With the counts at
    // 0, nothing gathered earlier in the step can be written through them.
    cache_update_size = 0;
    cache_update_prop_size = 0;
    cache_update_bezier_size = 0;
}

// Receives "tracks_changed" from the library's animations, connected in add_animation. Adding or
// moving a track shifts the track indices, so the resolved pointers no longer match and all caches
// are rebuilt on demand.
void AnimationPlayer::_animation_changed() {
    clear_caches();
    const ObjectID self_id = get_instance_id();
    const uint64_t removals = ObjectDB::get_removal_count();
    (void)emit_signal("caches_cleared"); // failed targets are reported by the emission
    if (Object::_is_freed(this, self_id, removals)) {
        return;
    }
    if (playing) {
        playback.seek_pending = true; // re-synchronise audio and nested players on the next step
    }
}

// Runs when a resolved node leaves the tree, through the one-shot connection made in
// _ensure_node_caches.
void AnimationPlayer::_node_removed(Node *p_node) {
    (void)p_node; // every cache goes, not only that node's
    clear_caches();
}

// Track paths are resolved from the root node, so a new root makes the resolved pointers of every
// animation stale.
void AnimationPlayer::set_root(const NodePath &p_root) {
    root = p_root;
    clear_caches();
}

// ---------------------------------------------------------------------------------------------------
// 2. Processing
// ---------------------------------------------------------------------------------------------------

bool AnimationPlayer::_animation_process_animation(AnimationEntry *p_anim, bool p_is_current, bool p_seeked,
                                                   bool p_started, float p_time, float p_delta, float p_weight) {
    // Samples the tracks of one animation at p_time. Transform, bezier and sampled value tracks
    // only accumulate, to be written by _animation_update_transforms; passed value keys, method
    // calls, audio and nested players take effect at once. The result is false only when the
    // player was freed; a cache change ends this animation early with true.
    _ensure_node_caches(p_anim);
    ERR_FAIL_COND_V(p_anim->node_cache.size() != p_anim->animation->get_track_count(), true);

    const ObjectID self_id = get_instance_id();
    const uint64_t removals = ObjectDB::get_removal_count();
    const uint64_t generation = cache_generation;
    const Ref<Animation> animation = p_anim->animation; // held across call outs
    const Animation *a = animation.ptr();

    const bool can_call = is_inside_tree();
    // Keys fire for the current animation alone and only when time passed, so an animation that is
    // fading out calls no methods and a seek that shows a pose triggers nothing.
    const bool emit_keys = p_delta != 0 && p_is_current;
    // After a seek or in a step without time there is no passed range to search for keys. Nested
    // players are then placed at the matching position instead of being started by a key.
    const bool reposition = p_seeked || p_delta == 0;

    for (int i = 0; i < a->get_track_count(); i++) {
        // The rebuilt cache has to reach track i; if it does not, the animation ends here instead
        // of indexing past the end of node_cache.
        if (p_anim->node_cache.size() != a->get_track_count()) {
            _ensure_node_caches(p_anim);
            if (p_anim->node_cache.size() <= i) {
                return true;
            }
        }
        NodeCacheEntry *nc = p_anim->node_cache[i];
        if (!nc || !a->track_is_enabled(i) || a->track_get_key_count(i) == 0) {
            continue;
        }

        switch (a->track_get_type(i)) {
            case Animation::TYPE_TRANSFORM: {
                if (!nc->spatial) {
                    continue;
                }
                Vector3 loc;
                Quat rot;
                Vector3 scale;
                if (a->transform_track_interpolate(i, p_time, &loc, &rot, &scale) != OK) {
                    continue;
                }
                // The first sample of a pass is taken whole, whatever its weight; later ones pull
                // the result towards themselves. The current animation comes first: if it gives x
                // = 10 and a fade of weight 0.25 gives x = 2, the result is 10 + (2 - 10) * 0.25 =
                // 8. A node that only the fading animation drives keeps that animation's full
                // value.
                if (nc->accum_pass != accum_pass) {
                    // The update list has a fixed size. An entry that no longer fits is reported
                    // and left out of this pass, and it is not marked with the pass, so it cannot
                    // be taken for a gathered one.
                    ERR_CONTINUE(cache_update_size >= NODE_CACHE_UPDATE_MAX);
                    cache_update[cache_update_size++] = nc;
                    nc->accum_pass = accum_pass;
                    nc->location_accum = loc;
                    nc->rotation_accum = rot;
                    nc->scale_accum = scale;
                } else {
                    nc->location_accum = nc->location_accum + (loc - nc->location_accum) * p_weight;
                    nc->rotation_accum = nc->rotation_accum.slerp(rot, p_weight);
                    nc->scale_accum = nc->scale_accum + (scale - nc->scale_accum) * p_weight;
                }
            } break;

            case Animation::TYPE_VALUE: {
                if (!nc->node) {
                    continue;
                }
                PropertyTarget *E = p_anim->track_targets[i].property; // the target of its joined sub-names
                ERR_CONTINUE(!E);
                PropertyTarget *pa = E;
                const Animation::UpdateMode update_mode = a->value_track_get_update_mode(i);

                Variant value;
                bool sampled = false; // value holds this track's contribution to mix
                // A capture track starts from the value the property has now and eases it to the
                // key. The value is read when the animation starts, and also when the target holds
                // none, as after a cache rebuild in the middle of play.
                if (update_mode == Animation::UPDATE_CAPTURE) {
                    if (p_started || pa->capture.get_type() == Variant::NIL) {
                        // The path is copied because the getter may run a script that clears the
                        // caches and destroys pa. For the same reason the result is stored in pa
                        // only after the check.
                        const Vector<StringName> subpath = pa->subpath;
                        Variant captured = pa->object->get_indexed(subpath);
                        RETURN_IF_CALL_OUT_CHANGED();
                        pa->capture = captured;
                    }
                    float first_key_time = a->track_get_key_time(i, 0);
                    float transition = 1.0f;
                    int first_key = 0;
                    // A first key at 0 cannot be eased towards, so the second key becomes the
                    // goal, with the first key's transition as the curve. With keys at 0 and 0.5
                    // and p_time 0.125, the curve is evaluated at 0.125 / 0.5 = 0.25 between the
                    // captured value and the second key's value.
                    if (first_key_time == 0) {
                        if (a->track_get_key_count(i) == 1) {
                            continue; // a lone key at 0 leaves nothing to move towards
                        }
                        transition = a->track_get_key_transition(i, 0);
                        first_key_time = a->track_get_key_time(i, 1);
                        first_key = 1;
                    }
                    // From the goal key onwards sampled stays false, and the track is interpolated
                    // like a continuous one below.
                    if (p_time < first_key_time) {
                        const double c = Math::ease((double)p_time / (double)first_key_time, (double)transition);
                        Variant::interpolate(pa->capture, a->track_get_key_value(i, first_key), (float)c, value);
                        sampled = true;
                    }
                }

                // A discrete track is sampled only in a step without time, where no key is passed
                // and the property would otherwise not show the new position. A trigger track is
                // not sampled at all.
                if (!sampled && (update_mode == Animation::UPDATE_CONTINUOUS ||
                                 update_mode == Animation::UPDATE_CAPTURE ||
                                 (update_mode == Animation::UPDATE_DISCRETE && p_delta == 0))) {
                    value = a->value_track_interpolate(i, p_time);
                    if (value.get_type() == Variant::NIL) {
                        continue;
                    }
                    sampled = true;
                }

                if (sampled) {
                    // This mixes as for transforms: the first value of the pass is stored whole,
                    // and later ones are interpolated in by their weight.
                    if (pa->accum_pass != accum_pass) {
                        ERR_CONTINUE(cache_update_prop_size >= NODE_CACHE_UPDATE_MAX);
                        cache_update_prop[cache_update_prop_size++] = pa;
                        pa->value_accum = value;
                        pa->accum_pass = accum_pass;
                    } else {
                        Variant::interpolate(pa->value_accum, value, p_weight, pa->value_accum);
                    }
                    continue;
                }

                // Discrete (with time passing) and trigger tracks set each passed key at once, in the
                // current animation only.
                if (!emit_keys) {
                    continue;
                }
                // The keys are collected before the first one is set, and key value and path are
                // copied, because the setter can run a script that changes the animation or
                // destroys pa.
                List<int> indices;
                a->value_track_get_key_indices(i, p_time, p_delta, &indices);
                for (List<int>::Element *F = indices.front(); F; F = F->next()) {
                    const Variant key_value = a->track_get_key_value(i, F->get());
                    const Vector<StringName> subpath = pa->subpath;
                    pa->object->set_indexed(subpath, key_value);
                    RETURN_IF_CALL_OUT_CHANGED();
                }
            } break;

            case Animation::TYPE_METHOD: {
                if (!nc->node || !emit_keys) {
                    continue;
                }
                List<int> indices;
                a->method_track_get_key_indices(i, p_time, p_delta, &indices);
                for (List<int>::Element *F = indices.front(); F; F = F->next()) {
                    const StringName method = a->method_track_get_name(i, F->get());
                    const Vector<Variant> params = a->method_track_get_params(i, F->get());
                    const int s = params.size();
                    // Calls go through a fixed array of eight arguments. A key with more is
                    // reported and skipped, and the track's other keys still run.
                    ERR_CONTINUE(s > 8);
                    // Outside the tree the keys are found but not called.
                    if (!can_call) {
                        continue;
                    }
                    Variant args[8];
                    for (int j = 0; j < s; j++) {
                        args[j] = params[j];
                    }
                    // Both calls take the arguments up to the first nil one.
                    if (method_call_mode == ANIMATION_METHOD_CALL_DEFERRED) {
                        // A deferred call runs later, so nothing can have changed yet and no check
                        // follows. The immediate call below may free the player or clear the
                        // caches before the next key.
                        nc->node->call_deferred(method, args[0], args[1], args[2], args[3], args[4], args[5], args[6],
                                                args[7]);
                    } else {
                        nc->node->call(method, args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]);
                        RETURN_IF_CALL_OUT_CHANGED();
                    }
                }
            } break;

            case Animation::TYPE_BEZIER: {
                if (!nc->node) {
                    continue;
                }
                BezierTarget *E = p_anim->track_targets[i].bezier; // the target of its joined sub-names
                ERR_CONTINUE(!E);
                BezierTarget *ba = E;
                const float bezier = a->bezier_track_interpolate(i, p_time);
                // The same first-come rule as above, on a plain number: 4 from the current
                // animation and 8 from a fade of weight 0.5 give 4 + (8 - 4) * 0.5 = 6.
                if (ba->accum_pass != accum_pass) {
                    ERR_CONTINUE(cache_update_bezier_size >= NODE_CACHE_UPDATE_MAX);
                    cache_update_bezier[cache_update_bezier_size++] = ba;
                    ba->bezier_accum = bezier;
                    ba->accum_pass = accum_pass;
                } else {
                    ba->bezier_accum = ba->bezier_accum + (bezier - ba->bezier_accum) * p_weight;
                }
            } break;

            case Animation::TYPE_AUDIO: {
                // Audio is left alone in a step without time. The pending seek is kept for the
                // next step with time, and the sound is placed then.
                if (!nc->node || p_delta == 0) {
                    continue;
                }
                int key = -1;
                float start_offset = 0;
                bool stop_clip = false;
                // After a seek the clip is started in its middle. With a key at 2 s, a start
                // offset of 0.5 and a seek to 3 s, it starts at 0.5 + (3 - 2) = 1.5. If the stream
                // lasts 2 s with an end offset of 0.6, then 1.5 lies beyond 1.4 and the node is
                // stopped instead.
                if (p_seeked) {
                    key = a->track_find_key(i, p_time);
                    if (key < 0) {
                        continue;
                    }
                    Ref<AudioStream> stream = Ref<AudioStream>(
                        Object::cast_to<AudioStream>(a->audio_track_get_key_stream(i, key).ptr()));
                    if (stream.is_null()) {
                        stop_clip = true;
                    } else {
                        start_offset = a->audio_track_get_key_start_offset(i, key) + (p_time - a->track_get_key_time(i, key));
                        const float end_offset = a->audio_track_get_key_end_offset(i, key);
                        if (start_offset > stream->get_length() - end_offset) {
                            stop_clip = true;
                        }
                    }
                } else {
                    List<int> to_play;
                    a->track_get_key_indices_in_range(i, p_time, p_delta, &to_play);
                    if (to_play.size()) {
                        // When a long step passes several keys, the last one found decides, since
                        // the node plays one stream at a time. A key without a stream acts as a
                        // stop.
                        key = to_play.back()->get();
                        if (!Object::cast_to<AudioStream>(a->audio_track_get_key_stream(i, key).ptr())) {
                            stop_clip = true;
                        } else {
                            start_offset = a->audio_track_get_key_start_offset(i, key);
                        }
                    } else if (nc->audio_playing) {
                        // No key was passed, so the one thing left to check is whether the running
                        // clip has reached its trimmed end, or whether time in an animation
                        // without loop has moved back before its start.
                        const bool loop = a->has_loop();
                        if (!loop && p_time < nc->audio_start) {
                            stop_clip = true;
                        } else if (nc->audio_length > 0) {
                            // In a loop the clip can begin before the wrap and go on after it.
                            // With a length of 4, a start at 3.5 and p_time 0.25, the elapsed time
                            // is (4 - 3.5) + 0.25 = 0.75.
                            const float elapsed = nc->audio_start > p_time ? (a->get_length() - nc->audio_start) + p_time
                                                                           : p_time - nc->audio_start;
                            if (elapsed > nc->audio_length) {
                                stop_clip = true;
                            }
                        }
                        if (!stop_clip) {
                            continue;
                        }
                    } else {
                        continue;
                    }
                }

                // stop, set_stream and play are called by name, so the node needs these methods
                // but no particular class. The entry's own fields are changed only after the
                // check, because the call can destroy the entry.
                if (stop_clip) {
                    nc->node->call("stop");
                    RETURN_IF_CALL_OUT_CHANGED();
                    nc->audio_playing = false;
                    playing_media.erase(nc);
                    continue;
                }

                // What gets here has a valid key with a stream: the other outcomes have stopped
                // the clip or gone on to the next track.
                Ref<AudioStream> stream =
                    Ref<AudioStream>(Object::cast_to<AudioStream>(a->audio_track_get_key_stream(i, key).ptr()));
                const float end_offset = a->audio_track_get_key_end_offset(i, key);
                nc->node->call("set_stream", Variant(stream.ptr()));
                RETURN_IF_CALL_OUT_CHANGED();
                nc->node->call("play", start_offset);
                RETURN_IF_CALL_OUT_CHANGED();
                nc->audio_playing = true;
                playing_media.insert(nc);
                const float stream_length = stream->get_length();
                // Without an end offset, or with a stream that reports no length, there is nothing
                // to cut, and a length of 0 turns the elapsed check off. Otherwise a stream of 10
                // s started at 2 with an end offset of 3 may play for 5 s.
                if (stream_length == 0 || !(end_offset > 0)) {
                    nc->audio_length = 0; // let it run
                } else {
                    nc->audio_length = stream_length - start_offset - end_offset;
                }
                // This is a position in the animation, not in the stream; later steps measure the
                // elapsed time from it.
                nc->audio_start = p_time;
            } break;

            case Animation::TYPE_ANIMATION: {
                AnimationPlayer *player = Object::cast_to<AnimationPlayer>(nc->node);
                if (!player) {
                    continue;
                }
                if (player->in_step) {
                    continue; // the player itself, or a ring of players driving each other
                }
                // Works out where the nested animation would be by now from the key found for
                // p_time. A "[stop]" key or an unknown name leaves the nested player as it is.
                if (reposition) {
                    const int key = a->track_find_key(i, p_time);
                    if (key < 0) {
                        continue;
                    }
                    const float key_time = a->track_get_key_time(i, key);
                    const StringName anim_name = a->animation_track_get_key_animation(i, key);
                    if (String(anim_name) == "[stop]" || !player->has_animation(anim_name)) {
                        continue;
                    }
                    const Ref<Animation> nested = player->get_animation(anim_name);
                    float at_position = p_time - key_time;
                    // With a key at 1, a nested length of 2 and p_time 6.5, the raw position is
                    // 5.5. A looping animation is placed at 1.5, one without loop rests at its
                    // end, 2.
                    if (nested->has_loop()) {
                        at_position = wrap_position(at_position, nested->get_length());
                    } else {
                        at_position = MIN(nested->get_length(), at_position);
                    }
                    // This is the case of a step without time on an idle nested player. It applies
                    // the pose at once and is not noted in playing_media, as there is nothing to
                    // stop later.
                    if (!player->is_playing() && !p_seeked) {
                        // Show the pose without playing.
                        player->set_assigned_animation(anim_name);
                        RETURN_IF_CALL_OUT_CHANGED();
                        player->seek(at_position, true);
                        RETURN_IF_CALL_OUT_CHANGED();
                    } else {
                        // The nested player is really started here, then moved without an update,
                        // so its own next step shows the position. Seeking has to come second,
                        // because play sets the position itself and clears a pending seek.
                        player->play(anim_name, -1, 1.0, false);
                        RETURN_IF_CALL_OUT_CHANGED();
                        player->seek(at_position, false);
                        RETURN_IF_CALL_OUT_CHANGED();
                        // The flag and the set entry go together: _stop_playing_media visits the
                        // set and reads the flag to decide whether to stop the nested player.
                        nc->animation_playing = true;
                        playing_media.insert(nc);
                    }
                    continue;
                }

                List<int> to_play;
                a->track_get_key_indices_in_range(i, p_time, p_delta, &to_play);
                if (to_play.size() == 0) {
                    continue;
                }
                const StringName anim_name = a->animation_track_get_key_animation(i, to_play.back()->get());
                if (String(anim_name) != "[stop]" && player->has_animation(anim_name)) {
                    player->play(anim_name, -1, 1.0, false);
                    RETURN_IF_CALL_OUT_CHANGED();
                    // play would go on from the old position if the same animation was already
                    // assigned. The seek forces the start, and its update shows the first frame in
                    // this very step.
                    player->seek(0.0, true);
                    RETURN_IF_CALL_OUT_CHANGED();
                    nc->animation_playing = true;
                    playing_media.insert(nc);
                } else if (playing_media.has(nc)) {
                    // Only a nested player this one started is stopped.
                    playing_media.erase(nc);
                    player->stop(true);
                    RETURN_IF_CALL_OUT_CHANGED();
                    nc->animation_playing = false;
                }
            } break;

            default:
                break;
        }
    }
    return true;
}

// Moves one cursor by the step and processes its animation there. Both the player's and the
// cursor's speed scale the step: 0.5 s at player speed 2 and cursor speed -1 moves the cursor by
// -1.
bool AnimationPlayer::_animation_process_data(PlaybackCursor &p_cursor, bool p_is_current, float p_delta,
                                              float p_weight, bool p_seeked, bool p_started) {
    AnimationEntry *anim = p_cursor.from;
    const float delta = speed_scale * p_delta * p_cursor.speed_scale;
    float next_pos = p_cursor.position + delta;
    const float len = anim->animation->get_length();
    float passed_delta = delta;

    // With a length of 2 and a step of 0.5 from 1.5, the cursor lands on 2 and stays there to show
    // the last frame; a step of 0.75 gives 2.25 and wraps to 0.25. passed_delta remains the full
    // step, so the key search can account for the wrap.
    if (anim->animation->has_loop()) {
        const float wrapped = wrap_position(next_pos, len);
        if (wrapped == 0 && next_pos != 0) {
            next_pos = len; // landing exactly on a multiple of the length shows the last frame
        } else {
            next_pos = wrapped;
        }
    } else {
        // Without a loop the cursor is held within the animation. Only the current animation can
        // report an end; a fade that reaches its end just rests there.
        const float clamped = next_pos < 0 ? 0 : MIN(len, next_pos);
        if (p_is_current) {
            // The sign bit is tested rather than delta < 0 because a step without time at negative
            // speed gives -0, which still has to count as backward.
            if (std::signbit(delta)) {
                if (clamped == 0 && p_cursor.position >= 0) {
                    end_reached = true;
                    emit_end_signal = p_cursor.position > 0;
                }
            } else if (p_cursor.position <= len && clamped == len) {
                // Resting at the end still counts as reached, so that playback stops or the queue
                // moves on, but the signal needs an arrival. With length 1, a step from 0.9 to 1.1
                // sets both flags; a step that begins at 1 sets end_reached alone.
                end_reached = true;
                emit_end_signal = p_cursor.position < len;
            }
        }
        // Only the distance really covered is passed on. In a step of 0.2 from 0.9 in a length of
        // 1 it is 0.1, and at rest it is 0, which processing treats like a step without time.
        passed_delta = clamped - p_cursor.position;
        next_pos = clamped;
    }

    // The position is stored before processing, because p_cursor may belong to a blend entry that
    // a call out removes. It must not be touched after the call, and a seek made by a called
    // method is thus not overwritten here.
    p_cursor.position = next_pos;
    return _animation_process_animation(anim, p_is_current, p_seeked, p_started, next_pos, passed_delta, p_weight);
}

// Writes what the pass has gathered: transforms first, then properties, then bezier values. It
// returns false only when a setter freed the player. When a setter clears the caches the method
// ends early with true, and clear_caches has already set the three counts to 0.
bool AnimationPlayer::_animation_update_transforms() {
    const ObjectID self_id = get_instance_id();
    const uint64_t removals = ObjectDB::get_removal_count();
    const uint64_t generation = cache_generation;

    for (int i = 0; i < cache_update_size; i++) {
        NodeCacheEntry *nc = cache_update[i];
        // An entry marked with another pass holds values that were not gathered for this one, so
        // it is reported and not written.
        ERR_CONTINUE(nc->accum_pass != accum_pass);
        Transform t;
        t.origin = nc->location_accum;
        t.basis.set_quat_scale(nc->rotation_accum, nc->scale_accum);
        // An entry with a skeleton and a bone drives the bone's pose, anything else the node's own
        // transform.
        if (nc->skeleton && nc->bone_idx >= 0) {
            nc->skeleton->set_bone_pose(nc->bone_idx, t);
        } else if (nc->spatial) {
            nc->spatial->set_transform(t);
        }
        RETURN_IF_CALL_OUT_CHANGED();
    }
    cache_update_size = 0;

    for (int i = 0; i < cache_update_prop_size; i++) {
        PropertyTarget *pa = cache_update_prop[i];
        ERR_CONTINUE(pa->accum_pass != accum_pass);
        // Copies: the setter may run a script that frees the target record.
        const Vector<StringName> subpath = pa->subpath;
        const Variant value = pa->value_accum;
        pa->object->set_indexed(subpath, value);
        RETURN_IF_CALL_OUT_CHANGED();
    }
    cache_update_prop_size = 0;

    for (int i = 0; i < cache_update_bezier_size; i++) {
        BezierTarget *ba = cache_update_bezier[i];
        ERR_CONTINUE(ba->accum_pass != accum_pass);
        // The path is copied for the same reason as above. The number is already put into a
        // Variant before the setter runs, so ba is not needed during the call.
        const Vector<StringName> property = ba->bezier_property;
        ba->object->set_indexed(property, Variant(ba->bezier_accum));
        RETURN_IF_CALL_OUT_CHANGED();
    }
    cache_update_bezier_size = 0;
    return true;
}

// One step of the player: the current animation, then the fades, then the gathered writes, then
// the end of the animation. p_delta 0 refreshes the pose without letting time pass.
void AnimationPlayer::_animation_process(float p_delta) {
    if (!playback.current.from) {
        _set_process(false);
        return;
    }
    const ObjectID self_id = get_instance_id();
    const uint64_t removals = ObjectDB::get_removal_count();
    // The former value is put back at the end because a called method can seek with an update and
    // so run a step inside this one. The inner step must not clear the mark while the outer one
    // still runs.
    const bool was_in_step = in_step;
    in_step = true;

    // A new pass number makes the accumulated values of earlier steps stale at once, without
    // visiting the entries.
    accum_pass++;
    end_reached = false;
    emit_end_signal = false;

    // The current animation goes first with weight 1, so it lays the base that the fades pull on.
    // A pending seek is passed on only in a step with time, since audio is not touched in one
    // without.
    if (!_animation_process_data(playback.current, true, p_delta, 1.0f, playback.seek_pending && p_delta != 0,
                                 playback.start_pending)) {
        return; // freed by a call out
    }
    if (p_delta != 0) { // NaN counts as time passing
        playback.seek_pending = false;
    }

    // Newest fade first. A call out may empty or extend the list: entries are found by index again.
    for (int i = (int)playback.blend.size() - 1; i >= 0; i--) {
        if (i >= (int)playback.blend.size()) {
            continue;
        }
        BlendEntry &b = playback.blend[i];
        // The weight falls from 1 to 0 over the fade: with blend_time 0.4 and 0.1 left it is 0.25.
        // blend_time is above 0, as play adds no entry otherwise.
        const float weight = b.blend_left / b.blend_time;
        if (!_animation_process_data(b.cursor, false, p_delta, weight, false, false)) {
            return;
        }
        // The reference taken before the call may no longer be valid, so the entry is fetched
        // again by its index.
        if (i >= (int)playback.blend.size()) {
            continue;
        }
        BlendEntry &after = playback.blend[i];
        // The absolute value lets a fade run out during backward play as well. The cursor's own
        // speed is not counted, so the fade lasts its time in terms of the player's speed.
        after.blend_left -= Math::abs(speed_scale * p_delta);
        if (after.blend_left < 0) {
            playback.blend.remove(i);
        }
    }

    // Cleared before the writes, because a setter can call play, whose new start must still be
    // pending for the next step.
    playback.start_pending = false;
    if (!_animation_update_transforms() || Object::_is_freed(this, self_id, removals)) {
        return;
    }
    // The early returns above are taken only when the player was freed, so they have no mark to
    // restore.
    in_step = was_in_step;

    if (!end_reached) {
        return;
    }
    // end_reached is still set while play runs, and this keeps play from clearing the queue. The
    // played name is therefore removed from the front afterwards; a follower that play has queued
    // stands behind it and remains.
    if (!queued.empty()) {
        const String old_name = playback.assigned;
        const StringName next = queued.front()->get();
        play(next);
        if (Object::_is_freed(this, self_id, removals)) {
            return;
        }
        const String new_name = playback.assigned;
        if (!queued.empty()) {
            queued.pop_front();
        }
        if (emit_end_signal) {
            (void)emit_signal("animation_changed", old_name, new_name);
            if (Object::_is_freed(this, self_id, removals)) {
                return;
            }
        }
    } else {
        // Both are switched off before the signal is sent, so an animation started by its handler
        // is not stopped again here.
        playing = false;
        _set_process(false);
        if (emit_end_signal) {
            (void)emit_signal("animation_finished", String(playback.assigned));
            if (Object::_is_freed(this, self_id, removals)) {
                return;
            }
        }
    }
    // Reset last: from here on a call to play counts as a new request and empties the queue.
    end_reached = false;
}

// Stops the audio nodes and nested players that this player's tracks have started, and no others.
void AnimationPlayer::_stop_playing_media() {
    // Noted first and called by id afterwards: a called node may clear the caches, which destroys
    // the entries.
    struct Media {
        ObjectID node_id;
        bool audio;
        bool animation;
    };
    LocalVector<Media> media;
    for (Set<NodeCacheEntry *>::Element *E = playing_media.front(); E; E = E->next()) {
        const NodeCacheEntry *nc = E->get();
        if (nc->node) {
            media.push_back({nc->node->get_instance_id(), nc->audio_playing, nc->animation_playing});
        }
    }
    // Emptied before the calls, so that a node which leads back here finds nothing left to stop.
    playing_media.clear();

    for (uint32_t i = 0; i < media.size(); i++) {
        // An id whose node was freed by an earlier stop gives null and is passed over. After the
        // audio stop the node is looked up again, as that call may have freed it too.
        Object *node = ObjectDB::get_instance(media[i].node_id);
        if (node && media[i].audio) {
            node->call("stop");
            node = ObjectDB::get_instance(media[i].node_id);
        }
        AnimationPlayer *player = Object::cast_to<AnimationPlayer>(node);
        if (player && media[i].animation) {
            player->stop(true);
        }
    }
}

void AnimationPlayer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // An idle player needs no frame notifications; _set_process turns them on when
            // something plays.
            if (!processing) {
                set_physics_process_internal(false);
                set_process_internal(false);
            }
            clear_caches();
        } break;
        case NOTIFICATION_READY: {
            if (animation_set.has(autoplay)) {
                const ObjectID self_id = get_instance_id();
                const uint64_t removals = ObjectDB::get_removal_count();
                play(autoplay);
                // A step without time shows the first pose of the autoplay animation right away
                // instead of one frame later.
                if (!Object::_is_freed(this, self_id, removals)) {
                    _animation_process(0);
                }
            }
        } break;
        case NOTIFICATION_INTERNAL_PROCESS: {
            // Manual mode is not turned away here. It gets no steps from notifications because
            // _set_process does not enable any for it.
            if (animation_process_mode == ANIMATION_PROCESS_PHYSICS || !processing) {
                break;
            }
            _animation_process(get_process_delta_time());
        } break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
            if (animation_process_mode == ANIMATION_PROCESS_IDLE || !processing) {
                break;
            }
            _animation_process(get_physics_process_delta_time());
        } break;
        case NOTIFICATION_EXIT_TREE: {
            // The caches point at nodes of the tree being left. Clearing them also stops the
            // sounds and nested players that were started.
            clear_caches();
        } break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------------
// 3. Playback control
// ---------------------------------------------------------------------------------------------------

void AnimationPlayer::_set_process(bool p_process, bool p_force) {
    // processing records that playback wants steps; the notification is enabled only if the player
    // is active too. Forcing is needed when active changes while processing stays the same, as in
    // set_active.
    if (processing == p_process && !p_force) {
        return;
    }
    switch (animation_process_mode) {
        case ANIMATION_PROCESS_PHYSICS:
            set_physics_process_internal(p_process && active);
            break;
        case ANIMATION_PROCESS_IDLE:
            set_process_internal(p_process && active);
            break;
        default:
            break; // manual: stepped only by advance and seek
    }
    processing = p_process;
}

// Makes an animation the current one. The steps depend on their order: the old cursor is saved for
// the fade before it is overwritten, the media are stopped before the library entry is looked up,
// and the state is complete before the signal is sent, since its handler may call back into the
// player.
void AnimationPlayer::play(const StringName &p_name, float p_custom_blend, float p_custom_scale, bool p_from_end) {
    StringName name = p_name;
    if (String(name) == "") {
        name = playback.assigned;
    }
    ERR_FAIL_COND_MSG(!animation_set.has(name), "Animation not found: " + String(name) + ".");

    PlaybackCursor &c = playback.current;
    if (c.from) {
        float blend_time = 0;
        // A negative time asks for the configured one. Going from "walk" to "run", the pairs
        // (walk, run), (*, run) and (walk, *) are tried in this order, and the default time is
        // used when none is stored.
        if (p_custom_blend < 0) {
            const StringName current = c.from->name;
            BlendPair pair{current, name};
            const Map<BlendPair, float>::Element *E = blend_times.find(pair);
            if (!E) {
                pair.from = "*";
                E = blend_times.find(pair);
            }
            if (!E) {
                pair.from = current;
                pair.to = "*";
                E = blend_times.find(pair);
            }
            blend_time = E ? E->get() : default_blend_time;
        } else {
            blend_time = p_custom_blend;
        }
        // The copied cursor keeps its own position and speed, so the old animation goes on moving
        // while it fades out. Without a blend time it just ends.
        if (blend_time > 0) {
            BlendEntry b;
            b.cursor = c;
            b.blend_time = blend_time;
            b.blend_left = blend_time;
            playback.blend.push_back(b);
        }
    }

    // Starting the animation that is already playing leaves its sounds and nested players running.
    if (get_current_animation() != String(p_name)) {
        _stop_playing_media();
        // A stopped node may have run a script that changed the library.
        ERR_FAIL_COND_MSG(!animation_set.has(name), "Animation not found: " + String(name) + ".");
    }

    // The pointer is taken after the stop calls above, which may have changed the library. It
    // points into animation_set, so removing the entry requires stopping playback first.
    c.from = &animation_set.find(name)->get();
    const float length = c.from->animation->get_length();
    // Playing the assigned animation again resumes it, unless it already stands at the end it
    // would run towards. With a length of 2, forward play goes on from 1.2 but restarts from 2 at
    // 0, and play from the end moves a cursor at 0 to 2.
    if (playback.assigned == name) {
        if (p_from_end && c.position == 0) {
            c.position = length;
        } else if (!p_from_end && c.position == length) {
            c.position = 0;
        }
    } else {
        c.position = p_from_end ? length : 0;
    }
    c.speed_scale = p_custom_scale;
    playback.assigned = name;
    // A fresh start is not a seek, so audio and nested players are triggered by the keys they
    // pass. start_pending makes capture tracks read their starting values in the next step.
    playback.seek_pending = false;
    playback.start_pending = true;

    // A direct request replaces what was waiting. The queue is kept only while _animation_process
    // is handling an end, when play is called for the next queued name.
    if (!end_reached) {
        queued.clear();
    }
    _set_process(true);
    playing = true;

    const ObjectID self_id = get_instance_id();
    const uint64_t removals = ObjectDB::get_removal_count();
    (void)emit_signal("animation_started", String(name)); // failed targets are reported by the emission
    if (Object::_is_freed(this, self_id, removals)) {
        return;
    }

    // The configured follower is queued after the signal, so it stands behind names the handler
    // has queued. If the handler stopped the player, queue starts the follower at once.
    const StringName next = animation_get_next(p_name);
    if (next != StringName() && animation_set.has(next)) {
        queue(next);
    }
}

// The negative speed makes the cursor run down, and starting from the end gives it the whole
// length to cover.
void AnimationPlayer::play_backwards(const StringName &p_name, float p_custom_blend) {
    play(p_name, p_custom_blend, -1, true);
}

void AnimationPlayer::queue(const StringName &p_name) {
    if (!is_playing()) {
        play(p_name);
    } else {
        queued.push_back(p_name);
    }
}

PoolStringArray AnimationPlayer::get_queue() {
    PoolStringArray names;
    for (List<StringName>::Element *E = queued.front(); E; E = E->next()) {
        names.push_back(E->get());
    }
    return names;
}

// Without a reset the cursor is kept, and a later play of the same name resumes there. With one
// the cursor is emptied, but the assigned name stays, which lets seek find the animation again.
// Blend entries and the queue go in both cases.
void AnimationPlayer::stop(bool p_reset) {
    _stop_playing_media();
    playback.blend.clear();
    if (p_reset) {
        playback.current.from = nullptr;
        playback.current.position = 0;
        playback.current.speed_scale = 1;
    }
    _set_process(false);
    queued.clear();
    playing = false;
}

void AnimationPlayer::set_current_animation(const String &p_anim) {
    if (p_anim == "[stop]" || p_anim == "") {
        stop();
    } else if (!is_playing() || playback.assigned != StringName(p_anim)) {
        play(p_anim);
    }
}

String AnimationPlayer::get_current_animation() const {
    return is_playing() ? String(playback.assigned) : String();
}

// While idle this only places the cursor at 0: nothing starts and no signal is sent. Together with
// seek and an update it shows a pose, which is how nested players are previewed.
void AnimationPlayer::set_assigned_animation(const String &p_anim) {
    if (is_playing()) {
        play(p_anim);
        return;
    }
    ERR_FAIL_COND(!animation_set.has(p_anim));
    playback.current.position = 0;
    playback.current.from = &animation_set.find(p_anim)->get();
    playback.assigned = p_anim;
}

// After a stop with reset the cursor is taken up again from the assigned name. The time is stored
// as given and brought into range by the next step: 5 in an animation of length 2 without loop
// becomes 2.
void AnimationPlayer::seek(float p_time, bool p_update) {
    if (!playback.current.from) {
        if (playback.assigned != StringName()) {
            ERR_FAIL_COND(!animation_set.has(playback.assigned));
            playback.current.from = &animation_set.find(playback.assigned)->get();
        }
        ERR_FAIL_COND(!playback.current.from);
    }
    playback.current.position = p_time;
    // The mark lasts until a step with time has used it, so the update below leaves it set and
    // audio is still placed afterwards.
    playback.seek_pending = true;
    if (p_update) {
        _animation_process(0);
    }
}

void AnimationPlayer::set_blend_time(const StringName &p_animation1, const StringName &p_animation2, float p_time) {
    ERR_FAIL_COND(!animation_set.has(p_animation1));
    ERR_FAIL_COND(!animation_set.has(p_animation2));
    ERR_FAIL_COND_MSG(p_time < 0, "Blend time cannot be smaller than 0.");
    const BlendPair pair{p_animation1, p_animation2};
    // A time of 0 is not stored. The pair is removed, and play then takes a wildcard or the
    // default time for it.
    if (p_time == 0) {
        blend_times.erase(pair);
    } else {
        blend_times.insert(pair, p_time);
    }
}

float AnimationPlayer::get_blend_time(const StringName &p_animation1, const StringName &p_animation2) const {
    const Map<BlendPair, float>::Element *E = blend_times.find(BlendPair{p_animation1, p_animation2});
    return E ? E->get() : 0;
}

// The follower's name is not checked here, so it may be added to the library later. play looks it
// up before queuing it.
void AnimationPlayer::animation_set_next(const StringName &p_animation, const StringName &p_next) {
    ERR_FAIL_COND(!animation_set.has(p_animation));
    animation_set.find(p_animation)->get().next = p_next;
}

StringName AnimationPlayer::animation_get_next(const StringName &p_animation) const {
    const Map<StringName, AnimationEntry>::Element *E = animation_set.find(p_animation);
    return E ? E->get().next : StringName();
}

void AnimationPlayer::set_active(bool p_active) {
    if (active == p_active) {
        return;
    }
    active = p_active;
    // The wish to process is unchanged, so the call has to be forced to turn the notifications on
    // or off.
    _set_process(processing, true);
}

float AnimationPlayer::get_playing_speed() const {
    if (!playing) {
        return 0;
    }
    // The sign shows the direction: a player speed of 2 with a cursor speed of -1 gives -2.
    return speed_scale * playback.current.speed_scale;
}

void AnimationPlayer::set_autoplay(const String &p_name) {
    if (is_inside_tree()) {
        WARN_PRINT("Setting autoplay after the node has been added to the scene has no effect.");
    }
    autoplay = p_name;
}

void AnimationPlayer::set_animation_process_mode(AnimationProcessMode p_mode) {
    if (animation_process_mode == p_mode) {
        return;
    }
    const bool was_processing = processing;
    // Processing is switched off under the old mode and on under the new one. Changing the mode in
    // between keeps the old mode's notification from staying enabled.
    if (was_processing) {
        _set_process(false);
    }
    animation_process_mode = p_mode;
    if (was_processing) {
        _set_process(true);
    }
}

float AnimationPlayer::get_current_animation_position() const {
    ERR_FAIL_COND_V_MSG(!playback.current.from, 0, "AnimationPlayer has no current animation");
    return playback.current.position;
}

float AnimationPlayer::get_current_animation_length() const {
    ERR_FAIL_COND_V_MSG(!playback.current.from, 0, "AnimationPlayer has no current animation");
    return playback.current.from->animation->get_length();
}

// ---------------------------------------------------------------------------------------------------
// 4. Library, stored properties and bindings
// ---------------------------------------------------------------------------------------------------

Error AnimationPlayer::add_animation(const StringName &p_name, const Ref<Animation> &p_animation) {
    // Adds an animation or replaces the one of that name. When replacing, the entry itself stays,
    // and with it the follower's name and the pointers cursors hold to it; only the caches built
    // for the old tracks have to go.
    ERR_FAIL_COND_V(p_animation.is_null(), ERR_INVALID_PARAMETER);

    Map<StringName, AnimationEntry>::Element *E = animation_set.find(p_name);
    if (E) {
        // Gives back one count of the connection. If the animation is also stored under another
        // name, its changes are still received through the remaining count.
        E->get().animation->disconnect("tracks_changed", this, "_animation_changed");
        E->get().animation = p_animation;
        clear_caches();
    } else {
        AnimationEntry entry;
        entry.name = p_name;
        entry.animation = p_animation;
        E = animation_set.insert(p_name, entry);
        ERR_FAIL_COND_V(!E, ERR_OUT_OF_MEMORY);
    }
    // Counted: the same animation under two names holds two counts.
    (void)p_animation->connect("tracks_changed", this, "_animation_changed", Vector<Variant>(),
                               CONNECT_REFERENCE_COUNTED);
    return OK;
}

void AnimationPlayer::remove_animation(const StringName &p_name) {
    ERR_FAIL_COND(!animation_set.has(p_name));
    // Playback ends before the entry is erased, because cursors point at library entries. Stopping
    // runs foreign code, so the entry is looked up after it.
    stop();
    Map<StringName, AnimationEntry>::Element *E = animation_set.find(p_name);
    if (!E) {
        return; // a node stopped by stop() removed it already
    }
    E->get().animation->disconnect("tracks_changed", this, "_animation_changed");
    animation_set.erase(E);
    clear_caches();
}

void AnimationPlayer::rename_animation(const StringName &p_name, const StringName &p_new_name) {
    ERR_FAIL_COND(!animation_set.has(p_name));
    // These names become part of property names such as "anims/<name>", and _set reads the part
    // between the first and second slash: "anims/a/b" would come back as "a".
    ERR_FAIL_COND(String(p_new_name).find("/") != -1 || String(p_new_name).find(":") != -1);
    ERR_FAIL_COND(animation_set.has(p_new_name));

    stop();
    Map<StringName, AnimationEntry>::Element *E = animation_set.find(p_name);
    if (!E || animation_set.has(p_new_name)) {
        return; // a node stopped by stop() changed the library
    }
    // The copy carries the animation, its follower's name and its signal connection over, as the
    // connection does not depend on the name. Its cache vectors are copied too and are emptied by
    // clear_caches below.
    AnimationEntry entry = E->get();
    entry.name = p_new_name;
    animation_set.erase(E);
    (void)animation_set.insert(p_new_name, entry);

    // The changed pairs are collected first, since erasing and inserting while walking the map
    // would disturb the walk. Both sides are checked: renaming "walk" to "stroll" turns (walk,
    // run) into (stroll, run) and (walk, walk) into (stroll, stroll).
    List<BlendPair> to_erase;
    Map<BlendPair, float> to_insert;
    for (Map<BlendPair, float>::Element *F = blend_times.front(); F; F = F->next()) {
        const BlendPair pair = F->key();
        BlendPair renamed = pair;
        bool touched = false;
        if (pair.from == p_name) {
            renamed.from = p_new_name;
            touched = true;
        }
        if (pair.to == p_name) {
            renamed.to = p_new_name;
            touched = true;
        }
        if (touched) {
            to_erase.push_back(pair);
            to_insert.insert(renamed, F->get());
        }
    }
    for (List<BlendPair>::Element *F = to_erase.front(); F; F = F->next()) {
        blend_times.erase(F->get());
    }
    for (Map<BlendPair, float>::Element *F = to_insert.front(); F; F = F->next()) {
        blend_times.insert(F->key(), F->get());
    }

    // Autoplay holds a name and not a pointer, so it has to follow the rename.
    if (autoplay == String(p_name)) {
        autoplay = p_new_name;
    }
    clear_caches();
}

bool AnimationPlayer::has_animation(const StringName &p_name) const {
    return animation_set.has(p_name);
}

Ref<Animation> AnimationPlayer::get_animation(const StringName &p_name) const {
    ERR_FAIL_COND_V(!animation_set.has(p_name), Ref<Animation>());
    return animation_set.find(p_name)->get().animation;
}

void AnimationPlayer::get_animation_list(List<StringName> *p_animations) const {
    List<String> names;
    for (const Map<StringName, AnimationEntry>::Element *E = animation_set.front(); E; E = E->next()) {
        names.push_back(String(E->key()));
    }
    // Sorted as text, so that the order scripts, the editor hint and the argument options show
    // depends on the names alone.
    names.sort();
    for (List<String>::Element *E = names.front(); E; E = E->next()) {
        p_animations->push_back(E->get());
    }
}

PoolStringArray AnimationPlayer::_get_animation_list() const {
    List<StringName> animations;
    get_animation_list(&animations);
    PoolStringArray names;
    for (List<StringName>::Element *E = animations.front(); E; E = E->next()) {
        names.push_back(E->get());
    }
    return names;
}

StringName AnimationPlayer::find_animation(const Ref<Animation> &p_animation) const {
    // For an animation stored under several names, the first one in the map's order is returned.
    for (const Map<StringName, AnimationEntry>::Element *E = animation_set.front(); E; E = E->next()) {
        if (E->get().animation == p_animation) {
            return E->key();
        }
    }
    return StringName();
}

// Takes the properties listed by _get_property_list when a scene is loaded, next to the bound
// ones. True means that the name was recognised, even if the value was then refused with an error.
bool AnimationPlayer::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    if (name.begins_with("playback/play")) { // the older form of current_animation
        set_current_animation(p_value);
        return true;
    }
    if (name.begins_with("anims/")) {
        (void)add_animation(name.get_slicec('/', 1), Ref<Animation>(p_value)); // refusals are reported
        return true;
    }
    if (name.begins_with("next/")) {
        animation_set_next(name.get_slicec('/', 1), p_value);
        return true;
    }
    if (name == "blend_times") {
        // The blend times form a flat list of triples, from, to and time: six elements give two
        // pairs. A length that is not a multiple of three is refused as a whole.
        const Array array = p_value;
        const int len = array.size();
        ERR_FAIL_COND_V(len % 3, false);
        for (int i = 0; i < len / 3; i++) {
            set_blend_time(array[i * 3 + 0], array[i * 3 + 1], array[i * 3 + 2]);
        }
        return true;
    }
    return false;
}

bool AnimationPlayer::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name == "playback/play") {
        r_ret = get_current_animation();
        return true;
    }
    if (name.begins_with("anims/")) {
        // An unknown name is reported by get_animation and read as a null object.
        r_ret = Variant(get_animation(name.get_slicec('/', 1)).ptr());
        return true;
    }
    if (name.begins_with("next/")) {
        r_ret = String(animation_get_next(name.get_slicec('/', 1)));
        return true;
    }
    if (name == "blend_times") {
        Array array;
        // Writes the triples in the layout that _set reads back.
        for (const Map<BlendPair, float>::Element *E = blend_times.front(); E; E = E->next()) {
            ERR_FAIL_COND_V(array.push_back(String(E->key().from)) != OK, false);
            ERR_FAIL_COND_V(array.push_back(String(E->key().to)) != OK, false);
            ERR_FAIL_COND_V(array.push_back(E->get()) != OK, false);
        }
        r_ret = array;
        return true;
    }
    return false;
}

void AnimationPlayer::_get_property_list(List<PropertyInfo> *p_list) const {
    struct ByName {
        bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
    };
    List<PropertyInfo> entries;
    for (const Map<StringName, AnimationEntry>::Element *E = animation_set.front(); E; E = E->next()) {
        entries.push_back(PropertyInfo(Variant::OBJECT, "anims/" + String(E->key()), PROPERTY_HINT_RESOURCE_TYPE,
                                       "Animation", PROPERTY_USAGE_NOEDITOR | (1 << 20) | (1 << 21)));
        // The follower is listed only if one is set, which keeps empty values out of the stored
        // properties.
        if (E->get().next != StringName()) {
            entries.push_back(PropertyInfo(Variant::STRING, "next/" + String(E->key()), PROPERTY_HINT_NONE, "",
                                           PROPERTY_USAGE_NOEDITOR | (1 << 20)));
        }
    }
    // Sorting puts the "anims/" entries ahead of the "next/" ones, and "blend_times" is added
    // last. When the properties are set in this order the animations exist already, as
    // animation_set_next and set_blend_time require.
    entries.sort_custom<ByName>();
    for (List<PropertyInfo>::Element *E = entries.front(); E; E = E->next()) {
        p_list->push_back(E->get());
    }
    p_list->push_back(PropertyInfo(Variant::ARRAY, "blend_times", PROPERTY_HINT_NONE, "",
                                   PROPERTY_USAGE_NOEDITOR | (1 << 20)));
}

void AnimationPlayer::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "current_animation") {
        return;
    }
    // The choices are built from the present library: with "run" and "walk" stored, the hint reads
    // "[stop],run,walk". Choosing "[stop]" makes set_current_animation stop the player.
    List<StringName> names;
    get_animation_list(&names);
    String hint = "[stop]";
    for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
        hint += "," + String(E->get());
    }
    r_property.hint_string = hint;
}

void AnimationPlayer::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
    const String pf = p_function;
    // The names are offered in quotes because they are inserted into script code as string
    // arguments.
    if (p_idx == 0 && (pf == "play" || pf == "play_backwards" || pf == "remove_animation" || pf == "has_animation" ||
                       pf == "queue")) {
        List<StringName> names;
        get_animation_list(&names);
        for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
            r_options->push_back("\"" + String(E->get()) + "\"");
        }
    }
    Node::get_argument_options(p_function, p_idx, r_options);
}

AnimationPlayer::~AnimationPlayer() {}

void AnimationPlayer::_bind_methods() {
    // These two are bound because the signal connections made above reach them by name. Without
    // the binding, removed nodes and changed tracks would leave stale pointers in the caches.
    ClassDB::bind_method("_node_removed", &AnimationPlayer::_node_removed);
    ClassDB::bind_method("_animation_changed", &AnimationPlayer::_animation_changed);

    ClassDB::bind_method("add_animation", &AnimationPlayer::add_animation);
    ClassDB::bind_method("remove_animation", &AnimationPlayer::remove_animation);
    ClassDB::bind_method("rename_animation", &AnimationPlayer::rename_animation);
    ClassDB::bind_method("has_animation", &AnimationPlayer::has_animation);
    ClassDB::bind_method("get_animation", &AnimationPlayer::get_animation);
    // Scripts get the variant that returns an array, since the C++ method fills a list passed by
    // pointer.
    ClassDB::bind_method("get_animation_list", &AnimationPlayer::_get_animation_list);

    ClassDB::bind_method("animation_set_next", &AnimationPlayer::animation_set_next);
    ClassDB::bind_method("animation_get_next", &AnimationPlayer::animation_get_next);

    ClassDB::bind_method("set_blend_time", &AnimationPlayer::set_blend_time);
    ClassDB::bind_method("get_blend_time", &AnimationPlayer::get_blend_time);
    ClassDB::bind_method("set_default_blend_time", &AnimationPlayer::set_default_blend_time);
    ClassDB::bind_method("get_default_blend_time", &AnimationPlayer::get_default_blend_time);

    // The blend default is the integer -1, converted on the call.
    ClassDB::bind_method("play", &AnimationPlayer::play, StringName(""), -1, 1.0, false);
    ClassDB::bind_method("play_backwards", &AnimationPlayer::play_backwards, StringName(""), -1);
    ClassDB::bind_method("stop", &AnimationPlayer::stop, true);
    ClassDB::bind_method("is_playing", &AnimationPlayer::is_playing);

    ClassDB::bind_method("set_current_animation", &AnimationPlayer::set_current_animation);
    ClassDB::bind_method("get_current_animation", &AnimationPlayer::get_current_animation);
    ClassDB::bind_method("set_assigned_animation", &AnimationPlayer::set_assigned_animation);
    ClassDB::bind_method("get_assigned_animation", &AnimationPlayer::get_assigned_animation);
    ClassDB::bind_method("queue", &AnimationPlayer::queue);
    ClassDB::bind_method("get_queue", &AnimationPlayer::get_queue);
    ClassDB::bind_method("clear_queue", &AnimationPlayer::clear_queue);

    ClassDB::bind_method("set_active", &AnimationPlayer::set_active);
    ClassDB::bind_method("is_active", &AnimationPlayer::is_active);

    ClassDB::bind_method("set_speed_scale", &AnimationPlayer::set_speed_scale);
    ClassDB::bind_method("get_speed_scale", &AnimationPlayer::get_speed_scale);
    ClassDB::bind_method("get_playing_speed", &AnimationPlayer::get_playing_speed);

    ClassDB::bind_method("set_autoplay", &AnimationPlayer::set_autoplay);
    ClassDB::bind_method("get_autoplay", &AnimationPlayer::get_autoplay);

    ClassDB::bind_method("set_reset_on_save_enabled", &AnimationPlayer::set_reset_on_save_enabled);
    ClassDB::bind_method("is_reset_on_save_enabled", &AnimationPlayer::is_reset_on_save_enabled);

    ClassDB::bind_method("set_root", &AnimationPlayer::set_root);
    ClassDB::bind_method("get_root", &AnimationPlayer::get_root);

    ClassDB::bind_method("find_animation", &AnimationPlayer::find_animation);
    ClassDB::bind_method("clear_caches", &AnimationPlayer::clear_caches);

    ClassDB::bind_method("set_animation_process_mode", &AnimationPlayer::set_animation_process_mode);
    ClassDB::bind_method("get_animation_process_mode", &AnimationPlayer::get_animation_process_mode);
    ClassDB::bind_method("set_method_call_mode", &AnimationPlayer::set_method_call_mode);
    ClassDB::bind_method("get_method_call_mode", &AnimationPlayer::get_method_call_mode);

    ClassDB::bind_method("get_current_animation_position", &AnimationPlayer::get_current_animation_position);
    ClassDB::bind_method("get_current_animation_length", &AnimationPlayer::get_current_animation_length);

    ClassDB::bind_method("seek", &AnimationPlayer::seek, false);
    ClassDB::bind_method("advance", &AnimationPlayer::advance);

    const StringName player = "AnimationPlayer";
    ClassDB::add_property(player, PropertyInfo(Variant::NODE_PATH, "root_node"), "set_root", "get_root");
    // The enum hint is left empty here and filled in by _validate_property, as the choices depend
    // on the library of the player concerned.
    ClassDB::add_property(player,
                          PropertyInfo(Variant::STRING, "current_animation", PROPERTY_HINT_ENUM, "",
                                       PROPERTY_USAGE_EDITOR | 32768),
                          "set_current_animation", "get_current_animation");
    ClassDB::add_property(player, PropertyInfo(Variant::STRING, "assigned_animation", PROPERTY_HINT_NONE, "", 0),
                          "set_assigned_animation", "get_assigned_animation");
    ClassDB::add_property(player,
                          PropertyInfo(Variant::STRING, "autoplay", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
                          "set_autoplay", "get_autoplay");
    ClassDB::add_property(player, PropertyInfo(Variant::BOOL, "reset_on_save"), "set_reset_on_save_enabled",
                          "is_reset_on_save_enabled");
    // The length and position are registered with a getter alone. Both getters report an error
    // while no animation is current, for example after a stop with reset.
    ClassDB::add_property(player, PropertyInfo(Variant::REAL, "current_animation_length", PROPERTY_HINT_NONE, "", 0),
                          "", "get_current_animation_length");
    ClassDB::add_property(player,
                          PropertyInfo(Variant::REAL, "current_animation_position", PROPERTY_HINT_NONE, "", 0), "",
                          "get_current_animation_position");

    ClassDB::add_property_group(player, "Playback Options", "playback_");
    ClassDB::add_property(player,
                          PropertyInfo(Variant::INT, "playback_process_mode", PROPERTY_HINT_ENUM, "Physics,Idle,Manual"),
                          "set_animation_process_mode", "get_animation_process_mode");
    ClassDB::add_property(player,
                          PropertyInfo(Variant::REAL, "playback_default_blend_time", PROPERTY_HINT_RANGE, "0,4096,0.01"),
                          "set_default_blend_time", "get_default_blend_time");
    ClassDB::add_property(player, PropertyInfo(Variant::BOOL, "playback_active", PROPERTY_HINT_NONE, "", 0),
                          "set_active", "is_active");
    ClassDB::add_property(player, PropertyInfo(Variant::REAL, "playback_speed", PROPERTY_HINT_RANGE, "-64,64,0.01"),
                          "set_speed_scale", "get_speed_scale");
    ClassDB::add_property(player,
                          PropertyInfo(Variant::INT, "method_call_mode", PROPERTY_HINT_ENUM, "Deferred,Immediate"),
                          "set_method_call_mode", "get_method_call_mode");

    // At an end either this signal or "animation_changed" is sent, not both: the latter when a
    // queued animation follows. Neither is sent if the step began with the cursor already at the
    // end.
    ClassDB::add_signal(player, MethodInfo("animation_finished", PropertyInfo(Variant::STRING, "anim_name")));
    ClassDB::add_signal(player, MethodInfo("animation_changed", PropertyInfo(Variant::STRING, "old_name"),
                                           PropertyInfo(Variant::STRING, "new_name")));
    ClassDB::add_signal(player, MethodInfo("animation_started", PropertyInfo(Variant::STRING, "anim_name")));
    ClassDB::add_signal(player, MethodInfo("caches_cleared"));

    // The constants are registered with no enum name, so scripts read them directly from the
    // class.
    ClassDB::bind_integer_constant(player, StringName(), "ANIMATION_PROCESS_PHYSICS", ANIMATION_PROCESS_PHYSICS);
    ClassDB::bind_integer_constant(player, StringName(), "ANIMATION_PROCESS_IDLE", ANIMATION_PROCESS_IDLE);
    ClassDB::bind_integer_constant(player, StringName(), "ANIMATION_PROCESS_MANUAL", ANIMATION_PROCESS_MANUAL);
    ClassDB::bind_integer_constant(player, StringName(), "ANIMATION_METHOD_CALL_DEFERRED",
                                   ANIMATION_METHOD_CALL_DEFERRED);
    ClassDB::bind_integer_constant(player, StringName(), "ANIMATION_METHOD_CALL_IMMEDIATE",
                                   ANIMATION_METHOD_CALL_IMMEDIATE);
}

#undef RETURN_IF_CALL_OUT_CHANGED
