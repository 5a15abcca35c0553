/*
 * Checks how messages reach the window set through ObiektyUstawOkno. While no window is set, posts
 * are dropped and sends return 0; while one is set, they arrive in order. A coalesced post leaves
 * nothing pending when no window takes it or when a window handles each post at once. Each window
 * here sets itself when built and clears itself when destroyed, so its scope bounds delivery.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/Komunikaty.h"
#include "core/Objects_globals.h"
#include "tests/support/ModelSupport.h"
#include "tests/support/RecordingWindow.h"

namespace {

TEST(ObiektyUstawOkno, MessagesReachTheWindowOnlyWhileOneIsSet) {
    GlobalModel model;
    PostujDoOkna(WM_ZDARZENIE, 5, 1); // no window yet: dropped
    // With no window set, a send returns 0.
    EXPECT_EQ(WyslijDoOkna(WM_BRAMA, 0, 0), 0);
    {
        RecordingWindow okno;
        PostujDoOkna(WM_ZDARZENIE, 5, 1);
        WyslijDoOkna(WM_BRAMA, 0, 0);
        // The last field tells a post (false) from a send (true).
        EXPECT_EQ(okno.messages(), (std::vector<RecordingWindow::Message>{{WM_ZDARZENIE, 5, 1, false}, {WM_BRAMA, 0, 0, true}}));
    }
    PostujDoOkna(WM_ZDARZENIE, 5, 1); // the window is gone: dropped again
}

// A window that handles whatever it is posted at once, as every receiver
// that does not queue coalesced messages itself.
class PlainWindow : public platform::WindowHandle {
public:
    PlainWindow() { ObiektyUstawOkno(this); }
    ~PlainWindow() override { ObiektyUstawOkno(nullptr); }
    // Only lParam is kept, so the test below sees each address in the order it arrived.
    void Post(unsigned, std::intptr_t, std::intptr_t lParam) override { handled.push_back(lParam); }
    std::intptr_t Send(unsigned, std::intptr_t, std::intptr_t) override { return 0; }
    std::vector<std::intptr_t> handled;
};

TEST(ObiektyUstawOkno, ACoalescedMessageWithoutAWindowLeavesNothingWaitingAndAPlainWindowGetsEach) {
    GlobalModel model;
    const auto waiting = std::make_shared<platform::CoalescedMessage>();
    PostujDoOknaScalajac(waiting, WM_STAN_KARTY, 3, 7);
    EXPECT_EQ(waiting->Pending(), std::nullopt) << "dropped, and the next one is not held back";

    PlainWindow okno;
    for (const std::intptr_t adres : {7, 7, 8})
        PostujDoOknaScalajac(waiting, WM_STAN_KARTY, 3, adres);
    EXPECT_EQ(okno.handled, (std::vector<std::intptr_t>{7, 7, 8}));
    EXPECT_EQ(waiting->Pending(), std::nullopt);
}

} // namespace
