/*
 * Turns emitted signals into text lines and stored arguments that a test can compare. watch()
 * connects a signal to the bound method "record" and adds the signal's name as an extra argument;
 * each emission then reaches _record(), which takes the name off the end and appends a line.
 */
#ifndef VEXEL_TESTS_SIGNAL_RECORDER_H
#define VEXEL_TESTS_SIGNAL_RECORDER_H

// Records the signals it is connected to, with their arguments, as "name(arg,arg)" lines.

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/object.h"
#include "core/variant/array.h"

class SignalRecorder : public Object {
    VXCLASS(SignalRecorder, Object);

    // The last argument is the signal's name, bound at connection.
    Variant _record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
        r_error.error = Variant::CallError::CALL_OK;
        std::string line = p_argcount ? std::string(String(*p_args[p_argcount - 1]).utf8().get_data()) : "";
        line += "(";
        for (int i = 0; i + 1 < p_argcount; i++) {
            // For "moved" emitted with 1 and 2, p_argcount is 3 and the line becomes "moved(1,2)".
            line += (i ? "," : "") + std::string(String(*p_args[i]).utf8().get_data());
        }
        lines.push_back(line + ")");
        // A signal without arguments of its own leaves last_args alone, so the values of the
        // latest signal that had some remain readable.
        if (p_argcount > 1) {
            last_args.clear();
            for (int i = 0; i + 1 < p_argcount; i++) {
                last_args.push_back(*p_args[i]);
            }
        }
        return Variant();
    }

protected:
    static void _bind_methods() {
        // Vararg binding lets one method receive signals with different argument counts.
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "record", &SignalRecorder::_record, MethodInfo("record"));
    }

public:
    std::vector<std::string> lines;
    std::vector<Variant> last_args;

    void watch(Object *p_source, const char *p_signal) {
        Vector<Variant> binds;
        binds.push_back(String(p_signal));
        (void)p_source->connect(p_signal, this, "record", binds);
    }
};

#endif // VEXEL_TESTS_SIGNAL_RECORDER_H
