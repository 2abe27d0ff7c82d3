// SPDX-License-Identifier: MIT
#include "proc_text.h"

#include <charconv>

namespace tavrel::native::linuxapi {

namespace {

// Decodes text already read from /proc into process names, service units, numbers and command
// lines; it opens no files itself. Lines and fields are cut as views into the caller's text, and
// numbers pass through parseNumber, which accepts a field only as a whole. baseName and
// withoutDeletedMark return such views, so their argument must outlive the result, while the other
// public functions return values of their own. Numeric parsers answer malformed text with an
// absent result; a process outside any service gives an empty string.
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
    // Only the first two colons separate fields, so a path with a colon of its own stays whole:
    // "0::/a:b" gives "0", "" and "/a:b".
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
        // Compares whole entries of the comma list, so a longer name that merely contains this one
        // does not match. Without a comma, substr takes all that is left.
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
        // The strict comparison passes over a component that is just ".service", whose unit name
        // would be empty.
        if (component.size() > ServiceSuffix.size() && component.ends_with(ServiceSuffix))
            unit = component.substr(0, component.size() - ServiceSuffix.size());
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return std::string(unit);
}

template <typename Number>
std::optional<Number> parseNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to fill the text: "12x" stops early, and a value too large for Number sets
    // `error`.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The next field separated by blanks; empty at the end.
std::string_view nextField(std::string_view& text)
{
    const auto begin = text.find_first_not_of(" \t\n");
    if (begin == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(begin);
    const auto end = text.find_first_of(" \t\n");
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return field;
}

// The rest of the line that begins with `key`, or nothing.
std::optional<std::string_view> lineValue(std::string_view text, std::string_view key)
{
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // Matches only at the start of a line, and the value begins right behind `key`, so a key
        // should bring its own separator to avoid matching a longer word.
        if (line.starts_with(key))
            return line.substr(key.size());
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
    return std::nullopt;
}

bool needsQuotes(std::string_view argument)
{
    // An empty argument would vanish between two spaces if it were not quoted. A backslash alone
    // asks for no quotes, being literal where no quote follows.
    return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

// The quoting that splits back to the same argument: backslashes are literal
// unless they come before a quote, where each counts twice.
void appendQuoted(std::string& out, std::string_view argument)
{
    out += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // The odd backslash escapes the quote itself: one backslash and a quote in the argument
        // come out as three backslashes and a quote.
        if (c == '"')
            out.append(2 * backslashes + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote comes next, so backslashes at the end are doubled to keep them from
    // escaping it.
    out.append(2 * backslashes, '\\');
    out += '"';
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
        const std::string_view name = baseName(*exeTarget);
        // A target ending in a slash has no base name, and the choice falls to the command line.
        if (!name.empty())
            return std::string(name);
    }

    std::string_view argument = cmdline.substr(0, cmdline.find('\0'));
    std::string_view candidate = baseName(argument);
    // The kernel cuts comm to 15 characters, so the first argument is used to complete it:
    // "systemd-journal" with "/usr/lib/systemd/systemd-journald" gives "systemd-journald". The
    // search for the cut starts behind that prefix, which keeps blanks inside comm, and "sshd:
    // user" gives "sshd".
    if (!comm.empty() && candidate.starts_with(comm)) {
        const auto cut = candidate.find_first_of(" :", comm.size());
        return std::string(candidate.substr(0, cut));
    }
    // Reached when the command line is empty, as for kernel threads, or when its first argument
    // does not begin with comm.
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
            // The unified hierarchy has number 0 and no controllers, as in
            // "0::/system.slice/cron.service".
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


std::optional<ProcStat> parseProcStat(std::string_view statText)
{
    // The name in parentheses may hold blanks and parentheses itself, so the last one ends it: "7
    // (a) b) S 1" leaves " S 1".
    const auto close = statText.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    // Fields 3 (the state) to 22 (the start), numbered as in proc(5).
    constexpr int First = 3, Last = 22;
    std::string_view fields[Last - First + 1];
    std::string_view rest = statText.substr(close + 1);
    // All 20 fields must be there; a line cut short is refused as a whole.
    for (std::string_view& field : fields) {
        field = nextField(rest);
        if (field.empty())
            return std::nullopt;
    }
    const auto field = [&fields](int number) { return fields[number - First]; };
    const auto parentPid = parseNumber<std::uint32_t>(field(4));
    const auto userTicks = parseNumber<std::uint64_t>(field(14));
    const auto systemTicks = parseNumber<std::uint64_t>(field(15));
    const auto threads = parseNumber<std::uint32_t>(field(20));
    const auto startTicks = parseNumber<std::uint64_t>(field(22));
    if (field(3).size() != 1 || !parentPid || !userTicks || !systemTicks || !threads ||
        !startTicks)
        return std::nullopt;
    return ProcStat{.state = field(3).front(),
                    .parentPid = *parentPid,
                    .userTicks = *userTicks,
                    .systemTicks = *systemTicks,
                    .threads = *threads,
                    .startTicks = *startTicks};
}

std::optional<std::uint64_t> parseBootTime(std::string_view procStatText)
{
    std::optional<std::string_view> value = lineValue(procStatText, "btime ");
    if (!value)
        return std::nullopt;
    return parseNumber<std::uint64_t>(nextField(*value));
}

std::optional<std::uint32_t> parseRealUid(std::string_view statusText)
{
    std::optional<std::string_view> value = lineValue(statusText, "Uid:");
    if (!value)
        return std::nullopt;
    // The first number on the line is the real uid: "Uid: 1000 0 0 0" gives 1000.
    return parseNumber<std::uint32_t>(nextField(*value));
}

std::string joinCommandLine(std::string_view cmdline)
{
    // Each argument ends in a zero byte, so the last one would otherwise be followed by an empty
    // argument. Empty arguments at the very end are dropped too.
    while (!cmdline.empty() && cmdline.back() == '\0')
        cmdline.remove_suffix(1);
    std::string line;
    if (cmdline.empty())
        return line;
    for (;;) {
        const auto end = cmdline.find('\0');
        const std::string_view argument = cmdline.substr(0, end);
        if (needsQuotes(argument))
            appendQuoted(line, argument);
        else
            line += argument;
        if (end == std::string_view::npos)
            return line;
        line += ' ';
        cmdline.remove_prefix(end + 1);
    }
}

}  // namespace tavrel::native::linuxapi
