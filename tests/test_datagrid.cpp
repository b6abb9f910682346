/*
 * Tests the DataGrid widget over an SQLite-backed DataSet. Each test starts from a fresh database
 * holding three Artikel rows, with Langtext marked as memo and title clicks routed through
 * guarded() to WindowHelpers::wwgridsortier. ShowMessage is replaced so messages collect in a list
 * instead of opening dialogs. The tests click header sections with synthetic mouse events and read
 * back the dataset's sort text, the cell texts of the grid model and its header data. They cover
 * sorting, title images, number formats, layouts in an IniFile, translation styling, computed
 * columns and the title menu's filter and column choice.
 */
#include "widgets/WindowHelpers.h"
#include "core/Log.h"
#include "widgets/DataGrid.h"
#include "platform/db/DataSet.h"
#include "platform/text/IniFile.h"
#include "support/Harness.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class DataGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database file lives in the harness home, so each test gets its own file.
        db.open({{}, h.home() + QStringLiteral("grid.db"), {}, {}, QStringLiteral("SQLite")}, QString());
        // "Kurz Text" has a blank in its name, which is why the sort tests expect it in brackets.
        db.exec(QStringLiteral("CREATE TABLE Artikel (Artikelnummer NVARCHAR(20), [Kurz Text] NVARCHAR(20), "
                               "Preis FLOAT, Menge INTEGER, Langtext NVARCHAR(4000))"));
        // Rows go in as B, A, C so that the unsorted order differs from every sorted order the
        // tests expect.
        db.exec(QStringLiteral("INSERT INTO Artikel VALUES ('B', 'y', 1234.5, 2, 'l1'), ('A', 'x', 0.5, 2, 'l2'), "
                               "('C', 'x', -7, 1, 'l3')"));
        // Collects every message the helpers would show, for exact comparison in the refusal
        // tests.
        gf().ShowMessage = [this](const QString& text) { messages << text; };
        grid.setMemo(QStringLiteral("Langtext"));
        connect();
        ds.open(db, QStringLiteral("SELECT * FROM Artikel"));
        // Sized and shown so the header has laid out its sections, whose positions clickTitle uses
        // to place its clicks.
        grid.resize(800, 300);
        grid.show();
    }

    WindowHelpers& gf() { return *h.program.Windows; }

    // The exchange window wires title clicks through the error hook.
    void connect()
    {
        // The ctrl flag from the grid is passed on so wwgridsortier can append rather than
        // replace. guarded lets a refusal show its message without a log line.
        QObject::connect(&grid, &grid::DataGrid::titleClicked, &grid, [this](const QString& field, bool ctrl) {
            guarded(h.program.log, &grid, [&] { gf().wwgridsortier(grid, field, ctrl); });
        });
    }

    void clickTitle(const QString& field, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QHeaderView* header = grid.horizontalHeader();
        const int logical = grid.gridModel().fieldIndex(field);
        // Aims 5 pixels inside the section's left edge, half way down the header.
        const QPoint at(header->sectionViewportPosition(logical) + 5, header->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The press reports the left button held and the release reports none. The modifiers
            // go on both events, so a Ctrl click is seen as one.
            QMouseEvent e(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
            QApplication::sendEvent(header->viewport(), &e);
        }
    }

    // Reads the text the grid model displays, so display formats such as "1234,5" show in the
    // result rather than the stored number.
    QStringList column(const QString& field)
    {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << grid.model()->index(r, grid.gridModel().fieldIndex(field)).data().toString();
        return out;
    }

    // Members are built in declaration order. h must exist before db uses its home, and ds before
    // grid, which keeps a reference to it.
    Harness h;
    db::Connection db{QStringLiteral("grid-test")};
    DataSet ds;
    // Destroyed before ds because members are destroyed in reverse order, so the grid never
    // outlives its dataset.
    grid::DataGrid grid{ds};
    QStringList messages;
};

TEST_F(DataGridTest, SameTitleThreeTimesSortsAscendingDescendingAscending)
{
    const QString nr = QStringLiteral("Artikelnummer");
    clickTitle(nr);
    EXPECT_EQ(ds.sortText(), nr);
    EXPECT_EQ(column(nr), (QStringList{"A", "B", "C"}));
    // A second click on the same title turns the sort descending, and a third turns it ascending
    // again.
    clickTitle(nr);
    EXPECT_EQ(ds.sortText(), nr + QStringLiteral(" DESC"));
    EXPECT_EQ(column(nr), (QStringList{"C", "B", "A"}));
    clickTitle(nr);
    EXPECT_EQ(ds.sortText(), nr);
}

TEST_F(DataGridTest, CtrlClickAppendsAndBlanksGoInBrackets)
{
    // With no sort set, a Ctrl click starts the sort text with that column alone.
    clickTitle(QStringLiteral("Menge"), Qt::ControlModifier); // unsorted: that column alone
    EXPECT_EQ(ds.sortText(), QStringLiteral("Menge"));
    clickTitle(QStringLiteral("Kurz Text"), Qt::ControlModifier);
    EXPECT_EQ(ds.sortText(), QStringLiteral("Menge,[Kurz Text]"));
    clickTitle(QStringLiteral("Artikelnummer"), Qt::ControlModifier);
    // Sorting by Menge, then Kurz Text, then Artikelnummer puts C first (Menge 1), then A before B
    // (both Menge 2, with 'x' before 'y').
    EXPECT_EQ(column(QStringLiteral("Artikelnummer")), (QStringList{"C", "A", "B"}));
    // A column already in the sort is appended a second time rather than toggled, and a plain
    // click then replaces the whole sort text.
    clickTitle(QStringLiteral("Menge"), Qt::ControlModifier); // appended again
    EXPECT_EQ(ds.sortText(), QStringLiteral("Menge,[Kurz Text],Artikelnummer,Menge"));
    clickTitle(QStringLiteral("Menge"));
    EXPECT_EQ(ds.sortText(), QStringLiteral("Menge"));
}

TEST_F(DataGridTest, MemoColumnIsRefusedWithTheMessageAndNoLogLine)
{
    clickTitle(QStringLiteral("Artikelnummer"));
    const qsizetype lines = h.logLines().size();
    // The memo column is refused: one message, the sort text from the earlier click kept, and no
    // new log line.
    clickTitle(QStringLiteral("Langtext"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Nach dieser Spalte kann leider nicht sortiert werden.")});
    EXPECT_EQ(ds.sortText(), QStringLiteral("Artikelnummer"));
    EXPECT_EQ(h.logLines().size(), lines);
}

TEST_F(DataGridTest, TitleImagesFollowTheSortText)
{
    // Each title asks wwgridTitel for its image, and the header reports it as an int under
    // Qt::UserRole.
    grid.gridModel().setTitleImageRule([this](const QString& field) {
        grid::TitleImage image = grid::TitleImage::None;
        WindowHelpers::wwgridTitel(grid, field, image);
        return image;
    });
    const auto image = [this](const char* field) {
        return grid.model()->headerData(ds.fieldIndex(QString::fromLatin1(field)), Qt::Horizontal, Qt::UserRole).toInt();
    };
    ds.setSortText(QStringLiteral("Artikelnummer DESC,Menge"));
    EXPECT_EQ(image("Artikelnummer"), 175);
    EXPECT_EQ(image("Menge"), 174);
    // Preis is not in the sort text. Its value changes once the title menu is switched on, while
    // sorted columns keep theirs.
    EXPECT_EQ(image("Preis"), -1);
    grid.setTitleMenu(true);
    EXPECT_EQ(image("Preis"), 410);
    EXPECT_EQ(image("Menge"), 174);
}

TEST_F(DataGridTest, DisplayFormatsFromZahlenformatierungForFloatFieldsOnly)
{
    db.exec(QStringLiteral("CREATE TABLE Zahlenformatierung (Datenfeld NVARCHAR(50), Formatierung NVARCHAR(25))"));
    db.exec(QStringLiteral("INSERT INTO Zahlenformatierung VALUES ('Preis', '#,##0.00'), ('Menge', '0.00'), "
                           "('preis', '0.0')"));
    // Before formats are set, floats show with a decimal comma and no trailing zeros.
    EXPECT_EQ(column(QStringLiteral("Preis")), (QStringList{"1234,5", "0,5", "-7"}));
    WindowHelpers::SetDisplayFormat(grid, db);
    // Only the float column Preis takes a format. The integer column Menge keeps its plain texts
    // although it has a row, and the lower-case 'preis' row does not displace the '#,##0.00'
    // result.
    EXPECT_EQ(column(QStringLiteral("Preis")), (QStringList{"1.234,50", "0,50", "-7,00"}));
    EXPECT_EQ(column(QStringLiteral("Menge")), (QStringList{"2", "2", "1"}));
}

TEST(DisplayFormat, GermanRendering)
{
    struct Case {
        double value;
        const char* format;
        const char* expected;
    };
    // '.' groups thousands and ',' marks decimals. Rounding 999.999 to two places carries into a
    // new thousands group, "1.000,00", and the text after the number pattern, as in "#,##0 €", is
    // kept as it stands.
    const Case cases[] = {
        {1234567.891, "#,##0.00", "1.234.567,89"}, {0.5, "#,##0.00", "0,50"}, {-1234.5, "#,##0.00", "-1.234,50"},
        {1234.5, "0.00", "1234,50"},               {2.005, "0.0#", "2,0"},    {12, "#,##0 €", "12 €"},
        {0.004, "0.00", "0,00"},                   {999.999, "#,##0.00", "1.000,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid::formatNumber(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected)) << c.format;
}

TEST_F(DataGridTest, LayoutIsSavedAndLoadedAndSurvivesSorting)
{
    grid.setColumns({{QStringLiteral("Preis"), QStringLiteral("Preis €"), 90}, {QStringLiteral("Artikelnummer"), {}, 0}});
    // A width of 0 leaves Artikelnummer to autosize. The test then checks that sorting keeps that
    // width and the chosen column list.
    WindowHelpers::wwgridautosize(grid);
    const int autoWidth = grid.columnWidth(ds.fieldIndex(QStringLiteral("Artikelnummer")));
    clickTitle(QStringLiteral("Artikelnummer"));
    EXPECT_EQ(grid.columnWidth(ds.fieldIndex(QStringLiteral("Artikelnummer"))), autoWidth);
    EXPECT_EQ(grid.columns().size(), 2u);
    EXPECT_EQ(grid.columns()[0].field, QStringLiteral("Preis"));

    IniFile ini(h.home() + QStringLiteral("VUZIZERA.INI"));
    grid.saveLayout(ini, QStringLiteral("shopimportAS1a"));
    ASSERT_TRUE(ini.save());

    DataSet ds2;
    grid::DataGrid other(ds2);
    // The layout is loaded into a fresh grid before its dataset is opened. Titles, order and
    // widths must then match the saved grid.
    ASSERT_TRUE(other.loadLayout(IniFile(ini.path()), QStringLiteral("shopimportAS1a")));
    ds2.open(db, QStringLiteral("SELECT * FROM Artikel"));
    const auto shown = other.columns();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].field, QStringLiteral("Preis"));
    EXPECT_EQ(shown[0].title, QStringLiteral("Preis €"));
    EXPECT_EQ(shown[0].width, grid.columnWidth(ds.fieldIndex(QStringLiteral("Preis"))));
    EXPECT_EQ(shown[1].field, QStringLiteral("Artikelnummer"));
    EXPECT_EQ(shown[1].width, autoWidth);
    // An unknown section name yields false.
    EXPECT_FALSE(other.loadLayout(IniFile(ini.path()), QStringLiteral("ShopArtikelExport")));
}

TEST_F(DataGridTest, TranslationRestylesAndKeepsTheWindowSize)
{
    {
        QWidget form;
        form.setObjectName(QStringLiteral("DatenaustauschOnlineShops"));
        auto* label = new QLabel(QStringLiteral("Shop"), &form);
        // Reparented into the form so translation reaches the grid too. Without the custom context
        // menu the tooltip check would not apply.
        grid.setParent(&form);
        grid.setContextMenuPolicy(Qt::CustomContextMenu);
        gf().translation(form);
        EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(57, 98, 135));
        EXPECT_EQ(grid.toolTip(),
                  QStringLiteral("Spezielle Funktionen sind über das Kontextmenü (rechte Maustaste) verfügbar"));
        // The geometry set here is expected back in the next widget with the same object name.
        form.setGeometry(40, 50, 640, 480);
        form.show();
        form.close();
        // Taken back out before the form is destroyed, since a QWidget deletes its children and
        // the grid is a fixture member.
        grid.setParent(nullptr);
    }
    QWidget again;
    again.setObjectName(QStringLiteral("DatenaustauschOnlineShops"));
    gf().translation(again);
    EXPECT_EQ(again.size(), QSize(640, 480));
}

} // namespace

namespace {

// Answers the next input dialog that opens while `action` runs with `text`.
void answerInput(const std::function<void()>& action, const QString& text)
{
    // action() blocks inside the dialog's own event loop, so this timer firing every 10 ms within
    // that loop is what fills in and accepts the dialog.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            dialog->setTextValue(text);
            dialog->accept();
        }
    });
    poll.start(10);
    action();
}

QAction* menuAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    // Records a test failure and returns nullptr when no entry has that exact text.
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    return nullptr;
}

} // namespace

TEST_F(DataGridTest, ComputedColumnsShowTheirTextsFollowEditsAndRefuseSorting)
{
    // The computed column gives twice the row's Menge, read from the dataset at call time.
    grid.setComputedColumns({{QStringLiteral("Doppelt"), [this](int row) {
                                  return QString::number(ds.data(ds.index(row, ds.fieldIndex(QStringLiteral("Menge"))),
                                                                 Qt::EditRole).toInt() * 2);
                              }}});
    grid.setColumns({{QStringLiteral("Artikelnummer"), {}, 0}, {QStringLiteral("Doppelt"), QStringLiteral("2 x Menge"), 0}});
    const auto shown = grid.columns();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].field, QStringLiteral("Doppelt"));
    EXPECT_EQ(shown[1].title, QStringLiteral("2 x Menge"));
    EXPECT_EQ(column(QStringLiteral("Doppelt")), (QStringList{"4", "4", "2"}));

    // An edit of the row it is worked out from shows in the computed column.
    ds.setUpdateTable(QStringLiteral("Artikel"), {QStringLiteral("Artikelnummer")});
    // Row 2 is C, whose Menge of 1 is posted as 5, so its computed text goes from 2 to 10.
    ds.moveTo(2);
    ds.setValue(QStringLiteral("Menge"), 5);
    ds.post();
    EXPECT_EQ(column(QStringLiteral("Doppelt")), (QStringList{"4", "4", "10"}));

    // Sorting is by the dataset, which has no such column; the rows stay as they are.
    clickTitle(QStringLiteral("Doppelt"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Nach dieser Spalte kann leider nicht sortiert werden.")});
    EXPECT_TRUE(ds.sortText().isEmpty());

    // The computed column survives sorting and opening again.
    clickTitle(QStringLiteral("Artikelnummer"));
    // After sorting by Artikelnummer the rows are A, B, C, with Menge 2, 2, 5, giving 4, 4, 10.
    EXPECT_EQ(column(QStringLiteral("Doppelt")), (QStringList{"4", "4", "10"}));
    ds.open(db, QStringLiteral("SELECT * FROM Artikel WHERE Menge = 2"));
    EXPECT_EQ(column(QStringLiteral("Doppelt")), (QStringList{"4", "4"}));
    EXPECT_EQ(grid.columns().size(), 2u);
}

TEST_F(DataGridTest, TitleMenuFiltersRowsAndChoosesColumns)
{
    grid.setComputedColumns({{QStringLiteral("Kennung"), [this](int row) {
                                  return QStringLiteral("K-") + ds.index(row, 0).data().toString();
                              }}});
    grid.setColumns({{QStringLiteral("Artikelnummer"), {}, 0}, {QStringLiteral("Kurz Text"), {}, 0}});
    grid.setTitleMenu(true);
    int chosen = 0;
    QObject::connect(&grid, &grid::DataGrid::columnsChosen, [&chosen] { ++chosen; });

    QWidget owner;
    QMenu* menu = grid.createTitleMenu(QStringLiteral("Kurz Text"), &owner);
    QMenu* choice = menu->findChild<QMenu*>(QStringLiteral("Spaltenauswahl"));
    ASSERT_NE(choice, nullptr);
    QStringList offered;
    QStringList checked;
    for (QAction* a : choice->actions()) {
        offered << a->text();
        if (a->isChecked())
            checked << a->text();
    }
    // Data fields come in dataset order, then computed columns. Only the columns shown are
    // checked.
    EXPECT_EQ(offered, (QStringList{"Artikelnummer", "Kurz Text", "Preis", "Menge", "Langtext", "Kennung"}));
    EXPECT_EQ(checked, (QStringList{"Artikelnummer", "Kurz Text"}));

    // Showing a computed and taking away a data column.
    menuAction(choice, QStringLiteral("Kennung"))->trigger();
    menuAction(choice, QStringLiteral("Artikelnummer"))->trigger();
    EXPECT_EQ(chosen, 2);
    QStringList fields;
    for (const grid::Column& c : grid.columns())
        fields << c.field;
    EXPECT_EQ(fields, (QStringList{"Kurz Text", "Kennung"}));
    // The last shown column stays.
    EXPECT_TRUE(grid.chooseColumn(QStringLiteral("Kennung"), false));
    // Taking away the one remaining column is refused, and so is any field that does not exist.
    EXPECT_FALSE(grid.chooseColumn(QStringLiteral("Kurz Text"), false));
    EXPECT_FALSE(grid.chooseColumn(QStringLiteral("gibt es nicht"), true));
    EXPECT_EQ(grid.columns().size(), 1u);

    // The filter asks for a text; rows without it in that column are hidden, not dropped.
    const auto visible = [this] {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            if (!grid.isRowHidden(r))
                out << ds.index(r, 0).data().toString();
        return out;
    };
    // "X" matches rows A and C, whose Kurz Text is 'x', so the match ignores case. The rows are
    // hidden while recordCount stays 3.
    answerInput([&] { menuAction(menu, QString::fromUtf8("Filter für „Kurz Text“ …"))->trigger(); }, QStringLiteral("X"));
    EXPECT_EQ(grid.filter(QStringLiteral("Kurz Text")), QStringLiteral("X"));
    EXPECT_EQ(visible(), (QStringList{"A", "C"}));
    EXPECT_EQ(ds.recordCount(), 3);
    // Filters of two columns both apply, also after sorting, and lift together.
    grid.setFilter(QStringLiteral("Kennung"), QStringLiteral("k-c"));
    EXPECT_EQ(visible(), (QStringList{"C"}));
    clickTitle(QStringLiteral("Kurz Text"));
    EXPECT_EQ(visible(), (QStringList{"C"}));
    QMenu* again = grid.createTitleMenu(QStringLiteral("Kurz Text"), &owner);
    // One entry lifts the filters of both columns.
    menuAction(again, QStringLiteral("Alle Filter aufheben"))->trigger();
    EXPECT_EQ(visible().size(), 3);
}
