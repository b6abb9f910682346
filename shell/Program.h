#pragma once

#include "core/CoreObjects.h"

#include <memory>

class QTranslator;
class TForm1;
class TDatenaustauschOnlineShops;
class WindowHelpers;

// The objects that live for the whole run, created in this order by create(): the main
// window, the data module, the helper module and the schema checker.
class Program : public CoreObjects {
public:
    explicit Program(const Clock& clock);
    ~Program();

    void create();

    std::unique_ptr<TForm1> Form1;
    // The window half of the helper module.
    std::unique_ptr<WindowHelpers> Windows;
    // The exchange window, created by the first "Online-Shops" and kept for the run.
    std::unique_ptr<TDatenaustauschOnlineShops> DatenaustauschOnlineShops;

private:
    void loadQtTexts();

    // Qt's own texts (standard dialogs, context menus) in German, for the whole run.
    std::unique_ptr<QTranslator> qtTexts_;
};
