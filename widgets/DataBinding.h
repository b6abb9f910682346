#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <vector>

class DataSet;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QSpinBox;

// Binds edits to the fields of a dataset's current row, in place of data-aware controls:
// the controls follow the current row, and what the user types goes into the row.
class DataBinding : public QObject {
    Q_OBJECT
public:
    explicit DataBinding(DataSet& dataSet, QObject* parent = nullptr);

    void bind(QLineEdit* edit, const QString& field);
    // A floating-point column in the German form ("10,5"): only a number can be typed, and it
    // goes into the row as a number; an empty edit stores NULL.
    void bindNumber(QLineEdit* edit, const QString& field);
    // Check box of an integer or Boolean column: ticked stores `on`, cleared stores `off`.
    void bind(QCheckBox* box, const QString& field, const QVariant& on = 1, const QVariant& off = 0);
    // Drop-down whose items carry the stored value as item data; a free-text box stores its text.
    void bind(QComboBox* box, const QString& field);
    void bind(QSpinBox* box, const QString& field);
    void bind(QDateTimeEdit* edit, const QString& field);
    void bind(QLabel* label, const QString& field);

    // Shows the current row's values in every bound control.
    void refresh();

private:
    void add(std::function<void()> show);

    DataSet& ds_;
    std::vector<std::function<void()>> shows_;
    bool showing_ = false;
};
