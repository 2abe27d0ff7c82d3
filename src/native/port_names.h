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

// The most of a services file that is read. The systems' own files are well
// under 1 MiB; anything longer is not a services file, and reading it whole
// would hold every scan (the file may be anything an administrator points the
// path at, /dev/zero included).
constexpr std::size_t MaxServicesFileSize = 4 * 1024 * 1024;

// The longest service name taken, in bytes. Registered names have at most 15
// characters; a longer "name" is no name but text a writer of the file chose,
// and it would be shown to the user.
constexpr std::size_t MaxServiceNameSize = 64;

// The entries of a services file in file order. Lines without a name and a
// "port/protocol" field (port 0 to 65535 in decimal, protocol not empty) are
// skipped, and so are lines whose name is longer than MaxServiceNameSize;
// CRLF line ends are taken as well. The name's bytes are kept as they are:
// like a process name, it is another user's text, made safe where it is shown.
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

// The names in a services file; none when it cannot be read or is not a
// regular file (a FIFO or a device is not opened for long: the open does not
// wait for a writer). Of a file longer than MaxServicesFileSize, the whole
// lines within that size are read.
PortNames readPortNames(const std::filesystem::path& file);

// The names of servicesFilePath(), read on first use and kept for the run of
// the program. Safe to call first from any thread.
const PortNames& systemPortNames();

}  // namespace tavrel::native
