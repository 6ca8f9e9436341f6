#pragma once

// The small companion file written beside every opened log.

#include <string>
#include <string_view>

namespace tavo {

// The log's path with its file name cut before the name's first "." and ".info" added;
// a name without "." gets ".info" appended. Both "/" and "\" end a folder name, so the
// info file always lies in the log's own folder.
std::string InfoPathFor(std::string_view logPath);

// The three lines of an info file, each ended by carriage return + line feed.
std::string InfoFileContent();

// Creates or empties the file at `infoPath` and writes the info lines. Returns an empty
// text on success, and also when the place is not the user's to write (no right, a
// read-only file system): the info file is then left out without a word. Otherwise the
// system's reason.
std::string WriteInfoFile(const std::string& infoPath);

}  // namespace tavo
