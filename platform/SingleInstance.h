#pragma once

#include <QLockFile>
#include <QLocalServer>
#include <QObject>
#include <functional>
#include <memory>

// One running instance per program folder: a lock file decides, a local socket lets a
// second start bring the first one forward.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& programFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the only instance; otherwise the running one has been
    // asked to come forward.
    bool acquire();

    // Called in the running instance when a second start asks it to come forward.
    void onActivationRequest(std::function<void()> handler) { activate_ = std::move(handler); }

private:
    QString serverName_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> activate_;
};
