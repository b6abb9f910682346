#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class QLabel;

// The progress dialog of the support-file downloads; it stays on top and never waits for a click.
class DownloadDialog : public QDialog {
public:
    explicit DownloadDialog(QWidget* parent);
    void started(const QString& file, const QString& from, const QString& to);
    void finished(bool ok);

private:
    void showElapsed();

    QLabel* text_;
    QLabel* elapsed_;
    QElapsedTimer clock_;
    QTimer tick_;
};

// The update wizard: it runs by itself and only shows how far it is.
class UpdateWizard : public QDialog {
public:
    explicit UpdateWizard(QWidget* parent);
    void status(const QString& text);

private:
    QLabel* text_;
};
