// Read-only files: opening existing regular files and mapping them whole into memory. The
// tablebase reader is the only user; every view it holds comes from here.
#pragma once
#include <cstdint>

typedef int FileHandle;
constexpr FileHandle INVALID_FILE_HANDLE = -1;
// On this system a view is given back with its length, so the length is the mapping's handle.
typedef uint64_t FileMappingHandle;

// Opens an existing regular file for reading; anything else (missing, a directory, a FIFO, a
// device) is invalid, and the call never waits.
FileHandle open_file_for_reading(const char* path);
void close_file(FileHandle handle);
// Why a file could not be mapped: the file itself (empty, unreadable), or no room for it in
// this process's address space (a 32-bit process holds only so many large tables).
enum MapFailure { MAP_FAILED_FILE = 0, MAP_FAILED_ADDRESS_SPACE = 1 };
// Maps the whole file read-only; null when that cannot be done, with the reason in `failure`.
// The length comes back in `mapping`.
const uint8_t* map_whole_file(FileHandle handle, FileMappingHandle* mapping, MapFailure* failure);
void unmap_file_view(const uint8_t* view, FileMappingHandle mapping);
