/*
 * Stores an animation clip as a list of owned tracks of six kinds, works out the value of a track
 * at a given time, and finds the keys that lie in a time window. Key insertion goes through
 * _insert_key, which keeps a list in time order, and readers locate their place with the binary
 * search in _find_key, which depends on that order. Transform and value tracks share
 * _choose_segment to pick the two keys to blend, while bezier tracks solve their own curve. Whole
 * clips are saved and restored through properties named "tracks/N/...", where writing "type"
 * creates the track that the other names then fill. Adding, moving or removing a track sends both
 * the changed signal and tracks_changed, after the list is consistent again.
 */
#include "scene/resources/animation.h"

#include <type_traits>

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"

// Sections: key tolerance and the sorted key lists; tracks; keys of any kind; keys per kind;
// sampling; key windows; the clip; stored properties; script interface.

namespace {

// Two times are one key time when they differ by less than a tolerance that grows with the
// first (the existing key's time when inserting, the query time when searching).
inline bool same_time(float p_a, float p_b) {
    // Up to a time of 1 the tolerance is 0.00001; beyond that it grows in proportion, so at 100 it
    // is 0.001, because floats grow coarser with size. The plain equality test comes first so that
    // two equal infinite times match, although their difference is not a number.
    return p_a == p_b || Math::abs(p_a - p_b) < MAX(0.00001f, 0.00001f * Math::abs(p_a));
}

// The duration of a segment below which the position in it is taken as 0.
inline bool is_zero_duration(float p_d) {
    // _choose_segment relies on this to avoid dividing by the length of a segment whose two keys
    // practically coincide.
    return Math::abs(p_d) < 0.00001f;
}

// Indexed by TrackType in _get and searched by _set, so the order must follow the enumeration. The
// texts are the stored form of a track's kind: a changed text would no longer match what saved
// clips hold.
const char *const TRACK_TYPE_NAMES[] = { "value", "transform", "method", "bezier", "audio", "animation" };

// Copies the values into pooled storage for the stored properties. If the storage can't be sized,
// the caller gets an empty pool and not a partly filled one.
PoolRealArray to_pool(const Vector<float> &p_values) {
    PoolRealArray pool;
    if (pool.resize(p_values.size()) != OK) {
        return PoolRealArray(); // reported by the storage
    }
    // One write access is taken for the whole loop instead of one for each element.
    PoolRealArray::Write w = pool.write();
    for (int i = 0; i < p_values.size(); i++) {
        w[i] = p_values[i];
    }
    return pool;
}

// An Array or any pooled array.
bool is_array(const Variant &p_value) {
    // Relies on the pooled array types being neighbours in Variant::Type, from bytes to colours: a
    // type added between those two counts as an array here, and one added outside them does not.
    // track_insert_key uses this to accept a method key's "args" in either form.
    const Variant::Type type = p_value.get_type();
    return type == Variant::ARRAY || (type >= Variant::POOL_BYTE_ARRAY && type <= Variant::POOL_COLOR_ARRAY);
}

} // namespace

// -- Key tolerance and the sorted key lists ---------------------------------------------------------

template <class K> int Animation::_insert_key(float p_time, Vector<K> &p_keys, const K &p_key) {
    // From the end: keys mostly arrive in time order, so an append costs one comparison.
    int idx = p_keys.size();
    // Walks backwards to the place for the new key. With keys at 0, 1 and 2 and a new time of 1.5,
    // idx starts at 3, key 2 is later so idx becomes 2, then 1.5 > 1 inserts the key at index 2.
    // The result is the index of the key, or -1 when the list could not grow.
    while (true) {
        if (idx == 0) {
            // Reached for an empty list, or when the new time lies before the first key.
            return p_keys.insert(0, p_key) == OK ? 0 : -1;
        }
        const float existing = p_keys[idx - 1].time;
        if (same_time(existing, p_time)) {
            const float transition = p_keys[idx - 1].transition; // the easing of the key stays
            // A key at the same time is replaced, not duplicated, so the list length stays as it
            // was. The stored time becomes that of the new key, but the transition in p_key is
            // dropped: it counts just for a key that is really added.
            p_keys.write[idx - 1] = p_key;
            p_keys.write[idx - 1].transition = transition;
            return idx - 1;
        }
        if (p_time > existing) {
            return p_keys.insert(idx, p_key) == OK ? idx : -1;
        }
        idx--;
    }
}

// Shared ending of the per-kind insert methods: the changed signal goes out only when the key went
// in, and the index, or -1 on failure, is passed on to the caller.
template <class K> int Animation::_insert_new_key(float p_time, Vector<K> &p_keys, const K &p_key) {
    const int idx = _insert_key(p_time, p_keys, p_key);
    if (idx >= 0) {
        emit_changed();
    }
    return idx;
}

// Gives the index of the last key at or before p_time, -1 when p_time lies before the first key
// and -2 for an empty list. Callers such as _choose_segment add 1 to the result to count the keys
// up to a time, so both negative results come out there as nothing to sample. The keys must be in
// time order.
template <class K> int Animation::_find_key(const Vector<K> &p_keys, float p_time) {
    const int count = p_keys.size();
    if (count == 0) {
        return -2;
    }
    int low = 0;
    int high = count - 1;
    int middle = 0;
    const K *keys = p_keys.ptr();
    while (low <= high) {
        middle = (low + high) / 2;
        // A key within the tolerance counts as found even if it lies slightly after p_time.
        // Callers that need a strict bound, such as _track_get_key_indices_in_range, compare the
        // key's time again themselves.
        if (same_time(p_time, keys[middle].time)) {
            return middle;
        }
        if (p_time < keys[middle].time) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    // The last key probed may lie on either side of p_time. With keys at 0, 1 and 2 and a time of
    // 1.5, the search probes 1, then 2, and ends on 2, so one step back gives key 1. With a time
    // of -1 it ends on key 0 and steps back to -1.
    if (keys[middle].time > p_time) {
        middle--;
    }
    return middle;
}

// Stored key lists are written as given; a list out of time order would break every binary
// search, so it is put in order (stably: keys of one time keep their given order).
template <class K> void Animation::_sort_keys(Vector<K> &p_keys) {
    // An insertion sort, which costs a single pass when the keys are already in order, as they are
    // in a clip written by _get_keys. Unlike _insert_key it merges nothing: keys with equal times
    // all stay.
    K *keys = p_keys.ptrw();
    for (int i = 1; i < p_keys.size(); i++) {
        if (!(keys[i].time < keys[i - 1].time)) {
            continue;
        }
        // The key is held aside while later ones shift up by one. Times 0, 2, 1 become 0, 2, 2
        // with 1 held, and then 0, 1, 2. The strict comparison stops at an equal time, which is
        // what keeps the sort stable.
        K moving = keys[i];
        int j = i;
        while (j > 0 && moving.time < keys[j - 1].time) {
            keys[j] = keys[j - 1];
            j--;
        }
        keys[j] = moving;
    }
}

// -- Keys by kind -----------------------------------------------------------------------------------

namespace {

// The track p_track as the kind Kind, as const as it is.
template <class Kind, class TrackT> auto *as_kind(TrackT *p_track) {
    // An unchecked cast: the caller must already have matched Kind against the track's type.
    // Carrying the constness over means a const method gets a const key list and can't change keys
    // by way of _with_keys.
    return static_cast<std::conditional_t<std::is_const<TrackT>::value, const Kind, Kind> *>(p_track);
}

// How the key index checks of the generic key operations name each kind's list (by TrackType), and
// how the key removal names them.
const char *const KEY_LIST_SIZE[] = { "vt->values.size()", "tt->transforms.size()", "mt->methods.size()",
                                      "bt->values.size()", "at->values.size()",     "at->values.size()" };
// Both tables are indexed by TrackType and must follow its order. They hold text for error reports
// and nothing in them is evaluated.
const char *const REMOVED_KEY_LIST_SIZE[] = { "vt->values.size()", "tt->transforms.size()", "mt->methods.size()",
                                              "bz->values.size()", "ad->values.size()",     "an->values.size()" };

// Transform, value and method keys ease their segments; the other kinds keep no easing.
inline bool has_easing(Animation::TrackType p_type) {
    // For the kinds without easing, track_get_key_transition answers 1 and
    // track_set_key_transition stores nothing.
    return p_type == Animation::TYPE_TRANSFORM || p_type == Animation::TYPE_VALUE || p_type == Animation::TYPE_METHOD;
}

// Sets the parts of a transform key that the key dictionary names ("location", "rotation",
// "scale"); the others stay.
template <class K> void read_transform_parts(Dictionary p_parts, K &r_key) {
    // Used both to fill a fresh key in track_insert_key, where a missing part keeps the default of
    // the new key, and to edit a stored key in track_set_key_value, where a missing part keeps its
    // present value.
    if (p_parts.has("location")) {
        r_key.location = p_parts["location"];
    }
    if (p_parts.has("rotation")) {
        r_key.rotation = p_parts["rotation"];
    }
    if (p_parts.has("scale")) {
        r_key.scale = p_parts["scale"];
    }
}

} // namespace

// The one place that maps a track's kind to its key list. The callable is compiled for all six key
// types, so it may use just the members they share, such as time and transition, and it must
// return the same type for each. A new kind of track needs a case here, or it would be cast to
// AnimationTrack by the default branch.
template <class TrackT, class F> auto Animation::_with_keys(TrackT *p_track, F p_f) {
    switch (p_track->type) {
        case TYPE_TRANSFORM:
            return p_f(as_kind<TransformTrack>(p_track)->transforms);
        case TYPE_VALUE:
            return p_f(as_kind<ValueTrack>(p_track)->values);
        case TYPE_METHOD:
            return p_f(as_kind<MethodTrack>(p_track)->methods);
        case TYPE_BEZIER:
            return p_f(as_kind<BezierTrack>(p_track)->values);
        case TYPE_AUDIO:
            return p_f(as_kind<AudioTrack>(p_track)->values);
        default: // TYPE_ANIMATION: every track is made as one of the six kinds
            return p_f(as_kind<AnimationTrack>(p_track)->values);
    }
}

int Animation::_key_count(const Track *p_track) {
    return _with_keys(p_track, [](const auto &p_keys) { return p_keys.size(); });
}

// A key index check of the generic key operations: reports as ERR_FAIL_INDEX does, naming the size
// by m_names[kind].
#define ERR_FAIL_KEY_INDEX_V(m_index, m_track, m_names, m_retval)                                                      \
    if (unlikely((m_index) < 0 || (m_index) >= _key_count(m_track))) {                                                 \
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, _key_count(m_track), #m_index,               \
                               m_names[(m_track)->type]);                                                              \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)
// For methods without a result: the empty last argument turns the return statement of the other
// macro into a plain return.
#define ERR_FAIL_KEY_INDEX(m_index, m_track, m_names) ERR_FAIL_KEY_INDEX_V(m_index, m_track, m_names, )

// The checks a per-kind operation starts with, worded as its reports are: the track index, then the
// track's kind (m_type); they leave `t`, the track, and m_track, the track as m_kind (const in
// getters), for the rest. The key forms then check the key index m_key in the list m_track->m_list.
#define KIND_CHECKS_V(m_kind, m_track, m_type, m_retval)                                                               \
    ERR_FAIL_INDEX_V(p_track, tracks.size(), m_retval);                                                                \
    Track *const t = tracks[p_track];                                                                                  \
    ERR_FAIL_COND_V(t->type != m_type, m_retval);                                                                      \
    m_kind *const m_track = static_cast<m_kind *>(t)
// The check macros expand to several statements and declare locals in the calling scope, so they
// can't be the body of an unbraced if and fit just once in a scope. The calling method must name
// its track parameter p_track.
#define KIND_CHECKS(m_kind, m_track, m_type)                                                                           \
    ERR_FAIL_INDEX(p_track, tracks.size());                                                                            \
    Track *const t = tracks[p_track];                                                                                  \
    ERR_FAIL_COND(t->type != m_type);                                                                                  \
    m_kind *const m_track = static_cast<m_kind *>(t)
// The track checks come first because the key index can be tested only once the track is known to
// be of the kind that owns m_list.
#define KIND_KEY_CHECKS_V(m_kind, m_track, m_list, m_type, m_key, m_retval)                                            \
    KIND_CHECKS_V(m_kind, m_track, m_type, m_retval);                                                                  \
    ERR_FAIL_INDEX_V(m_key, m_track->m_list.size(), m_retval)
#define KIND_KEY_CHECKS(m_kind, m_track, m_list, m_type, m_key)                                                        \
    KIND_CHECKS(m_kind, m_track, m_type);                                                                              \
    ERR_FAIL_INDEX(m_key, m_track->m_list.size())

// -- Tracks -----------------------------------------------------------------------------------------

void Animation::_emit_tracks_changed() {
    (void)emit_signal("tracks_changed"); // failed targets are reported by the emission
}

// Creates an empty track of the given kind and returns its index, or -1 if nothing was added.
// Tracks from that position on move up by one, so indices a caller has kept may name another track
// afterwards. The clip owns the new track until remove_track, clear or the destructor deletes it.
int Animation::add_track(TrackType p_type, int p_at_pos) {
    // A negative position appends and one past the end is cut to the end. With three tracks, -1
    // and 10 both give 3, while 1 puts the new track before the present second one.
    const int position = p_at_pos < 0 ? tracks.size() : MIN(p_at_pos, tracks.size());
    Track *track = nullptr;
    switch (p_type) {
        case TYPE_TRANSFORM:
            track = memnew(TransformTrack);
            break;
        case TYPE_VALUE:
            track = memnew(ValueTrack);
            break;
        case TYPE_METHOD:
            track = memnew(MethodTrack);
            break;
        case TYPE_BEZIER:
            track = memnew(BezierTrack);
            break;
        case TYPE_AUDIO:
            track = memnew(AudioTrack);
            break;
        case TYPE_ANIMATION:
            track = memnew(AnimationTrack);
            break;
        default:
            // Nothing was added: no position to give and nothing to announce.
            ERR_PRINT("Unknown track type");
            return -1;
    }
    if (!track) {
        return -1; // a failed allocation was reported by the allocator
    }
    // The list takes ownership only when the insertion succeeds; otherwise the track has to be
    // deleted here or it would leak.
    if (tracks.insert(position, track) != OK) {
        memdelete(track);
        return -1;
    }
    // Sent last, so a listener that reads the clip in response already sees the new track.
    emit_changed();
    _emit_tracks_changed();
    return position;
}

// The pointer leaves the list before the track is deleted, so the list holds no dangling entry,
// and the signals follow once both are done. Later tracks move down by one index.
void Animation::remove_track(int p_track) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    Track *track = tracks[p_track];
    tracks.remove(p_track);
    memdelete(track); // its key list goes with it
    emit_changed();
    _emit_tracks_changed();
}

// A bad index is reported and answered with TYPE_TRANSFORM, so the result alone does not tell an
// error from a real transform track.
Animation::TrackType Animation::track_get_type(int p_track) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), TYPE_TRANSFORM);
    return tracks[p_track]->type;
}

// A new path counts as a change to the track list and sends tracks_changed too, unlike the enabled
// flag or the interpolation, which send the changed signal alone.
void Animation::track_set_path(int p_track, const NodePath &p_path) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    tracks[p_track]->path = p_path;
    emit_changed();
    _emit_tracks_changed();
}

NodePath Animation::track_get_path(int p_track) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), NodePath());
    return tracks[p_track]->path;
}

// Several tracks may share one path, for instance tracks of different kinds; the one with the
// lowest index is found. The result is -1 when no track has the path.
int Animation::find_track(const NodePath &p_path) const {
    for (int i = 0; i < tracks.size(); i++) {
        if (tracks[i]->path == p_path) {
            return i;
        }
    }
    return -1;
}

// Up means towards a higher index. For the last track, or an index out of range, nothing moves and
// nothing is reported, but both signals are still sent.
void Animation::track_move_up(int p_track) {
    if (p_track >= 0 && p_track < tracks.size() - 1) {
        SWAP(tracks.write[p_track], tracks.write[p_track + 1]);
    }
    emit_changed();
    _emit_tracks_changed();
}

// The mirror of track_move_up: swaps with the track at the next lower index, and leaves the order
// alone for track 0 or an index out of range.
void Animation::track_move_down(int p_track) {
    if (p_track > 0 && p_track < tracks.size()) {
        SWAP(tracks.write[p_track], tracks.write[p_track - 1]);
    }
    emit_changed();
    _emit_tracks_changed();
}

// p_to_index is a gap between tracks, counted while the moving track is still in place, so it runs
// from 0 up to and including the track count. Moving track 0 of A B C D to 3 puts it before D and
// gives B C A D.
void Animation::track_move_to(int p_track, int p_to_index) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    ERR_FAIL_INDEX(p_to_index, tracks.size() + 1);
    // The gaps just before and just after a track both mean its present place, so there is nothing
    // to move and no signal to send.
    if (p_track == p_to_index || p_track == p_to_index - 1) {
        return;
    }
    // Rotated in place: taking the track out and inserting it again could fail to grow the list
    // and lose it.
    const int target = p_to_index > p_track ? p_to_index - 1 : p_to_index;
    // From here the list keeps its size: the tracks between the two places shift by one towards
    // the gap. For A B C D with track 0 going to 3, target is 2, B and C move down, and A is
    // written at index 2.
    Track **list = tracks.ptrw();
    Track *moving = list[p_track];
    if (target > p_track) {
        for (int i = p_track; i < target; i++) {
            list[i] = list[i + 1];
        }
    } else {
        for (int i = p_track; i > target; i--) {
            list[i] = list[i - 1];
        }
    }
    list[target] = moving;
    emit_changed();
    _emit_tracks_changed();
}

// Both indices are checked before anything is touched, and swapping a track with itself returns
// without a signal.
void Animation::track_swap(int p_track, int p_with_track) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    ERR_FAIL_INDEX(p_with_track, tracks.size());
    if (p_track == p_with_track) {
        return;
    }
    SWAP(tracks.write[p_track], tracks.write[p_with_track]);
    emit_changed();
    _emit_tracks_changed();
}

// Stores the flag without sending a signal, unlike track_set_enabled.
void Animation::track_set_imported(int p_track, bool p_imported) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    tracks[p_track]->imported = p_imported;
}

bool Animation::track_is_imported(int p_track) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), false);
    return tracks[p_track]->imported;
}

void Animation::track_set_enabled(int p_track, bool p_enabled) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    tracks[p_track]->enabled = p_enabled;
    emit_changed();
}

bool Animation::track_is_enabled(int p_track) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), false);
    return tracks[p_track]->enabled;
}

// The range check covers nearest, linear and cubic. It matters for _set as well, which casts a
// stored integer to the enumeration without looking at it and leaves the refusal of other numbers
// to this method.
void Animation::track_set_interpolation_type(int p_track, InterpolationType p_interp) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    ERR_FAIL_INDEX(p_interp, 3);
    tracks[p_track]->interpolation = p_interp;
    emit_changed();
}

Animation::InterpolationType Animation::track_get_interpolation_type(int p_track) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), INTERPOLATION_NEAREST);
    return tracks[p_track]->interpolation;
}

// The flag takes effect just while the clip loops: sampling tests it together with loop. Bezier
// sampling does not read it.
void Animation::track_set_interpolation_loop_wrap(int p_track, bool p_enable) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    tracks[p_track]->loop_wrap = p_enable;
    emit_changed();
}

bool Animation::track_get_interpolation_loop_wrap(int p_track) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), false);
    return tracks[p_track]->loop_wrap;
}

// The mode also decides how a value track is sampled: value_track_interpolate uses the track's
// interpolation for the continuous and capture modes and holds the key for the other two.
void Animation::value_track_set_update_mode(int p_track, UpdateMode p_mode) {
    KIND_CHECKS(ValueTrack, vt, TYPE_VALUE);
    ERR_FAIL_INDEX((int)p_mode, 4);
    vt->update_mode = p_mode;
    emit_changed();
}

Animation::UpdateMode Animation::value_track_get_update_mode(int p_track) const {
    KIND_CHECKS_V(const ValueTrack, vt, TYPE_VALUE, UPDATE_CONTINUOUS);
    return vt->update_mode;
}

// -- Keys of any kind -------------------------------------------------------------------------------

int Animation::track_get_key_count(int p_track) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
    return _key_count(tracks[p_track]);
}

// A bad track or key index is reported and answered with -1.
float Animation::track_get_key_time(int p_track, int p_key_idx) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
    const Track *t = tracks[p_track];
    ERR_FAIL_KEY_INDEX_V(p_key_idx, t, KEY_LIST_SIZE, -1);
    return _with_keys(t, [p_key_idx](const auto &p_keys) { return p_keys[p_key_idx].time; });
}

// The key may end up at another index, so p_key_idx need not name it afterwards. If another key
// already sits at the new time, _insert_key replaces that one: with keys at 0, 1 and 2, moving key
// 0 to 2 leaves two keys, at 1 and 2, and the moved key takes over the transition of the one it
// replaced.
void Animation::track_set_key_time(int p_track, int p_key_idx, float p_time) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    Track *t = tracks[p_track];
    ERR_FAIL_KEY_INDEX(p_key_idx, t, KEY_LIST_SIZE);
    // Taken out and put back at the new time by the sorted-insert rule.
    _with_keys(t, [&](auto &p_keys) {
        // A copy, not a reference, because the entry it comes from is removed before the key is
        // put back.
        auto key = p_keys[p_key_idx];
        key.time = p_time;
        p_keys.remove(p_key_idx);
        (void)_insert_key(p_time, p_keys, key); // a refused growth was reported by the storage
    });
}

// Kinds without easing answer 1 before the key index is looked at. copy_track can therefore ask
// for the transition of a key without caring about the kind of track.
float Animation::track_get_key_transition(int p_track, int p_key_idx) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
    const Track *t = tracks[p_track];
    if (!has_easing(t->type)) {
        return 1;
    }
    ERR_FAIL_KEY_INDEX_V(p_key_idx, t, KEY_LIST_SIZE, -1);
    return _with_keys(t, [p_key_idx](const auto &p_keys) { return p_keys[p_key_idx].transition; });
}

// On a track without easing the value is ignored and the key index goes unchecked, yet the changed
// signal is sent all the same.
void Animation::track_set_key_transition(int p_track, int p_key_idx, float p_transition) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    Track *t = tracks[p_track];
    if (has_easing(t->type)) {
        ERR_FAIL_KEY_INDEX(p_key_idx, t, KEY_LIST_SIZE);
        _with_keys(t, [&](auto &p_keys) { p_keys.write[p_key_idx].transition = p_transition; });
    }
    emit_changed();
}

// Finds the last key at or before p_time, or -1 if there is none; the separate -2 of _find_key for
// an empty list is folded into -1.
int Animation::track_find_key(int p_track, float p_time, bool p_exact) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), -1);
    return _with_keys(tracks[p_track], [&](const auto &p_keys) -> int {
        const int k = _find_key(p_keys, p_time);
        if (k < 0 || k >= p_keys.size()) {
            return -1;
        }
        // An exact search wants the very same float, not a time within the tolerance. For a key at
        // 1.0, asking for 1.000001 finds the key normally but gives -1 when p_exact is set.
        if (p_exact && p_keys[k].time != p_time) {
            return -1;
        }
        return k;
    });
}

// Keys after the removed one move down by one index, so a loop that removes several should run
// from the back or stay at one index, as _set_keys does with 0.
void Animation::track_remove_key(int p_track, int p_idx) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    Track *t = tracks[p_track];
    ERR_FAIL_KEY_INDEX(p_idx, t, REMOVED_KEY_LIST_SIZE);
    _with_keys(t, [p_idx](auto &p_keys) { p_keys.remove(p_idx); });
    emit_changed();
}

// The time must equal the key's stored time exactly; if no key has it, an error is reported and
// nothing is removed.
void Animation::track_remove_key_at_position(int p_track, float p_pos) {
    const int idx = track_find_key(p_track, p_pos, true);
    ERR_FAIL_COND(idx < 0);
    track_remove_key(p_track, idx);
}

// Takes a key in the form track_get_key_value returns for the same kind of track: a dictionary for
// transform, method and audio keys, an array of five for bezier, the value itself for value tracks
// and a name for animation tracks. Input that lacks a required part is reported and leaves the
// track as it was. Each refusal returns early, so the final signal follows a real change.
void Animation::track_insert_key(int p_track, float p_time, const Variant &p_key, float p_transition) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    Track *t = tracks[p_track];
    switch (t->type) {
        case TYPE_TRANSFORM: {
            TransformKey k;
            // Parts the dictionary does not name stay at the defaults of a new TransformKey.
            read_transform_parts(p_key, k);
            const int idx = transform_track_insert_key(p_track, p_time, k.location, k.rotation, k.scale);
            if (idx < 0) {
                return;
            }
            // transform_track_insert_key has no parameter for easing, so it is set afterwards at
            // the returned index. This also means that a transform key that replaces another gets
            // the new transition, unlike the kinds that hand their key straight to _insert_key.
            track_set_key_transition(p_track, idx, p_transition);
        } break;
        case TYPE_VALUE: {
            ValueTrack *vt = static_cast<ValueTrack *>(t);
            ValueKey k;
            k.time = p_time;
            k.transition = p_transition;
            k.value = p_key;
            if (_insert_key(p_time, vt->values, k) < 0) {
                return;
            }
        } break;
        case TYPE_METHOD: {
            MethodTrack *mt = static_cast<MethodTrack *>(t);
            // These checks run before the key is built. The name must be a plain string, which is
            // why track_get_key_value converts it to one.
            ERR_FAIL_COND(p_key.get_type() != Variant::DICTIONARY);
            Dictionary d = p_key;
            ERR_FAIL_COND(!d.has("method") || d["method"].get_type() != Variant::STRING);
            ERR_FAIL_COND(!d.has("args") || !is_array(d["args"]));
            MethodKey k;
            k.time = p_time;
            k.transition = p_transition;
            k.method = d["method"];
            k.params = d["args"];
            if (_insert_key(p_time, mt->methods, k) < 0) {
                return;
            }
        } break;
        case TYPE_BEZIER: {
            BezierTrack *bt = static_cast<BezierTrack *>(t);
            // The five entries are the value, then x and y of the in handle, then x and y of the
            // out handle. The same order is used by track_get_key_value and by the stored
            // "points".
            const Array arr = p_key;
            ERR_FAIL_COND(arr.size() != 5);
            BezierKey k;
            k.time = p_time;
            k.value = arr[0];
            k.in_handle = Vector2(arr[1], arr[2]);
            k.out_handle = Vector2(arr[3], arr[4]);
            if (_insert_key(p_time, bt->values, k) < 0) {
                return;
            }
        } break;
        case TYPE_AUDIO: {
            AudioTrack *at = static_cast<AudioTrack *>(t);
            Dictionary k = p_key;
            // All three entries are required when adding an audio key; there is no default for a
            // missing one.
            ERR_FAIL_COND(!k.has("start_offset"));
            ERR_FAIL_COND(!k.has("end_offset"));
            ERR_FAIL_COND(!k.has("stream"));
            AudioKey ak;
            ak.time = p_time;
            ak.start_offset = k["start_offset"];
            ak.end_offset = k["end_offset"];
            ak.stream = Ref<Resource>(k["stream"]);
            if (_insert_key(p_time, at->values, ak) < 0) {
                return;
            }
        } break;
        case TYPE_ANIMATION: {
            AnimationTrack *at = static_cast<AnimationTrack *>(t);
            AnimationKey ak;
            ak.time = p_time;
            ak.animation = p_key;
            if (_insert_key(p_time, at->values, ak) < 0) {
                return;
            }
        } break;
    }
    emit_changed();
}

// Changes what a key holds and leaves its time and transition alone, so the order of the list
// can't be upset. Transform and method dictionaries may be partial, and parts they don't name
// stay; bezier and audio values must be complete or nothing is changed.
void Animation::track_set_key_value(int p_track, int p_key_idx, const Variant &p_value) {
    ERR_FAIL_INDEX(p_track, tracks.size());
    Track *t = tracks[p_track];
    ERR_FAIL_KEY_INDEX(p_key_idx, t, KEY_LIST_SIZE);
    switch (t->type) {
        case TYPE_TRANSFORM: {
            TransformTrack *tt = static_cast<TransformTrack *>(t);
            read_transform_parts(p_value, tt->transforms.write[p_key_idx]);
        } break;
        case TYPE_VALUE: {
            ValueTrack *vt = static_cast<ValueTrack *>(t);
            vt->values.write[p_key_idx].value = p_value;
        } break;
        case TYPE_METHOD: {
            MethodTrack *mt = static_cast<MethodTrack *>(t);
            Dictionary d = p_value;
            MethodKey &k = mt->methods.write[p_key_idx];
            if (d.has("method")) {
                k.method = d["method"];
            }
            if (d.has("args")) {
                k.params = d["args"];
            }
        } break;
        case TYPE_BEZIER: {
            BezierTrack *bt = static_cast<BezierTrack *>(t);
            const Array arr = p_value;
            ERR_FAIL_COND(arr.size() != 5);
            BezierKey &k = bt->values.write[p_key_idx];
            k.value = arr[0];
            k.in_handle = Vector2(arr[1], arr[2]);
            k.out_handle = Vector2(arr[3], arr[4]);
        } break;
        case TYPE_AUDIO: {
            AudioTrack *at = static_cast<AudioTrack *>(t);
            Dictionary k = p_value;
            // Tested before the key is opened for writing, so a refused dictionary can't leave a
            // clip half changed.
            ERR_FAIL_COND(!k.has("start_offset"));
            ERR_FAIL_COND(!k.has("end_offset"));
            ERR_FAIL_COND(!k.has("stream"));
            AudioKey &ak = at->values.write[p_key_idx];
            ak.start_offset = k["start_offset"];
            ak.end_offset = k["end_offset"];
            ak.stream = Ref<Resource>(k["stream"]);
        } break;
        case TYPE_ANIMATION: {
            AnimationTrack *at = static_cast<AnimationTrack *>(t);
            at->values.write[p_key_idx].animation = p_value;
        } break;
    }
    emit_changed();
}

// Packs a key in the form track_insert_key accepts, which is what lets copy_track and the stored
// method keys pass keys through without knowing their parts. The time and the transition are not
// included and have getters of their own.
Variant Animation::track_get_key_value(int p_track, int p_key_idx) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), Variant());
    const Track *t = tracks[p_track];
    ERR_FAIL_KEY_INDEX_V(p_key_idx, t, KEY_LIST_SIZE, Variant());
    switch (t->type) {
        case TYPE_TRANSFORM: {
            const TransformTrack *tt = static_cast<const TransformTrack *>(t);
            const TransformKey &k = tt->transforms[p_key_idx];
            Dictionary d;
            d["location"] = k.location;
            d["rotation"] = k.rotation;
            d["scale"] = k.scale;
            return d;
        }
        case TYPE_VALUE: {
            const ValueTrack *vt = static_cast<const ValueTrack *>(t);
            return vt->values[p_key_idx].value;
        }
        case TYPE_METHOD: {
            const MethodTrack *mt = static_cast<const MethodTrack *>(t);
            const MethodKey &k = mt->methods[p_key_idx];
            Dictionary d;
            // Given as a string because track_insert_key refuses a "method" entry of another type.
            d["method"] = String(k.method);
            d["args"] = k.params;
            return d;
        }
        case TYPE_BEZIER: {
            const BezierTrack *bt = static_cast<const BezierTrack *>(t);
            const BezierKey &k = bt->values[p_key_idx];
            Array arr;
            if (arr.resize(5) != OK) {
                return Variant(); // reported by the storage
            }
            arr[0] = k.value;
            arr[1] = k.in_handle.x;
            arr[2] = k.in_handle.y;
            arr[3] = k.out_handle.x;
            arr[4] = k.out_handle.y;
            return arr;
        }
        case TYPE_AUDIO: {
            const AudioTrack *at = static_cast<const AudioTrack *>(t);
            const AudioKey &k = at->values[p_key_idx];
            Dictionary d;
            d["start_offset"] = k.start_offset;
            d["end_offset"] = k.end_offset;
            d["stream"] = Variant(k.stream.ptr());
            return d;
        }
        case TYPE_ANIMATION: {
            const AnimationTrack *at = static_cast<const AnimationTrack *>(t);
            return String(at->values[p_key_idx].animation);
        }
    }
    return Variant();
}

// Rebuilds the track at the end of the target through the target's public setters, so the usual
// checks apply and the target sends its signals along the way. The target may be this same clip:
// the copy is appended, so p_track still names the source.
void Animation::copy_track(int p_track, Ref<Animation> p_to_animation) {
    ERR_FAIL_COND(p_to_animation.is_null());
    ERR_FAIL_INDEX(p_track, get_track_count());
    // The count before the addition is the index the appended track will get.
    const int dst = p_to_animation->get_track_count();
    if (p_to_animation->add_track(track_get_type(p_track)) < 0) {
        return;
    }
    p_to_animation->track_set_path(dst, track_get_path(p_track));
    p_to_animation->track_set_imported(dst, track_is_imported(p_track));
    p_to_animation->track_set_enabled(dst, track_is_enabled(p_track));
    p_to_animation->track_set_interpolation_type(dst, track_get_interpolation_type(p_track));
    p_to_animation->track_set_interpolation_loop_wrap(dst, track_get_interpolation_loop_wrap(p_track));
    // Asked for value tracks alone, since the getter reports an error for other kinds.
    if (track_get_type(p_track) == TYPE_VALUE) {
        p_to_animation->value_track_set_update_mode(dst, value_track_get_update_mode(p_track));
    }
    // Keys are read in time order, so each insertion normally lands at the end of the target's
    // list after one comparison.
    for (int k = 0; k < track_get_key_count(p_track); k++) {
        p_to_animation->track_insert_key(dst, track_get_key_time(p_track, k), track_get_key_value(p_track, k),
                                         track_get_key_transition(p_track, k));
    }
}

// -- Keys per kind ----------------------------------------------------------------------------------

int Animation::transform_track_insert_key(int p_track, float p_time, const Vector3 &p_loc, const Quat &p_rot,
                                          const Vector3 &p_scale) {
    // The transition is left out: a new key has the default, and a key that replaces another keeps
    // the easing already there. Returns the index of the key, or -1.
    KIND_CHECKS_V(TransformTrack, tt, TYPE_TRANSFORM, -1);
    TransformKey k;
    k.time = p_time;
    k.location = p_loc;
    k.rotation = p_rot;
    k.scale = p_scale;
    return _insert_new_key(p_time, tt->transforms, k);
}

StringName Animation::method_track_get_name(int p_track, int p_key_idx) const {
    KIND_KEY_CHECKS_V(const MethodTrack, pm, methods, TYPE_METHOD, p_key_idx, StringName());
    return pm->methods[p_key_idx].method;
}

Vector<Variant> Animation::method_track_get_params(int p_track, int p_key_idx) const {
    KIND_KEY_CHECKS_V(const MethodTrack, pm, methods, TYPE_METHOD, p_key_idx, Vector<Variant>());
    return pm->methods[p_key_idx].params;
}

int Animation::bezier_track_insert_key(int p_track, float p_time, float p_value, const Vector2 &p_in_handle,
                                       const Vector2 &p_out_handle) {
    // Handles are offsets from their own key in time and value, not absolute points;
    // bezier_track_interpolate adds them to the key's position.
    KIND_CHECKS_V(BezierTrack, bt, TYPE_BEZIER, -1);
    BezierKey k;
    k.time = p_time;
    k.value = p_value;
    k.in_handle = p_in_handle;
    // The in handle may reach only back in time and the out handle only forward. An in handle of
    // (0.2, 1) is stored as (0, 1): the time part is cut and the value part stays.
    if (k.in_handle.x > 0) {
        k.in_handle.x = 0;
    }
    k.out_handle = p_out_handle;
    if (k.out_handle.x < 0) {
        k.out_handle.x = 0;
    }
    return _insert_new_key(p_time, bt->values, k);
}

// The handles are offsets, so the shape around the key moves along with its value.
void Animation::bezier_track_set_key_value(int p_track, int p_index, float p_value) {
    KIND_KEY_CHECKS(BezierTrack, bt, values, TYPE_BEZIER, p_index);
    bt->values.write[p_index].value = p_value;
    emit_changed();
}

void Animation::bezier_track_set_key_in_handle(int p_track, int p_index, const Vector2 &p_handle) {
    KIND_KEY_CHECKS(BezierTrack, bt, values, TYPE_BEZIER, p_index);
    // Written through a reference into the list, with the same limit on x as in
    // bezier_track_insert_key.
    Vector2 &handle = bt->values.write[p_index].in_handle;
    handle = p_handle;
    if (handle.x > 0) {
        handle.x = 0;
    }
    emit_changed();
}

void Animation::bezier_track_set_key_out_handle(int p_track, int p_index, const Vector2 &p_handle) {
    KIND_KEY_CHECKS(BezierTrack, bt, values, TYPE_BEZIER, p_index);
    Vector2 &handle = bt->values.write[p_index].out_handle;
    handle = p_handle;
    if (handle.x < 0) {
        handle.x = 0;
    }
    emit_changed();
}

float Animation::bezier_track_get_key_value(int p_track, int p_index) const {
    KIND_KEY_CHECKS_V(const BezierTrack, bt, values, TYPE_BEZIER, p_index, 0);
    return bt->values[p_index].value;
}

Vector2 Animation::bezier_track_get_key_in_handle(int p_track, int p_index) const {
    KIND_KEY_CHECKS_V(const BezierTrack, bt, values, TYPE_BEZIER, p_index, Vector2());
    return bt->values[p_index].in_handle;
}

Vector2 Animation::bezier_track_get_key_out_handle(int p_track, int p_index) const {
    KIND_KEY_CHECKS_V(const BezierTrack, bt, values, TYPE_BEZIER, p_index, Vector2());
    return bt->values[p_index].out_handle;
}

int Animation::audio_track_insert_key(int p_track, float p_time, const Ref<Resource> &p_stream, float p_start_offset,
                                      float p_end_offset) {
    // Negative offsets are raised to 0, here and in the two offset setters, so -0.5 is stored as
    // 0.
    KIND_CHECKS_V(AudioTrack, at, TYPE_AUDIO, -1);
    AudioKey k;
    k.time = p_time;
    k.stream = p_stream;
    k.start_offset = MAX(p_start_offset, 0.0f);
    k.end_offset = MAX(p_end_offset, 0.0f);
    return _insert_new_key(p_time, at->values, k);
}

void Animation::audio_track_set_key_stream(int p_track, int p_key, const Ref<Resource> &p_stream) {
    KIND_KEY_CHECKS(AudioTrack, at, values, TYPE_AUDIO, p_key);
    at->values.write[p_key].stream = p_stream;
    emit_changed();
}

void Animation::audio_track_set_key_start_offset(int p_track, int p_key, float p_offset) {
    KIND_KEY_CHECKS(AudioTrack, at, values, TYPE_AUDIO, p_key);
    at->values.write[p_key].start_offset = MAX(p_offset, 0.0f);
    emit_changed();
}

void Animation::audio_track_set_key_end_offset(int p_track, int p_key, float p_offset) {
    KIND_KEY_CHECKS(AudioTrack, at, values, TYPE_AUDIO, p_key);
    at->values.write[p_key].end_offset = MAX(p_offset, 0.0f);
    emit_changed();
}

Ref<Resource> Animation::audio_track_get_key_stream(int p_track, int p_key) const {
    KIND_KEY_CHECKS_V(const AudioTrack, at, values, TYPE_AUDIO, p_key, Ref<Resource>());
    return at->values[p_key].stream;
}

float Animation::audio_track_get_key_start_offset(int p_track, int p_key) const {
    KIND_KEY_CHECKS_V(const AudioTrack, at, values, TYPE_AUDIO, p_key, 0);
    return at->values[p_key].start_offset;
}

float Animation::audio_track_get_key_end_offset(int p_track, int p_key) const {
    KIND_KEY_CHECKS_V(const AudioTrack, at, values, TYPE_AUDIO, p_key, 0);
    return at->values[p_key].end_offset;
}

int Animation::animation_track_insert_key(int p_track, float p_time, const StringName &p_animation) {
    KIND_CHECKS_V(AnimationTrack, at, TYPE_ANIMATION, -1);
    AnimationKey k;
    k.time = p_time;
    k.animation = p_animation;
    return _insert_new_key(p_time, at->values, k);
}

void Animation::animation_track_set_key_animation(int p_track, int p_key, const StringName &p_animation) {
    KIND_KEY_CHECKS(AnimationTrack, at, values, TYPE_ANIMATION, p_key);
    at->values.write[p_key].animation = p_animation;
    emit_changed();
}

StringName Animation::animation_track_get_key_animation(int p_track, int p_key) const {
    KIND_KEY_CHECKS_V(const AnimationTrack, at, values, TYPE_ANIMATION, p_key, StringName());
    return at->values[p_key].animation;
}

// -- Sampling ---------------------------------------------------------------------------------------

// The segment of p_keys at p_time. False: nothing to sample. r_hold: the answer is key r_idx as it
// is. Otherwise the segment runs from r_idx to r_next with r_c the (eased) position in it.
template <class T>
bool Animation::_choose_segment(const Vector<T> &p_keys, const Track *p_track, float p_time, int &r_idx, int &r_next,
                                float &r_c, bool &r_hold) const {
    // Keys after the end of the clip take no part: last is the last key at or before the length.
    // With keys at 0, 1 and 3 and a length of 2, last is 1 and two keys count. An empty list, or
    // one whose keys all lie past the end, gives a len of 0 or less.
    const int last = _find_key(p_keys, length);
    const int len = last + 1;
    if (len <= 0) {
        return false;
    }
    r_hold = false;
    // A single key holds for the whole clip, even at times before it and whether or not the clip
    // loops.
    if (len == 1) {
        r_idx = 0;
        r_hold = true;
        return true;
    }

    int idx = _find_key(p_keys, p_time);
    int next = 0;
    float c = 0;
    const T *keys = p_keys.ptr();
    // Turns a distance into the segment into a fraction of its duration d. A segment with
    // practically no duration gives 0, its start key, and so avoids a division by zero.
    auto position = [&c](float p_d, float p_offset) { c = is_zero_duration(p_d) ? 0.0f : p_offset / p_d; };

    // With wrapping, the last and the first key form one more segment across the end of the clip.
    // Take a length of 2 with keys at 0.5 and 1.5: that segment lasts 0.5 + 0.5 = 1. At time 1.75
    // the position in it is 0.25, and at time 0.25, after the jump to the start, it is 0.5 + 0.25
    // = 0.75.
    if (loop && p_track->loop_wrap) {
        if (idx < 0) {
            idx = last;
            next = 0;
            // _find_key may match a key a hair after the length, which would make this difference
            // slightly negative; the lower bound keeps it at 0.
            const float endtime = MAX(0.0f, length - keys[last].time);
            const float d = endtime + keys[0].time;
            position(d, endtime + p_time);
        } else if (idx >= last) {
            next = 0;
            const float d = (length - keys[idx].time) + keys[0].time;
            position(d, p_time - keys[idx].time);
        } else {
            next = idx + 1;
            const float d = keys[next].time - keys[idx].time;
            position(d, p_time - keys[idx].time);
        }
    } else {
        if (idx < 0) {
            // A clip that does not loop has no value before its first key.
            // transform_track_interpolate then reports ERR_UNAVAILABLE and value_track_interpolate
            // gives an empty Variant.
            if (!loop) {
                return false;
            }
            r_idx = 0; // looping without wrapping: before the first key holds the first key
            r_hold = true;
            return true;
        }
        if (idx < last) {
            next = idx + 1;
            const float d = keys[next].time - keys[idx].time;
            position(d, p_time - keys[idx].time);
        } else {
            // Past the last key there is nothing to blend towards; next equal to idx is turned
            // into a hold below.
            next = idx;
        }
    }

    // The easing of a segment belongs to the key it starts from. The last key's transition is
    // therefore used only when wrapping blends from the last key back to the first.
    const float transition = keys[idx].transition;
    r_idx = idx;
    r_next = next;
    // A transition of 0 means a step: the start key holds until the next key is reached.
    if (transition == 0 || next == idx) {
        r_hold = true;
        return true;
    }
    // A transition of 1 leaves the position linear, so the call to ease is skipped for it.
    if (transition != 1) {
        c = (float)Math::ease((double)c, (double)transition);
    }
    r_c = c;
    return true;
}

namespace {
// The neighbours of a cubic segment idx..next.
void cubic_neighbours(int p_idx, int p_next, int p_last, bool p_wrap, int &r_pre, int &r_post) {
    // A cubic segment needs the key before it and the key after it. With keys 0 to 3, segment 0 to
    // 1 takes key 3 as its predecessor when wrapping, and otherwise repeats key 0. Segment 2 to 3
    // takes key 0 as its successor when wrapping and otherwise repeats key 3. The wrapped segment
    // 3 to 0 uses 2 and 1.
    r_pre = p_idx - 1;
    if (r_pre < 0) {
        r_pre = p_wrap ? p_last : 0;
    }
    r_post = p_next + 1;
    if (r_post > p_last) {
        r_post = p_wrap ? 0 : p_next;
    }
}
} // namespace

Error Animation::transform_track_interpolate(int p_track, float p_time, Vector3 *r_loc, Quat *r_rot,
                                             Vector3 *r_scale) const {
    // The three outputs are written only when the result is OK, which _transform_track_interpolate
    // relies on for its start values. They are written without a test, so the caller must pass
    // three valid pointers.
    KIND_CHECKS_V(const TransformTrack, tt, TYPE_TRANSFORM, ERR_INVALID_PARAMETER);
    const Vector<TransformKey> &keys = tt->transforms;

    int idx = 0, next = 0;
    float c = 0;
    bool hold = false;
    if (!_choose_segment(keys, tt, p_time, idx, next, c, hold)) {
        return ERR_UNAVAILABLE;
    }
    const TransformKey &a = keys[idx];
    // Nearest interpolation, like a hold, gives the key at the start of the segment and not the
    // one closest in time.
    if (hold || (tt->interpolation != INTERPOLATION_LINEAR && tt->interpolation != INTERPOLATION_CUBIC)) {
        *r_loc = a.location;
        *r_rot = a.rotation;
        *r_scale = a.scale;
        return OK;
    }
    const TransformKey &b = keys[next];
    // Location and scale are blended part by part; the rotation goes through slerp to turn along
    // the arc between the two quaternions.
    if (tt->interpolation == INTERPOLATION_LINEAR) {
        *r_loc = a.location + (b.location - a.location) * c;
        *r_rot = a.rotation.slerp(b.rotation, c);
        *r_scale = a.scale + (b.scale - a.scale) * c;
        return OK;
    }
    int pre = 0, post = 0;
    // Searched with the length again, so the neighbours come from the same range of keys that
    // _choose_segment used and keys past the end stay out of the curve.
    cubic_neighbours(idx, next, _find_key(keys, length), loop && tt->loop_wrap, pre, post);
    *r_loc = a.location.cubic_interpolate(b.location, keys[pre].location, keys[post].location, c);
    *r_rot = a.rotation.cubic_slerp(b.rotation, keys[pre].rotation, keys[post].rotation, c);
    *r_scale = a.scale.cubic_interpolate(b.scale, keys[pre].scale, keys[post].scale, c);
    return OK;
}

// A bad track index gives 0, while a track of another kind, or a time with nothing to sample,
// gives an empty Variant. The interpolation depends on the update mode as well as on the track,
// and for cubic also on the types of the four values involved.
Variant Animation::value_track_interpolate(int p_track, float p_time) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), 0);
    const Track *t = tracks[p_track];
    ERR_FAIL_COND_V(t->type != TYPE_VALUE, Variant());
    const ValueTrack *vt = static_cast<const ValueTrack *>(t);
    const Vector<ValueKey> &keys = vt->values;

    int idx = 0, next = 0;
    float c = 0;
    bool hold = false;
    if (!_choose_segment(keys, t, p_time, idx, next, c, hold)) {
        return Variant();
    }
    // Discrete and trigger tracks jump from key to key, whatever interpolation the track is set
    // to.
    const InterpolationType interpolation = (vt->update_mode == UPDATE_CONTINUOUS || vt->update_mode == UPDATE_CAPTURE)
                                                ? t->interpolation
                                                : INTERPOLATION_NEAREST;
    const Variant &a = keys[idx].value;
    if (hold || (interpolation != INTERPOLATION_LINEAR && interpolation != INTERPOLATION_CUBIC)) {
        return a;
    }
    const Variant &b = keys[next].value;
    if (interpolation == INTERPOLATION_LINEAR) {
        Variant result;
        Variant::interpolate(a, b, c, result);
        return result;
    }

    int pre = 0, post = 0;
    cubic_neighbours(idx, next, _find_key(keys, length), loop && t->loop_wrap, pre, post);
    const Variant &p0 = keys[pre].value;
    const Variant &p3 = keys[post].value;
    // In time order: the key before the segment, its two ends and the key after it. The type tests
    // look at all four, because a cubic blend reads all four.
    const Variant *values[4] = { &p0, &a, &b, &p3 };

    bool numeric = true;
    bool any_float = false;
    bool same_type = true;
    for (const Variant *v : values) {
        const Variant::Type type = v->get_type();
        numeric = numeric && (type == Variant::INT || type == Variant::REAL);
        any_float = any_float || type == Variant::REAL;
        same_type = same_type && type == a.get_type();
    }
    // Integers may be mixed with floats as long as at least one value is a float. Four integers
    // don't enter here: they share one type and reach the default case below, which blends just
    // the two ends.
    if (numeric && any_float) {
        const float f0 = p0, f1 = a, f2 = b, f3 = p3;
        const float c2 = c * c;
        const float c3 = c2 * c;
        // A Catmull-Rom curve, which passes through f1 at c = 0 and f2 at c = 1. For the values 0,
        // 1, 3, 4 and c = 0.5 the terms are 2 + 1.5 + 0.75 - 0.25 = 4, and half of that is 2.
        return 0.5f * ((f1 * 2.0f) + (-f0 + f2) * c + (2.0f * f0 - 5.0f * f1 + 4.0f * f2 - f3) * c2 +
                       (-f0 + 3.0f * f1 - 3.0f * f2 + f3) * c3);
    }
    // Values of different types have no common curve, so the start key's value holds. This test
    // must follow the numeric one, or a mix of integers and floats would stop here.
    if (!same_type) {
        return a;
    }
    switch (a.get_type()) {
        case Variant::VECTOR2:
            return Vector2(a).cubic_interpolate(b, p0, p3, c);
        // A rectangle is blended as two separate vectors, position and size; the box type below is
        // treated the same way.
        case Variant::RECT2: {
            const Rect2 ra = a, rb = b, r0 = p0, r3 = p3;
            return Rect2(ra.position.cubic_interpolate(rb.position, r0.position, r3.position, c),
                         ra.size.cubic_interpolate(rb.size, r0.size, r3.size, c));
        }
        case Variant::VECTOR3:
            return Vector3(a).cubic_interpolate(b, p0, p3, c);
        case Variant::QUAT:
            return Quat(a).cubic_slerp(b, p0, p3, c);
        case Variant::AABB: {
            const AABB ra = a, rb = b, r0 = p0, r3 = p3;
            return AABB(ra.position.cubic_interpolate(rb.position, r0.position, r3.position, c),
                        ra.size.cubic_interpolate(rb.size, r0.size, r3.size, c));
        }
        // Types without a cubic form fall back to a blend of the segment's two ends, and the
        // neighbours are ignored.
        default: {
            Variant result;
            Variant::interpolate(a, b, c, result);
            return result;
        }
    }
}

// Follows the bezier curve between two keys. Before the first key the first value holds and after
// the last key the last one does, whether or not the clip loops. A track without a key inside the
// clip's length gives 0, and so do a bad index and a track of another kind.
float Animation::bezier_track_interpolate(int p_track, float p_time) const {
    ERR_FAIL_INDEX_V(p_track, tracks.size(), 0);
    const Track *track = tracks[p_track];
    ERR_FAIL_COND_V(track->type != TYPE_BEZIER, 0);
    const Vector<BezierKey> &keys = static_cast<const BezierTrack *>(track)->values;

    const int len = _find_key(keys, length) + 1;
    if (len <= 0) {
        return 0;
    }
    if (len == 1) {
        return keys[0].value;
    }
    const int idx = _find_key(keys, p_time);
    if (idx < 0) {
        return keys[0].value;
    }
    if (idx >= keys.size() - 1) {
        return keys[keys.size() - 1].value;
    }

    // The curve is set up with time measured from the first key. With a key at time 1, value 0 and
    // out handle (0.5, 0), and one at time 2, value 10 and in handle (-0.5, 0), the points are (0,
    // 0), (0.5, 0), (0.5, 10) and (1, 10).
    const BezierKey &ki = keys[idx];
    const BezierKey &kj = keys[idx + 1];
    const float t = p_time - ki.time;
    const float d = kj.time - ki.time;
    const Vector2 p0(0, ki.value);
    const Vector2 p1 = p0 + ki.out_handle;
    const Vector2 p3(d, kj.value);
    const Vector2 p2 = p3 + kj.in_handle;
    // The cubic bezier formula, where u is the parameter of the curve and not the time. x of the
    // result is the time and y the value, so the u that belongs to the wanted time has to be
    // searched for first.
    auto curve = [&](float u) {
        const float v = 1 - u;
        return p0 * (v * v * v) + p1 * (3 * v * v * u) + p2 * (3 * v * u * u) + p3 * (u * u * u);
    };

    // Ten halvings narrow u down to a range of 1/1024. The search takes x to grow with u. In the
    // example above, time 1.5 gives t = 0.5, where the curve has x = 0.5 at u = 0.5 and the value
    // is 5.
    float low = 0;
    float high = 1;
    for (int i = 0; i < 10; i++) {
        const float middle = (low + high) / 2;
        if (curve(middle).x < t) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const Vector2 lo = curve(low);
    const Vector2 hi = curve(high);
    // A straight line between the two ends of the final range brings the result closer than either
    // end would be.
    return lo.y + (hi.y - lo.y) * (t - lo.x) / (hi.x - lo.x);
}

// -- Key windows ------------------------------------------------------------------------------------

template <class K>
void Animation::_track_get_key_indices_in_range(const Vector<K> &p_keys, float p_from, float p_to,
                                                List<int> *p_indices, double p_end_stretch, bool p_point) const {
    // A window includes its start and excludes its end, so windows that follow each other report a
    // key on their border once. No window follows one that stops at the clip's end, so its end is
    // moved out a little: with a length of 1 and a stretch of 1.01 it becomes 1.01, and a key at 1
    // is included. A window that also starts at the length is left alone.
    if (p_from != length && p_to == length) {
        p_to = (float)((double)length * p_end_stretch); // a key at the very end belongs to a window ending there
    }
    int to = _find_key(p_keys, p_to);
    if (to < 0) {
        return;
    }
    // With p_point set, a window of no duration that lies exactly on a key reports that key;
    // otherwise the excluded end would leave it empty.
    if (p_point && p_from == p_to && p_keys[to].time == p_from) {
        p_indices->push_back(to);
        return;
    }
    // Takes out a key on the excluded end, or one that _find_key matched just after it. In a clip
    // of length 2 with keys at 0, 0.5 and 1, the window 0.5 to 1 starts with to = 2, drops to 1
    // here, and reports key 1 alone.
    if (p_keys[to].time >= p_to) {
        to--;
    }
    if (to < 0) {
        return;
    }
    int from = _find_key(p_keys, p_from);
    // _find_key gives the key at or before the start. One that lies before it is outside the
    // window, so the next key is the first candidate; a result of -1 becomes key 0 in the same
    // way.
    if (from < 0 || p_keys[from].time < p_from) {
        from++;
    }
    for (int i = from; i <= to; i++) {
        p_indices->push_back(i);
    }
}

namespace {
// The window p_time - p_delta .. p_time, low to high.
void window_bounds(float p_time, float p_delta, float &r_from, float &r_to) {
    // A negative p_delta, as in playing backwards, gives bounds in the wrong order: time 1 and
    // delta -0.25 make 1.25 to 1, which is swapped to 1 to 1.25.
    r_from = p_time - p_delta;
    r_to = p_time;
    if (r_from > r_to) {
        SWAP(r_from, r_to);
    }
}

// Outside 0..length a bound wraps; a bound exactly at the length stays there.
inline float wrap_outside(float p_bound, float p_length) {
    // For a length of 2, a bound of 2.5 becomes 0.5 and -0.5 becomes 1.5, while 2 stays 2 and does
    // not turn into 0. A window that stops exactly at the end therefore still ends there.
    return (p_bound < 0 || p_bound > p_length) ? Math::fposmod(p_bound, p_length) : p_bound;
}
} // namespace

void Animation::_window_key_indices(const Track *p_track, float p_time, float p_delta, bool p_value_window,
                                    List<int> *p_indices) const {
    // Value windows differ from the others in three ways: a smaller stretch at the end of the
    // clip, a wrap that turns a bound at the length into 0, and the reporting of a key that a
    // window of no duration lies on.
    const double end_stretch = p_value_window ? 1.001 : 1.01;
    auto collect = [&](float p_from, float p_to) {
        _with_keys(p_track, [&](const auto &p_keys) {
            _track_get_key_indices_in_range(p_keys, p_from, p_to, p_indices, end_stretch, p_value_window);
        });
    };

    float from = 0, to = 0;
    window_bounds(p_time, p_delta, from, to);
    if (loop) {
        from = p_value_window ? Math::fposmod(from, length) : wrap_outside(from, length);
        to = p_value_window ? Math::fposmod(to, length) : wrap_outside(to, length);
        // A start after the end means the window crosses the end of the clip. With a length of 2,
        // time 2.25 and delta 0.5, the bounds 1.75 and 2.25 wrap to 1.75 and 0.25, and the window
        // is collected as 1.75 to 2 and then 0 to 0.25. The indices thus come out in the order
        // forward playback meets them.
        if (from > to) {
            collect(from, length);
            collect(0, to);
            return;
        }
    } else {
        // Without looping, a window wholly past the end shrinks to the single point at the length.
        // That reports nothing for most kinds, but a value track still gives a key lying exactly
        // there.
        from = CLAMP(from, 0.0f, length);
        to = CLAMP(to, 0.0f, length);
    }
    collect(from, to);
}

// Indices are appended to p_indices, which is not emptied first; the same holds for the two
// methods that follow.
void Animation::value_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
    KIND_CHECKS(const ValueTrack, vt, TYPE_VALUE);
    _window_key_indices(vt, p_time, p_delta, true, p_indices);
}

void Animation::method_track_get_key_indices(int p_track, float p_time, float p_delta, List<int> *p_indices) const {
    KIND_CHECKS(const MethodTrack, mt, TYPE_METHOD);
    _window_key_indices(mt, p_time, p_delta, false, p_indices);
}

// Accepts a track of any kind and applies the rules for other than value windows, even to a value
// track, so its result can differ from value_track_get_key_indices at the ends of the clip.
void Animation::track_get_key_indices_in_range(int p_track, float p_time, float p_delta,
                                               List<int> *p_indices) const {
    ERR_FAIL_INDEX(p_track, tracks.size());
    _window_key_indices(tracks[p_track], p_time, p_delta, false, p_indices);
}

// -- The clip ---------------------------------------------------------------------------------------

void Animation::set_length(float p_length) {
    // The lower limit keeps the length above zero, which the wrapping of window bounds needs, as
    // it takes times modulo the length. Keys past a shortened end are not deleted and count again
    // when the clip is made longer.
    if (p_length < 0.001f) {
        p_length = 0.001f;
    }
    length = p_length;
    emit_changed();
}

void Animation::set_loop(bool p_enabled) {
    loop = p_enabled;
    emit_changed();
}

void Animation::set_step(float p_step) {
    step = p_step;
    emit_changed();
}

// Deletes the tracks before emptying the list that owns them, then returns loop and length to no
// looping and one second. The step is left as it is.
void Animation::clear() {
    for (int i = 0; i < tracks.size(); i++) {
        memdelete(tracks[i]);
    }
    tracks.clear();
    loop = false;
    length = 1;
    emit_changed();
    _emit_tracks_changed();
}

// The clip owns its tracks, so they go with it; no signal is sent at this point.
Animation::~Animation() {
    for (int i = 0; i < tracks.size(); i++) {
        memdelete(tracks[i]);
    }
}

// -- Stored properties ------------------------------------------------------------------------------

bool Animation::_set_keys(int p_track, const Variant &p_value) {
    // Takes the forms _get_keys produces. The track index is not tested here, because _set has
    // already done so. For the kinds other than method, a new list is filled aside and assigned at
    // the end, so a refused or failed write leaves the old keys in place.
    Track *t = tracks[p_track];
    switch (t->type) {
        case TYPE_TRANSFORM: {
            TransformTrack *tt = static_cast<TransformTrack *>(t);
            const PoolRealArray values = p_value;
            const int vcount = values.size();
            // A transform key takes twelve numbers: time, transition, three for location, four for
            // rotation and three for scale. 24 numbers make two keys, and 25 are refused.
            ERR_FAIL_COND_V(vcount % 12, false);
            Vector<TransformKey> keys;
            if (keys.resize(vcount / 12) != OK) {
                return false; // reported by the storage
            }
            PoolRealArray::Read r = values.read();
            for (int k = 0; k < keys.size(); k++) {
                const real_t *ofs = &r[k * 12];
                TransformKey &key = keys.write[k];
                key.time = ofs[0];
                key.transition = ofs[1];
                key.location = Vector3(ofs[2], ofs[3], ofs[4]);
                key.rotation = Quat(ofs[5], ofs[6], ofs[7], ofs[8]);
                key.scale = Vector3(ofs[9], ofs[10], ofs[11]);
            }
            _sort_keys(keys);
            tt->transforms = keys;
            return true;
        }
        case TYPE_VALUE: {
            ValueTrack *vt = static_cast<ValueTrack *>(t);
            Dictionary d = p_value;
            ERR_FAIL_COND_V(!d.has("times"), false);
            ERR_FAIL_COND_V(!d.has("values"), false);
            // The mode starts from the one the track has, so a dictionary with neither entry keeps
            // it. If both are present, "update" wins over the yes-or-no "cont" because it is read
            // second.
            UpdateMode mode = vt->update_mode;
            if (d.has("cont")) {
                mode = d["cont"].operator bool() ? UPDATE_CONTINUOUS : UPDATE_DISCRETE;
            }
            if (d.has("update")) {
                // Limited to the four update modes, so a stored 7 becomes 3.
                mode = UpdateMode(CLAMP(d["update"].operator int(), 0, 3));
            }
            const PoolRealArray times = d["times"];
            const Array values = d["values"];
            ERR_FAIL_COND_V(times.size() != values.size(), false);
            const int valcount = times.size();
            // Everything is checked before anything is replaced: a refused write leaves the track.
            PoolRealArray transitions;
            const bool has_transitions = d.has("transitions");
            if (has_transitions) {
                transitions = d["transitions"];
                ERR_FAIL_COND_V(transitions.size() != valcount, false);
            }
            vt->update_mode = mode;
            if (valcount == 0) {
                return true; // the keys the track has stay
            }
            // Starts from the present keys, so that without stored "transitions" the key at a
            // given index keeps its easing. Entries added by the resize begin with the default.
            Vector<ValueKey> keys = vt->values;
            if (keys.resize(valcount) != OK) {
                return false; // reported by the storage
            }
            PoolRealArray::Read rt = times.read();
            for (int k = 0; k < valcount; k++) {
                keys.write[k].time = rt[k];
                keys.write[k].value = values[k];
                if (has_transitions) {
                    keys.write[k].transition = transitions[k];
                }
            }
            // Sorted after times, values and transitions are in place, so the three parts of a key
            // move together.
            _sort_keys(keys);
            vt->values = keys;
            return true;
        }
        case TYPE_METHOD: {
            Dictionary d = p_value;
            ERR_FAIL_COND_V(!d.has("times"), false);
            ERR_FAIL_COND_V(!d.has("values"), false);
            const PoolRealArray times = d["times"];
            const Array values = d["values"];
            ERR_FAIL_COND_V(times.size() != values.size(), false);
            const int valcount = values.size();
            PoolRealArray transitions;
            const bool has_transitions = d.has("transitions");
            if (has_transitions) {
                transitions = d["transitions"];
                ERR_FAIL_COND_V(transitions.size() != valcount, false);
            }
            // Checked: only now are the old keys replaced.
            while (track_get_key_count(p_track)) {
                // The first key is removed until none is left, since the rest move down after each
                // removal.
                track_remove_key(p_track, 0);
            }
            for (int k = 0; k < valcount; k++) {
                // Going through track_insert_key applies its checks to the stored dictionaries,
                // and a value it refuses adds no key. The transition of 1 stands unless the stored
                // data brings its own.
                track_insert_key(p_track, times[k], values[k], 1);
            }
            if (has_transitions) {
                for (int k = 0; k < valcount; k++) {
                    track_set_key_transition(p_track, k, transitions[k]);
                }
            }
            return true;
        }
        case TYPE_BEZIER: {
            BezierTrack *bt = static_cast<BezierTrack *>(t);
            Dictionary d = p_value;
            ERR_FAIL_COND_V(!d.has("times"), false);
            ERR_FAIL_COND_V(!d.has("points"), false);
            const PoolRealArray times = d["times"];
            const PoolRealArray values = d["points"];
            // Five numbers for each time: value, in handle x and y, out handle x and y. Three
            // times need fifteen points, and key 2 reads entries 10 to 14.
            ERR_FAIL_COND_V(times.size() * 5 != values.size(), false);
            const int count = times.size();
            if (count == 0) {
                return true; // the keys the track has stay
            }
            Vector<BezierKey> keys = bt->values;
            if (keys.resize(count) != OK) {
                return false; // reported by the storage
            }
            PoolRealArray::Read rt = times.read();
            PoolRealArray::Read rv = values.read();
            for (int k = 0; k < count; k++) {
                BezierKey &key = keys.write[k];
                key.time = rt[k];
                key.value = rv[k * 5];
                key.in_handle = Vector2(rv[k * 5 + 1], rv[k * 5 + 2]);
                key.out_handle = Vector2(rv[k * 5 + 3], rv[k * 5 + 4]);
            }
            _sort_keys(keys);
            bt->values = keys;
            return true;
        }
        case TYPE_AUDIO: {
            AudioTrack *at = static_cast<AudioTrack *>(t);
            Dictionary d = p_value;
            ERR_FAIL_COND_V(!d.has("times"), false);
            ERR_FAIL_COND_V(!d.has("clips"), false);
            const PoolRealArray times = d["times"];
            const Array clips = d["clips"];
            ERR_FAIL_COND_V(clips.size() != times.size(), false);
            const int count = times.size();
            if (count == 0) {
                return true; // the keys the track has stay
            }
            // Starts empty and grows clip by clip, unlike the other kinds, because incomplete
            // clips are left out and the final count isn't known beforehand.
            Vector<AudioKey> keys;
            for (int k = 0; k < count; k++) {
                Dictionary clip = clips[k];
                if (!clip.has("start_offset") || !clip.has("end_offset") || !clip.has("stream")) {
                    continue; // an incomplete clip is dropped
                }
                AudioKey key;
                key.time = times[k];
                key.start_offset = clip["start_offset"];
                key.end_offset = clip["end_offset"];
                key.stream = Ref<Resource>(clip["stream"]);
                // A result other than zero from push_back means the key could not be stored.
                if (keys.push_back(key)) {
                    return false; // reported by the storage
                }
            }
            _sort_keys(keys);
            at->values = keys;
            return true;
        }
        case TYPE_ANIMATION: {
            AnimationTrack *at = static_cast<AnimationTrack *>(t);
            Dictionary d = p_value;
            ERR_FAIL_COND_V(!d.has("times"), false);
            ERR_FAIL_COND_V(!d.has("clips"), false);
            const PoolRealArray times = d["times"];
            const PoolStringArray clips = d["clips"];
            ERR_FAIL_COND_V(clips.size() != times.size(), false);
            const int count = times.size();
            if (count == 0) {
                return true; // the keys the track has stay
            }
            // As with value tracks, the copy keeps what the stored form does not carry, while time
            // and name are overwritten for each key.
            Vector<AnimationKey> keys = at->values;
            if (keys.resize(count) != OK) {
                return false; // reported by the storage
            }
            for (int k = 0; k < count; k++) {
                keys.write[k].time = times[k];
                keys.write[k].animation = StringName(clips[k]);
            }
            _sort_keys(keys);
            at->values = keys;
            return true;
        }
    }
    return false;
}

Variant Animation::_get_keys(int p_track) const {
    // The counterpart of _set_keys: packs a track's keys into one value for storage. An empty
    // Variant stands for storage that could not be sized. The caller must have checked the track
    // index.
    const Track *t = tracks[p_track];
    const int count = track_get_key_count(p_track);
    Vector<float> times;
    if (times.resize(MAX(count, 0)) != OK) {
        return Variant(); // reported by the storage
    }
    for (int k = 0; k < count; k++) {
        times.write[k] = track_get_key_time(p_track, k);
    }

    switch (t->type) {
        case TYPE_TRANSFORM: {
            const Vector<TransformKey> &keys = static_cast<const TransformTrack *>(t)->transforms;
            PoolRealArray data;
            // The same twelve numbers for each key that _set_keys reads back; the two layouts have
            // to change together.
            if (data.resize(keys.size() * 12) != OK) {
                return Variant(); // reported by the storage
            }
            PoolRealArray::Write w = data.write();
            for (int k = 0; k < keys.size(); k++) {
                real_t *ofs = &w[k * 12];
                const TransformKey &key = keys[k];
                ofs[0] = key.time;
                ofs[1] = key.transition;
                ofs[2] = key.location.x;
                ofs[3] = key.location.y;
                ofs[4] = key.location.z;
                ofs[5] = key.rotation.x;
                ofs[6] = key.rotation.y;
                ofs[7] = key.rotation.z;
                ofs[8] = key.rotation.w;
                ofs[9] = key.scale.x;
                ofs[10] = key.scale.y;
                ofs[11] = key.scale.z;
            }
            return data;
        }
        case TYPE_VALUE: {
            const ValueTrack *vt = static_cast<const ValueTrack *>(t);
            Vector<float> transitions;
            Array values;
            if (transitions.resize(count) != OK || values.resize(count) != OK) {
                return Variant(); // reported by the storage
            }
            for (int k = 0; k < count; k++) {
                transitions.write[k] = vt->values[k].transition;
                values[k] = vt->values[k].value;
            }
            Dictionary d;
            d["times"] = to_pool(times);
            d["transitions"] = to_pool(transitions);
            d["values"] = values;
            // The mode is written as its number, so reordering the enumeration would change the
            // meaning of saved clips.
            d["update"] = (int)vt->update_mode;
            return d;
        }
        case TYPE_METHOD: {
            Vector<float> transitions;
            Array values;
            if (transitions.resize(count) != OK || values.resize(count) != OK) {
                return Variant(); // reported by the storage
            }
            for (int k = 0; k < count; k++) {
                transitions.write[k] = track_get_key_transition(p_track, k);
                // Taken through the generic getter, so the dictionaries have the form that
                // track_insert_key checks for when the clip is read back.
                values[k] = track_get_key_value(p_track, k);
            }
            Dictionary d;
            d["times"] = to_pool(times);
            d["transitions"] = to_pool(transitions);
            d["values"] = values;
            return d;
        }
        case TYPE_BEZIER: {
            const Vector<BezierKey> &keys = static_cast<const BezierTrack *>(t)->values;
            Vector<float> points;
            // Laid out in fives as _set_keys expects: the third key, k = 2, fills entries 10 to
            // 14.
            if (points.resize(count * 5) != OK) {
                return Variant(); // reported by the storage
            }
            for (int k = 0; k < count; k++) {
                points.write[k * 5] = keys[k].value;
                points.write[k * 5 + 1] = keys[k].in_handle.x;
                points.write[k * 5 + 2] = keys[k].in_handle.y;
                points.write[k * 5 + 3] = keys[k].out_handle.x;
                points.write[k * 5 + 4] = keys[k].out_handle.y;
            }
            Dictionary d;
            d["times"] = to_pool(times);
            d["points"] = to_pool(points);
            return d;
        }
        case TYPE_AUDIO: {
            const Vector<AudioKey> &keys = static_cast<const AudioTrack *>(t)->values;
            Array clips;
            if (clips.resize(count) != OK) {
                return Variant(); // reported by the storage
            }
            for (int k = 0; k < count; k++) {
                Dictionary clip;
                clip["start_offset"] = keys[k].start_offset;
                clip["end_offset"] = keys[k].end_offset;
                clip["stream"] = Variant(keys[k].stream.ptr());
                clips[k] = clip;
            }
            Dictionary d;
            d["times"] = to_pool(times);
            d["clips"] = clips;
            return d;
        }
        case TYPE_ANIMATION: {
            const Vector<AnimationKey> &keys = static_cast<const AnimationTrack *>(t)->values;
            PoolStringArray clips;
            if (clips.resize(count) != OK) {
                return Variant(); // reported by the storage
            }
            for (int k = 0; k < count; k++) {
                clips.set(k, String(keys[k].animation));
            }
            Dictionary d;
            d["times"] = to_pool(times);
            d["clips"] = clips;
            return d;
        }
    }
    return Variant();
}

// Handles names of the form "tracks/N/what", such as "tracks/0/path", and answers false for names
// it does not know. Length, loop and step are not taken here; they have setters registered in
// _bind_methods.
bool Animation::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    if (!name.begins_with("tracks/")) {
        return false;
    }
    const int track = name.get_slicec('/', 1).to_int();
    const String what = name.get_slicec('/', 2);

    // Writing the type at the index just past the last track creates that track, so with two
    // tracks "tracks/2/type" adds the third. Type must therefore come before the other names of a
    // track, and the tracks must come in rising order.
    if (track == tracks.size() && what == "type") {
        const String type = p_value;
        static const TrackType order[] = { TYPE_TRANSFORM, TYPE_VALUE, TYPE_METHOD,
                                           TYPE_BEZIER,    TYPE_AUDIO, TYPE_ANIMATION };
        for (TrackType kind : order) {
            // An unknown kind adds nothing, and the remaining names for that index then fail the
            // range check below.
            if (type == TRACK_TYPE_NAMES[kind]) {
                return add_track(kind) >= 0;
            }
        }
        return false;
    }
    ERR_FAIL_INDEX_V(track, tracks.size(), false);

    if (what == "path") {
        track_set_path(track, p_value);
    } else if (what == "interp") {
        track_set_interpolation_type(track, InterpolationType(p_value.operator int()));
    } else if (what == "loop_wrap") {
        track_set_interpolation_loop_wrap(track, p_value);
    } else if (what == "imported") {
        track_set_imported(track, p_value);
    } else if (what == "enabled") {
        track_set_enabled(track, p_value);
    } else if (what == "keys" || what == "key_values") {
        // "key_values" is accepted as a second name when writing; _get answers to "keys" alone.
        return _set_keys(track, p_value);
    } else {
        return false;
    }
    return true;
}

// Answers the same track names as _set, and length, loop and step as well. For a name it does not
// know, it returns false and leaves r_ret untouched.
bool Animation::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name == "length") {
        r_ret = length;
        return true;
    }
    if (name == "loop") {
        r_ret = loop;
        return true;
    }
    if (name == "step") {
        r_ret = step;
        return true;
    }
    if (!name.begins_with("tracks/")) {
        return false;
    }
    const int track = name.get_slicec('/', 1).to_int();
    const String what = name.get_slicec('/', 2);
    ERR_FAIL_INDEX_V(track, tracks.size(), false);
    const Track *t = tracks[track];

    if (what == "type") {
        // The kind is stored by name and not by number, so saved clips don't depend on the order
        // of TrackType for it.
        r_ret = String(TRACK_TYPE_NAMES[t->type]);
    } else if (what == "path") {
        r_ret = t->path;
    } else if (what == "interp") {
        r_ret = (int)t->interpolation;
    } else if (what == "loop_wrap") {
        r_ret = t->loop_wrap;
    } else if (what == "imported") {
        r_ret = t->imported;
    } else if (what == "enabled") {
        r_ret = t->enabled;
    } else if (what == "keys") {
        r_ret = _get_keys(track);
    } else {
        return false;
    }
    return true;
}

void Animation::_get_property_list(List<PropertyInfo> *p_list) const {
    // Stored, not offered for editing.
    const int usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
    // Lists type first for each track and the tracks in rising order, which is the order _set
    // needs when it builds the clip again.
    for (int i = 0; i < tracks.size(); i++) {
        const String prefix = "tracks/" + itos(i);
        p_list->push_back(PropertyInfo(Variant::STRING, prefix + "/type", PROPERTY_HINT_NONE, "", usage));
        p_list->push_back(PropertyInfo(Variant::NODE_PATH, prefix + "/path", PROPERTY_HINT_NONE, "", usage));
        p_list->push_back(PropertyInfo(Variant::INT, prefix + "/interp", PROPERTY_HINT_NONE, "", usage));
        p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "/loop_wrap", PROPERTY_HINT_NONE, "", usage));
        p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "/imported", PROPERTY_HINT_NONE, "", usage));
        p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "/enabled", PROPERTY_HINT_NONE, "", usage));
        // The value behind this entry is what _get_keys builds: a pool of numbers for a transform
        // track and a dictionary for the other kinds.
        p_list->push_back(PropertyInfo(Variant::ARRAY, prefix + "/keys", PROPERTY_HINT_NONE, "", usage));
    }
}

// -- Script interface -------------------------------------------------------------------------------

Array Animation::_transform_track_interpolate(int p_track, float p_time) const {
    // Gives scripts the three outputs as one array in the order location, rotation, scale. When
    // there is nothing to sample, the array still has its three entries, holding the values set up
    // here.
    Vector3 location;
    Quat rotation;
    Vector3 scale;
    (void)transform_track_interpolate(p_track, p_time, &location, &rotation, &scale); // the start values stand
    Array result;
    if (result.push_back(location) != OK || result.push_back(rotation) != OK || result.push_back(scale) != OK) {
        return Array(); // reported by the storage
    }
    return result;
}

namespace {
// Keeps the order of the list, which for a window that wraps has the keys near the clip's end
// before those at its start.
PoolIntArray to_pool_ints(const List<int> &p_indices) {
    PoolIntArray result;
    for (const List<int>::Element *E = p_indices.front(); E; E = E->next()) {
        result.push_back(E->get());
    }
    return result;
}
} // namespace

// Offers the list-filling method to scripts as a returned array; a refused track or a window
// without keys gives an empty one.
PoolIntArray Animation::_value_track_get_key_indices(int p_track, float p_time, float p_delta) const {
    List<int> indices;
    value_track_get_key_indices(p_track, p_time, p_delta, &indices);
    return to_pool_ints(indices);
}

PoolIntArray Animation::_method_track_get_key_indices(int p_track, float p_time, float p_delta) const {
    List<int> indices;
    method_track_get_key_indices(p_track, p_time, p_delta, &indices);
    return to_pool_ints(indices);
}

// Registers what scripts can call. Values after the method pointer are defaults for the last
// parameters: -1 for add_track means append, and 1 for track_insert_key means linear easing. The
// names are what scripts use, so renaming one breaks its callers, while the C++ method behind it
// may change.
void Animation::_bind_methods() {
    ClassDB::bind_method("add_track", &Animation::add_track, -1);
    ClassDB::bind_method("remove_track", &Animation::remove_track);
    ClassDB::bind_method("get_track_count", &Animation::get_track_count);
    ClassDB::bind_method("track_get_type", &Animation::track_get_type);
    ClassDB::bind_method("track_get_path", &Animation::track_get_path);
    ClassDB::bind_method("track_set_path", &Animation::track_set_path);
    ClassDB::bind_method("find_track", &Animation::find_track);
    ClassDB::bind_method("track_move_up", &Animation::track_move_up);
    ClassDB::bind_method("track_move_down", &Animation::track_move_down);
    ClassDB::bind_method("track_move_to", &Animation::track_move_to);
    ClassDB::bind_method("track_swap", &Animation::track_swap);
    ClassDB::bind_method("track_set_imported", &Animation::track_set_imported);
    ClassDB::bind_method("track_is_imported", &Animation::track_is_imported);
    ClassDB::bind_method("track_set_enabled", &Animation::track_set_enabled);
    ClassDB::bind_method("track_is_enabled", &Animation::track_is_enabled);

    ClassDB::bind_method("transform_track_insert_key", &Animation::transform_track_insert_key);
    ClassDB::bind_method("track_insert_key", &Animation::track_insert_key, 1);
    ClassDB::bind_method("track_remove_key", &Animation::track_remove_key);
    ClassDB::bind_method("track_remove_key_at_position", &Animation::track_remove_key_at_position);
    ClassDB::bind_method("track_set_key_value", &Animation::track_set_key_value);
    ClassDB::bind_method("track_set_key_transition", &Animation::track_set_key_transition);
    ClassDB::bind_method("track_set_key_time", &Animation::track_set_key_time);
    ClassDB::bind_method("track_get_key_transition", &Animation::track_get_key_transition);
    ClassDB::bind_method("track_get_key_count", &Animation::track_get_key_count);
    ClassDB::bind_method("track_get_key_value", &Animation::track_get_key_value);
    ClassDB::bind_method("track_get_key_time", &Animation::track_get_key_time);
    ClassDB::bind_method("track_find_key", &Animation::track_find_key, false);

    ClassDB::bind_method("track_set_interpolation_type", &Animation::track_set_interpolation_type);
    ClassDB::bind_method("track_get_interpolation_type", &Animation::track_get_interpolation_type);
    ClassDB::bind_method("track_set_interpolation_loop_wrap", &Animation::track_set_interpolation_loop_wrap);
    ClassDB::bind_method("track_get_interpolation_loop_wrap", &Animation::track_get_interpolation_loop_wrap);

    // Bound to the wrapper with the leading underscore, because the public method returns its
    // results through pointers; the two key index methods below are bound to wrappers for the same
    // reason.
    ClassDB::bind_method("transform_track_interpolate", &Animation::_transform_track_interpolate);
    ClassDB::bind_method("value_track_set_update_mode", &Animation::value_track_set_update_mode);
    ClassDB::bind_method("value_track_get_update_mode", &Animation::value_track_get_update_mode);
    ClassDB::bind_method("value_track_get_key_indices", &Animation::_value_track_get_key_indices);
    ClassDB::bind_method("value_track_interpolate", &Animation::value_track_interpolate);

    ClassDB::bind_method("method_track_get_key_indices", &Animation::_method_track_get_key_indices);
    ClassDB::bind_method("method_track_get_name", &Animation::method_track_get_name);
    ClassDB::bind_method("method_track_get_params", &Animation::method_track_get_params);

    ClassDB::bind_method("bezier_track_insert_key", &Animation::bezier_track_insert_key, Vector2(), Vector2());
    ClassDB::bind_method("bezier_track_set_key_value", &Animation::bezier_track_set_key_value);
    ClassDB::bind_method("bezier_track_set_key_in_handle", &Animation::bezier_track_set_key_in_handle);
    ClassDB::bind_method("bezier_track_set_key_out_handle", &Animation::bezier_track_set_key_out_handle);
    ClassDB::bind_method("bezier_track_get_key_value", &Animation::bezier_track_get_key_value);
    ClassDB::bind_method("bezier_track_get_key_in_handle", &Animation::bezier_track_get_key_in_handle);
    ClassDB::bind_method("bezier_track_get_key_out_handle", &Animation::bezier_track_get_key_out_handle);
    ClassDB::bind_method("bezier_track_interpolate", &Animation::bezier_track_interpolate);

    ClassDB::bind_method("audio_track_insert_key", &Animation::audio_track_insert_key, 0, 0);
    ClassDB::bind_method("audio_track_set_key_stream", &Animation::audio_track_set_key_stream);
    ClassDB::bind_method("audio_track_set_key_start_offset", &Animation::audio_track_set_key_start_offset);
    ClassDB::bind_method("audio_track_set_key_end_offset", &Animation::audio_track_set_key_end_offset);
    ClassDB::bind_method("audio_track_get_key_stream", &Animation::audio_track_get_key_stream);
    ClassDB::bind_method("audio_track_get_key_start_offset", &Animation::audio_track_get_key_start_offset);
    ClassDB::bind_method("audio_track_get_key_end_offset", &Animation::audio_track_get_key_end_offset);

    ClassDB::bind_method("animation_track_insert_key", &Animation::animation_track_insert_key);
    ClassDB::bind_method("animation_track_set_key_animation", &Animation::animation_track_set_key_animation);
    ClassDB::bind_method("animation_track_get_key_animation", &Animation::animation_track_get_key_animation);

    ClassDB::bind_method("set_length", &Animation::set_length);
    ClassDB::bind_method("get_length", &Animation::get_length);
    ClassDB::bind_method("set_loop", &Animation::set_loop);
    ClassDB::bind_method("has_loop", &Animation::has_loop);
    ClassDB::bind_method("set_step", &Animation::set_step);
    ClassDB::bind_method("get_step", &Animation::get_step);
    ClassDB::bind_method("clear", &Animation::clear);
    ClassDB::bind_method("copy_track", &Animation::copy_track);

    const StringName animation = "Animation";
    // The lower end of the range matches the limit in set_length, which is what enforces it; the
    // hint by itself does not restrict calls to the setter.
    ClassDB::add_property(animation, PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_RANGE, "0.001,99999,0.001"),
                          "set_length", "get_length");
    ClassDB::add_property(animation, PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
    ClassDB::add_property(animation, PropertyInfo(Variant::REAL, "step", PROPERTY_HINT_RANGE, "0,4096,0.001"),
                          "set_step", "get_step");

    // Registers the signal that _emit_tracks_changed sends by this name; the two strings must
    // agree.
    ClassDB::add_signal(animation, MethodInfo("tracks_changed"));

    // The numbers come straight from the enumerations, so scripts follow a reordering, but the
    // "interp" and "update" numbers already stored in clips would then stand for something else.
    ClassDB::bind_integer_constant(animation, StringName(), "TYPE_VALUE", TYPE_VALUE);
    ClassDB::bind_integer_constant(animation, StringName(), "TYPE_TRANSFORM", TYPE_TRANSFORM);
    ClassDB::bind_integer_constant(animation, StringName(), "TYPE_METHOD", TYPE_METHOD);
    ClassDB::bind_integer_constant(animation, StringName(), "TYPE_BEZIER", TYPE_BEZIER);
    ClassDB::bind_integer_constant(animation, StringName(), "TYPE_AUDIO", TYPE_AUDIO);
    ClassDB::bind_integer_constant(animation, StringName(), "TYPE_ANIMATION", TYPE_ANIMATION);
    ClassDB::bind_integer_constant(animation, StringName(), "INTERPOLATION_NEAREST", INTERPOLATION_NEAREST);
    ClassDB::bind_integer_constant(animation, StringName(), "INTERPOLATION_LINEAR", INTERPOLATION_LINEAR);
    ClassDB::bind_integer_constant(animation, StringName(), "INTERPOLATION_CUBIC", INTERPOLATION_CUBIC);
    ClassDB::bind_integer_constant(animation, StringName(), "UPDATE_CONTINUOUS", UPDATE_CONTINUOUS);
    ClassDB::bind_integer_constant(animation, StringName(), "UPDATE_DISCRETE", UPDATE_DISCRETE);
    ClassDB::bind_integer_constant(animation, StringName(), "UPDATE_TRIGGER", UPDATE_TRIGGER);
    ClassDB::bind_integer_constant(animation, StringName(), "UPDATE_CAPTURE", UPDATE_CAPTURE);
}

#undef ERR_FAIL_KEY_INDEX_V
#undef ERR_FAIL_KEY_INDEX
#undef KIND_CHECKS_V
#undef KIND_CHECKS
#undef KIND_KEY_CHECKS_V
#undef KIND_KEY_CHECKS
