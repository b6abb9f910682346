#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// A file's bytes, or "<missing>" when it cannot be read.
QByteArray fileBytes(const QString& path);

// Handles window messages until `done` holds or `ms` have passed; the last answer of `done`.
bool waitFor(const std::function<bool()>& done, int ms = 60000);
