/*
 * Serves reads of files held by a remote server over one TCP connection that all handles share. A
 * handle sends its open, exists, modified-time and close commands itself under the client mutex,
 * while page requests go through a queue that the worker thread sends. After the password exchange
 * the worker alone reads from the socket: each post of work_semaphore stands for one reply, which
 * it hands to the handle before waking it. Content is fetched in whole pages, some ahead of the
 * reader, and kept until the handle closes. A broken connection or an overdue reply is final and
 * wakes all registered handles with an error.
 */
#include "core/io/file_access_network.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"

namespace {

// Second 32-bit word of a request, after the handle's id. Open, exists and modified-time are
// followed by a path, a block read by a 64-bit offset and a 32-bit size, close by nothing. The
// numbers go over the wire, so the server must agree with them.
enum Command {
    COMMAND_OPEN_FILE = 0,
    COMMAND_READ_BLOCK = 1,
    COMMAND_CLOSE = 2,
    COMMAND_FILE_EXISTS = 3,
    COMMAND_GET_MODTIME = 4,
};

// Numbered apart from the commands: an exists request is sent as 3 and answered as 2. Close has no
// entry because nothing waits for an answer to it.
enum Response {
    RESPONSE_OPEN = 0,
    RESPONSE_DATA = 1,
    RESPONSE_FILE_EXISTS = 2,
    RESPONSE_GET_MODTIME = 3,
};

int setting_int(const char *p_name, int p_default) {
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings || !settings->has_setting(p_name)) {
        return p_default;
    }
    return settings->get_setting(p_name);
}

// A connected, blocking TCP socket to p_host:p_port within p_timeout_ms, or -1.
int connect_tcp(const String &p_host, int p_port, int p_timeout_ms) {
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // An address text is used as it is; anything else is a name to resolve.
    hints.ai_flags = p_host.is_valid_ip_address() ? AI_NUMERICHOST : 0;
    struct addrinfo *found = nullptr;
    const String port = itos(p_port);
    if (getaddrinfo(p_host.utf8().get_data(), port.utf8().get_data(), &hints, &found) != 0) {
        return -1;
    }
    int fd = -1;
    // Candidates are tried in the resolver's order. A failed socket is closed and set back to -1,
    // which is what lets the loop go on to the next address.
    for (struct addrinfo *ai = found; ai && fd == -1; ai = ai->ai_next) {
        // Non-blocking, so that connect returns at once with EINPROGRESS and the poll below can
        // bound the wait.
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd == -1) {
            continue;
        }
        int result = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS) {
            struct pollfd pfd = {fd, POLLOUT, 0};
            // Starts as a failure: if poll times out or fails, nothing overwrites it and the
            // address counts as unreachable.
            int error = ETIMEDOUT;
            while (true) {
                const int ready = poll(&pfd, 1, p_timeout_ms);
                if (ready < 0 && errno == EINTR) {
                    continue;
                }
                if (ready > 0) {
                    // A writable socket only means that the attempt has ended; SO_ERROR tells
                    // whether it succeeded (0) or why it did not.
                    socklen_t length = sizeof(error);
                    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                        error = errno;
                    }
                }
                break;
            }
            result = error == 0 ? 0 : -1;
        }
        if (result != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd != -1) {
        // Back to blocking mode, which _put relies on: with O_NONBLOCK a full send buffer would
        // fail with EAGAIN at once, and _put takes that for a lost connection.
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

// A monotonic clock, so that setting the system time neither shortens nor extends a deadline.
int64_t steady_msec() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lowest byte first whatever the host's byte order: 65536 (0x00010000) becomes 00 00 01 00.
void encode_32(uint32_t p_value, uint8_t *r_bytes) {
    for (int i = 0; i < 4; i++) {
        r_bytes[i] = (uint8_t)(p_value >> (8 * i));
    }
}

} // namespace

// -- RemoteFileClient -------------------------------------------------------------------------------

RemoteFileClient *RemoteFileClient::singleton = nullptr;

// Loops because send may accept only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE. After false, part of a message may already be out, so the
// stream cannot be used further and callers give up the connection.
bool RemoteFileClient::_put(const void *p_data, size_t p_size) {
    const uint8_t *data = (const uint8_t *)p_data;
    while (p_size > 0) {
        const ssize_t sent = send(socket_fd, data, p_size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        p_size -= (size_t)sent;
    }
    return true;
}

int64_t RemoteFileClient::_now_ms() const {
    return time_source ? time_source() : steady_msec();
}

// One deadline covers everything read until the next call, however many recv calls that takes, so
// a server that trickles single bytes cannot stretch it.
void RemoteFileClient::_start_deadline() {
    deadline_ms = _now_ms() + reply_timeout_ms;
}

bool RemoteFileClient::_wait_readable() {
    while (true) {
        // What has arrived is read even once the time is up: the limit bounds the waiting. The
        // steady clock runs out within one wait; another time source is read again after a slice.
        const int64_t left = MAX(deadline_ms - _now_ms(), (int64_t)0);
        const int64_t wait_ms = time_source ? MIN(left, (int64_t)5) : MIN(left, (int64_t)INT_MAX);
        struct pollfd pfd = {socket_fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, (int)wait_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // With a replaced time source an empty slice does not prove that time is up, so the limit
        // is computed again. Once left is 0, poll runs one last time without waiting, and only
        // that empty result counts as a timeout.
        if (ready == 0 && time_source && left > 0) {
            continue;
        }
        if (ready == 0) {
            timed_out = true;
        }
        // Readable, hung up or in error: recv tells which.
        return ready > 0;
    }
}

// Fills all p_size bytes or returns false; bytes already taken from the socket are then lost to
// the stream. A recv of 0 means the peer closed. timed_out lets callers tell a silent server from
// a closed connection.
bool RemoteFileClient::_get(void *p_data, size_t p_size) {
    uint8_t *data = (uint8_t *)p_data;
    while (p_size > 0) {
        if (!_wait_readable()) {
            return false;
        }
        const ssize_t got = recv(socket_fd, data, p_size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        p_size -= (size_t)got;
    }
    return true;
}

bool RemoteFileClient::put_32(uint32_t p_value) {
    uint8_t bytes[4];
    encode_32(p_value, bytes);
    return _put(bytes, 4);
}

bool RemoteFileClient::put_64(uint64_t p_value) {
    uint8_t bytes[8];
    encode_32((uint32_t)p_value, bytes);
    // Low half first, so the eight bytes together are little-endian as well.
    encode_32((uint32_t)(p_value >> 32), bytes + 4);
    return _put(bytes, 8);
}

// The prefix counts encoded bytes, not characters: a path of the single letter "é" is announced as
// 2.
bool RemoteFileClient::put_path(const String &p_path) {
    const CharString utf8 = p_path.utf8();
    return put_32((uint32_t)utf8.length()) && _put(utf8.get_data(), (size_t)utf8.length());
}

bool RemoteFileClient::get_32(uint32_t &r_value) {
    uint8_t bytes[4];
    if (!_get(bytes, 4)) {
        return false;
    }
    // Each byte is widened to unsigned before the shift; a plain uint8_t would become a signed
    // int, and a top byte of 128 or more shifted by 24 would not fit it.
    r_value = (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) | ((uint32_t)bytes[3] << 24);
    return true;
}

bool RemoteFileClient::get_64(uint64_t &r_value) {
    uint32_t low = 0;
    uint32_t high = 0;
    if (!get_32(low) || !get_32(high)) {
        return false;
    }
    r_value = (uint64_t)low | ((uint64_t)high << 32);
    return true;
}

// Reads and discards a body nobody wants, so that the next read starts at a reply header. It goes
// in pieces through a fixed buffer, 10000 bytes as 4096, 4096 and 1808, so the announced size
// never decides an allocation.
bool RemoteFileClient::_skip(uint64_t p_size) {
    uint8_t chunk[4096];
    while (p_size > 0) {
        const size_t step = p_size < sizeof(chunk) ? (size_t)p_size : sizeof(chunk);
        if (!_get(chunk, step)) {
            return false;
        }
        p_size -= step;
    }
    return true;
}

// Connects and exchanges the password on the calling thread. The worker does not exist yet, so the
// socket is used without the mutex. On failure the socket is closed and set to -1 again, which
// allows another attempt.
Error RemoteFileClient::connect(const String &p_host, int p_port, const String &p_password) {
    ERR_FAIL_COND_V_MSG(socket_fd != -1, ERR_ALREADY_IN_USE, "The remote file system is already connected.");
    const int timeout_ms = setting_int("network/limits/tcp/connect_timeout_seconds", 30) * 1000;
    socket_fd = connect_tcp(p_host, p_port, timeout_ms);
    ERR_FAIL_COND_V_MSG(socket_fd == -1, ERR_CANT_CONNECT,
                        "Cannot connect to host with IP: " + p_host + " and port: " + itos(p_port));
    // At least one second: a zero SO_SNDTIMEO would mean no limit at all.
    reply_timeout_ms = (int64_t)MAX(setting_int("network/remote_fs/reply_timeout_seconds", 30), 1) * 1000;
    // A write to a server that stops reading fails once the time limit passed instead of blocking.
    struct timeval send_limit = {};
    send_limit.tv_sec = (time_t)(reply_timeout_ms / 1000);
    setsockopt(socket_fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof(send_limit));
    _start_deadline();
    timed_out = false;

    // The password travels as the protocol asks; it is never printed or logged.
    const CharString password = p_password.utf8();
    // The server answers the password with 0 for accepted; any other value is a refusal.
    uint32_t result = 1;
    const bool exchanged =
        put_32((uint32_t)password.length()) && _put(password.get_data(), (size_t)password.length()) && get_32(result);
    if (!exchanged || result != 0) {
        ::close(socket_fd);
        socket_fd = -1;
        ERR_FAIL_COND_V_MSG(!exchanged && timed_out, ERR_CONNECTION_ERROR,
                            "The remote file system did not answer within " + itos(reply_timeout_ms / 1000) + " s.");
        ERR_FAIL_COND_V_MSG(!exchanged, ERR_CONNECTION_ERROR, "The remote file system closed the connection.");
        ERR_FAIL_V_MSG(ERR_UNAUTHORIZED, "The remote file system refused the password.");
    }

    // A request is written as several small sends. Without TCP_NODELAY the later ones could be
    // held back until the earlier ones are acknowledged, which would delay each request.
    const int one = 1;
    setsockopt(socket_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // Started last, once the password reply has been read: from here on only the worker may
    // receive.
    thread.start(_thread_func, this);
    return OK;
}

// Called with the client mutex held, which guards the walk over accesses. The flag is set before
// anyone wakes, because file_exists and _get_modified_time read it to tell a real answer from this
// wake-up.
void RemoteFileClient::_fail() {
    failed.store(true);
    for (Map<int32_t, FileAccessNetwork *>::Element *e = accesses.front(); e; e = e->next()) {
        e->get()->_wake_all();
    }
}

void RemoteFileClient::_thread_func(void *p_userdata) {
    static_cast<RemoteFileClient *>(p_userdata)->_thread_loop();
}

// Sending and receiving are counted separately. If a reader queues four pages, the first wake-up
// may send all four requests but reads one awaited reply; the other three posts account for the
// remaining replies. A post without an awaited reply would therefore end in a timeout, and a
// missing post would leave a reply unread.
void RemoteFileClient::_thread_loop() {
    while (!quit.load()) {
        work_semaphore.wait();
        if (quit.load()) {
            return;
        }
        bool broken = false;
        bool ran_out_of_time = false;
        {
            // Held while sending and receiving: commands from handles cannot land in the middle of
            // a queued request, and a handle cannot be unregistered while its reply is being
            // delivered.
            MutexLock lock(mutex);
            {
                MutexLock queue_lock(queue_mutex);
                while (!broken && !requests.empty()) {
                    const PageRequest request = requests.front()->get();
                    requests.pop_front();
                    broken = !(put_32((uint32_t)request.id) && put_32(COMMAND_READ_BLOCK) &&
                               put_64(request.offset) && put_32((uint32_t)request.size));
                    // Remembered so that the block that comes back can be matched by id and
                    // offset.
                    in_flight.push_back(request);
                }
            }
            // One wake-up is owed one reply: replies nobody asked for are read past, within the
            // same time limit, so a server sending only those cannot hold the reader either.
            _start_deadline();
            timed_out = false;
            ReplyKind kind = REPLY_UNEXPECTED;
            while (!broken && kind == REPLY_UNEXPECTED) {
                kind = _read_reply();
                broken = kind == REPLY_BROKEN;
            }
            ran_out_of_time = broken && timed_out;
        }
        if (!broken) {
            continue;
        }
        // Reported with the client lock released, before the waiting callers wake: a caller that
        // sends meanwhile is woken by _fail too.
        if (ran_out_of_time) {
            ERR_PRINT("The remote file system did not answer within " + itos(reply_timeout_ms / 1000) +
                      " s; its files can no longer be read.");
        }
        MutexLock lock(mutex);
        _fail();
        return;
    }
}

// Replies may come in any order. Each match removes one entry, so a second block for the same id
// and offset finds nothing unless it was requested twice.
bool RemoteFileClient::_take_in_flight(int32_t p_id, uint64_t p_offset) {
    for (List<PageRequest>::Element *e = in_flight.front(); e; e = e->next()) {
        if (e->get().id == p_id && e->get().offset == p_offset) {
            in_flight.erase(e);
            return true;
        }
    }
    return false;
}

// Reads one whole reply, with the client mutex held by the worker. REPLY_AWAITED settles one
// request, REPLY_UNEXPECTED was read past and settles none, and REPLY_BROKEN means the stream
// cannot be followed any further.
RemoteFileClient::ReplyKind RemoteFileClient::_read_reply() {
    uint32_t id_bits = 0;
    uint32_t response = 0;
    if (!get_32(id_bits) || !get_32(response)) {
        return REPLY_BROKEN;
    }
    const int32_t id = (int32_t)id_bits;
    FileAccessNetwork *access = accesses.has(id) ? accesses[id] : nullptr;

    // A handle can be destroyed while its page requests are still under way, so a data reply for
    // an unknown id is acceptable. The other replies belong to calls that block until answered, so
    // their handle must still be registered.
    if (response != RESPONSE_DATA && !access) {
        ERR_PRINT("Condition \"!accesses.has(id)\" is true.");
        return REPLY_BROKEN;
    }
    // An open, exists or modified-time reply counts only when its access asked for one; its body
    // is read either way, so the stream stays in step.
    const bool owed = response != RESPONSE_DATA && access->replies_owed > 0;

    switch (response) {
    case RESPONSE_OPEN: {
        uint32_t status = 0;
        uint64_t length = 0;
        // The length follows only a status of OK. Reading it after an error would swallow the
        // start of the next reply.
        if (!get_32(status) || (status == OK && !get_64(length))) {
            return REPLY_BROKEN;
        }
        if (!owed) {
            break;
        }
        access->replies_owed--;
        access->_respond(length, (Error)status);
        return REPLY_AWAITED;
    }
    case RESPONSE_DATA: {
        uint64_t offset = 0;
        uint32_t length = 0;
        if (!get_64(offset) || !get_32(length)) {
            return REPLY_BROKEN;
        }
        // A block answers a request only when one was sent for that access and offset; a data
        // reply for an access that is gone still answers its request.
        const ReplyKind kind = _take_in_flight(id, offset) ? REPLY_AWAITED : REPLY_UNEXPECTED;
        // Nothing is allocated from the server's length until it is bounded by a page.
        const int32_t max_block = access ? access->_max_block_size() : 0;
        if (!access || length > (uint32_t)max_block) {
            if (access) {
                ERR_PRINT("Remote file block of " + itos(length) + " bytes is longer than a page; dropped.");
                // An empty block fails the size check, which releases a reader waiting for it.
                (void)access->_set_block(offset, Vector<uint8_t>());
            }
            return _skip(length) ? kind : REPLY_BROKEN;
        }
        Vector<uint8_t> block;
        if (block.resize((int)length) != OK) {
            return _skip(length) ? kind : REPLY_BROKEN;
        }
        if (!_get(block.ptrw(), length)) {
            return REPLY_BROKEN;
        }
        (void)access->_set_block(offset, block);
        return kind;
    }
    case RESPONSE_FILE_EXISTS: {
        uint32_t status = 0;
        if (!get_32(status)) {
            return REPLY_BROKEN;
        }
        if (!owed) {
            break;
        }
        access->replies_owed--;
        // The result is stored before the post, so the woken caller finds it. Exists and
        // modified-time replies share this field, which works because each call waits for its
        // answer before returning.
        access->exists_modtime = status != 0 ? 1 : 0;
        access->reply_semaphore.post();
        return REPLY_AWAITED;
    }
    case RESPONSE_GET_MODTIME: {
        uint64_t modtime = 0;
        if (!get_64(modtime)) {
            return REPLY_BROKEN;
        }
        if (!owed) {
            break;
        }
        access->replies_owed--;
        access->exists_modtime = modtime;
        access->reply_semaphore.post();
        return REPLY_AWAITED;
    }
    default:
        // An unknown reply has no body this client could know the length of: ignored.
        break;
    }
    return REPLY_UNEXPECTED;
}

RemoteFileClient::RemoteFileClient() {
    singleton = this;
}

// The order matters: quit is set first, then the post wakes a worker asleep on the semaphore and
// the shutdown one waiting on the socket. The descriptor is closed only after the join, since its
// number could otherwise be reused while the worker still reads from it.
RemoteFileClient::~RemoteFileClient() {
    if (thread.is_started()) {
        quit.store(true);
        work_semaphore.post();
        if (socket_fd != -1) {
            // Unblocks a worker that waits for a reply which will not come.
            shutdown(socket_fd, SHUT_RDWR);
        }
        thread.wait_to_finish();
    }
    if (socket_fd != -1) {
        ::close(socket_fd);
        socket_fd = -1;
    }
    accesses.clear();
    requests.clear();
    in_flight.clear();
    // A client constructed later may have taken the place; it must stay reachable.
    if (singleton == this) {
        singleton = nullptr;
    }
}

// -- FileAccessNetwork ------------------------------------------------------------------------------

void FileAccessNetwork::_respond(uint64_t p_len, Error p_status) {
    if (p_status != OK) {
        response = p_status;
        reply_semaphore.post();
        return;
    }
    // Rounded up without overflowing: a length near 2^64 must not wrap to a few pages.
    const uint64_t count =
        page_size > 0 ? p_len / (uint64_t)page_size + (p_len % (uint64_t)page_size != 0 ? 1 : 0) : 0;
    if (count > (uint64_t)INT32_MAX) {
        // Pages are numbered by 32-bit integers: such a file cannot be read through this client.
        ERR_PRINT("Remote file of " + itos((int64_t)MIN(p_len, (uint64_t)INT64_MAX)) + " bytes is too large.");
        response = ERR_FILE_CORRUPT;
        reply_semaphore.post();
        return;
    }
    {
        // Bytes of an earlier open must not serve the new file, so pages, count and size change
        // together under the lock.
        MutexLock lock(buffer_mutex);
        pages.clear();
        page_count = (int32_t)count;
        total_size = p_len;
    }
    response = OK;
    opened = true;
    reply_semaphore.post();
}

bool FileAccessNetwork::_set_block(uint64_t p_offset, const Vector<uint8_t> &p_block) {
    const uint64_t page64 = page_size > 0 ? p_offset / (uint64_t)page_size : 0;
    // Only exact page starts count: with pages of 65536 bytes, offset 70000 falls in page 1 but is
    // not 65536, so it is refused. After close page_count is 0, so a late block matches no page.
    bool valid = page64 < (uint64_t)page_count && p_offset == page64 * (uint64_t)page_size;
    const int32_t page = valid ? (int32_t)page64 : -1;
    if (valid) {
        // Only the last page may be short. A file of 150000 bytes with pages of 65536 has three:
        // two full ones and a last one of exactly 18928 bytes.
        const uint64_t expected = page < page_count - 1 ? (uint64_t)page_size : total_size - page64 * page_size;
        valid = (uint64_t)p_block.size() == expected;
        if (!valid) {
            ERR_PRINT("Remote file block for page " + itos(page) + " has " + itos(p_block.size()) + " bytes, " +
                      itos((int64_t)expected) + " expected; dropped.");
        }
    } else {
        ERR_PRINT("Remote file block at offset " + itos((int64_t)MIN(p_offset, (uint64_t)INT64_MAX)) +
                  " names no page of the open file; dropped.");
    }

    bool again = false;
    {
        MutexLock lock(buffer_mutex);
        // A reader may be copying from the bytes held: a filled page never changes.
        again = valid && pages.has(page) && !pages[page].buffer.empty();
        if (again) {
            valid = false;
        } else if (valid) {
            Page &entry = pages[page];
            entry.buffer = p_block;
            entry.queued = false;
        } else if (page >= 0 && pages.has(page)) {
            // The page may be asked for again by a later read.
            pages[page].queued = false;
        }
    }
    if (again) {
        ERR_PRINT("Remote file block for page " + itos(page) + " arrived again; dropped.");
        return false;
    }
    // A reader waiting for this page wakes either way: with the bytes, or to give up on a page
    // whose answer was refused. A block naming no page leaves every reader waiting.
    const int32_t waited = waiting_on_page.load();
    if (page >= 0 && waited == page) {
        // Cleared before the post, so that one registered wait gets one wake-up from its block.
        waiting_on_page.store(-1);
        page_semaphore.post();
    }
    return valid;
}

// Posts both semaphores without knowing which one the handle waits on. An opener then returns the
// error set here; a reader finds its page still empty and ends the read as failed.
void FileAccessNetwork::_wake_all() {
    response = ERR_CONNECTION_ERROR;
    reply_semaphore.post();
    page_semaphore.post();
}

// The caller holds buffer_mutex, which guards pages. Pages past the end, already held or already
// requested are skipped, so callers may ask for a whole read-ahead range without checking it.
void FileAccessNetwork::_queue_page(int32_t p_page) const {
    if (p_page >= page_count) {
        return;
    }
    if (pages.has(p_page) && (!pages[p_page].buffer.empty() || pages[p_page].queued)) {
        return;
    }
    RemoteFileClient *client = RemoteFileClient::get_singleton();
    if (!client) {
        return;
    }
    {
        // The queue has its own lock because the caller holds buffer_mutex. The worker takes
        // buffer_mutex while holding the client mutex, so taking the client mutex here could
        // deadlock the two.
        MutexLock lock(client->queue_mutex);
        RemoteFileClient::PageRequest request;
        request.id = id;
        request.offset = (uint64_t)p_page * (uint64_t)page_size;
        request.size = page_size;
        client->requests.push_back(request);
    }
    // Keeps later reads from requesting the page twice; _set_block clears it when the answer
    // arrives, accepted or refused.
    pages[p_page].queued = true;
    client->work_semaphore.post();
}

// Sends the request and blocks until the worker delivers the status. Opening again closes first,
// so the server is told and the old pages are dropped.
Error FileAccessNetwork::_open(const String &p_path, int p_mode_flags) {
    ERR_FAIL_COND_V(p_mode_flags != READ, ERR_UNAVAILABLE);
    if (opened) {
        close();
    }
    RemoteFileClient *client = RemoteFileClient::get_singleton();
    ERR_FAIL_COND_V_MSG(!client || id == -1, ERR_CONNECTION_ERROR, "No remote file system is connected.");

    {
        MutexLock lock(client->mutex);
        if (client->failed.load()) {
            return ERR_CONNECTION_ERROR;
        }
        client->accesses[id] = this;
        response = ERR_CONNECTION_ERROR;
        if (!client->put_32((uint32_t)id) || !client->put_32(COMMAND_OPEN_FILE) || !client->put_path(p_path)) {
            client->_fail();
            return ERR_CONNECTION_ERROR;
        }
        // Counted before the mutex is released. The worker needs that mutex to read the reply, so
        // it cannot see the answer before the debt and drop it as unasked.
        replies_owed++;
        pos = 0;
        eof_flag = false;
        read_failed = false;
        last_page = -1;
        last_page_buff = nullptr;
    }
    client->work_semaphore.post();
    // Waited for without the client mutex; holding it would keep the worker from reading the very
    // reply awaited here.
    reply_semaphore.wait();
    return response;
}

// Does nothing on a handle that is not open, so the destructor can call it after an explicit
// close. The local state is dropped even if the command could not be sent.
void FileAccessNetwork::close() {
    if (!opened) {
        return;
    }
    RemoteFileClient *client = RemoteFileClient::get_singleton();
    if (client) {
        MutexLock lock(client->mutex);
        // No post of work_semaphore follows, since no reply to a close is awaited.
        if (!client->failed.load() && (!client->put_32((uint32_t)id) || !client->put_32(COMMAND_CLOSE))) {
            client->_fail();
        }
    }
    MutexLock lock(buffer_mutex);
    pages.clear();
    page_count = 0;
    last_page = -1;
    // Points into a page buffer that was just freed, so it must go together with the pages.
    last_page_buff = nullptr;
    opened = false;
}

// Clamped to the length, with the end state recording whether the target lay beyond it. For 100
// bytes, seek(100) leaves eof_flag false, while seek(101) also ends at 100 but sets it.
void FileAccessNetwork::seek(uint64_t p_position) {
    ERR_FAIL_COND_MSG(!opened, "File must be opened before use.");
    eof_flag = p_position > total_size;
    pos = p_position > total_size ? total_size : p_position;
}

void FileAccessNetwork::seek_end(int64_t p_position) {
    seek(total_size + p_position);
}

uint64_t FileAccessNetwork::get_position() const {
    ERR_FAIL_COND_V_MSG(!opened, 0, "File must be opened before use.");
    return pos;
}

uint64_t FileAccessNetwork::get_len() const {
    ERR_FAIL_COND_V_MSG(!opened, 0, "File must be opened before use.");
    return total_size;
}

bool FileAccessNetwork::eof_reached() const {
    ERR_FAIL_COND_V_MSG(!opened, false, "File must be opened before use.");
    return eof_flag;
}

// Yields 0 at the end or after a failed read; eof_reached tells that from a stored zero byte.
uint8_t FileAccessNetwork::get_8() {
    uint8_t value = 0;
    get_buffer(&value, 1);
    return value;
}

// Copies page by page and blocks while a needed page is on its way. waiting_on_page holds a single
// page number, so a handle serves one reading thread at a time.
uint64_t FileAccessNetwork::get_buffer(uint8_t *p_dst, uint64_t p_length) {
    ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
    ERR_FAIL_COND_V_MSG(!opened, 0, "File must be opened before use.");
    // The end state is set only by asking for more than is left. With 10 bytes left, a read of 10
    // leaves it false; a read of 11 sets it and is cut to 10.
    if (pos + p_length > total_size) {
        eof_flag = true;
    }
    if (pos + p_length >= total_size) {
        p_length = total_size - pos;
    }
    RemoteFileClient *client = RemoteFileClient::get_singleton();

    uint64_t done = 0;
    while (done < p_length) {
        // Fits in 32 bits because _respond refuses files with more than INT32_MAX pages.
        const int32_t page = (int32_t)(pos / (uint64_t)page_size);
        if (page != last_page) {
            const uint8_t *bytes = nullptr;
            bool coming = false;
            {
                buffer_mutex.lock();
                const bool cached = pages.has(page) && !pages[page].buffer.empty();
                if (!cached) {
                    // Registered under buffer_mutex, before the page is requested. _set_block
                    // stores the bytes under the same lock, so a block is either found here as
                    // cached or arrives after the wait is visible; no wake-up is lost.
                    waiting_on_page.store(page);
                }
                // Runs at least once, so the needed page is requested even with read-ahead off. It
                // also runs when the page is cached, which moves the window along: with a
                // read-ahead of 4, entering page 5 asks for those of 5 to 8 not yet held or
                // queued.
                for (int32_t i = 0; i < MAX(read_ahead, 1); i++) {
                    _queue_page(page + i);
                }
                if (cached) {
                    bytes = pages[page].buffer.ptr();
                }
                // Only a page on its way can be waited for.
                coming = cached || (pages.has(page) && pages[page].queued);
                buffer_mutex.unlock();
            }
            if (!bytes) {
                // Waiting here would never end, as no block is due. A failure just after this test
                // still ends the wait below, because _fail sets the flag first and then posts
                // page_semaphore.
                if (!coming || !client || client->failed.load()) {
                    waiting_on_page.store(-1);
                } else {
                    page_semaphore.wait();
                }
                MutexLock lock(buffer_mutex);
                // The bytes decide, not the wake-up: the post may also mean a refused block or a
                // lost connection.
                if (pages.has(page) && !pages[page].buffer.empty()) {
                    bytes = pages[page].buffer.ptr();
                }
            }
            if (!bytes) {
                // The page cannot come (the connection failed or the block was refused).
                read_failed = true;
                // Also ends loops that read until eof_reached. The bytes copied before the failure
                // are counted in the result, and pos stands just after them.
                eof_flag = true;
                return done;
            }
            last_page = page;
            // Used after the lock is released and by later reads of the same page. That holds
            // because a filled page stays unchanged until the pages are cleared, where this
            // pointer is reset too.
            last_page_buff = bytes;
        }
        // At position 70000 with pages of 65536 bytes, this is 4464 into page 1, leaving at most
        // 61072 bytes to copy before the next page.
        const uint64_t in_page = pos - (uint64_t)page * (uint64_t)page_size;
        const uint64_t available = (uint64_t)page_size - in_page;
        const uint64_t count = MIN(available, p_length - done);
        memcpy(p_dst + done, last_page_buff + in_page, (size_t)count);
        done += count;
        pos += count;
    }
    return done;
}

// A failed read takes precedence and stays reported until the next open. ERR_FILE_EOF appears as
// soon as the position reaches the end, even though eof_reached may still be false then.
Error FileAccessNetwork::get_error() const {
    if (read_failed) {
        return ERR_FILE_CANT_READ;
    }
    return pos == total_size ? ERR_FILE_EOF : OK;
}

void FileAccessNetwork::flush() {
    ERR_FAIL();
}

void FileAccessNetwork::store_8(uint8_t p_dest) {
    (void)p_dest;
    ERR_FAIL();
}

// Needs no open file, only a registered handle. False also covers a question that could not be
// asked or answered.
bool FileAccessNetwork::file_exists(const String &p_path) {
    RemoteFileClient *client = RemoteFileClient::get_singleton();
    if (!client || id == -1) {
        return false;
    }
    {
        MutexLock lock(client->mutex);
        if (client->failed.load()) {
            return false;
        }
        exists_modtime = 0;
        if (!client->put_32((uint32_t)id) || !client->put_32(COMMAND_FILE_EXISTS) || !client->put_path(p_path)) {
            client->_fail();
            return false;
        }
        replies_owed++;
    }
    client->work_semaphore.post();
    reply_semaphore.wait();
    // The flag is checked because _wake_all posts the same semaphore without any answer behind it.
    return !client->failed.load() && exists_modtime != 0;
}

// Same exchange as file_exists, with 0 standing for a time that could not be obtained.
uint64_t FileAccessNetwork::_get_modified_time(const String &p_file) {
    RemoteFileClient *client = RemoteFileClient::get_singleton();
    if (!client || id == -1) {
        return 0;
    }
    {
        MutexLock lock(client->mutex);
        if (client->failed.load()) {
            return 0;
        }
        exists_modtime = 0;
        if (!client->put_32((uint32_t)id) || !client->put_32(COMMAND_GET_MODTIME) || !client->put_path(p_file)) {
            client->_fail();
            return 0;
        }
        replies_owed++;
    }
    client->work_semaphore.post();
    reply_semaphore.wait();
    return client->failed.load() ? 0 : exists_modtime;
}

uint32_t FileAccessNetwork::_get_unix_permissions(const String &p_file) {
    (void)p_file;
    ERR_PRINT("Getting UNIX permissions from network drives is not implemented yet");
    return 0;
}

Error FileAccessNetwork::_set_unix_permissions(const String &p_file, uint32_t p_permissions) {
    (void)p_file, (void)p_permissions;
    ERR_PRINT("Setting UNIX permissions on network drives is not implemented yet");
    return ERR_UNAVAILABLE;
}

FileAccessNetwork::FileAccessNetwork() {
    RemoteFileClient *client = RemoteFileClient::get_singleton();
    // At least 1, because positions are divided by it to find their page.
    page_size = MAX(setting_int("network/remote_fs/page_size", 65536), 1);
    read_ahead = MAX(setting_int("network/remote_fs/page_read_ahead", 4), 0);
    // Without a client id stays -1, which _open, file_exists and _get_modified_time test before
    // sending anything.
    if (!client) {
        return;
    }
    MutexLock lock(client->mutex);
    // Taken under the client mutex, so two handles never share an id; replies are routed by it
    // alone.
    id = client->last_id++;
    client->accesses[id] = this;
}

FileAccessNetwork::~FileAccessNetwork() {
    // Closed while still registered; the entry is then erased under the mutex the worker holds
    // during delivery, so no reply reaches a destroyed handle. Blocks still under way for this id
    // are read past when they arrive.
    close();
    RemoteFileClient *client = RemoteFileClient::get_singleton();
    if (client && id != -1) {
        MutexLock lock(client->mutex);
        client->accesses.erase(id);
    }
}
