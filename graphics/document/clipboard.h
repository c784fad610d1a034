#pragma once
// Copy and paste of graphic documents through the system clipboard. A document travels in a
// private format whose data is the document's zip form (its resources as entries, pictures always
// as PNG, and the document XML last). A lone picture or text is offered first as a plain bitmap
// or text as well, so that other programs can paste it.
//
// On X the private format is an atom, pictures travel as image/png and texts as UTF8_STRING.
// Flushing keeps the data after the program ends only where a clipboard manager runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dataobj.h>
#include <wx/string.h>

#include "framework/core/object/object.h"
#include "graphics/document/clipboard_read.h"
#include "graphics/document/resource_store.h"

namespace graphics {

class CGraphicContainer;
class CGraphicDocument;

// The identifier of the private clipboard format.
extern const char* const kGraphicDocumentFormatId;
// The bound of the document's XML entry in the private format. Pictures and rich texts travel as entries of their
// own, so the entry holds only the elements' settings; the bound keeps what another process can make a paste read,
// and the tree built of it, within a few hundred megabytes.
inline constexpr std::uint64_t kMaxClipboardDocumentXmlBytes = std::uint64_t(8) << 20;

class CDataObjectGraphicDocument : public wxCustomDataObject
{
public:
    CDataObjectGraphicDocument();
    ~CDataObjectGraphicDocument() override;

    // Replaces the data with the document's zip form; errors of saving propagate.
    void SetDocument(CGraphicContainer& document);
    // Loads the data into the target; false when the data holds no document entry. XML that does
    // not parse leaves the target as it was; errors of loading the elements propagate, and so does an
    // entry larger than kMaxClipboardDocumentXmlBytes, which is read no further than its bound.
    bool GetDocument(CGraphicContainer& target);
};

// Reads the program's document format, a zip of the document's resources and its XML, into the target; false when
// it holds no document entry. XML that does not parse leaves the target as it was; errors of loading the elements
// propagate, and so does an entry larger than kMaxClipboardDocumentXmlBytes, which is read no further than its
// bound.
bool ReadGraphicDocumentBytes(const void* data, std::size_t size, CGraphicContainer& target);

// The process-wide clipboard service; GUI thread only. A copy hands the document to the toolkit's clipboard; what
// there is to paste is read through a reader of the clipboard's own off the window's thread (clipboard_read.h),
// since the owner may be another program that is slow or never answers.
class CClipboard : public peru::CObject
{
public:
    static CClipboard* Get();

    void SetGraphicDocument(CGraphicContainer& document);

    // What the clipboard offers, for the state of paste commands, which windows ask on every idle turn. They wait for
    // nothing: the owner is asked in the background when it changes (the display tells every change, ours too), and
    // what it answers is kept. Until it has answered, and when it does not answer in time, nothing is offered; a copy
    // of ours is known at once. Nothing is offered in a process without a display.
    // Whether there is anything to paste: a graphic document, a picture or a text.
    bool OffersPaste();
    bool OffersText();
    bool OffersBitmap();
    bool Offers(const wxDataFormat& format);

    // What SetGraphicDocument hands to the clipboard, the preferred format first (the caller owns it).
    static wxDataObjectComposite* NewDataObject(CGraphicContainer& document);

protected:
    CClipboard() = default;
    static peru::P<CClipboard> Create();

private:
    // The display's clipboard, watched from the first question on.
    void WatchOwner();
    void AskOwner();
    // The display's callback (GTK's clipboard).
    static void OwnerChanged(void* system, void* event, void* self);

    void* m_system = nullptr;
    bool m_watched = false;
    std::vector<wxDataFormat> m_offered;
    // The question to the owner, one at a time.
    std::unique_ptr<CClipboardWorker> m_asking;
};

} // namespace graphics
