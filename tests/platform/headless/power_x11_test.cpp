/*
 * Feeds PowerX11 made-up kernel reports and checks the state, seconds and percentage it derives
 * from them. Each test writes only the files of the source it is about; the others are absent from
 * the temporary tree, so the reader moves on to the next source. An unknown time or percentage is
 * -1. Reports are read again on each query, so a test can rewrite a file and ask the same object
 * once more.
 */
#include "platform/headless/power_x11.h"

#include <gtest/gtest.h>

#include "tests/drivers/unix/unix_file_layer.h"

namespace {

// Kernel reports written into a temporary tree; each source points there.
class PowerX11Test : public UnixFileLayerTest {
protected:
    // Redirects all four inputs, so a real battery in the test machine can't affect a result.
    PowerX11::Sources sources() const {
        PowerX11::Sources s;
        s.sysfs = host("sys");
        s.acpi_battery = host("acpi/battery");
        s.acpi_adapter = host("acpi/ac_adapter");
        s.apm = host("apm");
        return s;
    }
    // An empty capacity or time leaves that file out, which is not the same as writing a zero.
    // Callers supply the line break themselves, as the kernel's files end in one.
    void battery(const std::string &p_name, const std::string &p_capacity, const std::string &p_seconds,
                 const std::string &p_status = "Discharging\n") {
        tree.write("sys/" + p_name + "/type", "Battery\n");
        tree.write("sys/" + p_name + "/status", p_status);
        if (!p_capacity.empty()) {
            tree.write("sys/" + p_name + "/capacity", p_capacity);
        }
        if (!p_seconds.empty()) {
            tree.write("sys/" + p_name + "/time_to_empty_now", p_seconds);
        }
    }
};

TEST_F(PowerX11Test, NothingReadableIsUnknown) {
    PowerX11 power(sources());
    EXPECT_EQ(power.get_power_state(), PowerX11::POWERSTATE_UNKNOWN);
    EXPECT_EQ(power.get_power_seconds_left(), -1);
    EXPECT_EQ(power.get_power_percent_left(), -1);
}

// The Mains entry alone makes sysfs count as answered. If BAT0 were accepted the percentage would
// be 99, and if APM were asked it would be 50.
TEST_F(PowerX11Test, MainsOnlyMeansNoBattery) {
    tree.write("sys/AC/type", "Mains\n");
    tree.write("sys/BAT0/type", "Battery"); // no line break: not a battery
    tree.write("sys/BAT0/capacity", "99\n");
    // Older sources are not asked once sysfs answered.
    tree.write("apm", "1.16 1.2 0x03 0x01 0x00 0x01 50% 30 min\n");
    PowerX11 power(sources());
    EXPECT_EQ(power.get_power_state(), PowerX11::POWERSTATE_NO_BATTERY);
    EXPECT_EQ(power.get_power_seconds_left(), -1);
    EXPECT_EQ(power.get_power_percent_left(), -1);
}

// BAT1 wins with a known 3600 s although BAT0 has more charge but no time. The percentage must
// come from the winner too: 30, not 80.
TEST_F(PowerX11Test, TheBatteryWithMostTimeLeftWins) {
    battery("BAT0", "80\n", "");
    battery("BAT1", "30\n", "3600\n");
    PowerX11 power(sources());
    EXPECT_EQ(power.get_power_state(), PowerX11::POWERSTATE_ON_BATTERY);
    EXPECT_EQ(power.get_power_seconds_left(), 3600);
    EXPECT_EQ(power.get_power_percent_left(), 30);
}

// A capacity of 150 is reported as 100, and a time of 0 as -1 rather than as an empty battery.
TEST_F(PowerX11Test, CapacityIsCappedAndAZeroTimeIsUnknown) {
    battery("BAT0", "150\n", "0\n", "Full\n");
    PowerX11 power(sources());
    EXPECT_EQ(power.get_power_state(), PowerX11::POWERSTATE_CHARGED);
    EXPECT_EQ(power.get_power_percent_left(), 100);
    EXPECT_EQ(power.get_power_seconds_left(), -1);
}

// The percentage is remaining over design capacity: 2500 of 5000 mAh gives 50.
TEST_F(PowerX11Test, AcpiGivesAPercentageButNoTime) {
    tree.write("acpi/battery/BAT0/state", "present: yes\ncharging state: discharging\nremaining capacity: 2500 mAh\n");
    tree.write("acpi/battery/BAT0/info", "present: yes\ndesign capacity: 5000 mAh\n");
    tree.write("acpi/ac_adapter/AC/state", "state: off-line\n");
    PowerX11 power(sources());
    EXPECT_EQ(power.get_power_state(), PowerX11::POWERSTATE_ON_BATTERY);
    EXPECT_EQ(power.get_power_percent_left(), 50);
    EXPECT_EQ(power.get_power_seconds_left(), -1);

    tree.write("acpi/ac_adapter/AC/state", "state: on-line\n");
    // The battery file still says discharging, but with the adapter on-line that counts as
    // charged.
    EXPECT_EQ(power.get_power_state(), PowerX11::POWERSTATE_CHARGED);
}

// Times are converted by their unit: 30 min gives 30 x 60 = 1800 seconds, while 5 sec stays 5.
TEST_F(PowerX11Test, ApmFieldsAreReadAsDecimalNumbers) {
    tree.write("apm", "1.16 1.2 0x03 0x00 0x00 0x01 64% 30 min\n");
    PowerX11 power(sources());
    EXPECT_EQ(power.get_power_state(), PowerX11::POWERSTATE_ON_BATTERY);
    EXPECT_EQ(power.get_power_seconds_left(), 1800);
    EXPECT_EQ(power.get_power_percent_left(), 64);

    // "0x80" reads as 80, not 128: bit 7 is clear and bit 4 set, so not "no battery".
    tree.write("apm", "1.16 1.2 0x03 0x01 0x00 0x80 10% 5 sec\n");
    EXPECT_EQ(power.get_power_state(), PowerX11::POWERSTATE_CHARGED);
    EXPECT_EQ(power.get_power_seconds_left(), 5);

    tree.write("apm", "1.16 1.2 0x03 0x01\n"); // fields missing
    // A line cut short yields unknown; the state from the previous complete line is not kept.
    EXPECT_EQ(power.get_power_state(), PowerX11::POWERSTATE_UNKNOWN);
}

} // namespace
