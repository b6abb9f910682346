/*
 * A fake shop server for tests that answers as the bridge script does, from an in-memory SQLite
 * database over HTTP or HTTPS on loopback. Tests fill tables with createSchema and addOrders or
 * raw exec, set failures, then read requests(). Each request runs through handle on the server
 * thread: it is recorded, checked against the failure tables and the login, turned into SQL by
 * orderNumberSql or taken as given, run read-only by select, and written as ";"-separated text or
 * JSON. mutex_ guards the state that the test thread and the server thread share.
 */
#include "fakes/BridgePeer.h"
#include "fakes/Listening.h"

#include "platform/text/Cp1252.h"

#include <QString>
#include <httplib.h>
#include <regex>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Put in front of the data under Failure::PhpError, in the form a PHP warning takes inside an HTML
// answer.
const char* const kWarning =
    "<br />\n<b>Warning</b>:  mysqli::query(): Premature end of data (mysqlnd_wireprotocol.c:1174) in "
    "<b>/var/www/html/shop/zezezudivuvA5.php</b> on line <b>31</b><br />\n";
const char* const kLoginPage =
    "<!DOCTYPE html>\n<html><head><title>Anmeldung</title></head><body><form method=\"post\">"
    "<input name=\"user\"><input type=\"password\" name=\"pass\"></form></body></html>\n";

// One customer's address parts as C strings, spliced into the insert texts through q, or directly
// for the zip code.
struct Person {
    const char* first;
    const char* last;
    const char* street;
    const char* city;
    const char* zip;
    const char* country;
};

// addOrders picks kPeople[id % 4], so ids four apart share a person. The apostrophe, the ";" and
// the non-ASCII letters exercise quoting and encoding.
const Person kPeople[] = {
    {"Erika", "Müller", "Hauptstraße 5", "Berlin", "10115", "Germany"},
    {"Seán", "O'Brien", "Ringstraße 12", "Wien", "1010", "Austria"},
    {"Hans", "Meier; Söhne", "Am Markt 1", "München", "80331", "Deutschland"},
    {"Anna", "Schmidt", "Lindenweg 3", "Hamburg", "20095", "Germany"},
};

std::string q(const std::string& s)
{
    return BridgePeer::sqlLiteral(s);
}

// A value is quoted when it holds a separator, a quote or a line break, or is the text NULL, which
// would otherwise read like an SQL NULL.
bool needsQuotes(const std::string& v)
{
    return v.find_first_of(";\"\r\n") != std::string::npos || v == "NULL";
}

// A null pointer (SQL NULL) gives a bare NULL. Quoted values double each inner quote: Becher
// "Classic" 1 becomes "Becher ""Classic"" 1".
std::string field(const std::string* v)
{
    if (!v)
        return "NULL";
    if (!needsQuotes(*v))
        return *v;
    std::string out = "\"";
    for (char c : *v) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

std::string jsonString(const std::string& v)
{
    std::string out = "\"";
    for (unsigned char c : v) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// A missing parameter reads as empty, so absent v6, v7 or login fields compare as "".
std::string param(const httplib::Request& req, const char* key)
{
    return req.has_param(key) ? req.get_param_value(key) : std::string();
}

} // namespace

BridgePeer::BridgePeer(std::string dbUser, std::string dbPassword, const QString& certFile, const QString& keyFile)
    : user_(std::move(dbUser)), password_(std::move(dbPassword)), tls_(!certFile.isEmpty())
{
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK)
        throw std::runtime_error("shop database");
    if (tls_)
        server_ = std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                       keyFile.toLocal8Bit().constData());
    else
        server_ = std::make_unique<httplib::Server>();
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_->set_tcp_nodelay(true);
    // Lets one kept-alive connection carry up to 100 requests.
    server_->set_keep_alive_max_count(100);
    server_->Get(".*", handler).Post(".*", handler);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = listenInBackground(*server_);
}

// Sets stopping_ under the lock and wakes every handler waiting in a Stall, so they return at once
// instead of after their 60 seconds. The database is closed only after thread_ has ended, when no
// handler can still use it.
BridgePeer::~BridgePeer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    server_->stop();
    thread_.join();
    sqlite3_close(db_);
}

QString BridgePeer::domain() const
{
    return (tls_ ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("127.0.0.1:%1")).arg(port_);
}

// Takes mutex_ itself, so callers must not already hold it. It runs every statement in sql; on
// failure it throws with SQLite's message and the first 200 characters of sql.
void BridgePeer::exec(const std::string& sql)
{
    std::lock_guard lock(mutex_);
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error("shop database: " + text + " in " + sql.substr(0, 200));
    }
}

// Creates the tables of one shop kind under table prefix p. It also sets flatSql_ and
// flatIdColumn_, the order-line query that orderNumberSql extends when v7 is empty.
void BridgePeer::createSchema(Schema schema, const std::string& p)
{
    if (schema == Schema::VirtueMart) {
        exec("CREATE TABLE " + p + "virtuemart_orders (virtuemart_order_id INTEGER PRIMARY KEY, order_number TEXT, "
             "virtuemart_user_id INTEGER, order_total TEXT, order_shipment TEXT, order_status TEXT, "
             "order_currency INTEGER, customer_note TEXT, created_on TEXT, modified_on TEXT);"
             "CREATE TABLE " + p + "virtuemart_order_items (virtuemart_order_item_id INTEGER PRIMARY KEY, "
             "virtuemart_order_id INTEGER, virtuemart_product_id INTEGER, order_item_sku TEXT, order_item_name TEXT, "
             "product_quantity INTEGER, product_item_price TEXT, product_priceWithoutTax TEXT, product_tax TEXT, "
             "product_attribute TEXT);"
             "CREATE TABLE " + p + "virtuemart_order_userinfos (virtuemart_order_userinfo_id INTEGER PRIMARY KEY, "
             "virtuemart_order_id INTEGER, address_type TEXT, company TEXT, last_name TEXT, first_name TEXT, "
             "phone_1 TEXT, phone_2 TEXT, fax TEXT, address_1 TEXT, address_2 TEXT, city TEXT, "
             "virtuemart_country_id INTEGER, zip TEXT, email TEXT);");
        // The lock is taken only after exec, because exec locks mutex_ itself and std::mutex is
        // not recursive. flatSql_ is read by handle on the server thread.
        std::lock_guard lock(mutex_);
        // Gives one row per order item, joined only to the billing address row 'BT', so the
        // shipping row 'ST' never doubles a line.
        flatSql_ = "SELECT o.virtuemart_order_id, o.order_total, o.modified_on, u.last_name, u.first_name, u.email, "
                   "i.order_item_sku, i.order_item_name, i.product_quantity, i.product_priceWithoutTax FROM "
            + p + "virtuemart_orders o JOIN " + p + "virtuemart_order_items i ON i.virtuemart_order_id = "
            "o.virtuemart_order_id JOIN " + p + "virtuemart_order_userinfos u ON u.virtuemart_order_id = "
            "o.virtuemart_order_id AND u.address_type = 'BT'";
        flatIdColumn_ = "o.virtuemart_order_id";
        return;
    }
    // OsCommerce lacks the separate first-name and last-name columns as well as customers_status,
    // shipping_method and shipping_class. The XtCommerce kinds share one layout.
    const bool split = schema != Schema::OsCommerce; // first and last names in their own columns
    std::string names;
    // Builds the same column block for the customer, delivery and billing address, in this order.
    // addOrders writes its three address blocks in the same order, so both must change together.
    for (const char* who : {"customers", "delivery", "billing"})
        names += std::string(who) + "_name TEXT, " + (split ? std::string(who) + "_firstname TEXT, " + who + "_lastname TEXT, " : "")
            + who + "_company TEXT, " + who + "_street_address TEXT, " + who + "_suburb TEXT, " + who + "_city TEXT, "
            + who + "_postcode TEXT, " + who + "_country TEXT, ";
    exec("CREATE TABLE " + p + "orders (orders_id INTEGER PRIMARY KEY, customers_id INTEGER, " + names
         + "customers_telephone TEXT, customers_email_address TEXT, "
         + (split ? "customers_status TEXT, shipping_method TEXT, shipping_class TEXT, " : "")
         + "payment_method TEXT, date_purchased TEXT, orders_status INTEGER, currency TEXT);"
         "CREATE TABLE " + p + "orders_products (orders_products_id INTEGER PRIMARY KEY, orders_id INTEGER, "
         "products_id INTEGER, products_model TEXT, products_name TEXT, products_price TEXT, final_price TEXT, "
         "products_tax TEXT, products_quantity INTEGER);"
         "CREATE TABLE " + p + "orders_total (orders_total_id INTEGER PRIMARY KEY, orders_id INTEGER, title TEXT, "
         "text TEXT, value TEXT, class TEXT, sort_order INTEGER);"
         "CREATE TABLE " + p + "orders_products_attributes (orders_products_attributes_id INTEGER PRIMARY KEY, "
         "orders_id INTEGER, orders_products_id INTEGER, products_options TEXT, products_options_values TEXT, "
         "options_values_price TEXT, price_prefix TEXT);");
    std::lock_guard lock(mutex_);
    // Gives one row per ordered product, carrying the customer's address columns.
    flatSql_ = "SELECT o.orders_id, o.customers_name, o.customers_street_address, o.customers_city, "
               "o.customers_postcode, o.customers_country, o.customers_email_address, o.date_purchased, "
               "p.orders_products_id, p.products_model, p.products_name, p.products_price, p.products_quantity FROM "
        + p + "orders o JOIN " + p + "orders_products p ON p.orders_id = o.orders_id";
    flatIdColumn_ = "o.orders_id";
}

// Collects the inserts for orders fromId to fromId+count-1 into one BEGIN ... COMMIT batch, run by
// a single exec. Item keys are id*10+i, so they stay unique only while positions is 9 or less.
void BridgePeer::addOrders(Schema schema, const std::string& p, int fromId, int count, int positions)
{
    std::string sql = "BEGIN;";
    for (int id = fromId; id < fromId + count; ++id) {
        const Person& who = kPeople[id % 4];
        const std::string n = std::to_string(id);
        // The day is 1 + id % 9, which stays one digit after the fixed 0, and the second is id %
        // 10: order 12 gets day 4 and second 2.
        const std::string date = "2026-12-0" + std::to_string(1 + id % 9) + " 14:35:0" + std::to_string(id % 10);
        const std::string email = "kunde" + n + "@example.org";
        // The sum starts at the 4.90 shipping and each position adds 25.0 (quantity 2 at 12.50).
        // Two positions give 54.9, which std::to_string writes as 54.900000.
        double sum = 4.90;
        if (schema == Schema::VirtueMart) {
            for (int i = 1; i <= positions; ++i) {
                const std::string item = std::to_string(id * 10 + i);
                sql += "INSERT INTO " + p + "virtuemart_order_items VALUES (" + item + ", " + n + ", " + std::to_string(100 + i)
                    + ", 'VM-" + std::to_string(i) + "', 'Tasse Motiv " + std::to_string(i) + "', 2, '14.875', '12.50000', '2.375', "
                    + (i % 2 ? "'{\"1\":\"Farbe: rot\"}'" : "NULL") + ");";
                sum += 25.0;
            }
            sql += "INSERT INTO " + p + "virtuemart_orders VALUES (" + n + ", 'VM" + n + "', 7, '" + std::to_string(sum)
                + "', '4.90000', 'C', 47, 'Bitte klingeln', '" + date + "', '" + date + "');";
            // This is the billing row 'BT' with the person's data. Country id 14 goes to
            // kPeople[1] (id % 4 == 1) and 81 to the rest. A fixed shipping row 'ST' follows,
            // which flatSql_ leaves out.
            sql += "INSERT INTO " + p + "virtuemart_order_userinfos VALUES (" + std::to_string(id * 10 + 1) + ", " + n
                + ", 'BT', NULL, " + q(who.last) + ", " + q(who.first) + ", '030 1234', '', '', " + q(who.street)
                + ", '', " + q(who.city) + ", " + (id % 4 == 1 ? "14" : "81") + ", '" + who.zip + "', '" + email + "');";
            sql += "INSERT INTO " + p + "virtuemart_order_userinfos VALUES (" + std::to_string(id * 10 + 2) + ", " + n
                + ", 'ST', 'Lager GmbH', 'Versand', 'Tom', '', '', '', 'Industriestr. 9', 'Halle 2', 'Leipzig', 81, "
                "'04109', '');";
            continue;
        }
        const bool split = schema != Schema::OsCommerce;
        const std::string full = std::string(who.first) + " " + who.last;
        std::string addr;
        // Writes three identical address blocks for customers, delivery and billing. First and
        // last names are added only for split schemas; the company stays NULL.
        for (int k = 0; k < 3; ++k) {
            addr += q(full) + ", " + (split ? q(who.first) + ", " + q(who.last) + ", " : "") + "NULL, " + q(who.street)
                + ", '', " + q(who.city) + ", '" + who.zip + "', " + q(who.country) + ", ";
        }
        sql += "INSERT INTO " + p + "orders VALUES (" + n + ", 7, " + addr + "'030 1234', '" + email + "', "
            + (split ? "'2', 'DHL Paket', 'dp_dp', " : "") + "'Vorkasse', '" + date + "', 1, 'EUR');";
        for (int i = 1; i <= positions; ++i) {
            const std::string item = std::to_string(id * 10 + i);
            // The product name holds double quotes, so the ";" answer must quote it. Odd positions
            // also get an attribute row with HTML in its value.
            sql += "INSERT INTO " + p + "orders_products VALUES (" + item + ", " + n + ", " + std::to_string(100 + i)
                + ", 'ART-" + std::to_string(i) + "', 'Becher \"Classic\" " + std::to_string(i) + "', '12.5000', '12.5000', "
                "'19.0000', 2);";
            if (i % 2)
                sql += "INSERT INTO " + p + "orders_products_attributes VALUES (" + item + ", " + n + ", " + item
                    + ", 'Farbe', 'rot<br/><i>matt</i>', '1.5000', '+');";
            sum += 25.0;
        }
        // Adds two total rows for the order, shipping and the sum, keyed id*10+1 and id*10+2. The
        // sum row's title holds HTML.
        sql += "INSERT INTO " + p + "orders_total VALUES (" + std::to_string(id * 10 + 1) + ", " + n
            + ", 'Versand:', '4,90 EUR', '4.9000', 'ot_shipping', 2);";
        sql += "INSERT INTO " + p + "orders_total VALUES (" + std::to_string(id * 10 + 2) + ", " + n
            + ", '<b>Summe</b>:', '', '" + std::to_string(sum) + "', 'ot_total', 9);";
    }
    exec(sql + "COMMIT;");
}

// A later call for the same table replaces the earlier failure.
void BridgePeer::fail(Failure failure, const std::string& table)
{
    std::lock_guard lock(mutex_);
    failures_[table] = failure;
}

void BridgePeer::answerLatin1(bool on)
{
    std::lock_guard lock(mutex_);
    latin1_ = on;
}

// Returns a copy, so the test can read it while the server thread keeps appending.
std::vector<BridgePeer::Recorded> BridgePeer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int BridgePeer::requestCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

// Called from handle with mutex_ held. Statement texts are checked before table entries. A table
// entry matches when it is empty, equals v7, or follows FROM in v6 in any case; the first match in
// key order counts, so "" wins over all others. The table orders matches SELECT * FROM orders
// WHERE 1 but not FROM orders_products, because a space or the end must follow.
BridgePeer::Failure BridgePeer::failureFor(const std::string& v6, const std::string& v7) const
{
    for (const auto& [text, failure] : statementFailures_) {
        if (v6.find(text) != std::string::npos)
            return failure;
    }
    for (const auto& [table, failure] : failures_) {
        if (table.empty() || v7 == table
            || std::regex_search(v6, std::regex("FROM\\s+" + table + "(\\s|$)", std::regex::icase)))
            return failure;
    }
    return Failure::None;
}

// Turns an order-number request into SQL, or returns "" for handle's "ungültige Anfrage". v6 must
// be a bare number or "virtuemart_order_id > N". After an OsCommerce schema, v6 42 with v7 empty
// gives flatSql_ WHERE o.orders_id > 42 ORDER BY 1.
std::string BridgePeer::orderNumberSql(const std::string& v6, const std::string& v7) const
{
    static const std::regex digits("[0-9]+");
    static const std::regex vmCondition("virtuemart_order_id > ([0-9]+)");
    std::smatch m;
    std::string from;
    if (std::regex_match(v6, digits))
        from = v6;
    else if (std::regex_match(v6, m, vmCondition))
        from = m[1];
    else
        return {};
    if (v7.empty())
        return flatSql_ + " WHERE " + flatIdColumn_ + " > " + from + " ORDER BY 1";
    // v7 is pasted into SQL, so only letters, digits and underscores pass. xt_orders gives SELECT
    // * FROM xt_orders WHERE orders_id > 42 ORDER BY 1; a name containing virtuemart_ filters on
    // virtuemart_order_id.
    if (!std::regex_match(v7, std::regex("[A-Za-z0-9_]+")))
        return {};
    const std::string idColumn = v7.find("virtuemart_") != std::string::npos ? "virtuemart_order_id" : "orders_id";
    return "SELECT * FROM " + v7 + " WHERE " + idColumn + " > " + from + " ORDER BY 1";
}

// Runs only the first statement in sql, and only if SQLite reports it as read-only; otherwise the
// error is "nur SELECT erlaubt". A prepare failure, or text with no statement, gives SQLite's
// message. SQL NULL becomes a null pointer in its row. Rows read before a step error stay in rows,
// but the result is true only when stepping reached SQLITE_DONE.
bool BridgePeer::select(const std::string& sql, std::vector<std::string>& header,
                        std::vector<std::vector<std::unique_ptr<std::string>>>& rows, std::string& error) const
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK || !st || !sqlite3_stmt_readonly(st)) {
        error = st ? "nur SELECT erlaubt" : sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        return false;
    }
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c)
        header.emplace_back(sqlite3_column_name(st, c));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::unique_ptr<std::string>> row;
        for (int c = 0; c < n; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            row.push_back(text ? std::make_unique<std::string>(text) : nullptr);
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        error = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// Holds mutex_ for the whole request, so requests are answered one at a time. Each request is
// recorded before any failure applies, so stalled or failed ones still show in requests().
void BridgePeer::handle(const httplib::Request& req, httplib::Response& res)
{
    std::unique_lock lock(mutex_);
    Recorded r{req.method, req.path, req.get_header_value("Content-Type"), req.get_header_value("User-Agent"), {}, {},
               req.target, req.remote_port};
    // For a repeated parameter, the map keeps the value iterated last.
    for (const auto& [k, v] : req.params)
        r.params[k] = v;
    if (req.has_file("vx"))
        r.formItem = req.get_file_value("vx").content;
    requests_.push_back(r);

    const std::string v6 = param(req, "v6");
    const std::string v7 = param(req, "v7");
    const Failure failure = failureFor(v6, v7);
    // Waits, with mutex_ released, until the destructor sets stopping_ or 60 seconds pass, then
    // returns with the response left untouched.
    if (failure == Failure::Stall) {
        released_.wait_for(lock, std::chrono::seconds(60), [this] { return stopping_; });
        return;
    }
    if (failure == Failure::Status500) {
        res.status = 500;
        res.set_content("<html><body><h1>Internal Server Error</h1></body></html>", "text/html");
        return;
    }
    if (failure == Failure::Empty) {
        res.set_content("", "text/html");
        return;
    }
    if (failure == Failure::LoginPage) {
        res.set_content(kLoginPage, "text/html");
        return;
    }
    if (failure == Failure::Huge) {
        // Streams 50 MiB of 'x' in pieces of up to 64 KiB. Every 64th byte of a piece is ";", or a
        // line break where offset + i is a multiple of 640. At offset 0, byte 0 is a line break,
        // byte 64 is ";" and byte 640 is a line break.
        res.set_content_provider(50 * 1024 * 1024, "text/html", [](size_t offset, size_t length, httplib::DataSink& sink) {
            std::string chunk(std::min<size_t>(length, 64 * 1024), 'x');
            for (size_t i = 0; i < chunk.size(); i += 64)
                chunk[i] = (offset + i) % 640 == 0 ? '\n' : ';';
            sink.write(chunk.data(), chunk.size());
            return true;
        });
        return;
    }
    if (failure == Failure::Endless) {
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            // Holds the same line repeated to at least 64 KiB, built once. Each call sends all of
            // it, and the write's result ends the stream once the client stops reading.
            static const std::string rows = [] {
                std::string r;
                while (r.size() < 64 * 1024)
                    r += "1001;Muster;Musterstr. 1\n";
                return r;
            }();
            return sink.write(rows.data(), rows.size());
        });
        return;
    }

    // The script itself: login, then the query.
    if (param(req, "v1") != "VedirAdedar" || param(req, "v3") != user_ || param(req, "v4") != password_) {
        // A wrong v1, v3 or v4 gets a PHP-style access-denied warning that echoes v3, with the
        // default status.
        res.set_content("<br />\n<b>Warning</b>:  mysqli::__construct(): (HY000/1045): Access denied for user '"
                            + param(req, "v3") + "'@'localhost' (using password: YES) in <b>/var/www/html/shop/"
                              "zezezudivuvA5.php</b> on line <b>7</b><br />\nVerbindung fehlgeschlagen",
                        "text/html");
        return;
    }
    // A v6 starting with SELECT, after blanks and in any case, runs as written; anything else is
    // an order-number request.
    const bool statement = std::regex_search(v6, std::regex("^\\s*SELECT\\s", std::regex::icase));
    const std::string sql = statement ? v6 : orderNumberSql(v6, v7);
    std::vector<std::string> header;
    std::vector<std::vector<std::unique_ptr<std::string>>> rows;
    // This message stays for an empty sql from orderNumberSql; select overwrites it with SQLite's
    // text.
    std::string error = "ungültige Anfrage";
    if (sql.empty() || !select(sql, header, rows, error)) {
        res.set_content("SQL-Fehler: " + error, "text/html");
        return;
    }
    std::string body;
    // JSON is sent only for statements with v7 "1". magentoOptionsAnswer may write the body
    // itself; otherwise the body is an array of objects keyed by column, with every value a string
    // and SQL NULL as null.
    if (statement && v7 == "1" && magentoOptionsAnswer(header, rows, body)) {
        // the item's options as they are
    } else if (statement && v7 == "1") {
        body = "[";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            body += i ? ",{" : "{";
            for (std::size_t c = 0; c < header.size(); ++c)
                body += (c ? "," : "") + jsonString(header[c]) + ":" + (rows[i][c] ? jsonString(*rows[i][c]) : "null");
            body += "}";
        }
        body += "]";
    } else {
        // The text answer is a header line, then one line per row, with fields joined by ";" and
        // formatted by field.
        for (std::size_t c = 0; c < header.size(); ++c)
            body += (c ? ";" : "") + header[c];
        body += "\n";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (std::size_t c = 0; c < header.size(); ++c) {
                body += c ? ";" : "";
                body += field(rows[i][c].get());
                // Ragged adds one ";" after the second field of the middle row: with 5 rows, row 2
                // gets an extra field.
                if (failure == Failure::Ragged && i == rows.size() / 2 && c == 1)
                    body += ";";
            }
            body += "\n";
        }
    }
    if (failure == Failure::PhpError)
        body = kWarning + body;
    if (failure == Failure::Truncated) {
        // Cut inside a row, as a script that dies mid-output leaves it.
        std::size_t cut = body.size() * 2 / 3;
        // Steps back until neither the byte before the cut nor the byte at it is a line break, so
        // the body ends inside a row. For a 300-byte body the cut starts at 200.
        while (cut > 0 && (body[cut - 1] == '\n' || body[cut] == '\n'))
            --cut;
        body.resize(cut);
    }
    // Re-encodes the finished body through cp1252::encode; the Content-Type still names UTF-8.
    if (latin1_)
        body = cp1252::encode(QString::fromStdString(body)).toStdString();
    res.set_content(body, "text/html; charset=UTF-8");
}
