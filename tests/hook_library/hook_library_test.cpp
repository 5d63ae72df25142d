// hidGetKey.dll as the agent uses it: loaded from beside this executable, it
// reports the keys synthesised here to a window of this thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "beside_this_executable.h"
#include "hook_library.h"
#include "platform/input.h"
#include "unique.h"

namespace {

using namespace std::chrono_literals;

// Keys with no effect on the desktop.
constexpr BYTE kF22 = 0x85;
constexpr BYTE kF23 = 0x86;
constexpr BYTE kEndMark = 0x87;  // F24

// Extra info some other program might attach to its input. Keys carrying it must still be
// reported, so being nonzero is not enough to be filtered out: the hook has to look for the
// agent's own tag.
constexpr std::uintptr_t kOtherProgramsTag = 0x1234;

// One hook message cut down to what the tests compare. The defaulted equality lets EXPECT_EQ
// compare whole vectors, so the order and the number of reports count as well as their contents.
struct Report {
    WPARAM vk = 0;
    bool up = false;
    bool operator==(const Report&) const = default;
};

// GoogleTest finds this overload by the argument's namespace and prints a failed comparison as "vk
// 134 down" for a press of kF23 (0x86).
void PrintTo(const Report& report, std::ostream* out) {
    *out << "vk " << report.vk << (report.up ? " up" : " down");
}

// Goes straight to the system call, not through platform::keybdEvent, so the caller alone decides
// which extra info the press and the release carry.
void typeKey(BYTE vk, std::uintptr_t extraInfo) {
    ::keybd_event(vk, 0, 0, extraInfo);
    ::keybd_event(vk, 0, KEYEVENTF_KEYUP, extraInfo);
}

// GetModuleHandleW adds no reference, so asking does not itself keep the library loaded.
bool libraryLoaded() {
    return ::GetModuleHandleW(L"hidGetKey.dll") != nullptr;
}

// void(*)() converts to and from any function type without a warning.
template <class Proc>
Proc exportOf(HMODULE library, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

class HookLibrary : public testing::Test {
  protected:
    // The window is message-only and belongs to the test's thread, so what the hook sends it
    // arrives in the queue that reportsBeforeEndMark pumps. It has to exist before install_ is
    // given its handle.
    void SetUp() override {
        window_.reset(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr));
        ASSERT_TRUE(window_);
        // An ASSERT inside load() only leaves load(). This wrapper stops SetUp too, before
        // install_ could be called as a null pointer.
        ASSERT_NO_FATAL_FAILURE(load());
        ASSERT_EQ(install_(window_.get()), 1);
    }

    // A test that has released the library leaves library_ empty, and remove_ may then point into
    // unmapped code, so it is called only while a reference is held.
    void TearDown() override {
        if (library_) {
            remove_();
        }
    }

    // Tests call this again after a reset. The exports are looked up anew each time because the
    // library may come back at another address.
    void load() {
        library_.reset(
            ::LoadLibraryW(platform::win32::besideThisExecutable(L"hidGetKey.dll").c_str()));
        ASSERT_TRUE(library_) << "hidGetKey.dll beside the test";
        install_ =
            exportOf<hidgetkey::InstallHookProc>(library_.get(), hidgetkey::kInstallHookExport);
        status_ =
            exportOf<hidgetkey::SetHookStatusProc>(library_.get(), hidgetkey::kSetHookStatusExport);
        remove_ = exportOf<hidgetkey::RemoveHookProc>(library_.get(), hidgetkey::kRemoveHookExport);
        ASSERT_NE(install_, nullptr);
        ASSERT_NE(status_, nullptr);
        ASSERT_NE(remove_, nullptr);
    }

    // Types the end mark and pumps this thread's messages until its release
    // is reported (5 s at most). The hook reports in order, so by then every
    // report of the keys sent before has arrived. Returns those reports.
    std::vector<Report> reportsBeforeEndMark() {
        // Sent with no tag, so that the hook treats the mark like a typed key and reports it.
        typeKey(kEndMark, 0);
        std::vector<Report> reports;
        bool marked = false;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!marked) {
            MSG msg{};
            // marked is tested first: once the mark's release is seen, no further message is taken
            // out of the queue.
            while (!marked && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message != hidgetkey::kHookKeyEventMessage || msg.hwnd != window_.get()) {
                    ::DispatchMessageW(&msg);
                    continue;
                }
                const Report report{msg.wParam, (static_cast<std::uintptr_t>(msg.lParam) &
                                                 hidgetkey::kReleaseFlag) != 0};
                // Neither the press nor the release of the mark enters the result, so a test in
                // which nothing is reported gets an empty vector.
                if (report.vk != kEndMark) {
                    reports.push_back(report);
                }
                marked = report.vk == kEndMark && report.up;
            }
            // The wait shrinks with the time already spent: after 1200 ms, 3800 ms are left. A
            // negative rest must not reach the cast to DWORD below, where it would become a wait
            // of weeks.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (marked || left <= 0ms) {
                break;
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()),
                                        QS_ALLINPUT);
        }
        // A fatal ASSERT needs a function returning void, so a missing mark is recorded here and
        // the reports gathered so far are still returned.
        EXPECT_TRUE(marked) << "the end mark was not reported";
        return reports;
    }

    platform::win32::Module library_;
    platform::win32::Window window_;
    hidgetkey::InstallHookProc install_ = nullptr;
    hidgetkey::SetHookStatusProc status_ = nullptr;
    hidgetkey::RemoveHookProc remove_ = nullptr;
};

// One row of the table: send runs in the test body, with the hook already installed, and an empty
// expected list means that only the end mark may be reported.
struct SourceCase {
    const char* name;
    std::function<void()> send;
    std::vector<Report> expected;
};

void PrintTo(const SourceCase& row, std::ostream* out) {
    *out << row.name;
}

class KeySources : public HookLibrary, public testing::WithParamInterface<SourceCase> {};

TEST_P(KeySources, ReportedUnlessTheAgentSentThem) {
    GetParam().send();
    EXPECT_EQ(reportsBeforeEndMark(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    HookLibrary, KeySources,
    testing::Values(
        SourceCase{"TypedKeys", [] { typeKey(kF23, 0); }, {{kF23, false}, {kF23, true}}},
        SourceCase{"OtherProgramsInput",
                   [] { typeKey(kF23, kOtherProgramsTag); },
                   {{kF23, false}, {kF23, true}}},
        SourceCase{"TaggedKeys", [] { typeKey(kF23, platform::kAgentInputTag); }, {}},
        // The agent's own synthesis, as its macros play.
        SourceCase{"AgentKeys",
                   [] {
                       platform::keybdEvent(kF23, 0, 0);
                       platform::keybdEvent(kF23, 0, platform::kKeyEventKeyUp);
                   },
                   {}},
        SourceCase{"AgentKeysAmongTypedOnes",
                   [] {
                       ::keybd_event(kF22, 0, 0, 0);
                       // The agent's pair falls between the press and the release of F22. Only the
                       // F22 pair is expected, so the hook must judge each event by itself.
                       platform::keybdEvent(kF23, 0, 0);
                       platform::keybdEvent(kF23, 0, platform::kKeyEventKeyUp);
                       ::keybd_event(kF22, 0, KEYEVENTF_KEYUP, 0);
                   },
                   {{kF22, false}, {kF22, true}}}),
    [](const testing::TestParamInfo<SourceCase>& row) { return std::string(row.param.name); });

// Each call returns the state before it: 1 while reports were on, then 0 after they were stopped.
// The value 2 shows that any nonzero status is meant to resume them, not just 1. F23 is typed
// while they are off and must not turn up later.
TEST_F(HookLibrary, StatusZeroStopsReportsAndNonzeroResumesThem) {
    EXPECT_EQ(status_(0), 1);  // on since installhook
    typeKey(kF23, 0);
    EXPECT_EQ(status_(2), 0);
    typeKey(kF22, 0);
    EXPECT_EQ(reportsBeforeEndMark(), (std::vector<Report>{{kF22, false}, {kF22, true}}));
}

// A second removal also returns 1. After it the test's reference is the last one, so the reset
// unloads the library, and a fresh load and install must work with the same window.
TEST_F(HookLibrary, RemovehookEndsTheHookThreadSoTheLibraryUnloads) {
    EXPECT_EQ(remove_(), 1);
    EXPECT_EQ(remove_(), 1);  // nothing left to end
    library_.reset();
    EXPECT_FALSE(libraryLoaded()) << "something still holds the library";

    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_EQ(install_(window_.get()), 1);
    typeKey(kF23, 0);
    EXPECT_EQ(reportsBeforeEndMark(), (std::vector<Report>{{kF23, false}, {kF23, true}}));
}

// Dropping the test's reference must not unmap code that the hook is still running. Once remove_
// has ended the hook, the reference taken by the second load() is the last, and the final reset
// unloads the library.
TEST_F(HookLibrary, FreeLibraryWhileHookedLeavesItLoadedAndHooked) {
    library_.reset();
    ASSERT_TRUE(libraryLoaded());
    typeKey(kF23, 0);
    EXPECT_EQ(reportsBeforeEndMark(), (std::vector<Report>{{kF23, false}, {kF23, true}}));

    // A reference of our own again, to end the hook as a caller must.
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_EQ(remove_(), 1);
    library_.reset();
    EXPECT_FALSE(libraryLoaded());
}

}  // namespace
