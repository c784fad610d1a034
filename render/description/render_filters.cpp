/*
 * Builds filters by giving CFilter a fixed descriptor path and adding the parameters each one
 * needs. Those parameters are created in the constructor and also kept as members for the setters.
 * The credits filter differs: it keeps its pages in a list of its own, which it reads and writes
 * after the general part.
 */
#include "render/description/render_filters.h"
#include "render/description/xml_values.h"

#include <string>

namespace kestrel::infilexml {

namespace {

double notNegative(double duration)
{
    // Written so that NaN gives 0 as well, because every comparison with it is false.
    return duration >= 0 ? duration : 0;
}

} // namespace

CCreditsFilter::CCreditsFilter(double duration) : CFilter(notNegative(duration), "creditsfilter/filter_credits.filter")
{}

peru::P<CCreditsFilter> CCreditsFilter::create(double duration)
{
    return peru::adoptPtr(new CCreditsFilter(duration));
}

void CCreditsFilter::addPluginData(const peru::String& data)
{
    // The number is the current page count, so the first page is "plugindata_0" and the third
    // "plugindata_2". Pages that came in through read count too.
    const std::string name = "plugindata_" + std::to_string(m_pages.size());
    m_pages.push_back(CPassThrough::create(peru::String(name), data));
}

void CCreditsFilter::read(const TiXmlElement& element)
{
    CFilter::read(element);
    xml::readChildren<CPassThrough>(element, "passthrough", m_pages);
}

void CCreditsFilter::write(TiXmlElement& element) const
{
    CFilter::write(element);
    xml::writeChildren(element, m_pages);
}

CSubtitleFilter::CSubtitleFilter(double duration)
    : CFilter(notNegative(duration), "subtitlefilter/filter_subtitle.filter"),
      m_pluginData(CPassThrough::create("plugindata", peru::String()))
{
    // Added with an empty value, so the parameter is there even if setPluginData is not called.
    addParameter(m_pluginData);
}

peru::P<CSubtitleFilter> CSubtitleFilter::create(double duration)
{
    return peru::adoptPtr(new CSubtitleFilter(duration));
}

// Unlike the credits and subtitle filters, this one hands the duration on as given, without
// raising negative values to 0.
CAuthoringFilter::CAuthoringFilter(double duration)
    : CFilter(duration, "authoringfilter/filter_authoring.filter"),
      m_skinPath(CString::create("skinpath", peru::String())),
      m_pluginData(CPassThrough::create("plugindata", peru::String())), m_noAlpha(CBoolean::create("noalpha", false))
{
    addParameter(m_skinPath);
    addParameter(m_pluginData);
    addParameter(m_noAlpha);
}

peru::P<CAuthoringFilter> CAuthoringFilter::create(double duration)
{
    return peru::adoptPtr(new CAuthoringFilter(duration));
}

CBlackFrameFilter::CBlackFrameFilter(double duration) : CFilter(duration, "blackframefilter/filter_blackframe.filter")
{}

peru::P<CBlackFrameFilter> CBlackFrameFilter::create(double duration)
{
    return peru::adoptPtr(new CBlackFrameFilter(duration));
}

CMergeFilter::CMergeFilter(double duration) : CFilter(duration, "mergefilter/filter_merge.filter") {}

peru::P<CMergeFilter> CMergeFilter::create(double duration)
{
    return peru::adoptPtr(new CMergeFilter(duration));
}

} // namespace kestrel::infilexml
