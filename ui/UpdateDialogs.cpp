/*
 * DownloadDialog shows file, source and target and counts elapsed seconds every 500 ms from
 * started until finished hides it; UpdateWizard only shows each status text. Both call
 * processEvents after showing, so the dialog paints while the caller goes on working.
 */
#include "ui/UpdateDialogs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

DownloadDialog::DownloadDialog(QWidget* parent) : QDialog(parent), text_(new QLabel), elapsed_(new QLabel)
{
    setObjectName(QStringLiteral("WebCopy1"));
    setWindowTitle(QStringLiteral("Downloading"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(elapsed_);
    tick_.setInterval(500);
    connect(&tick_, &QTimer::timeout, this, [this] { showElapsed(); });
}

void DownloadDialog::started(const QString& file, const QString& from, const QString& to)
{
    text_->setText(QStringLiteral("File : ") + file + QStringLiteral("\nfrom ") + from + QStringLiteral("\nto ") + to);
    clock_.start();
    showElapsed();
    tick_.start();
    show();
    QCoreApplication::processEvents();
}

void DownloadDialog::finished(bool /*ok*/)
{
    tick_.stop();
    elapsed_->setText(elapsed_->text() + QStringLiteral("  completed"));
    hide();
}

void DownloadDialog::showElapsed()
{
    // Whole seconds by integer division: 2999 ms shows "Elapsed time : 2 s".
    elapsed_->setText(QStringLiteral("Elapsed time : %1 s").arg(clock_.elapsed() / 1000));
}

UpdateWizard::UpdateWizard(QWidget* parent) : QDialog(parent), text_(new QLabel)
{
    setObjectName(QStringLiteral("WebUpdateWizard1"));
    setWindowTitle(QStringLiteral("VelmoUpdate"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
}

void UpdateWizard::status(const QString& text)
{
    text_->setText(text);
    show();
    QCoreApplication::processEvents();
}
