#include "platform/page_advice.h"
#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void advise_huge_pages(void* base, uint64_t size) {
    constexpr uintptr_t HUGE_PAGE = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(base) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(base) + uintptr_t(size)) & ~(HUGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void populate_pages(void* base, uint64_t size, bool shared_with_other_processes) {
    if (!base || !size) return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(base);
    const uintptr_t begin = first & ~(page - 1);
    const uintptr_t end = (first + uintptr_t(size) + page - 1) & ~(page - 1);
    // The kernel faults every page in, contents untouched (Linux 5.14 and on). A read of private
    // memory would only map the zero page, so private memory is populated as for a write. Any
    // failure but an unknown advice (no memory, say) leaves the pages to the first touches.
    const int advice = shared_with_other_processes ? MADV_POPULATE_READ : MADV_POPULATE_WRITE;
    if (madvise(reinterpret_cast<void*>(begin), end - begin, advice) == 0 || errno != EINVAL) return;
    volatile char* bytes = static_cast<volatile char*>(base);
    if (shared_with_other_processes) {
        // Writing back what was read could undo a store another process made in between.
        char sink = 0;
        for (uintptr_t offset = 0; offset < uintptr_t(size); offset += page) sink ^= bytes[offset];
        (void)sink;
        return;
    }
    // An older kernel: one write per page does the same, each writing back the byte it read.
    for (uintptr_t offset = 0; offset < uintptr_t(size); offset += page) bytes[offset] = bytes[offset];
}
