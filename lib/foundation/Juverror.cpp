/*
 * Builds the library's bilingual exceptions, converts foreign ones into them and shows the result.
 * A caught exception goes into ToEMException, which copies a library exception or asks the
 * translators in list order, and ends with a plain EMException if none answers. Copying works in
 * two steps throughout: Clone makes an object of the right class, then Assign brings over the
 * message, the flag, the inner chain and the class's own fields. The translator list and the
 * display hook are shared by the whole process, so translators have to be registered before the
 * conversions that need them.
 */
#include "lib/foundation/Juverror.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

#include "lib/foundation/Juverror_p.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlText.h"
#include "platform/win/WinError.h"

using namespace juverror_detail;

// --- shared helpers ----------------------------------------------------------------------------

namespace juverror_detail {

// The first range that holds the code wins, both ends included, so an overlapping later entry is
// not reached. Only the first "%s" is replaced: "Field %s is empty" with "X" gives "Field X is
// empty". A text without "%s" drops the argument, and an area without texts passes count 0, so its
// null table is not read.
AnsiString CodeText(const TCodeText* table, size_t count, int code, std::string_view argument)
{
    for (size_t i = 0; i < count; ++i) {
        if (code < table[i].From || code > table[i].To)
            continue;
        std::string_view text = English() ? table[i].English : table[i].Polish;
        AnsiString out;
        size_t at = text.find("%s");
        if (at == std::string_view::npos)
            return AnsiString(text);
        out.reserve(text.size() + argument.size());
        out.append(text.substr(0, at)).append(argument).append(text.substr(at + 2));
        return out;
    }
    return {};
}

AnsiString TrimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    // The cast to unsigned matters where char is signed: bytes above 127, such as Polish letters
    // in cp1250, would otherwise be negative and be trimmed as blanks.
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return AnsiString(s.substr(b, e - b));
}

AnsiString Dec(long long n) { return std::to_string(n); }

} // namespace juverror_detail

// --- the translator list -----------------------------------------------------------------------

namespace {

// The process-wide list, created on first use with the standard translator in it and emptied when
// the program ends. It changes only at start-up and shut-down, so it is read without a lock.
class TExceptionTranslators {
public:
    TExceptionTranslators() { List.push_back(&StandardExceptionTranslator); }
    ~TExceptionTranslators() { List.clear(); }
    std::vector<TExceptionTranslator> List;
};

std::vector<TExceptionTranslator>& Translators()
{
    // A local static is built on the first call, so code that registers a translator during static
    // initialisation finds the list ready, with the standard translator already in it.
    static TExceptionTranslators instance;
    return instance.List;
}

} // namespace

// --- EMException -------------------------------------------------------------------------------

int EMException::Language = 0;
std::function<void(const Exception*)> EMException::ShowHook;

EMException::EMException(const Exception* inner)
{
    if (inner)
        Inner = ToEMException(inner);
}

EMException::EMException(const EMException& other)
    : Exception(other), Aborted(other.Aborted)
{
    if (other.Inner) {
        // Copying through the static type EMException would cut a derived inner exception down to
        // its base. Clone is virtual and keeps the class; Assign then restores the formed message
        // and repeats the same steps for the rest of the chain.
        Inner = other.Inner->Clone();
        Inner->Assign(other.Inner.get());
    }
}

EMException::~EMException() = default;

void EMException::AfterConstruction()
{
    // With code "L/5" and English texts the result is "[L/5] Win32 API function call error".
    // Message keeps the language of this moment, while the virtual text functions follow Language
    // at each call.
    AnsiString code = JuvCode();
    AnsiString text;
    if (!code.empty())
        text = "[" + code + "] ";
    text += JuvMessage();
    Message = std::move(text);
}

int EMException::JuvIcon() const { return 0; }

AnsiString EMException::JuvTitle() const
{
    switch (JuvIcon()) {
    case 1:
    case 3:
        return Lang("Warning", "Uwaga");
    case 2:
        return Lang("Information", "Informacja");
    default:
        return Lang("Error", "Wystąpił błąd");
    }
}

AnsiString EMException::JuvCode() const { return {}; }

AnsiString EMException::JuvMessage() const
{
    if (Aborted)
        return Lang("Operation aborted", "Operacja została przerwana");
    return Lang("Unknown exception", "Nieznany wyjątek");
}

AnsiString EMException::JuvDescription() const { return {}; }

// A derived class has to override this, or its copies in ToEMException and in inner chains become
// plain EMException objects.
std::unique_ptr<EMException> EMException::Clone() const { return New(); }

void EMException::Assign(const EMException* source)
{
    // Without the self test, Inner.reset() would destroy the very chain that is to be copied.
    if (!source || source == this)
        return;
    Message = source->Message;
    Aborted = source->Aborted;
    Inner.reset();
    if (source->Inner) {
        Inner = source->Inner->Clone();
        Inner->Assign(source->Inner.get());
    }
}

int EMException::GetTopicCount() const
{
    int count = 1;
    for (const EMException* e = Inner.get(); e; e = e->Inner.get())
        ++count;
    return count;
}

const EMException* EMException::GetTopics(int depth) const
{
    if (depth < 0)
        return nullptr;
    // For an exception with one inner exception, depth 0 gives the exception itself, 1 the inner
    // one and 2 none.
    const EMException* e = this;
    while (e && depth-- > 0)
        e = e->Inner.get();
    return e;
}

std::unique_ptr<EMException> EMException::ToEMException(const Exception* e)
{
    // The conversion copies even library exceptions, so the result can outlive the object that was
    // caught.
    if (e && IsNameOfObjectParentClass(e, "EMException", true)) {
        if (auto* em = dynamic_cast<const EMException*>(e)) {
            std::unique_ptr<EMException> copy = em->Clone();
            copy->Assign(em);
            return copy;
        }
    }
    if (e) {
        // A copy of the list: a translator may not change it, but a copy costs nothing here and
        // keeps the walk valid whatever it does.
        const std::vector<TExceptionTranslator> list = Translators();
        for (TExceptionTranslator fn : list)
            if (std::unique_ptr<EMException> result = fn(*e))
                return result;
    }
    // Reached when there is no exception or no translator took it. The message then reads "Unknown
    // exception", followed on the next line by the foreign text if there is one.
    std::unique_ptr<EMException> result = New();
    if (e) {
        // Only the silent abort itself counts as a cancellation, not a class derived from it.
        result->Aborted = std::string_view(e->ClassName()) == "EAbort";
        result->Message += "\r\n";
        result->Message += e->Message;
    }
    return result;
}

std::unique_ptr<EMException> EMException::ToEMException()
{
    // The wrapped exception lives only until this function returns; the result is a copy and does
    // not refer to it.
    std::unique_ptr<Exception> current = CurrentExceptionAsPlatform();
    return ToEMException(current.get());
}

void EMException::RegisterExceptionTranslator(TExceptionTranslator fn)
{
    if (!fn)
        return;
    auto& list = Translators();
    if (std::find(list.begin(), list.end(), fn) != list.end())
        return;
    // New translators go to the front because StandardExceptionTranslator accepts everything
    // outside the abort family, and one placed behind it would see nothing else. Registering a
    // listed function again does not move it.
    list.insert(list.begin(), fn);
}

void EMException::UnregisterExceptionTranslator(TExceptionTranslator fn)
{
    auto& list = Translators();
    list.erase(std::remove(list.begin(), list.end(), fn), list.end());
}

// This removes the standard translator too; until one is registered again, foreign exceptions
// become plain EMException objects.
void EMException::UnregisterAllExceptionTranslators() { Translators().clear(); }

void EMException::ShowExceptionNow(const Exception* e)
{
    if (ShowHook) {
        ShowHook(e);
        return;
    }
    // No display installed: the converted exception's topics go to stderr. Conversion may raise;
    // writing never does.
    std::unique_ptr<EMException> shown = ToEMException(e);
    if (shown->Aborted)
        return;
    try {
        for (int i = 0; i < shown->GetTopicCount(); ++i) {
            const EMException* t = shown->GetTopics(i);
            // The library's texts are in cp1250 and the stream gets UTF-8. Each topic after the
            // first is marked as the cause of the one before it.
            std::cerr << (i ? "  caused by: " : "") << Cp1250ToUtf8(t->Message) << "\n";
            AnsiString description = t->GetDescription();
            if (!IsBlank(description))
                std::cerr << "    " << Cp1250ToUtf8(description) << "\n";
        }
        std::cerr.flush();
    } catch (...) {
        // The error stream is the last resort; a failure there has nowhere to go.
    }
}

// --- EMCodedError ------------------------------------------------------------------------------

EMCodedError::EMCodedError(const TMErrorArea& area, int code, AnsiString argument, const Exception* inner)
    : EMException(inner), FArea(&area), FCode(code), FArgument(std::move(argument))
{
}

int EMCodedError::JuvIcon() const { return FArea->Icon; }

AnsiString EMCodedError::JuvCode() const { return FArea->CodePrefix + Dec(FCode); }

// The short message is the same for every code of an area; what tells the codes apart is JuvCode
// and JuvDescription.
AnsiString EMCodedError::JuvMessage() const { return Lang(FArea->English, FArea->Polish); }

AnsiString EMCodedError::JuvDescription() const
{
    return CodeText(FArea->Texts, FArea->TextCount, FCode, FArgument);
}

bool EMCodedError::IsSameArea(const EMException* source) const
{
    return IsNameOfObjectParentClass(source, FArea->ClassName, true);
}

void EMCodedError::Assign(const EMException* source)
{
    // The base part is taken from any source, the code and argument only from one of the same
    // area. FArea stays as constructed, since it belongs to the class and not to the single error.
    EMException::Assign(source);
    if (IsSameArea(source))
        if (auto* s = dynamic_cast<const EMCodedError*>(source)) {
            FCode = s->FCode;
            FArgument = s->FArgument;
        }
}

// --- EMWin32LastError --------------------------------------------------------------------------

namespace {

// Exceptions keep a pointer to this constant, so it must have static lifetime. Its first field
// must equal the class name given to EM_EXCEPTION_CLASS, because IsSameArea compares by that name.
const TMErrorArea kWin32Area = {"EMWin32LastError", "L/", 1, "Win32 API function call error",
                                "Błąd wywołania funkcji API Win32"};

} // namespace

EMWin32LastError::EMWin32LastError(int code, AnsiString apiName)
    : EMArgumentError(kWin32Area, code, std::move(apiName), nullptr)
{
}

// Code 5 with "CreateFileA" gives the lines "Error: 0x00000005", "API Function: CreateFileA" and
// "Message: " with the system text. The function line is left out for a blank name. The cast
// prints a negative code as its bit pattern, so -1 becomes FFFFFFFF.
AnsiString EMWin32LastError::JuvDescription() const
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(GetErrorCode()));
    AnsiString d = "Error: 0x" + AnsiString(hex) + "\r\n";
    if (!IsBlank(GetApiName()))
        d += "API Function: " + GetApiName() + "\r\n";
    d += "Message: " + SystemErrorMessage(GetErrorCode());
    return d;
}

void EMWin32LastError::Generate(std::string_view apiName)
{
    const int code = static_cast<int>(GetLastError()); // first, before anything can change it
    throw Create(code, AnsiString(apiName));
}

AnsiString SystemErrorMessage(int code)
{
    AnsiString text = FormatSystemMessage(static_cast<uint32_t>(code));
    // Blanks and full stops are removed in any mix, so "Done. \r\n" becomes "Done"; a text of
    // nothing else becomes empty.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.'))
        text.pop_back();
    return text;
}

// --- EMToolsError ------------------------------------------------------------------------------

namespace {

// No code texts are given, so the description of a tools error is empty and its code, such as
// "TOOLS/7", has to identify it.
const TMErrorArea kToolsArea = {"EMToolsError", "TOOLS/", 1, "Basic tools error", "Błąd narzędzi podstawowych"};

} // namespace

EMToolsError::EMToolsError(int code, AnsiString argument, const Exception* inner)
    : EMArgumentError(kToolsArea, code, std::move(argument), inner)
{
}

// --- the standard translation ------------------------------------------------------------------

AnsiString EMMaskEditError::JuvMessage() const
{
    return Lang("Text input error", "Błąd wprowadzania tekstu");
}

AnsiString EMMaskEditError::JuvDescription() const
{
    return Lang("Text is incompatible with used format",
                "Wprowadzony tekst jest niezgodny z wymaganym formatem");
}

std::unique_ptr<EMException> EMMaskEditError::Clone() const { return New(); }

EMRegistryError::EMRegistryError(AnsiString details) : FDetails(std::move(details)) {}

AnsiString EMRegistryError::JuvMessage() const
{
    return Lang("Registry read or write error", "Błąd zapisu lub odczytu rejestru");
}

AnsiString EMRegistryError::JuvDescription() const
{
    // Blank details drop the heading line, so that it does not stand above nothing.
    const bool hasDetails = !IsBlank(FDetails);
    AnsiString d;
    if (English()) {
        d = "Registry operation error.\r\n";
        if (hasDetails)
            d += "More details:\r\n";
    } else {
        d = "Błąd operacji na rejestrze systemu.\r\n";
        d += "Przyczyną może być brak uprawnień do modyfikacji części rejestru "
             "lub typ danych inny niż aplikacja zakłada podczas odczytu. "
             "Sprawdź czy zalogowany użytkownik systemu Windows posiada uprawnienia "
             "administratora.\r\n";
        if (hasDetails)
            d += "Więcej szczegółów:\r\n";
    }
    return d + FDetails;
}

// The details travel through the constructor here, because this class does not override Assign and
// the base version does not copy them.
std::unique_ptr<EMException> EMRegistryError::Clone() const { return New(FDetails); }

EMClassicException::EMClassicException(const Exception* e)
{
    if (!e)
        return;
    if (IsNameOfObjectParentClass(e, "EMClassicException", true)) {
        if (auto* c = dynamic_cast<const EMClassicException*>(e)) {
            // The qualified call names the version that runs: inside a constructor, a virtual call
            // would not reach a class derived from this one anyway.
            EMClassicException::Assign(c);
            return;
        }
    }
    // The class name serves as the code, so a foreign "EFoo" with text "bad" gets the message
    // "[EFoo] Application error" with "bad" on the next line.
    FClassName = e->ClassName();
    FMessage = e->Message;
}

AnsiString EMClassicException::JuvMessage() const
{
    return AnsiString(Lang("Application error", "Błąd aplikacji")) + "\r\n" + FMessage;
}

// The clone starts with an empty class name and text, unlike EMRegistryError's; it is complete
// only after Assign has filled both in.
std::unique_ptr<EMException> EMClassicException::Clone() const { return New(); }

void EMClassicException::Assign(const EMException* source)
{
    EMException::Assign(source);
    if (IsNameOfObjectParentClass(source, "EMClassicException", true))
        if (auto* s = dynamic_cast<const EMClassicException*>(source)) {
            FClassName = s->FClassName;
            FMessage = s->FMessage;
        }
}

std::unique_ptr<EMException> StandardExceptionTranslator(const Exception& e)
{
    // The order matters, as the last line accepts whatever is left. Returning none for the abort
    // family lets ToEMException build the plain exception and set Aborted for EAbort itself.
    // Classes are matched by name, parents included, so this code needs no declaration of the
    // foreign types.
    if (IsNameOfObjectParentClass(&e, "EAbort", true))
        return nullptr;
    if (IsNameOfObjectParentClass(&e, "EDBEditError", true))
        return EMMaskEditError::New();
    if (IsNameOfObjectParentClass(&e, "ERegistryException", true))
        return EMRegistryError::New(e.Message);
    return EMClassicException::New(&e);
}
