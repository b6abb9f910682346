#pragma once

#include "core/Wertliste.h"
#include "platform/text/Json.h"

#include <QString>

class Log;

// The helper module: JSON values, commercial rounding and the two record value lists of the
// program run. Its grid and window helpers are in widgets/WindowHelpers.
class TGF {
public:
    using TLieferanschriftR = ::TLieferanschriftR;
    using TSonstigeEinstellungenR = ::TSonstigeEinstellungenR;

    explicit TGF(Log& log);

    // JSON values as text: missing key, JSON null and the text "null" in any letter case
    // read as an empty text. GetValueFromJson raises json::TypeError for a non-object.
    static QString GetValueFromJson(const json::Value& JV, const QString& Bezeichner);
    static QString GetValueFromJsonObject(const json::Value& JO, const QString& Bezeichner);
    // The first 17 characters of the value's text read as a German number; 0 when it is none.
    static double GetNumberFromJsonObject(const json::Value& JO, const QString& Bezeichner);

    // Commercial rounding to 0 (kommastellen 0) down to 6 (kommastellen -6) decimals.
    static double roundkfm(double alterwert, int kommastellen);

    // Value lists: scratch records and lists of the whole run.
    TLieferanschriftR LAR;
    Wertliste LARLIST;
    TSonstigeEinstellungenR RSE;
    Wertliste RSELIST;

    void LARleeren() { LAR = {}; }
    void LARLISTfromRECORD() { LARLIST = wertliste::toList(LAR); }
    void LARLISTtoRECORD();
    // Reads from fresh defaults; a malformed value keeps its default and is logged.
    void RSELISTtoRECORD();
    void RSELISTfromRECORD() { RSELIST = wertliste::toList(RSE); }

private:
    Log& log_;
};
