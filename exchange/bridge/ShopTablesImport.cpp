/*
 * Fetches a shop's items answer through the given reader and shows it in the assignment grid.
 */
#include "exchange/bridge/ShopTablesImport.h"

#include "core/Log.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/ColumnAssignment.h"

#include <QCoreApplication>

namespace bridge {

std::optional<AnswerTable> ShopTablesImport::readItems(const std::function<AnswerTable()>& read)
{
    AnswerTable table;
    try {
        table = read();
    } catch (const std::exception& e) {
        // A failed read is logged with the current shop's name and leaves the grid untouched.
        log_.writelogentry(QStringLiteral("Import ") + shops_.currentShop() + QStringLiteral(" abgebrochen: ")
                           + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    // The import reads the answer itself; the grid shows it.
    loadAnswer(grid_.grid(), table);
    grid_.stringgridvorbereiten();
    // Lets the window paint the loaded grid before the import goes on.
    QCoreApplication::processEvents();
    return table;
}

} // namespace bridge
