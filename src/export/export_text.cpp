// SPDX-License-Identifier: MIT
#include "export/export_text.h"

#include <algorithm>

namespace tavrel {

namespace {

// Calls `f(codePoint, lone)` for each character of the text; a surrogate that
// is not part of a pair comes as itself with `lone` set.
template <typename F>
void forEachCodePoint(QStringView text, F f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            f(QChar::surrogateToUcs4(unit, text[i + 1].unicode()), false);
            ++i;
            continue;
        }
        f(char32_t(unit), QChar::isSurrogate(unit));
    }
}

// UTF-8; a lone surrogate in the generalised form (three bytes) that keeps
// its value.
void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A byte the system layer could not decode, kept as U+DC80 + the byte.
bool isKeptByte(char32_t c, bool lone)
{
    return lone && c >= 0xDC80 && c <= 0xDCFF;
}

void appendHex(QByteArray& out, char32_t value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

// Addresses, ports, labels and most names are ASCII with nothing to escape:
// their code units are the bytes, written in place.
template <typename Special>
bool appendIfPlainAscii(QByteArray& out, QStringView text, Special special)
{
    const bool plain = std::all_of(text.begin(), text.end(), [&](QChar c) {
        return c.unicode() < 0x80 && !special(c.unicode());
    });
    if (!plain)
        return false;
    const qsizetype at = out.size();
    out.resize(at + text.size());
    std::transform(text.begin(), text.end(), out.data() + at, [](QChar c) { return char(c.unicode()); });
    return true;
}

bool startsFormula(char32_t c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

}  // namespace

void appendTsvText(QByteArray& out, QStringView text)
{
    const auto special = [](char16_t u) { return u == u'\t' || u == u'\n' || u == u'\r' || u == u'\\'; };
    if (appendIfPlainAscii(out, text, special))
        return;
    forEachCodePoint(text, [&out](char32_t c, bool lone) {
        switch (c) {
        case u'\t': out += "\\t"; return;
        case u'\n': out += "\\n"; return;
        case u'\r': out += "\\r"; return;
        case u'\\': out += "\\\\"; return;
        default: break;
        }
        if (isKeptByte(c, lone)) {
            out += "\\x";
            appendHex(out, c & 0xFF, 2);
        } else if (lone) {
            out += "\\u";
            appendHex(out, c, 4);
        } else {
            appendUtf8(out, c);
        }
    });
}

void appendCsvText(QByteArray& out, QStringView text)
{
    const auto special = [](char16_t u) {
        return u == u'"' || u == u',' || u == u';' || u == u'\n' || u == u'\r';
    };
    if (!text.isEmpty() && !startsFormula(text.front().unicode()) && appendIfPlainAscii(out, text, special))
        return;
    const bool quoted = std::any_of(text.begin(), text.end(), [&](QChar c) { return special(c.unicode()); });
    if (quoted)
        out += '"';
    // A ','-reader's cell starts with the text; a ';'-reader's also after
    // each ';' inside it, and it reads quotes there as part of the cell.
    bool pieceStart = true;
    bool afterSemicolon = false;
    forEachCodePoint(text, [&](char32_t c, bool lone) {
        if ((pieceStart || afterSemicolon) && startsFormula(c))
            out += '\'';
        pieceStart = false;
        if (c == u';')
            afterSemicolon = true;
        else if (c != u'"')
            afterSemicolon = false;

        if (c == u'"')
            out += "\"\"";
        else if (isKeptByte(c, lone))
            out += char(c & 0xFF);
        else
            appendUtf8(out, c);
    });
    if (quoted)
        out += '"';
}

void appendJsonString(QByteArray& out, QStringView text)
{
    out += '"';
    forEachCodePoint(text, [&out](char32_t c, bool lone) {
        switch (c) {
        case u'"': out += "\\\""; return;
        case u'\\': out += "\\\\"; return;
        case u'\n': out += "\\n"; return;
        case u'\r': out += "\\r"; return;
        case u'\t': out += "\\t"; return;
        case u'\b': out += "\\b"; return;
        case u'\f': out += "\\f"; return;
        default: break;
        }
        if (c < 0x20 || c == 0x2028 || c == 0x2029 || lone) {
            out += "\\u";
            appendHex(out, c, 4);
        } else {
            appendUtf8(out, c);
        }
    });
    out += '"';
}

}  // namespace tavrel
