// SPDX-License-Identifier: MIT
// Closing a connection through the real iphlpapi.dll: a loopback pair this
// test opens with Winsock, found in the real tables, handed to SetTcpEntry.
// Wine and Windows answer differently; each is held to what it does.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "native/tcp_entry.h"
#include "native/win32_ports.h"

using namespace tavrel::native;

namespace {

class WinsockSession {
public:
    WinsockSession() { m_ok = WSAStartup(MAKEWORD(2, 2), &m_data) == 0; }
    ~WinsockSession()
    {
        if (m_ok)
            WSACleanup();
    }
    bool ok() const { return m_ok; }

private:
    WSADATA m_data{};
    bool m_ok = false;
};

class Socket {
public:
    explicit Socket(SOCKET socket) : m_socket(socket) {}
    ~Socket()
    {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return m_socket; }

private:
    SOCKET m_socket;
};

std::uint16_t portOf(SOCKET socket, bool peer)
{
    sockaddr_in address{};
    int length = sizeof address;
    const int result = peer ? getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                            : getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return result == 0 ? ntohs(address.sin_port) : 0;
}

std::optional<RawSocketRow> tableRow(SOCKET socket)
{
    const std::uint16_t local = portOf(socket, false), remote = portOf(socket, true);
    for (const RawSocketRow& row : readSocketTables().rows) {
        if (row.isTcp && !row.isIpV6 && row.localPort == local && row.remotePort == remote)
            return row;
    }
    return std::nullopt;
}

// Wine marks its ntdll with an export of its own.
bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

TEST(WineCloseConnection, ALoopbackConnectionThroughTheRealCall)
{
    WinsockSession winsock;
    ASSERT_TRUE(winsock.ok());
    Socket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener.get(), 1), 0);
    ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    Socket client(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    Socket server(accept(listener.get(), nullptr, nullptr));
    ASSERT_NE(server.get(), INVALID_SOCKET);
    const DWORD patience = 5000;
    setsockopt(server.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&patience),
               sizeof patience);

    const auto row = tableRow(client.get());
    ASSERT_TRUE(row);
    const CloseOutcome outcome = closeTcpConnection(*row);  // resolves and calls SetTcpEntry

    if (underWine()) {
        // Wine 8 exports SetTcpEntry but does not act on it: it answers
        // NO_ERROR to every row (a null one included) and leaves the
        // connection as it was. Our row reaches it, and the outcome is its
        // word; the connection must still carry data.
        EXPECT_EQ(outcome, CloseOutcome::closed);
        ASSERT_EQ(send(client.get(), "x", 1, 0), 1);
        char byte = 0;
        EXPECT_EQ(recv(server.get(), &byte, 1, 0), 1);
        EXPECT_EQ(byte, 'x');
        return;
    }
    // Windows: an administrator closes it, and the peer is reset; anyone else
    // is refused and the connection lives.
    if (outcome == CloseOutcome::closed) {
        char byte = 0;
        EXPECT_EQ(recv(server.get(), &byte, 1, 0), SOCKET_ERROR);
        const int error = WSAGetLastError();
        EXPECT_TRUE(error == WSAECONNRESET || error == WSAECONNABORTED) << error;
    } else {
        EXPECT_EQ(outcome, CloseOutcome::accessDenied);
        ASSERT_EQ(send(client.get(), "x", 1, 0), 1);
        char byte = 0;
        EXPECT_EQ(recv(server.get(), &byte, 1, 0), 1);
    }
}
