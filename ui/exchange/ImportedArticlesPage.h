#pragma once

#include <QWidget>
#include <functional>

class ArticleSync;
class DataSet;
class Log;
class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class WindowHelpers;
namespace grid {
class DataGrid;
}

// The page "Aus Shop importierte Artikel": the mirrored articles of the current shop, the
// stored answer of the current row as text and as a tree, and the run of the synchronisation.
class ImportedArticlesPage : public QWidget {
    Q_OBJECT
public:
    // linkGrid: the window's coupling of a grid with its dataset.
    ImportedArticlesPage(Log& log, WindowHelpers& windows, DataSet& rows, ArticleSync& sync,
                          const std::function<void(grid::DataGrid&)>& linkGrid, QWidget* parent = nullptr);

    // "JSON anzeigen": the stored answer of the current row as a tree, all nodes open.
    void AdvToolBarButton12Click();

private:
    QWidget* buildToolBar();

    Log& log_;
    WindowHelpers& windows_;
    DataSet& rows_;
    ArticleSync& sync_;
    grid::DataGrid* wwDBGrid10 = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* Label118 = nullptr;
};
