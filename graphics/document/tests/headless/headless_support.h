#pragma once
// Files and pictures the reader tests make for themselves.
#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/stream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace testsupport {

inline wxImage solidImage(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), r, g, b);
    return image;
}

inline std::string pngBytes(const wxImage& image)
{
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

inline std::string jpegBytes(const wxImage& image)
{
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_JPEG);
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// A file of its own under the test's private temporary folder.
inline wxFileName tempFile(const wxString& name)
{
    wxFileName file(wxFileName::GetTempDir(), name);
    if (file.FileExists())
        wxRemoveFile(file.GetFullPath());
    return file;
}

inline void writeFile(const wxFileName& file, const std::string& bytes)
{
    wxFileOutputStream out(file.GetFullPath());
    out.Write(bytes.data(), bytes.size());
}

// Level 0 stores the entries as they are. Written through a large buffer: large archives take no time.
inline void writeZip(const wxFileName& file, const std::vector<std::pair<wxString, std::string>>& entries,
                     int level = -1)
{
    wxFileOutputStream out(file.GetFullPath());
    wxBufferedOutputStream buffered(out, 1 << 20);
    wxZipOutputStream zip(buffered, level, wxConvUTF8);
    for (const auto& entry : entries) {
        zip.PutNextEntry(entry.first);
        zip.Write(entry.second.data(), entry.second.size());
    }
    zip.Close();
}

inline wxColour pixelOf(const wxBitmap* bitmap, int x, int y)
{
    const wxImage image = bitmap->ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

} // namespace testsupport
