#ifndef VEXEL_POWER_X11_H
#define VEXEL_POWER_X11_H

// The battery state from the Linux kernel's reports, newest interface first: the power-supply
// class of sysfs, the ACPI folders of procfs, the APM file. The first source that can be read
// answers; every query reads the reports again (nothing is cached).
//
// The four locations can be moved (tests point them into a temporary folder); the defaults are the
// kernel's.

#include "core/string/ustring.h"

class PowerX11 {
public:
    // The OS power states; their values are part of the script interface.
    enum State {
        POWERSTATE_UNKNOWN = 0,
        POWERSTATE_ON_BATTERY = 1,
        POWERSTATE_NO_BATTERY = 2,
        POWERSTATE_CHARGING = 3,
        POWERSTATE_CHARGED = 4,
    };

    struct Sources {
        String sysfs = "/sys/class/power_supply";
        String acpi_battery = "/proc/acpi/battery";
        String acpi_adapter = "/proc/acpi/ac_adapter";
        String apm = "/proc/apm";
    };

private:
    Sources sources;
    int nsecs_left = -1; // -1: unknown
    int percent_left = -1;
    State power_state = POWERSTATE_UNKNOWN;

    bool update_power_info();
    bool get_power_info_linux_sys_class_power_supply();
    bool get_power_info_linux_proc_acpi();
    bool get_power_info_linux_proc_apm();

public:
    // Each reads the reports first; UNKNOWN, -1 and -1 when none can be read.
    State get_power_state();
    int get_power_seconds_left();
    int get_power_percent_left();

    PowerX11() {}
    explicit PowerX11(const Sources &p_sources) : sources(p_sources) {}
    virtual ~PowerX11() {}
};

#endif // VEXEL_POWER_X11_H
