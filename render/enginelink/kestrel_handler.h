#pragma once
// The application's link to the media engine: media and display information, the file types the
// engine reads, its graphics adapter and its diagnostic texts. Owned by the application object.
// This is the application's side (med::CKestrelHandler, errors as med::CKestrelError); the process-wide link that the
// preview and the encoding graphs share is kestrel::wx::handler::CKestrelHandler (render/encode/kestrel_handler.h),
// and the preview's face of it kestrel::wx::preview::CKestrelHandler (render/enginelink/preview_handler.h).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "engine/include/kestrel_abi.h"
#include "framework/core/object/object.h"
#include "render/encode/kestrel_ref.h"
#include "render/enginelink/movie_info.h"

namespace med {

// The engine's display information for one output mode, norm and aspect kind.
class CKestrelHandlerDisplaySystemInfo : public peru::CObject
{
public:
    // Takes over the reference.
    explicit CKestrelHandlerDisplaySystemInfo(kestrel::IDisplayInfo* info) : m_info(info) {}
    CKestrelHandlerDisplaySystemInfo(const CKestrelHandlerDisplaySystemInfo&) = delete;
    CKestrelHandlerDisplaySystemInfo& operator=(const CKestrelHandlerDisplaySystemInfo&) = delete;

    std::int32_t getOutputWidth() const { return m_info->outputWidth(); }
    double getSecondsPerFrame() const { return 1.0 / m_info->frameRate(); }
    double getAspectRatio() const { return m_info->aspectRatio(); }

private:
    mge::kestrel::TKestrelRef<kestrel::IDisplayInfo> m_info;
};

class CKestrelHandler : public peru::CObject
{
public:
    // Opens the engine library; med::CError code 9 when it is missing, of another interface version
    // or without the entries it needs.
    CKestrelHandler();

    // Null when the engine cannot read the file or a decoder breaks the licence flags, and when the probe was stopped
    // (the progress answered -1) or outlasted its time limit. The probe runs on a thread of its own: a read held in
    // the kernel (a hung network share) holds that thread only, which is left to end on its own; what it finds then
    // is dropped, and the progress is never called again once this has returned.
    peru::P<CKestrelHandlerMovieInfo> readMediaInfo(const wxString& path, std::int32_t pictureWidth,
                                                    std::int32_t pictureHeight, double position, std::uint32_t flags,
                                                    kestrel::IDecoderProgress* progress);
    // How long the engine may work on one file before it gives up (30 s unless set); the wait for its answer ends a
    // little after that, however the engine fares.
    void setProbeTimeLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds getProbeTimeLimit() const { return std::chrono::milliseconds(m_probeLimitMs.load()); }
    // Called on the probe's thread before the engine reads the file (its path as the file system knows it): a test
    // holds the read there as a hung network share would, asking nobody whether to go on. Empty for none.
    using ProbeHold = std::function<void(const std::string& path)>;
    void setProbeHold(ProbeHold hold);
    // How many files readMediaInfo was asked to read: a file the program reads more often than it needs shows here.
    std::uint64_t getProbeCount() const { return m_probes.load(); }

    // Category 0 audio, 1 video, 2 pictures: the built-in extensions first (their number in
    // defaultCount), then the engine's own of that kind. Never raises.
    void getFileExtensions(std::int32_t category, std::int32_t& defaultCount, wxArrayString& extensions);

    // With the application object's output mode, norm and aspect kind. Raises med::CKestrelError.
    peru::P<CKestrelHandlerDisplaySystemInfo> queryDisplayInfo();
    peru::P<CKestrelHandlerDisplaySystemInfo> queryDisplayInfo(std::int32_t outputMode, std::int32_t norm,
                                                               std::int32_t aspectKind);

    void setFocusWindow(std::uintptr_t window);
    // 0 hardware, 1 software.
    void setGraphicsAdapter(std::int32_t adapter);
    bool checkGraphicsAdapter();
    wxArrayString getValidVideoExtensions();
    wxArrayString getValidAudioExtensions();
    wxString getGraphicsInfo();
    wxString getDecodeInfoDebugText();

private:
    template <class Function> Function entry(const char* name);
    // Raises med::CKestrelError with the engine's last error.
    [[noreturn]] void raiseLastError();
    wxArrayString validExtensions(bool video);

    void* m_library;
    std::atomic<std::uint64_t> m_probes{0};
    std::atomic<std::int64_t> m_probeLimitMs{30000};
    std::mutex m_holdLock;
    ProbeHold m_probeHold;
};

// The extensions of the engine's list for one category, added to those already in the list unless
// it holds them in any case. Raises what the list raises.
void mergeEngineFileTypes(std::int32_t category, kestrel::IFileTypeList& types, wxArrayString& extensions);

// The application object's work folder becomes the engine's, where its log file goes. The start-up
// calls this once the folders are formed and before the engine handler is made; engines loaded
// later get the folder too.
void setKestrelWorkFolder();

} // namespace med
