/*
 * Static helpers read JSON values as text or as German-formatted numbers, round commercially, load
 * grid number formats and turn title clicks into the dataset's sort text. translation restyles a
 * window's fonts and colours and centres it on its parent before its first showing. It then
 * attaches a SizeKeeper, which restores the saved geometry at once and writes it back when the
 * window closes. The value-list methods convert between the run's records and their Wertliste
 * forms, and log through the shared Logbuch any setting that could not be read.
 */
#include "app/GF.h"

#include "app/AppContext.h"
#include "app/Hersteller.h"
#include "app/Log.h"
#include "platform/GermanFormat.h"
#include "platform/DataSet.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <array>
#include <cmath>

// ShowMessage starts as an information box with no parent window; it is a public member, so it can
// be replaced.
TGF::TGF(AppContext& ctx, Logbuch& log)
    : ShowMessage([](const QString& text) { QMessageBox::information(nullptr, QString(), text); }),
      ctx_(ctx), log_(log)
{
}

// ---- JSON values

QString TGF::GetValueFromJsonObject(const json::Value& JO, const QString& Bezeichner)
{
    const json::Value* v = JO.find(Bezeichner);
    if (!v)
        return {};
    const QString text = v->text();
    // Qt::CaseInsensitive is what makes "NULL" or "Null" come back empty; any other text, such as
    // "nullable", is returned unchanged.
    return text.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0 ? QString() : text;
}

QString TGF::GetValueFromJson(const json::Value& JV, const QString& Bezeichner)
{
    // Only this entry point checks the type; GetValueFromJsonObject calls find on whatever value
    // it is given.
    if (!JV.isObject())
        throw json::TypeError();
    return GetValueFromJsonObject(JV, Bezeichner);
}

double TGF::GetNumberFromJsonObject(const json::Value& JO, const QString& Bezeichner)
{
    const json::Value* v = JO.find(Bezeichner);
    if (!v)
        return 0;
    // Example: "1234.5" becomes "1234,5" and reads as 1234.5. A text the German parser cannot read
    // gives 0, the same as a missing key.
    QString text = v->text().left(17);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return german::strToFloat(text).value_or(0);
}

// ---- rounding

double TGF::roundkfm(double alterwert, int kommastellen)
{
    // Only the factors for 0 to 6 decimals exist, and kommastellen is negated to index them, so -2
    // picks 100. Any kommastellen above 0 or below -6 falls back to factor 1 and rounds to a whole
    // number.
    static constexpr std::array<double, 7> factors{1, 10, 100, 1000, 10000, 100000, 1000000};
    const int i = -kommastellen;
    const double f = i >= 0 && i < int(factors.size()) ? factors[std::size_t(i)] : 1;
    // The bias just above a half lets values stored just below a half round up.
    double t = 0;
    // The bias is added away from zero by sign, and trunc then cuts toward zero. Example: 2.345
    // with kommastellen -2 gives 234.5 + 0.5000001 = 235.0000001, trunc 235, result 2.35. -2.345
    // gives -235.0000001, trunc -235, result -2.35. A zero value leaves t at 0.
    if (alterwert > 0)
        t = alterwert * f + 0.5000001;
    else if (alterwert < 0)
        t = alterwert * f - 0.5000001;
    return std::trunc(t) / f;
}

// ---- grids

void TGF::SetDisplayFormat(grid::DataGrid& tempgrid, const db::Connection& erp)
{
    // Each row maps a field name to its format. QHash::insert replaces an earlier entry, so when a
    // Datenfeld repeats, the last row read wins.
    QSqlQuery q = erp.exec(QStringLiteral("select Datenfeld, Formatierung from Zahlenformatierung"));
    QHash<QString, QString> formats;
    while (q.next())
        formats.insert(q.value(0).toString(), q.value(1).toString());
    tempgrid.gridModel().setFloatFormats(std::move(formats));
}

void TGF::wwgridautosize(QTableView& tempgrid)
{
    // Our grids have no row-indicator column, so every column is sized.
    const int columns = tempgrid.model() ? tempgrid.model()->columnCount() : 0;
    for (int i = 0; i < columns; ++i) {
        tempgrid.resizeColumnToContents(i);
        // The 25 pixels are added after the fit to content, so each column ends 25 pixels wider
        // than its widest shown cell or title.
        tempgrid.setColumnWidth(i, tempgrid.columnWidth(i) + 25);
    }
}

void TGF::wwgridsortier(grid::DataGrid& tempgrid, const QString& feld, bool ctrl)
{
    // The check comes before any sort change, so a memo field never reaches the sort text. guarded
    // catches SilentAbort and only restores the cursor, so the message box is the only sign of the
    // refusal.
    if (tempgrid.isMemo(feld)) {
        ShowMessage(QStringLiteral("Nach dieser Spalte kann leider nicht sortiert werden."));
        throw SilentAbort();
    }
    // The new text replaces the dataset's whole sort text; because it is built from the current
    // one, a Ctrl click can extend the sort.
    tempgrid.dataSet().setSortText(grid::nextSortText(tempgrid.dataSet().sortText(), feld, ctrl));
}

void TGF::wwgridTitel(const grid::DataGrid& tempgrid, const QString& Field, grid::TitleImage& image)
{
    const QString sort = tempgrid.dataSet().sortText();
    // The three rules run in order, and each later match overwrites the image. A sort text "Name
    // DESC" also contains "Name", so Ascending is set first and Descending then replaces it. A
    // column that has a title menu and is also sorted shows the sort arrow, not the menu image.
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
    // Comparing with the application palette also catches widgets still on the default colour; a
    // colour a widget was given on its own is left alone.
    if (c == Qt::black || c == QApplication::palette().color(QPalette::WindowText)) {
        p.setColor(QPalette::WindowText, kTextColour);
        w.setPalette(p);
    }
}

void panelColour(QWidget& w)
{
    if (w.autoFillBackground())
        return; // a colour of its own
    QPalette p = w.palette();
    p.setColor(QPalette::Window, kPanelColour);
    w.setPalette(p);
    // Auto-fill is what makes the Window colour paint. It also marks the page, so a later pass
    // skips it at the check above.
    w.setAutoFillBackground(true);
}

void restylePageControl(QTabWidget& tabs)
{
    QFont f = tabs.font();
    f.setFamily(kFont);
    // Tab widgets get a fixed 9-point size besides the font family. The text colour is set per tab
    // index, and each page gets the panel background.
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
    // A grid counts as having a menu when it shows a custom context menu, or uses its actions as
    // the menu and has at least one. Only then does it get the hint and the menu title colour on
    // its header; otherwise it gets an empty tooltip and black titles.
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
    // Every widget gets the font family; labels, check boxes, radio buttons, tab widgets and table
    // views also get their own rules.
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
    // Making the form the parent ties the keeper's lifetime to the window, and the event filter
    // sees the form's own events.
    SizeKeeper(QWidget& form, QString file) : QObject(&form), form_(form), file_(std::move(file))
    {
        form.installEventFilter(this);
    }

    void load()
    {
        const IniFile ini(file_);
        const QString s = form_.objectName();
        const auto read = [&](const char* key) { return ini.readString(s, QLatin1String(key), QString()).toInt(); };
        // A missing or non-numeric value reads as 0. The saved geometry is therefore applied only
        // when both width and height are positive; otherwise the window keeps its size.
        if (read("Width") <= 0 || read("Height") <= 0)
            return;
        form_.setGeometry(read("Left"), read("Top"), read("Width"), read("Height"));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Saving on Close records the geometry as it is when the window closes; returning false
        // lets the close go on.
        if (watched == &form_ && event->type() == QEvent::Close)
            save();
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
        // The object name is the section, so windows that share an object name share one saved
        // geometry.
        ini.save();
    }

    QWidget& form_;
    QString file_;
};

} // namespace

void TGF::translation(QWidget& formname)
{
    // Centring happens only while the window is hidden and has a parent, over that parent's
    // top-level window. A visible or parentless window keeps its position, and a saved geometry
    // from load overrides the centring.
    if (!formname.isVisible() && formname.parentWidget()) {
        QRect r = formname.frameGeometry();
        r.moveCenter(formname.parentWidget()->window()->frameGeometry().center());
        formname.move(r.topLeft());
    }
    setFontName(formname);
    // findChildren returns every descendant, not only direct children, so nested tab pages and
    // grids are restyled too.
    const QList<QWidget*> children = formname.findChildren<QWidget*>();
    // The list is walked from last to first. Afterwards a new SizeKeeper owned by the window loads
    // its geometry from FormIniDatei; each call to translation adds one more keeper.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        restyle(**it);
    (new SizeKeeper(formname, ctx_.FormIniDatei))->load();
}

void TGF::hilfeaufruf(const QString& /*urlpart*/)
{
    const IniFile none{QString()};
    // Without a program ini, the lookup is given an IniFile built from an empty path. An empty URL
    // opens nothing.
    const QString url = hersteller::hilfeUrl(ctx_.ProgrammIni ? *ctx_.ProgrammIni : none);
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url));
}

// ---- value lists

void TGF::LARLISTtoRECORD()
{
    // Adressebild is saved before the record is rebuilt from the list and put back afterwards, so
    // whatever the list holds for it is discarded.
    const QString bild = LAR.Adressebild;
    LAR = wertliste::lieferanschrift(LARLIST);
    LAR.Adressebild = bild;
}

void TGF::RSELISTtoRECORD()
{
    QStringList problems;
    // Each problem text gets the prefix and a log line of its own; when there are no problems,
    // nothing is logged.
    RSE = wertliste::sonstigeEinstellungen(RSELIST, problems);
    for (const QString& p : problems)
        log_.writelogentry(QStringLiteral("Sonstige_Einstellungen: ") + p);
}
