#pragma once
// Ready-made filters: a filter item with a fixed descriptor path and, where needed, fixed
// parameters. In the text they are plain "filter" elements and read back as plain filters.
#include <vector>

#include "render/description/track_items.h"

namespace kestrel::infilexml {

class CCreditsFilter : public CFilter
{
public:
    // A negative duration gives 0.
    static peru::P<CCreditsFilter> create(double duration);
    virtual const char* getFilterKind() const { return "creditsfilter"; }
    // A "passthrough" parameter "plugindata_<n>", n counting the pages added before.
    void addPluginData(const peru::String& data);
    std::int32_t getPluginDataCount() const { return std::int32_t(m_pages.size()); }
    peru::P<CPassThrough> getPluginDataAt(std::int32_t index) const { return m_pages.at(std::size_t(index)); }

    // The general parameters first, then the filter's own pages.
    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    explicit CCreditsFilter(double duration);
    std::vector<peru::P<CPassThrough>> m_pages;
};

class CSubtitleFilter : public CFilter
{
public:
    // A negative duration gives 0.
    static peru::P<CSubtitleFilter> create(double duration);
    virtual const char* getFilterKind() const { return "subtitlefilter"; }
    void setPluginData(const peru::String& data) { m_pluginData->setValue(data); }

private:
    explicit CSubtitleFilter(double duration);
    peru::P<CPassThrough> m_pluginData;
};

class CAuthoringFilter : public CFilter
{
public:
    static peru::P<CAuthoringFilter> create(double duration);
    void setSkinPath(const peru::String& path) { m_skinPath->setValue(path); }
    void setPluginData(const peru::String& data) { m_pluginData->setValue(data); }
    void setNoAlpha(bool noAlpha) { m_noAlpha->setValue(noAlpha); }

private:
    explicit CAuthoringFilter(double duration);
    peru::P<CString> m_skinPath;
    peru::P<CPassThrough> m_pluginData;
    peru::P<CBoolean> m_noAlpha;
};

class CBlackFrameFilter : public CFilter
{
public:
    static peru::P<CBlackFrameFilter> create(double duration);

private:
    explicit CBlackFrameFilter(double duration);
};

class CMergeFilter : public CFilter
{
public:
    static peru::P<CMergeFilter> create(double duration);

private:
    explicit CMergeFilter(double duration);
};

} // namespace kestrel::infilexml
