// SPDX-License-Identifier: MIT
#include "fixed_scanner.h"

#include <QHash>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "services/scan_error.h"

namespace tavrel::tools {

namespace {

// Stands in for the real scanner with an invented machine whose sockets and processes are the same
// on every scan. A scan runs as a background task that waits out the given delay, then either
// throws the given failure or returns the list from fixedEntries. That list is made by passing
// Process records through a Builder, which completes each entry from two lookup tables, one keyed
// by pid and one by port. Requests to end a process or close a connection touch nothing and get a
// fixed answer.
struct Process {
    quint32 pid;
    QString name;
    std::optional<QString> path;
    QStringList services;
};

// What the process facts of a few of the fixed processes read; the rest read nothing.
struct Facts {
    QString commandLine;
    QString user;
    quint64 startTime;  // FILETIME ticks
    // The parent is given by number and name here because it need not be among the processes that
    // own sockets: 668 and 3880 are not.
    quint32 parentPid;
    QString parentName;
};

// 1 March 2024, 09:00 UTC, in FILETIME ticks; the processes start minutes apart.
constexpr quint64 fixedEpoch = 133537572000000000ull;
// A FILETIME tick is 100 nanoseconds, so a minute is 60 times 10,000,000 ticks. An offset of 95
// minutes from fixedEpoch therefore means 10:35 UTC.
constexpr quint64 ticksPerMinute = 600'000'000ull;

// The table is built on the first call and shared afterwards. Scans run on pool threads, and C++
// makes the initialisation of a local static wait for one thread to finish it.
const QHash<quint32, Facts>& fixedFacts()
{
    // The keys must equal the pids in fixedEntries; a pid changed in one place only would silently
    // lose its command line, user, start time and parent.
    static const QHash<quint32, Facts> facts{
        {1024, {QStringLiteral("C:\\Windows\\system32\\svchost.exe -k RPCSS -p"), QStringLiteral("NT AUTHORITY\\NETWORK SERVICE"),
                fixedEpoch + 1 * ticksPerMinute, 668, QStringLiteral("services.exe")}},
        {1388, {QStringLiteral("C:\\Windows\\system32\\svchost.exe -k NetworkService -p -s Dnscache"),
                QStringLiteral("NT AUTHORITY\\NETWORK SERVICE"), fixedEpoch + 2 * ticksPerMinute, 668,
                QStringLiteral("services.exe")}},
        {3920, {QStringLiteral("\"C:\\Program Files\\PostgreSQL\\16\\bin\\postgres.exe\" -D \"C:\\Program Files\\PostgreSQL\\16\\data\""),
                QStringLiteral("NT AUTHORITY\\NETWORK SERVICE"), fixedEpoch + 3 * ticksPerMinute, 3880,
                QStringLiteral("pg_ctl.exe")}},
        {14220, {QStringLiteral("\"C:\\Users\\Анна Смирнова\\AppData\\Local\\Programs\\Development Tools\\nodejs\\versions\\20.11.1\\node.exe\" "
                                "node_modules\\vite\\bin\\vite.js --port 5173 --host ::1"),
                 QStringLiteral("DESKTOP-7Q2K\\Анна"), fixedEpoch + 95 * ticksPerMinute, 12044,
                 QStringLiteral("WindowsTerminal.exe")}},
        {8816, {QStringLiteral("\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" --profile-directory=Default"),
                QStringLiteral("DESKTOP-7Q2K\\Анна"), fixedEpoch + 40 * ticksPerMinute, 5204,
                QStringLiteral("explorer.exe")}},
    };
    return facts;
}

// The services file's names of the fixed ports that have one.
QString portName(quint16 port)
{
    static const QHash<quint16, QString> names{
        {53, QStringLiteral("domain")},       {80, QStringLiteral("http")},
        {123, QStringLiteral("ntp")},         {135, QStringLiteral("epmap")},
        {137, QStringLiteral("netbios-ns")},  {138, QStringLiteral("netbios-dgm")},
        {139, QStringLiteral("netbios-ssn")}, {443, QStringLiteral("https")},
        {445, QStringLiteral("microsoft-ds")}, {500, QStringLiteral("isakmp")},
        {546, QStringLiteral("dhcpv6-client")}, {1433, QStringLiteral("ms-sql-s")},
        {1900, QStringLiteral("ssdp")},       {4500, QStringLiteral("ipsec-nat-t")},
        {5353, QStringLiteral("mdns")},       {5355, QStringLiteral("llmnr")},
        {5432, QStringLiteral("postgresql")}, {8080, QStringLiteral("http-alt")},
        {8443, QStringLiteral("https-alt")},
    };
    // A port not in the table, such as 5173, gets a null string, not an error.
    return names.value(port);
}

// Appends finished entries straight to the caller's list. It keeps a reference, so the list has to
// outlive it.
class Builder {
public:
    explicit Builder(PortEntryList& entries) : m_entries(entries) {}

    void tcp(const Process& p, const QString& local, quint16 port, const QString& remote,
             quint16 remotePort, TcpState state)
    {
        add(p, PortProtocol::tcp, local, port, remote, remotePort, state);
    }

    // A datagram socket has no peer: the remote address is empty, not a wildcard as in the
    // listeners, the remote port is 0 and the state is none.
    void udp(const Process& p, const QString& local, quint16 port)
    {
        add(p, PortProtocol::udp, local, port, QString(), 0, TcpState::none);
    }

private:
    void add(const Process& p, PortProtocol protocol, const QString& local, quint16 port,
             const QString& remote, quint16 remotePort, TcpState state)
    {
        PortEntry e;
        e.protocol = protocol;
        e.isIpV6 = local.contains(QLatin1Char(':'));
        e.localAddress = local;
        e.localPort = port;
        e.remoteAddress = remote;
        e.remotePort = remotePort;
        e.state = state;
        e.pid = p.pid;
        e.processName = p.name;
        e.processPath = p.path;
        e.services = p.services;
        // Looked up for both protocols and in any state. A client's own port usually has no name
        // here: 51234 stays unnamed while its remote port 443 becomes "https".
        e.localPortName = portName(port);
        // Listeners and datagram sockets have no remote port to name. For a connection from 5432
        // to 52011 the local name is "postgresql" and the remote one stays unset.
        if (protocol == PortProtocol::tcp && state != TcpState::listen && remotePort != 0)
            e.remotePortName = portName(remotePort);
        // A pid without facts, such as 4, leaves these fields at their defaults. Both calls return
        // the same static table, so the iterator may be compared with its end.
        if (const auto facts = fixedFacts().constFind(p.pid); facts != fixedFacts().cend()) {
            e.commandLine = facts->commandLine;
            e.user = facts->user;
            e.processStartTime = facts->startTime;
            e.parentPid = facts->parentPid;
            e.parentName = facts->parentName;
        }
        // Shared as const: once in the list, an entry is not changed through it, so all the fields
        // must be filled in before this line.
        m_entries.append(std::make_shared<const PortEntry>(std::move(e)));
    }

    PortEntryList& m_entries;
};

}  // namespace

// Each call builds new entry objects with equal contents in the same order, so two scans can be
// compared by value but not by pointer.
PortEntryList fixedEntries()
{
    // No path is given for this process or for some others below; their entries carry nullopt,
    // which is distinct from an empty path.
    const Process idle{0, QStringLiteral("System Idle Process"), std::nullopt, {}};
    const Process system{4, QStringLiteral("System"), std::nullopt, {}};
    const Process svchost{1024, QStringLiteral("svchost.exe"),
                          QStringLiteral("C:\\Windows\\System32\\svchost.exe"),
                          {QStringLiteral("RpcSs"), QStringLiteral("DcomLaunch"), QStringLiteral("PlugPlay")}};
    // Same name and path as the process above, so the pid and the services are what tell the two
    // apart.
    const Process dnscache{1388, QStringLiteral("svchost.exe"),
                           QStringLiteral("C:\\Windows\\System32\\svchost.exe"), {QStringLiteral("Dnscache")}};
    const Process lsass{712, QStringLiteral("lsass.exe"), std::nullopt, {}};
    const Process chrome{8816, QStringLiteral("chrome.exe"),
                         QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"), {}};
    const Process postgres{3920, QStringLiteral("postgres.exe"),
                           QStringLiteral("C:\\Program Files\\PostgreSQL\\16\\bin\\postgres.exe"),
                           {QStringLiteral("postgresql-x64-16")}};
    // A long path with spaces and Cyrillic letters. The command line in fixedFacts repeats it as
    // separate text, so a change here has to be made there too.
    const Process node{14220, QStringLiteral("node.exe"),
                       QStringLiteral("C:\\Users\\Анна Смирнова\\AppData\\Local\\Programs\\"
                                      "Development Tools\\nodejs\\versions\\20.11.1\\node.exe"),
                       {}};
    const Process telegram{9132, QStringLiteral("Телеграм.exe"),
                           QStringLiteral("C:\\Users\\Анна Смирнова\\AppData\\Roaming\\Telegram Desktop\\Телеграм.exe"),
                           {}};
    const Process spotify{11876, QStringLiteral("Spotify.exe"),
                          QStringLiteral("C:\\Users\\Анна Смирнова\\AppData\\Roaming\\Spotify\\Spotify.exe"), {}};
    const Process sqlservr{4410, QStringLiteral("sqlservr.exe"),
                           QStringLiteral("C:\\Program Files\\Microsoft SQL Server\\MSSQL16.SQLEXPRESS\\MSSQL\\Binn\\sqlservr.exe"),
                           {QStringLiteral("MSSQL$SQLEXPRESS")}};
    // The pid is written into the name by hand; nothing derives it, so the two numbers must be
    // changed together.
    const Process unknown{23508, QStringLiteral("Неизвестно (PID 23508)"), std::nullopt, {}};
    const Process teams{17604, QStringLiteral("ms-teams.exe"),
                        QStringLiteral("C:\\Program Files\\WindowsApps\\MSTeams_24004.1307.2669.7070_x64__8wekyb3d8bbwe\\ms-teams.exe"),
                        {}};

    PortEntryList entries;
    // Every call below appends one entry to the list above, so the order of the calls is the order
    // of the result.
    Builder b(entries);
    const QString any4 = QStringLiteral("0.0.0.0");
    const QString any6 = QStringLiteral("::");
    const QString lan = QStringLiteral("192.168.1.34");
    const QString loop = QStringLiteral("127.0.0.1");

    // Listeners.
    b.tcp(svchost, any4, 135, any4, 0, TcpState::listen);
    // A listener's remote side is the wildcard of its own family with port 0. The family is taken
    // from the local address only, so a mismatched pair would go unnoticed.
    b.tcp(svchost, any6, 135, any6, 0, TcpState::listen);
    // Bound to one address of the machine, unlike the wildcard listeners around it.
    b.tcp(system, lan, 139, any4, 0, TcpState::listen);
    b.tcp(system, any4, 445, any4, 0, TcpState::listen);
    b.tcp(system, any6, 445, any6, 0, TcpState::listen);
    b.tcp(lsass, any4, 49664, any4, 0, TcpState::listen);
    b.tcp(lsass, any6, 49664, any6, 0, TcpState::listen);
    b.tcp(postgres, any4, 5432, any4, 0, TcpState::listen);
    b.tcp(postgres, any6, 5432, any6, 0, TcpState::listen);
    b.tcp(sqlservr, loop, 1433, any4, 0, TcpState::listen);
    b.tcp(node, loop, 3000, any4, 0, TcpState::listen);
    b.tcp(node, QStringLiteral("::1"), 5173, any6, 0, TcpState::listen);
    b.tcp(spotify, any4, 57621, any4, 0, TcpState::listen);
    b.tcp(telegram, loop, 49821, any4, 0, TcpState::listen);
    b.tcp(unknown, any4, 8080, any4, 0, TcpState::listen);
    b.tcp(system, any4, 5357, any4, 0, TcpState::listen);

    // Connections in every state.
    b.tcp(chrome, lan, 51234, QStringLiteral("142.250.74.110"), 443, TcpState::established);
    b.tcp(chrome, lan, 51236, QStringLiteral("151.101.1.69"), 443, TcpState::established);
    b.tcp(chrome, lan, 51240, QStringLiteral("104.16.132.229"), 443, TcpState::timeWait);
    b.tcp(chrome, lan, 51241, QStringLiteral("93.184.216.34"), 80, TcpState::closeWait);
    // Both ends are IPv6 here; the colon in the local address is what marks the entry as such.
    b.tcp(chrome, QStringLiteral("2a02:6b8:0:1::34"), 51250, QStringLiteral("2a00:1450:4010:c0e::65"), 443,
          TcpState::established);
    b.tcp(telegram, lan, 51300, QStringLiteral("149.154.167.51"), 443, TcpState::established);
    b.tcp(telegram, lan, 51301, QStringLiteral("149.154.175.100"), 443, TcpState::synSent);
    b.tcp(teams, lan, 51410, QStringLiteral("52.113.194.132"), 443, TcpState::finWait1);
    b.tcp(teams, lan, 51411, QStringLiteral("52.112.95.3"), 443, TcpState::finWait2);
    b.tcp(teams, lan, 51412, QStringLiteral("13.107.42.16"), 443, TcpState::closing);
    b.tcp(teams, lan, 51413, QStringLiteral("13.107.6.171"), 443, TcpState::lastAck);
    b.tcp(postgres, loop, 5432, loop, 52011, TcpState::established);
    // The other end of the connection above: addresses and ports are swapped and the pid differs,
    // as when both processes run on the same machine. The next two rows pair up in the same way
    // over port 52012.
    b.tcp(node, loop, 52011, loop, 5432, TcpState::established);
    b.tcp(node, loop, 52012, loop, 1433, TcpState::synReceived);
    b.tcp(sqlservr, loop, 1433, loop, 52012, TcpState::established);
    b.tcp(spotify, lan, 51502, QStringLiteral("35.186.224.25"), 4070, TcpState::established);
    b.tcp(spotify, lan, 51503, QStringLiteral("35.186.224.47"), 443, TcpState::closed);
    b.tcp(unknown, lan, 51600, QStringLiteral("10.0.0.12"), 8443, TcpState::deleteTcb);
    b.tcp(svchost, lan, 51700, QStringLiteral("20.54.37.73"), 443, TcpState::timeWait);
    // Windows can list a connection in TIME_WAIT under pid 0, once no process owns it any longer.
    b.tcp(idle, lan, 51710, QStringLiteral("20.190.160.20"), 443, TcpState::timeWait);
    b.tcp(idle, lan, 51711, QStringLiteral("40.126.32.74"), 443, TcpState::timeWait);
    // The part after the percent sign is the zone of a link-local address. It stays in the address
    // text, so code that parses these strings has to expect it.
    b.tcp(chrome, QStringLiteral("fe80::1%2"), 51800, QStringLiteral("fe80::a2b3:c4ff:fed5:e6f7%2"), 8009,
          TcpState::established);

    // Datagram sockets.
    b.udp(dnscache, any4, 53);
    b.udp(dnscache, any4, 5353);
    b.udp(dnscache, any6, 5353);
    b.udp(dnscache, any4, 5355);
    b.udp(dnscache, any6, 5355);
    b.udp(svchost, any4, 500);
    b.udp(svchost, any4, 4500);
    b.udp(system, lan, 137);
    b.udp(system, lan, 138);
    // The same port number as one of the TCP listeners above; the protocol keeps the two entries
    // distinct.
    b.udp(spotify, any4, 57621);
    b.udp(spotify, any4, 1900);
    // Another process already holds UDP port 5353 on the same address. Protocol, address and port
    // therefore do not identify an entry in this list; the pid is needed as well.
    b.udp(chrome, any4, 5353);
    b.udp(chrome, any6, 5353);
    b.udp(telegram, any4, 62011);
    b.udp(svchost, QStringLiteral("fe80::1%2"), 546);
    b.udp(svchost, QStringLiteral("::1"), 1900);
    b.udp(svchost, loop, 1900);
    b.udp(unknown, any4, 3702);
    b.udp(unknown, any6, 3702);
    b.udp(idle, any4, 123);
    return entries;
}

// Only stores the settings. A delay of zero or less means no wait, and a failure text makes every
// scan of this object fail with it.
FixedScanner::FixedScanner(std::chrono::milliseconds delay, std::optional<QString> failure)
    : m_delay(delay), m_failure(std::move(failure))
{
}

// The request is ignored, so asking for traffic does not change the result.
QFuture<ScanResult> FixedScanner::scan(const ScanRequest& /*request*/)
{
    // The task works on copies of the settings and does not capture this, so it can still finish
    // after the scanner is destroyed.
    return QtConcurrent::run([delay = m_delay, failure = m_failure] {
        // The guard also keeps a negative delay from turning into a huge unsigned sleep.
        if (delay.count() > 0)
            QThread::msleep(quint64(delay.count()));
        // Thrown after the wait, so a failing scan takes as long as a good one. The future keeps
        // the exception and throws it again where the result is asked for.
        if (failure)
            throw ScanError(*failure);
        ScanResult result;
        result.entries = fixedEntries();
        // One process can own many entries, but they all carry the same start time, so repeating a
        // pid does no harm.
        for (const PortEntryPtr& entry : std::as_const(result.entries))
            result.processes.insert(entry->pid, entry->processStartTime);
        // A fixed 3.48 ms, whatever the delay was, so that the shown duration is the same on every
        // run.
        result.elapsed = std::chrono::microseconds(3480);
        result.elevated = false;
        return result;
    });
}

// The future is already finished when returned, so a caller gets the refusal without waiting,
// whichever pid is passed.
QFuture<TerminateOutcome> FixedScanner::killProcess(qint64, std::optional<quint64>)
{
    return QtFuture::makeReadyFuture(TerminateOutcome::refused);
}

// Answers notFound even for an entry this scanner produced itself, and the entry appears again in
// the next scan.
QFuture<CloseOutcome> FixedScanner::closeConnection(const PortEntryPtr&)
{
    return QtFuture::makeReadyFuture(CloseOutcome::notFound);
}

// Has to agree with the elevated flag that scan puts in its result.
bool FixedScanner::isElevated()
{
    return false;
}

}  // namespace tavrel::tools
