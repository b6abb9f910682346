#pragma once

#include "platform/text/DelimitedText.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

// Background marks of the grid imports.
enum class CellColour : quint8 { None, Red, Green, Yellow };

// The column assignment grid: every cell is text. A loaded grid holds the file's lines from
// row 0 and its fields from column 0. Preparation adds the label column 0 and the assignment
// row 1, so that row 0 holds the column titles, row 1 the target name of each column and rows
// 2 onward the data, file line r in grid row r. The file's text is kept compactly; cells the
// user or an import changed are held beside it.
class AssignmentGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColourRole = Qt::UserRole + 1;
    static constexpr int AssignmentRow = 1;
    static constexpr int FirstDataRow = 2;

    explicit AssignmentGrid(QObject* parent = nullptr);

    // Empties the grid and loads text unprepared (cells from row 0, column 0).
    void load(DelimitedText text);
    void loadDelimited(const QByteArray& bytes, char separator = ';');
    void clear();

    // Inserts the label column and the assignment row, sets the labels, the target list,
    // the range pickers and the column width. The assignment row starts empty.
    void prepare(const QStringList& targets, int width);
    bool isPrepared() const { return prepared_; }

    // RowCount and ColCount of the grid (label column and assignment row included once prepared).
    int rows() const;
    int columns() const;

    QString cell(int row, int column) const;
    // No character at all in the cell.
    bool cellEmpty(int row, int column) const;
    void setCell(int row, int column, const QString& text);

    CellColour colour(int row, int column) const;
    void setColour(int row, int column, CellColour colour);

    // The assignment row (row 1) of a prepared grid; column 0 holds its label.
    QString assignment(int column) const;
    void setAssignment(int column, const QString& target);

    // The names the assignment cells offer, "[-]" first.
    const QStringList& targetList() const { return targets_; }
    int columnWidth() const { return width_; }

    // Where the text came from, for log lines (a file name); empty for a shop's answer.
    QString source;

    // "von dieser Datenzeile" and "bis zu dieser Datenzeile": texts the user may type over.
    QString zeileVon;
    QString zeileBis;
    // "2" ... RowCount - 1.
    QStringList rangeItems() const;
    // "Anzahl Spalten: " and "Anzahl Zeilen:".
    QString label1() const;
    QString label2() const;

    // QAbstractTableModel: what a view shows and edits.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A prepared grid's range pickers and labels changed.
    void prepared();

private:
    static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
    QString loadedCell(int row, int column) const;

    DelimitedText text_;
    bool prepared_ = false;
    QStringList assignment_;
    QHash<quint64, QString> edits_;
    QHash<quint64, CellColour> colours_;
    QStringList targets_;
    int width_ = 64;
};
