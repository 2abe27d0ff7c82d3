// SPDX-License-Identifier: MIT
#include "utf.h"

namespace tavrel::native::linuxapi {

namespace {

constexpr char16_t Replacement = 0xFFFD;
// The low byte is zero, so OR-ing keeps the source byte intact: 0xFF becomes 0xDCFF.
constexpr char16_t EscapeBase = 0xDC00;  // | the byte, always 0x80 or above here

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Values from U+10000 up need a surrogate pair: U+1F600 leaves 0xF600, whose top bits give 0xD83D
// and low ten bits 0xDE00.
void appendCodePoint(std::u16string& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.push_back(char16_t(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(char16_t(0xD800 + (codePoint >> 10)));
    out.push_back(char16_t(0xDC00 + (codePoint & 0x3FF)));
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view bytes, IllFormed illFormed)
{
    std::u16string out;
    // Enough for any input: no byte yields more than one unit, and a four-byte sequence yields
    // only two.
    out.reserve(bytes.size());
    const auto illFormedPart = [&](std::size_t begin, std::size_t length) {
        if (illFormed == IllFormed::replace) {
            out.push_back(Replacement);
            return;
        }
        for (std::size_t k = begin; k < begin + length; ++k)
            out.push_back(char16_t(EscapeBase | static_cast<unsigned char>(bytes[k])));
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must fall in;
        // the narrowed ranges exclude overlong forms, surrogates and values past
        // U+10FFFF (Unicode table 3-7).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a sequence, so each is consumed alone: C0
            // AF gives two replacements.
            illFormedPart(i, 1);
            ++i;
            continue;
        }

        // Counts the bytes accepted so far. Starting at 1 for the lead guarantees that the outer
        // loop advances even when the next byte is wrong. E2 82 41 stops at 2: one replacement,
        // then 41 is read again as "A".
        std::size_t taken = 1;
        bool valid = true;
        for (; taken < length; ++taken) {
            if (i + taken >= bytes.size()) {
                valid = false;
                break;
            }
            const auto byte = static_cast<unsigned char>(bytes[i + taken]);
            const bool inRange = taken == 1 ? (byte >= low && byte <= high) : isContinuation(byte);
            if (!inRange) {
                valid = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        if (valid)
            appendCodePoint(out, codePoint);
        else
            illFormedPart(i, taken);
        // A broken sequence is replaced as a whole up to the byte that broke it,
        // which starts over as a fresh lead.
        i += taken;
    }
    return out;
}

std::u16string_view cutUtf16(std::u16string_view text, std::size_t maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    std::size_t units = maxUnits;
    // The early return above guarantees text.size() > maxUnits, so text[units] exists; units > 0
    // protects the index before it. Cutting "a", D83D, DE00 to 2 units leaves just "a". A high
    // surrogate without its partner is already broken text and stays.
    if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF &&
        text[units] >= 0xDC00 && text[units] <= 0xDFFF)
        --units;
    return text.substr(0, units);
}

}  // namespace tavrel::native::linuxapi
