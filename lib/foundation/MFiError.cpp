/*
 * Defines the texts and classes for file, DDE, port, thread and folder dialog errors. Each class
 * passes its area and code to a shared base, and the file, DDE and port classes override the text
 * methods to add what they know about the failing object. The Generate methods meet in
 * GenerateWithLastError, which can wrap the calling thread's last system error as the inner
 * exception before it throws. For file errors that inner exception comes back as the cause in the
 * message. Clone and Assign split the copying of the extra fields between them.
 */
#include "lib/foundation/MFiError.h"

#include <iterator>

#include "lib/foundation/Juverror_p.h"
#include "lib/foundation/Juvtools.h"

using namespace juverror_detail;

namespace {

// No text here has a %s: the file's details come from its TMFileIdentity instead. Some texts end
// in a full stop and others do not, which Sentence evens out when JuvMessage joins them. Codes 211
// to 215 share one decoding text, so only the number tells them apart.
const TCodeText kFileTexts[] = {
    {101, 101, "Plik nie jest otwarty. Operacja niemożliwa w tym stanie.", "File is not open. Operation impossible in current state."},
    {102, 102, "Plik jest otwarty tylko do odczytu. Operacja niemożliwa w tym stanie.", "File is open for reading only. Operation impossible in current state."},
    {103, 103, "Plik jest otwarty. Operacja niemożliwa w tym stanie.", "File is open. Operation impossible in current state."},
    {104, 104, "Błąd otwarcia pliku.", "File opening error."},
    {105, 105, "Nie można było zmienić ścieżki pliku.", "File path could not be set."},
    {106, 106, "Nie można było zmienić własności Tylko Do Odczytu", "Read-Only file property could not be changed."},
    {107, 107, "Nie można było zmienić własności Plik Swobodnego Dostępu.", "Random Access file property could not be changed."},
    {108, 108, "Nie można było przesunąć wskaźnika pliku.", "File pointer could not be set."},
    {109, 109, "Błąd zapisu do pliku.", "File write error."},
    {110, 110, "Niepełny zapis do pliku.", "File write could not be completed."},
    {111, 111, "Błąd odczytu z pliku.", "File read error."},
    {112, 112, "Błąd czyszczenia bufora wyjściowego pliku.", "File output buffer flush error."},
    {113, 113, "Nie można było przesunąć znacznika końca pliku.", "End-Of-File could not be set"},
    {201, 201, "Błąd kodowania rekordu pliku", "File record encode error"},
    {211, 215, "Błąd dekodowania rekordu pliku", "File record decode error"},
    {251, 252, "Indeks rekordu pliku poza zakresem", "File record index out of range"},
    {253, 255, "Błąd odczytu rekordu pliku", "File record read error"},
};

// The texts for 301 to 309 concern the client side and those for 321 to 325 the server side, but
// the code does not decide the side shown: JuvCode and JuvMessage go by FServer.
const TCodeText kDdeTexts[] = {
    {301, 301, "Błąd inicjalizacji biblioteki DDEML", "DDEML library initialization failed"},
    {302, 302, "Błąd wywołania funkcji DdeConnect", "DdeConnect function call failure"},
    {303, 303, "Jest połączenie - operacja zabroniona", "Client connected - invalid operation"},
    {304, 304, "Brak połączenia - operacja zabroniona", "Client not connected - invalid operation"},
    {305, 305, "Błąd transakcji XTYP_REQUEST", "XTYP_REQUEST transaction failure"},
    {306, 306, "Błąd transakcji XTYP_EXECUTE", "XTYP_EXECUTE transaction failure"},
    {307, 307, "Błąd transakcji XTYP_POKE", "XTYP_POKE transaction failure"},
    {308, 308, "Błąd transakcji XTYP_ADVSTART", "XTYP_ADVSTART transaction failure"},
    {309, 309, "Błąd transakcji XTYP_ADVSTOP", "XTYP_ADVSTOP transaction failure"},
    {321, 321, "Zarejestrowano już wcześniej inny serwer", "Another server already registered"},
    {322, 322, "Bład wywołania funkcji DdeNameService", "DdeNameService function call failure"},
    {323, 323, "Serwer zarejestrowany - operacja zabroniona", "Server registered - invalid operation"},
    {324, 324, "Serwer nie zarejestrowany - operacja zabroniona", "Server not registered - invalid operation"},
    {325, 325, "Bład wywołania funkcji DdePostAdvise", "DdePostAdvise function call failure"},
};

// The DDE management library's error values 0x4000..0x4011, in order.
const char* const kDdeErrorNames[] = {
    "/ADVACKTIMEOUT",     "/BUSY",          "/DATAACKTIMEOUT",      "/DLL_NOT_INITIALIZED",
    "/DLL_USAGE",         "/EXECACKTIMEOUT", "/INVALIDPARAMETER",   "/LOW_MEMORY",
    "/MEMORY_ERROR",      "/NOTPROCESSED",  "/NO_CONV_ESTABLISHED", "/POKEACKTIMEOUT",
    "/POSTMSG_FAILED",    "/REENTRANCY",    "/SERVER_DIED",         "/SYS_ERROR",
    "/UNADVACKTIMEOUT",   "/UNFOUND_QUEUE_ID",
};

// The port name is passed as the argument, yet no row has a %s to take it;
// EMPortError::JuvDescription puts it on a line of its own.
const TCodeText kPortTexts[] = {
    {401, 401, "Port jest otwarty - operacja zabroniona", "Port is open - invalid operation"},
    {402, 402, "Port jest zamknięty - operacja zabroniona", "Port is closed - invalid operation"},
    {403, 403, "Błąd otwarcia portu", "Port opening error"},
    {404, 404, "Błąd pobierania liczby odebranych bajtów", "Error while retrieving received bytes count"},
    {405, 405, "Błąd podczas modyfikacji struktury DCB", "DCB structure modification error"},
    {406, 406, "Błąd podczas modyfikacji timeoutów", "Timeouts modification error"},
    {407, 407, "Błąd podczas modyfikacji długości buforów", "Buffer lengths modification error"},
    {408, 408, "Błąd odczytu przysłanej informacji", "Error while reading received data"},
    {409, 409, "Błąd zapisu informacji do wysłania", "Error while writing data for transition"},
    {410, 410, "Błąd podczas czyszczenia bufora wejściowego", "Error while clearing input buffer"},
    {411, 411, "Błąd podczas pobierania stanu modemu", "Error while checking modem status"},
    {412, 412, "Błąd pobierania liczby niewysłanych bajtów", "Error while retrieving count of bytes awaiting transmission"},
};

// TMThread uses both codes: 501 wraps the exception that ended OnProcedure, and 502 reports that
// no worker could be started.
const TCodeText kThreadTexts[] = {
    {501, 501, "W trakcie wykonywania operacji wystąpił błąd", "An error occured while processing"},
    {502, 502, "Błąd wywołania funkcji CreateThread", "CreateThread function call failure"},
};

const TCodeText kFolderDlgTexts[] = {
    {601, 601, "Błąd inicjalizacji biblioteki shell", "Shell library initialization error"},
    {602, 602, "Błąd inicjalizacji interfejsu pamięci shell", "Shell memory interface initialization error"},
};

const TMErrorArea kFileArea = {"EMFileError", "F/", 1, "File i/o operation error",
                               "Błąd operacji we/wy na pliku", kFileTexts, std::size(kFileTexts)};
// The short messages here name the client; JuvMessage replaces them for a server, and JuvCode
// writes its own longer prefix.
const TMErrorArea kDdeArea = {"EMDDEError", "DDE/", 1, "DDE client error", "Błąd klienta DDE",
                              kDdeTexts, std::size(kDdeTexts)};
const TMErrorArea kPortArea = {"EMPortError", "COM/", 1, "Communication port error",
                               "Błąd operacji na porcie komunikacyjnym", kPortTexts, std::size(kPortTexts)};
const TMErrorArea kThreadArea = {"EMThreadError", "THR/", 1, "Operation aborted",
                                 "Wykonywanie operacji zostało przerwane",
                                 kThreadTexts, std::size(kThreadTexts)};
const TMErrorArea kFolderDlgArea = {"EMFolderDlgError", "FDLG/", 0, "Folder dialog error",
                                    "Błąd okna wyboru foldera", kFolderDlgTexts, std::size(kFolderDlgTexts)};

// Raises the area error made by `make` (given the inner exception or none): without inner for a
// blank apiName, else with the calling thread's last system error as inner exception.
template <class Make>
[[noreturn]] void GenerateWithLastError(std::string_view apiName, Make make)
{
    // With no function name there is no system call to blame, so the last error, which may be left
    // over from earlier work, is not read.
    if (IsBlank(apiName))
        throw make(nullptr);
    // Generate reports by throwing, so catching its exception is the way to get hold of it as an
    // object. The last error must still be the one of the failed call at this point.
    try {
        EMWin32LastError::Generate(apiName);
    } catch (const Exception& e) {
        // The caught exception ends with this handler, so the new error must carry its own copy
        // and not this address. As Make is a template parameter, the throw keeps the concrete type
        // that Create returns.
        throw make(&e);
    }
}

} // namespace

// --- EMFileError -------------------------------------------------------------------------------

EMFileError::EMFileError(const TMFileIdentity* file, int code, const Exception* inner)
    : EMCodedError(kFileArea, code, {}, inner), FFile(file ? *file : TMFileIdentity{})
{
}

namespace {

// `text` ending in a full stop (or another sentence end).
AnsiString Sentence(const AnsiString& text)
{
    // Trimming comes first, or a trailing blank would hide the full stop and a second one would be
    // added.
    AnsiString s = TrimBlanks(text);
    // The empty test has to lead, since back() on an empty string is undefined. "File write
    // error." stays as it is, while "File record read error" gains a full stop.
    if (!s.empty() && s.back() != '.' && s.back() != '!' && s.back() != '?')
        s += '.';
    return s;
}

} // namespace

// Picks the most useful plain text for the inner exception by its type, for JuvMessage to append.
AnsiString EMFileError::Cause() const
{
    if (!Inner)
        return AnsiString();
    // The text is looked up from the stored error code, so the message holds the system's wording
    // alone.
    if (const auto* system = dynamic_cast<const EMWin32LastError*>(Inner.get()))
        return SystemErrorMessage(system->GetErrorCode());
    // The qualified call bypasses the override below, which would put Type, Object and Path lines
    // into a one-line message.
    if (const auto* file = dynamic_cast<const EMFileError*>(Inner.get()))
        return file->EMCodedError::JuvDescription();
    if (const auto* foreign = dynamic_cast<const EMClassicException*>(Inner.get()))
        return foreign->GetForeignMessage();
    return Inner->Message;
}

// Builds one line from the short message, the quoted path, the code's text and the cause. In
// English, code 109 for a.dat without an inner exception gives: File i/o operation error "a.dat":
// File write error.
AnsiString EMFileError::JuvMessage() const
{
    AnsiString m = EMCodedError::JuvMessage();
    if (!IsBlank(FFile.Path))
        m += " \"" + FFile.Path + "\"";
    const AnsiString what = EMCodedError::JuvDescription();
    const AnsiString cause = Cause();
    // The colon is written only when a text or a cause follows it.
    if (!IsBlank(what) || !IsBlank(cause))
        m += ":";
    if (!IsBlank(what))
        m += " " + Sentence(what);
    if (!IsBlank(cause))
        m += Lang(" Cause: ", " Przyczyna: ") + Sentence(cause);
    return m;
}

// Puts the known file details on separate lines ahead of the code's text. A blank detail leaves no
// empty line, so an error made without a file shows the text alone.
AnsiString EMFileError::JuvDescription() const
{
    AnsiString d;
    if (!IsBlank(FFile.Type))
        d += "Type: " + FFile.Type + "\r\n";
    if (!IsBlank(FFile.Object))
        d += "Object: " + FFile.Object + "\r\n";
    if (!IsBlank(FFile.Path))
        d += "Path: " + FFile.Path + "\r\n";
    return d + EMCodedError::JuvDescription();
}

// The copy starts with the code only; the file identity is carried over by Assign.
std::unique_ptr<EMException> EMFileError::Clone() const { return New(nullptr, GetErrorCode()); }

void EMFileError::Assign(const EMException* source)
{
    EMCodedError::Assign(source);
    // A source from another area has no file identity to give, so FFile then keeps its value.
    if (IsSameArea(source))
        if (auto* s = dynamic_cast<const EMFileError*>(source))
            FFile = s->FFile;
}

void EMFileError::Generate(const TMFileIdentity* file, int code, std::string_view apiName)
{
    // The lambda may capture by reference because it is called before this function is left. A
    // null file becomes an empty identity in the constructor.
    GenerateWithLastError(apiName, [&](const Exception* inner) { return Create(file, code, inner); });
}

// --- EMDDEError --------------------------------------------------------------------------------

EMDDEError::EMDDEError(bool server, int code, unsigned ddeError, const Exception* inner,
                       AnsiString variable)
    : EMCodedError(kDdeArea, code, {}, inner), FServer(server), FDdeError(ddeError),
      FVariable(std::move(variable))
{
}

// Server code 322 with DDE error 0x4001 and no variable gives DDE/S/322/BUSY; client code 302 with
// DDE error 0 gives DDE/C/302/?.
AnsiString EMDDEError::JuvCode() const
{
    AnsiString c = FServer ? "DDE/S/" : "DDE/C/";
    c += Dec(GetErrorCode());
    // The 18 names cover 0x4000 to 0x4011. The lower bound is tested first because the unsigned
    // subtraction would wrap for smaller values and index far outside the table.
    if (FDdeError >= 0x4000 && FDdeError < 0x4000 + std::size(kDdeErrorNames))
        c += kDdeErrorNames[FDdeError - 0x4000];
    else
        c += "/?";
    if (!IsBlank(FVariable))
        c += "/" + FVariable;
    return c;
}

AnsiString EMDDEError::JuvMessage() const
{
    if (FServer)
        return Lang("DDE server error", "Błąd serwera DDE");
    return EMCodedError::JuvMessage();
}

AnsiString EMDDEError::JuvDescription() const
{
    AnsiString d = EMCodedError::JuvDescription();
    // The label is the same in both languages.
    if (!IsBlank(FVariable))
        d += " / zmienna: " + FVariable;
    return d;
}

std::unique_ptr<EMException> EMDDEError::Clone() const
{
    // The variable is handed over here because Assign copies just the side and the DDE error. The
    // inner exception is left out.
    return New(FServer, GetErrorCode(), FDdeError, nullptr, FVariable);
}

void EMDDEError::Assign(const EMException* source)
{
    EMCodedError::Assign(source);
    if (IsSameArea(source))
        if (auto* s = dynamic_cast<const EMDDEError*>(source)) {
            FServer = s->FServer;
            FDdeError = s->FDdeError;
        }
}

// --- EMPortError -------------------------------------------------------------------------------

EMPortError::EMPortError(int code, AnsiString portName, const Exception* inner)
    : EMArgumentError(kPortArea, code, std::move(portName), inner)
{
}

// Code 403 on COM1 reads in English as "Port: COM1", a line break and "Port opening error".
AnsiString EMPortError::JuvDescription() const
{
    AnsiString d;
    if (!IsBlank(GetPortName()))
        d = "Port: " + GetPortName() + "\r\n";
    return d + EMArgumentError::JuvDescription();
}

void EMPortError::Generate(int code, const AnsiString& portName, std::string_view apiName)
{
    GenerateWithLastError(apiName, [&](const Exception* inner) { return Create(code, portName, inner); });
}

// --- EMThreadError -----------------------------------------------------------------------------

EMThreadError::EMThreadError(int code, const Exception* inner) : EMCodedError(kThreadArea, code, {}, inner) {}

// Reads the last error, so a caller whose function returns its error code must store it first, as
// TMThread::SetAlive does with SetLastError after pthread_create.
void EMThreadError::Generate(int code, std::string_view apiName)
{
    GenerateWithLastError(apiName, [&](const Exception* inner) { return Create(code, inner); });
}

// --- EMFolderDlgError --------------------------------------------------------------------------

EMFolderDlgError::EMFolderDlgError(int code, const Exception* inner)
    : EMCodedError(kFolderDlgArea, code, {}, inner)
{
}
