// LoadDll: binds the transfer library by file name at the start of every download.
//
// The tool never links against Ferrolink. Each download loads it again by the same name, which
// hands back the module that is already loaded, so the library's device object and the back end
// it settled on live from the first download to the end of the process: the library is never
// unloaded.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// One pointer type per export of the transfer library, matching its signature exactly.
typedef int (*PFN_OPENDEVICE)(uint16_t wProductId);
typedef int (*PFN_WRITE)(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                         uint32_t dwTimeoutMs);
typedef int (*PFN_READ)(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
                        uint32_t dwTimeoutMs);
typedef int (*PFN_CLOSE)(void);

// The library's file name. LoadDll looks for it in two folders only, by full path: beside the
// running program first, then where an installation puts the library (../lib beside the
// program's folder for an installation into bin and lib). Neither the library path of the
// environment nor the current directory is ever searched.
#if defined(_WIN32)
inline constexpr const char FERROLINK_FILE_NAME[] = "Ferrolink.dll";
#else
inline constexpr const char FERROLINK_FILE_NAME[] = "libFerrolink.so";
#endif

// Where the loader's failure goes. The dialog shows it in a box of its own: no owner window, the
// caption "Error", an OK button and no icon. Returns once the user has dismissed it.
class ILoaderReport {
public:
    virtual ~ILoaderReport() = default;
    virtual void ShowLoaderError(const std::string& strText) = 0;
};

// One destination pointer slot and the name of the export that fills it. The slot keeps its own
// function pointer type, so a slot can never receive an export cast to the wrong type by hand.
class DllExportSlot {
public:
    template <typename Result, typename... Args>
    DllExportSlot(Result (*&pfnSlot)(Args...), const char* pszName)
        : m_pSlot(&pfnSlot), m_fnStore(&StoreAs<Result, Args...>), m_pszName(pszName)
    {
    }

    const char* Name() const { return m_pszName; }

    // Writes the looked-up symbol (null when the export is missing) into the slot.
    void Store(void* pSymbol) const { m_fnStore(m_pSlot, pSymbol); }

private:
    template <typename Result, typename... Args>
    static void StoreAs(void* pSlot, void* pSymbol)
    {
        using Pointer = Result (*)(Args...);
        *static_cast<Pointer*>(pSlot) = reinterpret_cast<Pointer>(pSymbol);
    }

    void* m_pSlot;
    void (*m_fnStore)(void* pSlot, void* pSymbol);
    const char* m_pszName;
};

// Loads the library pszFileName from the first of its two folders that holds it and binds the
// exports, in the order given, into their slots. A file there that does not load is a failure:
// the other folder is not tried then.
//
// hModule receives the module handle, or null when loading failed. A load failure shows
// "<file name>, failed with error <code>: <system text>" through report and returns false; the
// code is the errno the failed load left, or ELIBACC where it left none, and the system's text
// is that of the file that failed, or, when neither folder holds the library, the texts of both
// places looked at, one line each, beside the program first. When an export is missing its slot
// receives null and false comes back at once, with no message: the slots after it are not
// written. True when every export was found, also for an empty list.
bool LoadDll(void*& hModule, const char* pszFileName, std::initializer_list<DllExportSlot> exports,
             ILoaderReport& report);
