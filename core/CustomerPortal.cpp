/*
 * Appends the e-mail as a percent-encoded query value, or returns the page unchanged when the
 * e-mail is empty.
 */
#include "core/CustomerPortal.h"

#include <QUrl>

QString kundenloginAdresse(const QString& portalPage, const QString& email)
{
    if (email.isEmpty())
        return portalPage;
    return portalPage + QStringLiteral("?Email=") + QString::fromLatin1(QUrl::toPercentEncoding(email));
}
