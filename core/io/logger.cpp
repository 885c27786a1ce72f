#include "core/io/logger.h"

#include <cstdio>

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/os/os.h"
#include "core/string/print_string.h"

bool Logger::should_log(bool p_err) {
    return (!p_err || _print_error_enabled) && (p_err || _print_line_enabled);
}

void Logger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                       const char *p_rationale, ErrorType p_type) {
    if (!should_log(true)) {
        return;
    }

    const char *err_type = "ERROR";
    switch (p_type) {
    case ERR_ERROR:
        err_type = "ERROR";
        break;
    case ERR_WARNING:
        err_type = "WARNING";
        break;
    case ERR_SCRIPT:
        err_type = "SCRIPT ERROR";
        break;
    case ERR_SHADER:
        err_type = "SHADER ERROR";
        break;
    default:
        ERR_PRINT("Unknown error type");
        break;
    }

    const char *err_details = (p_rationale && p_rationale[0]) ? p_rationale : p_code;

    logf_error("%s: %s\n", err_type, err_details);
    logf_error("   at: %s (%s:%i) - %s\n", p_function, p_file, p_line, p_code);
}

void Logger::logf(const char *p_format, ...) {
    if (!should_log(false)) {
        return;
    }
    va_list argp;
    va_start(argp, p_format);
    logv(p_format, argp, false);
    va_end(argp);
}

void Logger::logf_error(const char *p_format, ...) {
    if (!should_log(true)) {
        return;
    }
    va_list argp;
    va_start(argp, p_format);
    logv(p_format, argp, true);
    va_end(argp);
}

void StdLogger::logv(const char *p_format, va_list p_list, bool p_err) {
    if (!should_log(p_err)) {
        return;
    }
    if (p_err) {
        vfprintf(stderr, p_format, p_list);
    } else {
        vfprintf(stdout, p_format, p_list);
        if (_flush_stdout_on_print) {
            fflush(stdout);
        }
    }
}

CompositeLogger::CompositeLogger(Vector<Logger *> p_loggers) : loggers(p_loggers) {}

void CompositeLogger::logv(const char *p_format, va_list p_list, bool p_err) {
    if (!should_log(p_err)) {
        return;
    }
    for (int i = 0; i < loggers.size(); ++i) {
        va_list list_copy;
        va_copy(list_copy, p_list);
        loggers[i]->logv(p_format, list_copy, p_err);
        va_end(list_copy);
    }
}

void CompositeLogger::log_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                                const char *p_rationale, ErrorType p_type) {
    if (!should_log(true)) {
        return;
    }
    for (int i = 0; i < loggers.size(); ++i) {
        loggers[i]->log_error(p_function, p_file, p_line, p_code, p_rationale, p_type);
    }
}

void CompositeLogger::add_logger(Logger *p_logger) {
    loggers.push_back(p_logger);
}

CompositeLogger::~CompositeLogger() {
    for (int i = 0; i < loggers.size(); ++i) {
        memdelete(loggers[i]);
    }
}

// -- RotatedFileLogger ----------------------------------------------------------------------------

namespace {

// One backup of the log, as its name gives it. Backups order by the time of their start, and
// within one second by their counter.
struct LogBackup {
    String name;
    String stamp;         // "YYYY-MM-DD_HH.MM.SS", which orders as the times do
    uint32_t counter = 0; // 0 for the first backup of its second, then 1, 2, ...

    bool operator<(const LogBackup &p_other) const {
        if (stamp != p_other.stamp) {
            return stamp < p_other.stamp;
        }
        return counter < p_other.counter;
    }
};

// The time stamp of a backup name, 'd' standing for a decimal digit.
const char BACKUP_STAMP_FORM[] = "dddd-dd-dd_dd.dd.dd";
const int BACKUP_STAMP_LENGTH = sizeof(BACKUP_STAMP_FORM) - 1;
const int BACKUP_COUNTER_DIGITS = 9;

// True when p_name is exactly a backup name of the log: p_stem, "_", a time stamp, optionally "_"
// and a counter (no leading zero), then "." and p_ext when the log has an extension.
bool _parse_backup_name(const String &p_name, const String &p_stem, const String &p_ext, LogBackup &r_backup) {
    const String prefix = p_stem + "_";
    if (!p_name.begins_with(prefix)) {
        return false;
    }
    String rest = p_name.substr(prefix.length());
    if (!p_ext.empty()) {
        const String suffix = "." + p_ext;
        if (!rest.ends_with(suffix)) {
            return false;
        }
        rest = rest.substr(0, rest.length() - suffix.length());
    }
    if (rest.length() < BACKUP_STAMP_LENGTH) {
        return false;
    }
    for (int i = 0; i < BACKUP_STAMP_LENGTH; i++) {
        const CharType c = rest[i];
        const bool fits = BACKUP_STAMP_FORM[i] == 'd' ? (c >= '0' && c <= '9') : c == (CharType)BACKUP_STAMP_FORM[i];
        if (!fits) {
            return false;
        }
    }

    uint32_t counter = 0;
    if (rest.length() > BACKUP_STAMP_LENGTH) {
        const int digits = rest.length() - BACKUP_STAMP_LENGTH - 1;
        if (rest[BACKUP_STAMP_LENGTH] != '_' || digits < 1 || digits > BACKUP_COUNTER_DIGITS ||
            rest[BACKUP_STAMP_LENGTH + 1] == '0') {
            return false;
        }
        for (int i = BACKUP_STAMP_LENGTH + 1; i < rest.length(); i++) {
            const CharType c = rest[i];
            if (c < '0' || c > '9') {
                return false;
            }
            counter = counter * 10 + (uint32_t)(c - '0');
        }
    }

    r_backup.name = p_name;
    r_backup.stamp = rest.substr(0, BACKUP_STAMP_LENGTH);
    r_backup.counter = counter;
    return true;
}

// The backups of the log in p_dir's current folder, oldest first.
Vector<LogBackup> _list_backups(DirAccess *p_dir, const String &p_base_path) {
    const String own_name = p_base_path.get_file();
    const String stem = own_name.get_basename();
    const String ext = p_base_path.get_extension();

    Vector<LogBackup> backups;
    if (p_dir->list_dir_begin() != OK) {
        return backups;
    }
    for (String name = p_dir->get_next(); !name.empty(); name = p_dir->get_next()) {
        LogBackup backup;
        if (p_dir->current_is_dir() || name == own_name || !_parse_backup_name(name, stem, ext, backup)) {
            continue;
        }
        backups.push_back(backup);
    }
    p_dir->list_dir_end();
    backups.sort();
    return backups;
}

// The local date and time of now as a backup stamp; false without an OS.
bool _backup_stamp(String &r_stamp) {
    const OS *os = OS::get_singleton();
    if (!os) {
        return false;
    }
    // Date and time are two readings: read the time again when the date moved between them, so
    // that a start at midnight is not stamped a day early.
    OS::Date date = os->get_date();
    OS::Time time = os->get_time();
    const OS::Date date_after = os->get_date();
    if (date_after.day != date.day || date_after.month != date.month || date_after.year != date.year) {
        date = date_after;
        time = os->get_time();
    }
    char stamp[64];
    snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d_%02d.%02d.%02d", date.year, date.month, date.day, time.hour,
             time.minute, time.second);
    r_stamp = stamp;
    return true;
}

} // namespace

RotatedFileLogger::RotatedFileLogger(const String &p_base_path, int p_max_files)
    : base_path(p_base_path.simplify_path()), max_files(p_max_files > 0 ? p_max_files : 1) {
    rotate_file();
}

void RotatedFileLogger::close_file() {
    if (file) {
        memdelete(file);
        file = nullptr;
    }
}

void RotatedFileLogger::clear_old_backups() {
    const int keep = max_files - 1;
    DirAccessRef da = DirAccess::open(base_path.get_base_dir());
    if (!da) {
        return;
    }
    const Vector<LogBackup> backups = _list_backups(da, base_path);
    for (int i = 0; i < backups.size() - keep; i++) {
        (void)da->remove(backups[i].name); // best effort: rotation never stops the log
    }
}

void RotatedFileLogger::rotate_file() {
    close_file();

    if (FileAccess::exists(base_path)) {
        if (max_files > 1) {
            String stamp;
            DirAccessRef da = _backup_stamp(stamp) ? DirAccess::open(base_path.get_base_dir()) : DirAccessRef();
            if (da) {
                // A start within the same second as an earlier one takes the next counter, after
                // every backup of that second, so no backup is overwritten.
                int64_t last_counter = -1;
                const Vector<LogBackup> backups = _list_backups(da, base_path);
                for (int i = 0; i < backups.size(); i++) {
                    if (backups[i].stamp == stamp) {
                        last_counter = MAX(last_counter, (int64_t)backups[i].counter);
                    }
                }
                String backup_name = base_path.get_basename() + "_" + stamp;
                if (last_counter >= 0) {
                    backup_name += "_" + itos(last_counter + 1);
                }
                if (!base_path.get_extension().empty()) {
                    backup_name += "." + base_path.get_extension();
                }
                (void)da->copy(base_path, backup_name); // best effort: rotation never stops the log
            }
            clear_old_backups();
        }
    } else {
        DirAccessRef da = DirAccess::create(DirAccess::ACCESS_USERDATA);
        if (da) {
            (void)da->make_dir_recursive(base_path.get_base_dir()); // the open below reports a missing folder
        }
    }

    file = FileAccess::open(base_path, FileAccess::WRITE).release(); // close_file deletes it
}

void RotatedFileLogger::logv(const char *p_format, va_list p_list, bool p_err) {
    if (!should_log(p_err) || !file) {
        return;
    }

    // Most lines fit the stack buffer; a longer one is formatted again, whole, on the heap.
    const int static_buf_size = 512;
    char static_buf[static_buf_size];
    char *buf = static_buf;
    va_list list_copy;
    va_copy(list_copy, p_list);
    const int len = vsnprintf(buf, static_buf_size, p_format, p_list);
    if (len >= static_buf_size) {
        buf = (char *)Memory::alloc_static((size_t)len + 1);
        if (buf) {
            vsnprintf(buf, (size_t)len + 1, p_format, list_copy);
        }
    }
    va_end(list_copy);

    if (buf && len > 0) {
        file->store_buffer((const uint8_t *)buf, (uint64_t)len);
    }
    if (buf && buf != static_buf) {
        Memory::free_static(buf);
    }

    if (p_err || _flush_stdout_on_print) {
        file->flush();
    }
}

RotatedFileLogger::~RotatedFileLogger() {
    close_file();
}
