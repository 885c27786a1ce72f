#include "core/os/command_queue_mt.h"

#include <cerrno>
#include <ctime>

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/os/os.h"

const char *const CommandQueueMT::SIZE_SETTING = "memory/limits/command_queue/multithreading_queue_size_kb";

namespace {

constexpr uint32_t HEADER_SIZE = 8;
constexpr uint32_t WRAP_MARKER = 1;

uint32_t rounded_to_8(uint32_t p_size) {
    return (p_size + 7) & ~(uint32_t)7;
}

} // namespace

// -- Slots ------------------------------------------------------------------------------------------

uint8_t *CommandQueueMT::allocate(uint32_t p_size) {
    const uint32_t size = rounded_to_8(p_size);
    const uint32_t alloc_size = size + HEADER_SIZE;
    // A command that cannot fit twice would wait for room forever.
    ERR_FAIL_COND_V(alloc_size * 2 + sizeof(uint32_t) > command_mem_size, nullptr);

    while (true) {
        const uint32_t write_ptr = write_ptr_and_epoch >> 1;
        if (write_ptr < dealloc_ptr) {
            // Writing behind the release position: the gap up to it must hold the slot.
            if (dealloc_ptr - write_ptr > alloc_size) {
                break;
            }
            if (!dealloc_one()) {
                return nullptr;
            }
            continue;
        }
        // The slot must leave room for a wrap marker after it.
        if (command_mem_size - write_ptr >= alloc_size + sizeof(uint32_t)) {
            break;
        }
        if (dealloc_ptr == 0) {
            // Wrapping now would make the write position meet the release position.
            if (!dealloc_one()) {
                return nullptr;
            }
            continue;
        }
        ERR_FAIL_COND_V((command_mem_size - write_ptr) < 8, nullptr);
        *(uint32_t *)&command_mem[write_ptr] = WRAP_MARKER;
        write_ptr_and_epoch = (write_ptr_and_epoch & 1) ^ 1; // position 0, the next lap
        // The server thread may free space while the caller waits.
        _post_sync();
    }

    const uint32_t write_ptr = write_ptr_and_epoch >> 1;
    uint32_t *header = (uint32_t *)&command_mem[write_ptr];
    header[0] = (size << 1) | 1;
    header[1] = 0;
    write_ptr_and_epoch = ((write_ptr + alloc_size) << 1) | (write_ptr_and_epoch & 1);
    return &command_mem[write_ptr + HEADER_SIZE];
}

bool CommandQueueMT::dealloc_one() {
    while (true) {
        if (dealloc_ptr == (write_ptr_and_epoch >> 1)) {
            return false; // empty
        }
        const uint32_t word = *(const uint32_t *)&command_mem[dealloc_ptr];
        if (word == 0) {
            dealloc_ptr = 0; // a wrap marker the server thread has passed
            continue;
        }
        if (word & 1) {
            return false; // not run yet
        }
        dealloc_ptr += (word >> 1) + HEADER_SIZE;
        return true;
    }
}

// -- Waiting ----------------------------------------------------------------------------------------

void CommandQueueMT::wait_for_room() {
    if (OS::get_singleton()) {
        OS::get_singleton()->delay_usec(1000);
        return;
    }
    struct timespec remaining = {0, 1000000};
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

CommandQueueMT::SyncSemaphore *CommandQueueMT::_alloc_sync_sem() {
    while (true) {
        mutex.lock();
        for (int i = 0; i < SYNC_SEMAPHORES; i++) {
            if (!sync_sems[i].in_use) {
                sync_sems[i].in_use = true;
                mutex.unlock();
                return &sync_sems[i];
            }
        }
        mutex.unlock();
        wait_for_room();
    }
}

void CommandQueueMT::_wait_and_release(SyncSemaphore *p_ss) {
    p_ss->sem.wait();
    MutexLock lock(mutex);
    p_ss->in_use = false;
}

// -- Server thread ----------------------------------------------------------------------------------

bool CommandQueueMT::flush_one() {
    mutex.lock();
    while (true) {
        if (read_ptr_and_epoch == write_ptr_and_epoch) {
            mutex.unlock();
            return false;
        }
        const uint32_t read_ptr = read_ptr_and_epoch >> 1;
        uint32_t *header = (uint32_t *)&command_mem[read_ptr];
        const uint32_t size = header[0] >> 1;
        if (size == 0) {
            // A wrap marker: cleared so that the writers' release walk goes back to 0 too.
            header[0] = 0;
            read_ptr_and_epoch = (read_ptr_and_epoch & 1) ^ 1;
            continue;
        }
        CommandBase *cmd = reinterpret_cast<CommandBase *>(&command_mem[read_ptr + HEADER_SIZE]);
        read_ptr_and_epoch = ((read_ptr + HEADER_SIZE + size) << 1) | (read_ptr_and_epoch & 1);
        mutex.unlock();

        cmd->call();

        mutex.lock();
        cmd->post();
        cmd->~CommandBase();
        header[0] &= ~(uint32_t)1;
        mutex.unlock();
        return true;
    }
}

void CommandQueueMT::flush_all() {
    while (flush_one()) {
    }
}

void CommandQueueMT::wait_and_flush_one() {
    ERR_FAIL_COND(!sync);
    sync->wait();
    (void)flush_one();
}

// -- Life -------------------------------------------------------------------------------------------

CommandQueueMT::CommandQueueMT(bool p_sync, uint32_t p_size_kb) {
    const uint32_t kb = MAX(p_size_kb, MIN_SIZE_KB);
    // The setting's range ends at 4096 "or greater": cap where the doubled positions still fit.
    command_mem_size = MIN(kb, (uint32_t)(1 << 20)) * 1024;
    command_mem = (uint8_t *)Memory::alloc_static(command_mem_size);
    CRASH_COND_MSG(!command_mem, "Could not allocate the command queue.");
    if (p_sync) {
        sync = memnew(Semaphore);
    }
}

static uint32_t _configured_size_kb() {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings) {
        return CommandQueueMT::DEFAULT_SIZE_KB;
    }
    const int64_t kb = (int64_t)GLOBAL_DEF_RST(CommandQueueMT::SIZE_SETTING, (int64_t)CommandQueueMT::DEFAULT_SIZE_KB);
    settings->set_custom_property_info(
        CommandQueueMT::SIZE_SETTING,
        PropertyInfo(Variant::INT, CommandQueueMT::SIZE_SETTING, PROPERTY_HINT_RANGE, "1,4096,1,or_greater"));
    return kb < CommandQueueMT::MIN_SIZE_KB ? CommandQueueMT::MIN_SIZE_KB : (uint32_t)MIN(kb, (int64_t)(1 << 20));
}

CommandQueueMT::CommandQueueMT(bool p_sync) : CommandQueueMT(p_sync, _configured_size_kb()) {}

CommandQueueMT::~CommandQueueMT() {
    // Commands never run are not run now (their targets may be gone), but they own their arguments.
    uint32_t read_ptr = read_ptr_and_epoch >> 1;
    while (read_ptr != (write_ptr_and_epoch >> 1)) {
        const uint32_t size = *(const uint32_t *)&command_mem[read_ptr] >> 1;
        if (size == 0) {
            read_ptr = 0;
            continue;
        }
        reinterpret_cast<CommandBase *>(&command_mem[read_ptr + HEADER_SIZE])->~CommandBase();
        read_ptr += HEADER_SIZE + size;
    }
    if (sync) {
        memdelete(sync);
    }
    Memory::free_static(command_mem);
}
