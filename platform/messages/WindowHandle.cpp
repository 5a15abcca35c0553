/*
 * Implements the coalescing cell: posters merge lParams into one atomic slot, and only the poster
 * that finds it empty posts the message, while the receiver empties the slot when it handles the
 * message, so a later change posts again.
 */
#include "platform/messages/WindowHandle.h"

namespace platform {

bool CoalescedMessage::Merge(std::intptr_t lParam) {
    // A loop, as other posters may merge into the cell and the receiver
    // take it between the load and the exchange.
    std::intptr_t waiting = lParam_.load();
    for (;;) {
        if (waiting == lParam || waiting == Several)
            return false;
        // For example, merging 7 into a waiting 5 gives Several, and merging 7 into Empty gives 7.
        const std::intptr_t merged = waiting == Empty ? lParam : Several;
        // On failure compare_exchange_weak reloads waiting, so the loop retries against the
        // current value.
        if (lParam_.compare_exchange_weak(waiting, merged))
            return waiting == Empty;
    }
}

std::optional<std::intptr_t> CoalescedMessage::Take() {
    const std::intptr_t waiting = lParam_.exchange(Empty);
    return waiting == Empty ? std::nullopt : std::optional(waiting);
}

std::optional<std::intptr_t> CoalescedMessage::Pending() const {
    const std::intptr_t waiting = lParam_.load();
    return waiting == Empty ? std::nullopt : std::optional(waiting);
}

WindowHandle::~WindowHandle() = default;

void WindowHandle::PostCoalesced(const std::shared_ptr<CoalescedMessage>& waiting, unsigned message,
                                 std::intptr_t wParam, std::intptr_t lParam) {
    if (waiting->Merge(lParam))
        PostWaiting(waiting, message, wParam);
}

void WindowHandle::PostWaiting(std::shared_ptr<CoalescedMessage> waiting, unsigned message, std::intptr_t wParam) {
    // If the cell is already empty, its lParam has been taken, so nothing is posted.
    if (const auto lParam = waiting->Take())
        Post(message, wParam, *lParam);
}

} // namespace platform
