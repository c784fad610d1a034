#pragma once
// Pictures from outside the program (files a user picks, pictures downloaded or kept in documents and packages), read
// through the toolkit and held to the pixel budget (pixel_budget.h) before anything is decoded: the size comes from
// the picture's header, a GIF's from its blocks, every frame counted. Files are opened only when they are regular
// files. Every picture from outside is decoded here or by the FreeImage reader (free_image_reader.h), which plans
// the same way (picture_source.h).
#include <cstddef>
#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "graphics/document/pixel_budget.h"
#include "graphics/document/resource_store.h"

class wxImage;

namespace graphics {

// A larger JPEG is decoded at the 1/2, 1/4 or 1/8 scale that brings it within the budget, and of a GIF only its
// first frame. Any other picture beyond it, a file of a kind whose size cannot be read first, and a damaged file
// give false and leave the image as it was.
bool LoadPictureFile(const wxString& path, wxImage& image);

// The same for a picture in memory; with a type other than wxBITMAP_TYPE_ANY, bytes of any other kind are refused,
// and so is a picture that would decode to more than `mostPixels`.
bool LoadPictureBytes(const void* data, std::size_t size, wxImage& image, wxBitmapType type = wxBITMAP_TYPE_ANY,
                      std::uint64_t mostPixels = kMaxDecodedPixels);

// LoadPictureFile and LoadPictureBytes that also hand back the bytes a document may keep for the picture
// (CGraphicImage::SetBitmapAsRead): the bytes read, when they are a JPEG, PNG or BMP decoded whole; the picture as a
// PNG when it was of any other kind (TIFF, GIF, ...: none of them loses anything). `read` is empty for a picture
// decoded reduced, which the document's store encodes as it does any picture.
bool LoadPictureFileAsRead(const wxString& path, wxImage& image, CPictureBytes& read);
bool LoadPictureBytesAsRead(const void* data, std::size_t size, wxImage& image, CPictureBytes& read);
// The image as PNG bytes; empty when it cannot be encoded.
CPictureBytes PngPictureBytes(const wxImage& image);

// The picture of the file fitted into side x side, for a file chooser's preview: read as LoadPictureFile reads it,
// but a JPEG is decoded at the smallest of the 1/2, 1/4 or 1/8 scales that still fills the side. False, and the
// image as it was, for any file LoadPictureFile refuses.
bool LoadPicturePreview(const wxString& path, int side, wxImage& image);

} // namespace graphics
