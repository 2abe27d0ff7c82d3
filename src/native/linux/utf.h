// SPDX-License-Identifier: MIT
#pragma once

// Text from /proc is bytes, usually UTF-8 but never guaranteed to be: the
// Windows side of our exports wants UTF-16.

#include <string>
#include <string_view>

namespace tavrel::native::linuxapi {

// What becomes of bytes that are not UTF-8.
enum class IllFormed {
    // Each maximal ill-formed subpart (overlong forms, surrogates, values past
    // U+10FFFF, truncated sequences, stray bytes) becomes one U+FFFD: for text
    // that is only read.
    replace,
    // Each byte of it becomes the lone surrogate U+DC80 to U+DCFF: for file
    // names, which must not pass for another, valid name. Text so decoded is not
    // valid UTF-16, which tells the reader, and the bytes can be had back.
    escape,
};

// UTF-8 to UTF-16 without any locale; valid sequences are kept.
std::u16string utf8ToUtf16(std::string_view bytes, IllFormed illFormed = IllFormed::replace);

// The first `maxUnits` units of the text, one fewer when the last of them
// would be the first half of a surrogate pair: a cut never leaves half a
// character behind.
std::u16string_view cutUtf16(std::u16string_view text, std::size_t maxUnits);

}  // namespace tavrel::native::linuxapi
