#include "core/error/error_macros.h"

#include <cstdio>

#include "core/io/logger.h"
#include "core/os/os.h"
#include "core/string/ustring.h"

#include "core/os/mutex.h"

static ErrorHandlerList *error_handler_list = nullptr;

namespace {

// The handler list's own lock, held while handlers run so that none is removed (and freed) during
// its call. Not the engine-wide lock: code that reports while holding a lock of its own (the class
// table's, say) must not wait for a thread that holds the engine-wide lock and wants that one.
// Recursive, for a handler that reports. Constant-initialised and never destroyed, so reports from
// static constructors and destructors find it usable.
union HandlerMutex {
    Mutex mutex;
    constexpr HandlerMutex() : mutex() {}
    ~HandlerMutex() {}
};
HandlerMutex handler_mutex;

} // namespace

void add_error_handler(ErrorHandlerList *p_handler) {
    MutexLock lock(handler_mutex.mutex);
    p_handler->next = error_handler_list;
    error_handler_list = p_handler;
}

void remove_error_handler(ErrorHandlerList *p_handler) {
    MutexLock lock(handler_mutex.mutex);
    ErrorHandlerList *prev = nullptr;
    ErrorHandlerList *l = error_handler_list;
    while (l) {
        if (l == p_handler) {
            if (prev) {
                prev->next = l->next;
            } else {
                error_handler_list = l->next;
            }
            break;
        }
        prev = l;
        l = l->next;
    }
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
                      const char *p_message, ErrorHandlerType p_type) {
    if (!p_message) {
        p_message = "";
    }
    OS *os = OS::get_singleton();
    if (os) {
        os->print_error(p_function, p_file, p_line, p_error, p_message, (Logger::ErrorType)p_type);
    } else {
        // Before the OS exists (or after it is gone) there is no logger: plain stderr, always "ERROR".
        const char *details = p_message[0] ? p_message : p_error;
        fprintf(stderr, "ERROR: %s\n   at: %s (%s:%i)\n", details, p_function, p_file, p_line);
    }

    MutexLock lock(handler_mutex.mutex);
    for (ErrorHandlerList *l = error_handler_list; l; l = l->next) {
        l->errfunc(l->userdata, p_function, p_file, p_line, p_error, p_message, p_type);
    }
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
                      ErrorHandlerType p_type) {
    _err_print_error(p_function, p_file, p_line, p_error, "", p_type);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error,
                      ErrorHandlerType p_type) {
    _err_print_error(p_function, p_file, p_line, p_error.utf8().get_data(), "", p_type);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
                      const String &p_message, ErrorHandlerType p_type) {
    _err_print_error(p_function, p_file, p_line, p_error, p_message.utf8().get_data(), p_type);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error,
                      const String &p_message, ErrorHandlerType p_type) {
    _err_print_error(p_function, p_file, p_line, p_error.utf8().get_data(), p_message.utf8().get_data(), p_type);
}

static String _index_error_text(int64_t p_index, int64_t p_size, const char *p_index_str, const char *p_size_str,
                                bool p_fatal) {
    String fstr(p_fatal ? "FATAL: " : "");
    return fstr + "Index " + p_index_str + " = " + itos(p_index) + " is out of bounds (" + p_size_str + " = " +
           itos(p_size) + ").";
}

void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size,
                            const char *p_index_str, const char *p_size_str, const char *p_message, bool fatal) {
    String err = _index_error_text(p_index, p_size, p_index_str, p_size_str, fatal);
    _err_print_error(p_function, p_file, p_line, err.utf8().get_data(), p_message);
}

void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size,
                            const char *p_index_str, const char *p_size_str, const String &p_message, bool fatal) {
    String err = _index_error_text(p_index, p_size, p_index_str, p_size_str, fatal);
    _err_print_error(p_function, p_file, p_line, err.utf8().get_data(), p_message.utf8().get_data());
}

void _err_flush_stdout() {
    fflush(stdout);
}
