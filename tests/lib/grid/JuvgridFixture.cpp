/*
 * Builds the data grid form that the grid tests share and fills their record set. The constructor
 * lays out header and grid, attaches the set, shows the form, delivers the first repaints and then
 * clears the log, so a test sees only the drawing it causes itself. The fill defines the fields
 * before opening the set and ends on the first row.
 */
#include "tests/lib/grid/JuvgridFixture.h"

#include <string>

#include "platform/ui/UiApplication.h"

TDataGridForm::TDataGridForm(TMCustomDataSet* ds, std::initializer_list<const char*> sections, bool withHeader)
{
    form->SetClientWidth(260);
    form->SetClientHeight(160);
    header->SetParent(form);
    header->SetBounds(0, 0, 200, 20);
    for (const char* name : sections) {
        TMSection* s = header->Sections()->Add();
        s->SetName(name);
        s->SetSize(50);
    }
    g->SetParent(form);
    g->SetBounds(0, 20, 200, 100);
    g->SetScrollBars(ssNone);
    g->SetColor(clWhite);
    g->SetRowHeight(20);
    if (withHeader)
        g->SetHeader(header);
    g->SetDataSet(ds);
    form->Show();
    Flush();
    g->ClearLog();
}

void TDataGridForm::Flush()
{
    // Further passes deliver messages that were queued while earlier ones were handled.
    for (int i = 0; i < 3; ++i)
        Application()->ProcessMessages();
}

void FillDataSet(TMDataSet& ds, int rows)
{
    const struct {
        const char* name;
        TMFieldType type;
    } defs[] = {{"ID", mftInteger}, {"NAZWA", mftString}, {"ILOSC", mftFloat}, {"AKTYWNY", mftInteger}};
    for (const auto& d : defs) {
        TMField* f = ds.Fields()->Add();
        f->SetName(d.name);
        f->SetType(d.type);
    }
    ds.FieldByName("AKTYWNY")->EditStyle = mesRightCheck;
    ds.Open();
    // Row 3, for instance, holds ID 3, "n3", 3.5 and 1.
    for (int i = 0; i < rows; ++i) {
        ds.Append();
        ds.FieldByName("ID")->SetAsInteger(i);
        ds.FieldByName("NAZWA")->SetAsString("n" + std::to_string(i));
        ds.FieldByName("ILOSC")->SetAsFloat(i + 0.5);
        ds.FieldByName("AKTYWNY")->SetAsInteger(i % 2);
    }
    ds.First();
}
