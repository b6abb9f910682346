/*
 * Opens the help address that maker::hilfeUrl takes from the program ini, or from an IniFile on an
 * empty path when none is loaded; an empty address opens nothing.
 */
#include "ui/Help.h"

#include "core/AppContext.h"
#include "core/MakerAddresses.h"
#include "platform/text/IniFile.h"

#include <QDesktopServices>
#include <QUrl>

void hilfeaufruf(const AppContext& ctx, const QString& /*urlpart*/)
{
    const IniFile none{QString()};
    const QString url = maker::hilfeUrl(ctx.ProgrammIni ? *ctx.ProgrammIni : none);
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url));
}
