// SPDX-License-Identifier: MIT
#include "port_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_map>

namespace tavrel::native {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The next blank-separated field of `line` from `at`, or an empty view at the end.
std::string_view nextField(std::string_view line, std::size_t& at)
{
    while (at < line.size() && isBlank(line[at]))
        ++at;
    const std::size_t start = at;
    while (at < line.size() && !isBlank(line[at]))
        ++at;
    return line.substr(start, at - start);
}

// "443/tcp" → port and protocol.
bool parsePortField(std::string_view field, std::uint16_t& port, std::string_view& protocol)
{
    const std::size_t slash = field.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == field.size())
        return false;
    unsigned value = 0;
    for (const char c : field.substr(0, slash)) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
        if (value > std::numeric_limits<std::uint16_t>::max())
            return false;
    }
    port = std::uint16_t(value);
    protocol = field.substr(slash + 1);
    return true;
}

std::optional<ServiceLine> parseLine(std::string_view line)
{
    if (const std::size_t comment = line.find('#'); comment != std::string_view::npos)
        line = line.substr(0, comment);
    std::size_t at = 0;
    const std::string_view name = nextField(line, at);
    const std::string_view portField = nextField(line, at);
    ServiceLine entry;
    std::string_view protocol;
    if (name.empty() || name.size() > MaxServiceNameSize
        || !parsePortField(portField, entry.port, protocol))
        return std::nullopt;
    entry.name = name;
    entry.protocol = protocol;
    for (std::string_view alias = nextField(line, at); !alias.empty(); alias = nextField(line, at))
        entry.aliases.emplace_back(alias);
    return entry;
}

#if defined(_WIN32)
// The C runtime's descriptors: this layer includes no Windows header. Opening
// a pipe there does not wait for its other end.
int openForReading(const std::filesystem::path& file)
{
    return ::_wopen(file.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
bool isRegularFile(int fd, long long& size)
{
    struct _stat64 status {};
    if (::_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    size = status.st_size;
    return true;
}
long long readSome(int fd, char* into, std::size_t count)
{
    return ::_read(fd, into, static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30)));
}
void closeFile(int fd) { ::_close(fd); }
#else
// Opening a FIFO for reading waits for a writer, which could hold every scan
// for good: the open does not wait, and what it opened is looked at first.
int openForReading(const std::filesystem::path& file)
{
    return ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
bool isRegularFile(int fd, long long& size)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    size = status.st_size;
    return true;
}
long long readSome(int fd, char* into, std::size_t count) { return ::read(fd, into, count); }
void closeFile(int fd) { ::close(fd); }
#endif

// At most `limit` bytes of a regular file; nothing for anything else (a FIFO,
// a device, a folder) or on a read error.
std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::size_t limit)
{
    const int fd = openForReading(file);
    if (fd < 0)
        return std::nullopt;
    const struct Closer {
        int fd;
        ~Closer() { closeFile(fd); }
    } closer{fd};
    long long size = 0;
    if (!isRegularFile(fd, size))
        return std::nullopt;
    // The size told is a hint only: the file may grow or shrink meanwhile.
    std::string text(std::min<std::size_t>(limit, std::size_t(std::max(0LL, size))), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (used == limit)
                break;
            text.resize(std::min(limit, std::max<std::size_t>(used * 2, 64 * 1024)));
        }
        const long long n = readSome(fd, text.data() + used, text.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        used += std::size_t(n);
    }
    text.resize(used);
    return text;
}

}  // namespace

std::vector<ServiceLine> parseServices(std::string_view text)
{
    std::vector<ServiceLine> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (auto entry = parseLine(text.substr(0, end)))
            lines.push_back(std::move(*entry));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

PortNames::PortNames(const std::vector<ServiceLine>& lines)
{
    constexpr std::size_t Ports = std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1;
    // A slot holds 1 + an index in 16 bits; a file with more distinct names
    // than that keeps the first ones.
    constexpr std::size_t MaxNames = std::numeric_limits<std::uint16_t>::max();
    std::unordered_map<std::string_view, std::uint16_t> slotOfName;
    for (const ServiceLine& line : lines) {
        const bool tcp = line.protocol == "tcp";
        if (!tcp && line.protocol != "udp")
            continue;
        std::vector<std::uint16_t>& byPort = tcp ? m_tcp : m_udp;
        if (byPort.empty())
            byPort.resize(Ports);
        if (byPort[line.port] != 0)
            continue;
        auto found = slotOfName.find(line.name);
        if (found == slotOfName.end()) {
            if (m_names.size() == MaxNames)
                continue;
            m_names.push_back(line.name);
            found = slotOfName.emplace(line.name, std::uint16_t(m_names.size())).first;
        }
        byPort[line.port] = found->second;
    }
}

std::filesystem::path servicesFilePath()
{
#if defined(_WIN32)
    // Every Windows process inherits SystemRoot; windir names the same folder.
    for (const wchar_t* variable : {L"SystemRoot", L"windir"}) {
        if (const wchar_t* root = _wgetenv(variable); root && *root)
            return std::filesystem::path(root) / L"System32" / L"drivers" / L"etc" / L"services";
    }
    return {};
#else
    return "/etc/services";
#endif
}

PortNames readPortNames(const std::filesystem::path& file)
{
    if (file.empty())
        return {};
    // One byte over the limit tells a file cut short from one of just that size.
    std::optional<std::string> text = readRegularFile(file, MaxServicesFileSize + 1);
    if (!text)
        return {};
    // Cut at the limit, the last line may be a piece of one: drop it.
    if (text->size() > MaxServicesFileSize) {
        text->resize(MaxServicesFileSize);
        const std::size_t lastEnd = text->rfind('\n');
        text->resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }
    return PortNames(parseServices(*text));
}

const PortNames& systemPortNames()
{
    static const PortNames names = readPortNames(servicesFilePath());
    return names;
}

}  // namespace tavrel::native
