// Advice to the kernel about memory the engine touches at random: large tables read a few bytes
// at a time are worth backing with huge pages, so that one translation covers 2 MB; and memory
// set up lazily can be put in place before a search, so that no search pays for it on the clock.
#pragma once
#include <cstdint>

// Asks for transparent huge pages on the whole 2 MB pages inside [base, base + size). Silently
// does nothing where the kernel offers none; the memory works the same either way.
void advise_huge_pages(void* base, uint64_t size);
// Puts every page of [base, base + size) in place now, as the first writes to it would, and
// leaves the contents as they are. On memory advised for huge pages this is where the kernel
// allocates them, compacting memory first when it must. Memory `shared_with_other_processes`
// (a shared-memory object or a hugetlbfs file, which other processes may be writing meanwhile) is
// only read: a read maps such a page writable, since the kernel keeps no write notice for it, and
// maps many pages per fault, so it is also several times quicker than a write. Kernels before
// 5.14 cannot do it alone: there each page is touched once, private ones by writing back the byte
// they hold.
void populate_pages(void* base, uint64_t size, bool shared_with_other_processes = false);
