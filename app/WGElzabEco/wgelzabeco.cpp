/*
 * Manages the connection to an Elzab ECO scale through a DrvLP control, from loading the settings
 * to releasing the control. ReadSettings fills the members that OpenConnection and the export use,
 * so it has to run first. OpenConnection creates the control and connects it; the export and the
 * test then work through that one object until CloseConnection takes it away. A set Control means
 * that the object exists, which is also true after a failed connect, so callers close on failure
 * too.
 */
#include "app/WGElzabEco/wgelzabeco.h"

#include "app/KSExpBuf.h"
#include "platform/devices/DrvLP.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlScope.h"

WGElzabECOAction::WGElzabECOAction(TDriverHost* main, TParams* paramsIni, TParams* barcodesIni)
    : TDriver(main, paramsIni, barcodesIni), KodWazony(nullptr)
{
}

WGElzabECOAction::~WGElzabECOAction()
{
    // CloseConnection leaves Control empty, so this branch runs only for a control that was not
    // released that way.
    if (Control) {
        // A destructor reports nothing: the link is released whatever the scale answers.
        RunQuietly([this] { Control->Disconnect(); });
        Control.reset();
    }
}

void WGElzabECOAction::ReadSettings()
{
    ElzabEcoPluSubgrup = GetParamInt("ElzabEcoPluSubgrup");
    ElzabEcoSubgrupOnly = GetParamInt("ElzabEcoSubgrupOnly") != 0;
    ElzabEcoSkadPlu = GetParamInt("ElzabEcoSkadPlu");
    ElzabEcoKodyKD = GetParamInt("ElzabEcoKodyKD");
    ElzabEcoKodPocz = GetParamInt("ElzabEcoKodPocz");
    ElzabEcoKodKonc = GetParamInt("ElzabEcoKodKonc");
    ElzabEcoPort = GetParamInt("ElzabEcoPort");
    // A setting of 0 becomes COM number 1; OpenConnection passes the sum on without adding to it
    // again.
    ElzabEcoRS232Address = GetParamInt("ElzabEcoRS232Address") + 1;
    ElzabEcoRS232Speed = GetParamInt("ElzabEcoRS232Speed");
    ElzabEcoTCPAddress = GetParamStr("ElzabEcoTCPAddress");
    ElzabEcoTCPPassword = GetParamInt("ElzabEcoTCPPassword");
    ElzabEcoLabelFormat = GetParamInt("ElzabEcoLabelFormat");
    ElzabEcoBarcodeFormat = GetParamInt("ElzabEcoBarcodeFormat");
    ElzabEcoBarcodePrefix = GetParamInt("ElzabEcoBarcodePrefix");
    PoziomCen = GetParamInt("PoziomCen");
    ElzabEcoDesc1 = GetParamInt("ElzabEcoDesc1") != 0;
    ElzabEcoDesc2 = GetParamInt("ElzabEcoDesc2") != 0;
    ElzabEcoDesc3 = GetParamInt("ElzabEcoDesc3") != 0;
    ElzabEcoDesc4 = GetParamInt("ElzabEcoDesc4") != 0;
    ElzabEcoDescNotes = GetParamInt("ElzabEcoDescNotes") != 0;
    ElzabEcoDescType = GetParamInt("ElzabEcoDescType");
}

void WGElzabECOAction::OpenConnection()
{
    if (Control)
        return;
    MsgAdd("Nawiązywanie połączenia z wagą...", stsNone, 100);
    // The control needs no thread preparation here: it lives wholly on the calling thread.
    try {
        Control = std::make_unique<TDrvLP>();
        Control->SetInt(dlpPortNumber, 0);
        // Zero selects the serial settings and any other value the network ones; the same number
        // also goes to dlpDeviceInterface below.
        if (ElzabEcoPort != 0) {
            Control->SetText(dlpRemoteHost, ElzabEcoTCPAddress);
            Control->SetInt(dlpRemotePort, 1111);
            Control->SetInt(dlpTimeoutUDP, 500);
            Control->SetInt(dlpLocalPort, 2000);
            Control->SetInt(dlpPassword, ElzabEcoTCPPassword);
        } else {
            Control->SetInt(dlpComNumber, ElzabEcoRS232Address); // already the port number
            Control->SetInt(dlpBaudRate, ElzabEcoRS232Speed);
        }
        Control->SetBool(dlpSynchronize, false);
        Control->SetBool(dlpBroadcast, false);
        Control->SetInt(dlpDeviceInterface, ElzabEcoPort);
        Control->Connect();
        // The connected flag decides, so a Connect that returns without a link still ends in an
        // error.
        if (!Control->GetBool(dlpConnected))
            throw Exception("Nie udało się nawiązać połaczenia z wagą");
    } catch (const EDrvLPClassNotRegistered&) {
        throw Exception("Prawdopodobnie biblioteka DrvLP.dll nie jest zarejestrowana. Zarejestruj ją przez "
                        "\"regsvr32.exe DrvLP.dll\"");
    }
    SetStatus(stsOK);
}

void WGElzabECOAction::CloseConnection()
{
    if (!Control)
        return;
    MsgAdd("Zamykanie połączenia z wagą...", stsNone, 100);
    // The release is where the scale keeps what it took; its error ends the run.
    const std::unique_ptr<TDrvLP> control = std::move(Control);
    // The move has emptied Control before Release runs, so if this raises, a second close or the
    // destructor finds nothing left to release.
    CloseKeepingSent([&] { control->Release(); });
}

void WGElzabECOAction::CheckAborted()
{
    // SendGoods asks before it reads each record, so an abort falls between two goods and not in
    // the middle of one.
    if (IsAborted())
        throw Exception("Operacja przerwana przez użytkownika");
}

void WGElzabECOAction::TestConnection()
{
    MsgAdd("Próba odczytania statusu połączenia", stsNone, 100);
    try {
        OpenConnection();
        MsgAdd("Pojemność wagi - tablica PLU: " + std::to_string(Control->GetInt(dlpPluCapacity)), stsNone, 100);
        MsgAdd("Pojemność wagi - tablica opisów: " + std::to_string(Control->GetInt(dlpDescCapacity)), stsNone,
               100);
    } catch (...) {
        CloseConnection();
        throw;
    }
    CloseConnection();
    // Reached only when the release raised nothing, so the success message covers the closing as
    // well.
    MsgAdd("Komunikacja zakończona pomyślnie", stsOK, 100);
}
