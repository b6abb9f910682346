#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <QSet>
#include <QString>
#include <QTableView>

class QMenu;
#include <functional>
#include <vector>

class DataSet;
class IniFile;

namespace grid {

// Renders a number with a display format such as "#,##0.00" or "0.00" the German way
// (decimal comma, "." between thousands). Text around the digits is kept.
QString formatNumber(double value, const QString& format);

// The sort text after a click on the title of `feld`: a column name with a blank goes in
// brackets; without Ctrl the same column alone toggles to " DESC", with Ctrl it is appended.
QString nextSortText(const QString& current, QString feld, bool ctrl);

// Title images of a column, by the numbers of the main window's image list.
enum class TitleImage { None = -1, Ascending = 174, Descending = 175, TitleMenu = 410 };

// One shown column of a grid.
struct Column {
    QString field;
    QString title;
    int width = 0; // 0: as the view sizes it
};

// A column worked out for each row instead of read from the dataset; the caller supplies the
// text of a row.
struct ComputedColumn {
    QString field;
    std::function<QString(int row)> text;
};

// What the grid shows of its dataset: titles, number display formats, title images, and the
// computed columns after the dataset's own.
class GridModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    GridModel(DataSet& dataSet, QObject* parent);

    void setComputedColumns(std::vector<ComputedColumn> columns);
    bool isComputed(const QString& field) const;
    // The column of a field of the dataset or a computed one (case-insensitive), -1 when none.
    int fieldIndex(const QString& field) const;
    // Every field the grid can show: the dataset's, then the computed ones.
    QStringList allFields() const;

    void setTitles(QHash<QString, QString> titles); // by lower-case field name
    // Display formats of floating-point fields, by exact field name.
    void setFloatFormats(QHash<QString, QString> formats);
    void setTitleImageRule(std::function<TitleImage(const QString& field)> rule);
    QString fieldAt(int column) const;

    QVariant data(const QModelIndex& index, int role) const override;
    // Horizontal titles; Qt::DecorationRole gives the title image, Qt::UserRole its number.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int sourceColumns() const;
    // The computed column at a grid column, or null.
    const ComputedColumn* computedAt(int column) const;

    DataSet& ds_;
    std::vector<ComputedColumn> computed_;
    QHash<QString, QString> titles_;
    QHash<QString, QString> floatFormats_;
    std::function<TitleImage(const QString&)> titleImage_;
};

// The data grid of the exchange pages: a table view over a dataset whose titles can be
// clicked (with or without Ctrl) and whose column layout (which fields, in which order, with
// which width and title) is kept in an ini file section.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(DataSet& dataSet, QWidget* parent = nullptr);

    DataSet& dataSet() { return ds_; }
    const DataSet& dataSet() const { return ds_; }
    GridModel& gridModel() { return model_; }

    // The title menu (filter, column choice) of the grid is switched on; a right click on a
    // title opens it.
    bool titleMenu() const { return titleMenu_; }
    void setTitleMenu(bool on) { titleMenu_ = on; }
    // The title menu of the column of `field`, owned by `parent`.
    QMenu* createTitleMenu(const QString& field, QWidget* parent);

    // Columns worked out from each row, which the layout and the column choice may name.
    void setComputedColumns(std::vector<ComputedColumn> columns);

    // Shows only the rows whose text in `field` contains `text`, letter case ignored; an empty
    // text lifts that filter. The filters of several columns all apply. The dataset keeps
    // every row.
    void setFilter(const QString& field, const QString& text);
    void clearFilters();
    QString filter(const QString& field) const { return filters_.value(field.toLower()); }
    // Shows a field as the last column or takes its column away; the last shown column stays.
    // False when nothing changed.
    bool chooseColumn(const QString& field, bool shown);

    // Memo columns cannot be sorted.
    void setMemo(const QString& field, bool memo = true);
    bool isMemo(const QString& field) const;

    // The shown columns in their order; an empty list shows every field of the dataset.
    std::vector<Column> columns() const;
    void setColumns(std::vector<Column> columns);

    // The width that shows every shown column whole, with the row titles, frame and scroll bar.
    int columnsWidth() const;

    // Writes the shown columns into a section of the ini file (the caller saves the file).
    void saveLayout(IniFile& ini, const QString& section) const;
    // False (layout unchanged) when the section holds no columns.
    bool loadLayout(const IniFile& ini, const QString& section);

signals:
    void titleClicked(const QString& field, bool ctrl);
    // The person showed or took away a column through the title menu.
    void columnsChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepWidths();
    void applyLayout();
    void applyFilters();
    void askFilter(const QString& field);

    DataSet& ds_;
    GridModel model_;
    std::vector<Column> layout_;
    QHash<QString, int> widths_; // by lower-case field name, kept across resets
    QSet<QString> memo_;
    QHash<QString, QString> filters_; // by lower-case field name
    bool titleMenu_ = false;
    bool ctrlOnPress_ = false;
};

} // namespace grid
