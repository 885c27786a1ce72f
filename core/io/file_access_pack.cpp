/*
 * Mounts packs by parsing their directories into one registry, then serves file reads and
 * directory listings from it. add_pack asks each reader in turn; PackedSourcePCK finds the header,
 * checks the whole directory and hands its entries to add_path, which stores them by path hash for
 * opening and by name in a tree for listing. try_open_path looks up the hash and has the entry's
 * reader make a FileAccessPack, which keeps its own handle on the pack. DirAccessPack walks the
 * tree through borrowed pointers, so the registry must outlive it, and readers must be added
 * before a pack can mount.
 */
#include "core/io/file_access_pack.h"

#include "core/os/os.h"

// Sections: the registry; the ".pck" reader; FileAccessPack; DirAccessPack.

// The newest engine version whose packs this reader takes; older packs are read as well.
static const uint32_t PACK_ENGINE_MAJOR = 3;
static const uint32_t PACK_ENGINE_MINOR = 5;

// -- The registry ---------------------------------------------------------------------------------

PackedData *PackedData::singleton = nullptr;

PackedData::PathMD5::PathMD5(const String &p_path) {
    Vector<uint8_t> digest = p_path.md5_buffer();
    if (digest.size() != 16) {
        return; // the digest could not be made; the zero key finds nothing that was registered
    }
    // Shifting byte by byte gives the same key on hosts of either byte order. A digest starting 01
    // 02 with the next six bytes zero gives a = 0x0201.
    for (int i = 0; i < 8; i++) {
        a |= (uint64_t)digest[i] << (8 * i);
        b |= (uint64_t)digest[8 + i] << (8 * i);
    }
}

PackedData::PackedData() {
    singleton = this;
    root = memnew(PackedDir);
}

PackedData::~PackedData() {
    // Entries in files point at these readers without owning them, so nothing may be opened
    // through the registry once this loop has started.
    for (int i = 0; i < sources.size(); i++) {
        memdelete(sources[i]);
    }
    sources.clear();
    if (root) {
        free_dir_tree(root);
        root = nullptr;
    }
    files.clear();
    // A registry created later has taken over the pointer, and destroying this one must not clear
    // it.
    if (singleton == this) {
        singleton = nullptr;
    }
}

void PackedData::free_dir_tree(PackedDir *p_dir) {
    // Without recursion: a pack's paths can nest directories deeper than the stack would hold.
    // Each directory's children go first, in name order, then the directory.
    Vector<PackedDir *> pending;
    if (pending.push_back(p_dir)) {
        return; // out of memory, reported by the allocator
    }
    while (!pending.empty()) {
        PackedDir *dir = pending[pending.size() - 1];
        Map<String, PackedDir *>::Element *first = dir->subdirs.front();
        if (first) {
            PackedDir *child = first->get();
            // Unlinking the child before visiting it makes the next look at this directory find a
            // different one. For a root holding a and b, a is freed, then b, then the root; with
            // the link left in place, the freed child would be visited again.
            dir->subdirs.erase(first);
            if (pending.push_back(child)) {
                return;
            }
            continue;
        }
        (void)pending.resize(pending.size() - 1); // a private stack shrinks in place
        memdelete(dir);
    }
}

void PackedData::add_pack_source(PackSource *p_source) {
    if (p_source) {
        sources.push_back(p_source);
    }
}

bool PackedData::add_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) {
    // The first reader that accepts the file ends the search, so the order of add_pack_source
    // decides which one owns the entries. With no readers added, the result is false.
    for (int i = 0; i < sources.size(); i++) {
        if (sources[i]->try_open_pack(p_path, p_replace_files, p_offset)) {
            return true;
        }
    }
    return false;
}

void PackedData::add_path(const String &p_pkg_path, const String &p_path, uint64_t p_ofs, uint64_t p_size,
                          const uint8_t *p_md5, PackSource *p_src, bool p_replace_files) {
    const PathMD5 key(p_path);
    const bool exists = files.has(key);

    if (!exists || p_replace_files) {
        PackedFile pf;
        pf.pack = p_pkg_path;
        pf.offset = p_ofs;
        pf.size = p_size;
        if (p_md5) {
            memcpy(pf.md5, p_md5, sizeof(pf.md5));
        }
        pf.src = p_src;
        files.insert(key, pf);
    }
    if (exists) {
        return; // its directory chain and name are in the tree already
    }

    ERR_FAIL_COND(!root);
    const String p = p_path.replace_first("res://", "");
    PackedDir *cd = root;
    if (p.find("/") != -1) {
        Vector<String> ds = p.get_base_dir().split("/");
        for (int j = 0; j < ds.size(); j++) {
            Map<String, PackedDir *>::Element *E = cd->subdirs.find(ds[j]);
            if (E) {
                cd = E->get();
                continue;
            }
            PackedDir *pd = memnew(PackedDir);
            ERR_FAIL_COND(!pd);
            pd->name = ds[j];
            pd->parent = cd;
            if (!cd->subdirs.insert(pd->name, pd)) {
                memdelete(pd);
                return;
            }
            cd = pd;
        }
    }
    String filename = p_path.get_file();
    if (!filename.empty()) {
        cd->files.insert(filename);
    }
}

FileAccess *PackedData::try_open_path(const String &p_path) {
    Map<PathMD5, PackedFile>::Element *E = files.find(PathMD5(p_path));
    if (!E) {
        return nullptr;
    }
    if (E->get().offset == 0) {
        return nullptr; // no data: the entry counts as absent
    }
    // The reader gets a pointer to the registry's own entry, not a copy; FileAccessPack copies it,
    // so an open file keeps its range even if a later mount replaces the entry.
    return E->get().src->get_file(p_path, &E->get());
}

bool PackedData::has_path(const String &p_path) {
    return files.has(PathMD5(p_path));
}

DirAccess *PackedData::try_open_directory(const String &p_path) {
    DirAccess *da = memnew(DirAccessPack());
    if (!da) {
        return nullptr;
    }
    if (da->change_dir(p_path) != OK) {
        memdelete(da);
        return nullptr;
    }
    return da;
}

bool PackedData::has_directory(const String &p_path) {
    DirAccess *da = try_open_directory(p_path);
    if (!da) {
        return false;
    }
    memdelete(da);
    return true;
}

// -- The ".pck" reader ----------------------------------------------------------------------------

namespace {

// Header from the magic to the file count inclusive; a directory entry without its path bytes.
const uint64_t PACK_HEADER_SIZE = 88;
// Path length, data offset, data size and MD5: 36 bytes, the least an entry can take even with an
// empty path.
const uint64_t PACK_ENTRY_FIXED_SIZE = 4 + 8 + 8 + 16;

struct PackEntry {
    String path;
    uint64_t offset = 0; // in the opened file (the mount offset added)
    uint64_t size = 0;
    uint8_t md5[16] = {};
};

// Bytes from the handle's position to the end.
uint64_t _bytes_left(FileAccess *p_file, uint64_t p_file_len) {
    const uint64_t pos = p_file->get_position();
    // A position at or past the end gives 0 instead of wrapping to a huge count, which would let
    // the size checks pass.
    return pos < p_file_len ? p_file_len - pos : 0;
}

// Position of the pack's magic in the open file; -1 when it is not (recognisably) a pack, -2 when
// no magic is at a non-zero mount offset (only a search from the start looks further). Reads only
// inside the file.
int64_t _find_pack_header(FileAccess *f, const String &p_path, uint64_t p_offset, uint64_t p_file_len) {
    // Testing p_offset < p_file_len first keeps the subtraction from wrapping.
    if (p_offset < p_file_len && p_file_len - p_offset >= 4) {
        f->seek(p_offset);
        if (f->get_32() == PACK_HEADER_MAGIC) {
            return (int64_t)p_offset;
        }
    }
    if (p_offset != 0) {
        return -2;
    }

    // A section of the executable that holds the pack; the header may lie a few bytes in.
    const uint64_t section = OS::get_singleton() ? OS::get_singleton()->get_embedded_pack_offset() : 0;
    if (section != 0) {
        for (uint64_t i = 0; i < 8; i++) {
            // Tries the eight byte positions from section to section + 7. The at < section test
            // catches a sum that wrapped around 64 bits.
            const uint64_t at = section + i;
            if (at < section || at >= p_file_len || p_file_len - at < 4) {
                break;
            }
            f->seek(at);
            if (f->get_32() == PACK_HEADER_MAGIC) {
                return (int64_t)at;
            }
        }
    }

    // A pack attached to the end of an executable: its length S and the magic close the file.
    if (p_file_len < 12) {
        return -1;
    }
    f->seek(p_file_len - 4);
    if (f->get_32() != PACK_HEADER_MAGIC) {
        return -1;
    }
    f->seek(p_file_len - 12);
    const uint64_t ds = f->get_64();
    // The last 12 bytes are a u64 length and the magic. In a 1000-byte file with a length of 500,
    // the trailer starts at 988 and the header at 488. A length below 4 could not even hold the
    // header's magic.
    const uint64_t trailer_at = p_file_len - 12;
    ERR_FAIL_COND_V_MSG(ds > trailer_at || ds < 4, -1,
                        "Corrupt pack '" + p_path + "': its trailer gives a pack length of " + String::num_uint64(ds) +
                            " bytes, which does not fit in the file.");
    const uint64_t header_at = trailer_at - ds;
    f->seek(header_at);
    if (f->get_32() != PACK_HEADER_MAGIC) {
        return -1;
    }
    return (int64_t)header_at;
}

} // namespace

bool PackedSourcePCK::try_open_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) {
    PackedData *packs = PackedData::get_singleton();
    ERR_FAIL_NULL_V(packs, false);

    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    if (!f) {
        return false;
    }
    const uint64_t file_len = f->get_len();

    const int64_t header_at = _find_pack_header(f, p_path, p_offset, file_len);
    if (header_at == -2) {
        ERR_FAIL_V_MSG(false, "Loading self-contained executable with offset not supported.");
    }
    if (header_at < 0) {
        return false;
    }

    // Every size and count below comes from the file: each is checked against what is left before
    // anything is allocated or read, and a damaged pack mounts nothing.
    ERR_FAIL_COND_V_MSG(file_len - (uint64_t)header_at < PACK_HEADER_SIZE, false,
                        "Corrupt pack '" + p_path + "': its header is cut short.");
    // Skips the magic, which _find_pack_header has already matched, and continues with the four
    // version words.
    f->seek((uint64_t)header_at + 4);

    const uint32_t version = f->get_32();
    const uint32_t ver_major = f->get_32();
    const uint32_t ver_minor = f->get_32();
    f->get_32(); // patch version: not needed

    if (version != PACK_FORMAT_VERSION) {
        ERR_FAIL_V_MSG(false, "Pack version unsupported: " + itos(version) + ".");
    }
    // The minor version counts only when the majors are equal: 3.6 and 4.0 are refused, 3.5 and
    // 2.9 are accepted.
    if (ver_major > PACK_ENGINE_MAJOR || (ver_major == PACK_ENGINE_MAJOR && ver_minor > PACK_ENGINE_MINOR)) {
        ERR_FAIL_V_MSG(false, "Pack created with a newer version of the engine: " + itos(ver_major) + "." +
                                  itos(ver_minor) + ".");
    }

    // The count is the last word of the 88-byte header, at byte 84. The words read so far end at
    // byte 20, so 64 bytes are passed over.
    f->seek((uint64_t)header_at + PACK_HEADER_SIZE - 4); // the reserved words are skipped
    const int32_t file_count = (int32_t)f->get_32();

    Vector<PackEntry> entries;
    if (file_count > 0) {
        // Bounds the allocation by what the file could hold: with 360 bytes left, a count of 11 is
        // refused because each entry needs at least 36. Dividing avoids a product that could
        // overflow.
        ERR_FAIL_COND_V_MSG((uint64_t)file_count > _bytes_left(f, file_len) / PACK_ENTRY_FIXED_SIZE, false,
                            "Corrupt pack '" + p_path + "': its directory of " + itos(file_count) +
                                " files runs past the end of the file.");
        ERR_FAIL_COND_V(entries.resize(file_count) != OK, false);
    }

    for (int32_t i = 0; i < file_count; i++) {
        PackEntry &entry = entries.write[i];

        const uint32_t sl = f->get_32();
        const uint64_t left = _bytes_left(f, file_len);
        // The path length is already read, so 32 fixed bytes must still follow the path. With 50
        // bytes left, the longest path accepted is 18. The INT32_MAX test keeps sl + 1 below from
        // overflowing an int.
        const uint64_t rest_of_entry = PACK_ENTRY_FIXED_SIZE - 4;
        ERR_FAIL_COND_V_MSG(left < rest_of_entry || (uint64_t)sl > left - rest_of_entry || sl >= (uint32_t)INT32_MAX,
                            false,
                            "Corrupt pack '" + p_path + "': entry " + itos(i) + " has a path of " + itos(sl) +
                                " bytes, past the end of the file.");
        CharString cs;
        ERR_FAIL_COND_V(cs.resize((int)sl + 1) != OK, false);
        ERR_FAIL_COND_V(f->get_buffer((uint8_t *)cs.ptrw(), sl) != sl, false);
        // The file stores no terminator that can be relied on, and parse_utf8 is given a bare
        // pointer, so the extra byte must be set to zero here.
        cs.ptrw()[sl] = 0;
        ERR_FAIL_COND_V_MSG(entry.path.parse_utf8(cs.ptr()), false,
                            "Corrupt pack '" + p_path + "': entry " + itos(i) + " has a path that is not valid UTF-8.");

        const uint64_t ofs = f->get_64();
        const uint64_t size = f->get_64();
        ERR_FAIL_COND_V(f->get_buffer(entry.md5, 16) != 16, false);

        // Where the data lies: the stored offset plus the mount offset, wholly inside the file.
        const bool ofs_overflows = ofs > UINT64_MAX - p_offset;
        // Stored offsets count from the mount offset, not from the header. A pack found by
        // searching is mounted at offset 0, so its entries must hold positions from the start of
        // the whole file.
        const uint64_t data_at = ofs_overflows ? 0 : ofs + p_offset;
        // The size is compared first so that file_len - size cannot wrap. In a 1000-byte file, 200
        // bytes of data may start at 800 at the latest.
        ERR_FAIL_COND_V_MSG(ofs_overflows || size > file_len || data_at > file_len - size, false,
                            "Corrupt pack '" + p_path + "': the data of '" + entry.path + "' lies outside the file.");
        entry.offset = data_at;
        entry.size = size;
    }

    // Registration waits until the last entry has passed its checks. Merging this loop into the
    // one above would leave a damaged pack half mounted.
    for (int i = 0; i < entries.size(); i++) {
        const PackEntry &entry = entries[i];
        packs->add_path(p_path, entry.path, entry.offset, entry.size, entry.md5, this, p_replace_files);
    }
    return true;
}

FileAccess *PackedSourcePCK::get_file(const String &p_path, PackedData::PackedFile *p_file) {
    ERR_FAIL_NULL_V(p_file, nullptr);
    // The constructor cannot return an error, so a null f is how its failure shows.
    FileAccessPack *fa = memnew(FileAccessPack(p_path, *p_file));
    if (fa && !fa->f) {
        // The pack was moved or deleted after the mount (reported): the host file system may
        // still have the path.
        memdelete(fa);
        return nullptr;
    }
    return fa;
}

// -- FileAccessPack -------------------------------------------------------------------------------

FileAccessPack::FileAccessPack(const String & /*p_path*/, const PackedData::PackedFile &p_file) : pf(p_file) {
    f = FileAccess::open(pf.pack, FileAccess::READ).release(); // deleted by the destructor
    ERR_FAIL_COND_MSG(!f, "Can't open pack-referenced file '" + String(pf.pack) + "'.");
    f->seek(pf.offset);
    pos = 0;
    eof = false;
}

FileAccessPack::~FileAccessPack() {
    if (f) {
        memdelete(f);
        f = nullptr;
    }
}

Error FileAccessPack::_open(const String & /*p_path*/, int /*p_mode_flags*/) {
    ERR_FAIL_V(ERR_UNAVAILABLE);
}

// Closes the handle but keeps the object, which the destructor deletes; is_open therefore asks the
// handle and not just the pointer.
void FileAccessPack::close() {
    if (f) {
        f->close();
    }
}

bool FileAccessPack::is_open() const {
    return f && f->is_open();
}

void FileAccessPack::seek(uint64_t p_position) {
    // Standing exactly at the end is not yet eof: with a size of 10, seeking to 10 clears the flag
    // and seeking to 11 sets it.
    eof = pf.size < p_position;
    if (f) {
        f->seek(pf.offset + p_position);
    }
    pos = p_position;
}

void FileAccessPack::seek_end(int64_t p_position) {
    // A negative position relies on unsigned wrap-around: size 100 with -10 gives 90.
    seek(pf.size + (uint64_t)p_position);
}

uint8_t FileAccessPack::get_8() {
    // The handle spans the whole pack, so without this test a read past the entry would return
    // whatever bytes follow it. Reading the last byte leaves eof clear; the next call sets it.
    if (pos >= pf.size || !f) {
        eof = true;
        return 0;
    }
    pos++;
    return f->get_8();
}

uint64_t FileAccessPack::get_buffer(uint8_t *p_dst, uint64_t p_length) {
    ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);

    if (eof || !f) {
        return 0;
    }
    // Not at the end, so pos <= pf.size.
    uint64_t to_read = p_length;
    // Comparing with the remainder avoids overflow in pos + p_length. With size 100, pos 90 and a
    // length of 20, eof is set and 10 bytes are read; a length of 10 reads the same bytes and
    // leaves eof clear.
    if (to_read > pf.size - pos) {
        eof = true;
        to_read = pf.size - pos;
    }
    pos += p_length;

    if ((int64_t)to_read <= 0) {
        return 0;
    }
    return f->get_buffer(p_dst, to_read);
}

void FileAccessPack::set_endian_swap(bool p_swap) {
    FileAccess::set_endian_swap(p_swap);
    if (f) {
        // The pack handle is a file object with a swap setting of its own, so both are kept alike.
        f->set_endian_swap(p_swap);
    }
}

void FileAccessPack::flush() {
    ERR_FAIL();
}

void FileAccessPack::store_8(uint8_t /*p_dest*/) {
    ERR_FAIL();
}

void FileAccessPack::store_buffer(const uint8_t * /*p_src*/, uint64_t /*p_length*/) {
    ERR_FAIL();
}

// -- DirAccessPack --------------------------------------------------------------------------------

DirAccessPack::DirAccessPack() {
    PackedData *packs = PackedData::get_singleton();
    // Without a registry, current stays null: listings come out empty and no path resolves.
    current = packs ? packs->root : nullptr;
}

Error DirAccessPack::list_dir_begin() {
    list_dirs.clear();
    list_files.clear();
    if (!current) {
        return OK;
    }
    // Copies the names, so a change_dir during a listing does not disturb it. get_next returns the
    // directories first, then the files, and an empty string once both lists are used up.
    for (Map<String, PackedData::PackedDir *>::Element *E = current->subdirs.front(); E; E = E->next()) {
        list_dirs.push_back(E->key());
    }
    for (Set<String>::Element *E = current->files.front(); E; E = E->next()) {
        list_files.push_back(E->get());
    }
    return OK;
}

String DirAccessPack::get_next() {
    if (list_dirs.size()) {
        cdir = true;
        String d = list_dirs.front()->get();
        list_dirs.pop_front();
        return d;
    }
    if (list_files.size()) {
        cdir = false;
        String f = list_files.front()->get();
        list_files.pop_front();
        return f;
    }
    return String();
}

void DirAccessPack::list_dir_end() {
    list_dirs.clear();
    list_files.clear();
}

PackedData::PackedDir *DirAccessPack::_resolve_dir(const String &p_dir) const {
    PackedData *packs = PackedData::get_singleton();
    if (!packs || !current) {
        return nullptr;
    }
    String nd = p_dir.replace("\\", "/");

    // A bare ".." at the root gives null, so change_dir fails there. Inside a longer path, the
    // loop below stays at the root instead.
    if (nd == "..") {
        return current->parent;
    }

    bool absolute = false;
    if (nd.begins_with("res://")) {
        nd = nd.replace_first("res://", "");
        absolute = true;
    }
    nd = nd.simplify_path();
    if (nd.empty()) {
        nd = ".";
    }
    if (nd.begins_with("/")) {
        nd = nd.replace_first("/", "");
        absolute = true;
    }

    Vector<String> paths = nd.split("/");
    PackedData::PackedDir *pd = absolute ? packs->root : current;
    for (int i = 0; i < paths.size(); i++) {
        const String &p = paths[i];
        if (p == ".") {
            continue;
        }
        if (p == "..") {
            if (pd->parent) {
                pd = pd->parent;
            }
            continue;
        }
        // Matches names exactly, and only directories: a path that ends in a file name gives null.
        Map<String, PackedData::PackedDir *>::Element *E = pd->subdirs.find(p);
        if (!E) {
            return nullptr;
        }
        pd = E->get();
    }
    return pd;
}

Error DirAccessPack::change_dir(String p_dir) {
    PackedData::PackedDir *pd = _resolve_dir(p_dir);
    if (!pd) {
        return ERR_INVALID_PARAMETER;
    }
    current = pd;
    return OK;
}

String DirAccessPack::get_current_dir() {
    if (!current) {
        return "res://";
    }
    PackedData::PackedDir *pd = current;
    String p = current->name;
    // Climbs to the root, putting each parent's name in front. The root is the one directory
    // without a parent, which ends the loop.
    while (pd->parent) {
        pd = pd->parent;
        p = pd->name.plus_file(p);
    }
    return "res://" + p;
}

bool DirAccessPack::file_exists(String p_file) {
    // Looks in the tree, not in the registry's path keys, so a relative name is found from the
    // current directory, and an entry with offset 0 counts as existing although try_open_path
    // gives null for it.
    PackedData::PackedDir *pd = _resolve_dir(p_file.get_base_dir());
    if (!pd) {
        return false;
    }
    return pd->files.has(p_file.get_file());
}

bool DirAccessPack::dir_exists(String p_dir) {
    return _resolve_dir(p_dir) != nullptr;
}
