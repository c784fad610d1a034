#pragma once
// A benchmark's figure taken in a child process of its own, so that each starts from the same memory: the
// milliseconds of the work and the growth of the peak resident memory it caused.
#include <chrono>
#include <type_traits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

struct ChildMeasure
{
    double milliseconds = -1;
    long peakGrowthKiB = -1; // -1 when the work failed or the child told nothing
    long answer = -1;        // what a work answering a count answered
};

inline long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// work answers whether it succeeded (bool) or a count it reports (long).
template <class Work> ChildMeasure measureInChild(const Work& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const long before = peakResidentKiB();
        const auto start = std::chrono::steady_clock::now();
        ChildMeasure m;
        bool ok = true;
        if constexpr (std::is_same_v<decltype(work()), bool>)
            ok = work();
        else
            m.answer = long(work());
        m.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        m.peakGrowthKiB = ok ? peakResidentKiB() - before : -1;
        (void)!write(channel[1], &m, sizeof m);
        _exit(0);
    }
    close(channel[1]);
    ChildMeasure m;
    if (child < 0 || read(channel[0], &m, sizeof m) != sizeof m)
        m = {};
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return m;
}

} // namespace bench
