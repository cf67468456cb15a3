// Processes: the engine's own id.
#pragma once

int current_process_id();
