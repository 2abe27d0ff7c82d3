// SPDX-License-Identifier: MIT
#include "history/history_query.h"

#include <string>
#include <string_view>

#include "history/history_database.h"
#include "history/sqlite_statement.h"
#include "query/entry_text.h"
#include "query/visible_list.h"

namespace tavrel::history {

namespace {

// Parameter numbers, fixed so that the SQL is made of constant pieces only;
// values are always bound.
enum Parameter { pPort = 1, pSince, pUntil, pPid, pStart, pName, pAfterOpened, pAfterId, pLimit };

// lifeOfRow reads these by position, from id at 0 to socket_cookie at 20, so a column added or
// moved here must be added or moved there too.
constexpr const char* columns =
    "id, protocol, ipv6, local_address, local_port, remote_address, remote_port, opened_at, closed_at, "
    "close_seen, state, pid, process_start, process_name, process_path, command_line, user_name, services, "
    "bytes_received, bytes_sent, socket_cookie";

// Each placeholder added here needs its value bound in queryHistory under the same test.
std::string conditions(const HistoryFilter& filter, bool after)
{
    // Always true, so that every condition can begin with AND and an empty filter still makes a
    // valid WHERE.
    std::string where = "1";
    // An open life has a NULL closed_at, which no comparison accepts, so it is let in by name.
    // Both ends count: a life of 100 to 200 passes since = 200, and until = 100 as well.
    if (filter.since)
        where += " AND (closed_at IS NULL OR closed_at >= ?2)";
    if (filter.until)
        where += " AND opened_at <= ?3";
    if (filter.pid)
        where += " AND pid = ?4";
    if (filter.processStartTime)
        where += " AND process_start = ?5";
    if (filter.processName)
        where += " AND process_name = ?6";
    // The id settles ties in opened_at: after the cursor (500, 7) come (500, 6) and (499, 90), but
    // not (500, 8).
    if (after)
        where += " AND (opened_at < ?7 OR (opened_at = ?7 AND id < ?8))";
    return where;
}

// With a port, one branch per port column, so each walks its own index in
// page order and the two merge; an OR of the two would read by time instead.
std::string pageSql(const HistoryFilter& filter, bool after)
{
    const std::string where = conditions(filter, after);
    const std::string select = std::string("SELECT ") + columns + " FROM lives WHERE ";
    std::string sql;
    if (filter.port) {
        // UNION ALL keeps duplicates, so the second branch leaves out lives whose local port
        // matches too; one from port 5353 to port 5353 would otherwise come twice.
        sql = select + "local_port = ?1 AND " + where + " UNION ALL " + select
              + "remote_port = ?1 AND local_port <> ?1 AND " + where;
    } else {
        sql = select + where;
    }
    // Order and limit apply to the merged rows, not to one branch. This order must agree with the
    // cursor condition, or pages would skip or repeat lives.
    return sql + " ORDER BY opened_at DESC, id DESC LIMIT ?9";
}

// SQLite's integers are signed, so a value above the signed range is stored as a negative one and
// the cast restores it: -1 becomes 18446744073709551615. NULL stays absent rather than becoming 0.
std::optional<quint64> unsignedOf(const std::optional<std::int64_t>& value)
{
    if (!value)
        return std::nullopt;
    return quint64(*value);
}

SocketLife lifeOfRow(const Statement& row)
{
    SocketLife life;
    life.id = row.integer(0);
    life.protocol = row.integer(1) ? PortProtocol::udp : PortProtocol::tcp;
    life.isIpV6 = row.integer(2) != 0;
    life.localAddress = row.text(3);
    life.localPort = quint16(row.integer(4));
    life.remoteAddress = row.text(5);
    life.remotePort = quint16(row.integer(6));
    life.openedAt = row.integer(7);
    life.closedAt = row.optionalInteger(8);
    if (const auto seen = row.optionalInteger(9))
        life.closeSeen = CloseSeen(*seen);
    life.state = row.integer(10) ? tcpStateFromCode(quint32(row.integer(10))) : TcpState::none;
    life.pid = quint32(row.integer(11));
    life.processStartTime = unsignedOf(row.optionalInteger(12));
    life.processName = row.text(13);
    life.processPath = row.optionalText(14);
    life.commandLine = row.optionalText(15);
    life.user = row.optionalText(16);
    const QString services = row.text(17);
    // Splitting an empty string would give a list of one empty name instead of no services.
    if (!services.isEmpty())
        life.services = services.split(QLatin1Char('\n'));
    life.bytesReceived = unsignedOf(row.optionalInteger(18));
    life.bytesSent = unsignedOf(row.optionalInteger(19));
    life.socketCookie = quint64(row.integer(20));
    return life;
}

}  // namespace

// Reads runs of rows, each starting after the last row of the run before, until one match beyond
// the page turns up or the rows run out.
HistoryPage queryHistory(HistoryDatabase& db, const HistoryFilter& filter, int pageSize,
                         std::optional<PageCursor> after)
{
    HistoryPage page;
    // With a page size of 0 the first match would already find the page full and ask an empty list
    // for its last life.
    if (pageSize <= 0)
        return page;
    const QString needle = normalizedQuery(filter.text);
    const std::u16string_view needleView(reinterpret_cast<const char16_t*>(needle.utf16()),
                                         std::size_t(needle.size()));
    // Without a search every row read is a row of the page: one more than
    // the page tells whether another follows. With one, rows are read in
    // runs until the page is full, and matched as the table matches its rows.
    const int chunk = needle.isEmpty() ? pageSize + 1 : std::max(pageSize + 1, 512);
    EntryTextWriter texts;
    std::u16string searchText;

    for (;;) {
        // Prepared anew for each run, since the first page's first run has no cursor condition and
        // the later ones do.
        Statement statement(db.handle(), pageSql(filter, after.has_value()).c_str());
        if (filter.port)
            statement.bind(pPort, std::int64_t(*filter.port));
        if (filter.since)
            statement.bind(pSince, *filter.since);
        if (filter.until)
            statement.bind(pUntil, *filter.until);
        if (filter.pid)
            statement.bind(pPid, std::int64_t(*filter.pid));
        if (filter.processStartTime)
            statement.bind(pStart, std::int64_t(*filter.processStartTime));
        if (filter.processName)
            statement.bind(pName, *filter.processName);
        if (after)
            statement.bind(pAfterOpened, after->openedAt).bind(pAfterId, after->id);
        statement.bind(pLimit, chunk);

        int read = 0;
        while (statement.step()) {
            ++read;
            SocketLife life = lifeOfRow(statement);
            // Moves on for rows the search rejects as well; otherwise a run without a match would
            // be read again forever.
            after = PageCursor{life.openedAt, life.id};
            if (!needle.isEmpty()) {
                searchText.clear();
                texts.appendSearchIndex(searchText, entryOf(life));
                if (std::u16string_view(searchText).find(needleView) == std::u16string_view::npos)
                    continue;
            }
            // This life only proves that another page follows. The cursor names the last life
            // kept, so this one is read again as the first of the next page.
            if (int(page.lives.size()) == pageSize) {
                const SocketLife& last = page.lives.back();
                page.next = PageCursor{last.openedAt, last.id};
                return page;
            }
            page.lives.push_back(std::move(life));
        }
        // A run shorter than its limit was the last, so next stays absent. With a page of 50, no
        // search and exactly 50 lives, 50 rows come back for a limit of 51.
        if (read < chunk)
            return page;
    }
}

}  // namespace tavrel::history
