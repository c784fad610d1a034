/*
 * Declares the tree that menu.cpp turns into XML and back. Objects come from the static create
 * functions, are filled through setters and add functions, and are linked by peru::P pointers, so
 * a child can still be changed after it was added. The plain setters store what they get; most
 * rules, such as a required id or a valid type code, are checked when the node is read or written.
 * CDVDPalette::setEntry is the exception and checks its index at once.
 */
#pragma once
// The menu side of the disc-menu description: pages with their background and hover pictures,
// the DVD highlight palette and the buttons with their state pictures and actions.
#include <vector>

#include "render/discmenu/disc_menu_node.h"

namespace brm::discmenuxml {

// Starts as all zeros. CButton writes its rectangle with four decimals, CState cuts its own to
// whole numbers.
struct DoubleRect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// What a button does on one event. The type decides which other fields reach the XML: infile id
// and chapter for kPlay, the target for the other types.
class CAction : public peru::CObject, public virtual IDiscMenuNode
{
public:
    // The numbers stay in memory; the XML carries the texts of kActionTypes in menu.cpp. A new
    // type needs an entry there, or reading and writing it raises.
    enum Type : std::int32_t { kNone = -1, kPlay = 0, kSelect = 1, kBack = 2, kPage = 3, kPlayAll = 4 };

    // Without a type until setType: the writer refuses it.
    static peru::P<CAction> create();

    // Takes any integer unchecked; a code without a table entry is noticed only when the action is
    // written.
    void setType(std::int32_t type) { m_type = type; }
    std::int32_t getType() const { return m_type; }
    // Kept but not written while the type is kPlay.
    void setTarget(const peru::String& target) { m_target = target; }
    peru::String getTarget() const { return m_target; }
    // Written only while the type is kPlay.
    void setInfileId(const peru::String& infileId) { m_infileId = infileId; }
    peru::String getInfileId() const { return m_infileId; }
    // 0 or less: no chapter.
    void setChapter(std::int32_t chapter) { m_chapter = chapter; }
    std::int32_t getChapter() const { return m_chapter; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    std::int32_t m_type = kNone;
    peru::String m_target;
    peru::String m_infileId;
    std::int32_t m_chapter = 0;
};

// One picture of a button for one of its two looks, with a rectangle that goes with the source.
// The source must not be empty when the state is read or written.
class CState : public peru::CObject, public virtual IDiscMenuNode
{
public:
    enum Name : std::int32_t { kNormal = 0, kHover = 1 };

    static peru::P<CState> create();

    // Not checked here; write raises for a code other than kNormal or kHover.
    void setName(std::int32_t name) { m_name = name; }
    std::int32_t getName() const { return m_name; }
    void setSource(const peru::String& source) { m_source = source; }
    peru::String getSource() const { return m_source; }
    // Accepts fractions, but write drops them and limits each number to the 32-bit range.
    void setRect(double x, double y, double width, double height) { m_rect = {x, y, width, height}; }
    DoubleRect getRect() const { return m_rect; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    // A state on which setName was not called is therefore written as "normal".
    std::int32_t m_name = kNormal;
    peru::String m_source;
    DoubleRect m_rect;
};

// A rectangle with an id, its state pictures and five action lists, one for each event. Width and
// height start at 0 and must both be set to something else before write accepts the button.
class CButton : public peru::CObject, public virtual IDiscMenuNode
{
public:
    using Actions = std::vector<peru::P<CAction>>;

    static peru::P<CButton> create();

    void setRect(double x, double y, double width, double height) { m_rect = {x, y, width, height}; }
    DoubleRect getRect() const { return m_rect; }
    void setId(const peru::String& id) { m_id = id; }
    peru::String getId() const { return m_id; }
    // Stores the pointer, not a copy of the state, and does not look for a second state of the
    // same name.
    void addState(const peru::P<CState>& state) { m_states.push_back(state); }
    const std::vector<peru::P<CState>>& getStates() const { return m_states; }
    // One event can hold several actions; they are written in the order in which they were added.
    void addOnSelect(const peru::P<CAction>& action) { m_onSelect.push_back(action); }
    void addOnLeft(const peru::P<CAction>& action) { m_onLeft.push_back(action); }
    void addOnRight(const peru::P<CAction>& action) { m_onRight.push_back(action); }
    void addOnUp(const peru::P<CAction>& action) { m_onUp.push_back(action); }
    void addOnDown(const peru::P<CAction>& action) { m_onDown.push_back(action); }
    // This and the following getters return a reference into the button, so it must not outlive
    // the button.
    const Actions& getOnSelect() const { return m_onSelect; }
    const Actions& getOnLeft() const { return m_onLeft; }
    const Actions& getOnRight() const { return m_onRight; }
    const Actions& getOnUp() const { return m_onUp; }
    const Actions& getOnDown() const { return m_onDown; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    std::vector<peru::P<CState>> m_states;
    Actions m_onSelect;
    Actions m_onLeft;
    Actions m_onRight;
    Actions m_onUp;
    Actions m_onDown;
    DoubleRect m_rect;
    peru::String m_id;
};

// The page's background picture: the infile that supplies it; required.
class CBackground : public peru::CObject, public virtual IDiscMenuNode
{
public:
    static peru::P<CBackground> create();
    void setInfileId(const peru::String& infileId) { m_infileId = infileId; }
    peru::String getInfileId() const { return m_infileId; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    peru::String m_infileId;
};

// The page's hover picture. Its infile id may stay empty, which is the difference from
// CBackground.
class CHover : public peru::CObject, public virtual IDiscMenuNode
{
public:
    static peru::P<CHover> create();
    void setInfileId(const peru::String& infileId) { m_infileId = infileId; }
    peru::String getInfileId() const { return m_infileId; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    peru::String m_infileId;
};

// DVD highlight colours, 0xAARRGGBB; an entry of alpha 0 is empty and not written.
class CDVDPalette : public peru::CObject, public virtual IDiscMenuNode
{
public:
    // Fixes the size of m_entries, so valid indices are 0, 1 and 2.
    static constexpr std::int32_t kEntryCount = 3;

    static peru::P<CDVDPalette> create();
    // Raises "invalid index for DVDPalette" outside 0 .. kEntryCount - 1.
    void setEntry(std::int32_t index, std::uint32_t color);
    // Throws std::out_of_range for a bad index, not the CDiscMenuError of setEntry; a negative
    // index becomes a huge std::size_t and is caught the same way.
    std::uint32_t getEntry(std::int32_t index) const { return m_entries.at(std::size_t(index)); }
    std::int32_t getEntryCount() const { return std::int32_t(m_entries.size()); }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    // The parentheses matter: they give kEntryCount zeros, whereas braces around the two values
    // would give a list of two elements. Nothing resizes the vector later.
    std::vector<std::uint32_t> m_entries = std::vector<std::uint32_t>(kEntryCount, 0);
};

// One menu page. Background, hover and palette exist from construction on and have no setters to
// replace them; callers change them through the pointers that the getters return. Buttons are
// added one by one and keep their order.
class CPage : public peru::CObject, public virtual IDiscMenuNode
{
public:
    static peru::P<CPage> create();

    peru::P<CBackground> getBackground() const { return m_background; }
    peru::P<CHover> getHover() const { return m_hover; }
    peru::P<CDVDPalette> getPalette() const { return m_palette; }
    void addButton(const peru::P<CButton>& button) { m_buttons.push_back(button); }
    const std::vector<peru::P<CButton>>& getButtons() const { return m_buttons; }
    void setId(const peru::String& id) { m_id = id; }
    peru::String getId() const { return m_id; }
    // Not checked against the ids of the page's buttons.
    void setFocusedId(const peru::String& focusedId) { m_focusedId = focusedId; }
    peru::String getFocusedId() const { return m_focusedId; }
    void setTitle(const peru::String& title) { m_title = title; }
    peru::String getTitle() const { return m_title; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    // Private, so pages are made through create; it builds the three fixed children that read and
    // write dereference without a null check.
    CPage();

    peru::P<CBackground> m_background;
    peru::P<CHover> m_hover;
    std::vector<peru::P<CButton>> m_buttons;
    peru::P<CDVDPalette> m_palette;
    peru::String m_id;
    peru::String m_focusedId;
    peru::String m_title;
};

// The ordered page list. Read accepts a list without a "mainpage", since only write checks for it.
class CPages : public peru::CObject, public virtual IDiscMenuNode
{
public:
    static peru::P<CPages> create();
    void addPage(const peru::P<CPage>& page) { m_pages.push_back(page); }
    std::int32_t getPageCount() const { return std::int32_t(m_pages.size()); }
    // Throws std::out_of_range when the index is negative or not below getPageCount.
    peru::P<CPage> getPageAt(std::int32_t index) const { return m_pages.at(std::size_t(index)); }

    void read(const TiXmlElement& element) override;
    // A non-empty list needs a page with the id "mainpage".
    void write(TiXmlElement& element) const override;

private:
    std::vector<peru::P<CPage>> m_pages;
};

// Root of the menu part. It creates its CPages itself, so getPages can be used straight after
// create.
class CMenu : public peru::CObject, public virtual IDiscMenuNode
{
public:
    static peru::P<CMenu> create();
    peru::P<CPages> getPages() const { return m_pages; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    CMenu();
    peru::P<CPages> m_pages;
};

} // namespace brm::discmenuxml
