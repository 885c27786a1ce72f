#ifndef VEXEL_TRANSLATION_LOADER_PO_H
#define VEXEL_TRANSLATION_LOADER_PO_H

// TranslationLoaderPO: loads gettext catalogues, PO text files and compiled MO files, as
// Translations. The format is told by the first four bytes (the MO magic 0x950412de), not by the
// extension. The catalogue's locale comes from the "Language" (or "X-Language") line of its header
// entry, the entry of empty source text; a catalogue without one is refused.
//
// MO tables come from outside: every count, offset and length is checked against the file before
// it is read, and a bad one fails the load as ERR_FILE_CORRUPT.

#include "core/io/file_access.h"
#include "core/io/resource_loader.h"
#include "core/string/translation.h"

class TranslationLoaderPO : public ResourceFormatLoader {
    VXCLASS(TranslationLoaderPO, ResourceFormatLoader);

public:
    // Reads the whole catalogue from p_file (taken over and closed). Null on failure, with the
    // report; r_error is OK only when a catalogue comes back. p_path names the file in messages
    // (the file's own path when empty).
    static Ref<Resource> load_translation(FileAccessRef p_file, Error *r_error = nullptr, const String &p_path = "");

    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override { return p_type == "Translation"; }
    String get_resource_type(const String &p_path) const override;
};

#endif // VEXEL_TRANSLATION_LOADER_PO_H
