#pragma once

// Names each row of a table-driven test after its `name` field.

#include <gtest/gtest.h>

#include <string>

namespace tavo::testing_support {

struct ParamName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

}  // namespace tavo::testing_support
