#pragma once

#include "base/tracktags.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace aurevant {

// The longest title kept from a station's metadata, in characters; the rest is cut off.
inline constexpr int kMaxStreamTitleLength = 512;

// The StreamTitle of an ICY metadata block ("StreamTitle='Artist - Title';StreamUrl='...';"),
// padded with zeros as sent. Quotes inside the title are kept; a title without its closing
// "';" runs to the end of the block. UTF-8 where it is valid, else Latin-1. Nothing when the
// block has no StreamTitle.
std::optional<QString> streamTitle(QByteArrayView block);

// The tags of a stream title: "Artist - Title" gives both, anything else the title only.
TrackTags tagsFromStreamTitle(const QString& title);

} // namespace aurevant
