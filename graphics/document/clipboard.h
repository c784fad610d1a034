#pragma once
// Copy and paste of graphic documents through the system clipboard. A document travels in a
// private format whose data is the document's zip form (its resources as entries, pictures always
// as PNG, and the document XML last). A lone picture or text is offered first as a plain bitmap
// or text as well, so that other programs can paste it.
//
// On X the private format is an atom, pictures travel as image/png and texts as UTF8_STRING.
// Flushing keeps the data after the program ends only where a clipboard manager runs.
#include <vector>

#include <wx/bitmap.h>
#include <wx/dataobj.h>
#include <wx/string.h>

#include "framework/core/object/object.h"
#include "graphics/document/resource_store.h"

namespace graphics {

class CGraphicContainer;
class CGraphicDocument;

// The identifier of the private clipboard format.
extern const char* const kGraphicDocumentFormatId;

class CDataObjectGraphicDocument : public wxCustomDataObject
{
public:
    CDataObjectGraphicDocument();
    ~CDataObjectGraphicDocument() override;

    // Replaces the data with the document's zip form; errors of saving propagate.
    void SetDocument(CGraphicContainer& document);
    // Loads the data into the target; false when the data holds no document entry. XML that does
    // not parse leaves the target as it was; errors of loading the elements propagate.
    bool GetDocument(CGraphicContainer& target);
};

// The process-wide clipboard service; GUI thread only. Every operation opens the toolkit's
// clipboard itself and closes it again, also when an error propagates. A clipboard that cannot be
// opened gives each operation's empty answer.
class CClipboard : public peru::CObject
{
public:
    static CClipboard* Get();

    void SetGraphicDocument(CGraphicContainer& document);
    // Null when the clipboard offers no graphic document. Data of the private format may come from
    // any process: a document that cannot be read is logged and pastes as an empty document.
    peru::P<CGraphicDocument> GetGraphicDocument();
    bool HasGraphicDocument();
    wxString GetText();
    // The picture on the clipboard; with `read`, also the bytes a document may keep for it (LoadPictureBytesAsRead).
    wxBitmap GetBitmap(CPictureBytes* read = nullptr);
    bool HasText();
    bool HasBitmap();

    // What the clipboard offers, for the state of paste commands, which windows ask on every idle turn. Each Has
    // question above waits for the clipboard's owner, which may be another program that is slow or never answers.
    // These wait for nothing: the owner is asked in the background only when it changes (the display tells every
    // change, ours too) and its answer is kept. A copy of ours is known at once; nothing is offered until the first
    // answer has come, and nothing in a process without a display.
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
    // The display's callbacks (GTK's clipboard, its atoms as pointers).
    static void OwnerChanged(void* system, void* event, void* self);
    static void OfferReceived(void* system, GdkAtom* formats, int count, void* self);

    void* m_system = nullptr;
    bool m_watched = false;
    bool m_asking = false;
    // The owner changed while it was being asked: the answer on its way is an old one.
    bool m_askAgain = false;
    std::vector<wxDataFormat> m_offered;
};

} // namespace graphics
