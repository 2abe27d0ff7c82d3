// SPDX-License-Identifier: MIT
// The services-file parser and the port table built from it. Input: the text
// of a services file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "native/port_names.h"

using namespace tavrel::native;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool isField(std::string_view text)
{
    return !text.empty() && text.find_first_of(" \t\r\v\f\n#") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<ServiceLine> lines = parseServices(text);
    for (const ServiceLine& line : lines) {
        check(isField(line.name));
        check(isField(line.protocol));
        for (const std::string& alias : line.aliases)
            check(isField(alias));
    }

    // Every TCP or UDP line's port is named, by that line or an earlier one
    // for the same port and protocol.
    const PortNames names(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ServiceLine& line = lines[i];
        if (line.protocol != "tcp" && line.protocol != "udp")
            continue;
        const std::string* name = names.find(line.port, line.protocol == "tcp");
        check(name != nullptr);
        bool earlier = false;
        for (std::size_t j = 0; j <= i && !earlier; ++j)
            earlier = lines[j].port == line.port && lines[j].protocol == line.protocol
                      && lines[j].name == *name;
        check(earlier);
    }
    for (const bool tcp : {true, false}) {
        for (std::uint32_t port = 0; port <= 0xFFFF; ++port) {
            const int index = names.indexOf(std::uint16_t(port), tcp);
            check(index >= -1 && index < int(names.names().size()));
        }
    }
    return 0;
}
