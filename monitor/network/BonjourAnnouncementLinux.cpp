#include "BonjourAnnouncement.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

namespace
{
    struct ThreadedPollDeleter
    {
        void operator() (AvahiThreadedPoll* poll) const noexcept    { avahi_threaded_poll_free (poll); }
    };

    struct ClientDeleter
    {
        void operator() (AvahiClient* client) const noexcept        { avahi_client_free (client); }
    };

    // Where the system bus listens unless the environment names another
    // address, which only the bus library can read.
    bool mayHaveSystemBus()
    {
        return std::getenv ("DBUS_SYSTEM_BUS_ADDRESS") != nullptr
                || juce::File ("/run/dbus/system_bus_socket").exists()
                || juce::File ("/var/run/dbus/system_bus_socket").exists();
    }
}

//==============================================================================
/*  Everything below runs on the threaded poll's own thread, in its callbacks,
    except the constructor, which makes the poll before its thread starts, and
    the destructor, which stops the thread first. So nothing needs a lock.

    avahi calls the client's and the group's callbacks from inside
    avahi_client_new and avahi_entry_group_new, before they have returned:
    the callbacks work on the objects they are handed.
*/
class BonjourAnnouncement::Client
{
public:
    Client (uint16_t portToAnnounce, const juce::String& serviceName)
        : port (portToAnnounce), name (serviceName)
    {
        poll.reset (avahi_threaded_poll_new());

        if (poll == nullptr)
            return;

        // The client is made on the poll's thread, through this timeout: on
        // its way in it waits for the answers of the system bus and the daemon.
        const auto* api = avahi_threaded_poll_get (poll.get());
        timeval now;
        retry = api->timeout_new (api, avahi_elapse_time (&now, 0, 0), retryNow, this);

        if (retry == nullptr || avahi_threaded_poll_start (poll.get()) < 0)
            poll.reset();
    }

    ~Client()
    {
        if (poll == nullptr)
            return;

        avahi_threaded_poll_stop (poll.get());
        // Freeing the client frees its group, which withdraws the service.
        group = nullptr;
        client.reset();
    }

private:
    //==============================================================================
    static void retryNow (AvahiTimeout*, void* self)
    {
        static_cast<Client*> (self)->retryNow();
    }

    void retryNow()
    {
        if (client == nullptr || avahi_client_get_state (client.get()) == AVAHI_CLIENT_FAILURE)
            connect();
        else if (avahi_client_get_state (client.get()) == AVAHI_CLIENT_S_RUNNING)
            announce (client.get());
    }

    void retryAfter (int milliseconds)
    {
        timeval when;
        avahi_threaded_poll_get (poll.get())->timeout_update (retry, avahi_elapse_time (&when, (unsigned) milliseconds, 0));
    }

    // With NO_FAIL a client is made whether the daemon runs or not, and waits
    // for it; it fails when the daemon leaves or the bus goes, and is made
    // again. Only a missing bus makes avahi_client_new fail at once.
    void connect()
    {
        group = nullptr;
        client.reset();

        // Without a bus, a client would only load and run the bus library
        // to fail, every few seconds, and keep its pages in memory.
        if (! mayHaveSystemBus())
        {
            retryAfter (retryIntervalMs);
            return;
        }

        int error = 0;
        client.reset (avahi_client_new (avahi_threaded_poll_get (poll.get()), AVAHI_CLIENT_NO_FAIL,
                                        clientChanged, this, &error));

        if (client == nullptr)
            retryAfter (retryIntervalMs);
    }

    static void clientChanged (AvahiClient* changed, AvahiClientState state, void* self)
    {
        auto& owner = *static_cast<Client*> (self);

        switch (state)
        {
            case AVAHI_CLIENT_S_RUNNING:
                owner.announce (changed);
                break;

            // The daemon is choosing the machine's host name again: the
            // records under the old one go, and the service is added again
            // once the daemon runs.
            case AVAHI_CLIENT_S_COLLISION:
            case AVAHI_CLIENT_S_REGISTERING:
                if (owner.group != nullptr)
                    avahi_entry_group_reset (owner.group);
                break;

            // The daemon left or the bus went: this client is done for, and
            // is replaced outside its own callback.
            case AVAHI_CLIENT_FAILURE:
                owner.group = nullptr;
                owner.retryAfter (retryIntervalMs);
                break;

            case AVAHI_CLIENT_CONNECTING:
                break;
        }
    }

    void announce (AvahiClient* runningClient)
    {
        if (group == nullptr)
            group = avahi_entry_group_new (runningClient, groupChanged, this);

        if (group == nullptr)
        {
            retryAfter (retryIntervalMs);
            return;
        }

        if (! avahi_entry_group_is_empty (group))
            return;

        const auto added = avahi_entry_group_add_service (group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, {},
                                                          name.toRawUTF8(), serviceType,
                                                          nullptr, nullptr, port, nullptr);

        // Another service of this machine has the name already, as a second
        // copy's first one: the next name is tried at once.
        if (added == AVAHI_ERR_COLLISION)
        {
            takeNextName();
            retryAfter (0);
            return;
        }

        if (added != AVAHI_OK || avahi_entry_group_commit (group) != AVAHI_OK)
        {
            avahi_entry_group_reset (group);
            retryAfter (retryIntervalMs);
        }
    }

    static void groupChanged (AvahiEntryGroup* changed, AvahiEntryGroupState state, void* self)
    {
        auto& owner = *static_cast<Client*> (self);

        if (state == AVAHI_ENTRY_GROUP_COLLISION)
        {
            // Another machine on the network has the name.
            owner.takeNextName();
            avahi_entry_group_reset (changed);
            owner.retryAfter (0);
        }
        else if (state == AVAHI_ENTRY_GROUP_FAILURE)
        {
            avahi_entry_group_reset (changed);
            owner.retryAfter (retryIntervalMs);
        }
    }

    void takeNextName()
    {
        if (auto* next = avahi_alternative_service_name (name.toRawUTF8()))
        {
            name = juce::String::fromUTF8 (next);
            avahi_free (next);
        }
    }

    //==============================================================================
    const uint16_t port;
    juce::String name;
    std::unique_ptr<AvahiThreadedPoll, ThreadedPollDeleter> poll;
    AvahiTimeout* retry = nullptr;              // owned by the poll
    std::unique_ptr<AvahiClient, ClientDeleter> client;
    AvahiEntryGroup* group = nullptr;           // owned by the client

    JUCE_DECLARE_NON_COPYABLE (Client)
};

//==============================================================================
BonjourAnnouncement::BonjourAnnouncement (int controlPort, const juce::String& serviceName)
{
    if (controlPort > 0 && controlPort <= 0xffff)
        client = std::make_unique<Client> ((uint16_t) controlPort, serviceName);
}

BonjourAnnouncement::~BonjourAnnouncement() = default;
