// Processor facts the engine asks for at start-up.
#pragma once

bool cpu_has_popcount();        // CPUID leaf 1, ECX bit 23
bool cpu_has_hyperthreading();  // CPUID leaf 1, EDX bit 28 (virtual machines set it without SMT)
bool cpu_cores_share_units();   // a core really runs more than one logical processor
int logical_processor_count();  // processors this process may run on, at least 1
