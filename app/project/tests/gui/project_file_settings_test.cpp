// The slideshow's settings written into a project and read back: which keys appear, and how odd
// values read back, also under a locale whose decimal separator is ",".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <wx/filename.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/files/project_file_reader.h"
#include "app/project/files/slideshow_project_settings.h"
#include "app/core/catalogues/plugin_manager.h"
#include "app/project/model/slide_duration_defaults.h"
#include "render/writers/xml_writer.h"

namespace {

using peru::P;

// Three installed transitions: "Crossfade", "Wipe", "Slide".
P<med::CPluginManager> settingsCatalogue()
{
    // Built once and shared by the tests. A failed build leaves it null, so the next call tries
    // again in a new folder.
    static P<med::CPluginManager> catalogue;
    if (catalogue)
        return catalogue;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/settings-transitions-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return nullptr;
    const std::string animations = folder + "/animations";
    // Stays empty: the manager takes a folder for each kind, and only transitions are needed here.
    const std::string filters = folder + "/filter";
    ::mkdir(animations.c_str(), 0700);
    ::mkdir(filters.c_str(), 0700);
    // Each stream is a temporary closed at the end of its pass, so the three files are complete
    // before loadTransitions reads them.
    for (const char* name : {"Crossfade", "Wipe", "Slide"})
        std::ofstream(animations + "/transition_" + name + ".xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><transitionfile><name text=\"" << name
            << "\"/><sequence src=\"" << name << ".kseq\"/><params hide=\"false\"/></transitionfile>";
    catalogue = peru::adoptPtr(new med::CPluginManager(wxFileName::DirName(wxString::FromUTF8(animations)),
                                                       wxFileName::DirName(wxString::FromUTF8(filters))));
    // Anything but exactly three transitions gives null, which stops the tests at their first
    // assertion instead of failing later in a lookup.
    if (!catalogue->loadTransitions() || catalogue->getTransitionCount() != 3)
        catalogue = nullptr;
    return catalogue;
}

P<med::CPluginItem> settingsTransition(const char* name)
{
    // The catalogue is used without a check, so a test asserts settingsCatalogue() before it calls
    // this.
    const P<med::CPluginManager> catalogue = settingsCatalogue();
    return catalogue->getTransition(catalogue->findByName(name));
}

// Switches the numeric locale for one test and back.
class SettingsLocale
{
public:
    // A null name keeps the current locale and counts as active. If the named locale is not
    // installed, setlocale changes nothing and active() returns false.
    explicit SettingsLocale(const char* name)
    {
        // Copied into a string, because a later setlocale call may overwrite the text that the
        // returned pointer refers to.
        m_previous = std::setlocale(LC_ALL, nullptr);
        m_active = name == nullptr || std::setlocale(LC_ALL, name) != nullptr;
    }
    // Being a destructor, this also restores the locale when an ASSERT leaves the test early or
    // the loop continues.
    ~SettingsLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

// The two durations are passed beside the settings object, so the text holds these values whatever
// durations the object has. The title goes in through the writer's own call.
wxString settingsWrite(const med::CSlideDuration& settings, double picture, double transition)
{
    const P<med::CXmlWriter> writer = med::CXmlWriter::create(true, 2);
    writer->setTitle(settings.getTitle());
    med::writeSlideshowSettings(*writer, settings, picture, transition);
    return writer->getXml();
}

P<med::CSettingsReader> settingsParse(const wxString& text)
{
    P<med::CSettingsReader> reader = med::CSettingsReader::create(settingsCatalogue(), false);
    reader->setText(text);
    // A failed parse is recorded together with its text, and the reader is still returned, so the
    // caller's checks run as well.
    EXPECT_TRUE(reader->parse()) << text;
    return reader;
}

// Keeps the order of the items, so a comparison with a list of names also checks their order.
std::vector<std::string> settingsNames(const std::vector<P<med::CPluginItem>>& items)
{
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(item->getName().utf8_string());
    return names;
}

// A null fixedTransition stands for the three random ones. automaticColour matters to the checks
// only where background is true.
struct SettingsCase
{
    const char* name;
    bool autoLength;
    bool background;
    bool automaticColour;
    const char* fixedTransition;
};

TEST(ProjectFileSettings, SavedSettingsLoadEqualAlsoUnderACommaLocale)
{
    ASSERT_TRUE(settingsCatalogue());
    const SettingsCase cases[] = {
        {"automatic length, three random transitions", true, false, true, nullptr},
        {"fixed length, background with automatic colour", false, true, true, "Wipe"},
        {"background with its own colour", false, true, false, "Crossfade"},
    };
    // The null entry runs the cases under the locale already in effect. It needs the cast because
    // a braced list of nullptr and a string literal has no common type to deduce.
    for (const char* locale : {static_cast<const char*>(nullptr), "de_DE.UTF-8"}) {
        SettingsLocale switched(locale);
        if (!switched.active()) {
            // A missing locale is a failure, not a skip. Null never gets here, as it always counts
            // as active, so printing the name is possible.
            ADD_FAILURE() << "locale " << locale << " is not installed";
            continue;
        }
        for (const SettingsCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (locale ? " under de_DE" : ""));
            med::CSlideDuration saved(med::slideDurationDefaultsOfApp());
            saved.setAutoLengthEnabled(c.autoLength);
            saved.setTransitionProportion(0.25);
            saved.setBackgroundEnabled(c.background);
            saved.setBackgroundCastShadows(false);
            saved.setBackgroundAutomaticColor(c.automaticColour);
            // Set in each case, though the text may hold it only where the background is on and
            // its colour is not automatic: of the three cases, just the last.
            saved.setBackgroundColor(wxColour(0x12, 0xab, 0xef));
            saved.setGlobalFadeInOut(true);
            saved.setKenBurnsEffect(true);
            saved.setKenBurnsEffectType(2);
            saved.setTitle("Summer");
            if (c.fixedTransition)
                saved.setTransition(settingsTransition(c.fixedTransition));
            else
                saved.setRandomTransitions(
                    {settingsTransition("Slide"), settingsTransition("Crossfade"), settingsTransition("Wipe")});

            const wxString text = settingsWrite(saved, 3.75, 1.5);
            // The two keys exclude each other: "Wipe" and "Crossfade" write transition, while the
            // case without a fixed transition writes randomplugins.
            EXPECT_EQ(text.Contains("key=\"transition\""), c.fixedTransition != nullptr);
            EXPECT_EQ(text.Contains("key=\"randomplugins\""), c.fixedTransition == nullptr);
            EXPECT_EQ(text.Contains("key=\"background.color\""), c.background && !c.automaticColour);
            EXPECT_FALSE(text.Contains("3,75")) << text;

            const P<med::CSettingsReader> reader = settingsParse(text);
            med::CSlideDuration loaded(med::slideDurationDefaultsOfApp());
            // Starts from 0.9 and the opposite background flag, so values that match the saved
            // ones can only have come from the text.
            loaded.setTransitionProportion(0.9);
            loaded.setBackgroundEnabled(!c.background);
            med::readSlideshowSettings(*reader, loaded, settingsCatalogue());
            EXPECT_DOUBLE_EQ(loaded.getPictureDuration(), 3.75);
            EXPECT_DOUBLE_EQ(loaded.getTransitionDuration(), 1.5);
            EXPECT_EQ(loaded.getAutoLengthEnabled(), c.autoLength);
            // The proportion comes back only with automatic length: the first case goes from 0.9
            // to 0.25, the other two keep their 0.9.
            EXPECT_DOUBLE_EQ(loaded.getTransitionProportion(), c.autoLength ? 0.25 : 0.9);
            EXPECT_EQ(loaded.getBackgroundEnabled(), c.background);
            if (c.background) {
                EXPECT_FALSE(loaded.getBackgroundCastShadows());
                EXPECT_EQ(loaded.getBackgroundAutomaticColor(), c.automaticColour);
                if (!c.automaticColour) {
                    EXPECT_EQ(loaded.getBackgroundColor(), wxColour(0x12, 0xab, 0xef));
                }
            }
            EXPECT_TRUE(loaded.getGlobalFadeInOut());
            EXPECT_TRUE(loaded.getKenBurnsEffect());
            EXPECT_EQ(loaded.getKenBurnsEffectType(), 2);
            EXPECT_EQ(loaded.getTitle(), "Summer");
            EXPECT_FALSE(loaded.isTitleDefault());
            if (c.fixedTransition) {
                // ASSERT, because the next line dereferences the transition.
                ASSERT_TRUE(loaded.getTransition());
                EXPECT_EQ(loaded.getTransition()->getName(), c.fixedTransition);
                EXPECT_TRUE(loaded.getRandomTransitions().empty());
            } else {
                EXPECT_FALSE(loaded.getTransition());
                EXPECT_EQ(settingsNames(loaded.getRandomTransitions()),
                          (std::vector<std::string>{"Slide", "Crossfade", "Wipe"}));
            }
        }
    }
}

// A project text with the given settings elements and title.
wxString settingsProject(int version, const std::string& settings, const std::string& title = "name=\"Trip\"")
{
    // Settings and title are pasted in unescaped, so they must already be valid XML; the title
    // argument is a run of attributes, not the bare name.
    return wxString::FromUTF8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><movieeditor version=\"" +
                              std::to_string(version) + "\" slideshow=\"true\"><title " + title +
                              "/><display-system norm=\"pal\" aspect-ratio=\"16:9\"/><settings>" + settings +
                              "</settings></movieeditor>");
}

std::string settingsEntry(const char* key, const char* value)
{
    return std::string("<setting key=\"") + key + "\" value=\"" + value + "\"/>";
}

TEST(ProjectFileSettings, OddValuesReadBackByTheirOwnRules)
{
    ASSERT_TRUE(settingsCatalogue());
    SettingsLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active());
    // Each row gives the settings text and the two durations expected from it. A zero, a missing
    // and an unreadable picture duration all end at 5.0, with 2.5 for the transition. The last row
    // checks the point as separator: a conversion following the German locale would stop there and
    // make 2 of "2.5".
    struct
    {
        const char* name;
        std::string settings;
        double picture;
        double transition;
    } durations[] = {
        {"zero picture duration", settingsEntry("pictureduration", "0"), 5.0, 2.5},
        {"none given", "", 5.0, 2.5},
        {"no number", settingsEntry("pictureduration", "abc") + settingsEntry("transitionduration", "x"), 5.0, 2.5},
        {"decimals with a point", settingsEntry("pictureduration", "2.5") + settingsEntry("transitionduration", "0.75"),
         2.5, 0.75},
    };
    for (const auto& c : durations) {
        SCOPED_TRACE(c.name);
        med::CSlideDuration loaded(med::slideDurationDefaultsOfApp());
        // The temporary reader lives until the end of this full expression, so the reference stays
        // valid during the call.
        med::readSlideshowSettings(*settingsParse(settingsProject(2, c.settings)), loaded, settingsCatalogue());
        EXPECT_DOUBLE_EQ(loaded.getPictureDuration(), c.picture);
        EXPECT_DOUBLE_EQ(loaded.getTransitionDuration(), c.transition);
    }

    const std::string background = settingsEntry("background.enabled", "true") +
                                   settingsEntry("background.automaticcolor", "false") +
                                   settingsEntry("background.color", "#102030");
    for (int version : {1, 2}) {
        med::CSlideDuration loaded(med::slideDurationDefaultsOfApp());
        // Switched on beforehand, and the text says true as well, so the false expected for
        // version 1 shows that such a project turns the background off whatever it holds.
        loaded.setBackgroundEnabled(true);
        med::readSlideshowSettings(*settingsParse(settingsProject(version, background)), loaded, settingsCatalogue());
        EXPECT_EQ(loaded.getBackgroundEnabled(), version == 2) << "version " << version;
    }

    med::CSlideDuration flags(med::slideDurationDefaultsOfApp());
    // A type set beforehand and absent from the text, to show that reading leaves it alone.
    flags.setKenBurnsEffectType(3);
    med::readSlideshowSettings(*settingsParse(settingsProject(2, settingsEntry("kenburnseffect", "TRUE") +
                                                                     settingsEntry("autolengthenabled", "TRUE") +
                                                                     settingsEntry("globalfadeinout", "True"))),
                               flags, settingsCatalogue());
    EXPECT_TRUE(flags.getKenBurnsEffect());
    // The flags differ in how they treat case: "TRUE" and "True" switch on the two flags checked
    // around this one, but "TRUE" does not count as true for the automatic length.
    EXPECT_FALSE(flags.getAutoLengthEnabled());
    EXPECT_TRUE(flags.getGlobalFadeInOut());
    EXPECT_EQ(flags.getKenBurnsEffectType(), 3) << "no type given keeps the current one";

    // A fixed transition that is not installed: the random ones are not read either.
    med::CSlideDuration missing(med::slideDurationDefaultsOfApp());
    // Both kinds are set first, so the empty results below show that reading cleared them. "Wipe"
    // in the random list is installed, so it is the mere presence of the transition key, here with
    // the unknown "Morph", that keeps the list from being read.
    missing.setTransition(settingsTransition("Wipe"));
    missing.setRandomTransitions({settingsTransition("Slide")});
    med::readSlideshowSettings(
        *settingsParse(settingsProject(2, settingsEntry("transition", "Morph") +
                                              "<setting key=\"randomplugins\" count=\"1\"><item value=\"Wipe\"/>"
                                              "</setting>")),
        missing, settingsCatalogue());
    EXPECT_FALSE(missing.getTransition());
    EXPECT_TRUE(missing.getRandomTransitions().empty());

    med::CSlideDuration untitled(med::slideDurationDefaultsOfApp());
    // With an empty name the title is taken from the default attribute and marked as default,
    // unlike "Summer" in the round trip above, which comes back as a title of the user's own.
    const P<med::CSettingsReader> reader = settingsParse(settingsProject(2, "", "name=\"\" default=\"My Show\""));
    med::readSlideshowSettings(*reader, untitled, settingsCatalogue());
    EXPECT_EQ(untitled.getTitle(), "My Show");
    EXPECT_TRUE(untitled.isTitleDefault());
}

} // namespace
