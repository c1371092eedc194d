/*
 * Implements the fake host suite: its two C function pointers are static members that reach the
 * one live instance through a file-scope pointer. Each call is logged and takes the next scripted
 * status, or 0 once the script runs out; a zero status adjusts that event id's installation count.
 */
#include "FakeActionControl.h"

#include <stdexcept>

namespace {
FakeActionControl* current = nullptr;
}

FakeActionControl::FakeActionControl() {
    if (current != nullptr) {
        throw std::logic_error("one FakeActionControl at a time");
    }
    current = this;
    procs.addNotifier = &FakeActionControl::addNotifier;
    procs.removeNotifier = &FakeActionControl::removeNotifier;
}

FakeActionControl::~FakeActionControl() { current = nullptr; }

LMErr FakeActionControl::nextStatus() {
    if (scripted.empty()) {
        return 0;
    }
    const std::int32_t status = scripted.front();
    scripted.pop_front();
    // Only the low 16 bits reach the caller: 0x10000 answers 0, a success, and 0x10001 answers 1.
    return static_cast<LMErr>(status & 0xFFFF);
}

LMErr FakeActionControl::addNotifier(KXPlugin* plugin, std::uint32_t eventID, LMNotifyProc notifier, void* userData) {
    current->log.push_back({Call::Kind::add, plugin, eventID, notifier, userData});
    const LMErr status = current->nextStatus();
    if (status == 0) {
        ++current->installations[eventID];
    }
    return status;
}

LMErr FakeActionControl::removeNotifier(KXPlugin* plugin, std::uint32_t eventID) {
    current->log.push_back({Call::Kind::remove, plugin, eventID, nullptr, nullptr});
    const LMErr status = current->nextStatus();
    // The id's entry is erased once its count reaches zero, so balanced adds and removes leave
    // installed() empty.
    if (status == 0 && --current->installations[eventID] == 0) {
        current->installations.erase(eventID);
    }
    return status;
}
