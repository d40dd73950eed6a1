// What the drivers' exports share: the frame around a driver's sending and the choice of the
// goods records it sends.

#include "app/KSExpBuf.h"
#include "app/Ltools_result.h"
#include "app/TDriver.h"
#include "app/Wazony.h"
#include "lib/foundation/Juvtools.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

namespace {

int RangeCode(const AnsiString& kod)
{
    return StrToIntDef(kod, 0);
}

// The digits after the barcode's two-character prefix, the "?" places left out.
int WeighedCode(const AnsiString& kod)
{
    const AnsiString plain = TxTools(kod).DelChars('?');
    return StrToIntDef(plain.size() > 2 ? plain.substr(2) : AnsiString(), 0);
}

} // namespace

void TDriver::RunExport(const std::function<void()>& send, const std::function<void()>& close)
{
    // The folder's paths first: a DirKasy the system cannot take ends the export before any step.
    const AnsiString kasaExp = GetKasaExpPath();
    const AnsiString wynikExp = GetWynikExpPath();
    // The earlier export's wynik.exp is emptied before anything is archived or sent: an export
    // that ends without writing its own (killed, a power cut) must not leave the earlier goods
    // standing as the ones it sent.
    EmptyResultFile(wynikExp);
    ExpBuf = std::make_unique<KSExpBuf>(this);
    Sent.clear();
    // Close runs once: when it raises, its error is the export's and it is not run again.
    bool closing = false;
    try {
        ExpBuf->ReadFromFile(kasaExp, false, -1);
        send();
        ExpBuf->ZapiszWynikEksp(wynikExp);
        ReportRejected();
        closing = true;
        if (close)
            close();
    } catch (...) {
        SetStatus(stsError);
        if (!closing) {
            // The export's own failure is the one that leaves; a second one while closing must
            // not replace it, so it is dropped. wynik.exp is written without a progress line of
            // its own: the log ends at the step that failed.
            if (close)
                RunQuietly(close);
            RunQuietly([&] { ExpBuf->ZapiszWynikEksp(wynikExp, false); });
            RunQuietly([this] { ReportRejected(); });
        } else {
            // The close may have taken back goods that wynik.exp, written before it, confirms
            // (CloseKeepingSent): it is written again, and when it cannot be it confirms nothing.
            try {
                ExpBuf->ZapiszWynikEksp(wynikExp, false);
            } catch (...) {
                RunQuietly([&] { EmptyResultFile(wynikExp); });
            }
        }
        ExpBuf.reset();
        throw;
    }
    ExpBuf.reset();
}

void TDriver::MarkSent(int i)
{
    ExpBuf->SetTrOk(i, true);
    Sent.push_back(i);
}

void TDriver::CloseKeepingSent(const std::function<void()>& closing)
{
    try {
        closing();
    } catch (...) {
        if (ExpBuf)
            for (const int i : Sent)
                ExpBuf->SetTrOk(i, false);
        Sent.clear();
        throw;
    }
}

bool TDriver::SelectGoods(const KSTowRec& record, const TGoodsChoice& choice, TKodWazony& barcode, int& plu,
                          int& key) const
{
    plu = 0;
    key = 0;
    const int rangeCode = RangeCode(record.kod);
    bool weighed = choice.KodyKD == 1;
    if (!weighed) {
        key = rangeCode;
        if (key < choice.KodPocz || key > choice.KodKonc) {
            if (choice.KodyKD == 0)
                return false;
            weighed = true;
        }
    }
    if (weighed) {
        if (!record.czy_wazony)
            return false;
        key = WeighedCode(record.kod);
        if (key == 0)
            return false;
    }

    if (choice.SkadPlu == 0) {
        plu = record.plu;
    } else if (!weighed) {
        plu = rangeCode;
    } else {
        if (!barcode.Parse(record.kod, GetTools(), BarcodeFormats))
            return false;
        plu = StrToIntDef(barcode.CodeNumber, 0);
    }
    if (plu == 0)
        return false;

    if (choice.SubgroupOnly && weighed) {
        if (!barcode.Parse(record.kod, GetTools(), BarcodeFormats) || barcode.GroupDigits.empty() ||
            StrToIntDef(barcode.GroupDigits, 0) != choice.Subgroup)
            return false;
    }
    return true;
}
