#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <vector>

// The lines of the log memo, newest first. Lines are only ever added, so they are kept in
// the order they came and shown from the back: a new line costs the same however long the
// run has been.
class LogMemo : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void addLine(const QString& line);
    void clear();
    // Every line, newest first.
    QStringList lines() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<QString> lines_;
};
