/*
 * Model for the log memo view: lines are stored oldest first and reversed only when read, so row 0
 * is the newest line and each new line is inserted as row 0.
 */
#include "widgets/LogMemo.h"

void LogMemo::addLine(const QString& line)
{
    beginInsertRows({}, 0, 0);
    lines_.push_back(line);
    endInsertRows();
}

void LogMemo::clear()
{
    beginResetModel();
    lines_.clear();
    endResetModel();
}

QStringList LogMemo::lines() const
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(lines_.size()));
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        out.append(*it);
    return out;
}

int LogMemo::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogMemo::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // Row 0 maps to the last stored line, row 1 to the one before it.
    return lines_[lines_.size() - 1 - static_cast<std::size_t>(index.row())];
}
