// The band designer opened on a band: the one place where the band's model meets its form.
#include "lib/print/MPDesign.h"
#include "lib/print/Mprnband.h"

void TMPrintBand::SetDesigner(TFmMPrintBandEditor* Value)
{
    FDesigner = Value;
    FDesignerView = Value;
}

bool TMPrintProject::ShowBandEditor(TMPrintBand* ABand)
{
    if (ComponentState().Contains(csDestroying) || ABand->ComponentState().Contains(csDestroying)
        || ABand->Destroying())
        return false;
    ABand->SetModified(false);
    auto form = std::make_unique<TFmMPrintBandEditor>(nullptr, ABand, nullptr, TNotifyEvent(), this, LinesOnly);
    ABand->SetDesigner(form.get());
    // The band lets go of the form before the form is freed, also when an error passes.
    struct TUnlink {
        TMPrintBand* Band;
        ~TUnlink() { Band->SetDesigner(nullptr); }
    } unlink{ABand};
    form->ReadSettings();
    form->ShowModal();
    form->WriteSettings();
    return ABand->Modified();
}
