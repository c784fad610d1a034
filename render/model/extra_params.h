#pragma once
// Effect parameter sets: ordered, named values of five kinds that transitions, filters and picture
// effects carry until they are written as parameters of a render-description element.
#include <cstdint>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "framework/core/object/object.h"
#include "render/description/filter_param.h"
#include "render/description/track_items.h"

namespace med {

// Anything that writes effect parameters into a render-description element.
struct IExtraParams : virtual peru::IBase
{
    virtual void addToInfileParams(kestrel::infilexml::CFilter& element) = 0;
};

class CExtraParamsValue : public peru::CObject
{
public:
    wxString getName() const { return m_name; }
    virtual peru::P<kestrel::infilexml::CFilterParam> toInfileValue() const = 0;

protected:
    explicit CExtraParamsValue(const wxString& name);
    const peru::String& infileName() const { return m_infileName; }

private:
    wxString m_name;
    // Made once: a transition's defaults are written for each of a long show's transitions.
    peru::String m_infileName;
};

class CExtraParamsBooleanValue : public CExtraParamsValue
{
public:
    static peru::P<CExtraParamsBooleanValue> create(const char16_t* name, bool value);
    bool getValue() const { return m_value; }
    peru::P<kestrel::infilexml::CFilterParam> toInfileValue() const override;

private:
    CExtraParamsBooleanValue(const wxString& name, bool value) : CExtraParamsValue(name), m_value(value) {}
    bool m_value;
};

class CExtraParamsFloatValue : public CExtraParamsValue
{
public:
    static peru::P<CExtraParamsFloatValue> create(const char16_t* name, double value);
    double getValue() const { return m_value; }
    peru::P<kestrel::infilexml::CFilterParam> toInfileValue() const override;

private:
    CExtraParamsFloatValue(const wxString& name, double value) : CExtraParamsValue(name), m_value(value) {}
    double m_value;
};

class CExtraParamsIntegerValue : public CExtraParamsValue
{
public:
    static peru::P<CExtraParamsIntegerValue> create(const char16_t* name, std::int32_t value);
    std::int32_t getValue() const { return m_value; }
    peru::P<kestrel::infilexml::CFilterParam> toInfileValue() const override;

private:
    CExtraParamsIntegerValue(const wxString& name, std::int32_t value) : CExtraParamsValue(name), m_value(value) {}
    std::int32_t m_value;
};

class CExtraParamsStringValue : public CExtraParamsValue
{
public:
    static peru::P<CExtraParamsStringValue> create(const char16_t* name, const char16_t* value);
    static peru::P<CExtraParamsStringValue> createFromWxString(const char16_t* name, const wxString& value);
    wxString getValue() const { return m_value; }
    void setValue(const wxString& value) { m_value = value; }
    peru::P<kestrel::infilexml::CFilterParam> toInfileValue() const override;

private:
    CExtraParamsStringValue(const wxString& name, const wxString& value) : CExtraParamsValue(name), m_value(value) {}
    wxString m_value;
};

class CExtraParamsURIValue : public CExtraParamsValue
{
public:
    static peru::P<CExtraParamsURIValue> create(const char16_t* name, const wxFileName& value);
    wxFileName getValue() const { return m_value; }
    peru::P<kestrel::infilexml::CFilterParam> toInfileValue() const override;

private:
    CExtraParamsURIValue(const wxString& name, const wxFileName& value) : CExtraParamsValue(name), m_value(value) {}
    wxFileName m_value;
};

class CExtraParamsImpl : public peru::CObject, public virtual IExtraParams
{
public:
    CExtraParamsImpl() = default;

    void add(const peru::P<CExtraParamsValue>& value);
    void clear() { m_values.clear(); }
    // The first value of exactly that name (case counts), or null.
    peru::P<CExtraParamsValue> findByName(const wxString& name) const;
    // The other set's values in its order, shared, not copied.
    void appendAllFrom(const CExtraParamsImpl& other);
    std::size_t getCount() const { return m_values.size(); }
    // One parameter per value, in order; nothing merged.
    void addToInfileParams(kestrel::infilexml::CFilter& element) override;

private:
    std::vector<peru::P<CExtraParamsValue>> m_values;
};

} // namespace med
