#pragma once
// Rich-text buffers handed between elements, stores and editors.
#include <wx/richtext/richtextbuffer.h>

namespace graphics {

// A new buffer, a copy of the given one or empty, owned by the caller. The skin's style sheet
// gives it its basic style when there is one; without one the copy keeps its own style.
wxRichTextBuffer* CopyRichTextBuffer(const wxRichTextBuffer* source);
// The basic text style of new buffers: the skin's "Normal" style in black, or the toolkit's.
wxRichTextAttr GetNormalTextStyle();
// Font sizes of a buffer read from a document brought into the range fonts are made in (see
// peru::number_rule::fontPoints); a size outside it stops the toolkit when the text is drawn.
void LimitRichTextFontSizes(wxRichTextBuffer& buffer);

} // namespace graphics
