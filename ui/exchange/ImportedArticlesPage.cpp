/*
 * Shows the shop's mirrored article rows in a read-only grid, with the current row's stored
 * ShopwareDATA answer as plain text and, on request, as a JSON tree. The constructor wires the
 * rows dataset: a reset re-sizes the columns and refreshes the text, and a change of current row
 * refreshes the text. The toolbar moves through rows_, starts and clears the run through
 * ArticleSync, and Label118 shows the run's progress through sync_.showProgress. The tree is not
 * kept in step with the current row; it is rebuilt only when "JSON anzeigen" is pressed.
 */
#include "ui/exchange/ImportedArticlesPage.h"

#include "core/Log.h"
#include "exchange/shops/shopware5/ArticleSync.h"
#include "platform/db/DataSet.h"
#include "platform/text/Json.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowHelpers.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// One node per member or element; a leaf shows its value beside its name.
void addNodes(QTreeWidgetItem* parent, const json::Value& v)
{
    // A container gets an empty value cell, and the recursive call adds its children. A scalar has
    // neither members nor items, so the recursion stops there.
    const auto add = [parent](const QString& name, const json::Value& child) {
        auto* item = new QTreeWidgetItem(parent, {name, child.isObject() || child.isArray() ? QString() : child.text()});
        addNodes(item, child);
    };
    for (const json::Member& m : v.members())
        add(m.name, m.value);
    // Array items are named by index; for example, the third becomes [2]. Members are added before
    // items.
    for (std::size_t i = 0; i < v.items().size(); ++i)
        add(QStringLiteral("[%1]").arg(i), v.items()[i]);
}

} // namespace

ImportedArticlesPage::ImportedArticlesPage(Log& log, WindowHelpers& windows, DataSet& rows, ArticleSync& sync,
                                             const std::function<void(grid::DataGrid&)>& linkGrid, QWidget* parent)
    : QWidget(parent), log_(log), windows_(windows), rows_(rows), sync_(sync)
{
    wwDBGrid10 = new grid::DataGrid(rows);
    wwDBGrid10->setObjectName(QStringLiteral("wwDBGrid10"));
    // The person cannot edit cells; the grid only displays the mirrored rows.
    wwDBGrid10->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid10->setMemo(QStringLiteral("ShopwareDATA"));
    linkGrid(*wwDBGrid10);
    // A title click sorts by that field, and the ctrl flag is passed on so WindowHelpers can treat
    // a ctrl-click differently.
    connect(wwDBGrid10, &grid::DataGrid::titleClicked, this, [this](const QString& field, bool ctrl) {
        guarded(log_, this, [&] { windows_.wwgridsortier(*wwDBGrid10, field, ctrl); });
    });
    // Every opening of the rows sizes the columns anew.
    connect(&rows, &QAbstractItemModel::modelReset, this, [this] { WindowHelpers::wwgridautosize(*wwDBGrid10); });

    memo_ = new QPlainTextEdit;
    memo_->setObjectName(QStringLiteral("DBMemo5"));
    memo_->setReadOnly(true);
    // A closed dataset clears the text instead of reading from it.
    const auto showAnswer = [this] { memo_->setPlainText(rows_.isOpen() ? rows_.text(QStringLiteral("ShopwareDATA")) : QString()); };
    connect(&rows, &DataSet::currentChanged, this, showAnswer);
    connect(&rows, &QAbstractItemModel::modelReset, this, showAnswer);

    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("JSONTreeView1"));
    tree_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Wert")});

    Label118 = new QLabel;
    Label118->setObjectName(QStringLiteral("Label118"));
    // The callback captures the label pointer, not this. It replaces whatever callback sync_ held
    // before.
    sync_.showProgress = [label = Label118](const QString& text) { label->setText(text); };

    auto* details = new QSplitter;
    details->addWidget(memo_);
    details->addWidget(tree_);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(wwDBGrid10);
    split->addWidget(details);
    // The grid gets the larger, upper share of the height.
    split->setStretchFactor(0, 2);
    auto* l = new QVBoxLayout(this);
    l->addWidget(buildToolBar());
    l->addWidget(split, 1);
}

QWidget* ImportedArticlesPage::buildToolBar()
{
    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("AdvToolBar10"));
    const struct {
        const char* name;
        const char* caption;
        QStyle::StandardPixmap icon;
        std::function<void()> run;
    } buttons[] = {
        {"AusShopErster", "Erster Datensatz", QStyle::SP_MediaSkipBackward, [this] { rows_.first(); }},
        {"AusShopVorheriger", "Vorheriger Datensatz", QStyle::SP_MediaSeekBackward, [this] { rows_.prior(); }},
        {"AusShopNaechster", "Nächster Datensatz", QStyle::SP_MediaSeekForward, [this] { rows_.next(); }},
        {"AusShopLetzter", "Letzter Datensatz", QStyle::SP_MediaSkipForward, [this] { rows_.last(); }},
        {"btnArtikelimportieren", "jetzt importieren", QStyle::SP_BrowserReload,
         [this] {
             // The person who pressed it learns why the run ended early; the log has it too.
             const QString aborted = sync_.btnArtikelimportierenClick();
             // An empty text means the run did not abort, so no message is shown.
             if (!aborted.isEmpty())
                 windows_.ShowMessage(aborted);
         }},
        {"AdvToolBarButton12", "JSON anzeigen", QStyle::SP_FileDialogDetailedView, [this] { AdvToolBarButton12Click(); }},
        {"AdvToolBarButton13", "alle Einträge löschen", QStyle::SP_TrashIcon, [this] { sync_.AdvToolBarButton13Click(); }},
    };
    for (const auto& b : buttons) {
        QAction* a = bar->addAction(style()->standardIcon(b.icon), u(b.caption));
        a->setObjectName(u(b.name));
        // run is copied into the connection because buttons is a local array that is gone once
        // buildToolBar returns.
        connect(a, &QAction::triggered, this, [this, run = b.run] { guarded(log_, this, run); });
    }
    // Label118 is created in the constructor before buildToolBar is called, because it is placed
    // here.
    bar->addWidget(Label118);
    return bar;
}

void ImportedArticlesPage::AdvToolBarButton12Click()
{
    // The old tree is cleared first, so a closed or empty dataset, or text that does not parse,
    // leaves the tree empty.
    tree_->clear();
    if (!rows_.isOpen() || rows_.isEmpty())
        return;
    const std::optional<json::Value> doc = json::parse(rows_.text(QStringLiteral("ShopwareDATA")));
    if (!doc)
        return;
    addNodes(tree_->invisibleRootItem(), *doc);
    tree_->expandAll();
}
