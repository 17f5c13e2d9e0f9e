// What a steady pulse costs the program, counted exactly: the allocations
// made on its path (the application's loop posting, the window's loop
// acquiring the list), with nothing changing on the desktop.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "alloc_counter.h"
#include "program_fixture.h"

namespace program_test {
namespace {

// Whether a thread of this process has named itself `name`: it is running
// its own code, past whatever its start-up allocated.
bool ThreadNamed(const std::string& name) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return true;
    }
    return false;
}

class SteadyPulse : public ProgramTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // A path and titles longer than any string keeps inline, so a copy
        // of one would allocate.
        const int32_t team = Sim().AddTeam("/opt/an-application-with-a-long-name/bin/the-application");
        for (int i = 0; i < GetParam(); ++i)
            Sim().AddWindow(team, "a window title well past sixteen bytes, number " + std::to_string(i));
        Sim().Activate(team);
        StartProgram();
        // The signal watcher is no loop: nothing idle waits for its start.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ThreadNamed("quit signals")) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the signal watcher never started";
            std::this_thread::yield();
        }
        alloc_counter::ExcludeThisThread();  // the test's thread drives the sim desktop
        // The first pulses size the kit's queues and per-thread storage.
        for (int i = 0; i < 3; ++i)
            Pulse();
    }
};

TEST_P(SteadyPulse, AllocatesOnlyTheBlocksTheProgramOwns) {
    const int windows = GetParam();
    ASSERT_EQ(TrelinWindowTestAccess::NumData(Window()), windows);
    constexpr int kPulses = 10;
    alloc_counter::Start();
    for (int i = 0; i < kPulses; ++i)
        Pulse();
    const uint64_t allocations = alloc_counter::Stop();
    // Each pulse: the token list, the new window list and one window_info
    // per window, all freed by the program itself; nothing else.
    EXPECT_EQ(allocations, static_cast<uint64_t>(kPulses * (2 + windows)));
    EXPECT_EQ(TrelinWindowTestAccess::NumData(Window()), windows);
}

// How many malloc arenas the process has made (malloc_info's heaps).
[[maybe_unused]] int MallocArenas() {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int arenas = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++arenas;
    std::free(text);
    return arenas;
}

// The application's loop, the window's loop and the sim desktop's threads
// have all allocated by the time pulses run: one arena serves them all.
TEST_P(SteadyPulse, EveryThreadAllocatesFromOneMallocArena) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator replaces malloc's arenas";
#else
    Pulse();
    EXPECT_EQ(MallocArenas(), 1);
#endif
}

INSTANTIATE_TEST_SUITE_P(Windows, SteadyPulse, testing::Values(0, 1, 20, 100),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace program_test
