// SPDX-License-Identifier: MIT
// The one UTF-8 decoder of text from outside: well-formed sequences at the edges of each
// range, and every kind of ill-formed one (overlong, surrogate, past U+10FFFF, cut short,
// stray continuation), each maximal subpart standing as one U+FFFD.
#include "platform/win32_subset/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using w32::text::DecodeUtf8;
using w32::text::DecodeUtf8At;

constexpr uint32_t R = w32::text::kReplacementCharacter;

TEST(Utf8, DecodesStrictlyWithOneReplacementPerMaximalSubpart) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint32_t> want;
    } cases[] = {
        {"nothing", "", {}},
        {"ASCII and a zero byte", std::string("A\0z", 3), {'A', 0, 'z'}},
        {"two bytes, lowest and highest", "\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
        {"three bytes, lowest and highest", "\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF}},
        {"three bytes around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},
        {"four bytes, lowest and highest", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
        {"e-acute, euro sign, an emoji",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         {0xE9, 0x20AC, 0x1F600}},
        // Overlong forms: C0 and C1 start nothing; E0 and F0 refuse a first continuation
        // that would make one, so each byte stands alone.
        {"overlong '/' in two bytes", "\xC0\xAF", {R, R}},
        {"overlong in two bytes, C1", "\xC1\xBF", {R, R}},
        {"overlong '/' in three bytes", "\xE0\x80\xAF", {R, R, R}},
        {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", {R, R, R}},
        {"overlong in four bytes", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"surrogate, first", "\xED\xA0\x80", {R, R, R}},
        {"surrogate, last", "\xED\xBF\xBF", {R, R, R}},
        {"just past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"a lead byte past F4", "\xF5\x80\x80\x80", {R, R, R, R}},
        {"the old five-byte form", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
        {"FE and FF", "\xFE\xFF", {R, R}},
        // Cut short: the start of a sequence, however long, is one subpart.
        {"two-byte lead at the end", "\xC3", {R}},
        {"three-byte start at the end", "\xE2\x82", {R}},
        {"four-byte start at the end", "\xF0\x9F\x98", {R}},
        {"cut short before ASCII",
         "a\xE2\x82"
         "b",
         {'a', R, 'b'}},
        {"cut short before a new sequence", "\xE2\x82\xE2\x82\xAC", {R, 0x20AC}},
        {"a lead byte before a lead byte", "\xC3\xC3\xA9", {R, 0xE9}},
        {"stray continuation", "\x80", {R}},
        {"stray continuations, each alone", "\xBF\xBF", {R, R}},
        {"a continuation too many", "\xC3\xA9\x80", {0xE9, R}},
        // The example of the Unicode Standard's section on U+FFFD substitution.
        {"Unicode's example",
         "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         {0x61, R, R, R, 0x62, R, 0x63, R, R, 0x64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeUtf8(c.bytes), c.want);
    }
}

TEST(Utf8, ASequenceReportsItsLengthAndWhetherItWasWellFormed) {
    struct Case {
        std::string bytes;
        size_t at;
        uint32_t code_point;
        size_t length;
        bool well_formed;
    } cases[] = {
        {"a\xE2\x82\xAC", 1, 0x20AC, 3, true},
        {"\xF0\x9F\x98!", 0, R, 3, false},
        {"\xED\xA0\x80", 0, R, 1, false},
        {"\xC3", 0, R, 1, false},
        {"ab", 2, 0, 0, false}, // past the end: nothing to read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto s = DecodeUtf8At(c.bytes, c.at);
        EXPECT_EQ(s.code_point, c.code_point);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.well_formed, c.well_formed);
    }
}

} // namespace
