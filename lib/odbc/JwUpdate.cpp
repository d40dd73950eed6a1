/*
 * Runs one statement for many rows through a batch object that the link creates. BeginUpdate makes
 * that object and its arrays, ExecSQL prepares it and adds a row, Fetch executes what is pending,
 * and EndUpdate destroys it. A non-null FSQLUpdate is what marks a batch as in progress, so
 * ExecSQL uses it to choose between adding a row and running a whole one-row batch.
 */
#include "lib/odbc/JwUpdate.h"

#include <algorithm>

#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

// What the link frame needs of a batch update, installed when this unit is linked in.
struct TMUpdatePeerAccess {
    static bool Install()
    {
        TMDBLinkPeers::UpdateLink = [](TMUpdate* u) { return u->Link(); };
        TMDBLinkPeers::UpdateSQLText = [](TMUpdate* u) { return u->SQLText(); };
        TMDBLinkPeers::UpdateParams = [](TMUpdate* u) { return u->Params(); };
        // The batch ends while the link is still set; only then does the component detach.
        TMDBLinkPeers::ReleaseUpdateLink = [](TMUpdate* u) {
            u->EndUpdate();
            u->SetLink(nullptr);
        };
        return true;
    }
};

namespace {
const bool kPeersInstalled = TMUpdatePeerAccess::Install();
} // namespace

TMUpdate::TMUpdate(TComponent* owner)
    : TComponent(owner)
    , FParams(std::make_unique<TMParams>(this))
    , FSQL(std::make_unique<TStringList>())
{
    (void)kPeersInstalled;
    FSQL->OnChange = [this](TObject*) { SQLChanged(); };
}

TMUpdate::~TMUpdate()
{
    BeforeDestruction();
    // Unhooked before Clear, so emptying the text does not adjust the parameters again.
    FSQL->OnChange = nullptr;
    FSQL->Clear();
    FSQL.reset();
    FParams.reset();
}

void TMUpdate::BeforeDestruction()
{
    if (FBeforeDestructionDone)
        return;
    FBeforeDestructionDone = true;
    if (FSQLUpdate) {
        try {
            EndUpdate();
        } catch (...) {
            // a component going away reports nothing
        }
    }
    SetLink(nullptr);
}

void TMUpdate::SetLink(TMCustomDBLink* link)
{
    if (link == FLink)
        return;
    if (FLink)
        FLink->DetachUpdate(this);
    FLink = link;
    if (FLink)
        FLink->AttachUpdate(this);
}

void TMUpdate::SetParams(const TMParams* params) { FParams->Assign(params); }

void TMUpdate::SetSQL(const TStrings* lines) { FSQL->Assign(lines); }

void TMUpdate::SetTypeTable(const AnsiString& value) { FTypeTable = Trim(value); }

// For example, 0 becomes 1 and 5000 becomes 4096.
void TMUpdate::SetBulkRowsetSize(int value) { FBulkRowsetSize = std::clamp(value, 1, 4096); }

void TMUpdate::SQLChanged()
{
    if (!FParams)
        return;
    AnsiString ignored;
    // Only the parameter list matters here; the rewritten text is discarded.
    FParams->AdjustToQueryText(SQLText(), nullptr, ignored, false);
}

void TMUpdate::BeginUpdate()
{
    EndUpdate();
    if (!FLink || !FLink->Connected())
        throw EMDataError::Create(397, "");
    FSQLUpdate.reset(FLink->CreateSQLUpdate(this, FBulkRowsetSize));
    // If CreateArrays throws, a leftover object would make the next ExecSQL believe a batch is in
    // progress.
    TScopeFail dropUpdate([&] { FSQLUpdate.reset(); });
    FSQLUpdate->CreateArrays();
}

void TMUpdate::ExecSQL()
{
    if (FSQLUpdate) {
        // Repeated for each row because Fetch unprepares the batch.
        FSQLUpdate->Prepare();
        FSQLUpdate->AddRow();
        return;
    }
    // Ending the batch frees its arrays and statement and reports nothing.
    TScopeExit end([&] { EndUpdate(); });
    BeginUpdate();
    FSQLUpdate->Prepare();
    FSQLUpdate->AddRow();
    // With the default size of 20, a single row would otherwise stay pending and be dropped by
    // EndUpdate.
    FSQLUpdate->FetchRows();
}

void TMUpdate::Fetch()
{
    if (!FSQLUpdate || !FSQLUpdate->Prepared())
        return;
    FSQLUpdate->FetchRows();
    FSQLUpdate->UnPrepare();
}

void TMUpdate::EndUpdate()
{
    if (!FSQLUpdate)
        return;
    FSQLUpdate->DestroyArrays();
    // Destroying the batch drops the rows not yet executed and frees the statement.
    std::unique_ptr<TMCustomSQLUpdate> update = std::move(FSQLUpdate);
    // FSQLUpdate is already null here, so anything the destructor calls back sees no batch.
    update.reset();
}
