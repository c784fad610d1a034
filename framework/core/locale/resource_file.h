#pragma once
// Language resource files: chunk files of type "URESFILE" holding a description of the language
// and string tables of key-to-text entries. Language packs are files anyone can drop into the
// program's folder, so every count and length is checked against the bytes that hold it: a damaged
// file raises CParseError instead of allocating without bound.
#include <cstdint>
#include <map>
#include <vector>

#include "framework/core/text/string.h"

namespace chf {
class CChunkIterator;
}

namespace peru {

// A language tag and its subtags; "x-" keeps the following subtag ("x-klingon-foo": x-klingon, foo).
class CLanguageTag
{
public:
    CLanguageTag() : m_text(String::null()) {}
    explicit CLanguageTag(const String& text);

    const String& getText() const { return m_text; }
    const std::vector<std::u16string>& getSubtags() const { return m_subtags; }
    // Modes: 1 the first subtags agree; 4 this tag is a prefix of the other; 6 the same tag; any
    // other (0 counts as 2) the other tag is a prefix of this one.
    bool matches(const CLanguageTag& other, std::int32_t mode) const;

private:
    String m_text;
    std::vector<std::u16string> m_subtags;
};

class CResourceFile
{
public:
    struct Entry
    {
        std::uint32_t hash = 0;
        String key;
        String text;
        String entryText3;
        String entryText4;
        std::int32_t number = 0;
        Entry* next = nullptr;
    };

    // A place in the string table walk.
    struct Cursor
    {
        std::int32_t bucket = -1;
        const Entry* entry = nullptr;
    };

    CResourceFile();
    ~CResourceFile();
    CResourceFile(const CResourceFile&) = delete;
    CResourceFile& operator=(const CResourceFile&) = delete;

    // The description of the file at a native path.
    void loadHeader(const String& path);
    // The description and the string tables; with several tables the last one read stays.
    void load(const String& path);
    // Only the tables that carry no language or one matching wantedTag in mode, and (when
    // wantedId is not null) whose leading resource identifier equals wantedId, ignoring case.
    void load(const String& path, const String& wantedTag, std::int32_t mode, const String& wantedId);

    // Absent texts come back empty, except the tag text, which is null without a description.
    String getTagText() const { return m_tag.getText(); }
    const CLanguageTag& getTag() const { return m_tag; }
    String getLanguageText2() const;
    String getLanguageText3() const;
    String getApidText1() const;
    String getApidText2() const;
    String getComment() const;
    String getAuthor() const;
    std::int32_t getVersion() const { return m_version; }
    bool matches(const String& tag, std::int32_t mode) const;

    Cursor begin() const { return Cursor(); }
    // Moves to the next entry, bucket by bucket; false after the last.
    bool next(Cursor& cursor) const;
    std::int32_t getEntryCount() const { return m_entryCount; }
    std::int32_t getBucketCount() const { return static_cast<std::int32_t>(m_buckets.size()); }

private:
    void loadFile(const String& path, bool withTables, const String* wantedTag, std::int32_t mode,
                  const String* wantedId);
    void readDescription(chf::CChunkIterator& file);
    void readTable(chf::CChunkIterator& list);
    bool tableWanted(chf::CChunkIterator& table, const String* wantedTag, std::int32_t mode, const String* wantedId);
    void clearEntries() noexcept;
    void link(Entry* entry) noexcept;

    CLanguageTag m_tag;
    String m_languageText2;
    String m_languageText3;
    String m_apidText1;
    String m_apidText2;
    String m_comment;
    std::map<String, String> m_extraValues;
    std::int32_t m_version = 0;
    std::vector<Entry*> m_buckets;
    std::int32_t m_entryCount = 0;
};

} // namespace peru
