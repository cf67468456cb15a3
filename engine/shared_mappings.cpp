/*
 * Creates or opens the two named memory objects that the engine's processes share and points the
 * global table pointers into them. The owner's process id is part of each name, so a child finds
 * the objects of its own engine. map_shared_area must run before map_hash_table, which publishes
 * the hash size in the shared area for children to read. The two handles stay here so that the
 * names can be removed at exit.
 */
#include "engine/shared_mappings.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "engine/control.h"
#include "platform/shared_memory.h"

const char SHARED_MAPPING_PREFIX[] = "VELK_SHARED_";
const char HASH_MAPPING_PREFIX[] = "VELK_HASH_";

static SharedMapping shared_mapping_handle;
static SharedMapping hash_mapping_handle;

void shared_mapping_name(char* text, int size, const char* prefix, int owner_id) {
    snprintf(text, size_t(size), "%s%d", prefix, owner_id);
}

void unlink_shared_mappings() {
    unlink_shared_mapping(&shared_mapping_handle);
    unlink_shared_mapping(&hash_mapping_handle);
}

static void unlink_at_exit() { unlink_shared_mappings(); }

void map_shared_area() {
    char name[64];
    shared_mapping_name(name, sizeof name, SHARED_MAPPING_PREFIX, owner_process_id);
    int error;
    if (is_main_process) {
        // Objects of engines that were killed outright are still there; their names would
        // otherwise pile up in memory until the machine restarts.
        HugePageMount mount;
        const bool huge = find_huge_page_mount(&mount);
        const char* const prefixes[] = {SHARED_MAPPING_PREFIX, HASH_MAPPING_PREFIX};
        remove_orphaned_objects(prefixes, 2, owner_process_id, huge ? &mount : nullptr);
        static bool exit_hook_set = false;
        if (!exit_hook_set) atexit(unlink_at_exit);
        exit_hook_set = true;
        // A new object reads as zeros throughout, which is the state every table starts from.
        error = create_shared_mapping(&shared_mapping_handle, name, SHARED_MAPPING_SIZE, nullptr);
    } else {
        error = open_shared_mapping(&shared_mapping_handle, name, SHARED_MAPPING_SIZE, true, nullptr);
    }
    if (error) {
        printf("Error %d\n", error);
        exit(1);
    }
    // Only the offsets are common to the processes; each may have the mapping at another address,
    // so it computes its own pointers.
    char* base = static_cast<char*>(shared_mapping_handle.base);
    shared_area = reinterpret_cast<SharedArea*>(base);
    material_table = reinterpret_cast<MaterialTableEntry*>(base + SHARED_MATERIAL_OFFSET);
    slider_attacks = reinterpret_cast<Bitboard*>(base + SHARED_SLIDER_OFFSET);
    pv_table = reinterpret_cast<PvEntry*>(base + SHARED_PV_OFFSET);
}

static int create_hash_mapping(const char* name, uint64_t entries) {
    uint64_t size = entries * TT_ENTRY_BYTES;
    HugePageMount mount;
    if (large_pages_enabled && find_huge_page_mount(&mount)) {
        // The object cannot be smaller than one huge page, so a small table is rounded up to it;
        // tt_mask still covers only the entries asked for.
        if (size < mount.page_size) size = mount.page_size;
        if (create_shared_mapping(&hash_mapping_handle, name, size, &mount) == 0) {
            printf("Large page hash\n");
            return 0;
        }
    }
    return create_shared_mapping(&hash_mapping_handle, name, size, nullptr);
}

void map_hash_table() {
    char name[64];
    shared_mapping_name(name, sizeof name, HASH_MAPPING_PREFIX, owner_process_id);
    HugePageMount mount;
    const bool huge = find_huge_page_mount(&mount);
    if (is_main_process) {
        // Undoes the tt_mask formula at the end of this function to get the old entry count.
        const uint64_t previous = hash_mapping_handle.base ? uint64_t(tt_mask + 4) : 0;
        // The old table goes first, so the machine need not hold both at once.
        release_shared_mapping(&hash_mapping_handle);
        tt_table = nullptr;
        remove_shared_object(name, huge ? &mount : nullptr);
        const uint64_t wanted = hash_entry_count;
        int error = create_hash_mapping(name, wanted);
        if (error) {
            // Keep the table that worked before, else halve until the machine can provide it.
            uint64_t entries = previous && previous < wanted ? previous : wanted / 2;
            // At 16 bytes an entry, 65536 entries are 1 MB, the smallest fallback. A failed 64 MB
            // request with no earlier table tries 32, 16, 8 and so on.
            for (; entries >= 65536; entries /= 2)
                if (create_hash_mapping(name, entries) == 0) break;
            if (entries < 65536) {
                printf("Error %d\n", error);
                exit(1);
            }
            printf("info string Hash %d MB not available (error %d), using %d MB\n", int(wanted / 65536), error,
                   int(entries / 65536));
            fflush(stdout);
            hash_entry_count = entries;
        }
        shared_area->hash_entry_count = hash_entry_count;
    } else {
        const int error =
            open_shared_mapping(&hash_mapping_handle, name, hash_entry_count * TT_ENTRY_BYTES, false, huge ? &mount : nullptr);
        if (error) exit(1);
    }
    tt_table = static_cast<TtEntry*>(hash_mapping_handle.base);
    // For a power-of-two count this clears the two lowest bits of an index, so it lands on a
    // multiple of four: 65536 gives 0xFFFC.
    tt_mask = hash_entry_count - 4;
}
