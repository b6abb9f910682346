/*
 * Starts the program twice with the same temporary home and Qt's offscreen platform: the second
 * start must end with exit code 1 and the German already-started message on standard error, while
 * the first keeps running.
 */
#include "support/Harness.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QFile>
#include <gtest/gtest.h>

TEST(SingleInstance, SecondStartIsRefusedAndTheFirstRunsOn)
{
    TempHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RAVUDAZORO_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(RAVUD_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted());
    // Wait until the first instance holds its lock.
    for (int i = 0; i < 100 && !QFile::exists(home.path() + QStringLiteral("RavudAzoro.lock")); ++i)
        QThread::msleep(50);

    // The lock wait above polls at most 100 times 50 ms, so 5 s, and goes on even if the lock file
    // never shows up.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(RAVUD_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("RavudAzoro wurde bereits gestartet")));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    first.waitForFinished(10000);
}
