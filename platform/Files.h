#pragma once

#include <QDateTime>
#include <QString>

// File-system helpers. Folder values carry a trailing "/".
namespace files {

// Creates one folder level when it is missing; the result is the folder's existence.
bool ensureFolder(const QString& folder);

// Restricts a file (0600) or folder (0700) to its owner; false when that failed.
bool makePrivate(const QString& path);

QString withTrailingSlash(const QString& folder);

// The path of a file name inside a folder, a backslash read as a separator too (names stored
// by Windows programs); empty when the name is empty, absolute, names a drive or leads out of
// the folder.
QString pathInside(const QString& folder, const QString& name);

// Everything up to and including the last "/" ("" when there is none).
QString folderPart(const QString& path);

// A file time as the file system of the original compares it: two-second resolution.
QDateTime twoSecondResolution(const QDateTime& t);

} // namespace files
