/*
 * Lists the entry-point cases the reliability tests run, built once in a function-local static.
 * Each row gives a name, the setup actions, the call under test, the extensions whose lists are
 * read afterwards, and whether the call allocates.
 */
#include "EntryPoint.h"

#include <cstdint>
#include <limits>

#include "BusTraffic.h"

namespace {

using BusTraffic::add;
using BusTraffic::list;
using BusTraffic::ping;
using BusTraffic::remove;

// Long enough that every copy of them allocates.
const std::string kFirst = "com.example.extensions.first";
// This is also the bystander's sender, which is why the rows with a bystander list both
// extensions.
const std::string kSecond = "com.example.extensions.second";
// Converts to id 12, the id the notification row fires; the leading zeros make the text long.
const std::string kLongTwelve = "000000000000000000000012";
// Converts to 4294967295, the largest 32-bit id, which the matching notification row fires.
const std::string kLargestID = "4294967295";

// A listener of another event: a request that fails must leave it alone.
Action bystander() { return add(kSecond, "8"); }

// Startup and then an idle step come first, so the requests run after the idle hook-up.
std::vector<Action> hookedWith(std::vector<Action> requests) {
    std::vector<Action> actions{Action::startup(), Action::idle()};
    actions.insert(actions.end(), requests.begin(), requests.end());
    return actions;
}

}  // namespace

// The rows with false in the last field are the paths expected to allocate nothing: the idle
// hook-up, ping, both notifications and both Shutdowns.
const std::vector<EntryPoint>& EntryPoint::all() {
    static const std::vector<EntryPoint> entries{
        {"startup", {}, Action::startup(), {}, true},
        {"idle_hook_up", {Action::startup()}, Action::idle(), {}, false},
        {"add_first_listener", hookedWith({}), add(kFirst, kLongTwelve), {kFirst}, true},
        {"add_second_listener",
         hookedWith({add(kFirst, kLongTwelve)}),
         add(kSecond, kLongTwelve),
         {kFirst, kSecond},
         true},
        {"add_again", hookedWith({add(kFirst, kLongTwelve)}), add(kFirst, kLongTwelve), {kFirst}, true},
        {"add_again_beside_another_event",
         hookedWith({bystander(), add(kFirst, kLongTwelve)}),
         add(kFirst, kLongTwelve),
         {kFirst, kSecond},
         true},
        {"remove_last_listener", hookedWith({add(kFirst, kLongTwelve)}), remove(kFirst, kLongTwelve), {kFirst}, true},
        {"remove_last_listener_beside_another_event",
         hookedWith({bystander(), add(kFirst, kLongTwelve)}),
         remove(kFirst, kLongTwelve),
         {kFirst, kSecond},
         true},
        {"remove_one_of_two",
         hookedWith({add(kFirst, kLongTwelve), add(kSecond, kLongTwelve)}),
         remove(kFirst, kLongTwelve),
         {kFirst, kSecond},
         true},
        {"ping", hookedWith({}), ping(kFirst), {}, false},
        {"list", hookedWith({add(kFirst, kLongTwelve), add(kFirst, "7")}), list(kFirst), {kFirst}, true},
        {"list_beside_another_event",
         hookedWith({bystander(), add(kFirst, kLongTwelve)}),
         list(kFirst),
         {kFirst, kSecond},
         true},
        {"notification", hookedWith({add(kFirst, kLongTwelve)}), Action::fire(12), {kFirst}, false},
        {"notification_of_the_largest_id",
         hookedWith({add(kFirst, kLargestID)}),
         Action::fire(std::numeric_limits<std::uint32_t>::max()),
         {kFirst},
         false},
        {"shutdown",
         hookedWith({add(kFirst, kLongTwelve), add(kSecond, "7"), add(kSecond, "07")}),
         Action::shutdown(),
         {kFirst, kSecond},
         false},
        {"shutdown_before_hook_up", {Action::startup()}, Action::shutdown(), {}, false},
    };
    return entries;
}
