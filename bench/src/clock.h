// The benchmark's clock: system time in 100 ns ticks, the unit of FILETIME,
// so that the programs' own readings compare with process and file times.
#pragma once

#include <windows.h>

inline unsigned long long ticks(const FILETIME& time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

inline unsigned long long now() {
    FILETIME time;
    GetSystemTimePreciseAsFileTime(&time);
    return ticks(time);
}

// Milliseconds from `start` to `later`.
inline double ms(unsigned long long later, unsigned long long start) {
    return (static_cast<double>(later) - static_cast<double>(start)) / 10000.0;
}
