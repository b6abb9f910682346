/*
 * Tests the network settings dialog, the start-up loop that asks for settings until a connection
 * stands, and the main window's texts and controls. Helpers build settings rows for an SQL Server
 * on an unused local port or for an embedded SQLite file, type them into the dialog's named fields
 * and answer the message boxes that come up. DialogRounds polls for the modal settings dialog, so
 * a start-up that blocks on that dialog can be driven while it is still running. Each test builds
 * its own Harness and seeds its settings before the dialog or start-up reads them.
 */
#include "support/Harness.h"
#include "support/ModalBoxes.h"

#include "core/CustomerPortal.h"
#include "ui/ConnectionDialog.h"
#include "ui/exchange/ExchangeWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A port on 127.0.0.1 where nobody listens.
quint16 closedPort()
{
    // Listening on port 0 lets the system pick a free port, and the server is destroyed on return,
    // so the port has no listener when the tests connect to it.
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
    // No server is set; the database name is a file name, and a relative one is expected under
    // h.home(), as the typo test computes its path.
    row.SQLDATENBANKNAME = QStringLiteral("VedirAdedar.db");
    row.SQLDRIVER = QStringLiteral("SQLite");
    return row;
}

// Puts the values into the dialog's fields as a user would.
void fill(QDialog& dialog, const LocalSysdat& row)
{
    // Only server, database name and driver are typed; user and password keep whatever the dialog
    // loaded from the stored row.
    dialog.findChild<QLineEdit*>(QStringLiteral("SQLSERVER"))->setText(row.SQLSERVER);
    dialog.findChild<QLineEdit*>(QStringLiteral("SQLDATENBANKNAME"))->setText(row.SQLDATENBANKNAME);
    auto* driver = dialog.findChild<QComboBox*>(QStringLiteral("SQLDRIVER"));
    // The driver is chosen by its item data, not its shown text; a driver not in the list gives
    // index -1 and so no selection.
    driver->setCurrentIndex(driver->findData(row.SQLDRIVER));
}

// Text of the message box that `action` shows, closed as soon as it is up.
QString messageOf(const std::function<void()>& action)
{
    // Only the first box counts; if none came up the result is an empty QString.
    const std::vector<ShownBox> boxes = answerBoxes(action);
    return boxes.empty() ? QString() : boxes.front().text;
}

// Runs `action` while the connection dialog, whenever it comes up, gets `fill` with its count
// and is closed; the question on closing it is answered with `answer`.
struct DialogRounds {
    int dialogs = 0;
    std::vector<ShownBox> questions;

    // The timer fires from the event loop that the modal dialog and the boxes run, so it gets
    // control while `action` is still blocked inside them.
    void run(const std::function<void()>& action, const std::function<void(QDialog&, int)>& fill, const QString& answer)
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Message boxes fail this cast and are left to answerBoxes; only the settings dialog
            // is filled and closed here.
            auto* dialog = qobject_cast<TNetzwerkeinstellungen*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The count is raised before the call, so the first dialog gets 1, the second 2.
            fill(*dialog, ++dialogs);
            dialog->close();
        });
        poll.start(20);
        questions = answerBoxes(action, answer);
    }
};

// The tests match this only as a prefix of the box text.
const char* const kEndQuestion = "Keine Verbindung zur Datenbank. Programm beenden?";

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
        // The connection test reports through a message box; the embedded file connects, the
        // unused port fails.
        EXPECT_EQ(messageOf([&] { dialog.btnVerbindungtestenClick(); }), QString::fromUtf8(c.message));
        // The test works on the dialog's own connection: the program's ERP connection, never
        // started in this test, stays closed.
        EXPECT_FALSE(h.dm().ADOConnection1.isOpen());
        // The context takes the typed server whether the test succeeded or not.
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
    // embeddedErp sets no user, so the field starts empty and this one key press turns it into
    // "x".
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(user, &key);
    EXPECT_TRUE(speichern->isEnabled());
    dialog.speichernClick();
    // Saving posts the row and switches the action off again until the next edit.
    EXPECT_FALSE(speichern->isEnabled());
    EXPECT_EQ(storedRow(h).SQLBENUTZER, QStringLiteral("x"));

    // Set but not saved: closing writes it all the same.
    user->setText(QStringLiteral("verwalter"));
    // The dialog is shown and then closed; the close posts the edited user although speichern was
    // not pressed, and it reaches the context as well.
    dialog.show();
    dialog.close();
    EXPECT_FALSE(h.dm().FDConnection1.isOpen());
    EXPECT_EQ(storedRow(h).SQLBENUTZER, QStringLiteral("verwalter"));
    EXPECT_EQ(h.program.ctx.Verbindung.user, QStringLiteral("verwalter"));
}

TEST(Netzwerkeinstellungen, StartUpAsksAgainUntilAConnectionStandsThenRunsTheConnectedBlockOnce)
{
    Harness h;
    h.seedSettings(embeddedErp()); // an embedded ERP from an earlier run
    // Start-up is expected to try this later, failing row first; the failure count below relies on
    // it.
    h.seedSettings(sqlServerAt(closedPort()));
    DialogRounds rounds;
    // Round 1 types another unused port, so the next try fails too; round 2 types the embedded
    // file, which connects.
    rounds.run([&] { h.start(); },
               [](QDialog& dialog, int n) { fill(dialog, n == 1 ? sqlServerAt(closedPort()) : embeddedErp()); },
               QStringLiteral("Nein"));

    EXPECT_EQ(rounds.dialogs, 2);
    // Each close asked whether to end the program; "Nein" tried again.
    ASSERT_EQ(rounds.questions.size(), 2u);
    EXPECT_TRUE(rounds.questions[0].text.startsWith(QString::fromUtf8(kEndQuestion)));
    EXPECT_EQ(rounds.questions[0].buttons, QStringList({QStringLiteral("Ja"), QStringLiteral("Nein")}));
    EXPECT_TRUE(h.dm().ADOConnection1.isOpen());
    int failures = 0;
    int connectedBlocks = 0;
    for (const QString& line : h.logLines()) {
        // The message is taken from the third space-separated field on, so whatever the log writes
        // in the first two fields is ignored.
        const QString text = line.section(QLatin1Char(' '), 2);
        // A bool adds 0 or 1: two failures are expected, one for the stored row and one for round
        // 1.
        failures += text == QStringLiteral("Keine Verbindung zur Datenbank, Einstellungen prüfen");
        // The block logged once connected starts with "Datenpfad: " and must appear exactly once
        // after both failed rounds.
        connectedBlocks += text.startsWith(QStringLiteral("Datenpfad: "));
    }
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(connectedBlocks, 1);
}

TEST(Netzwerkeinstellungen, ClosingTheDialogWhileTheConnectionFailsOffersToEndTheProgram)
{
    Harness h;
    h.seedSettings(sqlServerAt(closedPort()));
    DialogRounds rounds;
    // The dialog is closed unchanged, so the connection still fails and "Ja" ends the start-up.
    rounds.run([&] { h.start(); }, [](QDialog&, int) {}, QStringLiteral("Ja"));

    EXPECT_EQ(rounds.dialogs, 1);
    ASSERT_EQ(rounds.questions.size(), 1u);
    EXPECT_TRUE(rounds.questions[0].text.startsWith(QString::fromUtf8(kEndQuestion)));
    EXPECT_FALSE(h.form().isVisible());
    EXPECT_FALSE(h.dm().ADOConnection1.isOpen());
    // Ending the program means the connected block never ran.
    EXPECT_TRUE(h.logLines().filter(QStringLiteral("Datenpfad: ")).isEmpty());

    // Opened from the menu while connected, closing the dialog asks nothing.
    Harness connected;
    connected.start();
    DialogRounds menu;
    // No question is expected here, so an empty answer is passed.
    menu.run([&] { connected.form().ActNetzwerkeinstellungenExecute(); }, [](QDialog&, int) {}, QString());
    EXPECT_EQ(menu.dialogs, 1);
    EXPECT_TRUE(menu.questions.empty());
    EXPECT_TRUE(connected.dm().ADOConnection1.isOpen());
    EXPECT_TRUE(connected.form().isVisible());
}

TEST(Netzwerkeinstellungen, AMistypedErpFileNeverConnectsAndIsNeverCreated)
{
    const struct {
        const char* name;
        bool absolute;
    } names[] = {{"Tippfehler.db", false}, {"VedirAdedr.db", true}};
    for (const auto& n : names) {
        Harness h;
        h.seedSettings(embeddedErp());
        // For the relative name file is "Tippfehler.db" and path is h.home() + "Tippfehler.db";
        // for the absolute one file and path are both h.home() + "VedirAdedr.db".
        const QString file = (n.absolute ? h.home() : QString()) + QString::fromLatin1(n.name);
        const QString path = n.absolute ? file : h.home() + file;
        LocalSysdat typo = embeddedErp();
        typo.SQLDATENBANKNAME = file;

        // The connection test says why and leaves no file behind.
        {
            TNetzwerkeinstellungen dialog(h.program.ctx, h.dm(), &h.form());
            fill(dialog, typo);
            const std::vector<ShownBox> boxes = answerBoxes([&] { dialog.btnVerbindungtestenClick(); });
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, QStringLiteral("Verbindungsaufbau fehlgeschlagen, bitte die Daten überprüfen"));
            // The detail text names the full path that was looked for, whichever way the name was
            // typed.
            EXPECT_TRUE(boxes[0].informativeText.contains(path)) << boxes[0].informativeText.toStdString();
            // Checking that the file does not exist shows the failed test did not create an empty
            // database file.
            EXPECT_FALSE(QFileInfo::exists(path)) << n.name;
        }

        // Stored so, the start-up does not connect, creates nothing and asks for the settings.
        DialogRounds rounds;
        // The single round types the correct embedded file, which connects, so only the stored
        // typo is logged as a failure.
        rounds.run([&] { h.start(); }, [](QDialog& dialog, int) { fill(dialog, embeddedErp()); },
                   QStringLiteral("Nein"));
        EXPECT_EQ(rounds.dialogs, 1) << n.name;
        EXPECT_FALSE(QFileInfo::exists(path)) << n.name;
        EXPECT_EQ(h.logLines().filter(QStringLiteral("Keine Verbindung zur Datenbank, Einstellungen prüfen")).size(), 1);
        EXPECT_TRUE(h.dm().ADOConnection1.isOpen());
        EXPECT_EQ(h.program.ctx.Verbindung.database, QStringLiteral("VedirAdedar.db"));
    }
}

TEST(MainWindow, TitlesAreTheCaptionsAsTheyStand)
{
    Harness h;
    h.start();
    // No display name: the window system shows each title as it is, without the program's name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(h.form().windowTitle(), QStringLiteral("RavudAzoro"));
    h.form().ActOnlineShopsExecute();
    // The online-shop window is created by the action just run, so it is read only after it.
    EXPECT_EQ(h.program.DatenaustauschOnlineShops->windowTitle(),
              QStringLiteral("ONLINE-SHOPS (Zusatzprogramm zu VedirADEDAR)"));
    TNetzwerkeinstellungen dialog(h.program.ctx, h.dm(), &h.form());
    EXPECT_EQ(dialog.windowTitle(),
              QStringLiteral("Netzwerkeinstellungen: Einstellung zur Datenbankverbindung und zentrale Datei-Ablage"));
}

TEST(MainWindow, QtsOwnDialogsAndMenusSpeakGerman)
{
    Harness h;
    QLineEdit edit;
    edit.setText(QStringLiteral("Text"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList entries;
    for (QAction* a : menu->actions())
        entries.append(a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
    EXPECT_TRUE(entries.contains(QStringLiteral("Rückgängig"))) << entries.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("Alles auswählen"))) << entries.join(QLatin1Char('|')).toStdString();

    // The folder picker the program uses ("einstellen ...", "Ordner auswählen").
    QFileDialog picker(nullptr, QStringLiteral("Ordner auswählen"), h.home());
    // Qt's own dialog is forced, because only it has child widgets such as lookInLabel to inspect.
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly);
    auto* lookIn = picker.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("Suchen in:"));
    QStringList buttons;
    for (QAbstractButton* b : picker.findChild<QDialogButtonBox*>()->buttons())
        buttons.append(b->text().remove(QLatin1Char('&')));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Abbrechen"))) << buttons.join(QLatin1Char('|')).toStdString();

    // Only the standard Yes button's text is checked; the box is never shown.
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ja"));
}

TEST(MainWindow, IntervalOutsideFiveTo1440IsRefusedByTheControl)
{
    Harness h;
    auto* spin = h.form().findChild<QSpinBox*>(QStringLiteral("spinIntervall"));
    ASSERT_NE(spin, nullptr);
    // setValue clamps to the range: 4 becomes 5, 1441 becomes 1440, and 60 stays inside it.
    for (const auto& [typed, kept] : {std::pair{4, 5}, std::pair{1441, 1440}, std::pair{60, 60}}) {
        spin->setValue(typed);
        EXPECT_EQ(spin->value(), kept);
    }
}

TEST(MainWindow, CustomerPortalGetsTheErpAddressPercentEncoded)
{
    const QString page = QStringLiteral("https://portal.example/kundenportal/index.html");
    // '+', '&' and '@' are percent-encoded so they cannot be read as a space or a parameter
    // separator in the query.
    EXPECT_EQ(kundenloginAdresse(page, QStringLiteral("ein+kunde&co@example.de")),
              page + QStringLiteral("?Email=ein%2Bkunde%26co%40example.de"));
    // An empty address adds no query and returns the page unchanged.
    EXPECT_EQ(kundenloginAdresse(page, QString()), page);
}
