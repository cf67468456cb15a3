// The only calls the search makes upward into the command loop (engine/): while a search runs,
// the main process reads and executes commands that arrived ("stop", "ponderhit", "isready").
#pragma once

// True when a command line is waiting and the search may read it (main process, input polling on,
// standard input not a console); defined in engine/go.cpp.
int input_available();
// Reads one line and executes it; defined in engine/uci.cpp. May not return (quit, end of input,
// restart).
void process_one_command();
