#include "ui/exchange/ExchangeWindow.h"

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

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

const char* const kPages[][2] = {
    {"advSchritt1", "Grundeinstellungen Shops"},
    {"advSchritt2", "Schritt 2   "},
    {"AdvWeiterverarbeitung", "Verarbeitung"},
    {"AdvArtikelExportEinstellungen", "weitere Einstellungen (Import/Export)"},
    {"AdvExportArtikel", "Export Artikel für Shop"},
    {"AdvArtikelsetVerknüpfungen", "Artikelset-Verknüpfungen"},
    {"AdvArtikelsetUebersicht", "Artikelset-Übersicht"},
    {"AdvArtikelEinzelneShops", "Artikel in Shops"},
    {"AdvShopImportierteArtikel", "Aus Shop importierte Artikel"},
};

const char* const kLinks[][3] = {
    {"Label21", "XT-Commerce", "https://www.xt-commerce.com"},
    {"Label11", "Xonic", "https://www.xonic-solutions.de"},
    {"Label14", "OS-Commerce", "https://www.oscommerce.com"},
    {"Label18", "Auctionstudio", "https://www.auctionstudio.de"},
    {"Label26", "Virtue-Mart", "https://virtuemart.net"},
    {"Label33", "Ebay", "https://www.ebay.de"},
    {"Label43", "WooCommerce (Wordpress)", "https://woocommerce.com"},
    {"Label38", "Mangento", "https://business.adobe.com/products/magento/magento-commerce.html"},
    {"Label44", "Shopware", "https://www.shopware.com"},
    {"Label133", "Oxid", "https://www.oxid-esales.com"},
};

// Items of the two value lists: caption, stored value.
const char* const kProtokolle[][2] = {{"FTP", "0"}, {"FTPS", "1"}, {"SFTP", "2"}};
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

namespace {

using namespace shopform;

const Entries kExportEinstellungen = {
    {Ed::Text, "Artikelnummerpraefix", "Präfix für Shop-Artikelnummern"},
    {Ed::Check, "Artikelexport_aktiv", "Artikelexport aktiv"},
};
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

QComboBox* valueList(const char* const (*items)[2], std::size_t count)
{
    auto* box = new QComboBox;
    for (std::size_t i = 0; i < count; ++i)
        box->addItem(u(items[i][0]), u(items[i][1]));
    return box;
}

// The list of a lookup box from its dataset, read without moving the list's current row.
void fillLookup(QComboBox& box, const DataSet& list, const QString& keyField, const QString& textField)
{
    const QSignalBlocker block(&box);
    box.clear();
    if (!list.isOpen())
        return;
    const int k = list.fieldIndex(keyField);
    const int t = textField.isEmpty() ? -1 : list.fieldIndex(textField);
    for (int r = 0; r < list.recordCount() && k >= 0; ++r) {
        const QString key = list.data(list.index(r, k), Qt::EditRole).toString();
        const QString text = t < 0 ? key : key + QStringLiteral("  ") + list.data(list.index(r, t), Qt::EditRole).toString();
        box.addItem(text, key);
    }
}

QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets)
        l->addWidget(x);
    l->addStretch();
    return w;
}

QScrollArea* scrolled(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

} // namespace

TDatenaustauschOnlineShops::TDatenaustauschOnlineShops(AppContext& ctx, Log& log, TDM2& dm, TGF& gf,
                                                       WindowHelpers& windows, Schedule& schedule, QWidget* parent)
    : QWidget(parent)
    , datenaustausch(ctx, log, dm, gf, *this)
    , automatik(ctx, log, datenaustausch, schedule, http::Options::forProgramFolder(ctx.Programmpfad))
    , ctx_(ctx)
    , log_(log)
    , schedule_(schedule)
    , gf_(gf)
    , windows_(windows)
{
    automatik.closeWindow = [this] { close(); };
    FormCreate();
}

TDatenaustauschOnlineShops::~TDatenaustauschOnlineShops()
{
    // The grids and bindings refer to the datasets, which die with the members before the
    // base class would delete its children.
    const QObjectList children = QObject::children();
    qDeleteAll(children);
}

void TDatenaustauschOnlineShops::FormCreate()
{
    setObjectName(QStringLiteral("DatenaustauschOnlineShops"));
    setWindowTitle(QStringLiteral("ONLINE-SHOPS (Zusatzprogramm zu VedirADEDAR)"));
    setMinimumSize(980, 680);
    shopsBinding_ = new DataBinding(datenaustausch.shops.queryShops, this);
    zbBinding_ = new DataBinding(datenaustausch.shops.queryShopZB, this);
    siBinding_ = new DataBinding(datenaustausch.orders.querySI, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildTopStrip());
    AdvPageControl1 = new QTabWidget;
    AdvPageControl1->setObjectName(QStringLiteral("AdvPageControl1"));
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        const auto page = static_cast<Seite>(i);
        QWidget* content = page == Seite::Grundeinstellungen     ? buildGrundeinstellungen()
            : page == Seite::Verarbeitung                          ? buildVerarbeitung()
            : page == Seite::WeitereEinstellungen                  ? buildWeitereEinstellungen()
                                                                   : new QWidget;
        content->setObjectName(u(kPages[i][0]));
        AdvPageControl1->addTab(content, u(kPages[i][1]));
    }
    connect(AdvPageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { guarded(log_, this, [&] { datenaustausch.AdvPageControl1Change(static_cast<Seite>(index)); }); });
    layout->addWidget(AdvPageControl1, 1);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setSingleShot(true);
    Timer1.setInterval(5000);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        guarded(log_, this, [this] {
            Timer1.stop();
            automatik.ausfuehrungautomatik();
        });
    });
    windows_.translation(*this);
}

QPushButton* TDatenaustauschOnlineShops::button(const QString& caption, const QString& name, std::function<void()> run)
{
    return guardedButton(log_, caption, name, std::move(run), this);
}

QLabel* TDatenaustauschOnlineShops::linkLabel(const QString& caption, const QUrl& url)
{
    auto* label = new QLabel(caption);
    label->setCursor(Qt::PointingHandCursor);
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    label->installEventFilter(this);
    links_.insert(label, url);
    return label;
}

bool TDatenaustauschOnlineShops::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && links_.contains(watched)) {
        const QUrl url = links_.value(watched);
        if (url.isEmpty())
            guarded(log_, this, [this] { openInputFolder(); });
        else
            QDesktopServices::openUrl(url);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* TDatenaustauschOnlineShops::buildTopStrip()
{
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("AdvPanel1"));
    auto* l = new QHBoxLayout(strip);
    for (const auto& link : kLinks) {
        QLabel* label = linkLabel(u(link[1]), QUrl(u(link[2])));
        label->setObjectName(u(link[0]));
        l->addWidget(label);
    }
    l->addStretch();
    auto* caption = new QLabel(QStringLiteral("für Bearbeitung momentan gewählter Shop"));
    caption->setObjectName(QStringLiteral("Label10"));
    auto* shop = new QLabel;
    shop->setObjectName(QStringLiteral("DBText1"));
    QFont bold = shop->font();
    bold.setBold(true);
    shop->setFont(bold);
    shopsBinding_->bind(shop, QStringLiteral("ShopBezeichnung"));
    l->addWidget(caption);
    l->addWidget(shop);
    auto* hilfe = new QToolButton;
    hilfe->setObjectName(QStringLiteral("AdvToolBarButton4"));
    hilfe->setText(QStringLiteral("Hilfe"));
    connect(hilfe, &QToolButton::clicked, this, [this] { guarded(log_, this, [this] { hilfeaufruf(ctx_, QString()); }); });
    auto* schliessen = new QToolButton;
    schliessen->setObjectName(QStringLiteral("AdvToolBarButton5"));
    schliessen->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(schliessen, &QToolButton::clicked, this, &QWidget::close);
    l->addWidget(hilfe);
    l->addWidget(schliessen);
    return strip;
}

void TDatenaustauschOnlineShops::linkGrid(grid::DataGrid& g)
{
    DataSet& ds = g.dataSet();
    connect(&ds, &DataSet::currentChanged, &g, [&g, &ds] {
        if (ds.currentRow() >= 0 && g.currentIndex().row() != ds.currentRow())
            g.selectRow(ds.currentRow());
    });
    connect(g.selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, &g, &ds](const QModelIndex& at) {
        if (!at.isValid() || at.row() == ds.currentRow())
            return;
        guarded(log_, this, [&] { ds.moveTo(at.row()); });
        // A refused save keeps the row; the grid follows it again.
        if (at.row() != ds.currentRow() && ds.currentRow() >= 0)
            QMetaObject::invokeMethod(&g, [&g, &ds] { g.selectRow(ds.currentRow()); }, Qt::QueuedConnection);
    });
    g.gridModel().setTitleImageRule([&g](const QString& field) {
        grid::TitleImage image = grid::TitleImage::None;
        WindowHelpers::wwgridTitel(g, field, image);
        return image;
    });
}

// ---- page "Grundeinstellungen Shops"

QWidget* TDatenaustauschOnlineShops::buildGrundeinstellungen()
{
    DataSet& shops = datenaustausch.shops.queryShops;
    wwDBGrid2 = new grid::DataGrid(shops);
    wwDBGrid2->setObjectName(QStringLiteral("wwDBGrid2"));
    wwDBGrid2->setColumns({{QStringLiteral("ShopBezeichnung"), QStringLiteral("Shop"), 180},
                           {QStringLiteral("ShopArt"), QStringLiteral("Shopart"), 140}});
    linkGrid(*wwDBGrid2);

    wwDBEdit1 = new QLineEdit;
    wwDBEdit1->setObjectName(QStringLiteral("wwDBEdit1"));
    shopsBinding_->bind(wwDBEdit1, QStringLiteral("ShopBezeichnung"));
    wwDBComboBox1 = new QComboBox;
    wwDBComboBox1->setObjectName(QStringLiteral("wwDBComboBox1"));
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
             wwDBEdit1->setFocus();
             shops.append();
         }},
        {"DBAdvToolBarButton26", "Datensatz löschen", QStyle::SP_TrashIcon, [&shops] { shops.deleteCurrent(); }},
        {"DBAdvToolBarButton27", "Datensatz speichern", QStyle::SP_DialogSaveButton, [&shops] { shops.post(); }},
        {"DBAdvToolBarButton28", "Abbrechen", QStyle::SP_DialogCancelButton, [&shops] { shops.cancel(); }},
    };
    for (const auto& b : buttons) {
        QAction* a = bar->addAction(style()->standardIcon(b.icon), u(b.hint));
        a->setObjectName(u(b.name));
        connect(a, &QAction::triggered, this, [this, run = b.run] { guarded(log_, this, run); });
    }
    return bar;
}

QWidget* TDatenaustauschOnlineShops::buildKindTabs()
{
    AdvPageControl2 = new QTabWidget;
    AdvPageControl2->setObjectName(QStringLiteral("AdvPageControl2"));
    for (const SettingsTab* t : shopkinds::tabs()) {
        const SettingsTab& tab = *t;
        auto* content = new QWidget;
        auto* form = new QFormLayout(content);
        addEntries(form, tab.entries, u(tab.name));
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
        const bool named = e.ed == Ed::Button || e.ed == Ed::Note;
        const QString name = named ? u(e.field) : prefix + QLatin1Char('_') + u(e.field);
        QWidget* editor = editorFor(e, name);
        editor->setObjectName(name);
        if (named || e.ed == Ed::Check) {
            form->addRow(QString(), editor);
        } else if (e.example) {
            form->addRow(u(e.label), row({editor, new QLabel(u(e.example))}));
        } else {
            form->addRow(u(e.label), editor);
        }
    }
}

QWidget* TDatenaustauschOnlineShops::editorFor(const shopform::Entry& e, const QString& name)
{
    const QString field = u(e.field);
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
        spin->setRange(INT_MIN + 1, INT_MAX);
        shopsBinding_->bind(spin, field);
        return spin;
    }
    case Ed::Check: {
        auto* box = new QCheckBox(u(e.label));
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
    std::function<void()> run;
    if (name == QLatin1String("buttonExportOrdner"))
        run = [this] { chooseInputFolder(false); };
    else if (name == QLatin1String("btnEbayOrdner") || name == QLatin1String("btnXLSOrdner"))
        run = [this] { chooseInputFolder(true); };
    else if (name == QLatin1String("AdvGlowButton1"))
        run = [this] { openInputFolder(); };
    QPushButton* b = button(u(e.label), name, run);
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
    const Source s = kind == Lookup::Zahlungsbedingung
        ? Source{&datenaustausch.tablezahlungsbedingungen, "Zahlungsbedingung", "ZahlungsbedingungText"}
        : kind == Lookup::Kontaktgruppe ? Source{&datenaustausch.queryKontaktgruppen, "Adressbuch", ""}
                                        : Source{&datenaustausch.queryposartikel, "Artikelnummer", "Artikelueberschrift"};
    // Not editable: only a value of the list can be chosen.
    auto* box = new QComboBox;
    connect(s.list, &QAbstractItemModel::modelReset, box, [box, s, afterFill] {
        fillLookup(*box, *s.list, u(s.key), u(s.text));
        if (afterFill)
            afterFill();
    });
    return box;
}

QComboBox* TDatenaustauschOnlineShops::lookupBox(Lookup kind, DataSet& ds, DataBinding& binding, const QString& field)
{
    QComboBox* box = lookupList(kind, [&binding] { binding.refresh(); });
    binding.bind(box, field);
    // A stored value that is not in the list stays visible as the box's placeholder.
    const auto showStored = [box, &ds, field] {
        const bool has = ds.isOpen() && ds.currentRow() >= 0 && ds.hasField(field);
        box->setPlaceholderText(has ? ds.text(field) : QString());
    };
    connect(&ds, &DataSet::currentChanged, box, showStored);
    connect(&ds, &DataSet::valuesChanged, box, showStored);
    return box;
}

void TDatenaustauschOnlineShops::chooseInputFolder(bool storeAtOnce)
{
    DataSet& shops = datenaustausch.shops.queryShops;
    if (shops.currentRow() < 0)
        return;
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Ordner auswählen"),
                                                             shops.text(QStringLiteral("OrdnerDateiEingang")));
    if (folder.isEmpty())
        return;
    const QString stored = QDir::toNativeSeparators(folder);
    shops.setValue(QStringLiteral("OrdnerDateiEingang"), storeAtOnce ? stored : stored + QDir::separator());
    if (storeAtOnce)
        shops.post();
}

void TDatenaustauschOnlineShops::openInputFolder()
{
    const QString folder = datenaustausch.shops.queryShops.currentRow() < 0
        ? QString()
        : datenaustausch.shops.queryShops.text(QStringLiteral("OrdnerDateiEingang"));
    if (!folder.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TDatenaustauschOnlineShops::setShownByKind(const QString& kind)
{
    const bool file = shopkinds::isFileKind(kind);
    for (const char* name : kFileKindControls)
        if (auto* w = findChild<QWidget*>(u(name)))
            w->setVisible(file);
    for (const char* name : kOtherKindControls)
        if (auto* w = findChild<QWidget*>(u(name)))
            w->setVisible(!file);
    // Once hidden, the manual eBay button is not offered again.
    if (kind != QLatin1String("Ebay") && kind != QLatin1String("ExcelDatei"))
        if (auto* w = findChild<QWidget*>(QStringLiteral("btnebay")))
            w->hide();
    if (auto* w = findChild<QWidget*>(QStringLiteral("Button4")))
        w->hide();
    if (auto* w = findChild<QWidget*>(QStringLiteral("memoFeldzuweisungen")))
        w->show();
}

void TDatenaustauschOnlineShops::wwDBComboBox1Change()
{
    const QString kind = wwDBComboBox1->currentText();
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
    setShownByKind(kind);
}

// ---- page "Verarbeitung"

QWidget* TDatenaustauschOnlineShops::buildVerarbeitung()
{
    DataSet& si = datenaustausch.orders.querySI;
    wwDBGrid3 = new grid::DataGrid(si);
    wwDBGrid3->setObjectName(QStringLiteral("wwDBGrid3"));
    linkGrid(*wwDBGrid3);
    connect(wwDBGrid3, &grid::DataGrid::titleClicked, this, [this](const QString& field, bool ctrl) {
        guarded(log_, this, [&] { windows_.wwgridsortier(*wwDBGrid3, field, ctrl); });
    });
    wwDBGrid3->setContextMenuPolicy(Qt::ActionsContextMenu);
    const struct {
        const char* name;
        const char* caption;
        std::function<void()> run;
    } menu[] = {
        {"MenuItem2", "Optimale Spaltenbreite", [this] { WindowHelpers::wwgridautosize(*wwDBGrid3); }},
        {"MenuItem3", "noch nicht verarbeitete löschen", [this] { datenaustausch.orders.MenuItem3Click(); }},
        {"MenuItem4", "automat. Kundensuche anhand emailadresse durchführen",
         [this] { datenaustausch.orders.MenuItem4Click(); }},
    };
    for (const auto& m : menu) {
        auto* a = new QAction(u(m.caption), wwDBGrid3);
        a->setObjectName(u(m.name));
        connect(a, &QAction::triggered, this, [this, run = m.run] { guarded(log_, this, run); });
        wwDBGrid3->addAction(a);
    }
    connect(&si, &DataSet::currentChanged, this, [this] { guarded(log_, this, [this] { reviewRowChanged(); }); });

    auto* auchVerarbeitete = new QCheckBox(QStringLiteral("auch bereits verarbeitete anzeigen"));
    auchVerarbeitete->setObjectName(QStringLiteral("checkauchverarbeitete"));
    connect(auchVerarbeitete, &QCheckBox::clicked, this, [this](bool checked) {
        guarded(log_, this, [&] {
            datenaustausch.auchVerarbeitete = checked;
            datenaustausch.btnaktualisiereneinstellungen2Click();
        });
    });
    combozb = lookupList(Lookup::Zahlungsbedingung, {});
    combozb->setObjectName(QStringLiteral("combozb"));
    QWidget* tools = row({button(QStringLiteral("Anzeige aktualisieren"), QStringLiteral("btnaktualisiereneinstellungen2"),
                                 [this] { datenaustausch.btnaktualisiereneinstellungen2Click(); }),
                          auchVerarbeitete, new QLabel(QStringLiteral("Zahlungsbedingung")), combozb});

    wwDataInspector2 = new QTableWidget(0, 2);
    wwDataInspector2->setObjectName(QStringLiteral("wwDataInspector2"));
    wwDataInspector2->setHorizontalHeaderLabels({QStringLiteral("Feld"), QStringLiteral("Wert")});
    wwDataInspector2->horizontalHeader()->setStretchLastSection(true);
    wwDataInspector2->verticalHeader()->hide();
    connect(wwDataInspector2, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!inspectorShowing_ && item->column() == 1)
            guarded(log_, this, [&] { inspectorEdited(item->row()); });
    });
    for (auto signal : {&DataSet::currentChanged, &DataSet::valuesChanged})
        connect(&si, signal, this, [this] { refreshInspector(); });
    connect(&si, &QAbstractItemModel::modelReset, this, [this] { refreshInspector(); });

    auto* bottom = new QSplitter;
    bottom->addWidget(wwDataInspector2);
    bottom->addWidget(buildAddressBlocks());
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(wwDBGrid3);
    split->addWidget(bottom);
    split->setStretchFactor(0, 2);

    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->addWidget(tools);
    l->addWidget(split, 1);
    return page;
}

QWidget* TDatenaustauschOnlineShops::buildAddressBlocks()
{
    const auto block = [](const QString& name) {
        auto* label = new QLabel;
        label->setObjectName(name);
        label->setFrameShape(QFrame::StyledPanel);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMinimumWidth(200);
        label->setAutoFillBackground(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    QLabel* anschrift = block(QStringLiteral("lblKundenanschrift"));
    siBinding_->bind(anschrift, QStringLiteral("Kundenanschrift"));
    wwDBEdit6 = block(QStringLiteral("wwDBEdit6"));
    siBinding_->bind(wwDBEdit6, QStringLiteral("Lieferanschrift"));
    QLabel* lieferId = block(QStringLiteral("lblLieferadresseID"));
    siBinding_->bind(lieferId, QStringLiteral("LieferadresseID"));
    lblAnschriftVelmo = block(QStringLiteral("lblAnschriftVelmo"));
    lblLieferanschriftVelmo = block(QStringLiteral("lblLieferanschriftVelmo"));
    lblLieferadresseIdVelmo = block(QStringLiteral("lblLieferadresseIdVelmo"));

    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    g->addWidget(new QLabel(QStringLiteral("Anschrift (Shop)")), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Anschrift (Velmo)")), 0, 1);
    g->addWidget(anschrift, 1, 0);
    g->addWidget(lblAnschriftVelmo, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Liefer-Anschrift (Shop)")), 2, 0);
    g->addWidget(new QLabel(QStringLiteral("Liefer-Anschrift (Velmo)")), 2, 1);
    g->addWidget(wwDBEdit6, 3, 0);
    g->addWidget(lblLieferanschriftVelmo, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("LieferadresseID")), 4, 0, 1, 2);
    g->addWidget(lieferId, 5, 0);
    g->addWidget(lblLieferadresseIdVelmo, 5, 1);
    g->setRowStretch(6, 1);
    return w;
}

void TDatenaustauschOnlineShops::reviewRowChanged()
{
    const std::optional<ReviewRow> review = datenaustausch.orders.wwDBGrid3RowChanged();
    if (!review)
        return;
    QPalette p = wwDBEdit6->palette();
    p.setColor(QPalette::Window, review->sameAddress ? QColor(0xC0, 0xDC, 0xC0) : QColor(0xFF, 0xA8, 0xA8));
    wwDBEdit6->setPalette(p);
    lblAnschriftVelmo->setText(review->anschriftErp);
    lblLieferanschriftVelmo->setText(review->lieferanschriftErp);
    lblLieferadresseIdVelmo->setText(review->lieferadresseIdErp.toString());
}

void TDatenaustauschOnlineShops::refreshInspector()
{
    const DataSet& si = datenaustausch.orders.querySI;
    const QSignalBlocker block(wwDataInspector2);
    inspectorShowing_ = true;
    const bool hasRow = si.isOpen() && si.currentRow() >= 0;
    const QStringList fields = hasRow ? si.fieldNames() : QStringList();
    if (wwDataInspector2->rowCount() != fields.size()) {
        wwDataInspector2->setRowCount(static_cast<int>(fields.size()));
        for (int r = 0; r < fields.size(); ++r) {
            auto* name = new QTableWidgetItem(fields[r]);
            name->setFlags(Qt::ItemIsEnabled);
            wwDataInspector2->setItem(r, 0, name);
            wwDataInspector2->setItem(r, 1, new QTableWidgetItem);
        }
    }
    for (int r = 0; r < fields.size(); ++r) {
        wwDataInspector2->item(r, 0)->setText(fields[r]);
        wwDataInspector2->item(r, 1)->setText(si.text(fields[r]));
    }
    inspectorShowing_ = false;
}

void TDatenaustauschOnlineShops::inspectorEdited(int row)
{
    DataSet& si = datenaustausch.orders.querySI;
    const QString field = wwDataInspector2->item(row, 0)->text();
    const QString text = wwDataInspector2->item(row, 1)->text();
    // The payment terms take only a value of the ERP's list.
    const bool refused = field.compare(QLatin1String("OrderVelmoZB"), Qt::CaseInsensitive) == 0 && !text.isEmpty()
        && combozb->findData(text) < 0;
    if (refused || si.currentRow() < 0) {
        refreshInspector();
        return;
    }
    si.setValue(field, text.isEmpty() ? QVariant() : QVariant(text));
    si.post();
}

// ---- page "weitere Einstellungen (Import/Export)"

QWidget* TDatenaustauschOnlineShops::buildWeitereEinstellungen()
{
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    addEntries(form, kExportEinstellungen, QStringLiteral("Weitere"));
    form->addRow(buildExportChoices());
    addEntries(form, kFtpUndVorgaben, QStringLiteral("Weitere"));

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
        gf_.RSE.LangtextMitArtikelset = checked ? 1 : 0;
        markExportChoice();
    });
    l->addWidget(group);
    l->addWidget(check_LangtextMitArtikelset);
    return w;
}

QGroupBox* TDatenaustauschOnlineShops::settingsChoice(const QString& title, std::initializer_list<const char*> texts,
                                                      int& setting, QButtonGroup*& group)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (const char* text : texts) {
        auto* radio = new QRadioButton(u(text));
        group->addButton(radio, group->buttons().size());
        layout->addWidget(radio);
    }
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
    if (shops.isOpen() && shops.currentRow() >= 0)
        guarded(log_, this, [&] { shops.edit(); });
}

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
    connect(velmoZB, &QComboBox::activated, this, [this, &zb] { guarded(log_, this, [&] { zb.post(); }); });
    auto* transaktion = new QCheckBox(QStringLiteral("MitTransaktionsId"));
    transaktion->setObjectName(QStringLiteral("checkMitTransaktionsId"));
    zbBinding_->bind(transaktion, QStringLiteral("MitTransaktionsId"), 1, 0);
    connect(transaktion, &QCheckBox::clicked, this, [this, &zb] { guarded(log_, this, [&] { zb.post(); }); });

    auto* group = new QGroupBox(QStringLiteral("Zuordnung der Shop-Zahlungsart zu Velmo-Zahlungsbedingung"));
    auto* gl = new QVBoxLayout(group);
    gl->addWidget(wwDBGrid9, 1);
    gl->addWidget(row({new QLabel(QStringLiteral("VelmoZB")), velmoZB, transaktion}));
    return group;
}

// ---- ExchangeView

void TDatenaustauschOnlineShops::loadGridLayouts()
{
    wwDBGrid3->loadLayout(IniFile(ctx_.GridIniDatei), QStringLiteral("shopimportAS1a"));
}

void TDatenaustauschOnlineShops::saveGridLayouts()
{
    IniFile ini(ctx_.GridIniDatei);
    wwDBGrid3->saveLayout(ini, QStringLiteral("shopimportAS1a"));
    ini.save();
}

void TDatenaustauschOnlineShops::settingsRefreshed()
{
    const TGF::TSonstigeEinstellungenR& rse = gf_.RSE;
    if (QAbstractButton* b = radioWelcheArtikelExportieren->button(rse.VerwendeExpliziteArtikel))
        b->setChecked(true);
    if (QAbstractButton* b = radioWoocommerceLiefert->button(rse.PreiseSindBrutto))
        b->setChecked(true);
    check_LangtextMitArtikelset->setChecked(rse.LangtextMitArtikelset != 0);
    lblExportpfad->setText(datenaustausch.shops.Exportpfad);
}

void TDatenaustauschOnlineShops::showPaymentTerms(const QVariant& zahlungsbedingung)
{
    combozb->setCurrentIndex(combozb->findData(zahlungsbedingung.toString()));
}

void TDatenaustauschOnlineShops::selectPage(Seite page)
{
    // From code the page changes without its page-change handling.
    const QSignalBlocker block(AdvPageControl1);
    AdvPageControl1->setCurrentIndex(static_cast<int>(page));
}

void TDatenaustauschOnlineShops::startRunTimer()
{
    Timer1.start();
}

void TDatenaustauschOnlineShops::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window is no new show.
    if (!event->spontaneous())
        guarded(log_, this, [this] { datenaustausch.FormShow(); });
}

void TDatenaustauschOnlineShops::closeEvent(QCloseEvent* event)
{
    guarded(log_, this, [this] { datenaustausch.FormCloseQuery(); });
    event->accept();
}
