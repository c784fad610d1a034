/*
 * Calls the engine's exported functions by name through `Kestrel(...)` and checks what a host can
 * observe: the returned object or number, the calling thread's last error, the lines in
 * kestrel.log and the text that comes back from a context. Most failure checks follow one path:
 * make a bad call, then read `lastError()` before another entry point starts, since that would
 * clear it. A media request of the wrong size is the usual way to make the engine write a log
 * line. The work folder and the log sink are state of the whole process, so tests that change them
 * go back to the default before their folder or sink disappears.
 */
#include "engine/kestrel/tests/engine_loader.h"
#include "engine/tests/media_gen/media_gen.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace kestreltest;

namespace {

// A file that cannot be opened gives an empty string, so a search for a log line then fails as an
// ordinary expectation.
std::string entryPointsReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(KestrelEntryPoints, DisplayInfoFollowsNormAndAspect)
{
    struct Case
    {
        int mode, norm, aspect, height;
        double rate, ratio;
    };
    // Norm 1 goes with 576 lines at 25 frames and norm 2 with 480 at 29.97, while aspect 1 is 16:9
    // and 2 is 4:3. The third row changes the mode to 1 and still expects the 576 lines and 25
    // frames of norm 1.
    const Case cases[] = {
        {0, 1, 1, 576, 25.0, 16.0 / 9.0},
        {0, 2, 2, 480, 29.97, 4.0 / 3.0},
        {1, 1, 2, 576, 25.0, 4.0 / 3.0},
    };
    for (const Case& c : cases) {
        Ref<kestrel::IDisplayInfo> info(Kestrel(queryDisplayInfo)(c.mode, c.norm, c.aspect));
        ASSERT_TRUE(info) << c.mode << c.norm << c.aspect;
        EXPECT_EQ(info->outputWidth(), 720);
        EXPECT_EQ(info->outputHeight(), c.height);
        EXPECT_DOUBLE_EQ(info->frameRate(), c.rate);
        EXPECT_DOUBLE_EQ(info->aspectRatio(), c.ratio);
    }
}

TEST(KestrelEntryPoints, BadArgumentsGiveNullAndAnInvalidArgumentError)
{
    // The size is right and only the version is off, so the refusal can come from nothing but the
    // version check. `noPath` works the same way: a correct size with a null path.
    KestrelHostServices oldServices{};
    oldServices.size = sizeof oldServices;
    oldServices.version = 2;
    KestrelMediaInfoRequest noPath{};
    noPath.size = sizeof noPath;
    // Each entry breaks one argument and returns true if the engine accepted it. The context kinds
    // 3 and -1 lie just outside the range 0 to 2. The two structs are captured by reference and
    // have to outlive the loop below.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"display mode", [] { return Kestrel(queryDisplayInfo)(2, 1, 1) != nullptr; }},
        {"display norm", [] { return Kestrel(queryDisplayInfo)(0, 3, 1) != nullptr; }},
        {"display aspect", [] { return Kestrel(queryDisplayInfo)(0, 1, 0) != nullptr; }},
        {"context kind", [] { return Kestrel(createContext)(0, 3) != nullptr; }},
        {"negative context kind", [] { return Kestrel(createContext)(0, -1) != nullptr; }},
        {"message kind", [] { return Kestrel(createMessage)(0) != nullptr; }},
        {"no media request", [] { return Kestrel(readMediaInfoEx)(nullptr) != nullptr; }},
        {"no path", [&] { return Kestrel(readMediaInfoEx)(&noPath) != nullptr; }},
        {"no services", [] { return Kestrel(setHostServices)(nullptr) != 0; }},
        {"services version", [&] { return Kestrel(setHostServices)(&oldServices) != 0; }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_FALSE(call()) << name;
        // Read straight after the call, because the next entry point that starts would wipe the
        // error.
        const LastError e = lastError();
        EXPECT_EQ(e.code, KESTREL_ERR_INVALID_ARGUMENT) << name;
        EXPECT_EQ(e.what, "InvalidArgument") << name;
        TiXmlDocument xml;
        xml.Parse(e.xml.c_str());
        ASSERT_FALSE(xml.Error()) << name << ": " << e.xml;
        const TiXmlElement* root = xml.RootElement();
        ASSERT_TRUE(root);
        EXPECT_STREQ(root->Value(), "kestrel-error");
        EXPECT_STREQ(root->Attribute("code"), "1");
        EXPECT_STREQ(root->Attribute("what"), "InvalidArgument");
        const TiXmlElement* message = root->FirstChildElement("message");
        ASSERT_TRUE(message && message->GetText()) << name;
        // The text parsed back out of the XML has to match the plain message, so escaping must
        // survive the round trip.
        EXPECT_EQ(message->GetText(), e.message) << name;
    }
    // The next entry point that starts clears the error.
    Ref<kestrel::IDisplayInfo> ok(Kestrel(queryDisplayInfo)(0, 1, 1));
    EXPECT_EQ(lastError().code, 0);
}

TEST(KestrelEntryPoints, LastErrorBelongsToTheCallingThread)
{
    EXPECT_EQ(Kestrel(createMessage)(7), nullptr);
    // Starts at -1 so that the 0 expected below can only come from the other thread's own reading.
    int otherCode = -1;
    std::thread([&] { otherCode = lastError().code; }).join();
    EXPECT_EQ(otherCode, 0);
    // The other thread's look at its own empty error must leave this thread's error in place.
    EXPECT_EQ(lastError().code, KESTREL_ERR_INVALID_ARGUMENT);
}

TEST(KestrelEntryPoints, ErrorTextIsEscapedInItsXml)
{
    Ref<kestrel::IContext> context(Kestrel(createContext)(0, 0));
    ASSERT_TRUE(context);
    // A file name with markup and bytes that are not UTF-8 must not break the error's XML.
    EXPECT_FALSE(context->addInfile("a<b>&\"\xFF", "<infile>"));
    const LastError e = lastError();
    EXPECT_EQ(e.code, KESTREL_ERR_INFILE_PARSE);
    EXPECT_EQ(e.what, "InfileParseError");
    TiXmlDocument xml;
    xml.Parse(e.xml.c_str());
    EXPECT_FALSE(xml.Error()) << e.xml;
}

// Collects host log lines. The engine gets a raw pointer to this object as the sink's user value,
// so the sink has to be unregistered before the object is destroyed. The mutex guards `lines` in
// case a line arrives from a thread other than the test's.
struct LogCapture
{
    std::mutex mutex;
    std::vector<std::string> lines;
    static void sink(void* user, int32_t, const char* text) noexcept
    {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard lock(self->mutex);
        // Copies the text, so nothing depends on how long the engine keeps its buffer.
        self->lines.emplace_back(text);
    }
};

TEST(KestrelEntryPoints, MediaRequestOfAnotherSizeIsRefusedAndLogged)
{
    // The test never creates the zvk_tmp folder itself, so the mode 0700 checked below is the one
    // the engine gave it.
    const std::string folder = kestrel::media::testgen::makeTempFolder("kestrel-work") + "/zvk_tmp";
    LogCapture host;
    ASSERT_TRUE(setWorkFolder(folder, &LogCapture::sink, &host));
    KestrelMediaInfoRequest r = mediaRequest("/nonexistent.mp4");
    // Differs from the real struct size. The number itself is searched for in the log, which ties
    // the line found to this call.
    r.size = 48;
    EXPECT_EQ(Kestrel(readMediaInfoEx)(&r), nullptr);
    EXPECT_EQ(lastError().code, KESTREL_ERR_INVALID_ARGUMENT);
    EXPECT_NE(entryPointsReadFile(folder + "/kestrel.log").find("bad request size 48"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        // The lock ends with this block, before `setWorkFolder` is called again: the mutex is not
        // recursive, and a line logged during that call would need it.
        std::lock_guard lock(host.mutex);
        ASSERT_FALSE(host.lines.empty());
        EXPECT_NE(host.lines.front().find("bad request size 48"), std::string::npos);
    }
    // Passes a null sink, which detaches `host` while it still exists, and moves the log away from
    // the folder about to be deleted.
    setWorkFolder({});
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}

TEST(KestrelEntryPoints, LogGoesToThePrivateDefaultWorkFolder)
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR means /tmp, so user 1000 gets /tmp/zvk_tmp-1000.
    const std::string folder =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/zvk_tmp-" + std::to_string(static_cast<unsigned>(getuid()));
    ASSERT_TRUE(setWorkFolder({}));
    KestrelMediaInfoRequest r = mediaRequest("/nonexistent.mp4");
    r.size = 60;
    EXPECT_EQ(Kestrel(readMediaInfoEx)(&r), nullptr);
    EXPECT_NE(entryPointsReadFile(folder + "/kestrel.log").find("bad request size 60"), std::string::npos);
    struct stat st;
    // Uses lstat to look at the entry itself: a symbolic link to a folder would fail the S_ISDIR
    // check, where stat would follow it and pass.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
}

TEST(KestrelEntryPoints, WorkFolderThatIsNoFolderIsRefused)
{
    const std::string base = kestrel::media::testgen::makeTempFolder("kestrel-work");
    const std::string notAFolder = base + "/zvk_tmp";
    // The temporary stream closes at the end of this statement, so the "x" is on disk before the
    // engine sees the file.
    std::ofstream(notAFolder) << "x";
    const std::string target = base + "/elsewhere";
    std::filesystem::create_directory(target);
    const std::string link = base + "/linked";
    std::filesystem::create_directory_symlink(target, link);
    for (const std::string& folder : {notAFolder, link}) {
        // Setting the folder succeeds even for these two paths. The refusal shows only when
        // something is logged, which the request of size 1 provokes, and the caller still gets its
        // normal error.
        ASSERT_TRUE(setWorkFolder(folder));
        KestrelMediaInfoRequest r = mediaRequest("/nonexistent.mp4");
        r.size = 1;
        EXPECT_EQ(Kestrel(readMediaInfoEx)(&r), nullptr);
        EXPECT_EQ(lastError().code, KESTREL_ERR_INVALID_ARGUMENT);
    }
    // Neither path may be written to: the plain file keeps its content, and no log appears behind
    // the symbolic link.
    EXPECT_EQ(entryPointsReadFile(notAFolder), "x");
    EXPECT_FALSE(std::filesystem::exists(target + "/kestrel.log"));
    setWorkFolder({});
    std::filesystem::remove_all(base);
}

TEST(KestrelEntryPoints, FileTypesListEachKindWithLowerCaseDottedExtensions)
{
    Ref<kestrel::IFileTypeList> list(Kestrel(enumerateFileTypes)());
    ASSERT_TRUE(list);
    // Keyed by kind and extension together, so one extension may appear under two kinds but not
    // twice under the same one.
    std::set<std::pair<int, std::u16string>> seen;
    int count = 0;
    list->startOver();
    int32_t kind = 0;
    const char16_t* ext = nullptr;
    while (list->next(&kind, &ext)) {
        ASSERT_TRUE(ext);
        const std::u16string text = ext;
        // A dot and at least one more character.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text[0], u'.');
        for (char16_t c : text)
            EXPECT_FALSE(c >= u'A' && c <= u'Z') << "upper case in a kind " << kind << " extension";
        EXPECT_TRUE(seen.insert({kind, text}).second) << "duplicate extension of kind " << kind;
        ++count;
    }
    EXPECT_TRUE(seen.count({3, u".jpg"}));
    EXPECT_TRUE(seen.count({3, u".png"}));
    EXPECT_TRUE(seen.count({1, u".mp4"}));
    EXPECT_TRUE(seen.count({2, u".mp3"}));
    EXPECT_FALSE(seen.count({3, u".mp4"}));
    // The walk can start again.
    list->startOver();
    int again = 0;
    while (list->next(&kind, &ext))
        ++again;
    EXPECT_EQ(again, count);
}

TEST(KestrelEntryPoints, ValidExtensionsAreVideoThenAudio)
{
    Ref<kestrel::IValidExtensions> lists(Kestrel(getValidExtensions)());
    ASSERT_TRUE(lists);
    // The lists are arrays of C strings ended by a null pointer. A null list counts as empty, and
    // strings are compared by content.
    auto contains = [](const char* const* list, const std::string& ext) {
        for (; list && *list; ++list)
            if (ext == *list)
                return true;
        return false;
    };
    EXPECT_TRUE(contains(lists->list1(), ".mp4"));
    EXPECT_FALSE(contains(lists->list1(), ".mp3"));
    EXPECT_TRUE(contains(lists->list2(), ".mp3"));
    EXPECT_TRUE(contains(lists->list2(), ".wav"));
}

TEST(KestrelEntryPoints, OnlyTheSoftwareAdapterIsUsable)
{
    // The chosen adapter is remembered between calls, so each check answers for the set before it.
    // The test ends on adapter 1, the one that checks as usable.
    Kestrel(setGraphicsAdapter)(0);
    EXPECT_EQ(Kestrel(checkGraphicsAdapter)(), 0);
    Kestrel(setGraphicsAdapter)(1);
    EXPECT_EQ(Kestrel(checkGraphicsAdapter)(), 1);
    Kestrel(setFocusWindow)(0x1234);
    EXPECT_EQ(lastError().code, 0);
}

TEST(KestrelEntryPoints, DiagnosticTextsAndVersion)
{
    EXPECT_EQ(Kestrel(getInterfaceVersion)(), 1);
    const std::string graphics = Kestrel(getGraphicsInfo)();
    // `rfind` with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(graphics.rfind("renderer=cpu; threads=", 0), 0u) << graphics;
    // Pins the major version: an engine running with another libavcodec major fails here.
    EXPECT_NE(graphics.find("libavcodec=59."), std::string::npos) << graphics;
    EXPECT_NE(graphics.find("freeimage=3."), std::string::npos) << graphics;
    TiXmlDocument store;
    store.Parse(Kestrel(getDecodeInfoStoreXMLDebugInfo)(0));
    ASSERT_FALSE(store.Error());
    EXPECT_STREQ(store.RootElement()->Value(), "decodeinfostore");
    EXPECT_TRUE(store.RootElement()->Attribute("ffmpeg"));
}

TEST(KestrelEntryPoints, MessagesAreOfKindOne)
{
    Ref<kestrel::IMessage> message(Kestrel(createMessage)(1));
    ASSERT_TRUE(message);
    // Kind 1 is also what the extractor tests post as an interrupt; kinds 0 and 7 are refused in
    // the tests above.
    EXPECT_EQ(message->kind(), 1);
}

TEST(KestrelContext, StoresWellFormedDescriptionsAndSerializesThem)
{
    for (int kind : {0, 1, 2}) {
        Ref<kestrel::IContext> context(Kestrel(createContext)(0, kind));
        ASSERT_TRUE(context);
        EXPECT_EQ(context->kind(), kind);
    }
    Ref<kestrel::IContext> context(Kestrel(createContext)(0, 2));
    // `tricky` carries what a careless serializer would damage: "]]>" in an attribute and in a
    // comment, which would end a CDATA section early, an "&amp;" that must not come back as a bare
    // "&", and a two-byte UTF-8 character.
    const std::string first = "<infile><videotracklist/></infile>";
    const std::string tricky =
        "<infile id=\"a]]>b &amp; \xC3\xA9\"><videotracklist><!-- ]]> --></videotracklist></infile>";
    EXPECT_TRUE(context->addInfile("menu & 1", "<infile/>"));
    EXPECT_TRUE(context->addInfile("second", tricky.c_str()));
    EXPECT_TRUE(context->addInfile("menu & 1", first.c_str())); // the same id replaces
    context->setPlainFile(true);

    struct Bad
    {
        const char* id;
        const char* text;
        int code;
    };
    // The first five rows have faulty text and give the parse error. The last three lack an id or
    // a text and give the argument error, although the rest of the call is fine.
    const Bad bad[] = {
        {"x", "<infile><open></infile>", KESTREL_ERR_INFILE_PARSE},
        {"x", "", KESTREL_ERR_INFILE_PARSE},
        {"x", "just text", KESTREL_ERR_INFILE_PARSE},
        {"x", "<infile><videotracklist/><text/></infile>", KESTREL_ERR_INFILE_PARSE},
        {"x", "<infile><videotracklist><track><sound/></track></videotracklist></infile>", KESTREL_ERR_INFILE_PARSE},
        {"", "<infile/>", KESTREL_ERR_INVALID_ARGUMENT},
        {nullptr, "<infile/>", KESTREL_ERR_INVALID_ARGUMENT},
        {"x", nullptr, KESTREL_ERR_INVALID_ARGUMENT},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(context->addInfile(b.id, b.text)) << (b.text ? b.text : "(null)");
        EXPECT_EQ(lastError().code, b.code) << (b.text ? b.text : "(null)");
    }

    TiXmlDocument xml;
    xml.Parse(context->serialize(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(xml.Error()) << context->serialize();
    const TiXmlElement* root = xml.RootElement();
    EXPECT_STREQ(root->Value(), "kestrel-context");
    EXPECT_STREQ(root->Attribute("kind"), "2");
    EXPECT_STREQ(root->Attribute("plainfile"), "1");
    std::vector<std::pair<std::string, std::string>> infiles;
    for (const TiXmlElement* e = root->FirstChildElement("infile"); e; e = e->NextSiblingElement("infile")) {
        std::string text;
        // The text may be split over several nodes, as CDATA has to be around "]]>", so the pieces
        // are joined before comparing.
        for (const TiXmlNode* n = e->FirstChild(); n; n = n->NextSibling())
            if (n->ToText())
                text += n->Value();
        infiles.emplace_back(e->Attribute("id"), text);
    }
    // The replaced entry keeps its first position and has the new text. None of the refused "x"
    // entries left a trace.
    const std::vector<std::pair<std::string, std::string>> expected = {{"menu & 1", first}, {"second", tricky}};
    EXPECT_EQ(infiles, expected);
}

TEST(KestrelContext, ParsesDescriptionsAndRefusesDeepOnes)
{
    const std::string folder = kestrel::media::testgen::makeTempFolder("kestrel-deep") + "/zvk_tmp";
    ASSERT_TRUE(setWorkFolder(folder));
    Ref<kestrel::IContext> context(Kestrel(createContext)(0, 0));
    ASSERT_TRUE(context);

    EXPECT_FALSE(context->addInfile("x", "<infile><videotracklist/><other/></infile>"));
    LastError e = lastError();
    EXPECT_EQ(e.code, KESTREL_ERR_INFILE_PARSE);
    EXPECT_NE(e.message.find("invalid element found in infile node"), std::string::npos) << e.message;

    std::string deep = "<infile><videotracklist><track duration=\"1\">";
    // 300 loops inside infile, videotracklist and track make 303 levels, above the limit of 256
    // named in the log line. The text is well formed, and the code is the argument error, not the
    // parse error.
    for (int i = 0; i < 300; ++i)
        deep += "<loop>";
    for (int i = 0; i < 300; ++i)
        deep += "</loop>";
    deep += "</track></videotracklist></infile>";
    EXPECT_FALSE(context->addInfile("deep", deep.c_str()));
    EXPECT_EQ(lastError().code, KESTREL_ERR_INVALID_ARGUMENT);
    EXPECT_NE(entryPointsReadFile(folder + "/kestrel.log").find("nested deeper than 256 elements"), std::string::npos);
    ASSERT_TRUE(setWorkFolder(""));
}

} // namespace
