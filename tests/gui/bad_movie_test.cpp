// Bad movies, one player, every row in turn: each row's file is given to a
// 104, to a 109 and its 110, and to a 111. Before each, a good red movie
// plays; after each, the status reply says what became of the file, the
// screen is as the README says (the last picture kept, or the new movie),
// and the next good 104 plays.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "player_process_fixture.h"
#include "support/xvfb_environment.h"

namespace {

enum class Outcome {
    Refused,     // cannot be played: "cue_failed", what played stops on its last picture
    PlaysToEnd,  // plays what there is and ends like any movie, its last picture kept
    Plays,       // a good movie after all
};

struct Row {
    std::string name;
    std::string path;
    Outcome outcome;
    std::function<void()> whilePlaying; // done once the movie plays (Plays rows)
};

// A JSON string as the status reply writes it: bytes outside printable
// ASCII, quotes and backslashes escaped.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void CopyBytes(const std::string& from, const std::string& to, std::uintmax_t count)
{
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes(count);
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    std::ofstream(to, std::ios::binary).write(bytes.data(), in.gcount());
}

class BadMovies : public PlayerProcess {
protected:
    // Waits until the status reply holds every one of the texts; the last reply.
    std::string WaitForStatus(const std::vector<std::string>& texts, int timeoutMs = 6000)
    {
        std::string status;
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            status = StatusJson();
            bool all = !status.empty();
            for (const auto& text : texts) {
                all = all && status.find(text) != std::string::npos;
            }
            if (all) {
                break;
            }
            X11Driver::Pause(100);
        }
        return status;
    }

    static bool Has(const std::string& status, const std::vector<std::string>& texts)
    {
        for (const auto& text : texts) {
            if (status.find(text) == std::string::npos) {
                return false;
            }
        }
        return !status.empty();
    }

    // Waits until the window shows the colour (lit and clearly red or blue).
    bool WaitForColour(bool blue, int timeoutMs = 5000)
    {
        const auto wanted = blue ? &LitBlue : &LitRed;
        return wanted(WaitForPicture(m_frame, wanted, timeoutMs));
    }

    void PlayRed()
    {
        ASSERT_EQ(Axoctl("send 10.77.0.1 load " + RedClip()), 0);
        const std::string status = WaitForStatus({"\"state\":\"playing\"", Escaped(RedClip()), "\"cue_failed\":false"});
        ASSERT_TRUE(Has(status, {"\"state\":\"playing\"", Escaped(RedClip())})) << "a good 104 did not play: " << status;
        ASSERT_TRUE(WaitForColour(false)) << "the good movie is not on screen";
    }

    // After the row's file went on air (or failed to): what the status and
    // the screen must show.
    void Judge(const Row& row, const std::string& how)
    {
        const std::string movie = "\"movie\":\"" + Escaped(row.path) + "\"";
        const std::string label = row.name + " by " + how;
        switch (row.outcome) {
        case Outcome::Refused: {
            const std::string status = WaitForStatus({"\"cue_failed\":true", "\"state\":\"stopped\""});
            EXPECT_TRUE(Has(status, {"\"cue_failed\":true", "\"state\":\"stopped\"", Escaped(RedClip())}))
                << label << ": " << status;
            EXPECT_TRUE(WaitForColour(false, 500)) << label << ": the last picture is gone";
            break;
        }
        case Outcome::PlaysToEnd: {
            const std::string status = WaitForStatus({"\"state\":\"ended\"", movie}, 10000);
            EXPECT_TRUE(Has(status, {"\"state\":\"ended\"", movie, "\"cue_failed\":false"})) << label << ": " << status;
            EXPECT_TRUE(WaitForColour(true, 500)) << label << ": not its last picture";
            break;
        }
        case Outcome::Plays: {
            const std::string status = WaitForStatus({"\"state\":\"playing\"", movie});
            EXPECT_TRUE(Has(status, {"\"state\":\"playing\"", movie, "\"cue_failed\":false"})) << label << ": "
                                                                                               << status;
            EXPECT_TRUE(WaitForColour(true)) << label << ": not on screen";
            if (row.whilePlaying) {
                row.whilePlaying();
                X11Driver::Pause(1000);
                const std::string later = StatusJson();
                EXPECT_TRUE(Has(later, {movie, "\"cue_failed\":false"}) &&
                            (Has(later, {"\"state\":\"playing\""}) || Has(later, {"\"state\":\"ended\""})))
                    << label << ": " << later;
            }
            break;
        }
        }
    }

    void Run(const Row& row)
    {
        SCOPED_TRACE(row.name);
        const auto started = std::chrono::steady_clock::now();
        // 104: in place of the good movie at once.
        PlayRed();
        ASSERT_EQ(Axoctl("send 10.77.0.1 load '" + row.path + "'"), 0) << row.name;
        Judge(row, "104");

        // 109: loaded behind the good movie, which plays on; then its 110.
        PlayRed();
        if (row.whilePlaying) {
            ReplaceFile(row);
        }
        ASSERT_EQ(Axoctl("send 10.77.0.1 cue-load 5 1 '" + row.path + "'"), 0);
        const std::string waiting = row.outcome == Outcome::Refused
                                        ? WaitForStatus({"\"cue_failed\":true"})
                                        : WaitForStatus({"\"cue_ready\":true"});
        EXPECT_TRUE(Has(waiting, {"\"state\":\"playing\"", Escaped(RedClip())}))
            << row.name << ": the 109 disturbed what played: " << waiting;
        EXPECT_TRUE(WaitForColour(false, 500)) << row.name << ": the 109 changed the screen";
        ASSERT_EQ(Axoctl("send 10.77.0.1 cue-play 5"), 0);
        Judge(row, "109 and 110");

        // 111: after its delay.
        PlayRed();
        if (row.whilePlaying) {
            ReplaceFile(row);
        }
        ASSERT_EQ(Axoctl("send 10.77.0.1 delay-play 300 1 '" + row.path + "'"), 0);
        Judge(row, "111");
        // Whatever the row did, the player answers within the time of a good movie.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << row.name;
    }

    // A row whose file the row removes gets it anew for the next command.
    void ReplaceFile(const Row& row) { std::filesystem::copy_file(Clip("blue.y4m"), row.path,
                                                                  std::filesystem::copy_options::overwrite_existing); }
};

TEST_F(BadMovies, EachRowIsToldAndTheNextGoodMovieStillPlays)
{
    const std::filesystem::path dir = m_dir.Path();
    const std::string blue = Clip("blue.y4m");
    std::filesystem::create_directories(dir / "folder.mp4");
    std::ofstream(dir / "empty.mp4").close();
    CopyBytes(RedClip(), dir / "ten_kilobytes.y4m", 10 * 1024);
    // About two seconds of blue, cut in the middle of a picture.
    CopyBytes(blue, dir / "cut.y4m", std::filesystem::file_size(blue) / 9 + 4321);
    std::ofstream(dir / "notes.mp4") << "These are not the movies you are looking for.\n";
    ASSERT_EQ(mkfifo((dir / "pipe.mp4").c_str(), 0644), 0);
    std::string longPath = dir.string();
    while (longPath.size() < 4990) {
        longPath += "/" + std::string(200, 'x');
    }
    longPath = longPath.substr(0, 4990) + "/movie.mp4";
    const std::string notUtf8 = (dir / "caf\xe9 \xff.y4m").string();
    std::filesystem::copy_file(blue, notUtf8);
    const std::string doomed = (dir / "doomed.y4m").string();
    std::filesystem::copy_file(blue, doomed);

    const std::vector<Row> rows = {
        {"a missing file", (dir / "missing.mp4").string(), Outcome::Refused, nullptr},
        {"a folder", (dir / "folder.mp4").string(), Outcome::Refused, nullptr},
        {"an empty file", (dir / "empty.mp4").string(), Outcome::Refused, nullptr},
        {"a file cut off after 10 KB", (dir / "ten_kilobytes.y4m").string(), Outcome::Refused, nullptr},
        {"a movie cut off in the middle", (dir / "cut.y4m").string(), Outcome::PlaysToEnd, nullptr},
        {"a text file named .mp4", (dir / "notes.mp4").string(), Outcome::Refused, nullptr},
        {"a FIFO", (dir / "pipe.mp4").string(), Outcome::Refused, nullptr},
        {"/dev/zero", "/dev/zero", Outcome::Refused, nullptr},
        {"a 5000-byte path", longPath, Outcome::Refused, nullptr},
        {"a path that is not UTF-8", notUtf8, Outcome::Plays, nullptr},
        {"a movie deleted while it plays", doomed, Outcome::Plays, [doomed] { std::filesystem::remove(doomed); }},
    };
    for (const Row& row : rows) {
        Run(row);
        ASSERT_EQ(waitpid(m_pid, nullptr, WNOHANG), 0) << "the player died at " << row.name << "\n" << Log();
    }
    // The last word: a good movie plays, and the player ends cleanly.
    PlayRed();
    kill(m_pid, SIGTERM);
    EXPECT_EQ(WaitForExit(), 0) << Log();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
