#pragma once

// The same lines keyed by ebook2cw, a widely used text-to-Morse program, as a station's
// test set-up would key them: its timing, edges and line handling rather than ours. Its
// clean tone is turned back into a keying envelope for the channel simulator.

#include <string>
#include <vector>

#include "operator_keying.h"

namespace tavo::testing_support {

struct Ebook2cwSettings {
    double wpm = 20.0;
    // A blank line between the lines makes each a paragraph (a longer pause); without,
    // ebook2cw runs them together with one word space, as one text.
    bool blankLines = true;
};

// Keys `script` with ebook2cw in `scratchDir` (which must exist) at `sampleRate`, after
// `leadSeconds` of quiet. Returns an empty envelope when ebook2cw is missing or fails.
Keying KeyWithEbook2cw(const std::vector<ScriptLine>& script, const Ebook2cwSettings& settings,
                       double sampleRate, double leadSeconds, const std::string& scratchDir);

}  // namespace tavo::testing_support
