#include "mainwindow/audiosource.h"

// A build without the sound-server source finds no device, and the program says so at start.
std::unique_ptr<AudioSource> createPulseAudioSource(UserMessages&)
{
    return nullptr;
}
