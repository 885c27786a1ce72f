// The script-facing engine object and the engine's credits. Part of the core_bind family.

#include "core/bind/core_bind.h"
#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/string/print_string.h"

_Engine *_Engine::singleton = nullptr;

namespace {

// -- Credits and licences -----------------------------------------------------------------------------
// UTF-8 name lists, each ended by a null entry.

const char *const AUTHORS_LEAD_DEVELOPERS[] = {nullptr};
const char *const AUTHORS_PROJECT_MANAGERS[] = {nullptr};
const char *const AUTHORS_FOUNDERS[] = {nullptr};
const char *const AUTHORS_DEVELOPERS[] = {"Vexel contributors", nullptr};

struct CopyrightPart {
    const char *license;
    const char *const *files;
    const char *const *copyright_statements;
    int file_count;
    int copyright_count;
};

struct CopyrightComponent {
    const char *name;
    const CopyrightPart *parts;
    int part_count;
};

const char *const ENGINE_FILES[] = {"*"};
const char *const ENGINE_COPYRIGHT[] = {"Vexel contributors."};
const CopyrightPart ENGINE_PARTS[] = {{"Expat", ENGINE_FILES, ENGINE_COPYRIGHT, 1, 1}};

// The libraries the engine links from the system: their licences come with their packages.
const char *const SYSTEM_FILES[] = {"(system package)"};
const char *const ZLIB_COPYRIGHT[] = {"1995-2022, Jean-loup Gailly and Mark Adler"};
const char *const ZSTD_COPYRIGHT[] = {"Meta Platforms, Inc. and affiliates."};
const char *const MBEDTLS_COPYRIGHT[] = {"The Mbed TLS Contributors"};
const char *const CLIPPER_COPYRIGHT[] = {"2010-2017, Angus Johnson"};
const char *const MINIZIP_COPYRIGHT[] = {"1998-2010, Gilles Vollant", "2007-2008, Even Rouault",
                                         "2009-2010, Mathias Svensson"};
const CopyrightPart ZLIB_PARTS[] = {{"Zlib", SYSTEM_FILES, ZLIB_COPYRIGHT, 1, 1}};
const CopyrightPart ZSTD_PARTS[] = {{"BSD-3-clause", SYSTEM_FILES, ZSTD_COPYRIGHT, 1, 1}};
const CopyrightPart MBEDTLS_PARTS[] = {{"Apache-2.0", SYSTEM_FILES, MBEDTLS_COPYRIGHT, 1, 1}};
const CopyrightPart CLIPPER_PARTS[] = {{"BSL-1.0", SYSTEM_FILES, CLIPPER_COPYRIGHT, 1, 1}};
const CopyrightPart MINIZIP_PARTS[] = {{"Zlib", SYSTEM_FILES, MINIZIP_COPYRIGHT, 1, 3}};

const CopyrightComponent COPYRIGHT_INFO[] = {
    {"Vexel Engine", ENGINE_PARTS, 1}, {"zlib", ZLIB_PARTS, 1},       {"Zstandard", ZSTD_PARTS, 1},
    {"Mbed TLS", MBEDTLS_PARTS, 1},    {"Clipper", CLIPPER_PARTS, 1}, {"MiniZip", MINIZIP_PARTS, 1},
};

const char ENGINE_LICENSE_TEXT[] = "Copyright (c) Vexel contributors.\n"
                                   "\n"
                                   "Permission is hereby granted, free of charge, to any person obtaining\n"
                                   "a copy of this software and associated documentation files (the\n"
                                   "\"Software\"), to deal in the Software without restriction, including\n"
                                   "without limitation the rights to use, copy, modify, merge, publish,\n"
                                   "distribute, sublicense, and/or sell copies of the Software, and to\n"
                                   "permit persons to whom the Software is furnished to do so, subject to\n"
                                   "the following conditions:\n"
                                   "\n"
                                   "The above copyright notice and this permission notice shall be\n"
                                   "included in all copies or substantial portions of the Software.\n"
                                   "\n"
                                   "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND,\n"
                                   "EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF\n"
                                   "MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.\n"
                                   "IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY\n"
                                   "CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT,\n"
                                   "TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE\n"
                                   "SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n";

// The licences of the components above, by name. The full texts of the longer ones ship with the
// system packages of the libraries; the entry names where.
const char *const LICENSE_NAMES[] = {"Expat", "Zlib", "BSD-3-clause", "Apache-2.0", "BSL-1.0"};
const char *const LICENSE_BODIES[] = {
    ENGINE_LICENSE_TEXT,
    "This software is provided 'as-is', without any express or implied\n"
    "warranty. In no event will the authors be held liable for any damages\n"
    "arising from the use of this software.\n"
    "\n"
    "Permission is granted to anyone to use this software for any purpose,\n"
    "including commercial applications, and to alter it and redistribute it\n"
    "freely, subject to the following restrictions:\n"
    "\n"
    "1. The origin of this software must not be misrepresented; you must not\n"
    "   claim that you wrote the original software. If you use this software\n"
    "   in a product, an acknowledgment in the product documentation would be\n"
    "   appreciated but is not required.\n"
    "2. Altered source versions must be plainly marked as such, and must not be\n"
    "   misrepresented as being the original software.\n"
    "3. This notice may not be removed or altered from any source distribution.\n",
    "The BSD 3-clause licence: see /usr/share/common-licenses/BSD.\n",
    "The Apache License, Version 2.0: see /usr/share/common-licenses/Apache-2.0.\n",
    "The Boost Software License, Version 1.0: see the copyright file of the polyclipping package.\n",
};

Engine *_engine() {
    return Engine::get_singleton();
}

} // namespace

Array string_list_to_array(const char *const *p_strings) {
    Array strings;
    for (const char *const *text = p_strings; text && *text; text++) {
        ERR_FAIL_COND_V(strings.push_back(String::utf8(*text)) != OK, Array());
    }
    return strings;
}

Array counted_string_list_to_array(const char *const *p_strings, int p_count) {
    Array strings;
    for (int i = 0; i < p_count; i++) {
        ERR_FAIL_COND_V(strings.push_back(String::utf8(p_strings[i])) != OK, Array());
    }
    return strings;
}

void _Engine::set_iterations_per_second(int p_ips) {
    _engine()->set_iterations_per_second(p_ips);
}
int _Engine::get_iterations_per_second() const {
    return _engine()->get_iterations_per_second();
}
void _Engine::set_physics_jitter_fix(float p_threshold) {
    _engine()->set_physics_jitter_fix(p_threshold);
}
float _Engine::get_physics_jitter_fix() const {
    return _engine()->get_physics_jitter_fix();
}
float _Engine::get_physics_interpolation_fraction() const {
    return _engine()->get_physics_interpolation_fraction();
}
void _Engine::set_target_fps(int p_fps) {
    _engine()->set_target_fps(p_fps);
}
int _Engine::get_target_fps() const {
    return _engine()->get_target_fps();
}
void _Engine::set_time_scale(float p_scale) {
    _engine()->set_time_scale(p_scale);
}
float _Engine::get_time_scale() {
    return _engine()->get_time_scale();
}
int _Engine::get_frames_drawn() {
    return (int)(uint32_t)_engine()->get_frames_drawn();
}
float _Engine::get_frames_per_second() const {
    return _engine()->get_frames_per_second();
}
uint64_t _Engine::get_physics_frames() const {
    return _engine()->get_physics_frames();
}
uint64_t _Engine::get_idle_frames() const {
    return _engine()->get_idle_frames();
}
MainLoop *_Engine::get_main_loop() const {
    return OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
}

Dictionary _Engine::get_version_info() const {
    return _engine()->get_version_info();
}

Dictionary _Engine::get_author_info() const {
    Dictionary authors;
    authors["lead_developers"] = string_list_to_array(AUTHORS_LEAD_DEVELOPERS);
    authors["project_managers"] = string_list_to_array(AUTHORS_PROJECT_MANAGERS);
    authors["founders"] = string_list_to_array(AUTHORS_FOUNDERS);
    authors["developers"] = string_list_to_array(AUTHORS_DEVELOPERS);
    return authors;
}

Array _Engine::get_copyright_info() const {
    Array components;
    for (const CopyrightComponent &component : COPYRIGHT_INFO) {
        Dictionary entry;
        entry["name"] = String::utf8(component.name);
        Array parts;
        for (int i = 0; i < component.part_count; i++) {
            const CopyrightPart &part = component.parts[i];
            Dictionary part_entry;
            part_entry["files"] = counted_string_list_to_array(part.files, part.file_count);
            part_entry["copyright"] = counted_string_list_to_array(part.copyright_statements, part.copyright_count);
            part_entry["license"] = String::utf8(part.license);
            ERR_FAIL_COND_V(parts.push_back(part_entry) != OK, Array());
        }
        entry["parts"] = parts;
        ERR_FAIL_COND_V(components.push_back(entry) != OK, Array());
    }
    return components;
}

Dictionary _Engine::get_donor_info() const {
    return _engine()->get_donor_info();
}

Dictionary _Engine::get_license_info() const {
    Dictionary licenses;
    for (size_t i = 0; i < sizeof(LICENSE_NAMES) / sizeof(LICENSE_NAMES[0]); i++) {
        licenses[String(LICENSE_NAMES[i])] = String(LICENSE_BODIES[i]);
    }
    return licenses;
}

String _Engine::get_license_text() const {
    return String(ENGINE_LICENSE_TEXT);
}

bool _Engine::is_in_physics_frame() const {
    return _engine()->is_in_physics_frame();
}

bool _Engine::has_singleton(const String &p_name) const {
    return _engine()->has_singleton(p_name);
}

Object *_Engine::get_singleton_object(const String &p_name) const {
    return _engine()->get_singleton_object(p_name);
}

void _Engine::set_print_error_messages(bool p_enabled) {
    _print_error_enabled = p_enabled;
}

bool _Engine::is_printing_error_messages() const {
    return _print_error_enabled;
}

void _Engine::_bind_methods() {
    ClassDB::bind_method("set_iterations_per_second", &_Engine::set_iterations_per_second);
    ClassDB::bind_method("get_iterations_per_second", &_Engine::get_iterations_per_second);
    ClassDB::bind_method("set_physics_jitter_fix", &_Engine::set_physics_jitter_fix);
    ClassDB::bind_method("get_physics_jitter_fix", &_Engine::get_physics_jitter_fix);
    ClassDB::bind_method("get_physics_interpolation_fraction", &_Engine::get_physics_interpolation_fraction);
    ClassDB::bind_method("set_target_fps", &_Engine::set_target_fps);
    ClassDB::bind_method("get_target_fps", &_Engine::get_target_fps);
    ClassDB::bind_method("set_time_scale", &_Engine::set_time_scale);
    ClassDB::bind_method("get_time_scale", &_Engine::get_time_scale);
    ClassDB::bind_method("get_frames_drawn", &_Engine::get_frames_drawn);
    ClassDB::bind_method("get_frames_per_second", &_Engine::get_frames_per_second);
    ClassDB::bind_method("get_physics_frames", &_Engine::get_physics_frames);
    ClassDB::bind_method("get_idle_frames", &_Engine::get_idle_frames);
    ClassDB::bind_method("get_main_loop", &_Engine::get_main_loop);
    ClassDB::bind_method("get_version_info", &_Engine::get_version_info);
    ClassDB::bind_method("get_author_info", &_Engine::get_author_info);
    ClassDB::bind_method("get_copyright_info", &_Engine::get_copyright_info);
    ClassDB::bind_method("get_donor_info", &_Engine::get_donor_info);
    ClassDB::bind_method("get_license_info", &_Engine::get_license_info);
    ClassDB::bind_method("get_license_text", &_Engine::get_license_text);
    ClassDB::bind_method("is_in_physics_frame", &_Engine::is_in_physics_frame);
    ClassDB::bind_method("has_singleton", &_Engine::has_singleton);
    ClassDB::bind_method("get_singleton", &_Engine::get_singleton_object);
    ClassDB::bind_method("set_editor_hint", &_Engine::set_editor_hint);
    ClassDB::bind_method("is_editor_hint", &_Engine::is_editor_hint);
    ClassDB::bind_method("set_print_error_messages", &_Engine::set_print_error_messages);
    ClassDB::bind_method("is_printing_error_messages", &_Engine::is_printing_error_messages);

    const char *cls = "_Engine";
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editor_hint"), "set_editor_hint", "is_editor_hint");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "print_error_messages"), "set_print_error_messages",
                          "is_printing_error_messages");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "iterations_per_second"), "set_iterations_per_second",
                          "get_iterations_per_second");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "target_fps"), "set_target_fps", "get_target_fps");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "time_scale"), "set_time_scale", "get_time_scale");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "physics_jitter_fix"), "set_physics_jitter_fix",
                          "get_physics_jitter_fix");
}
