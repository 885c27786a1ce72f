#ifndef VEXEL_TESTS_SIGNAL_LOG_H
#define VEXEL_TESTS_SIGNAL_LOG_H

// Records the signals it is connected to: each delivery as "<signal>(<arg>,<arg>...)", in order.
// Connect with listen(source, "signal"); a hook may run at each delivery (to look at the source's
// state while the signal is under way).

#include <functional>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/object.h"

class SignalLog : public Object {
    VXCLASS(SignalLog, Object);

    Variant _record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
        r_error.error = Variant::CallError::CALL_OK;
        // The last argument is the bound signal name.
        std::string text = std::string(String(*p_args[p_argcount - 1]).utf8().get_data()) + "(";
        for (int i = 0; i < p_argcount - 1; i++) {
            text += (i ? "," : "") + std::string(String(*p_args[i]).utf8().get_data());
        }
        entries.push_back(text + ")");
        if (on_delivery) {
            on_delivery();
        }
        return Variant();
    }

protected:
    static void _bind_methods() {
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "record", &SignalLog::_record, MethodInfo("record"));
    }

public:
    std::vector<std::string> entries;
    std::function<void()> on_delivery;

    void listen(Object *p_source, const char *p_signal) {
        Vector<Variant> binds;
        binds.push_back(String(p_signal));
        (void)p_source->connect(p_signal, this, "record", binds);
    }
};

#endif // VEXEL_TESTS_SIGNAL_LOG_H
