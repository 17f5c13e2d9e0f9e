// BLooper queues, threads and ends; BMessenger aimed at loopers that are gone.
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "kit/looper.h"
#include "kit/messenger.h"
#include "sim_fixture.h"

namespace {

using platform::sim::Sim;

// Checks the order in which a looper handles messages, the thread it does so on, and when and
// where it is destroyed. Recorder logs its messages and, when destroyed, reports to an Ending that
// the test owns, since the recorder itself is gone by then. Tests that read the log first wait
// until the simulation is idle, as another thread fills it without a lock. Loopers are made with
// new and ended by Quit, called from the test or from their own loop.
struct Ending {
    std::atomic<bool> destroyed{false};
    std::thread::id destroyedOn;
};

// Records every message it gets, and where it was destroyed.
class Recorder : public BLooper {
public:
    explicit Recorder(Ending* ending = nullptr) : BLooper("recorder"), ending_(ending) {}
    ~Recorder() override {
        if (ending_ != nullptr) {
            // The id is written before the atomic flag, so a thread that sees the flag set can
            // also read the id.
            ending_->destroyedOn = std::this_thread::get_id();
            ending_->destroyed = true;
        }
    }
    void MessageReceived(BMessage* m) override {
        // fetch_add gives the count before this call, so a value other than 0 means another call
        // is still inside.
        if (inside_.fetch_add(1) != 0)
            overlaps_++;
        int32 sender = -1, seq = -1;
        m->FindInt32("sender", &sender);
        m->FindInt32("seq", &seq);
        seen.push_back({m->what, sender, seq});
        thread = std::this_thread::get_id();
        if (m->what == 'ping')
            PostMessage('pong');  // onto its own loop
        // A member is still touched after this, so Quit on the own thread has to return with the
        // object alive.
        if (m->what == 'quit')
            Quit();
        inside_.fetch_sub(1);
    }
    struct Seen {
        uint32 what;
        int32 sender, seq;
    };
    std::vector<Seen> seen;
    std::thread::id thread;
    std::atomic<int> overlaps_{0};

private:
    std::atomic<int> inside_{0};
    Ending* ending_;
};

class Loops : public platform::sim::SimTest {};

TEST_F(Loops, PostsFromSeveralThreadsArriveOnceEachInPerThreadOrder) {
    auto* looper = new Recorder;
    looper->Run();
    constexpr int kThreads = 4, kEach = 400;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([looper, t] {
            for (int i = 0; i < kEach; ++i) {
                BMessage m('data');
                m.AddInt32("sender", t);
                m.AddInt32("seq", i);
                ASSERT_EQ(looper->PostMessage(&m), B_OK);
            }
        });
    }
    // Joined before the wait, as the queue could run empty between two posts.
    for (auto& s : senders)
        s.join();
    ASSERT_TRUE(Sim().WaitUntilIdle());

    ASSERT_EQ(looper->seen.size(), size_t(kThreads * kEach));
    // A new sender starts at 0 in the map, so each one must count 0, 1, 2 and on; a lost, repeated
    // or swapped message breaks the run. Senders may still interleave freely.
    std::map<int32, int32> next;
    for (const auto& s : looper->seen) {
        ASSERT_EQ(s.seq, next[s.sender]) << "sender " << s.sender;
        next[s.sender]++;
    }
    EXPECT_EQ(looper->overlaps_.load(), 0);
    EXPECT_NE(looper->thread, std::this_thread::get_id());
    looper->Quit();
}

TEST_F(Loops, APostOntoTheOwnLoopIsHandledAfterTheCurrentMessage) {
    auto* looper = new Recorder;
    looper->PostMessage('ping');  // queued before the loop runs
    looper->PostMessage('last');
    looper->Run();
    ASSERT_TRUE(Sim().WaitUntilIdle());
    ASSERT_EQ(looper->seen.size(), 3u);
    EXPECT_EQ(looper->seen[0].what, uint32('ping'));
    EXPECT_EQ(looper->seen[1].what, uint32('last'));
    // 'last' was already queued when the handler of 'ping' posted 'pong', so 'pong' comes third.
    EXPECT_EQ(looper->seen[2].what, uint32('pong'));
    looper->Quit();
}

TEST_F(Loops, QuitOnTheOwnThreadEndsAfterTheMessageAndDestroysThere) {
    Ending ending;
    auto* looper = new Recorder(&ending);
    BMessenger messenger(looper);
    ASSERT_TRUE(messenger.IsValid());
    looper->Run();
    messenger.SendMessage('quit');
    // Through the messenger: the looper may already be gone.
    messenger.SendMessage('late');  // may be queued behind the quit; never handled
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_TRUE(ending.destroyed);
    EXPECT_NE(ending.destroyedOn, std::this_thread::get_id());
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage('more'), B_BAD_PORT_ID);
}

TEST_F(Loops, QuitFromAnotherThreadWaitsUntilTheLooperIsDestroyedOnItsThread) {
    Ending ending;
    auto* looper = new Recorder(&ending);
    looper->Run();
    looper->PostMessage('data');
    // The pointer must not be used after this line, so the checks below read the Ending.
    looper->Quit();
    EXPECT_TRUE(ending.destroyed);  // no waiting needed: Quit returned after it
    EXPECT_NE(ending.destroyedOn, std::this_thread::get_id());
}

TEST_F(Loops, ALooperThatNeverRanIsDestroyedByQuitAtOnce) {
    Ending ending;
    auto* looper = new Recorder(&ending);
    BMessenger messenger(looper);
    looper->Quit();
    EXPECT_TRUE(ending.destroyed);
    // No loop thread was started, so the destruction happens on the caller's.
    EXPECT_EQ(ending.destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(messenger.SendMessage('data'), B_BAD_PORT_ID);
}

TEST_F(Loops, TokensAreNeverReused) {
    std::vector<uint64> tokens;
    for (int i = 0; i < 3; ++i) {
        // Each looper is gone before the next is made, so the next may get the same address; the
        // token still has to be new.
        auto* looper = new Recorder;
        tokens.push_back(looper->Token());
        looper->Quit();
    }
    EXPECT_LT(tokens[0], tokens[1]);
    EXPECT_LT(tokens[1], tokens[2]);
}

TEST_F(Loops, MessengersNameTheLooperOfAHandler) {
    auto* looper = new Recorder;
    status_t result = B_ERROR;
    // With no handler given, the looper alone is the target; with neither, the status is
    // B_BAD_VALUE and sends fail.
    BMessenger viaLooper(nullptr, looper, &result);
    EXPECT_EQ(result, B_OK);
    BMessenger nothing(nullptr, nullptr, &result);
    EXPECT_EQ(result, B_BAD_VALUE);
    EXPECT_FALSE(nothing.IsValid());
    EXPECT_EQ(nothing.SendMessage('data'), B_BAD_PORT_ID);
    EXPECT_EQ(viaLooper, BMessenger(looper));
    looper->Run();
    EXPECT_EQ(viaLooper.SendMessage('data'), B_OK);
    ASSERT_TRUE(Sim().WaitUntilIdle());
    EXPECT_EQ(looper->seen.size(), 1u);
    looper->Quit();
}

}  // namespace
