/*
 * Test fixtures built on a throwaway program folder. TempHome points RAVUDAZORO_HOME at a fresh
 * temporary directory for its lifetime and puts the old value back afterwards. TestFolder adds a
 * fixed clock, blanks two server entries in the folder's ini file and reads that clock's day log.
 * Harness builds the whole program with its main window on top of this, while Headless wires the
 * core objects by hand and answers the start-up's view calls itself.
 */
#include "support/Harness.h"

#include "core/DatabaseChecker.h"
#include "core/EmbeddedErp.h"
#include "core/GF.h"
#include "platform/text/IniFile.h"

#include <QFile>
#include <QListView>
#include <stdexcept>

TempHome::TempHome() : previous_(qgetenv("RAVUDAZORO_HOME"))
{
    qputenv("RAVUDAZORO_HOME", dir_.path().toUtf8());
}

TempHome::~TempHome()
{
    // qgetenv gives an empty array both for an unset variable and for an empty one, so either case
    // ends with the variable removed.
    if (previous_.isEmpty())
        qunsetenv("RAVUDAZORO_HOME");
    else
        qputenv("RAVUDAZORO_HOME", previous_);
}

QString TempHome::path() const
{
    // QTemporaryDir paths have no trailing slash; adding one lets callers append file names
    // directly, as in home() + "RavudAzoro.ini".
    return dir_.path() + QLatin1Char('/');
}

TestFolder::TestFolder(const QDateTime& start) : clock(start)
{
    IniFile ini(home() + QStringLiteral("RavudAzoro.ini"));
    // The ini is written here, in the base class, so it is already on disk before Harness or
    // Headless builds its program member.
    ini.writeString(QStringLiteral("Hersteller"), QStringLiteral("IPEcho"), QString());
    ini.writeString(QStringLiteral("Hersteller"), QStringLiteral("Server"), QString());
    ini.save();
}

QStringList TestFolder::logLines() const
{
    // The fixed clock's date picks the day file, so a test that moves the clock reads another
    // file; a missing file gives an empty list.
    QFile f(home() + QStringLiteral("log/") + clock.now().toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral(".txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // A final newline leaves an empty last element after split; dropping it keeps the count equal
    // to the lines written.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList TestFolder::logFrom(const QString& start) const
{
    QStringList lines = logLines();
    for (QString& l : lines)
        l = l.mid(20);
    // Searching from the end picks the latest line with that text, e.g. the newest run's start;
    // with no match, every stripped line is returned.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).startsWith(start))
            return lines.mid(i);
    }
    return lines;
}

Harness::Harness(const QDateTime& start) : TestFolder(start), program(clock)
{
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
    // Only the stored Mandant survives from the existing row; every other field comes from row.
    wanted.Mandant = stored.Mandant;
    dm().postLocalsysdat(wanted);
    dm().disconnectSettings();
    // The embedded ERP the row names is there, as the first start of an earlier run left it.
    if (!erp::missingEmbeddedFile(wanted.connectionValues(), program.ctx.Programmpfad).isEmpty()) {
        db::Connection erp(QStringLiteral("seed"));
        erp.open(wanted.connectionValues(), program.ctx.Programmpfad);
        erp::createEmbeddedWhenEmpty(erp);
    }
}

QStringList Harness::memoLines() const
{
    auto* memo = program.Form1->findChild<QListView*>(QStringLiteral("memolog"));
    // The cast relies on the main window holding a QListView named memolog whose model is a
    // LogMemo.
    return static_cast<const LogMemo*>(memo->model())->lines();
}

Headless::Headless(const QDateTime& start) : TestFolder(start), program(clock)
{
    // Order matters: DatabaseChecker is built on DM2's connection, and Startup is handed every
    // object above plus this view, so each must exist before the next.
    setupProgramFolders(program.ctx);
    program.DM2 = std::make_unique<TDM2>(program.ctx);
    program.GF = std::make_unique<TGF>(program.log);
    program.DatabaseChecker = std::make_unique<TDatabaseChecker>(
        program.DM2->ADOConnection1, TDatabaseChecker::StatusPanel(),
        [this](const QString& line) { program.log.writelogentry(line); });
    startup_ = std::make_unique<Startup>(program.ctx, program.log, *program.DM2, *program.DatabaseChecker, *this);
}

Headless::~Headless() = default;

void Headless::start()
{
    startup_->Timer1Timer();
}

bool Headless::showConnectionDialog(bool /*afterFailure*/)
{
    // Throwing keeps a failed connection from waiting on a dialog that nobody can answer.
    throw std::runtime_error("no connection to the ERP database");
}
