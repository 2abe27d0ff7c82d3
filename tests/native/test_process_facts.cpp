// SPDX-License-Identifier: MIT
// The facts of a process (command line, user, start time) and the termination
// that checks the start time, over fake system functions: one handle for
// everything, the size loops and their limits, every failure, and every handle
// and block given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_fakes.h"

using namespace tavrel::native;
using namespace tavrel::native::fakes;

namespace {

// Adds a reader and a handle check to the shared fixture. A test first sets the fake system's
// answers in the fixture's fields, then calls read(), then looks at the facts and at what the
// fakes recorded: the calls made, the handles used and what was given back.
class ProcessFactsTest : public ProcessInfoTest {
protected:
    // The pid is 64 bits wide so that a test can pass values that no 32-bit process id can hold.
    ProcessFacts read(std::int64_t pid = 4242) { return readProcessFacts(processApi(), heap, pid); }

    // Every function was given the one handle the facts were read through.
    void expectOneHandle()
    {
        // An assertion, not an expectation, because front() on an empty list is undefined. It
        // leaves only this helper; the calling test goes on.
        ASSERT_EQ(openedWith.size(), 1u);
        // 0x1000 is PROCESS_QUERY_LIMITED_INFORMATION, so a reader that starts asking for wider
        // rights fails here.
        EXPECT_EQ(openedWith.front().first, 0x1000u);
        for (Handle used : usedHandles)
            EXPECT_EQ(used, usedHandles.front());
    }
};

TEST_F(ProcessFactsTest, EverythingThroughOneLimitedQueryHandle)
{
    imageDeleted = true;
    const ProcessFacts facts = read();
    // The command line, user and start time are the answers the fixture begins with; only
    // imageDeleted was changed above.
    EXPECT_EQ(facts.commandLine, u"C:\\Tools\\app.exe --port 8080");
    EXPECT_EQ(facts.user, u"CONTOSO\\alice");
    // A FILETIME counts 100-nanosecond steps from 1601, so this value is a moment in 2022.
    EXPECT_EQ(facts.startTime, 133'000'000'000'000'000u);
    EXPECT_TRUE(facts.imageDeleted);
    expectOneHandle();
    EXPECT_EQ(openedWith.front().second, 4242u);
    expectAllReleased();
    EXPECT_EQ(tokens.size(), 1u);  // opened once, closed with the process handle
}

TEST_F(ProcessFactsTest, NothingWithoutAProcess)
{
    // The last value is 2^32 + 5. Cut to 32 bits it would name process 5, so the range has to be
    // checked before the pid is narrowed.
    for (std::int64_t pid : {std::int64_t(0), std::int64_t(-7), std::int64_t(4294967296) + 5})
        EXPECT_EQ(read(pid), ProcessFacts{}) << pid;
    EXPECT_EQ(systemCalls, 0);

    // The rejected pids left systemCalls at 0, so the count of 1 below is the failed open alone:
    // nothing is asked, allocated or closed after it.
    openSucceeds = false;
    EXPECT_EQ(read(), ProcessFacts{});
    EXPECT_EQ(systemCalls, 1);
    EXPECT_TRUE(handles.closed.empty());
    EXPECT_EQ(heap.live, 0);
}

// Each part that cannot be read is absent on its own; the others are still read.
TEST_F(ProcessFactsTest, EachPartFailsAlone)
{
    // All three sources fail in the same read. The call list below then proves that a failed start
    // time does not stop the command line, nor a failed command line the user.
    startTime.reset();
    commandLine.reset();
    account.reset();
    const ProcessFacts facts = read();
    EXPECT_EQ(facts, ProcessFacts{});
    // LookupAccountSidW is still reached because the token itself could be read; only the account
    // behind its SID is unknown.
    EXPECT_EQ(calls, (std::vector<std::string>{"GetProcessTimes", "NtQueryInformationProcess",
                                               "OpenProcessToken", "GetTokenInformation",
                                               "LookupAccountSidW"}));
    expectAllReleased();
}

TEST_F(ProcessFactsTest, ErrorsReleaseEveryHandleAndBlock)
{
    // An absent answer and a thrown error differ: a refusal leaves one part empty, while a
    // NativeError must leave read() altogether, after the handles and blocks held at that point
    // are given back.
    for (const char* function : {"GetProcessTimes", "NtQueryInformationProcess", "OpenProcessToken",
                                 "GetTokenInformation", "LookupAccountSidW"}) {
        throwIn = function;
        EXPECT_THROW(read(), NativeError) << function;
        expectAllReleased();
    }
    // Left set, the last name would go on throwing and hide which error ended a pass of the next
    // loop.
    throwIn.clear();
    // Moves the failing allocation one step further on each pass, from the first one onwards. A
    // pass that permits more allocations than a read makes ends without an error, so the catch
    // accepts both endings and only the release is checked.
    for (int allocations = 0; allocations < 12; ++allocations) {
        heap.failAfter = allocations;
        try {
            read();
        } catch (const NativeError&) {
        }
        expectAllReleased();
    }
}

struct CommandLineCase {
    const char* what;
    // Null makes the fake refuse the query.
    std::optional<std::u16string> text;
    std::function<std::uint32_t(std::uint32_t)> needed;  // the size reported; null: the true one
    // Null means that no command line could be read, which is kept apart from an empty one.
    std::optional<std::u16string> expected;
    std::vector<std::uint32_t> sizes;  // the buffer sizes offered, in order
};

// The framework builds a new fixture for each case, so the recorded sizes of one case do not run
// into the next.
class CommandLine : public ProcessInfoTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, SizeLoopAndDecoding)
{
    const CommandLineCase& c = GetParam();
    commandLine = c.text;
    commandLineNeeded = c.needed;
    EXPECT_EQ(readProcessFacts(processApi(), heap, 900).commandLine, c.expected) << c.what;
    // Comparing the offered sizes fixes the number of calls as well as the result, so a loop that
    // retries too often fails even when its text is right.
    EXPECT_EQ(commandLineSizes, c.sizes) << c.what;
    expectAllReleased();
}

// 5000 units take 10000 bytes, which is more than the first buffer of 4096 and forces a second
// call.
const std::u16string longLine(5000, u'x');

// Growth by 100 gives 4096, 4196, 4296 and 4396, and after the fourth call the reader stops. A
// UNICODE_STRING holds its length in 16 bits, so 16 + 65536 + 1 = 65553 bytes cannot be a true
// size and ends the loop at once. So does a size equal to the one offered, since the same call
// would only fail again.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"fits the first buffer", u"python3 manage.py runserver", nullptr,
                        u"python3 manage.py runserver", {4096}},
        CommandLineCase{"empty", u"", nullptr, u"", {4096}},
        CommandLineCase{"second call with the size asked for", longLine, nullptr, longLine,
                        {4096, 16 + 10000 + 2}},
        CommandLineCase{"a size that keeps growing is given up", longLine,
                        [](std::uint32_t given) { return given + 100; }, std::nullopt,
                        {4096, 4196, 4296, 4396}},
        CommandLineCase{"a size no UNICODE_STRING needs", longLine,
                        [](std::uint32_t) { return 16u + 65536 + 1; }, std::nullopt, {4096}},
        CommandLineCase{"a size that is not larger", longLine,
                        [](std::uint32_t given) { return given; }, std::nullopt, {4096}},
        CommandLineCase{"refused", std::nullopt, nullptr, std::nullopt, {4096}}));

TEST_F(ProcessFactsTest, CommandLineBufferOutsideTheBlockIsNotRead)
{
    // Real memory, so a reader that followed the pointer would return some text instead of
    // crashing, and the comparison with null would catch it.
    std::uint8_t elsewhere[64] = {};
    commandLineOutside = elsewhere;
    EXPECT_EQ(read().commandLine, std::nullopt);
    expectAllReleased();
}

TEST_F(ProcessFactsTest, UserWithoutDomainIsTheNameAlone)
{
    // An empty domain drops the separator too: the result is "root", not a backslash and "root".
    account = FakeAccount{u"", u"root"};
    EXPECT_EQ(read().user, u"root");
}

// A close notice names its owner by uid: the account of the SID a system
// that maps Unix users gives it, S-1-22-1-<uid>, as a process's user reads.
TEST_F(ProcessFactsTest, AUnixUserNumberIsLookedUpAsItsSid)
{
    // Byte 0 is the revision, byte 1 the count of sub-authorities, then six bytes of authority
    // with the high byte first (22). The sub-authorities are little-endian: 1, then e9 03 01 00 =
    // 0x000103E9 = 66537. This uid needs more than 16 bits, so a narrower conversion would show.
    sid = {1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0, 0xe9, 0x03, 0x01, 0x00};  // uid 66537
    account = FakeAccount{u"", u"alice"};
    EXPECT_EQ(readUnixUserName(processApi(), heap, 66537), u"alice");
    // With no account for the SID the result is absent; the number is not returned as text.
    account.reset();
    EXPECT_EQ(readUnixUserName(processApi(), heap, 66537), std::nullopt);
    expectAllReleased();
}

TEST_F(ProcessFactsTest, UserSizeLoopsFollowTheSystem)
{
    // A token answer larger than the first buffer, and a name longer than the
    // first name buffer: each takes a second call with the size asked for.
    tokenInfoNeeded = [this](std::uint32_t) { return std::uint32_t(16 + sid.size() + 200); };
    account = FakeAccount{u"CONTOSO", std::u16string(300, u'n')};
    EXPECT_EQ(read().user, u"CONTOSO\\" + std::u16string(300, u'n'));
    // The first offer is 128 bytes. The 28-byte SID, 16 bytes before it and the 200 added ones
    // make 244 for the second.
    EXPECT_EQ(tokenInfoSizes, (std::vector<std::uint32_t>{128, 16 + 28 + 200}));
    // Each pair is the name size and the domain size, in characters. The name needs 300 and its
    // closing zero, so only that side grows; the domain already fits its 256.
    EXPECT_EQ(lookupSizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{256, 256},
                                                                                 {301, 256}}));
    expectAllReleased();
}

struct UserFailureCase {
    const char* what;
    // Receives the test's own fixture and changes it before the read, so one table can hold
    // failures of quite different kinds.
    std::function<void(ProcessInfoTest&)> arrange;
    // The exact order of calls, which shows the step where the reading stopped.
    std::vector<std::string> calls;
};

class UserFailure : public ProcessInfoTest, public ::testing::WithParamInterface<UserFailureCase> {};

TEST_P(UserFailure, IsAbsentAndClosesTheToken)
{
    const UserFailureCase& c = GetParam();
    c.arrange(*this);
    // The handle belongs to the test, not to readProcessUser. It must still be open afterwards,
    // which is why the set of open handles is compared here instead of using expectAllReleased().
    const Handle process = handles.give();
    EXPECT_EQ(readProcessUser(processApi(), heap, process), std::nullopt) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(heap.live, 0);
    EXPECT_EQ(handles.open, std::set<Handle>{process});  // the token is closed
}

// A SID that claims more sub-authorities than any SID has.
std::vector<std::uint8_t> overlongSid()
{
    std::vector<std::uint8_t> sid = domainUserSid();
    // Byte 1 is the count of sub-authorities. Windows allows at most 15, so 16 is the first count
    // that must be refused.
    sid[1] = 16;
    return sid;
}

// Well formed: 8 bytes and two sub-authorities of 4 make 16. It is refused only because it lies
// outside the block that the system filled.
const std::uint8_t foreignSid[16] = {1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0, 0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, UserFailure,
    ::testing::Values(
        UserFailureCase{"token refused", [](ProcessInfoTest& t) { t.tokenOpens = false; },
                        {"OpenProcessToken"}},
        UserFailureCase{"token size never settles",
                        [](ProcessInfoTest& t) {
                            // Each answer asks for double the size offered: 128, 256, 512, then
                            // 1024. The fourth call is the last.
                            t.tokenInfoNeeded = [](std::uint32_t given) { return given * 2; };
                        },
                        {"OpenProcessToken", "GetTokenInformation", "GetTokenInformation",
                         "GetTokenInformation", "GetTokenInformation"}},
        UserFailureCase{"token size beyond any SID",
                        [](ProcessInfoTest& t) {
                            // One mebibyte is far more than a SID can take, so the size is refused
                            // without a second call.
                            t.tokenInfoNeeded = [](std::uint32_t) { return 1u << 20; };
                        },
                        {"OpenProcessToken", "GetTokenInformation"}},
        UserFailureCase{"SID outside the answer",
                        [](ProcessInfoTest& t) { t.sidAt = foreignSid; },
                        {"OpenProcessToken", "GetTokenInformation"}},
        UserFailureCase{"SID running past the block",
                        [](ProcessInfoTest& t) {
                            t.sidOffset = 120;  // 28 bytes from there leave the 128-byte block
                            // Reports 44 bytes, which fit the first buffer. The call therefore
                            // succeeds, and the refusal comes from checking where the SID ends:
                            // 120 + 28 = 148.
                            t.tokenInfoNeeded = [](std::uint32_t) { return 16u + 28; };
                        },
                        {"OpenProcessToken", "GetTokenInformation"}},
        UserFailureCase{"SID with too many sub-authorities",
                        [](ProcessInfoTest& t) { t.sid = overlongSid(); },
                        {"OpenProcessToken", "GetTokenInformation"}},
        UserFailureCase{"unknown SID", [](ProcessInfoTest& t) { t.account.reset(); },
                        {"OpenProcessToken", "GetTokenInformation", "LookupAccountSidW"}},
        UserFailureCase{"name size never settles",
                        [](ProcessInfoTest& t) { t.lookupNeverSettles = true; },
                        {"OpenProcessToken", "GetTokenInformation", "LookupAccountSidW",
                         "LookupAccountSidW", "LookupAccountSidW", "LookupAccountSidW"}}));

TEST_F(ProcessFactsTest, StartTimeIsTheCreationFileTime)
{
    // The two 32-bit halves of the value differ, so joining them in the wrong order would give
    // another number.
    startTime = 0x01DA'2B3C'4D5E'6F70;
    EXPECT_EQ(read().startTime, 0x01DA'2B3C'4D5E'6F70u);
    EXPECT_EQ(readProcessStartTime(processApi(), heap, 4242), 0x01DA'2B3C'4D5E'6F70u);

    startTime = 0;  // the idle process: no start
    EXPECT_EQ(read().startTime, std::nullopt);
    startTime.reset();
    EXPECT_EQ(readProcessStartTime(processApi(), heap, 4242), std::nullopt);
    openSucceeds = false;
    EXPECT_EQ(readProcessStartTime(processApi(), heap, 4242), std::nullopt);
    expectAllReleased();
}

using TerminateTest = ProcessInfoTest;

TEST_F(TerminateTest, SystemAndInvalidPidsAreRefusedWithoutACall)
{
    // Pid 4 is the System process. The last value would become 1234 if it were cut to 32 bits, and
    // another process would be ended.
    for (std::int64_t pid : {std::int64_t(-1), std::int64_t(0), std::int64_t(1), std::int64_t(4),
                             std::int64_t(4294967296) + 1234})
        EXPECT_EQ(terminateProcess(processApi(), heap, pid, std::nullopt),
                  TerminateOutcome::refused)
            << pid;
    EXPECT_EQ(systemCalls, 0);
}

TEST_F(TerminateTest, AFailedOpenTellsAMissingProcessFromARefusal)
{
    openSucceeds = false;
    // OpenProcess reports 87, invalid parameter, for a pid that no process has. Access denied is
    // 5; 31 stands for the remaining errors, which are not taken as proof that the process is
    // gone.
    for (const auto& [error, outcome] :
         {std::pair{87u, TerminateOutcome::notFound}, std::pair{5u, TerminateOutcome::accessDenied},
          std::pair{31u, TerminateOutcome::accessDenied}}) {
        lastError = error;
        EXPECT_EQ(terminateProcess(processApi(), heap, 4242, 99), outcome) << error;
    }
    EXPECT_TRUE(handles.closed.empty());
}

struct TerminateCase {
    const char* what;
    // Null skips the check, and then GetProcessTimes is not even called.
    std::optional<std::uint64_t> expected;
    std::optional<std::uint64_t> actual;  // what GetProcessTimes reads
    bool terminates;                      // what TerminateProcess answers
    TerminateOutcome outcome;
    std::vector<std::string> calls;
};

class Terminate : public ProcessInfoTest, public ::testing::WithParamInterface<TerminateCase> {};

TEST_P(Terminate, ChecksTheStartThroughTheHandleItEnds)
{
    const TerminateCase& c = GetParam();
    startTime = c.actual;
    terminateSucceeds = c.terminates;
    EXPECT_EQ(terminateProcess(processApi(), heap, 4242, c.expected), c.outcome) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    ASSERT_EQ(openedWith.size(), 1u);
    // 0x1001 joins the right to query (0x1000) with the right to terminate (0x0001). One handle
    // stays bound to one process, so the process whose start was checked is the one that ends;
    // with a second open the pid could have passed to another process in between.
    EXPECT_EQ(openedWith.front(), std::make_pair(0x1001u, 4242u));
    for (Handle used : usedHandles)
        EXPECT_EQ(used, usedHandles.front());
    expectAllReleased();
    EXPECT_EQ(handles.closed.size(), 1u);
}

// A start that differs by a single unit, 500 against 501, already means another process. When a
// start is expected but cannot be read, nothing is ended, because the match cannot be shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, Terminate,
    ::testing::Values(
        TerminateCase{"same process", 500, 500, true, TerminateOutcome::terminated,
                      {"GetProcessTimes", "TerminateProcess"}},
        TerminateCase{"another process under the pid", 500, 501, true,
                      TerminateOutcome::notSameProcess, {"GetProcessTimes"}},
        TerminateCase{"start unreadable", 500, std::nullopt, true, TerminateOutcome::accessDenied,
                      {"GetProcessTimes"}},
        TerminateCase{"no start to compare with", std::nullopt, 500, true,
                      TerminateOutcome::terminated, {"TerminateProcess"}},
        TerminateCase{"the system refuses", 500, 500, false, TerminateOutcome::accessDenied,
                      {"GetProcessTimes", "TerminateProcess"}}));

TEST_F(TerminateTest, ErrorsCloseTheHandle)
{
    for (const char* function : {"GetProcessTimes"}) {
        throwIn = function;
        EXPECT_THROW(terminateProcess(processApi(), heap, 4242, 5), NativeError);
        expectAllReleased();
    }
    throwIn.clear();
    terminateThrows = true;
    // With no expected start GetProcessTimes is skipped, so this error can only come from
    // TerminateProcess.
    EXPECT_THROW(terminateProcess(processApi(), heap, 4242, std::nullopt), NativeError);
    expectAllReleased();
    // One handle for each of the two calls that threw.
    EXPECT_EQ(handles.closed.size(), 2u);
}

}  // namespace
