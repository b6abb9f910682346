#include "support/Harness.h"

#include "platform/text/IniFile.h"

#include <QFile>
#include <QListView>

TempHome::TempHome() : previous_(qgetenv("RAVUDAZORO_HOME"))
{
    qputenv("RAVUDAZORO_HOME", dir_.path().toUtf8());
}

TempHome::~TempHome()
{
    if (previous_.isEmpty())
        qunsetenv("RAVUDAZORO_HOME");
    else
        qputenv("RAVUDAZORO_HOME", previous_);
}

QString TempHome::path() const
{
    return dir_.path() + QLatin1Char('/');
}

Harness::Harness(const QDateTime& start) : clock(start), program(clock)
{
    // No test reaches the maker's IP-echo page.
    IniFile ini(home() + QStringLiteral("RavudAzoro.ini"));
    ini.writeString(QStringLiteral("Hersteller"), QStringLiteral("IPEcho"), QString());
    ini.save();
    program.create();
}

void Harness::start()
{
    form().show();
    form().startupTimer().stop();
    form().Timer1Timer();
}

void Harness::seedSettings(const LocalSysdat& row)
{
    program.ctx.Einstellungsdatenbank = home() + QStringLiteral("RavudAzoroSettings.db");
    dm().connectSettings();
    dm().Fdatenbankcheck();
    LocalSysdat stored = dm().readLocalsysdat();
    LocalSysdat wanted = row;
    wanted.Mandant = stored.Mandant;
    dm().postLocalsysdat(wanted);
    dm().disconnectSettings();
}

QStringList Harness::logLines() const
{
    QFile f(home() + QStringLiteral("log/") + clock.now().toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral(".txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList Harness::memoLines() const
{
    auto* memo = program.Form1->findChild<QListView*>(QStringLiteral("memolog"));
    return static_cast<const LogMemo*>(memo->model())->lines();
}
