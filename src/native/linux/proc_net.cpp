// SPDX-License-Identifier: MIT
#include "proc_net.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "posix_io.h"

namespace tavrel::native::linuxapi {

namespace {

// A cursor over one line: whitespace-separated fields, hex numbers.
class Fields {
public:
    explicit Fields(std::string_view line) : m_rest(line) {}

    // Gives an empty view once the line is used up, and on every later call, so parsers can read
    // on and let the empty field fail.
    std::string_view next()
    {
        const auto begin = m_rest.find_first_not_of(" \t");
        if (begin == std::string_view::npos) {
            m_rest = {};
            return {};
        }
        m_rest.remove_prefix(begin);
        const auto end = std::min(m_rest.find_first_of(" \t"), m_rest.size());
        const auto field = m_rest.substr(0, end);
        m_rest.remove_prefix(end);
        return field;
    }

private:
    std::string_view m_rest;
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Makes parseNumber reject the whole text.
    return -1;
}

// The digit limit is what makes the callers' narrowing casts lossless: 8 hex digits fit 32 bits, 4
// fit 16 and 2 fit 8. A sign or any other stray character makes the result absent.
std::optional<std::uint64_t> parseNumber(std::string_view text, int base, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = base == 16 ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// "0100007F:1F90": the kernel prints each 32-bit word of the address as it
// sits in memory read as a host-order integer, so writing the parsed value
// back in host order restores the network-order bytes.
bool parseEndpoint(std::string_view text, bool ipV6, std::array<std::uint8_t, 16>& address,
                   std::uint16_t& port)
{
    const std::size_t words = ipV6 ? 4 : 1;
    // Each word takes 8 digits, then come a colon and 4 port digits: 13 characters for IPv4, 37
    // for IPv6. Checking this first keeps the fixed offsets below inside `text`.
    if (text.size() != words * 8 + 5 || text[words * 8] != ':')
        return false;
    for (std::size_t w = 0; w < words; ++w) {
        const auto value = parseNumber(text.substr(w * 8, 8), 16, 8);
        if (!value)
            return false;
        const auto word = static_cast<std::uint32_t>(*value);
        // On a little-endian machine 0100007F is stored as the bytes 7F 00 00 01, which is
        // 127.0.0.1.
        std::memcpy(address.data() + w * 4, &word, 4);
    }
    const auto portValue = parseNumber(text.substr(words * 8 + 1), 16, 4);
    if (!portValue)
        return false;
    // The port is kept as the number printed, with no byte swap: "1F90" gives 8080.
    port = static_cast<std::uint16_t>(*portValue);
    return true;
}

std::optional<SocketRecord> parseLine(std::string_view line, bool ipV6)
{
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
    Fields fields(line);
    const auto slot = fields.next();
    // A socket's row begins with its slot number and a colon, as in "0:"; a line without that is
    // no row.
    if (slot.empty() || slot.back() != ':')
        return std::nullopt;
    SocketRecord r;
    if (!parseEndpoint(fields.next(), ipV6, r.localAddress, r.localPort)
        || !parseEndpoint(fields.next(), ipV6, r.remoteAddress, r.remotePort))
        return std::nullopt;
    const auto state = parseNumber(fields.next(), 16, 2);
    if (!state)
        return std::nullopt;
    r.state = static_cast<std::uint8_t>(*state);
    // Passes over tx:rx, tr:when, retrnsmt, uid and timeout, so that the next field is the inode.
    // The pairs joined by a colon count as one field each.
    for (int skip = 0; skip < 5; ++skip)
        fields.next();
    const auto inode = parseNumber(fields.next(), 10, 20);
    if (!inode)
        return std::nullopt;
    r.inode = *inode;
    return r;
}

}  // namespace

void parseProcNet(std::string_view text, bool ipV6, SocketRecords& out)
{
    bool heading = true;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        const auto line = text.substr(0, end);
        // Takes the newline along with the line. After a last line without one, end + 1 would be
        // more than remove_prefix may drop.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (heading) {
            heading = false;
            continue;
        }
        if (auto record = parseLine(line, ipV6))
            out.push_back(*record);
    }
}

// Gathers the whole file before parsing, so a read that fails midway leaves `out` untouched. On
// success the rows are added behind those `out` already holds.
ProcNetRead readProcNet(const std::string& path, bool ipV6, SocketRecords& out)
{
    const UniqueFd file = openAt(AT_FDCWD, path.c_str(), O_RDONLY);
    if (!file)
        return errno == ENOENT ? ProcNetRead::Missing : ProcNetRead::Unreadable;
    const int fd = file.get();
    // seq_file hands out about a page per read; large reads just loop less.
    std::string text;
    std::size_t used = 0;
    bool ok = true;
    for (;;) {
        // With at least 64 KiB free before each read, a result of 0 means the end of the file and
        // not a full buffer. The size doubles from 256 KiB; `used` counts the bytes really read.
        if (text.size() - used < 64 * 1024)
            text.resize(std::max<std::size_t>(text.size() * 2, 256 * 1024));
        const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (!ok)
        return ProcNetRead::Unreadable;
    // Drops the zero bytes that resize put behind the data, which would otherwise be parsed as
    // text.
    text.resize(used);
    parseProcNet(text, ipV6, out);
    return ProcNetRead::Ok;
}

bool kernelWithoutIpV6()
{
    constexpr int Flags = O_PATH | O_DIRECTORY;
    // errno is tested before the second open, which could change it.
    return !openAt(AT_FDCWD, "/proc/sys/net/ipv6", Flags) && errno == ENOENT
           && openAt(AT_FDCWD, "/proc/sys/net/ipv4", Flags);
}

void parseSocketCounts(std::string_view text, SocketCounts& out)
{
    // "TCP: inuse 5 orphan 0 tw 2 alloc 9 mem 1"
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        Fields fields(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::string_view protocol = fields.next();
        if (protocol != "TCP:" && protocol != "UDP:" && protocol != "TCP6:" && protocol != "UDP6:")
            continue;
        // Takes the words behind the protocol in pairs, so the line above adds 5, 0, 2 and 9 to
        // `out`. A key without a value ends the line.
        for (;;) {
            const std::string_view key = fields.next();
            const std::string_view value = fields.next();
            if (key.empty() || value.empty())
                break;
            if (key == "mem")
                continue;
            if (const auto number = parseNumber(value, 10, 20))
                out.push_back(*number);
        }
    }
}

std::optional<SocketCounts> readSocketCounts()
{
    SocketCounts counts;
    const std::optional<std::string> v4 = readFileAt(AT_FDCWD, "/proc/net/sockstat", 4096);
    if (!v4)
        return std::nullopt;
    parseSocketCounts(*v4, counts);
    // No sockstat6 is a kernel without IPv6, whose IPv6 tables stay empty.
    const std::optional<std::string> v6 = readFileAt(AT_FDCWD, "/proc/net/sockstat6", 4096);
    // Relies on readFileAt keeping errno from the failing call. Only a missing file is let
    // through, and the result then holds the counts of the first file alone.
    if (!v6 && errno != ENOENT)
        return std::nullopt;
    if (v6)
        parseSocketCounts(*v6, counts);
    return counts;
}

}  // namespace tavrel::native::linuxapi
