#pragma once
// The settings store that stands in for the registry: typed values (text or 32-bit integer) under
// keys named by "\"-separated paths, one settings file per root.
//
// Files: <folder>/registry-hkcu.ini for HKEY_CURRENT_USER and <folder>/registry-hklm.ini for
// HKEY_LOCAL_MACHINE. The folder is $TAVREL_CONFIG_DIR when set, else $XDG_CONFIG_HOME/tavrel,
// else ~/.config/tavrel. A missing file is an empty store.
//
// File format (cp1250 bytes, LF line ends; CR LF is read as well):
//   [Software\Firm\Program]        a key, by its full path from the root ("[]" is the root)
//   Name=str:some text             a text value
//   Count=int:-42                  a 32-bit integer value
// In names and values "\\", "\r", "\n" and "\xHH" stand for a backslash, CR, LF and any byte;
// other control bytes are written as "\xHH", and in names "=" (and a leading "[" or ";") too.
// Lines starting with ";" and lines that do not parse are skipped. The parents of a key exist
// whenever the key does.
//
// Key and value names compare case-insensitively (cp1250 case folding). A key path starting with
// "\" is absolute; otherwise it is relative to the open key (or the root when none is open).
// Empty path segments are ignored; control bytes in key names are refused.
//
// Every change rewrites the file at once through a temporary file and a rename, so a failed
// write leaves the previous file whole; each read sees the file as it is on disk. Changes from one
// process are serialised; two processes writing at the same moment may lose one's change.

#include <cstdint>
#include <vector>

#include "platform/rtl/RtlObject.h"

using HKEY = uint32_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

class TRegistry : public TObject {
    RTL_CLASS(TRegistry, TObject)
    TRegistry() = default;
    explicit TRegistry(HKEY rootKey)
        : RootKey(rootKey)
    {
    }
    ~TRegistry() override = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    /// The root that OpenKey, KeyExists, DeleteKey and CreateKey use; an open key keeps the root
    /// it was opened under. HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; any other root has no keys.
    HKEY RootKey = HKEY_CURRENT_USER;

    /// Opens a key for reading and writing; creates it (and its parents) when `canCreate`.
    /// False when it does not exist and may not be created. Raises ERegistryException "Failed to
    /// create key <path>" when creating it cannot be saved.
    bool OpenKey(std::string_view key, bool canCreate);
    /// Opens an existing key for reading only: writes to it raise ERegistryException.
    bool OpenKeyReadOnly(std::string_view key);
    /// Creates a key (and its parents) without opening it. False when the name is refused;
    /// ERegistryException when it cannot be saved.
    bool CreateKey(std::string_view key);
    void CloseKey();
    /// The full path of the open key ("" for the root or when none is open).
    AnsiString CurrentPath() const { return m_path; }
    bool HasOpenKey() const { return m_open; }

    bool KeyExists(std::string_view key) const;
    /// Deletes a key with all its sub-keys and values. False when it does not exist.
    bool DeleteKey(std::string_view key);

    /// Values of the open key. Without an open key every value is missing and writes raise.
    bool ValueExists(std::string_view name) const;
    bool DeleteValue(std::string_view name);
    /// A missing text value reads as "" (as the platform does); an integer value raises
    /// ERegistryException "Invalid data type for '<name>'".
    AnsiString ReadString(std::string_view name) const;
    /// A missing value raises ERegistryException "Failed to get data for '<name>'"; a text value
    /// raises "Invalid data type for '<name>'".
    int32_t ReadInteger(std::string_view name) const;
    /// An integer value, not 0.
    bool ReadBool(std::string_view name) const;
    /// Writes replace a value of any type. Raise ERegistryException "Failed to set data for
    /// '<name>'" when no key is open, the key is read-only or gone, or the file cannot be saved.
    void WriteString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, int32_t value);
    /// Stored as the integer 1 or 0.
    void WriteBool(std::string_view name, bool value);

    /// Value names of the open key in the order they were created.
    std::vector<AnsiString> GetValueNames() const;
    /// Names of the open key's direct sub-keys, sorted case-insensitively.
    std::vector<AnsiString> GetKeyNames() const;

private:
    HKEY m_root = HKEY_CURRENT_USER;
    AnsiString m_path;
    bool m_open = false;
    bool m_readOnly = false;
};
