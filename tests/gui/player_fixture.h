#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <vlc/vlc.h>

#include "app/axo_video_player_app.h"
#include "app/main_frame.h"
#include "screen_probe.h"
#include "support/scoped_work_dir.h"
#include "view/child_view.h"
#include "view/playback_engine.h"
#include "view/player_hooks.h"

// The file name of the media the player holds now, or "" when it holds none.
inline std::string PlayerMediaFile()
{
    libvlc_media_t* media = libvlc_media_player_get_media(g_mediaPlayer);
    if (media == nullptr) {
        return {};
    }
    char* mrl = libvlc_media_get_mrl(media);
    std::string text = mrl != nullptr ? mrl : "";
    libvlc_free(mrl);
    libvlc_media_release(media);
    return text.substr(text.find_last_of('/') + 1);
}

// No playback under way in libVLC: never started, stopped, or ended. A stop
// hands the player its media again, which libVLC reports as nothing special.
inline bool PlaybackEnded()
{
    const libvlc_state_t state = libvlc_media_player_get_state(g_mediaPlayer);
    return state == libvlc_NothingSpecial || state == libvlc_Stopped || state == libvlc_Ended;
}

// A started player in a real window on the test's own X server: the frame
// shown, its first paint done and libVLC bound to the view.
class PlayerFixture : public ::testing::Test {
protected:
    static std::string Clip(const char* colour)
    {
        const char* dir = std::getenv("AXO_TEST_CLIPS");
        return std::string(dir != nullptr ? dir : ".") + "/" + colour + ".y4m";
    }

    static CAXO_VideoPlayerApp& App()
    {
        static int argc = 1;
        static char name[] = "AXO_VideoPlayer";
        static char* argv[] = {name, nullptr};
        static CAXO_VideoPlayerApp* app = [] {
            PrepareWindowSystem();
            return new CAXO_VideoPlayerApp(argc, argv);
        }();
        return *app;
    }

    // Hooks a test wants in place must be installed before this runs.
    void StartPlayer()
    {
        // Process-wide state starts afresh for each frame, as in a new process.
        g_firstPaintDone = 0;
        g_mediaLoaded = 0;
        g_playing = 0;
        g_playerBusy = 0;
        g_moviePath.clear();
        ASSERT_TRUE(App().InitInstance());
        m_frame = g_mainFrame;
        ASSERT_NE(m_frame, nullptr);
        ASSERT_NE(g_mediaPlayer, nullptr) << "libVLC did not start";
        ASSERT_TRUE(WaitUntil([] { return libvlc_media_player_get_xwindow(g_mediaPlayer) != 0; }))
            << "player never bound to the view";
        m_frame->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return m_frame->isActiveWindow(); })) << "frame never became active";
        m_started = true;
    }

    void SetUp() override
    {
        App(); // before a test makes its own timers
        if (!m_startLater) {
            StartPlayer();
        }
    }

    void TearDown() override
    {
        if (m_started) {
            App().ExitInstance(0);
        }
        g_playerHooks = PlayerHooks{};
    }

    CChildView* View() const { return m_frame->View(); }

    // Plays a clip and waits until libVLC has its video output up.
    void PlayClip(const std::string& path)
    {
        VoutCounter vout(g_mediaPlayer);
        m_frame->LoadAndPlayChosenMovie(path);
        ASSERT_TRUE(WaitUntil([&] { return vout.Count() > 0; }, 10000)) << "no video output for " << path;
    }

    // Waits until the view's area shows moving, lit video of the colour asked for.
    ::testing::AssertionResult ShowsMovingVideo(const QRect& area, bool red)
    {
        QImage first;
        PictureStats stats;
        const bool colourShown = WaitUntil(
            [&] {
                first = GrabScreen(area);
                stats = Measure(first);
                return stats.lit > 0.6 && (red ? stats.red > stats.blue + 40 : stats.blue > stats.red + 40);
            },
            8000);
        SaveGrabForInspection(first);
        if (!colourShown) {
            return ::testing::AssertionFailure() << "lit " << stats.lit << " rgb " << stats.red << ","
                                                 << stats.green << "," << stats.blue;
        }
        double changed = 0;
        const bool moving = WaitUntil(
            [&] {
                changed = ChangedShare(first, GrabScreen(area));
                return changed > 0.02;
            },
            3000);
        if (!moving) {
            return ::testing::AssertionFailure() << "picture did not change (changed share " << changed << ")";
        }
        return ::testing::AssertionSuccess();
    }

    // With AXO_TEST_SAVE_GRABS set to a folder, the pictures the checks looked
    // at are kept there as PNG files, named after the test.
    static void SaveGrabForInspection(const QImage& image)
    {
        const char* dir = std::getenv("AXO_TEST_SAVE_GRABS");
        if (dir == nullptr) {
            return;
        }
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        image.save(QString("%1/%2_%3.png").arg(dir, info->name()).arg(++counter));
    }

    bool m_startLater = false; // set in a test's constructor to install hooks first
    bool m_started = false;
    CMainFrame* m_frame = nullptr;
    ScopedWorkDir m_dir;
};
