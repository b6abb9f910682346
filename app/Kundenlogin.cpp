/*
 * Reads the ERP's e-mail address from the first sysdat row, treating any database error as no
 * address, and builds the portal link that carries it.
 */
#include "app/Kundenlogin.h"

#include "platform/Database.h"

#include <QUrl>

QString sysdatEmail(const db::Connection& erp)
{
    try {
        return erp.scalar(erp.limitRows(QStringLiteral("SELECT Email FROM sysdat"), 1)).toString();
    } catch (const db::DbError&) {
        return {};
    }
}

QString kundenloginAdresse(const QString& portalPage, const QString& email)
{
    if (email.isEmpty())
        return portalPage;
    return portalPage + QStringLiteral("?Email=") + QString::fromLatin1(QUrl::toPercentEncoding(email));
}
