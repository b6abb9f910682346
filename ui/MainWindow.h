#pragma once

#include "core/Schedule.h"
#include "widgets/LogMemo.h"
#include "core/Startup.h"

#include <QLabel>
#include <QMainWindow>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class AnalogClock;
class DownloadDialog;
class UpdateWizard;
struct CoreObjects;
class QCheckBox;
class QSpinBox;
class QTimeEdit;

// The main window: menu, log memo, the schedule with its clock, status bar and the change-log
// panel.
class TForm1 : public QMainWindow, public StartupView, public ScheduleView {
    Q_OBJECT
public:
    explicit TForm1(CoreObjects& program);
    ~TForm1() override;

    // Runs the start-up step now (the one-shot start-up timer calls it after the first show).
    void Timer1Timer();
    void ActNetzwerkeinstellungenExecute();
    void ActChangelogExecute();
    void ActBeendenExecute();
    // Shows the exchange window (it creates itself on first use).
    void ActOnlineShopsExecute();
    void actHilfeExecute();
    void ActKundenloginExecute();

    // The exchange window installs how it is shown; until then "Online-Shops" is hidden and a
    // requested run waits in Automatiklauf.
    void setOnlineShops(std::function<void()> show);
    Schedule& schedule();

    QString statusPanelText(int index) const { return panels_.at(index)->text(); }
    bool changelogVisible() const;
    QTimer& startupTimer() { return Timer1; }

    // StartupView
    void setStatusPanel(int index, const QString& html) override;
    void setCaption(const QString& caption) override;
    void setInfoPanel(const QString& html) override;
    bool showConnectionDialog(bool afterFailure) override;
    void showChangelog(const QString& text) override;
    void hideChangelog() override;
    void alarmsetzen() override;
    void downloadStarted(const QString& file, const QString& from, const QString& to) override;
    void downloadFinished(bool ok) override;
    void updateStatus(const QString& text) override;
    void restartRequired() override;

    // ScheduleView
    void showScheduleSettings(int intervall, bool automatik, const QTime& abschaltzeit) override;
    void showLetzterLauf(const QDateTime& letzterLauf) override;
    void showNaechsterLauf(const QDateTime& naechsterLauf) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildMainPage();
    QWidget* buildSettingsPanel(QWidget* parent);
    QWidget* buildRunPanel(QWidget* parent);
    QWidget* buildChangelogPage();
    void buildMenu();
    void buildStatusBar();
    void FormShow();
    void tickClock();

    CoreObjects& program_;
    std::unique_ptr<Startup> startup_;
    std::unique_ptr<Schedule> schedule_;
    std::function<void()> onlineShops_;
    bool shown_ = false;

    QLabel* AdvInfoPanel = nullptr;
    DownloadDialog* WebCopy1 = nullptr;
    UpdateWizard* WebUpdateWizard1 = nullptr;
    LogMemo memoLines_;
    QListView* memolog = nullptr;
    QStackedWidget* pages_ = nullptr;
    QPlainTextEdit* Memochangelog = nullptr;
    QSpinBox* spinIntervall = nullptr;
    QCheckBox* checkAutomatik = nullptr;
    QTimeEdit* AdvAbschaltzeit = nullptr;
    AnalogClock* VrAnalogClock1 = nullptr;
    QLabel* lblLlauf = nullptr;
    QLabel* lblnlauf = nullptr;
    QAction* ActOnlineShops = nullptr;
    std::array<QLabel*, 8> panels_{};
    QTimer Timer1;
    QTimer clockTick_;
};
