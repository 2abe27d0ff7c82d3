// SPDX-License-Identifier: MIT
#pragma once

// Text from /proc is bytes, usually UTF-8 but never guaranteed to be: the
// Windows side of our exports wants UTF-16.

#include <string>
#include <string_view>

namespace tavrel::native::linuxapi {

// UTF-8 to UTF-16 without any locale: valid sequences are kept, and each
// maximal ill-formed subpart (overlong forms, surrogates, values past U+10FFFF,
// truncated sequences, stray bytes) becomes one U+FFFD.
std::u16string utf8ToUtf16(std::string_view bytes);

}  // namespace tavrel::native::linuxapi
