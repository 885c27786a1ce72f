/*
 * Makes an imported source asset loadable by following the text record stored beside it,
 * "<path>.import", to the converted file. Queries about one path go through _get_path_and_type,
 * which opens and parses the record afresh on each call, so nothing is cached between calls. load
 * then hands the converted path to ResourceLoader::_load with the source path as the original
 * name, and a per-thread stack of converted paths stops records that lead back to each other. The
 * plug-in list serves the questions about extensions and import rank; loading does not consult it.
 */
#include "core/io/resource_importer.h"

#include "core/io/file_access.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/variant/variant_parser.h"

ResourceFormatImporter *ResourceFormatImporter::singleton = nullptr;

namespace {

// The imported paths this thread is loading through records right now: a record that leads back
// to one of them (itself, or through another record) is a cycle, refused instead of recursing.
thread_local Vector<String> importing;

} // namespace

void ResourceImporter::_bind_methods() {
    ClassDB::bind_integer_constant(get_class_static(), "ImportOrder", "IMPORT_ORDER_DEFAULT", IMPORT_ORDER_DEFAULT);
    ClassDB::bind_integer_constant(get_class_static(), "ImportOrder", "IMPORT_ORDER_SCENE", IMPORT_ORDER_SCENE);
}

// Reads key by key until the file ends or a section other than "remap" starts, then accepts the
// record only if both path and type were found. On an error r_record may be partly filled, so
// callers must look at the result before using it.
Error ResourceFormatImporter::_get_path_and_type(const String &p_path, ImportRecord &r_record, bool *r_valid) const {
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path + ".import", FileAccess::READ, &err);
    if (!f) {
        if (r_valid) {
            *r_valid = false;
        }
        // A failed open that reports no error still becomes ERR_CANT_OPEN, so a caller cannot take
        // an empty record for a good one.
        return err == OK ? ERR_CANT_OPEN : err;
    }
    // Set before parsing, so a record without a "valid" key counts as valid.
    if (r_valid) {
        *r_valid = true;
    }

    VariantParser::StreamFile stream(f);
    int line = 0;
    bool path_found = false;
    OS *os = OS::get_singleton();
    while (true) {
        String assign;
        Variant value;
        VariantParser::Tag next_tag;
        String error_text;
        err = VariantParser::read_tag_or_assignment(&stream, line, error_text, next_tag, assign, value);
        if (err == ERR_FILE_EOF) {
            break; // the record is checked below, as after a following section
        }
        if (err != OK) {
            ERR_PRINT("ResourceFormatImporter::load - " + p_path + ".import:" + itos(line) + " error: " + error_text);
            return err;
        }

        // An empty name means a section tag was read rather than an assignment. "remap" is stepped
        // into and another tag ends the reading, which keeps keys of later sections from
        // overwriting the ones gathered here.
        if (assign.empty()) {
            if (next_tag.name != "remap") {
                break;
            }
            continue;
        }
        // The first "path.<feature>" whose feature the system has wins, and later path keys are
        // then ignored. With "path.s3tc" followed by "path.etc2" on a system that has only etc2,
        // the first is skipped, the slice after the dot of the second gives "etc2", and its value
        // is taken.
        if (!path_found && assign.begins_with("path.") && r_record.path.empty()) {
            const String feature = assign.get_slicec('.', 1);
            if (os && os->has_feature(feature)) {
                r_record.path = value;
                path_found = true;
            }
            continue;
        }
        // The plain key is used only when no feature path matched before it, so the order of lines
        // in the record matters.
        if (!path_found && assign == "path") {
            r_record.path = value;
            path_found = true;
            continue;
        }
        if (assign == "type") {
            r_record.type = value;
        } else if (assign == "importer") {
            r_record.importer = value;
        } else if (assign == "group_file") {
            r_record.group_file = value;
        } else if (assign == "metadata") {
            r_record.metadata = value;
        } else if (assign == "valid") {
            if (r_valid) {
                *r_valid = value;
            }
        }
    }

    // A record that names no file or no class cannot be loaded, wherever the file ends.
    if (r_record.path.empty() || r_record.type.empty()) {
        return ERR_FILE_CORRUPT;
    }
    return OK;
}

Ref<Resource> ResourceFormatImporter::load(const String &p_path, const String & /*p_original_path*/, Error *r_error) {
    ImportRecord record;
    const Error err = _get_path_and_type(p_path, record);
    if (err != OK) {
        if (r_error) {
            *r_error = err;
        }
        return Ref<Resource>();
    }
    // The stack holds converted paths, not the source being asked for, hence the separate test for
    // a record that names itself. If a leads to b and b back to a, loading a pushes b, loading b
    // pushes a, and the second reading of a's record finds b on the stack and is refused.
    if (importing.find(record.path) != -1 || record.path == p_path) {
        if (r_error) {
            *r_error = ERR_CYCLIC_LINK;
        }
        ERR_FAIL_V_MSG(Ref<Resource>(), "Import record of '" + p_path + "' leads back to '" + record.path + "'.");
    }
    importing.push_back(record.path);
    // Goes to the loader table directly, without the cache, the path remapping or the loading
    // marks of ResourceLoader::load. The recorded class serves as type hint, and r_error is filled
    // by that call. There must be no return between the push above and the shrink below, or the
    // path would stay refused on this thread.
    Ref<Resource> res = ResourceLoader::_load(record.path, p_path, record.type, r_error);
    (void)importing.resize(importing.size() - 1); // a private stack shrinks in place
    return res;
}

bool ResourceFormatImporter::exists(const String &p_path) const {
    return FileAccess::exists(p_path + ".import");
}

// Several plug-ins may take the same extension; `seen` keeps this call from adding it twice.
// Entries already in the caller's list are not compared.
void ResourceFormatImporter::get_recognized_extensions(List<String> *p_extensions) const {
    Set<String> seen;
    for (int i = 0; i < importers.size(); i++) {
        List<String> local;
        importers[i]->get_recognized_extensions(&local);
        for (const List<String>::Element *E = local.front(); E; E = E->next()) {
            if (!seen.has(E->get())) {
                seen.insert(E->get());
                p_extensions->push_back(E->get());
            }
        }
    }
}

void ResourceFormatImporter::get_recognized_extensions_for_type(const String &p_type,
                                                                List<String> *p_extensions) const {
    if (p_type.empty()) {
        get_recognized_extensions(p_extensions);
        return;
    }
    Set<String> seen;
    for (int i = 0; i < importers.size(); i++) {
        const String resource_type = importers[i]->get_resource_type();
        // Keeps plug-ins whose resource class derives from the requested one. A plug-in that names
        // no class is left out here, though the untyped query above includes it.
        if (resource_type.empty() || !ClassDB::is_parent_class(resource_type, p_type)) {
            continue;
        }
        List<String> local;
        importers[i]->get_recognized_extensions(&local);
        for (const List<String>::Element *E = local.front(); E; E = E->next()) {
            if (!seen.has(E->get())) {
                seen.insert(E->get());
                p_extensions->push_back(E->get());
            }
        }
    }
}

// The presence of a record decides, not the extension, and the type hint is ignored.
bool ResourceFormatImporter::matches_path(const String &p_path, const String & /*p_for_type*/) const {
    return FileAccess::exists(p_path + ".import");
}

String ResourceFormatImporter::get_resource_type(const String &p_path) const {
    ImportRecord record;
    if (_get_path_and_type(p_path, record) != OK) {
        return String();
    }
    return record.type;
}

void ResourceFormatImporter::get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types) {
    ImportRecord record;
    if (_get_path_and_type(p_path, record) != OK) {
        return;
    }
    // Lists what the converted file depends on, asked through the loader table; the converted file
    // itself is not added.
    ResourceLoader::get_dependencies(record.path, p_dependencies, p_add_types);
}

bool ResourceFormatImporter::is_import_current(const String &p_path) const {
    ImportRecord record;
    bool valid = true;
    (void)_get_path_and_type(p_path, record, &valid);
    return valid;
}

// With a record, the plug-in it names decides; without one, the plug-in of highest priority for
// the extension does. A record that is unreadable or names an unknown plug-in gives 0 and does not
// fall back to the extension.
int ResourceFormatImporter::get_import_rank(const String &p_path) const {
    Ref<ResourceImporter> chosen;
    if (FileAccess::exists(p_path + ".import")) {
        ImportRecord record;
        if (_get_path_and_type(p_path, record) == OK) {
            for (int i = 0; i < importers.size(); i++) {
                if (importers[i]->get_importer_key() == record.importer) {
                    chosen = importers[i];
                    break;
                }
            }
        }
    } else {
        const String extension = p_path.get_extension().to_lower();
        float priority = 0;
        for (int i = 0; i < importers.size(); i++) {
            List<String> local;
            importers[i]->get_recognized_extensions(&local);
            // The strict comparison keeps the earlier plug-in on a tie, and one with priority 0 or
            // less is never chosen. Priorities 1.0, 2.0, 2.0 select the second. The path's
            // extension was lowered, so plug-ins must list theirs in lower case to be found.
            if (local.find(extension) && importers[i]->get_priority() > priority) {
                chosen = importers[i];
                priority = importers[i]->get_priority();
            }
        }
    }
    return chosen.is_valid() ? chosen->get_import_rank() : 0;
}

String ResourceFormatImporter::get_import_group_path(const String &p_path) const {
    ImportRecord record;
    bool valid = true;
    (void)_get_path_and_type(p_path, record, &valid);
    return valid ? record.group_file : String();
}

Variant ResourceFormatImporter::get_import_metadata(const String &p_path) const {
    ImportRecord record;
    if (_get_path_and_type(p_path, record) != OK) {
        return Variant();
    }
    return record.metadata;
}

bool ResourceFormatImporter::matches_import_extension(const String &p_path) const {
    // Calls the base version by name because the override in this class tests for a record
    // instead. The base compares extensions and gets them from this class's
    // get_recognized_extensions.
    return ResourceFormatLoader::matches_path(p_path);
}

String ResourceFormatImporter::get_internal_resource_path(const String &p_path) const {
    ImportRecord record;
    if (_get_path_and_type(p_path, record) != OK) {
        return String();
    }
    return record.path;
}

ResourceFormatImporter::ResourceFormatImporter() {
    singleton = this;
}

ResourceFormatImporter::~ResourceFormatImporter() {
    // Destroying an instance that a newer one has replaced must not clear the newer one's
    // registration.
    if (singleton == this) {
        singleton = nullptr;
    }
}
