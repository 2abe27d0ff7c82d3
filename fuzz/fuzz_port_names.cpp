// SPDX-License-Identifier: MIT
// The services-file parser and the port table built from it. Input: the text
// of a services file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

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
        check(line.name.size() <= MaxServiceNameSize);
        check(isField(line.protocol));
        for (const std::string& alias : line.aliases)
            check(isField(alias));
    }

    // Every TCP or UDP line's port is named after the first line naming that
    // port for that protocol.
    const PortNames names(lines);
    std::map<std::pair<std::uint16_t, std::string_view>, std::string_view> first;
    for (const ServiceLine& line : lines) {
        if (line.protocol != "tcp" && line.protocol != "udp")
            continue;
        const std::string_view name = first.try_emplace({line.port, line.protocol}, line.name)
                                          .first->second;
        const int index = names.indexOf(line.port, line.protocol == "tcp");
        check(index >= 0 && std::size_t(index) < names.names().size());
        check(names.names()[std::size_t(index)] == name);
    }
    return 0;
}
