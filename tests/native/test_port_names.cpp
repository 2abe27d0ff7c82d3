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

// Whatever the file holds, a name is at most MaxServiceNameSize bytes: a longer
// one is not a service's name and its line is skipped. Other bytes of a name
// are kept as the file wrote them; they are made safe where they are shown.
TEST(ParseServices, NamesAreBoundedButOtherwiseKeptAsWritten)
{
    const std::string longest(MaxServiceNameSize, 'n');
    const struct {
        std::string line;
        std::optional<std::string> name;
    } cases[] = {
        {longest + " 80/tcp", longest},
        {longest + "x 80/tcp", std::nullopt},
        {std::string(1 << 20, 'n') + " 80/tcp", std::nullopt},
        {"\xE2\x80\xAEtxt.exe 80/tcp", "\xE2\x80\xAEtxt.exe"},  // right-to-left override
        {"a\x1B[31mred 80/tcp", "a\x1B[31mred"},                 // terminal escape
        {"bad\xC3\x28utf8 80/tcp", "bad\xC3\x28utf8"},
        {std::string("nul\0name 80/tcp", 15), std::string("nul\0name", 8)},
    };
    for (const auto& c : cases) {
        const std::vector<ServiceLine> lines = parseServices(c.line);
        if (c.name) {
            ASSERT_EQ(lines.size(), 1u) << c.line.substr(0, 80);
            EXPECT_EQ(lines[0].name, *c.name);
        } else {
            EXPECT_TRUE(lines.empty()) << c.line.substr(0, 80);
        }
    }
}

// A services file longer than the limit: the whole lines within the limit are
// read, the rest is not; a line the limit cuts through is no entry. A file of
// just the limit's size is read to its last byte.
TEST(ReadPortNames, ReadsNoMoreThanTheLimit)
{
    const auto directory = std::filesystem::temp_directory_path()
                           / ("tavrel-services-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(directory);
    const auto file = directory / "services";

    // Lines of 128 bytes: "p<port> <port>/tcp #---…", the last without its line end.
    constexpr std::size_t LineSize = 128;
    static_assert(MaxServicesFileSize % LineSize == 0);
    const auto line = [](const std::string& name, unsigned port, bool end = true) {
        std::string text = name + " " + std::to_string(port) + "/tcp #";
        text.resize(LineSize - 1, '-');
        return end ? text + "\n" : text + "-";
    };
    constexpr unsigned Lines = MaxServicesFileSize / LineSize;
    std::string text;
    text.reserve(MaxServicesFileSize + 64 * 1024);
    for (unsigned port = 1; port < Lines; ++port)
        text += line("p" + std::to_string(port), port);

    // Just the limit: read whole, the unended last line too.
    writeFile(file, text + line("last", 50000, false));
    const PortNames whole = readPortNames(file);
    ASSERT_NE(whole.find(50000, true), nullptr);
    EXPECT_EQ(*whole.find(50000, true), "last");

    // Past the limit: the limit cuts through a line that names its port
    // before the cut.
    std::string cut = line("cut", 50001);
    cut.insert(cut.size() - 1, LineSize, '-');
    text += cut;
    for (unsigned port = 60000; port < 61000; ++port)
        text += line("after", port);
    writeFile(file, text);
    const PortNames limited = readPortNames(file);
    ASSERT_NE(limited.find(Lines - 1, true), nullptr);
    EXPECT_EQ(*limited.find(Lines - 1, true), "p" + std::to_string(Lines - 1));
    EXPECT_EQ(limited.find(50001, true), nullptr) << "the line the limit cuts";
    EXPECT_EQ(limited.find(60000, true), nullptr) << "a line past the limit";
    std::filesystem::remove_all(directory);
}
