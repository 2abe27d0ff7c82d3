// SPDX-License-Identifier: MIT
// The decoders of /proc texts: UTF-8 to UTF-16 (replacing or escaping broken
// bytes), cuts of UTF-16, cgroup lines, the choice of a process name, stat
// lines, boot time and uid lines, command lines. Input: one selector byte,
// then the text (for the name choice, three parts separated by 0xFE bytes: exe
// target, cmdline, comm).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native/linux/proc_text.h"
#include "native/linux/utf.h"

using namespace tavrel::native::linuxapi;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string toUtf8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            check(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else {
            check(c < 0xDC00 || c > 0xDFFF);  // no lone low surrogate
        }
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
    return out;
}

// The bytes an escaped decoding came from: escapes give their byte back.
std::string escapedToBytes(const std::u16string& text)
{
    std::u16string valid;
    std::string out;
    for (char16_t unit : text) {
        if (unit >= 0xDC80 && unit <= 0xDCFF && (valid.empty() || valid.back() < 0xD800 ||
                                                  valid.back() > 0xDBFF)) {
            out += toUtf8(valid);
            valid.clear();
            out += char(unit & 0xFF);
        } else {
            valid.push_back(unit);
        }
    }
    return out + toUtf8(valid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 8) {
    case 0: {
        // Well-formed output always; where nothing was replaced, it is the input.
        const std::u16string decoded = utf8ToUtf16(text);
        check(decoded.size() <= text.size());
        const std::string again = toUtf8(decoded);
        if (decoded.find(u'\uFFFD') == std::u16string::npos)
            check(again == text);
        break;
    }
    case 1: {
        const std::string unit = serviceUnitFromCgroup(text);
        check(unit.find('/') == std::string::npos && unit.find('\n') == std::string::npos);
        check(unit.empty() || text.find(unit + ".service") != std::string_view::npos);
        break;
    }
    case 2: {
        const auto first = text.find('\xFE');
        const auto second = first == std::string_view::npos ? first : text.find('\xFE', first + 1);
        if (second == std::string_view::npos)
            return 0;
        const std::string exe(text.substr(0, first));
        const std::string_view cmdline = text.substr(first + 1, second - first - 1);
        const std::string_view comm = text.substr(second + 1);
        const std::string name =
            chooseProcessName(exe.empty() ? std::nullopt : std::optional(exe), cmdline, comm);
        check(name.find('/') == std::string::npos || name == comm.substr(0, name.size()));
        break;
    }
    case 3: {
        // Nothing is lost: the bytes come back exactly.
        const std::u16string decoded = utf8ToUtf16(text, IllFormed::escape);
        check(decoded.size() <= text.size());
        check(escapedToBytes(decoded) == text);
        break;
    }
    case 4: {
        if (const auto stat = parseProcStat(text))
            check(text.find(stat->state) != std::string_view::npos);
        break;
    }
    case 5: {
        const std::string line = joinCommandLine(text);
        check(line.find('\0') == std::string::npos);
        check(line.empty() == (text.find_first_not_of('\0') == std::string_view::npos));
        break;
    }
    case 6:
        parseBootTime(text);
        parseRealUid(text);
        break;
    case 7: {
        const std::u16string units = utf8ToUtf16(text, IllFormed::escape);
        const std::size_t room = units.empty() ? 0 : data[0] % (units.size() + 1);
        const std::u16string_view cut = cutUtf16(units, room);
        check(cut.size() <= room && units.starts_with(cut));
        check(cut.size() + 1 >= room);
        check(cut.empty() || cut.back() < 0xD800 || cut.back() > 0xDBFF ||
              cut.size() == units.size() || units[cut.size()] < 0xDC00 ||
              units[cut.size()] > 0xDFFF);
        break;
    }
    }
    return 0;
}
