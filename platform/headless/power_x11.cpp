/*
 * Finds the battery state on Linux by reading text files from three kernel interfaces in turn:
 * sysfs, then ACPI, then APM. The first reader that returns true settles power_state, nsecs_left
 * and percent_left, with -1 for a figure that is not known. Nothing is cached: each public getter
 * reads the files again and then returns one of the three fields. The small parsers at the top cut
 * the file text in place inside the reader's own buffer.
 */
#include "platform/headless/power_x11.h"

#include "core/io/dir_access.h"
#include "core/io/file_access.h"

namespace {

// The file base/node/key read into p_buf (at most p_buf_size - 1 bytes, zero-terminated).
bool read_power_file(const String &p_base, const String &p_node, const String &p_key, char *p_buf, size_t p_buf_size) {
    const String path = p_base + "/" + p_node + "/" + p_key;
    FileAccessRef file = FileAccess::open(path, FileAccess::READ);
    if (!file) {
        return false;
    }
    // One byte stays free for the terminator: a 64-byte buffer takes at most 63 bytes, and longer
    // content is cut off.
    const uint64_t got = file->get_buffer((uint8_t *)p_buf, p_buf_size - 1);
    p_buf[got] = '\0';
    return true;
}

// Byte-per-character text of a zero-terminated buffer.
String text(const char *p_buf) {
    return String(p_buf);
}

// One "key: value" line from the text at *r_ptr; false at the end or on a line without ":".
bool read_key_value_line(char **r_ptr, char **r_key, char **r_value) {
    char *ptr = *r_ptr;
    while (*ptr == ' ') {
        ptr++;
    }
    if (*ptr == '\0') {
        return false;
    }
    *r_key = ptr;
    while (*ptr != ':' && *ptr != '\0') {
        ptr++;
    }
    if (*ptr == '\0') {
        return false;
    }
    *(ptr++) = '\0';
    while (*ptr == ' ') {
        ptr++;
    }
    if (*ptr == '\0') {
        return false;
    }
    *r_value = ptr;
    while (*ptr != '\n' && *ptr != '\0') {
        ptr++;
    }
    if (*ptr != '\0') {
        *(ptr++) = '\0';
    }
    *r_ptr = ptr;
    return true;
}

// The next space- or newline-separated field of the text at *r_ptr; null at the end.
char *next_field(char **r_ptr) {
    char *ptr = *r_ptr;
    while (*ptr == ' ') {
        ptr++;
    }
    if (*ptr == '\0') {
        return nullptr;
    }
    char *field = ptr;
    while (*ptr != '\0' && *ptr != ' ' && *ptr != '\n') {
        ptr++;
    }
    if (*ptr != '\0') {
        *(ptr++) = '\0';
    }
    *r_ptr = ptr;
    return field;
}

} // namespace

// True as soon as the folder can be listed, even if it holds no battery: the result is then "no
// battery" and the other two interfaces are not asked. On false the fields have not been touched.
bool PowerX11::get_power_info_linux_sys_class_power_supply() {
    DirAccessRef dirp = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    if (!dirp || dirp->change_dir(sources.sysfs) != OK || dirp->list_dir_begin() != OK) {
        return false;
    }
    power_state = POWERSTATE_NO_BATTERY;
    nsecs_left = -1;
    percent_left = -1;

    for (String name = dirp->get_next(); !name.empty(); name = dirp->get_next()) {
        if (name == "." || name == "..") {
            continue;
        }
        char str[64];
        // These files end in a newline, so it is part of each compared text. Supplies of another
        // type, such as mains adapters, are passed over.
        if (!read_power_file(sources.sysfs, name, "type", str, sizeof(str)) || text(str) != "Battery\n") {
            continue;
        }

        State st = POWERSTATE_UNKNOWN;
        // A battery without a "present" file is not ruled out; its status is read next. Each read
        // reuses str, so a text must be compared before the following read.
        if (read_power_file(sources.sysfs, name, "present", str, sizeof(str)) && text(str) == "0\n") {
            st = POWERSTATE_NO_BATTERY;
        } else if (!read_power_file(sources.sysfs, name, "status", str, sizeof(str))) {
            st = POWERSTATE_UNKNOWN;
        } else if (text(str) == "Charging\n") {
            st = POWERSTATE_CHARGING;
        } else if (text(str) == "Discharging\n") {
            st = POWERSTATE_ON_BATTERY;
        } else if (text(str) == "Full\n" || text(str) == "Not charging\n") {
            st = POWERSTATE_CHARGED;
        }

        int pct = -1;
        if (read_power_file(sources.sysfs, name, "capacity", str, sizeof(str))) {
            pct = text(str).to_int();
            pct = pct > 100 ? 100 : pct;
        }
        int secs = -1;
        if (read_power_file(sources.sysfs, name, "time_to_empty_now", str, sizeof(str))) {
            secs = text(str).to_int();
            // Zero or less counts as no estimate, so such a battery competes by percentage.
            secs = secs <= 0 ? -1 : secs;
        }

        // The most time left wins; failing a time, the highest percentage.
        const bool choose = (secs > 0 && secs > nsecs_left) ||
                            (secs == -1 && nsecs_left < 0 && ((pct < 0 && percent_left < 0) || pct > percent_left));
        // Without times, 80% beats 40%. A battery with 3600 seconds beats both, and from then on
        // only a longer time wins. The first battery is always accepted, even with both figures at
        // -1, so its state replaces "no battery".
        if (choose) {
            nsecs_left = secs;
            percent_left = pct;
            power_state = st;
        }
    }
    return true;
}

// Combines two folders: batteries give the charge and the charging flag, adapters tell whether
// mains power is on. No time is read here, so nsecs_left stays -1.
bool PowerX11::get_power_info_linux_proc_acpi() {
    power_state = POWERSTATE_UNKNOWN;
    nsecs_left = -1;
    percent_left = -1;
    bool have_battery = false;
    bool charging = false;
    bool have_ac = false;

    DirAccessRef dirp = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    if (!dirp || dirp->change_dir(sources.acpi_battery) != OK || dirp->list_dir_begin() != OK) {
        return false;
    }
    for (String node = dirp->get_next(); !node.empty(); node = dirp->get_next()) {
        char state[1024];
        char info[1024];
        // Entries lacking either file are skipped.
        if (!read_power_file(sources.acpi_battery, node, "state", state, sizeof(state)) ||
            !read_power_file(sources.acpi_battery, node, "info", info, sizeof(info))) {
            continue;
        }
        bool node_charging = false;
        int remaining = -1;
        int maximum = -1;
        char *ptr = state;
        char *key = nullptr;
        char *value = nullptr;
        while (read_key_value_line(&ptr, &key, &value)) {
            const String k = text(key);
            const String v = text(value);
            if (k == "present" && v == "yes") {
                have_battery = true;
            } else if (k == "charging state" && (v == "charging/discharging" || v == "charging")) {
                node_charging = true;
            } else if (k == "remaining capacity") {
                remaining = v.to_int();
            }
        }
        ptr = info;
        while (read_key_value_line(&ptr, &key, &value)) {
            if (text(key) == "design capacity") {
                maximum = text(value).to_int();
            }
        }

        int pct = -1;
        if (maximum >= 0 && remaining >= 0) {
            // 2200 of 4400 gives 50. A design capacity of 0 gives 0 instead of a division by zero,
            // and the next line holds the result between 0 and 100.
            pct = maximum > 0 ? (int)(((float)remaining / (float)maximum) * 100.0f) : 0;
            pct = pct < 0 ? 0 : (pct > 100 ? 100 : pct);
        }
        // The highest percentage wins, and the charging flag comes from that same battery.
        // have_battery, in contrast, is set by any battery reported present.
        if (nsecs_left < 0 && ((pct < 0 && percent_left < 0) || pct > percent_left)) {
            nsecs_left = -1;
            percent_left = pct;
            charging = node_charging;
        }
    }

    if (dirp->change_dir(sources.acpi_adapter) != OK || dirp->list_dir_begin() != OK) {
        // The battery figures may already be stored at this point, but false sends
        // update_power_info() on to APM, and if that fails too the getters ignore them.
        return false;
    }
    for (String node = dirp->get_next(); !node.empty(); node = dirp->get_next()) {
        char state[256];
        if (!read_power_file(sources.acpi_adapter, node, "state", state, sizeof(state))) {
            continue;
        }
        char *ptr = state;
        char *key = nullptr;
        char *value = nullptr;
        while (read_key_value_line(&ptr, &key, &value)) {
            if (text(key) == "state" && text(value) == "on-line") {
                have_ac = true;
            }
        }
    }

    // The order matters: charging outranks the adapter, so "charged" means mains power with a
    // battery that is not charging.
    if (!have_battery) {
        power_state = POWERSTATE_NO_BATTERY;
    } else if (charging) {
        power_state = POWERSTATE_CHARGING;
    } else if (have_ac) {
        power_state = POWERSTATE_CHARGED;
    } else {
        power_state = POWERSTATE_ON_BATTERY;
    }
    return true;
}

// Reads a single line of nine fields. Every false return comes before the first assignment to the
// result fields.
bool PowerX11::get_power_info_linux_proc_apm() {
    FileAccessRef file = FileAccess::open(sources.apm, FileAccess::READ);
    if (!file) {
        return false;
    }
    char buf[128];
    const uint64_t got = file->get_buffer((uint8_t *)buf, sizeof(buf) - 1);
    buf[got] = '\0';

    char *ptr = buf;
    char *fields[9];
    for (int i = 0; i < 9; i++) {
        fields[i] = next_field(&ptr);
        // Fewer than nine fields means the line is not in the expected form.
        if (!fields[i]) {
            return false;
        }
    }
    // Fields 3 to 7: AC line, battery status, battery flag, percent, time; 8 is the unit.
    for (int i = 3; i <= 7; i++) {
        if (fields[i][0] == '\0') {
            return false;
        }
    }
    const int ac_status = text(fields[3]).to_int();
    const int battery_flag = text(fields[5]).to_int();
    const int battery_percent = text(fields[6]).to_int();
    int battery_time = text(fields[7]).to_int();
    // Minutes become seconds: 120 gives 7200. An unknown time of -1 becomes -60, still negative,
    // and ends as -1 below.
    if (text(fields[8]) == "min") {
        battery_time *= 60;
    }

    // 0xFF has bit 7 set too, so it must be tested before that bit or it would count as "no
    // battery".
    if (battery_flag == 0xFF) {
        power_state = POWERSTATE_UNKNOWN;
        nsecs_left = -1;
        percent_left = -1;
    } else if (battery_flag & (1 << 7)) {
        power_state = POWERSTATE_NO_BATTERY;
        nsecs_left = -1;
        percent_left = -1;
    } else {
        if (battery_flag & (1 << 3)) {
            power_state = POWERSTATE_CHARGING;
        } else if (ac_status == 1) {
            power_state = POWERSTATE_CHARGED;
        } else {
            power_state = POWERSTATE_ON_BATTERY;
        }
        // A negative percentage becomes -1 and one above 100 becomes 100.
        percent_left = battery_percent >= 0 ? (battery_percent > 100 ? 100 : battery_percent) : -1;
        nsecs_left = battery_time >= 0 ? battery_time : -1;
    }
    return true;
}

// Stops at the first reader that succeeds, so the order of the calls is the order of preference.
bool PowerX11::update_power_info() {
    return get_power_info_linux_sys_class_power_supply() || get_power_info_linux_proc_acpi() ||
           get_power_info_linux_proc_apm();
}

// Refreshes all three values but returns one, so a state and a percentage fetched by two calls may
// stem from different moments. The fields count only after a successful update, as a failed reader
// can leave partial results in them.
PowerX11::State PowerX11::get_power_state() {
    return update_power_info() ? power_state : POWERSTATE_UNKNOWN;
}

int PowerX11::get_power_seconds_left() {
    return update_power_info() ? nsecs_left : -1;
}

int PowerX11::get_power_percent_left() {
    return update_power_info() ? percent_left : -1;
}
