// Advice to the kernel about private memory the engine touches at random: large tables read a
// few bytes at a time are worth backing with huge pages, so that one translation covers 2 MB.
#pragma once
#include <cstdint>

// Asks for transparent huge pages on the whole 2 MB pages inside [base, base + size). Silently
// does nothing where the kernel offers none; the memory works the same either way.
void advise_huge_pages(void* base, uint64_t size);
