#pragma once
// Moving pictures of documents: frame lists with a delay, read from zip archives of numbered
// pictures or stored inside documents, and GIF files composed into whole frames. Nothing runs
// between paints: whoever paints an animation steps it (see the animation image element).
#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"

namespace graphics {
class TEffectGraphicsContext;
struct IResourceInputStore;
struct IResourceOutputStore;
} // namespace graphics

namespace graphics::animation {

struct CGifFrames;

struct IAnimation : public virtual peru::IBase
{
    virtual void Rewind() = 0;
    // False at the last frame, which stays current (no wrap).
    virtual bool NextFrame() = 0;
    // Null when there is no such frame or the store could not supply it.
    virtual const wxBitmap* GetFirstFrame() const = 0;
    virtual const wxBitmap* GetCurrentFrame() const = 0;
    virtual bool SetLoop(bool loop) = 0;
    virtual bool IsLooping() const = 0;
    // Milliseconds the current frame is shown.
    virtual std::int32_t GetDelay() const = 0;
    virtual void ClearFrames() = 0;
    virtual bool IsEmpty() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void Write(wxXmlNode* node, IResourceOutputStore* store) = 0;
    virtual void Read(wxXmlNode* node, IResourceInputStore* store) = 0;
    virtual void Play() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void Stop() = 0;
    // The current frame while playing, else the first, stretched into the rectangle.
    virtual void Draw(TEffectGraphicsContext* gc, const CDoubleRect& rect) = 0;
    // An empty animation of the same kind; nothing is copied.
    virtual peru::P<IAnimation> NewInstance() const = 0;
    virtual wxString GetTypeName() const = 0;
};

// What both kinds share: frames held by value (an entry a store could not supply stays as a null
// bitmap and is never drawn), the current index and the two flags.
class CFrameAnimationBase : public peru::CObject, public IAnimation
{
public:
    void Rewind() override { m_current = 0; }
    bool NextFrame() override;
    const wxBitmap* GetFirstFrame() const override { return frameAt(0); }
    const wxBitmap* GetCurrentFrame() const override { return frameAt(m_current); }
    bool SetLoop(bool loop) override { return m_loop = loop; }
    bool IsLooping() const override { return m_loop; }
    bool IsEmpty() const override { return m_frames.empty(); }
    void Play() override { m_playing = true; }
    bool IsPlaying() const override { return m_playing; }
    void Stop() override { m_playing = false; }
    void Draw(TEffectGraphicsContext* gc, const CDoubleRect& rect) override;

    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    int GetCurrentIndex() const { return m_current; }

protected:
    CFrameAnimationBase() = default;
    const wxBitmap* frameAt(std::int32_t index) const;

    std::vector<wxBitmap> m_frames;
    std::int32_t m_current = 0;
    bool m_loop = false;
    bool m_playing = false;
};

// What a zip animation may hold. Its frames' decoded pixels together stay within the pixel budget
// (pixel_budget.h), as a GIF's canvas times its frames do.
inline constexpr int kMaxZipAnimationFrames = 1000;
// Entries an archive may list at all, pictures or not.
inline constexpr int kMaxZipAnimationEntries = 10000;
// Bytes read from one entry, and from all of them together, whatever the entries declare.
inline constexpr std::uint64_t kMaxZipAnimationEntryBytes = std::uint64_t{32} << 20;
inline constexpr std::uint64_t kMaxZipAnimationBytes = std::uint64_t{256} << 20;

// Frames with one delay; "animation" in documents.
class CAnimation : public CFrameAnimationBase
{
public:
    // A delay of 0 or less means none: each frame is then shown 1000 / frame count milliseconds.
    explicit CAnimation(std::int32_t delay = -1);
    static peru::P<CAnimation> Create(std::int32_t delay = -1);

    void AddFrame(const wxBitmap& frame) { m_frames.push_back(frame); }
    // Frames from the pictures (PNG, JPEG, BMP) of a zip archive in the order of the numbers in their
    // names, fitted into the size (wxDefaultSize keeps their own). Every picture's size is read from
    // its header before anything is decoded: an archive whose pictures together pass the pixel
    // budget, or that holds more frames, entries or bytes than the limits above, is refused whole.
    // Pictures that cannot be read are left out. True when a frame was loaded; on false the
    // animation is empty.
    bool LoadFromZip(const wxFileName& archive, const wxSize& size = wxDefaultSize);
    // The frames LoadFromZip loads, as pictures, in their order: on any thread, a bitmap being made only on the
    // window's. True when there is one.
    static bool ReadZipPictures(const wxFileName& archive, const wxSize& size, std::vector<wxImage>& frames);
    // The delay as stored: -1 when none.
    std::int32_t GetStoredDelay() const { return m_delay; }

    std::int32_t GetDelay() const override;
    void ClearFrames() override;
    int GetWidth() const override;
    int GetHeight() const override;
    void Write(wxXmlNode* node, IResourceOutputStore* store) override;
    void Read(wxXmlNode* node, IResourceInputStore* store) override;
    peru::P<IAnimation> NewInstance() const override;
    wxString GetTypeName() const override { return "animation"; }

private:
    std::int32_t m_delay;
};

// Frames composed from a GIF file, each with its own delay; "gif" in documents.
class CGIFAnimation : public CFrameAnimationBase
{
public:
    CGIFAnimation() = default;
    static peru::P<CGIFAnimation> Create();

    // False when the file is no readable GIF (or too large), leaving the animation as it was.
    bool DecodeFrames(const wxFileName& file);
    // The frames DecodeFrames takes, as pictures: on any thread. False when the file is no readable GIF (or too
    // large).
    static bool ReadGifFrames(const wxFileName& file, CGifFrames& composed);
    // The frames read, made bitmaps: the window's thread only.
    void TakeFrames(const CGifFrames& composed);

    std::int32_t GetDelay() const override;
    void ClearFrames() override;
    int GetWidth() const override { return m_size.GetWidth(); }
    int GetHeight() const override { return m_size.GetHeight(); }
    void Write(wxXmlNode* node, IResourceOutputStore* store) override;
    void Read(wxXmlNode* node, IResourceInputStore* store) override;
    peru::P<IAnimation> NewInstance() const override;
    wxString GetTypeName() const override { return "gif"; }

private:
    wxSize m_size;
    std::vector<std::int32_t> m_delays;
};

// The process-wide list of animation kinds by which documents re-create animations.
void RegisterAnimationKind(const peru::P<IAnimation>& prototype);
// A new animation of the first registered kind of that exact name; null when none has it.
peru::P<IAnimation> CreateAnimation(const wxString& typeName);

} // namespace graphics::animation
