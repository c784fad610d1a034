// settings_bench [keys...]
// Writes a settings file of that many well-formed keys (10,000 and 1,000,000 by default; then one value of 50 MiB)
// and prints, each in a child process of its own, the milliseconds and the peak memory growth of parsing its text
// and of reading it as the program's start reads its settings (a store opened, its names listed, sixty values read).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/measure_in_child.h"
#include "framework/core/data/enum.h"
#include "framework/core/text/istring.h"
#include "framework/platform/registry.h"

namespace {

using Measure = bench::ChildMeasure;
using bench::measureInChild;

const char kKey[] = "Software\\Tarvolen\\Tarvolen Lumetta 2013";

std::string manyKeys(long count)
{
    std::string text = std::string("[") + kKey + "]\n";
    for (long i = 0; i < count; ++i)
        text += "med.setting" + std::to_string(i) + "=dword:" + std::to_string(i % 100) + "\n";
    return text;
}

long readAsTheStartDoes()
{
    const peru::P<peru::win32::CRegistryValueStore> store =
        peru::win32::newRegistryValueStore(peru::win32::kHKeyCurrentUser, kKey, peru::kValueStoreRead);
    long kept = 0;
    for (const peru::P<peru::IEnum> names = store->getValueNames(); names->hasNext(); ++kept) {
        peru::P<peru::IBase> next;
        names->next(next);
    }
    for (int i = 0; i < 60; ++i)
        (void)store->getInt(peru::String("med.setting" + std::to_string(i * 7)), 0);
    return kept;
}

void report(const char* what, const std::string& text, const std::string& path)
{
    const Measure parse = measureInChild([&] { return long(peru::win32::parseRegistry(text)[0].values.size()); });
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    const Measure start = measureInChild(readAsTheStartDoes);
    std::printf("%-22s %10.1f %12.1f %12.1f %10ld %12.1f %12.1f\n", what, text.size() / 1048576.0, parse.milliseconds,
                parse.peakGrowthKiB / 1024.0, start.answer, start.milliseconds, start.peakGrowthKiB / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::atol(argv[i]) <= 0) {
            std::fprintf(stderr, "usage: settings_bench [keys...]\n");
            return 2;
        }
        counts.push_back(std::atol(argv[i]));
    }
    if (counts.empty())
        counts = {10000, 1000000};
    const char* folder = std::getenv("TMPDIR");
    const std::string path =
        std::string(folder && *folder ? folder : "/tmp") + "/settings_bench_" + std::to_string(getpid());
    peru::win32::setRegistryFilePath(peru::win32::kHKeyCurrentUser, path);
    std::printf("%-22s %10s %12s %12s %10s %12s %12s\n", "file", "MiB", "parse ms", "parse MiB", "kept", "start ms",
                "start MiB");
    for (const long count : counts)
        report((std::to_string(count) + " keys").c_str(), manyKeys(count), path);
    report("one 50 MiB value", std::string("[") + kKey + "]\nmed.big=sz:" + std::string(50u << 20, 'x') + "\n", path);
    std::remove(path.c_str());
    return 0;
}
