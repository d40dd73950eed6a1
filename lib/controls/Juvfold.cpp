#include "lib/controls/Juvfold.h"

#include <vector>

#include "lib/foundation/MFiError.h"
#include "platform/ui/UiControls.h"
#include "platform/ui/UiDialogs.h"

namespace {

/// True when `text` holds something other than blanks and control characters.
bool HasVisibleText(const AnsiString& text)
{
    for (unsigned char ch : text)
        if (ch > ' ')
            return true;
    return false;
}

} // namespace

TMFolderDialog::TMFolderDialog(TComponent* owner) : TComponent(owner) {}

TMFolderDialog::~TMFolderDialog() = default;

int TMFolderDialog::BrowseCallback(HWND wnd, unsigned msg, intptr_t, intptr_t data)
{
    if (msg == BFFM_INITIALIZED)
        SendMessage(wnd, BFFM_SETSELECTIONA, 1, data);
    return 0;
}

bool TMFolderDialog::Execute(AnsiString& path)
{
    const int init = CoInitialize(nullptr);
    if (init != S_OK && init != S_FALSE)
        throw EMFolderDlgError::Create(601);
    struct TUninit {
        ~TUninit() { CoUninitialize(); }
    } uninit;

    IMalloc* allocator = nullptr;
    if (SHGetMalloc(&allocator) != S_OK || !allocator)
        throw EMFolderDlgError::Create(602);
    struct TRelease {
        IMalloc* a;
        ~TRelease() { a->Release(); }
    } release{allocator};

    // The display name fits the browser's fixed buffer; the path gets room for any path of the
    // file system, so that a long path is never cut down to the folder's name.
    std::vector<char> buffer(4096 + 1, '\0');
    const AnsiString start = path;
    BROWSEINFOA bi;
    bi.hwndOwner = GetActiveWindow();
    bi.pidlRoot = nullptr;
    bi.pszDisplayName = buffer.data();
    bi.lpszTitle = HasVisibleText(Caption) ? Caption.c_str() : nullptr;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    bi.lpfn = &TMFolderDialog::BrowseCallback;
    bi.lParam = reinterpret_cast<intptr_t>(start.c_str());
    bi.iImage = 0;

    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&bi);
    if (!item)
        return false;
    struct TFree {
        IMalloc* a;
        PIDLIST_ABSOLUTE item;
        ~TFree() { a->Free(item); }
    } freeItem{allocator, item};
    path = buffer.data();
    if (SHGetPathFromIDListA(item, buffer.data(), int(buffer.size())))
        path = buffer.data();
    return true;
}
