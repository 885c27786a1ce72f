#ifndef VEXEL_ENGINE_H
#define VEXEL_ENGINE_H

// Engine: the process-wide singleton for facts about the running engine. So far it answers the
// informational queries (version, donors); the engine settings it also owns come with them later.
//
// Every query builds a new value from constants fixed at build time: nothing is cached, and any
// thread may ask.

#include "core/dictionary.h"
#include "core/ustring.h"

class Engine {
    static Engine *singleton; // the live instance; null while there is none

public:
    static Engine *get_singleton() { return singleton; }

    // "major", "minor", "patch", "hex", "status", "build", "year", "hash" ("unknown" when the build
    // has no revision) and "string" (e.g. "3.5-rc8 (official)"), in that order.
    Dictionary get_version_info() const;
    // Each donor tier's key mapped to an Array of its names (Strings), tiers in a fixed order; a tier
    // without names still has its key, with an empty Array.
    Dictionary get_donor_info() const;

    // The readable version from the fields of a version dictionary: major.minor, ".patch" only
    // when patch is not 0, then "-status (build)".
    static String _compose_version_string(const Dictionary &p_info);

    // Becomes the singleton.
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
};

#endif // VEXEL_ENGINE_H
