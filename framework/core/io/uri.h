#pragma once
// URIs after RFC 2396. Every file, folder, resource and network address of the program is a
// P<IURI>; local files are "file" URIs. Each component is held both as written (raw, still
// percent-escaped) and unescaped, and is either absent (the null String) or present, possibly
// empty. Non-ASCII characters may stand unescaped in the raw forms; escapes decode as UTF-8
// with a Latin-1 fallback. The parser applies no scheme-specific rule: drive letters and
// native paths are the path service's business (pathes.h).
#include <cstdint>

#include "framework/core/object/object.h"

namespace peru {

struct IURI : virtual IBase
{
    // Scheme, user info, host, port, query and fragment absent, path absent or empty.
    virtual bool isEmpty() const = 0;
    // The parsed text had no scheme.
    virtual bool isRelative() const = 0;
    // False only for an opaque URI (a scheme followed by a part without a leading "/").
    virtual bool isHierarchical() const = 0;
    // The unescaped path ends with "/": a folder.
    virtual bool endsWithSlash() const = 0;
    // Same scheme text, both absolute, and this path lies in the folder (or equals it).
    virtual bool isInside(const IURI& folder) const = 0;
    virtual bool hasScheme() const = 0;
    // Present and equal to name ignoring case.
    virtual bool isScheme(const String& name) const = 0;
    virtual String getScheme() const = 0;
    // Everything after the scheme's ":", query and fragment included.
    virtual String getSchemeSpecificPart() const = 0;
    virtual String getRawSchemeSpecificPart() const = 0;
    virtual bool hasAuthority() const = 0;
    virtual String getAuthority() const = 0;
    virtual String getRawAuthority() const = 0;
    virtual bool hasUserInfo() const = 0;
    virtual String getUserInfo() const = 0;
    virtual String getRawUserInfo() const = 0;
    virtual bool hasHost() const = 0;
    // As written: never unescaped, brackets of an IPv6 host kept.
    virtual String getHost() const = 0;
    virtual bool hasPort() const = 0;
    virtual String getPortText() const = 0;
    // -1 without a port.
    virtual std::int32_t getPort() const = 0;
    virtual bool hasPath() const = 0;
    // Unescaped, dot segments removed.
    virtual String getPath() const = 0;
    // As written, dot segments kept.
    virtual String getRawPath() const = 0;
    // The last segment when the path does not end with "/".
    virtual bool hasFileName() const = 0;
    virtual String getFileName() const = 0;
    virtual String getRawFileName() const = 0;
    // The last segment without a trailing "/": the file's or the folder's name.
    virtual bool hasName() const = 0;
    virtual String getName() const = 0;
    virtual String getRawName() const = 0;
    // ext with its "." against the extension ignoring case; without an extension, ext is empty.
    virtual bool isExtension(const String& ext) const = 0;
    virtual bool hasExtension() const = 0;
    // From the last "." of the file name, the "." included.
    virtual String getExtension() const = 0;
    virtual String getRawExtension() const = 0;
    virtual bool hasParentPath() const = 0;
    // Up to and including the "/" before the last segment.
    virtual String getParentPath() const = 0;
    virtual String getRawParentPath() const = 0;
    // The URI of the parent path, query and fragment carried over; null without a parent path.
    virtual P<IURI> getParent() const = 0;
    // A copy when this is a folder, else the parent; null without either.
    virtual P<IURI> getFolder() const = 0;
    virtual bool hasQuery() const = 0;
    virtual String getQuery() const = 0;
    virtual String getRawQuery() const = 0;
    // The value of "name=value" in the query (name ignoring case), unescaped once more; null when
    // the query has no such parameter.
    virtual String getQueryParameter(const String& name) const = 0;
    virtual bool hasFragment() const = 0;
    virtual String getFragment() const = 0;
    virtual String getRawFragment() const = 0;
    // Resolves this reference against base in place (RFC 2396 section 5.2); an absolute URI
    // stays as it is.
    virtual void resolve(const IURI& base) = 0;
    // A new, independent copy of this URI.
    virtual P<IURI> clone() const = 0;
    // The text form with every non-ASCII character escaped as UTF-8 (a raw file-name byte as itself).
    virtual String toASCIIString() const = 0;
    // "file://" and the native path, nothing escaped.
    virtual String toFileURLText() const = 0;
};

class CURI : public CObject, public virtual IURI
{
public:
    // Every component absent.
    CURI();
    // Parses any text; raises CParseError only for a port that is not a run of decimal digits.
    explicit CURI(const String& text);
    CURI(const IURI& other);
    CURI(const CURI& other);
    // The reference resolved against base.
    CURI(const IURI& base, const IURI& reference);
    // From unescaped components, each possibly null; they are escaped as their RFC 2396 sets
    // require (the host never). Raises CParseError for a port that is not a run of digits.
    CURI(const String& scheme, const String& path, const String& host, const String& port, const String& userInfo,
         const String& query, const String& fragment);

    bool isEmpty() const override;
    bool isRelative() const override { return m_relative; }
    bool isHierarchical() const override { return m_hierarchical; }
    bool endsWithSlash() const override;
    bool isInside(const IURI& folder) const override;
    bool hasScheme() const override { return !m_scheme.isNull(); }
    bool isScheme(const String& name) const override;
    String getScheme() const override { return m_scheme; }
    String getSchemeSpecificPart() const override { return m_schemeSpecificPart; }
    String getRawSchemeSpecificPart() const override { return m_rawSchemeSpecificPart; }
    bool hasAuthority() const override { return !m_rawAuthority.isNull(); }
    String getAuthority() const override { return m_authority; }
    String getRawAuthority() const override { return m_rawAuthority; }
    bool hasUserInfo() const override { return !m_rawUserInfo.isNull(); }
    String getUserInfo() const override { return m_userInfo; }
    String getRawUserInfo() const override { return m_rawUserInfo; }
    bool hasHost() const override { return !m_host.isNull(); }
    String getHost() const override { return m_host; }
    bool hasPort() const override { return !m_portText.isNull(); }
    String getPortText() const override { return m_portText; }
    std::int32_t getPort() const override { return m_port; }
    bool hasPath() const override { return !m_rawPath.isNull(); }
    String getPath() const override { return m_path; }
    String getRawPath() const override { return m_rawPath; }
    bool hasFileName() const override { return !m_rawFileName.isNull(); }
    String getFileName() const override { return m_fileName; }
    String getRawFileName() const override { return m_rawFileName; }
    bool hasName() const override { return !m_rawName.isNull(); }
    String getName() const override { return m_name; }
    String getRawName() const override { return m_rawName; }
    bool isExtension(const String& ext) const override;
    bool hasExtension() const override { return !m_rawExtension.isNull(); }
    String getExtension() const override { return m_extension; }
    String getRawExtension() const override { return m_rawExtension; }
    bool hasParentPath() const override { return !m_rawParentPath.isNull(); }
    String getParentPath() const override { return m_parentPath; }
    String getRawParentPath() const override { return m_rawParentPath; }
    P<IURI> getParent() const override;
    P<IURI> getFolder() const override;
    bool hasQuery() const override { return !m_rawQuery.isNull(); }
    String getQuery() const override { return m_query; }
    String getRawQuery() const override { return m_rawQuery; }
    String getQueryParameter(const String& name) const override;
    bool hasFragment() const override { return !m_rawFragment.isNull(); }
    String getFragment() const override { return m_fragment; }
    String getRawFragment() const override { return m_rawFragment; }
    void resolve(const IURI& base) override;
    P<IURI> clone() const override;
    String toASCIIString() const override;
    String toFileURLText() const override;
    // The URI's text: scheme, authority, path, query and fragment as written.
    String toString() const override;

private:
    void copyFrom(const IURI& other);
    // User info, host, port text and port from the raw authority.
    void splitAuthority();
    // The four raw path pieces from the raw path, and their unescaped forms.
    void splitPath();
    // Every unescaped member from its raw twin; the path loses its dot segments.
    void deriveUnescaped();
    void rebuildSchemeSpecificPart();

    String m_scheme{null};
    String m_rawSchemeSpecificPart{null};
    String m_schemeSpecificPart{null};
    String m_rawAuthority{null};
    String m_authority{null};
    String m_rawUserInfo{null};
    String m_userInfo{null};
    String m_host{null};
    String m_portText{null};
    std::int32_t m_port = -1;
    String m_rawPath{null};
    String m_path{null};
    String m_rawFileName{null};
    String m_fileName{null};
    String m_rawName{null};
    String m_name{null};
    String m_rawExtension{null};
    String m_extension{null};
    String m_rawParentPath{null};
    String m_parentPath{null};
    String m_rawQuery{null};
    String m_query{null};
    String m_rawFragment{null};
    String m_fragment{null};
    bool m_relative = true;
    bool m_hierarchical = true;
};

// Each returns a new CURI.
P<IURI> parseURI(const String& text);
// As parseURI, for a URI text that stands for a file of this system, such as the ASCII form of one:
// escaped bytes that form no UTF-8 are a file name's own bytes and become their stand-in
// characters (native_path.h) rather than Latin-1 ones, so the path names that very file.
P<IURI> parseFileURIText(const String& text);
P<IURI> cloneURI(const IURI& uri);
// The same under the name other callers use.
inline P<IURI> newURI(const IURI& uri)
{
    return cloneURI(uri);
}
// From unescaped components, as the component constructor of CURI.
P<IURI> createURI(const String& scheme, const String& path, const String& host, const String& port,
                  const String& userInfo, const String& query, const String& fragment);

} // namespace peru
