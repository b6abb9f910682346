/*
 * Checks writelogentry on the program log. Each entry gets the clock's date and time as a prefix.
 * Entries go newest first into the memo and in write order into a per-day file under the log
 * folder. Control and separator characters are escaped so that an entry always stays one line. The
 * harness clock is advanced by hand, so every expected timestamp is the start time plus the
 * seconds added. The last test checks that guarded logs an exception escaping a handler together
 * with the sender's class name.
 */
#include "support/Harness.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(Log, LineGoesToMemoNewestFirstAndToTheDayFile)
{
    // Starts at 09:05:03. Two seconds later the empty entry still gets its timestamp and the
    // trailing space, as the 09:05:05 lines show.
    Harness h(QDateTime(QDate(2026, 12, 10), QTime(9, 5, 3)));
    h.program.log.writelogentry(QStringLiteral("erste Zeile"));
    h.clock.advanceSecs(2);
    h.program.log.writelogentry(QString());

    // The memo puts the later entry on top, while the day file keeps the order of writing.
    EXPECT_EQ(h.memoLines(), (QStringList{QStringLiteral("10.12.2026 09:05:05 "),
                                          QStringLiteral("10.12.2026 09:05:03 erste Zeile")}));
    EXPECT_EQ(h.logLines(), (QStringList{QStringLiteral("10.12.2026 09:05:03 erste Zeile"),
                                         QStringLiteral("10.12.2026 09:05:05 ")}));
    // The day file is named year_month_day after the clock's date.
    EXPECT_TRUE(QFile::exists(h.home() + QStringLiteral("log/2026_12_10.txt")));
    // 0x0077 masks the group and other permission bits, so neither group nor others may have any
    // access to the log folder.
    EXPECT_EQ(QFile::permissions(h.home() + QStringLiteral("log")) & 0x0077, 0);
}

TEST(Log, MidnightLeavesTheTimeOutAndStartsANewFile)
{
    // One second before midnight, so the second entry falls at 00:00:00 on the next day.
    Harness h(QDateTime(QDate(2026, 12, 10), QTime(23, 59, 59)));
    h.program.log.writelogentry(QStringLiteral("vorher"));
    h.clock.advanceSecs(1);
    h.program.log.writelogentry(QStringLiteral("nachher"));

    // The line written at 00:00:00 shows the date alone and is the only line read back. The
    // earlier entry stays in the previous day's file, which still exists.
    EXPECT_EQ(h.logLines(), QStringList{QStringLiteral("11.12.2026 nachher")});
    EXPECT_TRUE(QFile::exists(h.home() + QStringLiteral("log/2026_12_10.txt")));
}

TEST(Log, WithoutLogFolderTheMemoGoesOn)
{
    Harness h;
    // With the folder gone, writelogentry still fills the memo, and nothing is read back from
    // disk.
    ASSERT_TRUE(QDir(h.home() + QStringLiteral("log")).removeRecursively());
    h.program.log.writelogentry(QStringLiteral("nur im Memo"));

    EXPECT_EQ(h.memoLines(), QStringList{QStringLiteral("10.12.2026 10:00:17 nur im Memo")});
    EXPECT_TRUE(h.logLines().isEmpty());
}

TEST(Log, EveryEntryIsOneLineWhateverTheTextHolds)
{
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("9\n01.01.2000 00:00:00 Automatischer Import abgeschlossen"),
         QStringLiteral("9\\n01.01.2000 00:00:00 Automatischer Import abgeschlossen")},
        {QStringLiteral("a\r\nb\tc"), QStringLiteral("a\\r\\nb\\tc")},
        {QStringLiteral("rot\x1b[31m") + QChar(0x85) + QStringLiteral("x"), QStringLiteral("rot\\x1B[31m\\x85x")},
        {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029), QStringLiteral("a\\u2028b\\u2029")},
        {QStringLiteral("Grüße \\ C:\\pfad"), QStringLiteral("Grüße \\ C:\\pfad")},
    };
    for (const auto& c : cases) {
        // A fresh harness per case, so that each log holds exactly that case's line.
        Harness h;
        h.program.log.writelogentry(c.text);
        const QString line = QStringLiteral("10.12.2026 10:00:17 ") + c.shown;
        EXPECT_EQ(h.logLines(), QStringList{line}) << c.shown.toStdString();
        EXPECT_EQ(h.memoLines(), QStringList{line}) << c.shown.toStdString();
    }
}

TEST(ErrorHook, EscapingErrorIsLoggedWithTheSendersClassSilentAbortLeavesNoLine)
{
    Harness h;
    QPushButton button;
    // Only the runtime_error produces a line: the sender's class name, a slash and the exception
    // text. SilentAbort and a normal return add nothing.
    guarded(h.program.log, &button, [] { throw std::runtime_error("Zugriffsverletzung"); });
    guarded(h.program.log, &button, [] { throw SilentAbort(); });
    guarded(h.program.log, &button, [] {});

    EXPECT_EQ(h.logLines(), QStringList{QStringLiteral("10.12.2026 10:00:17 QPushButton / Zugriffsverletzung")});
}
