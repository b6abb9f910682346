#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class AssignmentGrid;
class Log;
class ShopDefinitions;

// The grid column of each target name: 0 when no column carries it; of several columns
// the rightmost counts.
class ColumnTable {
public:
    static ColumnTable scan(const AssignmentGrid& grid, const QStringList& names);
    int column(const QString& name) const { return index_.value(name, 0); }
    bool assigned(const QString& name) const { return column(name) > 0; }

private:
    QHash<QString, int> index_;
};

// A default rule: a column titled exactly so gets the target.
struct ColumnRule {
    const char* title;
    const char* target;
};

namespace targets {

const QStringList& bridgeFileList();   // 55 names
const QStringList& bridgeAnswerList(); // 77 names
const QStringList& orderFileList();    // 56 names
const QStringList& stagingNames();     // the 71 names the staging imports ask for
const std::vector<ColumnRule>& bridgeColumnRules();
const std::vector<ColumnRule>& ebayReportRules();

} // namespace targets

// Preparation and assignment of the column assignment grid for the current shop: the three
// preparations, the default rules, the assignment saved in the shop's ShopFeldzuweisungen and
// the column scan of the staging imports.
class ColumnAssignment {
public:
    ColumnAssignment(AssignmentGrid& grid, ShopDefinitions& shops, Log& log);

    AssignmentGrid& grid() { return grid_; }

    // Bridge answer: every column "[-]", then the bridge column rules.
    void stringgridvorbereiten();
    // Bridge answer left for assignment by hand: the saved assignment, if any.
    void prepareBridgeFile();
    // Order file: the saved assignment, if any.
    void Button4Click();
    // The saved assignment, or the eBay report rules when the shop has none.
    void feldzuweisungebay();
    void feldzuweisungladen();
    // Stores the assignment row as the shop's ShopFeldzuweisungen and posts the shop row.
    void feldzuweisungspeichern();
    void AdvStringGrid1ComboCloseUp() { feldzuweisungspeichern(); }
    void speichernClick() { feldzuweisungspeichern(); }

    ColumnTable importspaltentemp() const;

    // Every file column "[-]", then the rules by exact title.
    void applyRules(const std::vector<ColumnRule>& rules);

private:
    QString saved() const;

    AssignmentGrid& grid_;
    ShopDefinitions& shops_;
    Log& log_;
};
