// SPDX-License-Identifier: MIT
#pragma once

// A ProgramLauncher that records what it is asked and starts nothing. The file
// manager's answer is held until the test gives it.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "details_panel/file_revealer.h"

namespace tavrel::test {

class RecordingLauncher final : public ProgramLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };

    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        starts.append({program, arguments});
        return true;
    }

    void showItems(const QString& fileUri, std::function<void(bool shown)> done) override
    {
        shownUris.append(fileUri);
        pendingAnswers.append(std::move(done));
    }

    // Answers every pending ShowItems call.
    void answer(bool shown)
    {
        const auto answers = std::exchange(pendingAnswers, {});
        for (const auto& done : answers)
            done(shown);
    }

    QList<Start> starts;
    QStringList shownUris;
    QList<std::function<void(bool)>> pendingAnswers;
};

}  // namespace tavrel::test
