// The page "weitere Einstellungen (Import/Export)": export, FTP and default settings.
#include "ui/exchange/ExchangeWindow.h"

#include "ui/exchange/FormParts.h"

#include "ui/Buttons.h"
#include "ui/Help.h"

#include "core/AppContext.h"
#include "core/GF.h"
#include "core/Log.h"
#include "core/Schedule.h"
#include "exchange/ShopKinds.h"
#include "widgets/DataBinding.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowHelpers.h"
#include "platform/text/IniFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

using namespace exchangeui;

namespace {

using namespace shopform;

// Each entry gives addEntries an editor kind, a field name and a caption. These two come first in
// the form, above the export radio choices.
const Entries kExportEinstellungen = {
    {Ed::Text, "Artikelnummerpraefix", "Präfix für Shop-Artikelnummern"},
    {Ed::Check, "Artikelexport_aktiv", "Artikelexport aktiv"},
};
// The FTP connection and the default lookups follow the export choices in the same form and use
// the same "Weitere" prefix.
const Entries kFtpUndVorgaben = {
    {Ed::Check, "FTP_aktiv", "FTP Upload ausführen"},
    {Ed::Text, "FTP_SERVER", "FTP-SERVER (HOST)"},
    {Ed::Text, "FTP_Benutzer", "FTP-Benutzername"},
    {Ed::Password, "FTP_Passwort", "FTP-Passwort"},
    {Ed::Text, "FTP_Pfad", "FTP-Pfad (auf dem Server)"},
    {Ed::Int, "FTP_Port", "FTP-Port (Default 21):"},
    {Ed::Protokoll, "FTP_SSL", "Protokoll:"},
    {Ed::Check, "FTP_Passiv", "FTP-Passiv"},
    {Ed::Uebertragung, "FTP_Binary", "FTP-Übertragung:"},
    {Ed::Zahlungsbedingung, "DefaultZahlungsbedingung", "Vorgabe Zahllungsbedingung"},
    {Ed::Kontaktgruppe, "ZuweisungKontaktgruppe", "Vorgabe Kontaktgruppe"},
    {Ed::Artikel, "ShopArtikelnummerVersandkosten", "Artikelnummer für Versandkosten"},
    {Ed::Artikel, "BonusArtikelnummer", "Artikelnummer für Bonus"},
    {Ed::Artikel, "RabattArtikelnummer", "Artikelnummer für Zahlungsrabatt"},
    {Ed::Artikel, "GesamtRabattArtikelnummer", "Artikelnummer für sonst. Rabatt"},
    {Ed::Artikel, "NachnahmeArtikelnummer", "Artikelnummer für Nachnahme"},
    {Ed::Artikel, "AlterspruefungArtikelnummer", "Artikelnummer für Altersprüfung"},
};

} // namespace

// Builds a splitter. On the left is the scrollable settings form. On the right is the export
// folder label above the payment-mapping group, which takes all spare height (stretch 1).
QWidget* TDatenaustauschOnlineShops::buildWeitereEinstellungen()
{
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    addEntries(form, kExportEinstellungen, QStringLiteral("Weitere"));
    form->addRow(buildExportChoices());
    addEntries(form, kFtpUndVorgaben, QStringLiteral("Weitere"));

    // The label is created empty; nothing here sets its text, so it is kept as a member.
    lblExportpfad = new QLabel;
    lblExportpfad->setObjectName(QStringLiteral("lblExportpfad"));
    auto* right = new QWidget;
    auto* rl = new QVBoxLayout(right);
    rl->addWidget(new QLabel(QStringLiteral("Exportordner:")));
    rl->addWidget(lblExportpfad);
    rl->addWidget(buildShopZB(), 1);

    auto* split = new QSplitter;
    split->addWidget(scrolled(content));
    split->addWidget(right);
    return split;
}

// Both controls write gf_.RSE settings directly, not a dataset field. A click changes the setting
// at once and puts the shop row into edit, so the next save of that row stores it.
QWidget* TDatenaustauschOnlineShops::buildExportChoices()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    QGroupBox* group = settingsChoice(QStringLiteral("Welche Artikel sollen exportiert werden"),
                                      {"alle Artikel mit Kennzeichen ShopArtikel exportieren",
                                       "nur diesem Shop zugeordnete Artikel exportieren"},
                                      gf_.RSE.VerwendeExpliziteArtikel, radioWelcheArtikelExportieren);
    check_LangtextMitArtikelset =
        new QCheckBox(QStringLiteral("LangtextMitArtikelset erzeugen (Artikelbeschreibung + Artikelset-Zeilen)"));
    check_LangtextMitArtikelset->setObjectName(QStringLiteral("check_LangtextMitArtikelset"));
    connect(check_LangtextMitArtikelset, &QCheckBox::clicked, this, [this](bool checked) {
        // The setting is an int, so checked stores 1 and unchecked stores 0.
        gf_.RSE.LangtextMitArtikelset = checked ? 1 : 0;
        markExportChoice();
    });
    l->addWidget(group);
    l->addWidget(check_LangtextMitArtikelset);
    return w;
}

// group is an out parameter, so the caller's member (for example radioWelcheArtikelExportieren)
// receives the new button group. No radio is checked here. The lambda holds a reference to
// setting, so setting must stay alive as long as the group can be clicked.
QGroupBox* TDatenaustauschOnlineShops::settingsChoice(const QString& title, std::initializer_list<const char*> texts,
                                                      int& setting, QButtonGroup*& group)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (const char* text : texts) {
        auto* radio = new QRadioButton(u(text));
        // The id is the group's size before adding, so buttons are numbered in text order: the
        // first text gets 0 and the second gets 1. That id is what ends up in setting.
        group->addButton(radio, group->buttons().size());
        layout->addWidget(radio);
    }
    // idClicked fires only on a click, not on setChecked from code, so showing stored values does
    // not put the row into edit.
    connect(group, &QButtonGroup::idClicked, this, [this, &setting](int id) {
        setting = id;
        markExportChoice();
    });
    return box;
}

void TDatenaustauschOnlineShops::markExportChoice()
{
    // The further settings are stored with the next save of the shop row.
    DataSet& shops = datenaustausch.shops.queryShops;
    // Skipped when the shops query is closed or has no current row, because there is no row to
    // carry the change.
    if (shops.isOpen() && shops.currentRow() >= 0)
        guarded(log_, this, [&] { shops.edit(); });
}

// Shows the shop's payment kinds from queryShopZB in a grid, with a lookup and a checkbox below it
// that edit the current row through zbBinding_. zbBinding_ is dereferenced here, so it must
// already exist when this runs.
QWidget* TDatenaustauschOnlineShops::buildShopZB()
{
    DataSet& zb = datenaustausch.shops.queryShopZB;
    wwDBGrid9 = new grid::DataGrid(zb);
    wwDBGrid9->setObjectName(QStringLiteral("wwDBGrid9"));
    wwDBGrid9->setColumns({{QStringLiteral("ShopZahlungArt"), QString(), 160},
                           {QStringLiteral("MitTransaktionsId"), QString(), 110},
                           {QStringLiteral("VelmoZB"), QString(), 80},
                           {QStringLiteral("ShopBezeichnung"), QString(), 140}});
    linkGrid(*wwDBGrid9);

    // The mapping of the current row is saved as soon as it is chosen.
    QComboBox* velmoZB = lookupBox(Lookup::Zahlungsbedingung, zb, *zbBinding_, QStringLiteral("VelmoZB"));
    velmoZB->setObjectName(QStringLiteral("comboshopzb"));
    // activated fires only when the person picks an entry, so filling the list or moving rows does
    // not post.
    connect(velmoZB, &QComboBox::activated, this, [this, &zb] { saveGuard([&] { zb.post(); }); });
    auto* transaktion = new QCheckBox(QStringLiteral("MitTransaktionsId"));
    transaktion->setObjectName(QStringLiteral("checkMitTransaktionsId"));
    zbBinding_->bind(transaktion, QStringLiteral("MitTransaktionsId"), 1, 0);
    // clicked, unlike toggled, is not sent when the binding loads a row. Only the person's click
    // saves, and saveGuard reports a refusal.
    connect(transaktion, &QCheckBox::clicked, this, [this, &zb] { saveGuard([&] { zb.post(); }); });

    auto* group = new QGroupBox(QStringLiteral("Zuordnung der Shop-Zahlungsart zu Velmo-Zahlungsbedingung"));
    auto* gl = new QVBoxLayout(group);
    gl->addWidget(wwDBGrid9, 1);
    // The lookup row sits under the grid and takes no stretch, so the grid gets the height.
    gl->addWidget(row({new QLabel(QStringLiteral("VelmoZB")), velmoZB, transaktion}));
    return group;
}

// ---- ExchangeView
