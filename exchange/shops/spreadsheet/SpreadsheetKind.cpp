#include "exchange/shops/spreadsheet/SpreadsheetKind.h"

namespace {

using namespace shopform;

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
    static const ShopKind k{"ExcelDatei", &settingsTab(), {{"importxls"}}, /*files*/ true};
    return k;
}

} // namespace spreadsheet
