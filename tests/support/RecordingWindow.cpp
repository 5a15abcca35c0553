/*
 * Records every message in one mutex-guarded list; a coalesced message keeps its shared cell,
 * which messages() reads again and clear() releases.
 */
#include "tests/support/RecordingWindow.h"

#include <algorithm>

#include "core/Objects_globals.h"

RecordingWindow::RecordingWindow() { ObiektyUstawOkno(this); }

RecordingWindow::~RecordingWindow() {
    // The window is uninstalled first, and then clear() releases every waiting cell.
    ObiektyUstawOkno(nullptr);
    clear();
}

void RecordingWindow::Post(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    record({{message, wParam, lParam, false}, nullptr});
}

std::intptr_t RecordingWindow::Send(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    record({{message, wParam, lParam, true}, nullptr});
    return 0;
}

void RecordingWindow::PostWaiting(std::shared_ptr<platform::CoalescedMessage> waiting, unsigned message,
                                  std::intptr_t wParam) {
    // The lParam merged so far, or 0 when none is pending; messages() reads it again later.
    const std::intptr_t lParam = waiting->Pending().value_or(0);
    record({{message, wParam, lParam, false}, std::move(waiting)});
}

void RecordingWindow::record(Entry e) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(e));
}

std::vector<RecordingWindow::Message> RecordingWindow::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<Message> messages;
    for (const Entry& e : entries_) {
        messages.push_back(e.m);
        if (e.waiting)
            messages.back().lParam = e.waiting->Pending().value_or(e.m.lParam);
    }
    return messages;
}

int RecordingWindow::count(unsigned message) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.m.message == message; }));
}

void RecordingWindow::clear() {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.waiting)
            e.waiting->Take();
    entries_.clear();
}
