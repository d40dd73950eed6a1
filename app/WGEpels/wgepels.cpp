// The Epelsa driver: settings, the configuration line, the connection and its test.

#include "app/WGEpels/wgepels.h"

#include "app/KSExpBuf.h"
#include "lib/data/MLgExt.h"
#include "platform/devices/EpelServer.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

// Passed to TMLgExtTools::GetString together with a text's own name; the Polish text beside each
// call is handed over as its last argument.
const char* const kModule = "wgepels_eeaction";

} // namespace

TWGEpelsaAction::TWGEpelsaAction(TDriverHost* main, TParams* paramsIni, TParams* barcodesIni)
    : TDriver(main, paramsIni, barcodesIni)
    , Wazony(nullptr)
{
}

TWGEpelsaAction::~TWGEpelsaAction()
{
    // CloseConnection moves Server out, so a server found here was opened, or partly opened, and
    // not closed.
    if (Server) {
        // The object is released whatever its reset says.
        RunQuietly([this] { Server->Reset(); });
        Server.reset();
    }
}

void TWGEpelsaAction::ReadSettings()
{
    ScaleType = GetParamInt("Epelsa_ScaleType");
    ScaleNo = GetParamInt("Epelsa_ScaleNo");
    SectionNo = GetParamInt("Epelsa_SectionNo");
    SubSectionNo = GetParamInt("Epelsa_SubSectionNo");
    Subgroup = GetParamInt("Epelsa_Subgroup");
    SubgroupOnly = GetParamInt("Epelsa_SubgroupOnly") != 0;
    SkadPlu = GetParamInt("Epelsa_SkadPlu");
    KodyKD = GetParamInt("Epelsa_KodyKD");
    KodPocz = GetParamInt("Epelsa_KodPocz");
    KodKonc = GetParamInt("Epelsa_KodKonc");
    // A value of INT_MIN cannot be lowered without wrapping; it stays the lowest number.
    const int label = GetParamInt("Epelsa_Etykieta");
    // A setting of 1 is held as 0, and a setting of 0 as -1.
    Etykieta = label == INT32_MIN ? label : label - 1;
    const int font = GetParamInt("Epelsa_Czcionka");
    Czcionka = font == INT32_MIN ? font : font - 1;
    Medium = GetParamInt("Epelsa_Medium");
    // Integer division drops the remainder: 1000 is held as 333, and settings from -2 to 2 become
    // 0. OpenConnection passes the result on unchanged.
    Timeout = GetParamInt("Epelsa_Timeout") / 3;
    for (int i = 1; i <= 4; ++i)
        Desc[i] = GetParamInt("Epelsa_Desc_" + IntToStr(i)) != 0;
}

// A non-empty Epelsa_OwnerCfg is taken as it stands and overrides everything else. Otherwise the
// line is composed from ScaleType and Medium, so ReadSettings has to come first.
AnsiString TWGEpelsaAction::BuildConfigLine()
{
    AnsiString line = GetParamStr("Epelsa_OwnerCfg");
    if (line.empty()) {
        // Kept as a lambda because two scale types share the format; its four settings are read
        // only when a serial line is chosen. The order is speed, parity, bits, port, as in
        // "9600,N,8,1".
        const auto serial = [this] {
            return Format("%s,%s,%s,%s", GetParamStr("Epelsa_Speed"), GetParamStr("Epelsa_Parity"),
                          GetParamStr("Epelsa_Bits"), GetParamStr("Epelsa_ComPort"));
        };
        if (ScaleType == 0) {
            if (Medium == 0)
                line = GetParamStr("Epelsa_IpAddress") + ":" + GetParamStr("Epelsa_IpPort");
            else if (Medium == 1)
                line = serial();
        } else if (ScaleType == 1) {
            if (Medium == 1)
                line = serial();
        } else if (ScaleType >= 3 && ScaleType <= 9) {
            // The scale number is padded to at least two digits behind the port number: port 1
            // with scale 5 gives "105", port 12 with scale 7 gives "1207".
            if (Medium == 1)
                line = Format("%d%02d", GetParamInt("Epelsa_ComPort"), ScaleNo);
        }
    }
    // Combinations that no branch handles arrive here with an empty line, for example type 2 with
    // either medium, or type 1 with medium 0.
    if (line.empty())
        throw Exception(TMLgExtTools::GetString(
            GetTools(), kModule, "TWGEpelsCreateCoExceptio", 0,
            AnsiString("Dla tej kombinacji typu wagi i sposobu komunikacji, ustaw ręcznie wartość SConfigure")));
    return line;
}

void TWGEpelsaAction::OpenConnection()
{
    if (Server)
        return;
    // Built before the server object exists, so a configuration that cannot be composed raises
    // with nothing to release.
    const AnsiString line = BuildConfigLine();
    MsgAdd(TMLgExtTools::GetString(GetTools(), kModule, "TWGEpelsInitEpelMsgAdd", 0,
                                   AnsiString("Linia konfiguracji (SConfigure): \""))
               + line + "\"",
           stsNone, 100);
    MsgAdd(TMLgExtTools::GetString(GetTools(), kModule, "TWGEpelsInitEpelMsgAdd_00001", 0,
                                   AnsiString("Nawiązywanie połączenia z wagą...")),
           stsNone, 100);
    // From here on a failure leaves Server set, and another OpenConnection would return at once;
    // it takes CloseConnection or the destructor to clear it.
    Server = std::make_unique<TEpelServer>();

    int status = 0;
    // Only the missing class registration is translated into advice for the user; other exceptions
    // pass through unchanged.
    try {
        MsgAdd("- ustawianie timeoutu komunikacji...", stsNone, 100);
        Server->Set_Timeout(Timeout);
        MsgAdd("- ustawianie parametrów komunikacji...", stsNone, 100);
        status = Server->Configure(ScaleType, GetParamInt("Epelsa_Medium"), line);
    } catch (const EEpelClassNotRegistered&) {
        throw Exception(TMLgExtTools::GetString(
            GetTools(), kModule, "TWGEpelsInitEpelExceptio", 0,
            AnsiString("Prawdopodobnie kontrolka epeldll.dll nie jest zarejestrowana. Zarejestruj ją przez "))
                        + "\"regsvr32.exe epeldll.dll\"");
    }

    if (status == 0) {
        // The section is sent only to types 0 and 1, and only after Configure has accepted the
        // line.
        if (ScaleType == 0 || ScaleType == 1) {
            MsgAdd("- ustawianie trybu sekcji...", stsNone, 100);
            Server->Send_Section(SectionNo, "");
        }
        SetStatus(stsOK);
        return;
    }
    // Every path through this call ends in an exception, so OpenConnection returns normally only
    // with status 0 or with a server already there.
    RaiseConfigureError(status);
}

void TWGEpelsaAction::RaiseConfigureError(int status)
{
    struct TConfigureError {
        int status;
        const char* suffix;
        const char* text;
    };
    // The suffix completes the name under which a text is looked up and does not follow the
    // status: there is no row for 5, so status 6 uses "_00005". Changing a suffix changes which
    // text is looked up.
    static const TConfigureError errors[] = {
        { 1, "_00001", "Połączenie już skonfigurowane. Spróbuj jeszcze raz" },
        { 2, "_00002", "Nieznany tryb (nie TCP/IP, nie RS-232)" },
        { 3, "_00003", "Niewłaściwe parametry TCP/IP" },
        { 4, "_00004", "Niewłaściwe parametry RS-232" },
        { 6, "_00005", "Nieznany typ wagi" },
        { 7, "_00006", "Port komunikacji otwiera się poprawnie, ale waga nie odpowiada" },
        { 8, "_00007", "C9/C10, Typ protokołu nieznany" },
        { 9, "_00008", "C9/C10, Typ konfiguracji sprzedaży nieznany" },
        { 10, "_00009", "SC10, niepoprawna ścieżka sieci" },
        { 11, "_00010", "Błąd przy próbie otwarcia portu szeregowego (system operacyjny go odrzuca z jakiegoś powodu)" },
        { 130, "_00011", "Błąd przy nawiązywaniu komunikacji z modemem" },
    };
    // Status 1 reports a connection that is already configured, so it is reset before the message
    // asks the user to try again. The Server object itself stays in place.
    if (status == 1)
        Server->Reset();
    for (const TConfigureError& e : errors)
        if (e.status == status)
            throw Exception(TMLgExtTools::GetString(GetTools(), kModule,
                                                    AnsiString("TWGEpelsInitEpelExceptio") + e.suffix, 0,
                                                    AnsiString(e.text)));
    // A status without a row, such as 5, is reported by its number.
    throw Exception(Format("Sterownik OCX zwrócił nieznany błąd nr: %d", status));
}

void TWGEpelsaAction::CloseConnection()
{
    if (!Server)
        return;
    MsgAdd(TMLgExtTools::GetString(GetTools(), kModule, "TWGEpelsCloseEpeMsgAdd", 0,
                                   AnsiString("Zamykanie połączenia z wagą...")),
           stsNone, 100);
    // Taking the object out first leaves the member empty even if the reset raises; the local
    // pointer then frees it on the way out.
    std::unique_ptr<TEpelServer> server = std::move(Server);
    // The reset is where the scale keeps what it took; its failure ends the run.
    CloseKeepingSent([&] { server->Reset(); });
    SetStatus(stsOK);
}

void TWGEpelsaAction::TestConnection()
{
    // The test passes when none of these steps raises: a Configure status other than 0 already
    // ends it here.
    OpenConnection();
    Server->Get_Status();
    CloseConnection();
}

AnsiString TWGEpelsaAction::GetEpelsaExpPath() const
{
    return KasyPath("epelsa.exp");
}

void TWGEpelsaAction::CheckAborted()
{
    // An abort travels as an ordinary Exception, so it unwinds the caller just as a failure does.
    if (IsAborted())
        throw Exception(TMLgExtTools::GetString(GetTools(), kModule, "TWGEpelsThrowIfPExceptio", 0,
                                                AnsiString("Przerwano na życzenie użytkownika")));
}
