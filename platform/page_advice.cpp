/*
 * Rounds the start up and the end down to 2 MB boundaries, so a range holding no whole huge page
 * gets no call.
 */
#include "platform/page_advice.h"
#include <sys/mman.h>

void advise_huge_pages(void* base, uint64_t size) {
    constexpr uintptr_t HUGE_PAGE = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(base) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(base) + uintptr_t(size)) & ~(HUGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
