#pragma once
// The one-item copy buffer of the track list's context menu. It holds the live item, so a later change of that
// item changes what is pasted, and a removed item stays alive while it is held.
#include "app/project/dynamic_row_list_box_row.h"
#include "framework/core/object/object.h"

namespace med {

class CTracklistBoxCopyPaste
{
public:
    void copy(CDynamicRowListBoxRowItem* item) { m_item = item; }
    CDynamicRowListBoxRowItem* getItem() const { return m_item.get(); }
    bool canPasteOnto(CDynamicRowListBoxRowItem* target) const
    {
        return m_item && target && target->canAssignFrom(m_item.get());
    }
    // Nothing unless canPasteOnto.
    void pasteOnto(CDynamicRowListBoxRowItem* target)
    {
        if (canPasteOnto(target))
            target->assignFrom(m_item.get());
    }

private:
    peru::P<CDynamicRowListBoxRowItem> m_item;
};

} // namespace med
