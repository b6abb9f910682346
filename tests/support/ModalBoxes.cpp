/*
 * Answers the message boxes an action opens, using a timer that polls every 10 ms. The timer can
 * only fire while action runs an event loop, such as a modal box's own loop. Each time it finds a
 * visible QMessageBox, it records the box and closes it.
 */
#include "support/ModalBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

std::vector<ShownBox> answerBoxes(const std::function<void()>& action, const QString& answer)
{
    std::vector<ShownBox> shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        ShownBox seen{box->text(), box->informativeText(), {}};
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            const QString text = b->text().remove(QLatin1Char('&'));
            seen.buttons.append(text);
            if (!answer.isEmpty() && text == answer)
                chosen = b;
        }
        shown.push_back(seen);
        // A named answer that no button carries rejects the box instead of accepting it.
        if (chosen)
            chosen->click();
        else if (answer.isEmpty())
            box->accept();
        else
            box->reject();
    });
    poll.start(10);
    action();
    return shown;
}
