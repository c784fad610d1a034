#pragma once
// Named, typed parameters of filters and effects; the element name is the parameter's type.
#include <cstdint>

#include "render/description/infile_node.h"

namespace kestrel::infilexml {

class CFilterParam : public peru::CObject, public virtual IInfileXmlNode
{
public:
    virtual const char* getTypeName() const = 0;
    peru::String getName() const { return m_name; }
    void setName(const peru::String& name) { m_name = name; }

    // "name" (kind A) first.
    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    peru::String m_name;
};

// "boolean": the value as one of two texts, "1" and "0" until a "true" or "false" is read.
class CBoolean : public CFilterParam
{
public:
    static peru::P<CBoolean> create();
    static peru::P<CBoolean> create(const peru::String& name, bool value);

    const char* getTypeName() const override { return "boolean"; }
    bool getValue() const { return m_value; }
    void setValue(bool value) { m_value = value; }
    peru::String getTrueText() const { return m_trueText; }
    peru::String getFalseText() const { return m_falseText; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

protected:
    CBoolean(const char* trueText, const char* falseText) : m_trueText(trueText), m_falseText(falseText) {}

private:
    bool m_value = false;
    peru::String m_trueText;
    peru::String m_falseText;
};

// "bool": a boolean whose texts start as "true" and "false".
class CBool : public CBoolean
{
public:
    static peru::P<CBool> create();
    const char* getTypeName() const override { return "bool"; }

private:
    CBool() : CBoolean("true", "false") {}
};

class CFloat : public CFilterParam
{
public:
    static peru::P<CFloat> create();
    static peru::P<CFloat> create(const peru::String& name, double value);

    const char* getTypeName() const override { return "float"; }
    double getValue() const { return m_value; }
    void setValue(double value) { m_value = value; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    double m_value = 0;
};

class CInteger : public CFilterParam
{
public:
    static peru::P<CInteger> create();
    static peru::P<CInteger> create(const peru::String& name, std::int32_t value);

    const char* getTypeName() const override { return "integer"; }
    std::int32_t getValue() const { return m_value; }
    void setValue(std::int32_t value) { m_value = value; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    std::int32_t m_value = 0;
};

// "string": UTF-8 in "value", or with the Base64 flag as a CDATA section ("usesmime" 1).
class CString : public CFilterParam
{
public:
    static peru::P<CString> create();
    static peru::P<CString> create(const peru::String& name, const peru::String& value);

    const char* getTypeName() const override { return "string"; }
    peru::String getValue() const { return m_value; }
    void setValue(const peru::String& value) { m_value = value; }
    bool getBase64() const { return m_base64; }
    void setBase64(bool base64) { m_base64 = base64; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    peru::String m_value;
    bool m_base64 = false;
};

class CUri : public CFilterParam
{
public:
    static peru::P<CUri> create();
    static peru::P<CUri> create(const peru::String& name, const peru::String& value);

    const char* getTypeName() const override { return "uri"; }
    peru::String getValue() const { return m_value; }
    void setValue(const peru::String& value) { m_value = value; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    peru::String m_value;
};

// "passthrough": data handed to the plug-in as the element's text (kind A).
class CPassThrough : public CFilterParam
{
public:
    static peru::P<CPassThrough> create();
    static peru::P<CPassThrough> create(const peru::String& name, const peru::String& data);

    const char* getTypeName() const override { return "passthrough"; }
    peru::String getValue() const { return m_data; }
    void setValue(const peru::String& data) { m_data = data; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    peru::String m_data;
};

// A new parameter for an element name; any other name raises "unknown filter param type".
peru::P<CFilterParam> createFilterParam(const char* elementName);

} // namespace kestrel::infilexml
