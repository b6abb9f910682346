#pragma once

#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "exchange/grid/GridImport.h"
#include "exchange/grid/OrderFileIntake.h"

#include <functional>

struct AppContext;
class Log;
class OrderRows;
class ShopDefinitions;
enum class Seite;

// The logic of the page "Schritt 2": the assignment grid `AdvStringGrid1`, its preparation and
// assignment, the grid order imports and the order file intake that fills it. Bridge answers
// are loaded into AdvStringGrid1 (loadDelimited) and prepared through `assignment`.
struct GridPage {
    GridPage(AppContext& ctx, Log& log, ShopDefinitions& shops, OrderRows& orders,
             std::function<void(Seite)> activatePage)
        : assignment(AdvStringGrid1, shops, log), imports(ctx, log, assignment, shops, orders),
          intake(ctx, log, shops, assignment, imports, std::move(activatePage))
    {
    }

    AssignmentGrid AdvStringGrid1;
    ColumnAssignment assignment;
    GridImport imports;
    OrderFileIntake intake;
};
