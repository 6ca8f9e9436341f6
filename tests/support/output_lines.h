#pragma once

// Reading a program's output in tests: its lines without their line ends, and a CSV
// line's fields (no quoted fields).

#include <sstream>
#include <string>
#include <vector>

namespace tavo::testing_support {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();  // the empty last field getline passes over
    return fields;
}

}  // namespace tavo::testing_support
