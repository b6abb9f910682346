// The Magento and OXID tables of the loopback bridge peer: the column layouts the shops'
// databases have (the importers read them by position) and realistic orders.
#include "fakes/BridgePeer.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Values = std::map<std::string, std::optional<std::string>>;

// The columns of a table, each one's name at its position; "" fills a position with a
// column the importers do not read.
struct Layout {
    // Spliced unquoted into every CREATE and INSERT this layout builds.
    std::string table;
    // The index in this vector is the column's position in the table. An empty entry becomes a
    // filler column named reserved_<index>. That keeps the named columns at the positions the
    // importers read them from.
    std::vector<std::string> columns;

    // Builds one CREATE TABLE with every column typed TEXT, in vector order. For example, table
    // "t" with columns {"a", "", "c"} gives "CREATE TABLE t (a TEXT, reserved_1 TEXT, c TEXT);".
    std::string create() const
    {
        std::string sql = "CREATE TABLE " + table + " (";
        // The separator goes only before the second and later columns, so the list has no leading
        // comma.
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += (i ? ", " : "") + name(i) + " TEXT";
        return sql + ");";
    }

    // A row: the values given (nullopt: NULL), every other column NULL.
    std::string insert(const Values& values) const
    {
        // Columns come out in the map's alphabetical key order, not in layout order. That is
        // harmless because the INSERT names each column, and any column left out gets NULL since
        // none declares a default.
        std::string names, list;
        for (const auto& [column, value] : values) {
            names += (names.empty() ? "" : ", ") + column;
            // A nullopt value becomes an unquoted NULL. Any other value is quoted by sqlLiteral,
            // so apostrophes, semicolons and newlines stay inside the literal.
            list += (list.empty() ? "" : ", ") + (value ? BridgePeer::sqlLiteral(*value) : std::string("NULL"));
        }
        return "INSERT INTO " + table + " (" + names + ") VALUES (" + list + ");";
    }

private:
    // A filler gets a name built from its position, so no two fillers share a name and CREATE
    // TABLE sees no duplicate columns.
    std::string name(std::size_t i) const { return columns[i].empty() ? "reserved_" + std::to_string(i) : columns[i]; }
};

// Positions 0 .. size-1, the named ones where the map says.
std::vector<std::string> positions(std::size_t size, const std::map<std::size_t, std::string>& named)
{
    // Every position starts empty, which name() later turns into reserved_<i>. Each key in named
    // must be below size, since columns[i] is not range-checked.
    std::vector<std::string> columns(size);
    for (const auto& [i, n] : named)
        columns[i] = n;
    return columns;
}

// 68 columns, with the read ones at fixed positions, e.g. qty_ordered at 23 and row_total_incl_tax
// at 66; the other 45 are fillers.
const Layout kMagentoItems{
    "sales_flat_order_item",
    positions(68, {{0, "item_id"}, {1, "order_id"}, {2, "parent_item_id"}, {3, "quote_item_id"}, {4, "store_id"},
                   {5, "updated_at"}, {6, "created_at"}, {7, "product_id"}, {8, "product_type"},
                   {9, "product_options"}, {10, "weight"}, {11, "is_virtual"}, {12, "sku"}, {13, "name"},
                   {14, "description"}, {23, "qty_ordered"}, {27, "price"}, {31, "tax_percent"}, {32, "tax_amount"},
                   {43, "row_total"}, {64, "price_incl_tax"}, {65, "base_price_incl_tax"},
                   {66, "row_total_incl_tax"}})};
// 100 columns, of which 16 are named, ending with increment_id, created_at and customer_email at
// 97 to 99.
const Layout kMagentoOrders{
    "sales_flat_order",
    positions(100, {{0, "entity_id"}, {1, "state"}, {2, "status"}, {7, "store_id"}, {8, "customer_id"},
                    {43, "shipping_amount"}, {47, "shipping_tax_amount"}, {50, "grand_total"},
                    {64, "total_qty_ordered"}, {70, "billing_address_id"}, {80, "shipping_address_id"},
                    {92, "weight"}, {96, "order_currency_code"}, {97, "increment_id"}, {98, "created_at"},
                    {99, "customer_email"}})};
// Every column is named, so the 22 positions follow the list order.
const Layout kMagentoAddresses{
    "sales_flat_order_address",
    {"entity_id", "parent_id", "customer_address_id", "quote_address_id", "region_id", "customer_id", "fax", "region",
     "postcode", "lastname", "street", "city", "email", "telephone", "country_id", "firstname", "address_type",
     "prefix", "middlename", "suffix", "company", "vat_id"}};

// Seven columns; OXORDER is never given a value here and stays NULL.
const Layout kOxidCountries{"oxcountry",
                            {"OXID", "OXACTIVE", "OXTITLE", "OXISOALPHA2", "OXISOALPHA3", "OXUNNUM3", "OXORDER"}};
// All columns are named; each order row fills only some of them and leaves the rest NULL.
const Layout kOxidOrders{
    "oxorder",
    {"OXID", "OXSHOPID", "OXUSERID", "OXORDERDATE", "OXORDERNR", "OXBILLCOMPANY", "OXBILLEMAIL", "OXBILLFNAME",
     "OXBILLLNAME", "OXBILLSTREET", "OXBILLSTREETNR", "OXBILLADDINFO", "OXBILLUSTID", "OXBILLCITY", "OXBILLCOUNTRYID",
     "OXBILLSTATEID", "OXBILLZIP", "OXBILLFON", "OXBILLFAX", "OXBILLSAL", "OXDELCOMPANY", "OXDELFNAME", "OXDELLNAME",
     "OXDELSTREET", "OXDELSTREETNR", "OXDELADDINFO", "OXDELCITY", "OXDELCOUNTRYID", "OXDELSTATEID", "OXDELZIP",
     "OXDELFON", "OXDELFAX", "OXDELSAL", "OXPAYMENTID", "OXPAYMENTTYPE", "OXTOTALNETSUM", "OXTOTALBRUTSUM",
     "OXTOTALORDERSUM", "OXARTVAT1", "OXARTVATPRICE1", "OXARTVAT2", "OXARTVATPRICE2", "OXDELCOST", "OXDELVAT",
     "OXPAYCOST", "OXPAYVAT", "OXWRAPCOST", "OXWRAPVAT", "OXGIFTCARDCOST", "OXGIFTCARDVAT", "OXCARDID", "OXCARDTEXT",
     "OXDISCOUNT", "OXEXPORT", "OXBILLNR", "OXBILLDATE", "OXTRACKCODE", "OXSENDDATE", "OXREMARK",
     "OXVOUCHERDISCOUNT", "OXCURRENCY", "OXCURRATE", "OXFOLDER", "OXTRANSID", "OXPAYID", "OXXID", "OXPAID",
     "OXSTORNO", "OXIP", "OXTRANSSTATUS", "OXLANG", "OXINVOICENR", "OXDELTYPE", "OXTIMESTAMP"}};
const Layout kOxidArticles{
    "oxorderarticles",
    {"OXID", "OXORDERID", "OXAMOUNT", "OXARTID", "OXARTNUM", "OXTITLE", "OXSHORTDESC", "OXSELVARIANT", "OXNETPRICE",
     "OXBRUTPRICE", "OXVATPRICE", "OXVAT", "OXPERSPARAM", "OXPRICE", "OXBPRICE", "OXNPRICE", "OXWRAPID", "OXEXTURL",
     "OXURLDESC", "OXURLIMG", "OXTHUMB", "OXPIC1", "OXPIC2", "OXPIC3", "OXPIC4", "OXPIC5", "OXWEIGHT", "OXSTOCK",
     "OXDELIVERY", "OXINSERT", "OXTIMESTAMP", "OXLENGTH", "OXWIDTH", "OXHEIGHT", "OXFILE", "OXSEARCHKEYS",
     "OXTEMPLATE", "OXQUESTIONEMAIL", "OXISSEARCH", "OXFOLDER", "OXSUBCLASS", "OXSTORNO", "OXORDERSHOPID",
     "OXISBUNDLE"}};

// A date of December 2026 that differs with the number.
std::string orderTime(int n)
{
    // The formatted text is always 19 characters, so 32 bytes leave room for the terminator.
    char buf[32];
    // The day runs 1 to 28, so the date is valid in any month, and the seconds run 0 to 59. For
    // example, n = 30 gives day 1 + 30 % 28 = 3 and second 30, so "2026-12-03 14:35:30".
    std::snprintf(buf, sizeof buf, "2026-12-%02d 14:35:%02d", 1 + n % 28, n % 60);
    return buf;
}

// The product_options value of the configurable parent item. Inside the buy request, one field is
// itself JSON encoded as a string, with escaped quotes. Custom options and attributes_info follow,
// and the labels and values carry umlauts.
const char* const kConfigurableOptions =
    R"({"info_buyRequest":{"uenc":"aHR0cHM6Ly9zaG9w","product":"17","qty":"2",)"
    R"("zw-configurator-jsondata":"{\"options\":{\"11\":{\"item_name\":\"Farbe\",\"option_id\":\"rot\"},)"
    R"(\"12\":{\"item_name\":\"Größe\",\"option_id\":\"L\"}}}"},)"
    R"("options":[{"label":"Gravur","value":"Für Anna"},{"label":"Geschenkpapier","value":"ja"}],)"
    R"("attributes_info":[{"label":"Größe","value":"L"}]})";

} // namespace

// These two OXIDs are inserted into oxcountry by createOxid and referenced from oxorder's billing
// and delivery country columns by addOxidOrder.
const char* const BridgePeer::kOxidGermany = "a7c40f631fc920687.20179984";
const char* const BridgePeer::kOxidAustria = "a7c40f6320aeb2ec2.72885259";

// Creates the three empty tables in one exec; the rows come only from addMagentoOrder.
void BridgePeer::createMagento()
{
    exec(kMagentoItems.create() + kMagentoOrders.create() + kMagentoAddresses.create());
}

void BridgePeer::addMagentoOrder(int id)
{
    // All row ids derive from id. Items are id*10+1..3, the billing address is id*10+1 and the
    // shipping address is id*10+2. The address ids share numbers with item ids, but they live in a
    // different table. For example, id 7 gives items 71, 72 and 73, addresses 71 and 72, and
    // increment_id "10007".
    const std::string n = std::to_string(id);
    const auto item = [&](int i) { return std::to_string(id * 10 + i); };
    const std::string billing = item(1), shipping = item(2), created = orderTime(id);
    // BEGIN and COMMIT around all six inserts, so a reader sees either the whole order or none of
    // it.
    std::string sql = "BEGIN;";
    // The configurable parent line: 20.0000 net at 19% gives price_incl_tax 23.8000, and
    // qty_ordered is 2.
    sql += kMagentoItems.insert({{"item_id", item(1)}, {"order_id", n}, {"parent_item_id", std::nullopt},
                                 {"store_id", "1"}, {"created_at", created}, {"updated_at", created},
                                 {"product_type", "configurable"}, {"product_options", kConfigurableOptions},
                                 {"sku", "TS-100-L"}, {"name", "T-Shirt \"Classic\""}, {"qty_ordered", "2.0000"},
                                 {"tax_percent", "19.0000"}, {"price", "20.0000"}, {"price_incl_tax", "23.8000"}});
    // The simple child points to item(1) through parent_item_id and has the same SKU. Its price
    // and tax are zero, price_incl_tax is NULL, and updated_at is left NULL as well.
    sql += kMagentoItems.insert({{"item_id", item(2)}, {"order_id", n}, {"parent_item_id", item(1)},
                                 {"store_id", "1"}, {"created_at", created}, {"product_type", "simple"},
                                 {"product_options", R"({"info_buyRequest":{"qty":"2"}})"}, {"sku", "TS-100-L"},
                                 {"name", "T-Shirt Größe L rot"}, {"qty_ordered", "2.0000"}, {"tax_percent", "0.0000"},
                                 {"price", "0.0000"}, {"price_incl_tax", std::nullopt}});
    // A standalone line at 7%: 11.6822 × 1.07 ≈ 12.5000. The name has a semicolon inside the
    // quoted literal.
    sql += kMagentoItems.insert({{"item_id", item(3)}, {"order_id", n}, {"parent_item_id", std::nullopt},
                                 {"store_id", "1"}, {"created_at", created}, {"product_type", "simple"},
                                 {"product_options", R"({"info_buyRequest":{"qty":"1"}})"}, {"sku", "BE-7"},
                                 {"name", "Becher; weiß"}, {"qty_ordered", "1.0000"}, {"tax_percent", "7.0000"},
                                 {"price", "11.6822"}, {"price_incl_tax", "12.5000"}});
    // total_qty_ordered 3 counts the parent's 2 and the standalone 1, but not the child.
    // customer_id is NULL, and the billing and shipping ids point to the two address rows inserted
    // next.
    sql += kMagentoOrders.insert({{"entity_id", n}, {"state", "processing"}, {"status", "processing"},
                                  {"store_id", "1"}, {"customer_id", std::nullopt}, {"shipping_amount", "4.1176"},
                                  {"shipping_tax_amount", "0.7824"}, {"grand_total", "64.1000"},
                                  {"total_qty_ordered", "3.0000"}, {"billing_address_id", billing},
                                  {"shipping_address_id", shipping}, {"weight", "1.2500"},
                                  {"order_currency_code", "EUR"}, {"increment_id", "1000" + n},
                                  {"created_at", created}, {"customer_email", "j.mueller@example.org"}});
    // The German billing address, with region, fax and company NULL.
    sql += kMagentoAddresses.insert({{"entity_id", billing}, {"parent_id", n}, {"fax", std::nullopt},
                                     {"region", std::nullopt}, {"postcode", "80331"}, {"lastname", "Müller"},
                                     {"street", "Kaufingerstr. 5"}, {"city", "München"},
                                     {"email", "j.mueller@example.org"}, {"telephone", "089 123456"},
                                     {"country_id", "DE"}, {"firstname", "Jürgen"}, {"address_type", "billing"},
                                     {"company", std::nullopt}});
    // The Austrian shipping address. It has an apostrophe in the last name, which sqlLiteral
    // doubles, a newline in the street and a semicolon in the company.
    sql += kMagentoAddresses.insert({{"entity_id", shipping}, {"parent_id", n}, {"fax", std::nullopt},
                                     {"region", "Wien"}, {"postcode", "1010"}, {"lastname", "O'Brien"},
                                     {"street", "Ringstraße 12\nStiege 2"}, {"city", "Wien"},
                                     {"email", std::nullopt}, {"telephone", std::nullopt}, {"country_id", "AT"},
                                     {"firstname", "Seán"}, {"address_type", "shipping"},
                                     {"company", "Lager; Versand GmbH"}});
    // The whole order runs as one script: BEGIN, six INSERTs, COMMIT.
    exec(sql + "COMMIT;");
}

// Answers only a query whose result header is exactly item_id, product_options. The body is the
// first row's product_options as stored, or the text null when there are no rows or the value is
// NULL. Later rows are ignored. Any other header returns false and leaves body untouched.
bool BridgePeer::magentoOptionsAnswer(const std::vector<std::string>& header,
                                      const std::vector<std::vector<std::unique_ptr<std::string>>>& rows,
                                      std::string& body)
{
    if (header != std::vector<std::string>{"item_id", "product_options"})
        return false;
    body = rows.empty() || !rows.front()[1] ? "null" : *rows.front()[1];
    return true;
}

std::string BridgePeer::oxidOrderKey(int nr)
{
    // The key is 32 characters: eight hex digits, sixteen fixed characters and eight hex digits,
    // plus the terminator within 40 bytes.
    char buf[40];
    // The first part is nr times the constant, wrapping modulo 2^32; the last part is nr itself.
    // For example, nr = 0 gives "00000000" + "0c1d2e3f4a5b6c7d" + "00000000".
    std::snprintf(buf, sizeof buf, "%08x0c1d2e3f4a5b6c7d%08x", static_cast<unsigned>(nr) * 2654435761u,
                  static_cast<unsigned>(nr));
    return buf;
}

std::string BridgePeer::oxidArticleKey(int nr, int article)
{
    // Takes "a", then characters 1 to 29 of the order key, then the article number padded to two
    // digits. That gives 32 characters for articles 1 to 99; for example, article 3 ends in "03".
    return "a" + oxidOrderKey(nr).substr(1, 29) + (article < 10 ? "0" : "") + std::to_string(article);
}

void BridgePeer::createOxid()
{
    // Creates the three tables and seeds three countries. Switzerland's OXID appears only here.
    // OXUNNUM3 "040" keeps its leading zero because every column is TEXT.
    exec(kOxidCountries.create() + kOxidOrders.create() + kOxidArticles.create()
         + kOxidCountries.insert({{"OXID", kOxidGermany}, {"OXACTIVE", "1"}, {"OXTITLE", "Deutschland"},
                                  {"OXISOALPHA2", "DE"}, {"OXISOALPHA3", "DEU"}, {"OXUNNUM3", "276"}})
         + kOxidCountries.insert({{"OXID", kOxidAustria}, {"OXACTIVE", "1"}, {"OXTITLE", "Österreich"},
                                  {"OXISOALPHA2", "AT"}, {"OXISOALPHA3", "AUT"}, {"OXUNNUM3", "040"}})
         + kOxidCountries.insert({{"OXID", "a7c40f6321c6f6109.43859248"}, {"OXACTIVE", "1"}, {"OXTITLE", "Schweiz"},
                                  {"OXISOALPHA2", "CH"}, {"OXISOALPHA3", "CHE"}, {"OXUNNUM3", "756"}}));
}

void BridgePeer::addOxidOrder(int nr, int articles)
{
    const std::string key = oxidOrderKey(nr);
    // An even nr gets a filled Austrian delivery address; an odd nr gets none.
    const bool abroad = nr % 2 == 0;
    // For an odd nr this yields an empty string, not NULL, so the delivery columns hold "" rather
    // than NULL.
    const auto del = [&](const char* value) { return abroad ? std::optional<std::string>(value) : std::string(); };
    std::string sql = "BEGIN;";
    // The totals do not depend on the article count: 54.80 gross plus 4.9 delivery gives
    // OXTOTALORDERSUM 59.7. The billing zip has padding spaces, OXBILLSTATEID is empty and
    // OXBILLADDINFO is NULL.
    sql += kOxidOrders.insert(
        {{"OXID", key}, {"OXSHOPID", "1"}, {"OXUSERID", "u" + std::to_string(nr)}, {"OXORDERDATE", orderTime(nr)},
         {"OXORDERNR", std::to_string(nr)}, {"OXBILLCOMPANY", "Müller & Söhne GmbH"},
         {"OXBILLEMAIL", "kunde" + std::to_string(nr) + "@example.org"}, {"OXBILLFNAME", "Seán"},
         {"OXBILLLNAME", "O'Brien"}, {"OXBILLSTREET", "Hauptstraße"}, {"OXBILLSTREETNR", "5"},
         {"OXBILLADDINFO", std::nullopt}, {"OXBILLUSTID", "DE123456789"}, {"OXBILLCITY", "Berlin"},
         {"OXBILLCOUNTRYID", kOxidGermany}, {"OXBILLSTATEID", ""}, {"OXBILLZIP", " 10115 "},
         {"OXBILLFON", "030 1234"}, {"OXBILLFAX", std::nullopt}, {"OXBILLSAL", "MR"},
         {"OXDELCOMPANY", del("Lager GmbH")}, {"OXDELFNAME", del("Tom")}, {"OXDELLNAME", del("Versand")},
         {"OXDELSTREET", del("Ringstraße")}, {"OXDELSTREETNR", del("12")}, {"OXDELADDINFO", del("Stiege 2")},
         {"OXDELCITY", del("Wien")}, {"OXDELCOUNTRYID", abroad ? kOxidAustria : ""}, {"OXDELZIP", del("1010")},
         {"OXDELFON", del("+43 1 234")}, {"OXPAYMENTTYPE", "oxidpayadvance"}, {"OXTOTALNETSUM", "46.05"},
         {"OXTOTALBRUTSUM", "54.80"}, {"OXTOTALORDERSUM", "59.7"}, {"OXDELCOST", "4.9"},
         {"OXREMARK", "Bitte klingeln; danke"}, {"OXCURRENCY", "EUR"}, {"OXCURRATE", "1"},
         {"OXLANG", "0"}, {"OXDELTYPE", "oxidstandard"}});
    // When articles is 0, no rows are added. Odd positions order amount 2 and even positions 1.5,
    // each keyed by oxidArticleKey and linked to the order by OXORDERID.
    for (int i = 1; i <= articles; ++i) {
        const std::string n = std::to_string(i);
        sql += kOxidArticles.insert({{"OXID", oxidArticleKey(nr, i)}, {"OXORDERID", key}, {"OXAMOUNT", i % 2 ? "2" : "1.5"},
                                     {"OXARTID", "art" + n}, {"OXARTNUM", "ART-" + n}, {"OXTITLE", "Becher " + n},
                                     {"OXSHORTDESC", "Becher 'Classic' " + n}, {"OXSELVARIANT", std::nullopt},
                                     {"OXVAT", "19"}, {"OXPRICE", "12.5"}, {"OXBPRICE", "12.5"},
                                     {"OXNPRICE", "10.5"}, {"OXISBUNDLE", "0"}});
    }
    // The order and its articles commit together.
    exec(sql + "COMMIT;");
}

std::string BridgePeer::sqlLiteral(const std::string& text)
{
    // Wraps the text in single quotes and doubles each quote inside, e.g. O'Brien becomes
    // 'O''Brien'. Every other character, newlines and semicolons included, passes through
    // unchanged.
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

void BridgePeer::failStatement(Failure failure, const std::string& text)
{
    // Guards statementFailures_, which is also read under mutex_.
    std::lock_guard lock(mutex_);
    // The text must match exactly. A text already registered has its failure replaced, so each
    // text appears at most once.
    for (auto& [known, set] : statementFailures_) {
        if (known == text) {
            set = failure;
            return;
        }
    }
    statementFailures_.emplace_back(text, failure);
}
