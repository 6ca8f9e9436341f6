// tavo-decode's CSV and JSON Lines over any log: whatever the bytes, the output parses
// back, one record per frame line, with the frame and time stamp as they came in.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/log_decoder.h"
#include "cli/record_writer.h"
#include "core/frame_decoder.h"
#include "output_parsers.h"

namespace {

using tavo::testing_support::JsonValue;

// Aborts unless the output is a header and then records of the same width. With time stamps each
// record has one more column in front, which moves the frame from index 1 to index 2; the nine
// fields after the frame must be numbers.
void CheckCsv(std::string_view output, bool withTime) {
    const auto records = tavo::testing_support::ParseCsv(output);
    if (!records || records->empty())
        std::abort();
    const std::size_t columns = withTime ? 12 : 11;
    for (std::size_t r = 0; r < records->size(); ++r) {
        const auto& record = (*records)[r];
        if (record.size() != columns)
            std::abort();
        if (r == 0)
            continue;  // the header
        const std::size_t first = withTime ? 1 : 0;
        // The output is UTF-8, where a byte above 0x7F takes two, so the length is compared only
        // after turning the text back into one byte per character.
        const auto frame = tavo::testing_support::Utf8ToLatin1(record[first + 1]);
        if (!frame || frame->size() != tavo::kFrameLength)
            std::abort();
        for (std::size_t c = first + 2; c < columns; ++c) {
            char* end = nullptr;
            std::strtod(record[c].c_str(), &end);
            // strtod must have used the whole field. The test for an empty field is separate
            // because there strtod reads nothing and still leaves end at the terminator.
            if (record[c].empty() || *end != '\0')
                std::abort();
        }
    }
}

// There is no header here, so a log without frames may give empty output, which passes. Each pass
// takes one line off the front, and a last line without its line feed aborts.
void CheckJsonLines(std::string_view output, bool withTime) {
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        if (end == std::string_view::npos)
            std::abort();
        const auto value = tavo::testing_support::ParseJson(output.substr(0, end));
        if (!value || value->kind != JsonValue::Kind::kObject)
            std::abort();
        if (value->members.size() != (withTime ? 13u : 12u))
            std::abort();
        for (const auto& [key, member] : value->members) {
            if (key == "frame") {
                const auto frame = tavo::testing_support::Utf8ToLatin1(member.text);
                if (!frame || frame->size() != tavo::kFrameLength)
                    std::abort();
            }
            if (key == "status_report" && member.items.size() != 11)
                std::abort();
        }
        output.remove_prefix(end + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The provider takes bools and ranges from the end of the input and the remaining bytes from
    // its front. Reordering these calls changes what inputs already in a corpus mean.
    FuzzedDataProvider provider(data, size);
    const bool json = provider.ConsumeBool();
    const bool timestamps = provider.ConsumeBool();
    const bool receivedLog = provider.ConsumeBool();  // the receiver's stamps taken off
    // At least 1, as a piece of 0 bytes would never move the feeding loop on.
    const std::size_t pieceSize = provider.ConsumeIntegralInRange<std::size_t>(1, 32);
    const std::string log = provider.ConsumeRemainingBytesAsString();

    using tavo::cli::OutputFormat;
    using tavo::cli::RecordWriter;
    // A writer prepares its value texts once; one of each kind serves every input.
    static const RecordWriter writers[2][2] = {
        {RecordWriter(OutputFormat::kCsv, false), RecordWriter(OutputFormat::kCsv, true)},
        {RecordWriter(OutputFormat::kJson, false), RecordWriter(OutputFormat::kJson, true)}};
    // The same timestamps flag picks the writer, sets up the decoder and tells the checks which
    // width to expect; the three must agree.
    const RecordWriter& writer = writers[json ? 1 : 0][timestamps ? 1 : 0];
    tavo::cli::LogDecoder decoder(writer, timestamps, receivedLog);
    tavo::cli::ByteBuffer output;
    writer.AppendHeader(output);
    for (std::size_t at = 0; at < log.size(); at += pieceSize) {
        decoder.Feed(log.data() + at, std::min(pieceSize, log.size() - at), output);
    }
    // Must follow the last piece and come before the checks, which take the output as complete.
    decoder.Finish(output);

    if (json) {
        CheckJsonLines(output.View(), timestamps);
    } else {
        CheckCsv(output.View(), timestamps);
    }
    return 0;
}
