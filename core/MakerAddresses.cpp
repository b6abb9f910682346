/*
 * Reads each server address from the section "Hersteller" of the given INI file. A built-in
 * address is passed to readString as the default for each key.
 */
#include "core/MakerAddresses.h"

#include "platform/text/IniFile.h"

namespace maker {
namespace {

// One section name, shared by all four lookups.
const QString kSection = QStringLiteral("Hersteller");

} // namespace

QString hilfeUrl(const IniFile& ini)
{
    return ini.readString(kSection, QStringLiteral("Hilfe"), QStringLiteral("https://hilfe.ravudazoro.de/hilfe2/ravudazoro.htm"));
}

QString kundenportalUrl(const IniFile& ini)
{
    return ini.readString(kSection, QStringLiteral("Kundenportal"),
                          QStringLiteral("https://hilfe.ravudazoro.de/kundenportal/index.html"));
}

QString ipEchoUrl(const IniFile& ini)
{
    return ini.readString(kSection, QStringLiteral("IPEcho"), QStringLiteral("https://www.ravudazoro.de/myip.php"));
}

QString updateServer(const IniFile& ini)
{
    return ini.readString(kSection, QStringLiteral("Server"), QStringLiteral("https://www.ravudazoro.de"));
}

} // namespace maker
