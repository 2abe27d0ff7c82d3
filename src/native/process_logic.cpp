// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "process_info_p.h"

namespace tavrel::native {

namespace {

constexpr std::size_t PathBufferUnits = 32768;

void writeU32(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = std::uint8_t(value >> (8 * i));
}

// The zero-terminated text a service record points to. The service manager puts
// its texts inside the enumeration buffer; an address outside it, or a text that
// runs to the buffer's end without a zero, is a broken record and gives nothing
// rather than a read of memory that is not ours.
std::optional<std::u16string> readBufferText(const NativeBlock& buffer, std::uintptr_t address)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t end = begin + buffer.size();
    if (address < begin || address >= end)
        return std::nullopt;
    std::u16string text;
    for (std::uintptr_t at = address; end - at >= 2; at += 2) {
        const char16_t unit = readUnit(buffer.data() + (at - begin));
        if (unit == 0)
            return text;
        text.push_back(unit);
    }
    return std::nullopt;
}

}  // namespace

std::u16string readWideArray(const std::uint8_t* array, std::size_t units)
{
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = readUnit(array + 2 * i);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

ProcessList readProcessList(const ProcessApi& api, NativeHeap& heap)
{
    ProcessList list;
    const Handle snapshot = api.createToolhelp32Snapshot(Th32csSnapProcess, 0);
    if (snapshot == InvalidHandle || snapshot == 0)
        return list;
    HandleGuard<CloseHandleFn> snapshotGuard(api.closeHandle, snapshot);

    NativeBlock entry(heap, ProcessEntrySize);
    writeU32(entry.data(), ProcessEntrySize);
    for (std::int32_t more = api.process32FirstW(snapshot, entry.data()); more != 0;
         more = api.process32NextW(snapshot, entry.data())) {
        const std::uint32_t pid = readU32(entry.data() + ProcessEntryPidOffset);
        list.names.insert_or_assign(pid, readWideArray(entry.data() + ProcessEntryNameOffset));
        list.parents.insert_or_assign(pid, readU32(entry.data() + ProcessEntryParentOffset));
    }
    return list;
}

ProcessNames readProcessNames(const ProcessApi& api, NativeHeap& heap)
{
    return readProcessList(api, heap).names;
}

std::optional<std::u16string> readProcessPath(const ProcessApi& api, NativeHeap& heap,
                                              std::int64_t pid)
{
    if (!fitsPid(pid))
        return std::nullopt;
    const Handle process =
        api.openProcess(ProcessQueryLimitedInformation, 0, static_cast<std::uint32_t>(pid));
    if (process == 0)
        return std::nullopt;
    HandleGuard<CloseHandleFn> processGuard(api.closeHandle, process);

    NativeBlock buffer(heap, PathBufferUnits * sizeof(char16_t));
    NativeBlock sizeCell(heap, sizeof(std::uint32_t));
    auto* size = reinterpret_cast<std::uint32_t*>(sizeCell.data());
    *size = PathBufferUnits;
    if (api.queryFullProcessImageNameW(process, 0, reinterpret_cast<char16_t*>(buffer.data()),
                                       size) == 0)
        return std::nullopt;

    // The size cell, not a search for the zero, says how long the path is; a
    // count beyond the buffer would be a broken answer, never a longer read.
    std::u16string path;
    const std::size_t units = std::min<std::size_t>(*size, PathBufferUnits);
    path.reserve(units);
    for (std::size_t i = 0; i < units; ++i)
        path.push_back(readUnit(buffer.data() + 2 * i));
    return path;
}

ServicesByPid readServicesByPid(const ServiceApi& api, NativeHeap& heap)
{
    ServicesByPid services;
    const Handle manager = api.openSCManagerW(nullptr, nullptr, ScManagerEnumerateService);
    if (manager == 0)
        return services;
    HandleGuard<CloseServiceHandleFn> managerGuard(api.closeServiceHandle, manager);

    NativeBlock bytesNeededCell(heap, sizeof(std::uint32_t));
    NativeBlock servicesReturnedCell(heap, sizeof(std::uint32_t));
    NativeBlock resumeHandleCell(heap, sizeof(std::uint32_t));
    auto* bytesNeeded = reinterpret_cast<std::uint32_t*>(bytesNeededCell.data());
    auto* servicesReturned = reinterpret_cast<std::uint32_t*>(servicesReturnedCell.data());
    auto* resumeHandle = reinterpret_cast<std::uint32_t*>(resumeHandleCell.data());

    // The first call only asks for the size; its result is ERROR_MORE_DATA.
    *resumeHandle = 0;
    api.enumServicesStatusExW(manager, ScEnumProcessInfo, ServiceWin32, ServiceStateAll, nullptr, 0,
                              bytesNeeded, servicesReturned, resumeHandle, nullptr);
    if (*bytesNeeded == 0)
        return services;

    // A service that starts between two calls makes the list longer than the
    // size the first one told: the filling call then fails asking for more,
    // and is made again with that size, a few times at most, from the start
    // of the list each time.
    constexpr int MaxFills = 5;
    std::optional<NativeBlock> buffer;
    for (int fill = 0;; ++fill) {
        const std::uint32_t bufferSize = *bytesNeeded;
        buffer.reset();  // at most one block alive at a time
        buffer.emplace(heap, bufferSize);
        *resumeHandle = 0;
        if (api.enumServicesStatusExW(manager, ScEnumProcessInfo, ServiceWin32, ServiceStateAll,
                                      buffer->data(), bufferSize, bytesNeeded, servicesReturned,
                                      resumeHandle, nullptr) != 0)
            break;
        if (fill + 1 == MaxFills || *bytesNeeded <= bufferSize)
            return services;
    }

    // Records that would end past the buffer are not read, whatever the count says.
    const std::size_t records =
        std::min<std::size_t>(*servicesReturned, buffer->size() / ServiceRecordStride);
    for (std::size_t i = 0; i < records; ++i) {
        const std::uint8_t* record = buffer->data() + i * ServiceRecordStride;
        const std::uintptr_t nameAddress = readAddress(record + ServiceRecordNameOffset);
        const std::uint32_t pid = readU32(record + ServiceRecordPidOffset);
        if (pid == 0 || nameAddress == 0)
            continue;
        if (auto name = readBufferText(*buffer, nameAddress))
            services[pid].push_back(std::move(*name));
    }
    return services;
}

bool isElevated(const std::function<IsUserAnAdminFn>& isUserAnAdmin)
{
    try {
        return isUserAnAdmin() != 0;
    } catch (...) {
        return false;
    }
}

}  // namespace tavrel::native
