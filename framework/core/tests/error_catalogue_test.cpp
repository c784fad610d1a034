/*
 * Fixes the exact wording, type and copying of the framework's errors. A table of error factories
 * is run once for the texts and once for clones, and further tests cover what the table cannot
 * show, such as casts, catching by base class and the lifetime of what() texts. Texts depend on
 * two replaceable hooks, one that localizes and one that turns a URI into a path, so the fixtures
 * set these before any error is made and restore them afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/core/data/memory_block.h"
#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/error/uri_error.h"
#include "framework/core/text/istring.h"

namespace {

using peru::CException;
using peru::P;
using peru::String;

// Its qualified name is part of several expected texts, so renaming or moving it means changing
// those rows.
class CThing : public peru::CObject
{
};

P<peru::IURI> uri(const char* text)
{
    return peru::parseURI(text);
}

struct Case
{
    const char* name;
    // A factory, so that the error is made inside the test, after the fixture has set the hooks.
    // Each one returns a clone, because the handle needs an object that outlives the lambda; the
    // table thus checks cloned errors throughout.
    std::function<P<CException>()> make;
    const char* type;
    const char* text;
};

// Every error kind with the hooks' defaults: the English text and the URI's own text.
const std::vector<Case>& catalogue()
{
    // Built once at the first call; the lambdas are only stored then and not run.
    static const std::vector<Case> cases = {
        {"exception", [] { return CException("t", "T").clone(); }, "T", "t"},
        {"exception keeps null", [] { return CException(String::null(), String::null()).clone(); }, "", ""},
        {"error defaults", [] { return peru::CError(String::null(), String::null()).clone(); }, "Error",
         "Unspecified error"},
        {"error keeps empty", [] { return peru::CError(String(), String()).clone(); }, "", ""},
        {"object error null text", [] {
             // The lambda's own handle to the object ends when it returns, before the test reads
             // the text, and the text must still name the object.
             auto thing = peru::adoptPtr(new CThing);
             return peru::CObjectError(thing.get(), nullptr, String::null()).clone();
         },
         "Object error", "object: (anonymous namespace)::CThing object"},
        {"object error class only",
         [] { return peru::CObjectError(nullptr, &typeid(CThing), "about %OBJECTDESC%, %OBJECTDESC%").clone(); },
         "Object error",
         "about object class: (anonymous namespace)::CThing, object class: (anonymous namespace)::CThing"},
        {"object error nothing", [] { return peru::CObjectError(nullptr, nullptr, "%OBJECTDESC%!").clone(); },
         "Object error", "unknown object!"},
        {"invalid state", [] { return peru::CInvalidObjectStateError("closed", nullptr, &typeid(CThing)).clone(); },
         "Object error", "The object is in an invalid state (object class: (anonymous namespace)::CThing): closed."},
        {"end of enum", [] { return peru::CEndOfEnumError(nullptr, nullptr).clone(); }, "Object error",
         "The object is in an invalid state (): end of enumeration already reached."},
        {"invalid arg empty", [] { return peru::CInvalidArgError(String(), String(), nullptr, nullptr).clone(); },
         "Object error", "An invalid argument was passed to method 'unspecified method' of '': unspecified argument"},
        {"invalid arg", [] { return peru::CInvalidArgError("n < 0", "setSize", nullptr, nullptr).clone(); },
         "Object error", "An invalid argument was passed to method 'setSize' of '': n < 0"},
        {"not implemented", [] { return peru::CMethodNotImplementedError(String::null(), nullptr, nullptr).clone(); },
         "Object error", "Method not implemented (): unspecified method."},
        {"not implemented named", [] {
             auto thing = peru::adoptPtr(new CThing);
             return peru::CMethodNotImplementedError("seek", thing.get(), nullptr).clone();
         },
         "Object error", "Method not implemented (object: (anonymous namespace)::CThing object): seek."},
        {"parse", [] { return peru::CParseError(String::null()).clone(); }, "Parse error", "Unspecified error"},
        {"no such object", [] { return peru::CNoSuchObjectError(String::null()).clone(); }, "Error", "No such object."},
        {"no such object given", [] { return peru::CNoSuchObjectError("gone").clone(); }, "Error", "gone"},
        {"read only", [] { return peru::CReadOnlyError("the list").clone(); }, "Error",
         "The object (the list) is read-only and cannot be changed."},
        {"aborted", [] { return peru::CAbortedError(String::null()).clone(); }, "Error", "Unspecified error"},
        {"finished", [] { return peru::CFinishedError("done").clone(); }, "Error", "done"},
        {"volume", [] { return peru::CInvalidVolumeIDError("osfs:/x").clone(); }, "Invalid Volume ID Error",
         "Invalid volume id: osfs:/x"},
        {"uri error", [] { return peru::CURIError("at %URI% (%URI%)", uri("file:///a")).clone(); }, "Error",
         "at file:///a (file:///a)"},
        {"uri error unknown", [] { return peru::CURIError("%URI% and %URI%", nullptr).clone(); }, "Error",
         "<uri unknown> and <uri unknown>"},
        {"uri error null text", [] { return peru::CURIError(String::null(), uri("file:///a")).clone(); }, "Error",
         "Unspecified error"},
        {"file error", [] { return peru::CFileError("bad %URI%", uri("file:///b")).clone(); }, "Error",
         "bad file:///b"},
        {"file not found", [] { return peru::CFileNotFoundError(uri("file:///c")).clone(); }, "Error",
         "The file 'file:///c' was not found."},
        {"file not found general", [] { return peru::CFileNotFoundError().clone(); }, "Error",
         "The file was not found."},
        {"uri type", [] { return peru::CURITypeNotSupportedError(uri("ftp://x")).clone(); }, "Error",
         "This type of URI ('ftp://x') is not supported."},
        {"uri type general", [] { return peru::CURITypeNotSupportedError(nullptr).clone(); }, "Error",
         "This type URI is not supported."},
        {"uri format", [] { return peru::CURIFormatError(uri("::")).clone(); }, "Error",
         "The URI ('::') has an invalid format."},
        {"uri format general", [] { return peru::CURIFormatError(nullptr).clone(); }, "Error",
         "The URI has an invalid format."},
    };
    return cases;
}

// The hooks as a test found them, given back when it ends: the system object, made by an earlier test in the same
// process, installs its own.
class SavedErrorHooks : public ::testing::Test
{
protected:
    // Runs before a derived fixture changes anything; the order matters because the values read
    // here are what TearDown puts back.
    void SetUp() override
    {
        m_localize = peru::getLocalizeHook();
        m_uriToText = peru::getUriToTextHook();
    }
    // GoogleTest calls this even when a fatal assertion ended the test body, so the hooks are
    // restored then too.
    void TearDown() override
    {
        peru::setLocalizeHook(m_localize);
        peru::setUriToTextHook(m_uriToText);
    }

private:
    peru::LocalizeHook m_localize = nullptr;
    peru::UriToTextHook m_uriToText = nullptr;
};

// The catalogue holds the texts without hooks.
class ErrorCatalogueTest : public SavedErrorHooks
{
protected:
    void SetUp() override
    {
        // Saving comes first: after the two calls below, null would be saved and the original
        // hooks lost.
        SavedErrorHooks::SetUp();
        peru::setLocalizeHook(nullptr);
        peru::setUriToTextHook(nullptr);
    }
};

TEST_F(ErrorCatalogueTest, TypeAndTextOfEveryKind)
{
    for (const Case& c : catalogue()) {
        SCOPED_TRACE(c.name);
        P<CException> error = c.make();
        EXPECT_EQ(error->getType().str(), c.type);
        EXPECT_EQ(error->getText().str(), c.text);
    }
}

TEST_F(ErrorCatalogueTest, CloneKeepsClassTypeAndText)
{
    for (const Case& c : catalogue()) {
        SCOPED_TRACE(c.name);
        P<CException> error = c.make();
        P<CException> copy = error->clone();
        // Fatal, because the comparisons below prove nothing if an error is compared with itself.
        ASSERT_NE(copy.get(), error.get());
        // Compares the dynamic types; a derived error that inherited clone() from its base would
        // come back as the base and fail here.
        EXPECT_EQ(typeid(*copy), typeid(*error));
        EXPECT_EQ(copy->getType(), error->getType());
        EXPECT_EQ(copy->getText(), error->getText());
        // The handle must be the only owner of the new copy, so a reference too many, which would
        // leak it, shows up here.
        EXPECT_EQ(copy->getRefCount(), 1);
    }
}

TEST_F(ErrorCatalogueTest, NullAndEmptyTextsDiffer)
{
    // A null text or type stands for "use the default", so it is replaced; the empty ones below
    // are taken as given and stay empty.
    const peru::CError nulls(String::null(), String::null());
    EXPECT_FALSE(nulls.getText().isNull());
    // Braces are needed: with parentheses this line would declare a function.
    const peru::CError empties{String(), String()};
    EXPECT_FALSE(empties.getText().isNull());
    EXPECT_TRUE(empties.getText().isEmpty());
    EXPECT_TRUE(empties.getType().isEmpty());
}

TEST_F(ErrorCatalogueTest, UriErrorKeepsItsOwnCopyOfTheUri)
{
    P<peru::IURI> given = uri("u/a.jpg");
    const peru::CFileNotFoundError error(given);
    given->resolve(*uri("file:///changed/"));
    // Fatal, because without this change the checks below would pass even if the error shared the
    // caller's object.
    ASSERT_EQ(given->toString().str(), "file:///changed/u/a.jpg");
    P<peru::IURI> kept = error.getURI();
    ASSERT_TRUE(kept);
    EXPECT_NE(kept.get(), given.get());
    EXPECT_EQ(kept->toString().str(), "u/a.jpg");
    P<CException> copy = error.clone();
    // clone() returns the base type, so reaching getURI() takes a cast, which also confirms the
    // class.
    auto* copied = dynamic_cast<peru::CFileNotFoundError*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getURI()->toString().str(), "u/a.jpg");
    // Made without a URI, the error returns null here, so handlers must check before using it.
    EXPECT_FALSE(peru::CFileNotFoundError().getURI());
}

// The localizer and the system install hooks; their texts win and placeholders still apply.
class HookedErrorTest : public SavedErrorHooks
{
protected:
    void SetUp() override
    {
        SavedErrorHooks::SetUp();
        peru::setLocalizeHook([](const String& key, const String& defaultText) -> String {
            // Keys have to be spelled as the errors ask for them: this one ends in Desc, the next
            // in desc.
            if (key == String("peru.CFileNotFoundError.Desc"))
                return String("Datei '%FILE%' fehlt.");
            if (key == String("peru.CEndOfEnumError.desc"))
                return String("Ende");
            // Keys it does not know keep their default text, so the other errors stay in English.
            return defaultText;
        });
        // Ignores its argument and gives one fixed path, so a text containing that path must have
        // come through the hook.
        peru::setUriToTextHook([](peru::IURI*) { return String("/home/u/a.jpg"); });
    }
};

TEST_F(HookedErrorTest, LocalizedTextsAndNativePaths)
{
    // The placeholder comes from the localized text, so it is filled in after the lookup, with the
    // path from the hook.
    EXPECT_EQ(peru::CFileNotFoundError(uri("file:///home/u/a.jpg")).getText().str(), "Datei '/home/u/a.jpg' fehlt.");
    // The error without a URI keeps its English text, as the hook leaves that text alone.
    EXPECT_EQ(peru::CFileNotFoundError().getText().str(), "The file was not found.");
    EXPECT_EQ(peru::CURIError("open %URI%", uri("file:///x")).getText().str(), "open /home/u/a.jpg");
    // The URI's own text, not the native path.
    EXPECT_EQ(peru::CURIFormatError(uri("a b")).getText().str(), "The URI ('a b') has an invalid format.");
    // The reason is only the inner part of the message, so the localized word stands alone here,
    // without the sentence about the invalid state.
    EXPECT_EQ(peru::CEndOfEnumError(nullptr, nullptr).getReason().str(), "Ende");
}

TEST_F(HookedErrorTest, NullHooksRestoreTheDefaults)
{
    peru::setLocalizeHook(nullptr);
    peru::setUriToTextHook(nullptr);
    EXPECT_EQ(peru::CFileNotFoundError(uri("file:///q")).getText().str(), "The file 'file:///q' was not found.");
}

TEST(ErrorCastTest, CheckedCastNamesBothTypes)
{
    P<peru::IMemoryBlock> block = peru::newMemoryBlock(4);
    try {
        // The result is not used, since the call is expected to throw.
        peru::checkedInterfaceCast<peru::IString>(block.get());
        FAIL() << "no cast error";
    } catch (const peru::CCastError& error) {
        EXPECT_EQ(error.getType().str(), "Cast error");
        // The first name is the object's actual class, although the handle only knows it as
        // IMemoryBlock.
        EXPECT_EQ(error.getText().str(), "Error casting a 'peru::CMemoryBlock' object to 'peru::IString'.");
        EXPECT_EQ(error.getObject().get(), static_cast<peru::IBase*>(block.get()));
        EXPECT_EQ(*error.getClass(), typeid(peru::CMemoryBlock));
    }
    // Null is no cast error and comes back as null; the static_cast gives the template a source
    // type, which a bare nullptr lacks.
    EXPECT_EQ(peru::checkedInterfaceCast<peru::IString>(static_cast<peru::IBase*>(nullptr)), nullptr);
}

TEST(ErrorCastTest, MethodNotImplementedIsCaughtAsEveryBase)
{
    // Proves that the call throws at all; the two try blocks below only check what they catch.
    EXPECT_THROW(peru::throwMethodNotImplemented(), peru::CMethodNotImplementedError);
    try {
        peru::throwMethodNotImplemented();
    } catch (const peru::CError& error) {
        EXPECT_EQ(error.getText().str(), "Method not implemented (): unspecified method.");
    }
    // Thrown anew for each base, because one throw is caught by only one handler.
    try {
        peru::throwMethodNotImplemented();
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Method not implemented (): unspecified method.");
    }
}

TEST(ErrorWhatTest, CodePageTextIsReturnedInPlace)
{
    const String text = String::fromCodePage("plain \xE9", -1);
    // what() returns a C string, so the text's own bytes can serve only if a terminator follows
    // them.
    ASSERT_TRUE(text->isNullTerminated());
    const peru::CError error(text, String::null());
    // Compares addresses, not contents: no copy is made, and the pointer lasts only as long as the
    // string's data.
    EXPECT_EQ(error.what(), static_cast<const char*>(text->data()));
}

TEST(ErrorWhatTest, OtherTextsShareTheThreadsBuffer)
{
    // These texts are UTF-16, so what() has to convert them and cannot return their own bytes. The
    // first is the longer, 33 characters against 5, so the second fits in the space the first
    // needed.
    const peru::CError first(String(u"a longer text than the second one"), String::null());
    const peru::CError second(String(u"Gr\u00FC\u00DFe"), String::null());
    const char* a = first.what();
    EXPECT_STREQ(a, "a longer text than the second one");
    const char* b = second.what();
    // The literal is split because \xDF followed directly by an e would be read as one longer hex
    // escape.
    EXPECT_STREQ(b, "Gr\xFC\xDF"
                    "e");
    // The next what() on this thread overwrote the first text.
    EXPECT_EQ(a, b);
    // Only the shared buffer was overwritten; the error's own text is unchanged. Code that needs a
    // what() text beyond the next call must copy it.
    EXPECT_EQ(first.getText().str(), "a longer text than the second one");
}

} // namespace
