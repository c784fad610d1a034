// The infile list of the disc-menu description without menu pages: movie entries and the descriptions they
// depend on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "authoring/producers/disc_menu_content_producer.h"
#include "framework/core/text/wx_string.h"

using namespace authed::data;
namespace dm = brm::discmenuxml;
namespace ix = kestrel::infilexml;

namespace {

// A movie whose description depends on others, some of them without a source.
class CDiscInfilesMovie : public CMovie
{
public:
    // The size and title follow from fixed values and the id, so the tests can predict an entry:
    // id 30 gives "Film 30" at 720 by 576.
    static peru::P<CDiscInfilesMovie> create(std::int32_t id, std::int32_t type)
    {
        peru::P<CDiscInfilesMovie> movie = peru::adoptPtr(new CDiscInfilesMovie(type));
        movie->setId(id);
        movie->setTitle(wxString::Format("Film %d", id));
        movie->setWidth(720);
        movie->setHeight(576);
        return movie;
    }
    std::int32_t getType() const override { return m_type; }
    peru::P<CMovie> createEmpty() const override { return create(0, m_type); }
    bool isPlainFile() const override { return false; }
    // Each call builds a new description, but the dependents in it are the same objects every
    // time, so changes made to a dependent remain visible to later calls.
    peru::P<ix::CInfile> getInfile(double) override
    {
        peru::P<ix::CInfile> description = ix::CInfile::create();
        description->getVideoTracklist()->setDuration(8);
        for (const auto& dependent : m_dependents)
            description->addDependent(dependent);
        return description;
    }
    void dependOn(const peru::P<ix::CInfile>& description) { m_dependents.push_back(description); }

private:
    explicit CDiscInfilesMovie(std::int32_t type) : m_type(type) {}
    std::int32_t m_type;
    std::vector<peru::P<ix::CInfile>> m_dependents;
};

// A null source leaves the description without one. The audio track list is filled here so that
// the test can see it gone from the finished entry.
peru::P<ix::CInfile> discInfilesDescription(const char* id, const peru::P<CMovie>& source)
{
    peru::P<ix::CInfile> description = ix::CInfile::create();
    description->setId(peru::String(std::string(id)));
    description->getAudioTracklist()->setDuration(3);
    if (source)
        description->setSource(source);
    return description;
}

std::string discInfilesText(const peru::String& text)
{
    return peru::toWxString(text).utf8_string();
}

class DiscMenuInfiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CreateTempFileName also creates the file, which has to be removed before a directory can
        // take its name.
        m_work = wxFileName::CreateTempFileName("discinfiles");
        wxRemoveFile(m_work);
        wxFileName::Mkdir(m_work);
        m_project->setMoviesFirst(true);
    }
    // The archive that the producer writes lands in this directory, so it is removed with its
    // contents.
    void TearDown() override { wxFileName::Rmdir(m_work, wxPATH_RMDIR_RECURSIVE); }

    peru::P<dm::CContent> produce()
    {
        return CDiscMenuContentProducer::create(m_project, wxFileName::DirName(m_work))->produce();
    }

    // googletest builds a new fixture object for each test, so movies added in one test do not
    // reach the next.
    peru::P<CProject> m_project = CProject::create();
    wxString m_work;
};

} // namespace

// Movie 2 depends on movies 30 and 7, and movie 7 depends on a description without source. The
// expected list has the project's movies first, in their order, followed by the dependents that
// are not among them.
TEST_F(DiscMenuInfiles, DependentsGetEntriesOfTheirOwnUnlessTheyArePlayed)
{
    const peru::P<CDiscInfilesMovie> played = CDiscInfilesMovie::create(2, kMovieFile);
    const peru::P<CDiscInfilesMovie> custom = CDiscInfilesMovie::create(7, kMovieCustom);
    const peru::P<CDiscInfilesMovie> shown = CDiscInfilesMovie::create(30, kMovieTheme);
    m_project->addMovie(played);
    m_project->addMovie(custom);
    played->addChapter(CChapter::create());
    played->getChapter(0)->setTimestamp(4.5);
    // A theme movie that no entry plays, a movie that is played anyway and one without source.
    played->dependOn(discInfilesDescription("movie30", shown));
    // Movie 7 is in the project already, so this dependence must not give it a second entry or
    // turn its entry into a dependent one.
    played->dependOn(discInfilesDescription("movie7", custom));
    // This one hangs below movie 7 rather than movie 2, so the dependents of each played movie
    // must be collected.
    custom->dependOn(discInfilesDescription("orphan", nullptr));

    const peru::P<dm::CContent> content = produce();
    std::vector<std::string> ids;
    for (std::int32_t i = 0; i < content->getInfiles()->getInfileCount(); ++i)
        ids.push_back(discInfilesText(content->getInfiles()->getInfileAt(i)->getId()));
    // ASSERT rather than EXPECT, since the checks below fetch entries by fixed index and would
    // reach past a shorter list.
    ASSERT_EQ(ids, (std::vector<std::string>{"movie2", "movie7", "movie30", "orphan"}));

    const dm::CInfile& movie = *content->getInfiles()->getInfileAt(0);
    EXPECT_EQ(movie.getType(), dm::CInfile::kMovie);
    EXPECT_EQ(movie.getSubtype(), dm::CInfile::kSubMovie);
    EXPECT_EQ(discInfilesText(movie.getTitle()), "Film 2");
    EXPECT_EQ(movie.getVideoWidth(), 720);
    EXPECT_EQ(movie.getChapters(), std::vector<double>{4.5});
    EXPECT_EQ(content->getInfiles()->getInfileAt(1)->getType(), dm::CInfile::kMovie);
    // The custom kind has no subtype of its own, so the entry falls back to the plain movie
    // subtype instead of carrying -1.
    EXPECT_EQ(content->getInfiles()->getInfileAt(1)->getSubtype(), dm::CInfile::kSubMovie) << "custom kind";

    // Title, size and subtype come from the movie set as the description's source, although that
    // movie was never added to the project.
    const dm::CInfile& theme = *content->getInfiles()->getInfileAt(2);
    EXPECT_EQ(theme.getType(), dm::CInfile::kDependent);
    EXPECT_EQ(theme.getSubtype(), dm::CInfile::kSubThemeM3d);
    EXPECT_EQ(discInfilesText(theme.getTitle()), "Film 30");
    EXPECT_EQ(theme.getVideoHeight(), 576);
    // The description was given an audio track list of 3 seconds, so its absence shows that the
    // producer removes it from a dependent entry.
    EXPECT_FALSE(theme.getRenderDescription()->getAudioTracklist());
    EXPECT_TRUE(discInfilesText(theme.getRenderDescription()->getId()).empty()) << "the entry carries the id";

    // Without a source there is no movie to ask: the title stays empty, the size 0 by 0, and the
    // subtype is the plain movie one.
    const dm::CInfile& orphan = *content->getInfiles()->getInfileAt(3);
    EXPECT_EQ(orphan.getType(), dm::CInfile::kDependent);
    EXPECT_EQ(orphan.getSubtype(), dm::CInfile::kSubMovie);
    EXPECT_TRUE(discInfilesText(orphan.getTitle()).empty());
    EXPECT_EQ(orphan.getVideoWidth(), 0);
    EXPECT_EQ(orphan.getVideoHeight(), 0);

    // Without pages the archive is empty but complete.
    wxDir dir(m_work);
    wxString name;
    // The middle of the archive's name varies, so it is found by pattern; the match also proves
    // that the file was written.
    ASSERT_TRUE(dir.GetFirst(&name, "authed*tmp.zip", wxDIR_FILES));
    const wxLogNull quiet; // the reader seeks before the start of so short a file
    wxFFileInputStream file(m_work + "/" + name);
    wxZipInputStream zip(file, wxConvUTF8);
    // The reader must accept the archive as well as count no entries, since a broken file could
    // also report none.
    EXPECT_TRUE(zip.IsOk());
    EXPECT_EQ(zip.GetTotalEntries(), 0);
}

// A source has to be a movie. Here it is another infile description, so the cast made while
// producing fails and the exception reaches the caller instead of an entry without movie data.
TEST_F(DiscMenuInfiles, ASourceThatIsNoMovieIsRefused)
{
    const peru::P<CDiscInfilesMovie> played = CDiscInfilesMovie::create(1, kMovieFile);
    m_project->addMovie(played);
    peru::P<ix::CInfile> odd = ix::CInfile::create();
    odd->setId(peru::String(std::string("odd")));
    odd->setSource(ix::CInfile::create());
    played->dependOn(odd);
    EXPECT_THROW(produce(), peru::CCastError);
}
