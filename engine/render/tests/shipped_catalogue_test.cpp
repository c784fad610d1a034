// The shipped descriptors as the program loads them: both folders scanned recursively, the dedicated slots
// filled, and every transition's default parameters rendered through the engine.
#include "engine/media/media_log.h"
#include "engine/render/description.h"
#include "engine/render/effects.h"
#include "engine/render/render_error.h"
#include "engine/render/tests/picture_helpers.h"

#include <tinyxml.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "cmake/test_main/test_paths.h"

namespace kestrel::render {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Root of the shipped data; the tests below read its "animations" and "filter" subfolders.
const std::string kData = lumetta::test::path("LUMETTA_DATA");

// One descriptor as load() reads it. The source name is relative to the folder the XML lies in,
// and specialUse stays 0 when the attribute is absent, which falls outside both dedicated ranges.
struct Descriptor
{
    fs::path folder;
    std::string name;
    std::string source;
    int specialUse = 0;
    std::string params; // the default parameters, as render description elements
};

// The program's mapping of a parameter kind and its selected value to default parameters.
std::string defaultsOf(const std::string& kind, int v)
{
    // Writes two parameter elements at once. %g prints whole numbers without a decimal point, so
    // the same helper serves "float" and "integer" elements: 0.5 becomes "0.5" and -1 becomes
    // "-1".
    const auto pair = [](const char* type, const char* x, double vx, const char* y, double vy) {
        char text[200];
        std::snprintf(text, sizeof text, "<%s name=\"%s\" value=\"%g\"/><%s name=\"%s\" value=\"%g\"/>", type, x, vx,
                      type, y, vy);
        return std::string(text);
    };
    const auto integer = [](const char* name, int value) {
        return "<integer name=\"" + std::string(name) + "\" value=\"" + std::to_string(value) + "\"/>";
    };
    // Values 1 to 4 pick a corner, so 3 gives OffsetX 0 and OffsetY 0; any other value gives the
    // centre, 0.5 and 0.5.
    if (kind == "fivepoints") {
        static const double points[][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
        return v >= 1 && v <= 4 ? pair("float", "OffsetX", points[v - 1][0], "OffsetY", points[v - 1][1])
                                : pair("float", "OffsetX", 0.5, "OffsetY", 0.5);
    }
    // Values 1 to 3 index the table, so 2 gives clockwise -1 and horizontal 0; any other value
    // gives 1 and 0.
    if (kind == "turn") {
        static const int turns[][2] = {{1, 1}, {-1, 0}, {-1, 1}};
        return v >= 1 && v <= 3 ? pair("integer", "factor_clockwise", turns[v - 1][0], "factor_horizontal", turns[v - 1][1])
                                : pair("integer", "factor_clockwise", 1, "factor_horizontal", 0);
    }
    // The table holds seven directions and the fallback is the eighth, (1, -1). Value 1 gives
    // factorX 0 and factorY -1; values 0 and 8 both give the fallback.
    if (kind == "move") {
        static const int moves[][2] = {{0, -1}, {-1, -1}, {1, 0}, {-1, 0}, {1, 1}, {0, 1}, {-1, 1}};
        return v >= 1 && v <= 7 ? pair("float", "factorX", moves[v - 1][0], "factorY", moves[v - 1][1])
                                : pair("float", "factorX", 1, "factorY", -1);
    }
    if (kind == "clock")
        return integer("factor_clockwise", v == 1 ? -1 : 1);
    if (kind == "count")
        return integer("countofitems", v);
    if (kind == "size")
        return integer("size", v);
    if (kind == "forward")
        return integer("forward", v);
    if (kind == "fadein")
        return std::string("<string name=\"fadein\" value=\"") + (v != 0 ? "true" : "false") + "\"/>";
    // A kind without a mapping fails the test but does not stop the scan; the descriptor just gets
    // no element for it.
    ADD_FAILURE() << "unknown parameter kind " << kind;
    return {};
}

// Loads one descriptor by the program's rules; false where the program drops it.
bool load(const fs::path& path, const char* root, const char* sourceElement, Descriptor& out)
{
    // A file that cannot be parsed, or whose root element has another name, is dropped quietly:
    // the caller sees false and no expectation fails. The counts in the first test are what reveal
    // such a loss.
    TiXmlDocument document;
    if (!document.LoadFile(path.string().c_str()) || !document.RootElement())
        return false;
    const TiXmlElement* top = document.RootElement();
    if (std::string_view(top->Value()) != root)
        return false;
    out.folder = path.parent_path();
    if (const TiXmlElement* name = top->FirstChildElement("name")) {
        // A missing or non-numeric code reads as 0, which sends the descriptor to the general
        // list.
        out.specialUse = name->Attribute("specialuse") ? std::atoi(name->Attribute("specialuse")) : 0;
        out.name = name->Attribute("text") ? name->Attribute("text") : "";
        EXPECT_TRUE(name->Attribute("textid") && *name->Attribute("textid")) << path;
        EXPECT_TRUE(name->Attribute("defaultduration")) << path;
    }
    if (const TiXmlElement* source = top->FirstChildElement(sourceElement))
        out.source = source->Attribute("src") ? source->Attribute("src") : "";
    const TiXmlElement* params = top->FirstChildElement("params");
    // Parameters count as hidden unless hide is exactly "false"; a missing params element or a
    // missing hide attribute hides them too.
    const bool hidden = !params || !params->Attribute("hide") || std::string_view(params->Attribute("hide")) != "false";
    if (!hidden)
        for (const TiXmlElement* param = params->FirstChildElement("param"); param;
             param = param->NextSiblingElement("param")) {
            // Built afresh for each parameter. A range of "1,4" gives 1, 2, 3, 4; a missing,
            // malformed or single-value range such as "3,3" leaves it empty, and then no default
            // can pass the check below.
            std::vector<int> valid;
            if (const char* range = param->Attribute("range")) {
                int first = 0;
                int last = 0;
                if (std::sscanf(range, "%d,%d", &first, &last) == 2 && first < last)
                    for (int v = first; v <= last; ++v)
                        valid.push_back(v);
            }
            // Without a default attribute the selected value is 0, which must then lie in the
            // range as well.
            const int selected = param->Attribute("default") ? std::atoi(param->Attribute("default")) : 0;
            EXPECT_NE(std::find(valid.begin(), valid.end(), selected), valid.end())
                << path << ": the default must be a valid value, or the whole scan fails";
            out.params += defaultsOf(param->GetText() ? param->GetText() : "", selected);
        }
    // Code 100 is accepted even with hidden parameters or no source; loadAll() later insists that
    // its slot has a source.
    if (std::string_view(root) == "filterfile" && out.specialUse == 100)
        return true;
    return !out.source.empty() && !hidden;
}

// The scan's result: dedicated descriptors keyed by their special use code, the others in the
// order the folders were walked.
struct Catalogue
{
    std::map<int, Descriptor> slots;
    std::vector<Descriptor> general;
    bool loadAll() const
    {
        // Code 104 is absent because scan() does not treat it as dedicated, so its slot is never
        // filled.
        for (const int code : {1, 2, 3, 100, 101, 102, 103, 105})
            if (!slots.contains(code) || slots.at(code).source.empty())
                return false;
        return !general.empty();
    }
};

// Walks one folder tree and sorts what load() accepts. Codes from lowest to highest go to a slot,
// where a later file with the same code replaces an earlier one; the rest join the general list.
void scan(Catalogue& catalogue, const std::string& folder, const char* prefix, const char* root,
          const char* sourceElement, int lowest, int highest)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        // Both the prefix and the extension must match, so the .kseq and .kfilter sources lying
        // beside the descriptors are not parsed as descriptors.
        if (!file.starts_with(prefix) || entry.path().extension() != ".xml")
            continue;
        Descriptor descriptor;
        if (!load(entry.path(), root, sourceElement, descriptor))
            continue;
        const int code = descriptor.specialUse;
        const bool dedicated = code >= lowest && code <= highest && code != 104;
        if (dedicated)
            catalogue.slots[code] = descriptor;
        else
            catalogue.general.push_back(descriptor);
    }
}

const Catalogue& catalogue()
{
    // Scanned once, on first use, and shared by the tests of this process. Expectations that fail
    // inside load() are therefore reported in whichever test asks first.
    static const Catalogue loaded = [] {
        Catalogue c;
        scan(c, kData + "/animations", "transition", "transitionfile", "sequence", 1, 3);
        scan(c, kData + "/filter", "filter", "filterfile", "filter", 100, 105);
        return c;
    }();
    return loaded;
}

// Lines gathered by collect(). Callers hold g_warningsMutex while they touch the vector; the
// function itself does not lock.
std::vector<std::string>& warnings()
{
    static std::vector<std::string> lines;
    return lines;
}

std::mutex g_warningsMutex;

void collect(int level, const char* line)
{
    if (level <= media::LOG_WARNING) {
        std::lock_guard lock(g_warningsMutex);
        warnings().emplace_back(line);
    }
}

// The source as the writer names it: relative to its base folder, with a backslash.
std::string writtenSource(const Descriptor& descriptor, const std::string& base)
{
    // A descriptor in animations/wipe with source wipe.kseq gives "wipe\wipe.kseq".
    return fs::relative(descriptor.folder, base).string() + "\\" + descriptor.source;
}

TEST(ShippedCatalogue, LoadsWithEveryDedicatedSlotAndTheGeneralList)
{
    const Catalogue& c = catalogue();
    EXPECT_TRUE(c.loadAll());
    // Three transition slots, 1 to 3, and five filter slots, 100 to 103 and 105.
    EXPECT_EQ(c.slots.size(), 8u);
    int transitions = 0;
    // The comparison adds 0 or 1. With this count and the list's size both 13, no filter can have
    // slipped into the general list.
    for (const Descriptor& d : c.general)
        transitions += d.folder.string().starts_with(kData + "/animations");
    EXPECT_EQ(transitions, 13) << "every transition but the dedicated three";
    EXPECT_EQ(c.general.size(), 13u) << "every filter has a dedicated slot";
    EXPECT_EQ(c.slots.at(1).source, "cut.kseq");
}

TEST(ShippedCatalogue, EverySourceIsAFileAndTransitionsRenderTheirDefaults)
{
    // Installed before anything is resolved or rendered, so that warnings from both steps are
    // caught and checked at the end.
    media::setMediaLogSink(collect);
    const std::string animations = kData + "/animations";
    const std::string filters = kData + "/filter";
    EffectBases bases;
    bases.animationBase = "file://" + animations + "/";
    bases.filterBase = "file://" + filters + "/";
    // A copy, because the shared catalogue is const and the dedicated descriptors have to be added
    // to the list.
    std::vector<Descriptor> all = catalogue().general;
    for (const auto& [code, d] : catalogue().slots)
        all.push_back(d);
    // The ready-made filters at their fixed paths must be files too, not the built-in fallback.
    for (const char* fixed : {"creditsfilter/filter_credits.filter", "subtitlefilter/filter_subtitle.filter",
                              "authoringfilter/filter_authoring.filter", "blackframefilter/filter_blackframe.filter",
                              "mergefilter/filter_merge.filter"})
        EXPECT_TRUE(fs::is_regular_file(filters + "/" + fixed)) << fixed;
    testgen::PictureSpec spec;
    spec.width = 96;
    spec.height = 54;
    const media::CBgraFrame a = testgen::makePicture(spec);
    spec.rgb = 0xCC8833;
    // Turned as well as recoloured, so the two pictures differ clearly and a frame cannot match
    // both by chance.
    const media::CBgraFrame b = media::orientFrame(testgen::makePicture(spec), 3);
    for (const Descriptor& d : all) {
        const bool transition = d.folder.string().starts_with(animations);
        const std::string base = transition ? animations : filters;
        SCOPED_TRACE(d.name);
        EXPECT_TRUE(fs::is_regular_file(d.folder / d.source)) << "found through its base folder";
        auto description = parseDescription(show(filterTrack(0, 1, 0, writtenSource(d, base), d.params)));
        try {
            resolveEffects(*description, bases);
        } catch (const CRenderError& error) {
            // One descriptor that fails to resolve is recorded and skipped, so the others are
            // still tested.
            ADD_FAILURE() << error.what();
            continue;
        }
        const Item& item = *description->video->tracks[0].item;
        ASSERT_TRUE(item.effect);
        // Filters and the transitions in slots 2 and 3 need only resolve to an effect; slot 1 and
        // the general transitions go on to be rendered.
        if (!transition || d.specialUse == 2 || d.specialUse == 3)
            continue;
        PrepareContext context;
        context.width = 96;
        context.height = 54;
        ASSERT_EQ(item.effect->role(item.effectiveParams), ERole::Transition);
        media::CBgraFrame out = media::CBgraFrame::allocate(96, 54);
        const auto instance = item.effect->prepare(item.effectiveParams, context);
        // The ends must match byte for byte: progress 0 gives A and progress 1 gives B, with no
        // rounding left over.
        instance->transition(out, a, b, 0.0);
        EXPECT_TRUE(sameBytes(out, a));
        instance->transition(out, a, b, 1.0);
        EXPECT_TRUE(sameBytes(out, b));
        instance->transition(out, a, b, 0.5);
        // Slot 1 is the cut, which has no mixed state, so halfway it may equal one of the
        // pictures.
        if (d.specialUse != 1) {
            EXPECT_FALSE(sameBytes(out, a) || sameBytes(out, b));
        }
    }
    media::setMediaLogSink(nullptr);
    std::lock_guard lock(g_warningsMutex);
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

// The skin's background template, drawn at build time beside the tests, is the engine's own: the editors tint the
// file, the renderer computes the rows, and both must agree.
TEST(ShippedCatalogue, SkinGradientRowsAreTheTemplate)
{
    // Found through the running executable, so the result does not depend on the working
    // directory.
    const fs::path file = fs::read_symlink("/proc/self/exe").parent_path() / "skins" / "default" / "gradient.png";
    FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, file.string().c_str(), 0);
    ASSERT_TRUE(bitmap) << file;
    // Three bytes a pixel are needed for the x * 3 + c indexing below. The conversion returns a
    // new bitmap, so the loaded one can be released at once.
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(bitmap);
    FreeImage_Unload(bitmap);
    const int w = static_cast<int>(FreeImage_GetWidth(rgb));
    const int h = static_cast<int>(FreeImage_GetHeight(rgb));
    // The expected grey divides by h - 1, so a single row would divide by zero.
    ASSERT_GT(h, 1);
    media::CBgraFrame tinted = media::CBgraFrame::allocate(1, h);
    kernels::fillTintedGradient(tinted, 0x80FF20);
    for (int y = 0; y < h; ++y) {
        // FreeImage stores the bottom row first, so row y from the top is scan line h - 1 - y.
        const BYTE* row = FreeImage_GetScanLine(rgb, h - 1 - y);
        // White at the top falling linearly to black at the bottom: with h = 5, row 1 gives 255 *
        // 0.75 = 191.25, rounded to 191.
        const int expected = static_cast<int>(std::lround(255.0 * (1.0 - static_cast<double>(y) / (h - 1))));
        for (int x = 0; x < w; ++x)
            for (const int c : {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE})
                ASSERT_EQ(row[x * 3 + c], expected) << "row " << y;
        EXPECT_EQ(kernels::gradientGrey(y, h), expected) << "row " << y;
        const uint32_t pixel = tinted.pixel(0, y);
        // Scaling divides by 256 and truncates, so even the white row lands just under the tint:
        // 0x80 * 255 / 256 is 127, and 0xFF gives 254.
        EXPECT_EQ(pixel >> 16 & 0xFF, static_cast<uint32_t>(0x80 * expected / 256));
        EXPECT_EQ(pixel >> 8 & 0xFF, static_cast<uint32_t>(0xFF * expected / 256));
        EXPECT_EQ(pixel & 0xFF, static_cast<uint32_t>(0x20 * expected / 256));
    }
    FreeImage_Unload(rgb);
}

} // namespace
} // namespace kestrel::render
