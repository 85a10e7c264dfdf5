/*
 * Checks the framing code in both directions: BuildFrame turns a command and payload into bytes,
 * and ExamineFrame judges the bytes at the front of a buffer, after which FramePayload picks out
 * the payload. A frame is a three-byte start marker, the absolute length at offset 3, the command
 * at 5, the message length at 7, the payload from 9 and a three-byte end marker, so it takes 12
 * bytes plus the payload. The three numbers are 16 bits wide, low byte first. Most damage tests
 * build a good frame with Frame and then spoil one part of it, often through SetField, so that a
 * single rule is broken. The search for a start marker and the table of command names are tested
 * on their own.
 */
#include "net/command_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/command_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Offers BuildFrame more room than the largest frame needs, then cuts the buffer to the size it
// returns. A refused payload returns 0 and so gives an empty vector.
Bytes Frame(uint16_t command, const std::string& payload)
{
    Bytes out(kMaxFrameSize + 16);
    const std::size_t size = BuildFrame(
        command, std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()), out);
    out.resize(size);
    return out;
}

// Overwrites one 16-bit field, low byte first, and leaves the rest of the frame alone. For example
// 5121 is 0x1401, so 0x01 goes to offset and 0x14 to the byte after it.
void SetField(Bytes& frame, std::size_t offset, unsigned value)
{
    frame[offset] = static_cast<uint8_t>(value & 0xFF);
    frame[offset + 1] = static_cast<uint8_t>(value >> 8);
}

TEST(BuildFrame, NodeThreeAnnouncementBytes)
{
    // Two payload bytes make 14 in all, hence 0x0E 0x00. Command 102 is 0x66 and the message
    // length counts only the payload, 2.
    const Bytes expected{0x51, 0x5A, 0x53, 0x0E, 0x00, 0x66, 0x00, 0x02, 0x00, 0x3E, 0x33, 0x51, 0x5A, 0x45};
    EXPECT_EQ(Frame(AxoCmd2Server_NodeHello, ">3"), expected);
}

TEST(BuildFrame, EmptyPayloadGivesTwelveBytes)
{
    const Bytes expected{'Q', 'Z', 'S', 12, 0, 106, 0, 0, 0, 'Q', 'Z', 'E'};
    EXPECT_EQ(Frame(AxoCmd2Player_Play, ""), expected);
}

TEST(BuildFrame, PayloadLimits)
{
    // The largest payload is 5108 bytes, and 12 more make 5120. In hex these are 0x13F4 and
    // 0x1400, which gives the four length bytes checked below.
    const Bytes largest = Frame(AxoCmd2Player_LoadPlayFile, std::string(kMaxPayloadSize, 'p'));
    ASSERT_EQ(largest.size(), 5120u);
    EXPECT_EQ(largest[3], 0x00);
    EXPECT_EQ(largest[4], 0x14); // 5120 little-endian
    EXPECT_EQ(largest[7], 0xF4);
    EXPECT_EQ(largest[8], 0x13); // 5108
    EXPECT_EQ(ExamineFrame(largest).status, FrameStatus::Ok);

    // The buffer has room for the 5121 bytes this payload would need, so the refusal can only come
    // from the payload limit. The 0xAA filling would show a write to the first byte.
    Bytes out(kMaxFrameSize + 16, 0xAA);
    const std::string tooLong(kMaxPayloadSize + 1, 'p');
    EXPECT_EQ(BuildFrame(104, std::span(reinterpret_cast<const uint8_t*>(tooLong.data()), tooLong.size()), out), 0u);
    EXPECT_EQ(out[0], 0xAA); // nothing written

    // The frame for ">3" takes 14 bytes, one more than there is: the result is 0, not a shortened
    // frame.
    Bytes small(13);
    EXPECT_EQ(BuildFrame(102, std::span(reinterpret_cast<const uint8_t*>(">3"), 2), small), 0u);
}

TEST(ExamineFrame, ValidFrameGivesItsFieldsAndPayload)
{
    Bytes stream = Frame(AxoCmd2Player_ShowLoadWithTime, "1200,1,/shows/intro.mp4");
    const std::size_t frameSize = stream.size();
    const Bytes next = Frame(AxoCmd2Player_Play, "");
    // A second frame follows directly, as in a stream. ExamineFrame must judge only the first one
    // and not look for the end marker at the end of the buffer.
    stream.insert(stream.end(), next.begin(), next.end());

    const FrameCheck check = ExamineFrame(stream);
    ASSERT_EQ(check.status, FrameStatus::Ok);
    EXPECT_EQ(check.absoluteLength, frameSize);
    EXPECT_EQ(check.command, 109);
    EXPECT_EQ(check.messageLength, 23);
    const auto payload = FramePayload(stream, check);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "1200,1,/shows/intro.mp4");

    // absoluteLength is also the step to the next frame: skipping that many bytes lands exactly on
    // its start marker.
    const FrameCheck second = ExamineFrame(std::span(stream).subspan(frameSize));
    EXPECT_EQ(second.status, FrameStatus::Ok);
    EXPECT_EQ(second.command, 106);
}

TEST(ExamineFrame, IncompleteUntilTheWholeFrameIsThere)
{
    const Bytes frame = Frame(AxoCmd2Player_LoadPlayFile, "/movies/a.mp4");
    // Starts at 0, so an empty buffer also counts as Incomplete rather than Bad, and goes on to
    // one byte short of the whole frame.
    for (std::size_t cut = 0; cut < frame.size(); ++cut) {
        const FrameCheck check = ExamineFrame(std::span(frame).first(cut));
        EXPECT_EQ(check.status, FrameStatus::Incomplete) << "after " << cut << " bytes";
    }
    EXPECT_EQ(ExamineFrame(frame).status, FrameStatus::Ok);
}

struct BadCase {
    const char* name;
    Bytes bytes;
    FrameFault fault;
};

TEST(ExamineFrame, BadFramesNameTheBrokenRule)
{
    // The numbers in the table rest on this frame being 13 bytes long, with its one payload byte
    // at offset 9 and the end marker from 10. A message length of 14 exceeds the frame; 13 does
    // not, but runs into the markers, and so does 2, since 9 + 2 = 11 is past 10.
    const Bytes good = Frame(AxoCmd2Player_Mute, "1");
    auto with = [&](auto change) {
        // Each case changes its own copy, so no damage carries over to the next one.
        Bytes b = good;
        change(b);
        return b;
    };
    const BadCase cases[] = {
        {"start marker Q Y S", with([](Bytes& b) { b[1] = 'Y'; }), FrameFault::StartMarker},
        {"start marker lower case", with([](Bytes& b) { b[0] = 'q'; }), FrameFault::StartMarker},
        {"absolute length 11", with([](Bytes& b) { SetField(b, 3, 11); }), FrameFault::AbsoluteLength},
        {"absolute length 0", with([](Bytes& b) { SetField(b, 3, 0); }), FrameFault::AbsoluteLength},
        {"absolute length 5121", with([](Bytes& b) { SetField(b, 3, 5121); }), FrameFault::AbsoluteLength},
        {"end marker Q Z X", with([](Bytes& b) { b.back() = 'X'; }), FrameFault::EndMarker},
        {"end marker Z Z E", with([](Bytes& b) { b[b.size() - 3] = 'Z'; }), FrameFault::EndMarker},
        {"message length beyond the frame", with([](Bytes& b) { SetField(b, 7, 14); }),
         FrameFault::MessageLengthBeyondFrame},
        {"message length far beyond the frame", with([](Bytes& b) { SetField(b, 7, 0xFFFF); }),
         FrameFault::MessageLengthBeyondFrame},
        {"message length equal to the frame", with([](Bytes& b) { SetField(b, 7, 13); }),
         FrameFault::MessageLengthIntoMarkers},
        {"message length one into the markers", with([](Bytes& b) { SetField(b, 7, 2); }),
         FrameFault::MessageLengthIntoMarkers},
        {"command 168", with([](Bytes& b) { SetField(b, 5, 168); }), FrameFault::Command},
        {"command 65535", with([](Bytes& b) { SetField(b, 5, 0xFFFF); }), FrameFault::Command},
    };
    for (const auto& c : cases) {
        const FrameCheck check = ExamineFrame(c.bytes);
        EXPECT_EQ(check.status, FrameStatus::Bad) << c.name;
        EXPECT_EQ(check.fault, c.fault) << c.name;
        // A Bad check yields an empty payload, so a caller never reads through a length that
        // failed its test.
        EXPECT_TRUE(FramePayload(c.bytes, check).empty()) << c.name;
    }
}

TEST(ExamineFrame, BadFrameReportsWhatTheReceiverLogs)
{
    const Bytes noise{'a', 'b', 'c', 'd', 'e', 'f'};
    const FrameCheck start = ExamineFrame(noise);
    EXPECT_EQ(start.fault, FrameFault::StartMarker);
    // marker holds the three bytes found where the marker should have been, here the first three
    // of the noise.
    EXPECT_EQ(start.marker, (std::array<uint8_t, 3>{'a', 'b', 'c'}));

    Bytes end = Frame(AxoCmd2Player_Stop, "");
    end.back() = 'X';
    const FrameCheck endCheck = ExamineFrame(end);
    EXPECT_EQ(endCheck.fault, FrameFault::EndMarker);
    EXPECT_EQ(endCheck.marker, (std::array<uint8_t, 3>{'Q', 'Z', 'X'}));
    // The length and command are still reported when the end marker is wrong.
    EXPECT_EQ(endCheck.absoluteLength, 12);
    EXPECT_EQ(endCheck.command, 107);

    Bytes beyond = Frame(AxoCmd2Player_Stop, "");
    SetField(beyond, 7, 40);
    const FrameCheck beyondCheck = ExamineFrame(beyond);
    // The length is reported as it stood in the frame, 40, not cut down to what would fit in 12
    // bytes.
    EXPECT_EQ(beyondCheck.messageLength, 40);
    EXPECT_EQ(beyondCheck.absoluteLength, 12);
}

TEST(ExamineFrame, CommandCodesAtTheFramingLimit)
{
    const FrameCheck passes = ExamineFrame(Frame(167, "x"));
    EXPECT_EQ(passes.status, FrameStatus::Ok);
    EXPECT_EQ(passes.command, 167);
    EXPECT_EQ(CommandName(167), nullptr); // passes framing, then no handler knows it

    // BuildFrame does not refuse 168: the limit is applied when a frame is examined, and the check
    // still tells which code was rejected.
    const FrameCheck rejected = ExamineFrame(Frame(168, "x"));
    EXPECT_EQ(rejected.status, FrameStatus::Bad);
    EXPECT_EQ(rejected.fault, FrameFault::Command);
    EXPECT_EQ(rejected.command, 168);
}

TEST(ExamineFrame, BadAbsoluteLengthIsSeenBeforeTheRestArrives)
{
    // A length above 5120 could never complete: it is bad at once, not incomplete.
    Bytes head{'Q', 'Z', 'S', 0x01, 0x14, 0};
    // The length bytes 0x01 0x14 read as 0x1401, which is 5121, one above the limit.
    EXPECT_EQ(ExamineFrame(head).fault, FrameFault::AbsoluteLength);
}

TEST(FindStartMarker, FindsOnlyWholeMarkers)
{
    const struct {
        const char* name;
        std::string bytes;
        // Where no whole marker exists, the result is the size of the buffer: 11 for "hello
        // world", 4 for "xxQZ", 0 for an empty one. A caller must compare with the size, as 0
        // alone can also mean a marker at the front.
        std::size_t at;
    } cases[] = {
        {"at the front", "QZS...", 0},
        {"after five bytes of noise", "abcdeQZS", 5},
        {"Q Y S is no marker", "QYSQZS", 3},
        {"none", "hello world", 11},
        {"a marker cut at the end is not found", "xxQZ", 4},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(FindStartMarker(std::span(data, c.bytes.size())), c.at) << c.name;
    }
}

TEST(CommandName, NamesTheCodesInUse)
{
    const struct {
        uint16_t code;
        const char* name;
    } cases[] = {
        {102, "AxoCmd2Server_NodeHello"},          {103, "AxoCmd2Player_ServerHello"},
        {104, "AxoCmd2Player_LoadPlayFile"},       {105, "AxoCmd2Player_Mute"},
        {106, "AxoCmd2Player_Play"},               {107, "AxoCmd2Player_Stop"},
        {108, "AxoCmd2Player_FullScreen"},         {109, "AxoCmd2Player_ShowLoadWithTime"},
        {110, "AxoCmd2Player_ShowPlayWithTime"},   {111, "AxoCmd2Player_ShowLoadPlayFileDelay"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(CommandName(c.code), c.name);
    }
    // 101 and 119 lie just outside the named range of 102 to 118. A code without a name gives a
    // null pointer, not an empty string, so callers must test before printing it.
    EXPECT_EQ(CommandName(101), nullptr);
    EXPECT_STREQ(CommandName(112), "AxoCmd2Player_StatusQuery");
    EXPECT_STREQ(CommandName(113), "AxoCmd2Server_StatusReply");
    EXPECT_STREQ(CommandName(114), "AxoCmd2Player_Loop");
    EXPECT_STREQ(CommandName(115), "AxoCmd2Player_ShowLoadFollow");
    EXPECT_STREQ(CommandName(116), "AxoCmd2Player_SnapshotQuery");
    EXPECT_STREQ(CommandName(117), "AxoCmd2Server_SnapshotReply");
    EXPECT_STREQ(CommandName(118), "AxoCmd2Player_PlayAt");
    EXPECT_EQ(CommandName(119), nullptr);
}

} // namespace
