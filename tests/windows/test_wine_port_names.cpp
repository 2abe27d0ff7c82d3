// SPDX-License-Identifier: MIT
// The services file of the Windows installation, found through the
// environment and read whole: Wine ships one in its prefix, in the same
// format with CRLF line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "native/port_names.h"

using namespace tavrel::native;

TEST(WinePortNames, TheServicesFileOfTheSystemFolder)
{
    std::wstring path = servicesFilePath().wstring();
    std::transform(path.begin(), path.end(), path.begin(),
                   [](wchar_t c) { return wchar_t(std::towlower(c)); });
    EXPECT_EQ(path, L"c:\\windows\\system32\\drivers\\etc\\services");

    const PortNames& names = systemPortNames();
    EXPECT_EQ(&names, &systemPortNames());  // read once
    const struct {
        std::uint16_t port;
        bool tcp;
        const char* name;
    } cases[] = {
        {80, true, "http"},
        {443, true, "https"},
        {443, false, "https"},
        {53, false, "domain"},
        {22, true, "ssh"},
        {67, false, "bootps"},  // listed twice for UDP: one name all the same
        {21, true, "ftp"},
        {21, false, "fsp"},  // another name on the other protocol
    };
    for (const auto& c : cases) {
        const std::string* name = names.find(c.port, c.tcp);
        ASSERT_NE(name, nullptr) << c.port;
        EXPECT_EQ(*name, c.name) << c.port;
    }
    EXPECT_EQ(names.find(8, true), nullptr);
}
