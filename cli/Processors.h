// The processors this process may run on (taskset, a container's cpuset), not all the
// machine has.
#pragma once

#include <sched.h>

#include <thread>

// At least 1.
inline unsigned AllowedProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    const unsigned all = std::thread::hardware_concurrency();
    return all == 0 ? 1 : all;
}
