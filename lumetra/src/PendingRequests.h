// Registry requests that reached the plug-in while another call of its was under way.
#pragma once

#include <string>

// The host and the bus may call back into the plug-in from inside their own
// calls. Such a request waits here, in arrival order, and the outermost call
// applies it once the operation under way has finished, so the table never
// changes under an operation's feet.
//
// Only raw pointers inside: the queue is constant-initialised and has nothing
// to do at load or unload; it is always empty when the outermost call returns.
class PendingRequests {
public:
    struct Request {
        enum class Kind { addListener, removeListener, listEvents };

        Kind kind = Kind::addListener;
        // addListener, removeListener; empty for listEvents.
        std::string event;
        std::string listener;
    };

    constexpr PendingRequests() = default;
    PendingRequests(const PendingRequests&) = delete;
    PendingRequests& operator=(const PendingRequests&) = delete;

    // False when there is no memory for it: the request is dropped.
    bool push(Request&& request) noexcept;
    bool empty() const noexcept { return head == nullptr; }
    // The oldest request; only while one waits.
    Request pop() noexcept;

private:
    struct Node;

    Node* head = nullptr;
    Node* tail = nullptr;
};
