#pragma once

// Writing decoded frames as CSV or JSON Lines.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/byte_buffer.h"
#include "cli/cli_options.h"

namespace tavo::cli {

// The CSV header without the optional time column.
inline constexpr std::string_view kCsvHeader =
    "line,frame,status,output_voltage_V,solar_current_mA,charge_state_pct,"
    "battery_current_mA,battery_temp_C,reset_counter,timer_ticks,crc";

// What the receiver measured of a frame it heard in a recording: written before and after
// the frame's own fields.
struct HeardColumns {
    std::string_view time;  // ISO 8601 UTC with milliseconds, or empty when unknown
    double offsetSeconds = 0.0;
    double toneHz = 0.0;
    double wpm = 0.0;
    double snrDb = 0.0;
    double confidence = 0.0;
};

class RecordWriter {
  public:
    RecordWriter(OutputFormat format, bool withTime);

    // A writer of frames heard in a recording: `time` and `offset_s` first, the
    // receiver's `tone_hz`, `wpm`, `snr_db` and `confidence` after the values.
    static RecordWriter ForRecording(OutputFormat format);

    // A writer for several files in one output: each record starts with the column `file`
    // (set by SetFile). CSV records share one set of columns, `file`, `time`, `offset_s`,
    // the frame's own and the receiver's: a log's record leaves `offset_s` and the
    // receiver's empty, and its `time` holds the line's stamp with `withTime`. JSON
    // records keep each kind's own names.
    static RecordWriter ForBatch(OutputFormat format, bool withTime);

    // The path, as given, that the records from now on come from (ForBatch writers only).
    void SetFile(std::string_view path);

    // Appends what comes before the first record: the CSV header line; nothing for JSON.
    void AppendHeader(ByteBuffer& out) const;

    // Appends the record of one frame line. `line` is the line's 1-based position in the
    // input, `frame` its 11 normalised bytes (8-bit code page), `time` its time stamp
    // (at most 20 bytes) or empty. CSV records end in CR LF, JSON lines in LF. Bytes above
    // 127 are written as UTF-8 of their Latin-1 character.
    void AppendRecord(ByteBuffer& out, std::uint64_t line, std::string_view frame,
                      std::string_view time) const;

    // The same, for callers that collect text.
    void AppendRecord(std::string& out, std::uint64_t line, std::string_view frame,
                      std::string_view time) const;

    // Appends the record of a frame heard in a recording (a writer made by ForRecording).
    void AppendHeardRecord(ByteBuffer& out, std::uint64_t line, std::string_view frame,
                           const HeardColumns& heard) const;

  private:
    // A short text kept in place, copied with one fixed-size move.
    struct Piece {
        std::array<char, 32> text{};
        std::size_t size = 0;
    };

    char* WriteCsv(char* at, std::uint64_t line, std::string_view frame, std::string_view time,
                   const HeardColumns* heard = nullptr) const;
    char* WriteJson(char* at, std::uint64_t line, std::string_view frame, std::string_view time,
                    const HeardColumns* heard = nullptr) const;
    struct CachedStatus;
    // The status word of a frame's first three bytes, with its text.
    const CachedStatus& Status(unsigned char first, unsigned char second,
                               unsigned char third) const;

    OutputFormat format_;
    bool withTime_;
    bool heard_ = false;
    bool batch_ = false;
    std::string fileField_;  // the file column and what follows it, ready to copy
    // Each channel depends on one byte, so its text (after its separator) is ready for
    // every byte.
    std::array<std::array<Piece, 256>, 9> valueTexts_{};
    // Recent status words: logs repeat a few status words over and over.
    struct CachedStatus {
        std::uint32_t key = ~0u;
        std::int32_t word = 0;
        Piece text;
    };
    mutable std::array<CachedStatus, 1024> statusCache_{};
};

// Latin-1 bytes as UTF-8, quoted and with inner quotes doubled when the field holds a
// comma, a quote, a line break or another control character.
void AppendCsvField(std::string& out, std::string_view latin1);

// Latin-1 bytes as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view latin1);

// A file's path as a JSON string: its bytes as they are when they are UTF-8, else read as
// Latin-1, so the output stays valid UTF-8.
void AppendJsonPath(std::string& out, std::string_view path);

}  // namespace tavo::cli
