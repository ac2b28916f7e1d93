/*
 * Takes the title out of an ICY metadata block and splits it into tags: streamTitle finds and
 * decodes the value, tagsFromStreamTitle works on the resulting text alone, and neither keeps
 * state.
 */
#include "stream/icytitle.h"

#include <QStringDecoder>

namespace aurevant {

namespace {

QString decodeText(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, so such text is read as
    // Latin-1 too.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes.data(), bytes.size());
    return text;
}

} // namespace

std::optional<QString> streamTitle(QByteArrayView block)
{
    const qsizetype zero = block.indexOf('\0');
    if (zero >= 0)
        block = block.first(zero);
    constexpr QByteArrayView kKey = "StreamTitle='";
    const qsizetype keyAt = block.indexOf(kKey);
    if (keyAt < 0)
        return std::nullopt;
    QByteArrayView rest = block.sliced(keyAt + kKey.size());
    // A quote inside the title is followed by anything but ';', so the value ends at the first
    // "';" that starts the next field or the end of the block.
    qsizetype end = -1;
    // With "It';s on';StreamUrl='" the first "';" is followed by "s on", so the search goes on;
    // the second precedes "Stream" and ends the title. If none qualifies, the last one found stays
    // in `end`.
    for (qsizetype from = 0;;) {
        const qsizetype at = rest.indexOf("';", from);
        if (at < 0)
            break;
        const QByteArrayView after = rest.sliced(at + 2);
        end = at;
        if (after.isEmpty() || after.startsWith("Stream") || after.trimmed().isEmpty())
            break;
        from = at + 1;
    }
    if (end < 0)
        end = rest.endsWith('\'') ? rest.size() - 1 : rest.size();
    QString title = decodeText(rest.first(end)).trimmed();
    if (title.size() > kMaxStreamTitleLength)
        title.truncate(kMaxStreamTitleLength);
    return title;
}

TrackTags tagsFromStreamTitle(const QString& title)
{
    TrackTags tags;
    const qsizetype dash = title.indexOf(QLatin1String(" - "));
    // "A - B - C" splits at the first separator into "A" and "B - C"; a separator at the very
    // start or end leaves the title whole.
    if (dash > 0 && dash + 3 < title.size()) {
        tags.artist = title.first(dash).trimmed();
        tags.title = title.sliced(dash + 3).trimmed();
    } else {
        tags.title = title;
    }
    return tags;
}

} // namespace aurevant
