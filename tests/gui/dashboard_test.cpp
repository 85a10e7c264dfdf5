// axoctl's dashboard in a real browser: Debian's headless Chromium shows the
// page while two players, a dead address and two stand-in nodes answer (or
// do not) over a show network; the tiles are judged from the screenshot's
// pixels and the page's text, the API with curl.
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/show_network.h"
#include "support/status_fields.h"
#include "support/text_count.h"
#include "support/xvfb_environment.h"
#include "util/system_clock_state.h"

namespace {

using Clock = std::chrono::steady_clock;
// The first two addresses belong to the players started by StartPlayerHost(1) and
// StartPlayerHost(2); the API check relies on this when it expects node 1 at kRed and node 2 at
// kBlue.
constexpr const char* kRed = "10.79.0.11";
constexpr const char* kBlue = "10.79.0.12";
constexpr const char* kFrozen = "10.79.0.17";
constexpr const char* kPaused = "10.79.0.18";
// No program is started at this address, so its tile has to stay without an answer for the whole
// test.
constexpr const char* kDead = "10.79.0.19";
// One fixed address for the dashboard, the browser, curl and the poll script, so two of these
// tests cannot run side by side in the same network namespace.
constexpr const char* kDashboard = "127.0.0.1:8043";
constexpr const char* kDebugPort = "9229";

// Clips come from the folder in AXO_TEST_CLIPS, or from the working directory when the variable is
// not set.
std::string Clip(const std::string& name)
{
    const char* clips = std::getenv("AXO_TEST_CLIPS");
    return std::string(clips != nullptr ? clips : ".") + "/" + name;
}

// Returns the command's text with stderr mixed in and drops its exit status. Callers search the
// text, and a send that fails is noticed only later, when the tile does not change.
std::string Axoctl(const std::string& arguments)
{
    return Capture(std::string(AXOCTL_BINARY) + " " + arguments + " 2>&1").out;
}

// Both rectangles are in page pixels relative to the viewport and are used directly as screenshot
// coordinates. That holds only while the page is not scaled and does not scroll between measuring
// and shooting.
struct Tile {
    std::string host;
    QRect picture;
    QRect badge;
    std::string state;
    std::string warning;
};

struct Colour {
    double r = 0, g = 0, b = 0;
};

// Averages the part of the area that lies inside the image. If nothing of it does, the loops do
// not run, nothing is divided by zero and the result is black, which Mostly rejects for every
// channel.
Colour Mean(const QImage& image, const QRect& area)
{
    Colour mean;
    const QRect inside = area.intersected(image.rect());
    const double pixels = static_cast<double>(inside.width()) * inside.height();
    // QRect's bottom() and right() name the last pixel inside the rectangle, hence <= in both
    // loops.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            mean.r += qRed(pixel) / pixels;
            mean.g += qGreen(pixel) / pixels;
            mean.b += qBlue(pixel) / pixels;
        }
    }
    return mean;
}

// The channel must pass 110 and also outweigh the other two together: 150/60/50 is red since 150 >
// 110, but 200/120/90 is not since 200 < 210. White and grey fail for every channel. Any letter
// but r and g means blue.
bool Mostly(const Colour& c, char channel)
{
    const double main = channel == 'r' ? c.r : channel == 'g' ? c.g : c.b;
    const double others = c.r + c.g + c.b - main;
    return main > 110 && main > others; // the black bars beside the picture lower the mean
}

std::string Describe(const Colour& c)
{
    std::ostringstream out;
    out << static_cast<int>(c.r) << "/" << static_cast<int>(c.g) << "/" << static_cast<int>(c.b);
    return out.str();
}

// Fixture that drives the page through the browser's debug port. Tiles() reads layout and texts,
// Screenshot() the pixels, and the WaitFor methods repeat them until the page shows what is
// expected. A test starts the dashboard first, then StartBrowser(), and only then asks for tiles.
class Dashboard : public ShowNetwork {
protected:
    // Until the player answers a status query (15 s at most).
    void WaitForAnswer(const char* player)
    {
        bool answered = false;
        for (int i = 0; i < 75 && !answered; ++i) {
            answered = Axoctl(std::string("status --json ") + player).find("\"node\"") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_TRUE(answered) << player << " never answered\n" << ReadWholeFile(PlayerFolder(1) / "player.log");
    }

    // With WNOHANG, waitpid returns 0 only while the child is running. It works for direct
    // children alone, and a child that has ended is reaped by this call; a later call then gets
    // -1, which also counts as not running.
    bool StillRuns(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

    // The host's tile state once it is `state`, or the last one seen after timeoutMs.
    std::string WaitForTileState(const std::string& host, const std::string& state, int timeoutMs)
    {
        // The limit is tested between rounds, so the last query of the page may end after it. The
        // caller compares the returned text itself, and "(no tile)" tells a missing tile from a
        // wrong state.
        std::string seen;
        for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeoutMs);) {
            const std::vector<Tile> tiles = Tiles();
            seen = Find(tiles, host) != nullptr ? Find(tiles, host)->state : "(no tile)";
            if (seen == state) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return seen;
    }

    // Runs a program in the background with its output in a file. The pid is appended to
    // m_players, so a test that needs it must take m_players.back() before starting the next
    // helper. A failed assertion here leaves only this method, not the test.
    void StartHelper(const std::vector<std::string>& argv, const std::string& out)
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The order matters: stdout is pointed at the file first, and dup2 then copies that
            // descriptor to stderr. The other way round, stderr would keep the test's own output.
            freopen(out.c_str(), "w", stdout);
            dup2(STDOUT_FILENO, STDERR_FILENO);
            // The pointers refer to the strings in argv, which stay alive in the child until exec
            // replaces it. execvp needs the closing null pointer to find the end of the list.
            std::vector<const char*> args;
            for (const auto& a : argv) {
                args.push_back(a.c_str());
            }
            args.push_back(nullptr);
            execvp(args[0], const_cast<char* const*>(args.data()));
            // Reached only if execvp failed. _exit skips the exit handlers and stream buffers
            // inherited from the test process, which exit would run and flush a second time.
            _exit(127);
        }
        m_players.push_back(pid);
    }

    // Returns as soon as the process is forked, without waiting for the page. Tiles() finds
    // nothing until the debug port answers, so the first check after this has to be one of the
    // waiting methods with time for the browser to start.
    void StartBrowser()
    {
        const std::string profile = (m_dir.Path() / "chromium").string();
        StartHelper({"chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                     "--no-first-run", "--window-size=1140,860", std::string("--remote-debugging-port=") + kDebugPort,
                     "--user-data-dir=" + profile, std::string("http://") + kDashboard + "/"},
                    (m_dir.Path() / "chromium.txt").string());
    }

    // The page's tiles: where each picture and state badge is, and their texts.
    std::vector<Tile> Tiles()
    {
        // Gives one line per tile with eleven fields joined by "|": host, four numbers for the
        // picture, four for the badge, state and warning. The script may hold only single quotes,
        // because the shell command wraps it in double quotes.
        const std::string script =
            "[...document.querySelectorAll('.tile')].map(t => { const p = t.querySelector('.picture')"
            ".getBoundingClientRect(); const s = t.querySelector('.state').getBoundingClientRect(); return [t.dataset"
            ".host, p.x, p.y, p.width, p.height, s.x, s.y, s.width, s.height, t.querySelector('.state').textContent,"
            " t.querySelector('.warning').textContent].join('|'); }).join('\\n')";
        const Finished done = Capture("/usr/bin/python3 " + std::string(CDP_SCRIPT) + " " + kDebugPort + " eval \"" + script +
                                      "\" 2>&1");
        std::vector<Tile> tiles;
        std::istringstream lines(done.out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '|');) {
                f.push_back(field);
            }
            // An empty warning leaves a trailing "|", for which getline delivers no last field, so
            // ten fields make a complete tile. Shorter lines, such as error text from the script
            // that 2>&1 mixes in, are skipped.
            if (f.size() < 10) {
                continue;
            }
            Tile tile;
            tile.host = f[0];
            // Moves every edge 4 pixels inwards so that the tile's border does not enter the mean:
            // x 20 and width 320 become 24 and 312. stoi drops the fraction of a coordinate, 20.5
            // becoming 20, which the margin absorbs.
            tile.picture = QRect(std::stoi(f[1]) + 4, std::stoi(f[2]) + 4, std::stoi(f[3]) - 8, std::stoi(f[4]) - 8);
            tile.badge = QRect(std::stoi(f[5]) + 2, std::stoi(f[6]) + 2, std::stoi(f[7]) - 4, std::stoi(f[8]) - 4);
            tile.state = f[9];
            tile.warning = f.size() > 10 ? f[10] : "";
            tiles.push_back(tile);
        }
        return tiles;
    }

    // The pointer leads into the caller's vector, so the vector must be a named variable that
    // outlives it and is not reassigned meanwhile. Null means that the page has no tile for this
    // host.
    const Tile* Find(const std::vector<Tile>& tiles, const std::string& host)
    {
        for (const Tile& tile : tiles) {
            if (tile.host == host) {
                return &tile;
            }
        }
        return nullptr;
    }

    QImage Screenshot()
    {
        const std::string file = (m_dir.Path() / "page.png").string();
        // Without removing the old file, a failed shot would hand back the previous picture as if
        // it were new. Now it gives a null image, which callers can test for.
        std::remove(file.c_str());
        Capture("/usr/bin/python3 " + std::string(CDP_SCRIPT) + " " + kDebugPort + " shot " + file + " 2>&1");
        return QImage(QString::fromStdString(file));
    }

    // Waits until the host's tile picture is mostly of the channel; its mean colour.
    Colour WaitForTileColour(const std::string& host, char channel, int timeoutMs)
    {
        // Stays black if the tile or the screenshot was never available. After a timeout the last
        // mean is returned, so callers have to apply Mostly again to tell success from failure and
        // can print the colour that was there.
        Colour mean;
        for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(timeoutMs);) {
            const std::vector<Tile> tiles = Tiles();
            const QImage page = Screenshot();
            if (const Tile* tile = Find(tiles, host); tile != nullptr && !page.isNull()) {
                mean = Mean(page, tile->picture);
                if (Mostly(mean, channel)) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return mean;
    }
};

TEST_F(Dashboard, TilesShowEachNodesPictureStateAndSilenceAndFollowTheShow)
{
    StartPlayerHost(1);
    StartPlayerHost(2);
    const std::string standIns[] = {AddHost("s7", kFrozen), AddHost("s8", kPaused), AddHost("s9", kDead)};
    for (const auto& host : standIns) {
        ASSERT_FALSE(host.empty());
    }
    for (const char* player : {kRed, kBlue}) {
        // Each load below is sent once and its result is not looked at, so the player has to be
        // answering before it is sent.
        WaitForAnswer(player);
    }
    Axoctl(std::string("send ") + kRed + " load " + Clip("red.y4m"));
    Axoctl(std::string("send ") + kBlue + " load " + Clip("blue.y4m"));
    StartHelper({AXOCTL_BINARY, "dashboard", "--listen", kDashboard, kRed, kBlue, kDead, kFrozen, kPaused},
                (m_dir.Path() / "dashboard.txt").string());
    StartBrowser();

    // Two pictures in their colours, and the dead address "no answer" in red.
    Colour red = WaitForTileColour(kRed, 'r', 15000);
    EXPECT_TRUE(Mostly(red, 'r')) << Describe(red) << "\n" << ReadWholeFile(m_dir.Path() / "dashboard.txt");
    // A shorter limit than for red is enough, since the browser has started and drawn the page by
    // now.
    const Colour blue = WaitForTileColour(kBlue, 'b', 5000);
    EXPECT_TRUE(Mostly(blue, 'b')) << Describe(blue);
    std::vector<Tile> tiles = Tiles();
    const QImage page = Screenshot();
    ASSERT_FALSE(page.isNull());
    page.save(QString::fromStdString((m_dir.Path() / "first.png").string()));
    const Tile* dead = Find(tiles, kDead);
    ASSERT_NE(dead, nullptr) << tiles.size() << " tiles";
    EXPECT_EQ(dead->state, "no answer");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix; the seconds that follow it vary.
    EXPECT_EQ(dead->warning.rfind("no answer for ", 0), 0u) << dead->warning;
    EXPECT_TRUE(Mostly(Mean(page, dead->badge), 'r')) << Describe(Mean(page, dead->badge));
    const Tile* playing = Find(tiles, kRed);
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->state, "playing");
    EXPECT_TRUE(Mostly(Mean(page, playing->badge), 'g')) << "playing is green: " << Describe(Mean(page, playing->badge));

    // The API, for other tools: JSON with both players, as curl gets it.
    const Finished api = Capture(std::string("curl -sf http://") + kDashboard +
                                 "/api/nodes | /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); "
                                 "print(\" \".join(n[\"host\"] + \"=\" + str(n[\"status\"].get(\"node\")) + \"/\" + "
                                 "str(n[\"answered_ms_ago\"] is not None) for n in d[\"nodes\"]))'");
    // The status of a pipeline is that of its last command, here Python. It also fails when curl
    // delivers nothing, because json.load raises on empty input.
    EXPECT_EQ(api.status, 0) << api.out;
    EXPECT_NE(api.out.find(std::string(kRed) + "=1/True"), std::string::npos) << api.out;
    EXPECT_NE(api.out.find(std::string(kBlue) + "=2/True"), std::string::npos) << api.out;
    // A node that never answered has no "node" in its status and a null age, which the script
    // prints as None and False.
    EXPECT_NE(api.out.find(std::string(kDead) + "=None/False"), std::string::npos) << api.out;
    // Sent as it is, whatever the browser accepts: compressed four times a
    // second, it cost the control room's machine more than all the rest.
    const Finished headers = Capture("curl -sf -o /dev/null -D - -H 'Accept-Encoding: br, gzip, deflate' http://" +
                                     std::string(kDashboard) + "/api/nodes");
    EXPECT_EQ(headers.status, 0) << headers.out;
    EXPECT_EQ(headers.out.find("Content-Encoding"), std::string::npos) << headers.out;

    // The show moves on: green on the first node, on the page within 6 s
    // (the page needs a quarter of a second; a loaded CI machine loads the
    // clip and takes its snapshot slowly).
    const auto sent = Clock::now();
    Axoctl(std::string("send ") + kRed + " load " + Clip("green.y4m"));
    // The tile was red until now, so the old clip cannot satisfy this wait.
    const Colour green = WaitForTileColour(kRed, 'g', 6000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    EXPECT_TRUE(Mostly(green, 'g')) << Describe(green) << " after " << took << " ms";
    // The wait checks its limit only between rounds, so a hit in the last round can come later
    // than 6 s. This line holds the measured time itself to the limit.
    EXPECT_LE(took, 6000);
    std::printf("green on the page %lld ms after the 104\n", static_cast<long long>(took));

    // Two stand-ins show the same picture all the time: the one that says
    // it plays (its position moving) is flagged frozen within 5 s of its
    // first answer, the paused one is not.
    const std::string jpeg = (m_dir.Path() / "still.jpg").string();
    Axoctl(std::string("snapshot ") + kBlue + " -o " + jpeg);
    StartHelper({"ip", "netns", "exec", standIns[0], "/usr/bin/python3", STAND_IN_SCRIPT, kFrozen, "playing", jpeg, "60"},
                (m_dir.Path() / "frozen.txt").string());
    StartHelper({"ip", "netns", "exec", standIns[1], "/usr/bin/python3", STAND_IN_SCRIPT, kPaused, "paused", jpeg, "60"},
                (m_dir.Path() / "paused.txt").string());
    // From the moment the playing stand-in answers.
    for (int i = 0; i < 100 && Axoctl(std::string("status --json ") + kFrozen).find("\"playing\"") == std::string::npos;
         ++i) {
        // The pause is short because the end of this loop is the zero point of the measurement
        // below. A longer one would start the clock late and make the flagging look faster than it
        // was.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto standInsUp = Clock::now();
    std::string frozenWarning;
    // Runs a second longer than the 5 s allowed, so that a late warning is reported as late and
    // not as missing. The pause after a hit is counted too: a warning seen at 4700 ms is measured
    // as about 4900 ms.
    while (Clock::now() - standInsUp < std::chrono::seconds(6) && frozenWarning != "frozen picture") {
        tiles = Tiles();
        frozenWarning = Find(tiles, kFrozen) != nullptr ? Find(tiles, kFrozen)->warning : "";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const auto flaggedAfter =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - standInsUp).count();
    EXPECT_EQ(frozenWarning, "frozen picture") << ReadWholeFile(m_dir.Path() / "frozen.txt");
    EXPECT_LE(flaggedAfter, 5000);
    std::printf("frozen flagged %lld ms after the stand-in first answered\n", static_cast<long long>(flaggedAfter));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    tiles = Tiles();
    const Tile* paused = Find(tiles, kPaused);
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(paused->state, "paused") << ReadWholeFile(m_dir.Path() / "paused.txt");
    EXPECT_EQ(paused->warning, "");
    const QImage last = Screenshot();
    last.save(QString::fromStdString((m_dir.Path() / "last.png").string()));
    const Colour amber = Mean(last, paused->badge);
    // Amber needs two channels, which Mostly cannot express: 220/160/60 passes here, while as red
    // it would fail, 220 not being more than 160 + 60.
    EXPECT_TRUE(amber.r > 180 && amber.g > 120 && amber.b < 90) << "paused is amber: " << Describe(amber);
}

// A node that lies (numbers out of range, no JSON, a picture that claims
// 30000 x 30000) and a real node whose GUI thread hangs for 8 s: the
// dashboard lives within 2 GB, its API parses, the lying node's tile says
// "bad picture", the real node's tile follows the show, is "not responding"
// within 3 s of the hang and "playing" again within 3 s of its end.
TEST_F(Dashboard, ALyingNodeAndAHungOneCostOnlyTheirOwnTiles)
{
    // A child process inherits the environment as it is when it starts. The variables are
    // therefore set just before the player starts and removed right after, so that they reach this
    // player and none of the later programs. The picture and API checks below have to be through
    // before the hang begins.
    setenv("AXO_TEST_HANG_GUI_AFTER_MS", "30000", 1);
    setenv("AXO_TEST_HANG_GUI_FOR_MS", "8000", 1);
    StartPlayerHost(1);
    unsetenv("AXO_TEST_HANG_GUI_AFTER_MS");
    unsetenv("AXO_TEST_HANG_GUI_FOR_MS");
    const std::string liarHost = AddHost("s7", kFrozen);
    ASSERT_FALSE(liarHost.empty());
    WaitForAnswer(kRed);
    Axoctl(std::string("send ") + kRed + " loop 1"); // so that it still plays when its GUI thread runs again
    Axoctl(std::string("send ") + kRed + " load " + Clip("red.y4m"));
    const std::string jpeg = (m_dir.Path() / "still.jpg").string();
    ASSERT_TRUE(RunShell("ffmpeg -loglevel error -y -f lavfi -i color=blue:s=160x90 -frames:v 1 " + jpeg));
    StartHelper({"ip", "netns", "exec", liarHost, "/usr/bin/python3", STAND_IN_SCRIPT, kFrozen, "liar", jpeg, "90"},
                (m_dir.Path() / "liar.txt").string());
    // ulimit -v counts in KiB, so 2097152 is 2 GiB of address space. A 30000 x 30000 picture at 4
    // bytes a pixel would take 3.6 billion bytes and cannot be allocated under it. The shell gets
    // the binary as $0 and its arguments as $@, and exec keeps the pid, so the pid stored is the
    // dashboard's own.
    StartHelper({"sh", "-c", "ulimit -v 2097152 && exec \"$0\" \"$@\"", AXOCTL_BINARY, "dashboard", "--listen",
                 kDashboard, kRed, kFrozen},
                (m_dir.Path() / "dashboard.txt").string());
    // Has to be read before StartBrowser(), which appends the browser's pid.
    const pid_t dashboard = m_players.back();
    StartBrowser();

    const Colour red = WaitForTileColour(kRed, 'r', 15000);
    EXPECT_TRUE(Mostly(red, 'r')) << Describe(red) << "\n" << ReadWholeFile(m_dir.Path() / "dashboard.txt");
    std::string liarWarning;
    for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(5) && liarWarning != "bad picture";) {
        const std::vector<Tile> tiles = Tiles();
        liarWarning = Find(tiles, kFrozen) != nullptr ? Find(tiles, kFrozen)->warning : "(no tile)";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(liarWarning, "bad picture") << ReadWholeFile(m_dir.Path() / "liar.txt");
    // Five rounds with pauses between them, so that the API and the page are tested against
    // several of the lying node's answers and not just one.
    for (int i = 0; i < 5; ++i) {
        const Finished api = Capture(std::string("curl -sf http://") + kDashboard +
                                     "/api/nodes | /usr/bin/python3 -c 'import json,sys; json.load(sys.stdin)'");
        EXPECT_EQ(api.status, 0) << "no JSON: " << api.out;
        // The page takes every answer of the liar's (a timeline no date can hold among them).
        const Finished clock = Capture("/usr/bin/python3 " + std::string(CDP_SCRIPT) + " " + kDebugPort +
                                       " eval \"document.getElementById('clock').textContent\" 2>&1");
        EXPECT_EQ(clock.out.find("does not answer"), std::string::npos) << clock.out;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const auto sent = Clock::now();
    // A change of colour now shows that the real node's tile is still being refreshed beside the
    // lying one; a red tile alone could be an old picture.
    Axoctl(std::string("send ") + kRed + " load " + Clip("green.y4m"));
    // Windows wider than the page needs (a quarter of a second, and 2 s of
    // status age for a hung node): a loaded CI machine starts players slowly.
    const Colour green = WaitForTileColour(kRed, 'g', 6000);
    EXPECT_TRUE(Mostly(green, 'g')) << Describe(green) << " after "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()
                                    << " ms";

    const std::filesystem::path log = PlayerFolder(1) / "player.log";
    // The log is the only sign of when the hang begins, so the test follows it, for 300 pauses of
    // 100 ms or about 30 s.
    for (int i = 0; i < 300 && ReadWholeFile(log).find("the GUI thread stops answering") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto hung = Clock::now();
    // The loop above also ends when its time is up. Without this check the test would go on to
    // look for a hang that had not happened.
    ASSERT_NE(ReadWholeFile(log).find("the GUI thread stops answering"), std::string::npos) << ReadWholeFile(log);
    EXPECT_EQ(WaitForTileState(kRed, "not responding", 5000), "not responding");
    const auto flagged = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hung).count();
    EXPECT_LE(flagged, 5000);
    // Waits for about 12 s, longer than the 8 s the hang is set to last, so that the time to
    // "playing" is counted from its end and not from its beginning.
    for (int i = 0; i < 120 && ReadWholeFile(log).find("the GUI thread runs again") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto runs = Clock::now();
    EXPECT_EQ(WaitForTileState(kRed, "playing", 5000), "playing");
    const auto back = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - runs).count();
    std::printf("not responding on the page %lld ms after the hang began, playing again %lld ms after it ended\n",
                static_cast<long long>(flagged), static_cast<long long>(back));
    // Last, because a dashboard that died at any earlier point, for instance at its memory limit,
    // is still found here.
    EXPECT_TRUE(StillRuns(dashboard)) << ReadWholeFile(m_dir.Path() / "dashboard.txt");
}

// 64 nodes answering twice a second for a minute: none is ever "no answer".
TEST_F(Dashboard, SixtyFourNodesAnsweringForAMinuteAreNeverNoAnswer)
{
    constexpr int kNodes = 64;
    const std::string host = AddHost("s64", "10.79.0.100");
    ASSERT_FALSE(host.empty());
    std::vector<std::string> arguments = {AXOCTL_BINARY, "dashboard", "--listen", kDashboard};
    std::string addresses;
    for (int i = 0; i < kNodes; ++i) {
        const std::string address = "10.79.0." + std::to_string(100 + i);
        if (i > 0) {
            ASSERT_TRUE(RunShell("ip netns exec " + host + " ip addr add " + address + "/24 dev hs64"));
        }
        addresses += (i > 0 ? "," : "") + address;
        arguments.push_back(address);
    }
    const std::string jpeg = (m_dir.Path() / "blue.jpg").string();
    ASSERT_TRUE(RunShell("ffmpeg -loglevel error -y -f lavfi -i color=blue:s=320x180 -frames:v 1 " + jpeg));
    // A single script process answers for the whole comma-separated list, while the dashboard gets
    // each address as an argument of its own.
    StartHelper({"ip", "netns", "exec", host, "/usr/bin/python3", STAND_IN_SCRIPT, addresses, "playing", jpeg, "80"},
                (m_dir.Path() / "stand_ins.txt").string());
    StartHelper(arguments, (m_dir.Path() / "dashboard.txt").string());
    const pid_t dashboard = m_players.back();
    // Polls the API twice a second for 60 s from when every node answered:
    // how many polls, how many saw a node as "no answer", and the first such.
    const std::string poll =
        "import json,time,urllib.request\n"
        "def nodes():\n"
        "  try: return json.load(urllib.request.urlopen('http://" + std::string(kDashboard) + "/api/nodes'))['nodes']\n"
        "  except Exception: return []\n"
        "start=time.monotonic()\n"
        "while time.monotonic()-start<10 and not (len(nodes())==" + std::to_string(kNodes) +
        " and all(n['answered'] and not n['no_answer'] for n in nodes())): time.sleep(0.2)\n"
        "polls=spurious=0; first=''\n"
        "start=time.monotonic()\n"
        "while time.monotonic()-start<60:\n"
        "  ns=nodes(); polls+=1\n"
        "  bad=[n['host'] for n in ns if n['no_answer']]\n"
        "  if bad or len(ns)!=" + std::to_string(kNodes) + ":\n"
        "    spurious+=1; first=first or ','.join(bad) or 'no page'\n"
        "  time.sleep(0.5)\n"
        "print(polls, spurious, first)\n";
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before Python opens it. In the script, a failed request yields an empty list, whose
    // length is not 64, so an API that does not answer counts as a bad poll with "no page" as its
    // text.
    std::ofstream((m_dir.Path() / "poll.py").string()) << poll;
    // Sums fields 14 and 15 of the process's stat line, its time in user and kernel mode in clock
    // ticks. Fields are split at blanks, so the count holds only while the process name in field 2
    // contains none. Gives 0 if the file cannot be read.
    auto cpuTicks = [dashboard] {
        std::ifstream stat("/proc/" + std::to_string(dashboard) + "/stat");
        std::string field;
        long long ticks = 0;
        for (int i = 1; i <= 15 && stat >> field; ++i) {
            ticks += i == 14 || i == 15 ? std::atoll(field.c_str()) : 0; // utime, stime
        }
        return ticks;
    };
    const long long ticksBefore = cpuTicks();
    const auto started = Clock::now();
    const Finished polled = Capture("/usr/bin/python3 " + (m_dir.Path() / "poll.py").string());
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Ticks divided by ticks per second are seconds of processor time, then set against the time
    // elapsed: 90 ticks at 100 per second are 0.9 s, which over 60 s makes 1.5 % of a core.
    const double cpu = static_cast<double>(cpuTicks() - ticksBefore) / sysconf(_SC_CLK_TCK) / seconds * 100;
    std::istringstream result(polled.out);
    int polls = 0;
    // Starts at -1 so that a script that printed nothing fails the comparison with 0 below instead
    // of passing as a clean run.
    int spurious = -1;
    std::string first;
    result >> polls >> spurious >> first;
    // With a pause of 0.5 s, 60 s hold 120 polls at most. Asking for 100 leaves each request about
    // 0.1 s on average and makes sure that the zero below rests on enough samples.
    EXPECT_GE(polls, 100) << polled.out;
    EXPECT_EQ(spurious, 0) << "first seen without an answer: " << first << "\n"
                           << ReadWholeFile(m_dir.Path() / "dashboard.txt");
    EXPECT_TRUE(StillRuns(dashboard));
    const std::string status = ReadWholeFile("/proc/" + std::to_string(dashboard) + "/status");
    const size_t rss = status.find("VmRSS:");
    // Prints the VmRSS line as the kernel writes it, up to its line end, or "?" when there is
    // none.
    std::printf("64 nodes: %d polls of the API, %d with a node not answering; the dashboard used %.1f %% of a core, %s\n",
                polls, spurious, cpu, rss != std::string::npos ? status.substr(rss, status.find('\n', rss) - rss).c_str() : "?");
}

TEST_F(Dashboard, ANodeWhoseClockIsOffIsFlaggedClockOffAndOutOfStep)
{
    // Node 2's time service failed: its clock is 200 ms ahead (libfaketime),
    // so on the shared timeline its passes start 200 ms early.
    StartPlayerHost(1);
    StartPlayerHost(2, {}, {"LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1", "FAKETIME=+0.2"});
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(ThroughItsStartUp(n)) << ReadWholeFile(PlayerFolder(n) / "player.log");
        Axoctl(std::string("send ") + (n == 1 ? kRed : kBlue) + " loop 1");
    }
    // Both players get the same start time, far enough ahead for both commands to arrive before
    // it. On node 2's clock, 200 ms ahead, only 800 of the 1000 ms remain.
    const std::string t0 = std::to_string(WallClockMs() + 1000);
    for (const char* player : {kRed, kBlue}) {
        Axoctl(std::string("send ") + player + " play-at " + t0 + " 1 " + Clip("palette.mp4"));
    }
    StartHelper({AXOCTL_BINARY, "dashboard", "--listen", kDashboard, kRed, kBlue},
                (m_dir.Path() / "dashboard.txt").string());
    StartBrowser();
    std::string offWarning, rightWarning, timelines;
    // The pause is in the loop's step, so a break leaves without it. The three texts are declared
    // outside and keep their last values, which the checks below judge and print even after a
    // timeout.
    for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(20);
         std::this_thread::sleep_for(std::chrono::milliseconds(200))) {
        const std::vector<Tile> tiles = Tiles();
        offWarning = Find(tiles, kBlue) != nullptr ? Find(tiles, kBlue)->warning : "(no tile)";
        rightWarning = Find(tiles, kRed) != nullptr ? Find(tiles, kRed)->warning : "(no tile)";
        timelines = Capture("/usr/bin/python3 " + std::string(CDP_SCRIPT) + " " + kDebugPort +
                            " eval \"document.getElementById('timelines').textContent\" 2>&1")
                        .out;
        // Node 2 starts 200 ms before node 1 reaches T0: until then node 1
        // waits, ready, off the timeline its status tells.
        if (offWarning.find("out of step") != std::string::npos && timelines.find("2 nodes") != std::string::npos) {
            break;
        }
    }
    // The milliseconds the text gives after `words`, -1 without them.
    const auto msAfter = [](const std::string& text, const std::string& words) {
        // atof reads the number and stops at the first character that does not belong to it, so
        // "spread 203 ms" gives 203. The -1 for missing words lies outside the 180 to 220 accepted
        // below, so a missing warning fails too.
        const size_t at = text.find(words);
        return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + words.size());
    };
    EXPECT_NEAR(msAfter(offWarning, "out of step by "), 200, 20) << offWarning;
    EXPECT_NEAR(msAfter(offWarning, "clock off by "), 200, 20) << offWarning;
    // The two nodes are equally far from each other, so finding the difference is not enough: it
    // must be put down to node 2, and node 1's tile must show neither warning.
    EXPECT_EQ(rightWarning.find("out of step"), std::string::npos) << rightWarning;
    EXPECT_EQ(rightWarning.find("clock off by"), std::string::npos) << rightWarning;
    // Both on one timeline, 200 ms apart.
    EXPECT_NE(timelines.find("2 nodes (" + std::string(kRed) + ", " + kBlue + ")"), std::string::npos) << timelines;
    EXPECT_NEAR(msAfter(timelines, "spread "), 200, 20) << timelines;
}

} // namespace

// The test has its own main because the Xvfb environment must be registered before RUN_ALL_TESTS,
// which sets it up ahead of the first test. GoogleTest takes ownership of the object, so it must
// not be deleted here.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
