/*
 * Turns a failed check into a report and a way out of the calling function or loop. The checks are
 * macros because they must pick up the caller's source text and position, and because return,
 * continue and break have to act in the caller itself. The reporter's overloads convert String
 * arguments and end in the const char * form, which writes to the OS logger, or to stderr while
 * there is no OS, and then calls the registered handlers. The handler chain is the shared state,
 * guarded by its own lock; a record is filled in first, then added, and removed before it is
 * freed.
 */
#ifndef VEXEL_ERROR_MACROS_H
#define VEXEL_ERROR_MACROS_H

// The error reporter and the check forms.
//
// Every failed check prints exactly one report through _err_print_error (function, file, line,
// fixed condition text, optional message) and then acts: returns, continues, breaks, or, for the
// fatal forms, flushes stdout and traps. The engine never throws. Texts are literals fixed at the
// check; only index reports are built at run time. The success path of a check is one comparison.

#include "core/typedefs.h"

// Declared but not defined here, since the prototypes below take it by reference. A source file
// that builds or passes a String message has to include the full type itself.
class String;

// Severity of a report. Passed around as a plain integer; loggers must cope with other values.
enum ErrorHandlerType : int {
    // The reporter casts this number straight to Logger::ErrorType, so the values here and in that
    // enum have to change together. It is also the default of every reporter form, including the
    // fatal checks: those are told apart by the "FATAL: " in their text, not by a severity of
    // their own.
    ERR_HANDLER_ERROR = 0,
    ERR_HANDLER_WARNING = 1,
    // The macros below send either ERROR or WARNING. Code that wants the script or shader severity
    // calls _err_print_error itself and passes the type.
    ERR_HANDLER_SCRIPT = 2,
    ERR_HANDLER_SHADER = 3,
};

// Runs on the thread that reports, after the logger has been given the report and while the
// handler lock is held, so a slow handler holds up other threads that report. The texts are
// borrowed: for String reports they point into temporary UTF-8 buffers that end with the call, so
// copy what must be kept. p_message may be empty but is not null. A handler that reports is
// entered again from inside its own call, so it needs a condition that ends the recursion.
typedef void (*ErrorHandlerFunc)(void *p_userdata, const char *p_function, const char *p_file, int p_line,
                                 const char *p_error, const char *p_message, ErrorHandlerType p_type);

// One registration record of the error-handler chain. Owned by the registering component, which must
// remove it before the record goes away. A record may be in the chain at most once.
struct ErrorHandlerList {
    // Must be set before the record is added: the reporter calls it without a null check.
    ErrorHandlerFunc errfunc = nullptr;
    // Handed back unchanged as the handler's first argument. What it points to has to stay alive
    // until remove_error_handler has returned.
    void *userdata = nullptr;
    // Link to the record that was added before this one, or null at the end. add_error_handler
    // overwrites it and remove_error_handler may relink it, both under the handler lock, so the
    // owner leaves it alone while registered.
    ErrorHandlerList *next = nullptr;
};

// Puts the record at the head of the chain, so the newest handler runs first. p_handler must not
// be null. Adding a record twice would damage the chain: if it is already the head, its next
// becomes itself, and the next report would walk in a circle for ever.
void add_error_handler(ErrorHandlerList *p_handler);
// Unlinks the record by address; a record that is not in the chain, or null, changes nothing. It
// waits for the handler lock, so once it returns no other thread is still inside this handler. Do
// not call it while holding a lock that a handler may want, or the two threads can wait for each
// other. A handler may remove its own record, but that record must outlive the call, because the
// walk still reads its next afterwards.
void remove_error_handler(ErrorHandlerList *p_handler);

// The central reporter and its forms.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
                      const char *p_message, ErrorHandlerType p_type = ERR_HANDLER_ERROR);
// For a report with no separate message: forwards with "" as the message. Having the type directly
// after p_error is what lets WARN_PRINT pass a severity without a message.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
                      ErrorHandlerType p_type = ERR_HANDLER_ERROR);
// Lets ERR_PRINT and WARN_PRINT take text built at run time. The String is converted to UTF-8 in a
// temporary that lives until the forwarded call has returned. A plain literal matches the const
// char * form exactly, so no String is built for it.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error,
                      ErrorHandlerType p_type = ERR_HANDLER_ERROR);
// The form behind the _MSG checks when their message is a String: the condition text stays a
// literal and the message alone is converted.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
                      const String &p_message, ErrorHandlerType p_type = ERR_HANDLER_ERROR);
// For callers that build both texts at run time; both UTF-8 temporaries last through the forwarded
// call.
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error,
                      const String &p_message, ErrorHandlerType p_type = ERR_HANDLER_ERROR);

// Builds the error text from the values and their source spelling: index i of 5 against count of 3
// gives "Index i = 5 is out of bounds (count = 3).". The fatal flag does no more than put "FATAL:
// " in front; stopping is left to the macro. Values pass through int64_t, so an unsigned 64-bit
// index above the signed range is printed as a negative number.
void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size,
                            const char *p_index_str, const char *p_size_str, const char *p_message = "",
                            bool fatal = false);
// The same report with a String message. p_message has no default here, unlike in the form above;
// with one, a call that gives no message would fit both overloads and not compile.
void _err_print_index_error(const char *p_function, const char *p_file, int p_line, int64_t p_index, int64_t p_size,
                            const char *p_index_str, const char *p_size_str, const String &p_message,
                            bool fatal = false);

// The fatal forms call this just before the trap, which does not flush the C streams itself; text
// still buffered for stdout would otherwise be lost. Being a function, it also spares users of
// this header the C stdio include.
void _err_flush_stdout();

// Exists inside a function body alone, so the checks cannot stand at namespace scope. GCC and
// Clang give the bare name without the class: a method get() reports as "get", and file and line
// tell it from others of that name.
#define FUNCTION_STR __FUNCTION__

// A GCC and Clang builtin that ends the program abnormally, without running destructors or exit
// handlers. The compiler knows that it does not return, so a non-void function needs no return
// value after it.
#define GENERATE_TRAP() __builtin_trap()

// -- Index checks ---------------------------------------------------------------------------------

#define ERR_FAIL_INDEX(m_index, m_size)                                                                                \
    if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                            \
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, #m_index, #m_size);                  \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

// The shape shared by the checks: the closing else takes the semicolon written after the macro,
// and a caller's own else after an unbraced if still binds to the caller's if. m_index is
// evaluated twice when the check passes and again for the report, so pass a plain value, not i++
// or a costly call. m_msg is evaluated on failure alone, so a String built there costs nothing on
// the success path.
#define ERR_FAIL_INDEX_MSG(m_index, m_size, m_msg)                                                                     \
    if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                            \
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, #m_index, #m_size, m_msg);           \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

// For functions that return a value. m_retval is evaluated after the report and on failure alone;
// it does not appear in the printed text. With a size of 0 no index passes, so an empty array
// takes this path whatever the index.
#define ERR_FAIL_INDEX_V(m_index, m_size, m_retval)                                                                    \
    if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                            \
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, #m_index, #m_size);                  \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)

// The return value comes before the message. In a function that returns String, swapping the two
// can still compile, and would then return the message to the caller.
#define ERR_FAIL_INDEX_V_MSG(m_index, m_size, m_retval, m_msg)                                                         \
    if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                            \
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, #m_index, #m_size, m_msg);           \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)

// For index types that are unsigned, where a test against 0 could never be true. The wrapped value
// is what gets caught: count - 1 with a uint32_t count of 0 is 4294967295, which is >= 0 and
// fails. Do not use it with signed operands: -1 >= 3 is false, so a negative index would pass.
#define ERR_FAIL_UNSIGNED_INDEX(m_index, m_size)                                                                       \
    if (unlikely((m_index) >= (m_size))) {                                                                             \
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, #m_index, #m_size);                  \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

// The value-returning form, with the same need for an unsigned index. The size should be unsigned
// as well, so that the comparison involves no sign conversion.
#define ERR_FAIL_UNSIGNED_INDEX_V(m_index, m_size, m_retval)                                                           \
    if (unlikely((m_index) >= (m_size))) {                                                                             \
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, #m_index, #m_size);                  \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)

// Reading or writing outside an array is a programming error: report, flush and stop.
#define CRASH_BAD_INDEX(m_index, m_size)                                                                               \
    if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                            \
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, #m_index, #m_size, "", true);        \
        _err_flush_stdout();                                                                                           \
        GENERATE_TRAP();                                                                                               \
    } else                                                                                                             \
        ((void)0)

// The message has to be followed by true, the fatal flag, which adds the "FATAL: " prefix. The
// order matters: the report reaches the logger and the handlers first, then stdout is flushed, and
// the trap comes last because nothing after it runs.
#define CRASH_BAD_INDEX_MSG(m_index, m_size, m_msg)                                                                    \
    if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                                                            \
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, #m_index, #m_size, m_msg, true);     \
        _err_flush_stdout();                                                                                           \
        GENERATE_TRAP();                                                                                               \
    } else                                                                                                             \
        ((void)0)

// The empty message is spelled out because the fatal flag comes after it in the parameter list. As
// with the other unsigned checks, a signed negative index is not detected.
#define CRASH_BAD_UNSIGNED_INDEX(m_index, m_size)                                                                      \
    if (unlikely((m_index) >= (m_size))) {                                                                             \
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, m_index, m_size, #m_index, #m_size, "", true);        \
        _err_flush_stdout();                                                                                           \
        GENERATE_TRAP();                                                                                               \
    } else                                                                                                             \
        ((void)0)

// -- Null-parameter checks ------------------------------------------------------------------------

#define ERR_FAIL_NULL(m_param)                                                                                         \
    if (unlikely(!(m_param))) {                                                                                        \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" #m_param "\" is null.");                     \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

// The test is !(m_param), so it takes raw pointers as well as handle types that convert to bool,
// and evaluates the argument once. Both texts go to the logger and the handlers; the stderr
// fallback, used while there is no OS, prints the message in place of the "is null" text.
#define ERR_FAIL_NULL_MSG(m_param, m_msg)                                                                              \
    if (unlikely(!(m_param))) {                                                                                        \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" #m_param "\" is null.", m_msg);              \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

// The report names the parameter but not the value returned, unlike ERR_FAIL_COND_V. When a
// function checks several pointers, use one check for each, so that the text shows which one was
// null.
#define ERR_FAIL_NULL_V(m_param, m_retval)                                                                             \
    if (unlikely(!(m_param))) {                                                                                        \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" #m_param "\" is null.");                     \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)

// Argument order is parameter, return value, message. The message may be a literal or a String;
// overload resolution picks the matching reporter form.
#define ERR_FAIL_NULL_V_MSG(m_param, m_retval, m_msg)                                                                  \
    if (unlikely(!(m_param))) {                                                                                        \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"" #m_param "\" is null.", m_msg);              \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)

// -- Condition checks -----------------------------------------------------------------------------

#define ERR_FAIL_COND(m_cond)                                                                                          \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true.");                      \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

// Fails when the condition is true, so state the bad case, not the expected one. The condition is
// evaluated exactly once in all builds, which allows a call with effects inside it. A comma
// outside parentheses, as in a template argument list, would split the macro argument; put such a
// condition in its own parentheses.
#define ERR_FAIL_COND_MSG(m_cond, m_msg)                                                                               \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true.", m_msg);               \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

// The text is joined from literals at compile time: ERR_FAIL_COND_V(n > 8, ERR_BUSY) reports
// 'Condition "n > 8" is true. Returned: ERR_BUSY'. The return value is shown as spelled in the
// source, not as evaluated, so a variable appears by its name.
#define ERR_FAIL_COND_V(m_cond, m_retval)                                                                              \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Returned: " #m_retval); \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)

// The condition and return texts form the error, and m_msg is passed separately, so a handler can
// still see which check failed when the message is meant for users.
#define ERR_FAIL_COND_V_MSG(m_cond, m_retval, m_msg)                                                                   \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Returned: " #m_retval,  \
                         m_msg);                                                                                       \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)

// Skips to the next pass of the innermost loop; in a for loop the increment still runs. This works
// because the macro is an if and not a do { } while (0), which would catch the continue itself.
#define ERR_CONTINUE(m_cond)                                                                                           \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Continuing.");          \
        continue;                                                                                                      \
    } else                                                                                                             \
        ((void)0)

// Reports again on every pass that fails: a loop in which 3 of 10 items are bad prints three
// reports and still handles the other seven.
#define ERR_CONTINUE_MSG(m_cond, m_msg)                                                                                \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Continuing.", m_msg);   \
        continue;                                                                                                      \
    } else                                                                                                             \
        ((void)0)

// Leaves the innermost loop or switch. Inside a switch within a loop it ends the switch alone, and
// the loop goes on.
#define ERR_BREAK(m_cond)                                                                                              \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Breaking.");            \
        break;                                                                                                         \
    } else                                                                                                             \
        ((void)0)

// Code after the loop still runs, with whatever the passes before the failure produced, so it must
// cope with a partial result.
#define ERR_BREAK_MSG(m_cond, m_msg)                                                                                   \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true. Breaking.", m_msg);     \
        break;                                                                                                         \
    } else                                                                                                             \
        ((void)0)

// For states the program cannot continue from. It compiles in functions of any return type, since
// control does not come back. Registered handlers still run before the trap, and that is their
// last chance to save something.
#define CRASH_COND(m_cond)                                                                                             \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition \"" #m_cond "\" is true.");               \
        _err_flush_stdout();                                                                                           \
        GENERATE_TRAP();                                                                                               \
    } else                                                                                                             \
        ((void)0)

// The "FATAL: " prefix is on the condition text and not on m_msg, so the stderr fallback, which
// prefers the message, shows the message without it.
#define CRASH_COND_MSG(m_cond, m_msg)                                                                                  \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Condition \"" #m_cond "\" is true.", m_msg);        \
        _err_flush_stdout();                                                                                           \
        GENERATE_TRAP();                                                                                               \
    } else                                                                                                             \
        ((void)0)

// -- Unconditional failures -----------------------------------------------------------------------

#define ERR_FAIL()                                                                                                     \
    if (true) {                                                                                                        \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed.");                                          \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

// Used where the code path itself is the error, such as an unexpected switch case. The constant if
// (true) keeps the shape of the other checks, so it also works as the single statement of an
// unbraced if.
#define ERR_FAIL_MSG(m_msg)                                                                                            \
    if (true) {                                                                                                        \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed.", m_msg);                                   \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

// m_retval is used twice, once as source text in the report and once as the returned expression,
// but it is evaluated just once.
#define ERR_FAIL_V(m_retval)                                                                                           \
    if (true) {                                                                                                        \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed. Returning: " #m_retval);                    \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)

// Takes the return value first and the message second, like the other _V_MSG forms.
#define ERR_FAIL_V_MSG(m_retval, m_msg)                                                                                \
    if (true) {                                                                                                        \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed. Returning: " #m_retval, m_msg);             \
        return m_retval;                                                                                               \
    } else                                                                                                             \
        ((void)0)

// Marks a place that must not be reached. Unlike DEV_ASSERT it stays active in builds with NDEBUG.
#define CRASH_NOW()                                                                                                    \
    if (true) {                                                                                                        \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Method failed.");                                   \
        _err_flush_stdout();                                                                                           \
        GENERATE_TRAP();                                                                                               \
    } else                                                                                                             \
        ((void)0)

// The message may be a run-time String, which is the way to get values into a fatal report, as the
// fixed text holds none.
#define CRASH_NOW_MSG(m_msg)                                                                                           \
    if (true) {                                                                                                        \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: Method failed.", m_msg);                            \
        _err_flush_stdout();                                                                                           \
        GENERATE_TRAP();                                                                                               \
    } else                                                                                                             \
        ((void)0)

// -- Plain prints ---------------------------------------------------------------------------------

#define ERR_PRINT(m_msg) _err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg)

// The flag is a static inside the expansion, so each place in the source has its own: one use in a
// loop of 1000 passes prints once, while two uses in the same function print once each. m_msg is
// evaluated only when it is printed. The flag is not reset while the program runs.
#define ERR_PRINT_ONCE(m_msg)                                                                                          \
    if (true) {                                                                                                        \
        static bool first_print = true;                                                                                \
        if (first_print) {                                                                                             \
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg);                                                 \
            first_print = false;                                                                                       \
        }                                                                                                              \
    } else                                                                                                             \
        ((void)0)

// Passes the text as the error, with an empty message, so a handler finds the warning in p_error.
// Control goes on with the next statement.
#define WARN_PRINT(m_msg) _err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg, ERR_HANDLER_WARNING)

// Its flag is separate from that of an ERR_PRINT_ONCE nearby, so a warning and an error at
// neighbouring lines do not silence each other.
#define WARN_PRINT_ONCE(m_msg)                                                                                         \
    if (true) {                                                                                                        \
        static bool first_print = true;                                                                                \
        if (first_print) {                                                                                             \
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_msg, ERR_HANDLER_WARNING);                            \
            first_print = false;                                                                                       \
        }                                                                                                              \
    } else                                                                                                             \
        ((void)0)

// Own invariants: checked in debug builds only, never a substitute for an error check.
#ifdef NDEBUG
#define DEV_ASSERT(m_cond) ((void)0)
#else
// States what must hold, the opposite sense of ERR_FAIL_COND: DEV_ASSERT(n > 0) stops when n is 0.
// With NDEBUG the argument vanishes unevaluated, so it must not contain work the program needs,
// such as a call that changes state.
#define DEV_ASSERT(m_cond)                                                                                             \
    if (unlikely(!(m_cond))) {                                                                                         \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "FATAL: DEV_ASSERT failed  \"" #m_cond "\" is false.");     \
        _err_flush_stdout();                                                                                           \
        GENERATE_TRAP();                                                                                               \
    } else                                                                                                             \
        ((void)0)
#endif

#endif // VEXEL_ERROR_MACROS_H
