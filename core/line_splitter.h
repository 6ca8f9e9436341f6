#pragma once

// Cuts a byte stream into log lines as it arrives, in pieces of any size.
//
// A carriage return + line feed, a carriage return alone and a line feed alone each end
// one line. A line end at the very end of the stream starts no further line, and an
// empty stream has no lines. Nothing is copied: the sink sees the bytes where they lie.

#include <cstddef>

#include "core/line_end.h"

namespace tavo {

// A sink has:
//   const char* ScanLine(const char* p, const char* end);
//       takes the current line's bytes from p up to the first CR or LF (FindLineEnd) and
//       returns where it stopped: at that CR or LF, or at end;
//   bool LineEnd();  // the line ended; false stops Feed
class LineSplitter {
  public:
    // Feeds the next piece of the stream. Returns how many bytes were consumed: all of
    // them, unless the sink's LineEnd asked to stop, in which case feeding the rest later
    // carries on exactly where it stopped.
    template <class Sink>
    std::size_t Feed(const char* data, std::size_t size, Sink& sink) {
        const char* const begin = data;
        const char* const end = data + size;
        const char* p = begin;
        if (p != end && lineFeedMayFollow_) {
            lineFeedMayFollow_ = false;
            if (*p == '\n')
                ++p;  // second half of a CR LF split across two pieces
        }
        while (p != end) {
            const char* lineEnd = sink.ScanLine(p, end);
            if (lineEnd != p)
                inLine_ = true;
            if (lineEnd == end)
                return size;
            p = lineEnd + 1;
            if (*lineEnd == '\r') {
                if (p == end) {
                    lineFeedMayFollow_ = true;
                } else if (*p == '\n') {
                    ++p;
                }
            }
            inLine_ = false;
            if (!sink.LineEnd())
                return static_cast<std::size_t>(p - begin);
        }
        return size;
    }

    // Ends the stream: a last line without a line end is ended here.
    template <class Sink>
    void Finish(Sink& sink) {
        lineFeedMayFollow_ = false;
        if (inLine_) {
            inLine_ = false;
            sink.LineEnd();
        }
    }

  private:
    bool inLine_ = false;
    bool lineFeedMayFollow_ = false;
};

}  // namespace tavo
