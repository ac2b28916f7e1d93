#pragma once

#include "writers/audiowriter.h"

#include <QString>

#include <memory>

// The four output formats, indexed by the codec index of the settings.
struct CodecInfo {
    QString listName;     // as the settings window lists it
    QString extension;    // without the dot
    QString filter;       // save-dialog filter, "description|pattern"
    QString formatLabel;  // "Output Format" field of the main window
};

inline constexpr int kCodecMp3 = 0;
inline constexpr int kCodecOgg = 1;
inline constexpr int kCodecWav = 2;
inline constexpr int kCodecFlac = 3;
inline constexpr int kCodecCount = 4;

// A codec index outside the table reads as MP3.
int validCodecIndex(int codec);
const CodecInfo& codecInfo(int codec);

// Creates the writer of the codec for the file. Raises EMakerError when it cannot.
std::unique_ptr<TAudioWriter> createWriter(int codec, const QString& fileName, const WriterContext& context);
