/*
 * Asks a PulseAudio server for its cards, sinks, sources and playing streams, and turns the
 * answers into plain lists. Each query sends its requests, hands libpulse a collector on its own
 * stack as the user pointer, and then waits in runUntil while static callbacks copy the answers
 * into it. Devices are sorted into adapters only once the wait is over, because a sink or source
 * names its card just by index. Failed requests and waits leave as PulseError, so a caller gets a
 * complete list or none.
 */
#include "capture/pulsedevices.h"

#include "pulse/pulseconnection.h"

#include <pulse/util.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>

namespace aurevant {

namespace {

// Keeps the card index beside the finished item until the cards are known; PulseDevice itself has
// no place for it.
struct Endpoint {
    std::uint32_t card = PA_INVALID_INDEX;
    PulseDevice item;
};

// Collects the server's answers; every callback runs inside PulseConnection::runUntil.
struct Collector {
    // Requests still unanswered. It is raised once for each request before the wait starts, and
    // each answer lowers it once, so zero means everything has arrived.
    int pending = 0;
    bool failed = false;
    std::string defaultSink;
    std::string defaultSource;
    std::map<std::uint32_t, QString> cards;
    std::vector<Endpoint> sinks;
    std::vector<Endpoint> sources;

    // The server info comes in a single call without an end marker, so this lowers the count
    // itself. It does so for a null info too, or the wait would not end.
    static void serverInfo(pa_context*, const pa_server_info* info, void* user)
    {
        auto* self = static_cast<Collector*>(user);
        if (info && info->default_sink_name)
            self->defaultSink = info->default_sink_name;
        if (info && info->default_source_name)
            self->defaultSource = info->default_source_name;
        --self->pending;
    }

    static void cardInfo(pa_context*, const pa_card_info* info, int eol, void* user)
    {
        auto* self = static_cast<Collector*>(user);
        // At the end of a list info holds no entry, so eol must be tested before info is read.
        if (eol) {
            self->endOfList(eol);
            return;
        }
        // A card has no description field of its own, only this property, which may be absent; the
        // name then stands in.
        const char* description = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_DESCRIPTION);
        self->cards[info->index] = QString::fromUtf8(description ? description : info->name);
    }

    static void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user)
    {
        auto* self = static_cast<Collector*>(user);
        if (eol) {
            self->endOfList(eol);
            return;
        }
        // The strings behind info last only for the callback, so endpoint() copies them into
        // QStrings.
        self->sinks.push_back({info->card,
            endpoint(info->name, info->description, PulseDevice::Playback, info->active_port, info->sample_spec)});
    }

    static void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* user)
    {
        auto* self = static_cast<Collector*>(user);
        if (eol) {
            self->endOfList(eol);
            return;
        }
        if (info->monitor_of_sink != PA_INVALID_INDEX)
            return;
        self->sources.push_back({info->card,
            endpoint(info->name, info->description, PulseDevice::Input, info->active_port, info->sample_spec)});
    }

    // eol < 0: the server could not give the list.
    void endOfList(int eol)
    {
        --pending;
        if (eol < 0)
            failed = true;
    }

    // A template because libpulse has separate port types for sinks and sources, both with an
    // available member.
    template <typename Port>
    static PulseDevice endpoint(
        const char* name, const char* description, int flow, const Port* activePort, const pa_sample_spec& spec)
    {
        PulseDevice item;
        item.name = QString::fromUtf8(description ? description : name);
        item.id = QString::fromUtf8(name);
        item.flow = flow;
        // Only a port that reports itself unavailable counts as unplugged. No active port, or one
        // whose state is unknown, gives Active.
        item.state =
            activePort && activePort->available == PA_PORT_AVAILABLE_NO ? PulseDevice::Unplugged : PulseDevice::Active;
        // With an invalid sample spec, rate, channels and bits stay 0, which readers must take as
        // unknown.
        if (pa_sample_spec_valid(&spec)) {
            item.rate = static_cast<int>(spec.rate);
            item.channels = spec.channels;
            // pa_sample_size gives the bytes of one sample of one channel: 2 for S16LE makes 16
            // bits. It is the storage size, so S24_32LE counts as 32.
            item.bits = static_cast<int>(pa_sample_size(&spec) * 8);
        }
        return item;
    }
};

// Adds the endpoint to the adapter with its key, or to a new adapter named adapterName.
void addToAdapter(PulseDeviceList& adapters, std::vector<QString>& adapterKeys, const QString& key,
    const QString& adapterName, const PulseDevice& endpoint)
{
    // adapterKeys runs parallel to adapters: entry i is the key of adapter i, so both must grow
    // together.
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        if (adapterKeys[i] == key) {
            adapters[i].endpoints.push_back(endpoint);
            return;
        }
    }
    PulseDevice adapter;
    adapter.name = adapterName;
    adapter.id = endpoint.id;
    adapter.endpoints.push_back(endpoint);
    adapters.push_back(std::move(adapter));
    adapterKeys.push_back(key);
}

struct ApplicationCollector {
    bool done = false;
    bool failed = false;
    std::vector<PulseApplication> applications;

    static void sinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* user)
    {
        auto* self = static_cast<ApplicationCollector*>(user);
        if (eol) {
            self->done = true;
            self->failed = eol < 0;
            return;
        }
        std::optional<PulseApplication> application = applicationOf(info->proplist);
        if (!application)
            return;
        // The process id is not compared: two streams named "Player" with binary "player" from
        // processes 100 and 200 become one entry, which keeps 100.
        for (const PulseApplication& known : self->applications) {
            if (known.name == application->name && known.binary == application->binary)
                return;
        }
        self->applications.push_back(std::move(*application));
    }
};

// This process's streams, and those of the running program when another start of it asks (as
// --list-sources does): the same program, with a client named as ours are.
bool isOwnStream(const char* processId, const char* name, const char* binary)
{
    // The property is the process id as decimal text, so our own id is written out the same way to
    // compare.
    if (processId && QByteArray(processId) == QByteArray::number(static_cast<qint64>(getpid())))
        return true;
    if (!name || !binary || !QByteArray(name).startsWith("Aurevant"))
        return false;
    // pa_get_binary_name gives the file name without its path, the form libpulse puts into the
    // binary property. If it fails, the stream counts as foreign.
    char ownBinary[PATH_MAX] = {};
    return pa_get_binary_name(ownBinary, sizeof ownBinary) && std::strcmp(ownBinary, binary) == 0;
}

} // namespace

bool PulseApplication::matches(const QString& wanted) const
{
    // An empty wanted is refused first, since it would otherwise match an application whose binary
    // is empty.
    return !wanted.isEmpty() &&
        (name.compare(wanted, Qt::CaseInsensitive) == 0 || binary.compare(wanted, Qt::CaseInsensitive) == 0);
}

std::optional<PulseApplication> applicationOf(const pa_proplist* properties)
{
    const char* processId = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
    const char* name = pa_proplist_gets(properties, PA_PROP_APPLICATION_NAME);
    const char* binary = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_BINARY);
    if (isOwnStream(processId, name, binary))
        return std::nullopt;
    PulseApplication application;
    application.binary = QString::fromUtf8(binary ? binary : "");
    // Text that is not a number also gives 0.
    application.processId = processId ? QByteArray(processId).toUInt() : 0;
    // An empty name is treated like a missing one. If the binary is empty as well, nothing could
    // identify the stream and it is dropped below.
    application.name = name && *name ? QString::fromUtf8(name) : application.binary;
    if (application.name.isEmpty())
        return std::nullopt;
    return application;
}

std::vector<PulseApplication> listPulseApplications(PulseConnection& connection)
{
    ApplicationCollector collector;
    PulseOperationHandle operation(
        pa_context_get_sink_input_info_list(connection.context(), &ApplicationCollector::sinkInput, &collector));
    if (!operation || !connection.runUntil([&] { return collector.done; }) || collector.failed) {
        // When the wait ends though neither the connection nor the list has failed, PA_ERR_TIMEOUT
        // is reported.
        const int code = connection.failed() || collector.failed ? connection.error() : PA_ERR_TIMEOUT;
        throw PulseError(pa_strerror(code), code);
    }
    // A member is not moved out by a plain return, so the move is spelled out to avoid a copy.
    return std::move(collector.applications);
}

PulseEndpointList listPulseEndpoints(PulseConnection& connection)
{
    Collector collector;
    pa_context* context = connection.context();
    // All four requests go out together and share one wait. Their callbacks run only inside
    // runUntil, so none can lower pending before the loop below has counted them.
    PulseOperationHandle operations[] = {
        PulseOperationHandle(pa_context_get_server_info(context, &Collector::serverInfo, &collector)),
        PulseOperationHandle(pa_context_get_card_info_list(context, &Collector::cardInfo, &collector)),
        PulseOperationHandle(pa_context_get_sink_info_list(context, &Collector::sinkInfo, &collector)),
        PulseOperationHandle(pa_context_get_source_info_list(context, &Collector::sourceInfo, &collector)),
    };
    for (const PulseOperationHandle& operation : operations) {
        if (!operation)
            throw PulseError(pa_strerror(connection.error()), connection.error());
        ++collector.pending;
    }
    if (!connection.runUntil([&] { return collector.pending == 0; })) {
        const int code = connection.failed() ? connection.error() : PA_ERR_TIMEOUT;
        throw PulseError(pa_strerror(code), code);
    }
    if (collector.failed)
        throw PulseError(pa_strerror(connection.error()), connection.error());

    PulseEndpointList list;
    list.defaultSink = collector.defaultSink;
    list.defaultSource = collector.defaultSource;
    // Endpoints are grouped by card, never by name: two cards of the same model stay apart. An
    // endpoint without a card (null, virtual or network sink) is an adapter of its own.
    std::vector<QString> adapterKeys;
    // Sinks go first, so a card with both kinds lists its sinks first and takes its id from a
    // sink.
    for (const auto* group : {&collector.sinks, &collector.sources}) {
        for (const Endpoint& endpoint : *group) {
            // PA_INVALID_INDEX is not found here, nor is a card the list did not contain. The
            // "card " and "endpoint " prefixes keep the two sorts of key from colliding.
            const auto card = collector.cards.find(endpoint.card);
            if (card != collector.cards.end())
                addToAdapter(list.adapters, adapterKeys, QStringLiteral("card %1").arg(card->first), card->second,
                    endpoint.item);
            else
                addToAdapter(list.adapters, adapterKeys, QStringLiteral("endpoint ") + endpoint.item.id,
                    endpoint.item.name, endpoint.item);
        }
    }
    return list;
}

std::vector<SourceOption> listSourceOptions(const std::string& server)
{
    PulseConnection connection;
    connection.connect(server, "Aurevant");
    const PulseEndpointList endpoints = listPulseEndpoints(connection);
    std::vector<SourceOption> options;
    // Flow is the outer loop so that outputs of all adapters precede any input: adapter A with a
    // sink and a source and B with a sink give A's sink, B's sink, A's source.
    for (const int flow : {PulseDevice::Playback, PulseDevice::Input}) {
        for (const PulseDevice& adapter : endpoints.adapters) {
            for (const PulseDevice& item : adapter.endpoints) {
                if (item.flow == flow)
                    options.push_back(
                        {flow == PulseDevice::Playback ? SourceChoice::Kind::Output : SourceChoice::Kind::Input,
                            item.id, item.name});
            }
        }
    }
    // An application is chosen by its name, where a device is chosen by its id; its binary takes
    // the place of the device's description.
    for (const PulseApplication& application : listPulseApplications(connection))
        options.push_back({SourceChoice::Kind::Application, application.name, application.binary});
    return options;
}

} // namespace aurevant
