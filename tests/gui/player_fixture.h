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
#include "view/playback_operations.h"
#include "view/player_hooks.h"

// The libVLC player of the deck on air, and of the deck that opens the cue.
inline libvlc_media_player_t* OnAirPlayer()
{
    return g_playbackEngine != nullptr ? g_playbackEngine->OnAirPlayer() : nullptr;
}

inline libvlc_media_player_t* CuePlayer()
{
    return g_playbackEngine != nullptr ? g_playbackEngine->CuePlayer() : nullptr;
}

// The file name of the media a player holds now, or "" when it holds none.
// The volume and mute the deck on air's sound has, as libVLC applied them
// to it (as set, for a movie without sound); -1 without a player.
inline int OnAirVolume()
{
    return g_playbackEngine != nullptr ? g_playbackEngine->Volume() : -1;
}

inline int OnAirMuted()
{
    return g_playbackEngine != nullptr ? g_playbackEngine->SoundMuted() : -1;
}

inline std::string PlayerMediaFile(libvlc_media_player_t* player = OnAirPlayer())
{
    libvlc_media_t* media = libvlc_media_player_get_media(player);
    if (media == nullptr) {
        return {};
    }
    char* mrl = libvlc_media_get_mrl(media);
    std::string text = mrl != nullptr ? mrl : "";
    libvlc_free(mrl);
    libvlc_media_release(media);
    return text.substr(text.find_last_of('/') + 1);
}

// No playback under way on air: never started, stopped, or ended.
inline bool PlaybackEnded()
{
    const libvlc_state_t state = libvlc_media_player_get_state(OnAirPlayer());
    return state == libvlc_NothingSpecial || state == libvlc_Stopped || state == libvlc_Ended;
}

inline bool OnAirIs(libvlc_state_t state)
{
    return libvlc_media_player_get_state(OnAirPlayer()) == state;
}

// A movie went on air and plays: no cue waits, and a picture is shown.
inline bool MovieOnAirPlays()
{
    return g_playbackEngine != nullptr && g_playbackEngine->Cue() == PlaybackEngine::CueState::None &&
           g_playbackEngine->ShownFrame() != nullptr && OnAirIs(libvlc_Playing);
}

// The cue deck holds its first picture, paused, off screen.
inline bool CueReady()
{
    return g_playbackEngine != nullptr && g_playbackEngine->Cue() == PlaybackEngine::CueState::Ready;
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

    // The H.264 clip with a 440 Hz tone.
    static std::string ToneClip()
    {
        const char* dir = std::getenv("AXO_TEST_CLIPS");
        return std::string(dir != nullptr ? dir : ".") + "/tone.mp4";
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
        ASSERT_NE(g_playbackEngine, nullptr) << "libVLC did not start";
        ASSERT_TRUE(WaitUntil([] { return g_firstPaintDone == 1; })) << "the view was never painted";
        // Asked again while it waits: a start-up box that was open meanwhile
        // takes the activation with it when it closes.
        ASSERT_TRUE(WaitUntil([&] {
            if (!m_frame->isActiveWindow() && QApplication::activeModalWidget() == nullptr) {
                m_frame->activateWindow();
            }
            return m_frame->isActiveWindow();
        })) << "frame never became active";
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

    // Plays a clip and waits until it is on air with its first picture.
    void PlayClip(const std::string& path)
    {
        m_frame->LoadAndPlayChosenMovie(path);
        ASSERT_TRUE(WaitUntil([&] { return MovieOnAirPlays() && PlayerMediaFile() == FileName(path); }, 10000))
            << "no picture on air for " << path;
    }

    static std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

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
