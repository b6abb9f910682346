#pragma once

#include <QString>
#include <cstddef>
#include <initializer_list>

class DataSet;
class QComboBox;
class QScrollArea;
class QWidget;

// Small building blocks the exchange window's pages share.
namespace exchangeui {

QString u(const char* s);
// A value list of (caption, stored value) items.
QComboBox* valueList(const char* const (*items)[2], std::size_t count);
// The list of a lookup box from its dataset, read without moving the list's current row.
void fillLookup(QComboBox& box, const DataSet& list, const QString& keyField, const QString& textField);
// The widgets side by side, left-aligned.
QWidget* row(std::initializer_list<QWidget*> widgets);
QScrollArea* scrolled(QWidget* content);
// Shows or hides a control; in a settings form with its label and example, the whole row.
void setRowShown(QWidget& control, bool shown);

} // namespace exchangeui
