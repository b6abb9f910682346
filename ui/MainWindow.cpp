/*
 * Builds the main window as a stacked widget holding the main page (log list, schedule settings,
 * run panel with the analog clock) and the change-log page, plus a menu and a status bar of eight
 * labels. Menu actions, buttons and timer slots all run through guarded or guardedButton with the
 * program log. Two timers drive it: the one-second clockTick_ refreshes date, time, lock-key
 * labels and the clock and ticks the Schedule once it exists, and the single-shot Timer1 runs the
 * start-up step one second after the first show. Startup and Schedule are created on demand and
 * call back through the StartupView and ScheduleView overrides to fill panels, captions, labels
 * and dialogs.
 */
#include "ui/MainWindow.h"

#include "ui/Buttons.h"
#include "ui/Help.h"
#include "ui/UpdateDialogs.h"

#include "widgets/AnalogClock.h"
#include "core/DM2.h"
#include "core/DatabaseChecker.h"
#include "core/GF.h"
#include "core/MakerAddresses.h"
#include "core/CustomerPortal.h"
#include "ui/ConnectionDialog.h"
#include "core/CoreObjects.h"
#include "platform/text/GermanFormat.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Qt does not tell the lock keys' state; the keyboard LEDs do where the system has them.
bool lockKeyOn(const char* led)
{
    // For led "numlock" this lists every entry matching "*::numlock"; with no such entry, or none
    // readable, the result is false.
    const QDir leds(QStringLiteral("/sys/class/leds"));
    for (const QString& entry : leds.entryList({QStringLiteral("*::") + QLatin1String(led)})) {
        QFile f(leds.filePath(entry) + QStringLiteral("/brightness"));
        // The brightness text is trimmed first, so "0\n" reads as off; any other content, such as
        // "1", counts as on.
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() != "0")
            return true;
    }
    return false;
}

} // namespace

// Construction order matters: the pages must exist before buildStatusBar, because its tickClock
// call sets the analog clock created in buildRunPanel.
TForm1::TForm1(CoreObjects& program) : program_(program)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("RavudAzoro"));
    setFont(QFont(QStringLiteral("Tahoma")));
    resize(951, 415);

    pages_ = new QStackedWidget(this);
    // Index 0 is the main page and index 1 the change log; changelogVisible, showChangelog and
    // hideChangelog rely on these two indices.
    pages_->addWidget(buildMainPage());
    pages_->addWidget(buildChangelogPage());
    setCentralWidget(pages_);

    buildMenu();
    buildStatusBar();

    Timer1.setObjectName(QStringLiteral("Timer1"));
    // Timer1 is only started by FormShow, so the start-up step runs one second after the first
    // show and, being single-shot, only once from the timer.
    Timer1.setSingleShot(true);
    Timer1.setInterval(1000);
    // The timer itself is the context object passed to guarded, next to the program log.
    connect(&Timer1, &QTimer::timeout, this, [this] { guarded(program_.log, &Timer1, [this] { Timer1Timer(); }); });
    // One tick drives the status bar's date and time and the schedule's alarm.
    clockTick_.setInterval(1000);
    // clockTick_ is not started here; FormShow starts it after the start-up's own FormShow step.
    connect(&clockTick_, &QTimer::timeout, this, [this] { guarded(program_.log, &clockTick_, [this] { tickClock(); }); });

    // Creation: program folders, an empty log memo, the change log hidden.
    setupProgramFolders(program_.ctx);
    // The log's memo sink appends each log line to memoLines_, the model memolog shows; the
    // destructor sets the sink back to nullptr because the lambda captures this.
    memoLines_.clear();
    program_.log.setMemo([this](const QString& line) { memoLines_.addLine(line); });
    // The window opens on the main page; the change log only appears through showChangelog.
    hideChangelog();
}

QWidget* TForm1::buildMainPage()
{
    auto* main = new QWidget(pages_);
    auto* mainLayout = new QVBoxLayout(main);
    AdvInfoPanel = new QLabel(main);
    AdvInfoPanel->setObjectName(QStringLiteral("AdvInfoPanel"));
    // Rich text so setInfoPanel can pass HTML from the start-up logic.
    AdvInfoPanel->setTextFormat(Qt::RichText);
    mainLayout->addWidget(AdvInfoPanel);

    auto* body = new QHBoxLayout;
    auto* logbuch = new QGroupBox(QStringLiteral("LOGBUCH"), main);
    logbuch->setFixedWidth(404);
    auto* logLayout = new QVBoxLayout(logbuch);
    memolog = new QListView(logbuch);
    memolog->setObjectName(QStringLiteral("memolog"));
    // The view shows memoLines_ directly, so every line the log writes appears here; extended
    // selection lets several lines be selected at once.
    memolog->setModel(&memoLines_);
    memolog->setUniformItemSizes(true);
    memolog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    memolog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memolog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logLayout->addWidget(memolog);
    body->addWidget(logbuch);
    auto* right = new QVBoxLayout;
    right->addWidget(buildSettingsPanel(main));
    // Stretch 1 gives the run panel the height the settings panel does not need.
    right->addWidget(buildRunPanel(main), 1);
    body->addLayout(right, 1);
    mainLayout->addLayout(body, 1);

    auto* bottom = new QWidget(main);
    bottom->setObjectName(QStringLiteral("AdvPanel2"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->addWidget(guardedButton(program_.log, QStringLiteral("zum Kundenbereich"), QStringLiteral("AdvGlowButton1"),
                                   [this] { ActKundenloginExecute(); }));
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(
        guardedButton(program_.log, QStringLiteral("Beenden"), QStringLiteral("AdvGlowButton5"), [this] { ActBeendenExecute(); }));
    mainLayout->addWidget(bottom);
    return main;
}

QWidget* TForm1::buildSettingsPanel(QWidget* parent)
{
    auto* panel = new QGroupBox(QStringLiteral("Einstellungen"), parent);
    auto* form = new QFormLayout(panel);
    spinIntervall = new QSpinBox(panel);
    spinIntervall->setObjectName(QStringLiteral("spinIntervall"));
    // 5 to 1440 minutes, that is from five minutes up to 24 × 60, one whole day.
    spinIntervall->setRange(5, 1440);
    form->addRow(QStringLiteral("Intervall in Minuten"), spinIntervall);
    checkAutomatik = new QCheckBox(QStringLiteral("Automatische Ausführung"), panel);
    checkAutomatik->setObjectName(QStringLiteral("checkAutomatik"));
    form->addRow(checkAutomatik);
    AdvAbschaltzeit = new QTimeEdit(panel);
    AdvAbschaltzeit->setObjectName(QStringLiteral("AdvAbschaltzeit"));
    AdvAbschaltzeit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    AdvAbschaltzeit->setToolTip(QStringLiteral("Um diese Zeit soll RavudAzoro beendet werden (00:00:00=NIE)"));
    form->addRow(QStringLiteral("RavudAzoro automatisch beenden um: "), AdvAbschaltzeit);
    // The button hands the three edited values to the Schedule, which schedule() creates on first
    // use; showScheduleSettings fills the same three widgets the other way.
    form->addRow(guardedButton(program_.log, QStringLiteral("Einstellung übernehmen"), QStringLiteral("AdvGlowButton3"), [this] {
        schedule().AdvGlowButton3Click(spinIntervall->value(), checkAutomatik->isChecked(), AdvAbschaltzeit->time());
    }));
    return panel;
}

QWidget* TForm1::buildRunPanel(QWidget* parent)
{
    auto* panel = new QGroupBox(QStringLiteral("Ausführung"), parent);
    auto* layout = new QHBoxLayout(panel);
    VrAnalogClock1 = new AnalogClock(panel);
    VrAnalogClock1->setObjectName(QStringLiteral("VrAnalogClock1"));
    layout->addWidget(VrAnalogClock1);
    auto* runs = new QFormLayout;
    lblLlauf = new QLabel(panel);
    lblLlauf->setObjectName(QStringLiteral("lblLlauf"));
    runs->addRow(QStringLiteral("Letze Ausführung:"), lblLlauf);
    lblnlauf = new QLabel(panel);
    lblnlauf->setObjectName(QStringLiteral("lblnlauf"));
    runs->addRow(QStringLiteral("Nächste Ausführung:"), lblnlauf);
    // Runs the imports and exports at once through the Schedule, creating it if it does not exist
    // yet.
    runs->addRow(guardedButton(program_.log, QStringLiteral("Importe und Exporte jetzt ausführen"), QStringLiteral("AdvGlowButton4"),
                        [this] { schedule().AdvGlowButton4Click(); }));
    layout->addLayout(runs, 1);
    return panel;
}

QWidget* TForm1::buildChangelogPage()
{
    auto* changelog = new QWidget(pages_);
    changelog->setObjectName(QStringLiteral("panelchangelog"));
    auto* changelogLayout = new QVBoxLayout(changelog);
    auto* caption = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("<P align=\"center\">Änderungsprotokoll (Neues & Historie)</P>"), changelog);
    title->setTextFormat(Qt::RichText);
    caption->addWidget(title, 1);
    auto* closeChangelog = new QPushButton(QStringLiteral("X"), changelog);
    closeChangelog->setObjectName(QStringLiteral("closechangelog"));
    // Closing only switches back to page 0; the text stays in Memochangelog until the next
    // showChangelog.
    connect(closeChangelog, &QPushButton::clicked, this, [this] { hideChangelog(); });
    caption->addWidget(closeChangelog);
    changelogLayout->addLayout(caption);
    Memochangelog = new QPlainTextEdit(changelog);
    Memochangelog->setObjectName(QStringLiteral("Memochangelog"));
    // Read-only: the change log is only shown, never edited.
    Memochangelog->setReadOnly(true);
    Memochangelog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    changelogLayout->addWidget(Memochangelog);
    return changelog;
}

TForm1::~TForm1()
{
    // Without this reset the log would still call the lambda that captured the destroyed window.
    program_.log.setMemo(nullptr);
}

void TForm1::buildMenu()
{
    // Adds one menu entry with its object name, runs it through guarded with the action as context
    // and returns the action so a caller can keep it, as ActOnlineShops does.
    auto action = [this](QMenu* menu, const QString& caption, const QString& name, std::function<void()> run) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, a, run] { guarded(program_.log, a, run); });
        return a;
    };
    QMenu* programm = menuBar()->addMenu(QStringLiteral("Programm"));
    action(programm, QStringLiteral("Beenden"), QStringLiteral("ActBeenden"), [this] { ActBeendenExecute(); });
    QMenu* administration = menuBar()->addMenu(QStringLiteral("Administration"));
    action(administration, QStringLiteral("Netzwerkeinstellungen"), QStringLiteral("ActNetzwerkeinstellungen"),
           [this] { ActNetzwerkeinstellungenExecute(); });
    ActOnlineShops = action(administration, QStringLiteral("Online-Shops"), QStringLiteral("ActOnlineShops"),
                            [this] { ActOnlineShopsExecute(); });
    // Hidden until setOnlineShops installs a way to show the exchange window.
    ActOnlineShops->setVisible(false);
    QMenu* hilfe = menuBar()->addMenu(QStringLiteral("Hilfe"));
    action(hilfe, QStringLiteral("Anleitung/Hilfedatei"), QStringLiteral("actHilfe"), [this] { actHilfeExecute(); });
    action(hilfe, QStringLiteral("zum Kundenbereich"), QStringLiteral("ActKundenlogin"),
           [this] { ActKundenloginExecute(); });
    action(hilfe, QStringLiteral("Neu in RavudAzoro (Änderungsprotokoll)"), QStringLiteral("ActChangelog"),
           [this] { ActChangelogExecute(); });
}

void TForm1::buildStatusBar()
{
    // panels_ has eight labels: 0 date, 1 time, 2 NUM, 3 CAPS, 4 "Internet"; labels 4 to 7 take
    // rich text and stretch 1, so they share the remaining width, while 0 to 3 keep their natural
    // size.
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        panels_[i]->setTextFormat(i >= 4 ? Qt::RichText : Qt::PlainText);
        statusBar()->addWidget(panels_[i], i >= 4 ? 1 : 0);
    }
    panels_[2]->setText(QStringLiteral("NUM"));
    panels_[3]->setText(QStringLiteral("CAPS"));
    panels_[4]->setText(QStringLiteral("Internet"));
    // One tick at once so date and time show before clockTick_ first fires.
    tickClock();
}

void TForm1::tickClock()
{
    const QDateTime now = program_.ctx.now();
    panels_[0]->setText(german::dateToStr(now.date()));
    panels_[1]->setText(german::timeToStr(now.time()));
    // NUM and CAPS stay visible and are only enabled or disabled to follow the keyboard LEDs.
    panels_[2]->setEnabled(lockKeyOn("numlock"));
    panels_[3]->setEnabled(lockKeyOn("capslock"));
    VrAnalogClock1->setTime(now.time());
    // The clock never creates the Schedule; it is ticked only once schedule() has made it.
    if (schedule_)
        schedule_->tick();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // shown_ lets FormShow run on the first show event only; later show events reach just the base
    // class.
    if (!shown_) {
        shown_ = true;
        guarded(program_.log, this, [this] { FormShow(); });
    }
}

void TForm1::FormShow()
{
    // Startup gets the context, log, DM2, database checker and this window as its StartupView;
    // clockTick_ and Timer1 start only after its FormShow returns.
    startup_ = std::make_unique<Startup>(program_.ctx, program_.log, *program_.DM2, *program_.DatabaseChecker, *this);
    startup_->FormShow();
    clockTick_.start();
    Timer1.start();
}

void TForm1::Timer1Timer()
{
    // Stopping first means a direct call is not run a second time by a still-pending timeout.
    Timer1.stop();
    // A call before the first show creates startup_ here, just as FormShow would.
    if (!startup_)
        startup_ = std::make_unique<Startup>(program_.ctx, program_.log, *program_.DM2, *program_.DatabaseChecker, *this);
    startup_->Timer1Timer();
}

void TForm1::ActNetzwerkeinstellungenExecute()
{
    // Needs startup_, which FormShow or Timer1Timer creates; the same holds for
    // ActChangelogExecute.
    startup_->ActNetzwerkeinstellungenExecute();
}

void TForm1::ActChangelogExecute()
{
    startup_->ActChangelogExecute();
}

Schedule& TForm1::schedule()
{
    // Created once with two actions it may trigger itself: showing the exchange window and ending
    // the program.
    if (!schedule_) {
        schedule_ = std::make_unique<Schedule>(
            program_.ctx, program_.log, *program_.DM2, *this,
            Schedule::Actions{[this] { ActOnlineShopsExecute(); }, [this] { ActBeendenExecute(); }});
    }
    return *schedule_;
}

void TForm1::alarmsetzen()
{
    schedule().alarmsetzen();
}

void TForm1::setOnlineShops(std::function<void()> show)
{
    onlineShops_ = std::move(show);
    // The entry is visible exactly when a non-empty callback is installed, so passing an empty
    // function hides it again.
    ActOnlineShops->setVisible(static_cast<bool>(onlineShops_));
}

void TForm1::ActOnlineShopsExecute()
{
    // Without an installed callback the action does nothing.
    if (onlineShops_)
        onlineShops_();
}

void TForm1::actHilfeExecute()
{
    // The URL part is empty; hilfeaufruf ignores it anyway.
    hilfeaufruf(program_.ctx, QString());
}

void TForm1::ActKundenloginExecute()
{
    // Unlike hilfeaufruf, this dereferences ctx.ProgrammIni without a check, so the program ini
    // must be loaded; an empty portal address opens nothing.
    const QString page = maker::kundenportalUrl(*program_.ctx.ProgrammIni);
    if (page.isEmpty())
        return;
    // The login address is built from the portal page and the e-mail of the Sysdat row;
    // fromEncoded takes its UTF-8 bytes as an address that is already encoded.
    const QString address = kundenloginAdresse(page, program_.DM2->tableSysdat.Email);
    QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8()));
}

void TForm1::ActBeendenExecute()
{
    // Closing the window alone would not end the program; quit ends the event loop as well.
    close();
    QCoreApplication::quit();
}

bool TForm1::changelogVisible() const
{
    // True while page 1, the change log, is the current page.
    return pages_->currentIndex() == 1;
}

void TForm1::setStatusPanel(int index, const QString& html)
{
    // at() throws std::out_of_range for an index outside 0 to 7; a negative index such as -1
    // becomes a huge size_t and throws as well.
    panels_.at(static_cast<std::size_t>(index))->setText(html);
}

void TForm1::setCaption(const QString& caption)
{
    // The caption as it stands: an application display name would be appended to every title.
    setWindowTitle(caption);
}

void TForm1::setInfoPanel(const QString& html)
{
    AdvInfoPanel->setText(html);
}

bool TForm1::showConnectionDialog(bool afterFailure)
{
    // A modal dialog on the stack; it returns true unless the person chose to end the program, and
    // then the program is ended and false returned.
    TNetzwerkeinstellungen dialog(program_.ctx, *program_.DM2, this);
    dialog.askToEndOnClose(afterFailure);
    dialog.exec();
    if (!dialog.endProgram())
        return true;
    ActBeendenExecute();
    return false;
}

void TForm1::showScheduleSettings(int intervall, bool automatik, const QTime& abschaltzeit)
{
    spinIntervall->setValue(intervall);
    checkAutomatik->setChecked(automatik);
    AdvAbschaltzeit->setTime(abschaltzeit);
}

void TForm1::showLetzterLauf(const QDateTime& letzterLauf)
{
    lblLlauf->setText(german::dateTimeToStr(letzterLauf));
}

void TForm1::showNaechsterLauf(const QDateTime& naechsterLauf)
{
    lblnlauf->setText(german::dateTimeToStr(naechsterLauf));
    // The analog clock's alarm time follows the next run.
    VrAnalogClock1->setAlarmTime(naechsterLauf);
}

void TForm1::downloadStarted(const QString& file, const QString& from, const QString& to)
{
    // Created on the first download and reused for each later one.
    if (!WebCopy1)
        WebCopy1 = new DownloadDialog(this);
    WebCopy1->started(file, from, to);
}

void TForm1::downloadFinished(bool ok)
{
    // Needs a downloadStarted call first, which creates WebCopy1.
    WebCopy1->finished(ok);
}

void TForm1::updateStatus(const QString& text)
{
    // Created on the first status text and reused afterwards.
    if (!WebUpdateWizard1)
        WebUpdateWizard1 = new UpdateWizard(this);
    WebUpdateWizard1->status(text);
}

void TForm1::restartRequired()
{
    updateStatus(QStringLiteral("Neustart der Anwendung erforderlich"));
    program_.log.writelogentry(QStringLiteral("Neustart der Anwendung erforderlich"));
    // The start-up step finishes first; the program ends back in its message loop.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TForm1::showChangelog(const QString& text)
{
    Memochangelog->setPlainText(text);
    // Switches to page 1, the change-log page.
    pages_->setCurrentIndex(1);
}

void TForm1::hideChangelog()
{
    pages_->setCurrentIndex(0);
}
