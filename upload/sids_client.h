#pragma once

// Sends one SiDS form to a telemetry server over HTTP or HTTPS (certificates verified),
// within a time limit.

#include <string>

namespace tavo::upload {

struct PostResult {
    enum class Outcome {
        kAccepted,  // 2xx: the server has the frame
        kRefused,   // 4xx: the server will not take this frame; sending it again is futile
        kFailed,    // no answer, a timeout, a dropped connection or a 5xx: try again later
    };
    Outcome outcome = Outcome::kFailed;
    long httpStatus = 0;  // 0 when no answer came
    std::string message;  // what went wrong, for the user; the server's words when it said
};

// POSTs `body` (application/x-www-form-urlencoded) to `url` and waits at most
// `timeoutSeconds` for the whole exchange. Only http and https addresses are used, and
// redirections are not followed.
PostResult PostForm(const std::string& url, const std::string& body, double timeoutSeconds);

}  // namespace tavo::upload
