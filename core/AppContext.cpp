#include "core/AppContext.h"

#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString determineProgramFolder()
{
    const QString home = qEnvironmentVariable("RAVUDAZORO_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        return files::withTrailingSlash(QDir(home).absolutePath());
    }
    const QString appDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(appDir).isWritable())
        return files::withTrailingSlash(appDir);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return files::withTrailingSlash(data);
}
