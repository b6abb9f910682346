#pragma once

#include <QString>

class IniFile;

// Addresses of the maker's servers, kept in "RavudAzoro.ini", section "Hersteller", so that
// an installation can point them elsewhere (an empty value switches that service off).
namespace maker {

QString hilfeUrl(const IniFile& ini);        // online help page
QString kundenportalUrl(const IniFile& ini); // customer portal page
QString ipEchoUrl(const IniFile& ini);       // page that echoes the caller's address
QString updateServer(const IniFile& ini);    // base address of the support files and the update control file

} // namespace maker
