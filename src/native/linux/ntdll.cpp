// SPDX-License-Identifier: MIT
#include "ntdll.h"

#include <cstring>
#include <string>

#include "process_object.h"
#include "utf.h"

namespace tavrel::native::linuxapi {

namespace {

// A UNICODE_STRING counts its bytes, and the room with the zero after them,
// in 16 bits: 32766 units at most. Longer command lines are cut there (never
// inside a surrogate pair); reading more than could fill that many units is of
// no use.
constexpr std::size_t MaxCommandLineUnits = 32766;
constexpr std::size_t CmdlineReadLimit = 4 * MaxCommandLineUnits;

std::optional<std::u16string> commandLineOf(const ProcessObject& process)
{
    const std::optional<std::string> cmdline = process.readFile("cmdline", CmdlineReadLimit);
    if (!cmdline)
        return std::nullopt;
    // Arguments are file names as often as not: their bytes are kept as a path's are.
    const std::u16string line = utf8ToUtf16(joinCommandLine(*cmdline), IllFormed::escape);
    return std::u16string(cutUtf16(line, MaxCommandLineUnits));
}

}  // namespace

std::int32_t NtQueryInformationProcess(Handle process, std::int32_t infoClass, void* info,
                                       std::uint32_t infoLength, std::uint32_t* returnLength)
{
    if (infoClass != ProcessCommandLineInformation)
        return StatusInvalidInfoClass;
    const auto object = handleTable().find<ProcessObject>(process);
    if (!object)
        return StatusInvalidHandle;
    if (!object->allowsQuery())
        return StatusAccessDenied;
    // A process that is gone has no command line to give.
    const std::optional<std::u16string> commandLine = commandLineOf(*object);
    if (!commandLine)
        return StatusAccessDenied;
    const std::u16string& line = *commandLine;

    // The header, then the text with a zero after it, the buffer address
    // pointing behind the header.
    const std::size_t textBytes = line.size() * sizeof(char16_t);
    const std::size_t needed = UnicodeStringSize + textBytes + sizeof(char16_t);
    if (returnLength)
        *returnLength = static_cast<std::uint32_t>(needed);
    if (!info || infoLength < needed)
        return StatusInfoLengthMismatch;
    auto* bytes = static_cast<std::uint8_t*>(info);
    std::memset(bytes, 0, UnicodeStringSize);
    const auto length = static_cast<std::uint16_t>(textBytes);
    const auto maximumLength = static_cast<std::uint16_t>(textBytes + sizeof(char16_t));
    std::memcpy(bytes, &length, sizeof length);
    std::memcpy(bytes + 2, &maximumLength, sizeof maximumLength);
    std::uint8_t* text = bytes + UnicodeStringSize;
    std::memcpy(bytes + UnicodeStringBufferOffset, &text, sizeof text);
    std::memcpy(text, line.data(), textBytes);
    std::memset(text + textBytes, 0, sizeof(char16_t));
    return StatusSuccess;
}

}  // namespace tavrel::native::linuxapi
