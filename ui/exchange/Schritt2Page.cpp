// The page "Schritt 2   ": the column assignment grid, its row range and the grid imports,
// and the file and folder pickers of the order file intake.
#include "ui/exchange/ExchangeWindow.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "widgets/DataBinding.h"
#include "widgets/WindowHelpers.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Name of the shop dataset field that holds the saved assignment text. The hidden memo in
// buildSchritt2 reads it and writes it back.
const QString kAssignmentField = QStringLiteral("ShopFeldzuweisungen");

// The import marks as cell backgrounds.
class ColourProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // For every role except the background, the source data passes through unchanged. For the
    // background, the grid's ColourRole value is read as an integer and mapped to a fixed colour.
    // Any value other than Red, Green or Yellow returns an empty QVariant, so the view draws its
    // default background.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::BackgroundRole)
            return QIdentityProxyModel::data(index, role);
        switch (static_cast<CellColour>(QIdentityProxyModel::data(index, AssignmentGrid::ColourRole).toInt())) {
        case CellColour::Red:
            return QColor(255, 0, 0);
        case CellColour::Green:
            return QColor(0, 128, 0);
        case CellColour::Yellow:
            return QColor(255, 255, 0);
        default:
            return {};
        }
    }
};

// Row 1 is edited with a pick list of the grid's target names; a pick is saved at once.
class AssignmentDelegate : public QStyledItemDelegate {
public:
    // page_ is held by reference, so the grid page must outlive the delegate. guard_ receives the
    // work that follows a pick; buildSchritt2 passes one that runs it through guarded with the
    // window's log.
    AssignmentDelegate(GridPage& page, std::function<void(std::function<void()>)> guard, QObject* parent)
        : QStyledItemDelegate(parent), page_(page), guard_(std::move(guard))
    {
    }

    // Only the assignment row gets a combo box; every other row gets the base editor. The list is
    // filled from targetList() each time an editor is made. A pick is written to the grid with
    // setAssignment as soon as it is activated, without waiting for setModelData. After that, the
    // close-up handler runs through the guard.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.row() != AssignmentGrid::AssignmentRow)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->addItems(page_.AdvStringGrid1.targetList());
        box->setMaxVisibleItems(30);
        // The box is the context object, so this connection ends when the editor is destroyed. The
        // captured index belongs to the proxy, but only its column is used, and the identity proxy
        // keeps columns unchanged.
        connect(box, &QComboBox::activated, box, [this, box, index] {
            page_.AdvStringGrid1.setAssignment(index.column(), box->currentText());
            guard_([this] { page_.assignment.AdvStringGrid1ComboCloseUp(); });
        });
        return box;
    }
    // Editors that are not combo boxes (the other rows) fall back to the base class. For the
    // combo, the stored EditRole text is looked up in the list. A text that no item matches, such
    // as an empty text when the list has no empty item, leaves the box with no selection (index
    // -1).
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        const QString target = index.data(Qt::EditRole).toString();
        // A saved text that the list does not offer stays visible as it is.
        if (!target.isEmpty() && box->findText(target) < 0)
            box->addItem(target);
        box->setCurrentIndex(box->findText(target));
    }
    // The combo's text goes through the given model, which is the proxy, and so reaches the grid.
    // Other editors use the base behaviour.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    GridPage& page_;
    std::function<void(std::function<void()>)> guard_;
};

// Hides the button and returns it, so it can be added to a layout in one expression. The widget
// still exists and can still be found by its object name.
QPushButton* hidden(QPushButton* b)
{
    b->hide();
    return b;
}

} // namespace

// Builds the page in this order: the row range and order number, the button row, the grid with its
// colour proxy and delegate, and the hidden memo. Only then are the connections made. The widgets
// are stored in members that gridPrepared and setShownByKind use later.
QWidget* TDatenaustauschOnlineShops::buildSchritt2()
{
    GridPage& page = datenaustausch.schritt2;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);

    auto* range = new QGridLayout;
    combozeilevon = new QComboBox;
    combozeilevon->setObjectName(QStringLiteral("combozeilevon"));
    combozeilebis = new QComboBox;
    combozeilebis->setObjectName(QStringLiteral("combozeilebis"));
    // Editable, so a row number that is not in the list can be typed. Each change of text is
    // copied into the grid by the connections below.
    for (QComboBox* box : {combozeilevon, combozeilebis})
        box->setEditable(true);
    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel;
    Label2->setObjectName(QStringLiteral("Label2"));
    auto* abOrder = new QLabel(QStringLiteral("ab Order-Nummer"));
    abOrder->setObjectName(QStringLiteral("lblabordernummer"));
    range->addWidget(new QLabel(QStringLiteral("von dieser Datenzeile")), 0, 0);
    range->addWidget(combozeilevon, 0, 1);
    range->addWidget(new QLabel(QStringLiteral("bis zu dieser Datenzeile")), 1, 0);
    range->addWidget(combozeilebis, 1, 1);
    range->addWidget(new QLabel(QStringLiteral("Anzahl Spalten: ")), 0, 2);
    range->addWidget(Label1, 0, 3);
    range->addWidget(new QLabel(QStringLiteral("Anzahl Zeilen:")), 1, 2);
    range->addWidget(Label2, 1, 3);
    auto* abOrderEdit = new QLineEdit;
    abOrderEdit->setObjectName(QStringLiteral("edtabordernummer"));
    // The order number edit is bound to the shops dataset through the same binding as the settings
    // tabs. setShownByKind finds it and its label by these object names.
    shopsBinding_->bind(abOrderEdit, QStringLiteral("ShopAbOrderNummer"));
    range->addWidget(abOrder, 2, 0);
    range->addWidget(abOrderEdit, 2, 1);
    // Column 4 is empty and takes all spare width, which keeps the range controls packed to the
    // left.
    range->setColumnStretch(4, 1);
    layout->addLayout(range);

    // A factory of click handlers. Each handler captures its variant by value and runs importGrid
    // inside personAction, so a failure is shown to the person and then rethrown.
    const auto imports = [this](GridImport::Variant v) { return [this, v] { personAction([this, v] {
        datenaustausch.schritt2.intake.importGrid(v);
    }); }; };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(QStringLiteral("Import starten..."), QStringLiteral("btnImportStarten"),
                              imports(GridImport::Variant::BridgeAnswer)));
    buttons->addWidget(button(QStringLiteral("Datei auswählen und öffnen ..."), QStringLiteral("btnimportdatei"),
                              [this] { personAction([this] { chooseAssignmentFile(); }); }));
    buttons->addWidget(button(QStringLiteral("Import AuctionStudio oder Ebay ausführen"),
                              QStringLiteral("btnImportAuctionStudio"), imports(GridImport::Variant::AuctionStudio)));
    // The eBay and Button4 buttons are created but start hidden. Button4 calls the assignment
    // directly, like speichern, without personAction.
    buttons->addWidget(hidden(button(QStringLiteral("Import Ebay ausführen"), QStringLiteral("btnimportebay"),
                                     imports(GridImport::Variant::Ebay))));
    buttons->addWidget(hidden(button(QStringLiteral("Button4"), QStringLiteral("Button4"),
                                     [&page] { page.assignment.Button4Click(); })));
    buttons->addStretch();
    buttons->addWidget(new QLabel(QStringLiteral("Feldzuweisung:")));
    buttons->addWidget(button(QStringLiteral("speichern"), QStringLiteral("speichern"),
                              [&page] { page.assignment.speichernClick(); }));
    layout->addLayout(buttons);

    AdvStringGrid1 = new QTableView;
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    // The proxy is parented to the view and goes with it. Its source is the page's grid model,
    // which must outlive the view.
    auto* proxy = new ColourProxy(AdvStringGrid1);
    proxy->setSourceModel(&page.AdvStringGrid1);
    AdvStringGrid1->setModel(proxy);
    // The guard handed to the delegate wraps each post-pick action in guarded(log_, this, …).
    AdvStringGrid1->setItemDelegate(new AssignmentDelegate(
        page, [this](std::function<void()> f) { guarded(log_, this, f); }, AdvStringGrid1));
    // Both headers are hidden, so the assignment row is drawn as an ordinary row of the table.
    AdvStringGrid1->horizontalHeader()->hide();
    AdvStringGrid1->verticalHeader()->hide();
    layout->addWidget(AdvStringGrid1, 1);

    // The saved assignment of the shop, edited by hand and stored with the next post.
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(QStringLiteral("memoFeldzuweisungen"));
    memo->setMaximumHeight(90);
    // It starts hidden; setShownByKind shows it whenever the shop kind is set.
    memo->hide();
    layout->addWidget(memo);
    // Captured by reference in the lambdas below, so the shops dataset must outlive the memo.
    DataSet& shops = datenaustausch.shops.queryShops;
    const auto showSaved = [memo, &shops] {
        // Empty when the dataset is closed or has no current row. The text is only replaced when
        // it differs, and signals are blocked meanwhile, so showing a value never comes back
        // through textChanged as a write.
        const QString text = shops.isOpen() && shops.currentRow() >= 0 ? shops.text(kAssignmentField) : QString();
        if (memo->toPlainText() != text) {
            const QSignalBlocker block(memo);
            memo->setPlainText(text);
        }
    };
    connect(&shops, &DataSet::currentChanged, memo, showSaved);
    connect(&shops, &DataSet::valuesChanged, memo, showSaved);
    // Because showSaved blocks signals, only typing reaches this handler. It writes to the current
    // row only if one exists.
    connect(memo, &QPlainTextEdit::textChanged, memo, [memo, &shops] {
        if (shops.isOpen() && shops.currentRow() >= 0)
            shops.setValue(kAssignmentField, memo->toPlainText());
    });

    // Each time the grid reports it is prepared, the range lists, counts, widths and pick lists
    // are rebuilt.
    connect(&page.AdvStringGrid1, &AssignmentGrid::prepared, this, [this] { gridPrepared(); });
    connect(combozeilevon, &QComboBox::currentTextChanged, this,
            [&page](const QString& t) { page.AdvStringGrid1.zeileVon = t; });
    connect(combozeilebis, &QComboBox::currentTextChanged, this,
            [&page](const QString& t) { page.AdvStringGrid1.zeileBis = t; });
    // Messages from the page's imports are shown through the window's message helper.
    page.imports.showMessage = [this](const QString& text) { windows_.ShowMessage(text); };
    return content;
}

// Range pickers, counts, widths and the always open pick lists of a freshly prepared grid.
void TDatenaustauschOnlineShops::gridPrepared()
{
    AssignmentGrid& grid = datenaustausch.schritt2.AdvStringGrid1;
    // The range texts are saved before the lists are refilled. The refill runs under signal
    // blockers, so clear() cannot overwrite the grid's values through the text-change connections.
    const QString von = grid.zeileVon;
    const QString bis = grid.zeileBis;
    for (QComboBox* box : {combozeilevon, combozeilebis}) {
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(grid.rangeItems());
    }
    combozeilevon->setEditText(von);
    combozeilebis->setEditText(bis);
    // The saved values are written back, so the grid ends up with what it had before the refill,
    // whatever setEditText emitted.
    grid.zeileVon = von;
    grid.zeileBis = bis;
    Label1->setText(grid.label1());
    Label2->setText(grid.label2());
    // Every column gets the grid's one width. Columns from 1 upward also get a persistent editor
    // on the assignment row, so their pick lists stay open. With 5 columns, for example, editors
    // open in columns 1 to 4, and column 0 has none. The index comes from the view's model, which
    // is the proxy, as the view requires.
    for (int c = 0; c < grid.columns(); ++c) {
        AdvStringGrid1->setColumnWidth(c, grid.columnWidth());
        if (c > 0)
            AdvStringGrid1->openPersistentEditor(AdvStringGrid1->model()->index(AssignmentGrid::AssignmentRow, c));
    }
}

// What a person started: a refusal is shown as well as logged.
void TDatenaustauschOnlineShops::personAction(const std::function<void()>& action)
{
    // Each failure leaves this function as an exception; nothing is swallowed. Exceptions not
    // derived from std::exception pass through untouched.
    try {
        action();
    } catch (const ImportStopped& e) {
        windows_.ShowMessage(QString::fromUtf8(e.what())); // logged with file, line and field
        // The message is shown, and the failure then continues upward as a SilentAbort instead of
        // its original type.
        throw SilentAbort();
    } catch (const SilentAbort&) {
        throw;
    } catch (const std::exception& e) {
        windows_.ShowMessage(QString::fromUtf8(e.what()));
        throw;
    }
}

void TDatenaustauschOnlineShops::chooseAssignmentFile()
{
    OrderFileIntake& intake = datenaustausch.schritt2.intake;
    // The intake supplies the dialog's start folder before the dialog opens. A cancelled dialog
    // returns an empty name, and then nothing is imported.
    const QString start = intake.prepareFileChoice();
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), start, QStringLiteral("CSV-Dateien (;) (*.csv)"));
    if (!chosen.isEmpty())
        intake.btnimportdateiClick(chosen);
}

void TDatenaustauschOnlineShops::chooseOrderFile(bool spreadsheet)
{
    OrderFileIntake& intake = datenaustausch.schritt2.intake;
    const QString chosen = QFileDialog::getOpenFileName(
        this, QString(), ctx_.Programmpfad, spreadsheet ? QString() : QStringLiteral("CSV-Dateien (;) (*.csv)"));
    if (chosen.isEmpty())
        return;
    if (spreadsheet)
        intake.btnXLSmanuellClick(chosen);
    else
        intake.btnebayClick(chosen);
}

void TDatenaustauschOnlineShops::chooseInputFolder(bool storeAtOnce)
{
    DataSet& shops = datenaustausch.shops.queryShops;
    // Without a current shop, no dialog opens.
    if (shops.currentRow() < 0)
        return;
    OrderFileIntake& intake = datenaustausch.schritt2.intake;
    // With storeAtOnce, the dialog starts where the intake says, and the pick goes straight to
    // btnEbayOrdnerClick without changing the dataset's state here.
    if (storeAtOnce) {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Ordner für Ebay-Dateien auswählen"),
                                                                 intake.folderPickerStart());
        if (!folder.isEmpty())
            intake.btnEbayOrdnerClick(folder);
        return;
    }
    // Otherwise, the dataset is put into edit mode before the dialog opens, if it was browsing.
    // The dialog starts at the shop's current input folder, and the pick goes to
    // buttonExportOrdnerClick.
    if (shops.state() == DataSet::State::Browse)
        shops.edit();
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Wählen Sie ein Verzeichnis/Select a directory !"), shops.text(QStringLiteral("OrdnerDateiEingang")));
    if (!folder.isEmpty())
        intake.buttonExportOrdnerClick(folder);
}
