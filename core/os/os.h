#ifndef VEXEL_OS_H
#define VEXEL_OS_H

// The OS layer. Only what the core needs so far: the singleton, its logger and the print paths.
// Platform layers derive from it and replace the logger.

#include "core/io/logger.h"
#include "core/ustring.h"

class OS {
    static OS *singleton;

protected:
    CompositeLogger *_logger = nullptr;
    bool _verbose_stdout = false;

    // Replaces the logger; takes ownership of the new one.
    void _set_logger(CompositeLogger *p_logger);

public:
    static OS *get_singleton() { return singleton; }

    void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                     const char *p_rationale, Logger::ErrorType p_type = Logger::ERR_ERROR);
    void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
    void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));

    // Folder that "user://" stands for; the base answers ".", platform layers name the real one.
    virtual String get_user_data_dir() const;
    // Position of a pack section inside the executable; 0 when the platform embeds none.
    virtual uint64_t get_embedded_pack_offset() const;

    bool is_stdout_verbose() const { return _verbose_stdout; }
    void set_stdout_verbose(bool p_verbose) { _verbose_stdout = p_verbose; }

    // Installs a composite logger over a standard logger and becomes the singleton.
    OS();
    virtual ~OS();
};

#endif // VEXEL_OS_H
