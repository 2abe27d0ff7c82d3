// SPDX-License-Identifier: MIT
#include "port_names.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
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
    if (name.empty() || !parsePortField(portField, entry.port, protocol))
        return std::nullopt;
    entry.name = name;
    entry.protocol = protocol;
    for (std::string_view alias = nextField(line, at); !alias.empty(); alias = nextField(line, at))
        entry.aliases.emplace_back(alias);
    return entry;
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
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return {};
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad())
        return {};
    return PortNames(parseServices(text));
}

const PortNames& systemPortNames()
{
    static const PortNames names = readPortNames(servicesFilePath());
    return names;
}

}  // namespace tavrel::native
