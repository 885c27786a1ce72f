/*
 * Turns a stereo signal into a wider or narrower one and sends one derived signal through a delay
 * ring. instance() makes the per-channel processor, sizes its ring for the mix rate of that moment
 * and gives it a reference to the effect. process() reads the effect's settings again for each
 * block, so a property change is heard from the next block on without a new instance. The ring and
 * its position belong to the instance, so channels sharing one effect keep separate delays.
 */
#include "servers/audio/effects/audio_effect_stereo_enhance.h"

#include "core/object/class_db.h"
#include "core/templates/ring_buffer.h"
#include "servers/audio_server.h"

namespace {

float server_mix_rate() {
    const AudioServer *server = AudioServer::get_singleton();
    return server ? server->get_mix_rate() : 0.0f;
}

} // namespace

void AudioEffectStereoEnhanceInstance::process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames,
                                               int p_frame_count) {
    const float pullout = base->get_pan_pullout();
    const float surround = base->get_surround();
    // Milliseconds become whole frames at the current rate: 20 ms at 44100 Hz gives 882. Without a
    // server the rate is 0, and so is the delay.
    const int delay = int(double(server_mix_rate()) * (double(base->get_time_pullout()) / 1000.0));
    float *ring = delay_ring.ptr();
    const uint32_t mask = uint32_t(ring_mask);
    for (int i = 0; i < p_frame_count; i++) {
        const uint32_t write_slot = (ring_pos + uint32_t(i)) & mask;
        // A delay past the ring (or negative) wraps through the mask; it never leaves the ring.
        const uint32_t read_slot = (ring_pos + uint32_t(i) - uint32_t(delay)) & mask;
        const float l = p_src_frames[i].l;
        const float r = p_src_frames[i].r;
        const float centre = (l + r) * 0.5f;
        // With l = 1, r = 0 and a factor of 2 the centre is 0.5 and the results are 1.5 and -0.5:
        // the difference doubles while the sum stays 1.
        const float wide_l = (l - centre) * pullout + centre;
        const float wide_r = (r - centre) * pullout + centre;
        if (surround > 0.0f) {
            ring[write_slot] = (wide_l + wide_r) * 0.5f;
            // The write comes first, so a delay of 0 reads the sample just stored. Added on the
            // left and subtracted on the right, the delayed part cancels when both outputs are
            // summed to mono.
            const float delayed = ring[read_slot] * surround;
            p_dst_frames[i] = AudioFrame(wide_l + delayed, wide_r - delayed);
        } else {
            ring[write_slot] = wide_r;
            p_dst_frames[i] = AudioFrame(wide_l, ring[read_slot]);
        }
    }
    ring_pos += uint32_t(p_frame_count);
}

Ref<AudioEffectInstance> AudioEffectStereoEnhance::instance() {
    Ref<AudioEffectStereoEnhanceInstance> made;
    made.instance();
    made->base = Ref<AudioEffectStereoEnhance>(this);
    // Room for 52 ms at the mix rate of this moment, rounded up to a power of two.
    const int max_delay = int(server_mix_rate() * 0.052f);
    // At 44100 Hz, 2293 frames become 4096 slots. The power of two lets process() wrap its
    // positions with the mask length - 1.
    const int length = 1 << capacity_shift(MAX(max_delay, 0));
    made->ring_mask = length - 1;
    made->ring_pos = 0;
    made->delay_ring.resize(uint32_t(length)); // starts silent
    return made;
}

void AudioEffectStereoEnhance::set_pan_pullout(float p_amount) {
    pan_pullout = p_amount;
}

float AudioEffectStereoEnhance::get_pan_pullout() const {
    return pan_pullout;
}

void AudioEffectStereoEnhance::set_time_pullout(float p_amount) {
    time_pullout = p_amount;
}

float AudioEffectStereoEnhance::get_time_pullout() const {
    return time_pullout;
}

void AudioEffectStereoEnhance::set_surround(float p_amount) {
    surround = p_amount;
}

float AudioEffectStereoEnhance::get_surround() const {
    return surround;
}

void AudioEffectStereoEnhance::_bind_methods() {
    ClassDB::bind_method("set_pan_pullout", &AudioEffectStereoEnhance::set_pan_pullout);
    ClassDB::bind_method("get_pan_pullout", &AudioEffectStereoEnhance::get_pan_pullout);
    ClassDB::bind_method("set_time_pullout", &AudioEffectStereoEnhance::set_time_pullout);
    ClassDB::bind_method("get_time_pullout", &AudioEffectStereoEnhance::get_time_pullout);
    ClassDB::bind_method("set_surround", &AudioEffectStereoEnhance::set_surround);
    ClassDB::bind_method("get_surround", &AudioEffectStereoEnhance::get_surround);
    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pan_pullout", PROPERTY_HINT_RANGE, "0,4,0.01"),
                          "set_pan_pullout", "get_pan_pullout");
    // The 50 ms limit stays within the room instance() makes. It is a hint; the setter stores
    // whatever it is given.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "time_pullout_ms", PROPERTY_HINT_RANGE, "0,50,0.01"),
                          "set_time_pullout", "get_time_pullout");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "surround", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_surround", "get_surround");
}
