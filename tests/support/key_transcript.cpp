/*
 * Turns recorded key events into transcript lines and compares them with a transcript written by
 * hand. KeysMatch reads the expected text through ParseLine and the events through Recorded into
 * the same Line structure, so keys, directions and flags compare field by field, while GapMatches
 * goes back to the raw event times. FormatKeyEvents prints what Recorded builds, and NoKeyLeftDown
 * adds that text to its failure when KeysLeftDown finds a key still pressed. The functions work on
 * their arguments alone and keep no state between calls.
 */
#include "support/key_transcript.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <optional>
#include <sstream>
#include <utility>

#include "platform/input.h"

namespace test_support {

namespace {

using std::chrono::milliseconds;

struct NamedKey {
    std::uint8_t vk;
    std::string_view name;
};

// KeyName searches this table after its letter, digit, numpad and function-key ranges, so codes in
// those ranges need no entry. A name must not contain blanks, because Words would split it when a
// transcript is parsed. The size is written out and has to grow with the entries.
constexpr std::array<NamedKey, 44> kNamedKeys{{
    {3, "cancel"},  {8, "backspace"}, {9, "tab"},          {13, "enter"},    {16, "shift"},
    {17, "ctrl"},   {18, "alt"},      {19, "pause"},       {20, "capslock"}, {27, "esc"},
    {32, "space"},  {33, "pgup"},     {34, "pgdn"},        {35, "end"},      {36, "home"},
    {37, "left"},   {38, "up"},       {39, "right"},       {40, "down"},     {44, "prtsc"},
    {45, "ins"},    {46, "del"},      {91, "lwin"},        {92, "rwin"},     {93, "apps"},
    {106, "num*"},  {107, "num+"},    {108, "numsep"},     {109, "num-"},    {110, "num."},
    {111, "num/"},  {144, "numlock"}, {145, "scrolllock"}, {160, "lshift"},  {161, "rshift"},
    {162, "lctrl"}, {163, "rctrl"},   {164, "lalt"},       {165, "ralt"},    {186, ";"},
    {187, "="},     {188, ","},       {189, "-"},          {190, "."},
}};

// One transcript line from either side. gap stays 0 when none is written, so a later expected line
// without a gap asks for 0 ms, within the tolerance.
struct Line {
    std::string key;
    bool down = true;
    bool extended = false;
    milliseconds gap{0};
    bool hasGap = false;
    std::string text;  // as written, for the report
};

std::string_view Trim(std::string_view s) {
    // "\r" counts as blank, so a transcript with CRLF line ends parses like one with LF.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    while (!(s = Trim(s)).empty()) {
        // The last word has no blank after it; the npos is clamped to the remaining size so that
        // remove_prefix stays in range. The words are views into the caller's text and live no
        // longer than it.
        const auto end = std::min(s.find_first_of(" \t"), s.size());
        words.push_back(s.substr(0, end));
        s.remove_prefix(end);
    }
    return words;
}

// nullopt and a reason when the line is not a transcript line.
std::optional<Line> ParseLine(std::string_view text, std::string& error) {
    std::vector<std::string_view> words = Words(text);
    Line line;
    line.text = std::string(Trim(text));
    std::size_t at = 0;
    // More than three characters means at least one between "+" and "ms". For "+50ms" the digits
    // are the two characters from index 1.
    if (!words.empty() && words[0].size() > 3 && words[0].front() == '+' &&
        words[0].substr(words[0].size() - 2) == "ms") {
        const std::string_view digits = words[0].substr(1, words[0].size() - 3);
        long long ms = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
        // from_chars stops at the first character it cannot use: "+5xms" converts 5 and leaves end
        // short of the "x", which is why end is checked as well as the error code.
        if (ec != std::errc{} || end != digits.data() + digits.size()) {
            error = "bad gap in \"" + line.text + "\"";
            return std::nullopt;
        }
        line.gap = milliseconds(ms);
        line.hasGap = true;
        ++at;
    }
    // With a gap, at is 1, so "+50ms c down ext" has the full at + 3 = 4 words. The size tests
    // come first because they keep the indexing after them in range.
    if (words.size() < at + 2 || words.size() > at + 3 ||
        (words[at + 1] != "down" && words[at + 1] != "up") ||
        (words.size() == at + 3 && words[at + 2] != "ext")) {
        error = "expected \"[+<n>ms] <key> down|up [ext]\", got \"" + line.text + "\"";
        return std::nullopt;
    }
    line.key = std::string(words[at]);
    line.down = words[at + 1] == "down";
    line.extended = words.size() == at + 3;
    return line;
}

std::vector<Line> Recorded(const std::vector<platform::sim::KeyEvent>& events) {
    std::vector<Line> lines;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& event = events[i];
        Line line;
        line.key = KeyName(event.vk);
        line.down = (event.flags & platform::kKeyEventKeyUp) == 0;
        line.extended = (event.flags & platform::kKeyEventExtendedKey) != 0;
        if (i > 0) {
            const auto gap = event.time - events[i - 1].time;
            // Rounded to the nearest millisecond, not cut off: 49.6 ms reads as +50ms.
            line.gap = std::chrono::round<milliseconds>(gap);
            line.hasGap = true;
        }
        std::ostringstream text;
        if (i > 0) {
            text << '+' << line.gap.count() << "ms ";
        }
        // Written in the form ParseLine accepts, so a printed transcript can be used as an
        // expected one.
        text << line.key << (line.down ? " down" : " up") << (line.extended ? " ext" : "");
        line.text = text.str();
        lines.push_back(std::move(line));
    }
    return lines;
}

bool GapMatches(const std::vector<platform::sim::KeyEvent>& events, std::size_t i,
                const Line& expected, const GapTolerance& tolerance) {
    if (i == 0) {
        return true;  // nothing before the first event to measure from
    }
    // Rounded as in Recorded, so the verdict agrees with the gap shown in the report.
    const auto gap = std::chrono::round<milliseconds>(events[i].time - events[i - 1].time);
    // An expected 50 ms with 5 ms early and 40 ms late accepts 45 to 90 ms. The lower bound stops
    // at 0 when the early tolerance is larger than the gap.
    const auto low = std::max(expected.gap - tolerance.early, milliseconds(0));
    const auto high = expected.gap + tolerance.late;
    return gap >= low && gap <= high;
}

}  // namespace

std::string KeyName(std::uint8_t vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        // Letter codes equal the upper-case ASCII letters: 67 becomes 67 - 65 + 97 = 99, "c".
        // Digits are their own characters.
        return std::string(1, static_cast<char>(vk >= 'A' ? vk - 'A' + 'a' : vk));
    }
    if (vk >= 96 && vk <= 105) {
        return "num" + std::to_string(vk - 96);
    }
    // 112 gives "f1" and 135 gives "f24".
    if (vk >= 112 && vk <= 135) {
        return "f" + std::to_string(vk - 111);
    }
    for (const NamedKey& named : kNamedKeys) {
        if (named.vk == vk) {
            return std::string(named.name);
        }
    }
    return "vk" + std::to_string(vk);
}

std::string FormatKeyEvents(const std::vector<platform::sim::KeyEvent>& events) {
    std::string text;
    for (const Line& line : Recorded(events)) {
        text += line.text;
        text += '\n';
    }
    return text;
}

::testing::AssertionResult KeysMatch(const std::vector<platform::sim::KeyEvent>& events,
                                     std::string_view expected, GapTolerance tolerance) {
    std::vector<Line> want;
    std::string_view rest = expected;
    while (!rest.empty()) {
        const auto end = std::min(rest.find('\n'), rest.size());
        const std::string_view text = rest.substr(0, end);
        // Steps over the newline too; on a last line without one, the clamp leaves rest empty and
        // ends the loop.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (Trim(text).empty()) {
            continue;
        }
        std::string error;
        auto line = ParseLine(text, error);
        if (!line) {
            return ::testing::AssertionFailure() << "expected transcript: " << error;
        }
        // GapMatches accepts whatever stands at index 0, so a gap written there would otherwise
        // pass unchecked.
        if (want.empty() && line->hasGap) {
            return ::testing::AssertionFailure()
                   << "expected transcript: the first line has nothing to measure a gap from";
        }
        want.push_back(std::move(*line));
    }

    const std::vector<Line> got = Recorded(events);
    const std::size_t rows = std::max(want.size(), got.size());
    bool same = want.size() == got.size();
    // Starts out true so that rows present on one side only stay marked; the loop settles the rows
    // both sides have.
    std::vector<bool> differs(rows, true);
    for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
        differs[i] = want[i].key != got[i].key || want[i].down != got[i].down ||
                     want[i].extended != got[i].extended ||
                     !GapMatches(events, i, want[i], tolerance);
        same = same && !differs[i];
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }

    // 8 is the length of "expected". As the minimum width it keeps the unsigned subtractions for
    // the padding below from wrapping.
    std::size_t width = 8;
    for (const Line& line : want) {
        width = std::max(width, line.text.size());
    }
    std::ostringstream report;
    report << "key events differ (gaps may be " << tolerance.early.count() << "ms early, "
           << tolerance.late.count() << "ms late):\n";
    report << "   " << std::string("expected").append(width - 8, ' ') << " | recorded\n";
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string left = i < want.size() ? want[i].text : std::string();
        const std::string right = i < got.size() ? got[i].text : std::string();
        report << (differs[i] ? " ! " : "   ") << left << std::string(width - left.size(), ' ')
               << " | " << right << '\n';
    }
    return ::testing::AssertionFailure() << report.str();
}

std::vector<std::uint8_t> KeysLeftDown(const std::vector<platform::sim::KeyEvent>& events) {
    std::array<bool, 256> down{};
    for (const platform::sim::KeyEvent& e : events) {
        // The last event of a key decides, not a count: down, down, up leaves it released.
        down[e.vk] = (e.flags & platform::kKeyEventKeyUp) == 0;
    }
    std::vector<std::uint8_t> left;
    // Keys come out in ascending code order. The counter is wider than a key code because an 8-bit
    // one would wrap before reaching 256.
    for (std::size_t vk = 0; vk < down.size(); ++vk) {
        if (down[vk]) {
            left.push_back(static_cast<std::uint8_t>(vk));
        }
    }
    return left;
}

::testing::AssertionResult NoKeyLeftDown(const std::vector<platform::sim::KeyEvent>& events) {
    const std::vector<std::uint8_t> left = KeysLeftDown(events);
    if (left.empty()) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    for (const std::uint8_t vk : left) {
        failure << KeyName(vk) << ' ';
    }
    return failure << "left down:\n" << FormatKeyEvents(events);
}

}  // namespace test_support
