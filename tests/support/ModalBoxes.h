#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// What a message box said while an action ran.
struct ShownBox {
    QString text;
    QString informativeText;
    QStringList buttons; // their texts without "&"
};

// Runs `action`; every message box it opens is recorded and answered with the button whose
// text (without "&") is `answer`, or with its default/accept button when `answer` is empty.
std::vector<ShownBox> answerBoxes(const std::function<void()>& action, const QString& answer = {});
