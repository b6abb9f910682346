/*
 * Defines the shop kind "Ebay" once: its settings tab and a single importer, "importebay". That
 * importer's import() runs the input-folder scan of the OrderFileIntake held by the exchange's
 * second step.
 */
#include "exchange/shops/ebay/EbayKind.h"

#include "exchange/ExchangeLogic.h"

namespace {

using namespace shopform;

// The folder scan of the shop's input folder.
class FolderImport : public ShopImporter {
public:
    explicit FolderImport(OrderFileIntake& intake) : intake_(intake) {}
    void import() override { intake_.importebay(); }

private:
    OrderFileIntake& intake_;
};

const SettingsTab& settingsTab()
{
    static const SettingsTab tab{"TabEbay", "Ebay (csv)", 4,
        {{Ed::FolderText, "OrdnerDateiEingang", "Datenordner für neue .csv-Dateien"},
          {Ed::Button, "btnEbayOrdner", "Ordner auswählen"},
          kAutomatisch,
          {Ed::Button, "btnebay", "Ebay-csv-Datei manuell einlesen"}}};
    return tab;
}

} // namespace

namespace ebay {

const ShopKind& kind()
{
    // Each call of the factory builds a new FolderImport. It keeps only a reference to the intake,
    // so the intake must outlive it.
    static const ShopKind k{"Ebay", &settingsTab(), {{"importebay", nullptr, [](ExchangeServices& s) {
                                  return std::make_unique<FolderImport>(s.exchange.schritt2.intake);
                              }}}, /*files*/ true};
    return k;
}

} // namespace ebay
