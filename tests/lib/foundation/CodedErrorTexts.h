#pragma once
// The table of code texts the coded error classes that take an argument (EMCtrlsError,
// EMDataError, EMPrintError) are checked against: a row is a code, the argument and the
// description expected in Polish and in English ("" for a code without a text). Each test program
// gives its class's rows:
//
//     class EMDataErrorTexts : public coded_error_texts::TCodeTexts {};
//     TEST_P(EMDataErrorTexts, DescriptionInBothLanguages) { Check<EMDataError>("DT/"); }
//     INSTANTIATE_TEST_SUITE_P(Codes, EMDataErrorTexts, ::testing::Values(Row{...}), RowName);

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "lib/foundation/Juverror.h"

namespace coded_error_texts {

struct Row {
    int code;
    const char* argument;
    const char* polish;
    const char* english;
};

inline void PrintTo(const Row& r, std::ostream* os) { *os << r.code; }

inline std::string RowName(const ::testing::TestParamInfo<Row>& info) { return std::to_string(info.param.code); }

class TCodeTexts : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override { EMException::Language = 0; }

    /// The row's error made by Error::Create(code, argument): its description in both languages
    /// and its code, `prefix` and the number.
    template <class Error>
    void Check(const char* prefix)
    {
        const Row& r = GetParam();
        auto e = Error::Create(r.code, r.argument);
        EMException::Language = 0;
        EXPECT_EQ(e.GetDescription(), r.polish);
        EMException::Language = 1;
        EXPECT_EQ(e.GetDescription(), r.english);
        EXPECT_EQ(e.GetCode(), prefix + std::to_string(r.code));
    }
};

} // namespace coded_error_texts
