#pragma once
// The look the print engine's small dialogs share, and the language of their texts.

#include "lib/foundation/Juverror.h"
#include "platform/ui/UiForms.h"

/// A fixed-size dialog with only the system menu, centred on the screen, in "MS Sans Serif" of
/// FontHeight with the East-European character set, with a client area of Width x Height.
inline void SetPrintDialogLook(TForm& Form, const AnsiString& Caption, int FontHeight, int Width, int Height)
{
    Form.SetCaption(Caption);
    Form.SetBorderStyle(bsSingle);
    Form.SetBorderIcons(biSystemMenu);
    Form.SetPosition(poScreenCenter);
    Form.Font()->SetName("MS Sans Serif");
    Form.Font()->SetHeight(FontHeight);
    Form.Font()->SetCharset(EASTEUROPE_CHARSET);
    Form.SetClientWidth(Width);
    Form.SetClientHeight(Height);
}

/// The English or the Polish text of a dialog, after the language of the messages.
inline const char* Lang(const char* English, const char* Polish)
{
    return EMException::Language == 1 ? English : Polish;
}
