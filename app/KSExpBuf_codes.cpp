// Comparing the goods with a list of codes (DodInfo) and recounting the goods counters.
#include <chrono>

#include "app/KSExpBuf.h"
#include "app/KSReportClock.h"
#include "app/KSProgress.h"
#include "lib/data/MDataSet.h"

namespace {

// Progress during a comparison at most about every 0.86 seconds (1e-05 of a day).
constexpr auto kCompareReportInterval = std::chrono::microseconds(864000);

// Reads a list entry's code. False for an entry to skip (empty or all "0"). Else `value`, what the
// search looks for, is the code without its leading zeros, and `code` is the code as read, or the
// same as `value` with `stripZeros`.
bool EntryCode(const AnsiString& raw, bool stripZeros, AnsiString& code, AnsiString& value)
{
    const size_t first = raw.find_first_not_of('0');
    if (first == AnsiString::npos)
        return false;
    value = raw.substr(first);
    code = stripZeros ? value : raw;
    return true;
}

// Reports progress to the driver at most once per interval; counts every step.
class TCompareProgress {
public:
    explicit TCompareProgress(KSProgress* driver) : FDriver(driver) {}

    void Step()
    {
        if (FClock.Due()) {
            if (FDriver)
                FDriver->SetProgress(FCounter);
        }
        ++FCounter;
    }

private:
    KSProgress* FDriver;
    int FCounter = 1;
    KSReportClock FClock {kCompareReportInterval};
};

// The second pass of a comparison over the first `n` goods rows: a row not on the list turns from
// an update or price change into an addition, and from a deletion into no status.
void ReviseUnlisted(KSExpBuf& buf, int n, TCompareProgress* progress)
{
    KSTowRec row;
    for (int i = 0; i < n; ++i) {
        if (progress)
            progress->Step();
        buf.CzytajRec(i, &row);
        if (row.flag)
            continue;
        if (row.status == stAkt || row.status == stCen)
            row.status = stDod;
        else if (row.status == stUsu)
            row.status = stBrak;
        else
            continue;
        buf.ZapiszRec(i, &row);
    }
}

} // namespace

void KSExpBuf::AddInPlu(const AnsiString& kod, const AnsiString& dodinfo)
{
    DodInfo->Append();
    DodInfo->Fields()->GetFields(0)->SetAsString(kod);
    DodInfo->Fields()->GetFields(1)->SetAsString(dodinfo);
}

void KSExpBuf::DodInfo2TowRec(const AnsiString&, KSTowRec*) { }

void KSExpBuf::ModifyPLUStatus(KSTowRec& row, KSTowRec&)
{
    if (row.status == stDod || row.status == stCen)
        row.status = stAkt;
}

bool KSExpBuf::CheckIfDeletePLU(KSTowRec&, KSTowRec&) { return false; }

void KSExpBuf::PrzeliczTowary()
{
    IloscTowarow = Towary->GetCount();
    IloscDod = IloscAkt = IloscCen = IloscUsu = 0;
    IloscOpakowan = 0;
    KSTowRec rec;
    for (int i = 0; i < IloscTowarow; ++i) {
        CzytajRec(i, &rec);
        CountStatus(rec.status, 1);
        if (rec.opakowanie)
            ++IloscOpakowan;
    }
}

void KSExpBuf::ComparePLUSets(bool stripZeros)
{
    // Only the rows present now are searched and revisited; deletions appended below lie beyond.
    const int n = Towary->GetCount();
    TCompareProgress progress(Driver);
    ResetFlags(false);

    // The entry's code is not used here: a deletion appended by this comparison has no kod, so both
    // readings of the code give the same result.
    KSTowRec row, entry;
    AnsiString code, value;
    for (int e = 0; e < DodInfo->GetCount(); ++e) {
        progress.Step();
        DodInfo->SetPosition(e);
        const AnsiString dodinfo = DodInfo->Fields()->GetFields(1)->GetAsString();
        if (!EntryCode(DodInfo->Fields()->GetFields(0)->GetAsString(), stripZeros, code, value))
            continue;

        entry.Clear();
        entry.flag = true;
        entry.status = stUsu;
        entry.fd_from_ecr = true;
        DodInfo2TowRec(dodinfo, &entry);

        const int found = FindRec(value, n);
        if (found == -1) {
            entry.status = stUsu;
            DodajRec(&entry);
            continue;
        }
        CzytajRec(found, &row);
        ModifyPLUStatus(row, entry);
        if (CheckIfDeletePLU(row, entry)) {
            entry.status = stUsu;
            DodajRec(&entry);
        }
        row.flag = true;
        ZapiszRec(found, &row);
    }

    ReviseUnlisted(*this, n, &progress);
    PrzeliczTowary();
}

void KSExpBuf::AnalizujCancelBufor(bool stripZeros)
{
    const int n = Towary->GetCount();
    ResetFlags(false);

    // The entry record is cleared only for a deletion; a found entry keeps what earlier entries
    // left in it, apart from the found row's kod.
    KSTowRec row, entry;
    AnsiString code, value;
    for (int e = 0; e < DodInfo->GetCount(); ++e) {
        DodInfo->SetPosition(e);
        const AnsiString dodinfo = DodInfo->Fields()->GetFields(1)->GetAsString();
        if (!EntryCode(DodInfo->Fields()->GetFields(0)->GetAsString(), stripZeros, code, value))
            continue;

        const int found = FindRec(value, n);
        if (found == -1) {
            entry.Clear();
            entry.kod = code;
            entry.status = stUsu;
            entry.fd_from_ecr = true;
            entry.flag = true;
            DodInfo2TowRec(dodinfo, &entry);
            DodajRec(&entry);
            continue;
        }
        CzytajRec(found, &row);
        entry.kod = row.kod;
        DodInfo2TowRec(dodinfo, &entry);
        ModifyPLUStatus(row, entry);
        row.flag = true;
        ZapiszRec(found, &row);
    }

    ReviseUnlisted(*this, n, nullptr);
    PrzeliczTowary();
}
