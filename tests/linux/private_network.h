// SPDX-License-Identifier: MIT
#pragma once

// A test that links private_network.cpp runs in a network namespace of its
// own, with only a loopback interface: the sockets it finds are its own and
// tests running beside it cannot change what it sees.

namespace tavrel::test {

// Whether the process got its own network namespace; false where the system
// refused one (no CAP_SYS_ADMIN), and the test then shares the machine's.
bool inPrivateNetwork();

}  // namespace tavrel::test
