// SPDX-License-Identifier: MIT
#pragma once

// Names of well-known ports from the system's services database, the text file
// that both systems keep in one format: /etc/services on Linux,
// %SystemRoot%\System32\drivers\etc\services on Windows. Each line reads
// "name port/protocol [aliases...]", and "#" starts a comment.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::native {

struct ServiceLine {
    std::string name;
    std::uint16_t port = 0;
    std::string protocol;
    std::vector<std::string> aliases;

    bool operator==(const ServiceLine&) const = default;
};

// The entries of a services file in file order. Lines without a name and a
// "port/protocol" field (port 0 to 65535 in decimal, protocol not empty) are
// skipped; CRLF line ends are taken as well.
std::vector<ServiceLine> parseServices(std::string_view text);

// Port → name for TCP and UDP. Where the file names a port twice for one
// protocol, the first line wins, as the system's own look-up does.
class PortNames {
public:
    PortNames() = default;
    explicit PortNames(const std::vector<ServiceLine>& lines);

    // The position of the port's name in names(), or -1 when it has none.
    int indexOf(std::uint16_t port, bool tcp) const
    {
        const std::vector<std::uint16_t>& byPort = tcp ? m_tcp : m_udp;
        return byPort.empty() ? -1 : int(byPort[port]) - 1;
    }
    // The name, or null.
    const std::string* find(std::uint16_t port, bool tcp) const
    {
        const int index = indexOf(port, tcp);
        return index < 0 ? nullptr : &m_names[std::size_t(index)];
    }
    // Every distinct name, each once.
    const std::vector<std::string>& names() const { return m_names; }

private:
    std::vector<std::string> m_names;
    // One slot per port: 1 + the index of its name, 0 for none. Empty while
    // the protocol names no port, so an empty table costs nothing.
    std::vector<std::uint16_t> m_tcp;
    std::vector<std::uint16_t> m_udp;
};

// Where this system keeps its services file; empty when it cannot be told.
std::filesystem::path servicesFilePath();

// The names in a services file; none when it cannot be read.
PortNames readPortNames(const std::filesystem::path& file);

// The names of servicesFilePath(), read on first use and kept for the run of
// the program. Safe to call first from any thread.
const PortNames& systemPortNames();

}  // namespace tavrel::native
