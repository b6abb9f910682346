#pragma once

#include "app/Wertliste.h"
#include "platform/DataGrid.h"
#include "platform/Json.h"

#include <QString>
#include <functional>

struct AppContext;
class Logbuch;
class QTableView;
class QWidget;
namespace db {
class Connection;
}

// The helper module: JSON values, commercial rounding, grid helpers, the restyling of a
// window, the online help and the two record value lists of the program run.
class TGF {
public:
    using TLieferanschriftR = ::TLieferanschriftR;
    using TSonstigeEinstellungenR = ::TSonstigeEinstellungenR;

    TGF(AppContext& ctx, Logbuch& log);

    // JSON values as text: missing key, JSON null and the text "null" in any letter case
    // read as an empty text. GetValueFromJson raises json::TypeError for a non-object.
    static QString GetValueFromJson(const json::Value& JV, const QString& Bezeichner);
    static QString GetValueFromJsonObject(const json::Value& JO, const QString& Bezeichner);
    // The first 17 characters of the value's text read as a German number; 0 when it is none.
    static double GetNumberFromJsonObject(const json::Value& JO, const QString& Bezeichner);

    // Commercial rounding to 0 (kommastellen 0) down to 6 (kommastellen -6) decimals.
    static double roundkfm(double alterwert, int kommastellen);

    // The grid shows floating-point fields in the display format that `Zahlenformatierung`
    // names for the field; it may be called before the dataset opens.
    static void SetDisplayFormat(grid::DataGrid& tempgrid, const db::Connection& erp);
    // Every column sized to its content plus 25 pixels.
    static void wwgridautosize(QTableView& tempgrid);
    // A title click: sorts the grid's dataset by that column (Ctrl held: as a further column).
    // A memo column is refused with a message and a silent abort; a sort text the dataset
    // refuses raises db::DbError.
    void wwgridsortier(grid::DataGrid& tempgrid, const QString& feld, bool ctrl);
    // The title image of one column from the grid's sort text; keeps `image` when no rule matches.
    static void wwgridTitel(const grid::DataGrid& tempgrid, const QString& Field, grid::TitleImage& image);

    // Restyles a window before it is first shown and keeps its size and position in
    // `FormIniDatei` under the window's object name.
    void translation(QWidget& formname);
    // Opens the online help page; every help button opens the same page.
    void hilfeaufruf(const QString& urlpart);

    // The simple message box of the helpers.
    std::function<void(const QString&)> ShowMessage;

    // Value lists: scratch records and lists of the whole run.
    TLieferanschriftR LAR;
    Wertliste LARLIST;
    TSonstigeEinstellungenR RSE;
    Wertliste RSELIST;

    void LARleeren() { LAR = {}; }
    void LARLISTfromRECORD() { LARLIST = wertliste::toList(LAR); }
    void LARLISTtoRECORD();
    // Reads from fresh defaults; a malformed value keeps its default and is logged.
    void RSELISTtoRECORD();
    void RSELISTfromRECORD() { RSELIST = wertliste::toList(RSE); }

private:
    AppContext& ctx_;
    Logbuch& log_;
};
