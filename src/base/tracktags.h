#pragma once

#include <QString>

namespace aurevant {

// What a player says it plays: the tags a take of one track is written with and named after.
// Any of them may be empty when the player does not tell.
struct TrackTags {
    QString title;
    QString artist;
    QString album;

    bool isEmpty() const { return title.isEmpty() && artist.isEmpty() && album.isEmpty(); }
    bool operator==(const TrackTags&) const = default;
};

} // namespace aurevant
