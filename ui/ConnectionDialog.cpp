/*
 * Shows and edits the database connection settings and the central storage folder, kept in a
 * settings row that dm_ reads and writes. The constructor builds the widgets, opens the settings
 * connection, reads the row and copies it into the widgets with showRow. User edits enable the
 * save action through setEditing, and postRow copies the widgets back into the row and posts it.
 * The test button and the folder chooser post before they act. Closing through done() posts the
 * row, copies its connection values into the shared AppContext and disconnects; the destructor
 * disconnects again.
 */
#include "ui/ConnectionDialog.h"

#include "core/AppContext.h"
#include "core/EmbeddedErp.h"
#include "ui/Help.h"
#include "ui/Prompts.h"
#include "platform/Files.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Shown text and stored provider value of the drop-down list.
const std::pair<const char*, const char*> kProviders[] = {
    {"Microsoft OLE DB SQL Server", "SQLOLEDB"},
    {"SQL Server Native Client 11.0", "SQLNCLI11"},
    {"SQLite (eingebettete ERP-Datenbank)", "SQLite"},
};

QLineEdit* edit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

// Returns false without opening anything when missingEmbeddedFile reports a file. Otherwise it
// opens and closes a throwaway connection. Only db::DbError becomes false; any other exception
// reaches the caller.
bool verbindungTesten(const db::ConnectionValues& values, const QString& programFolder)
{
    if (!erp::missingEmbeddedFile(values, programFolder).isEmpty())
        return false;
    db::Connection test(QStringLiteral("Netzwerkeinstellungen"));
    try {
        test.open(values, programFolder);
        test.close();
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

// The widgets must exist before showRow fills them, and the settings connection must be open
// before the row is read.
TNetzwerkeinstellungen::TNetzwerkeinstellungen(AppContext& ctx, TDM2& dm, QWidget* parent)
    : QDialog(parent), ctx_(ctx), dm_(dm)
{
    setObjectName(QStringLiteral("Netzwerkeinstellungen"));
    setWindowTitle(QStringLiteral("Netzwerkeinstellungen: Einstellung zur Datenbankverbindung und zentrale Datei-Ablage"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildToolBar());
    auto* pages = new QTabWidget(this);
    auto* page = new QWidget(pages);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(buildConnectionPanel(page));
    pageLayout->addWidget(buildFolderPanel(page));
    pages->addTab(page, QStringLiteral("Netzwerkeinstellungen"));
    layout->addWidget(pages);

    // FormCreate: the settings connection stays open while the dialog is shown.
    dm_.connectSettings();
    row_ = dm_.readLocalsysdat();
    showRow();
    pages->setCurrentIndex(0);
    // Each restoreOverrideCursor pops one level of the override-cursor stack, so this loop clears
    // every stacked cursor a caller may have left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

QWidget* TNetzwerkeinstellungen::buildToolBar()
{
    auto* bar = new QToolBar(this);
    QAction* hilfe = bar->addAction(QStringLiteral("Hilfe"), this, [this] { ButtonHilfeClick(); });
    hilfe->setObjectName(QStringLiteral("ButtonHilfe"));
    // The save action starts disabled and is only enabled by setEditing(true) after a user edit.
    speichern_ = bar->addAction(QStringLiteral("speichern"), this, [this] { speichernClick(); });
    speichern_->setObjectName(QStringLiteral("speichern"));
    speichern_->setToolTip(QStringLiteral("Übernehmen"));
    speichern_->setEnabled(false);
    // The expanding spacer pushes the close action to the far end of the toolbar.
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    QAction* closeAction = bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this,
                                          [this] { close(); });
    closeAction->setObjectName(QStringLiteral("btnBeenden"));
    return bar;
}

QWidget* TNetzwerkeinstellungen::buildConnectionPanel(QWidget* parent)
{
    auto* panel = new QGroupBox(
        QStringLiteral("1. Stellen Sie hier Ihre Datenbankverbindung her: Wählen Sie die SQL- Datenbank aus:"), parent);
    auto* panelLayout = new QVBoxLayout(panel);
    auto* sub = new QGroupBox(QStringLiteral("Datenbank auf Microsoft SQL-Server 2012 oder höher"), panel);
    auto* form = new QFormLayout(sub);
    server_ = edit(sub, QStringLiteral("SQLSERVER"));
    database_ = edit(sub, QStringLiteral("SQLDATENBANKNAME"));
    user_ = edit(sub, QStringLiteral("SQLBENUTZER"));
    password_ = edit(sub, QStringLiteral("SQLPASSWORT"));
    password_->setEchoMode(QLineEdit::Password);
    driver_ = new QComboBox(sub);
    driver_->setObjectName(QStringLiteral("SQLDRIVER"));
    driver_->setEditable(true);
    // Item text is the shown name and item data the stored provider value; showRow and postRow
    // translate between them.
    for (const auto& [shown, stored] : kProviders)
        driver_->addItem(QString::fromUtf8(shown), QString::fromLatin1(stored));
    form->addRow(QStringLiteral("SERVER (DNS oder IP):"), server_);
    form->addRow(QStringLiteral("Datenbankname:"), database_);
    form->addRow(QStringLiteral("Benutzername:"), user_);
    form->addRow(QStringLiteral("Passwort: "), password_);
    form->addRow(QStringLiteral("Provider/Driver:"), driver_);
    // textEdited and activated fire only on user input, so filling the widgets in showRow does not
    // enable saving.
    for (QLineEdit* e : {server_, database_, user_, password_})
        connect(e, &QLineEdit::textEdited, this, [this] { setEditing(true); });
    connect(driver_->lineEdit(), &QLineEdit::textEdited, this, [this] { setEditing(true); });
    connect(driver_, &QComboBox::activated, this, [this] { setEditing(true); });
    auto* test = new QPushButton(QStringLiteral("Verbindung testen"), sub);
    test->setObjectName(QStringLiteral("btnVerbindungtesten"));
    connect(test, &QPushButton::clicked, this, [this] { btnVerbindungtestenClick(); });
    form->addRow(test);
    panelLayout->addWidget(sub);
    return panel;
}

QWidget* TNetzwerkeinstellungen::buildFolderPanel(QWidget* parent)
{
    auto* panel = new QGroupBox(QStringLiteral("2. Richten Sie hier den Zentralen Ablageordner ein (auf diesen Ordner "
                                               "können alle Mitarbeiter zugreifen)"),
                                parent);
    auto* folderLayout = new QVBoxLayout(panel);
    for (const char* text : {"Pfad für Dateiablage (Netzwerkpfad für Berichtsablage, Archive, Dokumenten, "
                             "Articelfiles, etc.) ",
                             "Defaultpfad: C:\\velmo\\Database\\ ", "Bei Netzwerk bitte UNC-Pfad zuweisen"})
        folderLayout->addWidget(new QLabel(QString::fromUtf8(text), panel));
    folder_ = new QLabel(panel);
    folder_->setObjectName(QStringLiteral("DBText3"));
    folder_->setTextFormat(Qt::RichText);
    folder_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The link target is ignored; the click handler always opens row_.PFADDATABASE.
    connect(folder_, &QLabel::linkActivated, this, [this] { DBText3Click(); });
    folderLayout->addWidget(folder_);
    auto* choose = new QPushButton(QStringLiteral("einstellen ..."), panel);
    choose->setObjectName(QStringLiteral("bt3einstellen"));
    connect(choose, &QPushButton::clicked, this, [this] { bt3einstellenClick(); });
    folderLayout->addWidget(choose);
    return panel;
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
    // Matches the stored value against item data. For example, "SQLNCLI11" selects index 1 and
    // shows "SQL Server Native Client 11.0". A value not in the list is shown as typed text in the
    // editable field.
    const int index = driver_->findData(row_.SQLDRIVER);
    if (index >= 0)
        driver_->setCurrentIndex(index);
    else
        driver_->setEditText(row_.SQLDRIVER);
    // The path is HTML-escaped because the label renders rich text, so characters such as < or &
    // in a path cannot break the link.
    folder_->setText(QStringLiteral("<a href=\"folder\">%1</a>").arg(row_.PFADDATABASE.toHtmlEscaped()));
}

void TNetzwerkeinstellungen::setEditing(bool on)
{
    editing_ = on;
    speichern_->setEnabled(on);
}

void TNetzwerkeinstellungen::postRow()
{
    row_.SQLSERVER = server_->text();
    row_.SQLDATENBANKNAME = database_->text();
    row_.SQLBENUTZER = user_->text();
    row_.SQLPASSWORT = password_->text();
    // A typed provider name is stored as typed; a listed one as its provider value.
    const int index = driver_->findText(driver_->currentText());
    row_.SQLDRIVER = index >= 0 ? driver_->itemData(index).toString() : driver_->currentText();
    dm_.postLocalsysdat(row_);
    // Posting ends the edit state, so the save action is disabled again.
    setEditing(false);
}

void TNetzwerkeinstellungen::copyConnectionValues()
{
    // The context is switched to server mode whatever provider the row names.
    ctx_.SQLServerModus = true;
    ctx_.Verbindung = row_.connectionValues();
}

void TNetzwerkeinstellungen::btnVerbindungtestenClick()
{
    // The row is posted before testing, so even a failed test keeps the entered values.
    postRow();
    copyConnectionValues();
    db::ConnectionValues values = ctx_.Verbindung;
    // The SQLOLEDB default applies only to this local copy, not to the stored row or
    // ctx_.Verbindung.
    if (values.driver.isEmpty())
        values.driver = QStringLiteral("SQLOLEDB");
    if (verbindungTesten(values, ctx_.Programmpfad)) {
        QMessageBox::information(this, windowTitle(), QStringLiteral("Verbindungsaufbau erfolgreich"));
        return;
    }
    QMessageBox failed(QMessageBox::Information, windowTitle(),
                       QStringLiteral("Verbindungsaufbau fehlgeschlagen, bitte die Daten überprüfen"), QMessageBox::Ok,
                       this);
    // The missing file is looked up again only to explain the failure; the extra text appears only
    // when a file is missing.
    if (const QString missing = erp::missingEmbeddedFile(values, ctx_.Programmpfad); !missing.isEmpty())
        failed.setInformativeText(erp::missingFileText(missing));
    failed.exec();
}

void TNetzwerkeinstellungen::speichernClick()
{
    // Without a user edit there is nothing new to post.
    if (editing_)
        postRow();
}

void TNetzwerkeinstellungen::DBText3Click()
{
    // Opens the stored folder with the desktop's default handler for local paths.
    QDesktopServices::openUrl(QUrl::fromLocalFile(row_.PFADDATABASE));
}

void TNetzwerkeinstellungen::ButtonHilfeClick()
{
    hilfeaufruf(ctx_, QString());
}

void TNetzwerkeinstellungen::bt3einstellenClick()
{
    // The dialog starts in the current folder and returns an empty string on cancel, which leaves
    // the row untouched.
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Zentraler Ablageordner"),
                                                             row_.PFADDATABASE);
    if (chosen.isEmpty())
        return;
    // The chosen folder is posted and shown at once. postRow also writes whatever is currently in
    // the connection fields.
    row_.PFADDATABASE = files::withTrailingSlash(chosen);
    postRow();
    showRow();
}

void TNetzwerkeinstellungen::done(int result)
{
    // Without a connection there would be no way out but to kill the process.
    if (askToEnd_)
        endProgram_ = askJaNein(this, QStringLiteral("Keine Verbindung zur Datenbank. Programm beenden?\n\n"
                                                     "Mit \u201ENein\u201C wird die Verbindung mit diesen "
                                                     "Einstellungen erneut versucht."));
    // The row is written on every close, changed or not.
    postRow();
    // Copying after posting gives the context exactly the values just written.
    copyConnectionValues();
    dm_.disconnectSettings();
    QDialog::done(result);
}
