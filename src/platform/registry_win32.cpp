/*
 * Implements the registry reader over HKEY_LOCAL_MACHINE, with KeyHandle opening a key read-only
 * for one call and closing it when that call returns. Names go into 128-character buffers and data
 * into 512-byte ones; data that does not fit fails to read, becoming an error value in `values`
 * and false from `text`. machine_registry hands out one shared instance.
 */
#include <windows.h>

#include "platform/registry_ports.h"

namespace korvan::platform {
namespace {

constexpr DWORD kNameChars = 128;
constexpr DWORD kDataBytes = 512;

// Takes the raw bytes as text: "COM3" stored with its terminating zero as 5 bytes comes back as
// "COM3".
std::string text_of(const char* data, DWORD size) {
    std::string text(data, size);
    // String data carries its terminating zero (sometimes more than one).
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return text;
}

class KeyHandle {
  public:
    explicit KeyHandle(const std::string& path) {
        // A failed open leaves key_ null, which all three reader methods check before use and the
        // destructor skips.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    ~KeyHandle() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

class MachineRegistry final : public RegistryReader {
  public:
    bool values(const std::string& key, std::vector<RegistryValue>& out) const override {
        const KeyHandle open(key);
        if (open.get() == nullptr) {
            return false;
        }
        for (DWORD index = 0;; ++index) {
            char name[kNameChars];
            // Reset on each pass, because RegEnumValueA overwrites it with the length of the name
            // it returned.
            DWORD name_length = kNameChars;
            const LONG listed = RegEnumValueA(open.get(), index, name, &name_length, nullptr,
                                              nullptr, nullptr, nullptr);
            if (listed == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (listed != ERROR_SUCCESS) {
                continue;  // a name longer than the buffer: not a port name
            }
            RegistryValue value;
            value.name.assign(name, name_length);
            char data[kDataBytes];
            DWORD size = kDataBytes;
            const LONG read =
                RegGetValueA(open.get(), nullptr, name, RRF_RT_ANY, nullptr, data, &size);
            if (read == ERROR_SUCCESS) {
                value.data = text_of(data, size);
            } else {
                value.error = read;
            }
            out.push_back(std::move(value));
        }
        return true;
    }

    bool subkeys(const std::string& key, std::vector<std::string>& out) const override {
        const KeyHandle open(key);
        if (open.get() == nullptr) {
            return false;
        }
        for (DWORD index = 0;; ++index) {
            char name[kNameChars];
            DWORD name_length = kNameChars;
            // Any result other than success ends the listing, the end of the list included.
            if (RegEnumKeyExA(open.get(), index, name, &name_length, nullptr, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS) {
                break;
            }
            out.emplace_back(name, name_length);
        }
        return true;
    }

    bool text(const std::string& key, const std::string& name, std::string& out) const override {
        const KeyHandle open(key);
        if (open.get() == nullptr) {
            return false;
        }
        char data[kDataBytes];
        DWORD size = kDataBytes;
        if (RegGetValueA(open.get(), nullptr, name.c_str(), RRF_RT_ANY, nullptr, data, &size) !=
            ERROR_SUCCESS) {
            return false;
        }
        out = text_of(data, size);
        return true;
    }
};

}  // namespace

const RegistryReader& machine_registry() {
    // A function-local static, built once on first call even when several threads call together.
    static const MachineRegistry registry;
    return registry;
}

}  // namespace korvan::platform
