#pragma once
// The driver "wgepels" (Medesa Grupo Epelsa): scales reached through the Epel automation server.

#include <memory>

#include "app/TDriver.h"
#include "app/Wazony.h"

class KSTowRec;
class TEpelServer;

/// The Epelsa driver: connection test and export of goods. Runs on the worker thread.
class TWGEpelsaAction : public TDriver {
    RTL_CLASS(TWGEpelsaAction, TDriver)
    /// The arguments are passed to TDriver (borrowed); nothing is opened.
    TWGEpelsaAction(TDriverHost* main, TParams* paramsIni, TParams* barcodesIni);
    /// Resets and releases a server still held.
    ~TWGEpelsaAction() override;

    /// Reads kasa.exp, sends or deletes the selected goods, writes epelsa.exp and wynik.exp and
    /// reports the refused goods. Raises what the walk raised after the files are written.
    void ExportGoods() override;
    /// Opens the connection, asks the status and closes.
    void TestConnection() override;

    /// Reads the driver's params.ini keys into the members.
    void ReadSettings() override;
    /// The configuration line of Configure; raises when the type and medium give none.
    AnsiString BuildConfigLine();
    /// Creates and configures the server (nothing when it exists). Raises the configuration's
    /// error texts; Server stays set once created.
    void OpenConnection();
    /// Raises the text of the configuration's failure `status` (not 0); status 1 resets the
    /// server first.
    [[noreturn]] void RaiseConfigureError(int status);
    /// Resets and releases the server (nothing without one). A reset that raises takes back the
    /// goods marked sent (CloseKeepingSent) and raises again.
    void CloseConnection();

    void SendGoods();
    bool SelectRecord(KSTowRec& rec, int& pluNo, int& keyCode);
    bool SelectRecordMixed(KSTowRec& rec, int& pluNo, int& keyCode);
    /// The members that choose the goods, as the shared selection takes them.
    TGoodsChoice GoodsChoice() const;
    void AddExportLine(AnsiString& buffer, int pluNo, int keyCode, const KSTowRec& rec);
    /// Sends or deletes the record on the scale as its status asks, the connection opened first;
    /// true when the scale took it.
    bool SendRecord(int pluNo, int keyCode, const KSTowRec& rec);
    bool SendPlu(int pluNo, int keyCode, const KSTowRec& rec);
    bool DeletePlu(int pluNo, int keyCode, const KSTowRec& rec);
    void RecordResult(const AnsiString& kod, const AnsiString& nazwa, int status);
    void CheckAborted();
    /// The text in the scale's letters: type 0 through the Polish-letter rows 2 to 13, other
    /// types in upper case with the Polish capitals as the scale's single bytes.
    AnsiString ConvertText(const AnsiString& text);
    /// The text of a status code of Send_FullItem or Erase_Item.
    AnsiString ErrorText(int code);
    /// DirKasy + "epelsa.exp".
    AnsiString GetEpelsaExpPath() const;

    std::unique_ptr<TEpelServer> Server;
    int ScaleType = 0, ScaleNo = 0, SectionNo = 0, SubSectionNo = 0, Subgroup = 0;
    bool SubgroupOnly = false;
    int SkadPlu = 0, KodyKD = 0, KodPocz = 0, KodKonc = 0, Etykieta = -1, Czcionka = -1, Medium = 0, Timeout = 0;
    /// Desc[1..4]; Desc[0] is not used.
    bool Desc[5] = {};
    TKodWazony Wazony;
};
