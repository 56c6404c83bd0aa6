#include "app/windows_chooser.h"

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "data/text.h"

namespace quillmoor {

namespace {

// A COM interface pointer released when it goes.
template <typename Interface>
class ComPointer {
  public:
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer() {
        if (pointer_) pointer_->Release();
    }
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    Interface** out() { return &pointer_; }

  private:
    Interface* pointer_ = nullptr;
};

// Text of the system's (wide) kind, converted from UTF-8.
std::wstring wide(std::string_view utf8) {
    const std::u16string units = toUtf16(utf8);
    return std::wstring(units.begin(), units.end());
}

// "<what>: <the system's message> (0x80004005)".
std::runtime_error failure(const std::string& what, HRESULT result) {
    std::string text = what;
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(result), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length > 0 && message) {
        std::u16string units(message, message + length);
        while (!units.empty() && (units.back() == u'\n' || units.back() == u'\r' ||
                                  units.back() == u' ' || units.back() == u'.'))
            units.pop_back();
        if (!units.empty()) text += ": " + fromUtf16(units);
    }
    if (message) LocalFree(message);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::runtime_error(text + " (" + code + ")");
}

// This thread in a single-threaded apartment of COM, which the shell's
// dialogs need, for as long as it lives.
class Apartment {
  public:
    Apartment() {
        const HRESULT result =
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        // S_FALSE: the thread had an apartment of this kind already, and its
        // count went up all the same.
        if (FAILED(result)) throw failure("the file chooser cannot start COM", result);
    }
    ~Apartment() { CoUninitialize(); }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
};

// What the quitting thread and the dialog's own thread share: the dialog's
// window once it has one, and whether it is to close. Whichever of the two
// comes second sends the close message, so a stop just before the window
// exists is not lost.
class Closer {
  public:
    // From the quitting thread.
    void stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (window_) _close();
    }

    // On the dialog's thread, once its window exists.
    void shown(HWND window) {
        std::lock_guard lock(mutex_);
        if (window_) return;
        window_ = window;
        if (stopping_) _close();
    }

    // On the dialog's thread once it has returned: its window is gone.
    void closed() {
        std::lock_guard lock(mutex_);
        window_ = nullptr;
    }

  private:
    // As the title bar's close button does: the dialog cancels.
    void _close() { PostMessageW(window_, WM_CLOSE, 0, 0); }

    std::mutex mutex_;
    HWND window_ = nullptr;
    bool stopping_ = false;
};

// Learns the dialog's window from its first event (the folder it opens on).
// Lives on the stack around the dialog, which drops it before it goes.
class DialogEvents final : public IFileDialogEvents {
  public:
    explicit DialogEvents(Closer& closer) : closer_(closer) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        if (id == __uuidof(IUnknown) || id == __uuidof(IFileDialogEvents)) {
            *object = static_cast<IFileDialogEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override { return _learn(dialog); }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog* dialog, IShellItem*) override {
        return _learn(dialog);
    }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
        return _learn(dialog);
    }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog* dialog) override {
        return _learn(dialog);
    }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                               FDE_SHAREVIOLATION_RESPONSE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog* dialog) override { return _learn(dialog); }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*,
                                          FDE_OVERWRITE_RESPONSE*) override {
        return E_NOTIMPL;
    }

  private:
    HRESULT _learn(IFileDialog* dialog) {
        if (known_ || !dialog) return S_OK;
        ComPointer<IOleWindow> window;
        HWND handle = nullptr;
        if (SUCCEEDED(dialog->QueryInterface(IID_PPV_ARGS(window.out()))) &&
            SUCCEEDED(window->GetWindow(&handle)) && handle) {
            known_ = true;
            closer_.shown(handle);
        }
        return S_OK;
    }

    Closer& closer_;
    ULONG references_ = 1;
    bool known_ = false;
};

// The window the dialog belongs to: the top-level window holding the view,
// once it is shown.
HWND ownerOf(void* view) {
    if (!view) return nullptr;
    HWND top = GetAncestor(static_cast<HWND>(view), GA_ROOT);
    return top && IsWindowVisible(top) ? top : nullptr;
}

}  // namespace

std::optional<std::string> WindowsModuleChooser::chooseFolder(const std::string& title,
                                                              StopSignal* stop) {
    return _choose(title, nullptr, stop);
}

std::optional<std::string> WindowsModuleChooser::chooseFile(const std::string& title,
                                                            const std::string& extension,
                                                            StopSignal* stop) {
    return _choose(title, &extension, stop);
}

std::optional<std::string> WindowsModuleChooser::_choose(const std::string& title,
                                                         const std::string* extension,
                                                         StopSignal* stop) {
    if (stop && stop->stopped()) throw WorkStopped();
    const Apartment apartment;
    const HWND owner = ownerOf(view_);
    Closer closer;
    DialogEvents events(closer);

    ComPointer<IFileOpenDialog> dialog;
    HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(dialog.out()));
    if (FAILED(result)) throw failure("the file chooser cannot be made", result);

    FILEOPENDIALOGOPTIONS options = 0;
    result = dialog->GetOptions(&options);
    if (SUCCEEDED(result)) {
        options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
        options |= extension ? FOS_FILEMUSTEXIST : FOS_PICKFOLDERS;
        result = dialog->SetOptions(options);
    }
    if (FAILED(result)) throw failure("the file chooser cannot be set up", result);
    const std::wstring caption = wide(title);
    result = dialog->SetTitle(caption.c_str());
    if (SUCCEEDED(result) && extension) {
        const std::wstring name = wide("Game modules (" + *extension + ")");
        const std::wstring pattern = wide("*." + *extension);
        const COMDLG_FILTERSPEC filter{name.c_str(), pattern.c_str()};
        result = dialog->SetFileTypes(1, &filter);
    }
    if (FAILED(result)) throw failure("the file chooser cannot be set up", result);

    DWORD cookie = 0;
    const bool advised = SUCCEEDED(dialog->Advise(&events, &cookie));
    {
        std::optional<StopSignal::Watch> watch;
        if (stop) watch.emplace(stop->watch([&closer] { closer.stop(); }));
        // A stop that came before the watch: nothing is shown.
        if (!(stop && stop->stopped())) result = dialog->Show(owner);
        closer.closed();
    }
    if (advised) dialog->Unadvise(cookie);
    if (stop && stop->stopped()) throw WorkStopped();
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
    if (FAILED(result)) throw failure("the file chooser failed", result);

    ComPointer<IShellItem> item;
    result = dialog->GetResult(item.out());
    if (FAILED(result)) throw failure("the file chooser gave no choice", result);
    wchar_t* path = nullptr;
    result = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    if (FAILED(result) || !path) throw failure("the chosen item is not a file or folder", result);
    const std::u16string units(path, path + wcslen(path));
    CoTaskMemFree(path);
    std::string utf8 = fromUtf16(units);
    // A name that holds half a surrogate pair cannot be named in UTF-8: the
    // replacement character would name another file.
    if (toUtf16(utf8) != units) throw std::runtime_error("the chosen path is not valid Unicode");
    if (utf8.empty()) return std::nullopt;
    return utf8;
}

}  // namespace quillmoor
