/*
 * Checks the library's exception classes without any window: how messages, titles and descriptions
 * are formed, how inner exceptions are copied into a chain of topics, and how foreign exceptions
 * are converted. ToEMException is the centre of it: it asks the registered translators in turn and
 * falls back to a plain library exception. Language, translator list and show hook are
 * process-wide, so a test that changes them relies on TearDown to restore them.
 */
#include "lib/foundation/Juverror.h"

#include <gtest/gtest.h>

#include "platform/win/WinError.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlText.h"

namespace {

// A subclass of EAbort, used to show that conversion tests the exact class and does not treat
// descendants as silent aborts.
RTL_EXCEPTION(EMyAbort, EAbort)

// A library exception whose icon kind is chosen by the test.
class EMIconProbe : public EMException {
    EM_EXCEPTION_CLASS(EMIconProbe, EMException)
    int JuvIcon() const override { return FIcon; }
    // Copies are built from the icon alone, so a further field would have to be handed over here.
    std::unique_ptr<EMException> Clone() const override { return New(FIcon); }

protected:
    explicit EMIconProbe(int icon) : FIcon(icon) {}

private:
    int FIcon;
};

// Restores the language and the translator list that every test expects.
class Juverror : public ::testing::Test {
protected:
    void SetUp() override { EMException::Language = 0; }
    void TearDown() override
    {
        EMException::Language = 0;
        // Cleared first so that translators added by a test disappear and the standard one ends up
        // listed alone, whatever the test did.
        EMException::UnregisterAllExceptionTranslators();
        EMException::RegisterExceptionTranslator(&StandardExceptionTranslator);
        EMException::ShowHook = nullptr;
    }
};

TEST_F(Juverror, MessageIsFormedFromCodeAndShortMessageInTheLanguageOfTheMoment)
{
    // The base class has no code, so its message lacks the bracketed prefix that the tools error
    // has below.
    EXPECT_EQ(EMException::Create().Message, "Nieznany wyjątek");
    auto tools = EMToolsError::Create(7, "arg");
    EXPECT_EQ(tools.Message, "[TOOLS/7] Błąd narzędzi podstawowych");
    EXPECT_EQ(tools.GetDescription(), "");
    EXPECT_EQ(tools.GetTitle(), "Uwaga");

    // Numbers other than the two known languages, above or below the range, fall back to Polish.
    for (int lang : {2, -1}) {
        EMException::Language = lang;
        EXPECT_EQ(EMException::Create().Message, "Nieznany wyjątek") << lang;
    }
    EMException::Language = 1;
    EXPECT_EQ(EMException::Create().Message, "Unknown exception");
    EXPECT_EQ(EMToolsError::New(-3, "")->Message, "[TOOLS/-3] Basic tools error");
}

// The message is fixed when the object is made, but title and description are worked out at each
// call. An object made in Polish and read in English therefore gives a mixture.
TEST_F(Juverror, MessageStaysWhileTitleAndDescriptionFollowTheLanguage)
{
    auto e = EMDataError::Create(341, "");
    EMException::Language = 1;
    EXPECT_EQ(e.Message, "[DT/341] Błąd operacji na danych");
    EXPECT_EQ(e.GetTitle(), "Error");
    EXPECT_EQ(e.GetDescription(), "Data set is not active. Illegal operation");
}

// The title comes from the icon kind when a class sets none of its own. Kinds 1 and 3 share a
// title, and the unknown kind 7 is treated like 0.
TEST_F(Juverror, TitleFollowsIconKind)
{
    struct Row { int icon; const char* pl; const char* en; };
    for (Row r : {Row{0, "Wystąpił błąd", "Error"}, Row{1, "Uwaga", "Warning"},
                  Row{2, "Informacja", "Information"}, Row{3, "Uwaga", "Warning"},
                  Row{7, "Wystąpił błąd", "Error"}}) {
        auto e = EMIconProbe::Create(r.icon);
        EMException::Language = 0;
        EXPECT_EQ(e.GetTitle(), r.pl) << r.icon;
        EMException::Language = 1;
        EXPECT_EQ(e.GetTitle(), r.en) << r.icon;
    }
}

TEST_F(Juverror, InnerChainIsAnOwnedConvertedCopyPagedByTopics)
{
    auto root = EMToolsError::New(1, "a");
    auto middle = EMDataError::New(341, "", root.get());
    auto top = EMToolsError::New(3, "c", middle.get());
    // Both originals are destroyed before the chain is read. If it held pointers to them instead
    // of copies, the checks below would touch freed objects.
    middle.reset();
    root.reset(); // the chain does not depend on the objects passed

    ASSERT_EQ(top->GetTopicCount(), 3);
    EXPECT_EQ(top->GetTopics(0), top.get());
    EXPECT_EQ(top->GetTopics(1)->Message, "[DT/341] Błąd operacji na danych");
    EXPECT_EQ(top->GetTopics(2)->GetCode(), "TOOLS/1");
    // An index outside 0 to 2 gives null here, with no correction, unlike the dialog's
    // ShowSingleError.
    EXPECT_EQ(top->GetTopics(3), nullptr);
    EXPECT_EQ(top->GetTopics(-1), nullptr);
    // Topics are counted inward from the object asked, so the innermost one counts just itself
    // even though it belongs to a chain of three.
    EXPECT_EQ(top->GetTopics(2)->GetTopicCount(), 1);
}

TEST_F(Juverror, ThrowAndCloneKeepTheMostDerivedClassAndTheChain)
{
    auto inner = EMToolsError::New(1, "");
    auto e = EMDataError::New(337, "NAZWA", inner.get());
    // Throwing and copying go through a base reference on purpose: a plain throw statement on it
    // would slice the object down to Exception.
    const Exception& base = *e;
    try {
        base.Throw();
    } catch (const EMDataError& caught) {
        EXPECT_EQ(caught.GetArgument(), "NAZWA");
        EXPECT_EQ(caught.Message, e->Message);
        ASSERT_EQ(caught.GetTopicCount(), 2);
        // The copy has an inner object of its own, so neither exception depends on how long the
        // other lives.
        EXPECT_NE(caught.GetTopics(1), e->GetTopics(1));
    }
    std::unique_ptr<Exception> copy = base.CloneException();
    ASSERT_NE(dynamic_cast<EMDataError*>(copy.get()), nullptr);
    EXPECT_EQ(static_cast<EMDataError&>(*copy).GetTopicCount(), 2);
}

// An explicit null means "no exception" and gives a plain object. Calling ToEMException without
// arguments is different: that converts the exception being handled.
TEST_F(Juverror, ToEMExceptionOfNothingIsAPlainNotAbortedException)
{
    auto e = EMException::ToEMException(nullptr);
    EXPECT_EQ(std::string(e->ClassName()), "EMException");
    EXPECT_FALSE(e->Aborted);
    EXPECT_EQ(e->Message, "Nieznany wyjątek");
}

TEST_F(Juverror, OnlyTheSilentAbortItselfIsAborted)
{
    EAbort abort("Operation aborted");
    auto a = EMException::ToEMException(&abort);
    EXPECT_TRUE(a->Aborted);
    // No translator supplies a class for an abort, so Message is the unknown-exception text with
    // the original message on a second line. JuvMessage, asked separately, does take account of
    // the flag.
    EXPECT_EQ(a->Message, "Nieznany wyjątek\r\nOperation aborted");
    EXPECT_EQ(a->JuvMessage(), "Operacja została przerwana");

    EMyAbort derived("stop");
    auto d = EMException::ToEMException(&derived);
    EXPECT_FALSE(d->Aborted);
    EXPECT_EQ(std::string(d->ClassName()), "EMException");
    EXPECT_EQ(d->Message, "Nieznany wyjątek\r\nstop");

    // Copies keep the flag.
    EXPECT_TRUE(EMException::ToEMException(a.get())->Aborted);
}

// An ordinary platform error keeps its class name as the code and its text as the description. The
// input mask error is an exception to this: its own text is dropped for a fixed one that follows
// the language.
TEST_F(Juverror, StandardTranslatorTurnsPlatformErrorsIntoLibraryClasses)
{
    EConvertError conv("'x' is not a valid integer value");
    auto c = EMException::ToEMException(&conv);
    EXPECT_EQ(std::string(c->ClassName()), "EMClassicException");
    EXPECT_EQ(c->GetCode(), "EConvertError");
    EXPECT_EQ(c->Message, "[EConvertError] Błąd aplikacji\r\n'x' is not a valid integer value");
    EXPECT_EQ(c->GetDescription(), "'x' is not a valid integer value");
    EXPECT_EQ(c->JuvIcon(), 0);

    EMException::Language = 1;
    EXPECT_EQ(EMException::ToEMException(&conv)->Message,
              "[EConvertError] Application error\r\n'x' is not a valid integer value");
    EMException::Language = 0;

    EDBEditError mask("Invalid input value");
    auto m = EMException::ToEMException(&mask);
    EXPECT_EQ(m->Message, "[Mask] Błąd wprowadzania tekstu");
    EXPECT_EQ(m->GetDescription(), "Wprowadzony tekst jest niezgodny z wymaganym formatem");
    EMException::Language = 1;
    EXPECT_EQ(m->GetDescription(), "Text is incompatible with used format");
}

// The heading for further details appears when the text holds more than spaces. The row with two
// spaces shows the edge: they are still appended, but without the heading.
TEST_F(Juverror, RegistryErrorDescriptionShowsDetailsOnlyWhenNotBlank)
{
    const char* polishHead = "Błąd operacji na rejestrze systemu.\r\n"
                             "Przyczyną może być brak uprawnień do modyfikacji części rejestru lub typ "
                             "danych inny niż aplikacja zakłada podczas odczytu. Sprawdź czy "
                             "zalogowany użytkownik systemu Windows posiada uprawnienia "
                             "administratora.\r\n";
    struct Row { const char* details; AnsiString pl; AnsiString en; };
    for (const Row& r : {
             Row{"", polishHead, "Registry operation error.\r\n"},
             Row{"  ", AnsiString(polishHead) + "  ", "Registry operation error.\r\n  "},
             Row{"Access denied", AnsiString(polishHead) + "Więcej szczegółów:\r\nAccess denied",
                 "Registry operation error.\r\nMore details:\r\nAccess denied"},
         }) {
        ERegistryException reg(r.details);
        auto e = EMException::ToEMException(&reg);
        EXPECT_EQ(e->Message, "[Reg] Błąd zapisu lub odczytu rejestru");
        EXPECT_EQ(e->GetDescription(), r.pl) << r.details;
        // The same object is read in the second language, which works because the description is
        // formed at the call.
        EMException::Language = 1;
        EXPECT_EQ(e->GetDescription(), r.en) << r.details;
        EMException::Language = 0;
    }
}

TEST_F(Juverror, ClassicExceptionFromAnotherCopiesItsFieldsFlagAndChain)
{
    EConvertError conv("bad");
    auto inner = EMToolsError::New(2, "");
    auto source = EMException::ToEMException(&conv);
    source->Aborted = true;
    // Inner owns what it is given, so the converted copy is stored and the test's own object stays
    // independent.
    source->Inner = EMException::ToEMException(inner.get());

    // The source is itself a converted exception. Its stored foreign class and message are taken
    // over, so the code stays "EConvertError" and does not become the name of the library's
    // wrapper class.
    auto copy = EMClassicException::New(source.get());
    EXPECT_EQ(copy->GetForeignClassName(), "EConvertError");
    EXPECT_EQ(copy->GetForeignMessage(), "bad");
    EXPECT_TRUE(copy->Aborted);
    EXPECT_EQ(copy->GetTopicCount(), 2);
    EXPECT_EQ(copy->Message, "[EConvertError] Błąd aplikacji\r\nbad");
}

// With an empty translator list the conversion still succeeds, but the class name is lost and the
// original text merely follows the unknown-exception line.
TEST_F(Juverror, WithoutTranslatorsForeignExceptionsBecomePlain)
{
    EMException::UnregisterAllExceptionTranslators();
    EConvertError conv("T");
    auto e = EMException::ToEMException(&conv);
    EXPECT_EQ(std::string(e->ClassName()), "EMException");
    EXPECT_EQ(e->Message, "Nieznany wyjątek\r\nT");
}

// Each translator answers with its own number, so the resulting code tells which of them was asked
// first.
std::unique_ptr<EMException> TranslateA(const Exception&) { return EMToolsError::New(1, ""); }
std::unique_ptr<EMException> TranslateB(const Exception&) { return EMToolsError::New(2, ""); }
std::unique_ptr<EMException> Decline(const Exception&) { return nullptr; }
std::unique_ptr<EMException> Explode(const Exception&) { throw std::runtime_error("translator"); }

TEST_F(Juverror, TranslatorRegisteredLastIsAskedFirstAndListedOnce)
{
    EConvertError conv("T");
    auto codeOf = [&] { return EMException::ToEMException(&conv)->GetCode(); };

    EMException::RegisterExceptionTranslator(&TranslateA);
    EXPECT_EQ(codeOf(), "TOOLS/1"); // before the standard one
    EMException::RegisterExceptionTranslator(&TranslateB);
    // The list now reads B, A, standard. Had the repeated registration moved A to the front, the
    // next check would give TOOLS/1.
    EMException::RegisterExceptionTranslator(&TranslateA); // listed already: stays behind B
    // A null translator is ignored; stored, it would be called at the next conversion.
    EMException::RegisterExceptionTranslator(nullptr);
    EXPECT_EQ(codeOf(), "TOOLS/2");

    EMException::UnregisterExceptionTranslator(&TranslateB);
    EXPECT_EQ(codeOf(), "TOOLS/1");
    EMException::UnregisterExceptionTranslator(&TranslateA); // one removal takes it out
    EXPECT_EQ(codeOf(), "EConvertError");

    EMException::RegisterExceptionTranslator(&Decline);
    EXPECT_EQ(codeOf(), "EConvertError"); // a declining translator passes on

    // Registered last, so asked first. Its exception is not taken as a refusal: it leaves
    // ToEMException and the remaining translators are not tried.
    EMException::RegisterExceptionTranslator(&Explode);
    EXPECT_THROW(EMException::ToEMException(&conv), std::runtime_error);
}

TEST_F(Juverror, ToEMExceptionConvertsTheExceptionBeingHandled)
{
    // The conversion has to happen inside the catch block, where the thrown object is still the
    // current exception. The auto parameter keeps the exact type, so the throw does not slice it.
    auto convertThrown = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return EMException::ToEMException();
        }
    };
    auto fromStd = convertThrown(std::runtime_error("boom"));
    // A standard exception gets the code "Exception", not the name of its C++ class, and its
    // what() text becomes the description.
    EXPECT_EQ(fromStd->GetCode(), "Exception");
    EXPECT_EQ(fromStd->GetDescription(), "boom");

    // A thrown value that is no exception object has no text to offer, so a fixed description
    // stands in for it.
    auto fromInt = convertThrown(42);
    EXPECT_EQ(fromInt->GetDescription(), "Unknown exception");

    EXPECT_TRUE(convertThrown(EAbort("x"))->Aborted);

    auto fromLibrary = convertThrown(EMDataError::Create(337, "CENA"));
    ASSERT_NE(dynamic_cast<EMDataError*>(fromLibrary.get()), nullptr);
    EXPECT_EQ(static_cast<EMDataError&>(*fromLibrary).GetArgument(), "CENA");
}

TEST_F(Juverror, Win32LastErrorDescribesCodeFunctionAndSystemText)
{
    auto e = EMWin32LastError::Create(5, "CreateFileA");
    EXPECT_EQ(e.Message, "[L/5] Błąd wywołania funkcji API Win32");
    EXPECT_EQ(e.GetTitle(), "Uwaga");
    EXPECT_EQ(e.GetDescription(),
              "Error: 0x00000005\r\nAPI Function: CreateFileA\r\nMessage: " + SystemErrorMessage(5));
    // The code is printed as eight hexadecimal digits of a 32-bit value, so -1 becomes 0xFFFFFFFF.
    // A function name of spaces counts as missing and its line is left out.
    EXPECT_EQ(EMWin32LastError::Create(-1, "  ").GetDescription(),
              "Error: 0xFFFFFFFF\r\nMessage: " + SystemErrorMessage(-1));
    EMException::Language = 1;
    EXPECT_EQ(EMWin32LastError::Create(5, "").Message, "[L/5] Win32 API function call error");
}

TEST_F(Juverror, SystemErrorMessageIsTheTrimmedSystemText)
{
    AnsiString text = SystemErrorMessage(ENOENT);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_GT(static_cast<unsigned char>(text.back()), 32);
    // Compared as a prefix because trimming may have shortened the system text at its end.
    EXPECT_EQ(text, std::string(strerror(ENOENT)).substr(0, text.size()));
}

TEST_F(Juverror, Win32GenerateRaisesTheLastErrorOfTheThread)
{
    try {
        SetLastError(ENOENT);
        // Set after SetLastError and to another value, so that code reading errno would report
        // EPERM and fail the check below.
        errno = EPERM; // the stored last error counts, not errno
        EMWin32LastError::Generate("open");
        FAIL() << "Generate returned";
    } catch (const EMWin32LastError& e) {
        EXPECT_EQ(e.GetErrorCode(), ENOENT);
        EXPECT_EQ(e.GetApiName(), "open");
        auto copy = EMException::ToEMException(&e);
        // The copy must carry both the code and the function name, since the description is formed
        // from them.
        EXPECT_EQ(copy->GetDescription(), e.GetDescription());
    }
}

TEST_F(Juverror, ShowExceptionNowUsesTheHookOrWritesTheTopicsToStderr)
{
    auto inner = EMToolsError::New(1, "");
    auto e = EMDataError::New(341, "", inner.get());

    // No hook is set at this point, so the topics go to stderr. The fixture clears the hook after
    // each test, which this part depends on.
    testing::internal::CaptureStderr();
    e->ShowNow();
    std::string written = testing::internal::GetCapturedStderr();
    // The message is converted before the search because the text is written to stderr as UTF-8.
    // Finding the inner code as well shows that the chain is written, not just the outer topic.
    EXPECT_NE(written.find(Cp1250ToUtf8(e->Message)), std::string::npos);
    EXPECT_NE(written.find("[TOOLS/1]"), std::string::npos);

    EAbort abort("x");
    testing::internal::CaptureStderr();
    EMException::ShowExceptionNow(&abort);
    // A plain abort stays silent here too: nothing at all is written.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const Exception* seen = nullptr;
    // The hook gets the caller's own pointer, unconverted. It refers to a local variable, so it
    // must not outlive the test; TearDown removes it.
    EMException::ShowHook = [&](const Exception* shown) { seen = shown; };
    EMException::ShowExceptionNow(e.get());
    EXPECT_EQ(seen, e.get());
}

} // namespace
