#pragma once
// File types as the desktop describes them: a description, an icon and a perceived group for an
// extension or a file, from GIO's content types (shared-mime-info) and the icon theme.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/data/array.h"
#include "framework/core/object/object.h"

namespace peru {

struct IURI;
struct IEnum;

struct IFileType : virtual IBase
{
    // Null when the type has no icon.
    virtual P<IURI> getIconURI() = 0;
    virtual String getDescription() = 0;
    // Of String objects, each with its leading ".".
    virtual P<IEnum> getExtensions() = 0;
};

struct IWin32FileType : virtual IFileType
{
    // A group entry ("Image Files" ...) rather than one extension.
    virtual bool isCategory() = 0;
    // The perceived type: 1 text, 2 image, 3 audio, 4 video, 5 compressed, 7 system; 0 none.
    virtual std::int32_t getCategory() = 0;
};

// Told about each file type of a walk; false stops it.
struct IFileTypeVisitor
{
    virtual bool visitFileType(IFileType* type, std::intptr_t context) = 0;

protected:
    ~IFileTypeVisitor() = default;
};

struct IFileTypesManager : virtual IBase
{
    // Every extension's type, then one group type per perceived group that has members. False when
    // the visitor stopped the walk. A null visitor passes everything.
    virtual bool forEachFileType(IFileTypeVisitor* visitor, std::intptr_t context) = 0;
    // extension with its leading "."; null when the desktop does not know it.
    virtual P<IFileType> getFileTypeForExtension(const String& extension) = 0;
    virtual P<IFileType> getFileTypeForURI(const IURI& uri) = 0;
};

// Used from the GUI thread.
P<IFileTypesManager>& getFileTypesManager();
void createFileTypesManager(P<IFileTypesManager>& out);

namespace win32 {

class CFileType : public CObject, public virtual IWin32FileType
{
public:
    CFileType();

    virtual void setIconURI(const IURI* uri);
    virtual void setDescription(const String& description) { m_description = description; }
    virtual void setCategory(std::int32_t category) { m_category = category; }
    virtual void addExtension(const String& extension);

    // A system icon index of 0 or more wins over the icon URI.
    P<IURI> getIconURI() override;
    String getDescription() override { return m_description; }
    P<IEnum> getExtensions() override;
    bool isCategory() override { return m_isCategory; }
    std::int32_t getCategory() override { return m_category; }

    void setIsCategory(bool isCategory) { m_isCategory = isCategory; }
    // This platform has no system image list: the file types leave it at -1.
    void setSystemIconIndex(std::int32_t index) { m_systemIconIndex = index; }
    std::int32_t getSystemIconIndex() const { return m_systemIconIndex; }
    std::int32_t getExtensionCount() const { return m_extensions->getCount(); }

private:
    String m_description;
    std::int32_t m_category = 0;
    P<IArray> m_extensions;
    P<IURI> m_iconURI;
    std::int32_t m_systemIconIndex = -1;
    bool m_isCategory = false;
};

// The perceived type of a MIME type: image 2, audio 3, video 4, text 1, archives 5, programs and
// libraries 7, else 0.
std::int32_t perceivedTypeOfMimeType(const std::string& mimeType);

class CFileTypesManager : public CObject, public virtual IFileTypesManager
{
public:
    CFileTypesManager();

    bool forEachFileType(IFileTypeVisitor* visitor, std::intptr_t context) override;
    P<IFileType> getFileTypeForExtension(const String& extension) override;
    P<IFileType> getFileTypeForURI(const IURI& uri) override;

    // The extensions the walk reads ("*.ext" patterns of the MIME database), lower case, sorted.
    static std::vector<std::string> registeredExtensions();
    // The number of types kept by getFileTypeForExtension and getFileTypeForURI.
    std::size_t getCacheSize() const { return m_cache.size(); }

private:
    bool m_loaded = false;
    std::vector<P<IFileType>> m_types;
    std::map<std::int32_t, std::vector<std::size_t>> m_groupMembers;
    std::map<std::string, P<IFileType>> m_cache;
};

} // namespace win32
} // namespace peru
