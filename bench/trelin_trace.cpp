/*
 * Measures a running trelin by what it writes to standard error. A reader thread turns commit
 * lines into pairs of time and digest and counts the Wayland debug lines, all under one mutex,
 * while the benchmark's thread waits for a digest or samples the counts. The activation benchmark
 * first learns which digest belongs to each application, then times activations until that digest
 * is committed. The pulse benchmark waits for the sending to stop, then compares counts and CPU
 * time across a fixed sleep. StartTrelin has to succeed before the trace is used, and trelin has
 * to end before the trace is destroyed.
 */
#include "trelin_trace.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app_entries.h"
#include "latencies.h"
#include "process.h"
#include "wl_session.h"

namespace trelin_bench {

// A copy of the pipe's end of its own, which stays open when trelin's
// Process closes its own at the stop.
TrelinTrace::TrelinTrace(int stderrFd) : fd_(fcntl(stderrFd, F_DUPFD_CLOEXEC, 0)) {
    // Without a descriptor there is no reader: the commits stay empty and the counts 0, so Settled
    // and Committed run to their deadlines and return nothing.
    if (fd_ >= 0)
        reader_ = std::thread([this] { Read(); });
}

TrelinTrace::~TrelinTrace() {
    if (reader_.joinable())
        reader_.join();
    // Closed after the join, because the reader uses this descriptor until it returns.
    if (fd_ >= 0)
        close(fd_);
}

void TrelinTrace::Read() {
    // A quiet trelin writes nothing for a long while: read until its end.
    for (;;) {
        std::optional<std::string> line = trelin_test::ReadLine(fd_, 3600);
        if (!line)
            return;
        // Taken after the line has arrived, so that a long wait for output does not block the
        // threads asking for commits or counts.
        std::lock_guard lock(lock_);
        if (line->rfind("trelin: commit ", 0) == 0) {
            // The prefix is 15 characters long. "trelin: commit 5000000 300x200 ab12" gives a time
            // 5 ms after the clock's epoch and the digest "ab12"; the size is read just to get
            // past it. The time is compared with Clock::now(), so it has to come from the same
            // steady clock. A line short of a field adds no commit.
            std::istringstream in(line->substr(15));
            long long nanoseconds = 0;
            std::string size, digest;
            if (in >> nanoseconds >> size >> digest)
                commits_.push_back({Clock::time_point(std::chrono::nanoseconds(nanoseconds)), digest});
        } else if (line->rfind("[", 0) == 0 && line->find('@') != std::string::npos) {
            // "[ms] -> object@id.request(...)" or "[ms] object@id.event(...)"
            ++(line->find("] -> ") != std::string::npos ? requests_ : events_);
        }
        changed_.notify_all();
    }
}

std::optional<std::string> TrelinTrace::Settled(const std::string& previous, Clock::time_point after,
                                                double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::unique_lock lock(lock_);
    for (;;) {
        // The quiet time runs from the later of `after` and the last commit: with `after` at 0 ms
        // and a commit at 250 ms, the digest is returned once 950 ms have passed. A repaint with
        // the same digest starts the wait again. A frame from before `after` also counts if
        // nothing followed it, which covers an activation that changes nothing.
        if (!commits_.empty() && commits_.back().digest != previous &&
            Clock::now() - std::max(after, commits_.back().at) > std::chrono::milliseconds(700))
            return commits_.back().digest;
        if (Clock::now() >= deadline)
            return std::nullopt;
        // Quiet passes without a notification, so the wait wakes at least every 50 ms to look at
        // the clock again.
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

std::optional<Clock::time_point> TrelinTrace::Committed(const std::string& digest, Clock::time_point after,
                                                        double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::unique_lock lock(lock_);
    // Commits are only ever appended, so the scan goes on from here after a wake-up instead of
    // starting over.
    size_t seen = 0;
    for (;;) {
        for (; seen < commits_.size(); ++seen) {
            if (commits_[seen].at >= after && commits_[seen].digest == digest)
                return commits_[seen].at;
        }
        // The lock is released during the wait, so a commit can arrive just as the time runs out.
        // Giving up also requires that no commit is left unscanned.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && seen == commits_.size())
            return std::nullopt;
    }
}

uint64_t TrelinTrace::Requests() const {
    std::lock_guard lock(lock_);
    return requests_;
}

uint64_t TrelinTrace::Events() const {
    std::lock_guard lock(lock_);
    return events_;
}

namespace {

// The activations, timed; nothing, or what went wrong.
std::optional<std::string> TimeActivations(benchmark::State& state, TwoApplications& desktop,
                                           std::chrono::milliseconds gap) {
    TrelinTrace& trace = desktop.Trace();
    // The first activation may change nothing (trelin may show that
    // application already); the second must, and the third must bring the
    // first header back.
    std::string headers[2];
    // Activates 0, 1, 0. The last round leaves application 0 in front, which is why the timed loop
    // starts with 1.
    for (int i = 0; i < 3; ++i) {
        // Taken before the request, so that a commit made while Activate is still running is not
        // missed.
        const auto start = Clock::now();
        if (!desktop.Activate(i % 2))
            return "the desktop was not asked to activate an application";
        if (i == 2) {
            if (!trace.Committed(headers[0], start, 10))
                return "trelin did not show the first application again";
            break;
        }
        std::optional<std::string> header = trace.Settled(i == 0 ? "" : headers[0], start, 20);
        if (!header)
            return "trelin's frame did not settle after an activation";
        headers[i] = *header;
    }
    Latencies latencies;
    int next = 1;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!desktop.Activate(next))
            return "the desktop was not asked to activate an application";
        std::optional<Clock::time_point> shown = trace.Committed(headers[next], start, 5);
        if (!shown)
            return "no frame with the application's header within 5 s of an activation";
        // Uses the commit's own time stamp, so the delay of the reader thread and of waking up
        // here is not part of the sample.
        latencies.Add(state, std::chrono::duration<double>(*shown - start).count());
        next = 1 - next;
        // The gap counts from the commit, not from now; with a gap of 0 that moment has passed and
        // the sleep returns at once.
        std::this_thread::sleep_until(*shown + gap);
    }
    latencies.Report(state);
    return std::nullopt;
}

// Values come in the order of `counts`, so two snapshots of the same list can be subtracted index
// by index.
std::vector<uint64_t> CountsNow(const std::vector<Count>& counts) {
    std::vector<uint64_t> now;
    for (const Count& count : counts)
        now.push_back(count.second());
    return now;
}

// The pulses, measured; nothing, or what went wrong.
std::optional<std::string> MeasureSteadyPulses(benchmark::State& state, TwoApplications& desktop) {
    if (!desktop.Activate(0) || !desktop.Trace().Settled("", Clock::now(), 30))
        return "trelin did not show the first application";
    std::vector<Count> sent = {{"requests", [&] { return desktop.Trace().Requests(); }}};
    if (std::optional<std::string> failure = desktop.MoreSent(&sent))
        return failure;
    std::vector<uint64_t> settled = CountsNow(sent);
    auto since = Clock::now();
    if (!trelin_test::WaitUntil(
            [&] {
                // A change in any count restarts the second of stillness, with the new values as
                // the ones to hold.
                if (std::vector<uint64_t> now = CountsNow(sent); now != settled) {
                    settled = now;
                    since = Clock::now();
                }
                return Clock::now() - since > std::chrono::seconds(1);
            },
            30, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }))
        return "trelin kept sending";
    std::vector<Count> counts = sent;
    // Added after the wait, so events coming in do not keep trelin from counting as settled.
    counts.push_back({"events", [&] { return desktop.Trace().Events(); }});
    constexpr int kPulses = 20;
    for (auto _ : state) {
        const uint64_t cpuBefore = ProcessCpuNanoseconds(desktop.Pid());
        const std::vector<uint64_t> before = CountsNow(counts);
        const auto start = Clock::now();
        // 20 pulses of 300 ms each: 6 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 * kPulses));
        const std::vector<uint64_t> after = CountsNow(counts);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Nanoseconds to microseconds, then per pulse: 40,000,000 ns over the sleep is 40,000 us,
        // or 2,000 us/pulse.
        state.counters["CPU us/pulse"] =
            static_cast<double>(ProcessCpuNanoseconds(desktop.Pid()) - cpuBefore) / 1e3 / kPulses;
        for (size_t i = 0; i < counts.size(); ++i)
            state.counters[counts[i].first + "/pulse"] = static_cast<double>(after[i] - before[i]) / kPulses;
    }
    return std::nullopt;
}

}  // namespace

uint64_t ProcessCpuNanoseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    uint64_t total = 0;
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        uint64_t ran = 0;
        // The first number in schedstat is the thread's time on a CPU in nanoseconds. A thread
        // that ends before its file is read adds nothing.
        if (stat >> ran)
            total += ran;
    }
    closedir(dir);
    return total;
}

// Runs after the derived class's own members are destroyed, so a class that holds the applications
// has to call StopTrelin in its own destructor to stop trelin before them.
TwoApplications::~TwoApplications() {
    StopTrelin();
}

bool TwoApplications::OpenApplications(trelin_test::WlClient& alpha, trelin_test::WlClient& beta, int count) {
    const std::string n = std::to_string(count);
    return alpha.Ok() && alpha.Send("many " + n + " a " + trelin_test::kNamedAppId, nullptr, 240) &&
           beta.Ok() && beta.Send("many " + n + " b " + trelin_test::kNoEntryAppId, nullptr, 240);
}

void TwoApplications::StartTrelin(trelin_test::WaylandSession& session, const std::string& state,
                                  bool waylandDebug) {
    if (state.empty() || !trelin_test::WriteAppEntries(state)) {
        error_ = "no folder for trelin's files";
        return;
    }
    std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state},
                                              {"HOME", state},
                                              {"XDG_DATA_HOME", state + "/data"},
                                              {"TRELIN_TRACE_COMMITS", "1"}};
    // Without this the trace sees no protocol lines, and Requests and Events stay at 0.
    if (waylandDebug)
        env["WAYLAND_DEBUG"] = "client";
    trelin_ = session.Start({TRELIN_EXECUTABLE}, {.pipeStderr = true, .env = env});
    // On failure trace_ stays null, so Trace() may be called only once Error() is known to be
    // empty.
    if (trelin_.pid <= 0)
        error_ = "trelin did not start";
    else
        trace_ = std::make_unique<TrelinTrace>(trelin_.stderrFd);
}

void TwoApplications::StopTrelin() {
    if (trelin_.pid > 0)
        trelin_test::Stop(trelin_);  // its output ends: the trace's reader with it
    // Destroying the trace joins its reader, which would keep waiting if trelin were still
    // running.
    trace_.reset();
}

void BenchSteadyPulse(benchmark::State& state, TwoApplications& desktop) {
    std::optional<std::string> failure = desktop.Error();
    // The optional starts out holding the error text, even an empty one. An empty text is replaced
    // by the measurement's result, so what remains set below is a real failure.
    if (failure->empty())
        failure = MeasureSteadyPulses(state, desktop);
    if (failure)
        state.SkipWithError(failure->c_str());
}

void BenchActivationToRepaint(benchmark::State& state, TwoApplications& desktop) {
    std::optional<std::string> failure = desktop.Error();
    if (failure->empty())
        failure = TimeActivations(state, desktop, std::chrono::milliseconds(state.range(1)));
    if (failure)
        state.SkipWithError(failure->c_str());
}

}  // namespace trelin_bench
