// The article pages of the exchange window: "Export Artikel für Shop", "Artikelset-Verknüpfungen",
// "Artikelset-Übersicht" and "Artikel in Shops". They show the datasets of the article logic and
// call it; the work itself lives in exchange/articles/.
#include "ui/exchange/ExchangeWindow.h"

#include "core/DM2.h"
#include "core/Schedule.h"
#include "core/GF.h"
#include "core/Log.h"
#include "ui/Buttons.h"
#include "ui/Prompts.h"
#include "ui/exchange/FormParts.h"
#include "widgets/DataBinding.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowHelpers.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

using exchangeui::u;

namespace {

// First, prior, next, last of a dataset.
void addNavigation(QToolBar* bar, DataSet& ds)
{
    // The dataset is the context of each connection, so these lambdas, which hold it by reference,
    // are dropped together with it.
    bar->addAction(QStringLiteral("|<"), &ds, [&ds] { ds.first(); })->setToolTip(QStringLiteral("Erster Datensatz"));
    bar->addAction(QStringLiteral("<"), &ds, [&ds] { ds.prior(); })->setToolTip(QStringLiteral("Vorheriger Datensatz"));
    bar->addAction(QStringLiteral(">"), &ds, [&ds] { ds.next(); })->setToolTip(QStringLiteral("Nächster Datensatz"));
    bar->addAction(QStringLiteral(">|"), &ds, [&ds] { ds.last(); })->setToolTip(QStringLiteral("Letzter Datensatz"));
}

// The article numbers of the selected rows in selection order; none without multi-select.
QStringList selectedArticles(const grid::DataGrid& g)
{
    QStringList out;
    // In single-select mode the mass changes, the removals and the Shopify uploads all receive an
    // empty list.
    if (g.selectionMode() != QAbstractItemView::MultiSelection)
        return out;
    const DataSet& ds = g.dataSet();
    const int column = ds.fieldIndex(QStringLiteral("Artikelnummer"));
    for (const QModelIndex& row : g.selectionModel()->selectedRows())
        if (!g.isRowHidden(row.row())) // a filter hides it: it is not what the person sees chosen
            out.append(ds.index(row.row(), column).data().toString());
    return out;
}

void setMultiSelect(grid::DataGrid& g, bool on)
{
    // Clearing first means no row chosen in one mode is carried over into the other.
    g.clearSelection();
    g.setSelectionMode(on ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

} // namespace

void TDatenaustauschOnlineShops::announce(const QString& html)
{
    // One message at a time; it closes by itself and never waits for a person.
    delete announcement_;
    // Deleting the previous box first keeps at most one announcement open; the new one is parented
    // to the window.
    announcement_ = new QMessageBox(QMessageBox::Information, windowTitle(), html, QMessageBox::NoButton, this);
    announcement_->setObjectName(QStringLiteral("Meldung"));
    announcement_->setModal(false);
    announcement_->show();
    // The box is the timer's context, so when a newer announce deletes it earlier the pending
    // close is dropped instead of reaching a deleted box; 10000 ms is ten seconds.
    QTimer::singleShot(10000, announcement_, &QWidget::close);
}

QPushButton* TDatenaustauschOnlineShops::personButton(const QString& caption, const QString& name,
                                                       std::function<void()> run)
{
    // Every click goes through personAction with the given work.
    return button(caption, name, [this, run = std::move(run)] { personAction(run); });
}

QPushButton* TDatenaustauschOnlineShops::uploadButton(const QString& name, std::function<bool()> upload)
{
    return button(QStringLiteral("FTP-Upload"), name, [this, upload = std::move(upload)] {
        // A scheduled run that comes due meanwhile waits for the upload.
        const RunGate gate(schedule_);
        if (!upload())
            windows_.ShowMessage(QStringLiteral("Die Datei wurde nicht hochgeladen:\n")
                                 + datenaustausch.articles.upload.lastFailure());
    });
}

QWidget* TDatenaustauschOnlineShops::buildExportArtikel()
{
    articles::ArticleExchange& a = datenaustausch.articles;
    DataSet& ds = a.exporter.queryExportCSV;
    // Announcements from the exporter appear as the window's self-closing messages.
    a.exporter.announce = [this](const QString& html) { announce(html); };
    wwDBGrid4 = new grid::DataGrid(ds);
    wwDBGrid4->setObjectName(QStringLiteral("wwDBGrid4"));
    wwDBGrid4->setSelectionBehavior(QAbstractItemView::SelectRows);
    linkGrid(*wwDBGrid4);
    // These four text fields are shown as memos in the grid.
    for (const char* memo : {"Artikelbeschreibung", "ArtikelbeschreibungHTML", "ProduktKurzbeschreibungHTML",
                             "LangtextMitArtikelset"})
        wwDBGrid4->setMemo(u(memo));
    connect(wwDBGrid4, &grid::DataGrid::titleClicked, this, [this](const QString& field, bool ctrl) {
        // A title click sorts through windows_.wwgridsortier; the ctrl flag is passed on as it
        // comes.
        guarded(log_, this, [&] { windows_.wwgridsortier(*wwDBGrid4, field, ctrl); });
    });
    // The computed fields are columns of the grid as well, worked out as the file writes them.
    std::vector<grid::ComputedColumn> computed;
    // One computed column for each field from exportComputedFields; each lambda keeps its own copy
    // of the field name and asks the exporter for the text of that row.
    for (const QString& field : articles::exportComputedFields())
        computed.push_back({field, [this, field](int row) {
                                return datenaustausch.articles.exporter.computedText(field, row);
                            }});
    wwDBGrid4->setComputedColumns(std::move(computed));
    // Title menu with filter and column choice; the chosen columns are the file's columns.
    wwDBGrid4->setTitleMenu(true);
    // Choosing columns in the title menu replaces exportColumns with the grid's current field,
    // title and width in grid order; articlePageShown copies the list back into the grid the other
    // way.
    connect(wwDBGrid4, &grid::DataGrid::columnsChosen, this, [this] {
        std::vector<layout::Column>& columns = datenaustausch.articles.exportColumns;
        columns.clear();
        for (const grid::Column& c : wwDBGrid4->columns())
            columns.push_back({c.field, c.title, c.width});
    });

    auto* bar = new QToolBar;
    addNavigation(bar, ds);
    bar->addWidget(personButton(QStringLiteral("Export .csv Trennzeichen = ;"), QStringLiteral("AdvToolBarButton1"), [this] {
        // The export gets the chosen columns and the grid dataset's sort text.
        datenaustausch.articles.exporter.AdvToolBarButton1Click(datenaustausch.articles.exportColumns,
                                                                wwDBGrid4->dataSet().sortText());
    }));
    bar->addWidget(button(QStringLiteral("Exporteinstellung speichern"), QStringLiteral("AdvToolBarButton3"), [this] {
        saveExportLayout();
    }));
    bar->addWidget(uploadButton(QStringLiteral("AdvToolBarButton7"),
                                [this] { return datenaustausch.articles.AdvToolBarButton7Click(); }));
    // A click on the path opens the shop's export folder.
    lblExportpfadArtikel = linkLabel(QString(), QUrl());
    links_.remove(lblExportpfadArtikel); // no folder until the page shows one
    lblExportpfadArtikel->setObjectName(QStringLiteral("lblExportpfadArtikel"));
    bar->addWidget(lblExportpfadArtikel);

    // The shop fields of the current article.
    auto* binding = new DataBinding(ds, this);
    auto* edits = new QWidget;
    auto* form = new QFormLayout(edits);
    const char* const fields[][2] = {
        {"ArtikelbeschreibungHTML", "Artikelbeschreibung HTML-Format"},
        {"StatusFuerShop", "Status (für Shop)"},
        {"AmpelFuerShop", "Ampel (für Shop)"},
        {"ProduktKurzbeschreibungHTML", "Produktkurzbeschreibung HTML-Format"},
        {"EXP_Anzahl", "EXP_Anzahl"},
        {"EXP_Inhalt", "EXP_Inhalt"},
        {"EXP_Faktor", "EXP_Faktor"},
    };
    for (const auto& f : fields) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("edit") + u(f[0]));
        // Only the three EXP_ fields are bound as numbers: "EXP_Faktor" starts with "EXP_" and
        // gets bindNumber, "StatusFuerShop" is bound as text.
        if (u(f[0]).startsWith(QLatin1String("EXP_")))
            binding->bindNumber(edit, u(f[0]));
        else
            binding->bind(edit, u(f[0]));
        form->addRow(u(f[1]), edit);
    }
    // "Übernehmen" posts the row through saveGuard; "Bearbeiten abbrechen" cancels the edit
    // directly.
    form->addRow(exchangeui::row({button(QStringLiteral("Übernehmen"), QStringLiteral("btnExportUebernehmen"),
                                         [this, &ds] { saveGuard([&ds] { ds.post(); }); }),
                                  button(QStringLiteral("Bearbeiten abbrechen"), QStringLiteral("btnExportAbbrechen"),
                                         [&ds] { ds.cancel(); })}));

    // Context menu: multi-select, selection, the mass changes and the Shopify uploads.
    wwDBGrid4->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The doubled backslash in the literal shows as a single one in the caption "ein\aus".
    auto* multi = new QAction(QStringLiteral("Mehrfachauswahl ein\\aus "), wwDBGrid4);
    multi->setObjectName(QStringLiteral("Mehrfachauswahlaktivieren1"));
    multi->setCheckable(true);
    // Switching the mode clears the selection, see setMultiSelect.
    connect(multi, &QAction::toggled, this, [this](bool on) { setMultiSelect(*wwDBGrid4, on); });
    wwDBGrid4->addAction(multi);
    auto* separator = new QAction(wwDBGrid4);
    separator->setSeparator(true);
    wwDBGrid4->addAction(separator);
    auto* all = new QAction(QStringLiteral("alle auswählen"), wwDBGrid4);
    // With multi-select checked the selection is reset before selecting all; selectedArticles
    // ignores any selection while multi-select is off.
    connect(all, &QAction::triggered, this, [this, multi] {
        if (multi->isChecked())
            setMultiSelect(*wwDBGrid4, true);
        wwDBGrid4->selectAll();
    });
    wwDBGrid4->addAction(all);
    auto* none = new QAction(QStringLiteral("Auswahl aufheben "), wwDBGrid4);
    connect(none, &QAction::triggered, wwDBGrid4, &QAbstractItemView::clearSelection);
    wwDBGrid4->addAction(none);
    // One mass-change entry per EXP field, captioned for example "Ausgewählte ändern
    // (EXP_Faktor)".
    for (const char* field : {"EXP_Anzahl", "EXP_Inhalt", "EXP_Faktor"}) {
        auto* change = new QAction(QStringLiteral("Ausgewählte ändern (%1)").arg(u(field)), wwDBGrid4);
        connect(change, &QAction::triggered, this, [this, f = u(field)] {
            guarded(log_, this, [&] { massChange(f); });
        });
        wwDBGrid4->addAction(change);
    }
    auto* beforeShopify = new QAction(wwDBGrid4);
    beforeShopify->setSeparator(true);
    wwDBGrid4->addAction(beforeShopify);
    ShopifyUpload& shopify = datenaustausch.shopifyUpload;
    // Messages from the Shopify upload reach the person through windows_.ShowMessage.
    shopify.tellPerson = [this](const QString& text) { windows_.ShowMessage(text); };
    // Each table entry names an action, its caption and the ShopifyUpload member it calls with the
    // selected article numbers.
    const struct {
        const char* name;
        const char* caption;
        void (ShopifyUpload::*run)(const QStringList&);
    } uploads[] = {
        {"Artikelinshopifyhochladen1", "Artikel in shopify hochladen", &ShopifyUpload::Artikelinshopifyhochladen1Click},
        {"Artikelbildinshopifyhochladen1", "Artikelbild in shopify hochladen",
         &ShopifyUpload::Artikelbildinshopifyhochladen1Click},
    };
    for (const auto& entry : uploads) {
        auto* upload = new QAction(u(entry.caption), wwDBGrid4);
        upload->setObjectName(u(entry.name));
        // After each upload call the selection is cleared, so the next upload starts from a fresh
        // choice.
        connect(upload, &QAction::triggered, this, [this, &shopify, run = entry.run] {
            guarded(log_, this, [&] {
                (shopify.*run)(selectedArticles(*wwDBGrid4));
                wwDBGrid4->clearSelection();
            });
        });
        wwDBGrid4->addAction(upload);
    }

    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->addWidget(bar);
    auto* split = new QSplitter;
    split->addWidget(wwDBGrid4);
    split->addWidget(edits);
    // The grid gets stretch 3 against the edit panel's default.
    split->setStretchFactor(0, 3);
    l->addWidget(split, 1);
    return page;
}

void TDatenaustauschOnlineShops::massChange(const QString& field)
{
    bool ok = false;
    // The input field starts at "0"; cancelling sets ok to false and changes nothing.
    const QString input = QInputDialog::getText(this, QStringLiteral("Massenänderung ") + field,
                                                QStringLiteral("Bitte geben Sie den neuen Wert für ") + field
                                                    + QStringLiteral(" ein:"),
                                                QLineEdit::Normal, QStringLiteral("0"), &ok);
    if (!ok)
        return;
    // A false result is taken as a value that is not a number; for the input "abc" the refusal
    // reads "\"abc\" ist keine Zahl; es wurde nichts geändert."
    if (!datenaustausch.articles.exporter.massChange(field, selectedArticles(*wwDBGrid4), input)) {
        showRefusal(this, QStringLiteral("\"") + input + QStringLiteral("\" ist keine Zahl; es wurde nichts geändert."));
        return;
    }
    // The selection is cleared only on success, so after a refusal the same rows can be tried
    // again.
    wwDBGrid4->clearSelection();
}

void TDatenaustauschOnlineShops::saveExportLayout()
{
    articles::ArticleExchange& a = datenaustausch.articles;
    // The layout keeps its columns and takes the widths the person set in the grid.
    for (const grid::Column& shown : wwDBGrid4->columns()) {
        for (layout::Column& c : a.exportColumns) {
            if (c.field.compare(shown.field, Qt::CaseInsensitive) == 0)
                c.width = shown.width;
        }
    }
    // On failure only the error message appears and no announcement.
    if (!a.exporter.saveLayout(a.exportColumns)) {
        windows_.ShowMessage(QStringLiteral("Es ist ein Fehler beim Speichern aufgetreten"));
        return;
    }
    // Announces the saved layout together with the shop's GrdDatei.
    announce(QStringLiteral("<FONT size=\"12\">Einstellung gespeichert ") + datenaustausch.shops.GrdDatei
             + QStringLiteral("</FONT>"));
}

QWidget* TDatenaustauschOnlineShops::buildArtikelsetVerknuepfungen()
{
    DataSet& ds = datenaustausch.articles.queryArtSets;
    wwDBGrid1 = new grid::DataGrid(ds);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    linkGrid(*wwDBGrid1);
    auto* bar = new QToolBar;
    addNavigation(bar, ds);
    bar->addWidget(personButton(QStringLiteral("Export .csv Trennzeichen = ;"), QStringLiteral("AdvToolBarButton8"),
                                [this] { datenaustausch.articles.exporter.AdvToolBarButton8Click(); }));
    bar->addWidget(uploadButton(QStringLiteral("AdvToolBarButton9"),
                                [this] { return datenaustausch.articles.AdvToolBarButton9Click(); }));
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->addWidget(bar);
    l->addWidget(wwDBGrid1, 1);
    return page;
}

QWidget* TDatenaustauschOnlineShops::buildArtikelsetUebersicht()
{
    articles::ArticleExchange& a = datenaustausch.articles;
    wwDBGrid6 = new grid::DataGrid(a.queryASet);
    wwDBGrid6->setObjectName(QStringLiteral("wwDBGrid6"));
    linkGrid(*wwDBGrid6);
    connect(wwDBGrid6, &grid::DataGrid::titleClicked, this, [this](const QString& field, bool ctrl) {
        guarded(log_, this, [&] { windows_.wwgridsortier(*wwDBGrid6, field, ctrl); });
    });
    // The subset grid gets neither linkGrid nor title sorting, and the navigation moves only
    // through queryASet.
    wwDBGrid5 = new grid::DataGrid(a.querySubSet);
    wwDBGrid5->setObjectName(QStringLiteral("wwDBGrid5"));
    auto* bar = new QToolBar;
    addNavigation(bar, a.queryASet);
    bar->addWidget(button(QStringLiteral("aktualisieren"), QStringLiteral("AdvToolBarButton2"), [this] {
        datenaustausch.articles.AdvToolBarButton2Click();
        // Only the set grid is resized to its contents after the refresh.
        WindowHelpers::wwgridautosize(*wwDBGrid6);
    }));
    bar->addWidget(personButton(QStringLiteral("CSV-Datei erstellen (mit Unterpositionen) und ShopExport gesetzt"),
                                QStringLiteral("AdvToolBarButton6"),
                                [this] { datenaustausch.articles.exporter.AdvToolBarButton6Click(); }));
    bar->addWidget(uploadButton(QStringLiteral("AdvToolBarButton10"),
                                [this] { return datenaustausch.articles.AdvToolBarButton10Click(); }));
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->addWidget(bar);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(wwDBGrid6);
    split->addWidget(wwDBGrid5);
    l->addWidget(split, 1);
    return page;
}

QWidget* TDatenaustauschOnlineShops::buildArtikelInShops()
{
    articles::ShopArticleList& list = datenaustausch.articles.list;
    DataSet& ds = list.queryShopArtikel;
    wwDBGrid7 = new grid::DataGrid(ds);
    wwDBGrid7->setObjectName(QStringLiteral("wwDBGrid7"));
    wwDBGrid7->setSelectionBehavior(QAbstractItemView::SelectRows);
    linkGrid(*wwDBGrid7);
    // ShopVKNetto shows with thousands grouping and two decimals.
    wwDBGrid7->gridModel().setFloatFormats({{QStringLiteral("ShopVKNetto"), QStringLiteral("#,##0.00")}});

    auto* bar = new QToolBar;
    addNavigation(bar, ds);
    // "Speichern" posts through saveGuard; "Abbrechen" and "Neu" act on the dataset directly.
    bar->addWidget(button(QStringLiteral("Speichern"), QStringLiteral("btnShopArtikelPost"),
                          [this, &ds] { saveGuard([&ds] { ds.post(); }); }));
    bar->addWidget(button(QStringLiteral("Abbrechen"), QStringLiteral("btnShopArtikelCancel"), [&ds] { ds.cancel(); }));
    bar->addWidget(button(QStringLiteral("Neu"), QStringLiteral("btnShopArtikelNeu"), [&ds] { ds.append(); }));
    bar->addWidget(personButton(QStringLiteral("alle gelisteten Artikel neu berechnen"), QStringLiteral("btnArtikelneuberechnen"),
                                [this] { datenaustausch.articles.list.btnArtikelneuberechnenClick(datenaustausch.queryArtikel); }));

    // The current row's fields; the rule comes from the ERP's list of rules.
    auto* binding = new DataBinding(ds, this);
    auto* edits = new QWidget;
    auto* form = new QFormLayout(edits);
    for (const char* field : {"Artikelnummer", "ShopArtikelnummer", "BerechnungsParameter"}) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("edit") + u(field));
        // Only BerechnungsParameter is bound as a number; the two article numbers are text.
        if (u(field) == QLatin1String("BerechnungsParameter"))
            binding->bindNumber(edit, u(field));
        else
            binding->bind(edit, u(field));
        form->addRow(u(field), edit);
    }
    comboPreisBerechnung = new QComboBox;
    comboPreisBerechnung->setObjectName(QStringLiteral("comboPreisBerechnung"));
    // The combo is bound here but filled only when the page is shown, from the ERP's price rules.
    comboPreisBerechnung->setMaxVisibleItems(25);
    binding->bind(comboPreisBerechnung, QStringLiteral("PreisBerechnung"));
    form->addRow(QStringLiteral("PreisBerechnung"), comboPreisBerechnung);

    wwDBGrid7->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(wwDBGrid7, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is built anew on each request and lives on the stack; its multi-select tick
        // mirrors the grid's current mode.
        QMenu menu;
        QAction* multi = menu.addAction(QStringLiteral("Mehrfachauswahl ein/aus"));
        multi->setCheckable(true);
        multi->setChecked(wwDBGrid7->selectionMode() == QAbstractItemView::MultiSelection);
        QAction* remove = menu.addAction(QStringLiteral("Markierte Artikel entfernen"));
        QMenu* rules = menu.addMenu(QStringLiteral("Preisberechnung setzen auf"));
        // Nine entries, rules 0 to 8; they are the only actions that carry data, which is how
        // listMenuChosen tells them apart.
        for (int rule = 0; rule <= 8; ++rule)
            rules->addAction(QStringLiteral("Preisberechnung %1").arg(rule))->setData(rule);
        QAction* parameter = menu.addAction(QStringLiteral("Berechnungsparameter ändern"));
        // exec blocks until a choice and returns nullptr when the menu is dismissed;
        // listMenuChosen runs while the menu and its actions still exist.
        QAction* chosen = menu.exec(wwDBGrid7->viewport()->mapToGlobal(at));
        guarded(log_, this, [&] { listMenuChosen(chosen, multi, remove, parameter); });
    });

    auto* listPanel = new QWidget;
    auto* ll = new QVBoxLayout(listPanel);
    ll->addWidget(new QLabel(QStringLiteral("<b>Diese Artikel sind für diesen Shop vorgemerkt</b>")));
    ll->addWidget(new QLabel(QStringLiteral("das Kontextmenü auf der rechten Maustaste bietet diverse Bearbeitungsmöglichkeiten")));
    ll->addWidget(bar);
    ll->addWidget(wwDBGrid7, 1);
    ll->addWidget(edits);

    // A plain two-column table of the candidate articles, multi-select and not editable, filled by
    // showCandidates.
    wwDBGrid8 = new QTableWidget(0, 2);
    wwDBGrid8->setObjectName(QStringLiteral("wwDBGrid8"));
    wwDBGrid8->setHorizontalHeaderLabels({QStringLiteral("Artikelnummer"), QStringLiteral("Artikelueberschrift")});
    wwDBGrid8->setSelectionBehavior(QAbstractItemView::SelectRows);
    wwDBGrid8->setSelectionMode(QAbstractItemView::MultiSelection);
    wwDBGrid8->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid8->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* add = new QAction(QStringLiteral("Markierte Artikel hinzufügen"), wwDBGrid8);
    add->setObjectName(QStringLiteral("MarkierteArtikelhinzufgen1"));
    connect(add, &QAction::triggered, this, [this] {
        guarded(log_, this, [this] {
            QStringList chosen;
            // The article number is read from column 0 of each selected row.
            for (const QModelIndex& row : wwDBGrid8->selectionModel()->selectedRows())
                chosen.append(wwDBGrid8->item(row.row(), 0)->text());
            datenaustausch.articles.list.MarkierteArtikelhinzufgen1Click(chosen);
            // The table is rebuilt so the added articles no longer appear among the candidates.
            showCandidates();
        });
    });
    wwDBGrid8->addAction(add);
    auto* candidateBar = new QToolBar;
    candidateBar->addWidget(button(QStringLiteral("aktualisieren"), QStringLiteral("AdvToolBarButton11"), [this] {
        // The list logic rebuilds its candidates, then the table shows them.
        datenaustausch.articles.list.AdvToolBarButton11Click();
        showCandidates();
    }));
    auto* candidatePanel = new QWidget;
    auto* cl = new QVBoxLayout(candidatePanel);
    cl->addWidget(new QLabel(QStringLiteral("<b>Diese Artikel können dem Shop noch zugefügt werden</b>")));
    cl->addWidget(new QLabel(QStringLiteral("markieren und mittels rechter Maustaste dem Shop hinzufügen")));
    cl->addWidget(candidateBar);
    cl->addWidget(wwDBGrid8, 1);

    auto* split = new QSplitter;
    split->addWidget(listPanel);
    split->addWidget(candidatePanel);
    split->setStretchFactor(0, 2);
    return split;
}

void TDatenaustauschOnlineShops::listMenuChosen(QAction* chosen, QAction* multi, QAction* remove, QAction* parameter)
{
    // nullptr means the menu was dismissed.
    if (!chosen)
        return;
    articles::ShopArticleList& list = datenaustausch.articles.list;
    if (chosen == multi) {
        // A checkable action has already toggled when chosen, so isChecked is the new mode.
        setMultiSelect(*wwDBGrid7, multi->isChecked());
        return;
    }
    // Read once before any change; it is empty in single-select mode.
    const QStringList selected = selectedArticles(*wwDBGrid7);
    if (chosen == remove) {
        list.MarkierteArtikelentfernen1Click(selected);
    } else if (chosen == parameter) {
        bool ok = false;
        const QString input = QInputDialog::getText(
            this, QStringLiteral("Berechnungsparameter festlegen"),
            QStringLiteral("Bitte geben Sie den neuen Wert für den Berechnungsparameter ein:\n\nBei den markierten Zeilen "
                           "wird der von Ihnen hier eingegebene Wert als Berechnungsparamter gesetzt."),
            QLineEdit::Normal, QString(), &ok);
        // The cancel flag and the input both go to the list logic; only Empty adds a message, and
        // any result other than Set leaves the selection and the candidates as they are.
        const auto result = list.Berechnungsparameterndern1Click(selected, ok, input);
        if (result == articles::ShopArticleList::ParameterResult::Empty)
            windows_.ShowMessage(QStringLiteral("Sie haben nichts eingegeben, Aktion wird abgebrochen"));
        if (result != articles::ShopArticleList::ParameterResult::Set)
            return;
    } else if (chosen->data().isValid()) {
        list.setPreisBerechnung(selected, chosen->data().toInt());
    } else {
        // Any other action, such as the submenu's own entry, changes nothing.
        return;
    }
    // After a change the selection is cleared and the candidates refreshed, as removals put
    // articles back among them.
    wwDBGrid7->clearSelection();
    showCandidates();
}

void TDatenaustauschOnlineShops::showCandidates()
{
    const auto& candidates = datenaustausch.articles.list.candidates;
    wwDBGrid8->clearSelection();
    // setRowCount trims or extends the table to the candidate count; each setItem replaces the
    // cell's previous item.
    wwDBGrid8->setRowCount(static_cast<int>(candidates.size()));
    for (int row = 0; row < wwDBGrid8->rowCount(); ++row) {
        const auto& c = candidates[static_cast<std::size_t>(row)];
        wwDBGrid8->setItem(row, 0, new QTableWidgetItem(c.Artikelnummer));
        wwDBGrid8->setItem(row, 1, new QTableWidgetItem(c.Artikelueberschrift));
    }
}

void TDatenaustauschOnlineShops::articlePageShown(Seite page)
{
    switch (page) {
    case Seite::ExportArtikel: {
        // On every show the grid's columns are set from exportColumns, so the saved layout decides
        // what the grid shows.
        std::vector<grid::Column> columns;
        for (const layout::Column& c : datenaustausch.articles.exportColumns)
            columns.push_back({c.field, c.title, c.width});
        wwDBGrid4->setColumns(std::move(columns));
        WindowHelpers::wwgridautosize(*wwDBGrid4);
        lblExportpfadArtikel->setText(datenaustausch.shops.Exportpfad);
        // An empty export path leaves the label without a link; otherwise a click opens that
        // folder.
        if (datenaustausch.shops.Exportpfad.isEmpty())
            links_.remove(lblExportpfadArtikel);
        else
            links_.insert(lblExportpfadArtikel, QUrl::fromLocalFile(datenaustausch.shops.Exportpfad));
        break;
    }
    case Seite::ArtikelsetVerknuepfungen:
        WindowHelpers::wwgridautosize(*wwDBGrid1);
        break;
    case Seite::ArtikelsetUebersicht:
        // Prices, weights and quantities of sets in the ERP's own number formats.
        WindowHelpers::SetDisplayFormat(*wwDBGrid6, datenaustausch.dm().ADOConnection1);
        WindowHelpers::SetDisplayFormat(*wwDBGrid5, datenaustausch.dm().ADOConnection1);
        // Only the set grid is resized to its contents; the subset grid keeps its widths.
        WindowHelpers::wwgridautosize(*wwDBGrid6);
        break;
    case Seite::ArtikelInShops: {
        WindowHelpers::wwgridautosize(*wwDBGrid7);
        // The blocker keeps the combo from emitting signals while it is cleared and refilled.
        const QSignalBlocker block(comboPreisBerechnung);
        comboPreisBerechnung->clear();
        exchangeui::fillLookup(*comboPreisBerechnung, datenaustausch.queryShopPreisberechnung,
                               QStringLiteral("PreisBerechnung"), QStringLiteral("PreisBerechnungText"));
        // The candidate table is refreshed each time the page shows.
        showCandidates();
        break;
    }
    // The other pages need nothing here.
    default:
        break;
    }
}
