#pragma once

#include <QString>

struct AppContext;

// Opens the online help page; every help button opens the same page.
void hilfeaufruf(const AppContext& ctx, const QString& urlpart);
