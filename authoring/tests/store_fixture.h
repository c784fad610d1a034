#pragma once
// Writes disc-model objects through either resource store into a real XML document and reads them
// back from the printed text, as a project file would carry them.
#include <functional>
#include <memory>
#include <vector>

#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "authoring/data/movie.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/xml_helpers.h"
#include "graphics/document/zip_resources.h"

namespace authoring_test {

enum class StoreKind {
    Base64,
    Zip,
};

inline const char* storeName(StoreKind kind)
{
    return kind == StoreKind::Base64 ? "Base64" : "Zip";
}

// One write and one read: fill writes into the root through the output store; read then sees the
// root of the reparsed document with the matching input store.
class StoreRoundTrip
{
public:
    explicit StoreRoundTrip(StoreKind kind) : m_kind(kind) {}

    void write(const std::function<void(wxXmlNode* root, graphics::IResourceOutputStore* store)>& fill)
    {
        wxXmlDocument document;
        document.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "project"));
        if (m_kind == StoreKind::Base64) {
            peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
            fill(document.GetRoot(), store.get());
        } else {
            wxMemoryOutputStream memory;
            {
                wxZipOutputStream zip(memory, -1, wxConvUTF8);
                peru::P<graphics::CZipResources> store = graphics::CZipResources::Create(&zip);
                fill(document.GetRoot(), store.get());
                store = nullptr;
                zip.Close();
            }
            m_zipBytes.resize(memory.GetLength());
            memory.CopyTo(m_zipBytes.data(), m_zipBytes.size());
        }
        wxStringOutputStream text;
        document.Save(text);
        m_text = text.GetString();
    }

    void read(const std::function<void(wxXmlNode* root, graphics::IResourceInputStore* store)>& use)
    {
        wxStringInputStream text(m_text);
        wxXmlDocument document;
        ASSERT_TRUE(document.Load(text));
        if (m_kind == StoreKind::Base64) {
            peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
            use(document.GetRoot(), store.get());
        } else {
            wxMemoryInputStream memory(m_zipBytes.data(), m_zipBytes.size());
            wxZipInputStream zip(memory, wxConvUTF8);
            peru::P<graphics::CZipCatalogue> store = graphics::CZipCatalogue::Create(&zip);
            use(document.GetRoot(), store.get());
        }
    }

    const wxString& text() const { return m_text; }

private:
    StoreKind m_kind;
    wxString m_text;
    std::vector<char> m_zipBytes;
};

// Reads "type" first, as every reader of a movie does.
inline peru::P<authed::data::CMovie> readMovie(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    peru::P<authed::data::CMovie> movie =
        authed::data::createMovieOfType(authed::data::movieTypeFromText(node->GetAttribute("type")));
    movie->read(node, store);
    return movie;
}

inline wxXmlNode* child(wxXmlNode* node, const wxString& name)
{
    for (wxXmlNode* c = node->GetChildren(); c; c = c->GetNext())
        if (c->GetType() == wxXML_ELEMENT_NODE && c->GetName() == name)
            return c;
    return nullptr;
}

} // namespace authoring_test
