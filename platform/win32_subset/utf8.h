// SPDX-License-Identifier: MIT
// UTF-8 from outside the program: the clipboard, the window system's text input and the
// headless display's injected text all come through this one strict decoder.
//
// Well-formed is what the Unicode Standard's table of well-formed byte sequences allows: no
// overlong form, no surrogate (U+D800 to U+DFFF), nothing above U+10FFFF, every sequence
// complete. Anything else is ill-formed, and each maximal subpart of it (the longest start
// of a sequence that could still have become well-formed, or else a single byte) stands as
// one U+FFFD, the practice Unicode recommends; Windows' own UTF-8 conversion, too, replaces
// ill-formed bytes with U+FFFD and drops none. The program's text is Windows-1252, where
// U+FFFD becomes '?'. Bad bytes are never dropped, since dropping them would join the
// characters on either side into a text nobody typed ("1" "\xFF" "5" would read as the
// divisor 15), and they never become some other character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace w32::text {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// The sequence starting at utf8[at]: its code point (kReplacementCharacter when ill-formed)
// and how many bytes it takes (at least 1 while at < utf8.size()).
struct Utf8Sequence {
    uint32_t code_point = 0;
    size_t length = 0;
    bool well_formed = false;
};
Utf8Sequence DecodeUtf8At(std::string_view utf8, size_t at);

// Every character of `utf8`, each ill-formed maximal subpart as one kReplacementCharacter.
std::vector<uint32_t> DecodeUtf8(std::string_view utf8);

} // namespace w32::text
