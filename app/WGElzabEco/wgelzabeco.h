#pragma once
// The "wgelzabeco" driver: Elzab ECO label scales reached through the DrvLP control.

#include <memory>

#include "app/TDriver.h"
#include "app/Wazony.h"

class TDrvLP;
class KSTowRec;

class WGElzabECOAction : public TDriver {
    RTL_CLASS(WGElzabECOAction, TDriver)
    /// The arguments as for TDriver (all borrowed).
    WGElzabECOAction(TDriverHost* main, TParams* paramsIni, TParams* barcodesIni);
    /// A control still open gets Disconnect and is released; failures are swallowed.
    ~WGElzabECOAction() override;

    /// Sends the goods of kasa.exp to the scale; raises on failure after closing the connection,
    /// writing wynik.exp and reporting.
    void ExportGoods() override;
    /// Connects, shows the scale's two table sizes and disconnects; the connection is closed also
    /// when the test fails.
    void TestConnection() override;

    /// Reads the driver's params.ini keys into the members below.
    void ReadSettings() override;
    /// Creates the control and connects; nothing when a control is there. Raises when the scale
    /// does not answer or the control's class is not registered.
    void OpenConnection();
    /// Releases the control (without Disconnect); nothing without one. A release that reports
    /// the scale could not keep what it took takes back the goods marked sent (CloseKeepingSent)
    /// and raises the control's error.
    void CloseConnection();
    /// Raises "Operacja przerwana przez użytkownika" when the user asked to abort.
    void CheckAborted();

    /// The export's own steps between reading kasa.exp and writing wynik.exp: checks the key-code
    /// setting, connects, erases the goods and sets the barcode prefix when asked, sends the goods.
    void SendToScale();
    /// Erases the scale's goods when RodzajTransmisji is 3.
    void ClearScaleGoods();
    /// Sets the scale's weighed-goods barcode prefix.
    void SendBarcodePrefix();
    /// Walks the goods records of ExpBuf and sends or deletes them.
    void SendGoods();
    /// Whether the record goes to the scale, and under which PLU number and key code.
    bool SelectRecord(const KSTowRec& record, int& plu, int& key);
    /// Sends one PLU with its description lines; true when the scale stored it.
    bool SendPlu(int plu, int key, const KSTowRec& record);
    /// The record's description fields chosen by ElzabEcoDesc1..4 and ElzabEcoDescNotes, joined.
    AnsiString DescriptionOf(const KSTowRec& record) const;
    /// The message number of a description that starts with "<number>#", which is then cut off
    /// the description; 0 (description unchanged) otherwise.
    static int TakeMessageNumber(AnsiString& description);
    /// Puts the PLU's fields into the control and stores its block; the control's result code.
    int SendPluData(int plu, int key, const KSTowRec& record, int message);
    /// Adds the description's lines (at most `lineCount` - 1) to the message block of `message`.
    void SendDescription(int message, AnsiString description, int lineCount);
    /// Deletes one PLU on the scale; true when the scale deleted it.
    bool DeletePlu(int plu, const KSTowRec& record);
    /// Books the result of one record: a Rejected entry for a refusal, nothing for success.
    void RecordResult(const AnsiString& kod, const AnsiString& nazwa, int code);
    /// The Polish text of a result code of the control.
    static AnsiString ErrorText(int code);

    /// The control while a connection is open (owned).
    std::unique_ptr<TDrvLP> Control;
    int ElzabEcoPort = 0;
    AnsiString ElzabEcoTCPAddress;
    /// The params.ini value plus 1.
    int ElzabEcoRS232Address = 1;
    int ElzabEcoRS232Speed = 0;
    int ElzabEcoTCPPassword = 0;
    int ElzabEcoLabelFormat = 0;
    int ElzabEcoBarcodeFormat = 0;
    int ElzabEcoBarcodePrefix = 0;
    bool ElzabEcoDesc1 = false;
    bool ElzabEcoDesc2 = false;
    bool ElzabEcoDesc3 = false;
    bool ElzabEcoDesc4 = false;
    bool ElzabEcoDescNotes = false;
    int ElzabEcoDescType = 0;
    int PoziomCen = 0;
    int ElzabEcoPluSubgrup = 0;
    bool ElzabEcoSubgrupOnly = false;
    int ElzabEcoSkadPlu = 0;
    int ElzabEcoKodyKD = 0;
    int ElzabEcoKodPocz = 0;
    int ElzabEcoKodKonc = 0;
    /// Takes weighed-goods barcodes apart.
    TKodWazony KodWazony;
};
