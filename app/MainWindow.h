/*
 * TForm1 is the main window and also the StartupView that Startup writes to: status panels,
 * caption, info panel, connection dialog and change log. Its public start-up and action methods
 * let the start-up step and the actions run without a click or a timer tick.
 */
#pragma once

#include "app/Startup.h"

#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <array>
#include <memory>

class Program;

// The main window: menu, log memo, status bar and the change-log panel.
class TForm1 : public QMainWindow, public StartupView {
    Q_OBJECT
public:
    explicit TForm1(Program& program);
    ~TForm1() override;

    // Runs the start-up step now (the one-shot start-up timer calls it after the first show).
    void Timer1Timer();
    void ActNetzwerkeinstellungenExecute();
    void ActChangelogExecute();
    void ActBeendenExecute();

    QString statusPanelText(int index) const { return panels_.at(index)->text(); }
    bool changelogVisible() const;
    QTimer& startupTimer() { return Timer1; }

    // StartupView
    void setStatusPanel(int index, const QString& html) override;
    void setCaption(const QString& caption) override;
    void setInfoPanel(const QString& html) override;
    void showConnectionDialog() override;
    void showChangelog(const QString& text) override;
    void hideChangelog() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMenu();
    void buildStatusBar();
    void FormShow();
    void tickClock();
    void guard(const QObject* sender, const std::function<void()>& handler);

    Program& program_;
    // Created at the first show or the first Timer1Timer and kept for the window's life; the
    // action methods forward to it.
    std::unique_ptr<Startup> startup_;
    bool shown_ = false;

    QLabel* AdvInfoPanel = nullptr;
    QPlainTextEdit* memolog = nullptr;
    QStackedWidget* pages_ = nullptr;
    QPlainTextEdit* Memochangelog = nullptr;
    // Eight status-bar labels; statusPanelText and setStatusPanel check the index through at().
    std::array<QLabel*, 8> panels_{};
    QTimer Timer1;
    QTimer clockTick_;
};
