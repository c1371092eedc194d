// Splitting scenario lines into tokens, and the lines it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScenarioLexer.h"
#include "ScenarioQuoting.h"

namespace {

using Token = ScenarioLexer::Token;
using TokenKind = Token::Kind;

// Pairs a scenario line with the exact token list the lexer must return for it.
struct Split {
    const char* line;
    std::vector<Token> tokens;
};

// gtest names a failing parameter by its line text instead of dumping the struct's bytes.
void PrintTo(const Split& split, std::ostream* out) { *out << split.line; }

// Two tokens match when both kind and text are equal; the test uses this through EXPECT_TRUE.
bool operator==(const Token& left, const Token& right) { return left.kind == right.kind && left.text == right.text; }

class SplitTest : public testing::TestWithParam<Split> {};

TEST_P(SplitTest, GivesTheTokensInOrder) {
    const std::vector<Token> tokens = ScenarioLexer::split(GetParam().line, 1);
    // An ASSERT here stops the test before the loop could index past the end of the shorter list.
    ASSERT_EQ(tokens.size(), GetParam().tokens.size());
    for (std::size_t at = 0; at < tokens.size(); ++at) {
        EXPECT_TRUE(tokens[at] == GetParam().tokens[at]) << "token " << at << ": " << tokens[at].text;
    }
}

// A # starts a comment only when it begins a token, so a#b stays one word. The arrow is a token
// only when it stands alone, so ->y is a word. Quoted texts are unescaped: \x41 gives A and \xff
// keeps the raw byte. Quoting stays visible in the kind, so null and "null" differ.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    testing::Values(
        Split{"", {}}, Split{"   \t ", {}}, Split{"# only a comment", {}},
        Split{"add alpha 7  # a comment",
              {{TokenKind::word, "add"}, {TokenKind::word, "alpha"}, {TokenKind::word, "7"}}},
        Split{"\tping\t", {{TokenKind::word, "ping"}}},
        Split{"startup -> -1", {{TokenKind::word, "startup"}, {TokenKind::arrow, "->"}, {TokenKind::word, "-1"}}},
        Split{"x ->y", {{TokenKind::word, "x"}, {TokenKind::word, "->y"}}},
        Split{"add a#b 7", {{TokenKind::word, "add"}, {TokenKind::word, "a#b"}, {TokenKind::word, "7"}}},
        Split{R"(expect bus CppEvent "<![CDATA[<event id=\"7\" />]]>")",
              {{TokenKind::word, "expect"},
               {TokenKind::word, "bus"},
               {TokenKind::word, "CppEvent"},
               {TokenKind::quoted, "<![CDATA[<event id=\"7\" />]]>"}}},
        Split{R"("" "# not a comment" "a\\b")",
              {{TokenKind::quoted, ""}, {TokenKind::quoted, "# not a comment"}, {TokenKind::quoted, "a\\b"}}},
        Split{R"("\n\t\r\x41\xff\xC3\xA9")", {{TokenKind::quoted, "\n\t\rA\xff\xC3\xA9"}}},
        Split{R"(null "null")", {{TokenKind::word, "null"}, {TokenKind::quoted, "null"}}}));

// The line is a std::string so that cases can hold control bytes, which are built with
// std::string(...).
struct Refusal {
    std::string line;
    const char* message;
};

// A refused line is printed through ScenarioQuoting::quoted, so control bytes in it show as
// escapes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << ScenarioQuoting::quoted(refusal.line); }

class RefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, SaysWhatIsWrongWithTheLineNumber) {
    try {
        ScenarioLexer::split(GetParam().line, 12);
        FAIL() << "accepted";
    } catch (const ScenarioLexer::Error& error) {
        EXPECT_EQ(error.line(), 12u);
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

// Columns count from 1; in add a "7 the opening quote is the 7th character. An escaped \" cannot
// close a text. \x00 is refused because texts become C strings. 0x7F is treated as a control
// character even outside quotes.
INSTANTIATE_TEST_SUITE_P(
    Lines, RefusalTest,
    testing::Values(
        Refusal{R"(add a "7)", "the text that starts in column 7 has no closing double quote"},
        Refusal{R"(add a "7\")", "the text that starts in column 7 has no closing double quote"},
        Refusal{R"(add a "7"x)", "a blank must follow the closing double quote in column 9"},
        Refusal{R"(add a"b" 7)", "a double quote inside the word that starts in column 5; quote the whole text"},
        Refusal{R"(add a "\q")", "unknown escape \\q in column 8; use \\\" \\\\ \\n \\t \\r or \\xNN"},
        Refusal{R"(add a "\x4")", "\\x in column 8 needs exactly two hex digits"},
        Refusal{R"(add a "\xg1")", "\\x in column 8 needs exactly two hex digits"},
        Refusal{R"(add a "\x00")", "\\x00 in column 8: a text cannot hold a NUL byte, it ends the C string"},
        Refusal{R"(add a "\)", "a backslash ends the line inside a quoted text"},
        Refusal{std::string("add a \"\x01\""),
                "control character \"\\x01\" in column 8; write it as an escape inside a quoted text"},
        Refusal{std::string("add a \x7F"),
                "control character \"\\x7F\" in column 7; write it as an escape inside a quoted text"}));

}  // namespace
