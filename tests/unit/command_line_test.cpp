/*
 * Feeds argument lists to ParseCommandLine and checks the action it chooses, the options it fills
 * in and the error it gives. Parse supplies the program name, so the tables hold only what a user
 * would type. A refused line is judged by its action and, in several tests, its error text, while
 * option values are compared only for lines that were accepted. The usage text is checked
 * separately for the names of the options.
 */
#include "app/command_line.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a program name in front, since the parser gets its arguments the way main does. No null
// pointer follows the last entry, so the parser has to go by the count.
CommandLine Parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "AXO_VideoPlayer");
    return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ParseCommandLine, Table)
{
    using A = CommandLine::Action;
    const struct {
        const char* name;
        std::vector<const char*> arguments;
        A action;
        std::string workDir;
        bool fullScreen;
        bool unattended;
        // 0 means that no --node was given. It can't be confused with a chosen node, because
        // "--node 0" is refused; the highest number taken is 10.
        int node;
    } cases[] = {
        {"nothing: as always", {}, A::Run, "", false, false, 0},
        {"all options", {"--work-dir", "/srv/show", "--fullscreen", "--unattended", "--node", "7"},
         A::Run, "/srv/show", true, true, 7},
        {"values after =", {"--work-dir=/a b", "--node=10"}, A::Run, "/a b", false, false, 10},
        {"version", {"--version"}, A::PrintVersion, "", false, false, 0},
        {"help", {"--help"}, A::PrintHelp, "", false, false, 0},
        {"short help", {"-h"}, A::PrintHelp, "", false, false, 0},
        {"node 0", {"--node", "0"}, A::Refuse, "", false, false, 0},
        {"node 11", {"--node", "11"}, A::Refuse, "", false, false, 0},
        {"node -1", {"--node=-1"}, A::Refuse, "", false, false, 0},
        {"node word", {"--node", "seven"}, A::Refuse, "", false, false, 0},
        {"node 7x", {"--node", "7x"}, A::Refuse, "", false, false, 0},
        {"node huge", {"--node", "99999999999"}, A::Refuse, "", false, false, 0},
        {"node without value", {"--node"}, A::Refuse, "", false, false, 0},
        {"work dir without value", {"--work-dir"}, A::Refuse, "", false, false, 0},
        {"work dir empty", {"--work-dir="}, A::Refuse, "", false, false, 0},
        {"flag with a value", {"--fullscreen=yes"}, A::Refuse, "", false, false, 0},
        {"unknown option", {"--full-screen"}, A::Refuse, "", false, false, 0},
        {"stray word", {"movie.mp4"}, A::Refuse, "", false, false, 0},
        {"empty argument", {""}, A::Refuse, "", false, false, 0},
    };
    for (const auto& c : cases) {
        const CommandLine line = Parse(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.name;
        // For a refused line only the error is checked. The option columns of those rows are
        // fillers and are never compared.
        if (c.action == A::Refuse) {
            EXPECT_FALSE(line.error.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(line.options.workDir, c.workDir) << c.name;
        EXPECT_EQ(line.options.fullScreen, c.fullScreen) << c.name;
        EXPECT_EQ(line.options.unattended, c.unattended) << c.name;
        EXPECT_EQ(line.options.node, c.node) << c.name;
    }
}

TEST(ParseCommandLine, SoundDelayTakesMillisecondsUpToOneSecond)
{
    // Both ends belong to the range: 0 and 1000 are taken, -5 and 1001 are not. The value must be
    // a number as a whole, so "4 0" is refused rather than read as 4.
    const struct {
        std::vector<const char*> arguments;
        int delay; // -1: refused
    } cases[] = {
        {{}, 0}, {{"--sound-delay", "40"}, 40}, {{"--sound-delay=0"}, 0}, {{"--sound-delay", "1000"}, 1000},
        {{"--sound-delay", "1001"}, -1}, {{"--sound-delay", "-5"}, -1}, {{"--sound-delay", "4 0"}, -1},
        {{"--sound-delay", "99999999999"}, -1}, {{"--sound-delay"}, -1}, {{"--sound-delay="}, -1},
    };
    for (const auto& c : cases) {
        const CommandLine line = Parse(c.arguments);
        // Picks a label for failure messages: the value if there is one, otherwise the option
        // alone, and an empty text for the row without arguments, which must not be indexed.
        const std::string shown = c.arguments.size() > 1 ? c.arguments[1] : c.arguments.empty() ? "" : c.arguments[0];
        if (c.delay < 0) {
            EXPECT_EQ(line.action, CommandLine::Action::Refuse) << shown;
        } else {
            EXPECT_EQ(line.action, CommandLine::Action::Run) << shown;
            EXPECT_EQ(line.options.soundDelayMs, c.delay) << shown;
        }
    }
}

TEST(ParseCommandLine, TimelineTakesAStartWithPlay)
{
    const struct {
        std::vector<const char*> arguments;
        // Milliseconds since the start of 1970 in UTC. Midnight of 2026-01-01 is 1767225600
        // seconds, so 1767225600000 here; a plain number is taken as it stands, which allows a
        // start 250 ms later.
        std::optional<int64_t> t0; // none: refused
    } cases[] = {
        {{"--play", "a.mp4", "--loop", "--timeline", "2026-01-01T00:00:00Z"}, 1767225600000},
        {{"--timeline=1767225600250", "--play", "a.mp4"}, 1767225600250},
        {{"--timeline", "2026-01-01T00:00:00Z"}, std::nullopt},            // nothing to play on it
        {{"--play", "a.mp4", "--timeline", "2026-01-01"}, std::nullopt},   // no time, no zone
        {{"--play", "a.mp4", "--timeline", "soon"}, std::nullopt},
        {{"--play", "a.mp4", "--timeline"}, std::nullopt},
        {{"--play", "a.mp4", "--timeline", "9999-01-01T00:00:00Z"}, std::nullopt}, // more than a day ahead
    };
    for (const auto& c : cases) {
        const CommandLine line = Parse(c.arguments);
        // This is only a label for failure messages. Every row has at least one argument, so the
        // first can be read without a check.
        const std::string shown = c.arguments.size() > 3 ? c.arguments[3] : c.arguments[0];
        if (!c.t0) {
            EXPECT_EQ(line.action, CommandLine::Action::Refuse) << shown;
            EXPECT_FALSE(line.error.empty()) << shown;
        } else {
            EXPECT_EQ(line.action, CommandLine::Action::Run) << shown << ": " << line.error;
            // Compares two optionals, so an unset start would fail here rather than pass as 0.
            EXPECT_EQ(line.options.timelineT0Ms, c.t0) << shown;
        }
    }
    // Without --timeline the start stays unset, which keeps "no timeline" apart from a start at
    // time 0.
    EXPECT_FALSE(Parse({"--play", "a.mp4"}).options.timelineT0Ms);
}

TEST(ParseCommandLine, AcceptFromTakesOnlyAValidList)
{
    // With no list given the text is "any". The first list replaces that default, and only later
    // lists are joined on with a comma.
    EXPECT_EQ(Parse({}).options.acceptFrom, "any");
    EXPECT_EQ(Parse({"--accept-from", "server"}).options.acceptFrom, "server");
    EXPECT_EQ(Parse({"--accept-from=10.0.0.5,10.0.1.0/24"}).options.acceptFrom, "10.0.0.5,10.0.1.0/24");
    // Given twice, both lists hold: the second does not replace the first.
    const CommandLine twice = Parse({"--accept-from", "server", "--accept-from=10.0.0.9"});
    EXPECT_EQ(twice.options.acceptFrom, "server,10.0.0.9");
    EXPECT_FALSE(twice.options.senders.TakesAny());
    EXPECT_TRUE(twice.options.senders.AcceptsText("10.0.0.9", 0));
    EXPECT_TRUE(twice.options.senders.AcceptsText("10.0.0.5", inet_addr("10.0.0.5")));
    EXPECT_FALSE(twice.options.senders.AcceptsText("10.0.0.7", inet_addr("10.0.0.5")));
    // A valid first list does not rescue the line: one bad list refuses all of it.
    EXPECT_EQ(Parse({"--accept-from", "server", "--accept-from", "bad"}).action, CommandLine::Action::Refuse);
    // The first entry spells out its type because the bare braces after it give the compiler
    // nothing to deduce one from. The last entry asks for a prefix of 33 bits, one more than an
    // IPv4 address has.
    for (const auto& bad : {std::vector<const char*>{"--accept-from"},
                                               {"--accept-from="},
                                               {"--accept-from", "everyone"},
                                               {"--accept-from", "10.0.0.0/33"}}) {
        const CommandLine line = Parse(bad);
        EXPECT_EQ(line.action, CommandLine::Action::Refuse) << bad.back();
        EXPECT_NE(line.error.find("--accept-from"), std::string::npos) << line.error;
    }
}

TEST(ParseCommandLine, ErrorsNameWhatWasWrong)
{
    EXPECT_NE(Parse({"--node", "12"}).error.find("12"), std::string::npos);
    EXPECT_NE(Parse({"--bogus"}).error.find("--bogus"), std::string::npos);
    // The message quotes the one entry that failed, not the whole list, so the user can find it
    // among the good ones.
    EXPECT_NE(Parse({"--accept-from", "10.0.0.1,bad"}).error.find("\"bad\""), std::string::npos);
}

TEST(CommandLineUsage, NamesEveryOption)
{
    const std::string usage = CommandLineUsage();
    // This list is kept by hand: a new option is checked against the usage text only once it is
    // added here.
    for (const char* option : {"--work-dir", "--fullscreen", "--unattended", "--node", "--accept-from", "--play", "--loop", "--timeline",
                               "--sound-delay",
                               "--version", "--help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    // The final newline keeps the shell's prompt off the last line of the help.
    EXPECT_EQ(usage.back(), '\n');
}

} // namespace
