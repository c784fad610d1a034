#include "render/profiles/media_formats.h"

#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

#include <wx/log.h>
#include <wx/xml/xml.h>

#include "framework/core/toolkit/wx_util.h"
#include "framework/core/toolkit/xml_load.h"

namespace med::profile {

namespace {

std::string utf8(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

std::string textAttribute(const wxXmlNode* node, const char* name)
{
    return utf8(wxutil::getPropVal(node, name, wxString()));
}

// The position of the word in the list, counted from 1; 0 for any other word and a missing one.
int kindCode(const wxXmlNode* node, const char* name, std::initializer_list<const char*> words)
{
    wxString word;
    if (!node->GetAttribute(name, &word))
        return 0;
    int code = 1;
    for (const char* candidate : words) {
        if (word == candidate)
            return code;
        ++code;
    }
    return 0;
}

std::vector<wxXmlNode*> children(const wxXmlNode* node, const char* name)
{
    std::vector<wxXmlNode*> found;
    wxutil::findChildElements(node, name, found);
    return found;
}

} // namespace

class CMediaParameter : public peru::CObject, public IMediaParameter
{
public:
    CMediaParameter() = default;
    CMediaParameter(const CMediaParameter& parent) : peru::CObject(), m_values(parent.m_values) {}

    void read(const wxXmlNode* node)
    {
        for (const wxXmlNode* param : children(node, "param"))
            m_values[textAttribute(param, "name")] = textAttribute(param, "value");
    }

    int getInt(const char* name, int defaultValue) const override
    {
        const auto found = m_values.find(name);
        if (found == m_values.end())
            return defaultValue;
        return static_cast<int>(wxutil::toLong(wxString::FromUTF8(found->second), defaultValue));
    }
    double getDouble(const char* name, double defaultValue) const override
    {
        const auto found = m_values.find(name);
        if (found == m_values.end())
            return defaultValue;
        return wxutil::toDouble(wxString::FromUTF8(found->second), defaultValue);
    }
    const char* getString(const char* name, const char* defaultValue) const override
    {
        const auto found = m_values.find(name);
        return found == m_values.end() ? defaultValue : found->second.c_str();
    }

private:
    std::map<std::string, std::string> m_values;
};

namespace {

// A child's set starts as a copy of its parent's, as it stands when the child is made.
peru::P<CMediaParameter> inherited(const peru::P<CMediaParameter>& parent)
{
    return peru::adoptPtr(parent ? new CMediaParameter(*parent) : new CMediaParameter());
}

} // namespace

class CFrameRate : public peru::CObject, public IFrameRate
{
public:
    void read(const wxXmlNode* framerates)
    {
        m_rates.clear();
        for (const wxXmlNode* rate : children(framerates, "framerate"))
            m_rates.emplace_back(wxutil::getIntAttribute(rate, "num", 1), wxutil::getIntAttribute(rate, "den", 25));
    }
    int getFrameRateCount() const override { return static_cast<int>(m_rates.size()); }
    std::pair<int, int> getFrameRate(int index) const override { return m_rates[index]; }

private:
    std::vector<std::pair<int, int>> m_rates;
};

class CVideoQuality : public peru::CObject, public IVideoQuality
{
public:
    explicit CVideoQuality(const peru::P<CMediaParameter>& parent) : m_parameters(inherited(parent)) {}
    void read(const wxXmlNode* node)
    {
        m_parameters->read(node);
        m_width = wxutil::getIntAttribute(node, "width", 0);
        m_height = wxutil::getIntAttribute(node, "height", 0);
        m_quality = wxutil::getDoubleAttribute(node, "quality", 0);
    }
    int getWidth() const override { return m_width; }
    int getHeight() const override { return m_height; }
    double getQuality() const override { return m_quality; }
    peru::P<IMediaParameter> getParameters() const override { return m_parameters; }

private:
    peru::P<CMediaParameter> m_parameters;
    int m_width = 0;
    int m_height = 0;
    double m_quality = 0;
};

class CVideoAspect : public peru::CObject, public IVideoAspect
{
public:
    explicit CVideoAspect(const peru::P<CMediaParameter>& parent) : m_parameters(inherited(parent)) {}
    void read(const wxXmlNode* node)
    {
        m_parameters->read(node);
        for (const wxXmlNode* child : children(node, "quality")) {
            auto quality = peru::adoptPtr(new CVideoQuality(m_parameters));
            quality->read(child);
            m_qualities.push_back(quality);
        }
    }
    int getQualityCount() const override { return static_cast<int>(m_qualities.size()); }
    peru::P<IVideoQuality> getQuality(int index) const override { return m_qualities[index]; }
    peru::P<IMediaParameter> getParameters() const override { return m_parameters; }

private:
    std::vector<peru::P<CVideoQuality>> m_qualities;
    peru::P<CMediaParameter> m_parameters;
};

class CVideo : public peru::CObject, public IVideo
{
public:
    explicit CVideo(const peru::P<CMediaParameter>& parent)
        : m_parameters(inherited(parent)), m_frameRates(peru::adoptPtr(new CFrameRate()))
    {
    }
    void read(const wxXmlNode* node)
    {
        m_parameters->read(node);
        m_type = kindCode(node, "type", {"mpeg4", "mpeg2", "vc1", "h263"});
        for (const wxXmlNode* child : children(node, "aspect")) {
            const wxString ratio = wxutil::getPropVal(child, "type", wxString());
            peru::P<CVideoAspect>* slot = ratio == "16:9" ? &m_aspect16To9 : ratio == "4:3" ? &m_aspect4To3 : nullptr;
            if (!slot)
                continue;
            auto aspect = peru::adoptPtr(new CVideoAspect(m_parameters));
            aspect->read(child);
            *slot = aspect;
        }
        if (const wxXmlNode* framerates = wxutil::findChildElement(node, "framerates"))
            m_frameRates->read(framerates);
    }
    int getType() const override { return m_type; }
    peru::P<IVideoAspect> getAspect4To3() const override { return m_aspect4To3; }
    peru::P<IVideoAspect> getAspect16To9() const override { return m_aspect16To9; }
    peru::P<IFrameRate> getFrameRates() const override { return m_frameRates; }
    peru::P<IMediaParameter> getParameters() const override { return m_parameters; }

private:
    peru::P<CMediaParameter> m_parameters;
    peru::P<CVideoAspect> m_aspect4To3;
    peru::P<CVideoAspect> m_aspect16To9;
    peru::P<CFrameRate> m_frameRates;
    int m_type = 0;
};

class CAudioQuality : public peru::CObject, public IAudioQuality
{
public:
    explicit CAudioQuality(const peru::P<CMediaParameter>& parent) : m_parameters(inherited(parent)) {}
    void read(const wxXmlNode* node)
    {
        m_parameters->read(node);
        m_sampleRate = wxutil::getIntAttribute(node, "samplerate", 0);
        m_bitrate = wxutil::getIntAttribute(node, "bitrate", 0);
        m_channels = wxutil::getIntAttribute(node, "channel", 0);
        m_quality = wxutil::getDoubleAttribute(node, "quality", 0);
    }
    int getSampleRate() const override { return m_sampleRate; }
    int getChannels() const override { return m_channels; }
    int getBitrate() const override { return m_bitrate; }
    double getQuality() const override { return m_quality; }
    peru::P<IMediaParameter> getParameters() const override { return m_parameters; }

private:
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_bitrate = 0;
    double m_quality = 0;
    peru::P<CMediaParameter> m_parameters;
};

class CAudio : public peru::CObject, public IAudio
{
public:
    explicit CAudio(const peru::P<CMediaParameter>& parent) : m_parameters(inherited(parent)) {}
    void read(const wxXmlNode* node)
    {
        m_parameters->read(node);
        m_type = kindCode(node, "type", {"mp2", "mp3", "ac3"});
        for (const wxXmlNode* child : children(node, "quality")) {
            auto quality = peru::adoptPtr(new CAudioQuality(m_parameters));
            quality->read(child);
            m_qualities.push_back(quality);
        }
    }
    int getType() const override { return m_type; }
    int getQualityCount() const override { return static_cast<int>(m_qualities.size()); }
    peru::P<IAudioQuality> getQuality(int index) const override { return m_qualities[index]; }
    peru::P<IMediaParameter> getParameters() const override { return m_parameters; }

private:
    peru::P<CMediaParameter> m_parameters;
    int m_type = 0;
    std::vector<peru::P<CAudioQuality>> m_qualities;
};

class CProfile : public peru::CObject, public IProfile
{
public:
    explicit CProfile(const peru::P<CMediaParameter>& parent) : m_parameters(inherited(parent)) {}
    void read(const wxXmlNode* node)
    {
        m_parameters->read(node);
        m_type = kindCode(node, "type", {"normal", "hd"});
        m_textId = textAttribute(node, "textid");
        m_text = textAttribute(node, "text");
        m_extension = textAttribute(node, "extension");
        m_icon = textAttribute(node, "icon");
        if (const wxXmlNode* description = wxutil::findChildElement(node, "description")) {
            m_descriptionTextId = textAttribute(description, "textid");
            m_descriptionText = textAttribute(description, "text");
        }
        for (const wxXmlNode* child : children(node, "video")) {
            auto video = peru::adoptPtr(new CVideo(m_parameters));
            video->read(child);
            m_videos.push_back(video);
        }
        for (const wxXmlNode* child : children(node, "audio")) {
            auto audio = peru::adoptPtr(new CAudio(m_parameters));
            audio->read(child);
            m_audios.push_back(audio);
        }
    }
    int getType() const override { return m_type; }
    std::string getExtension() const override { return m_extension; }
    int getVideoCount() const override { return static_cast<int>(m_videos.size()); }
    int getAudioCount() const override { return static_cast<int>(m_audios.size()); }
    peru::P<IVideo> getVideo(int index) const override { return m_videos[index]; }
    peru::P<IAudio> getAudio(int index) const override { return m_audios[index]; }
    std::string getText() const override { return m_text; }
    std::string getTextId() const override { return m_textId; }
    std::string getDescriptionText() const override { return m_descriptionText; }
    std::string getDescriptionTextId() const override { return m_descriptionTextId; }
    peru::P<IMediaParameter> getParameters() const override { return m_parameters; }
    std::string getIcon() const override { return m_icon; }

private:
    int m_type = 0;
    std::vector<peru::P<CAudio>> m_audios;
    std::vector<peru::P<CVideo>> m_videos;
    std::string m_textId, m_text, m_descriptionTextId, m_descriptionText, m_extension, m_icon;
    peru::P<CMediaParameter> m_parameters;
};

class CMediaFormat : public peru::CObject, public IMediaFormat
{
public:
    explicit CMediaFormat(const peru::P<CMediaParameter>& parent) : m_parameters(inherited(parent)) {}
    void read(const wxXmlNode* node)
    {
        m_parameters->read(node);
        m_type = kindCode(node, "type", {"avi", "mpeg", "mpeg2", "dvd", "wmv", "m2ts"});
        m_subType = kindCode(node, "subtype", {"fileexport", "portalupload"});
        if (m_subType == 0)
            m_subType = subTypeFileExport;
        m_textId = textAttribute(node, "textid");
        m_text = textAttribute(node, "text");
        m_icon = textAttribute(node, "icon");
        m_topRightIcon = textAttribute(node, "toprighticon");
        if (const wxXmlNode* description = wxutil::findChildElement(node, "description")) {
            m_descriptionTextId = textAttribute(description, "textid");
            m_descriptionText = textAttribute(description, "text");
        }
        for (const wxXmlNode* child : children(node, "profile")) {
            auto profile = peru::adoptPtr(new CProfile(m_parameters));
            profile->read(child);
            m_profiles.push_back(profile);
        }
    }
    int getType() const override { return m_type; }
    int getSubType() const override { return m_subType; }
    std::string getIcon() const override { return m_icon; }
    std::string getTopRightIcon() const override { return m_topRightIcon; }
    int getProfileCount() const override { return static_cast<int>(m_profiles.size()); }
    peru::P<IProfile> getProfile(int index) const override { return m_profiles[index]; }
    std::string getTextId() const override { return m_textId; }
    std::string getText() const override { return m_text; }
    std::string getDescriptionTextId() const override { return m_descriptionTextId; }
    std::string getDescriptionText() const override { return m_descriptionText; }
    peru::P<IMediaParameter> getParameters() const override { return m_parameters; }

private:
    peru::P<CMediaParameter> m_parameters;
    int m_type = 0;
    int m_subType = subTypeFileExport;
    std::vector<peru::P<CProfile>> m_profiles;
    std::string m_textId, m_text, m_descriptionTextId, m_descriptionText, m_icon, m_topRightIcon;
};

class CMediaFormats : public peru::CObject, public IMediaFormats
{
public:
    CMediaFormats() : m_parameters(inherited(nullptr)) {}
    void read(const wxXmlNode* node)
    {
        m_parameters->read(node);
        for (const wxXmlNode* child : children(node, "format")) {
            auto format = peru::adoptPtr(new CMediaFormat(m_parameters));
            format->read(child);
            m_formats.push_back(format);
        }
    }
    int getFormatCount() const override { return static_cast<int>(m_formats.size()); }
    peru::P<IMediaFormat> getFormat(int index) const override { return m_formats[index]; }
    peru::P<IMediaParameter> getParameters() const override { return m_parameters; }

private:
    std::vector<peru::P<CMediaFormat>> m_formats;
    peru::P<CMediaParameter> m_parameters;
};

peru::P<IMediaFormats> loadMediaFormats(const wxString& path)
{
    wxXmlDocument document;
    {
        // A broken file means no profiles, never a message box from the toolkit.
        wxLogNull quiet;
        if (!peru::loadXmlFileWithinNesting(document, path, peru::kMaxDescriptionXmlBytes) || !document.GetRoot())
            return nullptr;
    }
    const wxXmlNode* root = document.GetRoot();
    if (root->GetName() != "mediaformats")
        return nullptr;
    auto formats = peru::adoptPtr(new CMediaFormats());
    formats->read(root);
    return formats;
}

} // namespace med::profile
