#pragma once

#include "core/DM2.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
struct AppContext;

// Tries the given connection values on a connection of its own; true when it stands. It never
// creates a file: a missing embedded ERP file fails.
bool verbindungTesten(const db::ConnectionValues& values, const QString& programFolder);

// Connection-settings dialog: the settings row "Mandant01" and the central file folder.
// The row is written on every close.
class TNetzwerkeinstellungen : public QDialog {
    Q_OBJECT
public:
    TNetzwerkeinstellungen(AppContext& ctx, TDM2& dm, QWidget* parent = nullptr);
    ~TNetzwerkeinstellungen() override;

    void btnVerbindungtestenClick();
    void bt3einstellenClick();
    void DBText3Click();
    void ButtonHilfeClick();
    // "speichern": posts the row being edited.
    void speichernClick();
    bool editing() const { return editing_; }

    // Shown after a failed connection: closing asks whether to end the program.
    void askToEndOnClose(bool ask) { askToEnd_ = ask; }
    // The person chose to end the program when closing.
    bool endProgram() const { return endProgram_; }

    // FormCloseQuery: every way of closing posts the row.
    void done(int result) override;

private:
    QWidget* buildToolBar();
    QWidget* buildConnectionPanel(QWidget* parent);
    QWidget* buildFolderPanel(QWidget* parent);
    void setEditing(bool on);
    void showRow();
    void postRow();
    void copyConnectionValues();

    AppContext& ctx_;
    TDM2& dm_;
    LocalSysdat row_;
    QLineEdit* server_ = nullptr;
    QLineEdit* database_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QComboBox* driver_ = nullptr;
    QLabel* folder_ = nullptr;
    QAction* speichern_ = nullptr;
    bool editing_ = false;
    bool askToEnd_ = false;
    bool endProgram_ = false;
};
