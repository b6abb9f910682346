/*
 * Supplies the grid widget over a dataset. Free functions format German numbers and build sort
 * texts. GridModel wraps the dataset as an identity proxy that appends computed columns after the
 * dataset's own and adds titles, number formats and title images. DataGrid is the table view over
 * that model: it keeps the chosen column layout, the widths by lower-case field name and the row
 * filters in its own members, and applies them again whenever the model resets or gains rows.
 * Widths are stored just before a reset and restored after it, and title clicks are reported with
 * the Ctrl state caught at the mouse press.
 */
#include "widgets/DataGrid.h"

#include "platform/db/DataSet.h"
#include "platform/text/GermanFormat.h"
#include "platform/text/ColumnLayout.h"
#include "platform/text/IniFile.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace grid {
namespace {

// The characters that make up the digit pattern of a format; everything before the first and after
// the last run of them is literal text.
bool isDigitChar(QChar c)
{
    return c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

// Quote marks around literal text in a format are dropped, not shown.
QString unquoted(QString text)
{
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('\''));
    return text;
}

// Puts a '.' before every group of three digits counted from the right, so "1234567" becomes
// "1.234.567"; an empty string stays empty.
QString groupThousands(const QString& digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char('.');
        out += digits[i];
    }
    return out;
}

} // namespace

// Only the first ';'-separated section is used. In the format ',' marks grouping and '.' the
// decimal point, while the result uses the German signs: 1234.5 with "#,##0.00" gives pattern
// "#,##0.00", two decimals shown and at most two, and one forced integer digit, so "1234.50"
// becomes "1.234,50".
QString formatNumber(double value, const QString& format)
{
    const QString section = format.section(QLatin1Char(';'), 0, 0);
    const qsizetype start = std::find_if(section.begin(), section.end(), isDigitChar) - section.begin();
    qsizetype end = start;
    while (end < section.size() && isDigitChar(section[end]))
        ++end;
    // A format without any digit pattern falls back to the plain German rendering.
    if (start == end)
        return german::floatToStr(value);
    const QString pattern = section.mid(start, end - start);
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? pattern : pattern.left(point);
    const QString fracPart = point < 0 ? QString() : pattern.mid(point + 1);
    // Each '0' after the point is a decimal always shown and each '#' one shown only when not
    // zero; each '0' before the point is an integer digit always shown.
    const int maxDecimals = int(fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#')));
    const int minDecimals = int(fracPart.count(QLatin1Char('0')));
    const int minDigits = int(intPart.count(QLatin1Char('0')));

    // Rounding to the most decimals happens here, on the absolute value, so the sign is added only
    // at the end.
    QString fixed = QString::number(std::fabs(value), 'f', maxDecimals);
    QString digits = fixed.section(QLatin1Char('.'), 0, 0);
    QString decimals = fixed.section(QLatin1Char('.'), 1, 1);
    // Trailing zeros beyond the forced decimals are cut: 2.5 with "0.0#" gives "2.50", then
    // decimals "5", so the result is "2,5".
    while (decimals.size() > minDecimals && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    // With no '0' before the point a zero integer part vanishes, so 0.5 with "#.00" gives ",50".
    if (digits == QLatin1String("0") && minDigits == 0)
        digits.clear();
    while (digits.size() < minDigits)
        digits.prepend(QLatin1Char('0'));
    if (intPart.contains(QLatin1Char(',')))
        digits = groupThousands(digits);
    QString number = decimals.isEmpty() ? digits : digits + QLatin1Char(',') + decimals;
    // A value that rounds to all zeros gets no minus sign: -0.004 with "0.00" shows "0,00".
    const bool zero = std::all_of(number.begin(), number.end(), [](QChar c) { return !c.isDigit() || c == QLatin1Char('0'); });
    if (value < 0 && !zero)
        number.prepend(QLatin1Char('-'));
    return unquoted(section.left(start)) + number + unquoted(section.mid(end));
}

// Traced: current "Name" and a click on Name without Ctrl gives "Name DESC"; a second click gives
// "Name" again, since "Name DESC" no longer equals the field; a click on another column replaces
// the sort. With Ctrl, "Name" and a click on Datum give "Name,Datum".
QString nextSortText(const QString& current, QString feld, bool ctrl)
{
    // The bracketed name is what gets compared and appended, so a field "Kunde Nr" is stored as
    // "[Kunde Nr]".
    if (feld.contains(QLatin1Char(' ')))
        feld = QLatin1Char('[') + feld + QLatin1Char(']');
    if (!ctrl)
        return current == feld ? feld + QStringLiteral(" DESC") : feld;
    return current.isEmpty() ? feld : current + QLatin1Char(',') + feld;
}

// ---- GridModel

GridModel::GridModel(DataSet& dataSet, QObject* parent) : QIdentityProxyModel(parent), ds_(dataSet)
{
    // Dataset columns map one to one; only columns beyond the dataset's count are computed.
    setSourceModel(&dataSet);
    // A changed row changes what is worked out from it.
    connect(&dataSet, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // The dataset reports only its own columns, so the computed columns of the same rows are
        // announced as changed too; without this a view would keep stale computed texts.
        if (!computed_.empty() && from.isValid() && to.isValid())
            emit dataChanged(index(from.row(), sourceColumns()), index(to.row(), columnCount() - 1));
    });
}

void GridModel::setComputedColumns(std::vector<ComputedColumn> columns)
{
    // A reset is used because the column count changes.
    beginResetModel();
    computed_ = std::move(columns);
    endResetModel();
}

bool GridModel::isComputed(const QString& field) const
{
    // An unknown field gives -1, which computedAt treats as no computed column.
    return computedAt(fieldIndex(field)) != nullptr;
}

int GridModel::sourceColumns() const
{
    return ds_.columnCount();
}

const ComputedColumn* GridModel::computedAt(int column) const
{
    // k is the position in the computed list: with 5 dataset columns, grid column 6 is
    // computed_[1].
    const int k = column - sourceColumns();
    return column >= 0 && k >= 0 && k < int(computed_.size()) ? &computed_[std::size_t(k)] : nullptr;
}

int GridModel::fieldIndex(const QString& field) const
{
    // A dataset field wins over a computed column of the same name.
    const int own = ds_.fieldIndex(field);
    if (own >= 0)
        return own;
    for (std::size_t k = 0; k < computed_.size(); ++k)
        if (computed_[k].field.compare(field, Qt::CaseInsensitive) == 0)
            return sourceColumns() + int(k);
    return -1;
}

QStringList GridModel::allFields() const
{
    QStringList out = ds_.fieldNames();
    for (const ComputedColumn& c : computed_)
        out.append(c.field);
    return out;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : sourceColumns() + int(computed_.size());
}

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    // Dataset columns go through the proxy; computed ones get an index of their own with no source
    // cell behind it, and only inside the row range.
    if (column < sourceColumns())
        return QIdentityProxyModel::index(row, column, parent);
    if (parent.isValid() || row < 0 || row >= rowCount() || !computedAt(column))
        return {};
    return createIndex(row, column);
}

QModelIndex GridModel::parent(const QModelIndex& child) const
{
    // Computed indexes have no source index to ask, so they are always top level.
    return computedAt(child.column()) ? QModelIndex() : QIdentityProxyModel::parent(child);
}

QModelIndex GridModel::sibling(int row, int column, const QModelIndex& idx) const
{
    // Goes through index() so that a sibling in a computed column is built here rather than by the
    // proxy.
    return index(row, column, idx.isValid() ? parent(idx) : QModelIndex());
}

QModelIndex GridModel::mapToSource(const QModelIndex& proxyIndex) const
{
    // Computed cells have no source cell; the invalid index keeps the proxy from mapping them into
    // the dataset.
    return computedAt(proxyIndex.column()) ? QModelIndex() : QIdentityProxyModel::mapToSource(proxyIndex);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    // Computed cells can be selected but never edited.
    return computedAt(index.column()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : QIdentityProxyModel::flags(index);
}

void GridModel::setTitles(QHash<QString, QString> titles)
{
    titles_ = std::move(titles);
    // Any title may change, so all sections are announced; std::max keeps the last section from
    // going below 0.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

void GridModel::setFloatFormats(QHash<QString, QString> formats)
{
    floatFormats_ = std::move(formats);
    // With no rows there is nothing to repaint, and index(rowCount() - 1, ...) would not be a
    // cell.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void GridModel::setTitleImageRule(std::function<TitleImage(const QString&)> rule)
{
    titleImage_ = std::move(rule);
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

QString GridModel::fieldAt(int column) const
{
    if (const ComputedColumn* c = computedAt(column))
        return c->field;
    // A column that is neither a dataset field nor computed gives an empty name.
    return ds_.fieldNames().value(column);
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (const ComputedColumn* c = computedAt(index.column())) {
        // A computed column without a text function shows empty text; other roles give nothing.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return c->text ? c->text(index.row()) : QString();
        return {};
    }
    if (role == Qt::DisplayRole && index.isValid()) {
        const QString field = fieldAt(index.column());
        const auto format = floatFormats_.constFind(field);
        // The raw value is read with EditRole so the format works on the number, not on text
        // already rendered.
        const QVariant v = QIdentityProxyModel::data(index, Qt::EditRole);
        // Only non-null double fields with a format under their exact field name are reformatted;
        // everything else shows as the dataset gives it.
        if (format != floatFormats_.constEnd() && !v.isNull() && ds_.fieldType(field) == QMetaType::Double)
            return formatNumber(v.toDouble(), *format);
    }
    return QIdentityProxyModel::data(index, role);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QIdentityProxyModel::headerData(section, orientation, role);
    const QString field = fieldAt(section);
    if (role == Qt::DisplayRole)
        return titles_.value(field.toLower(), field);
    if (role != Qt::DecorationRole && role != Qt::UserRole)
        return QIdentityProxyModel::headerData(section, orientation, role);
    // Without a rule no title has an image.
    const TitleImage image = titleImage_ ? titleImage_(field) : TitleImage::None;
    if (role == Qt::UserRole)
        return int(image);
    if (image == TitleImage::None)
        return {};
    const QStyle::StandardPixmap pixmap = image == TitleImage::Ascending ? QStyle::SP_ArrowUp
        : image == TitleImage::Descending                                  ? QStyle::SP_ArrowDown
                                                                           : QStyle::SP_TitleBarMenuButton;
    return QApplication::style()->standardIcon(pixmap);
}

// ---- DataGrid

DataGrid::DataGrid(DataSet& dataSet, QWidget* parent) : QTableView(parent), ds_(dataSet), model_(dataSet, this)
{
    setModel(&model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionsClickable(true);
    // Presses on the header's viewport pass through this grid's eventFilter before the header
    // handles them.
    horizontalHeader()->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit titleClicked(model_.fieldAt(section), ctrlOnPress_); });
    // Opening and sorting reset the rows; the columns keep their layout and widths.
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { keepWidths(); });
    // Layout first, then filters, so row hiding is applied after the columns are set up again.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        applyLayout();
        applyFilters();
    });
    // Inserted rows are tested against the filters as well; every row is tested again.
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this] { applyFilters(); });
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int logical = horizontalHeader()->logicalIndexAt(at);
        // With the title menu switched off, or off any section, a right click does nothing.
        if (!titleMenu_ || logical < 0)
            return;
        QMenu* menu = createTitleMenu(model_.fieldAt(logical), this);
        // The menu deletes itself when closed, so each right click builds a fresh one.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(horizontalHeader()->viewport()->mapToGlobal(at));
    });
}

QMenu* DataGrid::createTitleMenu(const QString& field, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("Titelmenue"));
    const int logical = model_.fieldIndex(field);
    const QString title = model_.headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    QAction* filter = menu->addAction(QStringLiteral("Filter für \u201E%1\u201C …").arg(title));
    filter->setObjectName(QStringLiteral("Filter"));
    connect(filter, &QAction::triggered, this, [this, field] { askFilter(field); });
    QAction* clear = menu->addAction(QStringLiteral("Alle Filter aufheben"));
    clear->setObjectName(QStringLiteral("FilterAufheben"));
    // Lifting all filters is offered only while some filter is set.
    clear->setEnabled(!filters_.isEmpty());
    connect(clear, &QAction::triggered, this, &DataGrid::clearFilters);
    menu->addSeparator();
    QMenu* choice = menu->addMenu(QStringLiteral("Spalten auswählen"));
    choice->setObjectName(QStringLiteral("Spaltenauswahl"));
    // Checkmarks compare lower-case names, so a layout spelling a field differently still counts
    // as shown.
    QSet<QString> shown;
    for (const Column& c : columns())
        shown.insert(c.field.toLower());
    for (const QString& name : model_.allFields()) {
        QAction* a = choice->addAction(name);
        a->setCheckable(true);
        a->setChecked(shown.contains(name.toLower()));
        // Ticking a field adds it as the last column, clearing it takes its column away.
        connect(a, &QAction::toggled, this, [this, name](bool on) { chooseColumn(name, on); });
    }
    return menu;
}

void DataGrid::askFilter(const QString& field)
{
    bool ok = false;
    const QString title = model_.headerData(model_.fieldIndex(field), Qt::Horizontal, Qt::DisplayRole).toString();
    const QString text = QInputDialog::getText(this, QStringLiteral("Filter"),
                                               QStringLiteral("Nur Zeilen zeigen, deren \u201E%1\u201C enthält:").arg(title),
                                               QLineEdit::Normal, filter(field), &ok);
    // Cancel leaves the filter as it was; OK with an empty text lifts it, since setFilter removes
    // empty filters.
    if (ok)
        setFilter(field, text);
}

void DataGrid::setComputedColumns(std::vector<ComputedColumn> columns)
{
    keepWidths();
    model_.setComputedColumns(std::move(columns));
}

void DataGrid::setFilter(const QString& field, const QString& text)
{
    // Filters are keyed by lower-case field name, so "Name" and "NAME" share one filter.
    if (text.isEmpty())
        filters_.remove(field.toLower());
    else
        filters_.insert(field.toLower(), text);
    applyFilters();
}

void DataGrid::clearFilters()
{
    filters_.clear();
    // Rows are shown directly, without testing, since no filter remains.
    for (int r = 0; r < model_.rowCount(); ++r)
        setRowHidden(r, false);
}

void DataGrid::applyFilters()
{
    // Without filters every row shows; a reset of the rows shows them all again anyway.
    if (filters_.isEmpty()) {
        for (int r = 0; r < model_.rowCount(); ++r)
            if (isRowHidden(r))
                setRowHidden(r, false);
        return;
    }
    // Each filter's column is looked up once, not once per row.
    std::vector<std::pair<int, QString>> tests;
    for (auto it = filters_.cbegin(); it != filters_.cend(); ++it)
        tests.emplace_back(model_.fieldIndex(it.key()), it.value());
    for (int r = 0; r < model_.rowCount(); ++r) {
        const bool shown = std::all_of(tests.begin(), tests.end(), [&](const auto& t) {
            // A filter on a field the model does not have passes every row. The test uses the
            // display text, so a formatted number matches as shown: "1.234" finds 1234.5 shown as
            // "1.234,50".
            return t.first < 0 || model_.index(r, t.first).data().toString().contains(t.second, Qt::CaseInsensitive);
        });
        setRowHidden(r, !shown);
    }
}

bool DataGrid::chooseColumn(const QString& field, bool shown)
{
    const int logical = model_.fieldIndex(field);
    if (logical < 0)
        return false;
    // The model's spelling of the name is used for the new column and for the comparison.
    const QString name = model_.fieldAt(logical);
    std::vector<Column> now = columns();
    const auto at = std::find_if(now.begin(), now.end(),
                                 [&name](const Column& c) { return c.field.compare(name, Qt::CaseInsensitive) == 0; });
    // Nothing happens when the field already is in the wished state, or when taking it away would
    // leave no shown column.
    if (shown == (at != now.end()) || (!shown && now.size() <= 1))
        return false;
    // A new column goes last with width 0, so the view sizes it.
    if (shown)
        now.push_back({name, name, 0});
    else
        now.erase(at);
    // setColumns replaces the whole layout; the other columns keep the titles and widths columns()
    // read from the view.
    setColumns(std::move(now));
    emit columnsChosen();
    return true;
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress)
        ctrlOnPress_ = static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
    // The event is never swallowed; the header still handles the press.
    return QTableView::eventFilter(watched, event);
}

void DataGrid::setMemo(const QString& field, bool memo)
{
    // Memo fields are kept lower-case, so isMemo ignores letter case.
    if (memo)
        memo_.insert(field.toLower());
    else
        memo_.remove(field.toLower());
}

bool DataGrid::isMemo(const QString& field) const
{
    return memo_.contains(field.toLower());
}

void DataGrid::keepWidths()
{
    // Only shown columns are read, so a hidden column keeps the width stored when it was last
    // shown.
    for (int i = 0; i < model_.columnCount(); ++i)
        if (!isColumnHidden(i))
            widths_.insert(model_.fieldAt(i).toLower(), columnWidth(i));
}

void DataGrid::applyLayout()
{
    QHeaderView* header = horizontalHeader();
    const int n = model_.columnCount();
    // An empty layout shows every column; otherwise all start hidden and only the layout's fields
    // are shown.
    for (int i = 0; i < n; ++i)
        setColumnHidden(i, !layout_.empty());
    int position = 0;
    for (const Column& c : layout_) {
        const int logical = model_.fieldIndex(c.field);
        // Unknown fields are skipped, and so is a field named twice, since its column is already
        // shown.
        if (logical < 0 || !isColumnHidden(logical))
            continue;
        setColumnHidden(logical, false);
        // Each shown field moves to the next visual position: with fields A, B, C and layout [C,
        // A], C comes first, A second and B stays hidden.
        header->moveSection(header->visualIndex(logical), position++);
    }
    for (int i = 0; i < n; ++i) {
        // Widths are kept by field name, so they follow a field to whatever column number it has
        // now.
        const int width = widths_.value(model_.fieldAt(i).toLower(), 0);
        if (width > 0)
            setColumnWidth(i, width);
    }
}

std::vector<Column> DataGrid::columns() const
{
    std::vector<Column> out;
    const QHeaderView* header = horizontalHeader();
    // Walks visual positions, so the list is in the order seen on screen, hidden columns left out.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (isColumnHidden(logical))
            continue;
        out.push_back({model_.fieldAt(logical), model_.headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(),
                       columnWidth(logical)});
    }
    return out;
}

void DataGrid::setColumns(std::vector<Column> columns)
{
    QHash<QString, QString> titles;
    for (const Column& c : columns) {
        // An empty title falls back to the field name; width 0 leaves any stored width as it was.
        titles.insert(c.field.toLower(), c.title.isEmpty() ? c.field : c.title);
        if (c.width > 0)
            widths_.insert(c.field.toLower(), c.width);
    }
    // layout_ has to be set before applyLayout, which reads it.
    layout_ = std::move(columns);
    model_.setTitles(std::move(titles));
    applyLayout();
}

int DataGrid::columnsWidth() const
{
    // Adds the frame on both sides, the row titles and a vertical scroll bar.
    int width = 2 * frameWidth() + verticalHeader()->sizeHint().width()
        + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Width 0 counts as the header's default section size; with no layout the columns shown now
    // are summed.
    for (const Column& c : layout_.empty() ? columns() : layout_)
        width += c.width > 0 ? c.width : horizontalHeader()->defaultSectionSize();
    return width;
}

void DataGrid::saveLayout(IniFile& ini, const QString& section) const
{
    std::vector<layout::Column> shown;
    // Saves what is shown now, including widths changed by dragging, not the layout last set.
    for (const Column& c : columns())
        shown.push_back({c.field, c.title, c.width});
    layout::write(ini, section, shown);
}

bool DataGrid::loadLayout(const IniFile& ini, const QString& section)
{
    std::vector<Column> columns;
    for (const layout::Column& c : layout::read(ini, section))
        columns.push_back({c.field, c.title, c.width});
    // An empty or missing section leaves the current layout as it is.
    if (columns.empty())
        return false;
    setColumns(std::move(columns));
    return true;
}

} // namespace grid
