#pragma once

#include "widgets/DataGrid.h"

#include <QString>
#include <functional>

class QTableView;
class QWidget;
namespace db {
class Connection;
}

// The window half of the helper module: grid helpers and the restyling of a window.
class WindowHelpers {
public:
    // formIniDatei: the ini file that keeps window sizes; read at each restyling.
    explicit WindowHelpers(const QString& formIniDatei);

    // The grid shows floating-point fields in the display format that `Zahlenformatierung`
    // names for the field; it may be called before the dataset opens.
    static void SetDisplayFormat(grid::DataGrid& tempgrid, const db::Connection& erp);
    // Every column sized to its content plus 25 pixels.
    static void wwgridautosize(QTableView& tempgrid);
    // A title click: sorts the grid's dataset by that column (Ctrl held: as a further column).
    // A memo or computed column is refused with a message and a silent abort; a sort text the dataset
    // refuses raises db::DbError.
    void wwgridsortier(grid::DataGrid& tempgrid, const QString& feld, bool ctrl);
    // The title image of one column from the grid's sort text; keeps `image` when no rule matches.
    static void wwgridTitel(const grid::DataGrid& tempgrid, const QString& Field, grid::TitleImage& image);

    // Restyles a window before it is first shown and keeps its size and position in
    // `FormIniDatei` under the window's object name.
    void translation(QWidget& formname);

    // The simple message box of the helpers.
    std::function<void(const QString&)> ShowMessage;

private:
    const QString& formIniDatei_;
};
