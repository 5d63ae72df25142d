// Names of table-driven cases: each case row carries its own name in `name`.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace contract {

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

}  // namespace contract
