// The on-screen display: the record it receives, and the starts of its
// program while its window is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "companions/companion_names.h"
#include "companions/osd.h"
#include "companions/osd_text_record.h"
#include "engine/agent_state.h"
#include "engine/text_field.h"
#include "platform/launch.h"
#include "platform/sim/sim_control.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::byte>;
using Clock = std::chrono::steady_clock;

constexpr std::u16string_view kOsdPath = u"C:\\Program Files\\Quorvel\\OSD.exe";

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}
void PutText(Bytes& bytes, std::size_t at, std::u16string_view text) {
    std::memcpy(bytes.data() + at, text.data(), text.size() * 2);
}

// The record the display receives for text, built from its offsets.
Bytes RecordImage(std::u16string_view text) {
    Bytes bytes(1044);
    PutText(bytes, 0, text);
    PutU32(bytes, 512, 0);
    PutU32(bytes, 516, 2000);
    PutU32(bytes, 520, 0);
    PutU32(bytes, 524, 0x00FF0000);
    PutU32(bytes, 528, 35);
    PutText(bytes, 532, u"System");
    return bytes;
}

// The record's text up to its NUL, copied out of the packed record.
std::u16string TextOf(const companions::OsdTextRecord& record) {
    char16_t units[companions::kOsdTextUnits];
    std::memcpy(units, &record, sizeof(units));
    return std::u16string(units, std::char_traits<char16_t>::length(units));
}

class Osd : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::sim::reset();
        state->config.osdEnabled = 1;
        engine::SetText(state->config.profiles[3].name, u"Work");
        ASSERT_TRUE(state->SetCurrentProfile(3));
        ASSERT_TRUE(state->SetCurrentMode(2));
    }
    void TearDown() override { platform::sim::setProgramStartHandler(nullptr); }

    std::unique_ptr<engine::AgentState> state = std::make_unique<engine::AgentState>();
};

TEST_F(Osd, ProfileAndModeArriveAsTheFixedRecord) {
    const auto osd = companion_standins::StartOsd();
    companions::ShowProfileOsd(*state);

    const auto copies = osd->received(platform::msg::kCopyData);
    ASSERT_EQ(copies.size(), 1u);  // sent: it has arrived when the call returns
    EXPECT_EQ(copies[0].wParam, 0u);
    EXPECT_EQ(copies[0].copyDataTag, 0u);
    EXPECT_TRUE(copies[0].copyData == RecordImage(u" Work | M3"));
    EXPECT_TRUE(platform::sim::programStarts().empty());
}

TEST_F(Osd, DisabledShowsNothingAndStartsNothing) {
    const auto osd = companion_standins::StartOsd();
    state->config.osdEnabled = 0;
    companions::ShowProfileOsd(*state);
    EXPECT_TRUE(osd->received(platform::msg::kCopyData).empty());
    EXPECT_TRUE(platform::sim::programStarts().empty());
}

// The program is started by its full path (the directory has a space),
// five times 500 ms apart, and then the text is dropped.
TEST_F(Osd, MissingProgramIsStartedFiveTimesThenGivenUp) {
    platform::sim::setProgramStartHandler([](const platform::sim::ProgramStart&) { return false; });
    platform::sim::recordSleeps(platform::sim::SleepTime::Skipped);
    companions::ShowOsdText(u"text");

    const auto starts = platform::sim::programStarts();
    ASSERT_EQ(starts.size(), 5u);
    for (const auto& start : starts) {
        EXPECT_EQ(start.kind, platform::sim::StartKind::Process);
        EXPECT_TRUE(start.path == kOsdPath);
        EXPECT_TRUE(start.arguments.empty());
        EXPECT_EQ(start.show, platform::kShowNormal);
    }
    EXPECT_EQ(platform::sim::sleepLog().askedMs, std::vector<std::uint32_t>(5, 500));
}

// A display program that stops reading messages: the text is given up after
// a bounded wait, while the program still holds it.
TEST_F(Osd, AHungProgramDoesNotHoldUpTheSender) {
    const auto osd = companion_standins::StartOsd();
    std::atomic<bool> senderReturned{false};
    std::atomic<bool> returnedWhileHung{false};
    std::atomic<bool> handled{false};
    osd->setOnArrival(platform::msg::kCopyData, [&] {
        const auto deadline = Clock::now() + 10s;
        while (!senderReturned.load() && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        returnedWhileHung.store(senderReturned.load());
        handled.store(true);
    });
    companions::ShowProfileOsd(*state);
    senderReturned.store(true);
    const auto deadline = Clock::now() + 15s;
    while (!handled.load() && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(handled.load());
    EXPECT_TRUE(returnedWhileHung.load()) << "the sender waited for the hung program";
    EXPECT_TRUE(osd->received(platform::msg::kCopyData)[0].copyData == RecordImage(u" Work | M3"))
        << "the record read late is still whole";
}

// A program that comes up on the second start gets the text at once.
TEST_F(Osd, TextGoesToTheWindowOnceTheProgramIsUp) {
    std::unique_ptr<companion_standins::StandinWindow> osd;
    int attempts = 0;
    platform::sim::setProgramStartHandler([&](const platform::sim::ProgramStart&) {
        if (++attempts == 2) {
            osd = companion_standins::StartOsd();
        }
        return true;
    });
    companions::ShowProfileOsd(*state);

    EXPECT_EQ(platform::sim::programStarts().size(), 2u);
    ASSERT_TRUE(osd);
    const auto copies = osd->received(platform::msg::kCopyData);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].copyData == RecordImage(u" Work | M3"));
}

TEST_F(Osd, CloseAsksAnExistingWindowOnly) {
    companions::CloseOsd();  // no window: nothing to do, nothing started
    EXPECT_TRUE(platform::sim::programStarts().empty());

    const auto osd = companion_standins::StartOsd();
    companions::CloseOsd();
    ASSERT_TRUE(osd->waitFor(platform::msg::kClose, 1, 5s));
    const auto closes = osd->received(platform::msg::kClose);
    EXPECT_EQ(closes[0].wParam, 0u);
    EXPECT_EQ(closes[0].lParam, 0);
}

// Texts longer than the field are cut to 255 units, never inside a
// surrogate pair, and always NUL-terminated.
TEST(OsdTextRecord, LongTextsAreCutToTheField) {
    const std::u16string a255(255, u'a');
    const std::u16string pairAt254 = std::u16string(254, u'a') + u"\U0001F600" + u"tail";
    const std::u16string pairAt253 = std::u16string(253, u'a') + u"\U0001F600" + u"tail";
    struct Case {
        const char* what;
        std::u16string text;
        std::u16string shown;
    };
    const Case cases[] = {
        {"fits", u"short", u"short"},
        {"exactly 255", a255, a255},
        {"300 units", std::u16string(300, u'b'), std::u16string(255, u'b')},
        {"pair across the cut", pairAt254, std::u16string(254, u'a')},
        {"pair before the cut", pairAt253, std::u16string(253, u'a') + u"\U0001F600"},
        {"empty", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const companions::OsdTextRecord record = companions::MakeOsdTextRecord(c.text);
        EXPECT_TRUE(TextOf(record) == c.shown);
        for (std::size_t i = c.shown.size(); i < companions::kOsdTextUnits; ++i) {
            ASSERT_EQ(record.text[i], u'\0') << i;
        }
    }
}

// A name of 259 units still yields a terminated record.
TEST_F(Osd, LongestProfileNameIsCut) {
    engine::SetText(state->config.profiles[3].name, std::u16string(300, u'n'));
    const auto osd = companion_standins::StartOsd();
    companions::ShowProfileOsd(*state);
    const auto copies = osd->received(platform::msg::kCopyData);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].copyData == RecordImage(u" " + std::u16string(254, u'n')));
}

}  // namespace
