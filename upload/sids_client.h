#pragma once

// Sends one SiDS form to a telemetry server over HTTP or HTTPS (certificates verified),
// within a time limit, and says in words what happened.

#include <string>
#include <string_view>

namespace tavo::upload {

struct PostResult {
    enum class Outcome {
        kAccepted,  // 2xx: the server has the frame
        kRejected,  // 4xx other than 408 and 429: the server will not take this frame, ever
        kRetry,     // no connection, no answer in time, a dropped connection, 5xx, 408, 429
    };
    Outcome outcome = Outcome::kRetry;
    long httpStatus = 0;          // 0 when no answer came
    long retryAfterSeconds = -1;  // the server's Retry-After, when it gave one
    // What happened, for the user: "the server answered 503: <its words>", "cannot
    // connect to <server>: <reason>", "no answer from <server> within 20 s".
    std::string message;
    std::string serverWords;  // the start of the server's answer, on one line
};

// POSTs `body` (application/x-www-form-urlencoded) to `url` and waits at most
// `timeoutSeconds` for the whole exchange. Only http and https addresses are used, and
// redirections are not followed.
PostResult PostForm(const std::string& url, const std::string& body, double timeoutSeconds);

// An address PostForm can use: http:// or https:// followed by a host.
bool IsSubmitUrl(std::string_view url);

// Why `url`, the SUBMIT_URL of the settings file `configPath`, cannot be used, in a
// sentence; empty when it can.
std::string ConfiguredUrlProblem(std::string_view url, const std::string& configPath);

// `url` as messages show it: without a user name or password it may carry.
std::string DisplayedUrl(const std::string& url);

}  // namespace tavo::upload
