#pragma once
// The process-wide table from text keys to the texts of the user-interface language. Every
// visible text is asked for by key with an English default; a key without a text (absent, or
// stored as the null String) goes to the parent localizer and then to the default. An empty text
// that is not null is a text. Keys are case-sensitive.
#include "framework/core/data/value_list.h"
#include "framework/core/object/object.h"

namespace peru {

struct IMutex;

struct IStringLocalizer : virtual IBase
{
    virtual void clear() = 0;
    // Not guarded: no lookup may run while the parent changes. Parents must not form a cycle.
    virtual void setParent(const P<IStringLocalizer>& parent) = 0;
    virtual void set(const String& key, const String& text) = 0;
    virtual String localize(const String& key, const String& defaultText) = 0;
};

class CStringLocalizer : public CObject, public virtual IStringLocalizer
{
public:
    CStringLocalizer();

    void clear() override;
    void setParent(const P<IStringLocalizer>& parent) override;
    void set(const String& key, const String& text) override;
    String localize(const String& key, const String& defaultText) override;

private:
    CValueList m_texts;
    P<IStringLocalizer> m_parent;
    P<IMutex> m_mutex;
};

// Creates the process-wide localizer and routes the error texts through it.
void createStringLocalizer(P<IStringLocalizer>& out);

} // namespace peru
