#ifndef VEXEL_AUDIO_EFFECT_H
#define VEXEL_AUDIO_EFFECT_H

// The frame type of all audio code and the two bases of every bus effect: the effect resource holds
// parameters only; an instance holds the running state of the effect on one channel of one bus
// and does the work. The server makes one instance per channel per slot and never shares them.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/io/resource.h"

// One stereo frame; full scale is -1 to 1.
struct AudioFrame {
    float l = 0.0f;
    float r = 0.0f;

    AudioFrame() {}
    AudioFrame(float p_l, float p_r) : l(p_l), r(p_r) {}
    AudioFrame operator+(const AudioFrame &p_frame) const { return AudioFrame(l + p_frame.l, r + p_frame.r); }
    AudioFrame operator-(const AudioFrame &p_frame) const { return AudioFrame(l - p_frame.l, r - p_frame.r); }
    AudioFrame operator*(float p_scale) const { return AudioFrame(l * p_scale, r * p_scale); }
    void operator+=(const AudioFrame &p_frame) {
        l += p_frame.l;
        r += p_frame.r;
    }
    bool operator==(const AudioFrame &p_frame) const { return l == p_frame.l && r == p_frame.r; }
};

class AudioEffectInstance : public Reference {
    VXCLASS(AudioEffectInstance, Reference);

public:
    // Reads p_frame_count frames of one channel and writes every one of p_frame_count destination
    // frames (which hold stale data before the call). The two arrays never overlap.
    virtual void process(const AudioFrame *p_src_frames, AudioFrame *p_dst_frames, int p_frame_count) = 0;
    // Whether the server runs this instance while its channel is silent (inactive).
    virtual bool process_silence() const { return false; }
};

class AudioEffect : public Resource {
    VXCLASS(AudioEffect, Resource);

public:
    // A fresh, independent instance for one bus channel.
    virtual Ref<AudioEffectInstance> instance() = 0;
};

// dB <-> linear gain, in single precision as the meters and effects compute them.
inline float audio_db_to_linear(float p_db) {
    return expf(p_db * 0.115129255f);
}
inline float audio_linear_to_db(float p_linear) {
    return logf(p_linear) * 8.685889f;
}

// Filter and delay memories go through this so they never sink into subnormal values (slow on
// most CPUs): a magnitude below 2^-111 (biased exponent under 16) becomes exactly 0.
inline float audio_flush_tiny(float p_value) {
    uint32_t bits;
    memcpy(&bits, &p_value, sizeof(bits));
    return ((bits >> 23) & 0xffu) < 16u ? 0.0f : p_value;
}

#endif // VEXEL_AUDIO_EFFECT_H
