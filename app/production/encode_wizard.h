#pragma once
// The production wizard: output format, the format's profile, the quality with its file size and
// the target file, read by the produce command once the wizard has finished. The disc-target
// controls (burner, TV standard, disc title) act only while a disc format panel is selected.
#include <cstdint>
#include <map>
#include <vector>

#include <wx/clntdata.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "app/production/bitrate_calculator.h"
#include "app/shell/xrc_help_wizard_page.h"
#include "render/profiles/media_formats.h"

class wxRadioButton;
class wxScrollEvent;
class wxStaticBitmap;
class wxUpdateUIEvent;

namespace graphics::components {
class CAnimationControl;
class CQualityControlGauge;
} // namespace graphics::components

namespace med {

class CEncodeWizard : public common::dialog::wx::CWizard
{
public:
    static constexpr int kWizardId = 6236;
    static constexpr int kFormatRadioId = 6237;
    static constexpr int kProfileRadioId = 6238;
    static constexpr int kDriveTimerId = 6239;

    class CFirstWizardPage : public CXrcHelpWizardPage
    {
    public:
        CFirstWizardPage(common::dialog::wx::CWizard* wizard, const wxString& panelName, const wxString& helpTopic);

        wxWizardPage* GetNext() const override;
        void mapFormat(const profile::IMediaFormat* format, wxWizardPage* page) { m_pages[format] = page; }
        // Null: no format is selected, and the page has no successor.
        void setNextKey(const profile::IMediaFormat* format) { m_key = format; }

    private:
        std::map<const profile::IMediaFormat*, wxWizardPage*> m_pages;
        const profile::IMediaFormat* m_key = nullptr;
    };

    // A radio choice that is alone in its group; a hidden second radio of the group takes the
    // selection away, which a single radio cannot give up on every toolkit.
    class CProfileFormatSelectionPanelBase : public wxPanel
    {
    public:
        const wxString& getId() const { return m_id; }
        wxRadioButton* getRadio() const { return m_radio; }
        bool isSelected() const;
        void setSelected(bool selected);

    protected:
        CProfileFormatSelectionPanelBase(wxWindow* parent, const wxString& id, const wxString& title,
                                         const wxString& description, const std::string& iconName);
        virtual int relayId() const = 0;

    private:
        void onRadio(wxCommandEvent& event);

        wxString m_id;
        wxRadioButton* m_radio = nullptr;
        wxRadioButton* m_deselect = nullptr;
    };

    class CProfileFormatSelectionPanel : public CProfileFormatSelectionPanelBase
    {
    public:
        // profile: null on the first page, where the panel stands for the whole format.
        CProfileFormatSelectionPanel(wxWindow* parent, const wxString& id, const wxString& title,
                                     const wxString& description, const peru::P<profile::IMediaFormat>& format,
                                     const peru::P<profile::IProfile>& profile);

        const peru::P<profile::IMediaFormat>& getFormat() const { return m_format; }
        const peru::P<profile::IProfile>& getProfile() const { return m_profile; }

    protected:
        int relayId() const override { return m_profile ? kProfileRadioId : kFormatRadioId; }

    private:
        peru::P<profile::IMediaFormat> m_format;
        peru::P<profile::IProfile> m_profile;
    };

    // The disc targets: a radio panel without format or profile that always relays as a format choice.
    class CProfileFormatSelectionDVDPanel : public CProfileFormatSelectionPanelBase
    {
    public:
        CProfileFormatSelectionDVDPanel(wxWindow* parent, const wxString& id, const wxString& title,
                                        const wxString& description);

    protected:
        int relayId() const override { return kFormatRadioId; }
    };

    class CProfileFormatSelectionBluRayPanel : public CProfileFormatSelectionPanelBase
    {
    public:
        CProfileFormatSelectionBluRayPanel(wxWindow* parent, const wxString& id, const wxString& title,
                                           const wxString& description, bool flag);
        bool getFlag() const { return m_flag; }

    protected:
        int relayId() const override { return kFormatRadioId; }

    private:
        bool m_flag;
    };

    // The painted title and description beside a panel's radio; a click on it chooses the panel.
    class CProfileFormatSelectionTextPanel : public wxWindow
    {
    public:
        CProfileFormatSelectionTextPanel(wxWindow* owner, const wxString& title, const wxString& description,
                                         wxRadioButton* radio, const wxBitmap* icon);
        ~CProfileFormatSelectionTextPanel() override;

        void PaintTo(wxDC& dc);

    protected:
        wxSize DoGetBestSize() const override;

    private:
        void onPaint(wxPaintEvent& event);

        wxString m_title;
        wxString m_description;
        wxRadioButton* m_radio;
        wxWindow* m_owner;
        wxBitmap* m_icon = nullptr;
    };

    // The write speed of a "SpeedCombo" entry; -1 for automatic.
    class CSpeedComboClientData : public wxClientData
    {
    public:
        explicit CSpeedComboClientData(double speed) : m_speed(speed) {}
        double getSpeed() const { return m_speed; }

    private:
        double m_speed;
    };

    // mode 3 always starts on the first page.
    CEncodeWizard(wxWindow* parent, double duration, int mode);
    ~CEncodeWizard() override;

    // Builds the pages; once, after construction and before run.
    void buildPages();
    bool run();

    peru::P<profile::IMediaFormat> getSelectedFormat() const { return m_selectedFormat; }
    peru::P<profile::IProfile> getSelectedProfile() const { return m_selectedProfile; }
    double getQuality() const;
    std::int64_t getEstimatedSize() const { return m_estimatedSize; }
    peru::P<CBitrateCalculatorResult> getBitrateResult() const;
    wxString getTargetFileName() const;
    bool isUploadChosen() const;
    wxString getServiceUsername() const;
    wxString getServicePassword() const;
    wxString getServiceTitle() const;
    wxString getServiceDescription() const;
    wxString getServiceKeywords() const;
    wxString getDiscLabel() const;
    bool isPalChosen() const;
    bool isAddMenuChosen() const;
    int getDriveSelection() const;
    double getSpeed() const;
    bool isDvdChosen() const { return m_dvdChosen; }
    bool isBlurayChosen() const { return m_blurayChosen; }
    // The flag of the selected Blu-ray panel; false when the selected panel is none.
    bool isBlurayFlagChosen() const;
    // Whether the first selected format panel is a DVD / a Blu-ray panel.
    bool isDvdPanelSelected() const;
    bool isBlurayPanelSelected() const;
    // The burner page's insert-disc texts for the selected disc panel.
    void updateInsertDiscTexts();

    void setTopRightIcon(const wxBitmap& bitmap);
    // Room on every page for the largest picture a format shows at the top right.
    void reserveTopRightRoom();

    const std::vector<CProfileFormatSelectionPanelBase*>& getFormatPanels() const { return m_formatPanels; }
    // The first page's list, and a panel made in it appended to the format panels (the program offers no
    // disc target of its own).
    wxWindow* getFormatList() const { return m_formatList; }
    void addFormatPanel(CProfileFormatSelectionPanelBase* panel);
    const std::vector<CXrcHelpWizardPage*>& getDiscPages() const { return m_discPages; }
    const std::vector<CProfileFormatSelectionPanel*>& getProfilePanels(const profile::IMediaFormat* format) const;
    const std::vector<CXrcHelpWizardPage*>& getCreatedPages() const { return m_createdPages; }
    CFirstWizardPage* getFirstPage() const { return m_firstPage; }
    CXrcHelpWizardPage* getQualityPage() const { return m_qualityPage; }
    CXrcHelpWizardPage* getFilenamePage() const { return m_filenamePage; }
    CXrcHelpWizardPage* getProfilePage(const profile::IMediaFormat* format) const;

    // The upload-time estimate of that many seconds.
    static wxString estimatedTimeText(double seconds);
    // Whether a profile has a video entry for the project's aspect ratio (1: 16:9, 2: 4:3).
    static bool suitsAspectRatio(const profile::IProfile& profile, std::int32_t aspectRatio);

protected:
    // The full path proposed for the target file.
    virtual wxString getDefaultFileName() = 0;
    // Page titles and descriptions by key.
    virtual std::map<wxString, wxString> getPageTexts() = 0;

    CXrcHelpWizardPage* createPage(const wxString& name, bool isFirst, int proportion, const wxString& helpTopic,
                                   const wxString& firstText, const wxString& secondText, const wxBitmap& icon);
    wxPanel* createFormatList(wxWindow* parent, std::vector<peru::P<profile::IMediaFormat>>& outFormats);
    wxPanel* createProfilePanel(wxWindow* parent, const peru::P<profile::IMediaFormat>& format);
    void onPageChanged(wxWizardEvent& event) override;
    // The checks made on leaving a page; a failed one vetoes the change.
    void onPageChanging(wxWizardEvent& event) override;
    // Remembers the choices for the next run.
    void onWizardFinished(wxWizardEvent& event);
    // Bytes free for this user on the volume of the work folder; false when the query fails.
    virtual bool queryWorkFolderFreeSpace(std::int64_t& freeBytes) const;

private:
    wxString pageText(const wxString& key);
    wxBitmap skinBitmap(const std::string& name) const;
    void placeContent(CXrcHelpWizardPage* page, wxWindow* content);
    void updateFileSize();
    void showErrorBox(const char* titleKey, const char* title, const wxString& text);
    bool askQuestion(const char* titleKey, const char* title, const wxString& text);
    // False (after telling the user) when the chosen drive holds no empty disc of the selected kind.
    bool checkDiscPresent(bool dvd, bool bluray, int drive);
    // False (after telling the user) when the typed target cannot be written.
    bool checkTargetFile();
    void pollDrive();
    void refillSpeedList(int drive);

    void onQualityScroll(wxScrollEvent& event);
    void onSelectFile(wxCommandEvent& event);
    void onOpenDrive(wxCommandEvent& event);
    void onFormatChosen(wxCommandEvent& event);
    void onProfileSelected(wxCommandEvent& event);
    void onDriveTimer(wxTimerEvent& event);
    void onUpdateNorm(wxUpdateUIEvent& event);
    void onUpdateService(wxUpdateUIEvent& event);
    void onDefaultNorm(wxCommandEvent& event);
    void onLoginEdited(wxCommandEvent& event);

    wxWindow* control(const char* name) const;

    peru::P<profile::IMediaFormat> m_selectedFormat;
    peru::P<profile::IProfile> m_selectedProfile;
    CFirstWizardPage* m_firstPage = nullptr;
    wxWindow* m_formatList = nullptr;
    CXrcHelpWizardPage* m_qualityPage = nullptr;
    CXrcHelpWizardPage* m_filenamePage = nullptr;
    std::vector<CXrcHelpWizardPage*> m_discPages;
    std::map<const profile::IMediaFormat*, CXrcHelpWizardPage*> m_profilePages;
    double m_duration;
    bool m_dvdChosen = false;
    bool m_blurayChosen = false;
    int m_mode;
    std::vector<peru::P<profile::IMediaFormat>> m_formats;
    std::vector<CProfileFormatSelectionPanelBase*> m_formatPanels;
    std::map<const profile::IMediaFormat*, std::vector<CProfileFormatSelectionPanel*>> m_profilePanels;
    std::map<wxString, wxString> m_pageTexts;
    wxTimer m_driveTimer;
    int m_lastDrive = -1;
    std::vector<CXrcHelpWizardPage*> m_createdPages;
    graphics::components::CQualityControlGauge* m_qualityGauge = nullptr;
    graphics::components::CAnimationControl* m_discAnimation = nullptr;
    std::int64_t m_estimatedSize = 0;
    bool m_loginChecked = false;
    bool m_driveComboFilled = false;

    wxDECLARE_EVENT_TABLE();
};

} // namespace med
