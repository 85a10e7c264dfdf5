/*
 * Checks that timeGetTime follows the system's monotonic clock in milliseconds, cut to 32 bits,
 * and moves on during a sleep.
 */
#include "util/millisecond_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

TEST(MillisecondClock, FollowsTheMonotonicClockInMilliseconds)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto expected = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000);
    // Wrapping subtraction: the clock is compared by differences.
    EXPECT_LE(static_cast<uint32_t>(timeGetTime() - expected), 1000u);
}

TEST(MillisecondClock, AdvancesAcrossASleep)
{
    const uint32_t before = timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Unsigned subtraction survives a wrap: from 4294967286 to 20 is 30 ms.
    const uint32_t elapsed = timeGetTime() - before;
    EXPECT_GE(elapsed, 30u);
}

} // namespace
