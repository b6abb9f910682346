#pragma once

#include <QString>

struct AppContext;

// The address between "ADR" (after the first "IP") and the next "</"; empty when a marker
// is missing.
QString ipFromEchoPage(const QString& page);

// Fetches the maker's IP-echo page and sets IPAdresse from it (empty on any failure);
// true when an address was found. An empty page address makes no request.
bool checkinternetconnection(AppContext& ctx);
