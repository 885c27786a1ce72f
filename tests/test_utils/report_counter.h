#ifndef VEXEL_TESTS_REPORT_COUNTER_H
#define VEXEL_TESTS_REPORT_COUNTER_H

// Counts the error reports made while it is alive (it hooks the error-handler chain) and keeps
// their texts, so a test can assert that a bad call reported exactly what it should. By default it
// counts the reports of the thread that made it only, so worker threads of other code (or of the
// test) do not add to the count; ReportCounter(ReportCounter::ALL_THREADS) counts every thread's.
// Reports from other threads may arrive while the test reads the count: the list has a lock of its
// own, and single reports are handed out as copies.

#include <mutex>
#include <string>
#include <pthread.h>
#include <vector>

#include "core/error/error_macros.h"

struct Report {
    std::string function;
    std::string file;
    int line = 0;
    std::string error;
    std::string message;
    ErrorHandlerType type = ERR_HANDLER_ERROR;
};

class ReportCounter {
public:
    enum Threads {
        THIS_THREAD, // the thread that made the counter
        ALL_THREADS,
    };

private:
    ErrorHandlerList handler;
    std::vector<Report> reports_;
    mutable std::mutex lock_;
    Threads threads_;
    pthread_t owner_ = pthread_self();

    static void _on_report(void *p_self, const char *p_function, const char *p_file, int p_line, const char *p_error,
                           const char *p_message, ErrorHandlerType p_type) {
        ReportCounter *self = static_cast<ReportCounter *>(p_self);
        if (self->threads_ == THIS_THREAD && !pthread_equal(pthread_self(), self->owner_)) {
            return;
        }
        std::lock_guard<std::mutex> guard(self->lock_);
        self->reports_.push_back({p_function ? p_function : "", p_file ? p_file : "", p_line, p_error ? p_error : "",
                                  p_message ? p_message : "", p_type});
    }

public:
    explicit ReportCounter(Threads p_threads = THIS_THREAD) : threads_(p_threads) {
        handler.errfunc = &ReportCounter::_on_report;
        handler.userdata = this;
        add_error_handler(&handler);
    }
    ~ReportCounter() { remove_error_handler(&handler); }
    ReportCounter(const ReportCounter &) = delete;
    ReportCounter &operator=(const ReportCounter &) = delete;

    int count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return (int)reports_.size();
    }
    // The whole list: read it once the threads that report are done.
    const std::vector<Report> &reports() const { return reports_; }
    Report last() const {
        std::lock_guard<std::mutex> guard(lock_);
        return reports_.back();
    }
    // The error text of report i ("Condition \"...\" is true. ...").
    std::string error(int i) const {
        std::lock_guard<std::mutex> guard(lock_);
        return reports_.at(i).error;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        reports_.clear();
    }
};

#endif // VEXEL_TESTS_REPORT_COUNTER_H
