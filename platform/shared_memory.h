// Named shared memory: POSIX shared-memory objects (or files on a hugetlbfs mount) that one
// process creates and others of the same user open by name. Objects are created exclusively with
// mode 0600 and their memory reserved up front, so a size the machine cannot provide fails here
// and not later with SIGBUS. Opening checks the owner and the size before mapping.
#pragma once
#include <cstdint>

struct SharedMapping {
    void* base;           // the view in this process, or null
    uint64_t size;        // bytes mapped
    int created;          // this process created the object and unlinks it
    int on_huge_pages;    // the object is a file on a hugetlbfs mount
    char path[256];       // shm name ("/NAME") or the full path on the hugetlbfs mount
};

struct HugePageMount {
    char directory[200];
    uint64_t page_size;
};

// Creates the object `name` (no leading slash) exclusively, sizes and reserves `size` bytes and
// maps it. With `huge` set, the object is a file in `huge->directory` and the size is rounded up
// to its page size. An object of this user with the same name is replaced; one of another user
// is left alone and the creation fails. Returns 0 or an errno value; on failure nothing is left.
int create_shared_mapping(SharedMapping* mapping, const char* name, uint64_t size, const HugePageMount* huge);
// Opens and maps the whole object `name` that the same user created; refuses it unless its size
// is at least `min_size` (exactly `min_size` when `exact` is set). Looks on `huge` first when
// given, then among the POSIX shared-memory objects. Returns 0 or an errno value.
int open_shared_mapping(SharedMapping* mapping, const char* name, uint64_t min_size, bool exact,
                        const HugePageMount* huge);
// Unmaps the view; the creator also removes the name.
void release_shared_mapping(SharedMapping* mapping);
// Removes the name of an object this process created, leaving the view; safe in a signal handler.
void unlink_shared_mapping(SharedMapping* mapping);
// Removes a leftover object or file of this user called `name`, in shared memory and on `huge`.
void remove_shared_object(const char* name, const HugePageMount* huge);

// Removes objects of this user named PREFIX followed by a process id, for every prefix, whose
// process no longer exists or whose id is `own_id` (then it cannot be ours yet, so it is stale).
// Looks among the POSIX shared-memory objects and, when given, on `huge`. Returns how many went.
int remove_orphaned_objects(const char* const* prefixes, int prefix_count, int own_id, const HugePageMount* huge);

// The hugetlbfs mounts listed in `mounts_text` (the format of /proc/mounts), with their page
// sizes (the mount's pagesize= option, else `default_page_size`). Returns how many were stored.
int parse_hugetlbfs_mounts(const char* mounts_text, uint64_t default_page_size, HugePageMount* out, int max_count);
// The first hugetlbfs mount that this user may write, from /proc/mounts and /proc/meminfo.
bool find_huge_page_mount(HugePageMount* mount);
// The largest size worth asking for: physical memory and swap together.
uint64_t memory_ceiling_bytes();
