// SPDX-License-Identifier: MIT
#include "home_page/export_location.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "export/export_writer.h"
#include "home_page/export_flow.h"
#include "home_page/home_texts.h"

namespace tavrel {

namespace {

// Turns a folder, a typed name and a format index into the one path an export is written to. Only
// those three values are stored; the path, the problem text and the replace check are worked out
// from them and the file system on each read, and changed() tells the views to read again. start()
// sets a usable folder and a new name, and accept() either enters a typed folder or settles on the
// file.
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

// "~" and "~/…" as a shell would read them; any other text as it is.
QString expandHome(const QString& text)
{
    if (text == u'~')
        return QDir::homePath();
    // mid(1) keeps the slash, so "~/x" becomes the home path plus "/x". A form such as "~bob" is
    // not expanded.
    if (text.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + text.mid(1);
    return text;
}

}  // namespace

void ExportLocation::setFolder(const QString& folder)
{
    // A relative path is joined to the folder shown and an absolute one is taken as it is: from
    // /srv/data, "../x" becomes /srv/x once cleaned.
    const QString clean = QDir::cleanPath(QDir(m_folder).absoluteFilePath(expandHome(folder)));
    if (clean == m_folder)
        return;
    m_folder = clean;
    Q_EMIT changed();
}

QString ExportLocation::shownFolder() const
{
    return QDir::toNativeSeparators(m_folder);
}

bool ExportLocation::canGoUp() const
{
    // The empty check is needed because QDir of an empty string means the current directory.
    return !m_folder.isEmpty() && !QDir(m_folder).isRoot();
}

void ExportLocation::setFileName(const QString& name)
{
    if (name == m_fileName)
        return;
    m_fileName = name;
    if (const std::optional<ExportFormat> named = exportFormatOfFile(name)) {
        // A recognised format that is not offered gives -1 and leaves the chosen one.
        const int index = ExportFlow::offeredIndex(*named);
        if (index >= 0)
            m_formatIndex = index;
    }
    Q_EMIT changed();
}

void ExportLocation::setFormatIndex(int index)
{
    if (index == m_formatIndex || index < 0 || index >= formatNames().size())
        return;
    m_formatIndex = index;
    const std::optional<ExportFormat> named = exportFormatOfFile(m_fileName);
    if (named && ExportFlow::offeredIndex(*named) >= 0) {
        // Keeps everything up to and including the last dot: in "ports.csv" the dot is at 5, so
        // "ports." stays and the new suffix follows.
        const qsizetype dot = m_fileName.lastIndexOf(u'.');
        m_fileName = m_fileName.left(dot + 1) + exportSuffix(ExportFlow::offeredFormat(index));
    }
    Q_EMIT changed();
}

QStringList ExportLocation::formatNames() const
{
    return ExportFlow::fileTypes();
}

QString ExportLocation::typedPath() const
{
    const QString typed = expandHome(m_fileName.trimmed());
    if (typed.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(m_folder).absoluteFilePath(typed));
}

QString ExportLocation::path() const
{
    const QString typed = typedPath();
    return typed.isEmpty() ? typed : ExportFlow::target(typed, m_formatIndex).first;
}

QUrl ExportLocation::fileUrl() const
{
    const QString file = path();
    return file.isEmpty() ? QUrl() : QUrl::fromLocalFile(file);
}

QString ExportLocation::problem() const
{
    const QString file = path();
    if (file.isEmpty())
        return exportNoNameText();
    // Tests the path before a suffix is added: "docs" may be a folder although path() already
    // reads "docs.csv".
    if (QFileInfo(typedPath()).isDir())
        return QString();  // "Сохранить" opens it
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo(folder).isDir())
        return exportNoFolderText(QDir::toNativeSeparators(folder));
    // Reached when the added suffix leads to a folder, as when "a" is typed and a folder "a.csv"
    // exists.
    if (QFileInfo(file).isDir())
        return exportNameIsFolderText(QFileInfo(file).fileName());
    return QString();
}

bool ExportLocation::replacesFile() const
{
    const QString file = path();
    return !file.isEmpty() && QFileInfo(file).isFile();
}

void ExportLocation::start()
{
    if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
        m_folder = documentsFolder();
    m_fileName = QStringLiteral("ports-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))
        + u'.' + exportSuffix(ExportFlow::offeredFormat(m_formatIndex));
    Q_EMIT changed();
}

void ExportLocation::goUp()
{
    if (canGoUp())
        setFolder(QFileInfo(m_folder).absolutePath());
}

bool ExportLocation::openFolder(const QString& name)
{
    const QString target = QDir::cleanPath(QDir(m_folder).absoluteFilePath(expandHome(name)));
    if (!QFileInfo(target).isDir())
        return false;
    setFolder(target);
    return true;
}

bool ExportLocation::accept()
{
    const QString typed = typedPath();
    if (!typed.isEmpty() && QFileInfo(typed).isDir()) {
        m_fileName.clear();
        setFolder(typed);
        // setFolder() is silent when the typed folder is already the one shown, so the cleared
        // name needs its own signal.
        Q_EMIT changed();
        return false;
    }
    if (!problem().isEmpty())
        return false;
    // The folder and name of the file itself, so that the next export starts
    // where this one went, whatever path was typed.
    const QFileInfo file(path());
    // Set directly, so folder and name change under one signal.
    m_folder = file.absolutePath();
    m_fileName = file.fileName();
    Q_EMIT changed();
    return true;
}

}  // namespace tavrel
