#include "widgets/WindowHelpers.h"
#include "core/Log.h"
#include "widgets/DataGrid.h"
#include "platform/db/DataSet.h"
#include "platform/text/IniFile.h"
#include "support/Harness.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class DataGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open({{}, h.home() + QStringLiteral("grid.db"), {}, {}, QStringLiteral("SQLite")}, QString());
        db.exec(QStringLiteral("CREATE TABLE Artikel (Artikelnummer NVARCHAR(20), [Kurz Text] NVARCHAR(20), "
                               "Preis FLOAT, Menge INTEGER, Langtext NVARCHAR(4000))"));
        db.exec(QStringLiteral("INSERT INTO Artikel VALUES ('B', 'y', 1234.5, 2, 'l1'), ('A', 'x', 0.5, 2, 'l2'), "
                               "('C', 'x', -7, 1, 'l3')"));
        gf().ShowMessage = [this](const QString& text) { messages << text; };
        grid.setMemo(QStringLiteral("Langtext"));
        connect();
        ds.open(db, QStringLiteral("SELECT * FROM Artikel"));
        grid.resize(800, 300);
        grid.show();
    }

    WindowHelpers& gf() { return *h.program.Windows; }

    // The exchange window wires title clicks through the error hook.
    void connect()
    {
        QObject::connect(&grid, &grid::DataGrid::titleClicked, &grid, [this](const QString& field, bool ctrl) {
            guarded(h.program.log, &grid, [&] { gf().wwgridsortier(grid, field, ctrl); });
        });
    }

    void clickTitle(const QString& field, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QHeaderView* header = grid.horizontalHeader();
        const int logical = ds.fieldIndex(field);
        const QPoint at(header->sectionViewportPosition(logical) + 5, header->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
            QApplication::sendEvent(header->viewport(), &e);
        }
    }

    QStringList column(const QString& field)
    {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << grid.model()->index(r, ds.fieldIndex(field)).data().toString();
        return out;
    }

    Harness h;
    db::Connection db{QStringLiteral("grid-test")};
    DataSet ds;
    grid::DataGrid grid{ds};
    QStringList messages;
};

TEST_F(DataGridTest, SameTitleThreeTimesSortsAscendingDescendingAscending)
{
    const QString nr = QStringLiteral("Artikelnummer");
    clickTitle(nr);
    EXPECT_EQ(ds.sortText(), nr);
    EXPECT_EQ(column(nr), (QStringList{"A", "B", "C"}));
    clickTitle(nr);
    EXPECT_EQ(ds.sortText(), nr + QStringLiteral(" DESC"));
    EXPECT_EQ(column(nr), (QStringList{"C", "B", "A"}));
    clickTitle(nr);
    EXPECT_EQ(ds.sortText(), nr);
}

TEST_F(DataGridTest, CtrlClickAppendsAndBlanksGoInBrackets)
{
    clickTitle(QStringLiteral("Menge"), Qt::ControlModifier); // unsorted: that column alone
    EXPECT_EQ(ds.sortText(), QStringLiteral("Menge"));
    clickTitle(QStringLiteral("Kurz Text"), Qt::ControlModifier);
    EXPECT_EQ(ds.sortText(), QStringLiteral("Menge,[Kurz Text]"));
    clickTitle(QStringLiteral("Artikelnummer"), Qt::ControlModifier);
    EXPECT_EQ(column(QStringLiteral("Artikelnummer")), (QStringList{"C", "A", "B"}));
    clickTitle(QStringLiteral("Menge"), Qt::ControlModifier); // appended again
    EXPECT_EQ(ds.sortText(), QStringLiteral("Menge,[Kurz Text],Artikelnummer,Menge"));
    clickTitle(QStringLiteral("Menge"));
    EXPECT_EQ(ds.sortText(), QStringLiteral("Menge"));
}

TEST_F(DataGridTest, MemoColumnIsRefusedWithTheMessageAndNoLogLine)
{
    clickTitle(QStringLiteral("Artikelnummer"));
    const qsizetype lines = h.logLines().size();
    clickTitle(QStringLiteral("Langtext"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Nach dieser Spalte kann leider nicht sortiert werden.")});
    EXPECT_EQ(ds.sortText(), QStringLiteral("Artikelnummer"));
    EXPECT_EQ(h.logLines().size(), lines);
}

TEST_F(DataGridTest, TitleImagesFollowTheSortText)
{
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
    EXPECT_EQ(column(QStringLiteral("Preis")), (QStringList{"1234,5", "0,5", "-7"}));
    WindowHelpers::SetDisplayFormat(grid, db);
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
    ASSERT_TRUE(other.loadLayout(IniFile(ini.path()), QStringLiteral("shopimportAS1a")));
    ds2.open(db, QStringLiteral("SELECT * FROM Artikel"));
    const auto shown = other.columns();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].field, QStringLiteral("Preis"));
    EXPECT_EQ(shown[0].title, QStringLiteral("Preis €"));
    EXPECT_EQ(shown[0].width, grid.columnWidth(ds.fieldIndex(QStringLiteral("Preis"))));
    EXPECT_EQ(shown[1].field, QStringLiteral("Artikelnummer"));
    EXPECT_EQ(shown[1].width, autoWidth);
    EXPECT_FALSE(other.loadLayout(IniFile(ini.path()), QStringLiteral("ShopArtikelExport")));
}

TEST_F(DataGridTest, TranslationRestylesAndKeepsTheWindowSize)
{
    {
        QWidget form;
        form.setObjectName(QStringLiteral("DatenaustauschOnlineShops"));
        auto* label = new QLabel(QStringLiteral("Shop"), &form);
        grid.setParent(&form);
        grid.setContextMenuPolicy(Qt::CustomContextMenu);
        gf().translation(form);
        EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(57, 98, 135));
        EXPECT_EQ(grid.toolTip(),
                  QStringLiteral("Spezielle Funktionen sind über das Kontextmenü (rechte Maustaste) verfügbar"));
        form.setGeometry(40, 50, 640, 480);
        form.show();
        form.close();
        grid.setParent(nullptr);
    }
    QWidget again;
    again.setObjectName(QStringLiteral("DatenaustauschOnlineShops"));
    gf().translation(again);
    EXPECT_EQ(again.size(), QSize(640, 480));
}

} // namespace
