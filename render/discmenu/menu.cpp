/*
 * Converts the menu tree to and from TinyXML elements. A write goes from CMenu down through
 * CPages, CPage and CButton to the states and actions, with writeChild naming and appending each
 * child's element; a read takes the same way down and creates the list children as it meets their
 * elements. Bad data raises CDiscMenuError, which can leave a half-read object behind. Reads
 * append to the lists without emptying them, so reading twice into one object doubles its pages,
 * buttons, states and actions.
 */
#include "render/discmenu/menu.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "framework/core/text/number_conversion.h"
#include "render/description/xml_values.h"

namespace brm::discmenuxml {

namespace xml = kestrel::infilexml::xml;
using detail::CodeText;
using detail::raiseError;

namespace {

// Used in both directions, so a text changed here changes what is read as well as what is written.
const CodeText kStateNames[] = {{CState::kNormal, "normal"}, {CState::kHover, "hover"}};
// kNone has no entry, so an action whose type was not set makes codeToText raise.
const CodeText kActionTypes[] = {{CAction::kPlay, "play"},
                                 {CAction::kSelect, "select"},
                                 {CAction::kBack, "back"},
                                 {CAction::kPage, "page"},
                                 {CAction::kPlayAll, "playall"}};

// CButton::read and CButton::write pair this table by index with their local lists arrays, so the
// orders must agree: entry 1, "onLeft", belongs to m_onLeft.
const char* const kActionLists[] = {"onSelect", "onLeft", "onRight", "onUp", "onDown"};

// Truncated toward zero, kept inside the 32-bit range.
std::int32_t truncated(double value)
{
    // std::clamp hands a NaN through, and converting one to an integer is undefined, so it is
    // caught first.
    if (std::isnan(value))
        return 0;
    // Limiting comes before the cast because an out-of-range double has no defined integer value.
    // 120.9 gives 120, -7.8 gives -7 and 3e9 gives 2147483647.
    const double limited = std::clamp(std::trunc(value), double(std::numeric_limits<std::int32_t>::min()),
                                      double(std::numeric_limits<std::int32_t>::max()));
    return std::int32_t(limited);
}

} // namespace

// --- CAction

peru::P<CAction> CAction::create()
{
    return peru::adoptPtr(new CAction());
}

void CAction::read(const TiXmlElement& element)
{
    const char* type = element.Attribute("type");
    // Kept apart from the table lookup so that a missing type and an unknown one raise different
    // messages.
    if (!type)
        raiseError("no type is set for action");
    m_type = detail::textToCode(kActionTypes, type, "unknown action type");
    if (m_type == kPlay) {
        m_infileId = xml::getTextA(element, "infile-id");
        xml::queryInt(element, "chapter", m_chapter);
    }
    // The target is looked up for a play action too, while a playall action's target attribute is
    // passed over.
    if (m_type != kPlayAll)
        m_target = xml::getTextA(element, "target");
}

void CAction::write(TiXmlElement& element) const
{
    // The lookup runs before the attribute is set, so an action without a valid type raises while
    // the element is still empty.
    element.SetAttribute("type", detail::codeToText(kActionTypes, m_type, "unknown action type"));
    if (m_type == kPlay) {
        xml::setTextA(element, "infile-id", m_infileId);
        // A chapter of 0 or less means none and leaves the attribute out; chapter 2 is written as
        // chapter="2".
        if (m_chapter > 0)
            xml::setInt(element, "chapter", m_chapter);
    } else {
        // This branch includes playall, whose element therefore carries a target attribute even
        // when the target is empty.
        xml::setTextA(element, "target", m_target);
    }
}

// --- CState

peru::P<CState> CState::create()
{
    return peru::adoptPtr(new CState());
}

void CState::read(const TiXmlElement& element)
{
    const char* name = element.Attribute("name");
    // An empty name counts as missing; other texts outside the table raise "unknown state name" in
    // textToCode.
    if (!name || !*name)
        raiseError("statename was not set");
    m_name = detail::textToCode(kStateNames, name, "unknown state name");
    m_source = xml::getTextU(element, "src");
    if (m_source.isEmpty())
        raiseError("sourcefile not set in state node");
    // Clears a rectangle set earlier, so that a coordinate whose attribute is absent ends up as 0.
    m_rect = DoubleRect();
    // Pairs each attribute name with a reference to the member it fills, so the loop below writes
    // straight into m_rect.
    const struct
    {
        const char* name;
        double& field;
    } fields[] = {
        {"rect_x", m_rect.x}, {"rect_y", m_rect.y}, {"rect_width", m_rect.width}, {"rect_height", m_rect.height}};
    for (const auto& f : fields) {
        // Declared inside the loop so that no value carries over from the previous attribute.
        std::int32_t value = 0;
        if (xml::queryInt(element, f.name, value))
            f.field = value;
    }
}

void CState::write(TiXmlElement& element) const
{
    // The same rule as in read, checked before the first attribute is set.
    if (m_source.isEmpty())
        raiseError("sourcefile not set in state node");
    element.SetAttribute("name", detail::codeToText(kStateNames, m_name, "unknown state name"));
    xml::setTextU(element, "src", m_source);
    // State rectangles are stored as whole numbers, so fractions are lost: a width of 120.9 is
    // written as 120 and reads back as 120.
    xml::setInt(element, "rect_x", truncated(m_rect.x));
    xml::setInt(element, "rect_y", truncated(m_rect.y));
    xml::setInt(element, "rect_width", truncated(m_rect.width));
    xml::setInt(element, "rect_height", truncated(m_rect.height));
}

// --- CButton

peru::P<CButton> CButton::create()
{
    return peru::adoptPtr(new CButton());
}

void CButton::read(const TiXmlElement& element)
{
    const char* x = element.Attribute("x");
    const char* y = element.Attribute("y");
    const char* width = element.Attribute("width");
    const char* height = element.Attribute("height");
    // Only the presence of the four attributes is checked here. A non-numeric text becomes 0 in
    // readFixed, and a width or height of 0 is refused later by write.
    if (!x || !y || !width || !height)
        raiseError("size constraints were not set in button element");
    m_rect = {detail::readFixed(x), detail::readFixed(y), detail::readFixed(width), detail::readFixed(height)};
    if (element.Attribute("id"))
        m_id = xml::getTextA(element, "id");
    // A button without "states" reads as a button without states.
    if (const TiXmlElement* states = element.FirstChildElement("states")) {
        // Every child element is taken as a state whatever its tag, and the order in the file
        // becomes the order in m_states.
        for (const TiXmlElement* child = states->FirstChildElement(); child; child = child->NextSiblingElement()) {
            peru::P<CState> state = CState::create();
            state->read(*child);
            m_states.push_back(state);
        }
    }
    // Must stay in the order of kActionLists, since index i selects both the element name and the
    // list.
    Actions* lists[] = {&m_onSelect, &m_onLeft, &m_onRight, &m_onUp, &m_onDown};
    for (std::size_t i = 0; i < std::size(kActionLists); ++i) {
        const TiXmlElement* list = element.FirstChildElement(kActionLists[i]);
        // An absent list element simply leaves that list as it was, matching write, which leaves
        // out empty lists.
        if (!list)
            continue;
        for (const TiXmlElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement()) {
            peru::P<CAction> action = CAction::create();
            action->read(*child);
            lists[i]->push_back(action);
        }
    }
}

void CButton::write(TiXmlElement& element) const
{
    // Tests for exactly 0, which is what a button has when setRect was not called.
    if (m_rect.width == 0 || m_rect.height == 0)
        raiseError("button has no width and height");
    // Unlike state rectangles, button rectangles keep four decimals: 20.25 is written as
    // "20.2500".
    element.SetAttribute("x", detail::formatFixed(m_rect.x));
    element.SetAttribute("y", detail::formatFixed(m_rect.y));
    element.SetAttribute("width", detail::formatFixed(m_rect.width));
    element.SetAttribute("height", detail::formatFixed(m_rect.height));
    xml::setTextA(element, "id", m_id);
    // Filled completely before it is inserted, because TinyXML's InsertEndChild appends a copy and
    // later additions to the local element would not reach the parent.
    TiXmlElement states("states");
    for (const peru::P<CState>& state : m_states)
        detail::writeChild(states, "state", *state);
    // Inserted even when the button has no states, whereas the action lists below appear only when
    // they have entries.
    element.InsertEndChild(states);
    const Actions* lists[] = {&m_onSelect, &m_onLeft, &m_onRight, &m_onUp, &m_onDown};
    for (std::size_t i = 0; i < std::size(kActionLists); ++i) {
        if (lists[i]->empty())
            continue;
        TiXmlElement list(kActionLists[i]);
        for (const peru::P<CAction>& action : *lists[i])
            detail::writeChild(list, "action", *action);
        element.InsertEndChild(list);
    }
}

// --- CBackground and CHover

peru::P<CBackground> CBackground::create()
{
    return peru::adoptPtr(new CBackground());
}

void CBackground::read(const TiXmlElement& element)
{
    m_infileId = xml::getTextA(element, "infile-id");
    // Read and write both insist on an infile, so a background element without one can neither be
    // loaded nor saved.
    if (m_infileId.isEmpty())
        raiseError("no infile was set for background tag");
}

void CBackground::write(TiXmlElement& element) const
{
    if (m_infileId.isEmpty())
        raiseError("no infile was set for background tag");
    xml::setTextA(element, "infile-id", m_infileId);
}

peru::P<CHover> CHover::create()
{
    return peru::adoptPtr(new CHover());
}

void CHover::read(const TiXmlElement& element)
{
    // No check for an empty id, unlike CBackground: a page may do without a hover picture.
    m_infileId = xml::getTextA(element, "infile-id");
}

void CHover::write(TiXmlElement& element) const
{
    xml::setTextA(element, "infile-id", m_infileId);
}

// --- CDVDPalette

peru::P<CDVDPalette> CDVDPalette::create()
{
    return peru::adoptPtr(new CDVDPalette());
}

void CDVDPalette::setEntry(std::int32_t index, std::uint32_t color)
{
    // The check comes before the cast to std::size_t, which would turn a negative index into a
    // huge one.
    if (index < 0 || index >= getEntryCount())
        raiseError("invalid index for DVDPalette");
    m_entries[std::size_t(index)] = color;
}

void CDVDPalette::read(const TiXmlElement& element)
{
    for (const TiXmlElement* entry = element.FirstChildElement("entry"); entry;
         entry = entry->NextSiblingElement("entry")) {
        std::int32_t index = 0;
        // Entries with a missing or out-of-range index are skipped without an error, in contrast
        // to setEntry, which raises.
        if (!xml::queryInt(*entry, "index", index) || index < 0 || index >= getEntryCount())
            continue;
        const char* color = entry->Attribute("color");
        // Only the combined decimal colour is used; the alpha, red, green and blue attributes are
        // not consulted. If an index occurs twice, the later entry wins.
        m_entries[std::size_t(index)] = color ? peru::parseUIntRadix(xml::getTextA(*entry, "color"), 10) : 0;
    }
}

void CDVDPalette::write(TiXmlElement& element) const
{
    std::int32_t written = 0;
    for (const std::uint32_t color : m_entries) {
        const std::uint32_t alpha = color >> 24;
        // The index attribute counts the entries written, not the slots: with slot 0 empty and
        // slot 1 filled, slot 1 goes out as index 0.
        if (alpha == 0)
            continue;
        TiXmlElement entry("entry");
        char number[32];
        // Printed as an unsigned decimal because a colour with a high alpha exceeds the signed
        // 32-bit range: 0xFF102030 becomes 4279246896, split below into alpha 255, red 16, green
        // 32 and blue 48.
        std::snprintf(number, sizeof number, "%" PRIu64, std::uint64_t(color));
        entry.SetAttribute("color", number);
        xml::setInt(entry, "index", written);
        xml::setInt(entry, "alpha", std::int32_t(alpha));
        xml::setInt(entry, "red", std::int32_t((color >> 16) & 0xFF));
        xml::setInt(entry, "green", std::int32_t((color >> 8) & 0xFF));
        xml::setInt(entry, "blue", std::int32_t(color & 0xFF));
        element.InsertEndChild(entry);
        ++written;
    }
}

// --- CPage

CPage::CPage() : m_background(CBackground::create()), m_hover(CHover::create()), m_palette(CDVDPalette::create()) {}

peru::P<CPage> CPage::create()
{
    return peru::adoptPtr(new CPage());
}

void CPage::read(const TiXmlElement& element)
{
    m_id = xml::getTextA(element, "id");
    m_title = xml::getTextU(element, "title");
    if (m_id.isEmpty())
        raiseError("no id was set for page");
    m_focusedId = xml::getTextA(element, "focused-id");
    // Children may come in any order. A repeated background, hover or palette is read into the
    // same object again, while each button adds a new one.
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string name = child->ValueStr();
        if (name == "button") {
            peru::P<CButton> button = CButton::create();
            button->read(*child);
            m_buttons.push_back(button);
        } else if (name == "background") {
            m_background->read(*child);
        } else if (name == "hover") {
            m_hover->read(*child);
        } else if (name == "dvd-palette") {
            m_palette->read(*child);
        } else {
            // Pages are strict about their children, so a new kind of child needs a branch here as
            // well as a line in write.
            raiseError("unknown childnode in page");
        }
    }
}

void CPage::write(TiXmlElement& element) const
{
    if (m_id.isEmpty())
        raiseError("no id was set for page");
    xml::setTextA(element, "id", m_id);
    // An empty title leaves the attribute out, but focused-id is written even when empty.
    if (!m_title.isEmpty())
        xml::setTextU(element, "title", m_title);
    xml::setTextA(element, "focused-id", m_focusedId);
    // This order of children is part of the output text that the golden test compares byte for
    // byte.
    detail::writeChild(element, "background", *m_background);
    detail::writeChild(element, "hover", *m_hover);
    detail::writeChild(element, "dvd-palette", *m_palette);
    for (const peru::P<CButton>& button : m_buttons)
        detail::writeChild(element, "button", *button);
}

// --- CPages and CMenu

peru::P<CPages> CPages::create()
{
    return peru::adoptPtr(new CPages());
}

void CPages::read(const TiXmlElement& element)
{
    for (const TiXmlElement* child = element.FirstChildElement("page"); child;
         child = child->NextSiblingElement("page")) {
        peru::P<CPage> page = CPage::create();
        page->read(*child);
        m_pages.push_back(page);
    }
}

void CPages::write(TiXmlElement& element) const
{
    // Starts as true for an empty list, so a menu without pages may be written.
    bool hasMainPage = m_pages.empty();
    for (const peru::P<CPage>& page : m_pages) {
        if (page->getId() == peru::String("mainpage"))
            hasMainPage = true;
        detail::writeChild(element, "page", *page);
    }
    // Raised only after the pages were written into the element. Called through writeChild, that
    // element is a local one and is dropped with the exception, so the parent stays without it.
    if (!hasMainPage)
        raiseError("menupages does not contains no \"mainpage\" id");
}

CMenu::CMenu() : m_pages(CPages::create()) {}

peru::P<CMenu> CMenu::create()
{
    return peru::adoptPtr(new CMenu());
}

void CMenu::read(const TiXmlElement& element)
{
    // A menu element without "pages" is accepted and leaves the page list as it was.
    if (const TiXmlElement* pages = element.FirstChildElement("pages"))
        m_pages->read(*pages);
}

void CMenu::write(TiXmlElement& element) const
{
    detail::writeChild(element, "pages", *m_pages);
}

} // namespace brm::discmenuxml
