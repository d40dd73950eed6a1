/*
 * Checks how the start parameters are read: the driver, mode and folder are each found by a key at
 * the start of a parameter, and the rest of that parameter is the value. TCommandLine keeps the
 * same parameters twice, as the system's bytes in Os and as converted text in Params, and the last
 * tests hold the two forms together.
 */
#include "app/Tstartparams.h"

#include <gtest/gtest.h>

#include "platform/rtl/RtlExceptions.h"

using Params = std::vector<AnsiString>;

TEST(Tstartparams, NoParametersGiveEmptyResults)
{
    EXPECT_EQ(GetDriverParam(Params{}), "");
    EXPECT_EQ(GetModeParam(Params{}), 0);
    EXPECT_EQ(GetDirParam(Params{}), "");
}

TEST(Tstartparams, KeysMatchInAnyCaseAndValuesKeepTheirLetters)
{
    const Params p{"-DRIVER=WgElzabEco", "-Mode=-2", "-DIR=/srv/Sklep 1/"};
    EXPECT_EQ(GetDriverParam(p), "WgElzabEco");
    EXPECT_EQ(GetModeParam(p), -2);
    EXPECT_EQ(GetDirParam(p), "/srv/Sklep 1/");
}

TEST(Tstartparams, FirstMatchingParameterWinsEvenWhenEmpty)
{
    EXPECT_EQ(GetDirParam(Params{"-dir=/a/", "-dir=/b/"}), "/a/");
    EXPECT_EQ(GetDirParam(Params{"-dir=", "-dir=/b/"}), "");
    // The empty first "-mode=" settles the answer as 0; it is neither a conversion error nor a
    // reason to look at the next one.
    EXPECT_EQ(GetModeParam(Params{"-mode=", "-mode=-1"}), 0);
    EXPECT_EQ(GetModeParam(Params{"x", "-mode=-1"}), -1);
    // A parameter that only contains the key further on does not match.
    EXPECT_EQ(GetDriverParam(Params{"x-driver=a"}), "");
}

// A folder is a folder with or without its trailing "/": the run's files are named inside it.
TEST(Tstartparams, FolderWithoutTrailingDelimiterIsTheSameFolder)
{
    EXPECT_EQ(GetDirParam(Params{"-dir=/x/op"}), "/x/op/");
    EXPECT_EQ(GetDirParam(Params{"-dir=/x/op/"}), "/x/op/");
    EXPECT_EQ(TCommandLine::FromTexts({"-dir=/x/op"}).OsDir(), "/x/op/");
    // An empty folder stays empty: adding "/" to it would name the root folder.
    EXPECT_EQ(TCommandLine::FromTexts({"-dir="}).OsDir(), "");
}

TEST(Tstartparams, NonIntegerModeIsAConversionError)
{
    EXPECT_THROW(GetModeParam(Params{"-mode=abc"}), EConvertError);
    // The whole value must be a number, so "2x" is not read as 2.
    EXPECT_THROW(GetModeParam(Params{"-mode=2x"}), EConvertError);
}

TEST(Tstartparams, CommandLineLeavesOutTheProgramNameAndKeepsBothForms)
{
    // The u8 literal fixes the bytes as UTF-8 whatever the source's narrow character set; the cast
    // is needed where its type is char8_t.
    const char* argv[] = {"/opt/tavrel-adapter", "-driver=wgepels", reinterpret_cast<const char*>(u8"-DIR=/srv/Łódź/")};
    const TCommandLine line = TCommandLine::FromArgs(3, argv);
    EXPECT_EQ(line.Os, (std::vector<std::string>{argv[1], argv[2]}));
    EXPECT_EQ(line.Params, (Params{"-driver=wgepels", "-DIR=/srv/Łódź/"}));
    EXPECT_EQ(line.OsDir(), reinterpret_cast<const char*>(u8"/srv/Łódź/"));
    EXPECT_EQ(line.Error(), "");
    // Going back from the texts must give the very bytes that came in.
    EXPECT_EQ(TCommandLine::FromTexts(line.Params).Os, line.Os);
}

TEST(Tstartparams, ParameterWithoutACp1250FormIsAStartError)
{
    const std::string polish = reinterpret_cast<const char*>(u8"-dir=/srv/Łódź/");
    const std::string other = reinterpret_cast<const char*>(u8"-dir=/srv/店/");
    EXPECT_EQ(StartParamsError({"-driver=wgepels", polish}), "");
    // Only the offending parameter is named, and its one foreign character becomes a single "?",
    // though it takes three bytes in UTF-8.
    EXPECT_EQ(StartParamsError({"-driver=wgepels", other, "-mode=-2"}),
              "Parametr wywołania zawiera znaki spoza strony kodowej 1250: -dir=/srv/?/");
}
