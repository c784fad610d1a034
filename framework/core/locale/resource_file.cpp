/*
 * Loads language resources from a chunk file of type URESFILE into memory. A load first replaces
 * the description (language tag, texts, named values, version) and then walks the STMP tables,
 * testing each against an optional language tag and identifier. An accepted table with a data
 * chunk fills the hash table of entries, which a cursor can then step through. Because filling
 * starts by clearing, the last accepted table is the one that remains. Payloads are read through a
 * bounds-checked reader, and damaged counts or lengths end the load with a parse error.
 */
#include "framework/core/locale/resource_file.h"

#include <cstring>

#include "framework/core/error/error.h"
#include "framework/core/io/chunk_file.h"
#include "framework/core/util/text_utilities.h"

namespace peru {

namespace {

constexpr std::uint32_t kLang = chf::chunkId("lang");
constexpr std::uint32_t kRSID = chf::chunkId("RSID");
constexpr std::uint32_t kApid = chf::chunkId("apid");
constexpr std::uint32_t kCmnt = chf::chunkId("cmnt");
constexpr std::uint32_t kXdid = chf::chunkId("xdid");
constexpr std::uint32_t kVers = chf::chunkId("vers");
constexpr std::uint32_t kSTMP = chf::chunkId("STMP");
constexpr std::uint32_t kData = chf::chunkId("data");
// Must stay above 0: link takes the hash modulo the bucket count, and growth merely doubles it.
constexpr std::int32_t kInitialBuckets = 1000;

[[noreturn]] void throwDamaged(const char* what)
{
    throw CParseError(String("Damaged language resource file: ") + what);
}

// Where wchar_t holds whole code points, those from 0x10000 up become a surrogate pair: 0x1F600
// less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00. Smaller values pass unchanged, as do the
// units of a 16-bit wchar_t.
std::u16string toUnits(const String& text)
{
    std::u16string units;
    for (wchar_t c : toWideText(text)) {
        auto cp = static_cast<std::uint32_t>(c);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else
            units.push_back(static_cast<char16_t>(cp));
    }
    return units;
}

// Reads one payload, never beyond its end.
class CPayloadReader
{
public:
    // Keeps a reference, so the view must outlive the reader.
    explicit CPayloadReader(chf::IStream& view) : m_view(view) {}

    std::int64_t left() { return m_view.getSize() - m_view.getPosition(); }

    std::int32_t readInt32()
    {
        if (left() < 4)
            throwDamaged("a number runs past its chunk");
        unsigned char b[4];
        m_view.read(b, 4);
        // Put together byte by byte, lowest first, so the result does not depend on the byte order
        // of the machine.
        return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                         std::uint32_t(b[3]) << 24);
    }

    // Null for the absent text (count 0). units receives the text's UTF-16 units.
    String readString(std::u16string* units = nullptr)
    {
        const std::int32_t count = readInt32();
        // Computed in 64 bits, since doubling a large count would overflow 32 bits and could slip
        // past the check.
        if (count < 0 || std::int64_t(count) * 2 > left())
            throwDamaged("a text length does not fit in its chunk");
        if (count == 0)
            return String::null();
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * 2);
        m_view.read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        // The count includes one closing unit, which is read but not kept: "US" is stored with
        // count 3 in 6 bytes. A count of 1 is thus an empty text, as opposed to the absent one.
        // units stays untouched for an absent text.
        std::u16string text(static_cast<std::size_t>(count - 1), u'\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        if (units)
            *units = text;
        return String(text.data(), static_cast<std::int32_t>(text.size()));
    }

private:
    chf::IStream& m_view;
};

// On success the iterator stands on the chunk found, and callers open their stream from there. The
// search restarts at the front, so it works whatever the position before, but that position is
// lost.
bool findFirst(chf::CChunkIterator& list, std::uint32_t id)
{
    list.rewind();
    while (list.next()) {
        if (list.getId() == id)
            return true;
    }
    return false;
}

// The right shift works on the signed value, so it copies the sign bit; an unsigned hash would
// give other values for long keys. The sum is unsigned so that it may wrap. "A" gives 65, and "AB"
// gives 65 ^ (2080 + 16 + 66) = 2099, which is bucket 99 of 1000.
std::uint32_t hashKey(const std::u16string& key)
{
    std::int32_t hash = 0;
    for (char16_t c : key) {
        const std::uint32_t sum = static_cast<std::uint32_t>(hash << 5) + static_cast<std::uint32_t>(hash >> 2) + c;
        hash ^= static_cast<std::int32_t>(sum);
    }
    return static_cast<std::uint32_t>(hash);
}

} // namespace

// --- language tags ---

CLanguageTag::CLanguageTag(const String& text) : m_text(text)
{
    // A null tag has no subtags and so matches nothing in any mode.
    if (text.isNull())
        return;
    const std::u16string units = toUnits(text);
    std::size_t from = 0;
    for (;;) {
        const std::size_t dash = units.find(u'-', from);
        m_subtags.push_back(units.substr(from, dash == std::u16string::npos ? std::u16string::npos : dash - from));
        if (dash == std::u16string::npos)
            break;
        from = dash + 1;
    }
    // A leading "x" says nothing by itself, so it is joined with its successor: "x-foo-bar"
    // becomes "x-foo" and "bar". Otherwise two unrelated tags of this kind would share their first
    // subtag and match in mode 1.
    if (m_subtags.size() > 1 && (m_subtags[0] == u"x" || m_subtags[0] == u"X")) {
        m_subtags[0] += u"-" + m_subtags[1];
        m_subtags.erase(m_subtags.begin() + 1);
    }
}

// Counts the equal leading subtags, ignoring ASCII case. Mode 1 needs one, mode 4 needs this tag
// to be a prefix of the other, mode 6 needs both to be equal, and any other mode needs the other
// to be a prefix of this one. "en-US" against "en" has one in common: true in mode 1 and the
// default, false in 4 and 6.
bool CLanguageTag::matches(const CLanguageTag& other, std::int32_t mode) const
{
    const std::size_t shorter = std::min(m_subtags.size(), other.m_subtags.size());
    std::size_t p = 0;
    while (p < shorter && compareNoCaseAscii(m_subtags[p].c_str(), other.m_subtags[p].c_str()) == 0)
        ++p;
    if (p == 0)
        return false;
    switch (mode) {
    case 1:
        return true;
    case 4:
        return p >= m_subtags.size();
    case 6:
        return p == m_subtags.size() && p == other.m_subtags.size();
    default:
        return p >= other.m_subtags.size();
    }
}

// --- resource file ---

CResourceFile::CResourceFile() : m_buckets(kInitialBuckets, nullptr) {}

CResourceFile::~CResourceFile()
{
    clearEntries();
}

namespace {
// Members keep null for an absent text; the getters return an empty one, so their callers cannot
// tell the two apart.
String orEmpty(const String& text)
{
    return text.isNull() ? String() : text;
}
} // namespace

String CResourceFile::getLanguageText2() const
{
    return orEmpty(m_languageText2);
}

String CResourceFile::getLanguageText3() const
{
    return orEmpty(m_languageText3);
}

String CResourceFile::getApidText1() const
{
    return orEmpty(m_apidText1);
}

String CResourceFile::getApidText2() const
{
    return orEmpty(m_apidText2);
}

String CResourceFile::getComment() const
{
    return orEmpty(m_comment);
}

String CResourceFile::getAuthor() const
{
    const auto found = m_extraValues.find(String("ZVK_LANG_AUTHOR"));
    return found == m_extraValues.end() ? String() : found->second;
}

bool CResourceFile::matches(const String& tag, std::int32_t mode) const
{
    return m_tag.matches(CLanguageTag(tag), mode);
}

// Goes down the current chain, then on to the next filled bucket. A cursor with a null entry and
// bucket -1 starts at bucket 0. At the end the bucket is set past the table, so further calls keep
// returning false. Reading a table deletes the entries, so a cursor must not be used across a
// load.
bool CResourceFile::next(Cursor& cursor) const
{
    if (cursor.entry && cursor.entry->next) {
        cursor.entry = cursor.entry->next;
        return true;
    }
    for (std::size_t b = static_cast<std::size_t>(cursor.bucket + 1); b < m_buckets.size(); ++b) {
        if (m_buckets[b]) {
            cursor.bucket = static_cast<std::int32_t>(b);
            cursor.entry = m_buckets[b];
            return true;
        }
    }
    cursor.bucket = static_cast<std::int32_t>(m_buckets.size());
    cursor.entry = nullptr;
    return false;
}

// The buckets stay at their grown size, each head now null.
void CResourceFile::clearEntries() noexcept
{
    for (Entry*& head : m_buckets) {
        while (head) {
            Entry* next = head->next;
            delete head;
            head = next;
        }
    }
    m_entryCount = 0;
}

// Needs entry->hash to be set and overwrites entry->next. A duplicate key is not looked for, so
// both entries stay in the chain. Counting is left to the caller.
void CResourceFile::link(Entry* entry) noexcept
{
    Entry*& head = m_buckets[entry->hash % m_buckets.size()];
    entry->next = head;
    head = entry;
}

// Replaces the description and leaves the entries as they are.
void CResourceFile::loadHeader(const String& path)
{
    loadFile(path, false, nullptr, 0, nullptr);
}

void CResourceFile::load(const String& path)
{
    loadFile(path, true, nullptr, 0, nullptr);
}

void CResourceFile::load(const String& path, const String& wantedTag, std::int32_t mode, const String& wantedId)
{
    loadFile(path, true, &wantedTag, mode, wantedId.isNull() ? nullptr : &wantedId);
}

// A null wantedTag or wantedId turns off that test, and mode matters just with a tag. The
// description is read in every case, before any table.
void CResourceFile::loadFile(const String& path, bool withTables, const String* wantedTag, std::int32_t mode,
                             const String* wantedId)
{
    chf::TChunkRef<chf::CPeruFileStream> stream(new chf::CPeruFileStream(path, 1));
    chf::TChunkRef<chf::CChunkFile> file(chf::CChunkFile::open(*stream.get()));
    if (std::memcmp(file->getType(), "URESFILE", 8) != 0)
        throw CParseError(String("Not a language resource file."));
    readDescription(*file.get());
    if (!withTables)
        return;
    // Opening views on tables moves no iteration state of the top-level list.
    file->rewind();
    while (file->next()) {
        if (file->getId() != kSTMP)
            continue;
        chf::TChunkRef<chf::CChunkIterator> table(file->openIterator());
        if (!tableWanted(*table.get(), wantedTag, mode, wantedId))
            continue;
        // Leaves the iterator on the data chunk, which readTable opens. A table without one is
        // passed over and clears nothing.
        if (findFirst(*table.get(), kData))
            readTable(*table.get());
    }
}

void CResourceFile::readDescription(chf::CChunkIterator& file)
{
    // Reset first, so nothing of an earlier file shows through where a chunk is missing. If a
    // damaged chunk throws later, the values read up to then stay.
    m_tag = CLanguageTag();
    m_languageText2 = m_languageText3 = m_apidText1 = m_apidText2 = m_comment = String::null();
    m_extraValues.clear();
    m_version = 0;

    // The description comes before every chunk but resource identifiers.
    file.rewind();
    while (file.next()) {
        if (file.getId() == kRSID)
            continue;
        if (file.getId() == kLang) {
            chf::TChunkRef<chf::CChunkStream> view(file.openStream());
            CPayloadReader reader(*view.get());
            m_tag = CLanguageTag(reader.readString());
            m_languageText2 = reader.readString();
            m_languageText3 = reader.readString();
        }
        // The first chunk that is not an identifier decides: a language chunk further back is not
        // taken as the file's tag.
        break;
    }
    if (findFirst(file, kApid)) {
        chf::TChunkRef<chf::CChunkStream> view(file.openStream());
        CPayloadReader reader(*view.get());
        m_apidText1 = reader.readString();
        m_apidText2 = reader.readString();
    }
    if (findFirst(file, kCmnt)) {
        chf::TChunkRef<chf::CChunkStream> view(file.openStream());
        CPayloadReader reader(*view.get());
        m_comment = reader.readString();
    }
    if (findFirst(file, kXdid)) {
        chf::TChunkRef<chf::CChunkStream> view(file.openStream());
        CPayloadReader reader(*view.get());
        const std::int32_t pairs = reader.readInt32();
        // A pair takes at least its two 4-byte text lengths, so 3 pairs need 24 bytes.
        if (pairs < 0 || std::int64_t(pairs) * 8 > reader.left())
            throwDamaged("the count of named values does not fit in its chunk");
        for (std::int32_t i = 0; i < pairs; ++i) {
            const String name = reader.readString();
            const String value = reader.readString();
            // Checked after both texts are read, since the next pair starts behind the value. For
            // a repeated name the last pair wins, and an absent value removes the name, so the map
            // holds no null values.
            if (name.isNull())
                continue;
            if (value.isNull())
                m_extraValues.erase(name);
            else
                m_extraValues[name] = value;
        }
    }
    if (findFirst(file, kVers)) {
        chf::TChunkRef<chf::CChunkStream> view(file.openStream());
        CPayloadReader reader(*view.get());
        m_version = reader.readInt32();
    }
}

bool CResourceFile::tableWanted(chf::CChunkIterator& table, const String* wantedTag, std::int32_t mode,
                                const String* wantedId)
{
    // A table without a language chunk suits every wanted tag. Otherwise one match among the
    // language chunks at its front is enough; the scan skips identifiers and stops at any other
    // chunk. The table's tag is the left side, so in mode 4 a table "en" suits the wanted "en-US".
    if (wantedTag && findFirst(table, kLang)) {
        const CLanguageTag wanted(*wantedTag);
        bool matched = false;
        table.rewind();
        while (!matched && table.next()) {
            if (table.getId() == kRSID)
                continue;
            if (table.getId() != kLang)
                break;
            chf::TChunkRef<chf::CChunkStream> view(table.openStream());
            CPayloadReader reader(*view.get());
            matched = CLanguageTag(reader.readString()).matches(wanted, mode);
        }
        if (!matched)
            return false;
    }
    // Unlike the language, a missing identifier refuses the table. Identifiers count just at the
    // very front, before any other chunk, and are compared without regard to case.
    if (wantedId) {
        const std::u16string wanted = toUnits(*wantedId);
        table.rewind();
        while (table.next() && table.getId() == kRSID) {
            chf::TChunkRef<chf::CChunkStream> view(table.openStream());
            CPayloadReader reader(*view.get());
            std::u16string units;
            if (!reader.readString(&units).isNull() && compareNoCaseUnicode(units.c_str(), wanted.c_str()) == 0)
                return true;
        }
        return false;
    }
    return true;
}

void CResourceFile::readTable(chf::CChunkIterator& list)
{
    clearEntries();
    chf::TChunkRef<chf::CChunkStream> view(list.openStream());
    CPayloadReader reader(*view.get());
    const std::int32_t count = reader.readInt32();
    // An entry takes at least its number and four text lengths.
    if (count < 0 || std::int64_t(count) * 20 > reader.left())
        throwDamaged("the entry count does not fit in its table");
    for (std::int32_t i = 0; i < count; ++i) {
        auto* entry = new Entry;
        try {
            entry->number = reader.readInt32();
            std::u16string key;
            entry->key = reader.readString(&key);
            entry->text = reader.readString();
            entry->entryText3 = reader.readString();
            entry->entryText4 = reader.readString();
            entry->hash = entry->key.isNull() ? 0 : hashKey(key);
        } catch (...) {
            // The entry is not linked yet, so nothing else would free it. Entries linked before it
            // stay in the table.
            delete entry;
            throw;
        }
        // From here on the table owns the entry, so a failed allocation while growing does not
        // leak it.
        link(entry);
        ++m_entryCount;
        // Grows above a load of 0.8: with 1000 buckets the 801st entry doubles them to 2000.
        if (0.8 * static_cast<double>(m_buckets.size()) < m_entryCount) {
            std::vector<Entry*> old(m_buckets.size() * 2, nullptr);
            // After the swap link already works on the larger table, while old keeps the chains to
            // be moved. The stored hashes are reused, so no key is hashed again.
            old.swap(m_buckets);
            for (Entry* head : old) {
                while (head) {
                    // Saved first, because link overwrites the entry's next pointer.
                    Entry* next = head->next;
                    link(head);
                    head = next;
                }
            }
        }
    }
}

} // namespace peru
