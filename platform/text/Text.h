#pragma once

#include <QString>

namespace text {

// Blanks and control characters (codes 0 to 32) taken off both ends.
QString trimControls(const QString& s);

} // namespace text
