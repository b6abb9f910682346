/*
 * Builds a throwaway certificate chain in the given folder by running openssl three times: a
 * self-signed CA certificate with its key, then a server key with a signing request, then the CA
 * signing that request with an extension file. The order matters, since the last step reads
 * ca.pem, ca.key, server.csr and server.ext written by the earlier ones.
 */
#include "fakes/TestCa.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// ASSERT_* can only return from a void function, so a failure here marks the test failed and
// returns from this helper. Merged channels put openssl's error text into the failure message.
void openssl(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    ASSERT_TRUE(p.waitForFinished(30000)) << "openssl did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

void writeExtensions(const QString& path)
{
    QFile ext(path);
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n");
}

} // namespace

TestCa::TestCa(const QString& folder)
    : caFile(folder + QStringLiteral("ca.pem")),
      certFile(folder + QStringLiteral("server.pem")),
      keyFile(folder + QStringLiteral("server.key"))
{
    // A P-256 elliptic curve key, written without a passphrase (-nodes), shared by the CA and the
    // server request.
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    openssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=Loopback Test CA"),
                                      QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                      QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    openssl(folder, QStringList{QStringLiteral("req")} + ecKey
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                      QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    writeExtensions(folder + QStringLiteral("server.ext"));
    // -CAcreateserial lets openssl write its own serial file next to the CA. The server
    // certificate lasts two days, like the CA.
    openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                     QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                     QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                     QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                     QStringLiteral("server.pem")});
}
