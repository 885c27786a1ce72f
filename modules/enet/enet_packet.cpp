// Memory, lists, packets and the CRC-32 checksum hook of the ENet core.

#include "modules/enet/enet.h"

#include <cstring>
#include <new>

#include "core/error/error_macros.h"
#include "core/os/memory.h"

// A request for 0 bytes still allocates 1, so callers get a usable, non-null pointer whatever size
// they ask for.
void *enet_malloc(size_t p_size) {
    void *memory = Memory::alloc_static(p_size > 0 ? p_size : 1);
    // The core has no path for a failed allocation: ENet's rule is to end the process.
    CRASH_COND_MSG(memory == nullptr, "ENet ran out of memory.");
    return memory;
}

void enet_free(void *p_memory) {
    if (p_memory) {
        Memory::free_static(p_memory);
    }
}

// Links p_data in front of p_position, so passing the list's end appends. The record must begin
// with its list node, because the pointer is cast straight to one.
ENetListIterator enet_list_insert(ENetListIterator p_position, void *p_data) {
    ENetListIterator node = static_cast<ENetListIterator>(p_data);
    node->previous = p_position->previous;
    node->next = p_position;
    node->previous->next = node;
    p_position->previous = node;
    return node;
}

// The removed node keeps its old links, so code that reads them to tell whether a node is queued
// must clear them itself.
void *enet_list_remove(ENetListIterator p_position) {
    p_position->previous->next = p_position->next;
    p_position->next->previous = p_position->previous;
    return p_position;
}

ENetListIterator enet_list_move(ENetListIterator p_position, void *p_first, void *p_last) {
    ENetListIterator first = static_cast<ENetListIterator>(p_first);
    ENetListIterator last = static_cast<ENetListIterator>(p_last);
    // The run from first to last is inclusive, and p_position must lie outside it. The old
    // neighbours are joined first, because the lines after that overwrite the links leading to
    // them.
    first->previous->next = last->next;
    last->next->previous = first->previous;
    first->previous = p_position->previous;
    last->next = p_position;
    first->previous->next = first;
    p_position->previous = last;
    return first;
}

size_t enet_list_size(ENetList *p_list) {
    size_t size = 0;
    for (ENetListIterator it = enet_list_begin(p_list); it != enet_list_end(p_list); it = enet_list_next(it)) {
        ++size;
    }
    return size;
}

size_t enet_protocol_command_size(uint8_t p_command_number) {
    // Indexed by command number, so the order of the entries must match the protocol's numbering.
    static const size_t sizes[ENET_PROTOCOL_COMMAND_COUNT] = {
        0,
        sizeof(ENetProtocolAcknowledge),
        sizeof(ENetProtocolConnect),
        sizeof(ENetProtocolVerifyConnect),
        sizeof(ENetProtocolDisconnect),
        sizeof(ENetProtocolPing),
        sizeof(ENetProtocolSendReliable),
        sizeof(ENetProtocolSendUnreliable),
        sizeof(ENetProtocolSendFragment),
        sizeof(ENetProtocolSendUnsequenced),
        sizeof(ENetProtocolBandwidthLimit),
        sizeof(ENetProtocolThrottleConfigure),
        sizeof(ENetProtocolSendFragment),
    };
    // Flag bits share the byte with the number and must be masked off before the lookup. A number
    // past the table gives 0.
    uint8_t number = p_command_number & ENET_PROTOCOL_COMMAND_MASK;
    return number < ENET_PROTOCOL_COMMAND_COUNT ? sizes[number] : 0;
}

ENetPacket *enet_packet_create(const void *p_data, size_t p_length, uint32_t p_flags) {
    ENetPacket *packet = new (enet_malloc(sizeof(ENetPacket))) ENetPacket;
    if (p_flags & ENET_PACKET_FLAG_NO_ALLOCATE) {
        // The packet only borrows the caller's buffer here, so it must outlive the packet.
        packet->data = static_cast<uint8_t *>(const_cast<void *>(p_data));
    } else if (p_length > 0) {
        packet->data = static_cast<uint8_t *>(enet_malloc(p_length));
        // Null data with a length leaves the new buffer unfilled, to be written later.
        if (p_data) {
            memcpy(packet->data, p_data, p_length);
        }
    }
    packet->flags = p_flags;
    packet->dataLength = p_length;
    return packet;
}

void enet_packet_destroy(ENetPacket *p_packet) {
    if (!p_packet) {
        return;
    }
    // The callback runs while the packet's fields are still intact. For a borrowed buffer it is
    // the place to release the data, which is not freed below.
    if (p_packet->freeCallback) {
        p_packet->freeCallback(p_packet);
    }
    if (!(p_packet->flags & ENET_PACKET_FLAG_NO_ALLOCATE)) {
        enet_free(p_packet->data);
    }
    p_packet->~ENetPacket();
    enet_free(p_packet);
}

// The reflected CRC-32 (polynomial 0xEDB88320), stored in network order as ENet peers expect.
uint32_t enet_crc32(const ENetBuffer *p_buffers, size_t p_buffer_count) {
    struct Table {
        uint32_t entries[256];
        Table() {
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t value = i;
                for (int bit = 0; bit < 8; ++bit) {
                    // For entry 128, seven plain shifts bring the value to 1 and the eighth step
                    // turns it into 0xEDB88320.
                    value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
                }
                entries[i] = value;
            }
        }
    };
    static const Table table; // made once, thread-safely
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t b = 0; b < p_buffer_count; ++b) {
        const uint8_t *data = static_cast<const uint8_t *>(p_buffers[b].data);
        for (size_t i = 0; i < p_buffers[b].dataLength; ++i) {
            crc = (crc >> 8) ^ table.entries[(crc ^ data[i]) & 0xFF];
        }
    }
    return ENET_HOST_TO_NET_32(~crc);
}
