/*
 * Decides whether a report may be printed now and counts the refused ones, so that the next report
 * that passes can say how many there were; the note methods only read the count that allow set
 * aside.
 */
#include "core/io/report_limiter.h"

#include <chrono>

#include "core/os/os.h"

uint64_t ReportLimiter::system_clock_msec() {
    if (OS::get_singleton()) {
        return OS::get_singleton()->get_ticks_msec();
    }
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint64_t (*ReportLimiter::clock_msec)() = &ReportLimiter::system_clock_msec;

bool ReportLimiter::allow(uint64_t p_now_msec) {
    tripped++;
    // A clock that went back (a replaced clock, a wrapped counter) starts a new interval rather
    // than silencing the peer until it catches up.
    if (!has_reported || p_now_msec < last_report_msec || p_now_msec - last_report_msec >= interval_msec) {
        has_reported = true;
        last_report_msec = p_now_msec;
        // The note describes the gap that just ended, so the count moves here before it restarts.
        // With an interval of 1000, calls at 0, 300, 900 and 1000 pass, hold, hold, pass; the note
        // then says 2.
        held_back_before = held_back;
        held_back = 0;
        return true;
    }
    held_back++;
    return false;
}

String ReportLimiter::held_back_note() const {
    if (held_back_before == 0) {
        return String();
    }
    return itos(int64_t(held_back_before)) + " similar reports held back since the previous one.";
}

String ReportLimiter::with_held_back_note(const String &p_message) const {
    const String note = held_back_note();
    return note.empty() ? p_message : p_message + " " + note;
}
