#pragma once

#include <QString>

// Opens a file in the desktop's default media application, which plays it.
// The one place the result views hand a file to the player: documents the
// player already has open are left alone. Tests record the opened path
// through Workspace::setRecorderForTesting (kind "file").
class MediaPlayer
{
public:
    MediaPlayer() = delete;

    // False for an empty path, a path that is no file, or when the desktop
    // refused it.
    static bool openMedia(const QString &path);
};
