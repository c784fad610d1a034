#pragma once
// A picture of one colour as the bytes of a file of a type, written by the toolkit's handler for that type (which the
// test program has registered). Header only: the toolkit comes with the test program that includes it.
#include <string>

#include <wx/colour.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace testsupport {

// Empty when the toolkit could not write the type.
inline std::string solidPictureBytes(int width, int height, const wxColour& colour, wxBitmapType type)
{
    wxImage picture(width, height);
    picture.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    wxMemoryOutputStream out;
    if (!picture.SaveFile(out, type))
        return {};
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

} // namespace testsupport
