#pragma once

#include "exchange/Automatik.h"
#include "exchange/ExchangeLogic.h"

#include <QHash>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <vector>

class DataBinding;
class WindowHelpers;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QAction;
class QMessageBox;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
namespace grid {
class DataGrid;
}

// The exchange window: one page per task, the shop settings with a tab per shop kind, the
// review of the imported order rows and the export and default settings of the shop. It only
// shows data and calls the exchange logic.
class TDatenaustauschOnlineShops : public QWidget, public ExchangeView {
    Q_OBJECT
public:
    TDatenaustauschOnlineShops(AppContext& ctx, Log& log, TDM2& dm, TGF& gf, WindowHelpers& windows, Schedule& schedule,
                               QWidget* parent = nullptr);
    ~TDatenaustauschOnlineShops() override;

    ExchangeLogic datenaustausch;
    // The dispatcher behind "Shopimport starten" and the unattended run behind Timer1.
    Automatik automatik;

    QTimer Timer1;

    QSize sizeHint() const override;

    // ExchangeView
    void loadGridLayouts() override;
    void saveGridLayouts() override;
    void wwDBComboBox1Change() override;
    void settingsRefreshed() override;
    void showPaymentTerms(const QVariant& zahlungsbedingung) override;
    void selectPage(Seite page) override;
    void startRunTimer() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Lookup { Zahlungsbedingung, Kontaktgruppe, Artikel };

    void FormCreate();
    QWidget* buildTopStrip();
    QWidget* buildGrundeinstellungen();
    QWidget* buildShopNavigator();
    QWidget* buildKindTabs();
    QWidget* buildVerarbeitung();
    QWidget* buildAddressBlocks();
    QWidget* buildWeitereEinstellungen();
    QWidget* buildExportChoices();
    QWidget* buildShopZB();
    QWidget* buildSchritt2();
    void gridPrepared();
    // Runs what a person started; a refusal is shown as a message as well as logged.
    void personAction(const std::function<void()>& action);
    void chooseAssignmentFile();
    void chooseOrderFile(bool spreadsheet);
    void addEntries(QFormLayout* form, const shopform::Entries& entries, const QString& prefix);
    QWidget* editorFor(const shopform::Entry& e, const QString& name);
    // Not editable: a lookup takes only a value of its list.
    QComboBox* lookupList(Lookup kind, std::function<void()> afterFill);
    QComboBox* lookupBox(Lookup kind, DataSet& ds, DataBinding& binding, const QString& field);
    QLabel* linkLabel(const QString& caption, const QUrl& url);
    QPushButton* button(const QString& caption, const QString& name, std::function<void()> run);
    void linkGrid(grid::DataGrid& g);
    // A save the person started: a refusal is logged and shown, and the row stays in edit.
    void saveGuard(const std::function<void()>& save);
    void setShownByKind(const QString& kind);
    void chooseInputFolder(bool storeAtOnce);
    void openInputFolder();
    // A radio group of the further settings: a click stores the item's index in `setting`.
    QGroupBox* settingsChoice(const QString& title, std::initializer_list<const char*> texts, int& setting,
                              QButtonGroup*& group);
    void markExportChoice();
    void reviewRowChanged();
    void refreshInspector();
    void inspectorEdited(int row);
    // The article pages.
    QWidget* buildExportArtikel();
    QWidget* buildArtikelsetVerknuepfungen();
    QWidget* buildArtikelsetUebersicht();
    QWidget* buildArtikelInShops();
    // What the article pages show once their page change has run.
    void articlePageShown(Seite page);
    // A button whose refusal is also shown to the person who pressed it.
    QPushButton* personButton(const QString& caption, const QString& name, std::function<void()> run);
    // An "FTP-Upload" button: a failed upload is shown to the person as well as logged.
    QPushButton* uploadButton(const QString& name, std::function<bool()> upload);
    // A message that closes by itself after ten seconds; a new one replaces it.
    void announce(const QString& html);
    void massChange(const QString& field);
    void saveExportLayout();
    void listMenuChosen(QAction* chosen, QAction* multi, QAction* remove, QAction* parameter);
    void showCandidates();

    AppContext& ctx_;
    Log& log_;
    Schedule& schedule_;
    TGF& gf_;
    WindowHelpers& windows_;
    DataBinding* shopsBinding_ = nullptr;
    DataBinding* zbBinding_ = nullptr;
    DataBinding* siBinding_ = nullptr;
    QHash<QObject*, QUrl> links_;
    bool inspectorShowing_ = false;

    QTabWidget* AdvPageControl1 = nullptr;
    QTabWidget* AdvPageControl2 = nullptr;
    grid::DataGrid* wwDBGrid2 = nullptr;
    grid::DataGrid* wwDBGrid3 = nullptr;
    grid::DataGrid* wwDBGrid9 = nullptr;
    QLineEdit* wwDBEdit1 = nullptr;
    QComboBox* wwDBComboBox1 = nullptr;
    QLabel* wwDBEdit6 = nullptr;
    QLabel* lblAnschriftVelmo = nullptr;
    QLabel* lblLieferanschriftVelmo = nullptr;
    QLabel* lblLieferadresseIdVelmo = nullptr;
    QTableWidget* wwDataInspector2 = nullptr;
    QComboBox* combozb = nullptr;
    QLabel* lblExportpfad = nullptr;
    QButtonGroup* radioWelcheArtikelExportieren = nullptr;
    QButtonGroup* radioWoocommerceLiefert = nullptr;
    QCheckBox* check_LangtextMitArtikelset = nullptr;
    QTableView* AdvStringGrid1 = nullptr;
    QComboBox* combozeilevon = nullptr;
    QComboBox* combozeilebis = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    grid::DataGrid* wwDBGrid1 = nullptr;
    grid::DataGrid* wwDBGrid4 = nullptr;
    grid::DataGrid* wwDBGrid5 = nullptr;
    grid::DataGrid* wwDBGrid6 = nullptr;
    grid::DataGrid* wwDBGrid7 = nullptr;
    QTableWidget* wwDBGrid8 = nullptr;
    QComboBox* comboPreisBerechnung = nullptr;
    QLabel* lblExportpfadArtikel = nullptr;
    QMessageBox* announcement_ = nullptr;
};
