// A MIDI sender that comes and goes, as a show-control program does when it
// is started, quits, is started again, or makes its port anew: each "open"
// makes a new ALSA sequencer client with one readable port, each "close"
// removes that client.
//
// Commands on stdin, one a line; each is answered on stdout with one line,
// "ok" or "error: <why>":
//   open NAME        a new client named NAME whose one port is also named NAME
//   close            removes that client with its port
//   reopen SECONDS   deletes the port and, after SECONDS, makes it again: the
//                    same client and port number, but a new port
//   hold             a client without ports, which takes the lowest free
//                    client number, so that the next "open" gets another one
//   release          removes the held client
//   send HEX...      sends these bytes through the open port (waiting, as
//                    burst does, where a receiver's full pool refuses them)
//   burst N HEX...   N ordinary events (note-offs and clock, in turn) back to
//                    back through the port, as a sequencer writes them, then
//                    these bytes; an event that a receiver's full input pool
//                    refuses is written again once there is room, as a
//                    sequencer that must not lose it does, and the waits are
//                    counted on stderr
//   trail N HEX...   these bytes, then N note-offs behind them, each event
//                    written on its own: one that a receiver's full input
//                    pool refuses is counted on stderr, and the rest follow
//   usrsysex HEX...  one System Exclusive event that carries no data of its
//                    own but points into this program's memory at these
//                    bytes (a user pointer, which the kernel passes on as it
//                    is for direct events): a buggy or hostile client
//
// Usage: MidiSender

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
    struct Client
    {
        snd_seq_t* seq = nullptr;
        int port = -1;
        std::string name;

        ~Client()   { if (seq != nullptr) snd_seq_close (seq); }
    };

    std::unique_ptr<Client> newClient (const std::string& name)
    {
        auto client = std::make_unique<Client>();

        if (snd_seq_open (&client->seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
            throw std::runtime_error ("cannot open the sequencer");

        snd_seq_set_client_name (client->seq, name.c_str());
        client->name = name;
        return client;
    }

    void makePort (Client& client)
    {
        client.port = snd_seq_create_simple_port (client.seq, client.name.c_str(),
                                                  SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                  SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (client.port < 0)
            throw std::runtime_error ("cannot make the port");
    }

    // Calls write with each event that the bytes make, addressed to the
    // port's subscribers, until it returns false.
    template <typename Write>
    void forEachEvent (Client& client, const std::vector<unsigned char>& bytes, Write&& write)
    {
        snd_midi_event_t* newEncoder = nullptr;

        if (snd_midi_event_new (bytes.size() + 16, &newEncoder) < 0)
            throw std::runtime_error ("cannot make an encoder");

        // Freed however write ends the walk, a throw included.
        const std::unique_ptr<snd_midi_event_t, decltype (&snd_midi_event_free)> encoder (newEncoder, snd_midi_event_free);
        const auto* data = bytes.data();
        auto left = (long) bytes.size();

        while (left > 0)
        {
            snd_seq_event_t event;
            snd_seq_ev_clear (&event);
            const auto used = snd_midi_event_encode (encoder.get(), data, left, &event);

            if (used <= 0)
                break;

            data += used;
            left -= used;

            if (event.type == SND_SEQ_EVENT_NONE)
                continue;

            snd_seq_ev_set_source (&event, (unsigned char) client.port);
            snd_seq_ev_set_subs (&event);
            snd_seq_ev_set_direct (&event);

            if (! write (event))
                break;
        }
    }

    // Writes each event of the bytes at once; returns how many the kernel refused.
    long outputEach (Client& client, const std::vector<unsigned char>& bytes)
    {
        long refused = 0;
        forEachEvent (client, bytes, [&] (snd_seq_event_t& event)
        {
            if (snd_seq_event_output_direct (client.seq, &event) < 0)
                ++refused;

            return true;
        });
        return refused;
    }

    // Flushes alsa-lib's output buffer, waiting while a receiver's full input
    // pool refuses an event (the kernel counts each refusal as an overflow of
    // that pool); returns how often it waited.
    long drain (Client& client)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        long waits = 0;

        for (;;)
        {
            // What is left in the buffer, or why nothing could be written.
            const auto result = snd_seq_drain_output (client.seq);

            if (result == 0)
                return waits;

            if (result < 0 && result != -EAGAIN && result != -ENOMEM)
                throw std::runtime_error (std::string ("cannot send: ") + snd_strerror (result));

            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error ("cannot send: no room for 60 s");

            ++waits;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    // Queues the bytes as events for the port's subscribers, flushed when
    // alsa-lib's output buffer is full and by drain(); where that flush is
    // refused, waits for room as drain() does and queues the event again.
    // Returns how often it waited.
    long output (Client& client, const std::vector<unsigned char>& bytes)
    {
        long waits = 0;
        forEachEvent (client, bytes, [&] (snd_seq_event_t& event)
        {
            if (snd_seq_event_output (client.seq, &event) < 0)
            {
                waits += drain (client);

                if (snd_seq_event_output (client.seq, &event) < 0)
                    throw std::runtime_error ("cannot queue an event");
            }

            return true;
        });
        return waits;
    }

    void reportWaits (const std::string& command, long waits)
    {
        if (waits > 0)
            std::cerr << "MidiSender: " << command << ": waited " << waits << " times for room in a receiver's input pool" << std::endl;
    }

    std::vector<unsigned char> readHex (std::istringstream& words)
    {
        std::vector<unsigned char> bytes;
        std::string word;

        while (words >> word)
            bytes.push_back ((unsigned char) std::stoi (word, nullptr, 16));

        return bytes;
    }
}

int main()
{
    std::unique_ptr<Client> sender, held;
    std::string line;

    while (std::getline (std::cin, line))
    {
        std::istringstream words (line);
        std::string command;

        if (! (words >> command))
            continue;

        try
        {
            if (command == "open")
            {
                std::string name;
                words >> name;
                sender = nullptr;
                sender = newClient (name);
                makePort (*sender);
            }
            else if (command == "close")
            {
                sender = nullptr;
            }
            else if (command == "hold")
            {
                held = nullptr;
                held = newClient ("Placeholder");
            }
            else if (command == "release")
            {
                held = nullptr;
            }
            else if (sender == nullptr)
            {
                throw std::runtime_error ("no sender open for " + command);
            }
            else if (command == "reopen")
            {
                double seconds = 0;
                words >> seconds;
                snd_seq_delete_simple_port (sender->seq, sender->port);
                std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
                makePort (*sender);
            }
            else if (command == "send")
            {
                auto waits = output (*sender, readHex (words));
                waits += drain (*sender);
                reportWaits (command, waits);
            }
            else if (command == "burst")
            {
                long count = 0;
                words >> count;

                long waits = 0;

                for (long i = 0; i < count; ++i)
                    waits += output (*sender, i % 2 == 0 ? std::vector<unsigned char> { 0x80, (unsigned char) (i % 128), 0 }
                                                         : std::vector<unsigned char> { 0xf8 });

                waits += output (*sender, readHex (words));
                waits += drain (*sender);
                reportWaits (command, waits);
            }
            else if (command == "trail")
            {
                long count = 0;
                words >> count;
                auto refused = outputEach (*sender, readHex (words));

                for (long i = 0; i < count; ++i)
                    refused += outputEach (*sender, { 0x80, (unsigned char) (i % 128), 0 });

                if (refused > 0)
                    std::cerr << "MidiSender: trail: " << refused << " events refused" << std::endl;
            }
            else if (command == "usrsysex")
            {
                // Only the pointer and the length go through the kernel.
                const auto bytes = readHex (words);
                snd_seq_event_t event;
                snd_seq_ev_clear (&event);
                event.type = SND_SEQ_EVENT_SYSEX;
                snd_seq_ev_set_varusr (&event, bytes.size(), const_cast<unsigned char*> (bytes.data()));
                snd_seq_ev_set_source (&event, (unsigned char) sender->port);
                snd_seq_ev_set_subs (&event);
                snd_seq_ev_set_direct (&event);

                if (snd_seq_event_output_direct (sender->seq, &event) < 0)
                    throw std::runtime_error ("the sequencer refused the event");
            }
            else
            {
                throw std::runtime_error ("cannot " + line);
            }

            std::cout << "ok" << std::endl;
        }
        catch (const std::exception& error)
        {
            std::cout << "error: " << error.what() << std::endl;
        }
    }
}
