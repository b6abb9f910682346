// The article and document resources of the Shopware 5 peer.
#include "fakes/ShopwareServer.h"

#include <httplib.h>
#include <regex>
#include <vector>

namespace {

// Matched whole with regex_match, so only "/api/articles/" followed by nothing but digits picks
// the detail answer.
const std::regex kArticlePath(R"(/api/articles/(\d+))");
// Group 1 is the resource kind and group 2 the id; both go into the location of the default PUT
// answer.
const std::regex kWritePath(R"(/api/(articles|variants)/(\d+))");
// Searched anywhere in the request body; the first "orderId" member with a plain number wins.
const std::regex kOrderIdMember(R"re("orderId"\s*:\s*(\d+))re");

// Drops the first five characters, the "/api/" prefix, so "/api/articles/7" becomes "articles/7",
// the key form used by failPath and setWriteAnswer.
std::string below(const std::string& path)
{
    return path.substr(5); // "/api/"
}

void answer(httplib::Response& res, int status, const std::string& body)
{
    res.status = status;
    res.set_content(body, "application/json");
}

// Empty text gives the fallback, as does text that stoll rejects or that overflows; text that
// merely starts with digits, such as "20x", yields 20.
long long numberOr(const std::string& text, long long fallback)
{
    try {
        return text.empty() ? fallback : std::stoll(text);
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

void ShopwareServer::addArticle(long long id, const std::string& changed, const std::string& listJson,
                                const std::string& detailJson)
{
    std::lock_guard lock(mutex_);
    // A second article with the same id replaces the first.
    articles_[id] = Article{changed, listJson, detailJson};
}

void ShopwareServer::setPageSize(int n)
{
    std::lock_guard lock(mutex_);
    pageSize_ = n;
}

void ShopwareServer::failPath(const std::string& method, const std::string& path, int status, const std::string& body)
{
    std::lock_guard lock(mutex_);
    // Keyed by method and path together; setting the same pair again replaces its status and body.
    pathFailures_[{method, path}] = {status, body};
}

void ShopwareServer::setWriteAnswer(const std::string& method, const std::string& path, const std::string& body)
{
    std::lock_guard lock(mutex_);
    writeAnswers_[{method, path}] = body;
}

void ShopwareServer::setDocumentStatus(int status)
{
    std::lock_guard lock(mutex_);
    documentStatus_ = status;
}

void ShopwareServer::failDocument(long long orderId, int status)
{
    std::lock_guard lock(mutex_);
    documentFailures_[orderId] = status;
}

bool ShopwareServer::answerFailure(const httplib::Request& req, httplib::Response& res) const
{
    // Shorter paths cannot hold the "/api/" prefix that below strips.
    if (req.path.size() < 5)
        return false;
    // The exact method is tried before "", so a failure set for one method wins over one set for
    // every method.
    for (const std::string& method : {req.method, std::string()}) {
        const auto f = pathFailures_.find({method, below(req.path)});
        if (f != pathFailures_.end()) {
            answer(res, f->second.first, f->second.second);
            return true;
        }
    }
    return false;
}

// The change list: elements whose "changed" lies after the date, oldest first, one page.
void ShopwareServer::answerArticles(const httplib::Request& req, httplib::Response& res)
{
    // Checked before any path, so both the detail and the list answers become the HTML page.
    if (nonJson_) {
        res.set_content("<html><body><h1>Wartungsmodus</h1></body></html>", "text/html");
        return;
    }
    std::smatch m;
    if (std::regex_match(req.path, m, kArticlePath)) {
        const auto a = articles_.find(std::stoll(m[1]));
        if (a == articles_.end())
            return answer(res, 404, "{\"success\":false,\"message\":\"Article by id " + m[1].str() + " not found\"}");
        return answer(res, 200, "{\"data\":" + a->second.detailJson + ",\"success\":true}");
    }
    if (req.path != "/api/articles")
        return answer(res, 404, "{\"success\":false,\"message\":\"Unknown resource\"}");
    // The date comes as the value of the first filter; when absent it is empty and every article
    // with a non-empty "changed" text passes.
    const std::string after = req.get_param_value("filter[0][value]");
    std::vector<const Article*> changed;
    for (const auto& [id, a] : articles_) {
        // The texts compare as strings, so dates only order correctly when all are written in one
        // fixed-width layout.
        if (a.changed > after)
            changed.push_back(&a);
    }
    // articles_ iterates by id and the sort is stable, so equal "changed" texts keep id order and
    // paging stays repeatable.
    std::stable_sort(changed.begin(), changed.end(),
                     [](const Article* x, const Article* y) { return x->changed < y->changed; });
    const auto total = static_cast<long long>(changed.size());
    // A start past the end is clamped to total, giving an empty page. Example: 5 matches, start 3
    // and limit 1000 give elements 3 and 4 with total 5.
    const long long start = std::min(numberOr(req.get_param_value("start"), 0), total);
    const long long limit = numberOr(req.get_param_value("limit"), pageSize_);
    std::string data;
    for (long long i = start; i < total && i < start + limit; ++i)
        data += (data.empty() ? "" : ",") + changed[i]->listJson;
    // total counts every match, not only the elements of this page.
    answer(res, 200, "{\"data\":[" + data + "],\"total\":" + std::to_string(total) + ",\"success\":true}");
}

// PUT and DELETE of "articles/<id>" and "variants/<id>".
void ShopwareServer::answerArticleWrite(const httplib::Request& req, httplib::Response& res)
{
    std::smatch m;
    // Any other method, or a path other than an articles or variants id, gets 405.
    if ((req.method != "PUT" && req.method != "DELETE") || !std::regex_match(req.path, m, kWritePath))
        return answer(res, 405, "{\"success\":false,\"message\":\"Method not allowed\"}");
    // A body set with setWriteAnswer for this method and path replaces the default, always with
    // status 200.
    if (const auto a = writeAnswers_.find({req.method, below(req.path)}); a != writeAnswers_.end())
        return answer(res, 200, a->second);
    if (req.method == "DELETE")
        return answer(res, 200, "{\"success\":true}");
    // Example: PUT /api/variants/12 answers id 12 and a location of baseUrl() followed by
    // "variants/12".
    answer(res, 200, "{\"success\":true,\"data\":{\"id\":" + m[2].str() + ",\"location\":\"" + baseUrl().toStdString()
                         + m[1].str() + "/" + m[2].str() + "\"}}");
}

void ShopwareServer::answerDocument(const httplib::Request& req, httplib::Response& res)
{
    std::smatch m;
    // Without an orderId member the id is -1, so failDocument(-1, ...) refuses such bodies.
    const long long orderId = std::regex_search(req.body, m, kOrderIdMember) ? std::stoll(m[1]) : -1;
    // A refusal set for this order takes precedence over documentStatus_.
    if (const auto f = documentFailures_.find(orderId); f != documentFailures_.end())
        return answer(res, f->second, "{\"success\":false,\"message\":\"Dokument abgelehnt\"}");
    answer(res, documentStatus_, "{\"success\":true,\"data\":{\"orderId\":" + std::to_string(orderId) + "}}");
}
