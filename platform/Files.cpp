/*
 * Small file-system helpers for folders and slash-separated paths: creating a folder, limiting a
 * path to its owner, and building folder paths and paths inside a folder.
 */
#include "platform/Files.h"

#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace files {

bool ensureFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (QFileInfo(folder).isDir())
        return true;
    // mkdir creates only the last level, so a missing parent makes it return false.
    return QDir().mkdir(folder);
}

bool makePrivate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | (info.isDir() ? QFileDevice::ExeOwner : QFileDevice::Permissions());
    return QFile::setPermissions(path, owner);
}

QString withTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString folderPart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // For a/b/c.txt this gives a/b/; a path without a slash gives an empty folder.
    return slash < 0 ? QString() : path.left(slash + 1);
}

QDateTime twoSecondResolution(const QDateTime& t)
{
    const QDateTime whole = wholeSecond(t);
    // For 10:00:07.500 this gives 10:00:06, and for 10:00:08.200 it gives 10:00:08.
    return whole.addSecs(-(whole.time().second() % 2));
}

QString pathInside(const QString& folder, const QString& name)
{
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // After backslashes become slashes, absolute names and any name with a colon, as in a drive
    // letter, are refused.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.contains(QLatin1Char(':')))
        return {};
    const QString base = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + relative);
    // For folder /data the name ../x cleans to /x and is refused; a name that cleans to the folder
    // itself, such as ".", is refused too.
    if (!path.startsWith(base + QLatin1Char('/')) || path.size() == base.size() + 1)
        return {};
    return path;
}

} // namespace files
