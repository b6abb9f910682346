#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct AppContext;
class Log;

// What the update wizard shows; it runs by itself and waits for nobody.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    virtual void updateStatus(const QString& text) = 0;
    // The new program file is in place: the program ends and must be started again.
    virtual void restartRequired() = 0;
};

// What the control file "/secure/RavudAzoro.INF" announces, one "key=value" per line:
// Version (e.g. 1.2.0), Url (https address of the new program file) and SHA256 (its hex digest).
struct UpdateAnnouncement {
    QString version;
    QString url;
    QByteArray sha256; // 32 bytes
};

// The announcement of a control file; nothing when a key is missing or malformed.
std::optional<UpdateAnnouncement> parseControlFile(const QByteArray& text);

// The update check of the start-up step: a newer announced version is downloaded over
// verified HTTPS, checked against its SHA-256 and put in place of the program file in one
// rename; the old file stays beside it as "<program>.old" until the next start.
class SelfUpdate {
public:
    SelfUpdate(AppContext& ctx, Log& log, UpdateView& view, QString programFile, QString currentVersion);

    // Removes the old program file that an update left behind.
    void removeOldProgram() const;
    // True when a new program file is in place and the program must restart.
    bool check();

private:
    bool install(const UpdateAnnouncement& a);

    AppContext& ctx_;
    Log& log_;
    UpdateView& view_;
    QString programFile_;
    QString currentVersion_;
};
