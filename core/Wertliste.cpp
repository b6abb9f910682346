/*
 * Keeps records as lines of "name|value" text and maps two fixed record types to and from that
 * form. fromText splits on any line ending, text() joins the lines with CR LF, add appends one
 * line, and value looks a name up without regard to case. The tables kAddress and kSettings give
 * each field's name, member pointer and width in list order. toList and the reading functions walk
 * these tables, and std::visit on the member pointer's type picks the matching encode or decode
 * overload.
 */
#include "core/Wertliste.h"

#include "platform/text/GermanFormat.h"
#include "platform/text/Text.h"

#include <QRegularExpression>
#include <variant>

Wertliste Wertliste::fromText(const QString& text)
{
    Wertliste list;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    list.lines_ = text.split(lineEnd);
    // "a|1\r\nb|2\r\n" splits into "a|1", "b|2" and ""; dropping that one trailing empty piece
    // lets text() give back the same text. Blank lines in the middle stay, and value() skips them
    // because they have no bar.
    if (!list.lines_.isEmpty() && list.lines_.last().isEmpty())
        list.lines_.removeLast();
    return list;
}

QString Wertliste::text() const
{
    // Two extra characters per line for CR LF, so the appends below never reallocate.
    qsizetype size = 0;
    for (const QString& line : lines_)
        size += line.size() + 2;
    QString out;
    out.reserve(size);
    for (const QString& line : lines_) {
        out += line;
        out += QLatin1String("\r\n");
    }
    return out;
}

void Wertliste::add(const QString& name, const QString& value)
{
    QString line;
    line.reserve(name.size() + 1 + value.size());
    line += name;
    line += QLatin1Char('|');
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'))) {
        QString v = value;
        // CR LF is replaced first so that one line ending becomes one blank: "a\r\nb" gives "a b",
        // not "a  b".
        v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        v.replace(QLatin1Char('\r'), QLatin1Char(' '));
        v.replace(QLatin1Char('\n'), QLatin1Char(' '));
        line += v;
    } else {
        line += value;
    }
    lines_.append(line);
}

QString Wertliste::value(const QString& name) const
{
    for (const QString& line : lines_) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        // Only the first bar splits the line, so "Ort|A|B" gives "A|B". With duplicate names the
        // earliest line wins, and a name that itself contains a bar can never match.
        if (bar >= 0 && line.left(bar).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(bar + 1);
    }
    return {};
}

namespace wertliste {
namespace {

using L = TLieferanschriftR;
using S = TSonstigeEinstellungenR;

// A text field of the address: its list name, the member it maps to and its maximal width in
// characters.
struct AddressField {
    const char* name;
    QString L::*member;
    int width;
};

// In list order; `Adressebild` is not written.
const AddressField kAddress[] = {
    {"Nachname", &L::Nachname, 40},       {"Vorname", &L::Vorname, 40},
    {"Adresszeile2", &L::Adresszeile2, 40}, {"Adresszeile3", &L::Adresszeile3, 40},
    {"Strasse", &L::Strasse, 40},         {"Postleitzahl", &L::Postleitzahl, 6},
    {"Ort", &L::Ort, 40},                 {"Laenderkuerzel", &L::Laenderkuerzel, 5},
    {"Land", &L::Land, 40},               {"Adressanrede", &L::Adressanrede, 15},
    {"Titel", &L::Titel, 20},             {"Bundesland", &L::Bundesland, 50},
    {"Telefon", &L::Telefon, 255},
};

using SettingMember = std::variant<QString S::*, int S::*, double S::*, bool S::*, QTime S::*>;

// The variant's alternative, the member's type, decides which encode and decode overloads are
// used.
struct SettingField {
    const char* name;
    SettingMember member;
    int width; // text fields only
};

// In list order; the defaults are those of a fresh record.
const SettingField kSettings[] = {
    {"ShopBezeichnung", &S::ShopBezeichnung, 25},
    {"VerwendeExpliziteArtikel", &S::VerwendeExpliziteArtikel, 0},
    {"PreiseSindBrutto", &S::PreiseSindBrutto, 0},
    {"LangtextMitArtikelset", &S::LangtextMitArtikelset, 0},
    {"ArtikelnummerAmazonKosten", &S::ArtikelnummerAmazonKosten, 25},
    {"AmazonDebitorennummer", &S::AmazonDebitorennummer, 13},
    {"AmazonKostensatz", &S::AmazonKostensatz, 0},
    {"AutomatischeAnlage", &S::AutomatischeAnlage, 0},
    {"WarenbereitstellungsdatumSetzen", &S::WarenbereitstellungsdatumSetzen, 0},
    {"MontagBis", &S::MontagBis, 0},       {"MontagSchnitt", &S::MontagSchnitt, 0},
    {"MontagAb", &S::MontagAb, 0},         {"DienstagBis", &S::DienstagBis, 0},
    {"DienstagSchnitt", &S::DienstagSchnitt, 0}, {"DienstagAb", &S::DienstagAb, 0},
    {"MittwochBis", &S::MittwochBis, 0},   {"MittwochSchnitt", &S::MittwochSchnitt, 0},
    {"MittwochAb", &S::MittwochAb, 0},     {"DonnerstagBis", &S::DonnerstagBis, 0},
    {"DonnerstagSchnitt", &S::DonnerstagSchnitt, 0}, {"DonnerstagAb", &S::DonnerstagAb, 0},
    {"FreitagBis", &S::FreitagBis, 0},     {"FreitagSchnitt", &S::FreitagSchnitt, 0},
    {"FreitagAb", &S::FreitagAb, 0},       {"SamstagBis", &S::SamstagBis, 0},
    {"SamstagSchnitt", &S::SamstagSchnitt, 0}, {"SamstagAb", &S::SamstagAb, 0},
    {"SonntagBis", &S::SonntagBis, 0},     {"SonntagSchnitt", &S::SonntagSchnitt, 0},
    {"SonntagAb", &S::SonntagAb, 0},
    {"AuchOrderIDinBezeichnung", &S::AuchOrderIDinBezeichnung, 0},
};

QString encode(const QString& v, int width) { return text::cutToWidth(v, width); }
QString encode(int v, int) { return QString::number(v); }
QString encode(double v, int) { return german::floatToStr(v); }
// Booleans are written as -1 and 0; decode reads any non-zero number as true, so "-1" reads back
// as true.
QString encode(bool v, int) { return v ? QStringLiteral("-1") : QStringLiteral("0"); }
QString encode(const QTime& v, int) { return german::timeToStr(v); }

// Each decoder gives the problem text, or an empty text when the value was read.
QString decode(const QString& text, int width, QString& out)
{
    // Text never fails; an over-long value is cut to the field's width.
    out = text::cutToWidth(text, width);
    return {};
}

QString decode(const QString& text, int, int& out)
{
    bool ok = false;
    // Base 10 only: "12a" or "0x1F" is reported as a problem.
    const int v = text.toInt(&ok, 10);
    if (!ok)
        return QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text);
    out = v;
    return {};
}

QString decode(const QString& text, int, double& out)
{
    // An empty result from german::strToFloat means the text could not be read as a number.
    const auto v = german::strToFloat(text);
    if (!v)
        return QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text);
    out = *v;
    return {};
}

QString decode(const QString& text, int, bool& out)
{
    if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        out = true;
    else if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        out = false;
    else if (const auto v = german::strToFloat(text))
        out = *v != 0;
    else
        return QStringLiteral("'%1' ist kein gültiger Boolescher Wert").arg(text);
    return {};
}

QString decode(const QString& text, int, QTime& out)
{
    // Accepts "H", "H:M" or "H:M:S" with one or two digits each, with blanks around them. Missing
    // parts capture as empty, and toInt gives 0 for them: "9:5" reads as 09:05:00. "25:00" matches
    // the pattern, but the QTime is invalid and is reported.
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d{1,2})(?::(\d{1,2}))?(?::(\d{1,2}))?\s*$)"));
    const auto m = form.match(text);
    const QTime t = m.hasMatch()
        ? QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
        : QTime();
    if (!t.isValid())
        return QStringLiteral("'%1' ist keine gültige Zeit").arg(text);
    out = t;
    return {};
}

} // namespace

Wertliste toList(const TLieferanschriftR& r)
{
    Wertliste list;
    for (const AddressField& f : kAddress)
        list.add(QLatin1String(f.name), text::cutToWidth(r.*f.member, f.width));
    return list;
}

TLieferanschriftR lieferanschrift(const Wertliste& list)
{
    TLieferanschriftR r;
    for (const AddressField& f : kAddress)
        r.*f.member = text::cutToWidth(list.value(QLatin1String(f.name)), f.width);
    return r;
}

Wertliste toList(const TSonstigeEinstellungenR& r)
{
    Wertliste list;
    for (const SettingField& f : kSettings)
        std::visit([&](auto member) { list.add(QLatin1String(f.name), encode(r.*member, f.width)); }, f.member);
    return list;
}

TSonstigeEinstellungenR sonstigeEinstellungen(const Wertliste& list, QStringList& problems)
{
    TSonstigeEinstellungenR r;
    for (const SettingField& f : kSettings) {
        const QString name = QLatin1String(f.name);
        const QString text = list.value(name);
        // A missing or empty value keeps the fresh record's default and is not reported as a
        // problem.
        if (text.isEmpty())
            continue;
        std::visit(
            [&](auto member) {
                // Each decoder writes its output only on success, so a malformed value leaves the
                // default in place and only the problem text is collected.
                const QString problem = decode(text, f.width, r.*member);
                if (!problem.isEmpty())
                    problems.append(name + QStringLiteral(": ") + problem);
            },
            f.member);
    }
    return r;
}

} // namespace wertliste
