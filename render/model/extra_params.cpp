/*
 * Builds named effect values of five kinds and writes them as parameters of a filter element. The
 * create functions turn UTF-16 names into toolkit strings, and the base keeps each name in a
 * second form for writing. CExtraParamsImpl holds the values in the order added; its
 * addToInfileParams asks each value for its parameter through toInfileValue, so the set needs no
 * knowledge of the kinds.
 */
#include "render/model/extra_params.h"

#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"

namespace med {

namespace {
// UTF-16 names and texts as toolkit strings; null gives an empty text.
wxString wideText(const char16_t* text)
{
    // The test comes first so that no string is built from a null pointer.
    return text ? peru::toWxString(peru::String(text)) : wxString();
}
} // namespace

CExtraParamsValue::CExtraParamsValue(const wxString& name) : m_name(name), m_infileName(peru::fromWxString(name)) {}

peru::P<CExtraParamsBooleanValue> CExtraParamsBooleanValue::create(const char16_t* name, bool value)
{
    return peru::adoptPtr(new CExtraParamsBooleanValue(wideText(name), value));
}

peru::P<kestrel::infilexml::CFilterParam> CExtraParamsBooleanValue::toInfileValue() const
{
    return kestrel::infilexml::CBoolean::create(infileName(), m_value);
}

peru::P<CExtraParamsFloatValue> CExtraParamsFloatValue::create(const char16_t* name, double value)
{
    return peru::adoptPtr(new CExtraParamsFloatValue(wideText(name), value));
}

peru::P<kestrel::infilexml::CFilterParam> CExtraParamsFloatValue::toInfileValue() const
{
    return kestrel::infilexml::CFloat::create(infileName(), m_value);
}

peru::P<CExtraParamsIntegerValue> CExtraParamsIntegerValue::create(const char16_t* name, std::int32_t value)
{
    return peru::adoptPtr(new CExtraParamsIntegerValue(wideText(name), value));
}

peru::P<kestrel::infilexml::CFilterParam> CExtraParamsIntegerValue::toInfileValue() const
{
    return kestrel::infilexml::CInteger::create(infileName(), m_value);
}

peru::P<CExtraParamsStringValue> CExtraParamsStringValue::create(const char16_t* name, const char16_t* value)
{
    return peru::adoptPtr(new CExtraParamsStringValue(wideText(name), wideText(value)));
}

// For a value that is already a toolkit string; only the name goes through wideText.
peru::P<CExtraParamsStringValue> CExtraParamsStringValue::createFromWxString(const char16_t* name,
                                                                             const wxString& value)
{
    return peru::adoptPtr(new CExtraParamsStringValue(wideText(name), value));
}

peru::P<kestrel::infilexml::CFilterParam> CExtraParamsStringValue::toInfileValue() const
{
    return kestrel::infilexml::CString::create(infileName(), peru::fromWxString(m_value));
}

peru::P<CExtraParamsURIValue> CExtraParamsURIValue::create(const char16_t* name, const wxFileName& value)
{
    return peru::adoptPtr(new CExtraParamsURIValue(wideText(name), value));
}

peru::P<kestrel::infilexml::CFilterParam> CExtraParamsURIValue::toInfileValue() const
{
    // The file is written as a URI made from its full path, while getValue keeps giving the file
    // name itself.
    return kestrel::infilexml::CUri::create(infileName(),
                                            peru::fromWxString(peru::pathToURIWxString(m_value.GetFullPath())));
}

void CExtraParamsImpl::add(const peru::P<CExtraParamsValue>& value)
{
    // Nulls are dropped here, so findByName and addToInfileParams can use each entry without a
    // test.
    if (value)
        m_values.push_back(value);
}

peru::P<CExtraParamsValue> CExtraParamsImpl::findByName(const wxString& name) const
{
    // Names may repeat, as add does not compare them: after adding a, b, a the first a is found.
    for (const peru::P<CExtraParamsValue>& value : m_values)
        if (value->getName() == name)
            return value;
    return nullptr;
}

void CExtraParamsImpl::appendAllFrom(const CExtraParamsImpl& other)
{
    // A copy first: a set may be appended to itself.
    const std::vector<peru::P<CExtraParamsValue>> values = other.m_values;
    // The entries are shared, so setValue on a string value shows in both sets. Appending a set of
    // three to itself gives six entries, each object twice.
    m_values.insert(m_values.end(), values.begin(), values.end());
}

void CExtraParamsImpl::addToInfileParams(kestrel::infilexml::CFilter& element)
{
    for (const peru::P<CExtraParamsValue>& value : m_values)
        element.addParameter(value->toInfileValue());
}

} // namespace med
