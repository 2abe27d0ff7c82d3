// SPDX-License-Identifier: MIT
#pragma once

// "iphlpapi.dll" on Linux: the extended TCP and UDP tables with owner pids,
// in the MIB row layouts and with the result codes of the Windows functions.

#include "../native_api.h"

namespace tavrel::native::linuxapi {

GetExtendedTableFn GetExtendedTcpTable;
GetExtendedTableFn GetExtendedUdpTable;
GetTcpTableCookiesFn GetTcpTableCookies;
SetTcpTableTrafficFn SetTcpTableTraffic;
GetTcpTableTrafficFn GetTcpTableTraffic;

}  // namespace tavrel::native::linuxapi
