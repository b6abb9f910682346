#include "exchange/shops/ebay/EbayKind.h"

namespace {

using namespace shopform;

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
    static const ShopKind k{"Ebay", &settingsTab(), {{"importebay"}}, /*files*/ true};
    return k;
}

} // namespace ebay
