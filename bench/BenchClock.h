#pragma once

#include <time.h>

// CPU time of the calling thread, in ms: what a main-thread stretch spent
// working, as against waiting.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
