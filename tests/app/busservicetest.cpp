#include "app/busservice.h"
#include "app/application.h"
#include "app/commandline.h"
#include "app/remotecontrol.h"
#include "fakeaudiosource.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/visualrefresh.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "settings/settingsfile.h"
#include "support/audiofile.h"
#include "support/fakes.h"
#include "support/privatebus.h"
#include "writers/codectable.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace aurevant;

namespace {

// What the program sent on the bus, as a caller hears it.
class HeardSignals : public QObject {
    Q_OBJECT
public:
    struct StateChange {
        QString state;
        QString file;
    };
    std::vector<StateChange> states;
    std::vector<QVariantMap> properties;

    // Every value `name` took in the PropertiesChanged heard, in order.
    QVariantList valuesOf(const QString& name) const
    {
        QVariantList values;
        for (const QVariantMap& changed : properties) {
            if (changed.contains(name))
                values << changed.value(name);
        }
        return values;
    }

public slots:
    void stateChanged(const QString& state, const QString& file) { states.push_back({state, file}); }
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
    {
        EXPECT_EQ(interface, kBusInterface);
        EXPECT_TRUE(invalidated.isEmpty());
        properties.push_back(changed);
    }
};

// Keeps the program's event loop (and with it the service) running until the condition holds.
bool runUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The program put together over a fake capture source, serving on a session bus of the test's
// own, where the callers are the bus's own tools (gdbus) and a connection of the test's.
class BusServiceTest : public testing::Test {
protected:
    BusServiceTest() { qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit()); }
    ~BusServiceTest() override
    {
        service.reset();
        control.reset();
        app.reset();
        if (savedConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }

    void start(const std::function<void(Config&)>& change)
    {
        Config stored;
        stored.outputFolder = output.path();
        stored.codec = kCodecWav;
        stored.autoName = true;
        change(stored);
        QDir().mkpath(dataFolderPath());
        saveSettings(QStringLiteral("quorin.xml"), stored);

        ApplicationSeams seams;
        seams.createSource = [this](UserMessages&) {
            auto fake = std::make_unique<FakeAudioSource>();
            fake->delivered = [this] { app->recorder().waitForRecorder(); };
            source = fake.get();
            return fake;
        };
        seams.messages = &messages;
        app = std::make_unique<Application>(clock, seams);
        ASSERT_TRUE(app->start());
        control = std::make_unique<RemoteControl>(*app);
        ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
        service = std::make_unique<BusService>(bus.connect(QStringLiteral("program")));
        QString error;
        ASSERT_EQ(service->claim(&error), BusService::Claim::Claimed) << error.toStdString();
        service->serve(*control);
        caller = bus.connect(QStringLiteral("caller"));
        ASSERT_TRUE(caller.connect(kBusName, kBusPath, kBusInterface, QStringLiteral("StateChanged"), &heard,
            SLOT(stateChanged(QString, QString))));
        ASSERT_TRUE(caller.connect(kBusName, kBusPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"), &heard, SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    }

    // gdbus against the test's bus, while the program serves: its output.
    QString gdbus(QStringList arguments)
    {
        arguments.insert(1, QStringLiteral("--address"));
        arguments.insert(2, bus.address());
        QProcess process;
        process.start(QStringLiteral("gdbus"), arguments);
        EXPECT_TRUE(runUntil([&] { return process.state() == QProcess::NotRunning; }))
            << arguments.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    QString call(const QString& method, const QStringList& arguments = {})
    {
        return gdbus(
            QStringList{QStringLiteral("call"), QStringLiteral("--dest"), kBusName, QStringLiteral("--object-path"),
                kBusPath, QStringLiteral("--method"), kBusInterface + QLatin1Char('.') + method} +
            arguments);
    }
    // A command's answer to a call of the test's own connection: carried out, and its text.
    std::pair<bool, QString> answerOf(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kBusName, kBusPath, kBusInterface, method);
        message.setArguments(arguments);
        QDBusPendingReply<bool, QString> reply = caller.asyncCall(message, 20000);
        EXPECT_TRUE(runUntil([&] { return reply.isFinished(); }));
        EXPECT_TRUE(reply.isValid()) << reply.error().message().toStdString();
        return reply.isValid() ? std::make_pair(reply.argumentAt<0>(), reply.argumentAt<1>())
                               : std::make_pair(false, QString());
    }
    // The properties as org.freedesktop.DBus.Properties.GetAll gives them to gdbus.
    QString allProperties()
    {
        return gdbus(
            {QStringLiteral("call"), QStringLiteral("--dest"), kBusName, QStringLiteral("--object-path"), kBusPath,
                QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.GetAll"), kBusInterface});
    }
    // The answer of a request line on the single-instance socket.
    QString socketAnswer(const QByteArray& request)
    {
        std::optional<QString> answer;
        control->handle(request, [&](const QByteArray& text) { answer = QString::fromUtf8(text); });
        EXPECT_TRUE(runUntil([&] { return answer.has_value(); })) << request.toStdString();
        return answer.value_or(QString());
    }
    QStringList recordings() const
    {
        QStringList paths;
        for (const QString& name : QDir(output.path()).entryList(QDir::Files, QDir::Name))
            paths << QDir(output.path()).filePath(name);
        return paths;
    }
    // Seconds of audio into the ring in one piece, read by the recorder in one go.
    void deliverSeconds(int seconds) { source->deliver(3000, -3000, source->rate * seconds); }
    // What the bus tells and the window shows have caught up with the recorder.
    void settle()
    {
        app->recorder().waitForRecorder();
        runUntil([] { return false; }, 50);
    }

    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir configHome;
    QTemporaryDir output;
    FakeClock clock;
    RecordedMessages messages;
    FakeAudioSource* source = nullptr;
    PrivateBus bus;
    std::unique_ptr<Application> app;
    std::unique_ptr<RemoteControl> control;
    std::unique_ptr<BusService> service;
    QDBusConnection caller{QString()};
    HeardSignals heard;
};

// One interface, as gdbus reads it from the program: its methods' and signals' arguments, each
// with its name and direction, and its properties.
struct Introspected {
    struct Arg {
        QString name, type, direction;
    };
    std::map<QString, std::vector<Arg>> methods;
    std::map<QString, std::vector<Arg>> signalArgs;
    std::map<QString, std::pair<QString, QString>> properties; // type, access
    QStringList interfaces;
};

Introspected parseIntrospection(const QString& xml, const QString& interface)
{
    Introspected result;
    QXmlStreamReader reader(xml);
    bool inside = false;
    std::vector<Introspected::Arg>* args = nullptr;
    while (!reader.atEnd()) {
        reader.readNext();
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString name = attributes.value(QLatin1String("name")).toString();
        if (reader.isStartElement() && reader.name() == QLatin1String("interface")) {
            result.interfaces << name;
            inside = name == interface;
        } else if (reader.isEndElement() && reader.name() == QLatin1String("interface")) {
            inside = false;
        } else if (inside && reader.isStartElement()) {
            if (reader.name() == QLatin1String("method"))
                args = &result.methods[name];
            else if (reader.name() == QLatin1String("signal"))
                args = &result.signalArgs[name];
            else if (reader.name() == QLatin1String("property"))
                result.properties[name] = {attributes.value(QLatin1String("type")).toString(),
                    attributes.value(QLatin1String("access")).toString()};
            else if (reader.name() == QLatin1String("arg") && args)
                args->push_back({name, attributes.value(QLatin1String("type")).toString(),
                    attributes.value(QLatin1String("direction")).toString()});
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return result;
}

// What the service's own slots take and give, in D-Bus types: the arguments and the return value
// QtDBus carries out a call with (references are answers).
std::pair<QString, QString> slotSignatures(const QString& method)
{
    const QMetaObject& meta = BusService::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod slot = meta.method(i);
        if (QString::fromLatin1(slot.name()) != method)
            continue;
        QString in;
        QString out;
        if (slot.returnMetaType().id() != QMetaType::Void)
            out += QString::fromLatin1(QDBusMetaType::typeToSignature(slot.returnMetaType()));
        for (const QByteArray& type : slot.parameterTypes()) {
            const bool answer = type.endsWith('&') && !type.startsWith("const ");
            QByteArray plain = type;
            plain.replace("const ", "").replace("&", "");
            const QString signature = QString::fromLatin1(QDBusMetaType::typeToSignature(QMetaType::fromName(plain)));
            (answer ? out : in) += signature;
        }
        return {in, out};
    }
    return {};
}

// gdbus introspect shows every argument named (the first answer of each method too, which is the
// C++ return value) and the properties; and what it shows is what the service's slots take.
TEST_F(BusServiceTest, IntrospectionNamesEveryArgumentAndListsTheProperties)
{
    ASSERT_NO_FATAL_FAILURE(start([](Config&) {}));
    const Introspected found =
        parseIntrospection(gdbus({QStringLiteral("introspect"), QStringLiteral("--dest"), kBusName,
                               QStringLiteral("--object-path"), kBusPath, QStringLiteral("--xml")}),
            kBusInterface);
    EXPECT_TRUE(found.interfaces.contains(QStringLiteral("org.freedesktop.DBus.Properties")));

    using Args = std::vector<std::pair<QString, QString>>; // name, direction type
    const Args answer{
        {QStringLiteral("carriedOut"), QStringLiteral("out b")}, {QStringLiteral("text"), QStringLiteral("out s")}};
    const auto with = [&answer](Args in) {
        in.insert(in.end(), answer.begin(), answer.end());
        return in;
    };
    const std::map<QString, Args> expected{
        {QStringLiteral("Record"), answer},
        {QStringLiteral("RecordFrom"), with({{QStringLiteral("source"), QStringLiteral("in s")}})},
        {QStringLiteral("Pause"), answer},
        {QStringLiteral("Stop"), answer},
        {QStringLiteral("Mark"), with({{QStringLiteral("title"), QStringLiteral("in s")}})},
        {QStringLiteral("SaveLast"), with({{QStringLiteral("seconds"), QStringLiteral("in i")}})},
        {QStringLiteral("Status"),
            {{QStringLiteral("state"), QStringLiteral("out s")}, {QStringLiteral("file"), QStringLiteral("out s")},
                {QStringLiteral("lengthSeconds"), QStringLiteral("out x")},
                {QStringLiteral("sizeBytes"), QStringLiteral("out x")}}},
        {QStringLiteral("Show"), {}},
    };
    ASSERT_EQ(found.methods.size(), expected.size());
    for (const auto& [method, args] : expected) {
        SCOPED_TRACE(method.toStdString());
        ASSERT_TRUE(found.methods.count(method));
        const std::vector<Introspected::Arg>& shown = found.methods.at(method);
        ASSERT_EQ(shown.size(), args.size());
        QString in;
        QString out;
        for (std::size_t i = 0; i < args.size(); ++i) {
            EXPECT_EQ(shown[i].name, args[i].first);
            EXPECT_EQ(shown[i].direction + QLatin1Char(' ') + shown[i].type, args[i].second);
            (shown[i].direction == QLatin1String("in") ? in : out) += shown[i].type;
        }
        EXPECT_EQ(slotSignatures(method), std::make_pair(in, out));
    }
    ASSERT_TRUE(found.signalArgs.count(QStringLiteral("StateChanged")));
    const std::vector<Introspected::Arg>& stateChanged = found.signalArgs.at(QStringLiteral("StateChanged"));
    ASSERT_EQ(stateChanged.size(), 2u);
    EXPECT_EQ(stateChanged[0].name, QStringLiteral("state"));
    EXPECT_EQ(stateChanged[1].name, QStringLiteral("file"));
    ASSERT_TRUE(found.signalArgs.count(QStringLiteral("Alarm")));
    const std::vector<Introspected::Arg>& alarm = found.signalArgs.at(QStringLiteral("Alarm"));
    ASSERT_EQ(alarm.size(), 2u);
    EXPECT_EQ(alarm[0].name + QLatin1Char(' ') + alarm[0].type, QStringLiteral("kind s"));
    EXPECT_EQ(alarm[1].name + QLatin1Char(' ') + alarm[1].type, QStringLiteral("text s"));
    EXPECT_GE(BusService::staticMetaObject.indexOfSignal("Alarm(QString,QString)"), 0);

    const std::map<QString, std::pair<QString, QString>> properties{
        {QStringLiteral("State"), {QStringLiteral("s"), QStringLiteral("read")}},
        {QStringLiteral("File"), {QStringLiteral("s"), QStringLiteral("read")}},
        {QStringLiteral("Length"), {QStringLiteral("x"), QStringLiteral("read")}},
        {QStringLiteral("Size"), {QStringLiteral("x"), QStringLiteral("read")}},
        {QStringLiteral("Source"), {QStringLiteral("s"), QStringLiteral("read")}},
        {QStringLiteral("Marks"), {QStringLiteral("i"), QStringLiteral("read")}},
    };
    EXPECT_EQ(found.properties, properties);
}

// Splits by time read in one go (the recorder's facts show only the last file) and a mark that
// starts the next file: StateChanged names each new file once, as it opens, with no "Ready" in
// between, and the File property follows; the stop then tells Ready with the last file.
TEST_F(BusServiceTest, EverySplitIsToldWithTheNewFile)
{
    ASSERT_NO_FATAL_FAILURE(start([](Config& c) {
        c.splitByTime = true;
        c.splitSeconds = 1;
    }));
    const QString ready = allProperties();
    for (const QString& property :
        {QStringLiteral("'State': <'Ready'>"), QStringLiteral("'File': <''>"), QStringLiteral("'Length': <int64 -1>"),
            QStringLiteral("'Size': <int64 -1>"),
            QStringLiteral("'Source': <'%1'>").arg(app->source()->sourceDescription()), QStringLiteral("'Marks': <0>")})
        EXPECT_TRUE(ready.contains(property)) << ready.toStdString();

    const QString recorded = call(QStringLiteral("Record"));
    EXPECT_TRUE(recorded.startsWith(QStringLiteral("(true, 'State: Recording\\nFile: "))) << recorded.toStdString();
    const QString first = app->recorder().currentFile();
    deliverSeconds(7);
    settle();
    const QStringList split = recordings();
    ASSERT_GE(split.size(), 3) << "the time split made no parts";

    const QString marked = call(QStringLiteral("Mark"), {QStringLiteral("Verse")});
    settle();
    const QStringList files = recordings();
    ASSERT_EQ(files.size(), split.size() + 1) << marked.toStdString();
    const QString newest = app->recorder().currentFile();
    EXPECT_FALSE(split.contains(newest));
    EXPECT_TRUE(
        marked.startsWith(QStringLiteral("(true, 'Mark set.\\nState: Recording\\nFile: %1\\nLength: ").arg(newest)))
        << marked.toStdString();

    deliverSeconds(1);
    app->recorder().stop();
    source->deliver(0, 0);
    ASSERT_TRUE(runUntil([&] { return !heard.states.empty() && heard.states.back().state == QLatin1String("Ready"); }))
        << "the stop was not told";

    QStringList opened;
    for (const HeardSignals::StateChange& change : heard.states) {
        if (change.state == QLatin1String("Ready"))
            continue;
        EXPECT_EQ(change.state, QStringLiteral("Recording"));
        opened << change.file;
    }
    // Each file once, as it opened: the take's first, its parts, the mark's.
    ASSERT_EQ(opened.size(), files.size()) << opened.join(' ').toStdString();
    EXPECT_EQ(opened.first(), first);
    EXPECT_EQ(opened.last(), newest);
    QStringList sorted = opened;
    sorted.sort();
    EXPECT_EQ(sorted, files) << opened.join(' ').toStdString();
    EXPECT_EQ(heard.states.back().file, newest);
    EXPECT_EQ(std::count_if(heard.states.begin(), heard.states.end(),
                  [](const auto& change) { return change.state == QLatin1String("Ready"); }),
        1);
    QStringList fileValues;
    for (const QVariant& value : heard.valuesOf(QStringLiteral("File")))
        fileValues << value.toString();
    EXPECT_EQ(fileValues, QStringList(opened) << QString());
    EXPECT_EQ(
        heard.valuesOf(QStringLiteral("State")), QVariantList({QStringLiteral("Recording"), QStringLiteral("Ready")}));
    EXPECT_EQ(heard.valuesOf(QStringLiteral("Length")).constLast().toLongLong(), -1);
    EXPECT_EQ(heard.valuesOf(QStringLiteral("Size")).constLast().toLongLong(), -1);
    for (const QString& file : files) {
        const DecodedAudio audio = decodeAudioFile(file);
        EXPECT_TRUE(audio.opened && audio.frames() > 0) << file.toStdString();
    }
}

// With chapters on a mark is a chapter of the file being written: the Marks property follows the
// recorder's count while the file stays. The size is the file's, also where the writer's encoder
// writes in its own rhythm (FLAC). With no audio arriving the state says so on the bus, in Status and on the socket,
// and goes back to Recording with the audio.
class BusServiceOfCodec : public BusServiceTest, public testing::WithParamInterface<int> { };

INSTANTIATE_TEST_SUITE_P(Codecs, BusServiceOfCodec, testing::Values(kCodecWav, kCodecFlac),
    [](const testing::TestParamInfo<int>& codec) { return codecInfo(codec.param).extension.toStdString(); });

TEST_P(BusServiceOfCodec, PropertiesFollowMarksTheSizeAndAnOutage)
{
    ASSERT_NO_FATAL_FAILURE(start([](Config& c) {
        c.codec = GetParam();
        c.chapters = true;
    }));
    EXPECT_TRUE(call(QStringLiteral("Record")).startsWith(QStringLiteral("(true, ")));
    deliverSeconds(2);
    settle();
    const QString file = app->recorder().currentFile();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(runUntil([&] {
        const QVariantList lengths = heard.valuesOf(QStringLiteral("Length"));
        return !lengths.isEmpty() && lengths.constLast().toLongLong() == 2;
    })) << "the length was not told";
    // What the file holds, give or take what its writer keeps to write later (a tenth of a second).
    const QVariantList sizes = heard.valuesOf(QStringLiteral("Size"));
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_GT(sizes.constLast().toLongLong(), 1000);
    EXPECT_NEAR(sizes.constLast().toDouble(), static_cast<double>(QFileInfo(file).size()), source->rate * 4 / 10);

    const QString marked = socketAnswer("mark Chorus");
    EXPECT_TRUE(marked.startsWith(QStringLiteral("OK\nMark set.\nState: Recording\nFile: %1\n").arg(file)))
        << marked.toStdString();
    settle();
    const int chapters = app->recorder().facts().chapterCount;
    EXPECT_GT(chapters, 0);
    ASSERT_TRUE(runUntil([&] {
        const QVariantList marks = heard.valuesOf(QStringLiteral("Marks"));
        return !marks.isEmpty() && marks.constLast().toInt() == chapters;
    })) << "the marks were not told";
    EXPECT_EQ(heard.valuesOf(QStringLiteral("File")), QVariantList({file}));
    EXPECT_TRUE(allProperties().contains(QStringLiteral("'Marks': <%1>").arg(chapters)));

    // No block for two and a half seconds: the window says "No audio", and so does every remote way.
    const std::size_t before = heard.states.size();
    clock.advanceMs(2500);
    app->mainWindow().visualRefresh().tick();
    ASSERT_TRUE(app->mainWindow().showsNoAudio());
    ASSERT_TRUE(runUntil([&] { return heard.states.size() > before; }));
    EXPECT_EQ(heard.states.back().state, QStringLiteral("No audio"));
    EXPECT_EQ(heard.states.back().file, file);
    EXPECT_EQ(heard.valuesOf(QStringLiteral("State")).constLast(), QStringLiteral("No audio"));
    EXPECT_TRUE(socketAnswer("status").startsWith(QStringLiteral("OK\nState: No audio\nFile: %1\n").arg(file)));
    EXPECT_TRUE(call(QStringLiteral("Status")).startsWith(QStringLiteral("('No audio', '%1', int64 ").arg(file)));

    source->deliver(3000, 3000);
    app->mainWindow().visualRefresh().tick();
    ASSERT_TRUE(runUntil([&] { return heard.states.back().state == QLatin1String("Recording"); }));
    EXPECT_EQ(heard.valuesOf(QStringLiteral("State")).constLast(), QStringLiteral("Recording"));
    EXPECT_EQ(heard.valuesOf(QStringLiteral("File")), QVariantList({file}));

    // Nothing written and no sound server: told as it shows, with no file to follow.
    app->recorder().stop();
    source->deliver(0, 0);
    ASSERT_TRUE(runUntil([&] { return heard.states.back().state == QLatin1String("Ready"); }));
    source->waiting = true;
    app->mainWindow().visualRefresh().tick();
    ASSERT_TRUE(runUntil([&] { return heard.states.back().state == QLatin1String("No audio"); }));
    EXPECT_EQ(heard.valuesOf(QStringLiteral("State")).constLast(), QStringLiteral("No audio"));
    EXPECT_EQ(socketAnswer("status"),
        QStringLiteral("OK\nState: No audio\nLast file: %1\nSource: %2\n").arg(file, source->sourceDescription()));
    source->waiting = false;
    app->mainWindow().visualRefresh().tick();
    ASSERT_TRUE(runUntil([&] { return heard.states.back().state == QLatin1String("Ready"); }));
    EXPECT_EQ(heard.valuesOf(QStringLiteral("File")), QVariantList({file, QString()}));
}

// A mark is refused with its reason, the same on the bus, the socket and the command line: while
// no file is written, and for a title that is not one line of at most 200 characters.
TEST_F(BusServiceTest, AMarkIsRefusedWithItsReasonEveryWay)
{
    ASSERT_NO_FATAL_FAILURE(start([](Config&) {}));
    const QString longest(kMaxMarkTitleLength, QChar(0x00e9));
    const QString tooLong = longest + QLatin1Char('x');
    const QString notAvailable = QStringLiteral("Mark is not available now.\nState: Ready\n");
    const QString tooLongReason = QStringLiteral("A mark's title is at most 200 characters.\n");
    const QString oneLine = QStringLiteral("A mark's title is one line of plain text.\n");
    const struct {
        QString title;
        bool recording;
        bool carriedOut;
        QString text; // how it starts
    } cases[] = {
        {QString(), false, false, notAvailable},
        {QStringLiteral("Verse"), false, false, notAvailable},
        {tooLong, true, false, tooLongReason},
        {QStringLiteral("two\nlines"), true, false, oneLine},
        {longest, true, true, QStringLiteral("Mark set.\nState: Recording\n")},
        {QString(), true, true, QStringLiteral("Mark set.\nState: Recording\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.left(20).toStdString());
        if (c.recording && !app->recorder().writing()) {
            app->recorder().start();
            source->deliver(3000, 3000);
        }
        const int filesBefore = static_cast<int>(recordings().size());
        const QString socket = socketAnswer("mark " + c.title.toUtf8());
        EXPECT_EQ(socket.startsWith(QStringLiteral("OK\n")), c.carriedOut) << socket.toStdString();
        EXPECT_TRUE(socket.mid(3).startsWith(c.text)) << socket.toStdString();
        settle();
        const auto [carriedOut, text] = answerOf(QStringLiteral("Mark"), {c.title});
        EXPECT_EQ(carriedOut, c.carriedOut) << text.toStdString();
        EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
        settle();
        // Without chapters each mark that is carried out starts the next file.
        EXPECT_EQ(recordings().size(), filesBefore + (c.carriedOut ? 2 : 0));

        const CommandLine line = readCommandLine({QStringLiteral("aurevant"), QStringLiteral("--mark"), c.title});
        const bool titleTaken = c.text != tooLongReason && c.text != oneLine;
        EXPECT_EQ(line.exitStatus, titleTaken ? std::nullopt : std::optional<int>(2));
        if (titleTaken) {
            EXPECT_EQ(line.request, c.title.isEmpty() ? QStringLiteral("mark") : QStringLiteral("mark ") + c.title);
        }
    }
    EXPECT_EQ(readCommandLine({QStringLiteral("aurevant"), QStringLiteral("--mark")}).request, QStringLiteral("mark"));
    for (const QStringList& mistake : {QStringList{QStringLiteral("--mark"), QStringLiteral("a"), QStringLiteral("b")},
             QStringList{QStringLiteral("--mark"), QStringLiteral("--stop")},
             QStringList{QStringLiteral("--mark"), QStringLiteral("--save-last"), QStringLiteral("5")},
             QStringList{QStringLiteral("Verse")}})
        EXPECT_EQ(readCommandLine(QStringList{QStringLiteral("aurevant")} + mistake).exitStatus, 2)
            << mistake.join(' ').toStdString();
}

} // namespace

#include "busservicetest.moc"
