// SPDX-License-Identifier: MIT
#pragma once

// The fixed native signatures of the system functions the program binds at run
// time. On Windows x64 there is a single calling convention, so these plain
// function types match the exports of the system libraries; on Linux our own
// implementations in native/linux/ are defined with exactly these types.

#include <cstddef>
#include <cstdint>

namespace tavrel::native {

// A handle-sized integer: HANDLE and SC_HANDLE values, -1 for an invalid handle.
using Handle = std::intptr_t;
inline constexpr Handle InvalidHandle = -1;

// Result codes and arguments that the logic relies on.
inline constexpr std::uint32_t NoError = 0;
inline constexpr std::uint32_t ErrorAccessDenied = 5;
inline constexpr std::uint32_t ErrorInvalidHandle = 6;
inline constexpr std::uint32_t ErrorInvalidParameter = 87;
inline constexpr std::uint32_t ErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t ErrorNoneMapped = 1332;
inline constexpr std::uint32_t AfInet = 2;
inline constexpr std::uint32_t AfInet6 = 23;
inline constexpr std::int32_t TcpTableOwnerPidAll = 5;
inline constexpr std::int32_t UdpTableOwnerPid = 1;
inline constexpr std::uint32_t Th32csSnapProcess = 2;
inline constexpr std::uint32_t ProcessTerminate = 0x0001;
inline constexpr std::uint32_t ProcessQueryInformation = 0x0400;
inline constexpr std::uint32_t ProcessQueryLimitedInformation = 0x1000;
inline constexpr std::uint32_t ScManagerEnumerateService = 0x0004;
inline constexpr std::int32_t ScEnumProcessInfo = 0;
inline constexpr std::uint32_t ServiceWin32 = 0x30;
inline constexpr std::uint32_t ServiceStateAll = 3;
// SetTcpEntry: the one state a caller may set, and the answers the logic tells apart.
inline constexpr std::uint32_t MibTcpStateDeleteTcb = 12;
inline constexpr std::uint32_t ErrorNotSupported = 50;
inline constexpr std::uint32_t ErrorNotElevated = 317;  // what a caller without elevation gets
inline constexpr std::uint32_t ErrorNotFound = 1168;
inline constexpr std::int32_t ProcessCommandLineInformation = 60;
inline constexpr std::uint32_t TokenQuery = 0x0008;
inline constexpr std::int32_t TokenUserClass = 1;
inline constexpr std::int32_t SidTypeUser = 1;

// NTSTATUS values, as the signed 32-bit numbers ntdll returns.
inline constexpr std::int32_t StatusSuccess = 0;
inline constexpr std::int32_t StatusInvalidInfoClass = std::int32_t(0xC0000003);
inline constexpr std::int32_t StatusInfoLengthMismatch = std::int32_t(0xC0000004);
inline constexpr std::int32_t StatusInvalidHandle = std::int32_t(0xC0000008);
inline constexpr std::int32_t StatusAccessDenied = std::int32_t(0xC0000022);

// Record layouts (x64).
inline constexpr std::size_t ProcessEntrySize = 568;       // PROCESSENTRY32W
inline constexpr std::size_t ProcessEntryPidOffset = 8;    // th32ProcessID
inline constexpr std::size_t ProcessEntryParentOffset = 32;  // th32ParentProcessID
inline constexpr std::size_t ProcessEntryNameOffset = 44;  // szExeFile
inline constexpr std::size_t ProcessEntryNameUnits = 260;
inline constexpr std::size_t ServiceRecordStride = 56;     // ENUM_SERVICE_STATUS_PROCESSW
inline constexpr std::size_t ServiceRecordNameOffset = 0;  // lpServiceName
inline constexpr std::size_t ServiceRecordDisplayNameOffset = 8;
inline constexpr std::size_t ServiceRecordPidOffset = 44;  // dwProcessId
inline constexpr std::size_t TcpRowSize = 20;               // MIB_TCPROW
inline constexpr std::size_t UnicodeStringSize = 16;       // UNICODE_STRING: Length, MaximumLength,
inline constexpr std::size_t UnicodeStringBufferOffset = 8;  // padding, then the Buffer address
inline constexpr std::size_t TokenUserSidOffset = 0;       // TOKEN_USER: User.Sid, then Attributes
inline constexpr std::size_t FileTimeSize = 8;             // FILETIME: low, then high 32 bits

// iphlpapi.dll
using GetExtendedTableFn = std::uint32_t(void* table, std::uint32_t* size, std::int32_t order,
                                         std::uint32_t addressFamily, std::int32_t tableClass,
                                         std::uint32_t reserved);
using SetTcpEntryFn = std::uint32_t(void* row);
// GetPerTcpConnectionEStats / GetPerTcp6ConnectionEStats: `row` is a MIB_TCPROW
// or a MIB_TCP6ROW (connection_stats_layout.h); each of the three buffers may
// be null, with its size 0.
using GetPerTcpConnectionEStatsFn = std::uint32_t(void* row, std::int32_t estatsType,
                                                  std::uint8_t* rw, std::uint32_t rwVersion,
                                                  std::uint32_t rwSize, std::uint8_t* ros,
                                                  std::uint32_t rosVersion, std::uint32_t rosSize,
                                                  std::uint8_t* rod, std::uint32_t rodVersion,
                                                  std::uint32_t rodSize);
// SetPerTcpConnectionEStats / SetPerTcp6ConnectionEStats
using SetPerTcpConnectionEStatsFn = std::uint32_t(void* row, std::int32_t estatsType,
                                                  std::uint8_t* rw, std::uint32_t rwVersion,
                                                  std::uint32_t rwSize, std::uint32_t offset);

// Exports our Linux "iphlpapi.dll" has and Windows does not; a caller looks
// for them and does without where they are missing. The kernel names every
// socket by a cookie for its whole life, which lets a caller act on the very
// socket it saw, where addresses and ports alone may by then name another.
//
// GetTcpTableCookies: the cookies of the rows of the TCP table of
// `addressFamily` that GetExtendedTcpTable last filled for the calling thread,
// in row order; the count in and out as with the tables' sizes.
using GetTcpTableCookiesFn = std::uint32_t(std::uint32_t addressFamily, std::uint64_t* cookies,
                                           std::uint32_t* count);
// SetTcpTableTraffic: whether the calling thread's next TCP table reads also
// count each connection's payload bytes (nonzero: yes). Counting makes the
// kernel fill its connection statistics for every socket, so it is off until
// asked for.
using SetTcpTableTrafficFn = std::uint32_t(std::int32_t enabled);
// What GetTcpTableTraffic says of one row; the status numbers follow
// TrafficStatus (win32_ports.h).
struct TcpRowTraffic {
    std::uint32_t status = 0;
    std::uint32_t reserved = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
};
inline constexpr std::uint32_t RowTrafficNotAsked = 0;
inline constexpr std::uint32_t RowTrafficCounted = 1;
inline constexpr std::uint32_t RowTrafficNotApplicable = 2;
inline constexpr std::uint32_t RowTrafficNoData = 3;
// GetTcpTableTraffic: the counts of the rows of the TCP table of
// `addressFamily` that GetExtendedTcpTable last filled for the calling thread,
// in row order; the count in and out as with the cookies.
using GetTcpTableTrafficFn = std::uint32_t(std::uint32_t addressFamily, TcpRowTraffic* rows,
                                           std::uint32_t* count);
// One TCP socket named by its endpoints and its cookie.
struct TcpSocketId {
    std::uint32_t addressFamily = 0;      // AfInet or AfInet6
    std::uint8_t localAddress[16] = {};   // network order; IPv4 in the first 4 bytes
    std::uint8_t remoteAddress[16] = {};
    std::uint16_t localPort = 0;          // host order
    std::uint16_t remotePort = 0;
    std::uint32_t scopeId = 0;            // the interface of a link-local IPv6 address
    std::uint64_t cookie = 0;
};
// DestroyTcpSocket: drops that socket as SetTcpEntry drops a connection, with
// SetTcpEntry's result codes; ERROR_NOT_FOUND when no socket has both the
// endpoints and the cookie.
using DestroyTcpSocketFn = std::uint32_t(const TcpSocketId* socket);
// The sockets the system closed, as it reports them while they close: on
// Linux the kernel's sock_diag notices of destroyed sockets, which also name
// the sockets that opened and closed between two scans. Windows has no such
// report; there the exports are missing and a caller does without.
//
// One closed socket, as the system saw it last. Linux wipes the endpoints and
// counts of a TCP socket that its own side aborted (a close with SO_LINGER 0
// resets the connection and clears them before the socket is destroyed):
// such a notice has its cookie, family and protocol, but no local address,
// no remote port and zero bytes (the local port and the remote address are
// left, as seen on loopback); the last scan's row with that cookie tells the rest.
struct SocketCloseNotice {
    std::uint32_t addressFamily = 0;      // AfInet or AfInet6
    std::uint32_t protocol = 0;           // IPPROTO_TCP (6) or IPPROTO_UDP (17)
    std::uint8_t localAddress[16] = {};   // network order; IPv4 in the first 4 bytes
    std::uint8_t remoteAddress[16] = {};  // zero for a socket without a peer
    std::uint16_t localPort = 0;          // host order
    std::uint16_t remotePort = 0;
    std::uint32_t scopeId = 0;            // the interface of a link-local IPv6 address
    std::uint32_t stateCode = 0;          // TCP: the last MIB_TCP_STATE; UDP: 0
    std::uint32_t uid = 0;                // the owning user, as the system numbers users
    std::uint64_t cookie = 0;             // the name it had in the tables (GetTcpTableCookies)
    // For TCP, the payload bytes of its whole life where the system counted
    // them (status RowTrafficCounted); RowTrafficNoData otherwise, and
    // RowTrafficNotApplicable for UDP.
    TcpRowTraffic traffic;
    std::int64_t readUtcMs = 0;           // when the notice was read: ms since 1970-01-01 UTC
    std::int64_t readMonotonicNs = 0;     // and on a clock that never steps, for ordering
};
// Receives the notices read in one burst, on a thread of the listener's own,
// which no other batch overtakes; it may take its time, the reading goes on.
using SocketCloseNoticesFn = void(void* context, const SocketCloseNotice* notices,
                                  std::uint32_t count);
// StartSocketCloseNotices: starts a listener that hands each burst to
// `deliver`, keeping at most `queueBound` notices the callback has not taken
// yet (more are counted lost). NoError with `*listener` set, or an error code.
using StartSocketCloseNoticesFn = std::uint32_t(SocketCloseNoticesFn* deliver, void* context,
                                                std::uint32_t queueBound, Handle* listener);
// What a listener could not hand on, each count since it started.
struct SocketCloseNoticeLosses {
    std::uint64_t queueFull = 0;      // read, but the callback lagged a whole queue behind
    std::uint64_t systemDropped = 0;  // dropped by the system before we could read them
    // Times the system said it dropped some without saying how many: the
    // number lost then is unknown, and not in systemDropped.
    std::uint64_t droppedUncounted = 0;
    std::uint64_t undecodable = 0;    // notices too short or without a protocol
};
using GetSocketCloseNoticeLossesFn = std::uint32_t(Handle listener,
                                                   SocketCloseNoticeLosses* losses);
// StopSocketCloseNotices: stops reading, hands on what was read, waits until
// the last callback returned, and frees the listener; not from the callback
// (ERROR_INVALID_PARAMETER), which would wait for itself.
using StopSocketCloseNoticesFn = std::uint32_t(Handle listener);
// kernel32.dll
using CreateToolhelp32SnapshotFn = Handle(std::uint32_t flags, std::uint32_t processId);
using Process32WFn = std::int32_t(Handle snapshot, void* entry);
using OpenProcessFn = Handle(std::uint32_t desiredAccess, std::int32_t inheritHandle,
                             std::uint32_t processId);
using QueryFullProcessImageNameWFn = std::int32_t(Handle process, std::uint32_t flags,
                                                  char16_t* buffer, std::uint32_t* size);
using CloseHandleFn = std::int32_t(Handle handle);
using TerminateProcessFn = std::int32_t(Handle process, std::uint32_t exitCode);
// Each time argument points at one FILETIME.
using GetProcessTimesFn = std::int32_t(Handle process, void* creationTime, void* exitTime,
                                       void* kernelTime, void* userTime);
using GetLastErrorFn = std::uint32_t();
// ntdll.dll
using NtQueryInformationProcessFn = std::int32_t(Handle process, std::int32_t infoClass,
                                                 void* info, std::uint32_t infoLength,
                                                 std::uint32_t* returnLength);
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
using OpenProcessTokenFn = std::int32_t(Handle process, std::uint32_t desiredAccess, Handle* token);
using GetTokenInformationFn = std::int32_t(Handle token, std::int32_t infoClass, void* info,
                                           std::uint32_t infoLength, std::uint32_t* returnLength);
// The sizes count UTF-16 units: in, the room of the buffer; out, the text's
// length on success, the room needed (with the zero) when it did not fit.
using LookupAccountSidWFn = std::int32_t(const char16_t* systemName, const void* sid,
                                         char16_t* name, std::uint32_t* nameUnits,
                                         char16_t* domain, std::uint32_t* domainUnits,
                                         std::int32_t* use);
// shell32.dll
using IsUserAnAdminFn = std::int32_t();

}  // namespace tavrel::native
