/*
 * Builds the bus requests an extension sends, each as an Action::send of a catalogue event type, a
 * sender and a payload text. It also reads the plug-in's answers back out of the session
 * transcript.
 */
#include "BusTraffic.h"

#include "LMEventCatalogue.h"

namespace BusTraffic {

Action add(const std::string& sender, const std::string& eventText) {
    return Action::send(LMEventCatalogue::kAddEventListener, sender, eventText);
}

Action remove(const std::string& sender, const std::string& eventText) {
    return Action::send(LMEventCatalogue::kRemoveEventListener, sender, eventText);
}

Action list(const std::string& sender) { return Action::send(LMEventCatalogue::kListEventsRequest, sender, ""); }

Action ping(const std::string& sender) { return Action::send(LMEventCatalogue::kPingRequest, sender, ""); }

std::vector<std::string> answers(const std::vector<TranscriptEntry>& entries, const char* eventType, std::size_t from) {
    std::vector<std::string> payloads;
    for (std::size_t at = from; at < entries.size(); ++at) {
        const TranscriptEntry& entry = entries[at];
        // Only the plug-in's own bus dispatches count; argument 0 holds the event type and
        // argument 1 the payload.
        if (entry.actor == TranscriptActor::plugin && entry.stream == TranscriptStream::bus &&
            entry.arguments.at(0).value.characters() == eventType) {
            payloads.push_back(entry.arguments.at(1).value.characters());
        }
    }
    return payloads;
}

std::vector<std::string> listOf(Session& session, const std::string& listener) {
    const std::vector<TranscriptEntry>& entries = session.transcript().entries();
    // The transcript length before the request marks where its answers start, so earlier list
    // answers are not returned.
    const std::size_t before = entries.size();
    session.apply(list(listener));
    return answers(entries, LMEventCatalogue::kListEventsResponse, before);
}

}  // namespace BusTraffic
