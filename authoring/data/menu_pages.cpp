/*
 * Stores the pages of a disc menu, finds the pages they link to and fills a page from a theme.
 * buildFromTheme clones the theme's document, and a CPageBuilder decides for each element whether
 * it stays and what movie, title or action it gets. The movie counter runs from page to page: each
 * build starts at its value and moves it on by the theme's slots. The resulting range is stored in
 * the document's values, and the link searches depend on it, so pages must carry ranges and names
 * before others link to them.
 */
#include "authoring/data/menu_pages.h"

#include <cmath>
#include <mutex>

#include <wx/richtext/richtextbuffer.h>

#include "authoring/data/disc_codes.h"
#include "authoring/data/graphic_elements.h"
#include "framework/core/object/services.h"
#include "framework/core/system/time_manager.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/skin/skin_button.h"
#include "graphics/document/xml_helpers.h"

namespace authed::data {

namespace {

// Guards the shared generator; setPageRandomGenerator and drawRandomMovieList hold it for as long
// as they use the reference returned below.
std::mutex& pageRandomMutex()
{
    static std::mutex mutex;
    return mutex;
}

peru::P<peru::CMersenneTwisterRandomNumberGenerator>& pageRandomGenerator()
{
    // Null until one is set or the first draw from a non-empty list creates one.
    static peru::P<peru::CMersenneTwisterRandomNumberGenerator> generator;
    return generator;
}

// Every "*" of the runs, not the whole text: theme titles may frame the name ("Welcome to *").
void pageReplaceStars(wxRichTextCompositeObject* box, const wxString& value)
{
    // Works through the tree recursively: plain text runs are changed in place, containers are
    // entered and other objects are left alone.
    for (wxRichTextObjectList::compatibility_iterator node = box->GetChildren().GetFirst(); node;
         node = node->GetNext()) {
        wxRichTextObject* child = node->GetData();
        if (auto* run = dynamic_cast<wxRichTextPlainText*>(child)) {
            wxString text = run->GetText();
            if (text.Replace("*", value, true) > 0)
                run->SetText(text);
        } else if (auto* composite = dynamic_cast<wxRichTextCompositeObject*>(child)) {
            pageReplaceStars(composite, value);
            // A paragraph caches its laid-out lines, which still describe the old text.
            if (auto* paragraph = dynamic_cast<wxRichTextParagraph*>(child))
                paragraph->ClearLines();
        }
    }
}

void pageReplaceStarsInText(graphics::CGraphicText& element, const wxString& value)
{
    wxRichTextBuffer* buffer = element.GetRichTextBuffer();
    if (!buffer)
        return;
    pageReplaceStars(buffer, value);
    long end = 0;
    // Replacing "*" by "Holiday" makes the text six characters longer, so the positions of all
    // later runs have to be counted again before the layout is invalidated.
    buffer->CalculateRange(buffer->GetOwnRange().GetStart(), end);
    buffer->Invalidate(wxRICHTEXT_ALL);
    // The element's name follows its visible text, so it is taken after the replacement.
    element.SetName(element.GetPlainText());
}

bool pageIndexInside(std::int32_t index, std::size_t size)
{
    return index >= 0 && std::size_t(index) < size;
}

// What an element's content index stands for on the page being built.
struct PageSlot
{
    // The field to test. On a chapter page the movie can be set while this is false, because the
    // chapter lies past the movie's last one.
    bool exists = false;
    peru::P<CMovie> movie;
    std::int32_t movieIndex = -1;
    std::int32_t chapter = 0;
};

} // namespace

void setPageRandomGenerator(const peru::P<peru::CMersenneTwisterRandomNumberGenerator>& generator)
{
    // Passing null makes the next draw create and seed a new generator; passing one with a known
    // seed makes the draws repeatable.
    std::lock_guard<std::mutex> lock(pageRandomMutex());
    pageRandomGenerator() = generator;
}

MovieList drawRandomMovieList(const MovieList& movies)
{
    MovieList list;
    // Needed for more than speed: with no movies the pool could never be refilled, and the loop
    // would read from an empty list.
    if (movies.empty())
        return list;
    std::lock_guard<std::mutex> lock(pageRandomMutex());
    peru::P<peru::CMersenneTwisterRandomNumberGenerator>& generator = pageRandomGenerator();
    if (!generator) {
        med::createRandomNumberGenerator(generator);
        // Seeded from the clock once; later draws continue the same sequence.
        generator->seed(static_cast<std::uint32_t>(peru::getTimeManager()->getCurrentTimeMillis()));
    }
    MovieList pool;
    while (list.size() < std::size_t(CPage::kRandomListLength)) {
        // Movies are drawn without putting them back, and the pool is refilled only when it is
        // empty. With 3 movies, each run of three entries therefore holds every movie once before
        // one repeats.
        if (pool.empty())
            pool = movies;
        // Dividing a 32-bit value by 2^32 gives a number below 1, so the index stays inside the
        // pool: 0.75 with 3 movies gives 2.25 and index 2.
        const double unit = double(generator->nextInt()) / 4294967296.0;
        const auto at = static_cast<std::size_t>(std::trunc(unit * double(pool.size())));
        list.push_back(pool[at]);
        pool.erase(pool.begin() + std::ptrdiff_t(at));
    }
    return list;
}

peru::P<CPage> CPage::create()
{
    return peru::adoptPtr(new CPage());
}

// The document and the music are used without a null check when reading and writing, so they must
// exist from the start.
CPage::CPage()
    : m_document(graphics::CGraphicDocument::Create()), m_extraData(graphics::CXDatas::Create()),
      m_music(CMusic::create())
{
}

void CPage::write(wxXmlNode* node, graphics::IResourceOutputStore* store)
{
    CEncodable::write(node, store);
    m_document->SaveXml(graphics::NewXmlChild(node, "document"), store);
    graphics::SetXmlProperty(node, "name", m_name);
    graphics::SetXmlBool(node, "main", m_main);
    graphics::SetXmlBool(node, "modified", m_modified);
    graphics::SetXmlProperty(node, "usage", menuKindToText(m_usage));
    graphics::SetXmlProperty(node, "textid", m_textId);
    // Empty extra data writes no "xdata" element; read then leaves the page's present data in
    // place.
    if (m_extraData && !m_extraData->IsEmpty())
        m_extraData->SaveXml(graphics::NewXmlChild(node, "xdata"), store);
    m_music->write(graphics::NewXmlChild(node, "music"), store);
}

void CPage::read(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    CEncodable::read(node, store);
    if (wxXmlNode* document = graphics::FindXmlChild(node, "document"))
        m_document->LoadXml(document, store);
    graphics::GetXmlProperty(node, "name", m_name);
    // The attribute is tested first, so that a missing one leaves the flag as it is.
    if (node->HasAttribute("main"))
        graphics::GetXmlBool(node, "main", m_main);
    if (node->HasAttribute("modified"))
        graphics::GetXmlBool(node, "modified", m_modified);
    graphics::GetXmlProperty(node, "textid", m_textId);
    wxString usage;
    // A missing or empty usage keeps the present one instead of going through the text conversion.
    if (graphics::GetXmlProperty(node, "usage", usage) && !usage.empty())
        m_usage = menuKindFromText(usage);
    if (wxXmlNode* xdata = graphics::FindXmlChild(node, "xdata")) {
        // Loaded into a new object and then swapped in, so old entries do not mix with the stored
        // ones.
        peru::P<graphics::CXDatas> extra = graphics::CXDatas::Create();
        extra->LoadXml(xdata, store);
        m_extraData = extra;
    }
    if (wxXmlNode* music = graphics::FindXmlChild(node, "music"))
        m_music->read(music, store);
}

std::int32_t CPage::getMovieStart() const
{
    // Written by buildFromTheme into the values of the document it is given. Start and end form a
    // half-open range, which counts movies on a submenu page and chapters on a chapter page.
    return m_document->GetXDatas()->GetInt("moviestart");
}

std::int32_t CPage::getMovieEnd() const
{
    return m_document->GetXDatas()->GetInt("movieend");
}

std::int32_t CPage::getMovieIndex() const
{
    return m_document->GetXDatas()->GetInt("movieindex");
}

std::int32_t CPage::findFirstScenesPage(const PageList& pages)
{
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i]->getUsage() == kMenuSub && pages[i]->getMovieStart() == 0)
            return std::int32_t(i);
    return -1;
}

std::int32_t CPage::findChapterPage(const PageList& pages, std::int32_t movieIndex)
{
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const CPage& page = *pages[i];
        // A movie's chapters may spread over several pages; a start of 0 picks the one with its
        // first chapter.
        if (page.getUsage() == kMenuChapter && page.getMovieStart() == 0 && page.getMovieIndex() == movieIndex)
            return std::int32_t(i);
    }
    return -1;
}

std::int32_t CPage::findSubmenuPageFor(const PageList& pages, std::int32_t movieIndex)
{
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const CPage& page = *pages[i];
        // The end is exclusive. With the ranges 0 to 6 and 6 to 12, movie 6 belongs to the second
        // page only.
        if (page.getUsage() == kMenuSub && page.getMovieStart() <= movieIndex && movieIndex < page.getMovieEnd())
            return std::int32_t(i);
    }
    return -1;
}

namespace {

std::int32_t pageIndexOf(const PageList& pages, const CPage* page)
{
    // Compared by identity, so a copy of a page is not found in the list.
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].get() == page)
            return std::int32_t(i);
    return -1;
}

bool pageIsSibling(const CPage& page, const CPage& other)
{
    if (other.getUsage() != page.getUsage())
        return false;
    // Chapter pages must also belong to the same movie, or "next" would lead from one movie's
    // chapters into another's.
    return page.getUsage() != kMenuChapter || other.getMovieIndex() == page.getMovieIndex();
}

} // namespace

std::int32_t CPage::findPreviousPage(const PageList& pages) const
{
    const std::int32_t self = pageIndexOf(pages, this);
    // Walks backwards to the nearest sibling and steps over other pages. In the list main,
    // submenu, chapter, submenu, the previous page of index 3 is 1.
    for (std::int32_t i = self - 1; self >= 0 && i >= 0; --i)
        if (pageIsSibling(*this, *pages[std::size_t(i)]))
            return i;
    return -1;
}

std::int32_t CPage::findNextPage(const PageList& pages) const
{
    const std::int32_t self = pageIndexOf(pages, this);
    // A page that is not in the list has no neighbours. Without this return, -1 + 1 would start
    // the search at the first page.
    if (self < 0)
        return -1;
    for (std::size_t i = std::size_t(self) + 1; i < pages.size(); ++i)
        if (pageIsSibling(*this, *pages[i]))
            return std::int32_t(i);
    return -1;
}

std::int32_t CPage::findUpPage(const PageList& pages) const
{
    // A submenu leads up to the first main page, and a chapter page to the submenu whose range
    // holds its movie. Other kinds have no page above them.
    if (m_usage == kMenuSub) {
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->isMain())
                return std::int32_t(i);
        return -1;
    }
    if (m_usage == kMenuChapter)
        return findSubmenuPageFor(pages, getMovieIndex());
    return -1;
}

namespace {

// One run of the builder: what the rules for the theme's elements look at.
class CPageBuilder
{
public:
    // Movies and pages are kept by reference and must outlive the builder, while the counter's
    // value is copied at the start. The random list is drawn once here, so all elements of the
    // page share it.
    CPageBuilder(const CPage& page, const std::int32_t* movieCounter, const MovieList& movies,
                 const PageList& pages, const wxString& discTitle, std::int32_t movieIndex)
        : m_page(page), m_counterGiven(movieCounter != nullptr), m_base(movieCounter ? *movieCounter : 0),
          m_movies(movies), m_pages(pages), m_discTitle(discTitle), m_movieIndex(movieIndex),
          m_random(drawRandomMovieList(movies))
    {
    }

    bool chapterPage() const { return m_page.getUsage() == kMenuChapter; }

    PageSlot slotOf(const graphics::CGraphicElement& element) const
    {
        PageSlot slot;
        // Without a counter the page has no slots, and elements that depend on one are dropped.
        if (!m_counterGiven)
            return slot;
        const std::int32_t n = element.GetContentIndex();
        if (chapterPage()) {
            if (!pageIndexInside(m_movieIndex, m_movies.size()))
                return slot;
            slot.movie = m_movies[std::size_t(m_movieIndex)];
            slot.movieIndex = m_movieIndex;
            // On a chapter page the counter counts chapters of one fixed movie: base 6 and content
            // index 2 mean chapter 8, which exists only if the movie has at least 9.
            slot.chapter = m_base + n;
            slot.exists = slot.chapter >= 0 && slot.chapter < slot.movie->getChapterCount();
        } else {
            // On other pages the same sum picks the movie itself. Base 6 and index 2 give movie 8,
            // which a list of 8 movies no longer has.
            slot.movieIndex = m_base + n;
            if (!pageIndexInside(slot.movieIndex, m_movies.size()))
                return slot;
            slot.movie = m_movies[std::size_t(slot.movieIndex)];
            slot.exists = true;
        }
        return slot;
    }

    bool keepRandomImage(CGraphicMovieImage& image) const
    {
        if (image.GetContentId() != "$image.movie.random")
            return true;
        if (m_movies.empty() || m_random.empty())
            return false;
        const std::int32_t length = std::int32_t(m_random.size());
        // The remainder is made non-negative, so every content index works: -1 in a list of 10
        // gives (-1 + 10) % 10 = 9. Elements with the same index show the same movie.
        const std::int32_t at = ((image.GetContentIndex() % length) + length) % length;
        image.setMovie(m_random[std::size_t(at)]);
        image.setScaleMode(kScaleFitting);
        return true;
    }

    bool keepActionButton(CGraphicActionButton& button) const
    {
        const wxString& id = button.GetContentId();
        CAction& action = *button.getAction();
        auto changeTo = [&](std::int32_t target, const char16_t* key, const char16_t* label) {
            // A link without a target page returns false and the button is left out, for example
            // "previous" on the first page. The action stores the page's name, so the target must
            // have its final name already.
            if (target < 0)
                return false;
            button.SetLabel(peru::localizeWx(key, label));
            action.setType(CAction::kChangePage);
            action.setChangePageType(CAction::kGotoPage);
            action.setPage(m_pages[std::size_t(target)]->getName());
            return true;
        };
        if (id == "$play") {
            button.SetLabel(peru::localizeWx(u"authed.CPage.Play", u"Play"));
            action.setType(CAction::kPlayAll);
            return true;
        }
        if (id == "$scenes")
            return changeTo(CPage::findFirstScenesPage(m_pages), u"authed.CPage.Scenes", u"Scenes");
        if (id == "$prev")
            return changeTo(m_page.findPreviousPage(m_pages), u"authed.CPage.Previous", u"Previous");
        if (id == "$up")
            return changeTo(m_page.findUpPage(m_pages), u"authed.CPage.Up", u"Up");
        if (id == "$next")
            return changeTo(m_page.findNextPage(m_pages), u"authed.CPage.Next", u"Next");
        // Buttons with other content ids stay as the theme made them.
        if (id != "$image.movie")
            return true;

        const PageSlot slot = slotOf(button);
        if (!slot.exists)
            return false;
        peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
        image->setMovie(slot.movie);
        image->setScaleMode(kScaleFitting);
        if (chapterPage()) {
            action.setType(CAction::kPlay);
            action.setMovieId(slot.movie->getId());
            action.setChapter(slot.chapter);
            image->setChapter(slot.chapter);
        } else {
            // Outside chapter pages a movie with a chapter page of its own opens that page; one
            // without is played directly.
            const std::int32_t chapters = CPage::findChapterPage(m_pages, slot.movieIndex);
            if (chapters >= 0) {
                action.setType(CAction::kChangePage);
                action.setChangePageType(CAction::kGotoPage);
                action.setPage(m_pages[std::size_t(chapters)]->getName());
            } else {
                action.setType(CAction::kPlay);
                action.setMovieId(slot.movie->getId());
            }
        }
        // The button already has its place and size here, and the image takes them over.
        button.setInnerElement(image);
        return true;
    }

    bool keepByContent(graphics::CGraphicElement& element) const
    {
        const wxString& id = element.GetContentId();
        // Elements tied to a movie go when the slot is empty. When it exists, the rules for their
        // type still apply.
        if (id == "$dependent.movie" && !slotOf(element).exists)
            return false;
        switch (element.GetType()) {
        case graphics::kTypeText: {
            graphics::CGraphicText* text = peru::interfaceCast<graphics::CGraphicText>(&element);
            if (!text)
                return true;
            if (id == "$title.movie") {
                const PageSlot slot = slotOf(element);
                // This test also protects the chapter lookup below, since an existing slot on a
                // chapter page has a valid chapter index.
                if (!slot.exists)
                    return false;
                pageReplaceStarsInText(*text, chapterPage() ? slot.movie->getChapter(slot.chapter)->getName()
                                                            : slot.movie->getTitle());
                return true;
            }
            if (id == "$title") {
                // A title element without a disc title is removed, so that no bare "*" remains on
                // the page.
                if (m_discTitle.empty())
                    return false;
                pageReplaceStarsInText(*text, m_discTitle);
            }
            return true;
        }
        case graphics::kTypeStateButton:
            if (auto* button = peru::interfaceCast<CGraphicActionButton>(&element))
                return keepActionButton(*button);
            return true;
        case graphics::kTypeMirror:
            return id != "$mirror.movie" || slotOf(element).exists;
        default:
            // Movie images are recognised by the cast; elements of other classes are kept
            // unchanged.
            if (auto* image = peru::interfaceCast<CGraphicMovieImage>(&element))
                return keepRandomImage(*image);
            return true;
        }
    }

private:
    const CPage& m_page;
    bool m_counterGiven;
    std::int32_t m_base;
    const MovieList& m_movies;
    const PageList& m_pages;
    wxString m_discTitle;
    std::int32_t m_movieIndex;
    MovieList m_random;
};

template <class T>
void pageTakeSkinButtonFields(T& target, graphics::skin::CGraphicSkinButton& source)
{
    // The new element needs the tag itself, so that the next build removes it together with the
    // rest of the old theme.
    target.AddTag("theme");
    const graphics::CDoubleSize size = source.GetSize();
    target.SetSize(size.width, size.height);
    target.SetCenter(source.GetCenter());
    // The builder's rules read content id and index, so both must be copied before the element is
    // passed to them. The skin is left to the caller.
    target.SetContentId(source.GetContentId());
    target.SetContentIndex(source.GetContentIndex());
    target.SetGroups(source.GetGroups());
}

} // namespace

void CPage::buildFromTheme(const CTheme& theme, const CThemeFormat& format, graphics::CGraphicDocument& document,
                           std::int32_t* movieCounter, const MovieList& movies, const PageList& pages,
                           const wxString& discTitle, std::int32_t movieIndex)
{
    const CPageBuilder builder(*this, movieCounter, movies, pages, discTitle, movieIndex);

    const peru::P<graphics::CXDatas>& values = document.GetXDatas();
    // These values are set before the elements are handled, because the searches for the
    // neighbouring and upper pages read the movie index. The page's own getters look at
    // m_document, so they see the values only if that is the document passed in.
    values->SetString("theme", theme.getName());
    if (movieCounter)
        values->SetInt("moviestart", *movieCounter);
    values->SetInt("movieindex", movieIndex);

    // The content box is saved here because the document is cleared before it is filled again.
    const bool hadContentBox = document.HasContentBox();
    const graphics::CDoubleRect contentBox = hadContentBox ? document.GetContentBox() : graphics::CDoubleRect();
    document.BeginUpdate();
    // Elements are changed and replaced below, so the work is done on a clone and the theme format
    // stays usable for other pages.
    const peru::P<graphics::CGraphicContainer> copy = format.getDocument()->Clone();
    copy->AddTagToAll("theme");
    const peru::P<graphics::CGraphicDocument> collection = graphics::CGraphicDocument::Create();
    // What remains in the document after this are the page's own elements, which are added back
    // further down.
    for (const char* tag : {"theme", "background", "acquired-background"})
        document.RemoveElementsWithTag(tag);

    peru::P<graphics::skin::CGraphicSkinButton> smallButton;
    peru::P<graphics::skin::CGraphicSkinButton> largeButton;
    // The copy changes while it is walked, so its elements are taken first.
    std::vector<peru::P<graphics::CGraphicElement>> elements;
    for (int i = 0; i < copy->GetCount(); ++i)
        elements.push_back(copy->GetElement(i));
    for (const peru::P<graphics::CGraphicElement>& element : elements) {
        // An element without a content id has nothing to fill in and goes over as it is.
        if (element->GetContentId().empty()) {
            collection->AddElement(element);
        } else if (graphics::skin::CGraphicSkinButton* skinButton = graphics::AsGraphicSkinButton(element.get())) {
            if (element->GetContentId() == "$image.movie.random") {
                peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
                // The theme's plain skin button gives way to a movie image. The list of elements
                // still holds the old button, so its fields and skin can be read after the
                // replacement.
                copy->ReplaceElementDeep(element.get(), image);
                pageTakeSkinButtonFields(*image, *skinButton);
                image->setSkin(skinButton->GetSkin());
                if (builder.keepRandomImage(*image))
                    collection->AddElement(image);
            } else {
                // Skin buttons with other content ids become action buttons, because a plain one
                // cannot carry an action or an inner element.
                peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
                copy->ReplaceElementDeep(element.get(), button);
                button->SetSkin(skinButton->GetSkin());
                pageTakeSkinButtonFields(*button, *skinButton);
                if (builder.keepActionButton(*button))
                    collection->AddElement(button);
            }
        } else if (builder.keepByContent(*element)) {
            collection->AddElement(element);
        }
        // Looks at the theme's original element and not its replacement, so even a button that was
        // dropped provides its skin. If several carry the tag, the last one counts.
        if (element->HasTag("button")) {
            graphics::skin::CGraphicSkinButton* asButton = graphics::AsGraphicSkinButton(element.get());
            if (element->HasTag("small"))
                smallButton = peru::P<graphics::skin::CGraphicSkinButton>(asButton);
            if (element->HasTag("large"))
                largeButton = peru::P<graphics::skin::CGraphicSkinButton>(asButton);
        }
    }

    // Elements of the page's own follow the theme's; its small and large buttons take the theme's skins.
    for (int i = 0; i < document.GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = document.GetElement(i);
        if (graphics::skin::CGraphicSkinButton* own = graphics::AsGraphicSkinButton(element.get())) {
            // The page's own buttons are restyled only where the theme offers a button of the same
            // size tag; others keep their skin.
            if (smallButton && element->HasTag("small"))
                own->SetSkin(smallButton->GetSkin());
            else if (largeButton && element->HasTag("large"))
                own->SetSkin(largeButton->GetSkin());
        }
        collection->AddElement(element);
    }

    // The collection holds references to the elements by now, so clearing the document does not
    // destroy them.
    document.Clear();
    if (hadContentBox)
        document.SetContentBox(contentBox);
    document.AppendElementsOf(*collection);
    document.EndUpdate();

    // The counter moves on by the theme's slots, filled or not. Starting at 6 with 6 slots it
    // stores an end of 12, even with only 8 movies, and the next page begins at 12.
    if (movieCounter) {
        *movieCounter += format.countMovieSlots();
        values->SetInt("movieend", *movieCounter);
    }
}

void CPage::relinkMovies(const MovieList& movies)
{
    auto relink = [&movies](CGraphicMovieImage* image) {
        if (!image)
            return;
        // A reference of its own keeps the movie alive while the image is given another one.
        peru::P<CMovie> movie = image->getMovie();
        if (!movie)
            return;
        // A movie that presents other movies gets its list rebuilt from the current ones. Setting
        // the same movie again drops the animation made from the old list.
        if (auto* theme = peru::interfaceCast<CMovieTheme>(movie.get())) {
            theme->clearMovies();
            for (const peru::P<CMovie>& each : movies)
                theme->addMovie(each);
            image->setMovie(movie);
        }
        // Matched by id, since the image may hold a different object for the same movie, for
        // instance after loading. Without a match it keeps the movie it has.
        for (const peru::P<CMovie>& each : movies)
            if (each->getId() == movie->getId()) {
                image->setMovie(each);
                break;
            }
    };
    // Movies sit either directly in image elements or in the image inside an action button. The
    // actions need no relinking, as they refer to movies by id.
    for (int i = 0; i < m_document->GetCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = m_document->GetElement(i);
        if (auto* image = peru::interfaceCast<CGraphicMovieImage>(element.get()))
            relink(image);
        else if (auto* button = peru::interfaceCast<CGraphicActionButton>(element.get()))
            relink(peru::interfaceCast<CGraphicMovieImage>(button->getInnerElement().get()));
    }
}

} // namespace authed::data
