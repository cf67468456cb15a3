/*
 * Answers start-up questions from three sources: CPUID leaf 1 for the feature bits, sysfs for the
 * first core's siblings, and the scheduler's affinity mask for the processor count. When a source
 * cannot be read, the answer falls back to false or to one processor.
 */
#include "platform/cpu.h"
#include <cpuid.h>
#include <sched.h>
#include <cstdio>
#include <cstring>

int32_t use_hardware_popcount;

static bool cpuid_leaf1(unsigned& ecx, unsigned& edx) {
    unsigned eax, ebx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return true;
}

bool cpu_has_popcount() {
    unsigned ecx = 0, edx = 0;
    return cpuid_leaf1(ecx, edx) && (ecx >> 23 & 1);
}

bool cpu_has_hyperthreading() {
    unsigned ecx = 0, edx = 0;
    return cpuid_leaf1(ecx, edx) && (edx >> 28 & 1);
}

// The first core's sibling list names more than one processor ("0,8", "0-1") exactly when
// its logical processors share the core's functional units.
bool cpu_cores_share_units() {
    FILE* f = fopen("/sys/devices/system/cpu/cpu0/topology/thread_siblings_list", "re");
    if (!f) return false;
    char text[256] = {};
    const bool read = fgets(text, sizeof text, f) != nullptr;
    fclose(f);
    return read && (strchr(text, ',') || strchr(text, '-'));
}

int logical_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    // Counts the processors in the affinity mask, which can be fewer than the machine has.
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}
