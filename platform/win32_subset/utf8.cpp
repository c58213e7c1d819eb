// SPDX-License-Identifier: MIT
#include "utf8.h"

namespace w32::text {
namespace {

// What a lead byte allows: the number of continuation bytes, and the range the first of
// them must lie in (the later ones are always 0x80 to 0xBF). The narrowed first ranges are
// what rule out overlong forms (E0, F0), surrogates (ED) and code points past U+10FFFF (F4).
struct Lead {
    int continuations = -1; // -1: the byte starts no sequence
    unsigned char first_low = 0x80;
    unsigned char first_high = 0xBF;
    uint32_t bits = 0;
};

Lead LeadOf(unsigned char b) {
    if (b < 0x80)
        return Lead{0, 0, 0, b};
    if (b >= 0xC2 && b <= 0xDF)
        return Lead{1, 0x80, 0xBF, uint32_t(b & 0x1F)};
    if (b == 0xE0)
        return Lead{2, 0xA0, 0xBF, 0};
    if (b == 0xED)
        return Lead{2, 0x80, 0x9F, 0x0D};
    if (b >= 0xE1 && b <= 0xEF)
        return Lead{2, 0x80, 0xBF, uint32_t(b & 0x0F)};
    if (b == 0xF0)
        return Lead{3, 0x90, 0xBF, 0};
    if (b >= 0xF1 && b <= 0xF3)
        return Lead{3, 0x80, 0xBF, uint32_t(b & 0x07)};
    if (b == 0xF4)
        return Lead{3, 0x80, 0x8F, 4};
    // 80 to BF continue a sequence, C0 and C1 could only start overlong forms, F5 to FF
    // only code points past U+10FFFF.
    return Lead{};
}

} // namespace

Utf8Sequence DecodeUtf8At(std::string_view utf8, size_t at) {
    Utf8Sequence s;
    if (at >= utf8.size())
        return s;
    const Lead lead = LeadOf(static_cast<unsigned char>(utf8[at]));
    s.code_point = kReplacementCharacter;
    s.length = 1;
    if (lead.continuations < 0)
        return s;
    uint32_t cp = lead.bits;
    for (int k = 1; k <= lead.continuations; ++k) {
        if (at + size_t(k) >= utf8.size())
            return s; // cut short: the bytes so far are one maximal subpart
        const auto c = static_cast<unsigned char>(utf8[at + size_t(k)]);
        const unsigned char low = k == 1 ? lead.first_low : 0x80;
        const unsigned char high = k == 1 ? lead.first_high : 0xBF;
        if (c < low || c > high)
            return s; // this byte belongs to what follows
        cp = cp << 6 | (c & 0x3F);
        s.length = size_t(k) + 1;
    }
    s.code_point = cp;
    s.well_formed = true;
    return s;
}

std::vector<uint32_t> DecodeUtf8(std::string_view utf8) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const Utf8Sequence s = DecodeUtf8At(utf8, i);
        out.push_back(s.code_point);
        i += s.length;
    }
    return out;
}

} // namespace w32::text
