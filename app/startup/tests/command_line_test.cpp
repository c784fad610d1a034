/*
 * Runs med::findProjectPath over a table of word lists and compares each answer with the expected
 * path.
 */
#include <gtest/gtest.h>

#include "app/startup/startup.h"

namespace {

TEST(CommandLine, ProjectPathIsTheWordAfterTheFirstOpenSwitch)
{
    const struct
    {
        // The first word gets no special treatment: a list that begins with "-open" still yields
        // the word after it.
        std::vector<const char*> words;
        const char* project;
    } cases[] = {
        {{"lumetta", "-open", "/home/a/show.mdp"}, "/home/a/show.mdp"},
        {{"lumetta", "-OpEn", "/home/a/show.mdp"}, "/home/a/show.mdp"},
        {{"lumetta", "-open", "/first.mdp", "-open", "/second.mdp"}, "/first.mdp"},
        {{"lumetta", "/loose.mdp", "-open"}, ""},
        {{"lumetta", "/loose.mdp"}, ""},
        {{"-open", "/program/path/is/a/word/too"}, "/program/path/is/a/word/too"},
        {{"lumetta", "--open", "/x.mdp"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        wxVector<wxString> words;
        for (const char* word : c.words)
            words.push_back(wxString::FromUTF8(word));
        // One case has no words, so back() needs the empty() check.
        EXPECT_EQ(med::findProjectPath(words), wxString::FromUTF8(c.project))
            << (c.words.empty() ? "" : c.words.back());
    }
}

} // namespace
