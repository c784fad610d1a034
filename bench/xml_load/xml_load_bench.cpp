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

#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "bench/measure_in_child.h"
#include "framework/core/toolkit/xml_load.h"

namespace {

using Measure = bench::ChildMeasure;
using bench::measureInChild;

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
            const Measure ours = measureInChild([&] {
                wxXmlDocument document;
                return peru::loadXmlText(document, text);
            });
            Measure theirs;
            if (toolkitToo)
                theirs = measureInChild([&] {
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
