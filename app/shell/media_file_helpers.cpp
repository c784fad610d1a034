#include "app/shell/media_file_helpers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/filefn.h>

#include "framework/core/text/wx_string.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/platform/thread.h"
#include "graphics/document/free_image_reader.h"
#include "render/encode/kestrel_handler.h"

namespace med {

namespace {

std::atomic<PictureReaderCreator> g_readerCreator{nullptr};

// Released when the scope ends, however it ends.
class CReader
{
public:
    explicit CReader(const wxString& path)
    {
        const PictureReaderCreator creator = g_readerCreator.load();
        const peru::String name = peru::fromWxString(path);
        m_reader = creator ? creator(name) : freeimage::CreateFreeImageReader(name);
        if (!m_reader)
            throw freeimage::CError(0, "no picture reader");
    }
    ~CReader() { m_reader->Release(); }
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;
    freeimage::IFreeImageReader* operator->() const { return m_reader; }

private:
    freeimage::IFreeImageReader* m_reader;
};

wxDateTime parseExifDate(const char* text)
{
    wxDateTime date;
    const wxString value(text ? text : "", wxConvISO8859_1);
    wxString::const_iterator end;
    if (!value.empty() && !date.ParseFormat(value, "%Y:%m:%d %H:%M:%S", &end))
        date = wxDateTime();
    return date;
}

// The loaded picture with its alpha; invalid when the reader has none.
wxImage loadedImage(CReader& reader)
{
    const int width = reader->GetWidth();
    const int height = reader->GetHeight();
    if (width <= 0 || height <= 0)
        return wxImage();
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    reader->CopyTo(bgra.data(), width * 4);
    reader->Unload();
    wxImage image(width, height, false);
    if (!image.IsOk())
        return wxImage();
    image.SetAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        rgb[3 * i] = bgra[4 * i + 2];
        rgb[3 * i + 1] = bgra[4 * i + 1];
        rgb[3 * i + 2] = bgra[4 * i];
        alpha[i] = bgra[4 * i + 3];
    }
    return image;
}

} // namespace

wxFileName CWindowsMediaPlayerTool::getPath() const
{
    return wxFileName();
}

CFileVersion CWindowsMediaPlayerTool::getVersion() const
{
    CFileVersion version;
    try {
        const wxFileName engine(wxString::FromUTF8(kestrel::getPluginPath()));
        if (wxFileExists(wxFileName(engine.GetPath(), "zvk_wmf.so").GetFullPath()))
            version.majorNumber = 12;
    } catch (const std::exception&) {
        // No version is all zeros.
    }
    return version;
}

wxString CWindowsMediaPlayerTool::getVersionText() const
{
    const CFileVersion v = getVersion();
    return wxString::Format("%d.%d.%d.%d", v.majorNumber, v.minorNumber, v.build, v.revision);
}

void setPictureReaderCreator(PictureReaderCreator creator)
{
    g_readerCreator.store(creator);
}

wxDateTime readPictureCreationDate(const wxString& path)
{
    try {
        CReader reader(path);
        reader->ReadInfo();
        return parseExifDate(reader->GetDateTime());
    } catch (...) {
        return wxDateTime::Now();
    }
}

namespace {

// Decoded at the JPEG scale that a box of the decode size needs (whole without one); nothing when it fails.
CPictureWithDate readPicture(const wxString& path, double rotation, std::int32_t decodeWidth, std::int32_t decodeHeight)
{
    CPictureWithDate result;
    try {
        CReader reader(path);
        reader->SetRotation(rotation);
        if (decodeWidth > 0 && decodeHeight > 0)
            reader->SetDecodeSize(decodeWidth, decodeHeight);
        reader->Load();
        result.picture = loadedImage(reader);
        result.date = parseExifDate(reader->GetDateTime());
    } catch (...) {
        return CPictureWithDate();
    }
    return result;
}

} // namespace

CPictureWithDate loadPictureWithDate(const wxString& path, double rotation)
{
    return readPicture(path, rotation, 0, 0);
}

CPictureWithDate loadPictureAtLeastWide(const wxString& path, std::int32_t width)
{
    // A box of the width and no height to speak of: the decode keeps its shorter side at or above the width.
    return readPicture(path, 0, width, 0xFFFF);
}

CPictureWithDate loadPictureThumbnail(const wxString& path, double rotation, std::int32_t width, double aspectRatio)
{
    std::int32_t height = aspectRatio > 0 ? static_cast<std::int32_t>(width / aspectRatio) : 0;
    height = (height + 1) & ~1;
    // A photo decodes at the JPEG scale the thumbnail needs: an eighth of the work and of the memory.
    CPictureWithDate result = readPicture(path, rotation, width, height);
    if (!result.picture.IsOk())
        return CPictureWithDate();
    fitImageIntoSize(result.picture, wxSize(width, height));
    return result;
}

peru::P<CPictureRead> CPictureRead::start(const wxString& path, double rotation, std::int32_t width, double aspectRatio,
                                          Ready ready)
{
    return startWith(
        path,
        [rotation, width, aspectRatio](const wxString& file) {
            return loadPictureThumbnail(file, rotation, width, aspectRatio);
        },
        std::move(ready));
}

peru::P<CPictureRead> CPictureRead::startAtLeastWide(const wxString& path, std::int32_t width, Ready ready)
{
    return startWith(
        path, [width](const wxString& file) { return loadPictureAtLeastWide(file, width); }, std::move(ready));
}

peru::P<CPictureRead> CPictureRead::startWith(const wxString& path,
                                              std::function<CPictureWithDate(const wxString&)> load, Ready ready)
{
    const peru::P<CPictureRead> read = peru::adoptPtr(new CPictureRead(std::move(ready)));
    if (!wxTheApp) {
        read->drop();
        return read;
    }
    // Copies of its own for the worker: the toolkit's strings share their buffers between threads otherwise.
    const std::wstring file = path.ToStdWstring();
    std::thread([read, file, load = std::move(load)] {
        peru::win32::prepareStartedThread();
        // A read that never returns (a hung network share) holds this thread only; nothing waits for it.
        const peru::CReadingThreadMark reading;
        // The decode is skipped when the window no longer wants it by the time the thread runs.
        if (read->isDropped())
            return;
        // Handed over whole: the toolkit's pictures count their sharing without atomics, so the worker keeps no
        // copy.
        auto picture = std::make_unique<CPictureWithDate>(load(wxString(file)));
        if (!read->isDropped() && wxTheApp)
            wxTheApp->CallAfter(
                [read, picture = std::shared_ptr<CPictureWithDate>(std::move(picture))] { read->deliver(*picture); });
    }).detach();
    return read;
}

void CPictureRead::drop()
{
    Ready ready;
    {
        std::lock_guard lock(m_lock);
        m_dropped = true;
        ready.swap(m_ready);
    }
}

bool CPictureRead::isDropped()
{
    std::lock_guard lock(m_lock);
    return m_dropped;
}

void CPictureRead::deliver(const CPictureWithDate& picture)
{
    Ready ready;
    {
        std::lock_guard lock(m_lock);
        if (m_dropped)
            return;
        m_dropped = true;
        ready.swap(m_ready);
    }
    ready(picture);
}

} // namespace med
