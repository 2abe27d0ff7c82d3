// SPDX-License-Identifier: MIT
#pragma once

// The fixed native signatures of the system functions the program binds at run
// time. On Windows x64 there is a single calling convention, so these plain
// function types match the exports of the system libraries; on Linux our own
// implementations in native/linux/ are defined with exactly these types.

#include <cstdint>

namespace tavrel::native {

// A handle-sized integer: HANDLE and SC_HANDLE values, -1 for an invalid handle.
using Handle = std::intptr_t;
inline constexpr Handle InvalidHandle = -1;

// Result codes and arguments that the logic relies on.
inline constexpr std::uint32_t NoError = 0;
inline constexpr std::uint32_t ErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t ErrorInvalidParameter = 87;
inline constexpr std::uint32_t AfInet = 2;
inline constexpr std::uint32_t AfInet6 = 23;
inline constexpr std::int32_t TcpTableOwnerPidAll = 5;
inline constexpr std::int32_t UdpTableOwnerPid = 1;
inline constexpr std::uint32_t Th32csSnapProcess = 2;
inline constexpr std::uint32_t ProcessTerminate = 0x0001;
inline constexpr std::uint32_t ProcessQueryLimitedInformation = 0x1000;
inline constexpr std::uint32_t ScManagerEnumerateService = 0x0004;
inline constexpr std::int32_t ScEnumProcessInfo = 0;
inline constexpr std::uint32_t ServiceWin32 = 0x30;
inline constexpr std::uint32_t ServiceStateAll = 3;
// SetTcpEntry: the one state a caller may set, and the answers the logic tells apart.
inline constexpr std::uint32_t MibTcpStateDeleteTcb = 12;
inline constexpr std::uint32_t ErrorAccessDenied = 5;
inline constexpr std::uint32_t ErrorNotSupported = 50;
inline constexpr std::uint32_t ErrorNotElevated = 317;  // what a caller without elevation gets
inline constexpr std::uint32_t ErrorNotFound = 1168;

// Record layouts (x64).
inline constexpr std::size_t ProcessEntrySize = 568;       // PROCESSENTRY32W
inline constexpr std::size_t ProcessEntryPidOffset = 8;    // th32ProcessID
inline constexpr std::size_t ProcessEntryNameOffset = 44;  // szExeFile
inline constexpr std::size_t ProcessEntryNameUnits = 260;
inline constexpr std::size_t ServiceRecordStride = 56;     // ENUM_SERVICE_STATUS_PROCESSW
inline constexpr std::size_t ServiceRecordNameOffset = 0;  // lpServiceName
inline constexpr std::size_t ServiceRecordDisplayNameOffset = 8;
inline constexpr std::size_t ServiceRecordPidOffset = 44;  // dwProcessId
inline constexpr std::size_t TcpRowSize = 20;               // MIB_TCPROW

// iphlpapi.dll
using GetExtendedTableFn = std::uint32_t(void* table, std::uint32_t* size, std::int32_t order,
                                         std::uint32_t addressFamily, std::int32_t tableClass,
                                         std::uint32_t reserved);
using SetTcpEntryFn = std::uint32_t(void* row);
// kernel32.dll
using CreateToolhelp32SnapshotFn = Handle(std::uint32_t flags, std::uint32_t processId);
using Process32WFn = std::int32_t(Handle snapshot, void* entry);
using OpenProcessFn = Handle(std::uint32_t desiredAccess, std::int32_t inheritHandle,
                             std::uint32_t processId);
using QueryFullProcessImageNameWFn = std::int32_t(Handle process, std::uint32_t flags,
                                                  char16_t* buffer, std::uint32_t* size);
using CloseHandleFn = std::int32_t(Handle handle);
using TerminateProcessFn = std::int32_t(Handle process, std::uint32_t exitCode);
// advapi32.dll
using OpenSCManagerWFn = Handle(const char16_t* machineName, const char16_t* databaseName,
                                std::uint32_t desiredAccess);
using EnumServicesStatusExWFn = std::int32_t(Handle manager, std::int32_t infoLevel,
                                             std::uint32_t serviceType, std::uint32_t serviceState,
                                             std::uint8_t* buffer, std::uint32_t bufferSize,
                                             std::uint32_t* bytesNeeded,
                                             std::uint32_t* servicesReturned,
                                             std::uint32_t* resumeHandle,
                                             const char16_t* groupName);
using CloseServiceHandleFn = std::int32_t(Handle handle);
// shell32.dll
using IsUserAnAdminFn = std::int32_t();

}  // namespace tavrel::native
