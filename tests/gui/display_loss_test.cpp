// The display goes away under a running player (the X server dies): the
// player must end at once with a non-zero status, so that its supervisor
// starts it again, and must not hang or abort.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/player_process.h"
#include "support/private_x_server.h"
#include "support/scoped_work_dir.h"
#include "support/udp_ports.h"

namespace {

TEST(DisplayLoss, ThePlayerEndsPromptlyWithAFailureStatus)
{
    PrivateXServer display;
    ASSERT_EQ(display.Start(), "");
    ScopedWorkDir folder;
    std::ofstream("AXO_NodeAddress.txt") << "3\n";
    const pid_t player = StartPlayerProcess({"--unattended"});
    ASSERT_GE(player, 0);
    for (int waited = 0; waited < 10000 && !UdpPortBound(4311); waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3500)); // running: past its announcement

    display.Kill();
    const auto lost = std::chrono::steady_clock::now();
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(player, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - lost < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count();
    if (ended == 0) {
        kill(player, SIGKILL);
        waitpid(player, nullptr, 0);
        FAIL() << "the player hangs without its display";
    }
    const std::string log = ReadWholeFile(folder.Path() / "player.log");
    ASSERT_TRUE(WIFEXITED(status)) << "the player died of signal " << WTERMSIG(status) << "\n" << log;
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_LT(took, 2.0) << "it took " << took << " s";
    std::fprintf(stderr, "ended with %d, %.0f ms after the display went\n", WEXITSTATUS(status), took * 1000);
}

} // namespace
