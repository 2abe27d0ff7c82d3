// SPDX-License-Identifier: MIT
#include "scan_error.h"

#include <QUnhandledException>

namespace tavrel {

ScanError::ScanError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

QString errorMessage(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("неизвестная ошибка");
    try {
        std::rethrow_exception(error);
    } catch (const ScanError& e) {
        return e.message();
    } catch (const QUnhandledException& e) {
        // A worker threw something other than a QException; Qt keeps the
        // original inside.
        if (e.exception())
            return errorMessage(e.exception());
        return QStringLiteral("неизвестная ошибка");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

}  // namespace tavrel
