/*
 * Checks that platform objects keep their class identity at run time: the names of their
 * ancestors, the class seen by a handler after a throw through a base pointer, and the result of
 * converting the exception in flight.
 */
#include <gtest/gtest.h>

#include "platform/rtl/RtlExceptions.h"

TEST(TObject, ClassNameChainNamesEveryAncestor)
{
    EFOpenError e("x");
    std::vector<const char*> chain;
    // The chain runs from the object's own class up to the root.
    e.ClassNameChain(chain);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_STREQ(chain[0], "EFOpenError");
    EXPECT_STREQ(chain[1], "EStreamError");
    EXPECT_STREQ(chain[2], "Exception");
    EXPECT_STREQ(chain[3], "TObject");
    EXPECT_TRUE(e.InheritsFromName("EStreamError"));
    EXPECT_FALSE(e.InheritsFromName("estreamerror"));
    EXPECT_EQ(e.ClassParentName(), "EStreamError");
}

TEST(Exception, ThrowKeepsTheMostDerivedClass)
{
    std::unique_ptr<Exception> held = std::make_unique<EConvertError>("bad");
    try {
        // A plain throw of *held would copy just the Exception part, and the EConvertError handler
        // would not match.
        held->Throw();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "bad");
        return;
    } catch (...) {
    }
    FAIL() << "the thrown copy lost its class";
}

TEST(Exception, CurrentExceptionAsPlatformWrapsForeignExceptions)
{
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        // Called inside the handler because it converts the exception being handled; a standard
        // one becomes a plain Exception carrying the what() text.
        auto e = CurrentExceptionAsPlatform();
        EXPECT_STREQ(e->ClassName(), "Exception");
        EXPECT_EQ(e->Message, "boom");
    }
    try {
        Abort();
    } catch (...) {
        EXPECT_STREQ(CurrentExceptionAsPlatform()->ClassName(), "EAbort");
    }
}
