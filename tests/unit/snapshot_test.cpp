// Snapshots on the node's side: the width a query asks for, the JPEG that
// must fit one frame whatever the picture, and the listener's answers from
// the image the GUI thread made (at once when fresh, else once one comes).
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "net/command_codes.h"
#include "net/command_frame.h"
#include "net/protocol_limits.h"
#include "net/snapshot_answers.h"
#include "util/jpeg_within.h"

namespace {

RgbImage Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    RgbImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        image.rgb.insert(image.rgb.end(), {r, g, b});
    }
    return image;
}

RgbImage Noise(int width, int height)
{
    RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height * 3))};
    std::mt19937 random(7);
    for (auto& value : image.rgb) {
        value = static_cast<uint8_t>(random());
    }
    return image;
}

// The mean of each channel.
std::vector<double> Mean(const RgbImage& image)
{
    std::vector<double> sum(3, 0);
    for (size_t i = 0; i < image.rgb.size(); ++i) {
        sum[i % 3] += image.rgb[i];
    }
    for (auto& s : sum) {
        s /= image.width * image.height;
    }
    return sum;
}

TEST(SnapshotWidth, PayloadsAndTheWidthsTheyAskFor)
{
    const struct {
        const char* payload;
        std::optional<int> width;
    } cases[] = {
        {"", 160}, {"160", 160}, {"32", 32}, {"320", 320}, {"100", 96}, {"31", 32}, {"0", 32},
        {"321", 320}, {"999999999", 320}, {"224", 192}, {"225", 256}, {"288", 256}, {"300", 320}, {"48", 32},
        {"49", 64}, {"1234567890", std::nullopt}, {"-5", std::nullopt},
        {"12a", std::nullopt}, {" 80", std::nullopt}, {"abc", std::nullopt}, {"8.5", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SnapshotWidth(c.payload), c.width) << "payload '" << c.payload << "'";
    }
}

TEST(Resize, AveragesWhatEachPixelCoversAndKeepsTheShape)
{
    RgbImage stripes{4, 2, {}};
    for (int i = 0; i < 8; ++i) {
        const uint8_t v = i % 2 == 0 ? 0 : 200;
        stripes.rgb.insert(stripes.rgb.end(), {v, v, v});
    }
    const RgbImage half = ResizeToWidth(stripes, 2);
    ASSERT_EQ(half.width, 2);
    EXPECT_EQ(half.height, 1);
    for (const uint8_t v : half.rgb) {
        EXPECT_EQ(v, 100); // black and light grey, averaged; not every other pixel
    }
    const RgbImage wide = ResizeToWidth(Flat(1920, 1080, 1, 2, 3), 160);
    EXPECT_EQ(wide.height, 90);
    EXPECT_TRUE(AllDark(wide));
    EXPECT_FALSE(AllDark(Flat(4, 4, 0, 0, 200)));
}

TEST(JpegWithin, EveryPictureFitsOneFrameAtTheBestQualityThatDoes)
{
    // A flat picture fits at the best quality; noise must lose quality, and
    // noise too large for the lowest quality loses size, never the limit.
    const struct {
        const char* what;
        RgbImage image;
        bool sizeKept;
    } cases[] = {
        {"flat red 160x90", Flat(160, 90, 220, 20, 20), true},
        {"noise 32x18", Noise(32, 18), true},
        {"noise 160x90", Noise(160, 90), true},
        {"noise 320x180", Noise(320, 180), true},
        {"noise 1920x1080", Noise(1920, 1080), false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> jpeg = EncodeJpegWithin(c.image, kMaxPayloadSize);
        ASSERT_FALSE(jpeg.empty()) << c.what;
        EXPECT_LE(jpeg.size(), kMaxPayloadSize) << c.what;
        const RgbImage back = DecodeJpeg(jpeg);
        ASSERT_TRUE(back.Valid()) << c.what;
        if (c.sizeKept) {
            EXPECT_EQ(back.width, c.image.width) << c.what;
            EXPECT_EQ(back.height, c.image.height) << c.what;
        } else {
            EXPECT_LT(back.width, c.image.width) << c.what;
        }
    }
    // The flat picture came back red at a quality that keeps its colour.
    const std::vector<double> red = Mean(DecodeJpeg(EncodeJpegWithin(Flat(160, 90, 220, 20, 20), kMaxPayloadSize)));
    EXPECT_NEAR(red[0], 220, 6);
    EXPECT_NEAR(red[1], 20, 6);
    // Quality drops for what does not fit at the top: a larger picture of
    // noise at 95 is far over the limit, yet the answer is within it.
    EXPECT_GT(EncodeJpeg(Noise(160, 90), 95).size(), kMaxPayloadSize);
    EXPECT_TRUE(DecodeJpeg({1, 2, 3}).rgb.empty());
    // Wider than a JPEG can be: libjpeg gives up midway, nothing is left
    // allocated (the sanitizer run checks) and the answer is empty.
    EXPECT_TRUE(EncodeJpeg(Flat(70000, 2, 1, 2, 3), 90).empty());
}

class Answers : public ::testing::Test {
protected:
    Answers()
        : m_answers([this](const SnapshotAnswers::Asker& asker, std::span<const uint8_t> frame) {
                        m_sent.push_back({asker.address, std::vector<uint8_t>(frame.begin(), frame.end())});
                    },
                    [this] { return m_image; })
    {
    }

    void Make(const RgbImage& image, uint32_t atMs)
    {
        auto made = std::make_shared<SnapshotImage>();
        made->serial = ++m_serial;
        made->madeAtMs = atMs;
        made->image = image;
        m_image = made;
    }

    // The JPEG of sent reply i, checked to be a whole 117 frame.
    RgbImage Reply(size_t i)
    {
        const std::vector<uint8_t>& frame = m_sent.at(i).second;
        EXPECT_LE(frame.size(), kMaxFrameSize);
        const FrameCheck check = ExamineFrame(frame);
        EXPECT_EQ(check.status, FrameStatus::Ok);
        EXPECT_EQ(check.command, AxoCmd2Server_SnapshotReply);
        const std::span<const uint8_t> payload = FramePayload(frame, check);
        return DecodeJpeg(std::vector<uint8_t>(payload.begin(), payload.end()));
    }

    std::shared_ptr<const SnapshotImage> m_image;
    uint64_t m_serial = 0;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_sent;
    SnapshotAnswers m_answers;
};

TEST_F(Answers, AFreshImageAnswersAtOnceAtTheWidthAsked)
{
    Make(Flat(320, 180, 0, 0, 230), 10000);
    m_answers.Ask({"10.0.0.5", 5000, 32, 10500});
    m_answers.Ask({"10.0.0.6", 5000, 320, 10600});
    ASSERT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_sent[0].first, "10.0.0.5");
    const RgbImage small = Reply(0);
    EXPECT_EQ(small.width, 32);
    EXPECT_EQ(small.height, 18);
    const RgbImage large = Reply(1);
    EXPECT_EQ(large.width, 320);
    EXPECT_GT(Mean(large)[2], 200);
    EXPECT_FALSE(m_answers.Waiting());
}

TEST_F(Answers, AStaleImageWaitsForTheNextOneOrForItsTimeThenAnswersWithWhatThereIs)
{
    Make(Flat(320, 180, 200, 0, 0), 1000); // red, long ago
    m_answers.Ask({"10.0.0.5", 5000, 160, 9000});
    EXPECT_TRUE(m_sent.empty()) << "answered from a picture 8 s old";
    m_answers.ServeWaiting(9100);
    EXPECT_TRUE(m_sent.empty());
    Make(Flat(320, 180, 0, 200, 0), 9150); // the GUI thread made a green one
    m_answers.ServeWaiting(9160);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_GT(Mean(Reply(0))[1], 150) << "not the new picture";

    // The GUI thread is held up: after the wait, the old picture answers.
    m_answers.Ask({"10.0.0.7", 5000, 160, 20000});
    m_answers.ServeWaiting(20000 + SnapshotAnswers::kWaitForImageMs - 1);
    EXPECT_EQ(m_sent.size(), 1u);
    m_answers.ServeWaiting(20000 + SnapshotAnswers::kWaitForImageMs);
    ASSERT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_sent[1].first, "10.0.0.7");
    EXPECT_FALSE(m_answers.Waiting());
}

TEST_F(Answers, NoImageAtAllIsNoAnswerAndTheWaitingAreBounded)
{
    for (size_t i = 0; i < SnapshotAnswers::kMostWaiting + 10; ++i) {
        m_answers.Ask({"10.0.0.5", static_cast<uint16_t>(5000 + i), 160, 100});
    }
    m_answers.ServeWaiting(100 + SnapshotAnswers::kWaitForImageMs);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_FALSE(m_answers.Waiting());
    Make(Noise(320, 180), 1000);
    m_answers.Ask({"10.0.0.5", 5000, 320, 1001});
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_LE(m_sent[0].second.size(), kMaxFrameSize);
    EXPECT_TRUE(Reply(0).Valid());
}

} // namespace
