// xml_load_bench [--toolkit] [MiB...]
// Reads a project-like XML text whose one comment, one attribute or one text is MiB mebibytes long (5, 10 and 20 by
// default) and prints, per kind and size, the milliseconds and the peak memory growth of the read, each in a child
// process of its own. With --toolkit the toolkit's own reader (wxXmlDocument::Load) is timed beside it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "framework/core/toolkit/xml_load.h"

namespace {

struct Measure
{
    double milliseconds = -1;
    long peakGrowthKiB = -1;
};

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the read in a child, so that each figure starts from the same memory.
template <class Work> Measure measured(const Work& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const long before = peakKiB();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        Measure m;
        m.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        m.peakGrowthKiB = ok ? peakKiB() - before : -1;
        (void)!write(channel[1], &m, sizeof m);
        _exit(0);
    }
    close(channel[1]);
    Measure m;
    if (child < 0 || read(channel[0], &m, sizeof m) != sizeof m)
        m = {};
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return m;
}

std::string project(const char* kind, std::size_t length)
{
    const std::string token(length, 'a');
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movieeditor version=\"2\" slideshow=\"true\">"
                       "<title name=\"x\"/><display-system norm=\"pal\" aspect-ratio=\"16:9\"/>";
    if (!std::strcmp(kind, "comment"))
        return head + "<!--" + token + "--><tracks/></movieeditor>";
    if (!std::strcmp(kind, "attribute"))
        return head + "<tracks note=\"" + token + "\"/></movieeditor>";
    return head + "<tracks><note>" + token + "</note></tracks></movieeditor>";
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    wxLogNull quiet;
    bool toolkitToo = false;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--toolkit"))
            toolkitToo = true;
        else if (std::atoi(argv[i]) > 0)
            sizes.push_back(std::atoi(argv[i]));
        else {
            std::fprintf(stderr, "usage: xml_load_bench [--toolkit] [MiB...]\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {5, 10, 20};
    std::printf("%-10s %6s %14s %14s %16s %16s\n", "token", "MiB", "ours ms", "ours MiB", "toolkit ms", "toolkit MiB");
    for (const char* kind : {"comment", "attribute", "text"}) {
        for (const int size : sizes) {
            const std::string text = project(kind, std::size_t(size) << 20);
            const Measure ours = measured([&] {
                wxXmlDocument document;
                return peru::loadXmlText(document, text);
            });
            Measure theirs;
            if (toolkitToo)
                theirs = measured([&] {
                    wxXmlDocument document;
                    wxMemoryInputStream in(text.data(), text.size());
                    return document.Load(in);
                });
            std::printf("%-10s %6d %14.1f %14.1f %16.1f %16.1f\n", kind, size, ours.milliseconds,
                        ours.peakGrowthKiB / 1024.0, theirs.milliseconds, theirs.peakGrowthKiB / 1024.0);
            std::fflush(stdout);
        }
    }
    return 0;
}
