#pragma once

#include <QString>
#include <memory>

struct AppContext;
class Log;
class ShopDefinitions;
namespace ftp {
class Session;
struct Settings;
}

namespace articles {

// The upload of one export file to the current shop's server by FTP, FTPS or SFTP. Every step
// goes to the log; nothing is raised and nobody is asked.
class FtpUpload {
public:
    FtpUpload(AppContext& ctx, Log& log, ShopDefinitions& shops);
    ~FtpUpload();

    // True when connecting, storing and disconnecting all succeeded. An upload asked for while
    // one runs (the window stays responsive meanwhile) is refused.
    bool ftphochladen(const QString& ftpdateiname);
    // What the last upload that failed logged about it, for the person who asked for it.
    const QString& lastFailure() const { return lastFailure_; }

    // Between these, the uploads of one step share their connection: it is closed (and
    // "FTP-Server-Verbindung getrennt" logged) by endStep instead of after each upload.
    void beginStep() { keepConnection_ = true; }
    void endStep();

private:
    bool checksPass(const QString& ftpdateiname);
    ftp::Settings settingsOfShop() const;
    void disconnect();

    AppContext& ctx_;
    Log& log_;
    ShopDefinitions& shops_;
    std::unique_ptr<ftp::Session> session_;
    bool keepConnection_ = false;
    bool uploading_ = false;
    QString lastFailure_;
};

} // namespace articles
