// SPDX-License-Identifier: MIT
#pragma once

// Shows an executable in the desktop's file manager. Paths go to the system as
// single arguments, never through a shell.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavrel {

// How the revealer reaches the system; tests record what it is asked instead.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts `program` with `arguments` without waiting for it; false when it
    // could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Starts `program` with `arguments`; `done` learns later whether it did its
    // work: it ended with exit status 0, or it still runs after a while (an
    // opener that waits for the program it opened). Not starting, or ending
    // with another status, is a failure.
    virtual void startWatched(const QString& program, const QStringList& arguments,
                              std::function<void(bool succeeded)> done) = 0;
    // Asks the session's file manager (org.freedesktop.FileManager1) to show the
    // file; `done` learns later whether one answered.
    virtual void showItems(const QString& fileUri, std::function<void(bool shown)> done) = 0;
};

// QProcess and the D-Bus session bus.
class SystemLauncher final : public ProgramLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void startWatched(const QString& program, const QStringList& arguments,
                      std::function<void(bool succeeded)> done) override;
    void showItems(const QString& fileUri, std::function<void(bool shown)> done) override;
};

class FileRevealer {
public:
    enum class Style {
        explorer,     // explorer.exe /select, <path>
        freedesktop,  // FileManager1.ShowItems, else xdg-open on the folder
    };
    // The style of the platform the program was built for.
    static Style nativeStyle();

    explicit FileRevealer(std::shared_ptr<ProgramLauncher> launcher = std::make_shared<SystemLauncher>(),
                          Style style = nativeStyle());

    // `done`, when given, learns whether a file manager took the path: at once
    // for Explorer, after the file manager or the opener answered otherwise.
    void reveal(const QString& path, std::function<void(bool shown)> done = {}) const;

private:
    std::shared_ptr<ProgramLauncher> m_launcher;
    Style m_style;
};

}  // namespace tavrel
