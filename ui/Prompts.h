#pragma once

#include <QString>

class QWidget;

// Asks a question with the buttons "Ja" and "Nein"; true for "Ja".
bool askJaNein(QWidget* parent, const QString& text);
// Tells the person why an action was refused.
void showRefusal(QWidget* parent, const QString& text);
