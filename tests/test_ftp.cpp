/*
 * Tests the ftp module against fake FTP and SFTP servers running locally. It covers how remote
 * names and ports are derived, byte-exact uploads over plain FTP and explicit TLS in passive and
 * active mode, reuse of one session for several files, and how each failure is reported: reply
 * codes, timeouts and refused host keys. The helpers build every upload from files in a
 * QTemporaryDir. They give the client a password containing ';' and '"', and several tests check
 * that this password never shows up in an error text. A session is either connected explicitly
 * with connect() or connects by itself on the first store().
 */
#include "fakes/FtpServer.h"
#include "fakes/SftpServer.h"
#include "fakes/TestCa.h"
#include "platform/net/Ftp.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// Creates or truncates the file inside the temporary directory and returns its full path, which
// the tests pass to store() or use as knownHostsFile.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    // A fixed seed gives the same bytes on every run, so a failed comparison can be repeated;
    // bounded(256) yields every byte value, including CR, LF and NUL, which a text-mode transfer
    // would alter.
    QRandomGenerator gen(42);
    for (char& c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

// Defaults to plain FTP on the fake server's port; the log-in is the one each FtpServer here is
// started with, except where a test starts it with another password to get a refusal.
ftp::Settings settingsFor(const FtpServer& server, ftp::Security security = ftp::Security::Plain)
{
    ftp::Settings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.user = QStringLiteral("shop");
    s.password = QStringLiteral("geheim;\"x");
    s.security = security;
    return s;
}

// SFTP settings for the server, trusting the host keys listed in `knownHosts`.
ftp::Settings sftpSettingsFor(const SftpServer& server, const QTemporaryDir& local, const QString& knownHosts)
{
    ftp::Settings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.user = QStringLiteral("shop");
    s.password = QStringLiteral("geheim;\"x");
    s.security = ftp::Security::Sftp;
    // Every call writes to the same known_hosts path in the directory, so each case replaces the
    // previous case's file; an empty knownHosts gives an empty file.
    s.knownHostsFile = writeFile(local, QStringLiteral("known_hosts"), knownHosts.toUtf8());
    return s;
}

// Short timeouts make the failing cases end in seconds: a stalled transfer is given up after 2
// seconds without progress.
http::Options quickOptions(const QString& caFile = {})
{
    http::Options o;
    o.connectTimeoutSeconds = 5;
    o.stallTimeoutSeconds = 2;
    o.extraCaFile = caFile;
    return o;
}

// For uploads that are to go through: room for a machine busy with other tests.
http::Options roomyOptions(const QString& caFile)
{
    // Keeps the extra CA of quickOptions and only widens both timeouts to 20 seconds.
    http::Options o = quickOptions(caFile);
    o.connectTimeoutSeconds = 20;
    o.stallTimeoutSeconds = 20;
    return o;
}

} // namespace

// The prefix is joined to the file name without adding a separator, and only the local file name
// is kept: "/in" gives "/inShopArtikel_…", while "" leaves the bare name.
TEST(Ftp, RemoteNameIsThePrefixFollowedByTheFileName)
{
    const struct {
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"/in", "/inShopArtikel_2024_05_14_09_07_03.csv"},
        {"/in/", "/in/ShopArtikel_2024_05_14_09_07_03.csv"},
        {"", "ShopArtikel_2024_05_14_09_07_03.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ftp::remoteNameFor(QString::fromUtf8(c.prefix),
                                     QStringLiteral("/tmp/x/ShopArtikel_2024_05_14_09_07_03.csv")),
                  QString::fromUtf8(c.expected));
}

// Only explicit TLS on 990 is moved, to 21; any other port stays, and plain FTP keeps 990.
TEST(Ftp, ExplicitTlsMovesPort990ToThePlainPort)
{
    const struct {
        ftp::Security security;
        int port;
        int expected;
    } cases[] = {
        {ftp::Security::ExplicitTls, 990, 21}, {ftp::Security::ExplicitTls, 21, 21},
        {ftp::Security::ExplicitTls, 2121, 2121}, {ftp::Security::Plain, 990, 990},
    };
    for (const auto& c : cases) {
        ftp::Settings s;
        s.security = c.security;
        s.port = c.port;
        EXPECT_EQ(ftp::effectivePort(s), c.expected);
    }
}

// Binary uploads arrive byte for byte, over plain FTP and explicit TLS, passive and active
// (active FTPS only where libcurl protects its data connection; elsewhere it is refused).
// Text uploads go with their CR LF line ends, which this (Unix) server stores as LF.
TEST(Ftp, UploadsArriveByteForByteInEveryMode)
{
    QTemporaryDir local;
    const TestCa ca(local.path() + QLatin1Char('/'));
    const QByteArray bytes = randomBytes(700 * 1024);
    const QString file = writeFile(local, QStringLiteral("ShopArtikel_2026_12_10_10_00_17.csv"), bytes);
    QByteArray lines;
    for (int i = 0; i < 20000; ++i)
        lines += "A-" + QByteArray::number(i) + ";\"Becher\r\nKlassik\";19,99\r\n";
    const QString text = writeFile(local, QStringLiteral("text.csv"), lines);
    // The server's copy is expected with every CR LF turned into LF.
    const QByteArray storedText = QByteArray(lines).replace("\r\n", "\n");
    for (const bool tls : {false, true}) {
        // Without TLS the server gets empty certificate and key paths and serves plain FTP.
        FtpServer server(QStringLiteral("shop"), QStringLiteral("geheim;\"x"), FtpServer::Mode::Normal,
                         tls ? ca.certFile : QString(), tls ? ca.keyFile : QString());
        for (const bool passive : {true, false}) {
            SCOPED_TRACE(std::string(tls ? "FTPS " : "FTP ") + (passive ? "passive" : "active"));
            ftp::Settings s = settingsFor(server, tls ? ftp::Security::ExplicitTls : ftp::Security::Plain);
            s.passive = passive;
            ftp::Session session(s, roomyOptions(ca.caFile));
            // Passive and active mode write to different names on the same server root, so one
            // mode's file cannot pass the other mode's check.
            const QString remote = passive ? QStringLiteral("p.csv") : QStringLiteral("a.csv");
            // For active FTPS on a libcurl below the version checked here, store must throw and
            // leave no file on the server.
            if (tls && !passive && curl_version_info(CURLVERSION_NOW)->version_num < 0x080100) {
                EXPECT_THROW(session.store(file, remote), ftp::FtpError);
                EXPECT_FALSE(QFile::exists(server.root() + remote));
                continue;
            }
            ASSERT_NO_THROW(session.store(file, remote));
            EXPECT_EQ(fileBytes(server.root() + remote), bytes);

            // The text-mode session reuses the same settings, with only binary switched off.
            s.binary = false;
            ftp::Session textSession(s, roomyOptions(ca.caFile));
            for (const char* name : {"t1.csv", "t2.csv"}) // the second on the same connection
                ASSERT_NO_THROW(textSession.store(text, QString::fromLatin1(name)));
            EXPECT_EQ(fileBytes(server.root() + QStringLiteral("t1.csv")), storedText);
            EXPECT_EQ(fileBytes(server.root() + QStringLiteral("t2.csv")), storedText);
        }
    }
}

TEST(Ftp, OneSessionStoresSeveralFilesAndReplacesAnExistingOne)
{
    QTemporaryDir local;
    FtpServer server(QStringLiteral("shop"), QStringLiteral("geheim;\"x"));
    QDir(server.root()).mkdir(QStringLiteral("in"));
    // The existing file is longer than the new content, so the check below also shows that the
    // upload replaces the file instead of writing over its start.
    QFile old(server.root() + QStringLiteral("in/b.csv"));
    old.open(QIODevice::WriteOnly);
    old.write("old content that is longer than the new one");
    old.close();

    ftp::Session session(settingsFor(server), quickOptions());
    session.connect();
    EXPECT_TRUE(session.isConnected());
    // With no slash after "/in", the name lands in the root as ina.csv, while "/in/b.csv" goes
    // into the subdirectory.
    session.store(writeFile(local, QStringLiteral("a.csv"), "erste"), QStringLiteral("/ina.csv"));
    session.store(writeFile(local, QStringLiteral("b.csv"), "zweite"), QStringLiteral("/in/b.csv"));
    session.disconnect();
    EXPECT_FALSE(session.isConnected());
    EXPECT_EQ(fileBytes(server.root() + QStringLiteral("ina.csv")), QByteArray("erste"));
    EXPECT_EQ(fileBytes(server.root() + QStringLiteral("in/b.csv")), QByteArray("zweite"));
}

TEST(Ftp, FailuresNameTheirCause)
{
    QTemporaryDir local;
    const TestCa ca(local.path() + QLatin1Char('/'));
    // One 4 MiB random file serves all the cases that reach an upload.
    const QString file = writeFile(local, QStringLiteral("x.csv"), randomBytes(4 * 1024 * 1024));

    {
        SCOPED_TRACE("refused log-in");
        // The server expects another password, so the log-in is answered with 530, and the error
        // text must not contain the password that was sent.
        FtpServer server(QStringLiteral("shop"), QStringLiteral("anders"));
        ftp::Session session(settingsFor(server), quickOptions());
        try {
            session.connect();
            ADD_FAILURE() << "log-in accepted";
        } catch (const ftp::FtpError& e) {
            EXPECT_EQ(e.reply(), 530);
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("geheim")));
        }
        EXPECT_FALSE(session.isConnected());
    }
    {
        SCOPED_TRACE("full disk");
        // store() is called without connect(); it connects by itself, and the server in DiskFull
        // mode answers the upload with 552.
        FtpServer server(QStringLiteral("shop"), QStringLiteral("geheim;\"x"), FtpServer::Mode::DiskFull);
        ftp::Session session(settingsFor(server), quickOptions());
        try {
            session.store(file, QStringLiteral("x.csv"));
            ADD_FAILURE() << "upload accepted";
        } catch (const ftp::FtpError& e) {
            EXPECT_EQ(e.reply(), 552);
        }
    }
    {
        SCOPED_TRACE("stall mid-upload");
        // The server stops taking data partway through; the error must report a timeout, reached
        // under quickOptions' 2-second stall limit.
        FtpServer server(QStringLiteral("shop"), QStringLiteral("geheim;\"x"), FtpServer::Mode::Stall);
        ftp::Session session(settingsFor(server), quickOptions());
        try {
            session.store(file, QStringLiteral("x.csv"));
            ADD_FAILURE() << "upload finished";
        } catch (const ftp::FtpError& e) {
            EXPECT_TRUE(e.timedOut()) << e.what();
        }
    }
    {
        SCOPED_TRACE("server certificate of an unknown CA");
        FtpServer server(QStringLiteral("shop"), QStringLiteral("geheim;\"x"), FtpServer::Mode::Normal, ca.certFile,
                         ca.keyFile);
        // The certificate comes from the test CA, but quickOptions() passes no extra CA file here,
        // so the client rejects the certificate when connecting.
        ftp::Session session(settingsFor(server, ftp::Security::ExplicitTls), quickOptions());
        EXPECT_THROW(session.connect(), ftp::FtpError);
    }
    {
        SCOPED_TRACE("port 0");
        ftp::Settings s;
        s.host = QStringLiteral("127.0.0.1");
        // Port 0 with no user or password set must make connect throw.
        s.port = 0;
        ftp::Session session(s, quickOptions());
        EXPECT_THROW(session.connect(), ftp::FtpError);
    }
}

TEST(Ftp, SftpStoresFilesWhenTheHostKeyIsKnown)
{
    QTemporaryDir local;
    SftpServer server(QStringLiteral("shop"), QStringLiteral("geheim;\"x"));
    QDir(server.root()).mkdir(QStringLiteral("in"));
    const QByteArray bytes = randomBytes(700 * 1024);
    const QString file = writeFile(local, QStringLiteral("ShopArtikel_2026_12_10_10_00_17.csv"), bytes);
    // Text mode means nothing to SFTP: the file goes as it is.
    const QString text = writeFile(local, QStringLiteral("b.csv"), "a;b\r\nc;d\n");

    // The client trusts exactly the server's own key line; binary is switched off to show that
    // SFTP ignores text mode.
    ftp::Settings s = sftpSettingsFor(server, local, server.knownHostsLine() + QLatin1Char('\n'));
    s.binary = false;
    ftp::Session session(s, quickOptions());
    session.connect();
    EXPECT_TRUE(session.isConnected());
    session.store(file, QStringLiteral("/in/a.csv"));
    session.store(text, QStringLiteral("b.csv"));
    session.disconnect();
    EXPECT_EQ(fileBytes(server.root() + QStringLiteral("in/a.csv")), bytes);
    EXPECT_EQ(fileBytes(server.root() + QStringLiteral("b.csv")), QByteArray("a;b\r\nc;d\n"));
    // After a successful connection no host key is reported as refused.
    EXPECT_TRUE(session.refusedHostKey().isEmpty());
}

TEST(Ftp, SftpFailuresNameTheirCause)
{
    QTemporaryDir local;
    const QString file = writeFile(local, QStringLiteral("x.csv"), randomBytes(4 * 1024 * 1024));
    // A well-formed key of some other host.
    const QString otherKey = QStringLiteral(
        "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJIIYmZDOhPa1IsGSlM44tu9GftiAcwlwHY0DlP8v0zP");
    SftpServer server(QStringLiteral("shop"), QStringLiteral("geheim;\"x"));
    const QString known = server.knownHostsLine() + QLatin1Char('\n');
    // A known_hosts line in the bracketed host:port form that pairs this server's address with a
    // different key.
    const QString changed = QStringLiteral("[127.0.0.1]:") + QString::number(server.port()) + QLatin1Char(' ') + otherKey
        + QLatin1Char('\n');
    const struct {
        const char* what;
        QString knownHosts;
        const char* password;
        bool hostKeyRefused;
    } cases[] = {
        {"empty known_hosts", QString(), "geheim;\"x", true},
        {"another key for this host", changed, "geheim;\"x", true},
        {"wrong password", known, "anders", false},
    };
    // For each case: the server's fingerprint appears in the error text and in refusedHostKey()
    // exactly when the host key was refused; the password never appears in the text; the session
    // ends disconnected; and no file reaches the server.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ftp::Settings s = sftpSettingsFor(server, local, c.knownHosts);
        s.password = QString::fromUtf8(c.password);
        ftp::Session session(s, quickOptions());
        try {
            session.store(file, QStringLiteral("x.csv"));
            ADD_FAILURE() << "upload accepted";
        } catch (const ftp::FtpError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_EQ(message.contains(server.fingerprint()), c.hostKeyRefused) << e.what();
            EXPECT_EQ(session.refusedHostKey(), c.hostKeyRefused ? server.fingerprint() : QString());
            EXPECT_FALSE(message.contains(QStringLiteral("geheim"))) << e.what();
        }
        EXPECT_FALSE(session.isConnected());
        EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("x.csv")));
    }

    SCOPED_TRACE("stall mid-upload");
    SftpServer stalling(QStringLiteral("shop"), QStringLiteral("geheim;\"x"), SftpServer::Mode::Stall);
    // Here the known_hosts content is the key line without a trailing newline, and the stall must
    // still surface as a timeout that leaves the session disconnected.
    ftp::Session session(sftpSettingsFor(stalling, local, stalling.knownHostsLine()), quickOptions());
    try {
        session.store(file, QStringLiteral("x.csv"));
        ADD_FAILURE() << "upload finished";
    } catch (const ftp::FtpError& e) {
        EXPECT_TRUE(e.timedOut()) << e.what();
    }
    EXPECT_FALSE(session.isConnected());
}
