#include "core/string/print_string.h"

#include <cstdio>

#include "core/os/os.h"

static PrintHandlerList *print_handler_list = nullptr;
bool _print_line_enabled = true;
bool _print_error_enabled = true;
bool _flush_stdout_on_print = false;

void add_print_handler(PrintHandlerList *p_handler) {
    global_lock();
    p_handler->next = print_handler_list;
    print_handler_list = p_handler;
    global_unlock();
}

void remove_print_handler(PrintHandlerList *p_handler) {
    global_lock();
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
    global_unlock();
    // Report outside the lock: the reporter takes it again to run the error handlers.
    ERR_FAIL_COND(l == nullptr);
}

static void _call_print_handlers(const String &p_string, bool p_error) {
    global_lock();
    for (PrintHandlerList *l = print_handler_list; l; l = l->next) {
        l->printfunc(l->userdata, p_string, p_error);
    }
    global_unlock();
}

void print_line(String p_string) {
    if (!_print_line_enabled) {
        return;
    }
    OS *os = OS::get_singleton();
    if (os) {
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
