#include "platform/console.h"
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

static char input_buffer[1 << 16];
static int buffer_start, buffer_end;
static bool input_ended;
static bool input_terminal;

void init_console_streams() {
    input_terminal = isatty(0) == 1;
    setvbuf(stdout, nullptr, _IONBF, 0);
    fflush(nullptr);
}

bool stdin_is_terminal() { return input_terminal; }

static bool fill_buffer() {
    if (input_ended) return false;
    if (buffer_start > 0) {
        // Moves the unread bytes to the front so that the read can use all the remaining space.
        memmove(input_buffer, input_buffer + buffer_start, size_t(buffer_end - buffer_start));
        buffer_end -= buffer_start;
        buffer_start = 0;
    }
    if (buffer_end == int(sizeof input_buffer)) return true;
    for (;;) {
        const ssize_t got = read(0, input_buffer + buffer_end, sizeof input_buffer - size_t(buffer_end));
        if (got > 0) {
            buffer_end += int(got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        // End of file and a read error both end the input for good.
        input_ended = true;
        return false;
    }
}

bool read_input_line(char* line, int max_length) {
    int length = 0;
    for (;;) {
        while (buffer_start < buffer_end && length < max_length - 1) {
            const char c = input_buffer[buffer_start++];
            line[length++] = c;
            if (c == '\n') {
                // Text-mode input: a carriage return before the line feed is not part of the line.
                if (length >= 2 && line[length - 2] == '\r') {
                    line[length - 2] = '\n';
                    --length;
                }
                line[length] = 0;
                return true;
            }
        }
        if (length == max_length - 1) {
            line[length] = 0;
            return true;
        }
        if (!fill_buffer()) {
            line[length] = 0;
            return false;
        }
    }
}

static bool line_in_buffer() {
    return memchr(input_buffer + buffer_start, '\n', size_t(buffer_end - buffer_start)) != nullptr;
}

static bool input_ready_now() {
    pollfd p = {0, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

bool input_is_waiting() {
    // Only a whole line counts: a terminal hands over what was typed before a Ctrl-D without a
    // line feed (and a writer may split a line), and reading on for the rest would stall the
    // search. What has arrived is kept for the next line read.
    for (;;) {
        if (input_ended || line_in_buffer()) return true;
        // A full buffer without a line feed is returned in pieces without waiting.
        if (buffer_start == 0 && buffer_end == int(sizeof input_buffer)) return true;
        if (!input_ready_now()) return false;
        fill_buffer();
    }
}
