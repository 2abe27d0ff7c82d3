// SPDX-License-Identifier: MIT
// The services file: its lines, the port → name table built from them, and
// reading it from disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "native/port_names.h"

using namespace tavrel::native;

namespace {

// A services file as the systems write them: aligned columns, tabs, comments
// of their own and after entries, aliases, protocols other than TCP and UDP,
// a port named twice for one protocol, CRLF line ends, no final line end.
constexpr std::string_view fixture =
    "# Network services, Internet style\r\n"
    "#\r\n"
    "\r\n"
    "echo            7/tcp\r\n"
    "discard         9/udp     sink null\r\n"
    "ftp\t\t21/tcp\r\n"
    "http\t\t80/tcp\t\twww\t\t# WorldWideWeb HTTP\r\n"
    "http            80/udp\r\n"
    "www-alt         80/tcp    # a second name for a named port\r\n"
    "https           443/tcp   MCom\r\n"
    "https           443/udp\r\n"
    "rtmp            1/ddp\r\n"
    "amqp            5672/sctp\r\n"
    "   \t \r\n"
    "highest         65535/tcp";

void writeFile(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), std::streamsize(text.size()));
}

}  // namespace

TEST(ParseServices, EntriesOfAServicesFile)
{
    const std::vector<ServiceLine> expected{
        {"echo", 7, "tcp", {}},
        {"discard", 9, "udp", {"sink", "null"}},
        {"ftp", 21, "tcp", {}},
        {"http", 80, "tcp", {"www"}},
        {"http", 80, "udp", {}},
        {"www-alt", 80, "tcp", {}},
        {"https", 443, "tcp", {"MCom"}},
        {"https", 443, "udp", {}},
        {"rtmp", 1, "ddp", {}},
        {"amqp", 5672, "sctp", {}},
        {"highest", 65535, "tcp", {}},
    };
    EXPECT_EQ(parseServices(fixture), expected);
}

TEST(ParseServices, LinesOfTheWrongShapeAreSkipped)
{
    const struct {
        std::string_view line;
        std::optional<ServiceLine> entry;
    } cases[] = {
        {"name", std::nullopt},
        {"name 80", std::nullopt},
        {"name /tcp", std::nullopt},
        {"name 80/", std::nullopt},
        {"name x80/tcp", std::nullopt},
        {"name 8x0/tcp", std::nullopt},
        {"name -1/tcp", std::nullopt},
        {"name 65536/tcp", std::nullopt},
        {"name 99999999999999999999/tcp", std::nullopt},
        {"80/tcp", std::nullopt},          // a port field alone: no name
        {"#name 80/tcp", std::nullopt},
        {"name#x 80/tcp", std::nullopt},   // the comment takes the port field with it
        {"name 80/tcp#comment", ServiceLine{"name", 80, "tcp", {}}},
        {"name 080/tcp", ServiceLine{"name", 80, "tcp", {}}},
        {"name 0/udp", ServiceLine{"name", 0, "udp", {}}},
        {"name 80/tcp/x", ServiceLine{"name", 80, "tcp/x", {}}},
        {"\t name \t 80/tcp \t a \t b \t", ServiceLine{"name", 80, "tcp", {"a", "b"}}},
        {"name 80/tcp a#b c", ServiceLine{"name", 80, "tcp", {"a"}}},
    };
    for (const auto& c : cases) {
        const std::vector<ServiceLine> lines = parseServices(c.line);
        if (c.entry) {
            ASSERT_EQ(lines.size(), 1u) << c.line;
            EXPECT_EQ(lines[0], *c.entry) << c.line;
        } else {
            EXPECT_TRUE(lines.empty()) << c.line;
        }
    }
}

TEST(PortNames, FirstNameOfAPortForTcpAndUdpEach)
{
    const PortNames names(parseServices(fixture));
    const struct {
        std::uint16_t port;
        bool tcp;
        const char* name;  // null: unnamed
    } cases[] = {
        {80, true, "http"},  // not www-alt, named later
        {80, false, "http"},
        {443, true, "https"},
        {7, true, "echo"},
        {7, false, nullptr},
        {9, false, "discard"},
        {9, true, nullptr},
        {1, true, nullptr},  // ddp
        {1, false, nullptr},
        {5672, true, nullptr},  // sctp
        {65535, true, "highest"},
        {0, true, nullptr},
        {8080, true, nullptr},
    };
    for (const auto& c : cases) {
        const std::string* name = names.find(c.port, c.tcp);
        if (c.name) {
            ASSERT_NE(name, nullptr) << c.port << (c.tcp ? "/tcp" : "/udp");
            EXPECT_EQ(*name, c.name) << c.port;
            EXPECT_EQ(names.names()[std::size_t(names.indexOf(c.port, c.tcp))], c.name);
        } else {
            EXPECT_EQ(name, nullptr) << c.port << (c.tcp ? "/tcp" : "/udp") << ' ' << *name;
            EXPECT_EQ(names.indexOf(c.port, c.tcp), -1);
        }
    }
    // One name for a port on both protocols is kept once.
    EXPECT_EQ(names.indexOf(80, true), names.indexOf(80, false));
    EXPECT_EQ(names.names().size(), 6u);  // echo discard ftp http https highest
}

TEST(PortNames, AnEmptyTableNamesNothing)
{
    for (const PortNames& names : {PortNames(), PortNames(parseServices("# nothing\n"))}) {
        EXPECT_TRUE(names.names().empty());
        for (const std::uint16_t port : {0, 80, 65535}) {
            EXPECT_EQ(names.indexOf(port, true), -1);
            EXPECT_EQ(names.indexOf(port, false), -1);
        }
    }
}

TEST(ReadPortNames, FromAFileOrNothing)
{
    const auto directory = std::filesystem::temp_directory_path()
                           / ("tavrel-services-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(directory);
    const auto file = directory / "services";
    writeFile(file, fixture);

    const PortNames names = readPortNames(file);
    ASSERT_NE(names.find(443, true), nullptr);
    EXPECT_EQ(*names.find(443, true), "https");
    EXPECT_EQ(names.names().size(), 6u);

    EXPECT_TRUE(readPortNames(directory / "missing").names().empty());
    EXPECT_TRUE(readPortNames({}).names().empty());
    std::filesystem::remove_all(directory);
}
