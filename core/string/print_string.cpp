/*
 * Sends each line first to the OS output, or to the C streams while there is no OS object, and
 * then to the chain of registered handlers. Verbose lines pass through print_line and so obey its
 * switch as well. A switch that is off silences the handlers along with the output.
 */
#include "core/string/print_string.h"

#include <cstdio>

#include "core/os/os.h"

#include "core/os/mutex.h"

static PrintHandlerList *print_handler_list = nullptr;

namespace {

// The handler list's own lock (see the error handlers' in core/error/error_macros.cpp): held while
// handlers run, never the engine-wide lock. Recursive, constant-initialised, never destroyed.
union HandlerMutex {
    Mutex mutex;
    constexpr HandlerMutex() : mutex() {}
    ~HandlerMutex() {}
};
HandlerMutex handler_mutex;

} // namespace
bool _print_line_enabled = true;
bool _print_error_enabled = true;
bool _flush_stdout_on_print = false;

void add_print_handler(PrintHandlerList *p_handler) {
    MutexLock lock(handler_mutex.mutex);
    // The newest record goes to the front and is called first. The chain links the caller's own
    // record, which must stay alive until removed and must not be added twice: relinking the head
    // would point it at itself.
    p_handler->next = print_handler_list;
    print_handler_list = p_handler;
}

void remove_print_handler(PrintHandlerList *p_handler) {
    handler_mutex.mutex.lock();
    PrintHandlerList *prev = nullptr;
    PrintHandlerList *l = print_handler_list;
    while (l) {
        if (l == p_handler) {
            if (prev) {
                prev->next = l->next;
            } else {
                print_handler_list = l->next;
            }
            break;
        }
        prev = l;
        l = l->next;
    }
    handler_mutex.mutex.unlock();
    // Reported outside the lock: an error handler may print.
    ERR_FAIL_COND(l == nullptr);
}

static void _call_print_handlers(const String &p_string, bool p_error) {
    // The lock is recursive, so a handler may print from inside its call, but that print runs the
    // whole chain again, the handler included.
    MutexLock lock(handler_mutex.mutex);
    for (PrintHandlerList *l = print_handler_list; l; l = l->next) {
        l->printfunc(l->userdata, p_string, p_error);
    }
}

void print_line(String p_string) {
    if (!_print_line_enabled) {
        return;
    }
    OS *os = OS::get_singleton();
    if (os) {
        // The text is passed as an argument, so a "%" in it is not read as a format.
        os->print("%s\n", p_string.utf8().get_data());
    } else {
        // No OS yet: keep the line rather than lose it.
        fprintf(stdout, "%s\n", p_string.utf8().get_data());
    }
    _call_print_handlers(p_string, false);
}

void print_error(String p_string) {
    if (!_print_error_enabled) {
        return;
    }
    OS *os = OS::get_singleton();
    if (os) {
        os->printerr("%s\n", p_string.utf8().get_data());
    } else {
        fprintf(stderr, "%s\n", p_string.utf8().get_data());
    }
    _call_print_handlers(p_string, true);
}

void print_verbose(String p_string) {
    OS *os = OS::get_singleton();
    if (os && os->is_stdout_verbose()) {
        print_line(p_string);
    }
}
