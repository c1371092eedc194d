/*
 * Copies the event's strings into owned optional strings, keeping null fields null, and builds a
 * record whose text pointers point into those owned copies rather than into the source event.
 */
#include "EventRecordCopy.h"

EventRecordCopy::EventRecordCopy(const cflx::event::Event& event)
    : eventType(copyOf(event.eventType)),
      senderApp(copyOf(event.senderApp)),
      senderExtension(copyOf(event.senderExtension)),
      payload(copyOf(event.payload)),
      copy{textOf(eventType), event.deliveryMode, textOf(senderApp), textOf(senderExtension), textOf(payload)} {}

// Null gives nullopt rather than an empty string, so textOf can later hand back null for exactly
// the fields that were null.
std::optional<std::string> EventRecordCopy::copyOf(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string(text);
}

const char* EventRecordCopy::textOf(const std::optional<std::string>& text) noexcept {
    return text ? text->c_str() : nullptr;
}
