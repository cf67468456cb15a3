/*
 * Reads the monotonic clock, whose 32-bit millisecond count wraps after about 49.7 days, and
 * resumes interrupted sleeps for the time left.
 */
#include "platform/clock.h"
#include <time.h>

uint32_t time_now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void sleep_ms(int milliseconds) {
    timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = long(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}
