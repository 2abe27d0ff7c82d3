// SPDX-License-Identifier: MIT
#pragma once

// Texts that come from other users — process names, paths, command lines,
// unit names — may carry characters that draw nothing or reorder what is
// drawn: a right-to-left override makes "\u202Etxt.exe" read "exe.txt".
// Every view shows such texts through visibleText, which spells each of those
// characters out, so what the user reads is what the text holds.

#include <QString>

namespace tavrel {

// The text with every character that could hide or disguise the rest written
// as ⟨U+XXXX⟩ (4 to 6 upper-case hex digits between U+27E8 and U+27E9):
// format characters (Unicode category Cf: bidirectional controls, zero-width
// characters, the byte order mark, the soft hyphen, …), C0 and C1 controls
// (line feed and tab included), the line and paragraph separators, and
// surrogates that are not part of a pair. Every other character is kept as it
// is; a text without any of these comes back unchanged (and shared).
QString visibleText(const QString& text);

// Whether visibleText would change the text.
bool needsVisibleText(const QString& text);

}  // namespace tavrel
