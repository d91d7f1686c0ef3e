#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "jobidsource.h"

TEST(JobIdSource, StepsPastTheLastIdGiven)
{
    // Far beyond the clock, so the clock's ids given before do not interfere.
    const int32_t base = CJobIdSource::Next() + 100000;
    const std::pair<int32_t, int32_t> cases[] = {
        {base + 10 + 500, base + 510},  // 10 s and 500 ms
        {base + 11 + 499, base + 511},  // 11 s and 499 ms: the same sum, stepped
        {base + 11 + 400, base + 512},  // an earlier sum, stepped too
        {base + 900, base + 900},       // beyond the last: taken as it is
        {base + 900, base + 901},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CJobIdSource::Take(c.first), c.second) << c.first;
}

TEST(JobIdSource, NoIdRepeatsAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    std::vector<std::vector<int32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (auto& list : ids) {
        threads.emplace_back([&list] {
            for (int i = 0; i < kPerThread; ++i)
                list.push_back(CJobIdSource::Next());
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::set<int32_t> unique;
    for (const auto& list : ids) {
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_GT(list[i], list[i - 1]);
        unique.insert(list.begin(), list.end());
    }
    EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kPerThread));
}
