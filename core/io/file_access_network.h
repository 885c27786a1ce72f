#ifndef VEXEL_FILE_ACCESS_NETWORK_H
#define VEXEL_FILE_ACCESS_NETWORK_H

// The remote file system client ("--remote-fs"): every "res://" file is read from a file server
// over one TCP connection instead of the local disk.
//
// RemoteFileClient (one per process, made by start-up) owns the connection: connect performs the
// password handshake, then one worker thread sends queued page requests and reads and dispatches
// every reply. FileAccessNetwork is a read-only file that fetches its file in pages of
// "network/remote_fs/page_size" bytes, asks for "network/remote_fs/page_read_ahead" pages ahead of
// the reader, and blocks a reader only while a page it needs is on its way.
//
// Wire (little-endian; a path is a u32 byte count and UTF-8 bytes):
//   handshake  client: u32 password length, password bytes; server: u32 result (0 accepts)
//   request    i32 access id, u32 code (0 open + path, 1 read block + u64 offset + u32 size,
//              2 close, 3 file exists + path, 4 modified time + path)
//   reply      i32 access id, u32 code (0 open: u32 status [+ u64 length when 0], 1 data: u64
//              offset, u32 length, bytes, 2 file exists: u32 status, 3 modified time: u64)
//
// What the server sends is checked before it is used: a data block longer than a page, at the
// wrong offset or of the wrong size is read past and dropped with a report, a second copy of a page
// already held is dropped (a filled page never changes while the file is open), and nothing is
// allocated from a length the server gave without that bound. The worker keeps reading until the
// reply it waits for arrives: a reply nobody asked for (an unknown code, a block no request named)
// is read past. Every wait on the server is bounded by "network/remote_fs/reply_timeout_seconds"
// (the handshake, each awaited reply, each write): a server that stops answering fails the
// connection with a report. The password is sent as the protocol asks and never printed or logged.
// When the connection fails or the worker stops, every waiting reader wakes and its call fails;
// later calls fail at once.
//
// Locks, in order: the client lock (the connection, the access table), then an access's buffer
// lock, then the queue lock.

#include <atomic>

#include "core/io/file_access.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/vector.h"

class FileAccessNetwork;

class RemoteFileClient {
    friend class FileAccessNetwork;

public:
    enum { DEFAULT_PORT = 6010 };
    // A clock in milliseconds for the reply time limit.
    using TimeSource = int64_t (*)();

private:
    struct PageRequest {
        int32_t id = 0;
        uint64_t offset = 0;
        int32_t size = 0;
    };

    static RemoteFileClient *singleton; // the live client; null while there is none

    List<PageRequest> requests;  // guarded by queue_mutex
    List<PageRequest> in_flight; // sent, not yet answered; guarded by mutex (the worker's)
    Semaphore work_semaphore;   // one post per reply owed, and one to stop
    Thread thread;
    std::atomic<bool> quit{false};
    Mutex mutex;                                // the client lock
    Mutex queue_mutex;                          // guards requests
    Map<int32_t, FileAccessNetwork *> accesses; // guarded by mutex; not owned
    int socket_fd = -1;                         // -1 while not connected
    int32_t last_id = 0;
    std::atomic<bool> failed{false}; // the connection broke or the worker stopped
    int64_t reply_timeout_ms = 30000; // the longest wait for one reply or one write
    int64_t deadline_ms = 0;          // time (of _now_ms) by which the awaited reply must be read
    TimeSource time_source = nullptr; // null: the steady clock
    bool timed_out = false;           // the last failed read ran out of time; guarded by mutex

    // Blocking transfer in full; false (and failed set) when the connection breaks.
    bool _put(const void *p_data, size_t p_size);
    bool _get(void *p_data, size_t p_size);
    bool put_32(uint32_t p_value);
    bool put_64(uint64_t p_value);
    bool put_path(const String &p_path);
    bool get_32(uint32_t &r_value);
    bool get_64(uint64_t &r_value);
    // Reads and drops p_size bytes, in chunks.
    bool _skip(uint64_t p_size);
    int64_t _now_ms() const;
    // Starts the time limit of the next reply.
    void _start_deadline();
    // Waits until the socket can be read, at most until the deadline; false (timed_out set) when it
    // passed.
    bool _wait_readable();

    // Marks the connection failed and wakes every caller that waits for a reply. Caller holds the
    // client lock.
    void _fail();
    static void _thread_func(void *p_userdata);
    void _thread_loop();
    enum ReplyKind {
        REPLY_AWAITED,    // the answer to a request this client sent
        REPLY_UNEXPECTED, // read past: nobody asked for it
        REPLY_BROKEN,     // the connection failed or the server broke the protocol: stop
    };
    // Reads and dispatches one reply.
    ReplyKind _read_reply();
    // Removes the sent block request (p_id, p_offset); false when none was sent.
    bool _take_in_flight(int32_t p_id, uint64_t p_offset);

    void lock_mutex() const { mutex.lock(); }
    void unlock_mutex() const { mutex.unlock(); }

public:
    static RemoteFileClient *get_singleton() { return singleton; }

    // Replaces the steady clock of the reply time limit; set before connect. The engine never
    // calls it: it lets a test decide when a deadline passes. With a time source set, the socket
    // is waited on in slices of at most 5 ms, so the time it reports is read again that often.
    void set_time_source(TimeSource p_now_ms) { time_source = p_now_ms; }

    // Connects to p_host (an address text, or a name to resolve) and p_port, sends the password
    // and waits for the answer; starts the worker on success. ERR_CANT_CONNECT when the host
    // cannot be reached or resolved, ERR_CONNECTION_ERROR when the connection fails during the
    // handshake, ERR_UNAUTHORIZED when the password is refused.
    Error connect(const String &p_host, int p_port, const String &p_password = String());

    bool is_connected() const { return socket_fd != -1 && !failed.load(); }

    // Becomes the singleton.
    RemoteFileClient();
    // Stops the worker (unblocking it when it waits for a reply) and closes the connection.
    ~RemoteFileClient();
    RemoteFileClient(const RemoteFileClient &) = delete;
    RemoteFileClient &operator=(const RemoteFileClient &) = delete;
};

class FileAccessNetwork : public FileAccess {
    friend class RemoteFileClient;

    struct Page {
        Vector<uint8_t> buffer; // empty until the block arrived; never changed afterwards
        bool queued = false;    // requested, not yet arrived
    };

    Semaphore reply_semaphore;  // one post per open, exists and modified-time reply
    Semaphore page_semaphore;   // posted when the page a reader waits for is stored (or cannot come)
    mutable Mutex buffer_mutex; // guards pages
    bool opened = false;
    uint64_t total_size = 0;
    mutable uint64_t pos = 0;
    int32_t id = -1; // -1 without a client
    mutable bool eof_flag = false;
    mutable bool read_failed = false; // a page could not be fetched: reading stopped
    mutable int32_t last_page = -1;
    mutable const uint8_t *last_page_buff = nullptr;
    int32_t page_size = 0;
    int32_t read_ahead = 0;
    std::atomic<int32_t> waiting_on_page{-1};
    mutable Map<int32_t, Page> pages; // only pages asked for are kept
    int32_t page_count = 0;
    Error response = OK;
    uint64_t exists_modtime = 0;
    int32_t replies_owed = 0; // open, exists and modified-time requests sent and not yet answered;
                              // guarded by the client lock

    // Worker side.
    void _respond(uint64_t p_len, Error p_status);
    // False (reported) when the block is not the page at its offset or not of its size, or when
    // that page already has its bytes.
    bool _set_block(uint64_t p_offset, const Vector<uint8_t> &p_block);
    // The largest block this access accepts: one page.
    int32_t _max_block_size() const { return page_size; }
    // Wakes every waiter of this access (the connection failed).
    void _wake_all();

    // Reader side, with buffer_mutex held.
    void _queue_page(int32_t p_page) const;

protected:
    virtual uint32_t _get_unix_permissions(const String &p_file) override;
    virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;
    // READ only (ERR_UNAVAILABLE otherwise); the server's status when it refuses;
    // ERR_CONNECTION_ERROR without a working connection.
    virtual Error _open(const String &p_path, int p_mode_flags) override;
    virtual uint64_t _get_modified_time(const String &p_file) override;

public:
    virtual void close() override;
    virtual bool is_open() const override { return opened; }

    virtual void seek(uint64_t p_position) override;
    virtual void seek_end(int64_t p_position = 0) override;
    virtual uint64_t get_position() const override;
    virtual uint64_t get_len() const override;
    virtual bool eof_reached() const override;

    virtual uint8_t get_8() override;
    virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) override;

    // ERR_FILE_CANT_READ after a page could not be fetched; ERR_FILE_EOF at the end.
    virtual Error get_error() const override;
    virtual void flush() override;
    virtual void store_8(uint8_t p_dest) override;

    virtual bool file_exists(const String &p_path) override;

    FileAccessNetwork();
    ~FileAccessNetwork() override;
};

#endif // VEXEL_FILE_ACCESS_NETWORK_H
