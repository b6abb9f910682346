/*
 * TForm1 builds the main window in code. A stacked page area holds the info panel, log memo and
 * exit button on page 0 and the change log on page 1; there is also a menu and eight status-bar
 * panels. Every button, menu action and timer runs its handler through guard, so exceptions end in
 * the log. After the first show, FormShow creates Startup and starts the clock and the one-shot
 * Timer1, whose tick hands the start-up step to Startup. Startup then drives the window through
 * the StartupView overrides.
 */
#include "app/MainWindow.h"

#include "app/DM2.h"
#include "app/Netzwerkeinstellungen.h"
#include "app/Program.h"
#include "platform/GermanFormat.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TForm1::TForm1(Program& program) : program_(program)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("RavudAzoro"));
    resize(951, 415);

    // The page order matters: changelogVisible, showChangelog and hideChangelog use index 0 for
    // the main page and 1 for the change log.
    pages_ = new QStackedWidget(this);
    auto* main = new QWidget(pages_);
    auto* mainLayout = new QVBoxLayout(main);
    AdvInfoPanel = new QLabel(main);
    AdvInfoPanel->setObjectName(QStringLiteral("AdvInfoPanel"));
    AdvInfoPanel->setTextFormat(Qt::RichText);
    mainLayout->addWidget(AdvInfoPanel);

    auto* body = new QHBoxLayout;
    auto* logbuch = new QGroupBox(QStringLiteral("LOGBUCH"), main);
    logbuch->setFixedWidth(404);
    auto* logLayout = new QVBoxLayout(logbuch);
    memolog = new QPlainTextEdit(logbuch);
    memolog->setObjectName(QStringLiteral("memolog"));
    memolog->setReadOnly(true);
    memolog->setLineWrapMode(QPlainTextEdit::NoWrap);
    logLayout->addWidget(memolog);
    body->addWidget(logbuch);
    body->addStretch(1);
    mainLayout->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* beenden = new QPushButton(QStringLiteral("Beenden"), main);
    beenden->setObjectName(QStringLiteral("AdvGlowButton5"));
    // The button itself is passed as sender, so its class name labels any error that is logged.
    connect(beenden, &QPushButton::clicked, this, [this, beenden] { guard(beenden, [this] { ActBeendenExecute(); }); });
    bottom->addWidget(beenden);
    mainLayout->addLayout(bottom);
    pages_->addWidget(main);

    auto* changelog = new QWidget(pages_);
    changelog->setObjectName(QStringLiteral("panelchangelog"));
    auto* changelogLayout = new QVBoxLayout(changelog);
    auto* caption = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("<P align=\"center\">Änderungsprotokoll (Neues & Historie)</P>"), changelog);
    title->setTextFormat(Qt::RichText);
    caption->addWidget(title, 1);
    auto* closeChangelog = new QPushButton(QStringLiteral("X"), changelog);
    closeChangelog->setObjectName(QStringLiteral("closechangelog"));
    connect(closeChangelog, &QPushButton::clicked, this, [this] { hideChangelog(); });
    caption->addWidget(closeChangelog);
    changelogLayout->addLayout(caption);
    Memochangelog = new QPlainTextEdit(changelog);
    Memochangelog->setObjectName(QStringLiteral("Memochangelog"));
    Memochangelog->setReadOnly(true);
    changelogLayout->addWidget(Memochangelog);
    pages_->addWidget(changelog);
    setCentralWidget(pages_);

    buildMenu();
    buildStatusBar();

    Timer1.setObjectName(QStringLiteral("Timer1"));
    // Timer1 fires once, one second after FormShow starts it; clockTick_ repeats every second to
    // refresh date and time.
    Timer1.setSingleShot(true);
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, [this] { guard(&Timer1, [this] { Timer1Timer(); }); });
    clockTick_.setInterval(1000);
    connect(&clockTick_, &QTimer::timeout, this, [this] { guard(&clockTick_, [this] { tickClock(); }); });

    // Creation: program folders, an empty log memo, the change log hidden.
    setupProgramFolders(program_.ctx);
    memolog->clear();
    // Each line is inserted at the start of the document, so the newest entry is on top.
    program_.log.setMemo([this](const QString& line) {
        QTextCursor c(memolog->document());
        c.movePosition(QTextCursor::Start);
        c.insertText(line + QLatin1Char('\n'));
    });
    // Hiding the change log here makes page 0 the page shown at first display.
    hideChangelog();
}

TForm1::~TForm1()
{
    // The log belongs to Program and outlives this window, so the memo callback is cleared before
    // memolog is destroyed.
    program_.log.setMemo(nullptr);
}

void TForm1::buildMenu()
{
    // Each action's handler is copied into its connection and runs under guard, with the action as
    // sender.
    auto action = [this](QMenu* menu, const QString& caption, const QString& name, std::function<void()> run) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, a, run] { guard(a, run); });
    };
    QMenu* programm = menuBar()->addMenu(QStringLiteral("Programm"));
    action(programm, QStringLiteral("Beenden"), QStringLiteral("ActBeenden"), [this] { ActBeendenExecute(); });
    QMenu* administration = menuBar()->addMenu(QStringLiteral("Administration"));
    action(administration, QStringLiteral("Netzwerkeinstellungen"), QStringLiteral("ActNetzwerkeinstellungen"),
           [this] { ActNetzwerkeinstellungenExecute(); });
    QMenu* hilfe = menuBar()->addMenu(QStringLiteral("Hilfe"));
    action(hilfe, QStringLiteral("Neu in RavudAzoro (Änderungsprotokoll)"), QStringLiteral("ActChangelog"),
           [this] { ActChangelogExecute(); });
}

void TForm1::buildStatusBar()
{
    // Panels 0 to 3 hold plain text at their natural width; panels 4 to 7 take rich text and share
    // the spare width.
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        panels_[i]->setTextFormat(i >= 4 ? Qt::RichText : Qt::PlainText);
        statusBar()->addWidget(panels_[i], i >= 4 ? 1 : 0);
    }
    panels_[4]->setText(QStringLiteral("Internet"));
    // Filling in date and time now keeps panels 0 and 1 from staying empty until clockTick_ first
    // fires.
    tickClock();
}

void TForm1::tickClock()
{
    const QDateTime now = program_.ctx.now();
    panels_[0]->setText(german::dateToStr(now.date()));
    panels_[1]->setText(german::timeToStr(now.time()));
}

void TForm1::guard(const QObject* sender, const std::function<void()>& handler)
{
    guarded(program_.log, sender, handler);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // showEvent fires on every show, for example after the window is restored; shown_ makes
    // FormShow run only once.
    if (!shown_) {
        shown_ = true;
        guard(this, [this] { FormShow(); });
    }
}

void TForm1::FormShow()
{
    // Startup is given the log, DM2 and this window as its view, so DM2 must exist by the time the
    // window is first shown.
    startup_ = std::make_unique<Startup>(program_.ctx, program_.log, *program_.DM2, *this);
    startup_->FormShow();
    clockTick_.start();
    Timer1.start();
}

void TForm1::Timer1Timer()
{
    // Stopping first means a direct call leaves no pending tick that would run the step again. If
    // the call comes before the first show, Startup is created here.
    Timer1.stop();
    if (!startup_)
        startup_ = std::make_unique<Startup>(program_.ctx, program_.log, *program_.DM2, *this);
    startup_->Timer1Timer();
}

void TForm1::ActNetzwerkeinstellungenExecute()
{
    // Both actions forward to startup_, which is created by FormShow or Timer1Timer.
    startup_->ActNetzwerkeinstellungenExecute();
}

void TForm1::ActChangelogExecute()
{
    startup_->ActChangelogExecute();
}

void TForm1::ActBeendenExecute()
{
    // close() hides the window; quit() then ends the event loop even when other top-level windows
    // are open.
    close();
    QCoreApplication::quit();
}

bool TForm1::changelogVisible() const
{
    return pages_->currentIndex() == 1;
}

void TForm1::setStatusPanel(int index, const QString& html)
{
    // at() throws std::out_of_range for an index outside 0 to 7; guard logs it when this happens
    // inside a handler.
    panels_.at(static_cast<std::size_t>(index))->setText(html);
}

void TForm1::setCaption(const QString& caption)
{
    setWindowTitle(caption);
    // The caption also becomes the application display name, which Qt adds to the titles of other
    // windows.
    QApplication::setApplicationDisplayName(caption);
}

void TForm1::setInfoPanel(const QString& html)
{
    AdvInfoPanel->setText(html);
}

void TForm1::showConnectionDialog()
{
    TNetzwerkeinstellungen dialog(program_.ctx, *program_.DM2, this);
    dialog.exec();
}

void TForm1::showChangelog(const QString& text)
{
    Memochangelog->setPlainText(text);
    pages_->setCurrentIndex(1);
}

void TForm1::hideChangelog()
{
    pages_->setCurrentIndex(0);
}
