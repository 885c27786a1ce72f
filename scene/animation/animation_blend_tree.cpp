/*
 * Implements the nodes of an animation blend graph and the tree that holds and wires them. A pass
 * enters through the tree's process and starts at the output node. Each node pulls its inputs with
 * blend_input, handing down a time step or a seek position with a weight, and gets back the time
 * left, from which it picks its own answer. The leaf plays an animation on the AnimationPlayer.
 * Positions, fades and countdowns live in named parameters, read and written back by process. The
 * tree links nodes by name, so renaming and removing must also correct the connection slots.
 */
#include "scene/animation/animation_blend_tree.h"

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/string/translation.h"
#include "scene/animation/animation_player.h"
#include "scene/main/scene_string_names.h"

// -- AnimationNodeAnimation --------------------------------------------------------------------------

void AnimationNodeAnimation::get_parameter_list(List<PropertyInfo> *r_list) const {
    // Usage 0 keeps the play position out of the editor and out of storage: it is running state,
    // not a setting.
    r_list->push_back(PropertyInfo(Variant::REAL, time, PROPERTY_HINT_NONE, "", 0));
}

// Works out the new position from the stored one, plays the animation there and stores the
// position again. The result is the time left, 1.5 for a 2 s animation at 0.5. A loop of nonzero
// length counts down to its next wrap and starts over, so a one shot fed by it plays on until its
// active parameter is cleared.
float AnimationNodeAnimation::process(float p_time, bool p_seek) {
    AnimationPlayer *ap = state ? state->player : nullptr;
    ERR_FAIL_COND_V(!ap, 0);

    const float t0 = get_parameter(time);

    if (!ap->has_animation(animation)) {
        // Inside a blend tree the message can name the node by its key there, found by looking
        // this very object up among the tree's entries; under another kind of parent only the
        // animation is named.
        const AnimationNodeBlendTree *blend_tree = Object::cast_to<AnimationNodeBlendTree>(parent);
        if (blend_tree) {
            const String name = blend_tree->get_node_name(Ref<AnimationNodeAnimation>(this));
            make_invalid(vformat(RTR("On BlendTree node '%s', animation not found: '%s'"), name, String(animation)));
        } else {
            make_invalid(vformat(RTR("Animation not found: '%s'"), String(animation)));
        }
        return 0;
    }

    const Ref<Animation> anim = ap->get_animation(animation);
    float length = anim->get_length();

    float t;
    float step;
    // A seek replaces the position and plays no time, hence step 0. Otherwise p_time is a span
    // added to the stored position.
    if (p_seek) {
        t = p_time;
        step = 0;
    } else {
        t = t0 + p_time;
        // Clamped before the loop test, so stepping backwards stops at the start: from 0.1 a step
        // of -0.3 gives 0, not a place near the end. A seek to a negative position is not clamped
        // and wraps in a loop.
        if (t < 0) {
            t = 0;
        }
        step = p_time;
    }

    if (anim->has_loop()) {
        // A zero length would make the modulo undefined. Otherwise, in a 2 s loop, 1.9 plus a step
        // of 0.3 gives 2.2 and wraps to 0.2, while step stays 0.3.
        if (length != 0) {
            t = Math::fposmod(t, length);
        }
    } else if (t > length) {
        // Without a loop the position holds at the end, and a step that overshoots is cut to the
        // part that still fits: from 1.9 in a 2 s animation a step of 0.3 becomes 0.1. The time
        // left is then 0, which ends a one shot.
        t = length;
        step = length - t0;
    }

    // Played at full weight here; the nodes above decide its share through the weights they give
    // blend_input.
    blend_animation(animation, t, step, p_seek, 1.0f);
    set_parameter(time, t);
    return length - t;
}

void AnimationNodeAnimation::_bind_methods() {
    ClassDB::bind_method("set_animation", &AnimationNodeAnimation::set_animation);
    ClassDB::bind_method("get_animation", &AnimationNodeAnimation::get_animation);
    ClassDB::add_property("AnimationNodeAnimation", PropertyInfo(Variant::STRING, "animation"), "set_animation",
                          "get_animation");
}

// -- AnimationNodeOutput -----------------------------------------------------------------------------

AnimationNodeOutput::AnimationNodeOutput() {
    // The tree's constructor gives the output entry exactly one connection slot to match this
    // input.
    add_input("output");
}

// The root of every pass: hands time and seek flag on unchanged and returns the input's time left
// as the tree's own.
float AnimationNodeOutput::process(float p_time, bool p_seek) {
    return blend_input(0, p_time, p_seek, 1.0f, FILTER_IGNORE, true);
}

// -- AnimationNodeBlend2 -----------------------------------------------------------------------------

AnimationNodeBlend2::AnimationNodeBlend2() {
    // The order of add_input calls fixes the indices that process uses, and connections are stored
    // by the same index, so reordering inputs would rewire existing graphs.
    add_input("in");
    add_input("blend");
}

void AnimationNodeBlend2::get_parameter_list(List<PropertyInfo> *r_list) const {
    // The range is a hint for editors; process takes the stored value as it is, without clamping.
    r_list->push_back(PropertyInfo(Variant::REAL, blend_amount, PROPERTY_HINT_RANGE, "0,1,0.01"));
}

// Cross-fades two inputs with weights that add up to 1: an amount of 0.25 gives 0.75 to "in" and
// 0.25 to "blend". Without sync the last argument lets an input of weight 0 be skipped, so its
// time stands still; with sync both keep advancing.
float AnimationNodeBlend2::process(float p_time, bool p_seek) {
    const float amount = get_parameter(blend_amount);
    const float r0 = blend_input(0, p_time, p_seek, 1.0f - amount, FILTER_BLEND, !sync);
    const float r1 = blend_input(1, p_time, p_seek, amount, FILTER_PASS, !sync);
    // The time left comes from the heavier input; at exactly 0.5 it is still that of "in".
    return amount > 0.5f ? r1 : r0;
}

void AnimationNodeBlend2::_bind_methods() {
    ClassDB::bind_method("set_use_sync", &AnimationNodeBlend2::set_use_sync);
    ClassDB::bind_method("is_using_sync", &AnimationNodeBlend2::is_using_sync);
    ClassDB::add_property("AnimationNodeBlend2", PropertyInfo(Variant::BOOL, "sync"), "set_use_sync", "is_using_sync");
}

// -- AnimationNodeAdd2, AnimationNodeAdd3, AnimationNodeBlend3 ------------------------------------------

AnimationNodeAdd2::AnimationNodeAdd2() {
    add_input("in");
    add_input("add");
}

void AnimationNodeAdd2::get_parameter_list(List<PropertyInfo> *r_list) const {
    r_list->push_back(PropertyInfo(Variant::REAL, add_amount, PROPERTY_HINT_RANGE, "0,1,0.01"));
}

// Lays the second input over the first, which keeps full weight whatever the amount, so the
// weights may add up to more than 1. Only the first input's time left is returned: the added one
// never decides when this node ends.
float AnimationNodeAdd2::process(float p_time, bool p_seek) {
    const float amount = get_parameter(add_amount);
    const float r0 = blend_input(0, p_time, p_seek, 1.0f, FILTER_IGNORE, !sync);
    (void)blend_input(1, p_time, p_seek, amount, FILTER_PASS, !sync);
    return r0;
}

void AnimationNodeAdd2::_bind_methods() {
    ClassDB::bind_method("set_use_sync", &AnimationNodeAdd2::set_use_sync);
    ClassDB::bind_method("is_using_sync", &AnimationNodeAdd2::is_using_sync);
    ClassDB::add_property("AnimationNodeAdd2", PropertyInfo(Variant::BOOL, "sync"), "set_use_sync", "is_using_sync");
}

AnimationNodeAdd3::AnimationNodeAdd3() {
    // The base sits at index 1, between the two added inputs, so that index order follows the sign
    // of the amount.
    add_input("-add");
    add_input("in");
    add_input("+add");
}

void AnimationNodeAdd3::get_parameter_list(List<PropertyInfo> *r_list) const {
    r_list->push_back(PropertyInfo(Variant::REAL, add_amount, PROPERTY_HINT_RANGE, "-1,1,0.01"));
}

// The sign of the amount picks which side is added and its size how strongly: -0.4 gives weights
// 0.4, 1 and 0, while 0.4 gives 0, 1 and 0.4. At 0 only the base has weight.
float AnimationNodeAdd3::process(float p_time, bool p_seek) {
    const float amount = get_parameter(add_amount);
    (void)blend_input(0, p_time, p_seek, amount > 0 ? 0.0f : -amount, FILTER_PASS, !sync);
    const float r1 = blend_input(1, p_time, p_seek, 1.0f, FILTER_IGNORE, !sync);
    (void)blend_input(2, p_time, p_seek, amount < 0 ? 0.0f : amount, FILTER_PASS, !sync);
    // As in the two-input form, the base alone sets the time left.
    return r1;
}

void AnimationNodeAdd3::_bind_methods() {
    ClassDB::bind_method("set_use_sync", &AnimationNodeAdd3::set_use_sync);
    ClassDB::bind_method("is_using_sync", &AnimationNodeAdd3::is_using_sync);
    ClassDB::add_property("AnimationNodeAdd3", PropertyInfo(Variant::BOOL, "sync"), "set_use_sync", "is_using_sync");
}

AnimationNodeBlend3::AnimationNodeBlend3() {
    add_input("-blend");
    add_input("in");
    add_input("+blend");
}

void AnimationNodeBlend3::get_parameter_list(List<PropertyInfo> *r_list) const {
    r_list->push_back(PropertyInfo(Variant::REAL, blend_amount, PROPERTY_HINT_RANGE, "-1,1,0.01"));
}

// Fades from the middle input to one side or the other. For amounts from -1 to 1 the weights add
// up to 1: -0.25 gives 0.25, 0.75 and 0, and 1 gives 0, 0 and 1. At most two inputs have weight at
// a time.
float AnimationNodeBlend3::process(float p_time, bool p_seek) {
    const float amount = get_parameter(blend_amount);
    const float r0 = blend_input(0, p_time, p_seek, amount > 0 ? 0.0f : -amount, FILTER_IGNORE, !sync);
    const float r1 = blend_input(1, p_time, p_seek, amount < 0 ? 1.0f + amount : 1.0f - amount, FILTER_IGNORE, !sync);
    const float r2 = blend_input(2, p_time, p_seek, amount < 0 ? 0.0f : amount, FILTER_IGNORE, !sync);
    // The side input reports the time left only once it outweighs the middle; at exactly 0.5 or
    // -0.5 the middle one still does.
    if (amount > 0.5f) {
        return r2;
    }
    return amount < -0.5f ? r0 : r1;
}

void AnimationNodeBlend3::_bind_methods() {
    ClassDB::bind_method("set_use_sync", &AnimationNodeBlend3::set_use_sync);
    ClassDB::bind_method("is_using_sync", &AnimationNodeBlend3::is_using_sync);
    ClassDB::add_property("AnimationNodeBlend3", PropertyInfo(Variant::BOOL, "sync"), "set_use_sync", "is_using_sync");
}

// -- AnimationNodeTimeScale, AnimationNodeTimeSeek -----------------------------------------------------

AnimationNodeTimeScale::AnimationNodeTimeScale() {
    add_input("in");
}

void AnimationNodeTimeScale::get_parameter_list(List<PropertyInfo> *r_list) const {
    r_list->push_back(PropertyInfo(Variant::REAL, scale, PROPERTY_HINT_RANGE, "0,32,0.01,or_greater"));
}

// Changes the input's speed by scaling each step: with a factor of 2 a step of 0.02 arrives as
// 0.04, and with 0 the input stands still but is still played.
float AnimationNodeTimeScale::process(float p_time, bool p_seek) {
    const float factor = get_parameter(scale);
    // A seek position is a place in the input, not a span of time: passed on unscaled.
    return blend_input(0, p_seek ? p_time : p_time * factor, p_seek, 1.0f, FILTER_IGNORE, false);
}

AnimationNodeTimeSeek::AnimationNodeTimeSeek() {
    add_input("in");
}

void AnimationNodeTimeSeek::get_parameter_list(List<PropertyInfo> *r_list) const {
    // The range starts at -1 because a negative value means that no jump is requested; 0 is a real
    // target, the input's start.
    r_list->push_back(PropertyInfo(Variant::REAL, seek_position, PROPERTY_HINT_RANGE, "-1,3600,0.01,or_greater"));
}

// Turns a parameter into a single jump. A position of 3.5 is sent down once as a seek in place of
// this pass's step, and later passes step on from there.
float AnimationNodeTimeSeek::process(float p_time, bool p_seek) {
    const float position = get_parameter(seek_position);
    if (p_seek) {
        return blend_input(0, p_time, true, 1.0f, FILTER_IGNORE, false); // a pending jump waits
    }
    if (position >= 0) {
        const float r = blend_input(0, position, true, 1.0f, FILTER_IGNORE, false);
        // Cleared as soon as it is used; otherwise every pass would seek to the same place and the
        // input would never advance.
        set_parameter(seek_position, -1.0f);
        return r;
    }
    return blend_input(0, p_time, false, 1.0f, FILTER_IGNORE, false);
}

// -- AnimationNodeOneShot ----------------------------------------------------------------------------

AnimationNodeOneShot::AnimationNodeOneShot() {
    add_input("in");
    add_input("shot");
}

void AnimationNodeOneShot::get_parameter_list(List<PropertyInfo> *r_list) const {
    // Only active is meant to be set from outside. The other four carry the shot from pass to pass
    // and stay hidden and unstored.
    r_list->push_back(PropertyInfo(Variant::BOOL, active));
    r_list->push_back(PropertyInfo(Variant::BOOL, prev_active, PROPERTY_HINT_NONE, "", 0));
    r_list->push_back(PropertyInfo(Variant::REAL, time, PROPERTY_HINT_NONE, "", 0));
    r_list->push_back(PropertyInfo(Variant::REAL, remaining, PROPERTY_HINT_NONE, "", 0));
    r_list->push_back(PropertyInfo(Variant::REAL, time_to_restart, PROPERTY_HINT_NONE, "", 0));
}

Variant AnimationNodeOneShot::get_parameter_default_value(const StringName &p_parameter) const {
    if (p_parameter == active || p_parameter == prev_active) {
        return false;
    }
    // 0 would count as a countdown that has just run out: the first forward step would take it
    // below 0 and fire a shot nobody asked for.
    if (p_parameter == time_to_restart) {
        return -1; // an int: nothing pending
    }
    return 0.0f;
}

// Plays "shot" over "in" while active is set. The stored prev_active tells the first pass of a
// shot from later ones. An idle pass forwards "in" at full weight and runs any restart countdown;
// an active pass works out the fade weight, plays both inputs, then checks whether the shot has
// ended.
float AnimationNodeOneShot::process(float p_time, bool p_seek) {
    bool is_active = get_parameter(active);
    const bool was_active = get_parameter(prev_active);
    float shot_time = get_parameter(time);
    float shot_remaining = get_parameter(remaining);
    float restart_in = get_parameter(time_to_restart);

    if (!is_active) {
        if (was_active) {
            set_parameter(prev_active, false); // stopped from outside: no fade-out
        }
        // Counts down in steps only, since a seek is not elapsed time. With 0.3 left and a step of
        // 0.4 it reaches -0.1 and the shot starts in this same pass; the negative value is stored,
        // which also marks that nothing is pending any more.
        if (restart_in >= 0 && !p_seek) {
            restart_in -= p_time;
            if (restart_in < 0) {
                is_active = true;
                set_parameter(active, true);
            }
            set_parameter(time_to_restart, restart_in);
        }
        if (!is_active) {
            // Idle: the node behaves as if only its first input were there.
            return blend_input(0, p_time, p_seek, 1.0f, FILTER_IGNORE, !sync);
        }
    }

    bool shot_seek = p_seek;
    if (p_seek) {
        shot_time = p_time;
    }
    const bool starting = !was_active;
    // On the first pass the shot is sought to its beginning, since its input may still stand where
    // the last shot left it. This wins over an incoming seek position.
    if (starting) {
        shot_time = 0;
        shot_seek = true;
        set_parameter(prev_active, true);
    }

    float weight;
    // The fade-in is tested first, so it wins when a short shot would be fading in and out at
    // once. With fade_in 0.5 and shot_time 0.2 the weight is 0.4. The inner test prevents a
    // division by 0 when a negative seek time comes with no fade-in.
    if (shot_time < fade_in) {
        weight = fade_in > 0 ? shot_time / fade_in : 0.0f;
    } else if (!starting && fade_out != 0 && shot_remaining < fade_out) {
        weight = shot_remaining / fade_out;
    } else {
        weight = 1.0f;
    }

    float main;
    // In add mode "in" keeps full weight under the shot; in blend mode it gives up what the shot
    // takes, so a weight of 0.4 leaves it 0.6.
    if (mix == MIX_MODE_ADD) {
        main = blend_input(0, p_time, p_seek, 1.0f, FILTER_IGNORE, !sync);
    } else {
        main = blend_input(0, p_time, p_seek, 1.0f - weight, FILTER_BLEND, !sync);
    }
    // Always processed, whatever its weight, so the shot keeps its own time.
    const float shot = blend_input(1, shot_seek ? shot_time : p_time, shot_seek, weight, FILTER_PASS, false);

    // Matters when the first pass is a seek: the block below is then skipped, and without this the
    // time left of the previous shot would be kept and could trigger a fade-out at once.
    if (starting) {
        shot_remaining = shot;
    }
    // A seek never ends a shot. A step does once the input has no time left; both flags are then
    // cleared together, so the next activation counts as a fresh start.
    if (!p_seek) {
        shot_time += p_time;
        shot_remaining = shot;
        if (shot_remaining <= 0) {
            set_parameter(active, false);
            set_parameter(prev_active, false);
            // A restart is scheduled only when the shot runs out by itself, not when active is
            // cleared from outside. The wait is the fixed delay plus a random share of
            // autorestart_random_delay.
            if (autorestart) {
                const float u = float(Math::rand()) * 2.3283064e-10f;
                set_parameter(time_to_restart, autorestart_delay + u * autorestart_random_delay);
            }
        }
    }
    set_parameter(time, shot_time);
    set_parameter(remaining, shot_remaining);
    // The node has time left as long as either input has, so the longer one counts.
    return main > shot_remaining ? main : shot_remaining;
}

void AnimationNodeOneShot::_bind_methods() {
    ClassDB::bind_method("set_fadein_time", &AnimationNodeOneShot::set_fadein_time);
    ClassDB::bind_method("get_fadein_time", &AnimationNodeOneShot::get_fadein_time);
    ClassDB::bind_method("set_fadeout_time", &AnimationNodeOneShot::set_fadeout_time);
    ClassDB::bind_method("get_fadeout_time", &AnimationNodeOneShot::get_fadeout_time);
    ClassDB::bind_method("set_autorestart", &AnimationNodeOneShot::set_autorestart);
    ClassDB::bind_method("has_autorestart", &AnimationNodeOneShot::has_autorestart);
    ClassDB::bind_method("set_autorestart_delay", &AnimationNodeOneShot::set_autorestart_delay);
    ClassDB::bind_method("get_autorestart_delay", &AnimationNodeOneShot::get_autorestart_delay);
    ClassDB::bind_method("set_autorestart_random_delay", &AnimationNodeOneShot::set_autorestart_random_delay);
    ClassDB::bind_method("get_autorestart_random_delay", &AnimationNodeOneShot::get_autorestart_random_delay);
    ClassDB::bind_method("set_mix_mode", &AnimationNodeOneShot::set_mix_mode);
    ClassDB::bind_method("get_mix_mode", &AnimationNodeOneShot::get_mix_mode);
    ClassDB::bind_method("set_use_sync", &AnimationNodeOneShot::set_use_sync);
    ClassDB::bind_method("is_using_sync", &AnimationNodeOneShot::is_using_sync);

    const StringName one_shot = "AnimationNodeOneShot";
    ClassDB::add_property(one_shot, PropertyInfo(Variant::INT, "mix_mode", PROPERTY_HINT_ENUM, "Blend,Add"),
                          "set_mix_mode", "get_mix_mode");
    ClassDB::add_property(one_shot,
                          PropertyInfo(Variant::REAL, "fadein_time", PROPERTY_HINT_RANGE, "0,60,0.01,or_greater"),
                          "set_fadein_time", "get_fadein_time");
    ClassDB::add_property(one_shot,
                          PropertyInfo(Variant::REAL, "fadeout_time", PROPERTY_HINT_RANGE, "0,60,0.01,or_greater"),
                          "set_fadeout_time", "get_fadeout_time");
    ClassDB::add_property_group(one_shot, "Auto Restart", "autorestart_");
    ClassDB::add_property(one_shot, PropertyInfo(Variant::BOOL, "autorestart"), "set_autorestart", "has_autorestart");
    ClassDB::add_property(one_shot,
                          PropertyInfo(Variant::REAL, "autorestart_delay", PROPERTY_HINT_RANGE, "0,60,0.01,or_greater"),
                          "set_autorestart_delay", "get_autorestart_delay");
    ClassDB::add_property(
        one_shot, PropertyInfo(Variant::REAL, "autorestart_random_delay", PROPERTY_HINT_RANGE, "0,60,0.01,or_greater"),
        "set_autorestart_random_delay", "get_autorestart_random_delay");
    ClassDB::add_property_group(one_shot, "", "");
    ClassDB::add_property(one_shot, PropertyInfo(Variant::BOOL, "sync"), "set_use_sync", "is_using_sync");

    ClassDB::bind_integer_constant(one_shot, "MixMode", "MIX_MODE_BLEND", MIX_MODE_BLEND);
    ClassDB::bind_integer_constant(one_shot, "MixMode", "MIX_MODE_ADD", MIX_MODE_ADD);
}

// -- AnimationNodeTransition -------------------------------------------------------------------------

AnimationNodeTransition::AnimationNodeTransition() {
    // Every record gets a caption up front, enabled or not, because enabling an input later takes
    // its name from here.
    for (int i = 0; i < MAX_INPUTS; i++) {
        inputs[i].name = "state " + itos(i);
    }
}

void AnimationNodeTransition::get_parameter_list(List<PropertyInfo> *r_list) const {
    String captions;
    // The captions become the choices for the current parameter in index order, for example "state
    // 0,state 1", so that the place in the list equals the input index. Disabled inputs are left
    // out.
    for (int i = 0; i < enabled_inputs; i++) {
        if (i > 0) {
            captions += ",";
        }
        captions += inputs[i].name;
    }
    r_list->push_back(PropertyInfo(Variant::INT, current, PROPERTY_HINT_ENUM, captions));
    r_list->push_back(PropertyInfo(Variant::INT, prev_current, PROPERTY_HINT_NONE, "", 0));
    r_list->push_back(PropertyInfo(Variant::INT, prev, PROPERTY_HINT_NONE, "", 0));
    r_list->push_back(PropertyInfo(Variant::REAL, time, PROPERTY_HINT_NONE, "", 0));
    r_list->push_back(PropertyInfo(Variant::REAL, prev_xfading, PROPERTY_HINT_NONE, "", 0));
}

Variant AnimationNodeTransition::get_parameter_default_value(const StringName &p_parameter) const {
    if (p_parameter == time || p_parameter == prev_xfading) {
        return 0.0f;
    }
    // With prev_current at -1 the first pass looks like a switch from no input: prev becomes -1 as
    // well, and input 0 starts at full weight without a fade.
    if (p_parameter == prev || p_parameter == prev_current) {
        return -1; // an int: no input seen yet, none fading
    }
    return 0;
}

// Takes the index out of names like "input_3/name": the part before "/" is "input_3" and the part
// after "_" is 3, hidden while fewer than four inputs are enabled. "input_count" shares the prefix
// and must be left alone, as it is the setting that enables the others.
void AnimationNodeTransition::_validate_property(PropertyInfo &r_property) const {
    const String name = r_property.name;
    if (name.begins_with("input_") && name != "input_count") {
        const int input = name.get_slicec('/', 0).get_slicec('_', 1).to_int();
        if (input >= enabled_inputs) {
            r_property.usage = 0; // a disabled input's caption and flag are neither shown nor stored
        }
    }
    AnimationNode::_validate_property(r_property);
}

// Grows or shrinks the real input list to the wanted count, adding each new input under the
// caption kept in its record. Inputs leave from the end, so the remaining ones keep their indices;
// the records of removed ones stay and serve again when re-enabled.
void AnimationNodeTransition::set_enabled_inputs(int p_inputs) {
    ERR_FAIL_INDEX(p_inputs, MAX_INPUTS);
    enabled_inputs = p_inputs;
    while (get_input_count() < p_inputs) {
        const int before = get_input_count();
        add_input(inputs[before].name);
        if (get_input_count() == before) {
            break; // a caption the input list refuses (reported there): the inputs stop before it
        }
    }
    while (get_input_count() > p_inputs) {
        remove_input(get_input_count() - 1);
    }
}

// Writes to the record, so it also works for an input that is not enabled yet; process reads the
// flag only for the current input.
void AnimationNodeTransition::set_input_as_auto_advance(int p_input, bool p_enable) {
    ERR_FAIL_INDEX(p_input, MAX_INPUTS);
    inputs[p_input].auto_advance = p_enable;
}

bool AnimationNodeTransition::is_input_set_as_auto_advance(int p_input) const {
    ERR_FAIL_INDEX_V(p_input, MAX_INPUTS, false);
    return inputs[p_input].auto_advance;
}

void AnimationNodeTransition::set_input_caption(int p_input, const String &p_name) {
    ERR_FAIL_INDEX(p_input, MAX_INPUTS);
    inputs[p_input].name = p_name;
    set_input_name(p_input, p_name); // refuses a disabled input: its caption waits in the record
}

String AnimationNodeTransition::get_input_caption(int p_input) const {
    ERR_FAIL_INDEX_V(p_input, MAX_INPUTS, String());
    return inputs[p_input].name;
}

// Plays the current input and, for xfade seconds after a switch, the one before it as well. A
// switch is noticed by comparing current with the value seen in the last pass, so whoever sets
// current need not do anything else. The time left is that of the current input alone.
float AnimationNodeTransition::process(float p_time, bool p_seek) {
    const int current_input = get_parameter(current);
    int prev_input = get_parameter(prev);
    const int seen_current = get_parameter(prev_current);
    float since_switch = get_parameter(time);
    float fade_left = get_parameter(prev_xfading);

    const bool switching = current_input != seen_current;
    // The input just left becomes the one that fades out and the fade starts at full length. If an
    // earlier fade was still running, its old input is dropped at once, as only one previous input
    // is remembered.
    if (switching) {
        set_parameter(prev_current, current_input);
        prev_input = seen_current;
        set_parameter(prev, prev_input);
        since_switch = 0;
        fade_left = xfade;
    }

    // The previous input is checked too, since lowering the number of enabled inputs can leave it
    // out of range. With no inputs enabled every pass ends here, so the modulo below never divides
    // by 0.
    if (current_input < 0 || MAX(current_input, prev_input) >= enabled_inputs) {
        return 0;
    }

    float rem;
    // No fade is running: the current input plays alone. Auto advance is looked at only here, so a
    // chain cannot move on again until the last fade is over.
    if (prev_input < 0) {
        rem = blend_input(current_input, p_time, p_seek, 1.0f, FILTER_IGNORE, false);
        since_switch = p_seek ? p_time : since_switch + p_time;
        // Advances while the input still has xfade seconds to go, so that it has something left to
        // play as it fades: with xfade 0.5 the switch is requested at 0.5 s or less before the
        // end. After the last enabled input comes input 0; with a single one nothing changes.
        if (inputs[current_input].auto_advance && rem <= xfade) {
            set_parameter(current, (current_input + 1) % enabled_inputs); // switches in the next pass
        }
    } else {
        // With xfade 0.5 and 0.2 left the old input gets 0.4 and the new one 0.6. On the pass of
        // the switch the old one still has the full weight of 1. With no fade time the new input
        // takes over at once.
        const float blend = xfade != 0 ? fade_left / xfade : 0.0f; // the old input's weight
        if (switching && !p_seek) {
            rem = blend_input(current_input, 0, true, 1.0f - blend, FILTER_IGNORE, false); // from its start
        } else {
            rem = blend_input(current_input, p_time, p_seek, 1.0f - blend, FILTER_IGNORE, false);
        }
        // A seek position refers to the current input, so the previous one gets a step of 0 and
        // neither moves nor jumps, and the fade does not progress.
        if (p_seek) {
            (void)blend_input(prev_input, 0, false, blend, FILTER_IGNORE, false); // held where it is
            since_switch = p_time;
        } else {
            (void)blend_input(prev_input, p_time, false, blend, FILTER_IGNORE, false);
            fade_left -= p_time;
            since_switch += p_time;
            // The fade ends only below 0: a pass that lands exactly on 0 keeps the old input for
            // one more pass, at weight 0. Setting prev to -1 sends the next pass down the plain
            // branch.
            if (fade_left < 0) {
                set_parameter(prev, -1); // the fade is over
            }
        }
    }
    set_parameter(time, since_switch);
    set_parameter(prev_xfading, fade_left);
    return rem;
}

void AnimationNodeTransition::_bind_methods() {
    ClassDB::bind_method("set_enabled_inputs", &AnimationNodeTransition::set_enabled_inputs);
    ClassDB::bind_method("get_enabled_inputs", &AnimationNodeTransition::get_enabled_inputs);
    ClassDB::bind_method("set_input_as_auto_advance", &AnimationNodeTransition::set_input_as_auto_advance);
    ClassDB::bind_method("is_input_set_as_auto_advance", &AnimationNodeTransition::is_input_set_as_auto_advance);
    ClassDB::bind_method("set_input_caption", &AnimationNodeTransition::set_input_caption);
    ClassDB::bind_method("get_input_caption", &AnimationNodeTransition::get_input_caption);
    ClassDB::bind_method("set_cross_fade_time", &AnimationNodeTransition::set_cross_fade_time);
    ClassDB::bind_method("get_cross_fade_time", &AnimationNodeTransition::get_cross_fade_time);

    const StringName transition = "AnimationNodeTransition";
    ClassDB::add_property(transition,
                          PropertyInfo(Variant::INT, "input_count", PROPERTY_HINT_RANGE, "0,64,1",
                                       PROPERTY_USAGE_DEFAULT | 65536),
                          "set_enabled_inputs", "get_enabled_inputs");
    ClassDB::add_property(transition, PropertyInfo(Variant::REAL, "xfade_time", PROPERTY_HINT_RANGE, "0,120,0.01"),
                          "set_cross_fade_time", "get_cross_fade_time");
    // One pair of properties for every possible input, served by shared setters that take the
    // index i as their first argument. _validate_property later hides those of disabled inputs.
    for (int i = 0; i < MAX_INPUTS; i++) {
        const String prefix = "input_" + itos(i);
        ClassDB::add_property(transition,
                              PropertyInfo(Variant::STRING, prefix + "/name", PROPERTY_HINT_NONE, "",
                                           PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNAL),
                              "set_input_caption", "get_input_caption", i);
        ClassDB::add_property(transition,
                              PropertyInfo(Variant::BOOL, prefix + "/auto_advance", PROPERTY_HINT_NONE, "",
                                           PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_INTERNAL),
                              "set_input_as_auto_advance", "is_input_set_as_auto_advance", i);
    }
}

// -- AnimationNodeBlendTree --------------------------------------------------------------------------

AnimationNodeBlendTree::AnimationNodeBlendTree() {
    // The output entry is put in directly, as add_node refuses its name. It cannot be removed or
    // renamed either, so process can count on finding it.
    NodeEntry output;
    output.node = Ref<AnimationNode>(memnew(AnimationNodeOutput));
    output.position = Vector2(300, 150);
    (void)output.connections.resize(1);
    nodes.insert(SceneStringNames::get_singleton()->output, output);
}

AnimationNodeBlendTree::~AnimationNodeBlendTree() {}

// Adds a node under a unique name with one empty slot per input, announces it, then listens to its
// signals. The name may not hold "/", because stored properties are named "nodes/<name>/<field>"
// and split there.
void AnimationNodeBlendTree::add_node(const StringName &p_name, const Ref<AnimationNode> &p_node,
                                      const Vector2 &p_position) {
    ERR_FAIL_COND(nodes.has(p_name));
    ERR_FAIL_COND(p_node.is_null());
    ERR_FAIL_COND(p_name == SceneStringNames::get_singleton()->output);
    ERR_FAIL_COND(String(p_name).find("/") != -1);
    // Holding itself, the tree would forward its own "tree_changed" without end.
    ERR_FAIL_COND_MSG(p_node->holds_node(this), "A blend tree cannot hold a node that is or contains the tree.");

    NodeEntry entry;
    entry.node = p_node;
    entry.position = p_position;
    (void)entry.connections.resize(p_node->get_input_count());
    nodes.insert(p_name, entry);

    emit_changed();
    (void)emit_signal("tree_changed"); // nobody listening is no failure

    (void)p_node->connect("tree_changed", this, "_tree_changed", Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
    // The name travels with the signal so that _node_changed knows which entry to resize. That is
    // why rename_node has to make this connection anew.
    Vector<Variant> binds;
    binds.push_back(p_name);
    (void)p_node->connect("changed", this, "_node_changed", binds, CONNECT_REFERENCE_COUNTED);
}

// An unknown name is reported as an error and gives an empty reference.
Ref<AnimationNode> AnimationNodeBlendTree::get_node(const StringName &p_name) const {
    ERR_FAIL_COND_V(!nodes.has(p_name), Ref<AnimationNode>());
    return nodes[p_name].node;
}

void AnimationNodeBlendTree::remove_node(const StringName &p_name) {
    ERR_FAIL_COND(!nodes.has(p_name));
    ERR_FAIL_COND(p_name == SceneStringNames::get_singleton()->output);

    // Holds the node while its entry goes. The signals are cut first, as a later "changed" would
    // reach _node_changed with a name the tree no longer knows.
    const Ref<AnimationNode> node = nodes[p_name].node;
    node->disconnect("tree_changed", this, "_tree_changed");
    node->disconnect("changed", this, "_node_changed");
    nodes.erase(p_name);

    // Slots fed by the removed node are emptied, not taken out: a slot's place in the list is its
    // input index, so erasing one would shift the inputs after it.
    for (Map<StringName, NodeEntry>::Element *E = nodes.front(); E; E = E->next()) {
        Vector<StringName> &slots = E->value().connections;
        for (int i = 0; i < slots.size(); i++) {
            if (slots[i] == p_name) {
                slots.write[i] = StringName();
            }
        }
    }

    emit_changed();
    (void)emit_signal("tree_changed");
}

void AnimationNodeBlendTree::rename_node(const StringName &p_name, const StringName &p_new_name) {
    ERR_FAIL_COND(!nodes.has(p_name));
    ERR_FAIL_COND(nodes.has(p_new_name));
    ERR_FAIL_COND(p_name == SceneStringNames::get_singleton()->output);
    ERR_FAIL_COND(p_new_name == SceneStringNames::get_singleton()->output);
    // The stored layout splits property names on "/": such a name could not be loaded back.
    ERR_FAIL_COND(String(p_new_name).find("/") != -1);

    const Ref<AnimationNode> node = nodes[p_name].node;
    node->disconnect("changed", this, "_node_changed"); // its bind carries the old name
    // A copy, not a reference: erasing the old key destroys the entry in the map, and its position
    // and connections have to move to the new key.
    const NodeEntry entry = nodes[p_name];
    nodes.erase(p_name);
    nodes.insert(p_new_name, entry);

    // Connections hold names, so every slot that was fed under the old name has to follow, or it
    // would point at nothing.
    for (Map<StringName, NodeEntry>::Element *E = nodes.front(); E; E = E->next()) {
        Vector<StringName> &slots = E->value().connections;
        for (int i = 0; i < slots.size(); i++) {
            if (slots[i] == p_name) {
                slots.write[i] = p_new_name;
            }
        }
    }

    // Only "changed" carries the name; the "tree_changed" connection made by add_node has no bind
    // and stays as it is.
    Vector<Variant> binds;
    binds.push_back(p_new_name);
    (void)node->connect("changed", this, "_node_changed", binds, CONNECT_REFERENCE_COUNTED);
    (void)emit_signal("tree_changed");
}

// Feeds the node p_output_node into slot p_input_index of p_input_node. The output node can only
// receive. A slot that is already taken is overwritten.
void AnimationNodeBlendTree::connect_node(const StringName &p_input_node, int p_input_index,
                                          const StringName &p_output_node) {
    ERR_FAIL_COND(!nodes.has(p_output_node));
    ERR_FAIL_COND(!nodes.has(p_input_node));
    ERR_FAIL_COND(p_output_node == SceneStringNames::get_singleton()->output);
    ERR_FAIL_COND(p_input_node == p_output_node);
    ERR_FAIL_INDEX(p_input_index, nodes[p_input_node].connections.size());
    // An entry may feed only one slot in the whole tree, so repeating an existing connection fails
    // as well. This also keeps loops harmless to process: every entry in a ring already feeds its
    // neighbour, so none of them can lead to the output.
    for (const Map<StringName, NodeEntry>::Element *E = nodes.front(); E; E = E->next()) {
        const Vector<StringName> &slots = E->value().connections;
        for (int i = 0; i < slots.size(); i++) {
            const StringName output = slots[i];
            ERR_FAIL_COND(output == p_output_node);
        }
    }
    nodes[p_input_node].connections.write[p_input_index] = p_output_node;
    emit_changed();
}

// Empties the slot but keeps it, so the other inputs keep their indices. Disconnecting an empty
// slot changes nothing.
void AnimationNodeBlendTree::disconnect_node(const StringName &p_node, int p_input_index) {
    ERR_FAIL_COND(!nodes.has(p_node));
    ERR_FAIL_INDEX(p_input_index, nodes[p_node].connections.size());
    nodes[p_node].connections.write[p_input_index] = StringName();
}

void AnimationNodeBlendTree::set_node_position(const StringName &p_node, const Vector2 &p_position) {
    ERR_FAIL_COND(!nodes.has(p_node));
    nodes[p_node].position = p_position;
}

Vector2 AnimationNodeBlendTree::get_node_position(const StringName &p_node) const {
    ERR_FAIL_COND_V(!nodes.has(p_node), Vector2());
    return nodes[p_node].position;
}

// Looks an entry up by the identity of its node, walking the whole map; a node that is not in the
// tree is reported as an error.
StringName AnimationNodeBlendTree::get_node_name(const Ref<AnimationNode> &p_node) const {
    for (const Map<StringName, NodeEntry>::Element *E = nodes.front(); E; E = E->next()) {
        if (E->value().node == p_node) {
            return E->key();
        }
    }
    ERR_FAIL_V(StringName());
}

// One name per input, in index order; an empty name stands for an unconnected input.
Vector<StringName> AnimationNodeBlendTree::get_node_connection_array(const StringName &p_name) const {
    ERR_FAIL_COND_V(!nodes.has(p_name), Vector<StringName>());
    return nodes[p_name].connections;
}

namespace {
// Compares the text, so the result does not depend on how StringName orders its keys in the map.
struct AlphabeticalName {
    bool operator()(const StringName &p_a, const StringName &p_b) const { return String(p_a) < String(p_b); }
};
} // namespace

// Gives the child list and the stored properties a fixed alphabetical order that does not vary
// with the map's.
Vector<StringName> AnimationNodeBlendTree::_sorted_names() const {
    Vector<StringName> names;
    for (const Map<StringName, NodeEntry>::Element *E = nodes.front(); E; E = E->next()) {
        (void)names.push_back(E->key());
    }
    names.sort_custom<AlphabeticalName>();
    return names;
}

// The output node is listed like the others, under its own key.
void AnimationNodeBlendTree::get_child_nodes(List<ChildNode> *r_child_nodes) {
    const Vector<StringName> names = _sorted_names();
    for (int i = 0; i < names.size(); i++) {
        ChildNode child;
        child.name = names[i];
        child.node = nodes[names[i]].node;
        r_child_nodes->push_back(child);
    }
}

// Starts the pass at the output node at full weight, with this tree as the parent of what it runs.
// The work then spreads from the output's connections, so nodes not linked to it, directly or
// through others, are not played.
float AnimationNodeBlendTree::process(float p_time, bool p_seek) {
    const NodeEntry &output = nodes[SceneStringNames::get_singleton()->output];
    const Ref<AnimationNode> output_node = output.node;
    return _blend_node(SceneStringNames::get_singleton()->output, output.connections, this, output_node, p_time,
                       p_seek, 1.0f, FILTER_IGNORE, true, nullptr);
}

// Passes a child's signal on, so a change deep inside nested trees reaches listeners of the
// outermost one.
void AnimationNodeBlendTree::_tree_changed() {
    (void)emit_signal("tree_changed");
}

// Brings the slots in line after a node gains or loses inputs, as a transition does when its input
// count is set. Slots that remain keep their connections, new ones are empty, and connections
// beyond the new count are lost.
void AnimationNodeBlendTree::_node_changed(const StringName &p_node) {
    ERR_FAIL_COND(!nodes.has(p_node));
    (void)nodes[p_node].connections.resize(nodes[p_node].node->get_input_count());
}

// Loads what _get stores. Nodes have to come first: a position for an unknown name is dropped
// silently, and connect_node refuses names that are not in the tree yet. _get_property_list lists
// them in that order.
bool AnimationNodeBlendTree::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    // "nodes/walk/position" splits into "nodes", "walk" and "position"; add_node and rename_node
    // keep "/" out of names so that this holds.
    if (name.begins_with("nodes/")) {
        const String node_name = name.get_slicec('/', 1);
        const String what = name.get_slicec('/', 2);
        if (what == "node") {
            // A value that is not a node adds nothing but still counts as handled.
            const Ref<AnimationNode> node(p_value); // empty unless the value is a node
            if (node.is_valid()) {
                add_node(node_name, node);
            }
            return true;
        }
        if (what == "position") {
            if (nodes.has(node_name)) {
                nodes[node_name].position = p_value;
            }
            return true;
        }
        return false;
    }
    if (name == "node_connections") {
        // A flat list of triples: receiving node, input index, feeding node. For example "output",
        // 0, "walk" connects walk to the output. A length that is not a multiple of 3 is refused
        // before anything is connected.
        const Array conns = p_value;
        ERR_FAIL_COND_V(conns.size() % 3 != 0, false);
        for (int i = 0; i < conns.size(); i += 3) {
            connect_node(conns[i], conns[i + 1], conns[i + 2]);
        }
        return true;
    }
    return false;
}

// The mirror of _set: a name that is unknown to the tree returns false, which leaves the property
// to be reported as absent.
bool AnimationNodeBlendTree::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name.begins_with("nodes/")) {
        const StringName node_name = name.get_slicec('/', 1);
        const String what = name.get_slicec('/', 2);
        if (!nodes.has(node_name)) {
            return false;
        }
        if (what == "node") {
            r_ret = Variant(nodes[node_name].node.ptr());
            return true;
        }
        if (what == "position") {
            r_ret = nodes[node_name].position;
            return true;
        }
        return false;
    }
    if (name == "node_connections") {
        Array conns;
        for (const Map<StringName, NodeEntry>::Element *E = nodes.front(); E; E = E->next()) {
            const Vector<StringName> &slots = E->value().connections;
            for (int i = 0; i < slots.size(); i++) {
                // Empty slots are not stored; the index written with each connection puts it back
                // in its place on load.
                if (slots[i] == StringName()) {
                    continue;
                }
                (void)conns.push_back(String(E->key()));
                (void)conns.push_back(i);
                (void)conns.push_back(String(slots[i]));
            }
        }
        r_ret = conns;
        return true;
    }
    return false;
}

void AnimationNodeBlendTree::_get_property_list(List<PropertyInfo> *p_list) const {
    const Vector<StringName> names = _sorted_names();
    for (int i = 0; i < names.size(); i++) {
        const String prefix = "nodes/" + String(names[i]);
        // The output node is made by the constructor and add_node would refuse it, so only its
        // position is stored.
        if (names[i] != SceneStringNames::get_singleton()->output) {
            p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "/node", PROPERTY_HINT_RESOURCE_TYPE,
                                           "AnimationNode", PROPERTY_USAGE_NOEDITOR));
        }
        p_list->push_back(PropertyInfo(Variant::VECTOR2, prefix + "/position", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR));
    }
    // Listed last, after all the nodes that the connections name.
    p_list->push_back(PropertyInfo(Variant::ARRAY, "node_connections", PROPERTY_HINT_NONE, "",
                                   PROPERTY_USAGE_NOEDITOR));
}

void AnimationNodeBlendTree::_bind_methods() {
    // The trailing Vector2() is the default for the position, so scripts may leave it out.
    ClassDB::bind_method("add_node", &AnimationNodeBlendTree::add_node, Vector2());
    ClassDB::bind_method("get_node", &AnimationNodeBlendTree::get_node);
    ClassDB::bind_method("remove_node", &AnimationNodeBlendTree::remove_node);
    ClassDB::bind_method("rename_node", &AnimationNodeBlendTree::rename_node);
    ClassDB::bind_method("has_node", &AnimationNodeBlendTree::has_node);
    ClassDB::bind_method("connect_node", &AnimationNodeBlendTree::connect_node);
    ClassDB::bind_method("disconnect_node", &AnimationNodeBlendTree::disconnect_node);
    ClassDB::bind_method("set_node_position", &AnimationNodeBlendTree::set_node_position);
    ClassDB::bind_method("get_node_position", &AnimationNodeBlendTree::get_node_position);
    ClassDB::bind_method("set_graph_offset", &AnimationNodeBlendTree::set_graph_offset);
    ClassDB::bind_method("get_graph_offset", &AnimationNodeBlendTree::get_graph_offset);
    // Bound although they are internal: add_node connects signals to these two by method name, and
    // the names have to resolve.
    ClassDB::bind_method("_tree_changed", &AnimationNodeBlendTree::_tree_changed);
    ClassDB::bind_method("_node_changed", &AnimationNodeBlendTree::_node_changed);

    const StringName blend_tree = "AnimationNodeBlendTree";
    ClassDB::add_property(blend_tree, PropertyInfo(Variant::VECTOR2, "graph_offset", PROPERTY_HINT_NONE, "",
                                                   PROPERTY_USAGE_NOEDITOR),
                          "set_graph_offset", "get_graph_offset");

    ClassDB::bind_integer_constant(blend_tree, StringName(), "CONNECTION_OK", CONNECTION_OK);
    ClassDB::bind_integer_constant(blend_tree, StringName(), "CONNECTION_ERROR_NO_INPUT", CONNECTION_ERROR_NO_INPUT);
    ClassDB::bind_integer_constant(blend_tree, StringName(), "CONNECTION_ERROR_NO_INPUT_INDEX",
                                   CONNECTION_ERROR_NO_INPUT_INDEX);
    ClassDB::bind_integer_constant(blend_tree, StringName(), "CONNECTION_ERROR_NO_OUTPUT", CONNECTION_ERROR_NO_OUTPUT);
    ClassDB::bind_integer_constant(blend_tree, StringName(), "CONNECTION_ERROR_SAME_NODE", CONNECTION_ERROR_SAME_NODE);
    ClassDB::bind_integer_constant(blend_tree, StringName(), "CONNECTION_ERROR_CONNECTION_EXISTS",
                                   CONNECTION_ERROR_CONNECTION_EXISTS);
}
