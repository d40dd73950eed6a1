// TMDataInterface: the link through which a control follows a record set, and the record set's
// side of the link list.

#include <algorithm>

#include "lib/data/Umcustds.h"

// --- the record set's link list ---------------------------------------------------------------

void TMCustomDataSet::NotifyInterfaces(TMDataInterfaceAction action, int index) const
{
    // The count is read again each turn: a handler may detach links.
    for (size_t i = 0; i < FInterfaces.size(); ++i)
        FInterfaces[i]->NotifyOwner(this, action, index);
}

void TMCustomDataSet::DetachInterfaces()
{
    // SetDataSet erases the link from FInterfaces, so the front is another link each turn;
    // counting up an index over the shrinking list would skip links.
    while (!FInterfaces.empty())
        FInterfaces.front()->SetDataSet(nullptr);
}

// --- TMDataInterface --------------------------------------------------------------------------

TMDataInterface::TMDataInterface(TComponent* owner, TControl* control)
    : TComponent(owner)
    , FControl(control)
{
}

TMDataInterface::~TMDataInterface()
{
    try {
        SetDataSet(nullptr);
    } catch (...) {
        // A handler that raises on mdiaDetached must not stop the link from leaving.
        if (FDataSet) {
            // SetDataSet clears FDataSet only after the handler returns, so after a raise it still
            // names the set whose list holds this link. Without the erase that list would keep a
            // pointer to a destroyed object.
            auto& list = FDataSet->FInterfaces;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
    }
    OnNotify = nullptr;
}

// The order matters to handlers: on mdiaDetached the link is still listed and DataSet() answers
// the old set, on mdiaAttached it is already listed in the new one. A handler that raises on
// mdiaDetached therefore leaves the link attached as it was.
void TMDataInterface::SetDataSet(TMCustomDataSet* dataSet)
{
    // Attaching to the same set again does nothing, so the link is not listed twice and its
    // handler hears nothing.
    if (dataSet == FDataSet)
        return;
    if (FDataSet) {
        if (OnNotify)
            OnNotify(this, mdiaDetached, 0);
        auto& list = FDataSet->FInterfaces;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FDataSet = dataSet;
    if (FDataSet) {
        FDataSet->FInterfaces.push_back(this);
        if (OnNotify)
            OnNotify(this, mdiaAttached, 0);
    }
}

void TMDataInterface::NotifyOwner(const TMCustomDataSet* sender, TMDataInterfaceAction action, int index)
{
    if (sender && sender == FDataSet && OnNotify)
        OnNotify(this, action, index);
}

// Gathers the conditions of all the forwards below. Null stands for every refusal, and the callers
// turn it into "" or no action instead of an error.
TMField* TMDataInterface::ForwardField(const AnsiString& fieldName, bool writing) const
{
    if (!FDataSet)
        return nullptr;
    if (writing && FDataSet->GetReadOnly())
        return nullptr;
    if (!FDataSet->Active() || FDataSet->GetIsEmpty())
        return nullptr;
    // FindField answers null for an unknown name, where FieldByName would raise 337 into the
    // control.
    return FDataSet->FindField(fieldName);
}

AnsiString TMDataInterface::GetEditText(const AnsiString& fieldName)
{
    TMField* f = ForwardField(fieldName, false);
    return f ? f->GetEditText() : AnsiString();
}

void TMDataInterface::SetEditText(const AnsiString& fieldName, const AnsiString& text)
{
    if (TMField* f = ForwardField(fieldName, true))
        f->SetEditText(text);
}

AnsiString TMDataInterface::GetDisplayText(const AnsiString& fieldName)
{
    TMField* f = ForwardField(fieldName, false);
    return f ? f->GetDisplayText() : AnsiString();
}

// Without a field, `list` and `index` keep what the caller put in them, so the caller presets
// both.
void TMDataInterface::GetDropList(const AnsiString& fieldName, TStrings* list, int& index)
{
    if (TMField* f = ForwardField(fieldName, false))
        f->GetDropList(list, index);
}

void TMDataInterface::SetFromDropList(const AnsiString& fieldName, const AnsiString& item, int index)
{
    if (TMField* f = ForwardField(fieldName, true))
        f->SetFromDropList(item, index);
}

void TMDataInterface::SetFromDateTimeEditor(const AnsiString& fieldName, TDateTime value)
{
    if (TMField* f = ForwardField(fieldName, true))
        f->SetFromDateTimeEditor(value);
}

void TMDataInterface::PrepareCalendar(const AnsiString& fieldName, TMCalendarData& data)
{
    if (TMField* f = ForwardField(fieldName, false))
        f->PrepareCalendar(data);
}

// Asks for the field as a reader, so the click reaches it in a read-only set too; `down` stays as
// passed when there is no field.
void TMDataInterface::RiseBtnClickEvent(const AnsiString& fieldName, bool& down)
{
    if (TMField* f = ForwardField(fieldName, false))
        f->RiseBtnClickEvent(down);
}
