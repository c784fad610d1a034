#pragma once
// The Ken Burns templates as an icon list: the shipped defaults first, then the user's own, which are
// read when the list opens and written back when it closes.
#include <cstddef>
#include <cstdint>

#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "app/core/kenburns/kenburns_effect_list_loader.h"

namespace med {

class CKenBurnsEffectList : public wxListView
{
public:
    CKenBurnsEffectList(wxWindow* parent, wxWindowID id);
    ~CKenBurnsEffectList() override;

    std::size_t getTemplateCount() const;
    bool isUserTemplate(long row) const;
    peru::P<CKenBurnsParams> getTemplateParams(long row) const;
    void addTemplate(const wxString& name, const CKenBurnsParams& params);
    void removeTemplate(long row);
    // Why the user's templates cannot change in this list (its file would be lost by a save), or empty.
    const wxString& getUnchangeableReason() const { return m_unchangeable; }

    wxString OnGetItemText(long row, long column) const override;
    int OnGetItemImage(long row) const override;

    static wxString userFilePath();

private:
    void refresh();
    peru::P<CKenBurnsEffectListLoaderItem> itemAt(long row) const;

    wxImageList* m_images;
    peru::P<CKenBurnsEffectListLoader> m_defaults;
    peru::P<CKenBurnsEffectListLoader> m_user;
    // False when the user file could not be set aside when unreadable, or holds more than the list: saving would
    // destroy it.
    bool m_saveOnClose = true;
    // Whether templates were added or removed here, and the user file as this list read it: an unchanged list
    // writes only over that file, never over one another copy of the program saved meanwhile.
    bool m_changed = false;
    struct FileStamp
    {
        bool exists = false;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const wxString& path);
    FileStamp m_readStamp;
    wxString m_unchangeable;
};

class CKenBurnsNameDialog : public wxDialog
{
public:
    explicit CKenBurnsNameDialog(wxWindow* parent);
    bool run(wxString& name);

private:
    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    wxDECLARE_EVENT_TABLE();
};

} // namespace med
