// The editor's command surface: command texts, accelerators, the menus and tool bar it fills for
// its host, the update-UI rules, the dispatch of command ids and the context menu.
#include <algorithm>

#include <wx/menu.h>
#include <wx/toolbar.h>

#include "framework/core/toolkit/glue.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/document/xml_helpers.h"
#include "graphics/editor/editor.h"

namespace graphics::components {

namespace {

// One row ties a command id to its translation key, English fallback, shown shortcut and skin
// picture. Menus and tool bar both read the row through surfaceCommand, so a changed text or
// picture reaches both. The context menu mostly passes its own label keys and needs a separate
// change there.
struct SurfaceCommand
{
    int id;
    const char* key;
    const char* english;
    // Shortcut as display text; an empty string means none, and GetCommandText then adds no tab.
    // The keys that really fire are registered in CollectAccelerators, so a change here needs the
    // matching change there.
    const char* accelerator;
    // nullptr marks a command without a skin picture of its own; most such rows get an
    // element-kind icon handed in by the caller.
    const char* bitmap;
};

// Searched from the top by id, so order matters only if an id appeared twice, when the first row
// would win. Not every id that RunCommand handles has a row: kCmdGroup and kCmdMoveOrResize, for
// instance, get their labels directly in BuildContextMenu.
const SurfaceCommand kSurfaceCommands[] = {
    {kCmdSelectAll, "graphics.CEditor.SelectAll", "Select all", "Ctrl+A", "16x16_SelectAll.png"},
    {kCmdUndo, "graphics.CEditor.Undo", "Undo", "Ctrl+Z", "16x16_Undo.png"},
    {kCmdRedo, "graphics.CEditor.Redo", "Redo", "Ctrl+Y", "16x16_Redo.png"},
    {kCmdEdit, "graphics.CEditor.Edit", "Edit", "Ctrl+E", "16x16_edit.png"},
    {kCmdClear, "graphics.CEditor.Clear", "Clear", "", "16x16_clear_content.png"},
    {kCmdLoadBackground, "graphics.CEditor.EditBackground", "&Load Background", "", "16x16_background.png"},
    {kCmdClearBackground, "graphics.CEditor.ClearBackground", "&Clear Background", "", "16x16_clear_background.png"},
    {kCmdDelete, "graphics.CEditor.Delete", "Delete", "Delete", "16x16_Remove (Delete).png"},
    {kCmdCut, "graphics.CEditor.Cut", "Cut", "Ctrl+X", "16x16_Cut.png"},
    {kCmdCopy, "graphics.CEditor.Copy", "Copy", "Ctrl+C", "16x16_Copy.png"},
    {kCmdPaste, "graphics.CEditor.Paste", "Paste", "Ctrl+V", "16x16_Paste from Clipboard.png"},
    {kCmdDuplicate, "graphics.CEditor.Duplicate", "Duplicate", "Ctrl+D", "16x16_duplicate.png"},
    {kCmdToFront, "graphics.CEditor.ToFront", "Send to front", "Ctrl+F", "16_16_frontbutton.png"},
    {kCmdToBack, "graphics.CEditor.ToBack", "Send to back", "Ctrl+B", "16x16_backbutton.png"},
    {kCmdAddText, "graphics.CEditor.AddText", "Text", "Ctrl+T", nullptr},
    {kCmdAddTextCircle, "graphics.CEditor.AddTextCircle", "Circular Text", "", nullptr},
    {kCmdAddTable, "graphics.GraphicElementType.Table", "Table", "", nullptr},
    {kCmdRotateLeft, "graphics.CEditor.RotateLeft", "Rotate Left", "Ctrl+L", "16x16_RotateLeft.png"},
    {kCmdFlipVertical, "graphics.CEditor.MirrorX", "Flip vertical", "Ctrl+Q", "16x16_mirror_x.png"},
    {kCmdFlipHorizontal, "graphics.CEditor.MirrorY", "Flip horizontal", "Ctrl+W", "16x16_mirror_y.png"},
    {kCmdRotateRight, "graphics.CEditor.RotateRight", "Rotate Right", "Ctrl+R", "16x16_RotateRight.png"},
    {kCmdAddImage, "graphics.CEditor.AddImage", "Image", "Ctrl+I", nullptr},
    {kCmdAddShape, "graphics.CEditor.AddShape", "Shape", "", nullptr},
    {kCmdAddAnimation, "graphics.CEditor.AddAnimation", "Animation", "", nullptr},
    {kCmdMirrorForSelection, "graphics.CEditor.MirrorForSelection", "Mirror for selection", "", nullptr},
    {kCmdZoomSelection, "graphics.CEditor.ZoomElement", "Zoom selection", "F5", "16x16_Zoom_Selection.png"},
    {kCmdPlay, "graphics.CEditor.Play", "Play", "", "16x16_play_normal.png"},
    {kCmdStop, "graphics.CEditor.Stop", "Stop", "", "16x16_stop_normal.png"},
    {kCmdAcquireImage, "graphics.CEditor.AcquireImage", "Acquire Image", "", nullptr},
    {kCmdAcquireBackground, "graphics.CEditor.AcquireBackground", "Acquire Background", "", "16x16_background.png"},
};

// The element kinds whose icons stand for the insertion commands.
enum : int {
    // These values go to the skin manager as element types, and BuildContextMenu compares
    // kSurfaceImage with what GetType() returns. They must therefore stay equal to the type
    // numbers the elements report and cannot be renumbered freely.
    kSurfaceImage = 2,
    kSurfaceText = 3,
    kSurfaceCircle = 4,
    kSurfaceTable = 5,
    kSurfaceShape = 10,
    kSurfaceAnimation = 16,
    kSurfaceMirror = 17
};

// Returns a pointer into the static table, valid for the whole run and not to be freed, or nullptr
// for an id without a row. Callers have to handle nullptr, because ids of the base view also pass
// through here.
const SurfaceCommand* surfaceCommand(int id)
{
    for (const SurfaceCommand& command : kSurfaceCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

// Accepts nullptr so that table rows without a picture can be passed straight through.
const wxBitmap* surfaceSkin(const char* name)
{
    return name ? CSkinManager::GetInstance()->GetBitmap(name, true) : nullptr;
}

const wxBitmap* surfaceKind(int type)
{
    return CSkinManager::GetInstance()->GetElementTypeBitmap(type);
}

wxString surfaceText(const char* key, const char* english)
{
    return peru::localizeWx(key, english);
}

// Yields nullptr for an empty pointer, and callers also test the result before use, since a
// selected element need not be an animation.
animation::IAnimationElement* surfaceAnimation(const peru::P<CGraphicElement>& element)
{
    return element ? animation::castToAnimationElement(static_cast<peru::IBase*>(element.get()), false) : nullptr;
}

// True as soon as one element carries the bit, false for an empty list, so callers check
// separately that something is selected. The bits are element flags, not the feature bits given to
// IsFeatureEnabled: element flag 0x200 withholds rotation, while feature 0x200 offers the vertical
// flip.
bool surfaceAnyFlag(const std::vector<peru::P<CGraphicElement>>& elements, std::uint32_t bit)
{
    return std::any_of(elements.begin(), elements.end(), [bit](const auto& e) { return (e->GetFlags() & bit) != 0; });
}

// Walks the elements the document itself lists and stops at the first match. A missing document
// counts as having no tagged element, which lets callers pass GetDocument() unchecked.
bool surfaceDocumentHasTag(const peru::P<CGraphicContainer>& document, const wxString& tag)
{
    if (!document)
        return false;
    for (int i = 0; i < document->GetCount(); ++i)
        if (document->GetElement(i)->HasTag(tag))
            return true;
    return false;
}

// What the clipboard's owner last told: a menu about to open does not wait for another program.
bool surfaceClipboardOffers()
{
    CClipboard* clipboard = CClipboard::Get();
    return clipboard && clipboard->OffersPaste();
}

} // namespace

// Ids without a row go to the base view, which knows its own commands. For the others the shortcut
// follows a tab, the form in which wxWidgets menus expect it: kCmdCut with "Ctrl+X" gives
// "Cut\tCtrl+X" when the English text is used. Tool bar and context menu pass an empty accelerator
// and get the bare text.
wxString CEditor::GetCommandText(int id, const wxString& accelerator)
{
    const SurfaceCommand* command = surfaceCommand(id);
    if (!command)
        return CView::GetCommandText(id, accelerator);
    wxString text = surfaceText(command->key, command->english);
    if (!accelerator.empty())
        text << "\t" << accelerator;
    return text;
}

// Appends to the list after the base view has added its entries. The list must agree with the
// accelerator column of kSurfaceCommands and with the shortcuts spelled out in GetUndoRedoText and
// BuildContextMenu, as nothing links them in code.
void CEditor::CollectAccelerators(std::vector<wxAcceleratorEntry>& entries)
{
    CView::CollectAccelerators(entries);
    // A flag value of 0 means no modifier key, so plain F5 and plain Delete fire.
    entries.emplace_back(0, WXK_F5, kCmdZoomSelection);
    entries.emplace_back(0, WXK_DELETE, kCmdDelete);
    const std::pair<int, int> ctrl[] = {
        {'Z', kCmdUndo},         {'Y', kCmdRedo},           {'X', kCmdCut},        {'C', kCmdCopy},
        {'V', kCmdPaste},        {'D', kCmdDuplicate},      {'A', kCmdSelectAll},  {'E', kCmdEdit},
        {'F', kCmdToFront},      {'B', kCmdToBack},         {'L', kCmdRotateLeft}, {'R', kCmdRotateRight},
        {'Q', kCmdFlipVertical}, {'W', kCmdFlipHorizontal}, {'T', kCmdAddText},    {'I', kCmdAddImage}};
    for (const auto& [key, id] : ctrl)
        entries.emplace_back(wxACCEL_CTRL, key, id);
}

// ---- menus and the tool bar ----

namespace {

// A bitmap from the caller wins over the one in the table, which is how the insertion commands get
// their element-kind icons. An id without a row still works: it passes an empty accelerator, and
// GetCommandText falls back to the base view.
void surfaceAppend(CEditor& editor, wxMenu* menu, int id, const wxBitmap* bitmap = nullptr)
{
    const SurfaceCommand* command = surfaceCommand(id);
    AppendMenuItemWithBitmap(menu, id, editor.GetCommandText(id, command ? command->accelerator : ""),
                             bitmap ? bitmap : surfaceSkin(command ? command->bitmap : nullptr));
}

} // namespace

void CEditor::AppendEditMenuItems(wxMenu* menu)
{
    surfaceAppend(*this, menu, kCmdUndo);
    surfaceAppend(*this, menu, kCmdRedo);
    AppendMenuSeparator(menu);
    // The joined mask, 0x43800, covers the clipboard group together with its closing separator;
    // inside, each item is tested again on its own bit.
    if (IsFeatureEnabled(0x800 | 0x1000 | 0x2000 | 0x40000)) {
        if (IsFeatureEnabled(0x800))
            surfaceAppend(*this, menu, kCmdCut);
        if (IsFeatureEnabled(0x1000))
            surfaceAppend(*this, menu, kCmdCopy);
        if (IsFeatureEnabled(0x2000))
            surfaceAppend(*this, menu, kCmdPaste);
        if (IsFeatureEnabled(0x40000))
            surfaceAppend(*this, menu, kCmdDuplicate);
        AppendMenuSeparator(menu);
    }
    if (IsFeatureEnabled(0x4000)) {
        surfaceAppend(*this, menu, kCmdDelete);
        AppendMenuSeparator(menu);
    }
    surfaceAppend(*this, menu, kCmdSelectAll);
}

void CEditor::AppendInsertMenuItems(wxMenu* menu)
{
    // Feature 0x1 governs the whole insertion menu. Without it neither the acquire submenu nor the
    // listener's additions appear, whatever the other bits say.
    if (!IsFeatureEnabled(0x1))
        return;
    surfaceAppend(*this, menu, kCmdAddText, surfaceKind(kSurfaceText));
    surfaceAppend(*this, menu, kCmdAddTextCircle, surfaceKind(kSurfaceCircle));
    surfaceAppend(*this, menu, kCmdAddImage, surfaceKind(kSurfaceImage));
    if (IsFeatureEnabled(0x200000))
        surfaceAppend(*this, menu, kCmdAddShape, surfaceKind(kSurfaceShape));
    surfaceAppend(*this, menu, kCmdAddTable, surfaceKind(kSurfaceTable));
    if (IsFeatureEnabled(0x10000000))
        surfaceAppend(*this, menu, kCmdAddAnimation, surfaceKind(kSurfaceAnimation));
    if (IsFeatureEnabled(0x8000000)) {
        // Allocated with new and not deleted here, because a wxWidgets menu owns the submenus
        // attached to it.
        auto* acquire = new wxMenu();
        surfaceAppend(*this, acquire, kCmdAcquireImage, surfaceKind(kSurfaceImage));
        if (IsFeatureEnabled(0x10000))
            surfaceAppend(*this, acquire, kCmdAcquireBackground);
        AppendSubMenu(menu, acquire, surfaceText("graphics.CEditor.AcquireMenu", "Acquire"),
                      surfaceSkin("16x16_acquire.png"));
    }
    // Called last, so the listener's entries follow the built-in ones. BuildContextMenu calls the
    // same hook with its insert submenu, so a listener must cope with either menu.
    if (m_listener)
        m_listener->OnBuildInsertMenu(menu);
}

void CEditor::AppendElementMenuItems(wxMenu* menu)
{
    // Features alone decide what is listed here; the selection plays no part, and IsCommandEnabled
    // holds the rules for the current state. That is why Play and Stop both appear, while the
    // context menu shows just the one that applies.
    if (IsFeatureEnabled(0x4))
        surfaceAppend(*this, menu, kCmdEdit);
    if (IsFeatureEnabled(0x10000000)) {
        AppendMenuSeparator(menu);
        surfaceAppend(*this, menu, kCmdPlay);
        surfaceAppend(*this, menu, kCmdStop);
    }
    if (IsFeatureEnabled(0x10)) {
        AppendMenuSeparator(menu);
        surfaceAppend(*this, menu, kCmdClear);
    }
    if (IsFeatureEnabled(0x20 | 0x40)) {
        AppendMenuSeparator(menu);
        if (IsFeatureEnabled(0x20))
            surfaceAppend(*this, menu, kCmdToFront);
        if (IsFeatureEnabled(0x40))
            surfaceAppend(*this, menu, kCmdToBack);
    }
    if (IsFeatureEnabled(0x80 | 0x100 | 0x200 | 0x400)) {
        AppendMenuSeparator(menu);
        // Pairs the feature bit with its command. The order of the array is the order in the menu.
        const std::pair<int, int> items[] = {
            {0x80, kCmdRotateLeft}, {0x100, kCmdRotateRight}, {0x200, kCmdFlipVertical}, {0x400, kCmdFlipHorizontal}};
        for (const auto& [bit, id] : items)
            if (IsFeatureEnabled(bit))
                surfaceAppend(*this, menu, id);
    }
    if (IsFeatureEnabled(0x10000)) {
        AppendMenuSeparator(menu);
        surfaceAppend(*this, menu, kCmdLoadBackground);
        surfaceAppend(*this, menu, kCmdClearBackground);
    }
}

void CEditor::AppendZoomMenuItems(wxMenu* menu)
{
    CView::AppendZoomMenuItems(menu);
    surfaceAppend(*this, menu, kCmdZoomSelection);
}

void CEditor::AppendZoomTools(wxToolBar* toolBar)
{
    // Passes an empty accelerator, since a tool's text should not carry the tab and shortcut of a
    // menu label. The bitmap is handed over by value, so a missing picture has to become
    // wxNullBitmap instead of being dereferenced.
    auto tool = [&](int id, const wxBitmap* bitmap = nullptr) {
        const SurfaceCommand* command = surfaceCommand(id);
        const wxBitmap* picture = bitmap ? bitmap : surfaceSkin(command ? command->bitmap : nullptr);
        AddToolWithBitmap(toolBar, id, GetCommandText(id, wxString()), picture ? *picture : wxNullBitmap);
    };
    // A value of -1 stands for a separator, which relies on command ids not being negative. The
    // list ends with one so that the base view's zoom tools, added next, start a group of their
    // own.
    for (int id : std::initializer_list<int>{kCmdUndo, kCmdRedo, -1, kCmdCut, kCmdCopy, kCmdPaste, kCmdDuplicate, -1,
                                             kCmdDelete, -1})
        if (id < 0)
            toolBar->AddSeparator();
        else
            tool(id);
    // The base tools go between the two lists, which puts the editor's zoom-to-selection button
    // directly after them.
    CView::AppendZoomTools(toolBar);
    for (int id : std::initializer_list<int>{kCmdZoomSelection, -1, kCmdToFront, kCmdToBack, -1, kCmdRotateLeft,
                                             kCmdRotateRight, kCmdFlipVertical, kCmdFlipHorizontal})
        if (id < 0)
            toolBar->AddSeparator();
        else
            tool(id);
    if (IsFeatureEnabled(0x8000000)) {
        toolBar->AddSeparator();
        tool(kCmdAcquireImage, surfaceKind(kSurfaceImage));
    }
}

// ---- update-UI rules ----

bool CEditor::IsCommandEnabled(int id)
{
    // Two different tests are used below. Commands that add content, paste, or change the
    // background ask IsWritable(), while those that work on the selection ask m_readOnly. Keep the
    // distinction when adding a case.
    const bool writable = IsWritable();
    const int n = GetSelectionCount();
    const peru::P<CGraphicContainer> document = GetDocument();
    // A missing document counts as empty, which turns off Select all and the z-order commands
    // without further null checks.
    const int count = document ? document->GetCount() : 0;
    // A whole range of ids shares this answer, so it is settled before the switch, which tests
    // single values.
    if ((id >= kCmdContentTextFirst && id <= kCmdContentTextLast))
        return writable;
    switch (id) {
    case kCmdLoadBackground:
    case kCmdAddText:
    case kCmdAddTextCircle:
    case kCmdAddTable:
    case kCmdAddImage:
    case kCmdAddShape:
    case kCmdAcquireImage:
    case kCmdAcquireBackground:
        return writable;
    case kCmdSelectAll:
        return !m_readOnly && count > 0;
    // With a keeper the commands take the keeper's steps, which need no document here: their state is the
    // keeper's, as the keys find it.
    case kCmdUndo:
    case kCmdRedo: {
        const bool redo = id == kCmdRedo;
        wxString name;
        // GetStep also fills in the step's name, which is not needed here; GetUndoRedoText makes
        // the same call and uses it. Returning at once means m_history is not consulted while a
        // keeper is set.
        if (m_historyKeeper)
            return m_historyKeeper->GetStep(redo, name);
        // Without a keeper m_history is dereferenced unchecked, so it must exist whenever
        // m_historyKeeper is empty.
        return writable && (redo ? m_history->CanRedo() : m_history->CanUndo());
    }
    case kCmdEdit:
        return !m_readOnly && n == 1;
    case kCmdClear:
    case kCmdDelete:
    case kCmdCut:
    case kCmdCopy:
    case kCmdDuplicate:
    case kCmdZoomSelection:
        // Copy and zoom change nothing in the document but share this rule, so a read-only editor
        // turns them off too.
        return !m_readOnly && n >= 1;
    case kCmdClearBackground:
        return writable && surfaceDocumentHasTag(document, "background");
    case kCmdPaste:
        // Asked on every idle turn: what the clipboard's owner last told.
        return writable && surfaceClipboardOffers();
    case kCmdToFront:
    case kCmdToBack:
        // With everything selected there is nothing left to move in front of or behind: 2 of 3
        // elements enable the commands, 3 of 3 do not.
        return !m_readOnly && n >= 1 && n < count;
    case kCmdRotateLeft:
    case kCmdRotateRight:
        // One selected element with the flag blocks the turn for the whole selection.
        // BuildContextMenu applies the same flag when it decides whether to list the commands, so
        // change both together.
        return !m_readOnly && n >= 1 && !surfaceAnyFlag(m_selection, 0x200);
    case kCmdFlipVertical:
    case kCmdFlipHorizontal:
        return !m_readOnly && n >= 1 && !surfaceAnyFlag(m_selection, 0x400);
    case kCmdPlay:
    case kCmdStop: {
        animation::IAnimationElement* a = n == 1 ? surfaceAnimation(m_selection.front()) : nullptr;
        // The comparison makes Play and Stop exclude each other. While the animation runs,
        // IsPlaying() is true: for kCmdStop that gives true == true, enabled, and for kCmdPlay
        // true == false, disabled.
        return a && a->HasAnimation() && a->IsPlaying() == (id == kCmdStop);
    }
    default:
        // Ids without a case count as enabled, among them commands of the base view that are asked
        // about here. A new command whose state can change needs its own case.
        return true;
    }
}

wxString CEditor::GetUndoRedoText(bool redo)
{
    wxString name;
    bool available = false;
    // The keeper has priority, as in IsCommandEnabled, so the label and the enabled state describe
    // the same step. Otherwise the history must both supply an operation and allow the move; if
    // either fails, the plain label is used.
    if (m_historyKeeper) {
        available = m_historyKeeper->GetStep(redo, name);
    } else if (const peru::P<COperation> operation =
                   redo ? m_history->GetRedoOperation() : m_history->GetUndoOperation();
               operation && (redo ? m_history->CanRedo() : m_history->CanUndo())) {
        available = true;
        name = operation->GetName();
    }
    wxString text;
    if (available) {
        text = redo ? surfaceText("graphics.CEditor.RedoName", "Redo: %REDONAME%")
                    : surfaceText("graphics.CEditor.UndoName", "Undo: %UNDONAME%");
        // The name replaces a placeholder inside the translated text, so a translation has to keep
        // the placeholder or the name is not shown. An undo step named "Move" gives "Undo: Move"
        // followed by the shortcut.
        text.Replace(redo ? "%REDONAME%" : "%UNDONAME%", name);
    } else {
        text =
            redo ? surfaceText("graphics.CEditor.RedoMenu", "Redo") : surfaceText("graphics.CEditor.UndoMenu", "Undo");
    }
    return text + (redo ? "\tCtrl+Y" : "\tCtrl+Z");
}

// ---- dispatch ----

bool CEditor::RunCommand(int id)
{
    // True tells the caller that the id belongs to the editor, not that something changed: Play
    // with two elements selected does nothing and still returns true. False is left for ids that
    // match no case and lie outside the arrange range.
    switch (id) {
    case kCmdControlCommand:
        OnControlCommand();
        return true;
    case kCmdUndo:
        Undo();
        return true;
    case kCmdRedo:
        Redo();
        return true;
    case kCmdZoomSelection:
        ZoomToSelection();
        return true;
    case kCmdPlay:
    case kCmdStop:
        // Repeats the single-selection condition of IsCommandEnabled, because the selection may
        // differ by the time the command arrives. The view is redrawn only if an animation was
        // actually started or stopped.
        if (m_selection.size() == 1)
            if (animation::IAnimationElement* a = surfaceAnimation(m_selection.front())) {
                if (id == kCmdPlay)
                    a->Play();
                else
                    a->Stop();
                Refresh(false);
            }
        return true;
    case kCmdSelectAll:
        SelectAll();
        return true;
    case kCmdEdit:
        EditSelectedElement();
        return true;
    case kCmdClear:
        ClearSelectedContent();
        return true;
    case kCmdUseAsBackground:
        // Works on the first selected element, the same one BuildContextMenu examines before
        // offering the command. If it is not an image nothing happens.
        if (!m_selection.empty())
            if (CGraphicImage* image = AsGraphicImage(m_selection.front().get()))
                ChangeBackground(image);
        return true;
    case kCmdLoadBackground:
        LoadBackground(nullptr);
        return true;
    case kCmdClearBackground:
        ClearBackground();
        return true;
    case kCmdDelete:
        DeleteSelection();
        return true;
    case kCmdCut:
        CutSelection();
        return true;
    case kCmdCopy:
        CopySelection();
        return true;
    case kCmdPaste:
        Paste();
        return true;
    case kCmdPasteAndResize:
        PasteAndResize();
        return true;
    case kCmdDuplicate:
        DuplicateSelection();
        return true;
    case kCmdToFront:
    case kCmdToBack:
        // Paired commands share one method and tell it the direction by a bool. True means front
        // here, left for the rotation, horizontal for the flip and image, not background, for
        // AcquireImage.
        ChangeZOrder(id == kCmdToFront);
        return true;
    case kCmdAddText:
        // The insertion commands place their element at m_insertionPoint. BuildContextMenu sets it
        // from the click, already converted to document coordinates, so it must not be transformed
        // again here.
        AddText(m_insertionPoint.x, m_insertionPoint.y, true, wxString());
        return true;
    case kCmdAddTextCircle:
        AddCircularText(m_insertionPoint.x, m_insertionPoint.y, true, wxString());
        return true;
    case kCmdToggleTransparentHit:
        ToggleTransparentHit();
        return true;
    case kCmdAddTable:
        AddDefaultTable(m_insertionPoint.x, m_insertionPoint.y, true);
        return true;
    case kCmdRotateLeft:
    case kCmdRotateRight:
        RotateQuarterTurn(id == kCmdRotateLeft);
        return true;
    case kCmdFlipVertical:
    case kCmdFlipHorizontal:
        FlipSelection(id == kCmdFlipHorizontal);
        return true;
    case kCmdFitPlaceholderToImage:
        FitPlaceholderToImage();
        return true;
    case kCmdInsertContentId:
        InsertContentId();
        return true;
    case kCmdInsertContentIndex:
        InsertContentIndex();
        return true;
    case kCmdInsertTextId:
        InsertTextId();
        return true;
    case kCmdAddImage:
        AddImage(m_insertionPoint.x, m_insertionPoint.y, true, nullptr);
        return true;
    case kCmdAddShape:
        AddShape(m_insertionPoint.x, m_insertionPoint.y, true, 0, nullptr);
        return true;
    case kCmdAddAnimation:
        AddAnimation(m_insertionPoint.x, m_insertionPoint.y, true);
        return true;
    case kCmdMirrorForSelection:
        AddMirrorForSelection(true);
        return true;
    case kCmdGroup:
        GroupSelection();
        return true;
    case kCmdConvertToCircularText:
        ConvertToCircularText();
        return true;
    case kCmdUngroup:
        UngroupSelection();
        return true;
    case kCmdMoveOrResize:
        MoveOrResizeSelection();
        return true;
    case kCmdScaleMargins:
        ChangeScaleMargins();
        return true;
    case kCmdAcquireImage:
    case kCmdAcquireBackground:
        AcquireImage(id == kCmdAcquireImage);
        return true;
    default:
        // The preset ids form a range, checked inclusively at both ends. BuildContextMenu gives
        // them out so that kCmdArrangePresetFirst + i belongs to entry i of m_arrangePresets.
        if (id >= kCmdArrangePresetFirst && id <= kCmdArrangePresetLast) {
            ApplyArrangePreset(id);
            return true;
        }
        return false;
    }
}

void CEditor::OnControlCommand()
{
    // Without a menu control the command is quietly dropped, although RunCommand still reports it
    // as handled.
    if (m_menuControl)
        FireMouseEvent(m_menuControl.get(), m_menuControl->GetCommandId());
}

// ---- the context menu ----

void CEditor::BuildContextMenu(wxMenu* menu, int x, int y, bool allowInsert)
{
    // Converts the click from view to document coordinates with the inverse of the view transform.
    // At a plain zoom of 2 without offset, a click at (100, 60) becomes (50, 30). It is stored
    // before the read-only test, and both the insertion commands and the arrange submenu below
    // depend on it.
    m_insertionPoint = CMatrix::TransformPoint(CMatrix::Inverse(GetViewTransform()), CDoublePoint(x, y));
    // Preset ids are positions in this list, so it is emptied for each new menu; leftovers would
    // shift the ids away from their entries.
    m_arrangePresets.clear();
    if (m_readOnly)
        return;
    const int n = GetSelectionCount();
    // Stays empty when nothing is selected, so the conditions below that can be reached without a
    // selection test it before calling its methods.
    const peru::P<CGraphicElement> first = n > 0 ? m_selection.front() : peru::P<CGraphicElement>();
    const peru::P<CGraphicContainer> document = GetDocument();
    // Returns the new menu item so that the clipboard entries at the end can be enabled or greyed
    // on the spot.
    auto item = [&](wxMenu* target, int id, const wxString& label, const wxBitmap* bitmap) {
        return AppendMenuItemWithBitmap(target, id, label, bitmap);
    };
    auto text = [&](int id) { return GetCommandText(id, wxString()); };

    // Runs before the editor adds anything, so the listener's entries stand at the top of the
    // menu.
    if (n >= 1 && IsFeatureEnabled(0x4) && m_listener)
        m_listener->OnBuildSelectionMenu(menu);

    if (allowInsert && IsFeatureEnabled(0x1)) {
        auto* insert = new wxMenu();
        item(insert, kCmdAddText, surfaceText("graphics.CEditor.AddTextMenu", "Text"), surfaceKind(kSurfaceText));
        item(insert, kCmdAddTextCircle, surfaceText("graphics.CEditor.AddTextCircleMenu", "Circular Text"),
             surfaceKind(kSurfaceCircle));
        item(insert, kCmdAddTable, GraphicTypeToDisplayName(kSurfaceTable), surfaceKind(kSurfaceTable));
        item(insert, kCmdAddImage, text(kCmdAddImage), surfaceKind(kSurfaceImage));
        if (IsFeatureEnabled(0x200000))
            item(insert, kCmdAddShape, text(kCmdAddShape), surfaceKind(kSurfaceShape));
        if (IsFeatureEnabled(0x10000000))
            item(insert, kCmdAddAnimation, text(kCmdAddAnimation), surfaceKind(kSurfaceAnimation));
        // Offered only with a selection, as the mirror is made for the selected elements.
        // AppendInsertMenuItems leaves this command out.
        if (IsFeatureEnabled(0x20000000) && n >= 1)
            item(insert, kCmdMirrorForSelection, text(kCmdMirrorForSelection), surfaceKind(kSurfaceMirror));
        if (m_listener)
            m_listener->OnBuildInsertMenu(insert);
        AppendSubMenu(menu, insert, surfaceText("graphics.CEditor.InsertMenu", "&Insert"), surfaceKind(kSurfaceText));
        if (IsFeatureEnabled(0x8000000)) {
            auto* acquire = new wxMenu();
            item(acquire, kCmdAcquireImage, text(kCmdAcquireImage), surfaceKind(kSurfaceImage));
            if (IsFeatureEnabled(0x10000))
                item(acquire, kCmdAcquireBackground, text(kCmdAcquireBackground), surfaceSkin("16x16_background.png"));
            AppendSubMenu(menu, acquire, surfaceText("graphics.CEditor.AcquireMenu", "Acquire"),
                          surfaceSkin("16x16_acquire.png"));
        }
        AppendMenuSeparator(menu);
    }

    // The test for n is needed because all_of is true for an empty range, which would offer the
    // conversion with nothing selected. The 3 is the value of kSurfaceText, so a single element of
    // another kind hides the item.
    if (n >= 1 && std::all_of(m_selection.begin(), m_selection.end(), [](const auto& e) { return e->GetType() == 3; }))
        item(menu, kCmdConvertToCircularText,
             surfaceText("graphics.CEditor.ConvertToCircleText", "Convert to Circular Text"),
             surfaceSkin("16x16_Concav.png"));

    if (IsFeatureEnabled(0x1000000) && n >= 2) {
        if (!GetSelectionGroups(true).empty())
            item(menu, kCmdUngroup, surfaceText("graphics.CEditor.GroupSelecttion", "Ungroup elements"), nullptr);
        // Looks for one pair that shares no group and stops there. With A and B grouped and C
        // alone, A-B shares a group but A-C does not, so grouping is offered; ungrouping may be
        // offered beside it. If all pairs share a group, ten elements cost 45 comparisons.
        bool apart = false;
        for (int i = 0; i < n && !apart; ++i)
            for (int j = i + 1; j < n && !apart; ++j)
                apart = !m_selection[i]->SharesGroupWith(m_selection[j].get());
        if (apart)
            item(menu, kCmdGroup, surfaceText("graphics.CEditor.UngroupSelection", "Group elements"), nullptr);
    }

    // Two ways lead here: a click with nothing selected, if the feature is on and insertion is
    // allowed, or a first selected element that is itself tagged as background.
    if ((IsFeatureEnabled(0x10000) && n == 0 && allowInsert) || (first && first->HasTag("background"))) {
        item(menu, kCmdLoadBackground, surfaceText("graphics.CEditor.EditBackgroundMenu", "&Load Background"),
             surfaceSkin("16x16_background.png"));
        if (surfaceDocumentHasTag(document, "background"))
            item(menu, kCmdClearBackground, surfaceText("graphics.CEditor.ClearBackgroundMenu", "&Clear Background"),
                 surfaceSkin("16x16_clear_background.png"));
        AppendMenuSeparator(menu);
    }

    // Only a filled image that is not already the background qualifies. The test of first has to
    // come before the calls on it, since this line is also reached with an empty selection.
    if (IsFeatureEnabled(0x10000) && first && first->GetType() == kSurfaceImage && !first->HasTag("background") &&
        !first->IsEmpty())
        item(menu, kCmdUseAsBackground, surfaceText("graphics.CEditor.UseAsBackgroundMenu", "Use as background"),
             surfaceSkin("16x16_background.png"));

    if (n > 0) {
        if (n == 1) {
            if (IsFeatureEnabled(0x4))
                item(menu, kCmdEdit, surfaceText("graphics.CEditor.EditMenu", "&Edit"), surfaceSkin("16x16_edit.png"));
            if (animation::IAnimationElement* a = surfaceAnimation(first); a && a->HasAnimation()) {
                menu->AppendSeparator();
                if (!a->IsPlaying())
                    item(menu, kCmdPlay, text(kCmdPlay), surfaceSkin("16x16_play_normal.png"));
                else
                    item(menu, kCmdStop, text(kCmdStop), surfaceSkin("16x16_stop_normal.png"));
            }
            if (IsFeatureEnabled(0x4000000)) {
                menu->AppendSeparator();
                item(menu, kCmdMoveOrResize, surfaceText("graphics.CEditor.MoveResizeProperties", "&Properties"),
                     nullptr);
                menu->AppendSeparator();
            }
            if (dynamic_cast<CGraphicImage*>(first.get()) && IsFeatureEnabled(0x8) && !first->IsEmpty())
                item(menu, kCmdFitPlaceholderToImage,
                     surfaceText("graphics.CEditor.FitToBitmapMenu", "Fit placeholder to image"), nullptr);
        }
        // With few features enabled the menu can still be empty at this point, and a separator
        // would then be its first entry.
        if (menu->GetMenuItemCount() > 0)
            AppendMenuSeparator(menu);
        if (IsFeatureEnabled(0x10)) {
            item(menu, kCmdClear, surfaceText("graphics.CEditor.ClearMenu", "&Clear"),
                 surfaceSkin("16x16_clear_content.png"));
            AppendMenuSeparator(menu);
        }
        // A lone element has no order to change. IsCommandEnabled is stricter and also refuses
        // when everything is selected.
        if (document && document->GetCount() > 1) {
            if (IsFeatureEnabled(0x20))
                item(menu, kCmdToFront, surfaceText("graphics.CEditor.ToFrontMenu", "&Send to front"),
                     surfaceSkin("16_16_frontbutton.png"));
            if (IsFeatureEnabled(0x40))
                item(menu, kCmdToBack, surfaceText("graphics.CEditor.ToBackMenu", "&Send to back"),
                     surfaceSkin("16x16_backbutton.png"));
            AppendMenuSeparator(menu);
        }
        // The outer test reads element flag 0x200, the inner ones feature bits 0x80 and 0x100. The
        // flip block below has the same shape with element flag 0x400.
        if (!surfaceAnyFlag(m_selection, 0x200)) {
            if (IsFeatureEnabled(0x80))
                item(menu, kCmdRotateLeft, surfaceText("graphics.CEditor.RotateLeftMenu", "Rotate Left"),
                     surfaceSkin("16x16_RotateLeft.png"));
            if (IsFeatureEnabled(0x100))
                item(menu, kCmdRotateRight, surfaceText("graphics.CEditor.RotateRightMenu", "Rotate Right"),
                     surfaceSkin("16x16_RotateRight.png"));
        }
        if (!surfaceAnyFlag(m_selection, 0x400)) {
            if (IsFeatureEnabled(0x200))
                item(menu, kCmdFlipVertical, surfaceText("graphics.CEditor.MirrorXMenu", "Flip vertical"),
                     surfaceSkin("16x16_mirror_x.png"));
            if (IsFeatureEnabled(0x400))
                item(menu, kCmdFlipHorizontal, surfaceText("graphics.CEditor.MirrorYMenu", "Flip horizontal"),
                     surfaceSkin("16x16_mirror_y.png"));
        }
        AppendMenuSeparator(menu);

        // The arrange submenu needs the feature, a background layer with elements, and Shift held
        // down while the menu is being built.
        if (IsFeatureEnabled(0x20000) && m_backgroundLayer && m_backgroundLayer->GetCount() > 0 &&
            graphics::IsShiftDown()) {
            auto* arrange = new wxMenu();
            // Both ends of the range count, hence the + 1: ids 100 to 199 would give 100 presets.
            const int capacity = kCmdArrangePresetLast - kCmdArrangePresetFirst + 1;
            // Each of the six types gets its own submenu listing the same controls, and all share
            // one id range. With room for 100 presets and 20 controls, types 0 to 4 use up the
            // range and the submenu of type 5 stays empty.
            for (int type = 0; type <= 5; ++type) {
                auto* sub = new wxMenu();
                auto add = [&](const peru::P<CGraphicElement>& control) {
                    // Ids past the preset range belong to other commands.
                    if (static_cast<int>(m_arrangePresets.size()) >= capacity)
                        return;
                    const CDoubleRect rect = control->GetBoundingRect();
                    // Stores the rectangle, not the control, so applying the preset later uses the
                    // bounds as they were when the menu was built.
                    m_arrangePresets.push_back({type, rect});
                    const auto* c = dynamic_cast<const CGraphicControl*>(control.get());
                    // The entry is pushed first, so the size already includes it and the - 1 makes
                    // up for that. The first preset gets kCmdArrangePresetFirst, the third
                    // kCmdArrangePresetFirst + 2, matching list positions 0 and 2.
                    AppendMenuItem(sub, kCmdArrangePresetFirst - 1 + static_cast<int>(m_arrangePresets.size()),
                                   c ? c->GetMenuText() : control->GetName());
                };
                // Two passes over the layer put the controls under the click first and the others
                // below a separator. The ids therefore follow the order shown, not the order in
                // the layer.
                bool inside = false;
                for (int i = 0; i < m_backgroundLayer->GetCount(); ++i) {
                    const peru::P<CGraphicElement> control = m_backgroundLayer->GetElement(i);
                    if (control->GetBoundingRect().contains(m_insertionPoint.x, m_insertionPoint.y)) {
                        add(control);
                        inside = true;
                    }
                }
                if (inside)
                    sub->AppendSeparator();
                for (int i = 0; i < m_backgroundLayer->GetCount(); ++i) {
                    const peru::P<CGraphicElement> control = m_backgroundLayer->GetElement(i);
                    if (!control->GetBoundingRect().contains(m_insertionPoint.x, m_insertionPoint.y))
                        add(control);
                }
                AppendSubMenu(arrange, sub, ArrangeTypeToStr(type), nullptr);
            }
            AppendSubMenu(menu, arrange, surfaceText("graphics.CEditor.ArrangeMenu", "&Arrange"), nullptr);
            if (menu->GetMenuItemCount() > 0)
                AppendMenuSeparator(menu);
        }
    }

    // The clipboard entries are listed whenever their feature is on and greyed when they cannot
    // act, so they do not disappear with the selection. Paste depends on the clipboard instead of
    // on the selection.
    const bool selected = n > 0;
    if (IsFeatureEnabled(0x800))
        item(menu, kCmdCut, surfaceText("graphics.CEditor.CutMenu", "Cut") + "\tCtrl+X", surfaceSkin("16x16_Cut.png"))
            ->Enable(selected);
    if (IsFeatureEnabled(0x1000))
        item(menu, kCmdCopy, surfaceText("graphics.CEditor.CopyMenu", "Copy") + "\tCtrl+C",
             surfaceSkin("16x16_Copy.png"))
            ->Enable(selected);
    if (IsFeatureEnabled(0x2000))
        item(menu, kCmdPaste, surfaceText("graphics.CEditor.PasteMenu", "Paste") + "\tCtrl+V",
             surfaceSkin("16x16_Paste from Clipboard.png"))
            ->Enable(surfaceClipboardOffers());
    if (IsFeatureEnabled(0x40000))
        item(menu, kCmdDuplicate, surfaceText("graphics.CEditor.DuplicateMenu", "Duplicate") + "\tCtrl+D",
             surfaceSkin("16x16_duplicate.png"))
            ->Enable(selected);
    if (IsFeatureEnabled(0x4000))
        item(menu, kCmdDelete, surfaceText("graphics.CEditor.DeleteMenu", "&Delete") + "\tDelete",
             surfaceSkin("16x16_Remove (Delete).png"));
}

} // namespace graphics::components
