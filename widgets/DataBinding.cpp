/*
 * Ties widgets to fields of one DataSet. Each bind registers a show function, which runs at once
 * and again on every row change, value change or model reset. Each bind also connects the widget's
 * user signal to write back into the current row, and only when a row exists. showing_ stops
 * refreshes from nesting and lets the combo, spin and date handlers ignore changes caused by
 * showing. shows_ only grows and holds the widget pointers, so bound widgets must outlive the
 * binding's refreshes.
 */
#include "widgets/DataBinding.h"

#include "platform/db/DataSet.h"
#include "platform/text/GermanFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>

DataBinding::DataBinding(DataSet& dataSet, QObject* parent) : QObject(parent), ds_(dataSet)
{
    connect(&ds_, &DataSet::currentChanged, this, &DataBinding::refresh);
    connect(&ds_, &DataSet::valuesChanged, this, &DataBinding::refresh);
    connect(&ds_, &QAbstractItemModel::modelReset, this, &DataBinding::refresh);
}

void DataBinding::add(std::function<void()> show)
{
    shows_.push_back(std::move(show));
    shows_.back()();
}

void DataBinding::refresh()
{
    // A show that changes the dataset, and so fires valuesChanged, does not start a second pass.
    if (showing_)
        return;
    showing_ = true;
    for (const auto& show : shows_)
        show();
    showing_ = false;
}

namespace {

// The value of the current row, or nothing when the dataset has no row or lacks the field.
QVariant currentValue(const DataSet& ds, const QString& field)
{
    if (!ds.isOpen() || ds.currentRow() < 0 || !ds.hasField(field))
        return {};
    return ds.value(field);
}

} // namespace

void DataBinding::bind(QLineEdit* edit, const QString& field)
{
    add([this, edit, field] {
        const QSignalBlocker block(edit);
        const QString t = currentValue(ds_, field).toString();
        if (edit->text() != t)
            edit->setText(t);
    });
    // textEdited fires only on typing, not on setText, so shows are never written back.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& t) {
        if (ds_.currentRow() >= 0)
            ds_.setValue(field, t);
    });
}

void DataBinding::bindNumber(QLineEdit* edit, const QString& field)
{
    // Accepts an optional sign, digits and one decimal comma, including unfinished input such as
    // "10,".
    static const QRegularExpression form(QStringLiteral("[+-]?[0-9]*(,[0-9]*)?"));
    edit->setValidator(new QRegularExpressionValidator(form, edit));
    add([this, edit, field] {
        const QVariant v = currentValue(ds_, field);
        const std::optional<double> typed = german::strToFloat(edit->text());
        // What is being typed stays as typed ("10," while it reads 10).
        if (v.isNull() ? edit->text().isEmpty() : (typed && *typed == v.toDouble()))
            return;
        const QSignalBlocker block(edit);
        edit->setText(v.isNull() ? QString() : german::floatToStr(v.toDouble()));
    });
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& t) {
        if (ds_.currentRow() < 0)
            return;
        // Empty text stores null. Text that does not parse stores nothing.
        if (t.isEmpty())
            ds_.setValue(field, QVariant());
        else if (const std::optional<double> v = german::strToFloat(t))
            ds_.setValue(field, *v);
    });
}

void DataBinding::bind(QCheckBox* box, const QString& field, const QVariant& on, const QVariant& off)
{
    add([this, box, field, on] {
        const QSignalBlocker block(box);
        const QVariant v = currentValue(ds_, field);
        box->setChecked(!v.isNull() && v.toString() == on.toString());
    });
    connect(box, &QCheckBox::clicked, this, [this, field, on, off](bool checked) {
        if (ds_.currentRow() >= 0)
            ds_.setValue(field, checked ? on : off);
    });
}

void DataBinding::bind(QComboBox* box, const QString& field)
{
    add([this, box, field] {
        const QSignalBlocker block(box);
        const QVariant v = currentValue(ds_, field);
        // Items are matched by their stored value. If none matches, an editable box shows the raw
        // text, and a fixed box shows no selection.
        const int i = v.isNull() ? -1 : box->findData(v.toString());
        if (i >= 0)
            box->setCurrentIndex(i);
        else if (box->isEditable())
            box->setEditText(v.toString());
        else
            box->setCurrentIndex(-1);
    });
    const auto store = [this, box, field] {
        if (ds_.currentRow() < 0)
            return;
        // Stores the matching item's data when it has any, otherwise the text itself. With the
        // protocol list, for example, "SFTP" stores "2".
        const int i = box->findText(box->currentText());
        ds_.setValue(field, i >= 0 && box->itemData(i).isValid() ? box->itemData(i) : QVariant(box->currentText()));
    };
    connect(box, &QComboBox::activated, this, store);
    if (box->isEditable())
        connect(box, &QComboBox::editTextChanged, this, [this, store] {
            if (!showing_)
                store();
        });
}

void DataBinding::bind(QSpinBox* box, const QString& field)
{
    add([this, box, field] {
        const QSignalBlocker block(box);
        // A null or missing value reads as 0.
        box->setValue(currentValue(ds_, field).toInt());
    });
    connect(box, &QSpinBox::valueChanged, this, [this, field](int v) {
        if (ds_.currentRow() >= 0 && !showing_)
            ds_.setValue(field, v);
    });
}

void DataBinding::bind(QDateTimeEdit* edit, const QString& field)
{
    // An empty value is the edit's lowest date shown as a blank; it reads back as empty.
    edit->setSpecialValueText(QStringLiteral(" "));
    add([this, edit, field] {
        const QSignalBlocker block(edit);
        const QDateTime t = db::toDateTime(currentValue(ds_, field));
        // The lowest date stands for empty. Picking it back writes null, and any other date is
        // stored as is.
        edit->setDateTime(t.isValid() ? t : edit->minimumDateTime());
    });
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this, edit, field](const QDateTime& t) {
        if (ds_.currentRow() >= 0 && !showing_)
            ds_.setValue(field, t == edit->minimumDateTime() ? QVariant() : QVariant(t));
    });
}

void DataBinding::bind(QLabel* label, const QString& field)
{
    // Display only; there is no write-back.
    add([this, label, field] { label->setText(currentValue(ds_, field).toString()); });
}
