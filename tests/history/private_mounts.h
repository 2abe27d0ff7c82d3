// SPDX-License-Identifier: MIT
#pragma once

namespace tavrel::test {

// Whether the test process got a mount namespace of its own at start
// (private_mounts.cpp), where it may mount small file systems of its own.
bool inPrivateMounts();

}  // namespace tavrel::test
