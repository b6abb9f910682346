/*
 * Builds the objects that live for the whole run and tears them down. create() installs Qt's
 * German texts first, then makes the main window, the data module, the helper modules and the
 * schema checker. The checker's status and log callbacks call into Form1 and log, so Form1 must
 * already exist when it is made. The online-shops action handed to Form1 creates the exchange
 * window on first use and keeps it for later calls.
 */
#include "shell/Program.h"

#include "core/DM2.h"
#include "core/DatabaseChecker.h"
#include "core/GF.h"
#include "widgets/WindowHelpers.h"
#include "ui/MainWindow.h"
#include "ui/exchange/ExchangeWindow.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

Program::Program(const Clock& clock) : CoreObjects(clock) {}

Program::~Program()
{
    // qtTexts_ is null when create() never ran. The exchange window is freed before Form1 and
    // Windows, whose parts it was given when it was constructed.
    if (qtTexts_)
        QCoreApplication::removeTranslator(qtTexts_.get());
    DatenaustauschOnlineShops.reset();
    Form1.reset();
    Windows.reset();
}

void Program::create()
{
    loadQtTexts();
    Form1 = std::make_unique<TForm1>(*this);
    DM2 = std::make_unique<TDM2>(ctx);
    GF = std::make_unique<TGF>(log);
    Windows = std::make_unique<WindowHelpers>(ctx.FormIniDatei);
    DatabaseChecker = std::make_unique<TDatabaseChecker>(
        DM2->ADOConnection1, [this](int panel, const QString& text) { Form1->setStatusPanel(panel, text); },
        [this](const QString& line) { log.writelogentry(line); });
    Form1->setOnlineShops([this] {
        if (!DatenaustauschOnlineShops)
            DatenaustauschOnlineShops =
                std::make_unique<TDatenaustauschOnlineShops>(ctx, log, *DM2, *GF, *Windows, Form1->schedule());
        // A request finds the window left open: showing it again would start nothing.
        if (DatenaustauschOnlineShops->isVisible() && ctx.Automatiklauf == 1)
            DatenaustauschOnlineShops->startRunTimer();
        DatenaustauschOnlineShops->show();
        DatenaustauschOnlineShops->raise();
        DatenaustauschOnlineShops->activateWindow();
    });
}

void Program::loadQtTexts()
{
    // Qt's German catalogue from the system (Debian: qt6-translations-l10n); without it Qt's
    // own dialogs stay English, the program's texts are German either way.
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    qtTexts_ = std::make_unique<QTranslator>();
    // The translator object is kept even when loading fails, but it is installed only on success.
    if (qtTexts_->load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts_.get());
}
