#pragma once

#include "exchange/grid/GridImport.h"

#include <QString>
#include <functional>

struct AppContext;
class ColumnAssignment;
class Log;
class ShopDefinitions;
enum class Seite;

// Order files of a shop: eBay reports (";"-separated) and spreadsheets from the shop's input
// folder OrdnerDateiEingang, or chosen by hand; each is loaded into the assignment grid,
// assigned, imported and, when it came from the input folder, moved into "verarbeitet/"
// once its orders are in.
class OrderFileIntake {
public:
    OrderFileIntake(AppContext& ctx, Log& log, ShopDefinitions& shops, ColumnAssignment& assignment,
                    GridImport& import, std::function<void(Seite)> activatePage);

    // True while an unattended run goes on: messages are logged, nothing waits for a person.
    std::function<bool()> unattended;
    // Between the two looks at the files of a folder (a file still being written grows).
    int settleMs = 1000;

    // The folder scans of the dispatcher: "*.csv" for "Ebay", "*.xls" for "ExcelDatei".
    void importebay();
    void importxls();
    void DirScanEbayLocate(const QString& folder, const QString& name);
    void DirScanXLSLocate(const QString& folder, const QString& name);

    // Files a person chose; a name with another extension changes nothing.
    void btnebayClick(const QString& chosen);
    void btnXLSmanuellClick(const QString& chosen);
    // "Datei auswählen und öffnen ...": creates the processed folder (before the dialog) and
    // gives the dialog's start folder.
    QString prepareFileChoice();
    // Loads and prepares the chosen file; it is moved once a grid import of it went through.
    void btnimportdateiClick(const QString& chosen);
    // A grid import started on "Schritt 2".
    void importGrid(GridImport::Variant variant);

    // Start folder of the folder pickers.
    QString folderPickerStart() const;
    // "Ordner auswählen" of the tabs "Ebay (csv)" and "XLS (Excel)": stored at once.
    void btnEbayOrdnerClick(const QString& chosen);
    // "Ordner auswählen" of the tab "Diverse": stored with the next post of the shop row.
    void buttonExportOrdnerClick(const QString& chosen);

private:
    enum class FileKind { Csv, Xls };
    void scan(FileKind kind);
    void loadFile(const QString& path, FileKind kind);
    void locate(const QString& folder, const QString& name, FileKind kind);
    void runImport(const QString& path);
    void moveInto(const QString& path, const QString& folder);
    QString inputFolder() const;

    AppContext& ctx_;
    Log& log_;
    ShopDefinitions& shops_;
    ColumnAssignment& assignment_;
    GridImport& import_;
    std::function<void(Seite)> activatePage_;
    QString chosenFile_;
};
