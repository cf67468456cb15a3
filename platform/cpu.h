// Processor facts the engine asks for at start-up.
#pragma once
#include <cstdint>

// Set once at start-up from cpu_has_popcount(); selects the evaluation copy that counts bits
// with the processor's instruction.
extern int32_t use_hardware_popcount;

bool cpu_has_popcount();        // CPUID leaf 1, ECX bit 23
bool cpu_has_hyperthreading();  // CPUID leaf 1, EDX bit 28 (virtual machines set it without SMT)
bool cpu_cores_share_units();   // a core really runs more than one logical processor
int logical_processor_count();  // processors this process may run on, at least 1
