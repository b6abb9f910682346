/*
 * Helpers for the program's windows: number formats for grids read from the database, column
 * sizing, sorting by a title click and the title image that shows the sort, and restyling of a
 * whole window. translation sets one font family on the window and all its descendants, recolours
 * labels, tabs and tables, sizes and centres the window, then hands it to a SizeKeeper that
 * restores the saved geometry and writes it back to an ini file on each close.
 */
#include "widgets/WindowHelpers.h"

#include "platform/db/Database.h"
#include "platform/db/DataSet.h"
#include "platform/SilentAbort.h"
#include "platform/text/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

// By default messages go to a modal information box with no parent.
WindowHelpers::WindowHelpers(const QString& formIniDatei)
    : ShowMessage([](const QString& text) { QMessageBox::information(nullptr, QString(), text); }),
      formIniDatei_(formIniDatei)
{
}

// ---- grids

void WindowHelpers::SetDisplayFormat(grid::DataGrid& tempgrid, const db::Connection& erp)
{
    // Each row maps a field name to its display format; the result replaces any formats set before
    // and applies by exact field name.
    QSqlQuery q = erp.exec(QStringLiteral("select Datenfeld, Formatierung from Zahlenformatierung"));
    QHash<QString, QString> formats;
    while (q.next())
        formats.insert(q.value(0).toString(), q.value(1).toString());
    tempgrid.gridModel().setFloatFormats(std::move(formats));
}

void WindowHelpers::wwgridautosize(QTableView& tempgrid)
{
    // Our grids have no row-indicator column, so every column is sized.
    const int columns = tempgrid.model() ? tempgrid.model()->columnCount() : 0;
    for (int i = 0; i < columns; ++i) {
        tempgrid.resizeColumnToContents(i);
        // 25 pixels are added to each content width as room around the text.
        tempgrid.setColumnWidth(i, tempgrid.columnWidth(i) + 25);
    }
}

void WindowHelpers::wwgridsortier(grid::DataGrid& tempgrid, const QString& feld, bool ctrl)
{
    // Computed columns have no values in the dataset to sort by.
    if (tempgrid.isMemo(feld) || tempgrid.gridModel().isComputed(feld)) {
        ShowMessage(QStringLiteral("Nach dieser Spalte kann leider nicht sortiert werden."));
        // After the message the caller's action stops with SilentAbort, and the sort text stays as
        // it was.
        throw SilentAbort();
    }
    // The dataset's sort text is replaced, so a second click on Name turns "Name" into "Name
    // DESC".
    tempgrid.dataSet().setSortText(grid::nextSortText(tempgrid.dataSet().sortText(), feld, ctrl));
}

void WindowHelpers::wwgridTitel(const grid::DataGrid& tempgrid, const QString& Field, grid::TitleImage& image)
{
    const QString sort = tempgrid.dataSet().sortText();
    // The checks run in order and the later one wins: a sorted column shows its arrow even with
    // the title menu on, and Descending overrides Ascending because the text with " DESC" also
    // contains the field. When nothing applies, image keeps the caller's value.
    if (tempgrid.titleMenu())
        image = grid::TitleImage::TitleMenu;
    if (sort.contains(Field))
        image = grid::TitleImage::Ascending;
    if (sort.contains(Field + QStringLiteral(" DESC")))
        image = grid::TitleImage::Descending;
}

// ---- restyling

namespace {

const QString kFont = QStringLiteral("Arial");
const QColor kTextColour(57, 98, 135);    // 8872505
const QColor kPanelColour(226, 234, 241); // 15854306
const QColor kGridLines(192, 192, 192);   // 12632256
const QColor kMenuTitle(0, 102, 204);     // 13395456

void setFontName(QWidget& w)
{
    QFont f = w.font();
    f.setFamily(kFont);
    w.setFont(f);
}

// Black or the default text colour becomes the program's text colour.
void colourRule(QWidget& w)
{
    QPalette p = w.palette();
    const QColor c = p.color(QPalette::WindowText);
    // Only a colour still black or at the application's default is changed; any other colour
    // stays.
    if (c == Qt::black || c == QApplication::palette().color(QPalette::WindowText)) {
        p.setColor(QPalette::WindowText, kTextColour);
        w.setPalette(p);
    }
}

void panelColour(QWidget& w)
{
    // A widget that fills its own background keeps its colour.
    if (w.autoFillBackground())
        return; // a colour of its own
    QPalette p = w.palette();
    p.setColor(QPalette::Window, kPanelColour);
    w.setPalette(p);
    w.setAutoFillBackground(true);
}

void restylePageControl(QTabWidget& tabs)
{
    QFont f = tabs.font();
    f.setFamily(kFont);
    f.setPointSize(9);
    tabs.setFont(f);
    for (int i = 0; i < tabs.count(); ++i) {
        tabs.tabBar()->setTabTextColor(i, kTextColour);
        panelColour(*tabs.widget(i));
    }
}

void restyleGrid(QTableView& grid)
{
    setFontName(grid);
    grid.setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(kGridLines.name()));
    // A grid counts as having a menu when it uses a custom context menu or has actions for the
    // actions menu; then it gets the hint tooltip and coloured titles, otherwise black titles and
    // no tooltip.
    const bool menu = grid.contextMenuPolicy() == Qt::CustomContextMenu
        || (grid.contextMenuPolicy() == Qt::ActionsContextMenu && !grid.actions().isEmpty());
    grid.setToolTip(menu ? QStringLiteral("Spezielle Funktionen sind über das Kontextmenü (rechte Maustaste) verfügbar")
                         : QString());
    QPalette p = grid.horizontalHeader()->palette();
    p.setColor(QPalette::ButtonText, menu ? kMenuTitle : QColor(Qt::black));
    grid.horizontalHeader()->setPalette(p);
}

void restyle(QWidget& w)
{
    setFontName(w);
    // Every widget gets the font family; only labels, check boxes and radio buttons get the text
    // colour rule.
    if (qobject_cast<QLabel*>(&w) || qobject_cast<QCheckBox*>(&w) || qobject_cast<QRadioButton*>(&w))
        colourRule(w);
    else if (auto* tabs = qobject_cast<QTabWidget*>(&w))
        restylePageControl(*tabs);
    else if (auto* table = qobject_cast<QTableView*>(&w))
        restyleGrid(*table);
}

// Keeps a window's size and position in an ini file under the window's object name.
class SizeKeeper : public QObject {
public:
    SizeKeeper(QWidget& form, QString file) : QObject(&form), form_(form), file_(std::move(file))
    {
        form.installEventFilter(this);
    }

    void load()
    {
        const IniFile ini(file_);
        const QString s = form_.objectName();
        // A missing key reads as 0.
        const auto read = [&](const char* key) { return ini.readString(s, QLatin1String(key), QString()).toInt(); };
        // Without a saved positive size the window keeps the size translation gave it.
        if (read("Width") <= 0 || read("Height") <= 0)
            return;
        form_.setGeometry(read("Left"), read("Top"), read("Width"), read("Height"));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &form_ && event->type() == QEvent::Close)
            save();
        // Returning false lets the close go on as usual.
        return false;
    }

private:
    void save()
    {
        IniFile ini(file_);
        const QString s = form_.objectName();
        const QRect g = form_.geometry();
        ini.writeString(s, QStringLiteral("Left"), QString::number(g.x()));
        ini.writeString(s, QStringLiteral("Top"), QString::number(g.y()));
        ini.writeString(s, QStringLiteral("Width"), QString::number(g.width()));
        ini.writeString(s, QStringLiteral("Height"), QString::number(g.height()));
        // Each close writes the file at once.
        ini.save();
    }

    QWidget& form_;
    QString file_;
};

} // namespace

void WindowHelpers::translation(QWidget& formname)
{
    setFontName(formname);
    const QList<QWidget*> children = formname.findChildren<QWidget*>();
    // findChildren returns every descendant, not only direct children, so nested widgets are
    // restyled too.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        restyle(**it);
    // Until a size is saved, the window opens as large as its content asks, in the restyled font.
    formname.resize(formname.sizeHint().expandedTo(formname.minimumSize()));
    // Centring over the parent's top window happens only before the window is shown; a saved
    // geometry loaded next replaces both size and place. The SizeKeeper is a child of the window
    // and is deleted with it.
    if (!formname.isVisible() && formname.parentWidget()) {
        QRect r = formname.frameGeometry();
        r.moveCenter(formname.parentWidget()->window()->frameGeometry().center());
        formname.move(r.topLeft());
    }
    (new SizeKeeper(formname, formIniDatei_))->load();
}
