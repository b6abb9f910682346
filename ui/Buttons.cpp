/*
 * Creates a named push button whose clicks, when a callback is given, run that callback through
 * guarded().
 */
#include "ui/Buttons.h"

#include "core/Log.h"

#include <QPushButton>

QPushButton* guardedButton(Log& log, const QString& caption, const QString& name, std::function<void()> run,
                           const QObject* sender, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (run) {
        const QObject* named = sender ? sender : b;
        // The lambda holds log by reference, so the Log must outlive the button.
        QObject::connect(b, &QPushButton::clicked, b, [&log, named, run] { guarded(log, named, run); });
    }
    return b;
}
