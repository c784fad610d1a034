#pragma once
// The moving thumbnail of a disc movie: frames rendered by the media engine from the movie's render
// description. Engine frame extractors are slow to make and to shut down, so both happen on detached
// worker threads; the finished extractor is handed to the GUI thread, which alone touches bitmaps.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <wx/bitmap.h>

#include "engine/include/kestrel_abi.h"
#include "framework/core/object/object.h"
#include "framework/core/thread/thread.h"
#include "graphics/document/animation/animation.h"
#include "render/description/infile.h"
#include "render/encode/animation_request.h"
#include "render/encode/kestrel_ref.h"

namespace authed::data {

using mge::kestrel::TKestrelRef;

// The engine operations the movie animation uses; the default one goes to the engine plug-in.
struct IAnimationEngine : public virtual peru::IBase
{
    // Raises the engine link's error when the engine makes none.
    virtual TKestrelRef<kestrel::IContext> createContext(std::int32_t kind) = 0;
    // Null when the engine makes none.
    virtual TKestrelRef<kestrel::IMessage> createMessage(std::int32_t kind) = 0;
    // Raises the engine link's error when the engine makes none.
    virtual TKestrelRef<kestrel::IAnimationExtractor> getAnimationExtractor(const kestrel::CAnimationRequest& request,
                                                                            kestrel::IContext* context,
                                                                            std::int32_t renderAhead,
                                                                            std::int32_t reserved) = 0;
};

// Where the animation's work runs: detached workers, and calls carried to the GUI thread.
struct IAnimationRunner : public virtual peru::IBase
{
    virtual void runDetached(std::function<void()> work) = 0;
    virtual void runOnGuiThread(std::function<void()> call) = 0;
};

// Null restores the default: the engine plug-in, and detached threads with the toolkit's event queue.
void setAnimationEngine(const peru::P<IAnimationEngine>& engine);
peru::P<IAnimationEngine> getAnimationEngine();
void setAnimationRunner(const peru::P<IAnimationRunner>& runner);
peru::P<IAnimationRunner> getAnimationRunner();

// A request block with its own copies of the texts it points to.
class CRequestCopy
{
public:
    CRequestCopy() = default;
    explicit CRequestCopy(const kestrel::CAnimationRequest& request);
    CRequestCopy(const CRequestCopy& other);
    CRequestCopy& operator=(const CRequestCopy& other);
    const kestrel::CAnimationRequest& get() const { return m_request; }

private:
    static constexpr int kTextCount = 5;
    void assign(const kestrel::CAnimationRequest& request);

    kestrel::CAnimationRequest m_request{};
    std::string m_texts[kTextCount];
    bool m_present[kTextCount] = {};
};

// What an animation shares with the threads working for it: its lock, and whether it still wants
// what they deliver. The animation clears the owner when it goes.
class CAnimationState : public peru::CObject
{
public:
    std::recursive_mutex mutex;
    class CMovieAnimation* owner = nullptr;
};

// A detached worker with a cancel signal; it lives as long as someone holds it.
class CWorkerThread : public peru::CObject
{
public:
    void cancel();
    bool isCancelled();

protected:
    CWorkerThread();
    // Runs Entry on a detached worker; the worker holds the thread object until Entry returns.
    void start();
    virtual std::uint32_t Entry() = 0;

    peru::P<peru::ISignal> m_cancel;
};

// Makes an engine frame extractor for an animation, or shuts one down.
class CAnimationExtractorThread : public CWorkerThread
{
public:
    struct IListener : public virtual peru::IBase
    {
        // On the GUI thread; null when the creation failed.
        virtual void onExtractor(const TKestrelRef<kestrel::IAnimationExtractor>& extractor) = 0;
    };

    static peru::P<CAnimationExtractorThread> create();

    // The request's texts are copied.
    void startCreate(const TKestrelRef<kestrel::IContext>& context, const kestrel::CAnimationRequest& request,
                     std::uint8_t flag1, std::uint8_t flag2, double startTime, const peru::P<CAnimationState>& state);
    void startRelease(const TKestrelRef<kestrel::IAnimationExtractor>& extractor);

protected:
    std::uint32_t Entry() override;

private:
    CAnimationExtractorThread() = default;
    void createExtractor();
    // The hand-over, on the GUI thread.
    void deliver(const TKestrelRef<kestrel::IAnimationExtractor>& extractor);

    TKestrelRef<kestrel::IContext> m_context;
    TKestrelRef<kestrel::IAnimationExtractor> m_extractor;
    CRequestCopy m_request;
    peru::P<CAnimationState> m_state;
    std::uint8_t m_flag1 = 1;
    std::uint8_t m_flag2 = 0;
    double m_startTime = 0;
    std::int32_t m_mode = 0;
};

// Shuts an extractor down and releases it on a worker.
void releaseExtractorInBackground(const TKestrelRef<kestrel::IAnimationExtractor>& extractor);

class CMovieAnimation : public peru::CObject,
                        public graphics::animation::IAnimation,
                        public CAnimationExtractorThread::IListener
{
public:
    // The request's texts are copied.
    CMovieAnimation(std::int32_t requestedWidth, const wxBitmap* thumbnail, bool plainFile,
                    const kestrel::CAnimationRequest& request, const peru::P<kestrel::infilexml::CInfile>& infile,
                    std::int32_t aspectRatio, std::int32_t movieWidth, std::int32_t movieHeight, double startTime,
                    std::int32_t scaleMode);
    // Empty: requested width 400.
    CMovieAnimation();
    ~CMovieAnimation() override;

    void Rewind() override;
    bool NextFrame() override;
    const wxBitmap* GetFirstFrame() const override;
    const wxBitmap* GetCurrentFrame() const override;
    bool SetLoop(bool) override { return false; }
    bool IsLooping() const override { return false; }
    std::int32_t GetDelay() const override;
    void ClearFrames() override {}
    bool IsEmpty() const override { return false; }
    int GetWidth() const override;
    int GetHeight() const override;
    void Write(wxXmlNode* node, graphics::IResourceOutputStore* store) override;
    void Read(wxXmlNode* node, graphics::IResourceInputStore* store) override;
    void Play() override;
    bool IsPlaying() const override;
    void Stop() override;
    void Draw(graphics::TEffectGraphicsContext* gc, const graphics::CDoubleRect& rect) override;
    peru::P<graphics::animation::IAnimation> NewInstance() const override;
    wxString GetTypeName() const override { return "movie"; }

    void onExtractor(const TKestrelRef<kestrel::IAnimationExtractor>& extractor) override;
    // Wakes the extractor after a change of what it renders.
    void postRefresh();

    std::int32_t getRequestedWidth() const { return m_requestedWidth; }
    double getStartTime() const { return m_startTime; }
    std::int32_t getScaleMode() const { return m_scaleMode; }
    std::int32_t getAspectRatio() const { return m_aspectRatio; }
    const kestrel::CAnimationRequest& getRequest() const { return m_request.get(); }
    bool isCreating() const { return static_cast<bool>(m_pending); }

private:
    friend class CAnimationExtractorThread;
    void copyFrame();

    TKestrelRef<kestrel::IAnimationExtractor> m_extractor;
    peru::P<CAnimationState> m_state;
    double m_delay = -1;
    double m_lastFrameTime = -1;
    double m_startTime = 0;
    std::int32_t m_requestedWidth = 400;
    std::int32_t m_frameWidth = 0;
    std::int32_t m_frameHeight = 0;
    peru::P<CAnimationExtractorThread> m_pending;
    std::unique_ptr<wxBitmap> m_frame;
    wxBitmap m_firstFrame;
    bool m_plainFile = false;
    std::int32_t m_aspectRatio = 1;
    CRequestCopy m_request;
    peru::P<kestrel::infilexml::CInfile> m_infile;
    std::int32_t m_scaleMode = 0;
};

} // namespace authed::data
