// 64-bit file offsets in the 32-bit build too.
#define _FILE_OFFSET_BITS 64
#include "platform/file_map.h"
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

FileHandle open_file_for_reading(const char* path) {
    // Only regular files are opened at all: opening a FIFO waits for a writer and opening a
    // device may act on it. The name is tested first, and the open itself never waits, in case
    // the name is swapped for something else in between; the handle is then tested again.
    struct stat facts;
    if (stat(path, &facts) != 0 || !S_ISREG(facts.st_mode)) return INVALID_FILE_HANDLE;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return INVALID_FILE_HANDLE;
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        close(fd);
        return INVALID_FILE_HANDLE;
    }
    return fd;
}

void close_file(FileHandle handle) {
    if (handle != INVALID_FILE_HANDLE) close(handle);
}

const uint8_t* map_whole_file(FileHandle handle, FileMappingHandle* mapping, MapFailure* failure) {
    *mapping = 0;
    *failure = MAP_FAILED_FILE;
    struct stat facts;
    if (fstat(handle, &facts) != 0 || facts.st_size <= 0) return nullptr;
    const uint64_t size = uint64_t(facts.st_size);
    if (size > uint64_t(SIZE_MAX)) {
        *failure = MAP_FAILED_ADDRESS_SPACE;
        return nullptr;
    }
    void* view = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, handle, 0);
    if (view == MAP_FAILED) {
        if (errno == ENOMEM) *failure = MAP_FAILED_ADDRESS_SPACE;
        return nullptr;
    }
    *mapping = size;
    return static_cast<const uint8_t*>(view);
}

void unmap_file_view(const uint8_t* view, FileMappingHandle mapping) {
    if (view) munmap(const_cast<uint8_t*>(view), size_t(mapping));
}
