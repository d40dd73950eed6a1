#pragma once
// A folder picker: shows the shell's folder browser with a caption and answers the chosen
// folder's path.

#include <cstdint>

#include "platform/rtl/RtlClasses.h"
#include "platform/win/WinMessages.h"

class TMFolderDialog : public TComponent {
    RTL_CLASS(TMFolderDialog, TComponent)
    explicit TMFolderDialog(TComponent* owner);
    ~TMFolderDialog() override;

    /// Shown above the folder tree; none when it holds only blanks and control characters.
    AnsiString Caption;

    /// Shows the browser with the folder `path` preselected (when it exists). True when the user
    /// confirmed a folder, with `path` replaced by its full path; false when cancelled, with
    /// `path` unchanged. Raises EMFolderDlgError 601 when the calling thread cannot run the
    /// browser, 602 when the shell's allocator is not available.
    bool Execute(AnsiString& path);

    /// The browser's callback: selects the folder whose path `data` points to once the browser
    /// is initialised; answers 0.
    static int BrowseCallback(HWND wnd, unsigned msg, intptr_t lParam, intptr_t data);
};
