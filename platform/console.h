// Standard input as lines, read with our own buffer over read(2) so that a poll during a search
// sees lines that have already arrived, and standard output written unbuffered.
#pragma once

void init_console_streams();   // unbuffered output; remembers whether input is a terminal
bool stdin_is_terminal();
// Reads up to max_length - 1 characters of one line into `line`, NUL-terminated, keeping the
// line feed. A longer line is returned in pieces. Returns false when input ended before a line
// feed was seen (the partial text is then not a command).
bool read_input_line(char* line, int max_length);
// True when a whole line can be read without waiting, or input has ended (polled during a
// search, on a pipe or a terminal alike). Reads what has already arrived into the buffer.
bool input_is_waiting();
