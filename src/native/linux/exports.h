// SPDX-License-Identifier: MIT
#pragma once

// The system libraries that the program binds at run time, as implemented for
// Linux: each library file name maps to a table of its exports.

#include <string_view>

namespace tavrel::native::linuxapi {

struct Export {
    std::string_view name;
    void* address;
};

struct ExportTable {
    std::string_view library;
    const Export* begin;
    const Export* end;
};

// The table of a library; library names compare case-insensitively, as on
// Windows. Null for a library that is not implemented here.
const ExportTable* findLibrary(std::string_view fileName);

// The address of an export, or null; export names are case-sensitive.
void* findExport(const ExportTable& table, std::string_view name);

}  // namespace tavrel::native::linuxapi
