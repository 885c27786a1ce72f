#ifndef VEXEL_REPORT_LIMITER_H
#define VEXEL_REPORT_LIMITER_H

// Paces the reports that one peer can cause (malformed packets, unknown commands), so a hostile
// peer cannot fill the log: the first report passes, then at most one per interval (a second by
// default); the ones held back in between are counted, and the next report that passes says how
// many there were. Keep one limiter per peer. The check that trips still acts (drops the packet)
// every time; only its report is paced.
//
// Times are milliseconds on a monotonic clock. allow(p_now_msec) takes the time from its caller;
// allow() reads the clock hook, which tests may replace to step time by hand.

#include "core/error/error_macros.h"
#include "core/string/ustring.h"

class ReportLimiter {
public:
    static constexpr uint64_t DEFAULT_INTERVAL_MSEC = 1000;

    // The clock allow() reads: the engine's tick count, or the system's monotonic clock where no
    // OS layer runs. Replaceable for tests; restore it when done.
    static uint64_t (*clock_msec)();
    static uint64_t system_clock_msec();

private:
    uint64_t interval_msec = DEFAULT_INTERVAL_MSEC;
    uint64_t last_report_msec = 0; // meaningful once has_reported is set
    bool has_reported = false;
    uint64_t held_back = 0;        // reports refused since the last one that passed
    uint64_t held_back_before = 0; // reports refused just before the last one that passed
    uint64_t tripped = 0;          // every call of allow(): one per tripped check

public:
    // Whether a report at p_now_msec may be printed. A refused one is counted as held back.
    bool allow(uint64_t p_now_msec);
    bool allow() { return allow(clock_msec()); }

    // Reports held back since the last one that passed.
    uint64_t get_held_back() const { return held_back; }
    // How often allow() was asked, passed or not: the count of tripped checks (dropped packets).
    uint64_t get_tripped_count() const { return tripped; }
    // The message to print with the report that last passed: empty, or how many were held back
    // before it.
    String held_back_note() const;
    // p_message, followed by the note when there is one.
    String with_held_back_note(const String &p_message) const;

    explicit ReportLimiter(uint64_t p_interval_msec = DEFAULT_INTERVAL_MSEC) : interval_msec(p_interval_msec) {}
};

// ERR_FAIL_COND for a check that a peer's bytes can trip: the report goes through m_limiter (with
// the count held back since the previous one as its message), the return happens every time.
#define ERR_FAIL_COND_PACED(m_cond, m_limiter)                                                                         \
    if (unlikely(m_cond)) {                                                                                            \
        if ((m_limiter).allow()) {                                                                                     \
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true.",                  \
                             (m_limiter).held_back_note());                                                            \
        }                                                                                                              \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

// ERR_FAIL_COND_V, paced the same way: the same condition text, the count held back as its message.
#define ERR_FAIL_COND_V_PACED(m_cond, m_retval, m_limiter)                                                             \
    if (unlikely(m_cond)) {                                                                                            \
        if ((m_limiter).allow()) {                                                                                     \
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__,                                                         \
                             "Condition \"" #m_cond "\" is true. Returned: " #m_retval, (m_limiter).held_back_note());  \
        }                                                                                                              \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)

// ERR_FAIL_MSG, paced the same way; the count held back follows the message.
#define ERR_FAIL_MSG_PACED(m_msg, m_limiter)                                                                           \
    if (true) {                                                                                                        \
        if ((m_limiter).allow()) {                                                                                     \
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed.",                                       \
                             (m_limiter).with_held_back_note(m_msg));                                                  \
        }                                                                                                              \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

#endif // VEXEL_REPORT_LIMITER_H
