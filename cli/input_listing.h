#pragma once

// The files a run of tavo-decode reads: those named, and every recording and text log in
// the folders named, told apart by their content.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::cli {

enum class InputKind {
    kRecording,   // a recording libsndfile reads
    kTextLog,     // text: no NUL byte in its first bytes
    kNeither,     // something else
    kUnreadable,  // cannot be opened
};

// What a file that is neither kind is, in messages.
inline constexpr const char* kNeitherKindText =
    "neither a text log nor a recording this program reads (WAV, FLAC, Ogg Vorbis)";

// What the first bytes of a file (up to kKindHeadBytes) make it.
InputKind KindOfHead(std::string_view head);
inline constexpr std::size_t kKindHeadBytes = 4096;

// What a named file is, from its first bytes. `problem` gets the system's reason when it
// cannot be read.
InputKind KindOfFile(const std::string& path, std::string& problem);

struct ListedFile {
    std::string path;  // as named, or the folder as named joined with the path below it
    InputKind kind = InputKind::kNeither;
    std::uint64_t bytes = 0;  // its size, for the progress estimate
    std::string problem;      // why it cannot be read, for kUnreadable
};

struct InputList {
    std::vector<ListedFile> files;      // in the order named; a folder's files sorted by path
    std::uint64_t skipped = 0;          // files in folders that are neither kind
    std::vector<std::string> problems;  // folders (or parts of them) that could not be read
    std::vector<std::string> empty;     // folders named that hold no file of either kind
};

// True when `path` names a folder.
bool IsFolder(const std::string& path);

// Lists the files `named` stand for. A named file is listed whatever it holds (a file
// that is neither kind is a problem to report); a named folder gives every recording and
// text log below it, at any depth, and counts what it skips.
InputList ListInputs(const std::vector<std::string>& named);

}  // namespace tavo::cli
