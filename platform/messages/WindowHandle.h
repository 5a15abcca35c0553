#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace platform {

// The lParam of the one message of a kind that a poster has waiting at the
// receiver, or nothing. A poster that may change faster than the receiver
// handles its messages keeps one of these per message kind (and wParam), so
// that a busy receiver finds at most one such message queued instead of one
// per change. Held through a shared_ptr: a message still queued when its
// poster is gone keeps its cell.
class CoalescedMessage {
public:
    // The lParam of a message that merged different lParams: the handler
    // looks at everything the message stands for. A poster whose own
    // lParam may be -1 cannot tell it from this.
    static constexpr std::intptr_t Several = -1;

    // Merges lParam into the waiting message; true when none was waiting,
    // so the message is to be posted.
    bool Merge(std::intptr_t lParam);
    // The waiting lParam, emptying the cell. The receiver takes it just
    // before it handles the message: a change made while it handles posts
    // a new one.
    std::optional<std::intptr_t> Take();
    std::optional<std::intptr_t> Pending() const;

private:
    static constexpr std::intptr_t Empty = std::numeric_limits<std::intptr_t>::min();
    std::atomic<std::intptr_t> lParam_{Empty};
};

// The receiver of window messages (message, wParam, lParam). The main window
// implements it; tests record. A message sent from a thread other than the
// receiver's own is delivered as a posted one, so no thread waits on the main
// thread.
class WindowHandle {
public:
    virtual ~WindowHandle();
    virtual void Post(unsigned message, std::intptr_t wParam, std::intptr_t lParam) = 0;
    virtual std::intptr_t Send(unsigned message, std::intptr_t wParam, std::intptr_t lParam) = 0;

    // Posts the message unless one of the cell's is still waiting, whose
    // lParam then takes this one in.
    void PostCoalesced(const std::shared_ptr<CoalescedMessage>& waiting, unsigned message, std::intptr_t wParam,
                       std::intptr_t lParam);

protected:
    // Queues a coalesced message; its lParam is taken from the cell when it
    // is handled. A receiver that does not queue them itself takes it at
    // once and gets a plain Post.
    virtual void PostWaiting(std::shared_ptr<CoalescedMessage> waiting, unsigned message, std::intptr_t wParam);
};

// The first user message number of the window system; the desk's own
// messages are counted from it.
constexpr unsigned WM_USER = 0x0400;

} // namespace platform
