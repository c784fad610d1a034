/*
 * Plays and draws animations held as lists of bitmaps, and fills those lists from zip archives,
 * GIF files or XML nodes backed by a resource store. The frame list and the current index are
 * shared by the drawing and stepping code and by both kinds: one keeps a single delay for all
 * frames, the other a delay per frame in a list parallel to the bitmaps. File loading runs in two
 * stages, first into plain images that leave the animation untouched, then into its bitmaps.
 * Prototypes must be registered before an animation can be created by its type name.
 */
#include "graphics/document/animation/animation.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/zipstrm.h>

#include "framework/core/error/error.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/number_conversion.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/file_input.h"
#include "graphics/document/animation/gif_frames.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/pixel_budget.h"
#include "graphics/document/resource_store.h"
#include "graphics/document/xml_helpers.h"
#include "graphics/document/zip_resources.h"

namespace graphics::animation {

namespace {

// A forged count must not loop past what the node can hold: every frame is one child element.
int frameCountOf(wxXmlNode* node)
{
    // The walk stops once it has seen as many elements as the node claims, so a small count in a
    // large node stays cheap. A claim of 1000000 over three elements hands on a bound of 3; a zero
    // or negative claim ends the walk at once with 0.
    int count = 0;
    GetXmlInt(node, "count", count);
    int children = 0;
    for (wxXmlNode* child = node->GetChildren(); child && children < count; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE)
            ++children;
    return static_cast<int>(peru::number_rule::count(count, children));
}

// The store's picture taken over by value; a null bitmap when there is none.
wxBitmap takeBitmap(wxBitmap* bitmap)
{
    // Takes ownership of the pointer and frees the bitmap object on return; the copy shares its
    // pixel data by reference count, so little is copied.
    std::unique_ptr<wxBitmap> owned(bitmap);
    return owned ? *owned : wxBitmap();
}

// The number that the digits of an entry name spell; 0 without digits or when they do not parse.
std::int32_t numberInName(const wxString& name)
{
    // Digits are joined from the whole entry name, folders included: "frame007.png" gives 7, but
    // "set2/frame10.png" gives 210.
    wxString digits;
    for (const wxUniChar c : name)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.empty())
        return 0;
    try {
        return peru::parseInt(peru::fromWxString(digits));
    } catch (const peru::CException&) {
        return 0;
    }
}

std::vector<peru::P<IAnimation>>& kinds()
{
    // Built on first use, so a kind can be registered during static initialization whatever the
    // order of the source files.
    static std::vector<peru::P<IAnimation>> registry;
    return registry;
}

} // namespace

// Shared frame handling

const wxBitmap* CFrameAnimationBase::frameAt(std::int32_t index) const
{
    // A frame whose picture could not be loaded keeps its place in the list and answers null here,
    // so callers must test the result even for an index in range.
    if (index < 0 || index >= static_cast<std::int32_t>(m_frames.size()) || !m_frames[index].IsOk())
        return nullptr;
    return &m_frames[index];
}

bool CFrameAnimationBase::NextFrame()
{
    // Stops on the last frame and does not wrap: with three frames the index goes 0, 1, 2, then
    // the answer is false. The cast to a signed type comes before the subtraction, so an empty
    // list compares 0 with -1 and stays put.
    if (m_current < static_cast<std::int32_t>(m_frames.size()) - 1) {
        ++m_current;
        return true;
    }
    return false;
}

void CFrameAnimationBase::Draw(TEffectGraphicsContext* gc, const CDoubleRect& rect)
{
    if (!gc || m_frames.empty())
        return;
    // While not playing, the first frame is shown whatever the current index is.
    const wxBitmap* frame = m_playing ? GetCurrentFrame() : GetFirstFrame();
    if (!frame)
        return;
    gc->PushState();
    const wxInterpolationQuality quality = gc->GetInterpolationQuality();
    gc->SetInterpolationQuality(wxINTERPOLATION_BEST);
    gc->DrawBitmap(*frame, rect.x, rect.y, rect.width, rect.height);
    gc->SetInterpolationQuality(quality);
    gc->PopState();
}

// Frame lists

CAnimation::CAnimation(std::int32_t delay) : m_delay(delay > 0 ? delay : -1) {}

peru::P<CAnimation> CAnimation::Create(std::int32_t delay)
{
    return peru::adoptPtr(new CAnimation(delay));
}

std::int32_t CAnimation::GetDelay() const
{
    // Without a positive delay, the frames share 1000 evenly: 8 frames give 125 each. The lower
    // bound of 1 avoids a division by zero for an empty list, and above 1000 frames the result is
    // 0.
    if (m_delay > 0)
        return m_delay;
    return 1000 / std::max<std::int32_t>(1, static_cast<std::int32_t>(m_frames.size()));
}

void CAnimation::ClearFrames()
{
    m_frames.clear();
    m_current = 0;
}

int CAnimation::GetWidth() const
{
    const wxBitmap* first = GetFirstFrame();
    return first ? first->GetWidth() : -1;
}

int CAnimation::GetHeight() const
{
    const wxBitmap* first = GetFirstFrame();
    return first ? first->GetHeight() : -1;
}

peru::P<IAnimation> CAnimation::NewInstance() const
{
    // The new instance starts without this one's frames, delay or loop setting.
    return peru::P<IAnimation>(Create());
}

namespace {

// A picture entry of a zip animation, as its header tells it.
struct ZipFrameEntry
{
    // The sort key of the frame. An entry pointer that has been reset marks a picture refused by
    // the header pass.
    std::int32_t number = 0;
    std::unique_ptr<wxZipEntry> entry;
    wxBitmapType type = wxBITMAP_TYPE_INVALID;
};

// The pixels the header of the entry the stream stands on declares, read from as little of the entry as holds
// it (a JPEG's frame header may follow long metadata); false when no header is found in the first bytes.
bool zipFrameHeaderPixels(wxInputStream& zip, std::uint64_t& pixels)
{
    // Up to 32 chunks of 16 KiB are gathered, and the header is looked for again from the first
    // byte after each one.
    constexpr std::size_t kChunk = 16384, kMostRead = 512 * 1024;
    std::vector<unsigned char> bytes;
    while (bytes.size() < kMostRead) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kChunk);
        zip.Read(bytes.data() + had, kChunk);
        // Shrinks the buffer to what really came, so the header search never sees the unfilled
        // tail of a chunk.
        bytes.resize(had + zip.LastRead());
        std::uint64_t width = 0, height = 0;
        if (ReadPictureHeaderSize(bytes.data(), bytes.size(), width, height)) {
            if (width == 0 || height == 0 || !IsWithinPixelBudget(width, height))
                return false;
            pixels = width * height;
            return true;
        }
        // Tested after the header search, so a short last chunk that reaches the end of the entry
        // still counts.
        if (bytes.size() == had || !zip.IsOk())
            return false;
    }
    return false;
}

} // namespace

bool CAnimation::LoadFromZip(const wxFileName& archive, const wxSize& size)
{
    // The old frames go first, so a failed load leaves the animation empty.
    ClearFrames();
    std::vector<wxImage> pictures;
    if (!ReadZipPictures(archive, size, pictures))
        return false;
    for (const wxImage& picture : pictures)
        m_frames.emplace_back(picture);
    return !IsEmpty();
}

// Works in three passes: list the entries, check their headers, then decode in order of number.
// Single unusable pictures are skipped, while a broken total limit refuses the whole archive.
// Whenever the answer is false, the output list is empty.
bool CAnimation::ReadZipPictures(const wxFileName& archive, const wxSize& size, std::vector<wxImage>& frames)
{
    frames.clear();
    wxLogNull quiet;
    const std::unique_ptr<wxInputStream> file = peru::openRegularFileInput(archive.GetFullPath());
    if (!file)
        return false;
    wxZipInputStream zip(*file, wxConvUTF8);

    // The list first, then the headers: nothing is decoded from an archive that is refused.
    std::vector<ZipFrameEntry> pictures;
    int listed = 0;
    while (wxZipEntry* next = zip.GetNextEntry()) {
        std::unique_ptr<wxZipEntry> entry(next);
        // Folders and entries that are not pictures count towards this limit too.
        if (++listed > kMaxZipAnimationEntries)
            return false;
        ZipFrameEntry picture;
        picture.number = numberInName(entry->GetName(wxPATH_UNIX));
        if (entry->IsDir() || !ZipPictureType(entry->GetName(wxPATH_UNIX), false, picture.type))
            continue;
        picture.entry = std::move(entry);
        pictures.push_back(std::move(picture));
    }
    std::uint64_t pixels = 0;
    std::size_t usable = 0;
    for (ZipFrameEntry& picture : pictures) {
        std::uint64_t framePixels = 0;
        // Entries are reopened after the listing has passed them, which needs an input stream that
        // can seek.
        if (!zip.OpenEntry(*picture.entry) || !zipFrameHeaderPixels(zip, framePixels)) {
            picture.entry.reset();
            continue;
        }
        pixels += framePixels;
        // Both limits are inclusive: an archive that reaches one exactly is still accepted.
        if (pixels > kMaxDecodedPixels || ++usable > static_cast<std::size_t>(kMaxZipAnimationFrames))
            return false;
    }
    std::erase_if(pictures, [](const ZipFrameEntry& picture) { return !picture.entry; });
    // Sorting by value puts frame 2 before frame 10. The stable sort keeps archive order among
    // equal numbers, and names without digits, numbered 0, come first.
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const ZipFrameEntry& a, const ZipFrameEntry& b) { return a.number < b.number; });

    std::uint64_t read = 0, decoded = 0;
    for (const ZipFrameEntry& picture : pictures) {
        std::vector<char> bytes;
        if (!zip.OpenEntry(*picture.entry) || !ReadBoundedZipEntry(zip, bytes, kMaxZipAnimationEntryBytes))
            continue;
        // Counted before decoding, so pictures that fail to decode still use up the byte limit.
        read += bytes.size();
        if (read > kMaxZipAnimationBytes) {
            frames.clear();
            return false;
        }
        wxImage image;
        if (!LoadPictureData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), picture.type, image))
            continue;
        // What the decoder made, held to what the headers promised.
        decoded += static_cast<std::uint64_t>(image.GetWidth()) * static_cast<std::uint64_t>(image.GetHeight());
        if (decoded > kMaxDecodedPixels) {
            frames.clear();
            return false;
        }
        // A size with both sides negative leaves the pictures unscaled; one side of zero or more
        // is enough to fit them.
        if (size.x >= 0 || size.y >= 0) {
            const wxSize fitted = FitPictureSize(image.GetSize(), size);
            // A box that leaves nothing to show still gives a picture of one pixel.
            image.Rescale(std::max(1, fitted.x), std::max(1, fitted.y), wxIMAGE_QUALITY_HIGH);
        }
        frames.push_back(image);
    }
    return !frames.empty();
}

void CAnimation::Write(wxXmlNode* node, IResourceOutputStore* store)
{
    SetXmlInt(node, "count", GetFrameCount());
    // Writes the stored delay, not the computed one, so an animation without its own delay still
    // derives it from its frame count after being read back.
    SetXmlInt(node, "delay", m_delay);
    SetXmlBool(node, "loop", m_loop);
    const wxFileName none;
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        store->AddBitmap(node, wxString::Format("frame%d", static_cast<int>(i)), &m_frames[i], &none);
}

// Frames are appended to those already held, so this expects an empty animation. A picture the
// store does not return still takes a place as a null bitmap, which keeps the later indices
// unchanged.
void CAnimation::Read(wxXmlNode* node, IResourceInputStore* store)
{
    const int count = frameCountOf(node);
    GetXmlInt(node, "delay", m_delay);
    GetXmlBool(node, "loop", m_loop);
    for (int i = 0; i < count; ++i)
        m_frames.push_back(takeBitmap(store->GetBitmap(node, wxString::Format("frame%d", i), nullptr)));
}

// GIF animations

peru::P<CGIFAnimation> CGIFAnimation::Create()
{
    return peru::adoptPtr(new CGIFAnimation());
}

std::int32_t CGIFAnimation::GetDelay() const
{
    // Follows the current frame, so the delay has to be asked for again after each step.
    if (m_current < 0 || m_current >= static_cast<std::int32_t>(m_delays.size()))
        return 0;
    return m_delays[m_current];
}

void CGIFAnimation::ClearFrames()
{
    // Bitmaps, delays and index are reset together, because a delay is found by its frame's index.
    m_frames.clear();
    m_delays.clear();
    m_current = 0;
}

peru::P<IAnimation> CGIFAnimation::NewInstance() const
{
    return peru::P<IAnimation>(Create());
}

bool CGIFAnimation::DecodeFrames(const wxFileName& file)
{
    // Composed into a local first: when the file cannot be read, the present frames stay as they
    // were.
    CGifFrames composed;
    if (!ReadGifFrames(file, composed))
        return false;
    TakeFrames(composed);
    return true;
}

bool CGIFAnimation::ReadGifFrames(const wxFileName& file, CGifFrames& composed)
{
    wxLogNull quiet;
    const std::unique_ptr<wxInputStream> stream = peru::openRegularFileInput(file.GetFullPath());
    return stream && ComposeGifFrames(*stream, composed);
}

void CGIFAnimation::TakeFrames(const CGifFrames& composed)
{
    ClearFrames();
    m_size = composed.size;
    for (std::size_t i = 0; i < composed.frames.size(); ++i) {
        // A depth of 32 bits leaves room for an alpha channel beside the colours. The delays must
        // be at least as many as the frames, since both are read with the same index.
        m_frames.emplace_back(composed.frames[i], 32);
        m_delays.push_back(composed.delays[i]);
    }
}

void CGIFAnimation::Write(wxXmlNode* node, IResourceOutputStore* store)
{
    SetXmlInt(node, "count", GetFrameCount());
    SetXmlBool(node, "loop", m_loop);
    wxXmlNode* size = NewXmlChild(node, "size");
    SetXmlInt(size, "x", m_size.GetWidth());
    SetXmlInt(size, "y", m_size.GetHeight());
    const wxFileName none;
    for (std::size_t i = 0; i < m_frames.size(); ++i) {
        wxXmlNode* frame = NewXmlChild(node, wxString::Format("frame%d", static_cast<int>(i)));
        store->AddBitmap(frame, "frame", &m_frames[i], &none);
        SetXmlInt(frame, "delay", i < m_delays.size() ? m_delays[i] : 0);
    }
}

void CGIFAnimation::Read(wxXmlNode* node, IResourceInputStore* store)
{
    // The "size" element is counted as well, so three frames can give a bound of 4; the search for
    // "frame3" then finds nothing and is skipped.
    const int count = frameCountOf(node);
    GetXmlBool(node, "loop", m_loop);
    if (wxXmlNode* size = FindXmlChild(node, "size")) {
        int x = 0, y = 0;
        GetXmlInt(size, "x", x);
        GetXmlInt(size, "y", y);
        m_size = wxSize(x, y);
    }
    for (int i = 0; i < count; ++i) {
        wxXmlNode* frame = FindXmlChild(node, wxString::Format("frame%d", i));
        // Skips bitmap and delay together, so the two lists stay paired and later frames move down
        // by one.
        if (!frame)
            continue;
        int delay = 0;
        GetXmlInt(frame, "delay", delay);
        m_frames.push_back(takeBitmap(store->GetBitmap(frame, "frame", nullptr)));
        m_delays.push_back(delay);
    }
}

// Kinds

void RegisterAnimationKind(const peru::P<IAnimation>& prototype)
{
    // Null prototypes are kept out, which lets the lookup use each entry without a test.
    if (prototype)
        kinds().push_back(prototype);
}

peru::P<IAnimation> CreateAnimation(const wxString& typeName)
{
    // When two prototypes share a type name, the one registered first wins; an unknown name gives
    // an empty pointer.
    for (const auto& prototype : kinds())
        if (prototype->GetTypeName() == typeName)
            return prototype->NewInstance();
    return {};
}

} // namespace graphics::animation
