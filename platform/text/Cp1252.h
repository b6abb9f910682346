#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252 ("ANSI" in files and bodies that Windows peers read and write).
namespace cp1252 {

QString decode(const QByteArray& bytes);
// Characters without a Windows-1252 code become "?".
QByteArray encode(const QString& text);

} // namespace cp1252
