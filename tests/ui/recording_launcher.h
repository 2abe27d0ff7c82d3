// SPDX-License-Identifier: MIT
#pragma once

// A ProgramLauncher that records what it is asked and starts nothing. The file
// manager's answer, and the end of a watched start, are held until the test
// gives them.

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
        return startsSucceed;
    }

    void startWatched(const QString& program, const QStringList& arguments,
                      std::function<void(bool succeeded)> done) override
    {
        starts.append({program, arguments});
        pendingRuns.append(std::move(done));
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

    // Ends every pending watched start with that result.
    void finishRuns(bool succeeded)
    {
        const auto runs = std::exchange(pendingRuns, {});
        for (const auto& done : runs)
            done(succeeded);
    }

    bool startsSucceed = true;
    QList<Start> starts;
    QStringList shownUris;
    QList<std::function<void(bool)>> pendingAnswers;
    QList<std::function<void(bool)>> pendingRuns;
};

}  // namespace tavrel::test
