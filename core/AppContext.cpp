/*
 * Derives two start-up values. The shop transfer options take their whole-request limit from a
 * positive "Gesamtzeit" in the program ini. The program folder is taken, in order, from an
 * environment variable, the program's own writable folder or a per-user data folder.
 */
#include "core/AppContext.h"

#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

http::Options transferOptions(const AppContext& ctx)
{
    http::Options options = http::Options::forProgramFolder(ctx.Programmpfad);
    if (!ctx.ProgrammIni)
        return options;
    bool ok = false;
    const int seconds =
        ctx.ProgrammIni->readString(QStringLiteral("Uebertragung"), QStringLiteral("Gesamtzeit"), QString()).toInt(&ok);
    // Text such as "0", "-5" or "abc" keeps the limit that forProgramFolder set.
    if (ok && seconds > 0)
        options.totalTimeoutSeconds = seconds;
    return options;
}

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
