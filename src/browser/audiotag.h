#pragma once

#include <QString>

#include <optional>

namespace aurevant {

// The tag of one recording as the browser shows and edits it. Reading and writing go through
// TagLib's C++ API; each call opens and closes its own file, so calls on different files may run
// on different threads at once.
struct AudioTag {
    QString title;
    QString artist;
    QString album;
    QString track; // decimal digits, empty when the file has none
    QString year; // likewise
    QString genre;
    QString comment;
    QString copyright; // the item "COPYRIGHT"
    int length = 0; // whole seconds
    QString bpm;
    QString key;
    // From the ReplayGain track gain: the loudness in LUFS the gain was measured for.
    std::optional<double> loudness;

    static constexpr int kEditedFields = 8;
    // The eight fields of the tag page, in the page's order.
    QString& field(int index);
    const QString& field(int index) const;
};

// The tag and playing time of a file; an empty tag with length 0 when the file cannot be read or
// is not audio TagLib understands. Texts are made safe to show (see safeTagText).
AudioTag readTag(const QString& path);

// Tag texts come from files of anybody's making: control characters (a binary value, a stray
// line break) and direction overrides become spaces and the text is cut to `maxLength` characters.
QString safeTagText(const QString& text, int maxLength);

// "abc", "", "-3" and "0" are 0; leading and trailing blanks are allowed.
unsigned int tagNumber(const QString& text);

// Writes into the file those of the eight fields that differ between `shown` (what the page was
// filled with) and `edited` (what it holds now), and nothing else: a field the user did not touch
// keeps its full value. The file keeps the kinds of tag it has (ID3v1, ID3v2 with its version,
// APE; RIFF INFO and ID3 in WAV); a file without any gets its format's usual one (ID3v2.4 for MP3
// and WAV, which alone holds all eight fields there; the Vorbis comment for Ogg, FLAC and Opus). False
// when the file cannot be opened or written.
bool saveChangedTag(const QString& path, const AudioTag& shown, const AudioTag& edited);

// Removes every tag of the file, by its type: ID3v1, ID3v2 and APE of MP3; the Vorbis comment of
// Ogg Vorbis, Opus and FLAC (and ID3 in FLAC); the INFO and ID3 chunks of WAV. The audio is untouched.
// False when the file does not exist or cannot be written.
bool removeTags(const QString& path);

} // namespace aurevant
