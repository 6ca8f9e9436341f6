/*
 * Turns arguments into calls of the caller's callback: ReadOptions loops over getopt_long and
 * hands on each key but 'h' and '?', and ParseCount serves callbacks that want a number. The first
 * failure ends the loop, so the options before it have already been taken.
 */
#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tavo::bench {

bool ParseCount(const char* text, unsigned long long& out) {
    // strtoull alone would skip leading blanks and take a minus sign as a wrap-around.
    if (!std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but leaves it alone on success, so an old error would turn
    // away a good number.
    errno = 0;
    out = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

std::optional<int> ReadOptions(int argc, char** argv, const option* options, const char* program,
                               const char* usage, const TakeOption& take) {
    for (;;) {
        const int key = getopt_long(argc, argv, "h", options, nullptr);
        if (key == -1)
            break;
        if (key == 'h') {
            std::fputs(usage, stdout);
            return 0;
        }
        if (key == '?') {  // getopt_long has said what was wrong
            std::fputs(usage, stderr);
            return 2;
        }
        if (const std::optional<std::string> must = take(key, optarg)) {
            const option* given = options;
            // This stops without an end test because getopt_long returned key from an entry of
            // this table.
            while (given->val != key)
                ++given;
            std::fprintf(stderr, "%s: '%s' is no valid value for --%s%s%s\n%s", program, optarg,
                         given->name, must->empty() ? "" : ": ", must->c_str(), usage);
            return 2;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "%s: unexpected argument '%s'\n%s", program, argv[optind], usage);
        return 2;
    }
    return std::nullopt;
}

}  // namespace tavo::bench
