#include "render/enginelink/kestrel_handler.h"

#include "framework/core/error/app_error.h"
#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/platform/thread.h"
#include "render/encode/kestrel_handler.h"
#include "render/enginelink/kestrel_error.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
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

using ProbeClock = std::chrono::steady_clock;

// The engine asks the probe's progress every tenth of a second while it reads; when it has not asked for this long,
// a read may be held in the kernel, and the asker's wait asks the progress on its behalf.
constexpr auto kProbeSilence = std::chrono::milliseconds(200);
constexpr auto kProbeWaitStep = std::chrono::milliseconds(50);
// Beyond its limit the engine may still guess a length from what it read (5 s); the wait allows for that.
constexpr auto kProbeGraceMost = std::chrono::seconds(10);

// What a probe on its own thread shares with the one who asked for it. The asker's progress is reached only through
// it, and only while the asker waits: once the asker has left (the progress said stop, or the time ran out) the engine
// is told to stop wherever it asks, and its answer is dropped.
struct ProbeRun
{
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
    // The asker went its way without the answer.
    bool left = false;
    kestrel::IDecoderProgress* asker = nullptr;
    std::int64_t bytesRead = 0, fileBytes = 0;
    ProbeClock::time_point lastAsked = ProbeClock::now();
    mge::kestrel::TKestrelRef<kestrel::IMediaInfo> answer;
};

class CProbeRelay final : public kestrel::IDecoderProgress
{
public:
    explicit CProbeRelay(std::shared_ptr<ProbeRun> run) : m_run(std::move(run)) {}

    void probeBegin() noexcept override
    {
        std::lock_guard lock(m_run->lock);
        if (m_run->asker)
            m_run->asker->probeBegin();
    }
    void probeEnd() noexcept override
    {
        std::lock_guard lock(m_run->lock);
        if (m_run->asker)
            m_run->asker->probeEnd();
    }
    std::int32_t decoderProgress(const char* decoderUtf8, const char* portUtf8) noexcept override
    {
        std::lock_guard lock(m_run->lock);
        m_run->lastAsked = ProbeClock::now();
        if (m_run->left)
            return -1;
        return m_run->asker ? m_run->asker->decoderProgress(decoderUtf8, portUtf8) : 0;
    }
    std::int32_t readProgress(std::int64_t bytesRead, std::int64_t fileBytes) noexcept override
    {
        std::lock_guard lock(m_run->lock);
        m_run->lastAsked = ProbeClock::now();
        m_run->bytesRead = bytesRead;
        m_run->fileBytes = fileBytes;
        if (m_run->left)
            return -1;
        return m_run->asker ? m_run->asker->readProgress(bytesRead, fileBytes) : 0;
    }

private:
    std::shared_ptr<ProbeRun> m_run;
};

} // namespace

CKestrelHandler::CKestrelHandler() : m_library(openEngine()) {}

void CKestrelHandler::setProbeTimeLimit(std::chrono::milliseconds limit)
{
    m_probeLimitMs.store(std::max<std::int64_t>(1, limit.count()));
}

void CKestrelHandler::setProbeHold(ProbeHold hold)
{
    std::lock_guard lock(m_holdLock);
    m_probeHold = std::move(hold);
}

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
    const auto engine = KESTREL_ENTRY(readMediaInfoEx);
    ProbeHold hold;
    {
        std::lock_guard lock(m_holdLock);
        hold = m_probeHold;
    }
    const auto limit = std::chrono::milliseconds(m_probeLimitMs.load());
    const auto run = std::make_shared<ProbeRun>();
    run->asker = progress;
    // The probe owns what the engine reads from: the path's bytes as the file system knows them, and the relay.
    const auto probe = [run, engine, hold, limit, native = peru::toNativePathWx(path), pictureWidth, pictureHeight,
                        flags, position] {
        const peru::CReadingThreadMark reading;
        CProbeRelay relay(run);
        KestrelMediaInfoRequest request{};
        request.size = sizeof request;
        request.pathUtf8 = native.c_str();
        request.pictureWidth = pictureWidth;
        request.pictureHeight = pictureHeight;
        request.flags = flags;
        request.position = position;
        request.progress = &relay;
        request.timeLimitMs = static_cast<std::uint32_t>(std::min<std::int64_t>(limit.count(), UINT32_MAX));
        if (hold)
            hold(native);
        mge::kestrel::TKestrelRef<kestrel::IMediaInfo> answer{engine(&request)};
        std::lock_guard lock(run->lock);
        // An answer nobody waits for any more goes back to the engine here, once the lock is given up.
        if (!run->left)
            run->answer = std::move(answer);
        run->finished = true;
        run->ended.notify_all();
    };
    try {
        std::thread([probe] {
            peru::win32::prepareStartedThread();
            probe();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the probe runs here, as it did before it had one.
        probe();
    }

    const ProbeClock::time_point until =
        ProbeClock::now() + limit + std::min<ProbeClock::duration>(limit, kProbeGraceMost);
    mge::kestrel::TKestrelRef<kestrel::IMediaInfo> engineInfo;
    {
        std::unique_lock lock(run->lock);
        while (!run->finished) {
            const ProbeClock::time_point now = ProbeClock::now();
            if (now >= until)
                break;
            // A read held in the kernel asks nothing: the progress is asked here whether to go on.
            if (progress && now - run->lastAsked >= kProbeSilence) {
                run->lastAsked = now;
                if (progress->readProgress(run->bytesRead, run->fileBytes) == -1)
                    break;
            }
            run->ended.wait_for(lock, kProbeWaitStep);
        }
        run->asker = nullptr;
        run->left = !run->finished;
        engineInfo = std::move(run->answer);
    }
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
