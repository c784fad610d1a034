#pragma once
// The node interface of the render description and the base of every track item. A node never
// names its own element: the parent creates the element and asks the child to fill it.
#include <tinyxml.h>

#include "framework/core/object/object.h"

namespace kestrel::infilexml {

struct IInfileXmlNode : virtual peru::IBase
{
    virtual void read(const TiXmlElement& element) = 0;
    virtual void write(TiXmlElement& element) const = 0;
};

class CTrackItem : public peru::CObject, public virtual IInfileXmlNode
{
public:
    // The element name under which a track or a loop writes the item.
    virtual const char* getTypeName() const = 0;
    virtual void setId(const peru::String& id) { m_id = id; }
    virtual peru::String getId() const { return m_id; }

    // "id" (kind U), only when set.
    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    peru::String m_id;
};

// A new item for an element name of a track or a loop; any other name raises "unknown track item type".
peru::P<CTrackItem> createTrackItem(const char* elementName);

// The reader's guard against descriptions nested deeper than the engine accepts: raises
// CDiscMenuError when the element lies deeper than kMaxNestingDepth elements in its tree.
inline constexpr int kMaxNestingDepth = 256;
void checkNestingDepth(const TiXmlElement& element);

} // namespace kestrel::infilexml
