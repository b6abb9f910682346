// The page "Verarbeitung": the review of the imported order rows.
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

// Shows querySI in a grid with a context menu, a tool row above it, and a field inspector and the
// address blocks below it. siBinding_ must exist before this runs, because buildAddressBlocks
// binds labels to it.
QWidget* TDatenaustauschOnlineShops::buildVerarbeitung()
{
    DataSet& si = datenaustausch.orders.querySI;
    wwDBGrid3 = new grid::DataGrid(si);
    wwDBGrid3->setObjectName(QStringLiteral("wwDBGrid3"));
    linkGrid(*wwDBGrid3);
    connect(wwDBGrid3, &grid::DataGrid::titleClicked, this, [this](const QString& field, bool ctrl) {
        guarded(log_, this, [&] { windows_.wwgridsortier(*wwDBGrid3, field, ctrl); });
    });
    // ActionsContextMenu shows the grid's own QActions on a right click, so the menu lists the
    // entries below in array order.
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
        // run is copied because menu is a local array; guarded receives the log for any failure of
        // the action.
        connect(a, &QAction::triggered, this, [this, run = m.run] { guarded(log_, this, run); });
        wwDBGrid3->addAction(a);
    }
    // Each change of current row recomputes the shop-versus-ERP address comparison in
    // reviewRowChanged.
    connect(&si, &DataSet::currentChanged, this, [this] { guarded(log_, this, [this] { reviewRowChanged(); }); });

    auto* auchVerarbeitete = new QCheckBox(QStringLiteral("auch bereits verarbeitete anzeigen"));
    auchVerarbeitete->setObjectName(QStringLiteral("checkauchverarbeitete"));
    connect(auchVerarbeitete, &QCheckBox::clicked, this, [this](bool checked) {
        guarded(log_, this, [&] {
            // The flag is set before the refresh so the reload already uses the new choice.
            datenaustausch.auchVerarbeitete = checked;
            datenaustausch.btnaktualisiereneinstellungen2Click();
        });
    });
    // No callback runs after filling. inspectorEdited checks OrderVelmoZB values against this
    // list's data.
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
    // Only column 1 writes back. inspectorShowing_ is true while refreshInspector fills the table,
    // so its own writes are not treated as edits.
    connect(wwDataInspector2, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!inspectorShowing_ && item->column() == 1)
            saveGuard([&] { inspectorEdited(item->row()); });
    });
    // The inspector follows row moves, value changes and reloads of querySI.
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
    // Each block is a framed, selectable label aligned top-left. Auto-fill is on so a colour set
    // on the palette's Window role, as reviewRowChanged does, is painted.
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
    // The three shop labels follow querySI through siBinding_. The three Velmo labels get text
    // only from reviewRowChanged.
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
    // The heading spans both columns.
    g->addWidget(new QLabel(QStringLiteral("LieferadresseID")), 4, 0, 1, 2);
    g->addWidget(lieferId, 5, 0);
    g->addWidget(lblLieferadresseIdVelmo, 5, 1);
    // Row 6 takes the spare height, so the blocks stay packed at the top.
    g->setRowStretch(6, 1);
    return w;
}

void TDatenaustauschOnlineShops::reviewRowChanged()
{
    const std::optional<ReviewRow> review = datenaustausch.orders.wwDBGrid3RowChanged();
    // Without a review, the labels and the colour keep what the previous row left.
    if (!review)
        return;
    QPalette p = wwDBEdit6->palette();
    // The delivery address block turns green when sameAddress holds and red otherwise.
    p.setColor(QPalette::Window, review->sameAddress ? QColor(0xC0, 0xDC, 0xC0) : QColor(0xFF, 0xA8, 0xA8));
    wwDBEdit6->setPalette(p);
    lblAnschriftVelmo->setText(review->anschriftErp);
    lblLieferanschriftVelmo->setText(review->lieferanschriftErp);
    // A null ID turns into an empty text.
    lblLieferadresseIdVelmo->setText(review->lieferadresseIdErp.toString());
}

// With a closed set or no current row the field list is empty, so the table shrinks to zero rows.
// Items are rebuilt only when the row count differs from the field count; otherwise only the texts
// are rewritten. For example, 12 fields after 12 shown rows rewrite the texts, while 12 after 0
// first create 12 rows.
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
            // Name cells are enabled but neither selectable nor editable, so only the value column
            // takes input.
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
    // A refused value or a missing current row reloads the table from the dataset, which undoes
    // the typed text.
    if (refused || si.currentRow() < 0) {
        refreshInspector();
        return;
    }
    // An empty text is stored as a null value, not as an empty string. post() saves at once, and
    // the surrounding saveGuard reports a refusal.
    si.setValue(field, text.isEmpty() ? QVariant() : QVariant(text));
    si.post();
}

// ---- page "weitere Einstellungen (Import/Export)"
