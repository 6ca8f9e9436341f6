/*
 * Posts one form body through libcurl and sorts the result into accepted, rejected or worth
 * retrying, with a sentence for the user when it was not accepted. PostForm makes a fresh handle
 * for each call, blocks until the transfer ends and gathers the start of the answer through a
 * write callback. Failed transfers are worded from the curl code, unwelcome answers from the HTTP
 * status. The URL helpers check an address and strip its credentials for messages. Calls share no
 * state here beyond libcurl's one-time global setup.
 */
#include "upload/sids_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace tavo::upload {

namespace {

// The server's answer is kept for messages only; a few hundred bytes are plenty.
constexpr std::size_t kKeptAnswerBytes = 300;

// libcurl calls this for each piece of the answer. It reports the full size even when it stores
// less, because libcurl takes a smaller return as a write error and aborts the transfer. With 250
// bytes held, a piece of 100 adds 50 and returns 100.
std::size_t KeepAnswer(char* data, std::size_t size, std::size_t count, void* kept) {
    auto& answer = *static_cast<std::string*>(kept);
    const std::size_t bytes = size * count;
    if (answer.size() < kKeptAnswerBytes)
        answer.append(data, std::min(bytes, kKeptAnswerBytes - answer.size()));
    return bytes;
}

struct CurlFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// call_once makes threads that arrive together wait until the setup has finished, so none goes on
// with libcurl half initialised.
void StartCurl() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Trailing blanks are cut after the replacement, so an answer of only line breaks becomes empty
// and PostForm leaves out the colon and the words.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// What went wrong before any answer, said as the user would say it.
std::string Unanswered(CURLcode code, const std::string& server, double timeoutSeconds,
                       const std::string& detail) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return "cannot connect to " + server + ": " + detail;
        case CURLE_OPERATION_TIMEDOUT:
            return "no answer from " + server + " within " + Seconds(timeoutSeconds);
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return "the connection to " + server + " was dropped: " + detail;
        default:
            return "the exchange with " + server + " failed: " + detail;
    }
}

}  // namespace

bool IsSubmitUrl(std::string_view url) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme)
            return true;
    }
    return false;
}

std::string ConfiguredUrlProblem(std::string_view url, const std::string& configPath) {
    return IsSubmitUrl(url)
               ? std::string()
               : "SUBMIT_URL in " + configPath + " needs an http:// or https:// address";
}

std::string DisplayedUrl(const std::string& url) {
    StartCurl();
    const std::unique_ptr<CURLU, UrlFree> parts(curl_url());
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return url;
    curl_url_set(parts.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(parts.get(), CURLUPART_PASSWORD, nullptr, 0);
    char* shown = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_URL, &shown, 0) != CURLUE_OK)
        return url;
    // libcurl allocated this text, so it is copied before curl_free releases it.
    std::string text(shown);
    curl_free(shown);
    return text;
}

PostResult PostForm(const std::string& url, const std::string& body, double timeoutSeconds) {
    StartCurl();
    // The outcome starts as kRetry, so each early return below counts as retryable.
    PostResult result;
    const std::string server = DisplayedUrl(url);
    const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        result.message = "the HTTP library could not start";
        return result;
    }
    std::string answer;
    char error[CURL_ERROR_SIZE] = {};
    const std::unique_ptr<curl_slist, ListFree> headers(
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    const auto timeoutMs = static_cast<long>(timeoutSeconds * 1000.0);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so the body must stay unchanged until the transfer ends. The
    // size on the next line spares it from measuring the text up to a null byte.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "tavo-decode");
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);  // safe on any thread
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, KeepAnswer);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(curl.get());
    // An HTTP error status still gives CURLE_OK here, so 4xx and 5xx answers go on to the status
    // checks below.
    if (code != CURLE_OK) {
        result.message = Unanswered(code, server, timeoutSeconds,
                                    OneLine(error[0] != '\0' ? error : curl_easy_strerror(code)));
        return result;
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.httpStatus);
    // libcurl reports 0 when there is no Retry-After, so only a positive value replaces the -1
    // that stands for none given.
    curl_off_t retryAfter = -1;
    if (curl_easy_getinfo(curl.get(), CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK &&
        retryAfter > 0)
        result.retryAfterSeconds = static_cast<long>(retryAfter);
    result.serverWords = OneLine(answer);
    const long status = result.httpStatus;
    if (status >= 200 && status < 300) {
        result.outcome = PostResult::Outcome::kAccepted;
        return result;
    }
    // 408 and 429 ask to come back later; other 4xx answers are about the frame itself.
    if (status >= 400 && status < 500 && status != 408 && status != 429)
        result.outcome = PostResult::Outcome::kRejected;
    // A 404 has become kRejected by now, while a 503 or 429 still holds the initial kRetry.
    result.message = "the server answered " + std::to_string(status) +
                     (result.serverWords.empty() ? std::string() : ": " + result.serverWords);
    return result;
}

}  // namespace tavo::upload
