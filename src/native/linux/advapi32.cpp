// SPDX-License-Identifier: MIT
#include "advapi32.h"

#include <memory>
#include <string_view>

#include "handle_table.h"
#include "proc_reader.h"
#include "service_records.h"

namespace tavrel::native::linuxapi {

namespace {

constexpr std::uint32_t ServiceActive = 1;

class ServiceManager final : public HandleObject {};

bool isEmpty(const char16_t* text)
{
    return !text || *text == 0;
}

}  // namespace

Handle OpenSCManagerW(const char16_t* machineName, const char16_t* databaseName, std::uint32_t)
{
    // Only the local machine's active database exists here.
    if (!isEmpty(machineName))
        return 0;
    if (!isEmpty(databaseName) && std::u16string_view(databaseName) != u"ServicesActive")
        return 0;
    return handleTable().add(std::make_shared<ServiceManager>());
}

std::int32_t EnumServicesStatusExW(Handle manager, std::int32_t infoLevel, std::uint32_t serviceType,
                                   std::uint32_t serviceState, std::uint8_t* buffer,
                                   std::uint32_t bufferSize, std::uint32_t* bytesNeeded,
                                   std::uint32_t* servicesReturned, std::uint32_t* resumeHandle,
                                   const char16_t* groupName)
{
    if (!handleTable().find<ServiceManager>(manager) || infoLevel != ScEnumProcessInfo ||
        !bytesNeeded || !servicesReturned)
        return 0;

    // Units are listed only while they have a process, so every one is a running
    // own-process service in no load-order group.
    std::vector<ServiceUnit> units;
    if ((serviceType & ServiceWin32) != 0 && (serviceState & ServiceActive) != 0 &&
        isEmpty(groupName))
        units = ProcReader().serviceUnits();

    // Everything goes out in one call, so there is never a place to resume from.
    if (resumeHandle)
        *resumeHandle = 0;
    const std::size_t needed = serviceRecordsSize(units);
    if (needed > UINT32_MAX) {
        *servicesReturned = 0;
        return 0;
    }
    if (!buffer || bufferSize < needed) {
        // ERROR_MORE_DATA: the size asked for, nothing written.
        *bytesNeeded = static_cast<std::uint32_t>(needed);
        *servicesReturned = 0;
        return 0;
    }
    writeServiceRecords(units, buffer);
    *bytesNeeded = 0;
    *servicesReturned = static_cast<std::uint32_t>(units.size());
    return 1;
}

std::int32_t CloseServiceHandle(Handle handle)
{
    return handleTable().remove<ServiceManager>(handle) ? 1 : 0;
}

}  // namespace tavrel::native::linuxapi
