/*
 * Keeps installed notifiers in a vector in installation order, each stamped with its own serial,
 * so two installations of the same plug-in and id stay distinct. remove and contains act on the
 * first match for a plug-in and id, which is the oldest. fire works on a copy and checks serials
 * again, so a notifier may add or remove installations during a firing.
 */
#include "NotifierTable.h"

#include <algorithm>
#include <iterator>

void NotifierTable::add(KXPlugin* plugin, std::uint32_t eventID, LMNotifyProc notifier, void* userData) {
    // Serials start at 1 and only grow, so a removed entry's serial never turns up again in the
    // table.
    installed.push_back(NotifierInstallation{plugin, eventID, notifier, userData, nextSerial});
    ++nextSerial;
}

bool NotifierTable::remove(KXPlugin* plugin, std::uint32_t eventID) {
    const auto found = find(plugin, eventID);
    if (found == installed.end()) {
        return false;
    }
    installed.erase(found);
    return true;
}

bool NotifierTable::contains(KXPlugin* plugin, std::uint32_t eventID) const noexcept {
    return find(plugin, eventID) != installed.end();
}

void NotifierTable::removeAllOf(KXPlugin* plugin) {
    installed.erase(std::remove_if(installed.begin(), installed.end(),
                                   [plugin](const NotifierInstallation& entry) { return entry.plugin == plugin; }),
                    installed.end());
}

void NotifierTable::fire(std::uint32_t eventID, const std::function<void(const NotifierInstallation&)>& notify) const {
    // The copy is needed because a notifier may call add or remove, and either would invalidate
    // iterators into installed. If the first of two matching installations removes the second,
    // isInstalled fails for that serial and the second is skipped.
    std::vector<NotifierInstallation> snapshot;
    std::copy_if(installed.begin(), installed.end(), std::back_inserter(snapshot),
                 [eventID](const NotifierInstallation& entry) { return entry.eventID == eventID; });
    for (const NotifierInstallation& entry : snapshot) {
        if (isInstalled(entry.serial)) {
            notify(entry);
        }
    }
}

std::vector<NotifierInstallation>::const_iterator NotifierTable::find(KXPlugin* plugin,
                                                                      std::uint32_t eventID) const noexcept {
    return std::find_if(installed.begin(), installed.end(), [plugin, eventID](const NotifierInstallation& entry) {
        return entry.plugin == plugin && entry.eventID == eventID;
    });
}

bool NotifierTable::isInstalled(std::uint64_t serial) const noexcept {
    return std::any_of(installed.begin(), installed.end(),
                       [serial](const NotifierInstallation& entry) { return entry.serial == serial; });
}
