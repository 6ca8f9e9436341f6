/*
 * Formats frames as CSV rows or JSON lines straight into reserved memory. The Put helpers take a
 * write position and return the one after their text without checking room, so the caller must
 * size the buffer for the worst case first. The constructor renders all channel values and SetFile
 * the file column ahead of time; the Append methods for records then reserve room, let WriteCsv or
 * WriteJson fill it, and commit up to the returned position. AppendHeader follows the same format
 * and mode flags, which keeps header and rows in step.
 */
#include "cli/record_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/frame_decoder.h"
#include "core/number_text.h"
#include "core/status_report.h"

namespace tavo::cli {

namespace {

// Order matters: WriteJson takes the key of channel n from index n - 1.
constexpr std::array<std::string_view, 8> kChannelKeys = {
    "output_voltage_V", "solar_current_mA", "charge_state_pct", "battery_current_mA",
    "battery_temp_C",   "reset_counter",    "timer_ticks",      "crc"};

// Upper bounds that let a record be written without checking room piece by piece.
constexpr std::size_t kMaxFieldBytes = 2 * 2 * 24 + 2;  // a 24-byte text fully escaped
constexpr std::size_t kMaxRecordBytes = 4096;

char* Put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Latin-1 codes are the first 256 Unicode code points, so two bytes are always enough: 0xE9
// becomes 0xC3 0xA9.
char* PutLatin1AsUtf8(char* at, unsigned char byte) {
    if (byte < 0x80) {
        *at++ = static_cast<char>(byte);
    } else {
        *at++ = static_cast<char>(0xC0 | (byte >> 6));
        *at++ = static_cast<char>(0x80 | (byte & 0x3F));
    }
    return at;
}

template <class Integer>
char* PutInteger(char* at, Integer value) {
    return std::to_chars(at, at + 24, value).ptr;
}

// A measurement with a fixed number of decimals.
char* PutFixed(char* at, double value, int decimals) {
    // JSON has no way to write NaN or infinity, so such a value goes out as 0.
    if (!std::isfinite(value))
        value = 0.0;
    // With three decimals the longest text is -1000000000000.000, 18 characters, which fits the 32
    // given to to_chars.
    value = std::clamp(value, -1e12, 1e12);  // keeps the text short
    return std::to_chars(at, at + 32, value, std::chars_format::fixed, decimals).ptr;
}

// The receiver's columns after the values, each after its separator (CSV) or key (JSON).
char* PutHeardMeasurements(char* at, const HeardColumns& heard, bool json) {
    const auto put = [&](std::string_view key, double value, int decimals) {
        if (json) {
            at = Put(at, ",\"");
            at = Put(at, key);
            at = Put(at, "\":");
        } else {
            *at++ = ',';
        }
        at = PutFixed(at, value, decimals);
    };
    // The order must match the tone_hz, wpm, snr_db and confidence columns in AppendHeader, since
    // CSV rows carry no keys.
    put("tone_hz", heard.toneHz, 1);
    put("wpm", heard.wpm, 1);
    put("snr_db", heard.snrDb, 1);
    put("confidence", heard.confidence, 3);
    return at;
}

// Bytes a CSV field can hold as they are: printable ASCII but the comma and the quote.
constexpr std::array<bool, 256> kPlainCsvBytes = [] {
    std::array<bool, 256> plain{};
    for (std::size_t byte = 0x20; byte < 0x7F; ++byte)
        plain[byte] = byte != ',' && byte != '"';
    return plain;
}();

// `utf8`: bytes above 127 are already UTF-8 and go as they are.
char* PutCsvField(char* at, std::string_view latin1, bool utf8 = false) {
    bool plain = true;
    for (char c : latin1)
        plain &= kPlainCsvBytes[static_cast<unsigned char>(c)];
    if (plain)
        return Put(at, latin1);
    // A field that is not plain does not always need quotes: bytes above 127 are only converted,
    // while a comma, a quote or a control byte calls for quoting.
    bool quoted = false;
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        quoted = quoted || c == ',' || c == '"' || byte < 0x20 || byte == 0x7F;
    }
    if (quoted)
        *at++ = '"';
    for (char c : latin1) {
        // A quote inside a quoted field is doubled, so a"b becomes "a""b".
        if (c == '"')
            *at++ = '"';
        if (utf8)
            *at++ = c;
        else
            at = PutLatin1AsUtf8(at, static_cast<unsigned char>(c));
    }
    if (quoted)
        *at++ = '"';
    return at;
}

char* PutJsonString(char* at, std::string_view latin1, bool utf8 = false) {
    static constexpr char kHex[] = "0123456789abcdef";
    *at++ = '"';
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            *at++ = '\\';
            *at++ = c;
        } else if (byte < 0x20) {
            at = Put(at, "\\u00");
            *at++ = kHex[byte >> 4];
            *at++ = kHex[byte & 0xF];
        } else if (utf8) {
            *at++ = c;
        } else {
            at = PutLatin1AsUtf8(at, byte);
        }
    }
    *at++ = '"';
    return at;
}

// Checks the byte patterns: the high bits of a lead byte give the length, and each byte after it
// must begin with the bits 10. So 0xC3 0xA9 passes as one character, while a 0xE9 at the end of
// the text announces three bytes and fails. The length is checked against the text before the
// following bytes are read.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte < 0x80           ? 1
                                   : (byte >> 5) == 0x6  ? 2
                                   : (byte >> 4) == 0xE  ? 3
                                   : (byte >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        }
        i += length;
    }
    return true;
}

// The frame's bytes; a text shorter than a frame reads as code 0 where it has none.
class FrameBytes {
  public:
    // Copies no more than the array holds, so a longer text cannot overrun it and a shorter one
    // leaves zeros at the end.
    explicit FrameBytes(std::string_view frame) {
        std::memcpy(bytes_.data(), frame.data(), std::min(frame.size(), bytes_.size()));
    }
    unsigned char operator[](std::size_t i) const { return bytes_[i]; }

  private:
    std::array<unsigned char, kFrameLength> bytes_{};
};

std::string_view FrameOf(std::string_view frame) {
    return frame.substr(0, kFrameLength);
}
// Record room is reserved at a fixed size, so the time must be cut to a known length before it is
// escaped.
std::string_view TimeOf(std::string_view time) {
    return time.substr(0, 24);
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view latin1) {
    // A byte grows to two at most, as a doubled quote or a two-byte character, so this leaves room
    // to spare. The string is then cut to what was written.
    std::string field(latin1.size() * 4 + 2, '\0');
    field.resize(static_cast<std::size_t>(PutCsvField(field.data(), latin1) - field.data()));
    out += field;
}

void AppendJsonString(std::string& out, std::string_view latin1) {
    std::string field(latin1.size() * 6 + 2, '\0');
    field.resize(static_cast<std::size_t>(PutJsonString(field.data(), latin1) - field.data()));
    out += field;
}

void AppendJsonPath(std::string& out, std::string_view path) {
    std::string field(path.size() * 6 + 2, '\0');
    // A path that passes as UTF-8 is copied as it is, because converting it again would turn each
    // accented letter into two characters. Otherwise its high bytes are read as Latin-1.
    field.resize(
        static_cast<std::size_t>(PutJsonString(field.data(), path, IsUtf8(path)) - field.data()));
    out += field;
}

RecordWriter::RecordWriter(OutputFormat format, bool withTime)
    : format_(format), withTime_(withTime) {
    // Eight channels by 256 byte values make 2048 texts, rendered once so that writing a record
    // only copies them. Channels count from 1, so row 0 is not filled.
    for (std::size_t channel = 1; channel <= 8; ++channel) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            Piece& piece = valueTexts_[channel][byte];
            const std::string text = DoubleText(
                ChannelValue(static_cast<int>(channel), static_cast<unsigned char>(byte)));
            piece.size = static_cast<std::size_t>(Put(piece.text.data(), text) - piece.text.data());
        }
    }
}

RecordWriter RecordWriter::ForRecording(OutputFormat format) {
    // withTime is false because a heard record brings its own time column.
    RecordWriter writer(format, false);
    writer.heard_ = true;
    return writer;
}

RecordWriter RecordWriter::ForBatch(OutputFormat format, bool withTime) {
    RecordWriter writer(format, withTime);
    writer.batch_ = true;
    return writer;
}

void RecordWriter::SetFile(std::string_view path) {
    // CSV can double each byte and adds two quotes and a comma, hence 3. JSON can grow a byte to
    // six and adds the seven characters of the key with its colon, two quotes and a comma, hence
    // 10.
    fileField_.assign(format_ == OutputFormat::kCsv ? path.size() * 2 + 3 : path.size() * 6 + 10,
                      '\0');
    char* at = fileField_.data();
    if (format_ == OutputFormat::kCsv) {
        at = PutCsvField(at, path, true);
        *at++ = ',';
    } else {
        at = Put(at, "\"file\":");
        at = PutJsonString(at, path, IsUtf8(path));
        *at++ = ',';
    }
    // The separator is already included, so both writers can put the field first as it is. It goes
    // into each record until SetFile is called again.
    fileField_.resize(static_cast<std::size_t>(at - fileField_.data()));
}

void RecordWriter::AppendHeader(ByteBuffer& out) const {
    if (format_ != OutputFormat::kCsv)
        return;
    if (batch_)
        out.Append("file,");
    // A batch gets its time column below, together with the offset, so adding it here too would
    // name it twice.
    if (withTime_ && !batch_)
        out.Append("time,");
    if (heard_ || batch_)
        out.Append("time,offset_s,");
    out.Append(kCsvHeader);
    if (heard_ || batch_)
        out.Append(",tone_hz,wpm,snr_db,confidence");
    out.Append("\r\n");
}

void RecordWriter::AppendHeardRecord(ByteBuffer& out, std::uint64_t line, std::string_view frame,
                                     const HeardColumns& heard) const {
    // The file field is added on top because a path has no fixed bound, unlike the other parts of
    // a record.
    char* at = out.Reserve(kMaxRecordBytes + fileField_.size());
    out.Commit(format_ == OutputFormat::kCsv ? WriteCsv(at, line, frame, {}, &heard)
                                             : WriteJson(at, line, frame, {}, &heard));
}

void RecordWriter::AppendRecord(ByteBuffer& out, std::uint64_t line, std::string_view frame,
                                std::string_view time) const {
    char* at = out.Reserve(kMaxRecordBytes + fileField_.size());
    out.Commit(format_ == OutputFormat::kCsv ? WriteCsv(at, line, frame, time)
                                             : WriteJson(at, line, frame, time));
}

void RecordWriter::AppendRecord(std::string& out, std::uint64_t line, std::string_view frame,
                                std::string_view time) const {
    ByteBuffer buffer;
    AppendRecord(buffer, line, frame, time);
    out += buffer.View();
}

const RecordWriter::CachedStatus& RecordWriter::Status(unsigned char first, unsigned char second,
                                                       unsigned char third) const {
    // The three letters fill 24 bits without overlap: A, B, C give 0x414243. Equal keys therefore
    // mean equal letters.
    const std::uint32_t key = (std::uint32_t{first} << 16) | (std::uint32_t{second} << 8) | third;
    // The product wraps at 32 bits and its top 10 bits pick a slot from 0 to 1023. Two keys can
    // share a slot; the later one then replaces the earlier.
    CachedStatus& entry = statusCache_[(key * 2654435761u) >> 22];
    if (entry.key != key) {
        entry.key = key;
        entry.word = StatusFromLetters(first, second, third);
        entry.text.size = static_cast<std::size_t>(PutInteger(entry.text.text.data(), entry.word) -
                                                   entry.text.text.data());
    }
    // The reference holds this status only until another key lands in the same slot, so use it
    // before calling Status again. Though the method is const, a miss rewrites the entry.
    return entry;
}

char* RecordWriter::WriteCsv(char* at, std::uint64_t line, std::string_view frame,
                             std::string_view time, const HeardColumns* heard) const {
    // With kMaxFieldBytes at 98 the sum is 787, well below 4096. Anyone adding a column should
    // extend it.
    static_assert(kMaxRecordBytes > 3 * kMaxFieldBytes + 24 + 9 * 33 + 5 * 34 + 2);
    at = Put(at, fileField_);
    if (batch_ && heard == nullptr) {
        // A log's record in the columns of a batch: its stamp as the time, no offset.
        at = PutCsvField(at, TimeOf(time));
        // The first comma ends the time, the second the empty offset_s.
        at = Put(at, ",,");
    } else if (withTime_ && heard == nullptr) {
        at = PutCsvField(at, TimeOf(time));
        *at++ = ',';
    }
    if (heard != nullptr) {
        at = PutCsvField(at, TimeOf(heard->time));
        *at++ = ',';
        at = PutFixed(at, heard->offsetSeconds, 3);
        *at++ = ',';
    }
    at = PutInteger(at, line);
    *at++ = ',';
    at = PutCsvField(at, FrameOf(frame));
    const FrameBytes bytes(frame);
    const Piece& status = Status(bytes[0], bytes[1], bytes[2]).text;
    *at++ = ',';
    // Copies the whole fixed-size array, then advances only by the length in use. What lies beyond
    // is overwritten by the next piece or left outside the committed bytes, but the reserved room
    // must still cover it.
    std::memcpy(at, status.text.data(), status.text.size());
    at += status.size;
    for (std::size_t channel = 1; channel <= 8; ++channel) {
        // Letters 0 to 2 hold the status, so channel 1 reads letter 3 and channel 8 reads letter
        // 10.
        const Piece& value = valueTexts_[channel][bytes[channel + 2]];
        *at++ = ',';
        std::memcpy(at, value.text.data(), value.text.size());
        at += value.size;
    }
    // A batch row from a log still needs these four columns, left empty, or it would be shorter
    // than the header.
    if (heard != nullptr)
        at = PutHeardMeasurements(at, *heard, false);
    else if (batch_)
        at = Put(at, ",,,,");  // the receiver's measurements, which a log has not
    *at++ = '\r';
    *at++ = '\n';
    return at;
}

char* RecordWriter::WriteJson(char* at, std::uint64_t line, std::string_view frame,
                              std::string_view time, const HeardColumns* heard) const {
    *at++ = '{';
    at = Put(at, fileField_);
    // Members carry their names, so a log's record in a batch leaves out the offset and
    // measurements instead of writing empty ones as CSV must.
    if (withTime_ && heard == nullptr) {
        at = Put(at, "\"time\":");
        at = PutJsonString(at, TimeOf(time));
        *at++ = ',';
    }
    if (heard != nullptr) {
        at = Put(at, "\"time\":");
        at = PutJsonString(at, TimeOf(heard->time));
        at = Put(at, ",\"offset_s\":");
        at = PutFixed(at, heard->offsetSeconds, 3);
        *at++ = ',';
    }
    at = Put(at, "\"line\":");
    at = PutInteger(at, line);
    at = Put(at, ",\"frame\":");
    at = PutJsonString(at, FrameOf(frame));
    const FrameBytes bytes(frame);
    const CachedStatus& status = Status(bytes[0], bytes[1], bytes[2]);
    at = Put(at, ",\"status\":");
    at = Put(at, std::string_view(status.text.text.data(), status.text.size));
    for (std::size_t channel = 1; channel <= 8; ++channel) {
        const Piece& value = valueTexts_[channel][bytes[channel + 2]];
        at = Put(at, ",\"");
        at = Put(at, kChannelKeys[channel - 1]);
        at = Put(at, "\":");
        at = Put(at, std::string_view(value.text.data(), value.size));
    }
    if (heard != nullptr)
        at = PutHeardMeasurements(at, *heard, true);
    at = Put(at, ",\"status_report\":[");
    // Uses the numeric word kept beside the cached text, so the letters are not decoded a second
    // time.
    const auto texts = StatusReport(status.word);
    // A flag instead of a test on i, so that skipping kUnusedStatusIndex leaves no stray comma
    // wherever that index lies.
    bool first = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i == kUnusedStatusIndex)
            continue;
        if (!first)
            *at++ = ',';
        first = false;
        at = PutJsonString(at, texts[i]);
    }
    // The line feed ends the record, giving one complete JSON object per line.
    return Put(at, "]}\n");
}

}  // namespace tavo::cli
