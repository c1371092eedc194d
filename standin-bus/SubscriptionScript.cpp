/*
 * Hands out scripted statuses for subscription calls. Each call is counted, and an answer staged
 * for that exact call number wins over the front run queued for the call's event type. Every
 * answer is consumed once it is given.
 */
#include "SubscriptionScript.h"

void SubscriptionScript::scriptNext(const std::string& eventType, std::int32_t count, std::int32_t status) {
    byType[eventType].push_back(Run{count, status});
}

bool SubscriptionScript::scriptCall(std::int64_t callNumber, std::int32_t status) {
    // Calls are numbered from 1. After three calls, scripting call 3 is refused, but call 4 is
    // accepted and answers the next call.
    if (callNumber <= calls) {
        return false;
    }
    byCall[callNumber] = status;
    return true;
}

std::optional<std::int32_t> SubscriptionScript::decide(const std::string& eventType) {
    ++calls;
    const std::optional<std::int32_t> callAnswer = takeCallAnswer();
    if (callAnswer) {
        return callAnswer;
    }
    return takeTypeAnswer(eventType);
}

void SubscriptionScript::passOver() {
    // The call still uses up any answer staged for its number, so that answer cannot be given to a
    // later call.
    ++calls;
    takeCallAnswer();
}

void SubscriptionScript::dropAnswers() noexcept {
    byType.clear();
    byCall.clear();
}

void SubscriptionScript::clear() noexcept {
    dropAnswers();
    calls = 0;
}

std::optional<std::int32_t> SubscriptionScript::takeCallAnswer() {
    const auto answer = byCall.find(calls);
    if (answer == byCall.end()) {
        return std::nullopt;
    }
    const std::int32_t status = answer->second;
    byCall.erase(answer);
    return status;
}

std::optional<std::int32_t> SubscriptionScript::takeTypeAnswer(const std::string& eventType) {
    const auto queue = byType.find(eventType);
    if (queue == byType.end()) {
        return std::nullopt;
    }
    Run& run = queue->second.front();
    const std::int32_t status = run.status;
    // A run {2, s} answers s for two calls and is then popped. The type's entry is erased once its
    // queue is empty, so find fails for it again.
    if (--run.remaining == 0) {
        queue->second.pop_front();
    }
    if (queue->second.empty()) {
        byType.erase(queue);
    }
    return status;
}
