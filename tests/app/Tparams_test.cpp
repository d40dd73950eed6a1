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

// A file larger than any parameter file (a line without an end, the hole of a sparse file) is
// refused at once, naming it, never held whole; one of exactly the largest size is read.
TEST(TParams, FileLargerThanAnyParameterFileIsRefused)
{
    TScratchDir dir;
    const std::string path = dir / "params.ini";
    WriteBytes(path, "Klucz=" + std::string(TParams::MaxSize - 6, 'x'));
    EXPECT_EQ(TParams(path).GetValue("Klucz").size(), TParams::MaxSize - 6);
    for (const uint64_t size : {uint64_t(TParams::MaxSize) + 1, uint64_t(8) << 30}) {
        WriteBytes(path, "Klucz=x");
        std::filesystem::resize_file(path, size); // sparse: no disk space taken
        try {
            TParams params(path);
            ADD_FAILURE() << size << " bytes were read";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message, "File \"" + path + "\" is larger than 1048576 bytes; it is not read.");
        }
    }
}
