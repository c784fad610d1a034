#pragma once
// Rich-text buffers handed between elements, stores and editors.
#include <vector>

#include <wx/richtext/richtextbuffer.h>

namespace graphics {

// A new buffer, a copy of the given one or empty, owned by the caller. The skin's style sheet
// gives it its basic style when there is one; without one the copy keeps its own style.
wxRichTextBuffer* CopyRichTextBuffer(const wxRichTextBuffer* source);
// Makes the XML of a rich-text buffer from outside safe to lay out, before it is read: font weights the toolkit
// refuses with an assertion (not a hundred from 100 to 1000, nor one of its older 90, 91, 92) become the nearest it
// takes, and 400 when they are no number or not positive; a colour written "#" and not six hex digits (which the
// toolkit refuses with an assertion as well) becomes black.
void MakeRichTextXmlDrawable(std::vector<unsigned char>& xml);
// Reads rich-text XML into buffer as the toolkit's XML handler does, in time that grows with the text's length
// alone; false when it does not parse or is no rich text.
bool LoadRichTextXml(wxRichTextBuffer& buffer, const std::vector<unsigned char>& xml);
// Reads rich-text XML from outside the program (a document, a package, the clipboard) into buffer, made safe to lay
// out and draw: made drawable before it is read (MakeRichTextXmlDrawable), then only its paragraphs and the runs of
// text and pictures in them kept, as the toolkit lays out nothing else where a document may put it, its attributes
// and images limited (LimitRichTextAttributes, LimitRichTextImages). False when it nests deeper than the reader
// takes, does not parse or is no rich text.
bool ReadOutsideRichText(wxRichTextBuffer& buffer, std::vector<unsigned char> xml);
// The basic text style of new buffers: the skin's "Normal" style in black, or the toolkit's.
wxRichTextAttr GetNormalTextStyle();
// Font sizes of a buffer read from a document brought into the range fonts are made in (see
// peru::number_rule::fontPoints), and margins, paddings, borders, positions and sizes in units the toolkit does not
// know dropped: either stops the toolkit when the text is laid out or drawn.
void LimitRichTextAttributes(wxRichTextBuffer& buffer);
// Images of a buffer read from a document held to the pixel budget (pixel_budget.h): the toolkit decodes an image
// whole, every frame of a GIF, when it lays the text out. An image beyond the budget, or of a kind whose size cannot
// be read before it is decoded, is taken out.
void LimitRichTextImages(wxRichTextBuffer& buffer);

} // namespace graphics
