// SPDX-License-Identifier: MIT
#pragma once

// One text value as each export format writes it, in UTF-8.
//
// Texts from the system may hold lone surrogates: the Linux layer decodes a
// byte that is not part of valid UTF-8 (in a file name, a process name or a
// command line) as U+DC80 + the byte, so that the name cannot pass for
// another, valid one. Every format keeps such units recoverable instead of
// turning them into "?" or U+FFFD:
// - TSV writes U+DC80..U+DCFF as \xHH (the byte) and any other lone
//   surrogate as \uXXXX; a backslash itself is doubled, so neither escape can
//   be read as a name's own characters;
// - CSV writes U+DC80..U+DCFF as the very byte, so the cell holds the name's
//   own bytes, and any other lone surrogate in the generalised UTF-8 form
//   (three bytes, ED A0 80 to ED BF BF);
// - JSON writes every lone surrogate as its \uXXXX escape.

#include <QByteArray>
#include <QStringView>

namespace tavrel {

// A tab, line feed, carriage return or backslash is written \t \n \r \\.
void appendTsvText(QByteArray& out, QStringView text);

// A CSV field, quoted (with inner quotes doubled) when it holds a quote, a
// comma, a semicolon, a line feed or a carriage return. Spreadsheets split a
// line on ',' or, in many locales (Russian among them), on ';' whatever the
// quotes say; every piece either of them can see is kept from being taken for
// a formula: a leading = + - @ tab or carriage return, at the start of the
// text or right after a ';' (behind any quotes there), gets an apostrophe
// before it.
void appendCsvText(QByteArray& out, QStringView text);

// A JSON string, quotes included. Control characters, U+2028 and U+2029 are
// escaped too, so that the document is also valid JavaScript.
void appendJsonString(QByteArray& out, QStringView text);

}  // namespace tavrel
