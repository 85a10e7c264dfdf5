// The screen changes under a running node (a projector plugged in, a new
// mode): the full-screen window covers the new screen at once, and the next
// movie is converted at the new size rather than upscaled from the old one.
// The node's screen is a nested X server whose screen follows its window's
// size, the one way here to change a screen's size during a run.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "player_process_fixture.h"
#include "support/private_x_server.h"

namespace {

std::string g_hostDisplay;

class NestedScreenEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(m_server.Start(2560, 1440), "");
        ASSERT_EQ(m_server.StartNested(1280, 720), "");
        g_hostDisplay = m_server.HostDisplay();
    }

private:
    PrivateXServer m_server;
};

// Resizes the nested server's window on the outer one: its screen follows.
// A RandR query on the nested server, as a display settings tool makes,
// has it tell its clients (it does not always do so by itself).
bool ResizeNestedScreen(int width, int height)
{
    const std::string command = "DISPLAY=" + g_hostDisplay + " xdotool search --class Xephyr windowsize %@ " +
                                std::to_string(width) + " " + std::to_string(height) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::system("xrandr >/dev/null 2>&1") == 0;
}

struct Size {
    int width = 0;
    int height = 0;
};

Size WindowSize(Window window)
{
    Display* display = XOpenDisplay(nullptr);
    Size size;
    XWindowAttributes attributes;
    if (display != nullptr && XGetWindowAttributes(display, window, &attributes) != 0) {
        size = {attributes.width, attributes.height};
    }
    if (display != nullptr) {
        XCloseDisplay(display);
    }
    return size;
}

// How sharp the picture is across a line through its middle: the mean step
// in brightness from one pixel to the next (0 flat .. 255 one-pixel stripes).
double Sharpness(Window window)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return -1;
    }
    double sharpness = -1;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        const int width = attributes.width / 2;
        XImage* image = XGetImage(display, window, attributes.width / 4, attributes.height / 2,
                                  static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
        if (image != nullptr) {
            double steps = 0;
            for (int x = 1; x < width; ++x) {
                steps += std::abs(static_cast<int>(XGetPixel(image, x, 0) & 0xFF) -
                                  static_cast<int>(XGetPixel(image, x - 1, 0) & 0xFF));
            }
            sharpness = steps / (width - 1);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return sharpness;
}

class ScreenChange : public PlayerProcess {
protected:
    ScreenChange() { m_startLater = true; }

    // Plays the 4K stripes and waits until they are on screen; their sharpness.
    double PlayStripes(Window window)
    {
        EXPECT_EQ(Axoctl("send 10.77.0.1 load " + Clip("stripes.mp4")), 0);
        double sharpness = 0;
        for (int waited = 0; waited < 8000 && sharpness < 20; waited += 200) {
            X11Driver::Pause(200);
            sharpness = Sharpness(window);
        }
        X11Driver::Pause(500); // the picture settles (a 4K decoder's first pictures)
        return Sharpness(window);
    }
};

TEST_F(ScreenChange, FullScreenFollowsTheNewModeAndTheNextMovieArrivesAtItsSize)
{
    m_arguments = {"--unattended", "--fullscreen"};
    Start();
    const Window fullScreen = m_x.WaitForWindow(kFullScreenTitle, 5000);
    ASSERT_NE(fullScreen, 0u) << Log();
    const Size before = WindowSize(fullScreen);
    EXPECT_EQ(before.width, 1280);
    EXPECT_EQ(before.height, 720);
    const double oldSharpness = PlayStripes(fullScreen);

    ASSERT_TRUE(ResizeNestedScreen(1920, 1080));
    const auto changed = std::chrono::steady_clock::now();
    Size after;
    while (std::chrono::steady_clock::now() - changed < std::chrono::seconds(3)) {
        after = WindowSize(fullScreen);
        if (after.width == 1920 && after.height == 1080) {
            break;
        }
        X11Driver::Pause(20);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - changed);
    EXPECT_EQ(after.width, 1920);
    EXPECT_EQ(after.height, 1080);
    EXPECT_LE(took.count(), 1000) << "the full-screen window took " << took.count() << " ms to cover the new screen";

    // Two-pixel stripes at 3840 wide: one-pixel stripes when converted at
    // 1920, a grey blur when upscaled from a 1280-wide conversion.
    const double newSharpness = PlayStripes(fullScreen);
    EXPECT_GT(newSharpness, 120) << "the movie was not converted at the new size (at 1280x720 it was "
                                 << oldSharpness << ")\n"
                                 << Log();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new NestedScreenEnvironment);
    return RUN_ALL_TESTS();
}
