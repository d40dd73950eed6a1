// TMFields: access by index and name, data-set indexes and binding of source columns.

#include "lib/data/Juvfield.h"
#include "lib/foundation/ItemNames.h"
#include "lib/foundation/MDtError.h"
#include "platform/rtl/RtlScope.h"
#include "platform/rtl/RtlText.h"

// Keeps the ordered fields of one data set and ties them to the columns of a source. A column goes
// to the field of its name if that field is still free, or to a new field marked Imported;
// DBColumnNumber below 0 is what marks a field as free. DSIndex is a separate binding, given from
// the final order by SetDSIndexes and looked up by ByDSIndex. ResetDSIndexes takes both bindings
// back and frees the imported fields, so the next binding starts from the defined ones.
TMFields::TMFields(TMCustomDataSet* owner)
    : TCollection(TCollection::ItemFactory<TMField>(), owner)
    , FOwnerSet(owner)
{
    SetPropName("Fields");
}

TMFields::~TMFields()
{
    // Free the fields while this collection is still whole, so that they see their collection.
    while (Count() > 0)
        delete Items(Count() - 1);
}

TMField* TMFields::GetFields(int index) const { return item_names::At<EMDataError, TMField>(*this, index, 336); }

void TMFields::SetFields(int index, const TMField* source)
{
    GetFields(index)->Assign(source);
}

TMField* TMFields::Add() { return item_names::Add<EMDataError, TMField>(*this, 335); }

TMField* TMFields::Find(const AnsiString& name) const { return item_names::Find<TMField>(this, name); }

TMField* TMFields::ByName(const AnsiString& name) const
{
    return item_names::ByName<EMDataError, TMField>(this, name, 337);
}

TMField* TMFields::ByDSIndex(int dsIndex) const
{
    // Unbound fields hold DSIndex -1, so a search for -1 would return the first of them; a
    // negative index goes straight to error 338.
    if (dsIndex >= 0) {
        for (int i = 0; i < Count(); ++i) {
            auto* field = static_cast<TMField*>(Items(i));
            if (field->DSIndex == dsIndex)
                return field;
        }
    }
    throw EMDataError::Create(338, IntToStr(dsIndex));
}

void TMFields::RefreshAll()
{
    if (FOwnerSet)
        FOwnerSet->NotifyInterfaces(mdiaFieldChanged, -1);
}

// --- data-set indexes -------------------------------------------------------------------------

void TMFields::SetDSIndexes()
{
    // The index is the position at this moment, so importing and SortImportedDBFields must be
    // finished before; a field moved later keeps its old DSIndex.
    for (int i = 0; i < Count(); ++i)
        static_cast<TMField*>(Items(i))->DSIndex = i;
}

void TMFields::ResetDSIndexes(bool clearColumnNames)
{
    int i = 0;
    while (i < Count()) {
        auto* field = static_cast<TMField*>(Items(i));
        // Unbound before it is freed, so that freeing an imported field never closes the set.
        field->DSIndex = -1;
        if (field->Imported) {
            // The freed field leaves the collection and the later ones move down, so i stays: with
            // A, imported X, B, deleting X at 1 brings B to 1.
            delete field;
            continue;
        }
        field->DBColumnNumber = -1;
        if (clearColumnNames)
            field->DBColumnName.clear();
        ++i;
    }
}

// --- binding source columns -------------------------------------------------------------------

void TMFields::Bind(TMField* field, const AnsiString& columnName, TMFieldType columnType, int columnNumber)
{
    // The field's own DataType is left alone, so a defined field keeps its declared type beside
    // the column's type in DBDataType.
    field->DBColumnNumber = columnNumber;
    field->DBDataType = columnType;
    field->DBColumnName = columnName;
}

void TMFields::Import(
    const AnsiString& name, const AnsiString& columnName, TMFieldType columnType, int columnNumber)
{
    TMField* field = Add();
    {
        // SetName can raise; the guard then deletes the new field, so no unnamed field stays
        // behind in the collection.
        TScopeFail drop([&] { delete field; });
        field->SetName(name);
    }
    field->SetType(columnType);
    Bind(field, columnName, columnType, columnNumber);
    field->Imported = true;
}

bool TMFields::AssignDBField(const AnsiString& columnName, TMFieldType columnType, int columnNumber, int mode)
{
    const AnsiString valid = TMField::CreateValidName(columnName);
    if (mode == 3) {
        // Each rejected candidate belongs to a different bound field, so the search ends. A second
        // column CENA finds that field taken, tries CENA_1 and, if no such field exists, imports
        // it under that name.
        for (int k = 0;; ++k) {
            const AnsiString candidate = k == 0 ? valid : valid + "_" + IntToStr(k);
            TMField* field = Find(candidate);
            if (!field) {
                Import(candidate, columnName, columnType, columnNumber);
                return true;
            }
            if (field->DBColumnNumber < 0) {
                Bind(field, columnName, columnType, columnNumber);
                return true;
            }
        }
    }
    // False leaves the column for a later pass. Mode 1 takes a name only if validation leaves it
    // unchanged; mode 2 skips those and takes a name whose valid form equals its form with Polish
    // letters folded.
    if (mode < 2) {
        if (valid != columnName)
            return false;
    } else if (valid == columnName || valid != TxTools(columnName).NoPl()) {
        return false;
    }
    // Find ignores case, so columns Cena and CENA meet in one field: the first gets it, the second
    // gets false here and a numbered name in mode 3.
    TMField* field = Find(valid);
    if (!field) {
        Import(valid, columnName, columnType, columnNumber);
        return true;
    }
    if (field->DBColumnNumber < 0) {
        Bind(field, columnName, columnType, columnNumber);
        return true;
    }
    return false;
}

void TMFields::SortImportedDBFields()
{
    int i = 0;
    while (i < Count() - 1) {
        auto* field = static_cast<TMField*>(Items(i));
        if (!field->Imported) {
            ++i;
            continue;
        }
        bool moved = false;
        for (int j = i + 1; j < Count(); ++j) {
            auto* other = static_cast<TMField*>(Items(j));
            if (other->Imported && other->DBColumnNumber < field->DBColumnNumber) {
                // After the move another field stands at i, so the scan restarts there until no
                // later imported field has a lower number. Imported 5, defined D, imported 2
                // becomes 2, 5, D.
                other->SetIndex(i);
                moved = true;
                break;
            }
        }
        if (!moved)
            ++i;
    }
}
