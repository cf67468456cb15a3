/*
 * Creates, opens and removes named memory objects that several processes map, either POSIX
 * shared-memory objects or files on a hugetlbfs mount. A name becomes a path in make_path,
 * open_object turns the path into a descriptor, and map_descriptor turns that into a view. A null
 * HugePageMount selects shared memory. SharedMapping carries the state between calls: its path and
 * flags tell the release functions whether there is a name to remove and with which call. The last
 * part reads /proc and /sys to find a usable mount and the memory limit.
 */
#include "platform/shared_memory.h"
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char SHM_DIRECTORY[] = "/dev/shm";

// "/NAME" for a shared-memory object, DIRECTORY/NAME on a hugetlbfs mount; an empty path when
// it does not fit, which no open accepts.
static void make_path(char* path, size_t size, const char* name, const HugePageMount* huge) {
    const char* directory = huge ? huge->directory : "";
    const size_t directory_length = strlen(directory), name_length = strlen(name);
    // The 2 covers the slash and the terminating zero: a directory of 14 characters and a name of
    // 5 need 21 bytes.
    if (directory_length + name_length + 2 > size) {
        path[0] = 0;
        return;
    }
    memcpy(path, directory, directory_length);
    path[directory_length] = '/';
    memcpy(path + directory_length + 1, name, name_length + 1);
}

static int open_object(const char* path, bool huge, int flags, mode_t mode) {
    flags |= O_CLOEXEC | O_NOFOLLOW;
    for (;;) {
        const int fd = huge ? open(path, flags, mode) : shm_open(path, flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

static int unlink_object(const char* path, bool huge) { return huge ? unlink(path) : shm_unlink(path); }

// Returns 0 or an errno value, and fills in base and size only on success. The view outlives the
// descriptor, so callers may close it at once.
static int map_descriptor(SharedMapping* mapping, int fd, uint64_t size) {
    if (size != uint64_t(size_t(size))) return ENOMEM; // beyond a 32-bit address space
    void* base = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return errno;
    mapping->base = base;
    mapping->size = size;
    return 0;
}

static int create_and_map(SharedMapping* mapping, const char* name, uint64_t size, const HugePageMount* huge);

int create_shared_mapping(SharedMapping* mapping, const char* name, uint64_t size, const HugePageMount* huge) {
    // An exit signal in the middle would find an object that is not yet marked as ours to remove;
    // held back until the creation is complete, it finds the name recorded.
    sigset_t exit_signals, previous;
    sigemptyset(&exit_signals);
    sigaddset(&exit_signals, SIGTERM);
    sigaddset(&exit_signals, SIGINT);
    sigaddset(&exit_signals, SIGHUP);
    sigaddset(&exit_signals, SIGQUIT);
    sigprocmask(SIG_BLOCK, &exit_signals, &previous);
    const int error = create_and_map(mapping, name, size, huge);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

static int create_and_map(SharedMapping* mapping, const char* name, uint64_t size, const HugePageMount* huge) {
    memset(mapping, 0, sizeof *mapping);
    // With 2 MB pages (2097152 bytes), a size of 3000000 becomes 4194304; hugetlbfs takes only
    // whole pages as a file length.
    if (huge && huge->page_size) size = (size + huge->page_size - 1) / huge->page_size * huge->page_size;
    if (size == 0 || size != uint64_t(off_t(size)) || size > memory_ceiling_bytes()) return ENOMEM;
    make_path(mapping->path, sizeof mapping->path, name, huge);

    int fd = -1;
    // The second attempt follows the removal of a leftover. On failure created is still 0, so a
    // later release does not unlink an object that was not made here.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = open_object(mapping->path, huge != nullptr, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST || attempt) break;
        // The name carries this process's id, so an object of ours under it is a leftover.
        struct stat st;
        const int old = open_object(mapping->path, huge != nullptr, O_RDONLY, 0);
        if (old < 0) return EEXIST;
        const bool ours = fstat(old, &st) == 0 && st.st_uid == geteuid();
        close(old);
        if (!ours) return EEXIST;
        unlink_object(mapping->path, huge != nullptr);
    }
    if (fd < 0) return errno;

    // ftruncate reports through errno, the two steps after it return their error number. The first
    // failure skips the rest, and since mapping comes last, an error means there is no view to
    // undo.
    int error = 0;
    if (ftruncate(fd, off_t(size)) != 0) error = errno;
    // Reserve every page now: tmpfs and hugetlbfs would otherwise hand out memory on first touch
    // and kill the process with SIGBUS when there is none.
    if (!error) error = posix_fallocate(fd, 0, off_t(size));
    if (!error) error = map_descriptor(mapping, fd, size);
    close(fd);
    if (error) {
        unlink_object(mapping->path, huge != nullptr);
        mapping->path[0] = 0;
        return error;
    }
    // Set only once everything has succeeded, since created is what entitles unlink_shared_mapping
    // to remove the name.
    mapping->created = 1;
    mapping->on_huge_pages = huge != nullptr;
    return 0;
}

// Makes one attempt in one place. The checks run on the open descriptor, so they concern the same
// object that is then mapped.
static int open_one(SharedMapping* mapping, const char* name, uint64_t min_size, bool exact,
                    const HugePageMount* huge) {
    make_path(mapping->path, sizeof mapping->path, name, huge);
    const int fd = open_object(mapping->path, huge != nullptr, O_RDWR, 0);
    if (fd < 0) return errno;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0) error = errno;
    // Only an object of this user, not readable by others, and of the size we expect.
    else if (st.st_uid != geteuid() || (st.st_mode & 077) != 0 || !S_ISREG(st.st_mode)) error = EACCES;
    else if (uint64_t(st.st_size) < min_size || (exact && uint64_t(st.st_size) != min_size)) error = EINVAL;
    // Maps the real size, which may exceed min_size when exact is false.
    if (!error) error = map_descriptor(mapping, fd, uint64_t(st.st_size));
    close(fd);
    if (!error) mapping->on_huge_pages = huge != nullptr;
    return error;
}

int open_shared_mapping(SharedMapping* mapping, const char* name, uint64_t min_size, bool exact,
                        const HugePageMount* huge) {
    memset(mapping, 0, sizeof *mapping);
    // An error on the huge-page mount is dropped and shared memory tried instead, so the value
    // returned is that of the second attempt.
    if (huge && open_one(mapping, name, min_size, exact, huge) == 0) return 0;
    const int error = open_one(mapping, name, min_size, exact, nullptr);
    if (error) memset(mapping, 0, sizeof *mapping);
    return error;
}

// created is cleared afterwards, so a repeated call does nothing and cannot remove a newer object
// under the same name.
void unlink_shared_mapping(SharedMapping* mapping) {
    if (mapping->created && mapping->path[0]) unlink_object(mapping->path, mapping->on_huge_pages != 0);
    mapping->created = 0;
}

// The name goes while path and flags are still there; the final clearing makes a repeated release
// harmless.
void release_shared_mapping(SharedMapping* mapping) {
    unlink_shared_mapping(mapping);
    if (mapping->base) munmap(mapping->base, size_t(mapping->size));
    memset(mapping, 0, sizeof *mapping);
}

void remove_shared_object(const char* name, const HugePageMount* huge) {
    char path[256];
    for (int pass = 0; pass < 2; ++pass) {
        const HugePageMount* where = pass ? huge : nullptr;
        if (pass && !huge) break;
        make_path(path, sizeof path, name, where);
        const int fd = open_object(path, where != nullptr, O_RDONLY, 0);
        if (fd < 0) continue;
        struct stat st;
        const bool ours = fstat(fd, &st) == 0 && st.st_uid == geteuid();
        close(fd);
        if (ours) unlink_object(path, where != nullptr);
    }
}

// The process id after `prefix` in `name`, or 0 when the name is not PREFIX followed by digits.
static int id_after_prefix(const char* name, const char* prefix) {
    const size_t length = strlen(prefix);
    if (strncmp(name, prefix, length) != 0) return 0;
    const char* digits = name + length;
    // At most nine digits, so the largest id, 999999999, fits an int without overflow.
    if (!*digits || strlen(digits) > 9) return 0;
    int id = 0;
    // With the prefix "ab." the name "ab.412" gives 412, while "ab.41x" gives 0.
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        id = id * 10 + (*p - '0');
    }
    return id;
}

// Lists the directory but removes through make_path, because shm_unlink wants "/NAME" and not the
// path below /dev/shm. A directory that cannot be opened counts as holding nothing.
static int sweep_directory(const char* directory, const char* const* prefixes, int prefix_count, int own_id,
                           const HugePageMount* huge) {
    DIR* dir = opendir(directory);
    if (!dir) return 0;
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        int id = 0;
        for (int i = 0; i < prefix_count && !id; ++i) id = id_after_prefix(entry->d_name, prefixes[i]);
        if (id <= 0) continue;
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        // Signal 0 only tests for existence. ESRCH alone proves the process gone: EPERM means it
        // exists but belongs to another user, and its object stays.
        const bool owner_gone = kill(id, 0) != 0 && errno == ESRCH;
        if (!owner_gone && id != own_id) continue;
        char path[256];
        make_path(path, sizeof path, entry->d_name, huge);
        if (unlink_object(path, huge != nullptr) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

int remove_orphaned_objects(const char* const* prefixes, int prefix_count, int own_id, const HugePageMount* huge) {
    int removed = sweep_directory(SHM_DIRECTORY, prefixes, prefix_count, own_id, nullptr);
    if (huge) removed += sweep_directory(huge->directory, prefixes, prefix_count, own_id, huge);
    return removed;
}

// "2M" gives 2097152 and "1G" 1073741824; without a suffix the number is in bytes. Text after the
// suffix is ignored, and text without digits gives 0.
static uint64_t parse_size_with_suffix(const char* text) {
    char* end = nullptr;
    uint64_t value = strtoull(text, &end, 10);
    switch (end ? *end : 0) {
    case 'k': case 'K': value <<= 10; break;
    case 'm': case 'M': value <<= 20; break;
    case 'g': case 'G': value <<= 30; break;
    default: break;
    }
    return value;
}

int parse_hugetlbfs_mounts(const char* mounts_text, uint64_t default_page_size, HugePageMount* out, int max_count) {
    int count = 0;
    const char* line = mounts_text;
    while (line && *line && count < max_count) {
        const char* next = strchr(line, '\n');
        const size_t length = next ? size_t(next - line) : strlen(line);
        char text[1024];
        // A line of 1024 characters or more is skipped whole. The copy is needed because strtok_r
        // writes zeros into the text it splits.
        if (length < sizeof text) {
            memcpy(text, line, length);
            text[length] = 0;
            char* saved = nullptr;
            char* device = strtok_r(text, " \t", &saved);
            char* directory = device ? strtok_r(nullptr, " \t", &saved) : nullptr;
            char* type = directory ? strtok_r(nullptr, " \t", &saved) : nullptr;
            char* options = type ? strtok_r(nullptr, " \t", &saved) : nullptr;
            // The kernel writes a space in a mount path as an octal escape with a backslash; such
            // a path would not open as it stands, so the mount is skipped.
            if (type && strcmp(type, "hugetlbfs") == 0 && strlen(directory) < sizeof out->directory &&
                !strchr(directory, '\\')) {
                // The slot counts only once page_size is known to be nonzero; otherwise the next
                // mount overwrites it.
                HugePageMount& mount = out[count];
                strcpy(mount.directory, directory);
                mount.page_size = default_page_size;
                const char* page = options ? strstr(options, "pagesize=") : nullptr;
                if (page) mount.page_size = parse_size_with_suffix(page + 9);
                if (mount.page_size) ++count;
            }
        }
        line = next ? next + 1 : nullptr;
    }
    return count;
}

// Reads up to size - 1 bytes and terminates them. /proc files may arrive in pieces, hence the
// loop; longer content is cut, and a read error keeps what came before it.
static bool read_text_file(const char* path, char* text, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t length = 0;
    while (length + 1 < size) {
        const ssize_t got = read(fd, text + length, size - 1 - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += size_t(got);
    }
    close(fd);
    text[length] = 0;
    return true;
}

bool find_huge_page_mount(HugePageMount* mount) {
    // One static buffer serves both files, so the page size must be taken out before /proc/mounts
    // overwrites it, and two threads must not call this at once.
    static char text[65536];
    uint64_t default_page_size = 0;
    if (read_text_file("/proc/meminfo", text, sizeof text)) {
        const char* line = strstr(text, "Hugepagesize:");
        // The value follows the 13 characters of the label and is in kB: 2048 gives 2097152 bytes.
        if (line) default_page_size = strtoull(line + 13, nullptr, 10) * 1024;
    }
    if (!read_text_file("/proc/mounts", text, sizeof text)) return false;
    HugePageMount mounts[8];
    const int count = parse_hugetlbfs_mounts(text, default_page_size, mounts, 8);
    for (int i = 0; i < count; ++i) {
        if (access(mounts[i].directory, W_OK | X_OK) == 0) {
            *mount = mounts[i];
            return true;
        }
    }
    return false;
}

uint64_t memory_ceiling_bytes() {
    struct sysinfo info;
    if (sysinfo(&info) != 0) return ~uint64_t(0);
    uint64_t ceiling = (uint64_t(info.totalram) + uint64_t(info.totalswap)) * info.mem_unit;
    // A memory cgroup may allow less than the machine has.
    char text[64];
    // The first path belongs to cgroup v2, the second to v1. An unlimited v2 group reads "max",
    // which the digit test skips; a limit can only lower the ceiling.
    const char* const limits[] = {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"};
    for (const char* path : limits) {
        if (!read_text_file(path, text, sizeof text) || text[0] < '0' || text[0] > '9') continue;
        const uint64_t limit = strtoull(text, nullptr, 10);
        if (limit && limit < ceiling) ceiling = limit;
    }
    return ceiling;
}
