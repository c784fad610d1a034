#include "render/enginelink/kestrel_handler.h"

#include "framework/core/error/app_error.h"
#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "framework/core/text/wx_string.h"
#include "render/encode/kestrel_handler.h"
#include "render/enginelink/kestrel_error.h"

#include <vector>

namespace med {

namespace {

wxString fromEngine(const char* utf8)
{
    return utf8 ? wxString::FromUTF8(utf8) : wxString();
}

wxString toWx(const peru::String& text)
{
    return wxString::FromUTF8(text.str());
}

void* openEngine()
{
    try {
        return kestrel::openPlugin();
    } catch (const kestrel::CPluginLoadError& e) {
        throw CError(e.getCode(), toWx(e.getText()));
    }
}

// The engine's kind code of each category and the extensions the program always offers for it.
struct Category
{
    std::int32_t engineKind;
    std::vector<const char*> builtIn;
};

Category categoryOf(std::int32_t category)
{
    switch (category) {
    case 0:
        return {2, {".mp3", ".wma", ".wav"}};
    case 1:
        return {1, {".wmv", ".avi", ".mpeg", ".mpg", ".vob", ".asf"}};
    case 2:
        return {3, {".bmp", ".ico", ".jpg", ".jif", ".jpeg", ".jpe", ".png", ".tga", ".tif", ".tiff", ".gif", ".psd"}};
    default:
        return {0, {}};
    }
}

} // namespace

CKestrelHandler::CKestrelHandler() : m_library(openEngine()) {}

template <class Function> Function CKestrelHandler::entry(const char* name)
{
    try {
        return kestrel::entry<Function>(m_library, name);
    } catch (const kestrel::CPluginLoadError& e) {
        throw CError(e.getCode(), toWx(e.getText()));
    }
}

#define KESTREL_ENTRY(name) entry<decltype(&Kestrel_##name)>("Kestrel_" #name)

void CKestrelHandler::raiseLastError()
{
    throw CKestrelError(KESTREL_ENTRY(getLastError)());
}

peru::P<CKestrelHandlerMovieInfo> CKestrelHandler::readMediaInfo(const wxString& path, std::int32_t pictureWidth,
                                                                 std::int32_t pictureHeight, double position,
                                                                 std::uint32_t flags,
                                                                 kestrel::IDecoderProgress* progress)
{
    ++m_probes;
    // The bytes the file system knows it by.
    const std::string native = peru::toNativePathWx(path);
    KestrelMediaInfoRequest request{};
    request.size = sizeof request;
    request.pathUtf8 = native.c_str();
    request.pictureWidth = pictureWidth;
    request.pictureHeight = pictureHeight;
    request.flags = flags;
    request.position = position;
    request.progress = progress;
    const mge::kestrel::TKestrelRef<kestrel::IMediaInfo> engineInfo{KESTREL_ENTRY(readMediaInfoEx)(&request)};
    if (!engineInfo.get())
        return peru::P<CKestrelHandlerMovieInfo>();
    peru::P<CKestrelHandlerMovieInfo> info;
    peru::createInto<CKestrelHandlerMovieInfo>(info, *engineInfo.get(), pictureWidth, pictureHeight);
    if (!info->meetsLicenceFlags(flags))
        return peru::P<CKestrelHandlerMovieInfo>();
    return info;
}

void mergeEngineFileTypes(std::int32_t category, kestrel::IFileTypeList& types, wxArrayString& extensions)
{
    const std::int32_t wanted = categoryOf(category).engineKind;
    types.startOver();
    std::int32_t kind = 0;
    const char16_t* extension = nullptr;
    while (types.next(&kind, &extension)) {
        if (kind != wanted || !extension)
            continue;
        wxString text;
        for (const char16_t* c = extension; *c; ++c)
            text += wxUniChar(static_cast<unsigned>(*c));
        bool known = false;
        for (const wxString& present : extensions)
            known = known || present.IsSameAs(text, false);
        if (!known)
            extensions.Add(text);
    }
}

void CKestrelHandler::getFileExtensions(std::int32_t category, std::int32_t& defaultCount, wxArrayString& extensions)
{
    extensions.Clear();
    for (const char* builtIn : categoryOf(category).builtIn)
        extensions.Add(builtIn);
    defaultCount = static_cast<std::int32_t>(extensions.GetCount());
    try {
        const mge::kestrel::TKestrelRef<kestrel::IFileTypeList> types{KESTREL_ENTRY(enumerateFileTypes)()};
        if (!types.get())
            raiseLastError();
        mergeEngineFileTypes(category, *types.get(), extensions);
    } catch (...) {
        if (peru::P<peru::ILogManager>& log = peru::getLogManager())
            log->error("kestrel", "exception during fetching of filetypes in kestrel");
    }
}

peru::P<CKestrelHandlerDisplaySystemInfo> CKestrelHandler::queryDisplayInfo(std::int32_t outputMode, std::int32_t norm,
                                                                            std::int32_t aspectKind)
{
    kestrel::IDisplayInfo* info = KESTREL_ENTRY(queryDisplayInfo)(outputMode, norm, aspectKind);
    if (!info)
        raiseLastError();
    peru::P<CKestrelHandlerDisplaySystemInfo> holder;
    peru::createInto<CKestrelHandlerDisplaySystemInfo>(holder, info);
    return holder;
}

void CKestrelHandler::setFocusWindow(std::uintptr_t window)
{
    KESTREL_ENTRY(setFocusWindow)(window);
}

void CKestrelHandler::setGraphicsAdapter(std::int32_t adapter)
{
    KESTREL_ENTRY(setGraphicsAdapter)(adapter);
}

bool CKestrelHandler::checkGraphicsAdapter()
{
    return KESTREL_ENTRY(checkGraphicsAdapter)() != 0;
}

wxArrayString CKestrelHandler::validExtensions(bool video)
{
    wxArrayString out;
    const mge::kestrel::TKestrelRef<kestrel::IValidExtensions> lists{KESTREL_ENTRY(getValidExtensions)()};
    if (!lists.get())
        return out;
    const char* const* list = video ? lists.get()->list1() : lists.get()->list2();
    for (; list && *list; ++list)
        out.Add(fromEngine(*list));
    return out;
}

wxArrayString CKestrelHandler::getValidVideoExtensions()
{
    return validExtensions(true);
}

wxArrayString CKestrelHandler::getValidAudioExtensions()
{
    return validExtensions(false);
}

wxString CKestrelHandler::getGraphicsInfo()
{
    return fromEngine(KESTREL_ENTRY(getGraphicsInfo)());
}

wxString CKestrelHandler::getDecodeInfoDebugText()
{
    return fromEngine(KESTREL_ENTRY(getDecodeInfoStoreXMLDebugInfo)(0));
}

#undef KESTREL_ENTRY

} // namespace med
