#pragma once

#include <QString>

// The customer portal page, given the ERP's e-mail address as "?Email=" when there is one.
// The address is percent-encoded, so "+" and "&" reach the portal as typed.
QString kundenloginAdresse(const QString& portalPage, const QString& email);
