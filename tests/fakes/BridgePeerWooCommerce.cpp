// The WooCommerce tables of the loopback bridge peer: the WordPress post and meta tables and
// the order item tables as the shop keeps them, with realistic orders.
#include "fakes/BridgePeer.h"

#include <string>
#include <vector>

namespace {

// Maps nullopt to an unquoted NULL and any other value to a quoted literal.
std::string lit(const std::optional<std::string>& value)
{
    return value ? BridgePeer::sqlLiteral(*value) : std::string("NULL");
}

std::string two(int n)
{
    // Pads 0 to 9 with a leading zero, e.g. 7 becomes "07" while 42 stays "42".
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string postSql(const std::string& p, int id, const std::string& date, const std::string& title,
                    const std::string& status, const std::string& type, int parent = 0)
{
    // Only the title goes through sqlLiteral; the prefix, date, status and type are spliced in
    // raw, so they must not contain quotes. The date fills post_date, post_date_gmt and
    // post_modified. Columns not listed are NULL.
    return "INSERT INTO " + p + "posts (ID, post_author, post_date, post_date_gmt, post_content, post_title, "
        "post_excerpt, post_status, post_name, post_modified, post_parent, guid, menu_order, post_type, comment_count) "
        "VALUES (" + std::to_string(id) + ", 1, '" + date + "', '" + date + "', '', " + BridgePeer::sqlLiteral(title)
        + ", '', '" + status + "', 'post-" + std::to_string(id) + "', '" + date + "', " + std::to_string(parent)
        + ", 'https://shop.example.org/?p=" + std::to_string(id) + "', 0, '" + type + "', 0);";
}

std::string metaSql(const std::string& table, const std::string& idColumn, int id,
                    const std::vector<BridgePeer::Meta>& metas)
{
    std::string sql;
    // Emits one INSERT per pair, in vector order. meta_id is left to AUTOINCREMENT, so the ids
    // rise in that order. A repeated key gives a repeated row, and an empty vector gives an empty
    // string.
    for (const auto& [key, value] : metas)
        sql += "INSERT INTO " + table + " (" + idColumn + ", meta_key, meta_value) VALUES (" + std::to_string(id)
            + ", " + BridgePeer::sqlLiteral(key) + ", " + lit(value) + ");";
    return sql;
}

// The serialized form PHP keeps a tax array in: "total" and "subtotal" per tax rate id.
std::string taxData(const std::string& amount)
{
    // The s:<n> prefix is the byte length of the string, and size() counts bytes. For example,
    // "3.80" gives s:4:"3.80", and total and subtotal carry the same amount.
    const std::string n = std::to_string(amount.size());
    return "a:2:{s:5:\"total\";a:1:{i:1;s:" + n + ":\"" + amount + "\";}s:8:\"subtotal\";a:1:{i:1;s:" + n + ":\""
        + amount + "\";}}";
}

struct Address {
    const char* first;
    const char* last;
    // company alone is optional, so it can be stored as NULL. The other fields use "" for an
    // absent value.
    std::optional<std::string> company;
    const char* street;
    const char* line2;
    const char* city;
    const char* postcode;
    const char* country;
};

// Germany has no company (NULL), Austria's company has a quote and a semicolon, and Switzerland's
// company is an empty string.
const Address kGermany{"Jürgen", "Müller", std::nullopt, "Kaufingerstraße 5", "", "München", "80331", "DE"};
const Address kAustria{"Seán", "O'Brien", "Ó Briain \"Handel\"; Wien", "Ringstraße 12", "Stiege 2", "Wien", "1010", "AT"};
const Address kSwitzerland{"Zoë", "Fischer", "", "Bahnhofstrasse 1", "", "Zürich", "8001", "CH"};

void address(std::vector<BridgePeer::Meta>& metas, const std::string& who, const Address& a)
{
    // Appends eight metas keyed "_<who>_<field>", e.g. "_billing_city"; a nullopt company becomes
    // a NULL meta_value.
    metas.insert(metas.end(), {{"_" + who + "_first_name", a.first},
                               {"_" + who + "_last_name", a.last},
                               {"_" + who + "_company", a.company},
                               {"_" + who + "_address_1", a.street},
                               {"_" + who + "_address_2", a.line2},
                               {"_" + who + "_city", a.city},
                               {"_" + who + "_postcode", a.postcode},
                               {"_" + who + "_country", a.country}});
}

} // namespace

void BridgePeer::createWooCommerce(const std::string& p)
{
    {
        // The prefix is stored first, and the lock is released before exec. addWooOrder,
        // addWooItem and addWooMeta build their table names from wooPrefix_.
        std::lock_guard lock(mutex_);
        wooPrefix_ = p;
    }
    exec("CREATE TABLE " + p + "posts (ID INTEGER PRIMARY KEY, post_author INTEGER, post_date TEXT, post_date_gmt TEXT, "
         "post_content TEXT, post_title TEXT, post_excerpt TEXT, post_status TEXT, comment_status TEXT, "
         "ping_status TEXT, post_password TEXT, post_name TEXT, to_ping TEXT, pinged TEXT, post_modified TEXT, "
         "post_modified_gmt TEXT, post_content_filtered TEXT, post_parent INTEGER, guid TEXT, menu_order INTEGER, "
         "post_type TEXT, post_mime_type TEXT, comment_count INTEGER);"
         "CREATE TABLE " + p + "postmeta (meta_id INTEGER PRIMARY KEY AUTOINCREMENT, post_id INTEGER, meta_key TEXT, "
         "meta_value TEXT);"
         "CREATE INDEX " + p + "postmeta_post ON " + p + "postmeta (post_id);"
         "CREATE TABLE " + p + "woocommerce_order_items (order_item_id INTEGER PRIMARY KEY, order_item_name TEXT, "
         "order_item_type TEXT, order_id INTEGER);"
         "CREATE TABLE " + p + "woocommerce_order_itemmeta (meta_id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "order_item_id INTEGER, meta_key TEXT, meta_value TEXT);"
         "CREATE INDEX " + p + "itemmeta_item ON " + p + "woocommerce_order_itemmeta (order_item_id);");
    const std::string date = "2026-01-05 09:00:00";
    exec("BEGIN;" + postSql(p, 501, date, "Tasse „Größe L“", "publish", "product")
         + metaSql(p + "postmeta", "post_id", 501,
                   {{"_sku", "TS-501"}, {"_price", "10"}, {"_regular_price", "10"}, {"_stock_status", "instock"},
                    {"_product_attributes", "a:0:{}"}})
         + postSql(p, 600, date, "Hoodie", "publish", "product")
         + metaSql(p + "postmeta", "post_id", 600, {{"_sku", "HOODIE"}, {"_price", "39.90"}})
         + postSql(p, 601, date, "Hoodie - M, Blau", "publish", "product_variation", 600)
         + metaSql(p + "postmeta", "post_id", 601,
                   {{"_sku", "HOODIE-M-BLAU"}, {"attribute_pa_groesse", "m"}, {"attribute_pa_farbe", "blau"},
                    {"_price", "39.90"}})
         + "COMMIT;");
}

void BridgePeer::addWooOrder(int id, int lines)
{
    // Reads the prefix set by createWooCommerce, which must run first.
    const std::string p = wooPrefix_;
    // An even id gets German billing and shipping, PayPal and a transaction id. An odd id gets
    // Austrian billing, Swiss shipping and bank transfer.
    const bool germany = id % 2 == 0;
    const std::string n = std::to_string(id);
    // The day is 1 to 9 after a literal "0". For example, id 12 gives "2026-12-04 08:09:12".
    const std::string date = "2026-12-0" + std::to_string(1 + id % 9) + " 08:09:" + two(id % 60);
    std::vector<Meta> order{{"_order_key", "wc_order_" + n + "aBcD"}, {"_customer_user", "0"}};
    address(order, "billing", germany ? kGermany : kAustria);
    address(order, "shipping", germany ? kGermany : kSwitzerland);
    order.insert(order.end(),
                 {{"_billing_email", germany ? "j.mueller@example.org" : "sean.obrien@example.ie"},
                  {"_billing_phone", germany ? "089 123456" : "+43 1 234"},
                  {"_order_currency", "EUR"},
                  {"_payment_method", germany ? "paypal" : "bacs"},
                  {"_payment_method_title", germany ? "PayPal" : "Vorkasse"},
                  {"_customer_user_agent", "Mozilla/5.0 (X11; Linux x86_64; rv:120.0)"},
                  {"_wcpdf_invoice_number_data",
                   "a:2:{s:5:\"value\";i:" + n + ";s:16:\"formatted_number\";s:" + std::to_string(3 + n.size())
                       + ":\"RE-" + n + "\";}"},
                  {"_order_total", "63.28"}});
    if (germany)
        order.push_back({"_transaction_id", "8XK" + n + "PAY"});
    std::string sql = "BEGIN;" + postSql(p, id, date, "Order &ndash; " + n, "wc-processing", "shop_order")
        + metaSql(p + "postmeta", "post_id", id, order);

    // Item ids run from id*10+1 upward, one per add. They stay inside this order's block of ten
    // only while lines is at most 6.
    int item = id * 10;
    // Captures sql and item by reference, so each call appends an item row and its metas and
    // advances the id.
    const auto add = [&](const std::string& name, const std::string& type, const std::vector<Meta>& metas) {
        ++item;
        sql += "INSERT INTO " + p + "woocommerce_order_items VALUES (" + std::to_string(item) + ", " + sqlLiteral(name)
            + ", '" + type + "', " + n + ");"
            + metaSql(p + "woocommerce_order_itemmeta", "order_item_id", item, metas);
    };
    for (int line = 1; line <= lines; ++line) {
        if (line == 2)
            add("Hoodie - M, Blau", "line_item",
                {{"_product_id", "600"}, {"_variation_id", "601"}, {"_qty", "1"}, {"_tax_class", ""},
                 {"_line_subtotal", "39.90"}, {"_line_subtotal_tax", "7.58"}, {"_line_total", "39.90"},
                 {"_line_tax", "7.58"}, {"_line_tax_data", taxData("7.58")}, {"_reduced_stock", std::nullopt},
                 {"pa_groesse", "m"}, {"pa_farbe", "blau"}});
        else
            add("Tasse „Größe L“", "line_item",
                {{"_product_id", "501"}, {"_variation_id", "0"}, {"_qty", line == 1 ? "2" : "1"}, {"_tax_class", ""},
                 {"_line_subtotal", line == 1 ? "20.00" : "10.00"}, {"_line_subtotal_tax", line == 1 ? "3.80" : "1.90"},
                 {"_line_total", line == 1 ? "20.00" : "10.00"}, {"_line_tax", line == 1 ? "3.80" : "1.90"},
                 {"_line_tax_data", taxData(line == 1 ? "3.80" : "1.90")}, {"_reduced_stock", std::nullopt}});
    }
    // The shipping, tax and coupon items are added for every order and do not depend on lines.
    add("DHL Paket", "shipping",
        {{"method_id", "flat_rate"}, {"instance_id", "1"}, {"cost", "4.20"}, {"total_tax", "0.80"},
         {"taxes", "a:1:{s:5:\"total\";a:1:{i:1;s:4:\"0.80\";}}"}, {"Artikel", "Tasse „Größe L“ &times; 2"}});
    add("DE-MWST.-1", "tax",
        {{"rate_id", "1"}, {"label", "MwSt."}, {"compound", ""}, {"tax_amount", "13.28"},
         {"shipping_tax_amount", "0.80"}});
    add("sommer10", "coupon", {{"discount_amount", "2"}, {"discount_amount_tax", "0.38"}});
    exec(sql + "COMMIT;");
}

void BridgePeer::addWooItem(int orderId, int itemId, const std::string& name, const std::string& type,
                            const std::vector<Meta>& metas)
{
    const std::string p = wooPrefix_;
    // A single item with ids chosen by the caller. Unlike the lambda in addWooOrder, type goes
    // through sqlLiteral, and no BEGIN/COMMIT wraps it.
    exec("INSERT INTO " + p + "woocommerce_order_items VALUES (" + std::to_string(itemId) + ", " + sqlLiteral(name)
         + ", " + sqlLiteral(type) + ", " + std::to_string(orderId) + ");"
         + metaSql(p + "woocommerce_order_itemmeta", "order_item_id", itemId, metas));
}

void BridgePeer::addWooMeta(int postId, const std::vector<Meta>& metas)
{
    // Appends postmeta rows to a post by id, without a transaction.
    exec(metaSql(wooPrefix_ + "postmeta", "post_id", postId, metas));
}
