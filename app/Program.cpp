/*
 * Program owns the run's context, log and main objects. create builds them and wires both the
 * checker's status output and the Online-Shops request to the main window.
 */
#include "app/Program.h"

#include "app/DM2.h"
#include "app/DatabaseChecker.h"
#include "app/GF.h"
#include "app/MainWindow.h"
#include "exchange/DatenaustauschOnlineShops.h"

Program::Program(const Clock& clock) : ctx(clock), log(ctx) {}

// The explicit resets fix the order: the exchange window, the main window and the checker go
// before GF and DM2, which they use.
Program::~Program()
{
    DatenaustauschOnlineShops.reset();
    Form1.reset();
    DatabaseChecker.reset();
    GF.reset();
    DM2.reset();
}

void Program::create()
{
    Form1 = std::make_unique<TForm1>(*this);
    DM2 = std::make_unique<TDM2>(ctx);
    GF = std::make_unique<TGF>(ctx, log);
    // The checker writes its status text into Form1's status-bar panels.
    DatabaseChecker = std::make_unique<TDatabaseChecker>(
        DM2->ADOConnection1, [this](int panel, const QString& text) { Form1->setStatusPanel(panel, text); });
    Form1->setOnlineShops([this] {
        // The exchange window is built on the first request only and reused after that.
        if (!DatenaustauschOnlineShops)
            DatenaustauschOnlineShops =
                std::make_unique<TDatenaustauschOnlineShops>(ctx, log, *DM2, *GF, Form1->schedule());
        // A request finds the window left open: showing it again would start nothing.
        if (DatenaustauschOnlineShops->isVisible() && ctx.Automatiklauf == 1)
            DatenaustauschOnlineShops->startRunTimer();
        DatenaustauschOnlineShops->show();
        DatenaustauschOnlineShops->raise();
        DatenaustauschOnlineShops->activateWindow();
    });
}
