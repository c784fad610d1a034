/*
 * Feeds raw bytes to the program's readers, one entry function per input format, and then uses
 * what was read: paints it, copies it, saves it or compares it with a second reading. Every entry
 * function but jpegEnd calls setUp first, because image handlers and element factories are
 * registered there once for the whole process. Readers that raise errors run inside fuzzGuarded,
 * which ends that piece of work quietly, while a promise that does not hold prints a line and
 * aborts the process. Readers that want a path get one from fuzzFile, which overwrites the same
 * file on the next input. Each entry function returns 0 whatever the bytes were.
 */
#include "tests/fuzz/program_fuzz_targets.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <mutex>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/xml/xml.h>

#include "app/core/kenburns/kenburns_effect_list_loader.h"
#include "app/core/language/language_manager.h"
#include "app/project/files/project_file_reader.h"
#include "app/project/files/show_project_loader.h"
#include "app/project/files/slideshow_project_settings.h"
#include "app/project/main_frame/file_add_rules.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show_layout.h"
#include "authoring/data/theme.h"
#include "authoring/themes/theme.h"
#include "framework/core/locale/log.h"
#include "framework/core/locale/string_localizer.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/text/xml_nesting.h"
#include "framework/core/toolkit/xml_load.h"
#include "framework/platform/net/http_response.h"
#include "framework/platform/registry.h"
#include "framework/platform/toolkit/clipboard_reader.h"
#include "framework/platform/toolkit/file_drop.h"
#include "graphics/dialogs/text/clipboard_paste.h"
#include "graphics/document/animation/animation.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/animation/gif_frames.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/element_types.h"
#include "graphics/document/free_image_reader.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/picture_file.h"
#include "graphics/document/pixel_budget.h"
#include "graphics/document/skin/skin_button.h"
#include "graphics/document/skin/skin_packages.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "render/writers/xml_writer.h"

namespace programfuzz {

namespace {

// Inputs that must be files are written to one file per process and name, named as the reader expects.
std::string fuzzFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    // Worked out on the first call and kept for the life of the process; the process id in the
    // name keeps fuzzers running side by side from overwriting each other's inputs.
    static const std::string folder = [] {
        // TMPDIR counts only as an absolute path; unset, empty or relative it gives way to /tmp,
        // so the result does not depend on the working directory.
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/program-fuzz-" + std::to_string(getpid());
        wxFileName::Mkdir(wxString::FromUTF8(path), 0700, wxPATH_MKDIR_FULL);
        return path;
    }();
    const std::string path = folder + "/" + name;
    // A name may carry a folder of its own: "lang/fuzz.zvkLang" needs ".../lang" made first. For a
    // plain name this is the process folder again, and wxPATH_MKDIR_FULL accepts a folder that
    // already exists.
    wxFileName::Mkdir(wxString::FromUTF8(path.substr(0, path.rfind('/'))), 0700, wxPATH_MKDIR_FULL);
    // Truncation matters because the file is reused: a short input after a long one must not keep
    // the old tail. The stream is a temporary, so it is flushed and closed at the end of this
    // statement, before a reader opens the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// The XML document of the bytes, as the program's readers parse theirs; null when they are no XML.
std::unique_ptr<wxXmlDocument> fuzzXml(const std::uint8_t* data, std::size_t size)
{
    // The bytes as a file holds them: a text is no wxString before the parser has read it.
    wxMemoryInputStream in(data, size);
    auto document = std::make_unique<wxXmlDocument>();
    // The root is checked along with the load, so callers may pass GetRoot() on without testing it
    // again.
    if (!document->Load(in) || !document->GetRoot())
        return nullptr;
    return document;
}

// Paints the document into a small memory bitmap, as the thumbnails and the renderer's rasteriser do.
void fuzzPaint(graphics::CGraphicContainer* document)
{
    // Null is let through here so that callers can hand over a page or a theme's document without
    // a check of their own.
    if (!document)
        return;
    // Source and target are both 4:3, so the picture is scaled evenly: 160 / 100 and 120 / 75 are
    // both 1.6.
    const wxBitmap drawn = graphics::RenderRectToBitmap(graphics::CDoubleRect(0.0, 0.0, 100.0, 75.0), document, 160.0,
                                                        120.0, false, graphics::CDoublePoint(0, 0), 0);
    (void)drawn.IsOk();
}

// Clones the document and saves both, as copying and the project file do.
void fuzzCloneAndSave(graphics::CGraphicContainer& document)
{
    const peru::P<graphics::CGraphicContainer> copy = document.Clone();
    // The original is saved as well as the clone. The list holds plain pointers; the clone stays
    // alive through copy, which outlasts the loop.
    for (graphics::CGraphicContainer* each : {&document, copy.get()}) {
        if (!each)
            continue;
        // Root and resource store are new in each turn, so the second save does not add to the
        // first one's output. The root owns the nodes saved below it and frees them when the turn
        // ends.
        wxXmlNode root(wxXML_ELEMENT_NODE, "document");
        const peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
        each->SaveXml(&root, store.get());
    }
}

// Runs a load the way the program's load paths run it: every error it raises ends it, and is the reader's answer.
template <class Work> void fuzzGuarded(Work work)
{
    // Guards may be nested: an inner one ends only its own work, and the code after it in the
    // outer one still runs. The picture target relies on this to release its reader.
    try {
        work();
    } catch (const std::exception&) {
    } catch (...) {
        // The program's own error classes are not all std::exception; every load path catches them all.
    }
}

// Receives the items CSettingsReader::replay hands out. Whatever can be drawn is painted at once,
// and the objects are held until the sink is destroyed, so they outlive the call that delivered
// them.
class CFuzzProjectSink : public med::IProjectFileSink
{
public:
    void setDisplaySystem(std::int32_t, std::int32_t) override {}
    void addVideoClipItem(const wxString&, double, double, const med::ProjectCutList&) override {}
    void addPictureItem(const wxString&, double, double, bool, const peru::P<med::CKenBurnsParams>& kenBurns) override
    {
        // Null parameters are skipped, as null credits are below, so m_kept holds real objects
        // only.
        if (kenBurns)
            m_kept.push_back(peru::P<peru::IBase>(kenBurns.get()));
    }
    void addTransitionItem(const peru::P<med::CPluginItem>&, double, bool, bool) override {}
    void addCreditsItem(const peru::P<med::CCreditsWizardResult>& credits, double) override
    {
        if (!credits)
            return;
        // A result without pages paints nothing but is still kept.
        for (std::int32_t i = 0; i < credits->getPageCount(); ++i)
            fuzzPaint(credits->getPage(i).get());
        m_kept.push_back(peru::P<peru::IBase>(credits.get()));
    }
    void addMusicFiles(const wxArrayString&, bool, wxString&) override {}
    peru::P<peru::IBase> addSubtitleWithElement(const peru::P<graphics::CGraphicElement>& element, double, double,
                                                double, std::int32_t) override
    {
        // One element goes the same way as a list of one; if it is null, keep skips it and returns
        // an empty document.
        return keep({element});
    }
    peru::P<peru::IBase> addSubtitleWithElements(const std::vector<peru::P<graphics::CGraphicElement>>& elements,
                                                 double, double, double, std::int32_t) override
    {
        return keep(elements);
    }

private:
    // A subtitle item is a document of its elements, as the track list's subtitle item holds them.
    peru::P<peru::IBase> keep(const std::vector<peru::P<graphics::CGraphicElement>>& elements)
    {
        // An empty list, or one of null pointers only, still gives a document, so the caller gets
        // an object back in every case.
        const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        for (const auto& element : elements)
            if (element)
                document->AddElement(element->Clone());
        // Painted only after the last element is in, so all elements of the subtitle are drawn
        // together.
        fuzzPaint(document.get());
        m_kept.push_back(peru::P<peru::IBase>(document.get()));
        // The caller gets a second pointer to the document just stored, and the sink goes on
        // holding its own.
        return m_kept.back();
    }

    // Grows in the order of the calls and is never trimmed; everything is let go when the sink is
    // destroyed.
    std::vector<peru::P<peru::IBase>> m_kept;
};

// Hands out the input's bytes, a few at a time when the reader does not wait, as a connection does.
class CFuzzConnection : public peru::CObject, public virtual peru::IInStream
{
public:
    // The bytes are borrowed, not copied, so the buffer must outlive the connection.
    CFuzzConnection(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // At most 7 bytes a call, so that lines and numbers reach the reader in pieces: 20 bytes asked
    // for in one go after another arrive as 7, 7 and 6.
    std::int32_t readAvailable(void* buffer, std::int32_t count) override { return take(buffer, std::min(count, 7)); }
    std::int32_t read(void* buffer, std::int32_t count) override { return take(buffer, count); }
    // Near the end of the input this gives a short count instead of raising an error, so the
    // reader has to look at the number it gets.
    std::int32_t readFully(void* buffer, std::int32_t count) override { return take(buffer, count); }
    // The skip calls leave m_at alone; only reads use up input.
    void skipFully(std::int32_t) override {}
    std::int32_t skip(std::int32_t) override { return 0; }
    std::int32_t skipAvailable(std::int32_t) override { return 0; }
    bool isAtEnd() override { return m_at == m_size; }
    std::int64_t getPosition() override { return static_cast<std::int64_t>(m_at); }
    // The length is known here but not told, so a reader has to find the end by reading.
    std::int64_t getSize() override { return -1; }
    bool isClosed() override { return false; }
    void close() override {}
    peru::P<peru::IURI> getURI() override { return nullptr; }

private:
    std::int32_t take(void* buffer, std::int32_t count)
    {
        // Must come before the cast below: a count of -1 turned into std::size_t would be huge,
        // and the whole rest of the input would be copied.
        if (count <= 0)
            return 0;
        // m_at never passes m_size, so the subtraction cannot wrap. At the end it gives 0, and n
        // is never above count, so it fits the 32-bit result.
        const std::size_t n = std::min(static_cast<std::size_t>(count), m_size - m_at);
        std::memcpy(buffer, m_data + m_at, n);
        m_at += n;
        return static_cast<std::int32_t>(n);
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    // Index of the next byte to hand out, from 0 up to and including m_size; only take moves it.
    std::size_t m_at = 0;
};

// Accepts every log call and drops it, for readers that must be given a log object.
struct CQuietLog : peru::CLogBase
{
    void setLogLevel(std::int32_t) override {}
    std::int32_t getLogLevel() override { return 0; }
    void enterArea(std::int32_t, const peru::String&, const peru::String&, std::int64_t) override {}
    void leaveArea(std::int32_t, const peru::String&, const peru::String&, std::int64_t) override {}
    void write(std::int32_t, const peru::String&, const peru::String&, std::int64_t) override {}
};

} // namespace

// Cheap to call for every input: the work is done on the first call in the process, and a second
// thread arriving meanwhile waits until it is finished.
void setUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The handlers are added only if PNG or GIF has none yet, so a host that has set them up
        // already is left as it is.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG) || !wxImage::FindHandler(wxBITMAP_TYPE_GIF))
            wxInitAllImageHandlers();
        // The readers report through the toolkit's log; a fuzzer has nobody to show it to.
        wxLog::EnableLogging(false);
        // The factories have to be in place before the first document is loaded, since they supply
        // the element kinds found in the XML.
        graphics::RegisterElementFactory(peru::P<graphics::IGraphicElementFactory>(
            peru::adoptPtr(new graphics::animation::CGraphicElementAnimationFactory())));
        // Without a creator for this service the step is passed over, and the other two factories
        // are registered all the same.
        if (const med::AppServiceCreator create = med::getAppServiceCreator(med::AppService::graphicElementFactory)) {
            peru::P<peru::IBase> authored;
            create(authored);
            // The service hands back a general object. The cast gives null if that is no element
            // factory, or if nothing was created, and then nothing is registered.
            if (auto* factory = dynamic_cast<graphics::IGraphicElementFactory*>(authored.get()))
                graphics::RegisterElementFactory(peru::P<graphics::IGraphicElementFactory>(factory));
        }
        graphics::RegisterElementFactory(graphics::skin::CGraphicElementSkinFactory::Create());
    });
}

namespace {

// The bytes of a project file as the program decodes them, by the encoding they carry.
wxString fuzzProjectText(const std::uint8_t* data, std::size_t size)
{
    wxString text;
    // A failed decoding may leave part of the text behind; clearing it means the reader gets
    // either the whole text or an empty one.
    if (!peru::decodeXmlText(std::string_view(reinterpret_cast<const char*>(data), size), text))
        text.clear();
    return text;
}

} // namespace

// Reads the same text by two routes, each under its own guard, so an error in the first does not
// keep the second from running.
int projectFile(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        const peru::P<med::CSettingsReader> reader = med::CSettingsReader::create(nullptr, false);
        reader->setText(fuzzProjectText(data, size));
        // A failed parse does not stop the run: replay is called on whatever the reader holds
        // then. Only the settings wait for a parse that succeeded.
        const bool parsed = reader->parse();
        // Declared after the reader and therefore destroyed before it, so the kept objects are let
        // go while the reader still exists.
        CFuzzProjectSink sink;
        reader->replay(sink);
        if (parsed) {
            // Starts from the app's own defaults, which the project's settings are then read over.
            const peru::P<med::CSlideDuration> settings = med::createSlideDurationOfApp();
            med::readSlideshowSettings(*reader, *settings, nullptr);
        }
    });
    // The same text read into the show, laid out and written back from it.
    fuzzGuarded([&] {
        // A new show for each input, so no track of an earlier project is laid out with this one.
        const peru::P<med::CShow> show = med::CShow::create(med::createSlideDurationOfApp());
        med::loadShowProjectText(fuzzProjectText(data, size), *show, nullptr, {});
        const peru::P<med::CXmlWriter> writer = med::CXmlWriter::create(true, 2);
        med::writeShowTracks(*show, 2.0, show->getAspectRatio(), *writer);
        // The text itself is not compared with anything; asking for it makes the writer deliver
        // its result.
        writer->getXml();
    });
    return 0;
}

// Paints before it clones and saves, so the copy is taken from a document that has already been
// drawn once.
int document(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        const std::unique_ptr<wxXmlDocument> xml = fuzzXml(data, size);
        if (!xml)
            return;
        const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        const peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
        // The root is not null here, because fuzzXml returns only documents that have one.
        document->LoadXml(xml->GetRoot(), store.get());
        fuzzPaint(document.get());
        fuzzCloneAndSave(*document);
    });
    return 0;
}

int clipboardDocument(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        graphics::CDataObjectGraphicDocument object;
        // SetData takes the size first and the bytes second, the reverse of this function's own
        // parameters. Its answer is not looked at; GetDocument below decides whether the bytes
        // hold a document.
        object.SetData(size, data);
        const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        // On refusal the document is dropped unpainted, even if some elements had already reached
        // it.
        if (!object.GetDocument(*document))
            return;
        fuzzPaint(document.get());
        fuzzCloneAndSave(*document);
    });
    return 0;
}

int credits(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        const std::unique_ptr<wxXmlDocument> xml = fuzzXml(data, size);
        if (!xml)
            return;
        const peru::P<med::CCreditsWizardResult> result = med::CCreditsWizardResult::create();
        result->readXml(xml->GetRoot());
        for (std::int32_t i = 0; i < result->getPageCount(); ++i)
            fuzzPaint(result->getPage(i).get());
        // The copy is written, not the original, so writing depends on what createCopy carried
        // over.
        const peru::P<med::CCreditsWizardResult> copy = med::CCreditsWizardResult::createCopy(*result);
        wxXmlNode written(wxXML_ELEMENT_NODE, "credits");
        copy->writeXml(&written);
    });
    return 0;
}

int kenBurnsTemplates(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        const std::string path = fuzzFile("kenburns_effects.xml", data, size);
        const peru::P<med::CKenBurnsEffectListLoader> list = med::CKenBurnsEffectListLoader::create();
        // Only a list that loaded is saved, and under a name of its own,
        // "kenburns_effects.xml.saved", so the input file stays as it was written.
        if (list->load(wxString::FromUTF8(path)))
            list->save(wxString::FromUTF8(path + ".saved"));
    });
    return 0;
}

int themePackage(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        const std::string path = fuzzFile("fuzz.medtheme", data, size);
        const peru::P<med::theme::CTheme> theme = med::theme::CTheme::create();
        if (!theme->loadFrom(wxFileName(wxString::FromUTF8(path))))
            return;
        (void)theme->getTitle();
        // Locked before the guard object below exists: if locking itself raises an error, no
        // unlock follows.
        theme->lockContent();
        // Unlocks on every way out. Painting may throw, and fuzzGuarded catches that only outside
        // this scope, so a plain call after the loop would be passed over. Declared after theme,
        // it runs while the theme still exists.
        struct Unlock
        {
            med::theme::CTheme& theme;
            ~Unlock() { theme.unlockContent(); }
        } unlock{*theme};
        // A format that comes back null is passed over. The format pointer lives until its paint
        // is done, which keeps the owner of the document in place meanwhile.
        for (int i = 0; i < theme->getFormatCount(); ++i)
            if (const peru::P<med::theme::CThemeFormat> format = theme->getFormat(i))
                fuzzPaint(format->getDocument().get());
    });
    return 0;
}

int skinPackage(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        const std::string path = fuzzFile("fuzz.grskn", data, size);
        const peru::P<graphics::skin::CPackage> package = graphics::skin::CPackage::Create();
        package->Load(wxFileName(wxString::FromUTF8(path)));
        // Writing and painting work on whatever Load left in the package; only a thrown error
        // keeps them from running.
        wxXmlNode root(wxXML_ELEMENT_NODE, "package");
        const peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
        package->WriteContent(&root, store.get());
        // Each skin on a button in every state it has, painted as a title or a menu page paints it.
        const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        // Eight skins with eight states each are the most that is drawn, 64 buttons in all, so a
        // package with a very long list does not use up the run's time.
        for (int i = 0; i < std::min(package->GetSkinCount(), 8); ++i) {
            const peru::P<graphics::skin::CSkin> skin = package->GetSkin(i);
            for (int state = 0; state < std::min(skin->GetStateCount(), 8); ++state) {
                // A button shows one state, so each state gets a button of its own.
                const peru::P<graphics::skin::CGraphicSkinButton> button =
                    peru::adoptPtr(new graphics::skin::CGraphicSkinButton(skin));
                // The name comes from the skin's own list, so the button is never asked for a
                // state the skin does not have.
                button->SetStateName(skin->GetStateAt(state)->GetName());
                button->SetSize(40, 12);
                // All buttons lie on one spot, from 5 to 45 across and from 5 to 17 down, inside
                // the 100 by 75 that fuzzPaint draws.
                button->SetTopLeft(5, 5);
                document->AddElement(peru::P<graphics::CGraphicElement>(button.get()));
            }
        }
        // One paint for all buttons together, after the loops; a package without skins paints an
        // empty document.
        fuzzPaint(document.get());
    });
    return 0;
}

int menuThemePackage(const std::uint8_t* data, std::size_t size)
{
    setUp();
    // The skin packages the build writes beside the program, which its themes name.
    static const peru::P<graphics::skin::CPackages> skins = [] {
        // Loaded on the first call and shared by all later inputs, since the folder beside the
        // program does not depend on the input.
        const peru::P<graphics::skin::CPackages> packages = graphics::skin::CPackages::Create();
        char executable[4096] = "";
        // readlink writes no closing zero, so the text is taken by its length below. The result is
        // -1 on failure, and the set of packages then stays empty.
        const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
        if (length > 0) {
            const wxString folder = wxFileName(wxString::FromUTF8(executable, std::size_t(length))).GetPath();
            // Has a guard of its own: an error that got out of the initialiser would leave the
            // static unset, and every later input would try the folder again. This way the
            // packages read so far are kept.
            fuzzGuarded([&] { packages->LoadDirectory(wxFileName::DirName(folder + "/themes/menu"), "*.grskn"); });
        }
        return packages;
    }();
    fuzzGuarded([&] {
        const wxFileName file(wxString::FromUTF8(fuzzFile("fuzz.authedtheme", data, size)));
        // Each way of loading gets a new theme, first for the thumbnail only, then in full. A load
        // that returns false moves on to the next way; one that throws ends both, as the guard is
        // around the loop.
        for (const bool thumbnailOnly : {true, false}) {
            const peru::P<authed::data::CTheme> theme = authed::data::CTheme::create();
            if (!theme->load(skins, file, thumbnailOnly))
                continue;
            fuzzPaint(theme->getDocument().get());
        }
    });
    return 0;
}

namespace {

// Aborts instead of throwing, because its callers run inside fuzzGuarded, which would swallow an
// exception.
void pictureExpect(bool holds, const char* promise)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// Both sides are widened before they are multiplied: 65536 by 65536 is 4294967296, more than 32
// bits hold. An image that is not valid counts as 0, so a reader that reports success without a
// picture fails the "> 0" checks.
std::uint64_t pixelsOf(const wxImage& image)
{
    return image.IsOk() ? std::uint64_t(image.GetWidth()) * std::uint64_t(image.GetHeight()) : 0;
}

} // namespace

// Sends the same bytes through five readers in turn: from memory, from a file, as a preview,
// through the thumbnail reader and as a GIF. Each may refuse them; a promise is checked only where
// a reader reports success.
int picture(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        wxImage fromMemory, fromFile, preview;
        if (graphics::LoadPictureBytes(data, size, fromMemory))
            pictureExpect(pixelsOf(fromMemory) > 0 && pixelsOf(fromMemory) <= graphics::kMaxDecodedPixels,
                          "a picture in memory within the budget");
        const std::string path = fuzzFile("fuzz.picture", data, size);
        const wxString name = wxString::FromUTF8(path);
        if (graphics::LoadPictureFile(name, fromFile))
            pictureExpect(pixelsOf(fromFile) > 0 && pixelsOf(fromFile) <= graphics::kMaxDecodedPixels,
                          "a picture file within the budget");
        // 128 is the side asked for, and neither direction may pass it: 128 by 96 holds, 129 by 10
        // does not.
        if (graphics::LoadPicturePreview(name, 128, preview))
            pictureExpect(preview.GetWidth() <= 128 && preview.GetHeight() <= 128, "a preview within its side");
        freeimage::IFreeImageReader* reader = freeimage::CreateFreeImageReader(peru::String(path));
        // Load reports failure by throwing. This inner guard catches it, so that Release below is
        // still reached and the GIF reading still runs.
        fuzzGuarded([&] {
            reader->Load();
            pictureExpect(std::uint64_t(reader->GetWidth()) * std::uint64_t(reader->GetHeight()) <=
                              graphics::kMaxDecodedPixels,
                          "a thumbnail reader's picture within the budget");
        });
        // The reader is a plain pointer, not held by a counting one, so it has to be released by
        // hand once its size has been checked.
        reader->Release();
        wxMemoryInputStream stream(data, size);
        graphics::animation::CGifFrames frames;
        // The budget covers all frames together, so the number of frames is passed with the two
        // sides. A negative side is raised to 0 first, because -1 cast to an unsigned 64-bit
        // number would be 18446744073709551615.
        if (graphics::animation::ComposeGifFrames(stream, frames))
            pictureExpect(frames.frames.size() <= graphics::kMaxAnimationFrames &&
                              graphics::IsWithinPixelBudget(std::uint64_t(std::max(0, frames.size.x)),
                                                            std::uint64_t(std::max(0, frames.size.y)),
                                                            frames.frames.size()),
                          "a GIF animation within the frame limit and the budget");
    });
    return 0;
}

int languagePack(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        const std::string path = fuzzFile("lang/fuzz.zvkLang", data, size);
        // Log and texts are handed to the pack as plain pointers, so they are declared before it
        // and outlive it.
        const peru::P<CQuietLog> log = peru::adoptPtr(new CQuietLog);
        const peru::P<peru::CStringLocalizer> texts = peru::adoptPtr(new peru::CStringLocalizer);
        // The pack takes a folder, not a file: the name is cut off at the last slash, which leaves
        // the "lang" folder, where this function writes just the one file.
        zvk_lang::CLanguagePack pack(peru::String(path.substr(0, path.rfind('/'))), peru::String(""), log.get(),
                                     texts.get());
        // Every file the pack counts is activated in turn; if it counts none, nothing more
        // happens.
        for (std::int32_t i = 0; i < pack.getFileCount(); ++i)
            pack.activateFile(i);
    });
    return 0;
}

int httpResponse(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        const peru::P<peru::net::CHTTPResponse> response = peru::adoptPtr(
            new peru::net::CHTTPResponse(peru::P<peru::IInStream>(peru::adoptPtr(new CFuzzConnection(data, size)))));
        // Without a complete head there is nothing that tells how the body is sent, so the body is
        // not touched.
        if (!response->readHead(true))
            return;
        (void)response->getHeader(peru::String("Content-Type"));
        // Each turn of the loop asks for up to 512 bytes and, if none come, for a single byte in
        // the other reading mode; only when both bring nothing does it stop early. With size 3
        // there are at most 4 turns.
        char buffer[512];
        // Bounded: a body that never ends is read for as long as bytes come.
        for (std::size_t i = 0; i <= size && !response->isBodyEnd(); ++i)
            if (response->readBody(buffer, sizeof buffer, true) <= 0 && response->readBody(buffer, 1, false) <= 0)
                break;
    });
    return 0;
}

int zipAnimation(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        const wxFileName file(wxString::FromUTF8(fuzzFile("fuzz.zip", data, size)));
        // wxDefaultSize is -1 by -1 and so names no box; the second turn loads the same file for a
        // box of 16 by 12. Each has an animation of its own.
        for (const wxSize box : {wxDefaultSize, wxSize(16, 12)}) {
            const peru::P<graphics::animation::CAnimation> animation = graphics::animation::CAnimation::Create();
            const bool loaded = animation->LoadFromZip(file, box);
            std::uint64_t pixels = 0;
            // NextFrame moves the current frame once per turn, also when that frame is null, so
            // the walk covers as many steps as there are frames.
            for (int i = 0; i < animation->GetFrameCount(); ++i, animation->NextFrame())
                if (const wxBitmap* frame = animation->GetCurrentFrame())
                    pixels +=
                        static_cast<std::uint64_t>(frame->GetWidth()) * static_cast<std::uint64_t>(frame->GetHeight());
            // Equal answers are the wrong ones here: true twice means loaded but without frames,
            // false twice means refused but with frames left behind. The frame and pixel limits
            // hold in both cases.
            if (loaded == animation->IsEmpty() ||
                animation->GetFrameCount() > graphics::animation::kMaxZipAnimationFrames ||
                pixels > graphics::kMaxDecodedPixels) {
                std::fprintf(stderr, "broken promise: %d frames, %llu pixels\n", animation->GetFrameCount(),
                             static_cast<unsigned long long>(pixels));
                std::abort();
            }
        }
    });
    return 0;
}

int jpegEnd(const std::uint8_t* data, std::size_t size)
{
    (void)med::isJpegCutShort(data, size);
    return 0;
}

namespace {

// A promise of the conversions or rules that does not hold: the run stops here, the input kept as a finding.
void numbersExpect(bool holds, const char* promise, std::string_view text)
{
    // Returns without output in the normal case, so it can be called for every value and every
    // letter.
    if (holds)
        return;
    std::fprintf(stderr, "broken promise: %s (text of %zu bytes)\n", promise, text.size());
    std::abort();
}

// Reads one text as four integer types, compares them with each other, and then puts the 64-bit
// value through the rules that bring numbers into range.
void numbersFromInteger(std::string_view text, int radix)
{
    namespace rule = peru::number_rule;
    const std::optional<std::int64_t> wide = peru::toCheckedInt64(text, radix);
    const std::optional<std::int32_t> narrow = peru::toCheckedInt32(text, radix);
    const std::optional<std::uint64_t> wideUnsigned = peru::toCheckedUInt64(text, radix);
    const std::optional<std::uint32_t> narrowUnsigned = peru::toCheckedUInt32(text, radix);
    // The narrower reading takes exactly the wider one's values that fit.
    const bool fits32 =
        wide && *wide >= std::numeric_limits<std::int32_t>::min() && *wide <= std::numeric_limits<std::int32_t>::max();
    // For "3000000000" in radix 10 the 64-bit reading has a value and the signed 32-bit one must
    // be empty, while the unsigned 32-bit one below must have it.
    numbersExpect(narrow.has_value() == fits32 && (!narrow || *narrow == *wide), "int32 is int64 within range", text);
    numbersExpect(narrowUnsigned.has_value() == (wideUnsigned && *wideUnsigned <= 0xFFFFFFFFu) &&
                      (!narrowUnsigned || *narrowUnsigned == *wideUnsigned),
                  "uint32 is uint64 within range", text);
    // Checked in one direction only and up to 9223372036854775807, since no signed reading can
    // hold a larger value.
    if (wideUnsigned && *wideUnsigned <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        numbersExpect(wide && static_cast<std::uint64_t>(*wide) == *wideUnsigned, "uint64 agrees with int64", text);
    if (!wide)
        return;
    const std::int64_t value = *wide;
    // The limit is drawn from the number itself, so the edge is met often: 42 gives a limit of 42,
    // right at the value, and 250007 gives 50007, well below it. Widening comes before std::abs,
    // as the positive of -2147483648 does not fit 32 bits.
    const std::int64_t maximum = narrow ? std::abs(static_cast<std::int64_t>(*narrow)) % 100000 : 1000;
    const std::int64_t counted = rule::count(value, maximum);
    // A value from 0 to maximum must come back unchanged; for one outside, only the range of the
    // result is checked.
    numbersExpect(counted >= 0 && counted <= maximum && (value < 0 || value > maximum || counted == value),
                  "count keeps what fits and stays within 0 .. maximum", text);
    const std::optional<std::int64_t> index = rule::index(value, maximum);
    // Here the limit itself is already outside: with value and maximum both 42, count gives 42 but
    // index must be empty.
    numbersExpect(index.has_value() == (value >= 0 && value < maximum), "index is inside the list", text);
    const int channel = rule::colourChannel(value);
    // 300 has to give 255 and -5 has to give 0.
    numbersExpect(channel == std::clamp<std::int64_t>(value, 0, 255), "colour channel clamps to 0 .. 255", text);
    const std::int32_t minutes = rule::autosaveMinutes(value);
    numbersExpect(minutes >= 0 && minutes <= rule::kMaxAutosaveMinutes, "autosave minutes within a day", text);
    const std::optional<std::int32_t> order = rule::versionOrOrder(value);
    // 0 and 2147483647 are taken, -1 and 2147483648 refused. Only whether there is a result is
    // compared, not the number in it.
    numbersExpect(order.has_value() == (value >= 0 && value <= std::numeric_limits<std::int32_t>::max()),
                  "version or order is a non-negative int", text);
}

void numbersFromDouble(std::string_view text)
{
    namespace rule = peru::number_rule;
    const std::optional<double> read = peru::toCheckedDouble(text);
    if (!read)
        return;
    const double value = *read;
    // Comes first because the checks below compare ranges, and every ordered comparison with a NaN
    // is false.
    numbersExpect(std::isfinite(value), "a read double is finite", text);
    // The second argument is what comes back for a value the rule refuses. -1 lies outside the
    // valid range, so it cannot be mistaken for a real duration.
    const double seconds = rule::duration(value, -1);
    numbersExpect(seconds == -1 || (seconds >= 0 && seconds <= rule::kMaxItemSeconds), "duration within a day", text);
    const double at = rule::timePosition(value, -1);
    numbersExpect(at == -1 || (at >= 0 && at <= rule::kMaxTimeSeconds), "time position within ten days", text);
    // 360 itself is excluded, which makes tiny negative angles the hard case: -1e-20 + 360 rounds
    // to exactly 360 in a double.
    const double turned = rule::degrees(value);
    numbersExpect(turned >= 0 && turned < 360, "degrees in [0, 360)", text);
    const double radians = rule::radians(value);
    // Open at the lower end, so a half turn has one form only: pi, not -pi.
    numbersExpect(radians > -std::numbers::pi && radians <= std::numbers::pi, "radians in (-pi, pi]", text);
    // The sign may stay, so the bound is checked on the absolute value; the fallback 0 lies within
    // it anyway.
    const double extent = rule::extent(value, 0);
    numbersExpect(std::abs(extent) <= rule::kMaxExtent, "extent within its bound", text);
    const std::int32_t points = rule::fontPoints(value, 0);
    // 0 is the fallback passed in and lies below the smallest size, so it is allowed beside the
    // range.
    numbersExpect(points == 0 || (points >= rule::kMinFontPoints && points <= rule::kMaxFontPoints),
                  "font points within 1 .. 1000", text);
}

// Depth of the element tree the toolkit built, walked without recursion.
std::size_t numbersTreeDepth(const wxXmlNode* root)
{
    std::size_t deepest = 0;
    // Each entry is a node with its depth. The root counts as 1, so an element with one child
    // element gives 2. The root must not be null; the caller has checked that.
    std::vector<std::pair<const wxXmlNode*, std::size_t>> pending{{root, 1}};
    while (!pending.empty()) {
        // Takes a copy, not a reference: pop_back destroys the entry, and the children pushed
        // later may move the whole vector.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        // Text and comments add no depth, so an element that holds only text stays at its own
        // level.
        for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
            if (child->GetType() == wxXML_ELEMENT_NODE)
                pending.emplace_back(child, depth + 1);
    }
    return deepest;
}

void numbersNesting(std::string_view text, std::size_t limit)
{
    const std::size_t measured = peru::measureXmlNesting(text, limit);
    // limit + 1 is the answer for "deeper than allowed"; how much deeper is not counted.
    numbersExpect(measured <= limit + 1, "the measure counts no further than limit + 1", text);
    const std::size_t full = peru::measureXmlNesting(text);
    numbersExpect(full <= peru::kMaxXmlNesting + 1, "the default measure stops as well", text);
    // With limit 3 and a full count of 10 the answer must be 4; with a full count of 2 both must
    // be 2.
    numbersExpect(measured == std::min(full, limit + 1), "a lower limit cuts the same count", text);
    // The measure is an upper bound of what the reader builds; only what it lets through is parsed (the tree's
    // own destruction recurses).
    if (full > peru::kMaxXmlNesting)
        return;
    wxMemoryInputStream in(text.data(), text.size());
    wxXmlDocument document;
    // Text the toolkit refuses has no tree to compare with, and that is no broken promise.
    if (!document.Load(in) || !document.GetRoot())
        return;
    // The measure may be higher than the tree but not lower, since it is the measure that decides
    // whether a text is parsed at all.
    numbersExpect(numbersTreeDepth(document.GetRoot()) <= full, "the measure is never below the built tree", text);
}

} // namespace

int numbersAndNesting(const std::uint8_t* data, std::size_t size)
{
    setUp();
    // The first byte picks the radix and the limit, so an empty input has nothing to run with. A
    // single byte is enough and tests the empty text.
    if (size == 0)
        return 0;
    // Gives 2 to 36: a first byte of 8 means radix 10, 34 means 36, and 35 starts again at 2.
    const int radix = 2 + data[0] % 35;
    const std::size_t limit = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    numbersFromInteger(text, 10);
    // Radix 10 has just been run, so it is not repeated when the first byte picks it too.
    if (radix != 10)
        numbersFromInteger(text, radix);
    numbersFromDouble(text);
    // The atoi reading without its undefined overflow: the C library's own reading, stopped at the int range.
    const std::string terminated(text);
    // strtoll needs a closing zero, which a string_view does not promise, hence the copy. On
    // overflow it stops at the 64-bit limits, so clamping gives 2147483647 for "99999999999".
    const long long library = std::strtoll(terminated.c_str(), nullptr, 10);
    numbersExpect(peru::toLeadingInt32(text) == std::clamp<long long>(library, std::numeric_limits<std::int32_t>::min(),
                                                                      std::numeric_limits<std::int32_t>::max()),
                  "the leading int reads as strtoll does, within the int range", text);
    numbersNesting(text, limit);
    return 0;
}

int settingsFile(const std::uint8_t* data, std::size_t size)
{
    setUp();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> refused;
    // The text is parsed once with a list for what is refused; both results are compared with the
    // reading from a file further down.
    const peru::win32::RegistryData parsed = peru::win32::parseRegistry(text, &refused);
    for (const peru::win32::RegistryKey& key : parsed)
        for (const peru::win32::RegistryValue& value : key.values)
            numbersExpect(value.name.size() + value.bytes.size() <= 4 * peru::win32::kMaxRegistryLineBytes + 8,
                          "no value is longer than the longest line read", text.substr(0, 64));
    // What is written is read back as it was, when no line of it grew past the limit (escapes take three bytes).
    const std::string written = peru::win32::formatRegistry(parsed);
    std::size_t longest = 0;
    // Goes line by line without counting the newline. For a last line without one, find returns
    // its largest value and std::min turns that into the text's end. "ab\ncdef\n" has lines of 2
    // and 4, so longest is 4.
    for (std::size_t start = 0, end; start < written.size(); start = end + 1) {
        end = std::min(written.find('\n', start), written.size());
        longest = std::max(longest, end - start);
    }
    if (longest <= peru::win32::kMaxRegistryLineBytes)
        numbersExpect(peru::win32::formatRegistry(peru::win32::parseRegistry(written)) == written,
                      "the settings written read back the same", text.substr(0, 64));
    // The file is read in pieces as its text is parsed whole, and is whole when nothing of it was left out.
    if (size > 0 && size < peru::win32::kMaxRegistryFileBytes) {
        // The stream is opened for reading only, which is why the const may be cast away. If it
        // cannot be opened, this comparison is left out.
        std::FILE* file = ::fmemopen(const_cast<std::uint8_t*>(data), size, "r");
        if (file) {
            std::vector<std::string> fileRefused;
            bool whole = false;
            const std::string read =
                peru::win32::formatRegistry(peru::win32::readRegistryFile(file, "settings", &fileRefused, &whole));
            std::fclose(file);
            // The refused entries must agree in number, text and order, not only the settings that
            // were kept.
            numbersExpect(read == peru::win32::formatRegistry(parsed) && fileRefused == refused,
                          "the file reads as its text parses", text.substr(0, 64));
            // Holds both ways: anything refused makes the file not whole, and nothing refused
            // makes it whole.
            numbersExpect(whole == refused.empty(), "a file is whole when nothing of it is left out",
                          text.substr(0, 64));
        }
    }
    return 0;
}

// Turns the dropped list into names, writes these as a list again and reads that back. It runs
// without fuzzGuarded, so an error thrown by the name reader ends the process.
int fileDropList(const std::uint8_t* data, std::size_t size)
{
    setUp();
    const wxArrayString names = peru::win32::droppedFileNames(data, size);
    std::string list;
    for (const wxString& name : names) {
        const std::string bytes = peru::toNativePathWx(name);
        // An inner zero byte must be ruled out before the next call, which takes a C string and
        // would stop at it, making a URI for a shorter name.
        numbersExpect(!bytes.empty() && bytes[0] == '/' && bytes.find('\0') == std::string::npos,
                      "a dropped name is an absolute path", bytes);
        gchar* uri = g_filename_to_uri(bytes.c_str(), nullptr, nullptr);
        numbersExpect(uri != nullptr, "a dropped name makes a URI again", bytes);
        // The URI is copied into the list before g_free returns its memory. Each entry ends with a
        // carriage return and a line feed, as the URI list format asks.
        list += std::string(uri) + "\r\n";
        g_free(uri);
    }
    const wxArrayString again =
        peru::win32::droppedFileNames(reinterpret_cast<const unsigned char*>(list.data()), list.size());
    // Compares count, order and letters: a space, for example, goes out as %20 and has to come
    // back as a space.
    numbersExpect(again == names, "the names written as a list read back the same", list);
    return 0;
}

int clipboardText(const std::uint8_t* data, std::size_t size)
{
    setUp();
    if (size == 0)
        return 0;
    // One byte carries both settings: the lowest bit chooses the encoding, the other seven the
    // largest number of letters, 0 to 127. A first byte of 11 means Latin-1 and at most 5 letters.
    const bool latin1 = data[0] & 1;
    const std::size_t most = data[0] >> 1;
    // Holds everything after the first byte; with an input of one byte it is empty, and the result
    // may then be empty too.
    const std::vector<unsigned char> bytes(data + 1, data + size);
    bool cut = false;
    const std::u32string letters = peru::win32::clipboardLetters(bytes, latin1, most, cut);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    numbersExpect(letters.size() <= most, "no more letters than asked for", text);
    // These are the characters XML 1.0 allows, less the carriage return, which must not come
    // through either.
    for (const char32_t letter : letters)
        numbersExpect((letter >= 0x20 || letter == '\t' || letter == '\n') && letter != 0xFFFE && letter != 0xFFFF &&
                          (letter < 0xD800 || letter > 0xDFFF) && letter <= 0x10FFFF,
                      "no letter a project file cannot hold", text);
    return 0;
}

int richText(const std::uint8_t* data, std::size_t size)
{
    setUp();
    fuzzGuarded([&] {
        wxRichTextBuffer buffer;
        bool cut = false;
        // A refused paste ends here; the buffer is neither measured nor drawn.
        if (!graphics::components::ReadPastedRichText(std::vector<unsigned char>(data, data + size), buffer, cut))
            return;
        // The limit is cast to long because wxWidgets counts positions in signed numbers; compared
        // as unsigned, a negative end would look enormous.
        numbersExpect(buffer.GetOwnRange().GetEnd() <= static_cast<long>(graphics::components::kMaxPastedCharacters),
                      "no more letters than a paste takes", std::string_view());
        // Laid out and drawn into a title's frame, as a text element draws its text.
        wxBitmap bitmap(160, 120);
        // Declared after the bitmap and so destroyed before it, which takes the bitmap out of the
        // device context while it still exists.
        wxMemoryDC dc(bitmap);
        wxRichTextDrawingContext context(&buffer);
        const wxRect rect(0, 0, 160, 120);
        // Must come before Draw, which uses the positions worked out here. The width is fixed at
        // 160 and the height may grow, so long text runs past the 120 rows and is cut off by the
        // bitmap.
        buffer.Layout(dc, context, rect, rect, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
        buffer.Draw(dc, context, buffer.GetOwnRange(), wxRichTextSelection(), rect, 0, 0);
    });
    return 0;
}

} // namespace programfuzz
