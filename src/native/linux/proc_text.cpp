// SPDX-License-Identifier: MIT
#include "proc_text.h"

namespace tavrel::native::linuxapi {

namespace {

constexpr std::string_view DeletedMark = " (deleted)";
constexpr std::string_view ServiceSuffix = ".service";

std::string_view trimNewline(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.remove_suffix(1);
    return text;
}

// The cgroup path of one line "hierarchy:controllers:path", or nothing for a
// line of another shape.
struct CgroupLine {
    std::string_view hierarchy;
    std::string_view controllers;
    std::string_view path;
};

std::optional<CgroupLine> splitCgroupLine(std::string_view line)
{
    const auto first = line.find(':');
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto second = line.find(':', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    return CgroupLine{line.substr(0, first), line.substr(first + 1, second - first - 1),
                      line.substr(second + 1)};
}

bool namesSystemd(std::string_view controllers)
{
    while (!controllers.empty()) {
        const auto comma = controllers.find(',');
        if (controllers.substr(0, comma) == "name=systemd")
            return true;
        if (comma == std::string_view::npos)
            break;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}

std::string unitOfPath(std::string_view path)
{
    std::string_view unit;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        if (component.size() > ServiceSuffix.size() && component.ends_with(ServiceSuffix))
            unit = component.substr(0, component.size() - ServiceSuffix.size());
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return std::string(unit);
}

}  // namespace

std::string_view baseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view withoutDeletedMark(std::string_view exeTarget)
{
    if (exeTarget.ends_with(DeletedMark))
        exeTarget.remove_suffix(DeletedMark.size());
    return exeTarget;
}

std::string chooseProcessName(const std::optional<std::string>& exeTarget, std::string_view cmdline,
                              std::string_view comm)
{
    comm = trimNewline(comm);
    if (exeTarget) {
        const std::string_view name = baseName(withoutDeletedMark(*exeTarget));
        if (!name.empty())
            return std::string(name);
    }

    std::string_view argument = cmdline.substr(0, cmdline.find('\0'));
    std::string_view candidate = baseName(argument);
    if (!comm.empty() && candidate.starts_with(comm)) {
        const auto cut = candidate.find_first_of(" :", comm.size());
        return std::string(candidate.substr(0, cut));
    }
    return std::string(comm);
}

std::string serviceUnitFromCgroup(std::string_view cgroupText)
{
    std::optional<std::string_view> unified;
    std::optional<std::string_view> systemd;
    while (!cgroupText.empty()) {
        const auto newline = cgroupText.find('\n');
        const std::string_view line = cgroupText.substr(0, newline);
        if (auto fields = splitCgroupLine(line)) {
            if (fields->hierarchy == "0" && fields->controllers.empty())
                unified = fields->path;
            else if (namesSystemd(fields->controllers))
                systemd = fields->path;
        }
        if (newline == std::string_view::npos)
            break;
        cgroupText.remove_prefix(newline + 1);
    }
    // Under the hybrid layout both hierarchies are there and name the same unit;
    // the systemd one still answers when the unified one is left at the root.
    std::string unit = unified ? unitOfPath(*unified) : std::string();
    if (unit.empty() && systemd)
        unit = unitOfPath(*systemd);
    return unit;
}

}  // namespace tavrel::native::linuxapi
