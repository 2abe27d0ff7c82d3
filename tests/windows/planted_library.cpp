// SPDX-License-Identifier: MIT
// A harmless library that the planting test puts beside its program under the
// name of a system library. It has none of the system library's exports, only
// one that no system library has.
extern "C" __declspec(dllexport) int TavrelPlanted()
{
    return 42;
}
