#pragma once

#include "platform/net/Http.h"

#include <memory>
#include <optional>

namespace http {

// One shop's HTTP(S) connection for the length of one step (an import, an export, an upload).
//
//     http::Session session(options);          // at the start of the step, on the stack
//     session.send(request);                   // every request of the step
//                                              // the connection closes with the session
//
// What the session keeps between its requests:
// - the TCP connection and the TLS session (a connection the server dropped is opened again);
// - the answered challenge: once the server asked for Basic or Digest and accepted the answer,
//   the next requests with the same address origin, user and password carry that scheme at
//   once (Digest with its counted nonce). A new 401 is answered again. A request to another
//   origin or with other credentials starts without any.
// Nothing else: no cookies. A session belongs to one shop; never hand it to another shop,
// make a session per shop and step instead.
//
// A request that got no answer on a kept connection is sent once more on a new connection
// when it is a GET; any other method fails with a TransferError then, so that a PUT the shop
// may have carried out is never sent twice.
//
// Sending blocks and lets the window thread handle its events meanwhile. Not thread-safe.
class Session {
public:
    explicit Session(Options options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Raises TransferError or HttpError as http::send does.
    Response send(const Request& request);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// Opens a session in a member slot for the length of one step and closes it when the step
// ends, also by an error: for a class whose methods share the session of the running step.
//
//     void Importer::importStep() { http::SessionScope step(session_, options_); ... }
class SessionScope {
public:
    SessionScope(std::optional<Session>& slot, const Options& options) : slot_(slot) { slot_.emplace(options); }
    ~SessionScope() { slot_.reset(); }
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    std::optional<Session>& slot_;
};

} // namespace http
