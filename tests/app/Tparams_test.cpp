#include "app/Tparams.h"

#include <gtest/gtest.h>

#include "tests/app/AppTestFiles.h"
#include "platform/rtl/RtlExceptions.h"

TEST(TParams, ReadsCrLfLinesWithoutTrimmingNamesOrValues)
{
    TScratchDir dir;
    WriteBytes(dir / "params.ini",
               "DirKasy=/srv/kasy/\r\n"
               " Spacja=1\r\n"
               "Wartosc= a=b \r\n"
               "dup=first\r\n"
               "DUP=second\r\n"
               "no separator line\r\n"
               "Łódź=miasto\r\n"
               "Last=x");
    TParams params(dir / "params.ini");
    EXPECT_EQ(params.GetValue("DirKasy"), "/srv/kasy/"); // no CR kept
    EXPECT_EQ(params.GetValue("dirkasy"), "/srv/kasy/");
    EXPECT_EQ(params.GetValue("Spacja"), "");
    EXPECT_EQ(params.GetValue(" Spacja"), "1");
    EXPECT_EQ(params.GetValue("Wartosc"), " a=b ");
    EXPECT_EQ(params.GetValue("Dup"), "first");
    EXPECT_EQ(params.GetValue("ŁÓDŹ"), "miasto");
    EXPECT_EQ(params.GetValue("Last"), "x");
    EXPECT_EQ(params.GetValue("Missing"), "");
    ASSERT_EQ(params.GetList()->Count(), 8);
    EXPECT_EQ(params.GetList()->Get(5), "no separator line");
}

TEST(TParams, UnreadableFileIsAFileError)
{
    TScratchDir dir;
    EXPECT_THROW(TParams(dir / "missing.ini"), EFOpenError);
}
