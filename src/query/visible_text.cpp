// SPDX-License-Identifier: MIT
#include "visible_text.h"

#include <QChar>

namespace tavrel {

namespace {

bool isHidden(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:        // C0, DEL, C1
    case QChar::Other_Format:         // bidi controls, zero-width characters, BOM, soft hyphen, tags
    case QChar::Separator_Line:       // U+2028
    case QChar::Separator_Paragraph:  // U+2029
    case QChar::Other_Surrogate:      // only reached for a lone surrogate
        return true;
    default:
        return false;
    }
}

// The code point at `i` and the number of code units it takes; a surrogate
// without its partner is a code point of its own.
std::pair<char32_t, qsizetype> codePointAt(const QString& text, qsizetype i)
{
    const QChar unit = text.at(i);
    if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(unit, text.at(i + 1)), 2};
    return {unit.unicode(), 1};
}

void appendMark(QString& out, char32_t codePoint)
{
    out += QChar(0x27E8);
    out += QStringLiteral("U+");
    out += QString::number(quint32(codePoint), 16).toUpper().rightJustified(4, u'0');
    out += QChar(0x27E9);
}

}  // namespace

bool needsVisibleText(const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        const auto [codePoint, length] = codePointAt(text, i);
        if (isHidden(codePoint))
            return true;
        i += length;
    }
    return false;
}

QString visibleText(const QString& text)
{
    if (!needsVisibleText(text))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size();) {
        const auto [codePoint, length] = codePointAt(text, i);
        if (isHidden(codePoint))
            appendMark(out, codePoint);
        else
            out.append(text.constData() + i, length);
        i += length;
    }
    return out;
}

}  // namespace tavrel
