/*
 * Registers the ExcelDatei shop kind, whose one step scans the shop's input folder through the
 * order-file intake instead of asking a shop. Its settings tab names that folder and offers
 * buttons to choose it and to read a file by hand.
 */
#include "exchange/shops/spreadsheet/SpreadsheetKind.h"

#include "exchange/ExchangeLogic.h"

namespace {

using namespace shopform;

// The folder scan of the shop's input folder.
class FolderImport : public ShopImporter {
public:
    explicit FolderImport(OrderFileIntake& intake) : intake_(intake) {}
    void import() override { intake_.importxls(); }

private:
    // Held by reference, so the intake must outlive the importer.
    OrderFileIntake& intake_;
};

const SettingsTab& settingsTab()
{
    static const SettingsTab tab{"TabXLS", "XLS (Excel)", 3,
        {{Ed::FolderText, "OrdnerDateiEingang", "Datenordner für neue .xls-Dateien"},
          {Ed::Button, "btnXLSOrdner", "Ordner auswählen"},
          kAutomatisch,
          {Ed::Button, "btnXLSmanuell", "XLS-Datei manuell einlesen"}}};
    return tab;
}

} // namespace

namespace spreadsheet {

const ShopKind& kind()
{
    static const ShopKind k{"ExcelDatei", &settingsTab(), {{"importxls", nullptr, [](ExchangeServices& s) {
                                  return std::make_unique<FolderImport>(s.exchange.schritt2.intake);
                              }}}, /*files*/ true};
    return k;
}

} // namespace spreadsheet
