#pragma once

#include <QString>
#include <functional>

class Log;
class QObject;
class QPushButton;
class QWidget;

// A push button whose click runs `run` inside the error hook. The hook names `sender`'s class,
// or the button's own when sender is null. Without `run` the button does nothing yet.
QPushButton* guardedButton(Log& log, const QString& caption, const QString& name, std::function<void()> run,
                           const QObject* sender = nullptr, QWidget* parent = nullptr);
