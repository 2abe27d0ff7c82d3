// SPDX-License-Identifier: MIT
// Command lines, users, start times, parents, image files and the checked
// termination, through our real Linux exports on processes this test starts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "native/linux/advapi32.h"
#include "native/linux/kernel32.h"
#include "native/linux/ntdll.h"
#include "native/linux/utf.h"
#include "native/win32_ports.h"

using namespace tavrel::native;
namespace linuxapi = tavrel::native::linuxapi;
namespace fs = std::filesystem;

namespace {

// Shared by the tests, which pass it to their children, and main, which looks for it before
// anything else.
constexpr const char* PauseArgument = "--tavrel-pause";

std::string ownExecutable()
{
    // The link leads to this test's own binary, so the children need no other program to be
    // installed.
    return fs::read_symlink("/proc/self/exe").string();
}

// A child that runs `program` with `arguments` (after argv[0], which is the
// program) once `prepare` has run in it; the constructor returns after the
// exec. Ended and reaped by the destructor unless the test reaped it.
class ExecChild {
public:
    ExecChild(const std::string& program, std::vector<std::string> arguments,
              const std::function<void()>& prepare = {})
    {
        // Close-on-exec makes the pipe report the outcome: a successful exec closes the child's
        // write end by itself, and a failed one leaves it open for the errno.
        int ready[2];
        // m_pid is still -1 here, so pid() tells the test that nothing was started.
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            // Runs in the child alone, so a change of user made here does not touch the test
            // process.
            if (prepare)
                prepare();
            // argv holds bare pointers into program and arguments, which have to live until the
            // exec; execv also needs the null pointer at the end.
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            // Saved at once, before another call can change errno.
            const int error = errno;
            (void)!::write(ready[1], &error, sizeof error);
            ::_exit(127);
        }
        ::close(ready[1]);
        // The parent has closed its own write end by now; were it still open, the read would not
        // see the end of the pipe and would block.
        int error = 0;
        // The write end closes with the exec; a failed exec writes its errno.
        if (::read(ready[0], &error, sizeof error) != 0)
            m_execFailed = true;
        ::close(ready[0]);
    }
    ~ExecChild()
    {
        // A reaped pid may already belong to another process, so it must not be signalled.
        // Otherwise the wait after the kill keeps a zombie from staying behind.
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Two owners of one pid would both kill and reap it.
    ExecChild(const ExecChild&) = delete;
    ExecChild& operator=(const ExecChild&) = delete;

    // A failed exec is reported as -1, which the tests' check for a positive pid catches. m_pid
    // itself keeps its value so that the destructor can still reap the child.
    pid_t pid() const { return m_execFailed ? -1 : m_pid; }
    // With WNOHANG the wait returns 0 while the child has not ended.
    bool running() const { return ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Blocks until the child ends and returns the raw wait status, to be read with WIFSIGNALED and
    // WTERMSIG.
    int reap()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // From here on the destructor leaves the pid alone.
        m_reaped = true;
        return status;
    }

private:
    pid_t m_pid = -1;
    bool m_execFailed = false;
    bool m_reaped = false;
};

// A folder of copies of this test's executable, removed at the end.
class CopiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tavrel-exe-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Gives a program whose file can be deleted or oddly named without touching the test's own
    // binary. The copy keeps the file's permissions and so stays executable. The path is returned
    // as raw bytes, which need not be UTF-8.
    std::string copy(const std::string& relative)
    {
        const fs::path target = m_folder / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(ownExecutable(), target);
        return target.string();
    }

    fs::path m_folder;
};

std::uint64_t fileTimeNow()
{
    using namespace std::chrono;
    const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
    // Windows file time counts 100-nanosecond steps from 1601. The constant is the distance from
    // there to 1970, and dividing nanoseconds by 100 gives the same steps, 10,000,000 to a second.
    return 116'444'736'000'000'000ull + std::uint64_t(since1970.count() / 100);
}

TEST(LinuxProcessFacts, CommandLineQuotesWhatWouldNotSplitBack)
{
    const std::string program = ownExecutable();
    // The expected line below holds the program path unquoted, which is right only if nothing in
    // the path calls for quotes.
    ASSERT_EQ(program.find_first_of(" \t\"\\"), std::string::npos);
    ExecChild child(program,
                    {PauseArgument, "two words", "say \"hi\"", "", "C:\\dir\\", "Код"});
    ASSERT_GT(child.pid(), 0);
    const ProcessFacts facts = readProcessFacts(child.pid());
    EXPECT_EQ(facts.commandLine, linuxapi::utf8ToUtf16(program) +
                                     uR"( --tavrel-pause "two words" "say \"hi\"" "" C:\dir\ Код)");
}

TEST(LinuxProcessFacts, UserIsTheNameOfTheRealUid)
{
    const passwd* own = ::getpwuid(::getuid());
    ASSERT_NE(own, nullptr);
    // This half needs no privileges and has run before the test may be skipped below.
    EXPECT_EQ(readProcessFacts(::getpid()).user, linuxapi::utf8ToUtf16(own->pw_name));

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start children as other users";
    // The real uid decides, not the effective one the children keep.
    const passwd* nobody = ::getpwuid(65534);
    ASSERT_NE(nobody, nullptr);
    // Copied, because getpwuid returns static storage that the next call may overwrite.
    const std::string nobodyName = nobody->pw_name;
    constexpr uid_t Unnamed = 54321;
    // The second case needs a uid without an account; its user is then expected to be the number
    // itself, "54321".
    ASSERT_EQ(::getpwuid(Unnamed), nullptr);
    for (const auto& [uid, user] : {std::pair{uid_t(65534), nobodyName},
                                    std::pair{Unnamed, std::to_string(Unnamed)}}) {
        // Only the real uid changes; the effective and saved ones stay 0. A reader that took the
        // effective uid would report root for both children.
        ExecChild child(ownExecutable(), {PauseArgument},
                        [uid] { (void)!::setresuid(uid, 0, 0); });
        ASSERT_GT(child.pid(), 0);
        EXPECT_EQ(readProcessFacts(child.pid()).user, linuxapi::utf8ToUtf16(user)) << uid;
    }
}

TEST(LinuxProcessFacts, StartTimeIsTheWallClockAtTheStartAndStaysTheSame)
{
    // Taken before the fork, so the child cannot have started earlier.
    const std::uint64_t before = fileTimeNow();
    ExecChild child(ownExecutable(), {PauseArgument});
    ASSERT_GT(child.pid(), 0);
    const std::optional<std::uint64_t> started = readProcessFacts(child.pid()).startTime;
    ASSERT_TRUE(started.has_value());
    // The boot time is kept in whole seconds and the start in clock ticks.
    constexpr std::uint64_t Second = 10'000'000;
    // Rounding can move the computed start to either side of the true one, hence two seconds of
    // leeway both ways. The leeway is added, not subtracted, since the values are unsigned.
    EXPECT_GE(*started + 2 * Second, before);
    EXPECT_LE(*started, fileTimeNow() + 2 * Second);
    // Repeated reads must agree to the last step: terminateProcess compares start times exactly to
    // recognise a process.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readProcessStartTime(child.pid()), started);
    // The test process is older than its child, but both may fall in the same clock tick, so
    // equality is allowed.
    EXPECT_LE(readProcessStartTime(::getpid()), started);
}

TEST(LinuxProcessFacts, ParentIsTheProcessThatStartedIt)
{
    ExecChild child(ownExecutable(), {PauseArgument});
    ASSERT_GT(child.pid(), 0);
    const ProcessList list = readProcessList();
    // Checked first because at() throws for a pid that is not in the list.
    ASSERT_TRUE(list.parents.contains(std::uint32_t(child.pid())));
    EXPECT_EQ(list.parents.at(std::uint32_t(child.pid())), std::uint32_t(::getpid()));
    // Parent and child run the same executable, so their names must match whatever the binary is
    // called.
    EXPECT_EQ(list.names.at(std::uint32_t(child.pid())), list.names.at(std::uint32_t(::getpid())));
}

TEST(LinuxProcessFacts, OnlyTheProcessThatWasSeenIsEnded)
{
    ExecChild child(ownExecutable(), {PauseArgument});
    ASSERT_GT(child.pid(), 0);
    const std::optional<std::uint64_t> started = readProcessStartTime(child.pid());
    ASSERT_TRUE(started.has_value());
    // One step of 100 nanoseconds off is enough to refuse. A pid can be given to a new process,
    // and pid and start time together tell the two apart.
    EXPECT_EQ(terminateProcess(child.pid(), *started + 1), TerminateOutcome::notSameProcess);
    // Shows that the refusal came without a signal having been sent.
    EXPECT_TRUE(child.running());
    EXPECT_EQ(terminateProcess(child.pid(), started), TerminateOutcome::terminated);
    // Reaped before the last call: until then the ended child remains as a zombie and its pid
    // still exists.
    const int status = child.reap();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The pid is gone now, and that is a different outcome from a pid held by another process.
    EXPECT_EQ(terminateProcess(child.pid(), started), TerminateOutcome::notFound);
}

using LinuxImageFiles = CopiesTest;

TEST_F(LinuxImageFiles, DeletedExecutableIsMarkedAndKeepsItsPath)
{
    const std::string program = copy("sleeper");
    ExecChild child(program, {PauseArgument});
    ASSERT_GT(child.pid(), 0);
    EXPECT_FALSE(readProcessFacts(child.pid()).imageDeleted);
    // Linux lets the file of a running program be removed. The kernel then appends " (deleted)" to
    // the target of the exe link, which must show in neither the path nor the name below.
    fs::remove(program);
    EXPECT_TRUE(readProcessFacts(child.pid()).imageDeleted);
    EXPECT_EQ(readProcessPath(child.pid()), linuxapi::utf8ToUtf16(program));
    EXPECT_EQ(readProcessNames().at(std::uint32_t(child.pid())), u"sleeper");
}

TEST_F(LinuxImageFiles, NameEndingLikeTheKernelsMarkIsNoDeletion)
{
    // The file really has this name and stays in place, so the ending is part of the path and has
    // to survive in path and name.
    const std::string program = copy("sleeper (deleted)");
    ExecChild child(program, {PauseArgument});
    ASSERT_GT(child.pid(), 0);
    EXPECT_FALSE(readProcessFacts(child.pid()).imageDeleted);
    EXPECT_EQ(readProcessPath(child.pid()), linuxapi::utf8ToUtf16(program));
    EXPECT_EQ(readProcessNames().at(std::uint32_t(child.pid())), u"sleeper (deleted)");
}

TEST_F(LinuxImageFiles, PathThatIsNotUtf8IsNotValidUtf16)
{
    // E9 followed by a slash is not UTF-8. It stands in a folder name, so the whole path has to be
    // converted in escaping mode and not just its last part.
    const std::string program = copy("caf\xE9/prog");
    ExecChild child(program, {PauseArgument});
    ASSERT_GT(child.pid(), 0);
    const std::optional<std::u16string> path = readProcessPath(child.pid());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, linuxapi::utf8ToUtf16(m_folder.string()) + u"/caf\xDCE9/prog");
    // U+FFFD would stand for any broken byte, and the path could not be turned back into the one
    // on disk.
    EXPECT_EQ(path->find(u'\uFFFD'), std::u16string::npos);
}

// The name and the command line keep such bytes as the path does, so that an
// export gives back the very bytes and never another, valid name.
TEST_F(LinuxImageFiles, NameAndCommandLineThatAreNotUtf8KeepTheirBytes)
{
    const std::string program = copy("bad\xFF\xFE.bin");
    // Broken bytes in both the program name and an argument, as the name and the command line are
    // read from different places.
    ExecChild child(program, {PauseArgument, "caf\xE9"});
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(readProcessNames().at(std::uint32_t(child.pid())), u"bad\xDCFF\xDCFE.bin");
    const std::u16string folder = linuxapi::utf8ToUtf16(m_folder.string());
    EXPECT_EQ(readProcessFacts(child.pid()).commandLine,
              folder + u"/bad\xDCFF\xDCFE.bin --tavrel-pause caf\xDCE9");
}

// The process's leader thread ends first and stays a zombie while another
// thread holds the process's sockets: termination waits for the whole group.
TEST(LinuxTermination, WaitsForEveryThreadOfTheProcess)
{
    // Carries the listener's port from the child to the test.
    int ports[2];
    ASSERT_EQ(::pipe(ports), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the kernel picks a free one; getsockname then tells which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ::_exit(1);
        pthread_t holder;
        // This thread sleeps for good and keeps the process and its listener alive after the
        // leader has gone.
        if (::pthread_create(&holder, nullptr, [](void*) -> void* { for (;;) ::pause(); }, nullptr))
            ::_exit(1);
        const std::uint16_t port = ntohs(address.sin_port);
        // Sent once the socket listens and before the leader ends. The raw exit call that follows
        // stops the calling thread alone, whereas _exit would end the whole group and close the
        // listener.
        if (::write(ports[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        ::syscall(SYS_exit, 0);  // this thread alone
    }
    ASSERT_GT(pid, 0);
    std::uint16_t port = 0;
    // Blocks until the child has written, so the listener exists from here on.
    ASSERT_EQ(::read(ports[0], &port, sizeof port), ssize_t(sizeof port));
    ::close(ports[0]);
    ::close(ports[1]);

    // Wait for the leader to be a zombie before the termination.
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    // Polls for at most 2000 rounds with a pause of one millisecond in each.
    for (int i = 0; i < 2000; ++i) {
        const int fd = ::open(stat.c_str(), O_RDONLY);
        // Zeroed and read one byte short, so the text is terminated for strrchr.
        char text[512] = {};
        const ssize_t got = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
        ::close(fd);
        // The name in parentheses may itself hold one, so the last is taken; the state letter
        // stands two characters on, after a space.
        const char* close = got > 0 ? std::strrchr(text, ')') : nullptr;
        if (close && close[2] == 'Z')
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reads the tables afresh on each call, so it can be asked before and after the termination.
    const auto listed = [port] {
        for (const RawSocketRow& row : readSocketTables().rows)
            if (row.isTcp && row.localPort == port)
                return true;
        return false;
    };
    // The leader is a zombie, yet its process still owns the listener; this is the situation the
    // test needs.
    EXPECT_TRUE(listed());
    EXPECT_EQ(terminateProcess(pid, readProcessStartTime(pid)), TerminateOutcome::terminated);
    // Asked straight after the return, without a retry, so the socket must be gone before
    // terminateProcess reports success.
    EXPECT_FALSE(listed()) << "the termination returned while a thread still held the listener";
    ::waitpid(pid, nullptr, 0);
}

// The exports' own contracts: sizes, last errors, and what a handle is for.
TEST(LinuxProcessExports, TokenAndAccountFollowTheSizeContracts)
{
    const Handle process = linuxapi::OpenProcess(ProcessQueryLimitedInformation, 0, ::getpid());
    ASSERT_GT(process, 0);
    Handle token = 0;
    ASSERT_NE(linuxapi::OpenProcessToken(process, TokenQuery, &token), 0);

    std::uint32_t needed = 0;
    // The first call asks for the size alone. 32 bytes are 16 for the structure (an 8-byte
    // pointer, 4 bytes of attributes, 4 of padding) and 16 for the SID behind it.
    EXPECT_EQ(linuxapi::GetTokenInformation(token, TokenUserClass, nullptr, 0, &needed), 0);
    EXPECT_EQ(linuxapi::GetLastError(), ErrorInsufficientBuffer);
    ASSERT_EQ(needed, 32u);
    // Aligned to 8 since the buffer begins with a pointer.
    alignas(8) std::array<std::uint8_t, 32> info{};
    ASSERT_NE(linuxapi::GetTokenInformation(token, TokenUserClass, info.data(), 32, &needed), 0);
    const std::uint8_t* sid = nullptr;
    std::memcpy(&sid, info.data(), sizeof sid);
    // The SID pointer leads into the caller's own buffer, right after the structure, so it is
    // valid only as long as info is.
    ASSERT_EQ(sid, info.data() + 16);
    const std::uint32_t uid = ::getuid();
    // Revision 1, two sub-authorities, authority 22 in six big-endian bytes, then 1 and the uid,
    // both little-endian. For uid 1000 this is S-1-22-1-1000, ending in E8 03 00 00.
    const std::array<std::uint8_t, 16> expectedSid = {
        1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0, std::uint8_t(uid), std::uint8_t(uid >> 8),
        std::uint8_t(uid >> 16), std::uint8_t(uid >> 24)};
    EXPECT_EQ(std::memcmp(sid, expectedSid.data(), 16), 0);

    // Too small on purpose: the failing call has to replace both with the sizes needed, which
    // include the closing zero, so the empty domain needs 1.
    std::uint32_t nameUnits = 1, domainUnits = 0;
    std::int32_t use = 0;
    char16_t name[256], domain[8];
    EXPECT_EQ(linuxapi::LookupAccountSidW(nullptr, sid, name, &nameUnits, domain, &domainUnits,
                                          &use), 0);
    EXPECT_EQ(linuxapi::GetLastError(), ErrorInsufficientBuffer);
    const std::u16string own = linuxapi::utf8ToUtf16(::getpwuid(uid)->pw_name);
    EXPECT_EQ(nameUnits, own.size() + 1);
    EXPECT_EQ(domainUnits, 1u);
    ASSERT_NE(linuxapi::LookupAccountSidW(nullptr, sid, name, &nameUnits, domain, &domainUnits,
                                          &use), 0);
    EXPECT_EQ(std::u16string(name, nameUnits), own);
    // On success the counts leave out the closing zero, one less than what was asked for before.
    EXPECT_EQ(nameUnits, own.size());
    EXPECT_EQ(domainUnits, 0u);
    EXPECT_EQ(use, SidTypeUser);

    // S-1-5-18, the Windows local system account: a well-formed SID that stands for no Linux user.
    const std::uint8_t localSystem[12] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    // The last call changed both sizes. They are set back to the full buffers so that the lookup
    // cannot fail for lack of room.
    nameUnits = 256;
    domainUnits = 8;
    EXPECT_EQ(linuxapi::LookupAccountSidW(nullptr, localSystem, name, &nameUnits, domain,
                                          &domainUnits, &use), 0);
    EXPECT_EQ(linuxapi::GetLastError(), ErrorNoneMapped);

    // A token is closed by CloseHandle, not by the service closer; a process
    // handle is no token.
    EXPECT_EQ(linuxapi::GetTokenInformation(process, TokenUserClass, info.data(), 32, &needed), 0);
    // The refused close must leave the token open, as the CloseHandle after it still succeeds.
    EXPECT_EQ(linuxapi::CloseServiceHandle(token), 0);
    EXPECT_EQ(linuxapi::CloseHandle(token), 1);
    EXPECT_EQ(linuxapi::CloseHandle(process), 1);
}

TEST(LinuxProcessExports, CommandLineAndTimesNeedAQueryHandleOfALiveProcess)
{
    ExecChild child(ownExecutable(), {PauseArgument});
    ASSERT_GT(child.pid(), 0);
    // Two handles to one process that differ in their access rights, so a refusal below comes from
    // the handle and not from the process.
    const Handle query = linuxapi::OpenProcess(ProcessQueryLimitedInformation, 0, child.pid());
    const Handle terminateOnly = linuxapi::OpenProcess(ProcessTerminate, 0, child.pid());
    ASSERT_GT(query, 0);
    ASSERT_GT(terminateOnly, 0);

    std::uint32_t needed = 0;
    EXPECT_EQ(linuxapi::NtQueryInformationProcess(query, 0, nullptr, 0, &needed),
              StatusInvalidInfoClass);
    EXPECT_EQ(linuxapi::NtQueryInformationProcess(query, ProcessCommandLineInformation, nullptr, 0,
                                                  &needed),
              StatusInfoLengthMismatch);
    // Path, one space and the argument, two bytes per character. This assumes an ASCII path that
    // needs no quotes.
    const std::size_t textBytes = (ownExecutable().size() + 1 + std::strlen(PauseArgument)) * 2;
    // 16 bytes of string header come before the text and 2 of closing zero after it. A path of 20
    // characters and the 14 of the argument give 70 bytes of text and 88 in all.
    EXPECT_EQ(needed, 16 + textBytes + 2);
    // The same empty buffer as above, but the missing right is reported instead of the size.
    EXPECT_EQ(linuxapi::NtQueryInformationProcess(terminateOnly, ProcessCommandLineInformation,
                                                  nullptr, 0, &needed),
              StatusAccessDenied);
    // In the order of the call: creation, exit, kernel and user time.
    std::uint64_t times[4] = {};
    EXPECT_EQ(linuxapi::GetProcessTimes(terminateOnly, &times[0], &times[1], &times[2], &times[3]),
              0);
    EXPECT_EQ(linuxapi::GetLastError(), ErrorAccessDenied);
    ASSERT_NE(linuxapi::GetProcessTimes(query, &times[0], &times[1], &times[2], &times[3]), 0);
    EXPECT_EQ(times[0], readProcessStartTime(child.pid()));
    // The process is still running, so it has no exit time.
    EXPECT_EQ(times[1], 0u);

    // Once the process is gone the handle answers nothing, whoever gets its pid.
    ::kill(child.pid(), SIGKILL);
    // Only after this is the pid free and the process really gone; a zombie would still be listed.
    child.reap();
    EXPECT_EQ(linuxapi::GetProcessTimes(query, &times[0], &times[1], &times[2], &times[3]), 0);
    // A length mismatch would mean that the command line was still found, so any other status is
    // accepted.
    EXPECT_NE(linuxapi::NtQueryInformationProcess(query, ProcessCommandLineInformation, nullptr, 0,
                                                  &needed),
              StatusInfoLengthMismatch);
    // Handles outlive their process and still have to be closed.
    EXPECT_EQ(linuxapi::CloseHandle(query), 1);
    EXPECT_EQ(linuxapi::CloseHandle(terminateOnly), 1);

    // An ended process and pid 0 are refused with the same error.
    EXPECT_EQ(linuxapi::OpenProcess(ProcessQueryLimitedInformation, 0, child.pid()), 0);
    EXPECT_EQ(linuxapi::GetLastError(), ErrorInvalidParameter);
    EXPECT_EQ(linuxapi::OpenProcess(ProcessQueryLimitedInformation, 0, 0), 0);
    EXPECT_EQ(linuxapi::GetLastError(), ErrorInvalidParameter);
}

}  // namespace

// The same executable doubles as the child: with PauseArgument first it only
// waits to be ended.
int main(int argc, char** argv)
{
    // Looked at before GoogleTest starts, so a child runs no tests and cannot start children of
    // its own.
    if (argc > 1 && std::string_view(argv[1]) == PauseArgument) {
        // pause returns after a handled signal, hence the loop.
        for (;;)
            ::pause();
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
