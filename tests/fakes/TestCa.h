#pragma once

#include <QString>

// A certificate authority of its own for one test, made with the openssl command, and a
// server certificate it signed for 127.0.0.1 and localhost.
class TestCa {
public:
    // Writes the files into folder (which must exist); fails the test when openssl fails.
    explicit TestCa(const QString& folder);

    QString caFile;   // the CA certificate (PEM), to trust
    QString certFile; // the server certificate (PEM)
    QString keyFile;  // the server's private key (PEM)
};
