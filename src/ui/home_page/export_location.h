// SPDX-License-Identifier: MIT
#pragma once

// Where the export dialog saves: the folder shown, the name typed (relative
// to that folder, or a path of its own) and the format. The name's suffix and
// the format follow each other; the name stays when the folder changes.

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class ExportLocation : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY changed)
    // The folder as the system writes paths (backslashes on Windows), for the
    // folder field.
    Q_PROPERTY(QString shownFolder READ shownFolder NOTIFY changed)
    Q_PROPERTY(QUrl folderUrl READ folderUrl NOTIFY changed)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY changed)
    // 0 CSV, 1 JSON: the order of formatNames and of ExportFlow's file types.
    Q_PROPERTY(int formatIndex READ formatIndex WRITE setFormatIndex NOTIFY changed)
    Q_PROPERTY(QStringList formatNames READ formatNames CONSTANT)
    // The file that "Сохранить" writes; empty while no name is typed.
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(QUrl fileUrl READ fileUrl NOTIFY changed)
    // Why nothing can be saved now (no name, no such folder); empty when it can.
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // A file of that name is there and would be replaced.
    Q_PROPERTY(bool replacesFile READ replacesFile NOTIFY changed)

public:
    explicit ExportLocation(QObject* parent = nullptr) : QObject(parent) {}

    QString folder() const { return m_folder; }
    // Any path; kept clean and absolute. The typed name stays.
    void setFolder(const QString& folder);
    QString shownFolder() const;
    QUrl folderUrl() const { return QUrl::fromLocalFile(m_folder); }
    bool canGoUp() const;
    QString fileName() const { return m_fileName; }
    // A name ending in .csv or .json (any case) chooses that format.
    void setFileName(const QString& name);
    int formatIndex() const { return m_formatIndex; }
    // A name ending in the other format's suffix takes this one's.
    void setFormatIndex(int index);
    QStringList formatNames() const;
    QString path() const;
    QUrl fileUrl() const;
    QString problem() const;
    bool replacesFile() const;

    // A fresh dated name in the chosen format, in the folder of the last
    // export (the user's documents folder the first time).
    Q_INVOKABLE void start();
    Q_INVOKABLE void goUp();
    // Opens `name`, a folder inside the one shown or a path; false when it is
    // no folder.
    Q_INVOKABLE bool openFolder(const QString& name);
    // What "Сохранить" does first: a typed name that is a folder opens it
    // (and leaves the name empty) and gives false; true when `path` is a file
    // to write, which becomes the folder shown and the name (the same path),
    // so that the next export starts in its folder.
    Q_INVOKABLE bool accept();

Q_SIGNALS:
    void changed();

private:
    // The typed name as a clean absolute path, before any suffix is added.
    QString typedPath() const;

    QString m_folder;
    QString m_fileName;
    int m_formatIndex = 0;
};

}  // namespace tavrel
