#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// One item of a feed order. Texts are JSON as written ("\"ABC\"", "null", "12.5").
struct FeedItem {
    std::string id;
    std::string parent = "null";
    std::string store = "\"1\"";
    std::string sku = "\"TS-100\"";
    std::string name = "\"T-Shirt\"";
    std::string description = "null";
    std::string price = "\"23.8000\"";
    std::string tax = "\"19.0000\"";
    std::string qty = "\"1.0000\"";

    std::string json() const;
};

// One order of the feed: a shop customer in Germany, delivery to Austria, unless changed.
struct FeedOrder {
    std::string number;
    std::vector<FeedItem> items;
    std::string createdAt = "\"2015-03-01 12:34:56\"";
    std::string billingCountry = "\"DE\"";
    std::string company = "null";
    // Replaces the whole "items" value when set ("{}" for a wrong shape).
    std::string rawItems = {};

    std::string json() const;
};

// The JSON order feed of a shop on 127.0.0.1 (a free port): GET "/feed.php" answers every
// order as one object, the order numbers as its names. Failure switches change the answer.
class MagentoFeedServer {
public:
    MagentoFeedServer();
    ~MagentoFeedServer();
    MagentoFeedServer(const MagentoFeedServer&) = delete;
    MagentoFeedServer& operator=(const MagentoFeedServer&) = delete;

    // The value of ShopScriptPfad.
    QString url() const;

    void addOrder(const FeedOrder& order);
    // The feed answers this body (and status) instead of its orders.
    void answer(int status, std::string body, std::string contentType = "application/json");
    void answerOrders(); // back to the orders

    // The Accept header of every request so far.
    std::vector<std::string> acceptHeaders() const;
    // The feed text as it would go out now.
    std::string feed() const;

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> orders_;
    int status_ = 0; // 0: the orders
    std::string body_;
    std::string contentType_;
    std::vector<std::string> accepts_;
};
