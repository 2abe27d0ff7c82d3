// SPDX-License-Identifier: MIT
#include "test_display.h"

#include <QDir>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tavrel::test {

// Settles DISPLAY for a view test from CTest's resource string, or else queues on a file lock. The
// first field like "id:99" with a numeric id wins; spaces around fields are ignored and other ids
// passed over. Finding none leads to the lock.
std::optional<QByteArray> allocatedDisplay(const QByteArray& allocation)
{
    for (const QByteArray& field : allocation.split(',')) {
        const QByteArray trimmed = field.trimmed();
        if (!trimmed.startsWith("id:"))
            continue;
        const QByteArray id = trimmed.mid(3);
        bool number = false;
        id.toUInt(&number);
        if (number)
            return ":" + id;
    }
    return std::nullopt;
}

void takeTestDisplay()
{
    if (const auto display = allocatedDisplay(qgetenv("CTEST_RESOURCE_GROUP_0_DISPLAY"))) {
        qputenv("DISPLAY", *display);
        return;
    }
#ifdef Q_OS_UNIX
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return;  // offscreen: nothing is shared
    QByteArray name = display;
    // A slash in the display name would otherwise split the lock's file name into directories.
    name.replace('/', '_');
    const QByteArray path = QDir::tempPath().toLocal8Bit() + "/vesk-tavrel-ui-tests-" + name + ".lock";
    // Held until the process ends; the system lets it go however it ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // A signal can interrupt the wait with EINTR; only then is it resumed.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
#endif
}

}  // namespace tavrel::test
