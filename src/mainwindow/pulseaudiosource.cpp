#include "mainwindow/audiosource.h"

// The sound-server source arrives with the capture branch; until then the program finds no device.
std::unique_ptr<AudioSource> createPulseAudioSource(UserMessages&)
{
    return nullptr;
}
