// SPDX-License-Identifier: MIT
// The Linux process layer's decoders: bytes of /proc to UTF-16, cgroup lines to
// service units, the choice of a process name, a fixture /proc tree, and the
// service records as the logic reads them back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "native/linux/proc_reader.h"
#include "native/linux/proc_text.h"
#include "native/linux/service_records.h"
#include "native/linux/utf.h"
#include "native/process_info_p.h"

using namespace tavrel::native;
using namespace tavrel::native::linuxapi;

namespace {

// One input and its UTF-16 form. The input is a std::string because it may hold zeros and bytes
// that are not UTF-8.
struct Utf8Case {
    const char* what;
    std::string bytes;
    std::u16string expected;
};

class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16, KeepsValidSequencesAndReplacesBrokenOnes)
{
    // Called without a mode, which selects replacement by U+FFFD; the escaping mode is asked for
    // by name further down.
    EXPECT_EQ(utf8ToUtf16(GetParam().bytes), GetParam().expected) << GetParam().what;
}

// The number of U+FFFD matters. A sequence that was valid so far and then stops gives one for all
// its bytes: E2 80 at the end becomes a single mark. A byte that cannot follow its lead breaks the
// sequence at once, so E0 80 80 gives three, since E0 needs A0 to BF next. Decoding resumes at the
// offending byte, which is why D0 9A after E2 80 still gives its letter. The split literal "a\x80"
// "b" keeps the b out of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16,
    ::testing::Values(
        Utf8Case{"ascii", "sshd", u"sshd"},
        Utf8Case{"empty", "", u""},
        Utf8Case{"two, three and four bytes", "\xD0\x9A\xE2\x80\x94\xF0\x9F\x98\x80",
                 u"К—\U0001F600"},
        Utf8Case{"edges of the ranges", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
                 u"\u0080\uFFFF\U0010FFFF"},
        Utf8Case{"embedded zero stays", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        Utf8Case{"stray continuation", "a\x80" "b", u"a\uFFFDb"},
        Utf8Case{"invalid lead bytes", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"overlong three-byte form", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"truncated at the end", "ab\xE2\x80", u"ab\uFFFD"},
        Utf8Case{"truncated before ascii", "\xF0\x9F\x98z", u"\uFFFDz"},
        Utf8Case{"truncated before a new lead", "\xE2\x80\xD0\x9A", u"\uFFFDК"},
        Utf8Case{"latin-1 name", "caf\xE9.bin", u"caf\uFFFD.bin"}));

// File names: every byte that is not UTF-8 becomes a lone surrogate of its
// own, so the name cannot pass for a valid one and its bytes can be had back.
class Utf8Escaped : public ::testing::TestWithParam<Utf8Case> {};

// Here the count is per byte, unlike in replacement: E2 80 gives two units instead of one mark,
// since every byte has to be recoverable.
TEST_P(Utf8Escaped, KeepsValidSequencesAndEscapesEveryBrokenByte)
{
    EXPECT_EQ(utf8ToUtf16(GetParam().bytes, IllFormed::escape), GetParam().expected)
        << GetParam().what;
}

// A broken byte b becomes 0xDC00 + b, so E9 turns into DCE9 and back. An encoded surrogate must be
// escaped byte by byte too: were ED B3 A9 decoded to DCE9, it could not be told from an escaped
// E9.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Escaped,
    ::testing::Values(
        Utf8Case{"valid text is unchanged", "/opt/Код/\xF0\x9F\x98\x80", u"/opt/Код/\U0001F600"},
        Utf8Case{"latin-1 name", "caf\xE9.bin", u"caf\xDCE9.bin"},
        Utf8Case{"each byte of a truncated sequence", "\xE2\x80/x", u"\xDCE2\xDC80/x"},
        Utf8Case{"overlong form", "\xC0\xAF", u"\xDCC0\xDCAF"},
        Utf8Case{"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        Utf8Case{"stray continuation before a valid lead", "\x80\xD0\x9A", u"\xDC80К"}));

struct CutCase {
    const char* what;
    std::u16string text;
    // Counted in UTF-16 units, not characters: U+1F600 takes two of them.
    std::size_t maxUnits;
    std::u16string expected;
};

class CutUtf16 : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutUtf16, NeverSplitsASurrogatePair)
{
    EXPECT_EQ(cutUtf16(GetParam().text, GetParam().maxUnits), GetParam().expected)
        << GetParam().what;
}

// With "abc" and U+1F600 cut at 4, the fourth unit would be a high surrogate whose partner is
// lost, so three units remain. A high surrogate followed by an ordinary x has no partner to lose
// and stays. The result may therefore be one unit shorter than the limit, and even empty when a
// pair meets a limit of 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutUtf16,
    ::testing::Values(
        CutCase{"short enough", u"abc", 3, u"abc"},
        CutCase{"plain cut", u"abcdef", 4, u"abcd"},
        CutCase{"pair at the cut goes whole", u"abc\U0001F600", 4, u"abc"},
        CutCase{"pair before the cut stays", u"ab\U0001F600d", 4, u"ab\U0001F600"},
        CutCase{"pair that fits exactly", u"ab\U0001F600", 4, u"ab\U0001F600"},
        CutCase{"lone high surrogate is an ordinary unit", u"abc\xD800x", 4, u"abc\xD800"},
        CutCase{"nothing", u"\U0001F600", 1, u""}));

// A whole cgroup file and the unit expected from it, without the ".service" suffix. An empty unit
// means that the process belongs to no service.
struct CgroupCase {
    const char* what;
    std::string text;
    std::string unit;
};

class CgroupUnit : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupUnit, FindsTheServiceAProcessRunsIn)
{
    EXPECT_EQ(serviceUnitFromCgroup(GetParam().text), GetParam().unit) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CgroupUnit,
    ::testing::Values(
        CgroupCase{"unified", "0::/system.slice/ssh.service\n", "ssh"},
        CgroupCase{"no newline", "0::/system.slice/systemd-journald.service", "systemd-journald"},
        CgroupCase{"template instance", "0::/system.slice/system-getty.slice/getty@tty1.service\n",
                   "getty@tty1"},
        CgroupCase{"sub-cgroup of a service", "0::/system.slice/docker.service/payload\n", "docker"},
        CgroupCase{"user manager's own service",
                   "0::/user.slice/user-1000.slice/user@1000.service/app.slice/dbus.service\n",
                   "dbus"},
        CgroupCase{"user manager itself",
                   "0::/user.slice/user-1000.slice/user@1000.service/init.scope\n", "user@1000"},
        CgroupCase{"login session", "0::/user.slice/user-1000.slice/session-2.scope\n", ""},
        CgroupCase{"root", "0::/\n", ""},
        CgroupCase{"suffix alone is no name", "0::/system.slice/.service\n", ""},
        CgroupCase{"legacy layout", "12:pids:/system.slice/cron.service\n"
                                    "1:name=systemd:/system.slice/cron.service\n", "cron"},
        CgroupCase{"hybrid layout, unified at the root",
                   "1:name=systemd:/system.slice/cron.service\n0::/\n", "cron"},
        CgroupCase{"only a controller line", "4:memory:/system.slice/cron.service\n", ""},
        CgroupCase{"garbage", "no colons here\n::\n\n", ""},
        CgroupCase{"empty", "", ""}));

struct NameCase {
    const char* what;
    // Without a value the link could not be read; an empty string is a link that was read but
    // names nothing. Both lead to the other sources.
    std::optional<std::string> exe;
    // Arguments end in zero bytes. The cases use the s suffix because a plain literal converted to
    // std::string would stop at the first zero.
    std::string cmdline;
    std::string comm;
    std::string name;
};

class ProcessName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProcessName, IsTheNameAUserKnows)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(chooseProcessName(c.exe, c.cmdline, c.comm), c.name) << c.what;
}

using namespace std::string_literals;

// The exe link comes first, then comm, less its line break. The kernel cuts comm to 15 bytes, so
// "gnome-session-b" may be incomplete, and the first argument's file name replaces it because it
// begins with those 15 bytes. "nginx" is shorter and therefore complete, so the rewritten "nginx:
// worker process" is not used. An argument that does not continue comm, such as /bin/sh for
// worker, is ignored. A " (deleted)" in the exe path is kept here, as the text alone cannot tell
// whose it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessName,
    ::testing::Values(
        NameCase{"exe link", "/usr/sbin/sshd", "sshd: /usr/sbin/sshd\0"s, "sshd\n", "sshd"},
        NameCase{"a real name that ends like the kernel's mark", "/opt/tools/report (deleted)", "",
                 "report (delet\n", "report (deleted)"},
        NameCase{"long name from the command line", std::nullopt,
                 "/usr/libexec/gnome-session-binary\0--session\0"s, "gnome-session-b\n",
                 "gnome-session-binary"},
        NameCase{"rewritten arguments", std::nullopt, "nginx: worker process\0"s, "nginx\n",
                 "nginx"},
        NameCase{"spaces in a 15-byte comm", std::nullopt, "/opt/My Program Suite\0"s,
                 "My Program Suit\n", "My Program Suite"},
        NameCase{"command line naming something else", std::nullopt, "/bin/sh\0-c\0"s,
                 "worker\n", "worker"},
        NameCase{"kernel thread", std::nullopt, "", "kworker/0:1-events\n", "kworker/0:1-events"},
        NameCase{"nothing readable", std::nullopt, "", "", ""},
        NameCase{"empty exe target falls back", ""s, "", "bash\n", "bash"}));

struct StatCase {
    const char* what;
    std::string text;
    // No value stands for a line refused as a whole; there is no partly filled result.
    std::optional<ProcStat> expected;
};

class ProcStatText : public ::testing::TestWithParam<StatCase> {};

TEST_P(ProcStatText, CountsFieldsFromTheLastParenthesis)
{
    EXPECT_EQ(parseProcStat(GetParam().text), GetParam().expected) << GetParam().what;
}

// The fields from 5 to 13 and 16 to 19 and 21, which are not used.
std::string statLine(const std::string& name, const std::string& state, const std::string& parent,
                     const std::string& start)
{
    // After the name come state (field 3) and parent (4). The 7 and 3 are user and system time (14
    // and 15), the 5 is the thread count (20), and the start time is field 22. These fixed values
    // are the 7, 3, 5 in each expected ProcStat, so moving a number here breaks all those cases.
    return "4242 (" + name + ") " + state + " " + parent + " 4242 4242 0 -1 4194304 120 0 0 0 " +
           "7 3 0 0 20 0 5 0 " + start + " 10485760 300 18446744073709551615 1 1 0 0 0 0 0 0 0 0 "
           "0 17 1 0 0 0 0 0\n";
}

// The name is free text and may imitate the fields. For "a) Z 9 (b", counting from the first
// parenthesis would give state Z and parent 9; the last one gives R and 77. The cut line ends at
// field 15, short of the start time, and is refused although the state and parent are there. A
// negative start is refused too, not wrapped into a huge unsigned value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcStatText,
    ::testing::Values(
        StatCase{"ordinary", statLine("sshd", "S", "1", "98765"),
                 ProcStat{'S', 1, 7, 3, 5, 98765}},
        StatCase{"name with spaces and parentheses", statLine("a) Z 9 (b", "R", "77", "5"),
                 ProcStat{'R', 77, 7, 3, 5, 5}},
        StatCase{"name with a line break", statLine("x\ny", "Z", "2", "0"),
                 ProcStat{'Z', 2, 7, 3, 5, 0}},
        StatCase{"cut before the start", "4242 (sshd) S 1 4242 4242 0 -1 4194304 120 0 0 0 7 3\n",
                 std::nullopt},
        StatCase{"parent not a number", statLine("sshd", "S", "x", "1"), std::nullopt},
        StatCase{"negative start", statLine("sshd", "S", "1", "-1"), std::nullopt},
        StatCase{"state of two letters", statLine("sshd", "SS", "1", "1"), std::nullopt},
        StatCase{"no parenthesis", "4242 sshd S 1", std::nullopt},
        StatCase{"empty", "", std::nullopt}));

TEST(ProcTexts, BootTimeAndRealUid)
{
    // The key is sought at the start of any line, so the lines before it do not matter, but
    // "xbtime" below is a different key.
    EXPECT_EQ(parseBootTime("cpu  1 2 3\ncpu0 1 2 3\nintr 5\nctxt 9\nbtime 1700000000\n"
                            "processes 12\n"),
              1700000000u);
    EXPECT_EQ(parseBootTime("cpu  1 2 3\nbtime\n"), std::nullopt);
    EXPECT_EQ(parseBootTime("xbtime 5\n"), std::nullopt);
    EXPECT_EQ(parseBootTime(""), std::nullopt);

    // The four numbers are the real, effective, saved and file system uid. Only the first is 1000
    // here, so picking another column would give 0.
    EXPECT_EQ(parseRealUid("Name:\tbash\nUmask:\t0022\nUid:\t1000\t0\t0\t0\nGid:\t5\t5\t5\t5\n"),
              1000u);
    EXPECT_EQ(parseRealUid("Name:\tbash\nGid:\t5\t5\t5\t5\n"), std::nullopt);
    // A minus sign is no part of a uid; wrapped to 32 bits it would pass for 4294967295.
    EXPECT_EQ(parseRealUid("Uid:\t-1\t0\t0\t0\n"), std::nullopt);
}

struct CommandLineCase {
    const char* what;
    std::string cmdline;
    std::string line;
};

class CommandLineText : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineText, JoinsArgumentsSoTheySplitBackTheSame)
{
    EXPECT_EQ(joinCommandLine(GetParam().cmdline), GetParam().line) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineText,
    ::testing::Values(
        CommandLineCase{"plain arguments", "python3\0manage.py\0runserver\0"s,
                        "python3 manage.py runserver"},
        CommandLineCase{"argument with a space", "/usr/bin/app\0--title\0two words\0"s,
                        "/usr/bin/app --title \"two words\""},
        CommandLineCase{"quote inside", "echo\0say \"hi\"\0"s, R"(echo "say \"hi\"")"},
        CommandLineCase{"quote without a space", "echo\0a\"b\0"s, R"(echo "a\"b")"},
        CommandLineCase{"backslashes before a quote double", "x\0a\\\"b\0"s, R"(x "a\\\"b")"},
        CommandLineCase{"backslashes elsewhere stay", "x\0C:\\dir\\\0"s, R"(x C:\dir\)"},
        CommandLineCase{"backslash at the end of a quoted argument", "x\0a b\\\0"s,
                        R"(x "a b\\")"},
        CommandLineCase{"empty argument in the middle", "x\0\0y\0"s, "x \"\" y"},
        CommandLineCase{"tab and line break", "x\0a\tb\0c\nd\0"s, "x \"a\tb\" \"c\nd\""},
        CommandLineCase{"rewritten area padded with zeros", "nginx: worker process\0\0\0\0"s,
                        "\"nginx: worker process\""},
        CommandLineCase{"no zero at the end", "sshd: alice [priv]"s, "\"sshd: alice [priv]\""},
        CommandLineCase{"kernel thread", "", ""},
        CommandLineCase{"zeros only", "\0\0"s, ""}));

// A /proc tree in a temporary folder.
class FixtureProc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp puts the final name in place of the X characters.
        char pattern[] = "/tmp/tavrel-proc-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    // Symbolic links are removed and not followed, so targets such as /usr/sbin/sshd are left
    // alone.
    void TearDown() override { std::filesystem::remove_all(m_root); }

    void write(const std::string& relative, const std::string& content)
    {
        const std::filesystem::path path = m_root / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the content is on file
        // before a reader opens it.
        std::ofstream(path, std::ios::binary) << content;
    }
    // The target is stored as given and need not exist, as with the exe link of a program that is
    // not installed here.
    void link(const std::string& relative, const std::string& target)
    {
        std::filesystem::create_directories((m_root / relative).parent_path());
        std::filesystem::create_symlink(target, m_root / relative);
    }

    std::filesystem::path m_root;
};

TEST_F(FixtureProc, ListsPidsAndNamesThem)
{
    link("812/exe", "/usr/sbin/sshd");
    write("812/comm", "sshd\n");
    // Process 77 has no exe link, so its name has to come from the command line; process 2 has
    // neither, like a kernel thread, and is named by comm.
    write("77/cmdline", "/usr/libexec/gnome-session-binary\0"s);
    write("77/comm", "gnome-session-b\n");
    write("2/comm", "kthreadd\n");
    write("self/comm", "not a pid\n");
    write("net/tcp", "");
    // Begins with digits, so a folder counts as a process only if its whole name is a number.
    write("12ab/comm", "not a pid either\n");

    const ProcReader proc(m_root);
    // Folder entries come in no set order, so the ascending list has to be made by the reader: 2,
    // 77, 812 by value, where text order would put 77 after 2 but 812 last only by luck.
    EXPECT_EQ(proc.listPids(), (std::vector<std::uint32_t>{2, 77, 812}));
    EXPECT_EQ(proc.processName(812), "sshd");
    EXPECT_EQ(proc.processName(77), "gnome-session-binary");
    EXPECT_EQ(proc.processName(2), "kthreadd");
    EXPECT_EQ(proc.processName(9999), "");  // ended meanwhile
    EXPECT_EQ(proc.exeTarget(812), "/usr/sbin/sshd");
    EXPECT_EQ(proc.exeTarget(2), std::nullopt);
}

TEST_F(FixtureProc, ParentsAndStartFromStat)
{
    write("812/stat", statLine("sshd", "S", "1", "4711"));
    // A damaged line gives the same empty result as a process that does not exist.
    write("813/stat", "813 (broken");
    const ProcReader proc(m_root);
    ASSERT_TRUE(proc.stat(812).has_value());
    EXPECT_EQ(proc.stat(812)->parentPid, 1u);
    EXPECT_EQ(proc.stat(812)->startTicks, 4711u);
    EXPECT_EQ(proc.stat(813), std::nullopt);
    EXPECT_EQ(proc.stat(9999), std::nullopt);
}

// Deleted means no links left, whatever the name says: a real file named with
// the kernel's mark is not deleted; a marked name whose file has no links is,
// and loses the mark.
TEST_F(FixtureProc, DeletedIsTheLinkCountNotTheName)
{
    write("files/report (deleted)", "#!/bin/sh\n");
    link("812/exe", (m_root / "files/report (deleted)").string());

    // A name ending in the mark that leads to a file without links: a link to
    // the descriptor of an unlinked file, as the kernel's exe link is.
    const std::filesystem::path gone = m_root / "files/gone";
    write("files/gone", "x");
    // The open descriptor keeps the file alive after its last name is gone, with a link count of
    // 0. It must be opened before the removal and stay open until the checks are done.
    const int fd = ::open(gone.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::filesystem::remove(gone);
    // Looking through this link reaches the unlinked file, while the exe link made next still
    // reads as the marked path. /proc/self is this test process, which holds the descriptor.
    link("files/tool (deleted)", "/proc/self/fd/" + std::to_string(fd));
    link("900/exe", (m_root / "files/tool (deleted)").string());

    const ProcReader proc(m_root);
    EXPECT_EQ(proc.image(812), (ImageFile{(m_root / "files/report (deleted)").string(), false}));
    EXPECT_EQ(proc.processName(812), "report (deleted)");
    // Both the path and the name lose the mark, since the link count confirmed it.
    EXPECT_EQ(proc.image(900), (ImageFile{(m_root / "files/tool").string(), true}));
    EXPECT_EQ(proc.processName(900), "tool");
    ::close(fd);
}

TEST_F(FixtureProc, ServiceUnitsAreNamedOnceWithTheirLowestPid)
{
    // The lowest pid is meant by value: as text "1000" would come before "812", and the expected
    // answer is 812.
    write("900/cgroup", "0::/system.slice/ssh.service\n");
    write("812/cgroup", "0::/system.slice/ssh.service\n");
    write("1000/cgroup", "0::/system.slice/ssh.service\n");
    write("300/cgroup", "0::/system.slice/cron.service\n");
    // A login session is a scope and not a service, so process 400 adds no unit.
    write("400/cgroup", "0::/user.slice/user-1000.slice/session-2.scope\n");
    write("500/comm", "gone\n");  // no cgroup file

    EXPECT_EQ(ProcReader(m_root).serviceUnits(),
              (std::vector<ServiceUnit>{{"cron", 300}, {"ssh", 812}}));
}

TEST_F(FixtureProc, MissingRootGivesNothing)
{
    // A root that is not there is an empty system and no error: nothing may be thrown.
    const ProcReader proc((m_root / "absent").string());
    EXPECT_TRUE(proc.listPids().empty());
    EXPECT_TRUE(proc.serviceUnits().empty());
}

// Our records, laid out in a buffer as our EnumServicesStatusExW does it, read
// back by the logic that reads the Windows service manager's.
TEST(ServiceRecords, ReadBackByTheServiceLogic)
{
    // The last name is not UTF-8, to show what the records do with such a byte.
    const std::vector<ServiceUnit> units = {{"cron", 300}, {"ssh", 812}, {"caf\xE9", 9}};
    ServiceApi api;
    // An arbitrary handle value other than 0, since 0 would mean that the manager could not be
    // opened.
    api.openSCManagerW = [](const char16_t*, const char16_t*, std::uint32_t) { return Handle(8); };
    api.closeServiceHandle = [](Handle) { return 1; };
    api.enumServicesStatusExW = [&](Handle, std::int32_t, std::uint32_t, std::uint32_t,
                                    std::uint8_t* buffer, std::uint32_t size,
                                    std::uint32_t* needed, std::uint32_t* returned,
                                    std::uint32_t*, const char16_t*) {
        // The contract of the Windows call: a missing or too small buffer gives 0 and the size
        // needed, after which the caller comes back with enough room.
        const std::size_t bytes = serviceRecordsSize(units);
        if (!buffer || size < bytes) {
            *needed = static_cast<std::uint32_t>(bytes);
            return 0;
        }
        // Written only once the size has been checked, as writeServiceRecords is given no buffer
        // length.
        writeServiceRecords(units, buffer);
        *returned = static_cast<std::uint32_t>(units.size());
        return 1;
    };
    // Names come back without ".service" and grouped by pid. The stray E9 appears as U+FFFD here,
    // in contrast to file names, whose bytes are escaped.
    EXPECT_EQ(readServicesByPid(api, systemHeap()),
              (ServicesByPid{{300, {u"cron"}}, {812, {u"ssh"}}, {9, {u"caf\uFFFD"}}}));

    std::vector<std::uint8_t> buffer(serviceRecordsSize(units));
    writeServiceRecords(units, buffer.data());
    std::uintptr_t display = 0;
    // One stride into the buffer is the second record, ssh. The field holds an address, copied out
    // by memcpy since the buffer is plain bytes.
    std::memcpy(&display, buffer.data() + ServiceRecordStride + ServiceRecordDisplayNameOffset,
                sizeof display);
    // The display name keeps the full unit name, unlike the service name read above.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(display)), u"ssh.service");
}

}  // namespace
