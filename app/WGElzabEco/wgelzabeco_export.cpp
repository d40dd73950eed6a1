// The export of goods to an Elzab ECO scale.

#include <cmath>

#include "app/KSExpBuf.h"
#include "app/WGElzabEco/wgelzabeco.h"
#include "platform/devices/DrvLP.h"
#include "platform/rtl/RtlDateTime.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

constexpr std::size_t kNameBytes = 28;
constexpr std::size_t kLineBytes = 50;

int LineCount(int descType)
{
    switch (descType) {
    case 0: return 0;
    case 1: return 4;
    case 2: return 8;
    case 3: return 12;
    case 4: return 20;
    case 5: return 30;
    default: return 8;
    }
}

// Cuts the next message line off `rest` into `piece`: up to the next "&" (dropped) when that
// fits a line, otherwise a line's width. True when `rest` fitted whole: the description's last line.
bool CutLine(AnsiString& rest, AnsiString& piece)
{
    const std::size_t amp = rest.find('&');
    if (amp != AnsiString::npos && amp <= kLineBytes) {
        piece = rest.substr(0, amp);
        rest = rest.substr(amp + 1);
        return false;
    }
    if (amp == AnsiString::npos && rest.size() <= kLineBytes) {
        piece = rest;
        return true;
    }
    piece = rest.substr(0, kLineBytes);
    rest = rest.substr(kLineBytes);
    return false;
}

}  // namespace

void WGElzabECOAction::ExportGoods()
{
    // Every goods the scale refuses is reported, also when it took none: an export whose goods
    // were all refused must not look like one that sent them.
    ReportWanted = true;
    RunExport([this] { SendToScale(); }, [this] { CloseConnection(); });
}

void WGElzabECOAction::SendToScale()
{
    // Only these two ways give a record its PLU number and key code; without them nothing
    // could be sent.
    if (ElzabEcoKodyKD != 0 && ElzabEcoKodyKD != 1)
        throw Exception("Nieprawidłowe ustawienie ElzabEcoKodyKD: " + std::to_string(ElzabEcoKodyKD));
    OpenConnection();
    if (GetParamInt("ElzabEcoDeletePlu") != 0)
        ClearScaleGoods();
    if (GetParamInt("ElzabEcoSendBCPrefix") != 0)
        SendBarcodePrefix();
    SendGoods();
}

void WGElzabECOAction::ClearScaleGoods()
{
    if (GetParamInt("RodzajTransmisji") != 3)
        return;
    MsgAdd("Kasowanie wszytkich towarów...", stsNone, 100);
    Control->ClearGoodsDB();
    SetStatus(stsOK);
}

void WGElzabECOAction::SendBarcodePrefix()
{
    MsgAdd("Konfiguracja prefiksu kodu kreskowego na wadze", stsNone, 100);
    Control->SetInt(dlpPrefixBCWeightGoods, ElzabEcoBarcodePrefix);
    Control->SetWeightPrefixBC();
    Control->SetInt(dlpPrefixBCType, 2);
    Control->SetPrefixBCType();
    SetStatus(stsOK);
}

void WGElzabECOAction::SendGoods()
{
    MsgAdd("Eksport towarów", stsCount, 100);
    int step = 0;
    Control->SetBool(dlpLoadMode, GetParamInt("ElzabEcoSendMode") != 0);
    Control->SetLoadMode();
    Control->ClearBlock();
    Control->ClearMessageBlock();
    auto leaveLoadMode = [this] {
        Control->SetBool(dlpLoadMode, false);
        Control->SetLoadMode();
    };
    {
        // A failed walk leaves the load mode too; the walk's own error is the one reported.
        TScopeFail failed([&] { RunQuietly(leaveLoadMode); });
        KSTowRec record;
        for (int i = 0; i < ExpBuf->IloscTowarow; ++i) {
            CheckAborted();
            ExpBuf->CzytajRec(i, &record);
            int plu = 0;
            int key = 0;
            if (!SelectRecord(record, plu, key)) {
                ExpBuf->SetTrOk(i, true);
                continue;
            }
            if (record.status == stDod || record.status == stAkt || record.status == stCen) {
                if (SendPlu(plu, key, record))
                    MarkSent(i);
            } else if (record.status == stUsu) {
                if (DeletePlu(plu, record))
                    MarkSent(i);
            }
            StepProgress(step);
        }
    }
    leaveLoadMode();
}

bool WGElzabECOAction::SelectRecord(const KSTowRec& record, int& plu, int& key)
{
    plu = 0;
    key = 0;
    if (ElzabEcoKodyKD != 0 && ElzabEcoKodyKD != 1)
        return false;
    const TGoodsChoice choice{ElzabEcoKodyKD, ElzabEcoKodPocz, ElzabEcoKodKonc, ElzabEcoSkadPlu,
                              ElzabEcoSubgrupOnly, ElzabEcoPluSubgrup};
    return SelectGoods(record, choice, KodWazony, plu, key);
}

bool WGElzabECOAction::SendPlu(int plu, int key, const KSTowRec& record)
{
    AnsiString description = DescriptionOf(record);
    const int message = TakeMessageNumber(description);
    const int result = SendPluData(plu, key, record, message);
    if (!description.empty() && message != 0)
        SendDescription(message, description, LineCount(ElzabEcoDescType));
    Control->SetMessageBlockData();
    Control->ClearMessageBlock();

    RecordResult(record.kod, record.nazwa, result);
    return result == 0;
}

AnsiString WGElzabECOAction::DescriptionOf(const KSTowRec& record) const
{
    AnsiString description;
    if (ElzabEcoDesc1)
        description += record.opis1;
    if (ElzabEcoDesc2)
        description += record.opis2;
    if (ElzabEcoDesc3)
        description += record.opis3;
    if (ElzabEcoDesc4)
        description += record.opis4;
    if (ElzabEcoDescNotes)
        description += record.notatki;
    return description;
}

int WGElzabECOAction::TakeMessageNumber(AnsiString& description)
{
    const std::size_t hash = description.find('#');
    if (hash == AnsiString::npos)
        return 0;
    int number = 0;
    if (!TryStrToInt(description.substr(0, hash), number))
        return 0;
    description = description.substr(hash + 1);
    return number;
}

int WGElzabECOAction::SendPluData(int plu, int key, const KSTowRec& record, int message)
{
    Control->SetInt(dlpPLUNumber, plu);
    Control->SetInt(dlpItemCode, key);
    // Names are cp1250 bytes: 28 of them fit a name line of the scale. A goods line without a full
    // name (one of 20 fields) gives the scale its short name.
    const AnsiString& name = record.nazwa_pelna.empty() ? record.nazwa : record.nazwa_pelna;
    if (name.size() > kNameBytes) {
        Control->SetText(dlpNameFirst, name.substr(0, kNameBytes));
        Control->SetText(dlpNameSecond, name.substr(kNameBytes));
    } else {
        Control->SetText(dlpNameFirst, name);
        Control->SetText(dlpNameSecond, AnsiString());
    }
    // The price is in hundredths; the control's currency counts ten-thousandths.
    Control->SetCurrency(dlpPrice, TDrvLPCurrency{std::llround(double(record.CenaAkt(PoziomCen) * 100.0L))});
    if (record.TerminW >= 1) {
        Control->SetInt(dlpShelfLife, record.TerminW);
        Control->SetDate(dlpExpiryDate, EncodeDate(2001, 1, 1));
    } else {
        Control->SetInt(dlpShelfLife, 0);
    }
    Control->SetInt(dlpGoodsType, record.precyzja == 0 ? 1 : 0);
    Control->SetDouble(dlpTare, 0);
    Control->SetInt(dlpMessageNumber, message);
    Control->SetInt(dlpPictureNumber, 0);
    Control->SetText(dlpROSTEST, AnsiString());
    Control->SetInt(dlpBCFormat, ElzabEcoBarcodeFormat);
    Control->SetInt(dlpLabelFormat, ElzabEcoLabelFormat);
    Control->SetInt(dlpPrefixBCType, 0);

    Control->AddPLUToBlock();
    const int result = Control->SetPLUBlockData();
    Control->ClearBlock();
    return result;
}

void WGElzabECOAction::SendDescription(int message, AnsiString description, int lineCount)
{
    // A failure while the lines are cut or added loses only the rest of the description.
    try {
        for (int line = 1; line < lineCount; ++line) {
            AnsiString piece;
            const bool last = CutLine(description, piece);
            Control->SetInt(dlpMessageNumber, message);
            Control->SetInt(dlpMessageLine, line);
            Control->SetText(dlpMessageString, piece);
            Control->AddMessageToBlock();
            if (last)
                break;
        }
    } catch (const Exception&) {
    }
}

bool WGElzabECOAction::DeletePlu(int plu, const KSTowRec& record)
{
    Control->SetInt(dlpPLUNumber, plu);
    const int result = Control->DeletePLUData();
    RecordResult(record.kod, record.nazwa, result);
    return result == 0;
}

void WGElzabECOAction::RecordResult(const AnsiString& kod, const AnsiString& nazwa, int code)
{
    if (code != 0)
        Rejected->Add("[" + kod + "," + nazwa + "] " + ErrorText(code));
}
