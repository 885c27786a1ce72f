#ifndef VEXEL_ERROR_LIST_H
#define VEXEL_ERROR_LIST_H

// The engine-wide result code. The numbers are part of the script API (global constants) and of
// saved data; never reorder. A returned Error must be looked at: pass it on, act on it, or drop it
// with (void) and a few words of why dropping is right.
enum [[nodiscard]] Error : int { // a fixed type: any int from a script is a value, not undefined behaviour
    OK,                        // 0
    FAILED,                    // 1: generic error
    ERR_UNAVAILABLE,           // 2
    ERR_UNCONFIGURED,          // 3
    ERR_UNAUTHORIZED,          // 4
    ERR_PARAMETER_RANGE_ERROR, // 5
    ERR_OUT_OF_MEMORY,         // 6
    ERR_FILE_NOT_FOUND,
    ERR_FILE_BAD_DRIVE,
    ERR_FILE_BAD_PATH,
    ERR_FILE_NO_PERMISSION, // 10
    ERR_FILE_ALREADY_IN_USE,
    ERR_FILE_CANT_OPEN,
    ERR_FILE_CANT_WRITE,
    ERR_FILE_CANT_READ,
    ERR_FILE_UNRECOGNIZED, // 15
    ERR_FILE_CORRUPT,
    ERR_FILE_MISSING_DEPENDENCIES,
    ERR_FILE_EOF,
    ERR_CANT_OPEN,
    ERR_CANT_CREATE, // 20
    ERR_QUERY_FAILED,
    ERR_ALREADY_IN_USE,
    ERR_LOCKED,
    ERR_TIMEOUT,
    ERR_CANT_CONNECT, // 25
    ERR_CANT_RESOLVE,
    ERR_CONNECTION_ERROR,
    ERR_CANT_ACQUIRE_RESOURCE,
    ERR_CANT_FORK,
    ERR_INVALID_DATA, // 30
    ERR_INVALID_PARAMETER,
    ERR_ALREADY_EXISTS,
    ERR_DOES_NOT_EXIST,
    ERR_DATABASE_CANT_READ,
    ERR_DATABASE_CANT_WRITE, // 35
    ERR_COMPILATION_FAILED,
    ERR_METHOD_NOT_FOUND,
    ERR_LINK_FAILED,
    ERR_SCRIPT_FAILED,
    ERR_CYCLIC_LINK, // 40
    ERR_INVALID_DECLARATION,
    ERR_DUPLICATE_SYMBOL,
    ERR_PARSE_ERROR,
    ERR_BUSY,
    ERR_SKIP, // 45
    ERR_HELP,
    ERR_BUG,
    ERR_PRINTER_ON_FIRE, // 48
};

#endif // VEXEL_ERROR_LIST_H
