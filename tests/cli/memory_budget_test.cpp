// The memory that tesselka-cli's runs share under -j, on a made-up machine whose free memory
// falls by what the runs hold, as a real one's does.

#include "cli/memory_budget.h"

#include "engine/conversion_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

namespace tesselka::test {
namespace {

using namespace std::chrono_literals;

// A machine of `total` bytes; `used` is what the process's runs have allocated.
struct Machine
{
    std::uint64_t total = 1000;
    std::atomic<std::uint64_t> used{0};
    std::atomic<int> measured{0};

    MemoryBudget Budget()
    {
        return MemoryBudget([this] {
            ++measured;
            return total - used;
        });
    }
};

bool NeverStopped()
{
    return false;
}

// Two runs that share one machine's memory.
class TwoRuns : public testing::Test
{
protected:
    Machine machine;
    MemoryBudget budget = machine.Budget();
    MemoryBudget::Share first{budget};
    MemoryBudget::Share second{budget};
};

// The second run takes what the first left, once: its memory is not counted again in what the
// machine reports free, nor is each run given a fixed share.
TEST_F(TwoRuns, CountsWhatRunsHoldOnce)
{

    EXPECT_GE(first.Take(600, NeverStopped), 600u);
    machine.used = 600;
    EXPECT_GE(second.Take(400, NeverStopped), 400u);
    EXPECT_EQ(machine.measured, 1) << "measured again while memory was held";
}

// A need that fits alone but not beside a running run waits for it, and then goes on.
TEST_F(TwoRuns, WaitsForMemoryToBeGivenBack)
{
    ASSERT_GE(first.Take(600, NeverStopped), 600u);
    machine.used = 600;

    auto taken = std::async(std::launch::async, [&] { return second.Take(600, NeverStopped); });
    EXPECT_EQ(taken.wait_for(100ms), std::future_status::timeout) << "did not wait";
    machine.used = 0;
    first.GiveBack();
    ASSERT_EQ(taken.wait_for(10s), std::future_status::ready);
    EXPECT_GE(taken.get(), 600u);
}

// Only a need larger than all the process may use fails, at once, and takes nothing.
TEST(MemoryBudget, RefusesOnlyWhatWouldNotFitAlone)
{
    Machine machine;
    MemoryBudget budget = machine.Budget();
    MemoryBudget::Share run(budget);
    EXPECT_EQ(run.Take(1001, NeverStopped), 1000u);
    EXPECT_GE(run.Take(1000, NeverStopped), 1000u);
}

// A run that waits for memory stops with the others when asked to.
TEST_F(TwoRuns, AStopEndsTheWait)
{
    ASSERT_GE(first.Take(600, NeverStopped), 600u);
    std::atomic<bool> stop{false};

    auto waiting = std::async(std::launch::async, [&] {
        try {
            second.Take(600, [&] { return stop.load(); });
        } catch (const ConversionError &e) {
            return e.Kind() == ErrorKind::Cancelled;
        }
        return false;
    });
    stop = true;
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

// Two runs whose pictures are loaded, each waiting for memory that the other's picture fills:
// one of them starts again, and the other goes on meanwhile.
TEST_F(TwoRuns, ARunStartsAgainWhenTheRunsWaitOnEachOthersPictures)
{
    first.Begin(NeverStopped);
    first.Loaded(300);
    second.Begin(NeverStopped);
    second.Loaded(300);
    machine.used = 600;

    std::atomic<int> deferred{0};
    const auto run = [&](MemoryBudget::Share &share) {
        try {
            return share.Take(500, NeverStopped);
        } catch (const MemoryBudget::Deferred &) {
            ++deferred;
            machine.used -= 300; // its run ends, and its picture with it
            share.GiveBack();
            return std::uint64_t{0};
        }
    };
    auto one = std::async(std::launch::async, run, std::ref(first));
    auto other = std::async(std::launch::async, run, std::ref(second));
    ASSERT_EQ(one.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(deferred, 1);
    EXPECT_EQ((one.get() >= 500 ? 1 : 0) + (other.get() >= 500 ? 1 : 0), 1);
}

} // namespace
} // namespace tesselka::test
