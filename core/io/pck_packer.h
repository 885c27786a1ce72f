#ifndef VEXEL_PCK_PACKER_H
#define VEXEL_PCK_PACKER_H

// PCKPacker: writes a ".pck" pack that the pack reader mounts. A script starts a pack, adds files
// (a path inside the pack and a source file on disk) and flushes, which writes the directory and
// copies the contents through one 64 KiB buffer.
//
// Layout (little-endian): "VXPC", u32 pack version 1, u32 engine 3, 5, 0, 16 x u32 reserved,
// u32 file count, per file (u32 length + UTF-8 path, u64 offset, u64 size, 16 zero bytes of MD5),
// padding to the alignment, then each file's data padded to the alignment.
//
// The pack is written through a safe save (core/io/safe_save.h) and put in its target's place when
// flush succeeds: a failed flush leaves no half-written pack under the target's name.

#include "core/io/file_access.h"
#include "core/io/safe_save.h"
#include "core/object/reference.h"
#include "core/templates/vector.h"

class PCKPacker : public Reference {
    VXCLASS(PCKPacker, Reference);

    struct File {
        String path;        // inside the pack
        String src_path;    // on disk
        uint64_t size = 0;  // the source's length when added
        uint64_t offset_offset = 0; // where the entry's offset field sits
        uint64_t size_offset = 0;   // where the entry's size field sits
    };

    OwnedPtr<SafeSave> save; // the pack being written, between pck_start and flush
    FileAccessRef file;      // its temporary file; null outside that time
    int alignment = 0;
    Vector<File> files;

    void _drop();

protected:
    static void _bind_methods();

public:
    Error pck_start(const String &p_file, int p_alignment = 0);
    Error add_file(const String &p_file, const String &p_src);
    // A source that cannot be read at flush fails the pack; one that shrank since add_file is
    // stored as it now is, its entry recording the size actually written.
    Error flush(bool p_verbose = false);

    ~PCKPacker() override;
};

#endif // VEXEL_PCK_PACKER_H
