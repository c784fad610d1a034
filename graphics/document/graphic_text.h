#pragma once
// The rich-text element: its buffer is laid out in device pixels of the target, so glyph metrics
// are those of the output resolution, and painted rotated, mirrored and scaled with the element.
// The layout is kept until the buffer changes or the box's pixel size does.
#include <wx/gdicmn.h>

#include "graphics/document/graphic_element.h"

class wxRichTextBuffer;

namespace graphics {

class CGraphicText : public CGraphicElement
{
public:
    CGraphicText();
    ~CGraphicText() override;
    static peru::P<CGraphicElement> Create();

    // The element keeps ownership; null when empty.
    wxRichTextBuffer* GetRichTextBuffer() const { return m_richText; }
    // Stores a copy in the normal style.
    void SetRichTextBuffer(const wxRichTextBuffer* buffer);
    void SetRichTextBuffer(const wxRichTextBuffer& buffer) { SetRichTextBuffer(&buffer); }
    void SetText(const wxString& text, bool bold);
    // Paragraphs joined by one blank.
    wxString GetPlainText() const;
    // True when the last layout needed more height than the element has.
    bool IsOverflowing() const { return m_overflow; }
    // The smallest size, never below the present one and never beyond the limit, in which the text shows whole
    // with its lines broken only between words.
    CDoubleSize GetSizeHoldingText(const CDoubleSize& limit) const;
    wxRect GetLastLayoutRect() const { return m_lastLayoutRect; }

    void SetSize(double width, double height) override;
    void Paint(CPaintContext& context) override;
    bool IsEmpty() const override { return m_richText == nullptr; }
    wxString GetHint() const override;
    peru::P<CGraphicElement> Clone() const override;
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 3; }
    void ClearContent() override;
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

protected:
    // Lays the text out when needed and draws it; the frames and placeholder are Paint's.
    void paintText(CPaintContext& context, const CDoubleRect& outer);
    void replaceBuffer(wxRichTextBuffer* buffer);

    wxRect m_lastLayoutRect;
    wxRichTextBuffer* m_richText = nullptr;
    bool m_overflow = false;
};

// The text element the object is or stands for; a non-null object without one raises peru::CCastError.
CGraphicText* castToGraphicText(peru::IBase* object);

} // namespace graphics
