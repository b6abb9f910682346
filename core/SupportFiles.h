#pragma once

#include <QDate>
#include <QString>

struct AppContext;
class Log;

// What the downloads show while they run: the transfer's progress dialog.
class DownloadView {
public:
    virtual ~DownloadView() = default;
    // from: the address without user information.
    virtual void downloadStarted(const QString& file, const QString& from, const QString& to) = 0;
    virtual void downloadFinished(bool ok) = 0;
};

// The support files of the program folder, fetched from the maker's server when they are
// missing or older than their date. The server is "Server" of the section "Hersteller" in
// "RavudAzoro.ini"; an empty value switches the downloads off. Only HTTPS with a verified
// certificate is used, and a file is replaced only by a download that arrived whole.
class SupportFiles {
public:
    SupportFiles(AppContext& ctx, Log& log, DownloadView& view);

    // Every support file in its order; the change log must not be older than the program file's date.
    void Berichtsvorlagencheck(const QDate& programDate);
    // One file: downloaded when it is missing or older than eintragdatum.
    void Berichtsvorlagendownload(const QString& zielpfad, const QString& eintragname, const QDate& eintragdatum);

private:
    AppContext& ctx_;
    Log& log_;
    DownloadView& view_;
};

// Replaces path with data through a temporary file in the same folder, so that the old file
// stays whole until the new one is complete. False when it could not be written.
bool replaceFile(const QString& path, const QByteArray& data);
