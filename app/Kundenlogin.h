#pragma once

#include <QString>

namespace db {
class Connection;
}

// The ERP's e-mail address (sysdat column Email); empty when the ERP has none or no sysdat.
QString sysdatEmail(const db::Connection& erp);

// The customer portal page, given the ERP's e-mail address as "?Email=" when there is one.
// The address is percent-encoded, so "+" and "&" reach the portal as typed.
QString kundenloginAdresse(const QString& portalPage, const QString& email);
