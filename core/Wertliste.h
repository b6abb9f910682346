#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

// The "name|value" text form in which two fixed records are stored in memo columns of the
// ERP database. Names are read without regard to case; a missing name or an empty value
// gives the field's default.
class Wertliste {
public:
    Wertliste() = default;
    static Wertliste fromText(const QString& text);

    // One "name|value" line per entry, each ended by CR LF.
    QString text() const;
    void clear() { lines_.clear(); }
    // CR and LF in the value become blanks, so that a value stays on its line.
    void add(const QString& name, const QString& value);
    // Everything after the first "|" of the first line of that name; empty when none.
    QString value(const QString& name) const;

private:
    QStringList lines_;
};

// The delivery address of an order row (`AuftragImport.LieferanschriftDaten`).
struct TLieferanschriftR {
    QString Nachname;
    QString Vorname;
    QString Adresszeile2;
    QString Adresszeile3;
    QString Strasse;
    QString Postleitzahl;
    QString Ort;
    QString Laenderkuerzel;
    QString Land;
    QString Adressanrede;
    QString Titel;
    QString Adressebild; // not part of the list
    QString Bundesland;
    QString Telefon;
};

// The further settings of a shop (`AuftragImportShopEinstellungen.Sonstige_Einstellungen`).
struct TSonstigeEinstellungenR {
    QString ShopBezeichnung;
    int VerwendeExpliziteArtikel = 0;
    int PreiseSindBrutto = 0;
    int LangtextMitArtikelset = 0;
    QString ArtikelnummerAmazonKosten;
    QString AmazonDebitorennummer;
    double AmazonKostensatz = 0;
    bool AutomatischeAnlage = false;
    bool WarenbereitstellungsdatumSetzen = false;
    int MontagBis = 0;
    QTime MontagSchnitt{15, 0, 0};
    int MontagAb = 1;
    int DienstagBis = 0;
    QTime DienstagSchnitt{15, 0, 0};
    int DienstagAb = 1;
    int MittwochBis = 0;
    QTime MittwochSchnitt{15, 0, 0};
    int MittwochAb = 1;
    int DonnerstagBis = 0;
    QTime DonnerstagSchnitt{15, 0, 0};
    int DonnerstagAb = 1;
    int FreitagBis = 0;
    QTime FreitagSchnitt{15, 0, 0};
    int FreitagAb = 1;
    int SamstagBis = 0;
    QTime SamstagSchnitt{15, 0, 0};
    int SamstagAb = 1;
    int SonntagBis = 0;
    QTime SonntagSchnitt{15, 0, 0};
    int SonntagAb = 1;
    bool AuchOrderIDinBezeichnung = false;
};

namespace wertliste {

// The 13 lines of the address (all but `Adressebild`), each value cut to its field's width.
Wertliste toList(const TLieferanschriftR& r);
// A fresh address from the list; `Adressebild` stays empty.
TLieferanschriftR lieferanschrift(const Wertliste& list);

// The 31 lines of the settings.
Wertliste toList(const TSonstigeEinstellungenR& r);
// Fresh settings from the list. A malformed value reads as the field's default; the
// problem is added to `problems` (German text) for the caller to log.
TSonstigeEinstellungenR sonstigeEinstellungen(const Wertliste& list, QStringList& problems);

} // namespace wertliste
