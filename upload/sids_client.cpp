#include "upload/sids_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tavo::upload {

namespace {

// The server's answer is kept for messages only; a few hundred bytes are plenty.
constexpr std::size_t kKeptAnswerBytes = 300;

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

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace

PostResult PostForm(const std::string& url, const std::string& body, double timeoutSeconds) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    PostResult result;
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
    if (code != CURLE_OK) {
        result.message = OneLine(error[0] != '\0' ? error : curl_easy_strerror(code));
        return result;
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.httpStatus);
    if (result.httpStatus >= 200 && result.httpStatus < 300) {
        result.outcome = PostResult::Outcome::kAccepted;
    } else if (result.httpStatus >= 400 && result.httpStatus < 500 && result.httpStatus != 408 &&
               result.httpStatus != 429) {
        // 408 and 429 ask to come back later; other 4xx answers are about the frame itself.
        result.outcome = PostResult::Outcome::kRefused;
        result.message = "HTTP " + std::to_string(result.httpStatus) +
                         (answer.empty() ? std::string() : ": " + OneLine(answer));
    } else {
        result.message = "HTTP " + std::to_string(result.httpStatus) +
                         (answer.empty() ? std::string() : ": " + OneLine(answer));
    }
    return result;
}

}  // namespace tavo::upload
