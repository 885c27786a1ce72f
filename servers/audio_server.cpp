/*
 * Mixes sound through an ordered list of buses and hands the result to the audio driver. The
 * driver asks for frames through run_server_mix(); _driver_process() serves them from the master
 * bus and runs _run_mix_step() whenever the last step is used up. In a step, callbacks add sound
 * to bus channels, then each bus applies its effects and gain and adds itself to a bus of lower
 * index, until bus 0 holds the output. The editing methods take the driver's lock around changes
 * to the bus list, because the mix walks the same structures. A bus layout is a plain copy of that
 * list which can be stored and applied again.
 */
#include "servers/audio_server.h"

#include <cmath>
#include <cstring>

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "servers/audio/effects/audio_effect_compressor.h"

// Sections: the bus layout resource; drivers; the mix (driver requests, the step, channel buffers); bus topology;
// lifecycle, callbacks and the audio data allocator.

// -- Bus layout resource -------------------------------------------------------------------------------

AudioBusLayout::AudioBusLayout() {
    // A new layout starts with one bus, so index 0 exists before a property is set;
    // set_bus_layout() refuses a layout without buses.
    Bus master;
    master.name = "Master";
    (void)buses.push_back(master);
}

// Properties are addressed by paths such as "bus/1/volume_db" or "bus/1/effect/0/enabled". A false
// return means the path is not understood here. Since they arrive one at a time, the bus and
// effect lists grow as indices are met.
bool AudioBusLayout::_set(const StringName &p_name, const Variant &p_value) {
    const String key = p_name;
    if (!key.begins_with("bus/")) {
        return false;
    }
    const int index = key.get_slicec('/', 1).to_int();
    if (index < 0) {
        return false;
    }
    // Setting "bus/3/name" on a layout of one bus creates buses 1 to 3, with 1 and 2 at their
    // defaults. The limit stops a path with a huge index from allocating that many.
    if (index >= buses.size()) {
        ERR_FAIL_COND_V_MSG(index >= AudioServer::MAX_BUSES, false, "Bus index " + itos(index) + " is too large.");
        ERR_FAIL_COND_V(buses.resize(index + 1) != OK, false);
    }
    Bus &bus = buses.write[index];
    const String what = key.get_slicec('/', 2);
    if (what == "name") {
        bus.name = String(p_value);
    } else if (what == "solo") {
        bus.solo = p_value;
    } else if (what == "mute") {
        bus.mute = p_value;
    } else if (what == "bypass_fx") {
        bus.bypass_fx = p_value;
    } else if (what == "volume_db") {
        bus.volume_db = p_value;
    } else if (what == "send") {
        bus.send = String(p_value);
    } else if (what == "effect") {
        const int slot = key.get_slicec('/', 3).to_int();
        if (slot < 0) {
            return false;
        }
        // Effect slots grow in the same way. A slot whose effect is not set later stays empty, and
        // set_bus_layout() skips it.
        if (slot >= bus.effects.size()) {
            ERR_FAIL_COND_V_MSG(slot >= MAX_EFFECTS_PER_BUS, false, "Effect index " + itos(slot) + " is too large.");
            ERR_FAIL_COND_V(bus.effects.resize(slot + 1) != OK, false);
        }
        Bus::Effect &fx = bus.effects.write[slot];
        const String field = key.get_slicec('/', 4);
        if (field == "effect") {
            // A null object or one of another class gives a null cast and leaves the slot empty
            // instead of failing the load.
            AudioEffect *effect = Object::cast_to<AudioEffect>(p_value.operator Object *());
            fx.effect = effect ? Ref<AudioEffect>(effect) : Ref<AudioEffect>();
        } else if (field == "enabled") {
            fx.enabled = p_value;
        } else {
            return false;
        }
    } else {
        return false;
    }
    return true;
}

// Reads the paths that _set() writes, but does not grow the lists: an index past the end answers
// false.
bool AudioBusLayout::_get(const StringName &p_name, Variant &r_ret) const {
    const String key = p_name;
    if (!key.begins_with("bus/")) {
        return false;
    }
    const int index = key.get_slicec('/', 1).to_int();
    if (index < 0 || index >= buses.size()) {
        return false;
    }
    const Bus &bus = buses[index];
    const String what = key.get_slicec('/', 2);
    if (what == "name") {
        r_ret = String(bus.name);
    } else if (what == "solo") {
        r_ret = bus.solo;
    } else if (what == "mute") {
        r_ret = bus.mute;
    } else if (what == "bypass_fx") {
        r_ret = bus.bypass_fx;
    } else if (what == "volume_db") {
        r_ret = bus.volume_db;
    } else if (what == "send") {
        r_ret = String(bus.send);
    } else if (what == "effect") {
        const int slot = key.get_slicec('/', 3).to_int();
        if (slot < 0 || slot >= bus.effects.size()) {
            return false;
        }
        const String field = key.get_slicec('/', 4);
        if (field == "effect") {
            r_ret = Variant(bus.effects[slot].effect.ptr());
        } else if (field == "enabled") {
            r_ret = bus.effects[slot].enabled;
        } else {
            return false;
        }
    } else {
        return false;
    }
    return true;
}

// The paths follow the current list sizes, so each one listed is a path _get() can answer. Saving
// a layout therefore covers the buses and slots that exist now, empty slots included.
void AudioBusLayout::_get_property_list(List<PropertyInfo> *p_list) const {
    const uint32_t usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
    for (int i = 0; i < buses.size(); i++) {
        const String prefix = "bus/" + itos(i);
        p_list->push_back(PropertyInfo(Variant::STRING, prefix + "/name", PROPERTY_HINT_NONE, "", usage));
        p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "/solo", PROPERTY_HINT_NONE, "", usage));
        p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "/mute", PROPERTY_HINT_NONE, "", usage));
        p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "/bypass_fx", PROPERTY_HINT_NONE, "", usage));
        p_list->push_back(PropertyInfo(Variant::REAL, prefix + "/volume_db", PROPERTY_HINT_NONE, "", usage));
        p_list->push_back(PropertyInfo(Variant::STRING, prefix + "/send", PROPERTY_HINT_NONE, "", usage));
        for (int j = 0; j < buses[i].effects.size(); j++) {
            const String slot = prefix + "/effect/" + itos(j);
            p_list->push_back(PropertyInfo(Variant::OBJECT, slot + "/effect", PROPERTY_HINT_NONE, "", usage));
            p_list->push_back(PropertyInfo(Variant::BOOL, slot + "/enabled", PROPERTY_HINT_NONE, "", usage));
        }
    }
}

// -- Drivers -------------------------------------------------------------------------------------------

AudioDriver *AudioDriver::singleton = nullptr;

AudioDriver::~AudioDriver() {
    // Destroying a driver that was not the installed one must leave the installed one in place.
    if (singleton == this) {
        singleton = nullptr;
    }
}

void AudioDriver::record_mix_time(unsigned int p_frames) {
    // The frame count and the time stamp are read together by the two timing queries, which treat
    // them as the size and the start of the latest block.
    last_mix_frame_count = p_frames;
    if (OS::get_singleton()) {
        last_mix_time_usec = OS::get_singleton()->get_ticks_usec();
    }
}

void AudioDriver::run_server_mix(int p_frames, int32_t *p_buffer) {
    // The stamp is taken before mixing, so the time spent mixing counts as time since the last
    // mix. Without a server nothing is written to p_buffer.
    record_mix_time(p_frames);
    if (AudioServer::get_singleton()) {
        AudioServer::get_singleton()->_driver_process(p_frames, p_buffer);
    }
}

Array AudioDriver::get_device_list() {
    Array list;
    (void)list.push_back("Default");
    return list;
}

Array AudioDriver::capture_get_device_list() {
    Array list;
    (void)list.push_back("Default");
    return list;
}

double AudioDriver::get_time_since_last_mix() {
    // The driver lock covers the copy of the stamp, which the mixing side writes; the clock is
    // read after the lock is released, to hold it briefly.
    lock();
    const uint64_t last = last_mix_time_usec;
    unlock();
    return (OS::get_singleton()->get_ticks_usec() - last) / 1000000.0;
}

double AudioDriver::get_time_to_next_mix() {
    lock();
    const uint64_t last = last_mix_time_usec;
    const uint64_t frames = last_mix_frame_count;
    unlock();
    // The floor of 1 avoids a division by zero. A block of 1024 frames at 44100 Hz lasts about
    // 23.2 ms, so 10 ms after it began the answer is about 13.2 ms. The result turns negative when
    // the next block is late.
    const double rate = MAX(get_mix_rate(), 1);
    return double(frames) / rate - (OS::get_singleton()->get_ticks_usec() - last) / 1000000.0;
}

// The table holds plain pointers and does not own them: clear() resets the count and deletes
// nothing, so whoever registers a driver must keep it alive.
AudioDriver *AudioDriverManager::drivers[MAX_DRIVERS] = {};
int AudioDriverManager::driver_count = 0;

void AudioDriverManager::add_driver(AudioDriver *p_driver) {
    ERR_FAIL_NULL(p_driver);
    ERR_FAIL_COND(driver_count >= MAX_DRIVERS);
    // Registration order matters, because initialize() falls back to the first entry.
    drivers[driver_count++] = p_driver;
}

void AudioDriverManager::initialize(int p_driver) {
    // The settings are defined before init() runs, so their defaults exist if a driver looks them
    // up there.
    GLOBAL_DEF_RST("audio/enable_audio_input", false);
    GLOBAL_DEF_RST("audio/mix_rate", 44100);
    GLOBAL_DEF_RST("audio/mix_rate.web", 0);
    GLOBAL_DEF_RST("audio/output_latency", 15);
    GLOBAL_DEF_RST("audio/output_latency.web", 50);
    ERR_FAIL_COND_MSG(driver_count == 0, "No audio driver is available.");
    // An index outside the table, such as -1, selects driver 0. There is no second attempt with
    // another driver if the chosen one fails.
    const int index = (p_driver >= 0 && p_driver < driver_count) ? p_driver : 0;
    AudioDriver *driver = drivers[index];
    if (driver->init() != OK) {
        return; // no driver installed; the server's forwarding operations then answer neutrally
    }
    driver->set_singleton();
}

AudioDriver *AudioDriverManager::get_driver(int p_driver) {
    ERR_FAIL_INDEX_V(p_driver, driver_count, nullptr);
    return drivers[p_driver];
}

const char *AudioDriverManager::driver_name_callback(int p_driver) {
    // Unlike get_driver(), an index outside the table is answered with null and no error report,
    // so a caller can count upwards until null.
    if (p_driver < 0 || p_driver >= driver_count) {
        return nullptr;
    }
    return drivers[p_driver]->get_name();
}

void AudioDriverManager::clear() {
    driver_count = 0;
}

// -- The mix -------------------------------------------------------------------------------------------

AudioServer *AudioServer::singleton = nullptr;

namespace {

inline void _clear_frames(AudioFrame *p_frames, uint32_t p_count) {
    for (uint32_t i = 0; i < p_count; i++) {
        p_frames[i] = AudioFrame();
    }
}

// Converts to 32-bit samples with 20 bits of magnitude moved up by 11 bits. 0.5 becomes 524287 *
// 2048 = 1073739776. The two clipping constants are 1048575 * 2048 with either sign, so clipping
// joins the scale at ±1 without a jump.
inline int32_t _to_sample(float p_value) {
    if (p_value < -1.0f) {
        return -2147481600;
    }
    if (p_value > 1.0f) {
        return 2147481600;
    }
    if (p_value != p_value) {
        return 0; // NaN: silence rather than an undefined conversion
    }
    return int32_t(p_value * 1048575.0) * 2048;
}

} // namespace

int AudioServer::get_channel_count() const {
    // A channel here is a stereo pair, as its samples are left/right frames. Modes 0 to 3 give 1
    // to 4 pairs; another value is reported and treated as one pair.
    const int mode = get_speaker_mode();
    if (mode >= 0 && mode <= 3) {
        return mode + 1;
    }
    ERR_FAIL_V(1);
}

void AudioServer::_new_channel(Bus::Channel &r_channel) const {
    // Assigning a default channel first clears flags, peak and instances, so the new channel
    // starts inactive with a silent buffer.
    r_channel = Bus::Channel();
    r_channel.buffer.resize(mix_buffer_frames);
    _clear_frames(r_channel.buffer.ptr(), mix_buffer_frames);
}

// Gives each channel of the bus a new instance per effect slot, keeping both lists parallel by
// index. This discards the running state of the bus's other effects as well, such as delay tails,
// so it belongs after changes to the effect list and not after a mere property change. An empty
// slot gets a null instance, which the mix skips.
void AudioServer::_rebuild_bus_effect_instances(Bus *p_bus) {
    for (int k = 0; k < p_bus->channels.size(); k++) {
        Bus::Channel &channel = p_bus->channels.write[k];
        ERR_FAIL_COND(channel.effect_instances.resize(p_bus->effects.size()) != OK);
        for (int j = 0; j < p_bus->effects.size(); j++) {
            Ref<AudioEffectInstance> instance;
            if (p_bus->effects[j].effect.is_valid()) {
                instance = p_bus->effects[j].effect->instance();
            }
            // A compressor reads the same channel of its sidechain bus.
            if (AudioEffectCompressorInstance *compressor = Object::cast_to<AudioEffectCompressorInstance>(instance.ptr())) {
                compressor->set_current_channel(k);
            }
            channel.effect_instances.write[j] = instance;
        }
    }
}

// Brings the buses to the driver's speaker mode. It runs from init() and again from
// _driver_process() when the mode has changed, and it keeps the audio of channels that remain.
void AudioServer::_rebuild_channel_buffers() {
    channels_per_bus = get_channel_count();
    effect_scratch.resize(channels_per_bus);
    for (int k = 0; k < channels_per_bus; k++) {
        // Scratch buffers must have the size of channel buffers, because the mix swaps the two
        // after each effect.
        effect_scratch[k].resize(mix_buffer_frames);
        _clear_frames(effect_scratch[k].ptr(), mix_buffer_frames);
    }
    for (int i = 0; i < buses.size(); i++) {
        Bus *bus = buses[i];
        const int old_count = bus->channels.size();
        ERR_CONTINUE(bus->channels.resize(channels_per_bus) != OK);
        for (int k = 0; k < channels_per_bus; k++) {
            Bus::Channel &channel = bus->channels.write[k];
            if (k >= old_count) {
                _new_channel(channel);
                continue;
            }
            const uint32_t old_frames = channel.buffer.size();
            channel.buffer.resize(mix_buffer_frames);
            // Frames already held are kept; the part added by a larger size is silenced.
            for (uint32_t f = old_frames; f < mix_buffer_frames; f++) {
                channel.buffer[f] = AudioFrame();
            }
        }
        // The number of channels may have changed, and each one needs its own instances.
        _rebuild_bus_effect_instances(bus);
    }
}

// Fills p_frames interleaved frames, each with two samples per master channel. Requests need not
// match the step size, since an unused remainder waits for the next call. With steps of 1024 and
// requests of 441, the first call leaves 583 and the second 142; the third takes those 142, runs
// another step and takes 299 from it.
void AudioServer::_driver_process(int p_frames, int32_t *p_buffer) {
    // The speaker mode can change while running, and the output layout below depends on the
    // channel count, so this check comes before anything is read from the buses.
    if (get_channel_count() != channels_per_bus) {
        _rebuild_channel_buffers();
    }
    const int todo = p_frames;
    ERR_FAIL_COND_MSG(buses.empty() && todo, "AudioServer bus count is less than 1.");
    if (p_frames <= 0 || mix_buffer_frames == 0) {
        return;
    }
    const Bus *master = buses[0];
    const int master_channels = master->channels.size();
    int remaining = p_frames;
    while (remaining) {
        if (frames_left_in_step == 0) {
            _run_mix_step();
        }
        const int n = MIN(frames_left_in_step, remaining);
        // Frames taken earlier from this step lie before this position in the master's buffers.
        const int from = mix_buffer_frames - frames_left_in_step;
        const int to = p_frames - remaining;
        for (int k = 0; k < master_channels; k++) {
            const Bus::Channel &channel = master->channels[k];
            // With two channel pairs, k = 1 and to = 100, the offset is 100 * 4 + 2 = 402. Each
            // further frame is 4 samples on.
            int32_t *out = p_buffer + size_t(to) * 2 * master_channels + 2 * k;
            // An inactive channel's buffer may hold old samples, so zeros are written instead of
            // reading it.
            if (!channel.active) {
                for (int f = 0; f < n; f++, out += 2 * master_channels) {
                    out[0] = 0;
                    out[1] = 0;
                }
                continue;
            }
            const AudioFrame *in = channel.buffer.ptr() + from;
            for (int f = 0; f < n; f++, out += 2 * master_channels) {
                out[0] = _to_sample(in[f].l);
                out[1] = _to_sample(in[f].r);
            }
        }
        remaining -= n;
        frames_left_in_step -= n;
    }
}

// Hands out the buffer that callers add their sound to. The first request in a step clears the
// buffer and wakes the channel; later ones return it with what others have added, so a caller must
// add to it and not overwrite. An index out of range gives null.
AudioFrame *AudioServer::thread_get_channel_mix_buffer(int p_bus, int p_buffer) {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), nullptr);
    ERR_FAIL_INDEX_V(p_buffer, buses[p_bus]->channels.size(), nullptr);
    Bus::Channel &channel = buses[p_bus]->channels.write[p_buffer];
    if (!channel.used_this_step) {
        channel.used_this_step = true;
        channel.active = true;
        // Recording the time here restarts the countdown after which a channel without input is
        // switched off.
        channel.last_audible_frame = mixed_frames;
        _clear_frames(channel.buffer.ptr(), channel.buffer.size());
    }
    return channel.buffer.ptr();
}

int AudioServer::thread_bus_index_by_name(const StringName &p_name) const {
    // An unknown name answers the master, so sound aimed at a removed bus is still heard. The
    // index is the one stored at the start of the latest step, which suits use from a mix
    // callback.
    const Map<StringName, Bus *>::Element *E = bus_name_map.find(p_name);
    return E ? E->get()->cached_index : 0;
}

void AudioServer::_run_mix_step() {
    // Phase A: per-step flags and solo paths.
    bool solo_mode = false;
    for (int i = 0; i < buses.size(); i++) {
        Bus *bus = buses[i];
        // Name lookups later in the step compare and return this stored index, so it is refreshed
        // before the callbacks run.
        bus->cached_index = i;
        for (int k = 0; k < bus->channels.size(); k++) {
            bus->channels.write[k].used_this_step = false;
        }
        if (!bus->solo) {
            bus->in_solo_path = false;
            continue;
        }
        solo_mode = true;
        // A soloed bus is heard only if the buses its sound passes through are let through too, so
        // its send path down to the master is marked as well. Buses are visited in index order, so
        // a lower bus has had its flag reset before a higher one marks it.
        bus->in_solo_path = true;
        Bus *current = bus;
        while (current != buses[0]) {
            Bus *next = buses[0];
            const Map<StringName, Bus *>::Element *E = bus_name_map.find(current->send);
            if (E && E->get()->cached_index < current->cached_index) {
                next = E->get();
            }
            next->in_solo_path = true;
            current = next;
        }
    }

    // Phase B: the mix callbacks write into the channels.
    for (const Set<CallbackEntry>::Element *E = mix_callbacks.front(); E; E = E->next()) {
        // Callbacks run before the buses are processed, so what they add goes through this step's
        // effects and gains.
        E->get().callback(E->get().userdata);
    }

    // Phase C: buses from the last to the master.
    const float disable_threshold = audio_db_to_linear(channel_disable_threshold_db);
    // Going from the last bus to the first means that a bus has received what higher buses send to
    // it before its own effects run.
    for (int i = buses.size() - 1; i >= 0; i--) {
        Bus *bus = buses[i];
        for (int k = 0; k < bus->channels.size(); k++) {
            Bus::Channel &channel = bus->channels.write[k];
            // A channel that got no input this step but is still active is given silence, not last
            // step's samples. Its effects keep running on that silence, so a reverb or delay can
            // ring out.
            if (channel.active && !channel.used_this_step) {
                _clear_frames(channel.buffer.ptr(), channel.buffer.size());
            }
        }

        if (!bus->bypass_effects) {
            for (int j = 0; j < bus->effects.size(); j++) {
                // Disabled effects keep their instances and state; the mix just passes over them.
                if (!bus->effects[j].enabled) {
                    continue;
                }
                for (int k = 0; k < bus->channels.size(); k++) {
                    Bus::Channel &channel = bus->channels.write[k];
                    if (j >= channel.effect_instances.size() || channel.effect_instances[j].is_null()) {
                        continue;
                    }
                    Ref<AudioEffectInstance> instance = channel.effect_instances[j];
                    // An inactive channel is skipped unless the effect asks to be run on silence.
                    if (!(channel.active || instance->process_silence())) {
                        continue;
                    }
                    instance->process(channel.buffer.ptr(), effect_scratch[k].ptr(), mix_buffer_frames);
                    // Effects write to a separate buffer. Swapping instead of copying makes the
                    // result the input of the next enabled effect.
                    std::swap(channel.buffer, effect_scratch[k]);
                }
            }
        }

        Bus *target = nullptr;
        if (i > 0) {
            target = buses[0];
            const Map<StringName, Bus *>::Element *E = bus_name_map.find(bus->send);
            // A send counts only if it names a bus of lower index. An unknown name, the bus itself
            // or a later bus falls back to the master, which rules out loops and sends to a bus
            // already finished in this step.
            if (E && E->get()->cached_index < bus->cached_index) {
                target = E->get();
            }
        }

        float gain = audio_db_to_linear(bus->volume_db);
        // While a bus is soloed, mute flags are ignored and the solo path alone decides. Gain is
        // applied after the effects, so a silenced bus still feeds its effects and their tails.
        if (solo_mode) {
            if (!bus->in_solo_path) {
                gain = 0.0f;
            }
        } else if (bus->mute) {
            gain = 0.0f;
        }

        for (int k = 0; k < bus->channels.size(); k++) {
            Bus::Channel &channel = bus->channels.write[k];
            if (!channel.active) {
                // This is also the value that digital silence gives below, so the meter does not
                // jump when a channel goes inactive.
                channel.peak_volume = AudioFrame(-200, -200);
                continue;
            }
            AudioFrame *frames = channel.buffer.ptr();
            float peak_l = 0.0f;
            float peak_r = 0.0f;
            for (uint32_t f = 0; f < mix_buffer_frames; f++) {
                frames[f].l *= gain;
                frames[f].r *= gain;
                peak_l = MAX(peak_l, std::fabs(frames[f].l));
                peak_r = MAX(peak_r, std::fabs(frames[f].r));
            }
            // The small offset keeps the logarithm away from zero and sets the floor at -200 dB.
            // The peaks are measured after the gain, so they show what the bus sends on.
            channel.peak_volume =
                AudioFrame(audio_linear_to_db(peak_l + 1e-10f), audio_linear_to_db(peak_r + 1e-10f));

            // A channel without input stays on while its tail is above the threshold, and for the
            // disable time after that. With 2 seconds at 44100 Hz the limit is 88200 frames; as
            // the test runs once per step of 1024 frames, the channel goes off 87 steps after its
            // last audible one.
            if (!channel.used_this_step) {
                if (MAX(peak_l, peak_r) > disable_threshold) {
                    channel.last_audible_frame = mixed_frames;
                } else if (mixed_frames - channel.last_audible_frame > channel_disable_time_frames) {
                    channel.active = false;
                    continue;
                }
            }

            if (target) {
                // Going through the same accessor as the callbacks wakes the target channel and
                // clears it if this is its first input of the step. A target without a channel k
                // gives null, and that channel's sound is dropped.
                AudioFrame *into = thread_get_channel_mix_buffer(target->cached_index, k);
                if (into) {
                    for (uint32_t f = 0; f < mix_buffer_frames; f++) {
                        into[f] += frames[f];
                    }
                }
            }
        }
    }

    // Phase D.
    mixed_frames += mix_buffer_frames;
    // The whole step is now ready, and _driver_process() counts it down as the driver takes
    // frames.
    frames_left_in_step = mix_buffer_frames;
}

// -- Bus topology --------------------------------------------------------------------------------------

AudioServer::Bus *AudioServer::_create_bus(const StringName &p_name, const StringName &p_send) const {
    // The bus is not yet in the list or the name map; the caller adds it to both. The list then
    // owns it, and whoever removes it from there must also delete it.
    Bus *bus = memnew(Bus);
    bus->name = p_name;
    bus->send = p_send;
    if (bus->channels.resize(channels_per_bus) != OK) {
        return bus; // no channels: the mix skips it
    }
    for (int k = 0; k < channels_per_bus; k++) {
        _new_channel(bus->channels.write[k]);
    }
    return bus;
}

// Compares against the first p_compare_count buses only, because set_bus_count() calls it while
// later entries of the resized list are not filled in yet.
String AudioServer::_unique_new_bus_name(int p_compare_count) const {
    String candidate = "New Bus";
    int counter = 2;
    for (int i = 0; i < p_compare_count;) {
        if (String(buses[i]->name) == candidate) {
            candidate = "New Bus " + itos(counter++);
            // A new candidate may clash with a bus already passed, so the scan starts over. With
            // "New Bus" and "New Bus 2" present the result is "New Bus 3".
            i = 0;
            continue;
        }
        i++;
    }
    return candidate;
}

void AudioServer::set_bus_count(int p_count) {
    // At least one bus must remain, because the mix treats bus 0 as the master and the end of each
    // send path.
    ERR_FAIL_COND(p_count < 1);
    ERR_FAIL_INDEX(p_count, MAX_BUSES);

    lock();
    const int old_count = buses.size();
    for (int i = p_count; i < old_count; i++) {
        // The map entry goes while the bus still exists, since its key is read from the bus.
        bus_name_map.erase(buses[i]->name);
        memdelete(buses[i]);
    }
    if (buses.resize(p_count) != OK) {
        // The error macro returns from the method, so the lock has to be released before it.
        unlock();
        ERR_FAIL_MSG("Could not resize the bus list.");
    }
    for (int i = old_count; i < p_count; i++) {
        const String name = _unique_new_bus_name(i);
        // Bus 0 is created here only when the list was empty. It gets no send and the name "New
        // Bus", which init() then changes to "Master".
        Bus *bus = _create_bus(name, i > 0 ? StringName("Master") : StringName());
        buses.write[i] = bus;
        bus_name_map[bus->name] = bus;
    }
    unlock();

    (void)emit_signal("bus_layout_changed");
}

void AudioServer::add_bus(int p_position) {
    // Keeps the master first. With three buses, position 0 becomes 1, position 1 inserts before
    // the present bus 1, and 3 or more appends. With the master alone, position 0 appends.
    if (p_position >= buses.size()) {
        p_position = -1;
    } else if (p_position == 0) {
        p_position = buses.size() >= 2 ? 1 : -1;
    }
    // Positions below -1 append too: nothing is created before the position is known good.
    if (p_position < -1) {
        p_position = -1;
    }

    lock();
    const String name = _unique_new_bus_name(buses.size());
    // The empty send matches no bus in normal use, so the mix routes the new bus to the master.
    Bus *bus = _create_bus(name, StringName());
    bus_name_map[bus->name] = bus;
    if (p_position == -1) {
        (void)buses.push_back(bus);
    } else {
        (void)buses.insert(p_position, bus);
    }
    unlock();

    (void)emit_signal("bus_layout_changed");
}

void AudioServer::remove_bus(int p_index) {
    ERR_FAIL_INDEX(p_index, buses.size());
    // The master cannot be removed. Buses that send to a removed bus keep its name and are routed
    // to the master as long as no lower bus has it.
    ERR_FAIL_COND(p_index == 0);

    lock();
    // Taken out of the map, deleted and dropped from the list under one lock, the bus cannot be
    // met half removed by code that takes the same lock.
    bus_name_map.erase(buses[p_index]->name);
    memdelete(buses[p_index]);
    buses.remove(p_index);
    unlock();

    (void)emit_signal("bus_layout_changed");
}

// p_to_pos refers to the list before the move: the bus lands in front of the bus now at that
// position, while -1 or the list size puts it last. The order also decides routing, because a send
// to a bus that is now later falls back to the master.
void AudioServer::move_bus(int p_bus, int p_to_pos) {
    ERR_FAIL_COND(p_bus < 1 || p_bus >= buses.size());
    ERR_FAIL_COND(p_to_pos != -1 && (p_to_pos < 1 || p_to_pos > buses.size()));
    if (p_bus == p_to_pos) {
        return;
    }

    lock();
    Bus *bus = buses[p_bus];
    buses.remove(p_bus);
    // Removing the bus shifts later ones down by one, hence the - 1 for a move towards the end.
    // For M, A, B, C, moving 1 to 3 leaves M, B, C and inserts at 2, giving M, B, A, C.
    if (p_to_pos == -1) {
        (void)buses.push_back(bus);
    } else if (p_to_pos < p_bus) {
        (void)buses.insert(p_to_pos, bus);
    } else {
        (void)buses.insert(p_to_pos - 1, bus);
    }
    unlock();

    (void)emit_signal("bus_layout_changed");
}

// Gives the bus a name that no other bus has, adding a number if needed, so the stored name can
// differ from the one asked for. Sends of other buses are not rewritten: those holding the old
// name no longer find this bus.
void AudioServer::set_bus_name(int p_bus, const String &p_name) {
    ERR_FAIL_INDEX(p_bus, buses.size());
    if (p_bus == 0 && p_name != "Master") {
        return; // the master is only ever "Master"
    }

    lock();
    Bus *bus = buses[p_bus];
    // Without this early return the bus would clash with its own name below and be given a number.
    if (String(bus->name) == p_name) {
        unlock();
        return;
    }
    String candidate = p_name;
    int counter = 2;
    for (int i = 0; i < buses.size();) {
        if (String(buses[i]->name) == candidate) {
            // The number is added to the requested name, not to the last candidate: a second
            // "Music" becomes "Music 2", a third "Music 3".
            candidate = p_name + " " + itos(counter++);
            i = 0;
            continue;
        }
        i++;
    }
    // The map is keyed by name, so the old key must be removed before the name changes.
    bus_name_map.erase(bus->name);
    bus->name = candidate;
    bus_name_map[bus->name] = bus;
    unlock();

    (void)emit_signal("bus_layout_changed");
}

String AudioServer::get_bus_name_list() const {
    String names;
    for (int i = 0; i < get_bus_count(); i++) {
        if (i > 0) {
            names += ",";
        }
        names += get_bus_name(i);
    }
    return names;
}

String AudioServer::get_bus_name(int p_bus) const {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), String());
    return buses[p_bus]->name;
}

// Searches the list itself, so the answer is right immediately after buses were moved, without
// waiting for a mix step. An unknown name gives -1 here, not the master.
int AudioServer::get_bus_index(const StringName &p_bus_name) const {
    for (int i = 0; i < buses.size(); i++) {
        if (buses[i]->name == p_bus_name) {
            return i;
        }
    }
    return -1;
}

const AudioServer::Bus *AudioServer::get_bus(int p_bus) const {
    // The pointer stays owned by the server and is valid until the bus is removed or the layout is
    // replaced.
    ERR_FAIL_INDEX_V(p_bus, buses.size(), nullptr);
    return buses[p_bus];
}

AudioServer::Bus *AudioServer::get_bus_for_edit(int p_bus) {
    // No lock is taken here, so a caller that changes the bus has to hold lock() around the
    // change.
    ERR_FAIL_INDEX_V(p_bus, buses.size(), nullptr);
    return buses[p_bus];
}

// -- Bus properties and effect slots -------------------------------------------------------------------

// The single-field setters take the lock too: the mix step reads these fields, and a send name must
// not be released while it compares it.

void AudioServer::set_bus_volume_db(int p_bus, float p_volume_db) {
    ERR_FAIL_INDEX(p_bus, buses.size());
    lock();
    buses[p_bus]->volume_db = p_volume_db;
    unlock();
}

float AudioServer::get_bus_volume_db(int p_bus) const {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), 0);
    return buses[p_bus]->volume_db;
}

int AudioServer::get_bus_channels(int p_bus) const {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), 0);
    // Counts stereo pairs, not single speakers.
    return buses[p_bus]->channels.size();
}

void AudioServer::set_bus_send(int p_bus, const StringName &p_send) {
    ERR_FAIL_INDEX(p_bus, buses.size());
    lock();
    // Any name is stored, even one that no bus has. It is looked up in each mix step, so a send
    // starts to work once a bus of that name exists at a lower index.
    buses[p_bus]->send = p_send;
    unlock();
}

StringName AudioServer::get_bus_send(int p_bus) const {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), StringName());
    return buses[p_bus]->send;
}

void AudioServer::set_bus_solo(int p_bus, bool p_enable) {
    ERR_FAIL_INDEX(p_bus, buses.size());
    lock();
    buses[p_bus]->solo = p_enable;
    unlock();
}

bool AudioServer::is_bus_solo(int p_bus) const {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), false);
    return buses[p_bus]->solo;
}

void AudioServer::set_bus_mute(int p_bus, bool p_enable) {
    ERR_FAIL_INDEX(p_bus, buses.size());
    lock();
    buses[p_bus]->mute = p_enable;
    unlock();
}

bool AudioServer::is_bus_mute(int p_bus) const {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), false);
    return buses[p_bus]->mute;
}

void AudioServer::set_bus_bypass_effects(int p_bus, bool p_enable) {
    ERR_FAIL_INDEX(p_bus, buses.size());
    lock();
    buses[p_bus]->bypass_effects = p_enable;
    unlock();
}

bool AudioServer::is_bus_bypassing_effects(int p_bus) const {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), false);
    return buses[p_bus]->bypass_effects;
}

float AudioServer::get_bus_peak_volume_left_db(int p_bus, int p_channel) const {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), 0);
    ERR_FAIL_INDEX_V(p_channel, buses[p_bus]->channels.size(), 0);
    // This is the peak of the latest mix step in decibels, after effects and gain.
    return buses[p_bus]->channels[p_channel].peak_volume.l;
}

float AudioServer::get_bus_peak_volume_right_db(int p_bus, int p_channel) const {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), 0);
    ERR_FAIL_INDEX_V(p_channel, buses[p_bus]->channels.size(), 0);
    return buses[p_bus]->channels[p_channel].peak_volume.r;
}

void AudioServer::add_bus_effect(int p_bus, const Ref<AudioEffect> &p_effect, int p_position) {
    ERR_FAIL_COND(p_effect.is_null());
    ERR_FAIL_INDEX(p_bus, buses.size());

    lock();
    Bus::Effect fx;
    fx.effect = p_effect;
    fx.enabled = true;
    Bus *bus = buses[p_bus];
    // A position outside the existing slots, such as the default -1, appends. Slots run in index
    // order, so the position decides which effects see the result of this one.
    if (p_position >= 0 && p_position < bus->effects.size()) {
        (void)bus->effects.insert(p_position, fx);
    } else {
        (void)bus->effects.push_back(fx);
    }
    _rebuild_bus_effect_instances(bus);
    unlock();
}

void AudioServer::remove_bus_effect(int p_bus, int p_effect) {
    ERR_FAIL_INDEX(p_bus, buses.size());

    lock();
    buses[p_bus]->effects.remove(p_effect); // reports a bad slot itself and removes nothing
    // The remaining slots have moved, so the instances are made again to match them by index.
    _rebuild_bus_effect_instances(buses[p_bus]);
    unlock();
}

void AudioServer::swap_bus_effects(int p_bus, int p_effect, int p_by_effect) {
    ERR_FAIL_INDEX(p_bus, buses.size());
    ERR_FAIL_INDEX(p_effect, buses[p_bus]->effects.size());
    ERR_FAIL_INDEX(p_by_effect, buses[p_bus]->effects.size());

    lock();
    Bus *bus = buses[p_bus];
    // The whole slot is exchanged, so the enabled flag travels with its effect.
    const Bus::Effect held = bus->effects[p_effect];
    bus->effects.write[p_effect] = bus->effects[p_by_effect];
    bus->effects.write[p_by_effect] = held;
    _rebuild_bus_effect_instances(bus);
    unlock();
}

void AudioServer::set_bus_effect_enabled(int p_bus, int p_effect, bool p_enabled) {
    ERR_FAIL_INDEX(p_bus, buses.size());
    ERR_FAIL_INDEX(p_effect, buses[p_bus]->effects.size());
    lock();
    // No rebuild is needed, so the instance keeps its state and resumes with it when enabled
    // again.
    buses[p_bus]->effects.write[p_effect].enabled = p_enabled;
    unlock();
}

bool AudioServer::is_bus_effect_enabled(int p_bus, int p_effect) const {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), false);
    ERR_FAIL_INDEX_V(p_effect, buses[p_bus]->effects.size(), false);
    return buses[p_bus]->effects[p_effect].enabled;
}

Ref<AudioEffect> AudioServer::get_bus_effect(int p_bus, int p_effect) {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), Ref<AudioEffect>());
    ERR_FAIL_INDEX_V(p_effect, buses[p_bus]->effects.size(), Ref<AudioEffect>());
    return buses[p_bus]->effects[p_effect].effect;
}

int AudioServer::get_bus_effect_count(int p_bus) {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), 0);
    return buses[p_bus]->effects.size();
}

Ref<AudioEffectInstance> AudioServer::get_bus_effect_instance(int p_bus, int p_effect, int p_channel) {
    ERR_FAIL_INDEX_V(p_bus, buses.size(), Ref<AudioEffectInstance>());
    ERR_FAIL_INDEX_V(p_effect, buses[p_bus]->effects.size(), Ref<AudioEffectInstance>());
    ERR_FAIL_INDEX_V(p_channel, buses[p_bus]->channels.size(), Ref<AudioEffectInstance>());
    const Bus::Channel &channel = buses[p_bus]->channels[p_channel];
    // Checked separately because the instance list can be shorter than the effect list if its
    // resize failed.
    ERR_FAIL_INDEX_V(p_effect, channel.effect_instances.size(), Ref<AudioEffectInstance>());
    // Fetch it again after a change to the bus's effects. A reference kept from before still holds
    // the old instance, but the mix no longer runs it.
    return channel.effect_instances[p_effect];
}

// -- Bus layouts ---------------------------------------------------------------------------------------

void AudioServer::set_bus_layout(const Ref<AudioBusLayout> &p_bus_layout) {
    ERR_FAIL_COND(p_bus_layout.is_null() || p_bus_layout->buses.size() == 0);

    // The lock covers the whole replacement, since between the deletions and the last assignment
    // the list holds pointers that must not be followed.
    lock();
    for (int i = 0; i < buses.size(); i++) {
        memdelete(buses[i]);
    }
    bus_name_map.clear();
    if (buses.resize(p_bus_layout->buses.size()) != OK) {
        // The old buses are already deleted, so the list is emptied rather than left pointing at
        // them.
        buses.clear();
        unlock();
        ERR_FAIL_MSG("Could not resize the bus list.");
    }
    for (int i = 0; i < p_bus_layout->buses.size(); i++) {
        const AudioBusLayout::Bus &from = p_bus_layout->buses[i];
        // Bus 0 becomes "Master" without a send whatever the layout says, as the mix relies on its
        // place and other code on its name.
        Bus *bus = i == 0 ? _create_bus("Master", StringName()) : _create_bus(from.name, from.send);
        bus->solo = from.solo;
        bus->mute = from.mute;
        bus->bypass_effects = from.bypass_fx;
        bus->volume_db = from.volume_db;
        for (int j = 0; j < from.effects.size(); j++) {
            // Empty slots are dropped, so later effects move up: effect, empty, effect become
            // slots 0 and 1.
            if (from.effects[j].effect.is_null()) {
                continue;
            }
            Bus::Effect fx;
            fx.effect = from.effects[j].effect;
            fx.enabled = from.effects[j].enabled;
            (void)bus->effects.push_back(fx);
        }
        bus_name_map[bus->name] = bus;
        buses.write[i] = bus;
        // Instances are made once per bus, after the effect list is complete.
        _rebuild_bus_effect_instances(bus);
    }
    unlock();
}

// Copies the present buses into a layout that set_bus_layout() can apply again. The effects are
// shared by reference and not duplicated, so changing one later also shows in the layout.
Ref<AudioBusLayout> AudioServer::generate_bus_layout() const {
    Ref<AudioBusLayout> layout;
    layout.instance();
    ERR_FAIL_COND_V(layout->buses.resize(buses.size()) != OK, layout);
    for (int i = 0; i < buses.size(); i++) {
        const Bus *bus = buses[i];
        AudioBusLayout::Bus &to = layout->buses.write[i];
        to.name = bus->name;
        to.send = bus->send;
        to.mute = bus->mute;
        to.solo = bus->solo;
        to.bypass_fx = bus->bypass_effects;
        to.volume_db = bus->volume_db;
        for (int j = 0; j < bus->effects.size(); j++) {
            AudioBusLayout::Bus::Effect fx;
            fx.effect = bus->effects[j].effect;
            fx.enabled = bus->effects[j].enabled;
            (void)to.effects.push_back(fx);
        }
    }
    return layout;
}

// -- Lifecycle, callbacks and the audio data allocator -------------------------------------------------

void AudioServer::init() {
    channel_disable_threshold_db = GLOBAL_DEF_RST("audio/channel_disable_threshold_db", -60.0);
    const float disable_time = GLOBAL_DEF_RST("audio/channel_disable_time", 2.0);
    const float frames = disable_time * get_mix_rate();
    // 2 seconds at 44100 Hz give 88200 frames. A zero or negative time gives 0, so a quiet channel
    // goes off at the first step after its last audible one.
    channel_disable_time_frames = frames > 0.0f ? uint32_t(frames) : 0;
    ProjectSettings::get_singleton()->set_custom_property_info(
        "audio/channel_disable_time",
        PropertyInfo(Variant::REAL, "audio/channel_disable_time", PROPERTY_HINT_RANGE, "0,5,0.01,or_greater"));
    // The order from here matters. The buffer size and channel count must be set before
    // set_bus_count() builds channels from them, and the driver starts after the master exists, so
    // that its first request finds a bus.
    mix_buffer_frames = 1024;
    _rebuild_channel_buffers();
    set_bus_count(1);
    set_bus_name(0, "Master");
    if (AudioDriver::get_singleton()) {
        AudioDriver::get_singleton()->start();
    }
    GLOBAL_DEF_RST("audio/video_delay_compensation_ms", 0);
}

void AudioServer::finish() {
    // The driver is finished before the buses are deleted, so that it no longer asks for a mix
    // that would read them.
    if (AudioDriver::get_singleton()) {
        AudioDriver::get_singleton()->finish();
    }
    for (int i = 0; i < buses.size(); i++) {
        memdelete(buses[i]);
    }
    buses.clear();
    bus_name_map.clear();
}

void AudioServer::update() {
    // A copy: a callback may add or remove callbacks.
    const Set<CallbackEntry> callbacks = frame_callbacks;
    for (const Set<CallbackEntry>::Element *E = callbacks.front(); E; E = E->next()) {
        E->get().callback(E->get().userdata);
    }
}

void AudioServer::load_default_bus_layout() {
    const String path = GLOBAL_DEF("audio/default_bus_layout", "res://default_bus_layout.tres");
    // A project without a layout file is normal, so this returns without a report and the master
    // from init() stays.
    if (!ResourceLoader::exists(path)) {
        return;
    }
    // The loader reports a file it cannot read; a resource of another class is not a layout and
    // leaves the master bus as it is.
    const Ref<AudioBusLayout> layout = ResourceLoader::load(path);
    if (layout.is_valid()) {
        set_bus_layout(layout);
    }
}

void AudioServer::lock() {
    // The server has no mutex of its own for the buses: it borrows the driver's. Without a driver,
    // none requests a mix, and the call does nothing.
    if (AudioDriver::get_singleton()) {
        AudioDriver::get_singleton()->lock();
    }
}

void AudioServer::unlock() {
    if (AudioDriver::get_singleton()) {
        AudioDriver::get_singleton()->unlock();
    }
}

AudioServer::SpeakerMode AudioServer::get_speaker_mode() const {
    return AudioDriver::get_singleton() ? AudioDriver::get_singleton()->get_speaker_mode()
                                        : AudioDriver::SPEAKER_MODE_STEREO;
}

float AudioServer::get_mix_rate() const {
    // A rate of 0 tells callers that no driver is installed; code that divides by the rate has to
    // allow for it.
    return AudioDriver::get_singleton() ? float(AudioDriver::get_singleton()->get_mix_rate()) : 0.0f;
}

double AudioServer::get_output_latency() const {
    return AudioDriver::get_singleton() ? double(AudioDriver::get_singleton()->get_latency()) : 0.0;
}

double AudioServer::get_time_to_next_mix() const {
    return AudioDriver::get_singleton() ? AudioDriver::get_singleton()->get_time_to_next_mix() : 0.0;
}

double AudioServer::get_time_since_last_mix() const {
    return AudioDriver::get_singleton() ? AudioDriver::get_singleton()->get_time_since_last_mix() : 0.0;
}

void AudioServer::add_mix_callback(AudioCallback p_callback, void *p_userdata) {
    ERR_FAIL_NULL(p_callback);
    CallbackEntry entry;
    entry.callback = p_callback;
    entry.userdata = p_userdata;
    // The mix step walks this set, so it is changed under the lock. Entries are pairs of function
    // and userdata: the same pair added twice is called once per step, while one function with two
    // userdata values is called twice.
    lock();
    (void)mix_callbacks.insert(entry);
    unlock();
}

void AudioServer::remove_mix_callback(AudioCallback p_callback, void *p_userdata) {
    // Both values must match those given when the callback was added; a pair that is not in the
    // set changes nothing.
    CallbackEntry entry;
    entry.callback = p_callback;
    entry.userdata = p_userdata;
    lock();
    (void)mix_callbacks.erase(entry);
    unlock();
}

void AudioServer::add_update_callback(AudioCallback p_callback, void *p_userdata) {
    ERR_FAIL_NULL(p_callback);
    CallbackEntry entry;
    entry.callback = p_callback;
    entry.userdata = p_userdata;
    (void)frame_callbacks.insert(entry);
}

void AudioServer::remove_update_callback(AudioCallback p_callback, void *p_userdata) {
    CallbackEntry entry;
    entry.callback = p_callback;
    entry.userdata = p_userdata;
    (void)frame_callbacks.erase(entry);
}

void AudioServer::set_global_rate_scale(float p_scale) {
    // Zero and negative scales are refused, and the previous value stays. The value is atomic and
    // stands alone, so relaxed order is enough.
    ERR_FAIL_COND(p_scale <= 0);
    global_rate_scale.store(p_scale, std::memory_order_relaxed);
}

void *AudioServer::audio_data_alloc(uint32_t p_data_len, const uint8_t *p_from_data) {
    // A length of 0 still gets one byte, so the block has an address of its own to be registered
    // under. Without source data the contents are left uninitialized.
    void *ad = Memory::alloc_static(MAX(p_data_len, 1u));
    ERR_FAIL_COND_V(!ad, nullptr);
    if (p_from_data) {
        memcpy(ad, p_from_data, p_data_len);
    }
    // Only the registry needs the mutex; allocation and copying stay outside to keep it held
    // briefly.
    MutexLock guard(audio_data_mutex);
    audio_data_blocks[ad] = p_data_len;
    return ad;
}

void AudioServer::audio_data_free(void *p_data) {
    audio_data_mutex.lock();
    // A pointer that audio_data_alloc() did not return, or one already freed, is reported and not
    // passed to the allocator. The mutex is released first because the error macro returns.
    if (!audio_data_blocks.has(p_data)) {
        audio_data_mutex.unlock();
        ERR_FAIL();
    }
    // The entry is erased and the memory freed under one lock. If another thread receives the same
    // address, it can register it only after the old entry is gone.
    audio_data_blocks.erase(p_data);
    Memory::free_static(p_data);
    audio_data_mutex.unlock();
}

Array AudioServer::get_device_list() {
    // The device methods forward to the installed driver. Without one, the lists and names come
    // back empty and the setters do nothing.
    return AudioDriver::get_singleton() ? AudioDriver::get_singleton()->get_device_list() : Array();
}

String AudioServer::get_device() {
    return AudioDriver::get_singleton() ? AudioDriver::get_singleton()->get_device() : String();
}

void AudioServer::set_device(const String &p_device) {
    if (AudioDriver::get_singleton()) {
        AudioDriver::get_singleton()->set_device(p_device);
    }
}

Array AudioServer::capture_get_device_list() {
    return AudioDriver::get_singleton() ? AudioDriver::get_singleton()->capture_get_device_list() : Array();
}

String AudioServer::capture_get_device() {
    return AudioDriver::get_singleton() ? AudioDriver::get_singleton()->capture_get_device() : String();
}

void AudioServer::capture_set_device(const String &p_name) {
    if (AudioDriver::get_singleton()) {
        AudioDriver::get_singleton()->capture_set_device(p_name);
    }
}

void AudioServer::_bind_methods() {
    ClassDB::bind_method("set_bus_count", &AudioServer::set_bus_count);
    ClassDB::bind_method("get_bus_count", &AudioServer::get_bus_count);
    ClassDB::bind_method("remove_bus", &AudioServer::remove_bus);
    // The value after the method pointer is the default of the last parameter, so a script calling
    // add_bus() appends. add_bus_effect has the same default, and get_bus_effect_instance defaults
    // to channel 0.
    ClassDB::bind_method("add_bus", &AudioServer::add_bus, -1);
    ClassDB::bind_method("move_bus", &AudioServer::move_bus);
    ClassDB::bind_method("set_bus_name", &AudioServer::set_bus_name);
    ClassDB::bind_method("get_bus_name", &AudioServer::get_bus_name);
    ClassDB::bind_method("get_bus_index", &AudioServer::get_bus_index);
    ClassDB::bind_method("get_bus_channels", &AudioServer::get_bus_channels);
    ClassDB::bind_method("set_bus_volume_db", &AudioServer::set_bus_volume_db);
    ClassDB::bind_method("get_bus_volume_db", &AudioServer::get_bus_volume_db);
    ClassDB::bind_method("set_bus_send", &AudioServer::set_bus_send);
    ClassDB::bind_method("get_bus_send", &AudioServer::get_bus_send);
    ClassDB::bind_method("set_bus_solo", &AudioServer::set_bus_solo);
    ClassDB::bind_method("is_bus_solo", &AudioServer::is_bus_solo);
    ClassDB::bind_method("set_bus_mute", &AudioServer::set_bus_mute);
    ClassDB::bind_method("is_bus_mute", &AudioServer::is_bus_mute);
    ClassDB::bind_method("set_bus_bypass_effects", &AudioServer::set_bus_bypass_effects);
    ClassDB::bind_method("is_bus_bypassing_effects", &AudioServer::is_bus_bypassing_effects);
    ClassDB::bind_method("add_bus_effect", &AudioServer::add_bus_effect, -1);
    ClassDB::bind_method("remove_bus_effect", &AudioServer::remove_bus_effect);
    ClassDB::bind_method("get_bus_effect_count", &AudioServer::get_bus_effect_count);
    ClassDB::bind_method("get_bus_effect", &AudioServer::get_bus_effect);
    ClassDB::bind_method("get_bus_effect_instance", &AudioServer::get_bus_effect_instance, 0);
    ClassDB::bind_method("swap_bus_effects", &AudioServer::swap_bus_effects);
    ClassDB::bind_method("set_bus_effect_enabled", &AudioServer::set_bus_effect_enabled);
    ClassDB::bind_method("is_bus_effect_enabled", &AudioServer::is_bus_effect_enabled);
    ClassDB::bind_method("get_bus_peak_volume_left_db", &AudioServer::get_bus_peak_volume_left_db);
    ClassDB::bind_method("get_bus_peak_volume_right_db", &AudioServer::get_bus_peak_volume_right_db);
    ClassDB::bind_method("set_global_rate_scale", &AudioServer::set_global_rate_scale);
    ClassDB::bind_method("get_global_rate_scale", &AudioServer::get_global_rate_scale);
    // Scripts get the driver's own lock, so each call needs its matching unlock; while it is held,
    // code waiting for the same lock, including the bus setters, cannot go on.
    ClassDB::bind_method("lock", &AudioServer::lock);
    ClassDB::bind_method("unlock", &AudioServer::unlock);
    ClassDB::bind_method("get_speaker_mode", &AudioServer::get_speaker_mode);
    ClassDB::bind_method("get_mix_rate", &AudioServer::get_mix_rate);
    ClassDB::bind_method("get_device_list", &AudioServer::get_device_list);
    ClassDB::bind_method("get_device", &AudioServer::get_device);
    ClassDB::bind_method("set_device", &AudioServer::set_device);
    ClassDB::bind_method("get_time_to_next_mix", &AudioServer::get_time_to_next_mix);
    ClassDB::bind_method("get_time_since_last_mix", &AudioServer::get_time_since_last_mix);
    ClassDB::bind_method("get_output_latency", &AudioServer::get_output_latency);
    ClassDB::bind_method("capture_get_device_list", &AudioServer::capture_get_device_list);
    ClassDB::bind_method("capture_get_device", &AudioServer::capture_get_device);
    ClassDB::bind_method("capture_set_device", &AudioServer::capture_set_device);
    ClassDB::bind_method("set_bus_layout", &AudioServer::set_bus_layout);
    ClassDB::bind_method("generate_bus_layout", &AudioServer::generate_bus_layout);

    const StringName cls = get_class_static();
    // Writing this property runs set_bus_count(), so a smaller value deletes the buses at the end
    // of the list.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "bus_count"), "set_bus_count", "get_bus_count");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "device"), "set_device", "get_device");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "capture_device"), "capture_set_device",
                          "capture_get_device");
    ClassDB::set_property_default(cls, "capture_device", "Default");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "global_rate_scale"), "set_global_rate_scale",
                          "get_global_rate_scale");

    ClassDB::add_signal(cls, MethodInfo("bus_layout_changed"));

    ClassDB::bind_integer_constant(cls, StringName(), "SPEAKER_MODE_STEREO", AudioDriver::SPEAKER_MODE_STEREO);
    ClassDB::bind_integer_constant(cls, StringName(), "SPEAKER_SURROUND_31", AudioDriver::SPEAKER_SURROUND_31);
    ClassDB::bind_integer_constant(cls, StringName(), "SPEAKER_SURROUND_51", AudioDriver::SPEAKER_SURROUND_51);
    ClassDB::bind_integer_constant(cls, StringName(), "SPEAKER_SURROUND_71", AudioDriver::SPEAKER_SURROUND_71);
}

AudioServer::AudioServer() {
    // One server per process: a second one (a script creating the class, a test) must not take
    // over the singleton that the engine and the driver thread use.
    ERR_FAIL_COND_MSG(singleton, "An AudioServer exists already; this one is not the singleton.");
    singleton = this;
}

AudioServer::~AudioServer() {
    // An instance refused by the constructor was not installed, and its destruction must not clear
    // the pointer to the real server.
    if (singleton == this) {
        singleton = nullptr;
    }
    for (int i = 0; i < buses.size(); i++) {
        memdelete(buses[i]); // finish() normally deleted them already
    }
}
