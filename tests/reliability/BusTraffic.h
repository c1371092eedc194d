// What extensions send the plug-in over the bus and what it answers there, as
// the reliability tests build and read them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Action.h"
#include "Session.h"
#include "TranscriptEntry.h"

namespace BusTraffic {

Action add(const std::string& sender, const std::string& eventText);
Action remove(const std::string& sender, const std::string& eventText);
Action list(const std::string& sender);
Action ping(const std::string& sender);

// The payloads of the events of the type that the plug-in dispatched, among
// the entries from `from` on.
std::vector<std::string> answers(const std::vector<TranscriptEntry>& entries, const char* eventType,
                                 std::size_t from = 0);
// The list request's answers: one payload for a running plug-in.
std::vector<std::string> listOf(Session& session, const std::string& listener);

}  // namespace BusTraffic
