#include <windows.h>
#include <windns.h>

#include "BonjourAnnouncement.h"

namespace
{
    // A request taken, its answer to come. MinGW's windns.h lacks it.
    constexpr DWORD requestPending = 9506;    // DNS_REQUEST_PENDING

    // How long a withdrawal may take when the program ends.
    constexpr int withdrawalMs = 2000;

    using ConstructInstance = PDNS_SERVICE_INSTANCE (WINAPI*) (PCWSTR, PCWSTR, PIP4_ADDRESS, PIP6_ADDRESS,
                                                              WORD, WORD, WORD, DWORD, PCWSTR*, PCWSTR*);
    using FreeInstance = VOID (WINAPI*) (PDNS_SERVICE_INSTANCE);
    using Request = DWORD (WINAPI*) (PDNS_SERVICE_REGISTER_REQUEST, PDNS_SERVICE_CANCEL);
    using Cancel = DWORD (WINAPI*) (PDNS_SERVICE_CANCEL);

    template <typename Function>
    Function find (HMODULE library, const char* name)
    {
        // Through the function type that matches every other, as GetProcAddress's own does.
        return reinterpret_cast<Function> (reinterpret_cast<void (*)()> (GetProcAddress (library, name)));
    }
}

//==============================================================================
/*  Windows announces services itself from Windows 10 1809 on, through
    dnsapi.dll's DnsServiceRegister. It is looked up when the program starts,
    so that the program starts where it is missing too (older Windows, Wine),
    and announces nothing there. The system answers on a thread of its own:
    the answer is only written down, and waited for when the program ends,
    so that the service is withdrawn before the request that holds it goes.
*/
class BonjourAnnouncement::Client
{
public:
    Client (uint16_t port, const juce::String& serviceName)
        : library (LoadLibraryW (L"dnsapi.dll"))
    {
        if (library == nullptr)
            return;

        construct = find<ConstructInstance> (library, "DnsServiceConstructInstance");
        freeInstance = find<FreeInstance> (library, "DnsServiceFreeInstance");
        registerService = find<Request> (library, "DnsServiceRegister");
        deregisterService = find<Request> (library, "DnsServiceDeRegister");
        cancelRegistration = find<Cancel> (library, "DnsServiceRegisterCancel");

        if (construct == nullptr || freeInstance == nullptr || registerService == nullptr
             || deregisterService == nullptr || cancelRegistration == nullptr)
            return;

        const auto instanceName = serviceName + "." + serviceType + ".local";
        const auto hostName = juce::SystemStats::getComputerName() + ".local";

        // Without addresses of its own, the service is on the machine's.
        instance = construct (instanceName.toWideCharPointer(), hostName.toWideCharPointer(),
                              nullptr, nullptr, port, 0, 0, 0, nullptr, nullptr);

        if (instance == nullptr)
            return;

        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.pServiceInstance = instance;
        request.pRegisterCompletionCallback = answer;
        request.pQueryContext = this;

        requested = registerService (&request, &cancel) == requestPending;
    }

    ~Client()
    {
        if (requested)
        {
            if (! answered.wait (0))
            {
                cancelRegistration (&cancel);
                answered.wait (withdrawalMs);
            }
            else if (status == ERROR_SUCCESS)
            {
                answered.reset();

                if (deregisterService (&request, nullptr) == requestPending)
                    answered.wait (withdrawalMs);
            }
        }

        if (instance != nullptr)
            freeInstance (instance);

        if (library != nullptr)
            FreeLibrary (library);
    }

private:
    static VOID WINAPI answer (DWORD answerStatus, PVOID self, PDNS_SERVICE_INSTANCE answeredInstance)
    {
        auto& owner = *static_cast<Client*> (self);

        // The system's copy of the instance is the caller's to free.
        if (answeredInstance != nullptr)
            owner.freeInstance (answeredInstance);

        owner.status = answerStatus;
        owner.answered.signal();
    }

    const HMODULE library;
    ConstructInstance construct = nullptr;
    FreeInstance freeInstance = nullptr;
    Request registerService = nullptr, deregisterService = nullptr;
    Cancel cancelRegistration = nullptr;

    PDNS_SERVICE_INSTANCE instance = nullptr;
    DNS_SERVICE_REGISTER_REQUEST request {};
    DNS_SERVICE_CANCEL cancel {};
    bool requested = false;

    std::atomic<DWORD> status { ERROR_SUCCESS };
    juce::WaitableEvent answered { true };

    JUCE_DECLARE_NON_COPYABLE (Client)
};

//==============================================================================
BonjourAnnouncement::BonjourAnnouncement (int controlPort, const juce::String& serviceName)
{
    if (controlPort > 0 && controlPort <= 0xffff)
        client = std::make_unique<Client> ((uint16_t) controlPort, serviceName);
}

BonjourAnnouncement::~BonjourAnnouncement() = default;
