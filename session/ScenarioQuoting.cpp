/*
 * Writes texts in the scenario's quoted form and decides when a text may stand unquoted. escaped()
 * maps one character at a time, quoted() wraps the joined result in double quotes, and the caller
 * chooses how bytes without a named escape are written.
 */
#include "ScenarioQuoting.h"

namespace {

// The blank (0x20) and DEL fall outside this range, so escaped() passes the blank through by its
// own case and isBareWord() rejects it.
bool isPrintableAscii(unsigned char byte) { return byte > 0x20 && byte < 0x7F; }

// Example: byte 0x7F has high nibble 7 and low nibble F, so it is written as \x7F.
std::string hexEscape(unsigned char byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    return std::string("\\x") + digits[byte >> 4] + digits[byte & 0x0F];
}

std::string escaped(char character, ScenarioQuoting::ByteEscape otherBytes) {
    switch (character) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\t':
        return "\\t";
    case '\r':
        return "\\r";
    case ' ':
        return " ";
    default:
        break;
    }
    const auto byte = static_cast<unsigned char>(character);
    return isPrintableAscii(byte) ? std::string(1, character) : otherBytes(byte);
}

}  // namespace

std::string ScenarioQuoting::quoted(const std::string& text) { return quoted(text, hexEscape); }

std::string ScenarioQuoting::quoted(const std::string& text, ByteEscape otherBytes) {
    std::string result = "\"";
    for (const char character : text) {
        result += escaped(character, otherBytes);
    }
    return result + "\"";
}

bool ScenarioQuoting::isBareWord(const std::string& text) {
    if (text.empty() || text.front() == '#' || text == "null" || text == "->") {
        return false;
    }
    for (const char character : text) {
        if (!isPrintableAscii(static_cast<unsigned char>(character)) || character == '"') {
            return false;
        }
    }
    return true;
}
