// SPDX-License-Identifier: MIT
// Tokens and accounts: a process's token holds its real uid, as
// /proc/[pid]/status gave it when the token was opened; the token's user is
// the SID S-1-22-1-<uid>, and that SID's account is the user's name from the
// password database (or the uid in decimal when it has none), in no domain.

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "advapi32.h"
#include "handle_table.h"
#include "last_error.h"
#include "process_object.h"
#include "proc_text.h"
#include "utf.h"

namespace tavrel::native::linuxapi {

namespace {

constexpr std::size_t StatusFileLimit = 16384;

// S-1-22-1-<uid>: revision 1, two sub-authorities, authority 22 (6 bytes, big-endian).
constexpr std::size_t UnixSidSize = 8 + 2 * 4;
constexpr std::size_t TokenUserHeaderSize = 16;  // the SID address, the attributes, padding

class TokenObject final : public KernelObject {
public:
    TokenObject(std::uint32_t uid, std::uint32_t access) : m_uid(uid), m_access(access) {}

    std::uint32_t uid() const { return m_uid; }
    bool allows(std::uint32_t access) const { return (m_access & access) != 0; }

private:
    std::uint32_t m_uid;
    std::uint32_t m_access;
};

void writeUnixSid(std::uint8_t* at, std::uint32_t uid)
{
    const std::uint8_t header[8] = {1, 2, 0, 0, 0, 0, 0, UnixSidAuthority};
    std::memcpy(at, header, sizeof header);
    const std::uint32_t subAuthorities[2] = {UnixUserSubAuthority, uid};
    std::memcpy(at + 8, subAuthorities, sizeof subAuthorities);
}

// The uid of a SID that names a Unix user; nothing for any other SID.
std::optional<std::uint32_t> uidOfSid(const std::uint8_t* sid)
{
    const std::uint8_t header[8] = {1, 2, 0, 0, 0, 0, 0, UnixSidAuthority};
    if (std::memcmp(sid, header, sizeof header) != 0)
        return std::nullopt;
    std::uint32_t subAuthorities[2];
    std::memcpy(subAuthorities, sid + 8, sizeof subAuthorities);
    if (subAuthorities[0] != UnixUserSubAuthority)
        return std::nullopt;
    return subAuthorities[1];
}

// The user's name from the password database, or the uid when it has none.
std::string userName(std::uint32_t uid)
{
    long initial = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(initial > 0 ? std::size_t(initial) : 1024);
    constexpr std::size_t MaxBuffer = std::size_t(1) << 20;
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < MaxBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0 && found && found->pw_name && *found->pw_name)
            return found->pw_name;
        return std::to_string(uid);
    }
}

}  // namespace

std::int32_t OpenProcessToken(Handle process, std::uint32_t desiredAccess, Handle* token)
{
    if (!token) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    const auto object = handleTable().find<ProcessObject>(process);
    if (!object) {
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    if (!object->allowsQuery()) {
        setLastError(ErrorAccessDenied);
        return 0;
    }
    const std::optional<std::string> status = object->readFile("status", StatusFileLimit);
    const std::optional<std::uint32_t> uid = status ? parseRealUid(*status) : std::nullopt;
    if (!uid) {
        setLastError(ErrorAccessDenied);
        return 0;
    }
    *token = handleTable().add(std::make_shared<TokenObject>(*uid, desiredAccess));
    return 1;
}

std::int32_t GetTokenInformation(Handle token, std::int32_t infoClass, void* info,
                                 std::uint32_t infoLength, std::uint32_t* returnLength)
{
    const auto object = handleTable().find<TokenObject>(token);
    if (!object) {
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    if (!object->allows(TokenQuery)) {
        setLastError(ErrorAccessDenied);
        return 0;
    }
    if (infoClass != TokenUserClass || !returnLength) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    // TOKEN_USER: the SID's address and its attributes, then the SID itself.
    constexpr std::size_t needed = TokenUserHeaderSize + UnixSidSize;
    *returnLength = std::uint32_t(needed);
    if (!info || infoLength < needed) {
        setLastError(ErrorInsufficientBuffer);
        return 0;
    }
    auto* bytes = static_cast<std::uint8_t*>(info);
    std::memset(bytes, 0, TokenUserHeaderSize);
    std::uint8_t* sid = bytes + TokenUserHeaderSize;
    std::memcpy(bytes + TokenUserSidOffset, &sid, sizeof sid);
    writeUnixSid(sid, object->uid());
    return 1;
}

std::int32_t LookupAccountSidW(const char16_t* systemName, const void* sid, char16_t* name,
                               std::uint32_t* nameUnits, char16_t* domain,
                               std::uint32_t* domainUnits, std::int32_t* use)
{
    if (!sid || !nameUnits || !domainUnits || !use) {
        setLastError(ErrorInvalidParameter);
        return 0;
    }
    // Only the local machine's accounts are known here.
    if (systemName && *systemName) {
        setLastError(ErrorNoneMapped);
        return 0;
    }
    const std::optional<std::uint32_t> uid = uidOfSid(static_cast<const std::uint8_t*>(sid));
    if (!uid) {
        setLastError(ErrorNoneMapped);
        return 0;
    }
    const std::u16string account = utf8ToUtf16(userName(*uid));
    const auto nameNeeded = static_cast<std::uint32_t>(account.size() + 1);
    constexpr std::uint32_t domainNeeded = 1;  // the empty domain, its zero alone
    if (!name || !domain || *nameUnits < nameNeeded || *domainUnits < domainNeeded) {
        *nameUnits = nameNeeded;
        *domainUnits = domainNeeded;
        setLastError(ErrorInsufficientBuffer);
        return 0;
    }
    std::memcpy(name, account.data(), account.size() * sizeof(char16_t));
    name[account.size()] = 0;
    domain[0] = 0;
    *nameUnits = nameNeeded - 1;
    *domainUnits = 0;
    *use = SidTypeUser;
    return 1;
}

}  // namespace tavrel::native::linuxapi
