/*
 * Shows two sets of Ken Burns templates as one icon list and asks for template names in a small
 * dialog. Row numbers run through m_defaults first and go on into m_user, and itemAt turns a row
 * back into an item of the right set. Edits touch m_user alone, in memory, and then refresh
 * rebuilds the rows and their images. The constructor reads the user file and notes its stamp; the
 * destructor decides from the flags and that stamp whether to write it back.
 */
#include "app/production/kenburns_effect_list.h"

#include <string>

#include <sys/stat.h>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"

namespace med {

namespace {

constexpr int kKenBurnsIconSize = 48;

// Rows whose icon is missing show this instead, so every later row keeps its own picture.
wxBitmap kenBurnsPlaceholderIcon()
{
    wxImage image(kKenBurnsIconSize, kKenBurnsIconSize);
    image.SetRGB(wxRect(0, 0, kKenBurnsIconSize, kKenBurnsIconSize), 200, 200, 200);
    image.SetRGB(wxRect(8, 8, kKenBurnsIconSize - 16, kKenBurnsIconSize - 16), 240, 240, 240);
    return wxBitmap(image);
}

// Scales the skin's picture to the fixed size the image list was made for. A missing, invalid or
// failing bitmap ends at the placeholder, so the caller gets a usable icon and needs no error
// handling.
wxBitmap kenBurnsSkinIcon(const wxString& name)
{
    try {
        const peru::P<CSkinManagerBitmap> bitmap =
            getSkinManager()->getBitmap(name, false, false, wxSize(kKenBurnsIconSize, kKenBurnsIconSize));
        if (bitmap && bitmap->getBitmap() && bitmap->getBitmap()->IsOk()) {
            wxImage image = bitmap->getBitmap()->ConvertToImage();
            if (image.GetWidth() != kKenBurnsIconSize || image.GetHeight() != kKenBurnsIconSize)
                image.Rescale(kKenBurnsIconSize, kKenBurnsIconSize, wxIMAGE_QUALITY_HIGH);
            return wxBitmap(image);
        }
    } catch (const peru::CError&) {
    }
    return kenBurnsPlaceholderIcon();
}

} // namespace

wxString CKenBurnsEffectList::userFilePath()
{
    return wxFileName(getMovieEditorApp()->getUserFolder().GetPath(), "kenburns_effects.xml").GetFullPath();
}

CKenBurnsEffectList::CKenBurnsEffectList(wxWindow* parent, wxWindowID id)
    : wxListView(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_ICON | wxVSCROLL | wxLC_SINGLE_SEL),
      m_images(new wxImageList(kKenBurnsIconSize, kKenBurnsIconSize, true, 1)),
      m_defaults(getMovieEditorApp()->getKenBurnsTemplates()), m_user(CKenBurnsEffectListLoader::create())
{
    // With this fallback m_defaults is set for the list's whole life, and the row arithmetic can
    // use it without null checks.
    if (!m_defaults)
        m_defaults = CKenBurnsEffectListLoader::create();
    const wxString path = userFilePath();
    const wxString problem = loadUserKenBurnsTemplates(*m_user, path);
    // After a problem, saving stays allowed only if no file is left at the path. If one is still
    // there, saving is switched off and the problem text becomes the reason given by
    // getUnchangeableReason.
    if (!problem.empty()) {
        getMovieEditorApp()->logError(problem);
        m_saveOnClose = !wxFileName::FileExists(path);
        if (!m_saveOnClose)
            m_unchangeable = problem;
    }
    // Taken after the load, so the stamp describes the path as the load left it, even if that
    // means no file.
    m_readStamp = stampOf(path);
    // Icon lists take no columns here, so the "Effects" header has nowhere to go.
    SetImageList(m_images, wxIMAGE_LIST_NORMAL);
    refresh();
}

CKenBurnsEffectList::~CKenBurnsEffectList()
{
    // Another copy of the program running beside this one may have saved templates since this list read the file: an
    // unchanged list written over them would lose them.
    if (m_saveOnClose && (m_changed || stampOf(userFilePath()) == m_readStamp) && !m_user->save(userFilePath()))
        getMovieEditorApp()->logError(
            wxString::Format("The Ken Burns templates could not be written to \"%s\".", userFilePath()));
    // SetImageList leaves ownership with the caller, so the control is first detached from the
    // images and they are deleted here.
    SetImageList(nullptr, wxIMAGE_LIST_NORMAL);
    delete m_images;
}

// Identifies a file's state by inode, size and modification time. A file that cannot be examined
// gives the default stamp, so "missing then" equals "missing now", while a file put in its place
// by renaming differs by its inode even at equal size.
CKenBurnsEffectList::FileStamp CKenBurnsEffectList::stampOf(const wxString& path)
{
    struct stat status
    {
    };
    if (::stat(peru::toNativePathWx(path).c_str(), &status) != 0)
        return {};
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns become 2000000005.
    return {true, static_cast<std::uint64_t>(status.st_ino), static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

std::size_t CKenBurnsEffectList::getTemplateCount() const
{
    return m_defaults->getCount() + m_user->getCount();
}

// Checks only the lower bound: with 10 defaults, row 10 is the first user template, and a row past
// the end also answers true. The range check is in itemAt.
bool CKenBurnsEffectList::isUserTemplate(long row) const
{
    return row >= static_cast<long>(m_defaults->getCount());
}

// Null outside the list. With 10 defaults, row 12 is item 2 of the user's templates.
peru::P<CKenBurnsEffectListLoaderItem> CKenBurnsEffectList::itemAt(long row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= getTemplateCount())
        return nullptr;
    if (!isUserTemplate(row))
        return m_defaults->getItem(static_cast<std::size_t>(row));
    return m_user->getItem(static_cast<std::size_t>(row) - m_defaults->getCount());
}

// Null for a row outside the list, such as the -1 of an empty selection, so callers must check.
peru::P<CKenBurnsParams> CKenBurnsEffectList::getTemplateParams(long row) const
{
    const peru::P<CKenBurnsEffectListLoaderItem> item = itemAt(row);
    return item ? item->getParams() : nullptr;
}

// Copies the six values into the new item's own parameters, so the caller keeps its object to
// itself. Names are not compared with those already there; the file is written only when the list
// is destroyed.
void CKenBurnsEffectList::addTemplate(const wxString& name, const CKenBurnsParams& params)
{
    peru::P<CKenBurnsEffectListLoaderItem> item = CKenBurnsEffectListLoaderItem::create();
    item->setText(name);
    item->getParams()->setStart(params.getStartX(), params.getStartY(), params.getStartZ());
    item->getParams()->setEnd(params.getEndX(), params.getEndY(), params.getEndZ());
    m_user->append(item);
    m_changed = true;
    refresh();
}

// The row counts through the whole list. A default's row gives a negative user index (row 3 of 10
// defaults gives -7) and removes nothing, but the rows are rebuilt and the selection is lost even
// then.
void CKenBurnsEffectList::removeTemplate(long row)
{
    const long userRow = row - static_cast<long>(m_defaults->getCount());
    if (userRow >= 0 && static_cast<std::size_t>(userRow) < m_user->getCount()) {
        m_user->remove(static_cast<std::size_t>(userRow));
        m_changed = true;
    }
    refresh();
}

wxString CKenBurnsEffectList::OnGetItemText(long row, long) const
{
    const peru::P<CKenBurnsEffectListLoaderItem> item = itemAt(row);
    if (!item)
        return wxString();
    // Defaults are translated by their text id, with their own text passed along; a user's
    // template shows the name as it was typed.
    if (!isUserTemplate(row))
        return peru::localizeWx(peru::String(std::string(item->getTextId().utf8_str())),
                                peru::String(std::string(item->getText().utf8_str())));
    return item->getText();
}

int CKenBurnsEffectList::OnGetItemImage(long row) const
{
    // The row number serves as the image index because refresh adds one image for each row, in row
    // order.
    return static_cast<int>(row);
}

// The toolkit keeps no virtual icon lists here, so every row is filled again, each with its own image.
void CKenBurnsEffectList::refresh()
{
    Freeze();
    DeleteAllItems();
    m_images->RemoveAll();
    for (std::size_t i = 0; i < m_defaults->getCount(); ++i) {
        const peru::P<CKenBurnsEffectListLoaderItem> item = m_defaults->getItem(i);
        const bool complete = !item->getTextId().empty() && !item->getImage().empty();
        m_images->Add(complete ? kenBurnsSkinIcon(item->getImage()) : kenBurnsPlaceholderIcon());
    }
    // Loaded once and added once per user template, which keeps the image count equal to the row
    // count.
    const wxBitmap userIcon = kenBurnsSkinIcon("48x48_kenburns_usertemplate.png");
    for (std::size_t i = 0; i < m_user->getCount(); ++i)
        m_images->Add(userIcon);
    const long count = static_cast<long>(getTemplateCount());
    for (long row = 0; row < count; ++row)
        InsertItem(row, OnGetItemText(row, 0), OnGetItemImage(row));
    Thaw();
}

// clang-format off
wxBEGIN_EVENT_TABLE(CKenBurnsNameDialog, wxDialog)
    EVT_BUTTON(XRCID("OkButton"), CKenBurnsNameDialog::onOk)
    EVT_BUTTON(XRCID("CancelButton"), CKenBurnsNameDialog::onCancel)
    EVT_BUTTON(XRCID("HelpButton"), CKenBurnsNameDialog::onHelp)
wxEND_EVENT_TABLE()
// clang-format on

CKenBurnsNameDialog::CKenBurnsNameDialog(wxWindow* parent)
{
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.KenBurnsNameDialog"));
    // Escape clicks Cancel: the toolkit looks for a button of its own Cancel id, which this layout's has not.
    SetEscapeId(XRCID("CancelButton"));
    // Stays 0 when there is no icon or its bitmap cannot be loaded; the text below then gets that
    // width too.
    int iconWidth = 0;
    if (auto* icon = XRCCTRL(*this, "TopLeftIcon", wxStaticBitmap)) {
        try {
            const peru::P<CSkinManagerBitmap> bitmap = getSkinManager()->getBitmap(wxS("32x32_kenburns_settings.png"));
            icon->SetBitmap(*bitmap->getBitmap());
            iconWidth = bitmap->getBitmap()->GetWidth();
        } catch (const peru::CError&) {
        }
    }
    if (auto* first = XRCCTRL(*this, "FirstTextLabel", wxStaticText))
        first->SetLabel(peru::localizeWx("med.CKenBurnsNameDialog.firstlabel", "Edit template name"));
    if (auto* second = XRCCTRL(*this, "SecondTextLabel", wxStaticText)) {
        second->SetLabel(peru::localizeWx("med.CKenBurnsNameDialog.secondlabel",
                                          "In this window you can edit the name for your KenBurns effect template."));
        // Wrapping breaks the label as it stands, so it follows SetLabel, and Layout comes after
        // it because the text may have grown taller. A dialog 400 wide with a 32 wide icon leaves
        // 338 for the text.
        second->Wrap(GetSize().GetWidth() - iconWidth - 30);
    }
    Layout();
}

// The name is both the text offered and the result; after a cancel it is left as it was.
bool CKenBurnsNameDialog::run(wxString& name)
{
    peru::centreOnOwner(*this);
    if (auto* edit = XRCCTRL(*this, "NameEdit", wxTextCtrl))
        edit->SetValue(name);
    if (ShowModal() != wxID_OK)
        return false;
    if (auto* edit = XRCCTRL(*this, "NameEdit", wxTextCtrl))
        name = edit->GetValue();
    return true;
}

// An empty name keeps the dialog open after the message, so run cannot return true with an empty
// text from the field. A name of blanks alone passes.
void CKenBurnsNameDialog::onOk(wxCommandEvent&)
{
    auto* edit = XRCCTRL(*this, "NameEdit", wxTextCtrl);
    if (edit && edit->GetValue().empty()) {
        wxMessageBox(
            peru::localizeWx("med.CKenBurnsNameDialog.missingname.message", "Please enter a name for the template."),
            peru::localizeWx("med.CKenBurnsNameDialog.missingname.caption", "Missing templatename"), wxOK, this);
        return;
    }
    EndModal(wxID_OK);
}

void CKenBurnsNameDialog::onCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CKenBurnsNameDialog::onHelp(wxCommandEvent&)
{
    getMovieEditorApp()->showHelpTopic("med_CKenBurnsDialog");
}

} // namespace med
