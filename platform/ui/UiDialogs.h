#pragma once
// The shell's folder browser: a modal folder dialog with the shell's calling pattern (a browse
// description with a callback, an item freed through the shell's allocator, the item's path),
// and the per-thread initialisation it needs.

#include <cstdint>
#include <functional>

#include "platform/rtl/RtlObject.h"
#include "platform/win/WinMessages.h"

// Results of the initialisation and allocator calls.
constexpr int S_OK = 0, S_FALSE = 1;
/// The calling thread cannot run the browser (it is not the thread of the windows).
constexpr int RPC_E_CHANGED_MODE = int(0x80010106u);
constexpr int E_FAIL = int(0x80004005u);

/// Prepares the calling thread for the browser: S_OK the first time, S_FALSE when it already
/// was; RPC_E_CHANGED_MODE on a thread that cannot show windows. Each success needs one
/// CoUninitialize.
int CoInitialize(void* reserved);
void CoUninitialize();

/// The shell's allocator: frees items that the browser returns.
class IMalloc {
public:
    virtual void Free(void* item) = 0;
    virtual unsigned long Release() = 0;

protected:
    virtual ~IMalloc() = default;
};
/// S_OK and the allocator (release it when done), or an error.
int SHGetMalloc(IMalloc** allocator);

// Browse flags and callback notifications.
constexpr unsigned BIF_RETURNONLYFSDIRS = 0x0001, BIF_NEWDIALOGSTYLE = 0x0040;
constexpr unsigned BFFM_INITIALIZED = 1, BFFM_SELCHANGED = 2;
/// Sent to the browser: WParam TRUE means LParam is a path (const char*, 8-bit) to select.
constexpr unsigned BFFM_SETSELECTIONA = WM_USER + 102;
constexpr int MAX_PATH = 260;

/// Called by the browser with its window, a notification, a parameter and the caller's data.
using BFFCALLBACK = int (*)(HWND wnd, unsigned msg, intptr_t lParam, intptr_t data);

/// An item the browser returns; free it with the shell's allocator.
using PIDLIST_ABSOLUTE = struct TShellItemList*;

struct BROWSEINFOA {
    HWND hwndOwner = nullptr;
    PIDLIST_ABSOLUTE pidlRoot = nullptr; ///< none: the browser starts at the top
    char* pszDisplayName = nullptr;      ///< receives the chosen folder's name; MAX_PATH + 1 bytes
    const char* lpszTitle = nullptr;     ///< shown above the folder tree; none for no text
    unsigned ulFlags = 0;
    BFFCALLBACK lpfn = nullptr;
    intptr_t lParam = 0;
    int iImage = 0;
};

/// Shows the folder browser modally. Answers the chosen folder's item, or null when the user
/// cancelled.
PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* bi);
/// Writes the item's file-system path (8-bit, zero-terminated) into `path`, which holds
/// `size` bytes; false when the item has no such path or it does not fit.
bool SHGetPathFromIDListA(PIDLIST_ABSOLUTE item, char* path, int size);

/// What a test sees of the open folder browser, and how it answers it.
struct TFolderBrowserProbe {
    AnsiString Title;     ///< the text shown above the tree
    AnsiString Directory; ///< the folder shown (selected) now
    /// Confirms `path` as the chosen folder.
    std::function<void(const AnsiString& path)> Accept;
    std::function<void()> Cancel;
};
/// For tests: called once each browser runs, instead of waiting for a user. An empty hook
/// restores the normal behaviour.
void SetFolderBrowserHook(std::function<void(TFolderBrowserProbe&)> hook);
