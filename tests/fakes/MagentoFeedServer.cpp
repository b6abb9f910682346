/*
 * Fakes an order feed over HTTP. FeedItem and FeedOrder build JSON by pasting stored texts that
 * are already JSON. addOrder keeps each order as a "number": object member, and feed joins them
 * into one object for each GET of /feed.php. answer switches the handler to a fixed status and
 * body until answerOrders. mutex_ guards the orders, that switch and the recorded Accept headers,
 * which the test and the server thread share.
 */
#include "fakes/MagentoFeedServer.h"
#include "fakes/Listening.h"

#include <httplib.h>

std::string FeedItem::json() const
{
    // Fields are pasted as they are, so each must already be JSON (a quoted text, a number or
    // null); product_type and weight are fixed.
    return R"({"store_id":)" + store + R"(,"item_id":)" + id + R"(,"parent_item_id":)" + parent + R"(,"sku":)" + sku
        + R"(,"name":)" + name + R"(,"description":)" + description + R"(,"price_incl_tax":)" + price
        + R"(,"tax_percent":)" + tax + R"(,"qty_ordered":)" + qty + R"(,"product_type":"simple","weight":null})";
}

std::string FeedOrder::json() const
{
    std::string list;
    for (const FeedItem& i : items)
        list += (list.empty() ? "" : ",") + i.json();
    // A non-empty rawItems replaces the items array unchanged. Apart from company, billingCountry
    // and createdAt, the billing, shipping and order data are fixed.
    return R"({"items":)" + (rawItems.empty() ? "[" + list + "]" : rawItems)
        + R"(,"billing":{"lastname":"Müller","firstname":"Jürgen","company":)" + company
        + R"(,"postcode":"80331","city":"München","street":"Kaufingerstr. 5","country_id":)" + billingCountry
        + R"(,"email":"j.mueller@example.org","telephone":"089 123456","region":null},)"
        + R"("shipping":{"lastname":"Gruber","firstname":"Anna","company":null,"postcode":"1010","city":"Wien",)"
        + R"("street":"Graben 12","country_id":"AT"},)"
        + R"("data":{"order_currency_code":"EUR","weight":"1.2500","base_shipping_incl_tax":"4,90","created_at":)"
        + createdAt + R"(,"status":"processing","customer_note":null}})";
}

MagentoFeedServer::MagentoFeedServer() : server_(std::make_unique<httplib::Server>())
{
    // The Accept header is recorded even when a fixed answer goes out. The lock ends before
    // feed(), which takes the same non-recursive mutex itself.
    server_->Get("/feed.php", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex_);
            accepts_.push_back(req.get_header_value("Accept"));
            // status_ 0 means the orders are served; any other value serves the fixed answer.
            if (status_ != 0) {
                res.status = status_;
                res.set_content(body_, contentType_);
                return;
            }
        }
        res.set_content(feed(), "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = listenInBackground(*server_);
}

// stop ends the listening thread's loop, so the join returns.
MagentoFeedServer::~MagentoFeedServer()
{
    server_->stop();
    thread_.join();
}

QString MagentoFeedServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/feed.php").arg(port_);
}

void MagentoFeedServer::addOrder(const FeedOrder& order)
{
    std::lock_guard lock(mutex_);
    // The order number is quoted as it stands, without escaping.
    orders_.push_back("\"" + order.number + "\":" + order.json());
}

void MagentoFeedServer::answer(int status, std::string body, std::string contentType)
{
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
    contentType_ = std::move(contentType);
}

void MagentoFeedServer::answerOrders()
{
    std::lock_guard lock(mutex_);
    status_ = 0;
}

std::vector<std::string> MagentoFeedServer::acceptHeaders() const
{
    std::lock_guard lock(mutex_);
    return accepts_;
}

std::string MagentoFeedServer::feed() const
{
    std::lock_guard lock(mutex_);
    std::string all = "{";
    // Past the opening brace, all.size() > 1, so a comma goes before every order but the first; no
    // orders gives "{}".
    for (const std::string& o : orders_)
        all += (all.size() > 1 ? "," : "") + o;
    return all + "}";
}
