/*
 * Holds a delimited text as a Qt table model and, once prepared, shows it shifted by one label
 * column and one assignment row, with loadedCell mapping grid coordinates back to the text's own.
 * Edits and colours live in hashes keyed by packed row and column, so the loaded text is never
 * changed, and an edit wins over the text when a cell is read. prepare sizes the assignment row
 * from the text loaded at that moment, and a later load undoes the preparation.
 */
#include "exchange/grid/AssignmentGrid.h"

AssignmentGrid::AssignmentGrid(QObject* parent) : QAbstractTableModel(parent) {}

void AssignmentGrid::load(DelimitedText text)
{
    beginResetModel();
    text_ = std::move(text);
    source.clear();
    prepared_ = false;
    // Edits and colours are keyed by coordinates, so they go with the text they belonged to.
    assignment_.clear();
    edits_.clear();
    colours_.clear();
    endResetModel();
}

void AssignmentGrid::loadDelimited(const QByteArray& bytes, char separator)
{
    load(DelimitedText::parse(bytes, separator));
}

void AssignmentGrid::clear()
{
    load(DelimitedText());
}

void AssignmentGrid::prepare(const QStringList& targets, int width)
{
    beginResetModel();
    prepared_ = true;
    // Preparing shifts every cell by one row and one column, so the keys of earlier edits and
    // colours would point at other cells.
    edits_.clear();
    colours_.clear();
    // One entry per grid column: index 0 belongs to the label column, and index c holds the
    // assignment of file column c - 1.
    assignment_ = QStringList(text_.columnCount() + 1);
    assignment_[0] = QStringLiteral("Feldzuweisung");
    targets_ = targets;
    width_ = width;
    zeileVon = QStringLiteral("2");
    // rows() already counts the assignment row here; for a five-line file it is 6, so the range
    // runs from "2" to "5".
    zeileBis = QString::number(rows() - 1);
    endResetModel();
    emit prepared();
}

int AssignmentGrid::rows() const
{
    return text_.rowCount() + (prepared_ ? 1 : 0);
}

int AssignmentGrid::columns() const
{
    return text_.columnCount() + (prepared_ ? 1 : 0);
}

QString AssignmentGrid::loadedCell(int row, int column) const
{
    if (!prepared_)
        return text_.cell(row, column);
    // Row 1 is tested before column 0, so its label cell shows assignment_[0] and not a row label.
    if (row == AssignmentRow)
        return column < assignment_.size() ? assignment_[column] : QString();
    if (column == 0)
        return row == 0 ? QString() : QStringLiteral("Zeile") + QString::number(row);
    // Row 0 keeps the file's title line; grid row r >= 2 reads file line r - 1, and grid column c
    // reads field c - 1.
    return text_.cell(row == 0 ? 0 : row - 1, column - 1);
}

QString AssignmentGrid::cell(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rows() || column >= columns())
        return QString();
    const auto edited = edits_.constFind(key(row, column));
    return edited != edits_.cend() ? *edited : loadedCell(row, column);
}

bool AssignmentGrid::cellEmpty(int row, int column) const
{
    const auto edited = edits_.constFind(key(row, column));
    if (edited != edits_.cend())
        return edited->isEmpty();
    if (!prepared_)
        return text_.cellEmpty(row, column);
    // The label column and the assignment row have no counterpart in the text, so their computed
    // value decides.
    if (row == AssignmentRow || column == 0)
        return loadedCell(row, column).isEmpty();
    return text_.cellEmpty(row == 0 ? 0 : row - 1, column - 1);
}

void AssignmentGrid::setCell(int row, int column, const QString& text)
{
    if (row < 0 || column < 0 || row >= rows() || column >= columns())
        return;
    // Assignment cells go to assignment_ and not to edits_, so assignment() and the column scan
    // see what was typed.
    if (prepared_ && row == AssignmentRow) {
        setAssignment(column, text);
        return;
    }
    edits_.insert(key(row, column), text);
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

CellColour AssignmentGrid::colour(int row, int column) const
{
    return colours_.value(key(row, column), CellColour::None);
}

void AssignmentGrid::setColour(int row, int column, CellColour colour)
{
    colours_.insert(key(row, column), colour);
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {ColourRole});
}

QString AssignmentGrid::assignment(int column) const
{
    return prepared_ && column >= 0 && column < assignment_.size() ? assignment_[column] : QString();
}

void AssignmentGrid::setAssignment(int column, const QString& target)
{
    if (!prepared_ || column < 0 || column >= assignment_.size())
        return;
    assignment_[column] = target;
    const QModelIndex i = index(AssignmentRow, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

QStringList AssignmentGrid::rangeItems() const
{
    QStringList items;
    for (int r = FirstDataRow; r < rows(); ++r)
        items.append(QString::number(r));
    return items;
}

QString AssignmentGrid::label1() const
{
    // Once prepared, this is the count without the label column, which is the file's field count.
    return QString::number(columns() - 1);
}

QString AssignmentGrid::label2() const
{
    // Leaves out the title and assignment rows; a five-line file gives "4".
    return QString::number(rows() - 2);
}

int AssignmentGrid::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows();
}

int AssignmentGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns();
}

QVariant AssignmentGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return cell(index.row(), index.column());
    if (role == ColourRole)
        return static_cast<int>(colour(index.row(), index.column()));
    return {};
}

bool AssignmentGrid::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Checking flags keeps a view from writing the title row or the label column of a prepared
    // grid, which setCell itself would accept.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    setCell(index.row(), index.column(), value.toString());
    return true;
}

Qt::ItemFlags AssignmentGrid::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Row 0 and column 0 are fixed once prepared.
    if (!prepared_ || (index.row() > 0 && index.column() > 0))
        f |= Qt::ItemIsEditable;
    return f;
}
