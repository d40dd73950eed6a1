// The Epelsa driver: export of goods, selection of records, items and deletions, epelsa.exp.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/KSExpBuf.h"
#include "app/Ltools_spill.h"
#include "app/WGEpels/wgepels.h"
#include "lib/data/MLgExt.h"
#include "platform/devices/EpelServer.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/RtlFiles.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

const char* const kModule = "wgepels_eeaction";

} // namespace

void TWGEpelsaAction::ExportGoods()
{
    ReadSettings();
    ReportWanted = true;
    RunExport([this] { SendGoods(); }, {});
}

void TWGEpelsaAction::SendGoods()
{
    KSTowRec rec;
    int n = 0;
    // The list is written when the walk ends; a long one waits in a temporary file meanwhile.
    constexpr size_t kHeld = size_t(256) << 10;
    TLSpillText list(ExtractFilePath(GetEpelsaExpPath()), kHeld);
    AnsiString& buffer = list.Text();
    // Room for the lines held at once up front: the text grows once, not by doubling.
    buffer.reserve(std::min(size_t(std::max(ExpBuf->IloscTowarow, 0)) * 72, kHeld + 96));
    try {
        for (int i = 0; i < ExpBuf->IloscTowarow; ++i) {
            CheckAborted();
            // A list without a scale needs only the fields of the choice and the line.
            if (Medium == 4)
                ExpBuf->CzytajWyborRec(i, &rec);
            else
                ExpBuf->CzytajRec(i, &rec);
            int pluNo = 0;
            int keyCode = 0;
            if (!SelectGoods(rec, GoodsChoice(), Wazony, pluNo, keyCode)) {
                ExpBuf->SetTrOk(i, true);
                continue;
            }
            if (n == 0)
                MsgAdd(TMLgExtTools::GetString(GetTools(), kModule, "TWGEpelsSendPluRMsgAdd", 0,
                                               AnsiString("Eksport towarów")),
                       stsCount, 100);
            AddExportLine(buffer, pluNo, keyCode, rec);
            list.Spill();
            if (Medium != 4 && SendRecord(pluNo, keyCode, rec))
                MarkSent(i);
            StepProgress(n);
        }
        if (Medium != 4)
            CloseConnection();
    } catch (const std::exception& e) {
        // The walk's own error is the one that leaves: the server is released and epelsa.exp
        // written as far as they can be, their failures do not replace it.
        if (Medium != 4)
            RunQuietly([this] { CloseConnection(); });
        buffer += ExceptionMessage(e) + "\r\n";
        RunQuietly([&] { list.WriteTo(GetEpelsaExpPath()); });
        throw;
    }
    list.WriteTo(GetEpelsaExpPath());
}

bool TWGEpelsaAction::SendRecord(int pluNo, int keyCode, const KSTowRec& rec)
{
    OpenConnection();
    switch (rec.status) {
    case stDod:
    case stAkt:
    case stCen:
        return SendPlu(pluNo, keyCode, rec);
    case stUsu:
        return DeletePlu(pluNo, keyCode, rec);
    default:
        return false;
    }
}

TGoodsChoice TWGEpelsaAction::GoodsChoice() const
{
    return TGoodsChoice{KodyKD, KodPocz, KodKonc, SkadPlu, SubgroupOnly, Subgroup};
}

bool TWGEpelsaAction::SelectRecord(KSTowRec& rec, int& pluNo, int& keyCode)
{
    TGoodsChoice choice = GoodsChoice();
    // Any setting but 0 is the weighed goods here; the mixed choice has its own call.
    if (choice.KodyKD != 0)
        choice.KodyKD = 1;
    return SelectGoods(rec, choice, Wazony, pluNo, keyCode);
}

bool TWGEpelsaAction::SelectRecordMixed(KSTowRec& rec, int& pluNo, int& keyCode)
{
    TGoodsChoice choice = GoodsChoice();
    choice.KodyKD = 2;
    return SelectGoods(rec, choice, Wazony, pluNo, keyCode);
}

void TWGEpelsaAction::AddExportLine(AnsiString& buffer, int pluNo, int keyCode, const KSTowRec& rec)
{
    const char* word = "???";
    switch (rec.status) {
    case stDod: word = "DOD"; break;
    case stAkt: word = "AKT"; break;
    case stCen: word = "CEN"; break;
    case stUsu: word = "USU"; break;
    default: break;
    }
    // "%s %8d %16d %-40s\r\n", put together by hand in a line of its own and added at once.
    char line[96]; // the word, two numbers of at most 16 characters, 40 of the name, spaces, CR LF
    char* out = line;
    auto text = [&out](std::string_view part) {
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    };
    auto spaces = [&out](size_t count) {
        std::memset(out, ' ', count);
        out += count;
    };
    auto number = [&](int value, size_t width) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        const size_t size = size_t(end - digits);
        if (size < width)
            spaces(width - size);
        text(std::string_view(digits, size));
    };
    text(word);
    spaces(1);
    number(pluNo, 8);
    spaces(1);
    number(keyCode, 16);
    spaces(1);
    const std::string_view name = std::string_view(rec.nazwa).substr(0, 40);
    if (rec.nazwa.size() > 40) {
        text(name.substr(0, 37));
        text("...");
    } else {
        text(name);
        spaces(40 - name.size());
    }
    text("\r\n");
    buffer.append(line, size_t(out - line));
}

bool TWGEpelsaAction::SendPlu(int pluNo, int keyCode, const KSTowRec& rec)
{
    // A price that does not fit the item's 32-bit field is refused here, never wrapped.
    const long double price = std::trunc(rec.cena);
    if (!(price >= -2147483648.0L && price <= 2147483647.0L)) {
        RecordResult(rec.kod, rec.nazwa, EpelStatus::OutOfRange);
        return false;
    }

    Epel_FullItem item;
    item.KeyCode = keyCode;
    item.PluNo = pluNo;
    item.Section = SectionNo;
    item.SubSection = SubSectionNo;
    item.Field16 = 1;
    item.Price = int32_t(price);
    item.Field24 = 1;
    item.TerminW = rec.TerminW;
    item.Font = Czcionka;
    item.Name = ConvertText(Tools.StrMax(rec.nazwa, 25, false));
    item.Field40 = 0;
    item.TerminW2 = rec.TerminW;
    item.Label = Etykieta;
    item.Field52 = 0;

    const AnsiString* opisy[5] = { nullptr, &rec.opis1, &rec.opis2, &rec.opis3, &rec.opis4 };
    AnsiString desc;
    for (int k = 1; k <= 4; ++k)
        if (Desc[k])
            desc += ConvertText(*opisy[k]);
    if (!desc.empty()) {
        MsgAdd(desc, stsNone, 100);
        int line = 0;
        size_t start = 0;
        while (line < 21) {
            const size_t amp = desc.find('&', start);
            item.Lines[line++] = desc.substr(start, amp == AnsiString::npos ? AnsiString::npos : amp - start);
            if (amp == AnsiString::npos)
                break;
            start = amp + 1;
        }
    }
    const int status = Server->Send_FullItem(item);
    RecordResult(rec.kod, rec.nazwa, status);
    return status == 0;
}

bool TWGEpelsaAction::DeletePlu(int pluNo, int keyCode, const KSTowRec& rec)
{
    int status;
    if (ScaleType >= 3 && ScaleType <= 9) {
        // The item number must fit 32 bits; one that does not is refused, never wrapped.
        const int64_t id = int64_t(pluNo) + int64_t(ScaleNo) * 10000;
        if (id < INT32_MIN || id > INT32_MAX)
            status = EpelStatus::OutOfRange;
        else
            status = Server->Erase_Item(0, int32_t(id));
    } else {
        status = Server->Erase_Item(1, keyCode);
    }
    RecordResult(rec.kod, rec.nazwa, status);
    return status == 0;
}

void TWGEpelsaAction::RecordResult(const AnsiString& kod, const AnsiString& nazwa, int status)
{
    if (status != 0)
        Rejected->Add(Format("[%s,%s] %s", kod, nazwa, ErrorText(status)));
}

AnsiString TWGEpelsaAction::ConvertText(const AnsiString& text)
{
    AnsiString result = text;
    if (ScaleType == 0) {
        Tools.FromCodeSet = 2;
        Tools.ToCodeSet = 13;
        return Tools.plstring(result);
    }
    result = AnsiUpperCase(result);
    // One pass, one look-up per character: a replaced byte is never looked up again (Ó becomes
    // 0x8C, the cp1250 byte of Ś).
    for (char& ch : result) {
        switch (static_cast<unsigned char>(ch)) {
        case 0xA5: ch = char(0x83); break; // Ą
        case 0xC6: ch = char(0x84); break; // Ć
        case 0xCA: ch = char(0x85); break; // Ę
        case 0xA3: ch = char(0x89); break; // Ł
        case 0xD1: ch = char(0x8B); break; // Ń
        case 0xD3: ch = char(0x8C); break; // Ó
        case 0x8C: ch = char(0x8D); break; // Ś
        case 0xAF: ch = char(0x91); break; // Ż
        case 0x8F: ch = char(0x92); break; // Ź
        default: break;
        }
    }
    return result;
}
