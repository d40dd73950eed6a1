#include "platform/ui/UiDialogs.h"

#include <cstring>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include "platform/ui/UiControls.h"
#include "platform/ui/UiControls_p.h"
#include "platform/ui/UiGraphics_p.h"

using namespace ui_detail;

struct TShellItemList {
    QString path;
};

namespace {

thread_local int t_initCount = 0;
std::function<void(TFolderBrowserProbe&)> g_hook;

class TShellMalloc : public IMalloc {
public:
    void Free(void* item) override { delete static_cast<TShellItemList*>(item); }
    unsigned long Release() override { return 1; }
};
TShellMalloc g_malloc;

/// The browser's window as the callback sees it: messages sent to its handle act on the dialog.
class TFolderBrowserWindow : public TWinControl {
    RTL_CLASS(TFolderBrowserWindow, TWinControl)
    TFolderBrowserWindow(QFileDialog* dialog) : TWinControl(nullptr), FDialog(dialog) {}

    void Dispatch(TMessage& m) override
    {
        if (m.Msg == BFFM_SETSELECTIONA && m.WParam && m.LParam) {
            const QFileInfo info(ToQ(reinterpret_cast<const char*>(m.LParam)));
            if (info.isDir())
                FDialog->setDirectory(info.absoluteFilePath());
            return;
        }
        TWinControl::Dispatch(m);
    }

private:
    QFileDialog* FDialog;
};

bool IsGuiThread()
{
    EnsureQtApplication();
    return QThread::currentThread() == qApp->thread();
}

} // namespace

int CoInitialize(void*)
{
    if (!IsGuiThread())
        return RPC_E_CHANGED_MODE;
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_initCount > 0)
        --t_initCount;
}

int SHGetMalloc(IMalloc** allocator)
{
    if (!allocator)
        return E_FAIL;
    *allocator = &g_malloc;
    return S_OK;
}

void SetFolderBrowserHook(std::function<void(TFolderBrowserProbe&)> hook) { g_hook = std::move(hook); }

PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* bi)
{
    if (!bi || !IsGuiThread())
        return nullptr;
    QWidget* owner = nullptr;
    if (TWinControl* c = TWinControl::FindControl(bi->hwndOwner))
        owner = c->Private()->widget->window();
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, (bi->ulFlags & BIF_RETURNONLYFSDIRS) != 0);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setSizeGripEnabled((bi->ulFlags & BIF_NEWDIALOGSTYLE) != 0);
    dialog.setDirectory(QDir::homePath());
    dialog.setWindowTitle(bi->lpszTitle ? ToQ(bi->lpszTitle) : QString());

    TFolderBrowserWindow window(&dialog);
    // The callback and the test hook run once the dialog's own event loop is running.
    QTimer::singleShot(0, &dialog, [&] {
        try {
            if (bi->lpfn)
                bi->lpfn(window.Handle(), BFFM_INITIALIZED, 0, bi->lParam);
            if (g_hook) {
                TFolderBrowserProbe probe;
                probe.Title = bi->lpszTitle ? bi->lpszTitle : "";
                probe.Directory = FromQ(dialog.directory().absolutePath());
                // Confirms as a user would: the folder is opened in the browser, then OK.
                probe.Accept = [&](const AnsiString& path) {
                    const QFileInfo info(ToQ(path));
                    dialog.setDirectory(info.absoluteFilePath());
                    dialog.selectFile(info.absoluteFilePath());
                    static_cast<QDialog&>(dialog).accept();
                };
                probe.Cancel = [&] { static_cast<QDialog&>(dialog).done(QDialog::Rejected); };
                g_hook(probe);
                if (dialog.isVisible())
                    static_cast<QDialog&>(dialog).done(QDialog::Rejected); // a hook that answered nothing cancels
            }
        } catch (...) {
            static_cast<QDialog&>(dialog).done(QDialog::Rejected);
            HandleCurrentException(&window);
        }
    });
    if (ExecPlatformDialog(dialog) != QDialog::Accepted)
        return nullptr;
    const QStringList files = dialog.selectedFiles();
    const QString chosen = files.isEmpty() ? dialog.directory().absolutePath() : files.first();
    if (chosen.isEmpty())
        return nullptr;
    auto item = std::make_unique<TShellItemList>();
    item->path = QDir::cleanPath(chosen);
    if (bi->pszDisplayName) {
        QString name = QFileInfo(item->path).fileName();
        if (name.isEmpty())
            name = item->path; // the root
        const AnsiString n = FromQ(name).substr(0, MAX_PATH);
        std::memcpy(bi->pszDisplayName, n.c_str(), n.size() + 1);
    }
    return item.release();
}

bool SHGetPathFromIDListA(PIDLIST_ABSOLUTE item, char* path, int size)
{
    if (!item || !path || size <= 0)
        return false;
    const AnsiString p = FromQ(item->path);
    if (int(p.size()) + 1 > size)
        return false;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return true;
}
