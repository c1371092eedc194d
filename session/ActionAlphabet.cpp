/*
 * Holds the decoder's fixed symbol tables as function-local statics, built on first use and shared
 * after that. Any choice is mapped onto a table by remainder. Callers can pass a raw byte or any
 * other number, because pick wraps it, so every value names some symbol.
 */
#include "ActionAlphabet.h"

#include "Host.h"

namespace {

template <typename Symbol>
const Symbol& pick(const std::vector<Symbol>& symbols, std::size_t choice) {
    // None of the tables is empty, so the remainder is defined. With the seven listeners, choice 9
    // picks index 2, which is b.
    return symbols[choice % symbols.size()];
}

}  // namespace

const std::vector<std::string>& ActionAlphabet::eventTexts() {
    static const std::vector<std::string> texts{"",           "0",          "5",           "05",
                                                "+5",         " 5",         "-5",          "-1",
                                                "7",          "007",        "12",          "9",
                                                "10",         "100",        "2",           "4294967295",
                                                "4294967296", "2147483648", "-2147483648", "99999999999999999999",
                                                "abc",        "12abc",      "\t\n42",      "<\"]]>",
                                                "\xff\xfe",   "\xc3\x28"};
    return texts;
}

const std::vector<std::string>& ActionAlphabet::listeners() {
    static const std::vector<std::string> names{"", "a", "b", "A", "ext.one", "\"<]]>", "\xc3\x28"};
    return names;
}

const std::vector<std::int32_t>& ActionAlphabet::statuses() {
    // Three of the thirteen entries are zero, which weights picks toward success: choices 0 to 2
    // and 13 to 15 all give 0.
    static const std::vector<std::int32_t> values{0,
                                                  0,
                                                  0,
                                                  0x10000,
                                                  static_cast<std::int32_t>(0xFFFF0000u),
                                                  static_cast<std::int32_t>(0x80000000u),
                                                  1,
                                                  -1,
                                                  0x7FFF,
                                                  0x8000,
                                                  0xFFFF,
                                                  0x00010001,
                                                  -108};
    return values;
}

const std::string& ActionAlphabet::eventText(std::size_t choice) { return pick(eventTexts(), choice); }

const std::string& ActionAlphabet::listener(std::size_t choice) { return pick(listeners(), choice); }

std::int32_t ActionAlphabet::status(std::size_t choice) { return pick(statuses(), choice); }

const std::string& ActionAlphabet::idleEventText() {
    // Built once from the host's default idle id, so this text always converts to the id that
    // Action::idle fires.
    static const std::string text = std::to_string(Host::kDefaultIdleEventID);
    return text;
}
