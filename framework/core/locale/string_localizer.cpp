/*
 * Serves localized texts from a value list behind a mutex and passes misses up a chain of parents.
 * The creation function also installs a hook that fetches the process-wide localizer anew on each
 * call, so it keeps no pointer of its own.
 */
#include "framework/core/locale/string_localizer.h"

#include "framework/core/error/error_hooks.h"
#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/thread/thread.h"

namespace peru {

CStringLocalizer::CStringLocalizer() : m_texts(true)
{
    initMutexMember(m_mutex);
}

void CStringLocalizer::clear()
{
    CMutexLocker lock(m_mutex);
    m_texts.clear();
}

void CStringLocalizer::setParent(const P<IStringLocalizer>& parent)
{
    m_parent = parent;
}

void CStringLocalizer::set(const String& key, const String& text)
{
    CMutexLocker lock(m_mutex);
    m_texts.setString(key, text);
}

String CStringLocalizer::localize(const String& key, const String& defaultText)
{
    CMutexLocker lock(m_mutex);
    const String stored = m_texts.getString(key);
    if (!stored.isNull())
        return stored;
    // The parent is asked while this object's mutex is still held, so a chain takes its locks from
    // child to parent.
    if (m_parent)
        return m_parent->localize(key, defaultText);
    return defaultText;
}

namespace {

String localizeThroughService(const String& key, const String& defaultText)
{
    // After the exit-time release the defaults serve again.
    const P<IStringLocalizer>& localizer = getStringLocalizer();
    return localizer ? localizer->localize(key, defaultText) : defaultText;
}

} // namespace

void createStringLocalizer(P<IStringLocalizer>& out)
{
    createInto<CStringLocalizer>(out);
    // Set only after construction succeeded; a throwing constructor leaves the previous hook in
    // place.
    setLocalizeHook(&localizeThroughService);
}

} // namespace peru
