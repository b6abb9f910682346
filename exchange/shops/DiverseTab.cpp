/*
 * Builds the settings tab "Diverse" once and returns the same static object on every call. Its
 * entries are the shared shop-database block followed by this tab's own fields, folder controls
 * and shop table names.
 */
#include "exchange/shops/DiverseTab.h"

using namespace shopform;

const SettingsTab& diverseTab()
{
    // kShopDatenbank's entries come before the ones listed here. The input folder is read-only
    // text on this tab and changes only through the "Ordner auswählen" button.
    static const SettingsTab tab{"TabDiverse", "Diverse", 9,
        kShopDatenbank
             + Entries{kDomain,
                       {Ed::Text, "ShopScriptPfad", "Pfad zum durirozizov.php Script (/TEST/)",
                        "Beispiel: /meinshop/dododovuzovE3.php"},
                       {Ed::Int, "Shop_ID", "Magento-Shop-ID"},
                       kAbOrder,
                       {Ed::ReadOnly, "OrdnerDateiEingang", "Datenordner für neue .csv-Dateien"},
                       {Ed::Button, "buttonExportOrdner", "Ordner auswählen"},
                       {Ed::Button, "AdvGlowButton1", "", "Exportordner öffnen"},
                       kAutomatisch, kV3, kPraefix,
                       {Ed::Text, "ShopTabelleOrders", "Tabelle für Orders (orders)"},
                       {Ed::Text, "ShopTabelleOrdersPrducts", "Tabelle für Positionen (orders_products)"},
                       {Ed::Text, "ShopTabelleOrdersTotal", "Tabelle für Summen (orders_total)"},
                       {Ed::Text, "ShopTabelleOrdersUserInfos", "Tabelle für Summen (orders_userinfos)"},
                       {Ed::Text, "ShopTabelleOrdersProductsAttributes",
                        "Tab.f. Attribute (orders_products_attributes)"},
                       {Ed::Note, "lblScriptpakete",
                        "Die Übertragungs-Scripte für osCommerce, xtCommerce und XoniC erhalten Sie als "
                        "Script-Pakete im Kundenbereich."}}};
    return tab;
}
