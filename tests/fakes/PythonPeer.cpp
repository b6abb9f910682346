/*
 * Runs a script from the fakes folder and reads "KEY value" lines from its output until PORT.
 * Failures are reported as test failures rather than exceptions, so port() then gives 0.
 */
#include "fakes/PythonPeer.h"

#include <gtest/gtest.h>

PythonPeer::PythonPeer(const QString& script, const QStringList& args)
{
    // The script's stderr goes to the test's own stderr.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(RAVUD_FAKES_DIR "/") + script} + args);
    if (!process_.waitForStarted(10000)) {
        ADD_FAILURE() << script.toStdString() << " did not start";
        return;
    }
    // Lines with no space, or one that starts with a space, are skipped, and a repeated key keeps
    // its last value. The loop ends at PORT or after 15 s without output.
    while (process_.waitForReadyRead(15000)) {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine().trimmed());
            const qsizetype blank = line.indexOf(QLatin1Char(' '));
            if (blank <= 0)
                continue;
            announced_.insert(line.left(blank), line.mid(blank + 1));
            if (line.startsWith(QLatin1String("PORT ")))
                return;
        }
    }
    ADD_FAILURE() << script.toStdString() << " announced no port";
}

PythonPeer::~PythonPeer()
{
    process_.kill();
    process_.waitForFinished(5000);
}
