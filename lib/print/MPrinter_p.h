#pragma once
// Helpers the printer's sources share.

#include "lib/print/MPPrev.h"

/// Closes the preview's printing bracket also when the work raises.
class TPrintingBracket {
public:
    explicit TPrintingBracket(TMPrintPreview* APreview) : FPreview(APreview)
    {
        if (FPreview)
            FPreview->BeginPrinting();
    }
    ~TPrintingBracket()
    {
        if (FPreview)
            FPreview->EndPrinting();
    }
    TPrintingBracket(const TPrintingBracket&) = delete;
    TPrintingBracket& operator=(const TPrintingBracket&) = delete;

private:
    TMPrintPreview* FPreview;
};
