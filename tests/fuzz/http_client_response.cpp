// Feeds arbitrary bytes to the HTTP client as the server's answer to one GET, arriving a few bytes at a time
// whose sizes the input also chooses, and reads the whole response: head, then the body in every
// form (sized, chunked, until close). The client must end in a settled status without crashing,
// reading past what arrived, or growing its buffers past their bounds, within a bounded number of
// polls and reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

#include "core/io/http_client.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// The server's bytes, handed out at most `chunk` at a time; then the stream ends.
class ScriptedStream : public StreamPeer {
public:
    std::deque<uint8_t> incoming;
    int chunk = 1;

    Error put_data(const uint8_t *, int) override { return OK; }
    Error put_partial_data(const uint8_t *, int p_bytes, int &r_sent) override {
        r_sent = p_bytes;
        return OK;
    }
    Error get_data(uint8_t *, int) override { return ERR_UNAVAILABLE; }
    Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
        r_received = 0;
        if (incoming.empty()) {
            return ERR_FILE_EOF;
        }
        while (r_received < p_bytes && r_received < chunk && !incoming.empty()) {
            p_buffer[r_received++] = incoming.front();
            incoming.pop_front();
        }
        return OK;
    }
    int get_available_bytes() const override { return (int)incoming.size(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size < 2) {
        return 0;
    }

    Ref<ScriptedStream> stream;
    stream.instance();
    stream->chunk = 1 + p_data[0];
    const bool head = p_data[1] & 1;
    stream->incoming.assign(p_data + 2, p_data + p_size);

    Ref<HTTPClient> client;
    client.instance();
    client->set_read_chunk_size(256);
    client->set_connection(stream);
    if (client->request(head ? HTTPClient::METHOD_HEAD : HTTPClient::METHOD_GET, "/", Vector<String>()) != OK) {
        abort();
    }

    // Every poll or read either consumes input or settles the status, so this bound is generous.
    const size_t limit = 4 * p_size + 16;
    for (size_t i = 0; i < limit && client->get_status() == HTTPClient::STATUS_REQUESTING; i++) {
        (void)client->poll();
    }
    (void)client->get_response_headers_as_dictionary();
    for (size_t i = 0; i < limit && client->get_status() == HTTPClient::STATUS_BODY; i++) {
        const PoolByteArray chunk = client->read_response_body_chunk();
        if (chunk.size() > (1 << 24)) {
            abort();
        }
    }
    const HTTPClient::Status status = client->get_status();
    if (status == HTTPClient::STATUS_REQUESTING || status == HTTPClient::STATUS_BODY) {
        abort(); // the input ran out, so the client must have settled
    }
    return 0;
}
