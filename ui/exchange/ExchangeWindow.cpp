/*
 * Builds the online-shop data-exchange window: a top strip of shop-system links and the current
 * shop name, above a tab widget whose pages are made by builder methods in the order of the page
 * table. The window owns the exchange logic (datenaustausch) and the automatic run (automatik),
 * and hands automatik callbacks back into the window. Tab changes, show and close events are
 * passed on to datenaustausch inside guarded calls, so errors are logged and do not escape the
 * event loop. startRunTimer sets off the automatic run five seconds later through a single-shot
 * timer. Grids are tied to their datasets so that selection and current row follow each other, and
 * a save refused by the database keeps its row.
 */
#include "ui/exchange/ExchangeWindow.h"

#include "ui/exchange/FormParts.h"

#include "ui/Buttons.h"
#include "ui/exchange/ImportedArticlesPage.h"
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
#include <QTabBar>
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
#include <algorithm>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

using namespace exchangeui;

namespace {

// Object name and tab caption per page. A row's index is cast to Seite in FormCreate, in the
// tab-change handler and in selectPage, so the rows must stay in enumerator order.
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

// Object name, caption and target URL for each link label in the top strip. An empty URL would
// make a label open the input folder instead (see eventFilter).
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

} // namespace

// automatik is given datenaustausch, so datenaustausch must already be built; members are
// initialised in declaration order, not in the order of this list.
TDatenaustauschOnlineShops::TDatenaustauschOnlineShops(AppContext& ctx, Log& log, TDM2& dm, TGF& gf,
                                                       WindowHelpers& windows, Schedule& schedule, QWidget* parent)
    : QWidget(parent)
    , datenaustausch(ctx, log, dm, gf, *this)
    , automatik(ctx, log, datenaustausch, schedule, transferOptions(ctx))
    , ctx_(ctx)
    , log_(log)
    , schedule_(schedule)
    , gf_(gf)
    , windows_(windows)
{
    // automatik reaches the window only through these two callbacks, to close it and to show a
    // message.
    automatik.closeWindow = [this] { close(); };
    automatik.tellPerson = [this](const QString& text) { windows_.ShowMessage(text); };
    // Runs last, so that the bindings and pages find datenaustausch's datasets already
    // constructed.
    FormCreate();
}

TDatenaustauschOnlineShops::~TDatenaustauschOnlineShops()
{
    // The grids and bindings refer to the datasets, which die with the members before the
    // base class would delete its children.
    const QObjectList children = QObject::children();
    // The list is copied first because each deletion removes that child from the object's live
    // children list.
    qDeleteAll(children);
}

void TDatenaustauschOnlineShops::FormCreate()
{
    setObjectName(QStringLiteral("DatenaustauschOnlineShops"));
    setWindowTitle(QStringLiteral("ONLINE-SHOPS (Zusatzprogramm zu VedirADEDAR)"));
    setMinimumSize(980, 680);
    // The bindings are made before any page is built, because the builders bind labels to them,
    // e.g. buildTopStrip to shopsBinding_.
    shopsBinding_ = new DataBinding(datenaustausch.shops.queryShops, this);
    zbBinding_ = new DataBinding(datenaustausch.shops.queryShopZB, this);
    siBinding_ = new DataBinding(datenaustausch.orders.querySI, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildTopStrip());
    AdvPageControl1 = new QTabWidget;
    AdvPageControl1->setObjectName(QStringLiteral("AdvPageControl1"));
    // For example, i = 0 becomes Seite::Grundeinstellungen and calls buildGrundeinstellungen. An
    // index that matches no branch gets an empty QWidget.
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        const auto page = static_cast<Seite>(i);
        QWidget* content = page == Seite::Grundeinstellungen     ? buildGrundeinstellungen()
            : page == Seite::Schritt2                              ? buildSchritt2()
            : page == Seite::Verarbeitung                          ? buildVerarbeitung()
            : page == Seite::WeitereEinstellungen                  ? buildWeitereEinstellungen()
            : page == Seite::ExportArtikel                         ? buildExportArtikel()
            : page == Seite::ArtikelsetVerknuepfungen              ? buildArtikelsetVerknuepfungen()
            : page == Seite::ArtikelsetUebersicht                  ? buildArtikelsetUebersicht()
            : page == Seite::ArtikelInShops                        ? buildArtikelInShops()
            : page == Seite::AusShopImportiert
            ? new ImportedArticlesPage(log_, windows_, datenaustausch.queryAusShopImportiert, datenaustausch.articleSync,
                                        [this](grid::DataGrid& g) { linkGrid(g); })
                                                                   : new QWidget;
        // Set after building, so the table's name replaces any name the builder gave.
        content->setObjectName(u(kPages[i][0]));
        AdvPageControl1->addTab(content, u(kPages[i][1]));
    }
    // The tab index is cast straight to Seite, which relies on the tabs having been added in
    // kPages order. datenaustausch reacts first, then articlePageShown.
    connect(AdvPageControl1, &QTabWidget::currentChanged, this,
            [this](int index) {
                guarded(log_, this, [&] {
                    datenaustausch.AdvPageControl1Change(static_cast<Seite>(index));
                    articlePageShown(static_cast<Seite>(index));
                });
            });
    layout->addWidget(AdvPageControl1, 1);

    // Single-shot, 5000 ms. A timeout runs one automatic pass, and nothing repeats until
    // startRunTimer is called again.
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setSingleShot(true);
    Timer1.setInterval(5000);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        guarded(log_, this, [this] {
            Timer1.stop();
            automatik.ausfuehrungautomatik();
        });
    });
    // Called after every page exists, so the translation reaches all their widgets.
    windows_.translation(*this);
}

QPushButton* TDatenaustauschOnlineShops::button(const QString& caption, const QString& name, std::function<void()> run)
{
    // The click handler runs inside the guard, so an exception from run is logged through log_.
    return guardedButton(log_, caption, name, std::move(run), this);
}

// The label only looks like a link. Clicks are caught by eventFilter, which finds the URL in
// links_ under the label's pointer.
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
    // Acts on mouse release over a registered label. An empty URL opens the input folder, any
    // other URL goes to the desktop's handler. Returning true consumes the event.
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
    auto* rows = new QVBoxLayout(strip);
    rows->setContentsMargins(0, 0, 0, 0);
    // Two lines, so that neither the links nor the current shop are cut at the default width.
    auto* links = new QHBoxLayout;
    for (const auto& link : kLinks) {
        QLabel* label = linkLabel(u(link[1]), QUrl(u(link[2])));
        label->setObjectName(u(link[0]));
        links->addWidget(label);
    }
    links->addStretch();
    auto* l = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("für Bearbeitung momentan gewählter Shop"));
    caption->setObjectName(QStringLiteral("Label10"));
    auto* shop = new QLabel;
    shop->setObjectName(QStringLiteral("DBText1"));
    QFont bold = shop->font();
    bold.setBold(true);
    shop->setFont(bold);
    // Shows ShopBezeichnung of the current row of queryShops and follows it as the row moves.
    shopsBinding_->bind(shop, QStringLiteral("ShopBezeichnung"));
    l->addWidget(caption);
    l->addWidget(shop);
    l->addStretch();
    auto* hilfe = new QToolButton;
    hilfe->setObjectName(QStringLiteral("AdvToolBarButton4"));
    hilfe->setText(QStringLiteral("Hilfe"));
    // The empty string is passed as the help topic.
    connect(hilfe, &QToolButton::clicked, this, [this] { guarded(log_, this, [this] { hilfeaufruf(ctx_, QString()); }); });
    auto* schliessen = new QToolButton;
    schliessen->setObjectName(QStringLiteral("AdvToolBarButton5"));
    schliessen->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // QWidget::close goes through closeEvent, so FormCloseQuery runs for this button too.
    connect(schliessen, &QToolButton::clicked, this, &QWidget::close);
    l->addWidget(hilfe);
    l->addWidget(schliessen);
    rows->addLayout(links);
    rows->addLayout(l);
    return strip;
}

QSize TDatenaustauschOnlineShops::sizeHint() const
{
    // Wide enough for every page tab: the default size shows them all.
    QSize hint = QWidget::sizeHint();
    const QMargins m = layout()->contentsMargins();
    // Takes the larger of the default width and the tab bar's width plus the layout's side
    // margins. With a default of 900, a tab bar of 1100 and margins of 9 and 9, the hint is 1118.
    hint.setWidth(std::max(hint.width(), AdvPageControl1->tabBar()->sizeHint().width() + m.left() + m.right()));
    return hint;
}

void TDatenaustauschOnlineShops::saveGuard(const std::function<void()>& save)
{
    // DbError is caught here so the user is told as well. Any other exception reaches guarded and
    // is only logged.
    guarded(log_, this, [&] {
        try {
            save();
        } catch (const db::DbError& e) {
            // Logged as every error is; the person who saved is told too, and the row stays in edit.
            const QString text = QString::fromUtf8(e.what());
            ApplicationEvents1Exception(log_, QString::fromLatin1(metaObject()->className()), text);
            // A RecordRefused text is shown as it stands. Any other DbError is shown after the
            // prefix, e.g. "Der Datensatz wurde nicht gespeichert: " followed by the driver
            // message.
            showRefusal(this, dynamic_cast<const RecordRefused*>(&e)
                                  ? text
                                  : QStringLiteral("Der Datensatz wurde nicht gespeichert: ") + text);
        }
    });
}

// Keeps a grid and its dataset in step both ways and lets the grid ask for title images per field.
void TDatenaustauschOnlineShops::linkGrid(grid::DataGrid& g)
{
    DataSet& ds = g.dataSet();
    // Dataset to grid: the grid selects a row only when the dataset has one and it differs from
    // the grid's, which stops the two handlers from calling each other in a loop.
    connect(&ds, &DataSet::currentChanged, &g, [&g, &ds] {
        if (ds.currentRow() >= 0 && g.currentIndex().row() != ds.currentRow())
            g.selectRow(ds.currentRow());
    });
    // Grid to dataset: moving the dataset may first save the pending edit, so the move runs under
    // saveGuard.
    connect(g.selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, &g, &ds](const QModelIndex& at) {
        if (!at.isValid() || at.row() == ds.currentRow())
            return;
        saveGuard([&] { ds.moveTo(at.row()); });
        // A refused save keeps the row; the grid follows it again.
        if (at.row() != ds.currentRow() && ds.currentRow() >= 0)
            QMetaObject::invokeMethod(&g, [&g, &ds] { g.selectRow(ds.currentRow()); }, Qt::QueuedConnection);
    });
    // wwgridTitel writes the image for the field into image, and None is what remains if it sets
    // nothing.
    g.gridModel().setTitleImageRule([&g](const QString& field) {
        grid::TitleImage image = grid::TitleImage::None;
        WindowHelpers::wwgridTitel(g, field, image);
        return image;
    });
}

// ---- page "Grundeinstellungen Shops"

void TDatenaustauschOnlineShops::loadGridLayouts()
{
    // The layout is stored under the key shopimportAS1a, the same key saveGridLayouts writes.
    wwDBGrid3->loadLayout(IniFile(ctx_.GridIniDatei), QStringLiteral("shopimportAS1a"));
}

void TDatenaustauschOnlineShops::saveGridLayouts()
{
    IniFile ini(ctx_.GridIniDatei);
    wwDBGrid3->saveLayout(ini, QStringLiteral("shopimportAS1a"));
    // Without this the saved layout stays only in the in-memory IniFile.
    ini.save();
}

void TDatenaustauschOnlineShops::settingsRefreshed()
{
    const TGF::TSonstigeEinstellungenR& rse = gf_.RSE;
    // The setting's value is used as the button id. If no button has that id, the call returns
    // null and the current choice stays as it is.
    if (QAbstractButton* b = radioWelcheArtikelExportieren->button(rse.VerwendeExpliziteArtikel))
        b->setChecked(true);
    if (QAbstractButton* b = radioWoocommerceLiefert->button(rse.PreiseSindBrutto))
        b->setChecked(true);
    // Any non-zero value checks the box.
    check_LangtextMitArtikelset->setChecked(rse.LangtextMitArtikelset != 0);
    lblExportpfad->setText(datenaustausch.shops.Exportpfad);
}

void TDatenaustauschOnlineShops::showPaymentTerms(const QVariant& zahlungsbedingung)
{
    // findData gives -1 for an unknown payment term, which leaves the combo with no selection.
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
    // Calling this while the timer is running restarts the five seconds.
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
    // Errors from FormCloseQuery are logged, and the window closes whether or not it succeeds.
    guarded(log_, this, [this] { datenaustausch.FormCloseQuery(); });
    event->accept();
}
