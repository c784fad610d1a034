#include <gtest/gtest.h>

#include <thread>

#include "app/shell/movie_editor_app.h"

namespace {

// Threads racing the accessors get the one instance each.
TEST(MovieEditorApp, AccessorsHandOutOneInstanceToEveryThread)
{
    med::CMovieEditorApp* apps[4] = {};
    med::CSkinManager* skins[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&, i] {
            apps[i] = med::getMovieEditorApp().get();
            skins[i] = med::getSkinManager().get();
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(apps[i], nullptr);
        EXPECT_EQ(apps[i], apps[0]);
        EXPECT_EQ(skins[i], skins[0]);
    }
}

} // namespace
