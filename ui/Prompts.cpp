/*
 * Message boxes titled with the title of the parent's window, or untitled without a parent;
 * askJaNein relabels its two buttons "Ja" and "Nein".
 */
#include "ui/Prompts.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace {

QString titleOf(const QWidget* parent)
{
    return parent ? parent->window()->windowTitle() : QString();
}

} // namespace

bool askJaNein(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, titleOf(parent), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Nein"));
    // "Nein" is the default, so pressing Enter answers no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void showRefusal(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, titleOf(parent), text);
}
