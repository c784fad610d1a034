/*
 * Drives the engine through its C entry points with one fuzz input at a time. setUp loads the
 * shared library and hands it the host services; the targets then look up each entry point by name
 * in that library, so setUp has to succeed before one of them runs. Render texts go through
 * description, which slideshowPicture also uses after wrapping a temporary picture file in a small
 * show. Engine objects are given back with release() and temporary files are unlinked before a
 * target returns, so that a long run does not pile them up.
 */
#include "engine/tests/fuzz/fuzz_targets.h"
#include "engine/tests/fuzz/fuzz_file.h"

#include "engine/include/kestrel_abi.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace enginefuzz {

namespace {

// Null until setUp has loaded the library. Nothing here closes it, so entry points looked up
// through it stay valid for the life of the process.
void* g_engine = nullptr;
// Kept at namespace scope because setUp gives the engine a pointer into this string, which has to
// stay valid after setUp returns.
std::string g_programFolder;

// Aborts instead of returning null, so a renamed or missing entry point stops the run with its
// name and is not called through a null pointer. A call before setUp ends the same way.
void* fuzzEntry(const char* name)
{
    void* symbol = g_engine ? dlsym(g_engine, name) : nullptr;
    if (!symbol) {
        std::fprintf(stderr, "missing entry point %s\n", name);
        std::abort();
    }
    return symbol;
}

// decltype takes the function's type from its declaration, so a changed signature shows at the
// call when this is compiled. FUZZ_ENTRY(getLastError) looks up "Kestrel_getLastError".
#define FUZZ_ENTRY(name) reinterpret_cast<decltype(&Kestrel_##name)>(fuzzEntry("Kestrel_" #name))

// Graphic documents come out as a plain half-transparent box of the asked size: the fuzzers test the engine, not
// the program's painter.
void fuzzFreeRaster(KestrelRasterResult* result) noexcept
{
    // Pairs with the malloc in fuzzRasterise. Clearing the pointer makes a second call do nothing,
    // since free accepts null.
    std::free(result->bgraPremultiplied);
    result->bgraPremultiplied = nullptr;
}

int32_t fuzzRasterise(void*, const KestrelRasterRequest* request, KestrelRasterResult* out) noexcept
{
    // Each side falls back to 16 by itself when it lies outside 1 to 256: a request for 300 x 40
    // gives 16 x 40. The cap keeps the buffer at 256 KiB or less, whatever size an input asks for.
    const int width = request->targetWidth > 0 && request->targetWidth <= 256 ? request->targetWidth : 16;
    const int height = request->targetHeight > 0 && request->targetHeight <= 256 ? request->targetHeight : 16;
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(width) * height * 4));
    if (!pixels)
        return 0;
    // The colours stay at or below the alpha of 0x80, as premultiplied pixels must.
    for (int i = 0; i < width * height; ++i) {
        pixels[i * 4 + 0] = 0x20;
        pixels[i * 4 + 1] = 0x40;
        pixels[i * 4 + 2] = 0x60;
        pixels[i * 4 + 3] = 0x80;
    }
    out->width = width;
    out->height = height;
    out->stride = width * 4;
    out->bgraPremultiplied = pixels;
    out->contentTop = 0;
    out->contentHeight = height;
    // The buffer travels with its own release function, so it goes back to the allocator it came
    // from.
    out->freeResult = &fuzzFreeRaster;
    return 1;
}

template <class T> void fuzzRelease(T* object)
{
    if (object)
        object->release();
}

} // namespace

bool setUp(const std::string& programFolder)
{
    // The first folder stays in force: a later call returns here without looking at its argument.
    if (g_engine)
        return true;
    char exe[4096] = {};
    // readlink writes no terminating zero, so the string is built from the returned length. When
    // it fails the folder is ".", which has no slash to cut at, and the engine is looked for as
    // ./kestrelplugin.so.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string folder = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string(".");
    folder = folder.substr(0, folder.rfind('/'));
    g_engine = dlopen((folder + "/kestrelplugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!g_engine) {
        std::fprintf(stderr, "%s\n", dlerror());
        return false;
    }
    g_programFolder = programFolder;
    KestrelHostServices services{};
    services.size = sizeof services;
    services.version = 1;
    services.rasterize = &fuzzRasterise;
    services.programFolderUtf8 = g_programFolder.c_str();
    return FUZZ_ENTRY(setHostServices)(&services) == 1;
}

int description(const std::uint8_t* data, std::size_t size)
{
    // The input carries no terminating zero, so it is copied into a string that does. A zero byte
    // within the input ends the text early for a reader of C strings.
    const std::string text(reinterpret_cast<const char*>(data), size);
    KestrelAnimationRequest request{};
    request.width = 64;
    request.height = 36;
    request.infileText = text.c_str();
    request.cachePath = "C:\\";
    request.frameRateNum = 25;
    request.frameRateDen = 1;
    request.filterBaseUri = "";
    request.animationBaseUri = "";
    request.themeBaseUri = "";
    // Rendered on this thread (no render-ahead), so a fault shows in the input that caused it.
    kestrel::IAnimationExtractor* extractor = FUZZ_ENTRY(getAnimationExtractor)(0, nullptr, &request, 0, 0, nullptr);
    if (!extractor) {
        // A refused description is an ordinary outcome for a fuzz input. The error object is
        // fetched and released so that it does not count as a leak.
        fuzzRelease(FUZZ_ENTRY(getLastError)());
        return 0;
    }
    extractor->start();
    extractor->nextFrame();
    const double length = extractor->length();
    // Shows of absurd length are prepared, but only frames near their start are rendered.
    if (std::isfinite(length) && length > 0 && length < 3600) {
        // One frame before the end: a 2 s show with frames of 0.04 s seeks to 1.96. The lower
        // bound of 0 serves shows shorter than one frame.
        extractor->seek(std::max(0.0, length - extractor->frameDuration()), true);
        extractor->nextFrame();
    }
    extractor->release();
    return 0;
}

int slideshowPicture(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzFile("picture", data, size);
    if (path.empty())
        return 0;
    // Two tracks of one second show the same file. description renders the frame at 0, which falls
    // in the still track, and the one just before 2 s, which falls in the moving track with its
    // rotation and shadow.
    const std::string text =
        "<infile><videotracklist duration=\"2\" id=\"\">"
        "<track duration=\"1\" start=\"0\" index=\"-100000\" enabled=\"1\"><picture id=\"still\">"
        "<parameter rotation=\"0\" uri=\"file://" +
        path +
        "\" shadow=\"false\"/></picture></track>"
        "<track duration=\"1\" start=\"1\" index=\"-99999\" enabled=\"1\"><picture id=\"moving\">"
        "<parameter rotation=\"1.5708\" uri=\"file://" +
        path +
        "\" shadow=\"true\">"
        "<start x=\"0.1\" z=\"0.2\"/><end x=\"-0.1\" y=\"0.05\" z=\"-0.3\"/></parameter></picture></track>"
        "</videotracklist></infile>";
    // The picture is read during this call, so the file may be unlinked only after it.
    description(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    ::unlink(path.c_str());
    return 0;
}

int mediaInfo(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzFile("media", data, size);
    if (path.empty())
        return 0;
    KestrelMediaInfoRequest request{};
    request.size = sizeof request;
    request.pathUtf8 = path.c_str();
    request.pictureWidth = 32;
    request.pictureHeight = 32;
    kestrel::IMediaInfo* info = FUZZ_ENTRY(readMediaInfoEx)(&request);
    if (info) {
        (void)info->getXml();
        info->release();
    } else {
        fuzzRelease(FUZZ_ENTRY(getLastError)());
    }
    ::unlink(path.c_str());
    return 0;
}

int context(const std::uint8_t* data, std::size_t size)
{
    // Read as the encoding worker reads it: TinyXML steps over the text's end after a UTF-8 lead byte in its last
    // bytes, so the worker pads the text.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.append(4, '\0');
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || !root || std::strcmp(root->Value(), "kestrel-context") != 0)
        return 0;
    // QueryIntAttribute leaves the variable alone when the attribute is missing or not a number,
    // so the 0 set here is the default.
    int kind = 0;
    root->QueryIntAttribute("kind", &kind);
    kestrel::IContext* context = FUZZ_ENTRY(createContext)(0, kind);
    if (!context) {
        fuzzRelease(FUZZ_ENTRY(getLastError)());
        return 0;
    }
    for (const TiXmlElement* infile = root->FirstChildElement("infile"); infile;
         infile = infile->NextSiblingElement("infile")) {
        const char* id = infile->Attribute("id");
        const char* description = infile->GetText();
        // TinyXML gives null for a missing id or an element without text, hence the empty strings.
        // The first refused text ends the loop, but the context built so far is still serialised
        // and released.
        if (!context->addInfile(id ? id : "", description ? description : "")) {
            fuzzRelease(FUZZ_ENTRY(getLastError)());
            break;
        }
    }
    int plain = 0;
    root->QueryIntAttribute("plainfile", &plain);
    context->setPlainFile(plain != 0);
    (void)context->serialize();
    context->release();
    return 0;
}

} // namespace enginefuzz
