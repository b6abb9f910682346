#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct AppContext;
class ExchangeLogic;
class Log;
namespace http {
struct Options;
}

// What the settings form of a shop kind edits; the exchange window builds the editors.
namespace shopform {

// How a field is edited. Button and Note entries carry an object name in place of a field.
enum class Ed { Text, Password, Int, Check, DateTime, ReadOnly, FolderText, Protokoll, Uebertragung,
                Zahlungsbedingung, Kontaktgruppe, Artikel, Note, Button };

struct Entry {
    Ed ed;
    const char* field; // the column; the object name of a button or note
    const char* label;
    const char* example = nullptr; // shown beside the editor; the hint of a button
};

using Entries = std::vector<Entry>;

Entries operator+(Entries a, const Entries& b);

// Entries that several kinds' tabs share.
extern const Entries kShopDatenbank;
extern const Entry kDomain;
extern const Entry kAutomatisch;
extern const Entry kAbOrder;
extern const Entry kV3;
extern const Entry kPraefix;
extern const Entry kArtikelApi;

} // namespace shopform

// A settings tab of the shop page; kinds may share one.
struct SettingsTab {
    const char* name;    // object name
    const char* caption;
    int position;        // place among the tabs, from the left
    shopform::Entries entries;
};

// What an importer works with: the exchange window's logic and the run-wide services.
struct ExchangeServices {
    AppContext& ctx;
    Log& log;
    ExchangeLogic& exchange;
    const http::Options& http;
    // Shows a refusal to the person who started the import (German text). Empty while no
    // person waits for the step, as in the unattended run: the importer then only logs.
    std::function<void(const QString&)> tellPerson = {};
};

// The order import of a shop kind, run for the exchange window's current shop.
class ShopImporter {
public:
    virtual ~ShopImporter() = default;
    virtual void import() = 0;
};

// One importer of a kind as the dispatcher sees it.
struct ImporterEntry {
    const char* name;                     // for the log
    const char* scriptPathMark = nullptr; // when set, ShopScriptPfad must contain it (case-sensitive)
    // Empty while the kind's importer is not there.
    std::function<std::unique_ptr<ShopImporter>(ExchangeServices&)> create = {};
    // The entry after this one runs next, as a second step of the same import.
    bool thenNext = false;
};

// A shop kind: its name in ShopArt, its settings tab and its importers in the order the
// dispatcher tries them (the first whose mark matches runs, with the entries it chains).
struct ShopKind {
    const char* name;
    const SettingsTab* tab;
    std::vector<ImporterEntry> importers;
    bool files = false;          // orders come as files
    bool unattended = true;      // the unattended run imports it
};
