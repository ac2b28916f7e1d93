/*
 * Reads, edits and strips the tags of audio files through TagLib. Reading turns TagLib's values
 * into cut and cleaned text, and takes what the basic tag has no getter for from the file's
 * property map. Saving compares two AudioTag values field by field, sets what differs in memory
 * and then writes the file once, with the kinds of tag noted before the first change. Saving and
 * removing both open the file through openForWriting and then branch on its concrete type.
 */
#include "browser/audiotag.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <vector>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace aurevant {

namespace {

// Comments may run long; the list and the tag page cut further.
constexpr int kMaxReadLength = 4096;
const char* const kCopyright = "COPYRIGHT";

// These are the indexes AudioTag::field takes, so their order must match the pointer array there.
enum Field { Title, Artist, Album, Track, Year, Genre, Comment, Copyright };

QString fromTagLib(const TagLib::String& text)
{
    return safeTagText(QString::fromStdWString(text.toWString()), kMaxReadLength);
}

TagLib::String toTagLib(const QString& text)
{
    // The encoding must be named: TagLib reads a plain char pointer as Latin-1 by default, which
    // would garble the UTF-8 bytes.
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

QString propertyText(const TagLib::PropertyMap& properties, const char* name)
{
    const auto found = properties.find(name);
    if (found == properties.end() || found->second.isEmpty())
        return QString();
    // An item with several values becomes one text, such as "A, B".
    return fromTagLib(found->second.toString(", "));
}

std::optional<double> numberBefore(const QString& text)
{
    bool ok = false;
    const double number = text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// The loudness a file's gain tag was measured for. ReplayGain's track gain is to -18 LUFS:
// "+4.95 dB" was measured at -22.95 LUFS. Opus's R128_TRACK_GAIN is to -23 LUFS in 1/256 dB.
std::optional<double> loudnessOf(const TagLib::PropertyMap& properties)
{
    // This tag wins when a file has both. A value of "-512" is a gain of -2 dB, so the loudness is
    // -23 + 2 = -21 LUFS.
    if (const std::optional<double> q78 = numberBefore(propertyText(properties, "R128_TRACK_GAIN")))
        return -23.0 - *q78 / 256.0;
    if (const std::optional<double> decibels = numberBefore(propertyText(properties, "REPLAYGAIN_TRACK_GAIN")))
        return -18.0 - *decibels;
    return std::nullopt;
}

// Gives a null FileRef when the file cannot be opened or is read-only, so callers have one thing
// to test. The audio properties are not read, as writing does not need them. Copies of a FileRef
// share one open file, and pointers taken from it hold as long as one copy lives.
TagLib::FileRef openForWriting(const QString& path)
{
    // FileRef picks the file's type by its extension; a file it does not know stays null.
    TagLib::FileRef ref(QFile::encodeName(path).constData(), false);
    if (ref.isNull() || ref.file()->readOnly() || !ref.file()->isValid())
        return TagLib::FileRef();
    return ref;
}

TagLib::ID3v2::Version id3v2VersionOf(TagLib::ID3v2::Tag* tag)
{
    // A 2.3 tag stays 2.3. Without a tag, or with an older one such as 2.2, the file is written as
    // 2.4.
    return tag && tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}

} // namespace

QString& AudioTag::field(int index)
{
    // The index is not checked: it must be from 0 to kEditedFields - 1.
    QString* fields[kEditedFields] = {&title, &artist, &album, &track, &year, &genre, &comment, &copyright};
    return *fields[index];
}

const QString& AudioTag::field(int index) const
{
    return const_cast<AudioTag*>(this)->field(index);
}

QString safeTagText(const QString& text, int maxLength)
{
    // The cut comes first and each replacement below is one for one, so the result never grows
    // past maxLength.
    QString safe = text.left(maxLength);
    // Direction overrides and isolates would turn the rest of the row around.
    const auto reordering = [](QChar c) {
        return (c.unicode() >= 0x202a && c.unicode() <= 0x202e) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    };
    for (QChar& c : safe) {
        // Separators and direction marks need tests of their own, because Unicode does not class
        // them as control characters.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
            reordering(c))
            c = QLatin1Char(' ');
    }
    // A cut between the halves of a surrogate pair leaves half a character.
    if (!safe.isEmpty() && safe.back().isHighSurrogate())
        safe.chop(1);
    return safe;
}

unsigned int tagNumber(const QString& text)
{
    bool ok = false;
    // The wide type lets "4294967296" be seen as too large instead of wrapping to 0 or a small
    // number. Text such as "3/12" is no number as a whole and gives 0.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value <= 0 || value > 0xFFFFFFFFLL)
        return 0;
    return static_cast<unsigned int>(value);
}

AudioTag readTag(const QString& path)
{
    AudioTag result;
    TagLib::FileRef ref(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.file()->isValid())
        return result;
    const TagLib::Tag* tag = ref.tag();
    // TagLib 1's WAV file answers with its ID3 chunk alone; a file with only an INFO chunk is read from that.
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(ref.file()); wav && !wav->hasID3v2Tag() && wav->hasInfoTag())
        tag = wav->InfoTag();
    if (tag) {
        result.title = fromTagLib(tag->title());
        result.artist = fromTagLib(tag->artist());
        result.album = fromTagLib(tag->album());
        // TagLib gives 0 for a number the tag does not have.
        result.track = tag->track() ? QString::number(tag->track()) : QString();
        result.year = tag->year() ? QString::number(tag->year()) : QString();
        result.genre = fromTagLib(tag->genre());
        result.comment = fromTagLib(tag->comment());
        // TagLib's basic Tag has no getters for these three, so they come from the property map by
        // name.
        const TagLib::PropertyMap properties = ref.file()->properties();
        result.copyright = propertyText(properties, kCopyright);
        result.bpm = propertyText(properties, "BPM");
        result.key = propertyText(properties, "INITIALKEY");
    }
    result.loudness = loudnessOf(ref.file()->properties());
    if (const TagLib::AudioProperties* audio = ref.audioProperties())
        result.length = audio->lengthInSeconds();
    return result;
}

bool saveChangedTag(const QString& path, const AudioTag& shown, const AudioTag& edited)
{
    TagLib::FileRef ref = openForWriting(path);
    if (ref.isNull() || !ref.tag())
        return false;
    TagLib::File* file = ref.file();
    // At most one of the two casts succeeds. For other formats both pointers stay null, and the
    // plain save at the end is used.
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file);
    auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file);
    // Taken before any change: setting a field creates the tags TagLib keeps in memory.
    int mpegTypes = 0;
    if (mpeg) {
        // A file with ID3v1 and ID3v2 gets both bits and no APE bit, so the save below updates
        // these two and adds no third kind.
        mpegTypes = (mpeg->hasID3v1Tag() ? TagLib::MPEG::File::ID3v1 : 0) |
            (mpeg->hasID3v2Tag() ? TagLib::MPEG::File::ID3v2 : 0) | (mpeg->hasAPETag() ? TagLib::MPEG::File::APE : 0);
        if (mpegTypes == 0)
            mpegTypes = TagLib::MPEG::File::ID3v2;
    }
    int wavTypes = 0;
    if (wav) {
        wavTypes = (wav->hasID3v2Tag() ? TagLib::RIFF::WAV::File::ID3v2 : 0) |
            (wav->hasInfoTag() ? TagLib::RIFF::WAV::File::Info : 0);
        if (wavTypes == 0)
            wavTypes = TagLib::RIFF::WAV::File::ID3v2;
    }
    const TagLib::ID3v2::Version version = id3v2VersionOf(mpeg && mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag()
            : wav && wav->hasID3v2Tag()                                               ? wav->ID3v2Tag()
                                                                                      : nullptr);

    // Compares the two copies, not the edited text with the file. A comment that readTag cut at
    // 4096 characters is equal on both sides when untouched, so the cut text is not written back.
    auto changed = [&](int index) { return shown.field(index) != edited.field(index); };
    // The generic property map first: the setters below work on the same tags.
    if (changed(Copyright)) {
        TagLib::PropertyMap properties = file->properties();
        if (edited.copyright.isEmpty())
            properties.erase(kCopyright);
        else
            properties.replace(kCopyright, TagLib::StringList(toTagLib(edited.copyright)));
        file->setProperties(properties);
    }
    // TagLib 1's WAV file gives its ID3 chunk as its tag; an INFO chunk it has is kept up to date too.
    std::vector<TagLib::Tag*> tags{ref.tag()};
    if (wav && wav->hasInfoTag())
        tags = wav->hasID3v2Tag() ? std::vector<TagLib::Tag*>{wav->ID3v2Tag(), wav->InfoTag()}
                                  : std::vector<TagLib::Tag*>{wav->InfoTag()};
    for (TagLib::Tag* tag : tags) {
        if (changed(Title))
            tag->setTitle(toTagLib(edited.title));
        if (changed(Artist))
            tag->setArtist(toTagLib(edited.artist));
        if (changed(Album))
            tag->setAlbum(toTagLib(edited.album));
        // Emptied or unreadable text becomes 0, which makes TagLib clear the number; the year
        // works the same way.
        if (changed(Track))
            tag->setTrack(tagNumber(edited.track));
        if (changed(Year))
            tag->setYear(tagNumber(edited.year));
        if (changed(Genre))
            tag->setGenre(toTagLib(edited.genre));
        if (changed(Comment))
            tag->setComment(toTagLib(edited.comment));
    }

    // StripNone leaves kinds of tag outside the mask in the file, and DoNotDuplicate stops TagLib
    // from copying values between ID3v1 and ID3v2.
    if (mpeg)
        return mpeg->save(mpegTypes, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
    if (wav)
        return wav->save(static_cast<TagLib::RIFF::WAV::File::TagTypes>(wavTypes), TagLib::File::StripNone, version);
    return file->save();
}

bool removeTags(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    TagLib::FileRef ref = openForWriting(path);
    if (ref.isNull())
        return false;
    TagLib::File* file = ref.file();
    // For MPEG files strip writes to the disk itself and reports the result, so no save follows.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return mpeg->strip(TagLib::MPEG::File::AllTags);
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        // This strip also writes at once but returns nothing, so the outcome is read from the tags
        // that are left.
        wav->strip(TagLib::RIFF::WAV::File::AllTags);
        return !wav->hasID3v2Tag() && !wav->hasInfoTag();
    }
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        // For FLAC, strip changes just the tags in memory; save makes the removal permanent.
        flac->strip(TagLib::FLAC::File::AllTags);
        return flac->save();
    }
    if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
        // An Ogg stream must have a comment header, so its fields are emptied and the header
        // itself stays.
        vorbis->tag()->removeAllFields();
        return vorbis->save();
    }
    if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
        opus->tag()->removeAllFields();
        return opus->save();
    }
    // Other formats have no branch of their own: an empty property map clears the items TagLib can
    // express as properties.
    file->setProperties(TagLib::PropertyMap());
    return file->save();
}

} // namespace aurevant
