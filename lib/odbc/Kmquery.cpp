// TKMQuery: properties, opening and closing, positioning, counting and reading.

#include "lib/odbc/Kmquery.h"

#include <vector>

#include "lib/foundation/MDtError.h"
#include "lib/odbc/Juvodbc.h"
#include "lib/odbc/Kmquery_p.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"
#include "platform/rtl/RtlThreads.h"

namespace {

[[noreturn]] void Raise(int code)
{
    throw EMDataError::Create(code, "");
}

} // namespace

// What the link frame and the ODBC layer need of a query, installed when this unit is linked in.
struct TKMQueryPeerAccess {
    static void ReleaseQueryLink(TKMQuery* query)
    {
        // The link is going away: the query leaves it even while open, so that it never keeps
        // a pointer to a destroyed link.
        TMCustomDBLink* link = query->FLink;
        query->FLink = nullptr;
        if (link)
            link->DetachQuery(query);
    }

    static TMOdbcQueryOptions Options(TKMQuery* query)
    {
        TMOdbcQueryOptions o;
        o.ForwardOnly = query->FForwardOnly;
        o.CachedUpdates = query->FCachedUpdates;
        o.LongDataColumnCount = query->FLongDataColumnCount;
        o.MaxRows = query->FMaxRows;
        o.RecordDriverInfo = query->RecordDriverInfo;
        o.TypeTable = query->FTypeTable;
        o.ValueDataSet = query->ValueDataSet;
        o.OnParamGetLongData = query->OnParamGetLongData;
        return o;
    }

    static bool Install()
    {
        TMDBLinkPeers::CloseQuery = [](TKMQuery* q) { q->Close(); };
        TMDBLinkPeers::MarkQueryClosing = [](TKMQuery* q) { return q->MarkClosing(); };
        TMDBLinkPeers::ReleaseQueryLink = &ReleaseQueryLink;
        TMDBLinkPeers::QueryName = [](TKMQuery* q) { return q->Name(); };
        TMDBLinkPeers::QuerySQLText = [](TKMQuery* q) { return q->SQLText(); };
        TMDBLinkPeers::QueryParams = [](TKMQuery* q) { return q->Params(); };
        TMOdbcQueryPeers::Options = &Options;
        TMOdbcQueryPeers::GetDriverInfo = [](TKMQuery* q) { return q->GetDriverInfo(); };
        TMOdbcQueryPeers::ClearDriverInfo = [](TKMQuery* q) { q->ClearDriverInfo(); };
        return true;
    }
};

namespace {
const bool kPeersInstalled = TKMQueryPeerAccess::Install();
} // namespace

// --- construction -----------------------------------------------------------------------------

TKMQuery::TKMQuery(TComponent* owner)
    : TMCustomDataSet(owner)
    , FParams(std::make_unique<TMParams>(this))
    , FSQL(std::make_unique<TStringList>())
    , FCache(std::make_unique<TMDataCache>())
{
    (void)kPeersInstalled;
    FSQL->OnChange = [this](TObject*) { SQLChanged(); };
    FCache->OnDeleteData = [this](TMDataCache*, void* data) {
        if (OnDeleteData)
            OnDeleteData(this, data);
    };
    // The fields keep their reads: every change of the cache and the result set renews the stamp.
    FCache->SetCellStamp(&FCellsStamp);
    FCellsStamp.Renew();
}

TKMQuery::~TKMQuery()
{
    BeforeDestruction();
    TKMQueryPeerAccess::ReleaseQueryLink(this);
    FDriverInfo.reset();
    FSQL->OnChange = nullptr;
    FSQL.reset();
    FParams.reset();
    try {
        FCache->Reset();
    } catch (...) {
        // A destructor reports nothing.
    }
    FCache.reset();
}

void TKMQuery::BeforeDestruction()
{
    if (FBeforeDestructionDone)
        return;
    FBeforeDestructionDone = true;
    ReleaseResultSet();
    TMCustomDataSet::BeforeDestruction();
}

// --- statement and properties -----------------------------------------------------------------

void TKMQuery::SetParams(const TMParams* params)
{
    FParams->Assign(params);
}

void TKMQuery::SetSQL(const TStrings* lines)
{
    FSQL->Assign(lines);
}

void TKMQuery::SQLChanged()
{
    if (!FParams)
        return;
    AnsiString rewritten;
    FParams->AdjustToQueryText(SQLText(), nullptr, rewritten, false);
}

void TKMQuery::SetLink(TMCustomDBLink* link)
{
    if (link == FLink)
        return;
    CheckNotActive();
    if (FLink)
        FLink->DetachQuery(this);
    FLink = link;
    if (FLink)
        FLink->AttachQuery(this);
}

void TKMQuery::ExecSQL()
{
    if (!FLink || !FLink->Connected())
        RaiseLinkGone(Name(), SQLText(), false);
    FLink->ExecSQL(SQLText(), FParams.get());
}

void TKMQuery::SetCachedUpdates(bool value)
{
    CheckNotActive();
    FCachedUpdates = value;
}

void TKMQuery::SetOpenEmpty(bool value)
{
    if (value == FOpenEmpty)
        return;
    CheckNotActive();
    FOpenEmpty = value;
}

void TKMQuery::SetForwardOnly(bool value)
{
    if (value == FForwardOnly)
        return;
    CheckNotActive();
    FForwardOnly = value;
}

void TKMQuery::SetLongDataColumnCount(int value)
{
    if (value < 0)
        value = 0;
    if (value == FLongDataColumnCount)
        return;
    CheckNotActive();
    FLongDataColumnCount = value;
}

void TKMQuery::SetMaxRows(int value)
{
    if (value < 0)
        value = 0;
    if (value == FMaxRows)
        return;
    CheckNotActive();
    FMaxRows = value;
}

void TKMQuery::SetTypeTable(const AnsiString& value)
{
    FTypeTable = Trim(value);
}

void TKMQuery::SetDelayLoad(bool value)
{
    if (value == FDelayLoad)
        return;
    if (value || !Active() || !FCachedUpdates || !FResultSet) {
        FDelayLoad = value;
        return;
    }
    CheckNotUpdating();
    TCurrentRowScope scope(*FCache);
    const int b = FCache->GetPosition();
    {
        TScopeExit back([&] { FCache->SetPosition(b); });
        for (int i = 0; i < FCache->GetCount(); ++i) {
            FCache->SetPosition(i);
            ImportAllFieldValues();
        }
    }
    FResultSet->SetPositionCommonCode(FCopiedCount);
    if (FResultSet->GetPosition() != FCopiedCount)
        ReleaseResultSet();
    FDelayLoad = false;
}

TStrings* TKMQuery::GetDriverInfo()
{
    if (!FDriverInfo)
        FDriverInfo = std::make_unique<TStringList>();
    return FDriverInfo.get();
}

void TKMQuery::ClearDriverInfo()
{
    if (FDriverInfo)
        FDriverInfo->Clear();
}

bool TKMQuery::ReadLongDataPortion(unsigned char* buffer, bool& isNull, int& bytesRead, int bufferSize,
                                   bool binary, int longColumn, int* bytesLeft)
{
    CheckLinkOpen();
    if (!Active() || !FResultSet)
        Raise(341);
    return FResultSet->GetLongDataPortion(buffer, isNull, bytesRead, bufferSize, binary, longColumn, bytesLeft);
}

// --- opening and closing ----------------------------------------------------------------------

void TKMQuery::ReleaseResultSet()
{
    // The result set renews the stamp as it goes.
    FDirectDescribed = false;
    FDirectCells.clear();
    FResultSet.reset();
}

bool TKMQuery::MarkClosing()
{
    const uint32_t opener = FOpenThread;
    if (opener == 0)
        return false; // closed (or opening: its statement meets the closed link)
    if (opener == GetCurrentThreadId())
        return true;
    FLinkClosed = true;
    FCellsStamp.Renew(); // a read kept before now would not raise 396
    return false;
}

void TKMQuery::CheckLinkOpen()
{
    if (!FLinkClosed.load(std::memory_order_relaxed))
        return;
    // The rows read so far stay until the query closes; the link's other threads need not wait
    // for that.
    if (FResultSet)
        FResultSet->DropClosedLink();
    RaiseLinkGone(Name(), SQLText(), true);
}

void TKMQuery::DoActivate()
{
    FLinkClosed = false;
    FOpenThread = GetCurrentThreadId();
    TScopeFail closed([&] { FOpenThread = 0; });
    FSavedUpdatePosition = -1;
    FAwaiting.reset();
    FCopiedCount = FDeletedInFront = 0;
    FModifiedCount = FInsertedCount = FDeletedCount = 0;
    ReleaseResultSet();
    FCache->Reset();
    if (!FOpenEmpty) {
        if (!FLink || !FLink->Connected())
            RaiseLinkGone(Name(), SQLText(), false);
        FResultSet.reset(FLink->CreateResultSet(this));
        if (FResultSet) {
            FResultSet->SetCellStamp(&FCellsStamp);
            TScopeFail release([&] { ReleaseResultSet(); });
            FResultSet->Open(SQLText(), FParams.get());
        }
    }
    TScopeFail undo([&] {
        ReleaseResultSet();
        try {
            FCache->Reset();
        } catch (...) {
            // The failure of the activation is the one to report.
        }
    });
    if (FResultSet)
        BindColumns();
    if (FCachedUpdates) {
        Fields()->SetDSIndexes();
        FCache->Setup(Fields());
        TCurrentRowScope scope(*FCache);
        CopyOneRecord();
    }
}

void TKMQuery::BindColumns()
{
    const int n = FResultSet->GetColumnCount();
    std::vector<bool> marked(size_t(n > 0 ? n : 0), false);
    for (int pass = 1; pass <= 3; ++pass) {
        bool all = true;
        for (int j = 0; j < n; ++j) {
            if (marked[size_t(j)])
                continue;
            marked[size_t(j)]
                = Fields()->AssignDBField(FResultSet->GetColumnName(j), FResultSet->GetColumnType(j), j, pass);
            all = all && marked[size_t(j)];
        }
        if (all)
            break;
    }
    Fields()->SortImportedDBFields();
}

void TKMQuery::DoDeactivate()
{
    FDeletedInFront = 0;
    FModifiedCount = FInsertedCount = FDeletedCount = 0;
    FSavedUpdatePosition = -1;
    // Statements still under way may store those changes, but the query no longer has them.
    FAwaiting.reset();
    try {
        FCache->Reset();
    } catch (...) {
        // A closed query keeps no rows; what the cache could not free is lost either way.
    }
    ReleaseResultSet();
    FOpenThread = 0;
    FLinkClosed = false;
}

// --- copying and loading rows (cached mode) ---------------------------------------------------

bool TKMQuery::CopyOneRecord()
{
    if (!FResultSet)
        return false;
    FResultSet->SetPositionCommonCode(FCopiedCount);
    if (FResultSet->GetPosition() == FCopiedCount) {
        FCache->AppendRow(FCopiedCount);
        ++FCopiedCount;
        if (FForwardOnly || !FDelayLoad) {
            ImportAllFieldValues();
            // The last row is in: nothing needs the result set any more.
            if (FResultSet->GetAllFetched() && FCopiedCount >= FResultSet->GetRowCount())
                ReleaseResultSet();
            else // every row copied so far has its values (switching delayed loading off loads them)
                FResultSet->ReleaseRowsBefore(FCopiedCount - 1);
        }
        return true;
    }
    // Exhausted: rows that still wait for their values keep the result set alive.
    if (FForwardOnly || !FDelayLoad)
        ReleaseResultSet();
    return false;
}

void TKMQuery::CopyAllRecords()
{
    const int b = FCache->GetPosition();
    TScopeExit back([&] { FCache->SetPosition(b); });
    while (CopyOneRecord()) {
    }
}

bool TKMQuery::MoreRowsCanCome() const
{
    if (!GetCountKnown())
        return true;
    return FResultSet && FCopiedCount < FResultSet->GetRowCount();
}

void TKMQuery::LoadCell(int index, int column)
{
    if (column < 0 || FResultSet->IsColumnNull(column)) {
        FCache->SetNull(index, false);
        return;
    }
    // An integer cell is read as an integer: the column says when an int cannot hold its value
    // (a bigint, a number beyond the range), where the cache's own conversion would clamp it.
    const TMFieldType read = FCache->GetCellType(index) == mftInteger ? mftInteger : FCache->GetColumnType(index);
    switch (read) {
    case mftInteger: FCache->SetFromInteger(index, false, FResultSet->GetColumnInteger(column)); break;
    case mftFloat: FCache->SetFromFloat(index, false, FResultSet->GetColumnFloat(column)); break;
    case mftExtended: FCache->SetFromExtended(index, false, FResultSet->GetColumnExtended(column)); break;
    case mftDateTime: FCache->SetFromDateTime(index, false, FResultSet->GetColumnDateTime(column)); break;
    default: FCache->SetFromString(index, false, FResultSet->GetColumnString(column)); break;
    }
}

void TKMQuery::ImportOneFieldValue(int index, int column)
{
    if (!FResultSet || !FCache->HasRow() || index < 0 || index >= FCache->FieldCount())
        return;
    const int status = FCache->GetStatus();
    if (status < 0 || FCache->IsLoaded(index))
        return;
    FResultSet->SetPositionCommonCode(status);
    LoadCell(index, column);
}

// A row that waits for its values is read from the result set itself where the column has the
// cell's type and the value is read in that type (a copy would hold it unchanged): no copy is
// kept. Positions the result set on the row when it answers true.
bool TKMQuery::ReadsFromResultSet(int index, int column, TMFieldType kind)
{
    if (!FResultSet || column < 0)
        return false;
    const int status = FCache->WaitingStatusOf(index, kind);
    if (status < 0)
        return false;
    FResultSet->SetPositionCommonCode(status);
    return true;
}

void TKMQuery::ImportAllFieldValues()
{
    if (!FCache->HasRow())
        return;
    const int status = FCache->GetStatus();
    if (status < 0 || !FResultSet)
        return;
    FResultSet->SetPositionCommonCode(status);
    for (int i = 0; i < Fields()->Count(); ++i) {
        const TMField* f = Fields()->GetFields(i);
        const int index = f->DSIndex;
        if (index < 0 || index >= FCache->FieldCount() || FCache->IsLoaded(index))
            continue;
        LoadCell(index, f->DBColumnNumber);
    }
    FCache->SetStatus(kRowLoaded);
}

int TKMQuery::StatusAt(int index)
{
    FCache->SetPosition(index);
    return FCache->GetStatus();
}

// --- position and count -----------------------------------------------------------------------

void TKMQuery::StepOverDeleted(int b, int step)
{
    const int count = FCache->GetCount();
    int c = b;
    int front = FDeletedInFront;
    while (step > 0 ? c + 1 < count : c > 0) {
        c += step;
        if (StatusAt(c) != kRowDeleted) {
            FDeletedInFront = front;
            return;
        }
        front += step;
    }
    FCache->SetPosition(b);
}

void TKMQuery::DoSetPosition(int target)
{
    CheckLinkOpen();
    CheckNotUpdating();
    if (!FCachedUpdates) {
        if (FResultSet)
            FResultSet->SetPositionCommonCode(target);
        return;
    }
    TCurrentRowScope scope(*FCache);
    if (FCache->GetIsEmpty() || FCache->GetStatus() == kRowDeleted)
        return;
    if (FDeletedCount == 0) {
        FCache->SetPosition(target);
        if (FCache->GetPosition() == target)
            return;
    }
    int b = -1;
    do {
        b = FCache->GetPosition();
        const int v = b - FDeletedInFront;
        const int count = FCache->GetCount();
        if (v < target && FDeletedCount - FDeletedInFront < count - b - 1)
            StepOverDeleted(b, 1);
        if (FCache->GetPosition() == b && v < target && MoreRowsCanCome()) {
            bool copied = false;
            try { // once a fetched row: a handler, not a scope guard
                copied = CopyOneRecord();
            } catch (...) {
                FCache->SetPosition(b);
                throw;
            }
            if (copied) {
                FCache->SetPosition(FCache->GetCount() - 1);
                FDeletedInFront = FDeletedCount;
            } else {
                FCache->SetPosition(b);
            }
        }
        if (FCache->GetPosition() == b && target < v && FDeletedInFront < b)
            StepOverDeleted(b, -1);
    } while (FCache->GetPosition() != b);
}

int TKMQuery::GetRealPosition()
{
    if (!FCachedUpdates)
        return FResultSet ? FResultSet->GetPosition() : -1;
    TCurrentRowScope scope(*FCache);
    if (FCache->GetIsEmpty() || FCache->GetStatus() == kRowDeleted)
        return -1;
    return FCache->GetPosition() - FDeletedInFront;
}

int TKMQuery::DoGetCount()
{
    CheckLinkOpen();
    if (!FCachedUpdates)
        return FResultSet ? FResultSet->GetRowCount() : 0;
    if (GetCountKnown())
        return (FResultSet ? FResultSet->GetRowCount() - FCopiedCount : 0) + FCache->GetCount() - FDeletedCount;
    TCurrentRowScope scope(*FCache);
    CopyAllRecords();
    return FCache->GetCount() - FDeletedCount;
}

bool TKMQuery::GetCountKnown() const
{
    return FResultSet ? FResultSet->GetAllFetched() : true;
}

bool TKMQuery::GetIsEmpty() const
{
    if (!FCachedUpdates)
        return FResultSet ? FResultSet->GetIsEmpty() : true;
    if (FCache->GetCount() > FDeletedCount)
        return false;
    if (!FResultSet)
        return true;
    if (GetCountKnown())
        return FCopiedCount >= FResultSet->GetRowCount();
    FResultSet->SetPositionCommonCode(FCopiedCount);
    return FResultSet->GetPosition() != FCopiedCount;
}

// --- reading ----------------------------------------------------------------------------------

TMCellState TKMQuery::ReadCurrentCell(const TMField& field, TMCellValue* value)
{
    // A streaming read is one call of the result set. A link that another thread has closed
    // takes the separate steps, which raise in their order.
    if (!FResultSet || FLinkClosed.load(std::memory_order_relaxed)) [[unlikely]]
        return MReadCellBySteps(*this, field, value);
    if (FCachedUpdates)
        return ReadCachedCell(field, value);
    return FResultSet->ReadColumn(field.DSIndex < 0 ? -1 : field.DBColumnNumber, field.DBDataType, value);
}

// A waiting row (status 0 or more) of a set that holds a row it has not deleted is not empty
// without asking further.
bool TKMQuery::ReadsWaitingRow(int status) const
{
    return status >= 0 && (FCache->GetCount() > FDeletedCount || !TKMQuery::GetIsEmpty());
}

TMCellState TKMQuery::ReadCachedCell(const TMField& field, TMCellValue* value)
{
    // A row that waits for its values, where the cell has the field's type, is read from the
    // result set in one call too; other cells take the separate steps.
    const int column = field.DBColumnNumber;
    const TMFieldType type = field.DataType();
    if (column >= 0) {
        const int status = FCache->WaitingStatusOf(field.DSIndex, type);
        if (ReadsWaitingRow(status)) {
            FResultSet->SetPositionCommonCode(status);
            return FResultSet->ReadColumn(column, type, value);
        }
    }
    return MReadCellBySteps(*this, field, value);
}

// The cells a field reads itself: those of the result set's row, and in cached mode those of a
// row that waits with nothing loaded, where every read would go to the result set's row of its
// status. A traced cached query reads through the steps, whose moves each leave a trace.
uint64_t TKMQuery::LocateDirectRow(TMDirectRow& row)
{
    row.Located = false;
    if (!FResultSet || FLinkClosed.load(std::memory_order_relaxed))
        return CellsStamp();
    if (FCachedUpdates) {
        const int status = FCache->UntouchedStatus();
        if ((FLink && FLink->OnQuery) || !ReadsWaitingRow(status))
            return CellsStamp();
        FResultSet->SetPositionCommonCode(status);
    }
    // The stamp before the last look at the link: a disconnect marks the query, then renews.
    const uint64_t stamp = CellsStamp();
    if (!FDirectDescribed)
        DescribeDirectCells();
    if (!FLinkClosed.load(std::memory_order_relaxed))
        row.Located = FResultSet->LocateDirectRow(row);
    return stamp;
}

void TKMQuery::DescribeDirectCells()
{
    FDirectCells.clear();
    TMFields* fields = Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        const TMField* f = fields->GetFields(i);
        const int index = f->DSIndex;
        const TMFieldType type = FCachedUpdates ? f->DataType() : f->DBDataType;
        if (index < 0 || f->DBColumnNumber < 0 || (FCachedUpdates && !FCache->ReadsWaitingAs(index, type)))
            continue;
        TMDirectCell cell;
        if (!FResultSet->DescribeDirectCell(f->DBColumnNumber, type, cell))
            continue;
        if (size_t(index) >= FDirectCells.size())
            FDirectCells.resize(size_t(index) + 1);
        FDirectCells[size_t(index)] = cell;
    }
    FDirectDescribed = true;
}

bool TKMQuery::IsCurrentFieldNull(int index, int column)
{
    CheckLinkOpen();
    if (!FCachedUpdates)
        return FResultSet && column >= 0 ? FResultSet->IsColumnNull(column) : true;
    if (FCache->HasRow() && index >= 0 && index < FCache->FieldCount()
        && ReadsFromResultSet(index, column, FCache->GetCellType(index)))
        return FResultSet->IsColumnNull(column);
    ImportOneFieldValue(index, column);
    if (!FCache->HasRow() || index < 0 || index >= FCache->FieldCount())
        return true;
    return FCache->IsNull(index, false);
}

namespace {

// A cached read: the value of a cell that exists, else the null reading.
template <class R, class Read> R CachedRead(const TMDataCache& cache, int index, Read read)
{
    if (!cache.HasRow() || index < 0 || index >= cache.FieldCount())
        return R();
    return read();
}

} // namespace

AnsiString TKMQuery::GetCurrentStringFieldValue(int index, int column)
{
    CheckLinkOpen();
    if (!FCachedUpdates)
        return FResultSet && column >= 0 ? FResultSet->GetColumnString(column) : AnsiString();
    if (ReadsFromResultSet(index, column, mftString))
        return FResultSet->IsColumnNull(column) ? AnsiString() : FResultSet->GetColumnString(column);
    ImportOneFieldValue(index, column);
    return CachedRead<AnsiString>(*FCache, index, [&] { return FCache->GetString(index, false); });
}

int TKMQuery::GetCurrentIntegerFieldValue(int index, int column)
{
    CheckLinkOpen();
    if (!FCachedUpdates)
        return FResultSet && column >= 0 ? FResultSet->GetColumnInteger(column) : 0;
    if (ReadsFromResultSet(index, column, mftInteger))
        return FResultSet->IsColumnNull(column) ? 0 : FResultSet->GetColumnInteger(column);
    ImportOneFieldValue(index, column);
    return CachedRead<int>(*FCache, index, [&] { return FCache->GetInteger(index, false); });
}

double TKMQuery::GetCurrentFloatFieldValue(int index, int column)
{
    CheckLinkOpen();
    if (!FCachedUpdates)
        return FResultSet && column >= 0 ? FResultSet->GetColumnFloat(column) : 0;
    if (ReadsFromResultSet(index, column, mftFloat))
        return FResultSet->IsColumnNull(column) ? 0.0 : FResultSet->GetColumnFloat(column);
    ImportOneFieldValue(index, column);
    return CachedRead<double>(*FCache, index, [&] { return FCache->GetFloat(index, false); });
}

long double TKMQuery::GetCurrentExtendedFieldValue(int index, int column)
{
    CheckLinkOpen();
    if (!FCachedUpdates)
        return FResultSet && column >= 0 ? FResultSet->GetColumnExtended(column) : 0;
    if (ReadsFromResultSet(index, column, mftExtended))
        return FResultSet->IsColumnNull(column) ? 0.0L : FResultSet->GetColumnExtended(column);
    ImportOneFieldValue(index, column);
    return CachedRead<long double>(*FCache, index, [&] { return FCache->GetExtended(index, false); });
}

TDateTime TKMQuery::GetCurrentDateTimeFieldValue(int index, int column)
{
    CheckLinkOpen();
    if (!FCachedUpdates)
        return FResultSet && column >= 0 ? FResultSet->GetColumnDateTime(column) : 0;
    if (ReadsFromResultSet(index, column, mftDateTime))
        return FResultSet->IsColumnNull(column) ? TDateTime(0) : FResultSet->GetColumnDateTime(column);
    ImportOneFieldValue(index, column);
    return CachedRead<TDateTime>(*FCache, index, [&] { return FCache->GetDateTime(index, false); });
}

void* TKMQuery::GetData()
{
    return FCachedUpdates && FCache->HasRow() ? FCache->GetData() : nullptr;
}

void TKMQuery::SetData(void* data)
{
    if (FCachedUpdates && FCache->HasRow())
        FCache->SetData(data);
}

void* TKMQuery::GetExternalIndexData()
{
    if (!Active())
        return nullptr;
    if (FCachedUpdates)
        return FCache->GetCurrentRow();
    if (FForwardOnly || !FResultSet || !FResultSet->ExternalIndexSupport())
        return nullptr;
    return FResultSet->GetExternalIndexData();
}

void* TKMQuery::UseExternalIndex(void* handle)
{
    if (!Active())
        return nullptr;
    if (FCachedUpdates) {
        void* old = FCache->FixedRow();
        FCache->SetFixedRow(handle);
        return old;
    }
    if (FForwardOnly || !FResultSet || !FResultSet->ExternalIndexSupport())
        return nullptr;
    void* old = FResultSet->ExternalIndex;
    FResultSet->ExternalIndex = handle;
    return old;
}
