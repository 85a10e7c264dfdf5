#include "view/pass_join.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Kind = PassJoin::Kind;
using Action = PassJoin::Action;
using std::chrono::milliseconds;

TEST(PassLength, FrameCountTimesFramePeriodInWholeNanoseconds)
{
    struct Row {
        const char* name;
        int64_t lengthMs;
        unsigned num;
        unsigned den;
        int64_t expectedNs; // -1: not known
    };
    const Row rows[] = {
        {"2 s at 25 fps", 2000, 25, 1, 2'000'000'000},
        {"4 s slideshow at 5 fps", 4000, 5, 1, 4'000'000'000},
        {"25 fps as a time base", 2000, 12800, 512, 2'000'000'000},
        {"NTSC: 300 pictures of 1001/30000 s", 10010, 30000, 1001, 10'010'000'000},
        {"libVLC's length a millisecond short", 10009, 30000, 1001, 10'010'000'000},
        {"film rate", 2002, 24000, 1001, 2'002'000'000},
        {"a day at 29.97 stays exact", 86'400'000, 30000, 1001, 86'400'013'700'000},
        {"no length", 0, 25, 1, -1},
        {"no rate", 2000, 0, 1, -1},
        {"no rate base", 2000, 25, 0, -1},
        {"shorter than half a picture", 10, 1, 1, -1},
    };
    for (const Row& row : rows) {
        const auto length = PassJoin::PassLength(row.lengthMs, row.num, row.den);
        if (row.expectedNs < 0) {
            EXPECT_FALSE(length.has_value()) << row.name;
        } else {
            ASSERT_TRUE(length.has_value()) << row.name;
            EXPECT_EQ(length->count(), row.expectedNs) << row.name;
        }
    }
}

// A pass and what happens to it, in milliseconds from its first picture;
// the join is asked whenever it wants to be (late by `lag`), and what it
// answers is written down with the time. A swap starts the next pass as the
// engine does: at the join's instant, the same length.
enum class Event { Open, Ready, Fail, Play, Pause, Resume, Stop, End, Reset, LoopOff, LoopOn, Restarted, StartAt };
struct Step {
    int64_t atMs;
    Event event;
    Kind kind = Kind::NextPass; // for Open
    int64_t instantMs = 0;      // for StartAt
};

std::string Name(Action action)
{
    switch (action) {
    case Action::None:
        return "none";
    case Action::Unpause:
        return "unpause";
    case Action::Swap:
        return "swap";
    case Action::HoldBack:
        return "hold";
    case Action::RestartOnAir:
        return "restart";
    }
    return "?";
}

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    std::string expected; // "action@ms ..." in order
    std::optional<int64_t> lengthMs = 2000;
    int64_t lagMs = 0;
    bool loop = true;
};

std::string Walk(const Scenario& scenario)
{
    const PassJoin::Time zero{};
    auto at = [&](int64_t ms) { return zero + milliseconds(ms); };
    auto ms = [&](PassJoin::Time t) {
        return std::chrono::duration_cast<milliseconds>(t - zero).count();
    };
    std::optional<PassJoin::Nanos> length;
    if (scenario.lengthMs) {
        length = milliseconds(*scenario.lengthMs);
    }
    PassJoin join;
    join.SetLoop(scenario.loop);
    join.PassStarted(at(0), length);
    std::ostringstream out;
    auto record = [&](Action action, int64_t when) {
        if (action != Action::None) {
            out << (out.tellp() > 0 ? " " : "") << Name(action) << "@" << when;
        }
    };
    auto carry = [&](Action action, PassJoin::Time now) {
        record(action, ms(now));
        if (action == Action::Swap) {
            const PassJoin::Time start = join.SwapInstant(now);
            join.Reset();
            join.PassStarted(start, length);
        } else if (action == Action::RestartOnAir) {
            join.ForgetPass(); // its first picture comes with a Restarted step
        }
    };
    auto fireUntil = [&](int64_t untilMs, int64_t nowMs) {
        for (int guard = 0; guard < 20; ++guard) {
            const auto wake = join.WakeAt();
            if (!wake || ms(*wake) + scenario.lagMs > untilMs) {
                return;
            }
            const auto when = std::max(ms(*wake) + scenario.lagMs, nowMs);
            carry(join.Due(at(when)), at(when));
        }
    };
    int64_t now = 0;
    for (const Step& step : scenario.steps) {
        fireUntil(step.atMs, now);
        now = step.atMs;
        const auto t = at(step.atMs);
        switch (step.event) {
        case Event::Open:
            join.Open(step.kind);
            break;
        case Event::Ready:
            carry(join.Ready(), t);
            break;
        case Event::Fail:
            join.Failed();
            break;
        case Event::Play:
            carry(join.PlayWhenReady(), t);
            break;
        case Event::Pause:
            carry(join.Paused(t), t);
            break;
        case Event::Resume:
            join.Resumed(t);
            break;
        case Event::Stop:
            carry(join.Stopped(), t);
            break;
        case Event::End:
            join.Ended(t);
            break;
        case Event::Reset:
            join.Reset();
            break;
        case Event::LoopOff:
            join.SetLoop(false);
            if (join.Holds() == Kind::NextPass) {
                join.Reset();
            }
            break;
        case Event::LoopOn:
            join.SetLoop(true);
            break;
        case Event::Restarted:
            join.PassStarted(t, length);
            break;
        case Event::StartAt:
            join.StartAt(at(step.instantMs));
            break;
        }
        fireUntil(now, now);
    }
    fireUntil(20000, now);
    return out.str();
}

// Opening of the next pass 100 ms after a pass starts, ready 200 ms later.
const std::vector<Step> kNextPass = {{100, Event::Open}, {300, Event::Ready}};

std::vector<Step> With(std::vector<Step> steps)
{
    std::vector<Step> all = kNextPass;
    all.insert(all.end(), steps.begin(), steps.end());
    return all;
}

TEST(PassJoin, EveryCommandAtTheStartMiddleAndLastPictureOfAPass)
{
    const Scenario scenarios[] = {
        {"a next pass ready mid-pass joins at the pass's end", kNextPass, "unpause@1988 swap@2000"},
        {"passes keep the grid of the first",
         With({{2100, Event::Open}, {2300, Event::Ready}}),
         "unpause@1988 swap@2000 unpause@3988 swap@4000"},
        {"a join 5 ms late starts the next pass on the grid, not 5 ms later",
         With({{2100, Event::Open}, {2300, Event::Ready}}),
         "unpause@1993 swap@2005 unpause@3993 swap@4005", 2000, 5},
        {"a next pass ready after the end joins at once, and the pass after runs from then",
         {{100, Event::Open}, {2100, Event::Ready}, {2200, Event::Open}, {2400, Event::Ready}},
         "unpause@2100 swap@2100 unpause@4088 swap@4100"},
        {"an end before the last picture changes nothing", With({{1900, Event::End}}), "unpause@1988 swap@2000"},
        {"a pass of unknown length ends at libVLC's end", With({{2050, Event::End}}),
         "unpause@2050 swap@2050", std::nullopt},
        {"a pause of 3 s mid-pass moves the end by 3 s", With({{1000, Event::Pause}, {4000, Event::Resume}}),
         "unpause@4988 swap@5000"},
        {"a pause across the join holds the next start back until the resume",
         With({{1995, Event::Pause}, {3000, Event::Resume}}), "unpause@1988 hold@1995 unpause@3000 swap@3005"},
        {"a pause before the next pass is ready", {{100, Event::Open}, {200, Event::Pause}, {300, Event::Ready},
                                                    {1200, Event::Resume}},
         "unpause@2988 swap@3000"},
        {"a show's cue at the start of a pass waits behind the loop",
         {{10, Event::Open, Kind::Cue}, {200, Event::Ready}, {2300, Event::Restarted}, {2500, Event::Play}},
         "restart@2000 swap@2500"},
        {"a show's cue mid-pass supersedes the next pass and waits",
         With({{1000, Event::Open, Kind::Cue}, {1200, Event::Ready}, {2300, Event::Restarted},
               {4400, Event::Restarted}}),
         "restart@2000 restart@4300 restart@6400"},
        {"a show's cue at the last picture, after the next start ran",
         With({{1995, Event::Open, Kind::Cue}, {2100, Event::Ready}}), "unpause@1988 restart@2000"},
        {"a cue's play before it is ready plays it when it is",
         {{100, Event::Open, Kind::Cue}, {150, Event::Play}, {300, Event::Ready}}, "swap@300"},
        {"without the loop a cue waits for its play and the pass just ends",
         {{100, Event::Open, Kind::Cue}, {300, Event::Ready}, {2500, Event::Play}}, "swap@2500", 2000, 0, false},
        {"a follow-on cue joins at the end", {{100, Event::Open, Kind::Follow}, {300, Event::Ready}},
         "unpause@1988 swap@2000", 2000, 0, false},
        {"a stop mid-pass ends the next pass; nothing is timed after",
         With({{1000, Event::Stop}}), ""},
        {"a stop at the last picture holds back the next start; a play starts the pass anew",
         With({{1995, Event::Stop}, {2300, Event::Restarted}, {2400, Event::Open}, {2600, Event::Ready}}),
         "unpause@1988 hold@1995 unpause@4288 swap@4300"},
        {"a stop and play at the start of a pass",
         {{20, Event::Stop}, {200, Event::Restarted}, {300, Event::Open}, {500, Event::Ready}},
         "unpause@2188 swap@2200"},
        {"a next pass that fails: the pass starts again on its own deck",
         {{100, Event::Open}, {300, Event::Fail}}, "restart@2000"},
        {"a follow-on cue that fails without the loop: the movie just ends",
         {{100, Event::Open, Kind::Follow}, {300, Event::Fail}}, "", 2000, 0, false},
        {"loop off mid-pass: the pass ends", With({{1000, Event::LoopOff}}), ""},
        {"loop off then on within the same pass",
         With({{1000, Event::LoopOff}, {1010, Event::LoopOn}, {1010, Event::Open}, {1200, Event::Ready}}),
         "unpause@1988 swap@2000"},
        {"a 5 fps slideshow of 4 s: a pass lasts 4 s", kNextPass, "unpause@3988 swap@4000", 4000},
        {"a timeline's start ahead goes on air at its instant; the loop on air restarts meanwhile",
         {{100, Event::Open, Kind::AtInstant}, {300, Event::StartAt, Kind::AtInstant, 5000}, {300, Event::Ready},
          {2050, Event::Restarted}},
         "restart@2000 restart@4050 unpause@4988 swap@5000"},
        {"a pause of the movie on air does not move a timeline's instant",
         {{100, Event::Open, Kind::AtInstant}, {300, Event::StartAt, Kind::AtInstant, 1500}, {300, Event::Ready},
          {1000, Event::Pause}},
         "unpause@1488 swap@1500"},
        {"a timeline's instant already past: on air at once",
         {{100, Event::Open, Kind::AtInstant}, {300, Event::StartAt, Kind::AtInstant, 200}, {300, Event::Ready}},
         "unpause@300 swap@300", 2000, 0, false},
        {"a stop leaves the timeline: the movie waits for a play",
         {{100, Event::Open, Kind::AtInstant}, {300, Event::StartAt, Kind::AtInstant, 1500}, {300, Event::Ready},
          {1000, Event::Stop}, {2500, Event::Play}},
         "swap@2500", 2000, 0, false},
        {"a stop while the timeline's start runs unseen holds it back",
         {{100, Event::Open, Kind::AtInstant}, {300, Event::StartAt, Kind::AtInstant, 1500}, {300, Event::Ready},
          {1495, Event::Stop}},
         "unpause@1488 hold@1495", 2000, 0, false},
        {"an instant is only for a timeline's movie",
         {{100, Event::Open, Kind::Cue}, {300, Event::StartAt, Kind::Cue, 1500}, {300, Event::Ready}},
         "", 2000, 0, false},
    };
    for (const Scenario& scenario : scenarios) {
        EXPECT_EQ(Walk(scenario), scenario.expected) << scenario.name;
    }
}

TEST(PassJoin, TheStepFollowsTheNextStart)
{
    PassJoin join;
    join.SetLoop(true);
    const PassJoin::Time zero{};
    join.PassStarted(zero, milliseconds(2000));
    EXPECT_EQ(join.Now(), PassJoin::Step::Idle);
    join.Open(Kind::NextPass);
    EXPECT_EQ(join.Now(), PassJoin::Step::Opening);
    join.Ready();
    EXPECT_EQ(join.Now(), PassJoin::Step::Timed);
    EXPECT_EQ(join.Due(zero + milliseconds(1988)), Action::Unpause);
    EXPECT_EQ(join.Now(), PassJoin::Step::Running);
    EXPECT_EQ(join.Paused(zero + milliseconds(1990)), Action::HoldBack);
    EXPECT_EQ(join.Now(), PassJoin::Step::Ready);
    EXPECT_FALSE(join.WakeAt().has_value()) << "nothing is timed while the movie on air is paused";
    join.Resumed(zero + milliseconds(2990));
    EXPECT_EQ(join.Now(), PassJoin::Step::Timed);
    ASSERT_TRUE(join.PassEnd().has_value());
    EXPECT_EQ(*join.PassEnd(), zero + milliseconds(3000));
    join.Reset();
    EXPECT_EQ(join.Holds(), Kind::Nothing);
    EXPECT_EQ(join.Now(), PassJoin::Step::Idle);
}

TEST(PassJoin, APassStartedOffTheGridIsTimedByLibVlcsOwnPace)
{
    const PassJoin::Time zero{};
    const auto pace = [&](int64_t ms) {
        return PassJoin::Pace{zero + milliseconds(ms), milliseconds(120), milliseconds(0), true};
    };
    PassJoin join;
    join.PassStarted(zero, milliseconds(2000));
    join.PassPaced(pace(-80));
    ASSERT_TRUE(join.PassEnd().has_value());
    EXPECT_EQ(*join.PassEnd(), zero + milliseconds(1920));
    join.PassPaced(pace(-50));
    EXPECT_EQ(*join.PassEnd(), zero + milliseconds(1920)) << "a later picture is a late one, not the pace";
    EXPECT_EQ(join.SwapInstant(zero + milliseconds(1925)), zero + milliseconds(1920));

    PassJoin paused;
    paused.PassStarted(zero, milliseconds(2000));
    paused.Paused(zero + milliseconds(100));
    paused.Resumed(zero + milliseconds(200));
    paused.PassPaced(pace(-80));
    EXPECT_EQ(*paused.PassEnd(), zero + milliseconds(2100)) << "a paused pass keeps its time";

    PassJoin wrong;
    wrong.PassStarted(zero, milliseconds(2000));
    wrong.PassPaced(pace(-121));
    EXPECT_EQ(*wrong.PassEnd(), zero + milliseconds(2000)) << "further off than allowed: not the pace";
}

// The engine sees a pause from its own side of libVLC: 100 ms here, where
// libVLC, whose pictures and sound move by its own, paused 107 ms. Caught:
// the pass ended 7 ms before its sound, which the join cut off there. Only
// the last pause is put right, once; one further off than a misread is
// another pause.
TEST(PassJoin, APassEndsByItsPauseAsLibVlcTimedIt)
{
    const PassJoin::Time zero{};
    struct Row {
        const char* name;
        std::vector<int64_t> libVlcMs; // told after the resume, in turn
        bool pausedAgain;
        int64_t endMs;
    };
    const Row rows[] = {
        {"as the engine saw it", {}, false, 2100},
        {"7 ms longer", {107}, false, 2107},
        {"3 ms shorter", {97}, false, 2097},
        {"told twice: the last holds", {107, 104}, false, 2104},
        {"further off than a misread", {151}, false, 2100},
        {"paused again: not yet", {107}, true, 2100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PassJoin join;
        join.PassStarted(zero, milliseconds(2000));
        join.Paused(zero + milliseconds(500));
        join.Resumed(zero + milliseconds(600));
        if (row.pausedAgain) {
            join.Paused(zero + milliseconds(700));
        }
        for (const int64_t ms : row.libVlcMs) {
            join.LastPauseLasted(milliseconds(ms));
        }
        if (row.pausedAgain) {
            EXPECT_FALSE(join.PassEnd().has_value());
            join.Resumed(zero + milliseconds(700));
        }
        ASSERT_TRUE(join.PassEnd().has_value());
        EXPECT_EQ(*join.PassEnd(), zero + milliseconds(row.endMs));
    }

    PassJoin never;
    never.PassStarted(zero, milliseconds(2000));
    never.LastPauseLasted(milliseconds(7));
    EXPECT_EQ(*never.PassEnd(), zero + milliseconds(2000)) << "no pause: nothing to put right";
}

// A start under load: libVLC dropped the picture after the first as late,
// so every picture the pace counts stands a period after its place, and
// the pass would be timed a period late against its sound, which libVLC
// times by the same clock: a hole of a period at the first join. The sound
// tells how many whole periods; a pace off its sound by a part of a period
// is a movie whose sound begins apart from its pictures, and stays.
TEST(PassJoin, PicturesDroppedBeforeThePaceAreToldByTheSound)
{
    const PassJoin::Time zero{}; // where the first picture was shown
    struct Row {
        const char* name;
        int64_t paceMs;
        std::optional<int64_t> soundMs;
        bool rebase;
        int64_t endMs;
    };
    const Row rows[] = {
        {"with its sound", 8, 8, true, 2008},
        {"a picture dropped", 48, 8, true, 2008},
        {"two pictures dropped", 89, 8, true, 2009},
        {"a period and a half off: not a count", 68, 8, true, 2068},
        {"a part of a period off: sound of its own", 23, 8, true, 2023},
        {"earlier than its sound", -32, 8, true, 1968},
        {"no sound", 48, std::nullopt, true, 2048},
        {"on the grid the pace does not rebase", 48, 8, false, 2000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PassJoin join;
        join.PassStarted(zero, milliseconds(2000));
        std::optional<PassJoin::Time> sound;
        if (row.soundMs) {
            sound = zero + milliseconds(*row.soundMs);
        }
        join.PassPaced({zero + milliseconds(row.paceMs), milliseconds(120), milliseconds(0), row.rebase, sound,
                        milliseconds(40)});
        ASSERT_TRUE(join.PassEnd().has_value());
        EXPECT_EQ(*join.PassEnd(), zero + milliseconds(row.endMs));
    }
}

// A 2 s pass on the loop's grid from 0 whose next pass waits ready; libVLC's
// pace of it (its catch-up 16 ms) when given.
PassJoin NextPassReady(std::optional<int64_t> paceMs)
{
    const PassJoin::Time zero{};
    PassJoin join;
    join.SetLoop(true);
    join.PassStarted(zero, milliseconds(2000));
    join.Open(Kind::NextPass);
    join.Ready();
    if (paceMs) {
        join.PassPaced({zero + milliseconds(*paceMs), milliseconds(120), milliseconds(16), false});
    }
    return join;
}

// A pass on the loop's grid whose pictures libVLC runs a little early or
// late (its pre-roll's first picture stood part of a period before the pause
// took hold): the join comes at most catchUp after its pace, and never
// further than catchUp from the grid (the next pass, unpaused just before
// the join, runs as far off; were the join drawn further, each pass would
// start further off than the one before). The next pass keeps the grid.
TEST(PassJoin, APassOnTheGridJoinsWithinTheCatchUpOfItsPace)
{
    const PassJoin::Time zero{};
    struct Row {
        const char* name;
        int64_t paceMs;
        int64_t joinMs;
    };
    const Row rows[] = {
        {"on pace", 0, 2000},
        {"10 ms early: the grid is within reach", -10, 2000},
        {"30 ms early: 16 ms after its pace", -30, 1986},
        {"60 ms early: as far from the grid as the catch-up", -60, 1984},
        {"20 ms late: 4 ms after the grid", 20, 2004},
        {"50 ms late: as far from the grid as the catch-up", 50, 2016},
    };
    for (const Row& row : rows) {
        PassJoin join = NextPassReady(row.paceMs);
        ASSERT_EQ(join.PassEnd(), zero + milliseconds(row.joinMs)) << row.name;
        const PassJoin::Time unpause = zero + milliseconds(row.joinMs) - PassJoin::kEarlyUnpause;
        ASSERT_EQ(join.WakeAt(), unpause) << row.name;
        EXPECT_EQ(join.Due(unpause), PassJoin::Action::Unpause) << row.name;
        EXPECT_EQ(join.Due(*join.PassEnd()), PassJoin::Action::Swap) << row.name;
        EXPECT_EQ(join.SwapInstant(*join.PassEnd()), zero + milliseconds(2000)) << row.name << ": the grid holds";
    }
}

// libVLC dropped the pass's first picture: its last one stood its period
// 40 ms before the clock's end. The join comes then, and the next pass keeps
// the grid.
TEST(PassJoin, APassAPictureShortJoinsAtTheEndOfItsLastPicture)
{
    const PassJoin::Time zero{};
    PassJoin join = NextPassReady(std::nullopt);
    ASSERT_EQ(*join.WakeAt(), zero + milliseconds(1988));
    join.PassShort(zero + milliseconds(1960));
    ASSERT_EQ(*join.WakeAt(), zero + milliseconds(1948));
    EXPECT_EQ(join.Due(zero + milliseconds(1948)), Action::Unpause);
    EXPECT_EQ(join.Due(zero + milliseconds(1960)), Action::Swap);
    EXPECT_EQ(join.SwapInstant(zero + milliseconds(1960)), zero + milliseconds(2000));
}

// Where the swap came on time, however far libVLC's pace or a short pass
// moved it off the grid's instant, the next pass keeps the grid: a pass
// timed on libVLC's pace would take its error (up to a frame and more) into
// every join after it, and the sound, which keeps the grid, would leave a
// gap or a cut there. A swap later than on time starts the pass anew.
TEST(PassJoin, ASwapOnTimeKeepsTheGridWhateverMovedItsInstant)
{
    const PassJoin::Time zero{};
    struct Row {
        const char* name;
        std::optional<int64_t> paceMs;
        std::optional<int64_t> shortAtMs;
        int64_t lateMs;
        bool onGrid;
    };
    const Row rows[] = {
        {"on pace", 0, std::nullopt, 0, true},
        {"libVLC 44 ms early: swapped 16 ms before the grid", -44, std::nullopt, 0, true},
        {"libVLC 36 ms late: swapped 16 ms after it", 36, std::nullopt, 0, true},
        {"a picture short", std::nullopt, 1960, 0, true},
        {"the swap 30 ms late", std::nullopt, std::nullopt, 30, false},
    };
    for (const Row& row : rows) {
        PassJoin join = NextPassReady(row.paceMs);
        if (row.shortAtMs) {
            join.PassShort(zero + milliseconds(*row.shortAtMs));
        }
        PassJoin::Action action = PassJoin::Action::None;
        PassJoin::Time now = zero;
        for (int guard = 0; guard < 5 && action != PassJoin::Action::Swap && join.WakeAt(); ++guard) {
            now = *join.WakeAt() + milliseconds(row.lateMs);
            action = join.Due(now);
        }
        ASSERT_EQ(action, PassJoin::Action::Swap) << row.name;
        EXPECT_EQ(join.SwapsOnGrid(join.SwapInstant(now)), row.onGrid) << row.name;
    }
}

TEST(PassJoin, AFailedCueTellsWhetherAPlayWaitedForIt)
{
    PassJoin join;
    join.Open(Kind::Cue);
    EXPECT_FALSE(join.Failed());
    join.Open(Kind::Cue);
    join.PlayWhenReady();
    EXPECT_TRUE(join.PlayPending());
    EXPECT_TRUE(join.Failed());
    EXPECT_FALSE(join.PlayPending());
}

} // namespace
