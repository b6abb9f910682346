/*
 * Shared helpers that build the exchange window's pages: UTF-8 text, combo boxes filled from fixed
 * pairs or from a dataset, a left-packed row of widgets, a resizable scroll wrapper, and hiding a
 * control together with its settings-form row. They keep no state. Each builder returns a new
 * widget without a parent, so it is owned by whichever layout or widget the caller puts it in.
 */
#include "ui/exchange/FormParts.h"

#include "platform/db/DataSet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSignalBlocker>

namespace exchangeui {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// items points at count pairs: column 0 becomes the shown caption and column 1 the item's data.
QComboBox* valueList(const char* const (*items)[2], std::size_t count)
{
    auto* box = new QComboBox;
    for (std::size_t i = 0; i < count; ++i)
        box->addItem(u(items[i][0]), u(items[i][1]));
    return box;
}

void fillLookup(QComboBox& box, const DataSet& list, const QString& keyField, const QString& textField)
{
    // The blocker keeps clear() and the refill from sending index-change signals to connected
    // slots. A closed dataset leaves the box empty.
    const QSignalBlocker block(&box);
    box.clear();
    if (!list.isOpen())
        return;
    const int k = list.fieldIndex(keyField);
    // An empty textField gives t = -1, so the items show only the key.
    const int t = textField.isEmpty() ? -1 : list.fieldIndex(textField);
    // A missing key field (k < 0) adds no items. Each item stores the key as its data. With a text
    // field the caption is the key, two spaces and the text; for example, key 14 and text "netto"
    // give "14  netto".
    for (int r = 0; r < list.recordCount() && k >= 0; ++r) {
        const QString key = list.data(list.index(r, k), Qt::EditRole).toString();
        const QString text = t < 0 ? key : key + QStringLiteral("  ") + list.data(list.index(r, t), Qt::EditRole).toString();
        box.addItem(text, key);
    }
}

QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets)
        l->addWidget(x);
    // The trailing stretch keeps the widgets packed to the left.
    l->addStretch();
    return w;
}

QScrollArea* scrolled(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

void setRowShown(QWidget& control, bool shown)
{
    control.setVisible(shown);
    // Walks up from the control, because it may sit inside a row widget. The first ancestor that
    // has a position in its parent's QFormLayout gets its whole row toggled, label included. If no
    // ancestor does, only the control's own visibility changes.
    for (QWidget* w = &control; w->parentWidget(); w = w->parentWidget()) {
        auto* form = qobject_cast<QFormLayout*>(w->parentWidget()->layout());
        int row = -1;
        QFormLayout::ItemRole role{};
        if (form)
            form->getWidgetPosition(w, &row, &role);
        if (row >= 0) {
            form->setRowVisible(row, shown);
            return;
        }
    }
}

} // namespace exchangeui
