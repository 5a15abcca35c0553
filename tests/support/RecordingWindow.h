#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "platform/messages/WindowHandle.h"

// A main window that records every message it is posted or sent, from any
// thread; installed as the model's window for as long as it lives. It
// handles nothing until clear(): a coalesced message stays waiting, shows
// the lParam merged into it so far, and holds back its poster's next one.
class RecordingWindow : public platform::WindowHandle {
public:
    struct Message {
        unsigned message;
        std::intptr_t wParam;
        std::intptr_t lParam;
        bool sent;
        bool operator==(const Message&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Message& m) {
            return out << (m.sent ? "sent " : "posted ") << m.message << "(" << m.wParam << ", " << m.lParam << ")";
        }
    };

    RecordingWindow();
    ~RecordingWindow() override;

    void Post(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;
    std::intptr_t Send(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;

    std::vector<Message> messages() const;
    int count(unsigned message) const;
    // Handles every message: forgets them and takes the coalesced ones'
    // cells, so their posters post anew.
    void clear();

protected:
    void PostWaiting(std::shared_ptr<platform::CoalescedMessage> waiting, unsigned message,
                     std::intptr_t wParam) override;

private:
    struct Entry {
        Message m;
        std::shared_ptr<platform::CoalescedMessage> waiting;
    };
    void record(Entry e);
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};
