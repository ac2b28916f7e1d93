#pragma once

#include <QString>

#include <array>

// The user's settings for the whole run: filled from the settings file at start, edited in
// place by the settings window, written back at exit. Lives in the user-interface thread.
struct Config {
    bool stayontop = false;
    QString programdir; // with trailing separator
    int codec = 0;
    int mp3bitrate = 5;
    int oggquality = 4;
    int flaclevel = 4;
    QString outputdir;
    bool autoname = true;
    QString expression = QStringLiteral("YY-MM-DD-HH-NN-SS");
    int startnumber = 100;
    int counter = 0; // not stored
    bool scheduler = false;
    int numevents = 0;
    bool vox = false;
    int threshold = 1635;
    int silence = 2;
    bool autodelete = false;
    int deletetime = 0;
    bool minstartup = false;
    int recordlevel = 50;
    int playbackvolume = 50;
    bool pauserecord = false;
    int display = 1;
    bool splitter = false;
    int timelimit = 600;
    bool hotkeys = false; // true: the global hotkeys are not registered
    int windowx = -1;
    int windowy = -1;
    std::array<int, 6> columns{170, 70, 70, 86, 80, 75};
    QString datafolder; // not stored
    bool ask = true;
    bool autostop = false;
    int autostoptime = 600;
    bool checkupdates = true;
};

// Sets every field to its default except `deletetime` and `datafolder`.
void defaultsettings(Config& config);
