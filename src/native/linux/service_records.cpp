// SPDX-License-Identifier: MIT
#include "service_records.h"

#include <cstring>
#include <string>

#include "../native_api.h"
#include "utf.h"

namespace tavrel::native::linuxapi {

namespace {

// Lays out units in one caller-supplied buffer: fixed-size records at the front, their UTF-16
// texts packed behind them. The caller sizes the buffer with serviceRecordsSize first, because
// writeServiceRecords takes no length. Both functions derive the texts through the same helpers,
// so a change to what is written must also change what is counted.
constexpr std::size_t ServiceTypeOffset = 16;
constexpr std::size_t CurrentStateOffset = 20;

std::u16string displayName(const ServiceUnit& unit)
{
    return utf8ToUtf16(unit.name + ".service");
}

std::size_t textBytes(const std::u16string& text)
{
    return (text.size() + 1) * sizeof(char16_t);
}

template <typename T>
void put(std::uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

// Copies a zero-terminated text to `at` and gives the byte after it.
std::uint8_t* putText(std::uint8_t* at, const std::u16string& text)
{
    std::memcpy(at, text.c_str(), textBytes(text));
    return at + textBytes(text);
}

}  // namespace

// One unit named "ssh" takes 56 bytes of record, 8 for its name and 24 for "ssh.service", 88 in
// all; an empty list takes 0.
std::size_t serviceRecordsSize(const std::vector<ServiceUnit>& units)
{
    std::size_t size = units.size() * ServiceRecordStride;
    for (const ServiceUnit& unit : units)
        size += textBytes(utf8ToUtf16(unit.name)) + textBytes(displayName(unit));
    return size;
}

void writeServiceRecords(const std::vector<ServiceUnit>& units, std::uint8_t* buffer)
{
    std::uint8_t* text = buffer + units.size() * ServiceRecordStride;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint8_t* record = buffer + i * ServiceRecordStride;
        std::memset(record, 0, ServiceRecordStride);
        // The field holds the absolute address of the text inside this same buffer, so the records
        // are valid only while the buffer stays where it is.
        put<std::uint64_t>(record + ServiceRecordNameOffset, reinterpret_cast<std::uintptr_t>(text));
        text = putText(text, utf8ToUtf16(units[i].name));
        put<std::uint64_t>(record + ServiceRecordDisplayNameOffset,
                           reinterpret_cast<std::uintptr_t>(text));
        text = putText(text, displayName(units[i]));
        put<std::uint32_t>(record + ServiceTypeOffset, ServiceWin32OwnProcess);
        put<std::uint32_t>(record + CurrentStateOffset, ServiceRunning);
        put<std::uint32_t>(record + ServiceRecordPidOffset, units[i].pid);
    }
}

}  // namespace tavrel::native::linuxapi
