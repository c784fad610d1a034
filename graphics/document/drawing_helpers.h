#pragma once
// Small drawing helpers of painters and editors: aligned text, name tags, colour-pair fills,
// colour and alpha manipulation and pens measured in millimetres.
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/pen.h>

#include "graphics/document/geometry.h"

namespace graphics {

// Draws only when the text fits; wxALIGN_RIGHT and wxALIGN_CENTER, else left; always centred vertically.
void DrawTextAligned(wxDC& dc, const wxString& text, const CDoubleRect& rect, int alignment);
void DrawNameTag(wxDC& dc, const wxString& text, bool marked, int x, int y);
// Kind 0: one gradient downwards; kind 2: two bands; other kinds paint nothing.
void FillColourPair(const CColourPair& pair, wxDC& dc, const CDoubleRect& rect);
// Red, green and blue scaled and clamped; alpha 255.
wxColour ScaleColour(const wxColour& colour, double factor);
wxColour ColourToGrey(const wxColour& colour, double redWeight, double greenWeight, double blueWeight,
                      unsigned char alpha);
// The bitmap with alpha = min(limit, red of the mask at the same pixel).
wxBitmap MakeAlphaFromMask(const wxBitmap& bitmap, const wxBitmap& mask, unsigned char limit);
// The bitmap with the other's alpha, when the other has one.
wxBitmap CopyAlpha(const wxBitmap& bitmap, const wxBitmap& alphaSource);
// A copy: a font cannot carry "not anti-aliased" here; effect DCs switch text anti-aliasing off instead.
wxFont CopyFont(const wxFont& font);
// A pen whose width in millimetres becomes the DC's pixels; a zero width keeps the pen.
wxPen MakeDevicePen(wxDC& dc, const wxPen& pen, double widthMillimetres);

} // namespace graphics
