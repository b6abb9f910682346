#include "support/Harness.h"

#include "core/CustomerPortal.h"
#include "ui/ConnectionDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A port on 127.0.0.1 where nobody listens.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

LocalSysdat sqlServerAt(quint16 port)
{
    LocalSysdat row;
    row.SQLSERVER = QStringLiteral("127.0.0.1,%1").arg(port);
    row.SQLDATENBANKNAME = QStringLiteral("VedirAdedar");
    row.SQLBENUTZER = QStringLiteral("sa");
    row.SQLPASSWORT = QStringLiteral("geheim");
    row.SQLDRIVER = QStringLiteral("SQLOLEDB");
    return row;
}

LocalSysdat embeddedErp()
{
    LocalSysdat row;
    row.SQLDATENBANKNAME = QStringLiteral("VedirAdedar.db");
    row.SQLDRIVER = QStringLiteral("SQLite");
    return row;
}

// Puts the values into the dialog's fields as a user would.
void fill(QDialog& dialog, const LocalSysdat& row)
{
    dialog.findChild<QLineEdit*>(QStringLiteral("SQLSERVER"))->setText(row.SQLSERVER);
    dialog.findChild<QLineEdit*>(QStringLiteral("SQLDATENBANKNAME"))->setText(row.SQLDATENBANKNAME);
    auto* driver = dialog.findChild<QComboBox*>(QStringLiteral("SQLDRIVER"));
    driver->setCurrentIndex(driver->findData(row.SQLDRIVER));
}

// Text of the message box that `action` shows, closed as soon as it is up.
QString messageOf(const std::function<void()>& action)
{
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    poll.start(20);
    action();
    return text;
}

LocalSysdat storedRow(Harness& h)
{
    SettingsSession settings(h.dm());
    return h.dm().readLocalsysdat();
}

} // namespace

TEST(Netzwerkeinstellungen, ConnectionTestOnTheDialogsOwnConnection)
{
    struct Case {
        LocalSysdat row;
        const char* message;
    };
    const Case cases[] = {
        {embeddedErp(), "Verbindungsaufbau erfolgreich"},
        {sqlServerAt(closedPort()), "Verbindungsaufbau fehlgeschlagen, bitte die Daten überprüfen"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.seedSettings(embeddedErp());
        TNetzwerkeinstellungen dialog(h.program.ctx, h.dm(), &h.form());
        fill(dialog, c.row);
        EXPECT_EQ(messageOf([&] { dialog.btnVerbindungtestenClick(); }), QString::fromUtf8(c.message));
        EXPECT_FALSE(h.dm().ADOConnection1.isOpen());
        EXPECT_EQ(h.program.ctx.Verbindung.server, c.row.SQLSERVER);
    }
}

TEST(Netzwerkeinstellungen, RowIsPostedOnCloseAndSaveIsOnlyOfferedWhileEdited)
{
    Harness h;
    h.seedSettings(embeddedErp());
    TNetzwerkeinstellungen dialog(h.program.ctx, h.dm(), &h.form());
    auto* speichern = dialog.findChild<QAction*>(QStringLiteral("speichern"));
    ASSERT_NE(speichern, nullptr);
    EXPECT_FALSE(speichern->isEnabled());
    EXPECT_EQ(speichern->toolTip(), QStringLiteral("Übernehmen"));

    auto* user = dialog.findChild<QLineEdit*>(QStringLiteral("SQLBENUTZER"));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(user, &key);
    EXPECT_TRUE(speichern->isEnabled());
    dialog.speichernClick();
    EXPECT_FALSE(speichern->isEnabled());
    EXPECT_EQ(storedRow(h).SQLBENUTZER, QStringLiteral("x"));

    // Set but not saved: closing writes it all the same.
    user->setText(QStringLiteral("verwalter"));
    dialog.show();
    dialog.close();
    EXPECT_FALSE(h.dm().FDConnection1.isOpen());
    EXPECT_EQ(storedRow(h).SQLBENUTZER, QStringLiteral("verwalter"));
    EXPECT_EQ(h.program.ctx.Verbindung.user, QStringLiteral("verwalter"));
}

TEST(Netzwerkeinstellungen, StartUpAsksAgainUntilAConnectionStandsThenRunsTheConnectedBlockOnce)
{
    Harness h;
    h.seedSettings(sqlServerAt(closedPort()));
    int dialogs = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TNetzwerkeinstellungen*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        ++dialogs;
        fill(*dialog, dialogs == 1 ? sqlServerAt(closedPort()) : embeddedErp());
        dialog->close();
    });
    poll.start(20);
    h.start();
    poll.stop();

    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(h.dm().ADOConnection1.isOpen());
    int failures = 0;
    int connectedBlocks = 0;
    for (const QString& line : h.logLines()) {
        const QString text = line.section(QLatin1Char(' '), 2);
        failures += text == QStringLiteral("Keine Verbindung zur Datenbank, Einstellungen prüfen");
        connectedBlocks += text.startsWith(QStringLiteral("Datenpfad: "));
    }
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(connectedBlocks, 1);
}

TEST(MainWindow, IntervalOutsideFiveTo1440IsRefusedByTheControl)
{
    Harness h;
    auto* spin = h.form().findChild<QSpinBox*>(QStringLiteral("spinIntervall"));
    ASSERT_NE(spin, nullptr);
    for (const auto& [typed, kept] : {std::pair{4, 5}, std::pair{1441, 1440}, std::pair{60, 60}}) {
        spin->setValue(typed);
        EXPECT_EQ(spin->value(), kept);
    }
}

TEST(MainWindow, CustomerPortalGetsTheErpAddressPercentEncoded)
{
    const QString page = QStringLiteral("https://portal.example/kundenportal/index.html");
    EXPECT_EQ(kundenloginAdresse(page, QStringLiteral("ein+kunde&co@example.de")),
              page + QStringLiteral("?Email=ein%2Bkunde%26co%40example.de"));
    EXPECT_EQ(kundenloginAdresse(page, QString()), page);
}
