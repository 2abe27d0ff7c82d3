// SPDX-License-Identifier: MIT
#pragma once

// The error a failed scan or termination hands back to the event loop. It is a
// QException so that it crosses the future as itself, message included.

#include <QException>
#include <QString>

#include <exception>

#include "native/system_library.h"

namespace tavrel {

class ScanError : public QException {
public:
    explicit ScanError(QString message);

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    void raise() const override { throw *this; }
    ScanError* clone() const override { return new ScanError(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text form of an error that a scan or termination future failed with:
// the message of a ScanError or of any std::exception, also when Qt wrapped it
// in a QUnhandledException; a fixed text for anything else.
QString errorMessage(const std::exception_ptr& error);

// Runs `work` and turns a native error into a ScanError carrying its text: a
// plain std::exception would reach the event loop wrapped in QUnhandledException,
// and its message would have to be dug out of the exception_ptr.
template <typename Work>
auto withScanError(Work work) -> decltype(work())
{
    try {
        return work();
    } catch (const native::NativeError& error) {
        throw ScanError(QString::fromUtf8(error.what()));
    }
}

}  // namespace tavrel
