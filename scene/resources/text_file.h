#ifndef VEXEL_TEXT_FILE_H
#define VEXEL_TEXT_FILE_H

// TextFile: a resource holding the whole text of one plain text file and the path it was read
// from. Scripts see only the Resource interface; engine code reads and replaces the text.

#include "core/io/resource.h"

class TextFile : public Resource {
    VXCLASS(TextFile, Resource);

    String text;
    String path;

public:
    virtual bool has_text() const { return !text.empty(); }
    virtual String get_text() const { return text; }
    virtual void set_text(const String &p_code) { text = p_code; }
    // Reads the file at p_path (decoded from UTF-8) and remembers the path; on failure the text
    // stays as it was and the error is returned.
    Error load_text(const String &p_path);
    // Reads the remembered path again.
    void reload_from_path() override;

    TextFile() {}
};

#endif // VEXEL_TEXT_FILE_H
