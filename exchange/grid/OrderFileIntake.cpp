/*
 * Brings order files from the shop's input folder, or one chosen file, into the assignment grid
 * and imports them. scan lists the files and waits settleMs. It skips any file whose size or time
 * changed meanwhile and passes the rest to locate. locate loads the file, prepares the assignment,
 * runs the import and moves the file into the processed subfolder. For a hand-picked file,
 * btnimportdateiClick loads it and remembers it, and importGrid moves it only after its import
 * ran. When unattended() is true, the import's messages go to the log.
 */
#include "exchange/grid/OrderFileIntake.h"

#include "core/AppContext.h"
#include "core/Log.h"
#include "exchange/ExchangeLogic.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "platform/Files.h"
#include "platform/text/Spreadsheet.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// The shop field holding the input folder. inputFolder reads it, and the two folder buttons write
// it.
const QString kFolderField = QStringLiteral("OrdnerDateiEingang");
const QString kProcessed = QStringLiteral("verarbeitet");

// The log texts and the file mask for one kind of file.
struct Texts {
    const char* notSet;
    const char* notReachable;
    const char* done;
    const char* mask;
};

const Texts kCsv{"Ebayordner ist nicht festgelegt", "Ebayordner ist nicht erreichbar, bitte prüfen",
                 "Import Ebay abgeschlossen", "*.csv"};
const Texts kXls{"Excelordner ist nicht festgelegt", "Excelordner ist nicht erreichbar, bitte prüfen",
                 "Import ExcelDatei abgeschlossen", "*.xls"};

bool hasExtension(const QString& name, const char* ext)
{
    // Only the last four characters are compared, in lower case. "Orders.CSV" passes, while
    // "orders.xlsx" ends in "xlsx" and fails ".xls".
    return name.right(4).toLower() == QLatin1String(ext);
}

// Size and time of a file at one look.
struct Look {
    qint64 size;
    QDateTime modified;
    bool operator==(const Look&) const = default;
};

Look lookAt(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

} // namespace

OrderFileIntake::OrderFileIntake(AppContext& ctx, Log& log, ShopDefinitions& shops, ColumnAssignment& assignment,
                                 GridImport& import, std::function<void(Seite)> activatePage)
    : ctx_(ctx), log_(log), shops_(shops), assignment_(assignment), import_(import),
      activatePage_(std::move(activatePage))
{
}

QString OrderFileIntake::inputFolder() const
{
    return shops_.queryShops.text(kFolderField);
}

void OrderFileIntake::importebay()
{
    scan(FileKind::Csv);
}

void OrderFileIntake::importxls()
{
    scan(FileKind::Xls);
}

// One bad file does not end the scan: it is logged and stays in the input folder, and the
// next file is read. Only a missing OrderID or ShopEmail assignment ends the shop's scan,
// since every later file of the shop would meet the same assignment.
void OrderFileIntake::scan(FileKind kind)
{
    // A missing or unreachable folder is only logged, and nothing is read.
    const Texts& t = kind == FileKind::Csv ? kCsv : kXls;
    const QString folder = inputFolder();
    if (folder.isEmpty()) {
        log_.writelogentry(QString::fromUtf8(t.notSet));
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        log_.writelogentry(QString::fromUtf8(t.notReachable));
        return;
    }
    const QString path = files::withTrailingSlash(folder);
    files::ensureFolder(path + kProcessed + QLatin1Char('/'));

    const QStringList names =
        QDir(path).entryList({QString::fromLatin1(t.mask)}, QDir::Files | QDir::Hidden, QDir::Name);
    std::vector<Look> first;
    for (const QString& n : names)
        first.push_back(lookAt(path + n));
    if (!names.isEmpty() && settleMs > 0) {
        QEventLoop wait;
        // A local event loop waits out the settle time while events keep being handled. A settleMs
        // of zero or less skips the wait.
        QTimer::singleShot(settleMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A size or time that changed during the wait means the file is still growing, so it is
        // left for the next run.
        if (!(lookAt(path + names[i]) == first[std::size_t(i)])) {
            log_.writelogentry(QStringLiteral("Datei ") + path + names[i]
                               + QStringLiteral(" wird noch geschrieben und beim nächsten Lauf eingelesen"));
            continue;
        }
        try {
            locate(path, names[i], kind);
        } catch (const MissingAssignment&) {
            if (unattended && unattended())
                return;
            throw;
        } catch (const SilentAbort&) {
            throw;
        } catch (const std::exception& e) {
            // locate never reached its move, so the failed file stays in the input folder.
            log_.writelogentry(QStringLiteral("Datei ") + path + names[i] + QStringLiteral(" nicht eingelesen: ")
                               + QString::fromUtf8(e.what()) + QStringLiteral("; sie bleibt im Eingangsordner"));
        }
    }
    // Logged even when single files failed.
    log_.writelogentry(QString::fromUtf8(t.done));
}

void OrderFileIntake::DirScanEbayLocate(const QString& folder, const QString& name)
{
    locate(folder, name, FileKind::Csv);
}

void OrderFileIntake::DirScanXLSLocate(const QString& folder, const QString& name)
{
    locate(folder, name, FileKind::Xls);
}

void OrderFileIntake::locate(const QString& folder, const QString& name, FileKind kind)
{
    // The folder must end in a slash. scan passes it through withTrailingSlash.
    const QString path = folder + name;
    log_.writelogentry(path);
    loadFile(path, kind);
    activatePage_(Seite::Schritt2);
    // The saved assignment is loaded first. feldzuweisungebay then applies it, or the eBay report
    // rules when the shop has none.
    assignment_.Button4Click();
    assignment_.feldzuweisungebay();
    runImport(path);
    activatePage_(Seite::Verarbeitung);
    // Reached only when loading and importing did not throw, so a failed file is never moved.
    moveInto(path, folder + kProcessed + QLatin1Char('/'));
}

void OrderFileIntake::loadFile(const QString& path, FileKind kind)
{
    AssignmentGrid& grid = assignment_.grid();
    // Each load forgets the chosen file, so importGrid after any other load moves nothing.
    chosenFile_.clear();
    grid.clear();
    if (kind == FileKind::Xls) {
        grid.load(DelimitedText::fromRows(readSpreadsheet(path)));
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error((QFileInfo(path).fileName() + QStringLiteral(" ist nicht lesbar")).toStdString());
        QByteArray bytes = f.readAll();
        if (bytes.isEmpty())
            throw std::runtime_error((QFileInfo(path).fileName() + QStringLiteral(" ist leer")).toStdString());
        grid.load(DelimitedText::parse(std::move(bytes)));
    }
    // stop messages name this path, and importGrid compares it with chosenFile_.
    grid.source = path;
}

// In an unattended run the import's messages go to the log with shop and file.
void OrderFileIntake::runImport(const QString& path)
{
    // The previous showMessage is restored on success and on every exception.
    const auto saved = import_.showMessage;
    if (unattended && unattended()) {
        const QString shop = shops_.currentShop();
        import_.showMessage = [this, shop, path](const QString& m) {
            log_.writelogentry(m + QStringLiteral(" (Shop ") + shop + QStringLiteral(", Datei ") + path
                               + QStringLiteral("); die Datei bleibt im Eingangsordner"));
        };
    }
    try {
        // Both CSV and XLS files go through the eBay variant of the import.
        import_.btnimportebayClick();
    } catch (...) {
        import_.showMessage = saved;
        throw;
    }
    import_.showMessage = saved;
}

// Never over a file of the same name: the file then stays where it is.
void OrderFileIntake::moveInto(const QString& path, const QString& folder)
{
    const QString name = QFileInfo(path).fileName();
    const QString target = folder + name;
    files::ensureFolder(folder);
    // An existing target is logged and left alone. A failed rename is also only logged.
    if (QFileInfo::exists(target)) {
        log_.writelogentry(QStringLiteral("Datei ") + name + QStringLiteral(" ist in ") + folder
                           + QStringLiteral(" bereits vorhanden und bleibt im Eingangsordner"));
        return;
    }
    if (!QFile::rename(path, target))
        log_.writelogentry(QStringLiteral("Datei ") + path + QStringLiteral(" konnte nicht nach ") + folder
                           + QStringLiteral(" verschoben werden"));
}

// The same steps as locate, without the move. Any other extension is ignored without a message.
void OrderFileIntake::btnebayClick(const QString& chosen)
{
    if (!hasExtension(chosen, ".csv"))
        return;
    loadFile(chosen, FileKind::Csv);
    activatePage_(Seite::Schritt2);
    assignment_.Button4Click();
    assignment_.feldzuweisungebay();
    runImport(chosen);
    activatePage_(Seite::Verarbeitung);
}

void OrderFileIntake::btnXLSmanuellClick(const QString& chosen)
{
    if (!hasExtension(chosen, ".xls"))
        return;
    loadFile(chosen, FileKind::Xls);
    activatePage_(Seite::Schritt2);
    assignment_.Button4Click();
    // Unlike the eBay path, the XLS file gets feldzuweisungladen after the saved assignment.
    assignment_.feldzuweisungladen();
    runImport(chosen);
    activatePage_(Seite::Verarbeitung);
}

QString OrderFileIntake::prepareFileChoice()
{
    const QString folder = inputFolder();
    // No input folder: nothing is created beside the program's working folder.
    if (!folder.isEmpty())
        files::ensureFolder(folder + kProcessed);
    return folder;
}

void OrderFileIntake::btnimportdateiClick(const QString& chosen)
{
    if (!hasExtension(chosen, ".csv"))
        return;
    loadFile(chosen, FileKind::Csv);
    assignment_.Button4Click();
    // Only loaded and given its saved assignment. The import follows later through importGrid.
    chosenFile_ = chosen;
}

// The chosen file leaves for the processed folder only after its orders went in.
void OrderFileIntake::importGrid(GridImport::Variant variant)
{
    import_.run(variant);
    const QString folder = inputFolder();
    // If run throws, this line is never reached and the file stays. The file is also not moved
    // when the grid now holds another file or no folder is set.
    if (chosenFile_.isEmpty() || assignment_.grid().source != chosenFile_ || folder.isEmpty())
        return;
    const QString file = chosenFile_;
    // Cleared before the move, so a second importGrid does not move it again.
    chosenFile_.clear();
    moveInto(file, folder + kProcessed + QLatin1Char('/'));
}

QString OrderFileIntake::folderPickerStart() const
{
    const QString folder = inputFolder();
    return folder.isEmpty() ? ctx_.Programmpfad : folder;
}

void OrderFileIntake::btnEbayOrdnerClick(const QString& chosen)
{
    QString folder = chosen;
    // Trailing slashes are removed but a lone "/" is kept. "/data/in//" becomes "/data/in".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    DataSet& shop = shops_.queryShops;
    // The shop row is edited, set and posted at once.
    shop.edit();
    shop.setValue(kFolderField, folder);
    shop.post();
}

void OrderFileIntake::buttonExportOrdnerClick(const QString& chosen)
{
    DataSet& shop = shops_.queryShops;
    if (shop.state() == DataSet::State::Browse)
        shop.edit();
    shop.setValue(kFolderField, files::withTrailingSlash(chosen));
}
