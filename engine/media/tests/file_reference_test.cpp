/*
 * Checks how media references and write targets become local paths. Two tables feed
 * resolveFileReference and targetPath with URIs, plain paths and Windows forms, a short list
 * covers the bases that count as none, and the last case opens real files through the resolved
 * paths.
 */
#include "engine/media/file_reference.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

using namespace kestrel::media;

namespace {

struct Case
{
    const char* reference;
    const char* base;
    const char* expected; // "" = names no local file
};

TEST(FileReference, ResolvesEveryForm)
{
    const Case cases[] = {
        {"file:///home/u/a%20b.jpg", "", "/home/u/a b.jpg"},
        {"file://localhost/home/u/x.png", "", "/home/u/x.png"},
        {"file://LOCALHOST/home/u/x.png", "", "/home/u/x.png"},
        {"file:/home/u/x.png", "", "/home/u/x.png"},
        {"file:///home/u/%C3%A4pfel.jpg", "", "/home/u/\xC3\xA4pfel.jpg"}, // escapes are UTF-8 bytes
        {"file:///home/u/100%.jpg", "", "/home/u/100%.jpg"},               // a broken escape stays
        {"file:///home/u/a b.jpg", "", "/home/u/a b.jpg"},                 // unescaped URI
        {"/home/u/a%20b.jpg", "", "/home/u/a%20b.jpg"},                    // bare paths are taken literally
        // A name byte that is not UTF-8: escaped, or as its stand-in code point U+100000 + byte.
        {"file:///home/u/caf%E9.jpg", "", "/home/u/caf\xE9.jpg"},
        {"file:///home/u/caf\xF4\x80\x83\xA9.jpg", "", "/home/u/caf\xE9.jpg"},
        {"/home/u/caf\xF4\x80\x83\xA9.jpg", "", "/home/u/caf\xE9.jpg"},
        {"caf\xF4\x80\x83\xA9.jpg", "file:///home/\xF4\x80\x82\x80/", "/home/\x80/caf\xE9.jpg"},
        {"/home/u/\xF4\x8F\xBF\xBD.jpg", "", "/home/u/\xF4\x8F\xBF\xBD.jpg"}, // other code points stay UTF-8
        {"pics\\x.jpg", "file:///home/u/show/", "/home/u/show/pics/x.jpg"},
        {"pics/x.jpg", "file:///home/u/show", "/home/u/show/pics/x.jpg"},
        {"sub\\dir\\x.jpg", "/home/u/show/", "/home/u/show/sub/dir/x.jpg"},
        {".\\x.jpg", "file://localhost/home/u/", "/home/u/x.jpg"},
        {"x.jpg", "file:///C:/", ""}, // the placeholder base means no base
        {"x.jpg", "file:///c:/", ""},
        {"x.jpg", "", ""},
        {"C:\\x", "file:///home/u/", ""}, // a Windows drive path names no file here
        {"c:/x.jpg", "/home/u/", ""},
        {"file:///C:/x.jpg", "", ""},
        {"file://server/share/x.jpg", "", ""},
        {"http://host/x.jpg", "", ""},
        {"", "file:///home/u/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveFileReference(c.reference, c.base), c.expected) << c.reference << " | " << c.base;
}

TEST(FileReference, NoBaseForms)
{
    // The placeholder drive root counts as no base in either letter case and with or without its
    // last slash; a real folder, as URI or plain path, does not.
    EXPECT_TRUE(isNoBase(""));
    EXPECT_TRUE(isNoBase("file:///C:/"));
    EXPECT_TRUE(isNoBase("file:///c:/"));
    EXPECT_TRUE(isNoBase("file:///C:"));
    EXPECT_FALSE(isNoBase("file:///home/u/"));
    EXPECT_FALSE(isNoBase("/home/u"));
}

// Write targets: URIs are read like references, plain paths (even relative ones) are taken as written.
TEST(FileReference, WriteTargets)
{
    // Unlike a reference, the relative out/x.mpg needs no base. The scheme is matched in any
    // letter case, and so are the hex digits of an escape: %e9 here gives the same byte as %E9
    // above.
    const std::pair<const char*, const char*> cases[] = {
        {"file:///tmp/out%20put.mpg", "/tmp/out put.mpg"},
        {"FILE://localhost/tmp/x.avi", "/tmp/x.avi"},
        {"/tmp/a%20b.mpg", "/tmp/a%20b.mpg"},
        {"out/x.mpg", "out/x.mpg"},
        {"file:///tmp/caf%e9.avi", "/tmp/caf\xE9.avi"},
        {"/tmp/caf\xF4\x80\x83\xA9.avi", "/tmp/caf\xE9.avi"},
        {"file://server/share/x.mpg", ""},
        {"file:///C:/x.mpg", ""},
    };
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(targetPath(target), expected) << target;
}

TEST(FileReference, EscapedUriOpensTheRealFile)
{
    const std::string folder = testgen::makeTempFolder("fileref");
    const std::string path = folder + "/a b.jpg";
    // The temporary stream closes at the end of this statement, so the file is on disk before it
    // is looked up.
    std::ofstream(path) << "x";
    const std::string resolved = resolveFileReference("file://" + folder + "/a%20b.jpg");
    // EXPECT rather than ASSERT lets a failed check run on to the remove_all at the end, so the
    // folder is still cleaned up.
    EXPECT_EQ(resolved, path);
    EXPECT_TRUE(std::filesystem::exists(resolved));
    std::filesystem::create_directory(folder + "/sub");
    std::ofstream(folder + "/sub/c.png") << "x";
    // The base has no trailing slash and the reference has a backslash, so both the joining and
    // the separator change must work for the file to be found.
    EXPECT_TRUE(std::filesystem::exists(resolveFileReference("sub\\c.png", "file://" + folder)));
    std::filesystem::remove_all(folder);
}

} // namespace
