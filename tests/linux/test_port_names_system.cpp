// SPDX-License-Identifier: MIT
// The system's services file: every port name we read must be the one the C
// library's own look-up gives for it, on both protocols.
#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "native/port_names.h"

using namespace tavrel::native;

namespace {

// True when getservbyport() answers from /etc/services alone: the services
// sources of nsswitch.conf are "files", or a "db" whose database is absent.
bool lookupReadsTheFile()
{
    std::ifstream config("/etc/nsswitch.conf");
    for (std::string line; std::getline(config, line);) {
        if (line.rfind("services:", 0) != 0)
            continue;
        std::istringstream sources(line.substr(9));
        bool files = false;
        for (std::string source; sources >> source;) {
            if (source == "files")
                files = true;
            else if (source != "db" || std::filesystem::exists("/var/db/services.db"))
                return false;
        }
        return files;
    }
    return true;  // no line: the C library reads the file
}

}  // namespace

TEST(SystemPortNames, AgreeWithTheCLibrarysLookup)
{
    EXPECT_EQ(servicesFilePath(), std::filesystem::path("/etc/services"));
    if (!std::filesystem::exists("/etc/services"))
        GTEST_SKIP() << "this system has no /etc/services";
    if (!lookupReadsTheFile())
        GTEST_SKIP() << "getservbyport() answers from more than /etc/services here";

    const PortNames& names = systemPortNames();
    EXPECT_EQ(&names, &systemPortNames());  // read once

    // Every port and protocol the C library lists; for each, its own look-up.
    std::set<std::pair<unsigned, std::string>> listed;
    ::setservent(1);
    while (const servent* entry = ::getservent())
        listed.emplace(ntohs(std::uint16_t(entry->s_port)), entry->s_proto);
    ::endservent();
    int named = 0;
    for (const auto& [port, protocol] : listed) {
        if (protocol != "tcp" && protocol != "udp")
            continue;
        const servent* entry = ::getservbyport(int(htons(std::uint16_t(port))), protocol.c_str());
        ASSERT_NE(entry, nullptr) << port << '/' << protocol;
        const std::string* name = names.find(std::uint16_t(port), protocol == "tcp");
        ASSERT_NE(name, nullptr) << port << '/' << protocol << " should be " << entry->s_name;
        EXPECT_EQ(*name, entry->s_name) << port << '/' << protocol;
        ++named;
    }
    ::endservent();
    // And nothing that it does not list.
    for (const bool tcp : {true, false}) {
        for (unsigned port = 0; port <= 65535; ++port) {
            if (const std::string* name = names.find(std::uint16_t(port), tcp)) {
                EXPECT_TRUE(listed.contains({port, tcp ? "tcp" : "udp"})) << port << ' ' << *name;
            }
        }
    }
    EXPECT_GT(named, 0);
}
