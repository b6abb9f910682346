/*
 * A modal dialog edits the local sysdat row that holds the database connection and the central
 * storage folder. The constructor opens the data module's settings connection, reads the row and
 * fills the fields. postRow copies the fields back and posts the row, and copyConnectionValues
 * hands the row's connection values to the shared AppContext. The test button posts and copies
 * before it tries a separate connection, and the folder button posts at once. done posts and
 * copies again on every close, then releases the settings connection.
 */
#include "app/Netzwerkeinstellungen.h"

#include "app/AppContext.h"
#include "platform/Files.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Shown text and stored provider value of the drop-down list.
const std::pair<const char*, const char*> kProviders[] = {
    {"Microsoft OLE DB SQL Server", "SQLOLEDB"},
    {"SQL Server Native Client 11.0", "SQLNCLI11"},
    {"SQLite (eingebettete ERP-Datenbank)", "SQLite"},
};

// Creates a line edit owned by parent, with the object name that identifies it.
QLineEdit* edit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

bool verbindungTesten(const db::ConnectionValues& values, const QString& programFolder)
{
    // A separate connection object named after the dialog is opened and closed again; a DbError
    // from either step counts as failure, and other exceptions pass through.
    db::Connection test(QStringLiteral("Netzwerkeinstellungen"));
    try {
        test.open(values, programFolder);
        test.close();
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

TNetzwerkeinstellungen::TNetzwerkeinstellungen(AppContext& ctx, TDM2& dm, QWidget* parent)
    : QDialog(parent), ctx_(ctx), dm_(dm)
{
    setObjectName(QStringLiteral("Netzwerkeinstellungen"));
    setWindowTitle(QStringLiteral("Netzwerkeinstellungen: Einstellung zur Datenbankverbindung und zentrale Datei-Ablage"));
    auto* layout = new QVBoxLayout(this);

    auto* panel1 = new QGroupBox(
        QStringLiteral("1. Stellen Sie hier Ihre Datenbankverbindung her: Wählen Sie die SQL- Datenbank aus:"), this);
    auto* form = new QFormLayout(panel1);
    form->addRow(new QLabel(QStringLiteral("Datenbank auf Microsoft SQL-Server 2012 oder höher"), panel1));
    server_ = edit(panel1, QStringLiteral("SQLSERVER"));
    database_ = edit(panel1, QStringLiteral("SQLDATENBANKNAME"));
    user_ = edit(panel1, QStringLiteral("SQLBENUTZER"));
    password_ = edit(panel1, QStringLiteral("SQLPASSWORT"));
    password_->setEchoMode(QLineEdit::Password);
    driver_ = new QComboBox(panel1);
    driver_->setObjectName(QStringLiteral("SQLDRIVER"));
    // The box is editable so that a provider that is not in the list can be typed.
    driver_->setEditable(true);
    for (const auto& [shown, stored] : kProviders)
        driver_->addItem(QString::fromUtf8(shown), QString::fromLatin1(stored));
    form->addRow(QStringLiteral("SERVER (DNS oder IP):"), server_);
    form->addRow(QStringLiteral("Datenbankname:"), database_);
    form->addRow(QStringLiteral("Benutzername:"), user_);
    form->addRow(QStringLiteral("Passwort: "), password_);
    form->addRow(QStringLiteral("Provider/Driver:"), driver_);
    auto* test = new QPushButton(QStringLiteral("Verbindung testen"), panel1);
    test->setObjectName(QStringLiteral("btnVerbindungtesten"));
    connect(test, &QPushButton::clicked, this, [this] { btnVerbindungtestenClick(); });
    form->addRow(test);
    layout->addWidget(panel1);

    auto* panel2 = new QGroupBox(QStringLiteral("2. Richten Sie hier den Zentralen Ablageordner ein (auf diesen Ordner "
                                                "können alle Mitarbeiter zugreifen)"),
                                 this);
    auto* folderLayout = new QVBoxLayout(panel2);
    folderLayout->addWidget(new QLabel(
        QStringLiteral("Pfad für Dateiablage (Netzwerkpfad für Berichtsablage, Archive, Dokumenten, Articelfiles, etc.) "),
        panel2));
    folderLayout->addWidget(new QLabel(QStringLiteral("Bei Netzwerk bitte UNC-Pfad zuweisen"), panel2));
    folder_ = new QLabel(panel2);
    folder_->setObjectName(QStringLiteral("DBText3"));
    folder_->setTextFormat(Qt::RichText);
    folder_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The link target is ignored; a click opens the row's current folder path with the desktop's
    // handler for local files.
    connect(folder_, &QLabel::linkActivated, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(row_.PFADDATABASE));
    });
    folderLayout->addWidget(folder_);
    auto* choose = new QPushButton(QStringLiteral("einstellen ..."), panel2);
    choose->setObjectName(QStringLiteral("bt3einstellen"));
    connect(choose, &QPushButton::clicked, this, [this] { bt3einstellenClick(); });
    folderLayout->addWidget(choose);
    layout->addWidget(panel2);

    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("btnBeenden"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);

    // The settings connection must be open before the row is read; both done and the destructor
    // release it.
    dm_.connectSettings();
    row_ = dm_.readLocalsysdat();
    showRow();
}

TNetzwerkeinstellungen::~TNetzwerkeinstellungen()
{
    dm_.disconnectSettings();
}

void TNetzwerkeinstellungen::showRow()
{
    server_->setText(row_.SQLSERVER);
    database_->setText(row_.SQLDATENBANKNAME);
    user_->setText(row_.SQLBENUTZER);
    password_->setText(row_.SQLPASSWORT);
    // The stored provider value is matched against the item data, so "SQLNCLI11" selects the entry
    // shown as SQL Server Native Client 11.0. A value that is not in the list appears as typed
    // text.
    const int index = driver_->findData(row_.SQLDRIVER);
    if (index >= 0)
        driver_->setCurrentIndex(index);
    else
        driver_->setEditText(row_.SQLDRIVER);
    // The path is HTML-escaped inside the link, so characters such as & or < show as typed.
    folder_->setText(QStringLiteral("<a href=\"folder\">%1</a>").arg(row_.PFADDATABASE.toHtmlEscaped()));
}

void TNetzwerkeinstellungen::postRow()
{
    row_.SQLSERVER = server_->text();
    row_.SQLDATENBANKNAME = database_->text();
    row_.SQLBENUTZER = user_->text();
    row_.SQLPASSWORT = password_->text();
    // A typed provider name is stored as typed; a listed one as its provider value.
    const int index = driver_->findText(driver_->currentText());
    // Example: choosing "SQLite (eingebettete ERP-Datenbank)" stores "SQLite". Typing "SQLite"
    // itself matches no item text and is stored as typed, which gives the same value.
    row_.SQLDRIVER = index >= 0 ? driver_->itemData(index).toString() : driver_->currentText();
    dm_.postLocalsysdat(row_);
}

void TNetzwerkeinstellungen::copyConnectionValues()
{
    // Every posted row switches the run to SQL Server mode, whatever provider the row names.
    ctx_.SQLServerModus = true;
    ctx_.Verbindung = row_.connectionValues();
}

void TNetzwerkeinstellungen::btnVerbindungtestenClick()
{
    postRow();
    copyConnectionValues();
    db::ConnectionValues values = ctx_.Verbindung;
    // An empty provider is tested as SQLOLEDB; the copy in ctx_ and the stored row keep it empty.
    if (values.driver.isEmpty())
        values.driver = QStringLiteral("SQLOLEDB");
    if (verbindungTesten(values, ctx_.Programmpfad))
        QMessageBox::information(this, windowTitle(), QStringLiteral("Verbindungsaufbau erfolgreich"));
    else
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Verbindungsaufbau fehlgeschlagen, bitte die Daten überprüfen"));
}

void TNetzwerkeinstellungen::bt3einstellenClick()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Zentraler Ablageordner"),
                                                             row_.PFADDATABASE);
    if (chosen.isEmpty())
        return;
    // The folder is stored with a trailing slash and the row is posted at once, so the choice is
    // kept even before the dialog closes.
    row_.PFADDATABASE = files::withTrailingSlash(chosen);
    postRow();
    showRow();
}

void TNetzwerkeinstellungen::done(int result)
{
    // The row is written on every close, changed or not.
    postRow();
    // done runs for Schließen (accept) and also for Escape or the close box (reject), so every way
    // out stores the fields. The settings connection is released here and again in the destructor.
    copyConnectionValues();
    dm_.disconnectSettings();
    QDialog::done(result);
}
