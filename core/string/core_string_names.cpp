/*
 * Holds the process-wide set of names interned ahead of use: create builds the one instance, whose
 * constructor interns each text through StaticCString, and free deletes it and so gives the names
 * back. Both need the StringName table open, so create comes after StringName::setup and free
 * before StringName::cleanup.
 */
#include "core/string/core_string_names.h"

#include "core/error/error_macros.h"
#include "core/os/memory.h"

CoreStringNames *CoreStringNames::singleton = nullptr;

void CoreStringNames::create() {
    // A second instance would replace the first and leak it with all its names.
    ERR_FAIL_COND(singleton);
    // With the table closed, each StringName constructor would report and leave its member empty,
    // so all the names would compare equal.
    singleton = memnew(CoreStringNames);
}

void CoreStringNames::free() {
    if (!singleton) {
        return;
    }
    // The members' destructors release the names here; once the table has closed, each release
    // would be reported.
    memdelete(singleton);
    // Cleared so that a later start-up cycle passes the check in create.
    singleton = nullptr;
}

// The members are initialised in declaration order, which is the order the names are interned in.
CoreStringNames::CoreStringNames()
    : _free(StaticCString::create("free")), changed(StaticCString::create("changed")),
      _meta(StaticCString::create("__meta__")), script(StaticCString::create("script")),
      script_changed(StaticCString::create("script_changed")), _pdcdata(StaticCString::create("___pdcdata")),
      _getvar(StaticCString::create("__getvar")), _iter_init(StaticCString::create("_iter_init")),
      _iter_next(StaticCString::create("_iter_next")), _iter_get(StaticCString::create("_iter_get")),
      get_rid(StaticCString::create("get_rid")), _to_string(StaticCString::create("_to_string")),
      _custom_features(StaticCString::create("_custom_features")), x(StaticCString::create("x")),
      y(StaticCString::create("y")), z(StaticCString::create("z")), w(StaticCString::create("w")),
      r(StaticCString::create("r")), g(StaticCString::create("g")), b(StaticCString::create("b")),
      a(StaticCString::create("a")), position(StaticCString::create("position")), size(StaticCString::create("size")),
      end(StaticCString::create("end")), basis(StaticCString::create("basis")), origin(StaticCString::create("origin")),
      normal(StaticCString::create("normal")), d(StaticCString::create("d")), h(StaticCString::create("h")),
      s(StaticCString::create("s")), v(StaticCString::create("v")), r8(StaticCString::create("r8")),
      g8(StaticCString::create("g8")), b8(StaticCString::create("b8")), a8(StaticCString::create("a8")) {}
