// The page "Grundeinstellungen Shops": the shop list, its kind and the kind's settings tab.
#include "ui/exchange/ExchangeWindow.h"

#include "ui/exchange/FormParts.h"

#include "ui/Buttons.h"
#include "ui/Help.h"
#include "ui/Prompts.h"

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
using shopform::Ed;

namespace {

// Items of the two value lists: caption, stored value.
const char* const kProtokolle[][2] = {{"FTP", "0"}, {"FTPS", "1"}, {"SFTP", "2"}};
// Read row by row through std::size in editorFor. A pick of "BINÄR", for example, is stored as
// "1".
const char* const kUebertragungen[][2] = {{"TEXT ASCII", "0"}, {"BINÄR", "1"}};

// Controls shown for the shop kinds that come as files and hidden for all others; the
// controls of the page "Schritt 2" join in when that page has them.
const char* const kFileKindControls[] = {
    "TabDiverse_OrdnerDateiEingang", "buttonExportOrdner", "AdvGlowButton1", "btnimportdatei",
    "btnImportAuctionStudio",
};
// Controls hidden for the file kinds and shown for all others.
const char* const kOtherKindControls[] = {
    "TabDiverse_MySQLDatenbankHost", "TabDiverse_MySQLDatenbankBenutzer", "TabDiverse_MySQLDatenbankPasswort",
    "TabDiverse_MySQLDatenbankName", "TabDiverse_ShopDomain", "TabDiverse_ShopScriptPfad",
    "TabDiverse_ShopAbOrderNummer", "edtabordernummer", "lblabordernummer", "btnImportStarten",
    "btnShopimportStarten", "TabDiverse_ShopTabellenPraefix", "TabDiverse_ShopTabelleOrders",
    "TabDiverse_ShopTabelleOrdersPrducts", "TabDiverse_ShopTabelleOrdersTotal", "TabDiverse_ShopV3",
};

} // namespace

// Builds a splitter. The left side holds the navigator toolbar above the shop grid, and the right
// side holds the name and kind editors, the kind tabs and the shop import button. Stretch factor 2
// on the right pane gives it twice the left pane's share of extra width.
QWidget* TDatenaustauschOnlineShops::buildGrundeinstellungen()
{
    DataSet& shops = datenaustausch.shops.queryShops;
    wwDBGrid2 = new grid::DataGrid(shops);
    wwDBGrid2->setObjectName(QStringLiteral("wwDBGrid2"));
    wwDBGrid2->setColumns({{QStringLiteral("ShopBezeichnung"), QStringLiteral("Shop"), 180},
                           {QStringLiteral("ShopArt"), QStringLiteral("Shopart"), 140}});
    linkGrid(*wwDBGrid2);
    // Both columns stay whole however the splitter is moved.
    wwDBGrid2->setMinimumWidth(wwDBGrid2->columnsWidth());

    wwDBEdit1 = new QLineEdit;
    wwDBEdit1->setObjectName(QStringLiteral("wwDBEdit1"));
    shopsBinding_->bind(wwDBEdit1, QStringLiteral("ShopBezeichnung"));
    wwDBComboBox1 = new QComboBox;
    wwDBComboBox1->setObjectName(QStringLiteral("wwDBComboBox1"));
    // Editable, so a stored kind outside shopkinds::all() is still shown and can be typed. Every
    // text change re-runs wwDBComboBox1Change through guarded.
    wwDBComboBox1->setEditable(true);
    wwDBComboBox1->addItems(shopkinds::all());
    shopsBinding_->bind(wwDBComboBox1, QStringLiteral("ShopArt"));
    connect(wwDBComboBox1, &QComboBox::editTextChanged, this, [this] { guarded(log_, this, [this] { wwDBComboBox1Change(); }); });
    // The settings tab follows the shop shown.
    connect(&shops, &DataSet::currentChanged, this, [this] { wwDBComboBox1Change(); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Shopbezeichnung"), wwDBEdit1);
    form->addRow(QStringLiteral("Shopart"), wwDBComboBox1);

    auto* right = new QWidget;
    auto* rl = new QVBoxLayout(right);
    rl->addLayout(form);
    rl->addWidget(buildKindTabs(), 1);
    rl->addWidget(row({button(QStringLiteral("Shopimport starten"), QStringLiteral("btnShopimportStarten"), [this] {
        // The gate is a local, so it is held exactly for the length of btnAutoImportClick and
        // released on return or on an exception.
        const RunGate gate(schedule_);
        automatik.btnAutoImportClick();
    })}));

    auto* left = new QWidget;
    auto* ll = new QVBoxLayout(left);
    ll->addWidget(buildShopNavigator());
    ll->addWidget(wwDBGrid2, 1);

    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 2);
    return split;
}

QWidget* TDatenaustauschOnlineShops::buildShopNavigator()
{
    DataSet& shops = datenaustausch.shops.queryShops;
    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("DBAdvToolBar1"));
    // One row per toolbar action: object name, tooltip text, standard icon and the work to run.
    const struct {
        const char* name;
        const char* hint;
        QStyle::StandardPixmap icon;
        std::function<void()> run;
    } buttons[] = {
        {"DBAdvToolBarButton21", "Erster Datensatz", QStyle::SP_MediaSkipBackward, [&shops] { shops.first(); }},
        {"DBAdvToolBarButton22", "Vorheriger Datensatz", QStyle::SP_MediaSeekBackward, [&shops] { shops.prior(); }},
        {"DBAdvToolBarButton23", "Nächster Datensatz", QStyle::SP_MediaSeekForward, [&shops] { shops.next(); }},
        {"DBAdvToolBarButton24", "Letzter Datensatz", QStyle::SP_MediaSkipForward, [&shops] { shops.last(); }},
        {"DBAdvToolBarButton25", "Datensatz einfügen", QStyle::SP_FileDialogNewFolder,
         [this, &shops] {
             // The name edit gets focus first, then a new record is appended.
             wwDBEdit1->setFocus();
             shops.append();
         }},
        {"DBAdvToolBarButton26", "Datensatz löschen", QStyle::SP_TrashIcon,
         [this, &shops] {
             // The confirmation is asked only when there is a current row; otherwise the click
             // does nothing.
             if (shops.currentRow() >= 0 && askJaNein(this, QStringLiteral("Datensatz löschen?")))
                 shops.deleteCurrent();
         }},
        {"DBAdvToolBarButton27", "Datensatz speichern", QStyle::SP_DialogSaveButton, [&shops] { shops.post(); }},
        {"DBAdvToolBarButton28", "Abbrechen", QStyle::SP_DialogCancelButton, [&shops] { shops.cancel(); }},
    };
    for (const auto& b : buttons) {
        QAction* a = bar->addAction(style()->standardIcon(b.icon), u(b.hint));
        a->setObjectName(u(b.name));
        // run is copied into the capture because the buttons array is local and ends when this
        // function returns. Every action runs through saveGuard.
        connect(a, &QAction::triggered, this, [this, run = b.run] { saveGuard(run); });
    }
    return bar;
}

QWidget* TDatenaustauschOnlineShops::buildKindTabs()
{
    AdvPageControl2 = new QTabWidget;
    AdvPageControl2->setObjectName(QStringLiteral("AdvPageControl2"));
    // There is one tab per SettingsTab. Each page is wrapped in a scroll area, and the scroll
    // area's object name is the tab name, which wwDBComboBox1Change compares against tabFor(kind).
    for (const SettingsTab* t : shopkinds::tabs()) {
        const SettingsTab& tab = *t;
        auto* content = new QWidget;
        auto* form = new QFormLayout(content);
        addEntries(form, tab.entries, u(tab.name));
        // Only the WooCommerce tab gets the extra net/gross choice, bound to
        // gf_.RSE.PreiseSindBrutto rather than to the shops dataset.
        if (qstrcmp(tab.name, "TabWooCommerce") == 0) {
            form->addRow(settingsChoice(QStringLiteral("woocommerce liefert"),
                                        {"Nettowerte pro Position", "Bruttowerte pro Position"},
                                        gf_.RSE.PreiseSindBrutto, radioWoocommerceLiefert));
        }
        QScrollArea* page = scrolled(content);
        page->setObjectName(u(tab.name));
        AdvPageControl2->addTab(page, u(tab.caption));
    }
    return AdvPageControl2;
}

void TDatenaustauschOnlineShops::addEntries(QFormLayout* form, const shopform::Entries& entries, const QString& prefix)
{
    for (const shopform::Entry& e : entries) {
        // Buttons and notes keep the bare field name, so editorFor and setShownByKind can find
        // them by it. Every other editor is named prefix_field. Tab "TabDiverse" with field
        // "ShopDomain", for example, gives "TabDiverse_ShopDomain", the name kOtherKindControls
        // lists.
        const bool named = e.ed == Ed::Button || e.ed == Ed::Note;
        const QString name = named ? u(e.field) : prefix + QLatin1Char('_') + u(e.field);
        QWidget* editor = editorFor(e, name);
        editor->setObjectName(name);
        // Check boxes, buttons and notes carry their own text, so their row gets an empty label.
        if (named || e.ed == Ed::Check) {
            form->addRow(QString(), editor);
        } else if (e.example) {
            // The editor takes the width; the example stays beside it.
            auto* both = new QWidget;
            auto* l = new QHBoxLayout(both);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(editor, 1);
            l->addWidget(new QLabel(u(e.example)));
            form->addRow(u(e.label), both);
        } else {
            form->addRow(u(e.label), editor);
        }
    }
}

QWidget* TDatenaustauschOnlineShops::editorFor(const shopform::Entry& e, const QString& name)
{
    const QString field = u(e.field);
    // Editor types that bind to a field return inside the switch. Only Ed::Button falls through to
    // the button code below.
    switch (e.ed) {
    case Ed::Text:
    case Ed::Password:
    case Ed::ReadOnly: {
        auto* edit = new QLineEdit;
        edit->setEchoMode(e.ed == Ed::Password ? QLineEdit::Password : QLineEdit::Normal);
        edit->setReadOnly(e.ed == Ed::ReadOnly);
        shopsBinding_->bind(edit, field);
        return edit;
    }
    case Ed::Int: {
        auto* spin = new QSpinBox;
        // With this range nearly every int is shown as stored. QSpinBox would clamp values outside
        // it.
        spin->setRange(INT_MIN + 1, INT_MAX);
        shopsBinding_->bind(spin, field);
        return spin;
    }
    case Ed::Check: {
        auto* box = new QCheckBox(u(e.label));
        // Stores 1 when ticked and 0 when not. The box shows ticked only when the stored text
        // equals "1".
        shopsBinding_->bind(box, field, 1, 0);
        return box;
    }
    case Ed::DateTime: {
        auto* edit = new QDateTimeEdit;
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        edit->setCalendarPopup(true);
        shopsBinding_->bind(edit, field);
        return edit;
    }
    case Ed::FolderText: {
        // The label starts with no text and no URL; the binding then sets only its text from the
        // field.
        QLabel* label = linkLabel(QString(), QUrl());
        shopsBinding_->bind(label, field);
        return label;
    }
    case Ed::Protokoll:
    case Ed::Uebertragung: {
        QComboBox* box = e.ed == Ed::Protokoll ? valueList(kProtokolle, std::size(kProtokolle))
                                               : valueList(kUebertragungen, std::size(kUebertragungen));
        shopsBinding_->bind(box, field);
        return box;
    }
    case Ed::Zahlungsbedingung:
        return lookupBox(Lookup::Zahlungsbedingung, datenaustausch.shops.queryShops, *shopsBinding_, field);
    case Ed::Kontaktgruppe:
        return lookupBox(Lookup::Kontaktgruppe, datenaustausch.shops.queryShops, *shopsBinding_, field);
    case Ed::Artikel:
        return lookupBox(Lookup::Artikel, datenaustausch.shops.queryShops, *shopsBinding_, field);
    case Ed::Note: {
        auto* note = new QLabel(u(e.label));
        note->setWordWrap(true);
        return note;
    }
    case Ed::Button:
        break;
    }
    // The button's action is chosen by its name. A name that matches none of these leaves run
    // empty.
    std::function<void()> run;
    // The input-folder button runs without saveGuard. The eBay and spreadsheet folder buttons run
    // inside it.
    if (name == QLatin1String("buttonExportOrdner"))
        run = [this] { chooseInputFolder(false); };
    else if (name == QLatin1String("btnEbayOrdner") || name == QLatin1String("btnXLSOrdner"))
        run = [this] { saveGuard([this] { chooseInputFolder(true); }); };
    else if (name == QLatin1String("AdvGlowButton1"))
        run = [this] { openInputFolder(); };
    else if (name == QLatin1String("btnebay") || name == QLatin1String("btnXLSmanuell"))
        run = [this, spreadsheet = name == QLatin1String("btnXLSmanuell")] {
            // The flag is captured by value, so one lambda serves both buttons. personAction shows
            // any failure to the person.
            personAction([this, spreadsheet] { chooseOrderFile(spreadsheet); });
        };
    QPushButton* b = button(u(e.label), name, run);
    // Buttons with an example text get it as a tooltip and a folder icon.
    if (e.example) {
        b->setToolTip(u(e.example));
        b->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    }
    return b;
}

QComboBox* TDatenaustauschOnlineShops::lookupList(Lookup kind, std::function<void()> afterFill)
{
    struct Source {
        DataSet* list;
        const char* key;
        const char* text;
    };
    // Picks the source list by kind. Kontaktgruppe has an empty text column, and the Artikel
    // source is used for any kind that is not one of the first two.
    const Source s = kind == Lookup::Zahlungsbedingung
        ? Source{&datenaustausch.tablezahlungsbedingungen, "Zahlungsbedingung", "ZahlungsbedingungText"}
        : kind == Lookup::Kontaktgruppe ? Source{&datenaustausch.queryKontaktgruppen, "Adressbuch", ""}
                                        : Source{&datenaustausch.queryposartikel, "Artikelnummer", "Artikelueberschrift"};
    // Not editable: only a value of the list can be chosen.
    auto* box = new QComboBox;
    // The box is refilled from scratch each time its source list resets, so it stays empty until
    // the first reset after it is made. Then afterFill runs, if one was given. The box is the
    // context object, so the connection ends with it.
    connect(s.list, &QAbstractItemModel::modelReset, box, [box, s, afterFill] {
        fillLookup(*box, *s.list, u(s.key), u(s.text));
        if (afterFill)
            afterFill();
    });
    return box;
}

QComboBox* TDatenaustauschOnlineShops::lookupBox(Lookup kind, DataSet& ds, DataBinding& binding, const QString& field)
{
    // The binding is refreshed after each refill, so the box shows the stored value again once
    // items exist. The binding is held by reference and must outlive the box.
    QComboBox* box = lookupList(kind, [&binding] { binding.refresh(); });
    binding.bind(box, field);
    // A stored value that is not in the list stays visible as the box's placeholder.
    const auto showStored = [box, &ds, field] {
        // A QComboBox shows its placeholder only while no item is current. So the stored text
        // shows up exactly when the bound value matches no list item.
        const bool has = ds.isOpen() && ds.currentRow() >= 0 && ds.hasField(field);
        box->setPlaceholderText(has ? ds.text(field) : QString());
    };
    connect(&ds, &DataSet::currentChanged, box, showStored);
    connect(&ds, &DataSet::valuesChanged, box, showStored);
    return box;
}

void TDatenaustauschOnlineShops::openInputFolder()
{
    // With no current shop, or an empty folder field, nothing is opened. Otherwise the folder
    // opens through the desktop's file handler.
    const QString folder = datenaustausch.shops.queryShops.currentRow() < 0
        ? QString()
        : datenaustausch.shops.queryShops.text(QStringLiteral("OrdnerDateiEingang"));
    if (!folder.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TDatenaustauschOnlineShops::setShownByKind(const QString& kind)
{
    // Each name is looked up with findChild. A control that has not been built yet, such as one on
    // the "Schritt 2" page, is skipped and not created.
    const bool file = shopkinds::isFileKind(kind);
    for (const char* name : kFileKindControls)
        if (auto* w = findChild<QWidget*>(u(name)))
            setRowShown(*w, file);
    for (const char* name : kOtherKindControls)
        if (auto* w = findChild<QWidget*>(u(name)))
            setRowShown(*w, !file);
    // Once hidden, the manual eBay button is not offered again.
    if (kind != QLatin1String("Ebay") && kind != QLatin1String("ExcelDatei"))
        if (auto* w = findChild<QWidget*>(QStringLiteral("btnebay")))
            w->hide();
    // Button4 is hidden and the memo is shown for every kind.
    if (auto* w = findChild<QWidget*>(QStringLiteral("Button4")))
        w->hide();
    if (auto* w = findChild<QWidget*>(QStringLiteral("memoFeldzuweisungen")))
        w->show();
}

void TDatenaustauschOnlineShops::wwDBComboBox1Change()
{
    const QString kind = wwDBComboBox1->currentText();
    // All tabs are hidden first. Only the tab whose object name equals tabFor(kind)->name is shown
    // and selected. A kind with no tab leaves them all hidden.
    for (int i = 0; i < AdvPageControl2->count(); ++i)
        AdvPageControl2->setTabVisible(i, false);
    if (const SettingsTab* tab = shopkinds::tabFor(kind)) {
        for (int i = 0; i < AdvPageControl2->count(); ++i) {
            if (AdvPageControl2->widget(i)->objectName() == u(tab->name)) {
                AdvPageControl2->setTabVisible(i, true);
                AdvPageControl2->setCurrentIndex(i);
            }
        }
    }
    // The visibility of the kind's controls is updated even when no tab matches.
    setShownByKind(kind);
}

// ---- page "Verarbeitung"
