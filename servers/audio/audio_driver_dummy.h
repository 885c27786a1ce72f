#ifndef VEXEL_AUDIO_DRIVER_DUMMY_H
#define VEXEL_AUDIO_DRIVER_DUMMY_H

// The headless audio driver, "Dummy": no device and no mixing thread. It reads the mix rate from
// "audio/mix_rate" and answers it.

#include "servers/audio_server.h"

class AudioDriverDummy : public AudioDriver {
    int mix_rate = 44100;
    bool started = false;

public:
    virtual const char *get_name() const override { return "Dummy"; }
    virtual Error init() override;
    virtual void start() override { started = true; }
    virtual int get_mix_rate() const override { return mix_rate; }
    virtual void finish() override { started = false; }
    bool is_started() const { return started; }
};

#endif // VEXEL_AUDIO_DRIVER_DUMMY_H
