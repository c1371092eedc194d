/*
 * Keeps records in start order, with a stack of open places. Each call that starts while others
 * are open takes the innermost open call as its parent.
 */
#include "CallLog.h"

#include <utility>

std::size_t CallLog::start(HostCall call) {
    call.returned = false;
    call.parent = open.empty() ? HostCall::kTopLevel : open.back();
    records.push_back(std::move(call));
    const std::size_t place = records.size() - 1;
    open.push_back(place);
    show(place);
    return place;
}

void CallLog::finish(std::size_t place, HostCall call) {
    // The stack is popped only when the place is the innermost open call. A place past the end of
    // the cleared records is ignored.
    if (!open.empty() && open.back() == place) {
        open.pop_back();
    }
    if (place >= records.size()) {
        return;
    }
    call.returned = true;
    call.parent = records[place].parent;
    // Return orders count from 1 across the log and are reset by clear.
    call.returnOrder = ++returns;
    records[place] = std::move(call);
    show(place);
}

void CallLog::show(std::size_t place) noexcept {
    if (!watcher) {
        return;
    }
    try {
        watcher(place, records[place]);
    } catch (...) {
    }
}
