// window_bench [--runs N] [--cores 2|all|both] [--two-cores LIST] [--only NAME,...] [--photos DIR]
//              [--compare OTHER_WINDOW_BENCH] [--list]
// What a user waits for in the window, measured on the real program: each run is a start of its own in a child
// process (under `taskset -c LIST` for the 2-core figures), under a window manager (openbox, started when none runs
// on the display), driven by synthesised input. Runs of every scenario and core setting are interleaved; it prints
// the median, min and max of each figure in milliseconds with the machine's load average (1 min) over its runs,
// and the target where the program has one. With --compare, each run of another build's window_bench (with its
// own data folders beside it) comes right before the same run of this one, so that both meet the same load; the
// table then has a line for each. Every start reports the start figures. Needs an X server: bench/window/run.sh
// runs it under xvfb-run.
//
// window_bench --child SCENARIO --since NS --report FILE --photos DIR   (one run; the benchmark starts these)
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/window/driver.h"
#include "bench/window/photos.h"
#include "bench/window/scenarios.h"
#include "tests/support/window_manager.h"

// POSIX leaves it to the program to declare this variable; runChild walks it to hand each run a
// copy of the environment with its own TMPDIR.
extern char** environ;

namespace windowbench {

namespace {

// The parent and each child pass this same size to makePhotos, and the table's heading prints it.
constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;
// A run that takes longer has hung.
constexpr int kRunSeconds = 600;

// Defaults are what a plain start uses: five runs of every scenario, on two cores and on all of
// them.
struct BenchOptions
{
    int runs = 5;
    bool twoCores = true, allCores = true;
    // Handed as it stands to `taskset -c`, so it takes that tool's syntax, and it also serves as
    // the key of the 2-core samples.
    std::string twoCoreList = "0,1";
    // Empty means every scenario.
    std::vector<std::string> only;
    std::string photos;
    // Path of the other build's window_bench; empty means that only this build runs.
    std::string compare;
    bool list = false;
};

// Empty parts are dropped, so "a,,b," gives a and b, and an empty text gives an empty list.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// Fills options from the command line and returns false at the first word it can't use; options
// may then be half filled, and main prints the usage instead of running. An option that needs a
// value but comes last has hasValue false, so it falls through to the final else and is refused.
bool parseOptions(int argc, char** argv, BenchOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        if (word == "--list") {
            options.list = true;
        } else if (word == "--runs" && hasValue) {
            // atoi gives 0 for text that is no number, so the range check below refuses that too.
            options.runs = std::atoi(argv[++i]);
            if (options.runs < 1 || options.runs > 1000)
                return false;
        } else if (word == "--cores" && hasValue) {
            const std::string cores = argv[++i];
            // "2" sets only the first flag, "all" only the second, "both" sets both; any other
            // word leaves both false and is refused.
            options.twoCores = cores == "2" || cores == "both";
            options.allCores = cores == "all" || cores == "both";
            if (!options.twoCores && !options.allCores)
                return false;
        } else if (word == "--two-cores" && hasValue) {
            options.twoCoreList = argv[++i];
        } else if (word == "--only" && hasValue) {
            options.only = splitList(argv[++i]);
        } else if (word == "--photos" && hasValue) {
            options.photos = argv[++i];
        } else if (word == "--compare" && hasValue) {
            options.compare = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Returns what follows the colon in the first line that starts with prefix, or the whole line if
// it has no colon. The + 2 steps over the colon and the space after it: "model name : X" gives
// "X". An unreadable file or no match gives an empty string.
std::string firstLineOf(const std::string& path, const std::string& prefix)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(line.find(':') == std::string::npos ? 0 : line.find(':') + 2);
    return {};
}

// The first number in /proc/loadavg is the 1-minute average; -1 stands for a value that couldn't
// be read.
double loadAverage()
{
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

// Takes a copy, so sorting leaves the caller's samples in run order. The values must not be empty.
// An odd count gives the middle sample; an even one the mean of the middle two: 10, 20, 30, 40
// gives 25.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string selfPath()
{
    char path[4096] = "";
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// One child run; its figures, or a failure under the name "failed".
std::map<std::string, double> runChild(const std::string& program, const Scenario& scenario, const std::string& cores,
                                       const std::string& photos, std::string& failure)
{
    std::map<std::string, double> figures;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/window_bench.XXXXXX";
    // mkdtemp replaces the X's in place, so from here on folder holds the real, unique name.
    if (!::mkdtemp(folder.data())) {
        failure = "no run folder";
        return figures;
    }
    const std::string report = folder + "/report.txt";
    std::vector<std::string> words;
    // The words go before the program's own. taskset replaces itself with the program, so the
    // process id stays the same and the kill below reaches the run itself. Empty cores means no
    // taskset and all cores.
    if (!cores.empty())
        words = {"taskset", "-c", cores};
    // Taken before the spawn, so times the child counts from it include the start of the process.
    // It travels as nanoseconds since the clock's epoch, and runOne turns it back into a time
    // point.
    const Clock::time_point started = Clock::now();
    const std::string since =
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count());
    for (const std::string& word : {program, std::string("--child"), scenario.name, std::string("--since"), since,
                                    std::string("--report"), report, std::string("--photos"), photos})
        words.push_back(word);
    // The pointers lead into the strings of words, so that vector must be complete first: a later
    // push_back could move the strings and leave the pointers dangling. The same holds for
    // environment and envp.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The run's folders (home, settings, work folder) live in its own TMPDIR.
    std::vector<std::string> environment;
    // The inherited TMPDIR is left out so that the new environment has just one, the run's folder.
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "TMPDIR=", 7) != 0)
            environment.emplace_back(*variable);
    environment.push_back("TMPDIR=" + folder);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The program's own output stays out of the table.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = folder + "/output.txt";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Comes after the open, so that stderr joins stdout in the same file and both share one write
    // position.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    // The p variant searches PATH, which is how the bare name taskset is found.
    const int error = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        failure = std::string("cannot start ") + argv[0] + ": " + std::strerror(error);
    } else {
        int status = 0;
        const auto until = Clock::now() + std::chrono::seconds(kRunSeconds);
        // WNOHANG returns 0 while the child still runs. The 20 ms between polls doesn't blur the
        // figures, since they come from the child's report and not from when its end is noticed.
        // After a kill, the second waitpid reaps the child so that no zombie stays.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                failure = "the run hung";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Each line is a name, a tab and a value: "x", tab, "12.5" sets figures["x"] to 12.5.
        // Lines without a tab are skipped. The name "failed" carries a message instead of a
        // number, and replaces an earlier failure text.
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            if (line.substr(0, tab) == "failed")
                failure = line.substr(tab + 1);
            else
                figures[line.substr(0, tab)] = std::atof(line.c_str() + tab + 1);
        }
        if (failure.empty() && figures.empty())
            failure = "the run reported nothing (exit status " + std::to_string(status) + "; its output: " + log + ")";
    }
    // A failed run keeps its folder, so its output and report can still be read; the others are
    // removed so that they don't pile up.
    if (failure.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return figures;
}

// Picks the scenarios, prepares what all runs share, starts the runs and prints the table. Returns
// 0 when every run worked, 1 when the setup or any run failed, and 2 when --only matched no
// scenario.
int runBenchmark(const BenchOptions& options)
{
    std::vector<Scenario> chosen;
    // The scenarios are moved out of a temporary list, which is why the listing below calls
    // scenarios() afresh.
    for (Scenario& scenario : scenarios())
        if (options.only.empty() ||
            std::find(options.only.begin(), options.only.end(), scenario.name) != options.only.end())
            chosen.push_back(std::move(scenario));
    // An --only that matches nothing also shows the full list, so the valid names can be seen.
    if (options.list || chosen.empty()) {
        for (const Scenario& scenario : scenarios())
            std::printf("%-12s %s\n", scenario.name.c_str(), scenario.what.c_str());
        return chosen.empty() ? 2 : 0;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "window_bench needs an X server: run it through bench/window/run.sh (xvfb-run)\n");
        return 1;
    }
    // Lives until this function returns, and so covers every run.
    testsupport::CWindowManager manager;
    if (const std::string problem = manager.start(); !problem.empty()) {
        std::fprintf(stderr, "window_bench: %s\n", problem.c_str());
        return 1;
    }
    // The largest need of the chosen scenarios. Making that many here, before any run's clock
    // starts, keeps a failure to make them from surfacing run by run.
    int photoCount = 0;
    for (const Scenario& scenario : chosen)
        photoCount = std::max(photoCount, scenario.photos);
    const char* tmp = std::getenv("TMPDIR");
    const std::string photos =
        options.photos.empty() ? std::string(tmp && *tmp ? tmp : "/tmp") + "/window_bench_photos" : options.photos;
    std::string error;
    if (photoCount > 0 && makePhotos(photos, photoCount, kPhotoWidth, kPhotoHeight, error).empty()) {
        std::fprintf(stderr, "window_bench: %s\n", error.c_str());
        return 1;
    }

    std::vector<std::string> coreSettings;
    if (options.twoCores)
        coreSettings.push_back(options.twoCoreList);
    // The empty string stands for all cores, in the keys as well as in runChild.
    if (options.allCores)
        coreSettings.push_back("");
    std::printf("window_bench: %s, nproc %u; %d runs of each; photos %dx%d JPEG in %s\n",
                firstLineOf("/proc/cpuinfo", "model name").c_str(), std::thread::hardware_concurrency(), options.runs,
                kPhotoWidth, kPhotoHeight, photos.c_str());
    // Shows the heading before the long runs even when stdout is a pipe or a file.
    std::fflush(stdout);

    // The builds run: the other one first in each round.
    std::vector<std::pair<std::string, std::string>> builds;
    if (!options.compare.empty())
        builds.emplace_back("before", options.compare);
    // Without --compare the label is empty, and so is the build column.
    builds.emplace_back(options.compare.empty() ? "" : "after", selfPath());

    // (build, figure, cores) -> samples, and the load before each of its runs.
    using Key = std::tuple<std::string, std::string, std::string>;
    // The key leaves out the scenario, so a figure that several scenarios report gathers the
    // samples of them all. With 5 runs of 3 scenarios, a figure each of them reports has 15
    // samples per build and core setting.
    std::map<Key, std::vector<double>> samples, loads;
    int failures = 0;
    // The run is the outermost loop and the build the innermost, so a slow spell of the machine
    // spreads over all scenarios instead of hitting all the runs of one.
    for (int run = 0; run < options.runs; ++run)
        for (const std::string& cores : coreSettings)
            for (const Scenario& scenario : chosen)
                for (const auto& [build, program] : builds) {
                    // Read before the child starts, so the load of that run itself isn't in it.
                    const double load = loadAverage();
                    std::string failure;
                    const std::map<std::string, double> figures = runChild(program, scenario, cores, photos, failure);
                    if (!failure.empty()) {
                        ++failures;
                        std::fprintf(stderr, "run %d of %s%s%s on %s cores failed: %s\n", run + 1,
                                     scenario.name.c_str(), build.empty() ? "" : " by ", build.c_str(),
                                     cores.empty() ? "all" : cores.c_str(), failure.c_str());
                        // Figures that a failed run did report are dropped, so a broken run can't
                        // shift the medians.
                        continue;
                    }
                    for (const auto& [name, millis] : figures) {
                        samples[{build, name, cores}].push_back(millis);
                        loads[{build, name, cores}].push_back(load);
                    }
                }

    std::printf("\n%-34s %-6s %-6s %8s %8s %8s %8s   %s\n", "figure (ms)", "cores", "build", "median", "min", "max",
                "target", "load 1 min (min-max)");
    // Names already in the table: samples are pooled by name, so a second scenario with the same
    // figure would only repeat its lines.
    std::vector<std::string> printed;
    for (const Scenario& scenario : chosen)
        for (const Figure& figure : scenario.figures) {
            if (std::find(printed.begin(), printed.end(), figure.name) != printed.end())
                continue;
            printed.push_back(figure.name);
            for (const std::string& cores : coreSettings)
                for (const auto& [build, program] : builds) {
                    const auto found = samples.find({build, figure.name, cores});
                    // No run gave this figure for this build and core setting, so the line is left
                    // out. This also keeps median and min_element from getting an empty list.
                    if (found == samples.end())
                        continue;
                    const std::vector<double>& values = found->second;
                    const std::vector<double>& load = loads[{build, figure.name, cores}];
                    // The string made by to_string lives until the end of this whole statement, so
                    // its c_str() stays valid during the printf.
                    std::printf("%-34s %-6s %-6s %8.0f %8.0f %8.0f %8s   %.1f-%.1f (%zu runs)\n", figure.name.c_str(),
                                cores.empty() ? "all" : "2", build.c_str(), median(values),
                                *std::min_element(values.begin(), values.end()),
                                *std::max_element(values.begin(), values.end()),
                                figure.targetMillis > 0 ? std::to_string(static_cast<int>(figure.targetMillis)).c_str()
                                                        : "-",
                                *std::min_element(load.begin(), load.end()),
                                *std::max_element(load.begin(), load.end()), values.size());
                }
        }
    return failures == 0 ? 0 : 1;
}

// Child mode: runs one scenario and returns what the driver returns as the exit status, or 2 for
// an unknown name. The words are read in pairs of option and value, as runChild writes them.
int runOne(int argc, char** argv)
{
    std::string scenarioName, report, photos;
    long long since = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string word = argv[i];
        if (word == "--child")
            scenarioName = argv[i + 1];
        else if (word == "--since")
            since = std::atoll(argv[i + 1]);
        else if (word == "--report")
            report = argv[i + 1];
        else if (word == "--photos")
            photos = argv[i + 1];
    }
    for (const Scenario& scenario : scenarios())
        if (scenario.name == scenarioName) {
            DriverOptions options;
            // Rebuilds the parent's time point from the nanoseconds; this relies on both processes
            // using a clock with the same epoch.
            options.started =
                Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(since)));
            options.reportFile = report;
            std::string error;
            if (scenario.photos > 0)
                options.photos = makePhotos(photos, scenario.photos, kPhotoWidth, kPhotoHeight, error);
            CProgramDriver driver(options);
            return driver.run(scenario.body);
        }
    std::fprintf(stderr, "window_bench: no scenario %s\n", scenarioName.c_str());
    return 2;
}

} // namespace

} // namespace windowbench

int main(int argc, char** argv)
{
    // --child counts only as the first word, where runChild puts it; parseOptions doesn't know it
    // and would refuse it.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return windowbench::runOne(argc, argv);
    windowbench::BenchOptions options;
    if (!windowbench::parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: window_bench [--runs N] [--cores 2|all|both] [--two-cores LIST] "
                             "[--only NAME,...] [--photos DIR] [--compare OTHER_WINDOW_BENCH] [--list]\n");
        return 2;
    }
    return windowbench::runBenchmark(options);
}
