/*
 * Tests the fetching of support files and the program's self-update against a local HTTPS file
 * server that is trusted through a test CA. SupportFilesTest starts the harness, points the
 * Hersteller/Server entry of the program ini at that server and sets an IP address; SupportFiles
 * and SelfUpdate share the harness's context and log. Berichtsvorlagencheck is checked for which
 * files it fetches by modification date and for how it logs failed downloads. SelfUpdate is
 * checked for the control files it accepts, for the swap of the program file, and for the cases in
 * which it does nothing.
 */
#include "support/Harness.h"

#include "core/SelfUpdate.h"
#include "core/SupportFiles.h"
#include "fakes/FileServer.h"
#include "fakes/TestCa.h"
#include "platform/text/IniFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

// Readable texts in the failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

QByteArray content(const QString& path)
{
    QFile f(path);
    // A file that is absent or cannot be read yields the text "<missing>", so a comparison fails
    // with a readable value.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& data, const QDateTime& modified)
{
    QFile f(path);
    // ASSERT_TRUE here ends only this helper, not the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.flush(); // a later flush would stamp the file anew
    f.setFileTime(modified, QFileDevice::FileModificationTime);
}

// The log lines from the first that starts with `from` on, without the time.
QStringList linesWith(const QStringList& lines, const QString& part)
{
    // Keeps every line that contains part anywhere, with its first 20 characters cut off.
    QStringList out;
    for (const QString& l : lines)
        if (l.contains(part))
            out.append(l.mid(20));
    return out;
}

// A program folder after a start, trusting the test CA, whose maker server is a loopback peer.
class SupportFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.start();
        setServer(server.baseUrl());
        // A non-empty address; WithoutInternetThereIsNoCheck clears it to show that the update
        // check then sends no request.
        h.program.ctx.IPAdresse = q("127.0.0.1");
    }

    void setServer(const QString& url)
    {
        h.program.ctx.ProgrammIni->writeString(q("Hersteller"), q("Server"), url);
    }

    QString file(const char* name) const { return h.home() + q(name); }

    // Declaration order is construction order: the CA needs the harness's home, the server needs
    // the CA's files, and SupportFiles needs the harness's context and log.
    Headless h;
    TestCa ca{h.home()};
    FileServer server{ca.certFile, ca.keyFile};
    SupportFiles support{h.program.ctx, h.program.log, h};
};

// Files modified on this day count as current; the tests stamp the other files a day or more
// before it.
const QDate kProgramDate(2026, 11, 30);

TEST_F(SupportFilesTest, MissingAndOutdatedFilesAreFetchedAndCurrentOnesKept)
{
    server.serve("/secure/RavudAzoro/changelog.txt", "neu: changelog");
    server.serve("/secure/RavudAzoro/zezezudivuvA5.zip", "neu: A5");
    server.serve("/secure/RavudAzoro/dododovuzovE3.zip", "neu: E3");
    // The change log of the program's day is kept; a package from the day before its date is not.
    write(file("changelog.txt"), "alt: changelog", QDateTime(kProgramDate, QTime(0, 0, 1)));
    write(file("dododovuzovE3.zip"), "alt: E3", QDateTime(QDate(2017, 10, 11), QTime(23, 59)));

    support.Berichtsvorlagencheck(kProgramDate);

    EXPECT_EQ(content(file("changelog.txt")), "alt: changelog");
    EXPECT_EQ(content(file("zezezudivuvA5.zip")), "neu: A5");
    EXPECT_EQ(content(file("dododovuzovE3.zip")), "neu: E3");
    // zezezudivuvA5.zip, absent before, is fetched as well; the kept changelog is never requested,
    // and the two packages are asked for in this order.
    EXPECT_EQ(server.requested(),
              (std::vector<std::string>{"/secure/RavudAzoro/zezezudivuvA5.zip", "/secure/RavudAzoro/dododovuzovE3.zip"}));
    EXPECT_TRUE(linesWith(h.logLines(), q("Download fehlgeschlagen")).isEmpty());

    // A change log from the day before the program's date is fetched again.
    write(file("changelog.txt"), "alt: changelog", QDateTime(kProgramDate.addDays(-1), QTime(23, 0)));
    support.Berichtsvorlagencheck(kProgramDate);
    EXPECT_EQ(content(file("changelog.txt")), "neu: changelog");
}

TEST_F(SupportFilesTest, FailedDownloadsAreLoggedOncePerFileAndKeepWhatWasThere)
{
    // Each case breaks the download in its own way: a port nothing answers on, a 200000-byte
    // answer cut short, nothing added to the server, and http instead of https.
    const struct {
        const char* name;
        std::function<void()> trouble;
    } cases[] = {
        {"server down", [this] { setServer(q("https://127.0.0.1:1")); }},
        {"answer cut short", [this] {
             for (const char* f : {"/secure/RavudAzoro/changelog.txt", "/secure/RavudAzoro/zezezudivuvA5.zip",
                                   "/secure/RavudAzoro/dododovuzovE3.zip"}) {
                 server.serve(f, std::string(200000, 'x'));
                 server.truncate(f);
             }
         }},
        {"not found", [] {}},
        {"plain http", [this] { setServer(server.baseUrl().replace(q("https:"), q("http:"))); }},
    };
    for (const auto& c : cases) {
        // SetUp runs again for each case, calling h.start() and pointing the ini back at the
        // server, which undoes the previous case's setServer; before counts the failure lines so
        // far, so only this case's lines are compared.
        SupportFilesTest::SetUp();
        QFile::remove(file("changelog.txt"));
        QFile::remove(file("zezezudivuvA5.zip"));
        write(file("dododovuzovE3.zip"), "alt: E3", QDateTime(QDate(2016, 1, 1), QTime(12, 0)));
        const qsizetype before = linesWith(h.logLines(), q("Download fehlgeschlagen")).size();
        c.trouble();

        support.Berichtsvorlagencheck(kProgramDate);

        EXPECT_EQ(linesWith(h.logLines(), q("Download fehlgeschlagen")).mid(before),
                  (QStringList{q("Download fehlgeschlagen: changelog.txt"), q("Download fehlgeschlagen: zezezudivuvA5.zip"),
                               q("Download fehlgeschlagen: dododovuzovE3.zip")}))
            << c.name;
        // A failed download leaves no changelog.txt behind and keeps the old E3 package as it was.
        EXPECT_FALSE(QFile::exists(file("changelog.txt"))) << c.name;
        EXPECT_EQ(content(file("dododovuzovE3.zip")), "alt: E3") << c.name;
    }
}

TEST(ControlFile, AnnouncementNeedsVersionHttpsAddressAndDigest)
{
    const QByteArray digest = QByteArray(64, 'a');
    // An announcement needs a numeric version, an https address and a 64-character hex digest,
    // which is the hex length of a SHA-256; CRLF line endings are accepted.
    EXPECT_TRUE(parseControlFile("Version=1.2.0\r\nUrl=https://h/p\r\nSHA256=" + digest + "\r\n"));
    EXPECT_FALSE(parseControlFile("Version=1.2.0\nUrl=http://h/p\nSHA256=" + digest));
    EXPECT_FALSE(parseControlFile("Version=1.2.0\nUrl=https://h/p\nSHA256=abc"));
    EXPECT_FALSE(parseControlFile("Version=neu\nUrl=https://h/p\nSHA256=" + digest));
    EXPECT_FALSE(parseControlFile("<html>Fehler</html>"));
}

class SelfUpdateTest : public SupportFilesTest {
protected:
    void announce(const char* version, const QByteArray& program, const QByteArray& digestOf)
    {
        // The digest is taken of digestOf, not of program, so a case can announce a download whose
        // checksum does not match.
        server.serve("/download/ravudazoro", program.toStdString());
        server.serve("/secure/RavudAzoro.INF",
                     "Version=" + std::string(version) + "\r\nUrl=" + server.baseUrl().toStdString()
                         + "/download/ravudazoro\r\nSHA256="
                         + QCryptographicHash::hash(digestOf, QCryptographicHash::Sha256).toHex().toStdString() + "\r\n");
    }

    QString program = file("ravudazoro");
    // Declared after program, which it takes as the file to replace; 1.0.0 is the running version
    // that the announcement is compared with.
    SelfUpdate update{h.program.ctx, h.program.log, h, program, q("1.0.0")};
};

TEST_F(SelfUpdateTest, AVerifiedNewVersionReplacesTheProgramAndAsksForTheRestart)
{
    write(program, "alte Version", QDateTime::currentDateTime());
    announce("1.1.0", "neue Version", "neue Version");

    EXPECT_TRUE(update.check());

    EXPECT_EQ(content(program), "neue Version");
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    // The replaced program stays as .old until removeOldProgram runs, and no .new file is left
    // over.
    EXPECT_EQ(content(program + q(".old")), "alte Version");
    EXPECT_FALSE(QFile::exists(program + q(".new")));
    EXPECT_TRUE(h.restartAsked);
    EXPECT_EQ(linesWith(h.logLines(), q("versioninfo:")), (QStringList{q("newversioninfo:1.1.0"), q("curversioninfo:1.0.0")}));

    update.removeOldProgram();
    EXPECT_FALSE(QFile::exists(program + q(".old")));
}

TEST_F(SelfUpdateTest, NothingIsReplacedUnlessTheAnnouncementIsNewerAndTheDownloadMatchesIt)
{
    const struct {
        const char* name;
        const char* version;
        QByteArray digestOf;
        const char* logged; // "" when the check ends quietly
    } cases[] = {
        {"wrong checksum", "1.1.0", "etwas anderes", "Programmupdate verworfen: Prüfsumme stimmt nicht"},
        {"same version", "1.0.0", "neue Version", ""},
        {"older version", "0.9.0", "neue Version", ""},
    };
    for (const auto& c : cases) {
        write(program, "alte Version", QDateTime::currentDateTime());
        announce(c.version, "neue Version", c.digestOf);

        // The same update object runs every case, each time over a freshly written program file; a
        // case with an empty logged text must end with the no-new-version message as its last
        // update text.
        EXPECT_FALSE(update.check()) << c.name;

        EXPECT_EQ(content(program), "alte Version") << c.name;
        EXPECT_FALSE(QFile::exists(program + q(".old"))) << c.name;
        EXPECT_FALSE(h.restartAsked) << c.name;
        if (*c.logged)
            EXPECT_FALSE(linesWith(h.logLines(), q(c.logged)).isEmpty()) << c.name;
        else
            EXPECT_EQ(h.updateTexts.last(), q("Keine neue Version vorhanden.")) << c.name;
    }
}

TEST_F(SelfUpdateTest, WithoutInternetThereIsNoCheck)
{
    h.program.ctx.IPAdresse.clear();
    announce("1.1.0", "neue Version", "neue Version");
    EXPECT_FALSE(update.check());
    // Without an IP address, the check ends before any request and before its first log line.
    EXPECT_TRUE(server.requested().empty());
    EXPECT_TRUE(linesWith(h.logLines(), q("Prüfe auf Programmupdate")).isEmpty());
}

} // namespace
