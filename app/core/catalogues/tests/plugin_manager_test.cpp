/*
 * Tests the descriptor catalogue against real folders: small XML files are written to a new
 * temporary directory, a manager is pointed at it, and the slots and the general list are checked.
 * The string builders supply the descriptors, and writeDedicated fills all eight slots, so a test
 * adds only what it examines. Two further tests work without a manager, one on the parameter
 * parser and one on single animation items. Error cases are checked by code and message text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/image.h>

#include "app/core/catalogues/plugin_manager.h"
#include "framework/core/error/app_error.h"

namespace {

using peru::P;

std::string makeTempFolder()
{
    // TMPDIR must be set in the environment. mkdtemp overwrites the six X characters in place, so
    // the string returned below is the real folder name.
    std::string pattern = std::string(std::getenv("TMPDIR")) + "/pluginsXXXXXX";
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// The duration uses a decimal comma, and the first test expects it to load as 2.5. The .kseq file
// is never written, yet loadAll accepts these descriptors, so for hasSource it is enough that the
// source is named.
std::string transition(const std::string& name, int specialUse, const std::string& params = "<params hide=\"false\"/>",
                       const std::string& textId = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><transitionfile><name specialuse=\"" +
           std::to_string(specialUse) + "\" text=\"" + name + "\" textid=\"" + textId +
           "\" defaultduration=\"2,5\"/><sequence src=\"" + name + ".kseq\"/>" + params + "</transitionfile>";
}

// Without a source the params element is left out as well; the test of code 100 loads a descriptor
// of this shape.
std::string filter(const std::string& name, int specialUse, bool withSource = true)
{
    return "<filterfile><name specialuse=\"" + std::to_string(specialUse) + "\" text=\"" + name + "\"/>" +
           (withSource ? "<filter src=\"" + name + ".kfilter\"/><params hide=\"false\"/>" : std::string()) +
           "</filterfile>";
}

// Two empty folders under a fresh root. Each call of manager() makes a new catalogue that has
// loaded nothing yet, so files may be written up to the call of loadAll.
struct Folders
{
    Folders()
    {
        const std::string root = makeTempFolder();
        animations = root + "/animations";
        filters = root + "/filter";
        ::mkdir(animations.c_str(), 0700);
        ::mkdir(filters.c_str(), 0700);
    }
    P<med::CPluginManager> manager() const
    {
        return peru::adoptPtr(new med::CPluginManager(wxFileName::DirName(wxString::FromUTF8(animations)),
                                                      wxFileName::DirName(wxString::FromUTF8(filters))));
    }
    // Every dedicated descriptor, loadable.
    void writeDedicated() const
    {
        // Three transition codes and five filter codes fill the eight slots and put nothing into
        // the general list, so with these files alone loadAll returns false.
        write(animations + "/transition_none.xml", transition("None", 1));
        write(animations + "/transition_still.xml", transition("Still", 2));
        write(animations + "/transition_kenburns.xml", transition("KenBurns", 3));
        for (int code : {100, 101, 102, 103, 105})
            write(filters + "/filter_" + std::to_string(code) + ".xml", filter("F" + std::to_string(code), code));
    }
    std::string animations;
    std::string filters;
};

TEST(PluginManager, DedicatedSlotsAndTheGeneralList)
{
    Folders f;
    f.writeDedicated();
    ::mkdir((f.animations + "/zz").c_str(), 0700);
    write(f.animations + "/transition_a.xml", transition("Crossfade", 0, "<params hide=\"false\"/>", "med.cross"));
    // Listed after transition_still.xml (listings are sorted, folders in their place): this one keeps the slot.
    write(f.animations + "/zz/transition_still2.xml", transition("Still later", 2));
    // Of the next five files only WrongFamily gets into the list, because 100 is not a code of the
    // transition scan. Hidden lacks hide="false", NoParams has no params element, the broken file
    // is not well-formed XML, and other.xml does not match the pattern.
    write(f.animations + "/transition_hidden.xml", transition("Hidden", 0, "<params/>"));
    write(f.animations + "/transition_noparams.xml", transition("NoParams", 0, ""));
    write(f.animations + "/transition_wrongfamily.xml", transition("WrongFamily", 100));
    write(f.animations + "/transition_broken.xml", "<transitionfile><name");
    write(f.animations + "/other.xml", transition("NotMatched", 0));
    // 104 has no slot, and 1 has one only in the transition scan, so these two filters join the
    // general list. The third file has the root element of a transition and is dropped.
    write(f.filters + "/filter_general.xml", filter("Sepia", 104));
    write(f.filters + "/filter_one.xml", filter("FilterOne", 1));
    write(f.filters + "/filter_root.xml", transition("WrongRoot", 0));

    P<med::CPluginManager> manager = f.manager();
    EXPECT_TRUE(manager->loadAll());
    std::vector<wxString> names;
    for (std::int32_t i = 0; i < manager->getTransitionCount(); ++i)
        names.push_back(manager->getTransitionName(i));
    // Transitions come before filters because loadAll scans them first; within a folder the sorted
    // file names give the order.
    ASSERT_EQ(names, (std::vector<wxString>{"Crossfade", "WrongFamily", "Sepia", "FilterOne"}));
    EXPECT_EQ(manager->getTransitionName(manager->getTransitionCount()), "");
    EXPECT_EQ(manager->getTransitionName(-1), "");
    EXPECT_EQ(manager->getSpecialTransition2()->getName(), "Still later");
    EXPECT_EQ(manager->getSpecialTransition3()->getName(), "KenBurns");
    EXPECT_EQ(manager->getSpecialFilter101()->getName(), "F101");
    EXPECT_DOUBLE_EQ(manager->getTransition(0)->getDefaultDuration(), 2.5);
    // The source is named relative to the descriptor, so its full path lies in the descriptor's
    // folder.
    EXPECT_EQ(manager->getTransition(0)->getSourceFile().GetFullPath(),
              wxString::FromUTF8(f.animations + "/Crossfade.kseq"));

    // The descriptor is called "None"; the lookup ignores case and answers with -2 because it sits
    // in a slot and has no index.
    EXPECT_EQ(manager->findByName("none"), -2);
    EXPECT_EQ(manager->findByName("SEPIA"), 2);
    EXPECT_EQ(manager->findByName("MED.CROSS"), 0) << "by text id";
    EXPECT_EQ(manager->findByName("nothing"), -1);

    // Loading again starts the general list afresh.
    EXPECT_TRUE(manager->loadAll());
    // If loadAll did not clear the list first, the second run would leave eight entries.
    EXPECT_EQ(manager->getTransitionCount(), 4);
}

// Links to folders are followed, each real folder once: a loop back to the top and a second name for a
// folder neither hold the scan nor list a descriptor twice.
TEST(PluginManager, LinkLoopsAndAliasesListEachDescriptorOnce)
{
    Folders f;
    f.writeDedicated();
    ::mkdir((f.animations + "/more").c_str(), 0700);
    write(f.animations + "/more/transition_a.xml", transition("Crossfade", 0));
    // The links "up" and "loop" both lead to the animations folder, which the scan marks before it
    // starts walking. "same" is a second name for "more" and has the same device and inode pair,
    // so only one of the two is entered.
    ASSERT_EQ(::symlink("..", (f.animations + "/more/up").c_str()), 0);
    ASSERT_EQ(::symlink(f.animations.c_str(), (f.animations + "/loop").c_str()), 0);
    ASSERT_EQ(::symlink("more", (f.animations + "/same").c_str()), 0);

    P<med::CPluginManager> manager = f.manager();
    EXPECT_TRUE(manager->loadAll());
    std::vector<wxString> names;
    for (std::int32_t i = 0; i < manager->getTransitionCount(); ++i)
        names.push_back(manager->getTransitionName(i));
    // The file can be reached by several paths, such as more/ and same/, but must be listed once.
    EXPECT_EQ(names, std::vector<wxString>{"Crossfade"});
}

TEST(PluginManager, LoadAllNeedsEverySlotWithASourceAndAGeneralList)
{
    Folders f;
    f.writeDedicated();
    P<med::CPluginManager> manager = f.manager();
    EXPECT_FALSE(manager->loadAll()) << "an empty general list";
    // isLoaded speaks for the slots alone, so it is true here although loadAll has just returned
    // false.
    EXPECT_TRUE(manager->isLoaded());

    write(f.animations + "/transition_a.xml", transition("Crossfade", 0));
    // This overwrites the file from writeDedicated, so the slot for code 100 is filled but has no
    // source. The general list now has an entry, which leaves that slot as the one reason for the
    // failure.
    write(f.filters + "/filter_100.xml", filter("Fade", 100, false));
    EXPECT_FALSE(f.manager()->loadAll());
    P<med::CPluginManager> second = f.manager();
    second->loadAll();
    ASSERT_NE(second->getSpecialFilter100(), nullptr) << "the fade filter loads without source and params";
    EXPECT_FALSE(second->getSpecialFilter100()->hasSource());
    EXPECT_FALSE(second->isLoaded());

    P<med::CPluginManager> missing = peru::adoptPtr(
        new med::CPluginManager(wxFileName::DirName("/no/such/animations"), wxFileName::DirName(f.filters)));
    try {
        missing->loadAll();
        ADD_FAILURE() << "a missing folder raises";
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 8);
        // The readability check comes before the listing, so its message is the one raised. The
        // path ends in a slash because DirName makes a folder name.
        EXPECT_STREQ(error.getMessage(), "transition directory not readable: \"/no/such/animations/\"");
    }
}

TEST(PluginParams, ValidValuesDefaultsAndKinds)
{
    wxXmlNode param(wxXML_ELEMENT_NODE, "param");
    param.AddChild(new wxXmlNode(wxXML_TEXT_NODE, "", "move"));
    // The range stands for 1 to 4 with both ends included, and the values attribute adds 7, which
    // gives the five valid values expected below.
    param.AddAttribute("range", "1,4");
    param.AddAttribute("values", "7");
    param.AddAttribute("default", "7");
    P<med::CPluginParams> move = med::CPluginParams::create();
    move->readFrom("Slide", param);
    EXPECT_EQ(move->getValidValues(), (std::vector<std::int32_t>{1, 2, 3, 4, 7}));
    ASSERT_EQ(move->getValues()->getCount(), 2u);
    auto value = [&](const char* name) {
        return dynamic_cast<med::CExtraParamsFloatValue*>(move->getValues()->findByName(name).get())->getValue();
    };
    // The default 7 selects the pair -1 and 1 for "move"; readFrom has already filled in the
    // values, with no separate call of applyValues.
    EXPECT_DOUBLE_EQ(value("factorX"), -1);
    EXPECT_DOUBLE_EQ(value("factorY"), 1);

    struct Case
    {
        const char* kind;
        int v;
        const char* first;
        double x;
    };
    // "turn" and "clock" set the same value name with opposite signs: 2 gives -1 for "turn" but 1
    // for "clock". No list of valid values is set here, and applyValues is called by hand after
    // the setters.
    for (const Case& c : {Case{"fivepoints", 2, "OffsetX", 1}, Case{"fivepoints", 9, "OffsetY", 0.5},
                          Case{"turn", 2, "factor_clockwise", -1}, Case{"clock", 1, "factor_clockwise", -1},
                          Case{"clock", 2, "factor_clockwise", 1}}) {
        P<med::CPluginParams> p = med::CPluginParams::create();
        p->setKind(c.kind);
        p->setDefaultValue(c.v);
        p->applyValues();
        auto* found = dynamic_cast<med::CExtraParamsFloatValue*>(p->getValues()->findByName(c.first).get());
        ASSERT_NE(found, nullptr) << c.kind;
        EXPECT_DOUBLE_EQ(found->getValue(), c.x) << c.kind << " " << c.v;
    }
    P<med::CPluginParams> fade = med::CPluginParams::create();
    fade->setKind("fadein");
    fade->setDefaultValue(1);
    fade->applyValues();
    // This kind yields a string value where the kinds above yield floats, hence the different
    // cast.
    EXPECT_EQ(dynamic_cast<med::CExtraParamsStringValue*>(fade->getValues()->findByName("fadein").get())->getValue(),
              "true");

    // A default outside the valid values: a known kind fails, an unknown one adds nothing.
    param.DeleteAttribute("default");
    // The node still has its range and values, so 5 is not among 1, 2, 3, 4 and 7. The message
    // shows 2147483647, the largest 32-bit int, and not the 5 from the attribute.
    param.AddAttribute("default", "5");
    try {
        med::CPluginParams::create()->readFrom("Slide", param);
        ADD_FAILURE();
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 6);
        EXPECT_STREQ(error.getMessage(), "CPluginParams::getSelectedValue Animation Slide invalid Default Parameter: "
                                         "2147483647");
    }
    wxXmlNode other(wxXML_ELEMENT_NODE, "param");
    other.AddChild(new wxXmlNode(wxXML_TEXT_NODE, "", "wobble"));
    other.AddAttribute("default", "5");
    P<med::CPluginParams> unknown = med::CPluginParams::create();
    unknown->readFrom("Slide", other);
    EXPECT_EQ(unknown->getValues()->getCount(), 0u);

    wxXmlNode bad(wxXML_ELEMENT_NODE, "param");
    // One entry that is not a number rejects the whole list, and the message quotes the full
    // string, not just the "x".
    bad.AddAttribute("values", "1,x");
    try {
        med::CPluginParams::create()->readFrom("Slide", bad);
        ADD_FAILURE();
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 7);
        EXPECT_STREQ(error.getMessage(),
                     "CPluginParams::setValidValues Animation Slide Parameterstring could not be converted: 1,x");
    }
}

TEST(PluginManager, ABadParameterEndsTheScanWithTheDescriptorsError)
{
    Folders f;
    f.writeDedicated();
    // The default 5 lies outside 1 to 4. Here load throws instead of returning false, so the file
    // is not just skipped: the error passes through scan and loadAll to the caller.
    write(f.animations + "/transition_bad.xml",
          transition("Bad", 0, "<params hide=\"false\"><param range=\"1,4\" default=\"5\">move</param></params>"));
    try {
        f.manager()->loadAll();
        ADD_FAILURE();
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 6);
        EXPECT_NE(std::string(error.getMessage()).find("Animation Bad"), std::string::npos);
    }
}

TEST(PluginItem, PicturesAndDefaultParameters)
{
    Folders f;
    wxImage picture(16, 16);
    picture.SetRGB(wxRect(0, 0, 16, 16), 200, 10, 10);
    ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(f.animations + "/icon.png"), wxBITMAP_TYPE_PNG));
    // The name element has neither a special use nor a duration, and load still succeeds, so both
    // attributes may be left out.
    write(f.animations + "/transition_icons.xml",
          "<transitionfile><name text=\"Turn\"/><sequence src=\"t.kseq\"/><icon src=\"icon.png\"/>"
          "<icon-menu src=\"missing.png\"/><params hide=\"false\"><param values=\"1,2\" default=\"2\">turn</param>"
          "<param values=\"3\" default=\"3\">count</param></params></transitionfile>");
    write(f.animations + "/transition_plain.xml", transition("Plain", 0));
    med::CAnimationItem item;
    ASSERT_TRUE(item.load(wxString::FromUTF8(f.animations + "/transition_icons.xml")));
    ASSERT_NE(item.getIcon(), nullptr);
    ASSERT_NE(item.getDimmedIcon(), nullptr);
    const wxImage dim = item.getDimmedIcon()->ConvertToImage();
    // The saved picture has no alpha channel, so the 120 comes from the dimming.
    EXPECT_EQ(dim.GetAlpha(5, 5), 120);
    // An icon-menu element whose picture is missing gives null, while leaving the element out
    // gives the empty picture checked further down.
    EXPECT_EQ(item.getMenuIcon(), nullptr) << "a menu picture that cannot be loaded";
    P<peru::IBase> params = item.createDefaultParams();
    auto* set = dynamic_cast<med::CExtraParamsImpl*>(params.get());
    // The two param elements give three values together. The comparison below is by pointer: the
    // set holds the descriptor's own value objects, so a change to one shows in the other.
    ASSERT_EQ(set->getCount(), 3u);
    EXPECT_EQ(set->findByName("factor_clockwise"),
              item.getParamDescriptions()[0]->getValues()->findByName("factor_clockwise"))
        << "shared with the descriptor";

    med::CAnimationItem plain;
    ASSERT_TRUE(plain.load(wxString::FromUTF8(f.animations + "/transition_plain.xml")));
    ASSERT_NE(plain.getMenuIcon(), nullptr);
    EXPECT_EQ(plain.getMenuIcon()->GetWidth(), 24) << "without the element, an empty 24 x 24 picture";
    EXPECT_EQ(plain.getIcon(), nullptr);
}

} // namespace
