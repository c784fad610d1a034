// Keeps the subtitle items in step with the overlay edits of the clip editor: new elements get a new subtitle
// item, removed ones leave theirs, an item without elements leaves the track list, and the subtitle row's
// order follows the elements' order. Undo and redo bring back the same item objects, which the operations keep.
// The project is marked modified by the window's history, which keeps every step the editor makes, of any kind; the
// show hears of each title whose document a step changed.
#include <algorithm>
#include <vector>

#include "app/core/themes/theme_manager.h"
#include "app/project/main_frame/slideshow_movie_editor_frame.h"
#include "app/project/main_frame/theme_apply.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_subtitle_row.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show_edits.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/element_operations.h"

namespace med {

namespace {

// 10 s stands for a setting of exactly 0.
constexpr double kOverlayDefaultElementDuration = 10.0;

// Gives null for an element with no owner item and for one whose owner is another kind of item;
// callers skip such elements.
CTrackListBoxSubtitleItem* overlayOwnerOf(const graphics::CGraphicElement& element)
{
    return dynamic_cast<CTrackListBoxSubtitleItem*>(element.getOwnerItem());
}

} // namespace

// Hands the operation on without a theme; one comes in only from a theme stack met further down.
// The history is told first, so the title changes made by the call below already fall inside the
// step. Undo and redo replay a known step and open none.
bool CSlideshowMovieEditorFrame::onEditorBeforeOperation(graphics::components::COperation* operation, bool isUndo,
                                                         bool isRedo)
{
    // What the step changes of the show is the step's.
    if (!isUndo && !isRedo && m_history)
        m_history->outsideStepBegins();
    return onOverlayOperation(operation, isUndo, isRedo, nullptr);
}

// Calls itself for the members of a stack, passing the theme down, so an insertion nested in a
// theme stack still gets that theme's timing. The result is true on every path, so this never
// holds an operation back.
bool CSlideshowMovieEditorFrame::onOverlayOperation(graphics::components::COperation* operation, bool isUndo,
                                                    bool isRedo, const peru::P<theme::CTheme>& theme)
{
    namespace gc = graphics::components;
    if (!operation || !m_trackList)
        return true;
    if (theme)
        theme->lockContent();
    // Unlocks on every way out, including an exception. Nested calls with the same theme lock it
    // again, and each guard undoes just its own lock. The raw pointer is enough because the
    // caller's reference outlasts the call.
    struct ContentLock
    {
        theme::CTheme* theme;
        ~ContentLock()
        {
            if (theme)
                theme->unlockContent();
        }
    } const lock{theme.get()};

    const bool firstTime = !isUndo && !isRedo;
    switch (operation->GetKind()) {
    case gc::kOperationStack: {
        auto* stack = static_cast<gc::COperationStack*>(operation);
        // A theme stack's own theme replaces the one passed in; a plain stack passes on what it
        // was given.
        auto* themed = dynamic_cast<CThemeOperationStack*>(operation);
        for (int i = 0; i < stack->GetCount(); ++i)
            onOverlayOperation(stack->GetAt(i).get(), isUndo, isRedo, themed ? themed->getTheme() : theme);
        break;
    }
    case gc::kOperationNewElement: {
        auto* insertion = static_cast<gc::COperationElement*>(operation);
        if (isRedo) {
            for (int i = 0; i < insertion->GetElementCount(); ++i) {
                const peru::P<graphics::CGraphicElement> element = insertion->GetElement(i);
                CTrackListBoxSubtitleItem* item = overlayOwnerOf(*element);
                if (!item)
                    continue;
                // The count has to be tested before the element is added. With two elements of one
                // emptied item, the first finds 0 and puts the item back in the list, the second
                // finds 1 and is just added.
                if (item->getElementCount() == 0)
                    m_trackList->putBackTitle(item);
                item->addElement(element);
            }
        } else if (isUndo) {
            for (int i = 0; i < insertion->GetElementCount(); ++i) {
                const peru::P<graphics::CGraphicElement> element = insertion->GetElement(i);
                CTrackListBoxSubtitleItem* item = overlayOwnerOf(*element);
                if (!item)
                    continue;
                item->removeElement(element.get());
                // The item leaves the list only with its last element, so it stays while it still
                // owns elements from elsewhere.
                if (item->getElementCount() == 0)
                    m_trackList->takeOutTitle(item);
            }
        } else {
            if (insertion->GetElementCount() == 0)
                break;
            double duration = m_application ? m_application->getGlobalElementDuration() : 0.0;
            // Also covers a missing application, which gives 0.0 above. A fade of 0 has no such
            // replacement and stays 0.
            if (duration == 0)
                duration = kOverlayDefaultElementDuration;
            double fade = m_application ? m_application->getGlobalFadeInOutDuration() : 0.0;
            std::vector<peru::P<graphics::CGraphicElement>> elements;
            bool fromTheme = false;
            for (int i = 0; i < insertion->GetElementCount(); ++i) {
                elements.push_back(insertion->GetElement(i));
                // One tagged element is enough to make the whole insertion count as themed.
                fromTheme = fromTheme || elements.back()->HasTag(kThemeElementTag);
            }
            // Needs both the tag and a theme. Tagged elements inserted outside a theme stack keep
            // the global duration and fade, yet the title is still added with 1 as its last
            // argument.
            if (fromTheme && theme) {
                duration = kThemeElementDuration;
                fade = theme->getFadeDuration();
            }
            const double start = m_clipEditor ? m_clipEditor->getPosition() : 0.0;
            // All elements of one insertion share a single title, starting at the clip editor's
            // position, or at 0 without a clip editor.
            const peru::P<CTrackListBoxSubtitleItem> item =
                m_trackList->addTitle(elements, start, duration, fade, fromTheme ? 1 : 0);
            // Elements give their owner back as a raw pointer, so the operation's reference is
            // what lets a later redo reach the item after undo has taken it out.
            if (item)
                insertion->AddReference(peru::P<peru::IBase>(item.get()));
        }
        break;
    }
    case gc::kOperationDeleteElement: {
        auto* removal = static_cast<gc::COperationElement*>(operation);
        for (int i = 0; i < removal->GetElementCount(); ++i) {
            const peru::P<graphics::CGraphicElement> element = removal->GetElement(i);
            CTrackListBoxSubtitleItem* item = overlayOwnerOf(*element);
            if (!item)
                continue;
            // Undoing a removal is the insertion's redo: an emptied item goes back in the list
            // before it gets its first element. First run and redo go on to the removal below.
            if (isUndo && !isRedo) {
                if (item->getElementCount() == 0)
                    m_trackList->putBackTitle(item);
                item->addElement(element);
                continue;
            }
            item->removeElement(element.get());
            if (item->getElementCount() == 0) {
                // Taken before the item leaves the list, which might otherwise drop the last
                // reference. Redo adds none, since the operation already holds the one from the
                // first run.
                if (firstTime)
                    removal->AddReference(peru::P<peru::IBase>(item));
                m_trackList->takeOutTitle(item);
            }
        }
        break;
    }
    case gc::kOperationFrontBack: {
        auto* order = static_cast<gc::COperationFrontBack*>(operation);
        CTrackListBoxSubtitleRow& row = m_trackList->getSubtitleRow();
        if (isUndo && !isRedo) {
            // With A, B, C recorded, moving A, then B, then C to the end leaves A, B, C whatever
            // the order was before. The entry is then dropped; a redo records a new one.
            const auto recorded = m_subtitleOrderBeforeStep.find(operation);
            if (recorded != m_subtitleOrderBeforeStep.end()) {
                // Moving each to the end in the recorded order gives back the whole order, not only the
                // moved items' end of it.
                for (const peru::P<CTrackListBoxSubtitleItem>& item : recorded->second)
                    m_trackList->moveTitle(item.get(), true);
                m_subtitleOrderBeforeStep.erase(recorded);
                break;
            }
        } else {
            // The order must be copied before the moves below change it. Clearing first makes a
            // repeated run under the same operation replace its old copy rather than append to it.
            std::vector<peru::P<CTrackListBoxSubtitleItem>>& before = m_subtitleOrderBeforeStep[operation];
            before.clear();
            for (int i = 0; i < row.getItemCount(); ++i)
                if (CTrackListBoxSubtitleItem* item = row.getSubtitle(i))
                    before.emplace_back(item);
        }
        // An undo gets here only when no order was recorded; it then moves the items the opposite
        // way, which need not restore their exact places.
        const bool front = isUndo && !isRedo ? !order->IsFront() : order->IsFront();
        for (int i = 0; i < order->GetElementCount(); ++i) {
            CTrackListBoxSubtitleItem* item = overlayOwnerOf(*order->GetElement(i));
            if (!item)
                continue;
            m_trackList->moveTitle(item, front);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

namespace {

// Walks both kinds of stack to any depth and appends the elements in the order met. An element
// touched by several operations is listed several times; the caller sorts that out by title.
void overlayElementsOf(const graphics::components::COperation& operation,
                       std::vector<peru::P<graphics::CGraphicElement>>& elements)
{
    namespace gc = graphics::components;
    if (const auto* stack = dynamic_cast<const gc::COperationStack*>(&operation))
        for (int i = 0; i < stack->GetCount(); ++i)
            overlayElementsOf(*stack->GetAt(i), elements);
    if (const auto* stack = dynamic_cast<const gc::COperationStackElement*>(&operation))
        for (int i = 0; i < stack->GetCount(); ++i)
            overlayElementsOf(*stack->GetAt(i), elements);
    if (const auto* changed = dynamic_cast<const gc::COperationElement*>(&operation))
        for (int i = 0; i < changed->GetElementCount(); ++i)
            elements.push_back(changed->GetElement(i));
}

} // namespace

void CSlideshowMovieEditorFrame::tellTitlesEdited(const graphics::components::COperation& operation)
{
    if (!m_trackList)
        return;
    std::vector<peru::P<graphics::CGraphicElement>> elements;
    overlayElementsOf(operation, elements);
    std::vector<std::uint64_t> titles;
    // Collects each title once and passes over null elements, elements without a subtitle item and
    // items whose show id is 0. Owners with ids 7, 7 and 0 leave just 7.
    const auto note = [&titles](const graphics::CGraphicElement* element) {
        if (const CTrackListBoxSubtitleItem* owner = element ? overlayOwnerOf(*element) : nullptr)
            if (owner->getShowId() != 0 && std::find(titles.begin(), titles.end(), owner->getShowId()) == titles.end())
                titles.push_back(owner->getShowId());
    };
    for (const peru::P<graphics::CGraphicElement>& element : elements)
        note(element.get());
    // An operation that names no elements, or none with a usable title, is put down to the
    // document open in the clip editor: the titles owning its elements count as edited.
    if (titles.empty())
        if (graphics::components::CEditor* editor = getClipEditorEditor())
            if (const peru::P<graphics::CGraphicContainer> shown = editor->GetDocument())
                for (int i = 0; i < shown->GetCount(); ++i)
                    note(shown->GetElement(i).get());
    // A title the step took out of the show is passed over.
    for (const std::uint64_t id : titles)
        markShowTitleEdited(*m_trackList->getShow(), id);
}

} // namespace med
