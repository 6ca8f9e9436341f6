// tavo-decode on recordings: WAV, FLAC and Ogg Vorbis files written here, raw samples on
// standard input, a pass keyed by ebook2cw; the added columns, --text lines, and files
// that are cut short, corrupt or hold nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "beacon_keyer.h"
#include "support/child_process.h"
#include "support/output_lines.h"
#include "support/param_name.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using testing_support::Fields;
using testing_support::Lines;
using testing_support::RunProcess;
using testing_support::TempDir;

const std::string kProgram = TAVO_DECODE_PATH;

// Seventeen names. The tests below address fields by position, counted from 0: 3 is frame, 13
// tone_hz, 16 confidence. A column added or moved here shifts those indexes and the expected field
// count.
constexpr const char* kRecordingHeader =
    "time,offset_s,line,frame,status,output_voltage_V,solar_current_mA,charge_state_pct,"
    "battery_current_mA,battery_temp_C,reset_counter,timer_ticks,crc,tone_hz,wpm,snr_db,"
    "confidence";

// Two beacon lines keyed at 48 kHz, 0 dB, the second in groups.
struct Pass {
    // In the order they are keyed: audio.lines[i] holds the timing of frames[i], which the offset
    // checks rely on.
    std::vector<std::string> frames;
    testing_support::KeyedAudio audio;
};

// Built on the first call and then shared by the tests in this process. It is const, so a test
// that needs other settings keys its own audio instead.
const Pass& TwoFramePass() {
    static const Pass pass = [] {
        Pass p;
        p.frames = testing_support::RandomFrames(2, 42);
        testing_support::KeyerSettings settings;
        settings.snrDb = 0.0;
        settings.toneHz = 950.0;
        p.audio = testing_support::KeyBeacon({testing_support::BeaconLine(p.frames[0], false),
                                              testing_support::BeaconLine(p.frames[1], true)},
                                             settings);
        return p;
    }();
    return pass;
}

// Writes `samples` as a recording of `format`, in `channels` identical channels.
void WriteRecording(const std::string& path, const std::vector<float>& samples, int rate,
                    int channels, int format) {
    // When a file is opened for writing, libsndfile reads the rate, channel count and format from
    // this struct, so they are set before sf_open. The other fields start at zero.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion returns from this helper only, not from the test that called it. With no
    // handle to ask, sf_strerror(nullptr) gives the reason of the failed open.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> interleaved;
    interleaved.reserve(samples.size() * static_cast<std::size_t>(channels));
    // Samples of one moment stand next to each other, as libsndfile expects: with two channels a,
    // b becomes a, a, b, b.
    for (float x : samples)
        interleaved.insert(interleaved.end(), static_cast<std::size_t>(channels), x);
    // This call counts frames, one sample for each channel, not single values. The count is
    // therefore samples.size() for stereo too, although interleaved holds twice as many values.
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(samples.size()));
    // Closing writes out what is still buffered and completes the header, so it has to happen
    // before the decoder or ReadBytes opens the file.
    sf_close(file);
}

// One recording to write and decode. The file name is part of the input, not just a label: the row
// with a date and time in its name expects absolute times without giving --start.
struct FormatCase {
    std::string name;
    std::string fileName;
    int format;
    // At 48000 the test uses the shared pass; another rate makes it key the same frames again.
    int rate;
    int channels;
    std::vector<std::string> extraArguments;
    std::string expectedTimeStart;  // the first record's time up to the seconds; empty: none
};

class RecordingFormatTest : public testing::TestWithParam<FormatCase> {};

// What is expected comes mostly from the keyer itself: the frame texts, the start of each line and
// the tone set below. The same checks with the same tolerances thus hold for each container,
// sample rate and channel count.
TEST_P(RecordingFormatTest, WritesEachHeardFrameWithItsMeasurements) {
    const FormatCase& c = GetParam();
    const Pass& pass = TwoFramePass();
    TempDir dir;
    const std::string path = dir.File(c.fileName);
    // The pass is keyed at 48 kHz; other rates are made by taking every n-th sample of a
    // pass keyed at that rate instead.
    testing_support::KeyerSettings settings;
    settings.sampleRate = c.rate;
    settings.snrDb = 0.0;
    settings.toneHz = 950.0;
    // Any rate but 48000 keys the two frames anew at that rate, with the same tone and SNR. The
    // start times below are read from this audio, not from pass.audio, so they match what was
    // written.
    const auto audio = c.rate == 48000 ? pass.audio
                                       : testing_support::KeyBeacon(
                                             {testing_support::BeaconLine(pass.frames[0], false),
                                              testing_support::BeaconLine(pass.frames[1], true)},
                                             settings);
    WriteRecording(path, audio.samples, c.rate, c.channels, c.format);
    // The row is const, so its options are copied before the path is added behind them.
    std::vector<std::string> arguments = c.extraArguments;
    arguments.push_back(path);

    const auto result = RunProcess(kProgram, arguments);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto lines = Lines(result.out);
    // Fatal, because the loop and the time check below index lines[1] and lines[2]. The field
    // count in the loop is fatal for the same reason.
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[0], kRecordingHeader);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto fields = Fields(lines[i + 1]);
        ASSERT_EQ(fields.size(), 17u) << lines[i + 1];
        // The line column counts heard frames from 1, so index 0 must read 1.
        EXPECT_EQ(fields[2], std::to_string(i + 1));
        EXPECT_EQ(fields[3], pass.frames[i]);
        // The offset is the start of the keyed line in seconds from the beginning of the
        // recording, and may be off by 30 ms.
        EXPECT_NEAR(std::stod(fields[1]), audio.lines[i].startSeconds, 0.03);
        EXPECT_NEAR(std::stod(fields[13]), 950.0, 5.0);  // tone_hz
        EXPECT_NEAR(std::stod(fields[14]), 20.0, 0.6);   // wpm
        EXPECT_NEAR(std::stod(fields[15]), 0.0, 2.0);    // snr_db
        EXPECT_GE(std::stod(fields[16]), 0.9);           // confidence
    }
    const std::string firstTime = Fields(lines[1])[0];
    // Without a known start the time column stays empty, while offset_s is still filled and has
    // been checked above.
    if (c.expectedTimeStart.empty()) {
        EXPECT_EQ(firstTime, "");
    } else {
        // The rows give 23 characters, up to the milliseconds. The length check then leaves room
        // for exactly one more, the Z: 23 + 1 = 24.
        EXPECT_EQ(firstTime.substr(0, c.expectedTimeStart.size()), c.expectedTimeStart);
        EXPECT_EQ(firstTime.size(), 24u);  // with milliseconds and Z
    }
    // The summary goes to standard error, so it does not mix with the records on standard output.
    EXPECT_NE(result.err.find("2 frames, tone 950 Hz, 20.0 WPM"), std::string::npos) << result.err;
}

// The first frame begins 1.5 s into the pass. A start of 23:59:59 therefore gives 00:00:00.500 on
// the next day, which also checks the carry into the date, and 10-15-00 in the file name gives
// 10:15:01.500. The last two rows have neither a start option nor a time in the name, so they
// expect no time.
INSTANTIATE_TEST_SUITE_P(
    Files, RecordingFormatTest,
    testing::Values(
        FormatCase{"SatnogsOggVorbis",
                   "satnogs_8812345_2026-12-12T10-15-00.ogg",
                   SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                   48000,
                   1,
                   {},
                   "2026-12-12T10:15:01.500"},
        FormatCase{"WavWithStart",
                   "pass.wav",
                   SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                   48000,
                   1,
                   {"--start", "2026-12-12T23:59:59Z"},
                   "2026-12-13T00:00:00.500"},
        FormatCase{
            "StereoFlac44k1", "pass.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, {}, ""},
        FormatCase{"Wav8kHzNamedWithoutTime",
                   "beacon.wav",
                   SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                   8000,
                   1,
                   {},
                   ""}),
    testing_support::ParamName());

TEST(RecordingOutput, JsonCarriesTheSameNamesAndTheMeasurements) {
    const Pass& pass = TwoFramePass();
    TempDir dir;
    const std::string path = dir.File("pass.wav");
    WriteRecording(path, pass.audio.samples, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto result = RunProcess(kProgram, {"--format", "json", path});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = Lines(result.out);
    // Two frames give two lines: JSON output has no header line, as each object carries its own
    // names.
    ASSERT_EQ(lines.size(), 2u);
    const std::string& first = lines[0];
    // rfind with position 0 can match only at the very start, so this is a prefix test. It fixes
    // the order of the first fields and their types: time is an empty string without a start,
    // while offset_s and line are bare numbers.
    EXPECT_EQ(first.rfind("{\"time\":\"\",\"offset_s\":1.500,\"line\":1,\"frame\":\"" +
                              pass.frames[0] + "\",\"status\":",
                          0),
              0u)
        << first;
    // For these keys only their presence is checked, not their order or values.
    for (const char* key : {"\"crc\":", "\"tone_hz\":", "\"wpm\":", "\"snr_db\":",
                            "\"confidence\":", "\"status_report\":["})
        EXPECT_NE(first.find(key), std::string::npos) << key;
}

TEST(RecordingOutput, TextWritesLogLinesThatTheTimestampReaderTakesBack) {
    const Pass& pass = TwoFramePass();
    TempDir dir;
    const std::string path = dir.File("pass.wav");
    WriteRecording(path, pass.audio.samples, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The first frame starts at 10:15:00 + 1.5 s. Log lines carry whole seconds and drop the
    // fraction, hence 10:15:01 below and not 10:15:02.
    const auto heard = RunProcess(kProgram, {"--text", "--start", "2026-12-12T10:15:00Z", path});
    ASSERT_EQ(heard.exitCode, 0) << heard.err;
    // The cast to int drops the fraction in the same way. std::to_string adds no leading zero and
    // nothing carries into the minutes, so this expectation holds only while the second line
    // starts between 10 and 59 s into the pass.
    EXPECT_EQ(heard.out, "2026-12-12 10:15:01 QZ0SAT " + pass.frames[0] + "\r\n" +
                             "2026-12-12 10:15:" +
                             std::to_string(static_cast<int>(pass.audio.lines[1].startSeconds)) +
                             " QZ0SAT " + pass.frames[1] + "\r\n");
    // The text output goes back in unchanged through standard input, carriage returns included, so
    // the two formats are checked against each other.
    const auto log = RunProcess(kProgram, {"--timestamps", "-"}, heard.out);
    const auto lines = Lines(log.out);
    ASSERT_EQ(lines.size(), 3u);
    // The time comes back as the log wrote it, with a space and without milliseconds or Z, unlike
    // the times of a recording.
    EXPECT_EQ(lines[1].rfind("2026-12-12 10:15:01,1," + pass.frames[0] + ",", 0), 0u) << lines[1];
}

TEST(RecordingOutput, RawSamplesOnStandardInput) {
    testing_support::KeyerSettings settings;
    settings.sampleRate = 16000;
    const auto frames = testing_support::RandomFrames(1, 3);
    const auto audio =
        testing_support::KeyBeacon({testing_support::BeaconLine(frames[0], true)}, settings);
    std::string raw;
    for (float x : audio.samples) {
        // Full scale 1.0 becomes 32767, the largest 16-bit value; the cast needs x to stay within
        // -1 to 1. The low byte goes first: 0.5 gives 16383, or 0x3FFF, sent as FF 3F. Masking
        // with 0xFF keeps negative values to one byte each.
        const auto v = static_cast<std::int16_t>(x * 32767.0f);
        raw.push_back(static_cast<char>(v & 0xFF));
        raw.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    // Raw bytes have no header that could tell the rate, so --raw carries it and must equal
    // settings.sampleRate; otherwise pitch and speed would both come out scaled.
    const auto result = RunProcess(kProgram, {"--raw", "16000", "--text", "-"}, raw);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // With no start time given, a text line begins with the call sign instead of a date.
    EXPECT_EQ(result.out, "QZ0SAT " + frames[0] + "\r\n");
}

TEST(RecordingOutput, LiveRawSamplesShowEachFrameAtOnceAndCtrlCEndsCleanly) {
    using namespace std::chrono_literals;
    TempDir dir;
    const std::string fifo = dir.File("sdr.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing all along, as an SDR program holds its pipe.
    const int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    // Started before anything is written: a pipe holds a limited number of bytes, and with nobody
    // reading, the write loop below would block once it is full.
    testing_support::RunningProcess decoder(kProgram, {"--raw", "8000", "--text", fifo});

    testing_support::KeyerSettings settings;
    settings.sampleRate = 8000;
    settings.lineGapSeconds = 3.0;
    const auto frames = testing_support::RandomFrames(1, 11);
    const auto audio =
        testing_support::KeyBeacon({testing_support::BeaconLine(frames[0], false)}, settings);
    std::string raw;
    for (float x : audio.samples) {
        const auto v = static_cast<std::int16_t>(x * 32767.0f);
        raw.push_back(static_cast<char>(v & 0xFF));
        raw.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    // A write to a pipe may take fewer bytes than offered, so each round goes on from where the
    // last one stopped.
    for (std::size_t at = 0; at < raw.size();) {
        const ssize_t n = ::write(writer, raw.data() + at, raw.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
    // The input has not ended, yet the frame is out.
    const std::string line = "QZ0SAT " + frames[0] + "\r\n";
    // Waits up to 10 s for the line and then compares the whole output, so extra text would fail
    // as well.
    EXPECT_EQ(decoder.WaitForOutput(line, 10s), line);
    // Ctrl-C is the normal end of live decoding, hence exit code 0. The signal goes out before the
    // pipe is closed; the other way round, the end of input could stop the decoder first and the
    // signal would go untested.
    EXPECT_EQ(decoder.Stop(SIGINT), 0);
    ::close(writer);
}

TEST(RecordingOutput, FramesKeyedByEbook2cwInNoiseFromSox) {
    TempDir dir;
    const auto frames = testing_support::RandomFrames(2, 77);
    testing_support::WriteBytes(dir.File("in.txt"),
                                testing_support::BeaconLine(frames[0], true) + "\n\n" +
                                    testing_support::BeaconLine(frames[1], false) + "\n");
    // The shell changes into the scratch folder so that the tools can use plain file names; the
    // single quotes need a path without a quote in it. The options ask for Ogg Vorbis at 22 WPM
    // and 700 Hz. With chapter splitting off, the text ends up in one file, keyed0000.ogg, which
    // the next command reads.
    const auto keyed = RunProcess("/bin/sh", {"-c", "cd '" + dir.Path().string() +
                                                        "' && ebook2cw -O -w 22 -f 700 -s 48000 -p "
                                                        "-c NONE -o keyed in.txt"});
    // The mixing step needs this output, so a failure ends the test here. A missing ebook2cw makes
    // the shell return 127 and fails the test; it is not skipped.
    ASSERT_EQ(keyed.exitCode, 0) << keyed.err;
    // White noise from sox at about +6 dB SNR in 2500 Hz, mixed in.
    const auto mixed = RunProcess(
        "/bin/sh", {"-c", "cd '" + dir.Path().string() +
                              "' && sox -R keyed0000.ogg -r 48000 clean.wav && "
                              "sox -R -n -r 48000 -c 1 noise.wav synth \"$(soxi -D clean.wav)\" "
                              "whitenoise vol 0.12 && "
                              "sox -R -m clean.wav noise.wav pass.ogg"});
    ASSERT_EQ(mixed.exitCode, 0) << mixed.err;
    const auto result = RunProcess(kProgram, {"--text", dir.File("pass.ogg")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Speed and tone differ from the shared pass and no option tells the decoder about them; it
    // has to find both in the audio. The first frame is keyed in groups and still comes out
    // joined.
    EXPECT_EQ(result.out, "QZ0SAT " + frames[0] + "\r\nQZ0SAT " + frames[1] + "\r\n");
}

// A good recording is written first and then damaged as the row says: cut to a share of its
// length, its header overwritten, or both.
struct BadRecordingCase {
    std::string name;
    std::string fileName;
    int format;
    double keep;  // the share of the file kept; the rest is cut off
    bool overwriteHeader;
    std::size_t records;
    std::string errorMentions;
};

class BadRecordingTest : public testing::TestWithParam<BadRecordingCase> {};

TEST_P(BadRecordingTest, SaysWhatIsWrongAndKeepsWhatWasHeard) {
    const BadRecordingCase& c = GetParam();
    const Pass& pass = TwoFramePass();
    TempDir dir;
    const std::string path = dir.File(c.fileName);
    WriteRecording(path, pass.audio.samples, 48000, 1, c.format);
    std::string bytes = testing_support::ReadBytes(path);
    // The product is rounded down to whole bytes: 1001 bytes with 0.75 keep 750. A share of 1.0
    // leaves the length as it is.
    bytes.resize(static_cast<std::size_t>(double(bytes.size()) * c.keep));
    // In a WAV file with a plain PCM header, bytes 12 to 35 are the format chunk: 8 bytes of name
    // and size and 16 bytes of content. The RIFF and WAVE marks before it stay, so the file still
    // looks like a WAV but no longer says how to read its samples.
    if (c.overwriteHeader)
        bytes.replace(12, 24, std::string(24, 'x'));
    testing_support::WriteBytes(path, bytes);

    const auto result = RunProcess(kProgram, {path});

    // Each row fails with 1, even when a frame was heard before the damage. The output check below
    // makes sure that such a frame is still written.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.errorMentions), std::string::npos) << result.err;
    const auto lines = Lines(result.out);
    // The condition covers both tests before the question mark. An unreadable header gives no
    // output, not even column names; a cut file with one whole frame gives 1 + 1 = 2 lines.
    EXPECT_EQ(lines.size(), c.records == 0 && c.overwriteHeader ? 0 : c.records + 1) << result.out;
    // The line count above is not fatal, so the size is checked again before lines[1] is used.
    if (c.records > 0 && lines.size() > 1) {
        EXPECT_EQ(Fields(lines[1])[3], pass.frames[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadRecordingTest,
    testing::Values(
        // The first frame ends at about half the pass; the cut falls in the second.
        BadRecordingCase{"TruncatedWav", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.75, false,
                         1, "ends early (truncated)"},
        BadRecordingCase{"TruncatedOgg", "cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.75, false,
                         1, "ends early (truncated)"},
        BadRecordingCase{"CorruptWavHeader", "bad.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0, true,
                         0, "cannot read"}),
    testing_support::ParamName());

// Ogg files changed after writing, the way recorders and damage leave them.
std::size_t LastOggPage(const std::string& bytes) {
    // Each Ogg page begins with these four characters, so searching from the back finds the last
    // page. Without a match this returns npos, which the callers would use as an index; they must
    // be given a whole Ogg file.
    return bytes.rfind("OggS");
}

// A complete file whose last page lacks the end-of-stream flag, its checksum made right.
void ClearEndOfStreamFlag(std::string& bytes) {
    const std::size_t at = LastOggPage(bytes);
    // Byte 5 of a page header holds its flags, and 0x04 marks the last page of a stream. The mask
    // clears that bit and keeps the others.
    bytes[at + 5] = static_cast<char>(bytes[at + 5] & ~0x04);
    // Byte 26 tells how many segments the page has, and one length byte for each follows from byte
    // 27 on. Their sum is the body length: lengths 255, 255 and 10 give a header of 27 + 3 = 30
    // bytes and a body of 520.
    const std::size_t segments = static_cast<unsigned char>(bytes[at + 26]);
    long body = 0;
    for (std::size_t k = 0; k < segments; ++k)
        body += static_cast<unsigned char>(bytes[at + 27 + k]);
    // The page only points into bytes, nothing is copied. The string must not be resized until the
    // checksum is set.
    ogg_page page{};
    page.header = reinterpret_cast<unsigned char*>(&bytes[at]);
    page.header_len = static_cast<long>(27 + segments);
    page.body = page.header + page.header_len;
    page.body_len = body;
    // Computes the checksum over header and body and stores it in the header, directly in bytes.
    // Without this the changed flag would make the page fail its checksum, and the test would be
    // about damage instead of a missing flag.
    ogg_page_checksum_set(&page);
}

void CutLastPageShort(std::string& bytes) {
    // Keeps the 27 fixed header bytes and 13 more, so the page clearly begins but most of what it
    // announces is missing. The last page must be longer than 40 bytes, or resize would append
    // zeros instead of cutting.
    bytes.resize(LastOggPage(bytes) + 40);
}

// One bit of audio data changed in the middle of the file; the page's checksum no longer
// matches.
void FlipABitMidway(std::string& bytes) {
    // Takes the first page that begins in the second half, so there must be one. The change lies
    // 100 bytes in, past the fixed header, and XOR makes sure that the bit really differs while
    // the file keeps its length.
    const std::size_t at = bytes.find("OggS", bytes.size() / 2);
    bytes[at + 100] = static_cast<char>(bytes[at + 100] ^ 0x10);
}

struct OggEndCase {
    std::string name;
    // Edits the bytes of a complete recording in place; the test writes them back before it runs
    // the decoder.
    void (*change)(std::string&);
    int exitCode;
    std::string errorMentions;  // empty: the summary alone, no warning
};

class OggEndTest : public testing::TestWithParam<OggEndCase> {};

TEST_P(OggEndTest, AFileIsCutOrDamagedOnlyWhenItsPagesSaySo) {
    const OggEndCase& c = GetParam();
    const Pass& pass = TwoFramePass();
    TempDir dir;
    const std::string path = dir.File("pass.ogg");
    WriteRecording(path, pass.audio.samples, 48000, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    std::string bytes = testing_support::ReadBytes(path);
    c.change(bytes);
    testing_support::WriteBytes(path, bytes);

    const auto result = RunProcess(kProgram, {"--text", path});

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // With no error expected, both frames must come out whole. In the other rows only the exit
    // code and the message are checked, not how many frames survived.
    if (c.errorMentions.empty()) {
        EXPECT_EQ(result.out, "QZ0SAT " + pass.frames[0] + "\r\nQZ0SAT " + pass.frames[1] + "\r\n");
        EXPECT_EQ(result.err.find("cannot read"), std::string::npos) << result.err;
    } else {
        EXPECT_NE(result.err.find(c.errorMentions), std::string::npos) << result.err;
    }
}

// The first two rows mark the boundary: a missing end flag on an otherwise whole page is accepted,
// while a page shorter than its own header announces counts as truncated.
INSTANTIATE_TEST_SUITE_P(
    Files, OggEndTest,
    testing::Values(OggEndCase{"CompleteWithoutEndOfStreamFlag", ClearEndOfStreamFlag, 0, ""},
                    OggEndCase{"LastPageCutShort", CutLastPageShort, 1, "ends early (truncated)"},
                    OggEndCase{"PageFailsItsChecksum", FlipABitMidway, 1, "damaged"}),
    testing_support::ParamName());

// The recording options on something that is neither a recording nor a log say what the
// file is, not that it is a text log.
struct NoInputCase {
    std::string name;
    std::string fileName;  // made in a scratch folder unless "missing"
    std::string content;   // "<folder>": a folder of that name
    std::string errorMentions;
    int exitCode = 1;  // 2: a folder is a batch, which --text does not write
};

class NoInputTest : public testing::TestWithParam<NoInputCase> {};

TEST_P(NoInputTest, SaysTheFileCannotBeRead) {
    const NoInputCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File(c.fileName);
    // The folder gets a name ending in .ogg, so the extension alone must not make it a recording.
    // For missing.ogg nothing is created, and the path leads nowhere.
    if (c.content == "<folder>")
        std::filesystem::create_directory(path);
    else if (c.fileName != "missing.ogg")
        testing_support::WriteBytes(path, c.content);

    const auto result = RunProcess(kProgram, {"--text", path});

    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.errorMentions), std::string::npos) << result.err;
    // --text on a real text log is refused with a message of its own, which would be misleading
    // for these inputs.
    EXPECT_EQ(result.err.find("this is a text log"), std::string::npos) << result.err;
}

// Rows that give no exit code take the default of 1. The RandomBytes row states its length of 6
// because the content has zero bytes in it; built from the literal alone, the string would end at
// the first of them.
INSTANTIATE_TEST_SUITE_P(
    Files, NoInputTest,
    testing::Values(
        NoInputCase{"MissingFile", "missing.ogg", "", "No such file or directory"},
        NoInputCase{"EmptyFile", "empty.ogg", "", "is empty: neither a text log nor a recording"},
        NoInputCase{"Folder", "pass.ogg", "<folder>", "not several files or a folder", 2},
        NoInputCase{"RandomBytes", "noise.bin", std::string("\x93\x00\x17\xfe\x00\x42", 6),
                    "neither a text log nor a recording this program reads"}),
    testing_support::ParamName());

TEST(RecordingOutput, NoiseAloneGivesTheHeaderAndSaysNothingWasHeard) {
    testing_support::KeyerSettings settings;
    settings.sampleRate = 8000;
    // No line is keyed, so the lead is what gives this recording its length.
    settings.leadSeconds = 60.0;
    const auto audio = testing_support::KeyBeacon({}, settings);
    TempDir dir;
    const std::string path = dir.File("noise.flac");
    WriteRecording(path, audio.samples, 8000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const auto result = RunProcess(kProgram, {path});
    // Hearing nothing is a valid result, not an error: the exit code is 0 and the output is still
    // a table, with column names and no rows.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Lines(result.out), std::vector<std::string>{kRecordingHeader});
    EXPECT_NE(result.err.find("0 frames, no beacon heard"), std::string::npos) << result.err;
}

struct UsageCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string errorMentions;
};

class RecordingUsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(RecordingUsageTest, IsAUsageError) {
    TempDir dir;
    testing_support::WriteBytes(dir.File("log.txt"), "QZ0SAT ABCDEFGHIJK\n");
    // Copied because the row is const. The rows are made before any scratch folder exists, so they
    // write LOG where the path of the log belongs, and the loop fills it in.
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        if (argument == "LOG")
            argument = dir.File("log.txt");
    }
    const auto result = RunProcess(kProgram, arguments);
    // Wrong usage is 2, apart from the 1 for files that cannot be read. Nothing may reach standard
    // output, not even the column names.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().errorMentions), std::string::npos) << result.err;
}

// 48k has to be refused as a whole, not read as 48 with the rest ignored. TextOnATextLog differs
// from the others: its option is valid in itself and fails only because of the kind of file it is
// given.
INSTANTIATE_TEST_SUITE_P(
    Options, RecordingUsageTest,
    testing::Values(UsageCase{"RawRateTooLow", {"--raw", "5000", "-"}, "8000 to 96000"},
                    UsageCase{"RawRateNotANumber", {"--raw", "48k", "-"}, "8000 to 96000"},
                    UsageCase{"StartNotATime", {"--start", "yesterday", "LOG"}, "UTC time"},
                    UsageCase{"ConfidenceAboveOne", {"--min-confidence", "2", "LOG"}, "0 to 1"},
                    UsageCase{"TextOnATextLog", {"--text", "LOG"}, "are for recordings"},
                    UsageCase{"FollowRaw", {"--follow", "--raw", "8000", "LOG"}, "--follow"}),
    testing_support::ParamName());

}  // namespace
}  // namespace tavo
