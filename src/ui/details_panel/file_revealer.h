// SPDX-License-Identifier: MIT
#pragma once

// Shows an executable in the desktop's file manager. Paths go to the system as
// single arguments, never through a shell, and a failure is not reported.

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
    // Asks the session's file manager (org.freedesktop.FileManager1) to show the
    // file; `done` learns later whether one answered.
    virtual void showItems(const QString& fileUri, std::function<void(bool shown)> done) = 0;
};

// QProcess and the D-Bus session bus.
class SystemLauncher final : public ProgramLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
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

    void reveal(const QString& path) const;

private:
    std::shared_ptr<ProgramLauncher> m_launcher;
    Style m_style;
};

}  // namespace tavrel
